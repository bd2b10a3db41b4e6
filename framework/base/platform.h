// Time seams: every pause, window-timer period and clock reading of the program
// goes through these, so tests can make waits instant and the clock fixed.
// Qt-free and thread-safe.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace Lib_Platform {

// Pauses the calling thread for `ms` milliseconds (or whatever the installed hook does).
void Sleep(unsigned ms);
// Pauses like Sleep, but ends early once `endEarly` says true; it is asked
// before the pause and at least every kPauseSlice during it (with a sleep
// hook installed: before and after the hook's pause). true when it ended
// early, or when `endEarly` said true at the end.
inline constexpr std::chrono::milliseconds kPauseSlice{100};
bool Pause(unsigned ms, const std::function<bool()>& endEarly);
// Monotonic milliseconds (for time-outs and elapsed time).
std::int64_t TickMs();
// Wall-clock time (for the device clock, report headers and file stamps).
std::chrono::system_clock::time_point Now();

// The period a window timer (CWnd::SetTimer) really runs at when `ms` is
// asked for: `ms` itself unless a hook is installed.
unsigned TimerPeriod(unsigned ms);

using SleepHook = std::function<void(unsigned ms)>;
using NowHook = std::function<std::chrono::system_clock::time_point()>;
using TimerHook = std::function<unsigned(unsigned ms)>;
// Install a hook; an empty function restores the real behaviour.
void SetSleepHook(SleepHook hook);
void SetNowHook(NowHook hook);
void SetTimerHook(TimerHook hook);

// Scoped hook for a test: restores the real behaviour when it goes out of scope.
class ScopedSleepHook {
 public:
  explicit ScopedSleepHook(SleepHook hook) { SetSleepHook(std::move(hook)); }
  ~ScopedSleepHook() { SetSleepHook({}); }
  ScopedSleepHook(const ScopedSleepHook&) = delete;
  ScopedSleepHook& operator=(const ScopedSleepHook&) = delete;
};

// Scoped timer hook for a test: it sees every period asked for (user-interface
// thread) and returns the one to run, e.g. 0 to make a long pause instant.
class ScopedTimerHook {
 public:
  explicit ScopedTimerHook(TimerHook hook) { SetTimerHook(std::move(hook)); }
  ~ScopedTimerHook() { SetTimerHook({}); }
  ScopedTimerHook(const ScopedTimerHook&) = delete;
  ScopedTimerHook& operator=(const ScopedTimerHook&) = delete;
};

}  // namespace Lib_Platform
