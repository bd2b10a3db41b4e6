#include <gtest/gtest.h>

#include <atomic>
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

// A pause that can end early: at once when asked before it, and while it
// runs within a slice. With a sleep hook the hook sees the whole pause.
TEST(TimeSeams, APauseEndsEarlyOnceAskedAndAHookSeesItWhole) {
  std::atomic<bool> asked{true};
  EXPECT_TRUE(Lib_Platform::Pause(10000, [&] { return asked.load(); })) << "asked before it: no pause";

  asked = false;
  const auto before = Lib_Platform::TickMs();
  std::thread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    asked = true;
  });
  // Asked after 30 ms; a pause that ignored it would last ten seconds, one
  // that asked only every second would end after one. It asks every 100 ms.
  EXPECT_TRUE(Lib_Platform::Pause(10000, [&] { return asked.load(); }));
  asker.join();
  EXPECT_LT(Lib_Platform::TickMs() - before, 700);

  EXPECT_FALSE(Lib_Platform::Pause(20, [] { return false; })) << "not asked: the whole pause";

  std::vector<unsigned> pauses;
  Lib_Platform::ScopedSleepHook hook([&](unsigned ms) { pauses.push_back(ms); });
  EXPECT_FALSE(Lib_Platform::Pause(1500, [] { return false; }));
  EXPECT_TRUE(Lib_Platform::Pause(500, [n = 0]() mutable { return ++n > 1; })) << "asked at its end";
  EXPECT_EQ(pauses, (std::vector<unsigned>{1500, 500}));
}
