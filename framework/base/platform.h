// Time seams: every pause and clock reading of the program goes through these,
// so tests can make waits instant and the clock fixed. Qt-free and thread-safe.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace Lib_Platform {

// Pauses the calling thread for `ms` milliseconds (or whatever the installed hook does).
void Sleep(unsigned ms);
// Monotonic milliseconds (for time-outs and elapsed time).
std::int64_t TickMs();
// Wall-clock time (for the device clock, report headers and file stamps).
std::chrono::system_clock::time_point Now();

using SleepHook = std::function<void(unsigned ms)>;
using NowHook = std::function<std::chrono::system_clock::time_point()>;
// Install a hook; an empty function restores the real behaviour.
void SetSleepHook(SleepHook hook);
void SetNowHook(NowHook hook);

// Scoped hook for a test: restores the real behaviour when it goes out of scope.
class ScopedSleepHook {
 public:
  explicit ScopedSleepHook(SleepHook hook) { SetSleepHook(std::move(hook)); }
  ~ScopedSleepHook() { SetSleepHook({}); }
  ScopedSleepHook(const ScopedSleepHook&) = delete;
  ScopedSleepHook& operator=(const ScopedSleepHook&) = delete;
};

}  // namespace Lib_Platform
