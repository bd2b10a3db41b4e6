/*
 * Sends waits, wall-clock readings and timer periods to an installed hook, or to the standard
 * library when there is none; TickMs alone takes no hook. One mutex guards the three hooks.
 * Callers copy a hook under the lock and run the copy after releasing it, so a hook may sleep or
 * install another hook without deadlock.
 */
#include "platform.h"

#include <mutex>
#include <thread>

namespace Lib_Platform {
namespace {
std::mutex g_hookMutex;
SleepHook g_sleep;
NowHook g_now;
TimerHook g_timer;
}  // namespace

void Sleep(unsigned ms) {
  SleepHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_sleep;
  }
  if (hook) {
    hook(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool Pause(unsigned ms, const std::function<bool()>& endEarly) {
  if (endEarly && endEarly()) return true;
  SleepHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_sleep;
  }
  // A hook decides for itself how long a pause lasts, so slicing against the real clock would
  // defeat it; without a condition there is nothing to ask between slices.
  if (hook || !endEarly) {
    Sleep(ms);
    return endEarly && endEarly();
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    // The last slice shrinks to the time left: 250 ms is slept as about 100, 100 and 50.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kPauseSlice));
    if (endEarly()) return true;
  }
}

std::int64_t TickMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point Now() {
  NowHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_now;
  }
  return hook ? hook() : std::chrono::system_clock::now();
}

unsigned TimerPeriod(unsigned ms) {
  TimerHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_timer;
  }
  return hook ? hook(ms) : ms;
}

void SetSleepHook(SleepHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_sleep = std::move(hook);
}

void SetNowHook(NowHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_now = std::move(hook);
}

void SetTimerHook(TimerHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_timer = std::move(hook);
}

}  // namespace Lib_Platform
