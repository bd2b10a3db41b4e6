#include "ports/net_port.h"

#include "platform.h"
#include "ports/port_wait.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Lib_Ports {

namespace {

// The deadline of a wait of `timeoutMs` from now; -1 (none) for 0.
std::int64_t DeadlineIn(unsigned timeoutMs) {
  return timeoutMs == 0 ? -1 : Lib_Platform::TickMs() + timeoutMs;
}

// Connect that gives up after `timeoutMs`, or when `giveUp` says so. false
// on any failure.
bool ConnectWithin(int fd, const sockaddr_in& address, unsigned timeoutMs, const GiveUpCheck& giveUp) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (rc != 0) {
    if (errno != EINPROGRESS) return false;
    if (WaitOnDescriptor(fd, POLLOUT, DeadlineIn(timeoutMs), giveUp) != PortWait::Ready) return false;
    int soError = 0;
    socklen_t len = sizeof soError;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) return false;
  }
  return fcntl(fd, F_SETFL, flags) == 0;
}

constexpr const char* kRecvFailed =
    "NetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), Failed in call to recv(), Error:%d\n";
constexpr const char* kReadGivenUp =
    "NetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), Wait for input given up, Error:%d\n";
// recv gave 0: the peer closed its side, and a write would now meet what
// this number names.
constexpr const char* kPeerClosed =
    "NetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), The peer closed the connection, Error:%d\n";
constexpr const char* kSendFailed =
    "NetPortError: Lib_Ports::T_NETPort_State_Opened::Write(), Failed in call to send(), Error:%d\n";
constexpr const char* kWriteGivenUp =
    "NetPortError: Lib_Ports::T_NETPort_State_Opened::Write(), Wait to send given up, Error:%d\n";

CString ErrorText(const char* format, int error) {
  CString t;
  t.Format(format, error);
  return t;
}

// Error number of a wait that did not end ready: a time-out reports what a
// socket time-out reports.
int WaitError(PortWait wait) {
  switch (wait) {
    case PortWait::TimedOut: return EAGAIN;
    case PortWait::GivenUp: return ECANCELED;
    default: return errno;
  }
}

}  // namespace

// ---------------------------------------------------------------- Closed

int T_NETPort_State_Closed::Open(const CString& address, unsigned short port,
                                 unsigned short family, int type, int protocol) {
  T_NETPort& p = m_port;
  // Dotted IPv4 text of at most 15 characters; anything else is no address.
  const std::string text = address.ToUtf8();
  in_addr_t ip = INADDR_NONE;
  if (text.size() <= 15) ip = inet_addr(text.c_str());
  {
    std::lock_guard<std::mutex> lock(p.m_textMutex);
    p.m_settings.socketAddress = sockaddr_in{};
    p.m_settings.socketAddress.sin_family = family;
    p.m_settings.socketAddress.sin_addr.s_addr = ip;
    p.m_settings.socketAddress.sin_port = htons(port);
    p.m_settings.socketType = type;
    p.m_settings.protocol = protocol;
    p.m_settings.address = address;
    p.m_settings.tcpPort = port;
    // Sockets need no start-up here; the record reads as after a start-up.
    p.m_settings.wsaData = WSADATA{0x0202, 0x0202};
  }
  const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return 0;
  // No address: fail without sending anything anywhere (no connect attempt
  // to the broadcast address that INADDR_NONE spells).
  sockaddr_in target{};
  {
    std::lock_guard<std::mutex> lock(p.m_textMutex);
    target = p.m_settings.socketAddress;
  }
  if (ip == INADDR_NONE || !ConnectWithin(fd, target, p.m_connectTimeoutMs, p.m_giveUp)) {
    ::close(fd);
    return 0;
  }
  p.m_socket = fd;
  p.m_gone = false;
  p.m_receiveTimeoutMs = p.m_sendTimeoutMs = 0;
  p.DropReadAhead();
  p.m_state = std::make_unique<T_NETPort_State_Opened>(p);  // ends this state object
  return 1;
}

// ---------------------------------------------------------------- Opened

int T_NETPort_State_Opened::Close() {
  T_NETPort& p = m_port;
  if (p.m_socket != T_NETPort::INVALID_SOCKET) ::close(p.m_socket);
  p.m_socket = T_NETPort::INVALID_SOCKET;
  p.m_gone = false;
  p.DropReadAhead();
  {
    std::lock_guard<std::mutex> lock(p.m_textMutex);
    p.m_settings.ResetNet();
  }
  p.m_state = std::make_unique<T_NETPort_State_Closed>(p);  // ends this state object
  return 1;
}

unsigned long T_NETPort_State_Opened::Read(char* buffer, unsigned count, bool useTimeout) {
  T_NETPort& p = m_port;
  if (p.m_aheadEnd > p.m_aheadBegin) {
    const unsigned n = std::min(count, p.m_aheadEnd - p.m_aheadBegin);
    std::memcpy(buffer, p.m_readAhead.data() + p.m_aheadBegin, n);
    p.m_aheadBegin += n;
    if (p.m_aheadBegin == p.m_aheadEnd) p.DropReadAhead();
    return n;
  }
  if (count == 0) return 0;
  if (useTimeout) p.m_receiveTimeoutMs = p.m_transferTimeoutMs;
  const std::int64_t deadline = DeadlineIn(p.m_receiveTimeoutMs);
  // A read as large as the read-ahead goes straight into the caller's buffer.
  const bool ahead = count < p.m_readAhead.size();
  char* into = ahead ? p.m_readAhead.data() : buffer;
  const std::size_t room = ahead ? p.m_readAhead.size() : count;
  ssize_t n;
  for (;;) {
    n = ::recv(p.m_socket, into, room, MSG_DONTWAIT);
    if (n > 0) break;
    if (n == 0) {
      // The peer's close: nothing more will come.
      p.m_gone = true;
      p.SetErrorText(ErrorText(kPeerClosed, EPIPE));
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      // The socket failed (reset, timed out): the connection is over.
      p.m_gone = true;
      p.SetErrorText(ErrorText(kRecvFailed, errno));
      return TRANSFER_FAILED;
    }
    const PortWait wait = WaitOnDescriptor(p.m_socket, POLLIN, deadline, p.m_giveUp);
    if (wait == PortWait::Ready) continue;
    p.SetErrorText(ErrorText(wait == PortWait::GivenUp ? kReadGivenUp : kRecvFailed, WaitError(wait)));
    return TRANSFER_FAILED;
  }
  if (!ahead) return static_cast<unsigned long>(n);
  const unsigned got = static_cast<unsigned>(n);
  const unsigned taken = std::min(count, got);
  std::memcpy(buffer, into, taken);
  if (taken < got) {
    p.m_aheadBegin = taken;
    p.m_aheadEnd = got;
  }
  return taken;
}

unsigned long T_NETPort_State_Opened::Write(const char* buffer, unsigned count, bool useTimeout) {
  T_NETPort& p = m_port;
  p.DropReadAhead();  // it came before this request: no reply to it
  if (count == 0) return 0;
  if (useTimeout) p.m_sendTimeoutMs = p.m_transferTimeoutMs;
  const std::int64_t deadline = DeadlineIn(p.m_sendTimeoutMs);
  // Everything, or what went before the time-out, a failure or a give-up.
  unsigned long sent = 0;
  for (;;) {
    // No SIGPIPE from a reset peer.
    const ssize_t n = ::send(p.m_socket, buffer + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<unsigned long>(n);
      if (sent == count) return sent;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      // The socket failed (the peer closed or reset it): the connection is over.
      p.m_gone = true;
      if (sent > 0) return sent;
      p.SetErrorText(ErrorText(kSendFailed, errno));
      return TRANSFER_FAILED;
    }
    const PortWait wait = WaitOnDescriptor(p.m_socket, POLLOUT, deadline, p.m_giveUp);
    if (wait == PortWait::Ready) continue;
    if (sent > 0) return sent;
    p.SetErrorText(ErrorText(wait == PortWait::GivenUp ? kWriteGivenUp : kSendFailed, WaitError(wait)));
    return TRANSFER_FAILED;
  }
}

// ---------------------------------------------------------------- T_NETPort

T_NETPort::T_NETPort() : m_state(std::make_unique<T_NETPort_State_Closed>(*this)) {}

T_NETPort::~T_NETPort() {
  if (m_state->IsOpen()) m_state->Close();
}

T_PortSettings T_NETPort::GetSettings() const {
  std::lock_guard<std::mutex> lock(m_textMutex);
  return m_settings;
}

CString T_NETPort::GetErrorText() const {
  std::lock_guard<std::mutex> lock(m_textMutex);
  return m_errorText;
}

void T_NETPort::SetErrorText(const CString& text) {
  std::lock_guard<std::mutex> lock(m_textMutex);
  m_errorText = text;
}

int T_NETPort::Open(std::shared_ptr<IPortParams> params) {
  return params ? params->OpenNET(*this) : 0;
}

int T_NETPort::Open(const CString& address, unsigned short port, unsigned short family, int type,
                    int protocol) {
  SetErrorText(CString());
  return m_state->Open(address, port, family, type, protocol);
}

bool T_NETPort::DiscardWaiting() {
  DropReadAhead();
  char sink[512];
  for (;;) {
    const ssize_t n = ::recv(m_socket, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // Nothing more waiting; or the peer has closed or failed, which the next
    // transfer meets and reports.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void T_NETPort::ClearBufTxRx() {
  if (!m_state->IsOpen() || m_socket == INVALID_SOCKET) return;
  DiscardWaiting();
}

void T_NETPort::DiscardUntilQuiet(unsigned quietMs, unsigned limitMs) {
  if (!m_state->IsOpen() || m_socket == INVALID_SOCKET) return;
  Lib_Ports::DiscardUntilQuiet(m_socket, quietMs, limitMs, m_giveUp, [this] { return DiscardWaiting(); });
}

InputWait T_NETPort::WaitForInput(std::int64_t deadlineMs) {
  if (!m_state->IsOpen() || m_socket == INVALID_SOCKET) return InputWait::Gone;
  if (m_aheadEnd > m_aheadBegin) return InputWait::Ready;
  return WaitForInputOn(m_socket, deadlineMs, m_giveUp);
}

int T_NETPort::Close() { return m_state->Close(); }
int T_NETPort::IsOpen() { return m_state->IsOpen(); }
unsigned long T_NETPort::Read(char* buffer, unsigned count, bool useTimeout) {
  SetErrorText(CString());
  return m_state->Read(buffer, count, useTimeout);
}
unsigned long T_NETPort::Write(const char* buffer, unsigned count, bool useTimeout) {
  SetErrorText(CString());
  return m_state->Write(buffer, count, useTimeout);
}

}  // namespace Lib_Ports
