// The fake converter itself: stream framing, scripted faults and the log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

#include "fake_device.h"
#include "fake_server.h"

using namespace FakeConv;

namespace {

// The default session 0 suits a hello, which is sent before any session exists. Other requests
// pass the sessionId from the last hello reply.
Frame Request(std::uint8_t command, Bytes data, std::uint32_t session = 0) {
  Frame f;
  f.command = command;
  f.sessionId = session;
  f.linkAddress = 1;
  f.pcAddress = 254;
  f.subCode = 1;
  f.data = std::move(data);
  return f;
}

// Reports a malformed frame and a bad CRC separately. The expectations are not fatal, so after a
// failure the caller still gets a frame, possibly a default one.
Frame Decode(const Bytes& b) {
  Frame f;
  bool crcOk = false;
  EXPECT_TRUE(DecodeFrame(b.data(), b.size(), f, &crcOk));
  EXPECT_TRUE(crcOk);
  return f;
}

TEST(FakeFrameAssembler, FindsFramesAfterNoiseAndAcrossPieces) {
  const Bytes a = EncodeFrame(Request(0x47, {1, 1, 0, 0}));
  const Bytes b = EncodeFrame(Request(0x1D, {}));
  // The first 0x68 is rejected because its length bytes 1 and 2 differ. The second is followed by
  // 0x16 and then the first bytes of a, so its fourth byte is 0x1C instead of a start byte.
  Bytes stream = {0x00, 0x68, 0x01, 0x02, 0x68, 0x16};  // noise, one false start
  stream.insert(stream.end(), a.begin(), a.end());
  stream.insert(stream.end(), b.begin(), b.end());
  FrameAssembler asm_;
  std::vector<Bytes> got;
  // The stream has 6 + 37 + 33 = 76 bytes, so pieces of seven never line up with the frames. The
  // piece at offset 42 holds the last byte of a and the first six of b, which checks that the
  // remainder is kept for the next frame.
  for (std::size_t i = 0; i < stream.size(); i += 7) {
    asm_.Feed(stream.data() + i, std::min<std::size_t>(7, stream.size() - i));
    Bytes f;
    while (asm_.Next(f)) got.push_back(f);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], a);
  EXPECT_EQ(got[1], b);
}

class FakeDeviceTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so faults, sessions and log entries do not
  // carry over.
  FakeDevice device{FakeOptions{{{"Admin", "pw", 4}}, "ЗЕБ", 1}};

  // Each call opens a new session that replaces the current one, so only the latest reply's
  // sessionId is good for further requests. at(0) throws if no reply came, which fails the test.
  Frame Hello() {
    const Delivery d = device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0})));
    EXPECT_EQ(d.pieces.size(), 1u);
    return Decode(d.pieces.at(0));
  }
};

TEST_F(FakeDeviceTest, HelloOpensASessionWithAFreshChallenge) {
  const Frame first = Hello();
  const Frame second = Hello();
  EXPECT_EQ(first.command, 0x47);
  EXPECT_EQ(first.data, (Bytes{1, 2, 0, 0}));
  EXPECT_NE(first.sessionId, 0u);
  EXPECT_NE(first.sessionId, second.sessionId);
  EXPECT_NE(first.challenge, second.challenge);
  EXPECT_EQ(device.CurrentSession().sessionId, second.sessionId);
}

TEST_F(FakeDeviceTest, FaultsApplyToTheirRequestsAsOftenAsScripted) {
  // The two faults match the same requests but are expected to take turns: the first two hellos
  // get the renewal, the third the status pair, and the fourth a normal reply.
  device.AddFault(RequestMatch::Hello(), Fault::Renew(2));
  device.AddFault(RequestMatch::Hello(), Fault::StatusPair(1, 3));
  EXPECT_EQ(Decode(device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0}))).pieces.at(0)).command, 0x2A);
  EXPECT_EQ(Decode(device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0}))).pieces.at(0)).command, 0x2A);
  EXPECT_EQ(Decode(device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0}))).pieces.at(0)).data, (Bytes{1, 3, 0, 0}));
  EXPECT_EQ(Decode(device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0}))).pieces.at(0)).data, (Bytes{1, 2, 0, 0}));

  // One that lets the first two matching requests pass applies to the third.
  device.AddFault(RequestMatch::Hello(), Fault::Of(FaultKind::CloseLink).AfterSkipping(2));
  EXPECT_FALSE(device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0}))).closeLink);
  EXPECT_FALSE(device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0}))).closeLink);
  EXPECT_TRUE(device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0}))).closeLink);
  // The fault applies once after its two skips, so the fourth request is normal again.
  EXPECT_FALSE(device.Handle(EncodeFrame(Request(0x47, {1, 1, 0, 0}))).closeLink);
}

// The first four bytes of a reply: its header.
Bytes Header(const Delivery& d) { return Bytes(d.pieces.at(0).begin(), d.pieces.at(0).begin() + 4); }

TEST_F(FakeDeviceTest, ReplyFaultsChangeTheBytesSent) {
  struct Case {
    const char* name;
    Fault fault;
    std::function<void(const Delivery&)> check;
  };
  // The sizes below follow from an identification reply with 20 data bytes: the length byte is 24
  // + 20 = 44 and the whole frame 44 + 9 = 53 bytes. Cutting 3 leaves 50, and splitting off 4 and
  // 10 leaves 39.
  const Case cases[] = {
      {"echo", Fault::Echo(0x16), [](const Delivery& d) { EXPECT_EQ(Decode(d.pieces.at(0)).command, 0x16); }},
      {"sub-code", Fault::Of(FaultKind::WrongSubCode),
       [](const Delivery& d) { EXPECT_EQ(Decode(d.pieces.at(0)).subCode, 2); }},
      {"crc", Fault::Of(FaultKind::BadCrc),
       [](const Delivery& d) {
         Frame f;
         // Starts as true so that the check below can pass only if DecodeFrame itself cleared it.
         bool crcOk = true;
         ASSERT_TRUE(DecodeFrame(d.pieces.at(0).data(), d.pieces.at(0).size(), f, &crcOk));
         EXPECT_FALSE(crcOk);
       }},
      {"tail", Fault::Of(FaultKind::BadTail), [](const Delivery& d) { EXPECT_EQ(d.pieces.at(0).back(), 0); }},
      {"start", Fault::Of(FaultKind::BadStart),
       [](const Delivery& d) { EXPECT_EQ(Header(d), (Bytes{0, 44, 44, 0x68})); }},
      {"lengths", Fault::Of(FaultKind::LengthsDisagree),
       [](const Delivery& d) { EXPECT_EQ(Header(d), (Bytes{0x68, 44, 45, 0x68})); }},
      {"short", Fault::Short(3), [](const Delivery& d) { EXPECT_EQ(d.pieces.at(0).size(), 50u); }},
      {"split", Fault::Split({4, 10}, 7),
       [](const Delivery& d) {
         // Must be fatal, because the indexing below is unchecked.
         ASSERT_EQ(d.pieces.size(), 3u);
         EXPECT_EQ(d.pieces[0].size(), 4u);
         EXPECT_EQ(d.pieces[1].size(), 10u);
         EXPECT_EQ(d.pieces[2].size(), 39u);
         EXPECT_EQ(d.pauseMs, 7u);
       }},
      {"silence", Fault::Of(FaultKind::Silence), [](const Delivery& d) { EXPECT_TRUE(d.pieces.empty()); }},
      {"close", Fault::Of(FaultKind::CloseLink), [](const Delivery& d) { EXPECT_TRUE(d.closeLink); }},
      {"delay", Fault::Delayed(700),
       [](const Delivery& d) {
         ASSERT_EQ(d.pieces.size(), 1u);
         EXPECT_EQ(Decode(d.pieces[0]).command, 0x1D);
         EXPECT_EQ(d.delayMs, 700u);
       }},
  };
  // One session serves all the cases, so none of the faults may end it, not even the one that
  // closes the link.
  const Frame h = Hello();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.AddFault(RequestMatch::Identify(), c.fault);
    c.check(device.Handle(EncodeFrame(Request(0x1D, {}, h.sessionId))));
    // Used up: the next identification is answered normally.
    const Delivery normal = device.Handle(EncodeFrame(Request(0x1D, {}, h.sessionId)));
    ASSERT_EQ(normal.pieces.size(), 1u);
    EXPECT_EQ(Decode(normal.pieces[0]).command, 0x1D);
  }
}

// Here both faults are expected to act on one request, unlike the renewal and status pair above,
// which take turns.
TEST_F(FakeDeviceTest, SilenceWithCloseLinkClosesTheLinkInsteadOfAnswering) {
  const Frame h = Hello();
  device.AddFault(RequestMatch::Identify(), Fault::Of(FaultKind::Silence));
  device.AddFault(RequestMatch::Identify(), Fault::Of(FaultKind::CloseLink));
  const Delivery d = device.Handle(EncodeFrame(Request(0x1D, {}, h.sessionId)));
  EXPECT_TRUE(d.pieces.empty());
  EXPECT_TRUE(d.closeLink);
}

TEST_F(FakeDeviceTest, DamagedRequestsAreLoggedAndNotAnswered) {
  Bytes bad = EncodeFrame(Request(0x47, {1, 1, 0, 0}));
  // Data starts at byte 28, so this flips a bit in the third data byte. Start, length and end
  // bytes stay valid and only the CRC check can notice.
  bad[30] ^= 1;
  EXPECT_TRUE(device.Handle(bad).pieces.empty());
  const auto log = device.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].valid);
  EXPECT_EQ(log[0].raw, bad);
}

TEST_F(FakeDeviceTest, RequestsOutsideTheSessionAreRefused) {
  // No hello was sent, so session 1234 cannot be current. The refusal comes back as command 0x47,
  // not as an echo of 0x1D.
  const Frame r = Decode(device.Handle(EncodeFrame(Request(0x1D, {}, 1234))).pieces.at(0));
  EXPECT_EQ(r.command, 0x47);
  EXPECT_EQ(r.data, (Bytes{3, 4, 0, 0}));
}

TEST_F(FakeDeviceTest, LoginChecksTheResponseAgainstTheAccount) {
  for (const char* pw : {"pw", "wrong"}) {
    // Each attempt needs its own hello, since the response is computed from that hello's
    // challenge.
    const Frame h = Hello();
    Bytes data = {2, 1, 'A', 'd', 'm', 'i', 'n'};
    // Pads the name with zeros to 16 bytes after the two leading bytes. The response words follow,
    // low byte first, and the two zeros at the end bring 18 + 4k up to a multiple of four, which
    // DecodeFrame demands.
    data.resize(18, 0);
    const auto r = FakeDevice::LoginResponse(h.challenge, pw);
    for (std::uint32_t w : r)
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    data.push_back(0);
    data.push_back(0);
    const Frame reply = Decode(device.Handle(EncodeFrame(Request(0x47, data, h.sessionId))).pieces.at(0));
    // The 4 in the accepted reply is the last value of the fixture's account; a wrong password
    // gets 0 there.
    EXPECT_EQ(reply.data, std::string(pw) == "pw" ? (Bytes{3, 1, 4, 0}) : (Bytes{3, 2, 0, 0})) << pw;
  }
}

// A TCP client of the fake on the loopback address.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // A constructor cannot use the fatal ASSERT macros, so a failed connection is recorded and the
    // test runs on.
    EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Client() { Close(); }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    // Resetting the descriptor lets the destructor run after an explicit Close without closing the
    // same number twice.
    m_fd = -1;
  }
  void SendHello() {
    const Bytes b = EncodeFrame(Request(0x47, {1, 1, 0, 0}));
    // MSG_NOSIGNAL turns a link closed by the server into a send error; otherwise SIGPIPE would
    // end the test process.
    ASSERT_EQ(::send(m_fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
  }
  // The next reply frame, or nothing when none comes within the limit.
  std::optional<Frame> Reply() {
    // The assembler lives for one call, so bytes received beyond the first frame are lost. Read
    // each reply before sending the next request.
    FrameAssembler assembler;
    Bytes frame;
    while (!assembler.Next(frame)) {
      pollfd p{m_fd, POLLIN, 0};
      // The five seconds apply to each wait for more bytes, not to the reply as a whole.
      if (::poll(&p, 1, 5000) != 1) return std::nullopt;
      std::uint8_t buf[256];
      const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      if (n <= 0) return std::nullopt;
      assembler.Feed(buf, static_cast<std::size_t>(n));
    }
    return Decode(frame);
  }
  // Whether anything at all has come, without waiting.
  bool HasInput() {
    std::uint8_t b;
    // MSG_PEEK leaves the byte in the socket for a later Reply. A link closed by the server also
    // gives false, as recv then returns 0.
    return ::recv(m_fd, &b, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
  }

 private:
  int m_fd = -1;
};

// Serving one client at a time: what a second client sends stays
// unanswered while the first is served, and is served once the first has gone.
TEST(FakeServerOneClient, ServesTheFirstClientUntilItClosesThenTheNext) {
  FakeDevice device(FakeOptions{});
  FakeServer server(device);
  server.ServeOneClient(true);
  // Port 0 lets the system pick a free port, which TcpPort then reports.
  ASSERT_TRUE(server.ListenTcp("127.0.0.1", 0));
  server.Start();
  // Declarators are initialised from left to right, so first connects before second and is the one
  // served.
  Client first(server.TcpPort()), second(server.TcpPort());
  first.SendHello();
  ASSERT_TRUE(first.Reply());
  second.SendHello();
  // Two more exchanges of the first: the second client's request was taken
  // and left unanswered by then.
  for (int i = 0; i < 2; ++i) {
    first.SendHello();
    ASSERT_TRUE(first.Reply());
  }
  EXPECT_FALSE(second.HasInput());
  first.Close();
  // The earlier hello was already taken without an answer, so the second client has to ask again.
  second.SendHello();
  const std::optional<Frame> reply = second.Reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, (Bytes{1, 2, 0, 0}));
  server.Stop();
}

}  // namespace
