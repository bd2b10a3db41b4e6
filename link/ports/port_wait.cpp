/*
 * Waits on a descriptor with poll, in slices between which the give-up check is asked. Deadlines
 * are points in time, so the time left is worked out anew for each slice, and a signal that
 * interrupts poll (EINTR) does not lengthen the wait. The discarding loop repeats the same wait
 * after each batch of input.
 */
#include "ports/port_wait.h"

#include "platform.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace Lib_Ports {

PortWait WaitOnDescriptor(int fd, short events, std::int64_t deadlineMs, const GiveUpCheck& giveUp,
                          short* revents) {
  for (;;) {
    if (giveUp && giveUp()) return PortWait::GivenUp;
    std::int64_t slice = GIVE_UP_SLICE_MS;
    if (deadlineMs >= 0) {
      const std::int64_t left = deadlineMs - Lib_Platform::TickMs();
      if (left <= 0) return PortWait::TimedOut;
      // With 250 ms left, the slices are 100, 100 and about 50 ms.
      slice = std::min(slice, left);
    }
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(slice));
    if (ready > 0) {
      if (revents) *revents = p.revents;
      return PortWait::Ready;
    }
    if (ready < 0 && errno != EINTR) return PortWait::Failed;
  }
}

InputWait WaitForInputOn(int fd, std::int64_t deadlineMs, const GiveUpCheck& giveUp) {
  for (bool first = true;; first = false) {
    if (giveUp && giveUp()) return InputWait::GivenUp;
    std::int64_t slice = 0;
    if (!first) {
      const std::int64_t left = deadlineMs - Lib_Platform::TickMs();
      if (left <= 0) return InputWait::TimedOut;
      slice = std::min<std::int64_t>(GIVE_UP_SLICE_MS, left);
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(slice));
    // POLLIN is tested before anything else: a peer that sent its last bytes and hung up can
    // report both, and those bytes must still be read.
    if (ready > 0) return (p.revents & POLLIN) ? InputWait::Ready : InputWait::Gone;
    if (ready < 0 && errno != EINTR) return InputWait::Gone;
  }
}

void DiscardUntilQuiet(int fd, unsigned quietMs, unsigned limitMs, const GiveUpCheck& giveUp,
                       const std::function<bool()>& discard) {
  const std::int64_t end = Lib_Platform::TickMs() + limitMs;
  for (;;) {
    if (!discard()) return;
    const std::int64_t now = Lib_Platform::TickMs();
    if (now >= end) return;
    short revents = 0;
    // Input restarts the quiet time but cannot push it past end: with quietMs 50 and limitMs 200,
    // input at 180 ms leaves a wait of 20 ms, not 50.
    if (WaitOnDescriptor(fd, POLLIN, std::min(end, now + quietMs), giveUp, &revents) != PortWait::Ready) return;
    // One last discard takes what arrived together with the hang-up; its result no longer matters.
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
      discard();
      return;
    }
  }
}

}  // namespace Lib_Ports
