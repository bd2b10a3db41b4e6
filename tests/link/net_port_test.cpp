// TCP port tests. Every socket here lives on the loopback address.
#include "connections/link_connections.h"
#include "platform.h"
#include "ports/net_port.h"
#include "refusing_port.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace Lib_Ports;

namespace {

constexpr const char* kLoopback = "127.0.0.1";

class Listener {
 public:
  explicit Listener(int backlog = 4) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, backlog);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { Close(); }
  unsigned short Port() const { return port_; }
  int Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

// Opens `port` to the peer; the peer's end of the link, or -1.
int OpenTo(T_NETPort& port, Listener& peer) {
  if (port.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0) != 1) return -1;
  return peer.Accept();
}


void SendAll(int fd, const std::string& s) { ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }

// Returns once the peer's kernel has everything sent on fd acknowledged, so
// it waits in the port's socket.
void WaitUntilAcknowledged(int fd) {
  int unacknowledged = -1;
  for (int i = 0; i < 5000 && unacknowledged != 0; ++i) {
    ASSERT_EQ(::ioctl(fd, SIOCOUTQ, &unacknowledged), 0);
    if (unacknowledged != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

CString Expected(const char* fmt, int err) {
  CString t;
  t.Format(fmt, err);
  return t;
}

}  // namespace

TEST(NetPort, NothingListeningFailsQuietly) {
  T_NETPort port;
  EXPECT_EQ(port.Open(kLoopback, TestPorts::RefusingPort().Port(), AF_INET, SOCK_STREAM, 0), 0);
  EXPECT_EQ(port.IsOpen(), 0);
  EXPECT_EQ(port.GetErrorText(), CString("")) << "a failed open sets no text";
  // The address was stored before the attempt, in network byte order.
  const TestPorts::RefusingPort refusing;
  const unsigned short free = refusing.Port();
  T_NETPort other;
  EXPECT_EQ(other.Open(kLoopback, free, AF_INET, SOCK_STREAM, 0), 0);
  const T_PortSettings s = other.GetSettings();
  EXPECT_EQ(s.socketAddress.sin_port, htons(free));
  EXPECT_EQ(s.socketAddress.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(s.tcpPort, free);
}

TEST(NetPort, AddressThatIsNoDottedAddressIsNotTried) {
  for (const char* text : {"not.an.address", "127.000.000.0001", "", "localhost"}) {
    T_NETPort port;
    EXPECT_EQ(port.Open(text, 48666, AF_INET, SOCK_STREAM, 0), 0) << text;
    EXPECT_EQ(port.GetSettings().address, CString(text));
  }
}

TEST(NetPort, OpenStoresTheSettingsAndCloseResetsThem) {
  Listener peer;
  T_NETPort port;
  ASSERT_EQ(port.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0), 1);
  EXPECT_EQ(port.IsOpen(), 1);
  EXPECT_EQ(port.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0), 0) << "already open";
  T_PortSettings s = port.GetSettings();
  EXPECT_EQ(s.socketAddress.sin_port, htons(peer.Port()));
  EXPECT_EQ(s.tcpPort, peer.Port());
  EXPECT_EQ(s.address, CString(kLoopback));
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(port.Close(), 0);
  s = port.GetSettings();
  const T_PortSettings initial;
  EXPECT_EQ(s.socketAddress.sin_port, initial.socketAddress.sin_port);
  EXPECT_EQ(s.socketAddress.sin_addr.s_addr, 0u);
  EXPECT_EQ(s.tcpPort, 48666);
  EXPECT_EQ(s.address, CString("127.0.0.1"));
  EXPECT_EQ(s.wsaData.wVersion, 0);
}

TEST(NetPort, ClosedPortAndSerialOnlyOperationsDoNothing) {
  T_NETPort port;
  char buf[4];
  DCB dcb;
  COMMTIMEOUTS t;
  EXPECT_EQ(port.Read(buf, 4, true), 0u);
  EXPECT_EQ(port.Write(buf, 4, true), 0u);
  EXPECT_EQ(port.GetState(&dcb), 0);
  EXPECT_EQ(port.SetState(&dcb), 0);
  EXPECT_EQ(port.GetTimeouts(&t), 0);
  EXPECT_EQ(port.SetTimeouts(&t), 0);
  EXPECT_EQ(port.SetTimeouts(1, 2, 3, 4, 5), 0);
  EXPECT_EQ(port.Search(std::make_shared<T_NETPortParams>(CString(kLoopback), 1, 2, 1, 0)), 0);
  EXPECT_EQ(port.Open(std::make_shared<T_COMPortParams>(1, 9600, 0, 8, 0, 0, 0, nullptr)), 0);
}

TEST(NetPort, BytesGoBothWays) {
  Listener peer;
  T_NETPort port;
  ASSERT_EQ(port.Open(std::make_shared<T_NETPortParams>(CString(kLoopback), peer.Port(), 2, 1, 0)), 1);
  const int fd = peer.Accept();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(port.Write("ping", 4, true), 4u);
  char buf[8] = {};
  ASSERT_EQ(::recv(fd, buf, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  SendAll(fd, "pong");
  EXPECT_EQ(port.Read(buf, 4, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "pong");
  ::close(fd);
}

TEST(NetPort, ClearDiscardsOnlyWhatIsAlreadyWaiting) {
  Listener peer;
  T_NETPort port;
  port.ClearBufTxRx();  // closed: nothing to do
  const int fd = OpenTo(port, peer);
  ASSERT_GE(fd, 0);
  port.ClearBufTxRx();  // nothing waiting: returns without waiting for input

  // A late reply, longer than one gulp of the clear, is in the port's socket
  // once the peer's kernel has it acknowledged.
  SendAll(fd, std::string(1500, 'L'));
  WaitUntilAcknowledged(fd);
  port.ClearBufTxRx();
  SendAll(fd, "next");
  char buf[4] = {};
  EXPECT_EQ(port.Read(buf, 4, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "next");

  // Input the port has read ahead goes too.
  SendAll(fd, "headLATE");
  WaitUntilAcknowledged(fd);
  ASSERT_EQ(port.Read(buf, 4, true), 4u);
  port.ClearBufTxRx();
  SendAll(fd, "more");
  EXPECT_EQ(port.Read(buf, 4, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "more");

  ::close(fd);  // a closed peer: the clear returns, the next read tells
  port.ClearBufTxRx();
  EXPECT_EQ(port.Read(buf, 4, true), 0u);
}

// The wait for a quiet line is capped: a peer that never stops sending
// keeps it at most its limit; a line quiet at once ends it after the quiet
// time; input that comes meanwhile is discarded.
TEST(NetPort, TheWaitForAQuietLineEndsAtItsLimitOnALineThatIsNeverQuiet) {
  Listener peer;
  T_NETPort port;
  const int fd = OpenTo(port, peer);
  ASSERT_GE(fd, 0);
  std::atomic<bool> done{false};
  // A byte every 20 ms, for at most 5 s (a wait without its cap would last
  // that long).
  std::thread chatter([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < end) {
      ::send(fd, "x", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  port.DiscardUntilQuiet(100, 300);
  const auto waited = std::chrono::steady_clock::now() - start;
  done = true;
  chatter.join();
  EXPECT_GE(waited, std::chrono::milliseconds(250)) << "never quiet: the wait runs to its limit";
  EXPECT_LT(waited, std::chrono::seconds(3)) << "and no longer";

  WaitUntilAcknowledged(fd);
  const auto quiet = std::chrono::steady_clock::now();
  port.DiscardUntilQuiet(100, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - quiet, std::chrono::seconds(3)) << "a quiet line ends it";
  SendAll(fd, "next");
  char buf[4] = {};
  EXPECT_EQ(port.Read(buf, 4, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "next") << "what came meanwhile was discarded";
  ::close(fd);
}

TEST(NetPort, AFrameThatArrivedWholeReadsInPartsAndALargeReadWhole) {
  Listener peer;
  T_NETPort port;
  const int fd = OpenTo(port, peer);
  ASSERT_GE(fd, 0);
  std::string frame;
  for (int i = 0; i < 40; ++i) frame += static_cast<char>('A' + i % 26);
  SendAll(fd, frame);
  WaitUntilAcknowledged(fd);
  ::shutdown(fd, SHUT_WR);  // from here a recv would give 0
  std::string got(40, '-');
  ASSERT_EQ(port.Read(got.data(), 4, true), 4u);
  ASSERT_EQ(port.Read(got.data() + 4, 36, true), 36u);
  EXPECT_EQ(got, frame);
  EXPECT_EQ(port.Read(got.data(), 4, true), 0u) << "then the peer's close";
  ::close(fd);

  // A read as large as the read-ahead takes its bytes straight.
  Listener peer2;
  ASSERT_EQ(port.Close(), 1);
  const int fd2 = OpenTo(port, peer2);
  ASSERT_GE(fd2, 0);
  const std::string big(READ_AHEAD_SIZE + 72, 'B');
  SendAll(fd2, big);
  WaitUntilAcknowledged(fd2);
  std::string bigGot(big.size(), '-');
  EXPECT_EQ(port.Read(bigGot.data(), static_cast<unsigned>(big.size()), true), big.size());
  EXPECT_EQ(bigGot, big);
  ::close(fd2);
}

TEST(NetPort, InputReadAheadBeforeARequestIsNoReplyToIt) {
  Listener peer;
  T_NETPort port;
  const int fd = OpenTo(port, peer);
  ASSERT_GE(fd, 0);
  // A reply and, behind it, a second one the request did not ask for.
  SendAll(fd, "one!two!");
  WaitUntilAcknowledged(fd);
  char buf[4] = {};
  ASSERT_EQ(port.Read(buf, 4, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "one!");
  ASSERT_EQ(port.Write("ask?", 4, true), 4u);
  char request[4] = {};
  ASSERT_EQ(::recv(fd, request, 4, MSG_WAITALL), 4);
  SendAll(fd, "new!");
  EXPECT_EQ(port.Read(buf, 4, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "new!");
  ::close(fd);
}

TEST(NetPort, SilentPeerTimesOutWithTheRecvText) {
  Listener peer;
  T_NETPort port;
  port.SetTransferTimeoutMs(150);
  ASSERT_EQ(port.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0), 1);
  const int fd = peer.Accept();
  char buf[4];
  EXPECT_EQ(port.Read(buf, 4, true), TRANSFER_FAILED);
  EXPECT_EQ(port.GetErrorText(),
            Expected("NetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), Failed in call to recv(), Error:%d\n",
                     EAGAIN));
  ::close(fd);
}

// Each open, read and write begins by clearing the error text: what a later
// message shows is the failure of the port's last operation, never an older one.
TEST(NetPort, TheErrorTextIsThatOfTheLastOperationOnly) {
  Listener peer;
  T_NETPort port;
  port.SetTransferTimeoutMs(100);
  ASSERT_EQ(port.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0), 1);
  const int fd = peer.Accept();
  ASSERT_GE(fd, 0);
  const CString recvText =
      Expected("NetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), Failed in call to recv(), Error:%d\n", EAGAIN);
  char buf[4];
  struct Step {
    const char* what;
    std::function<void()> run;
    CString text;
  } steps[] = {
      {"a read that times out", [&] { EXPECT_EQ(port.Read(buf, 4, true), TRANSFER_FAILED); }, recvText},
      {"a write that goes", [&] { EXPECT_EQ(port.Write("ping", 4, true), 4u); }, CString()},
      {"another time-out", [&] { port.Read(buf, 4, true); }, recvText},
      {"a read that gets its bytes", [&] { SendAll(fd, "pong"); EXPECT_EQ(port.Read(buf, 4, true), 4u); }, CString()},
      {"a time-out, then the close", [&] { port.Read(buf, 4, true); port.Close(); }, recvText},
      {"an open nobody answers",
       [&] { EXPECT_EQ(port.Open(kLoopback, TestPorts::RefusingPort().Port(), AF_INET, SOCK_STREAM, 0), 0); },
       CString()},
  };
  for (Step& step : steps) {
    step.run();
    EXPECT_EQ(port.GetErrorText(), step.text) << step.what;
  }
  ::close(fd);
}

// The peer's close: the read gives 0, its text says the peer closed the
// connection (with the number a write then meets), and the line is gone
// until the port is closed; a time-out before it is no such thing.
TEST(NetPort, PeerClosingGivesZeroAndTheLineIsGone) {
  Listener peer;
  T_NETPort port;
  port.SetTransferTimeoutMs(100);
  ASSERT_EQ(port.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0), 1);
  const int fd = peer.Accept();
  char buf[4];
  EXPECT_EQ(port.Read(buf, 4, true), TRANSFER_FAILED);
  EXPECT_FALSE(port.LineGone()) << "a time-out";
  ::close(fd);
  EXPECT_EQ(port.Read(buf, 4, true), 0u);
  EXPECT_TRUE(port.LineGone());
  EXPECT_EQ(port.GetErrorText(),
            Expected("NetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), The peer closed the connection, "
                     "Error:%d\n",
                     EPIPE));
  ASSERT_EQ(port.Close(), 1);
  EXPECT_FALSE(port.LineGone());
}

TEST(NetPort, ResetPeerGivesAFailedWriteAndNoSignal) {
  Listener peer;
  T_NETPort port;
  ASSERT_EQ(port.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0), 1);
  const int fd = peer.Accept();
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);  // sends a reset
  unsigned long r = 0;
  for (int i = 0; i < 50 && r != TRANSFER_FAILED; ++i) {
    r = port.Write("data", 4, true);
    if (r != TRANSFER_FAILED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(r, TRANSFER_FAILED) << "still alive: no SIGPIPE";
  EXPECT_TRUE(port.LineGone());
  EXPECT_EQ(port.GetErrorText().Left(77),
            CString("NetPortError: Lib_Ports::T_NETPort_State_Opened::Write(), Failed in call to s"));
}

TEST(NetPort, PeerThatNeverAcceptsEndsTheOpenAtTheConnectTimeout) {
  // A listener with a full accept queue drops further handshakes.
  Listener peer(0);
  T_NETPort first;
  ASSERT_EQ(first.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0), 1);
  T_NETPort second, third;
  second.SetConnectTimeoutMs(200);
  third.SetConnectTimeoutMs(200);
  const auto start = std::chrono::steady_clock::now();
  const int a = second.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0);
  const int b = third.Open(kLoopback, peer.Port(), AF_INET, SOCK_STREAM, 0);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_GE(ms, 300) << "each open waited for its time-out";
  EXPECT_LT(ms, 10000) << "and gave up on its own, long before the system would";
  EXPECT_EQ(second.IsOpen(), 0);
}

// Every wait of the port can be given up: a wait under way ends at the
// slice after the check says so, and while it does, nothing waits, yet what
// the line holds or takes at once still moves.
TEST(NetPort, AWaitIsGivenUpWhenTheCheckSaysSo) {
  const CString readGivenUp(
      "NetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), Wait for input given up, Error:125\n");
  struct Case {
    const char* name;
    int givesUpAtAsk;        // the check says true from this ask on
    const char* peerSends;   // before the transfer, acknowledged
    bool write;              // else a read of 4 bytes
    unsigned long result;
    CString text;
    int asks;
  } cases[] = {
      {"a read of a silent peer, given up after two slices", 3, "", false, TRANSFER_FAILED, readGivenUp, 3},
      {"a read of a silent peer, given up before it", 1, "", false, TRANSFER_FAILED, readGivenUp, 1},
      {"a read of input already there", 1, "data", false, 4, CString(), 0},
      {"a write the socket takes at once", 1, "", true, 4, CString(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener peer;
    T_NETPort port;
    const int fd = OpenTo(port, peer);
    ASSERT_GE(fd, 0);
    int asks = 0;
    port.SetGiveUpCheck([&asks, &c] { return ++asks >= c.givesUpAtAsk; });
    if (*c.peerSends) {
      SendAll(fd, c.peerSends);
      WaitUntilAcknowledged(fd);
    }
    char buf[4] = {'p', 'i', 'n', 'g'};
    EXPECT_EQ(c.write ? port.Write(buf, 4, true) : port.Read(buf, 4, true), c.result);
    EXPECT_EQ(port.GetErrorText(), c.text);
    EXPECT_EQ(asks, c.asks);
    if (c.write) {
      char got[4] = {};
      ASSERT_EQ(::recv(fd, got, 4, MSG_WAITALL), 4);
      EXPECT_EQ(std::string(got, 4), "ping");
    }
    ::close(fd);
  }

  // A wait for a reply owed, of a silent peer: given up after two slices;
  // input already there ends it at once; a deadline past still looks once.
  {
    Listener peer;
    T_NETPort port;
    const int fd = OpenTo(port, peer);
    ASSERT_GE(fd, 0);
    int asks = 0;
    port.SetGiveUpCheck([&asks] { return ++asks >= 3; });
    EXPECT_EQ(port.WaitForInput(Lib_Platform::TickMs() + 10000), InputWait::GivenUp);
    EXPECT_EQ(asks, 3);
    port.SetGiveUpCheck([] { return false; });
    EXPECT_EQ(port.WaitForInput(Lib_Platform::TickMs()), InputWait::TimedOut);
    SendAll(fd, "late");
    WaitUntilAcknowledged(fd);
    EXPECT_EQ(port.WaitForInput(Lib_Platform::TickMs()), InputWait::Ready);
    ::close(fd);
  }

  // An open the peer never accepts.
  Listener full(0);
  T_NETPort first, second;
  ASSERT_EQ(first.Open(kLoopback, full.Port(), AF_INET, SOCK_STREAM, 0), 1);
  int asks = 0;
  second.SetGiveUpCheck([&asks] { return ++asks >= 2; });
  EXPECT_EQ(second.Open(kLoopback, full.Port(), AF_INET, SOCK_STREAM, 0), 0);
  EXPECT_EQ(second.IsOpen(), 0);
  EXPECT_EQ(asks, 2);
}

TEST(NetConnection, ReplyInSeveralSegmentsLandsInPlace) {
  Lib_Platform::ScopedSleepHook fast([](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  Listener peer;
  std::thread device([&] {
    const int fd = peer.Accept();
    if (fd < 0) return;
    char req[4];
    ::recv(fd, req, 4, MSG_WAITALL);
    SendAll(fd, "\x68\x10");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SendAll(fd, "\x10\x68");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(fd);
  });
  std::string reply;
  std::atomic<unsigned long> got{0};
  auto params = std::make_shared<Lib_Connections::T_NETConnectionParams>(
      CString(kLoopback), peer.Port(), 2, 1, 0,
      [&](Lib_Connections::OpenFn open, Lib_Connections::TransferFn write, Lib_Connections::TransferFn read,
          Lib_Connections::CloseFn close) {
        if (!open(std::make_shared<T_NETPortParams>(CString(kLoopback), peer.Port(), 2, 1, 0))) return 0;
        char req[4] = {'h', 'e', 'l', 'o'};
        if (write(req, 4, true) != 4) return close(), 0;
        char buf[4] = {};
        got = read(buf, 4, true);
        reply.assign(buf, 4);
        close();
        return 1;
      });
  Lib_Connections::T_NETConnection connection;
  ASSERT_EQ(connection.Connect(params), 1);
  connection.WaitIdle();
  device.join();
  EXPECT_EQ(got.load(), 4u);
  EXPECT_EQ(reply, std::string("\x68\x10\x10\x68", 4));
  EXPECT_EQ(connection.IsConnected(), 1);
}
