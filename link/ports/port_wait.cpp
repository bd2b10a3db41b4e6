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

}  // namespace Lib_Ports
