// The ports' wait on their descriptor: sliced, so that it can be given up.
#pragma once
#include "ports/ports.h"

#include <cstdint>
#include <functional>

namespace Lib_Ports {

enum class PortWait { Ready, TimedOut, GivenUp, Failed };

// Waits until `fd` reports one of `events` (or an error or a hang-up, which
// poll always reports), at the latest until the monotonic time `deadlineMs`
// (Lib_Platform::TickMs; negative: no limit). It polls in slices of at most
// GIVE_UP_SLICE_MS and asks `giveUp` before each one: true ends the wait at
// once, also before the first slice. Failed: poll failed, errno tells why.
// `revents` (optional) receives what poll reported with Ready.
PortWait WaitOnDescriptor(int fd, short events, std::int64_t deadlineMs, const GiveUpCheck& giveUp,
                          short* revents = nullptr);

// IPort::WaitForInput on `fd`: looks once at once, then waits in slices
// until the deadline. A hang-up or an error without input is Gone.
InputWait WaitForInputOn(int fd, std::int64_t deadlineMs, const GiveUpCheck& giveUp);

// Discards the input of `fd` as it comes until it has been quiet for
// `quietMs`, at most `limitMs` in all: `discard` drops what waits and says
// false once the line is gone (the peer closed, a failure). A give-up, a
// hang-up or a failed wait ends it too.
void DiscardUntilQuiet(int fd, unsigned quietMs, unsigned limitMs, const GiveUpCheck& giveUp,
                       const std::function<bool()>& discard);

}  // namespace Lib_Ports
