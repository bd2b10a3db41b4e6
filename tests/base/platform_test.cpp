#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform.h"

TEST(TimeSeams, SleepHookReplacesThePauseAndIsRemovedAfterScope) {
  std::vector<unsigned> pauses;
  {
    Lib_Platform::ScopedSleepHook hook([&](unsigned ms) { pauses.push_back(ms); });
    Lib_Platform::Sleep(100);
    std::thread([] { Lib_Platform::Sleep(10); }).join();
  }
  EXPECT_EQ((std::vector<unsigned>{100, 10}), pauses);
  auto before = Lib_Platform::TickMs();
  Lib_Platform::Sleep(20);
  EXPECT_GE(Lib_Platform::TickMs() - before, 19);
  EXPECT_EQ(2u, pauses.size());
}

TEST(TimeSeams, NowHookFixesTheClock) {
  auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  Lib_Platform::SetNowHook([&] { return fixed; });
  EXPECT_EQ(fixed, Lib_Platform::Now());
  Lib_Platform::SetNowHook({});
  EXPECT_NE(fixed, Lib_Platform::Now());
}
