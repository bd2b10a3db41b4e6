// The two exchange engines against scripted devices: one table of reply
// scripts per engine, each with what must come of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "../link/scripted_port.h"
#include "connections/link_connections.h"
#include "test_support.h"

using namespace ProtocolTest;

namespace {

constexpr BYTE kCommand = 0x17;
constexpr int kAnswer = ANS_COUNTERS_READ;
const Bytes kEcho = ReplyFrame(kCommand, {0xA1, 0xA2, 0xA3, 0xA4}, 0x0BADF00D);

Bytes Renewal(DWORD session = 0x5E55) { return ReplyFrame(REPLY_NEW_SESSION, {}, session); }
std::vector<Bytes> Repeat(const Bytes& b, int n) { return std::vector<Bytes>(static_cast<std::size_t>(n), b); }

struct Expect {
  int ret;
  int answers;  // 0 or 1
  BYTE result;
  int closes;
  std::size_t writes;
  std::vector<unsigned> pauses;
};

struct TransactCase {
  const char* name;
  std::vector<Bytes> replies;  // the first is already due when the engine starts
  Expect expect;
  int shortWriteAt = -1;
};

class TransactTest : public ::testing::TestWithParam<TransactCase> {};

TEST_P(TransactTest, EndsAsScripted) {
  const TransactCase& c = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  ScriptedPort port(c.replies, true);
  port.shortWriteAt = c.shortWriteAt;
  Recorder rec;
  const BYTE data[4] = {1, 2, 3, 4};
  BYTE dest[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  const int ret = protocol.Transact(port.Request(rec.Callback()), kCommand, 0, kAnswer, data, 4, dest, 4);

  EXPECT_EQ(ret, c.expect.ret);
  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(c.expect.answers));
  if (!answers.empty()) {
    EXPECT_EQ(answers[0].code, kAnswer);
    EXPECT_EQ(answers[0].result, c.expect.result);
    EXPECT_EQ(answers[0].second, 0);
    EXPECT_EQ(protocol.Result(), c.expect.result);
  }
  EXPECT_EQ(port.closes, c.expect.closes);
  EXPECT_EQ(port.written.size(), c.expect.writes);
  EXPECT_EQ(pauses.Pauses(), c.expect.pauses);
  for (const Bytes& w : port.written) {
    FakeConv::Frame f;
    ASSERT_TRUE(FakeConv::DecodeFrame(w.data(), w.size(), f));
    EXPECT_EQ(f.command, kCommand);
    EXPECT_EQ(f.data, (Bytes{1, 2, 3, 4}));
  }
}

const std::vector<unsigned> k3Pauses = {1500, 1500, 1500};
const std::vector<unsigned> k4Pauses = {1500, 1500, 1500, 1500};

INSTANTIATE_TEST_SUITE_P(
    Replies, TransactTest,
    ::testing::Values(
        TransactCase{"echo", {kEcho}, {1, 0, 0, 0, 0, {}}},
        TransactCase{"any_status_but_errors", {StatusFrame(5, 2, 7)}, {1, 0, 0, 0, 0, {}}},
        TransactCase{"silence", {}, {0, 1, 7, 1, 3, k3Pauses}},
        // Replies that came but failed their checks end as a frame error, not
        // as silence; the last failed reply decides (a read that got nothing
        // and one that failed its checks or parse count apart, three each).
        TransactCase{"bad_crc_three_times", {WithBadCrc(kEcho), WithBadCrc(kEcho), WithBadCrc(kEcho)},
                     {0, 1, 4, 1, 3, k3Pauses}},
        TransactCase{"bad_tail_three_times", {WithBadTail(kEcho), WithBadTail(kEcho), WithBadTail(kEcho)},
                     {0, 1, 4, 1, 3, k3Pauses}},
        TransactCase{"short_reply_three_times", Repeat(Cut(kEcho, 2), 3), {0, 1, 4, 1, 3, k3Pauses}},
        TransactCase{"bad_crc_then_silence", {WithBadCrc(kEcho)}, {0, 1, 7, 1, 4, k4Pauses}},
        TransactCase{"silence_then_bad_tail", {{}, {}, WithBadTail(kEcho)}, {0, 1, 4, 1, 3, k3Pauses}},
        TransactCase{"bad_crc_then_another_command",
                     {WithBadCrc(kEcho), ReplyFrame(0x16, {1, 2, 3, 4}), ReplyFrame(0x16, {1, 2, 3, 4})},
                     {0, 1, 38, 1, 3, k3Pauses}},
        TransactCase{"another_command_then_bad_crc",
                     {ReplyFrame(0x16, {1, 2, 3, 4}), ReplyFrame(0x16, {1, 2, 3, 4}), WithBadCrc(kEcho)},
                     {0, 1, 4, 1, 3, k3Pauses}},
        TransactCase{"bad_crc_then_echo", {WithBadCrc(kEcho), kEcho}, {1, 0, 0, 0, 1, {1500}}},
        // A reply of another command answered another request (late or
        // repeated): the request is asked again; three of them end it.
        TransactCase{"another_command_then_echo", {ReplyFrame(0x16, {1, 2, 3, 4}), kEcho}, {1, 0, 0, 0, 1, {1500}}},
        TransactCase{"another_command_three_times", Repeat(ReplyFrame(0x16, {1, 2, 3, 4}), 3),
                     {0, 1, 38, 1, 3, k3Pauses}},
        TransactCase{"error_0103", {StatusFrame(1, 3)}, {0, 1, 13, 1, 0, {}}},
        TransactCase{"error_0104", {StatusFrame(1, 4)}, {0, 1, 14, 1, 0, {}}},
        TransactCase{"error_0302", {StatusFrame(3, 2)}, {0, 1, 32, 1, 0, {}}},
        TransactCase{"error_0303", {StatusFrame(3, 3)}, {0, 1, 33, 1, 0, {}}},
        TransactCase{"error_0304", {StatusFrame(3, 4)}, {0, 1, 34, 1, 0, {}}},
        TransactCase{"error_0305", {StatusFrame(3, 5)}, {0, 1, 35, 1, 0, {}}},
        TransactCase{"renewal_then_echo", {Renewal(), kEcho}, {1, 0, 0, 0, 1, {}}},
        TransactCase{"renewal_then_short_reply", {Renewal(), Cut(kEcho, 3)},
                     {0, 1, 3, 1, 1, {}}},
        TransactCase{"renewal_then_longer_reply", {Renewal(), ReplyFrame(kCommand, {1, 2, 3, 4, 5, 6, 7, 8})},
                     {0, 1, 4, 1, 1, {}}},
        TransactCase{"renewal_resend_written_short", {Renewal(), kEcho}, {0, 1, 3, 1, 1, {}}, 0},
        // The reply after a renewal is checked like the first one.
        TransactCase{"renewal_then_error_status", {Renewal(), StatusFrame(3, 2)}, {0, 1, 32, 1, 1, {}}},
        TransactCase{"renewal_then_another_command", {Renewal(), ReplyFrame(0x16, {1, 2, 3, 4})},
                     {0, 1, 38, 1, 1, {}}},
        TransactCase{"renewal_twice", {Renewal(), ReplyFrame(REPLY_NEW_SESSION, {0, 0, 0, 0})},
                     {0, 1, 38, 1, 1, {}}},
        TransactCase{"renewal_then_a_shorter_renewal", {Renewal(), Renewal()}, {0, 1, 3, 1, 1, {}}},
        // A reply that echoes another sub-code answered another request
        // (late or repeated): asked again as a reply that failed its checks.
        TransactCase{"another_sub_code_then_echo", {ReplyFrame(kCommand, {9, 9, 9, 9}, 0x0BADF00D, 2), kEcho},
                     {1, 0, 0, 0, 1, {1500}}},
        TransactCase{"status_of_another_sub_code_then_echo", {ReplyFrame(REPLY_STATUS, {5, 2, 7, 0}, 1, 3), kEcho},
                     {1, 0, 0, 0, 1, {1500}}},
        TransactCase{"another_sub_code_three_times", Repeat(ReplyFrame(kCommand, {9, 9, 9, 9}, 0x0BADF00D, 2), 3),
                     {0, 1, 7, 1, 3, k3Pauses}},
        TransactCase{"renewal_then_another_sub_code", {Renewal(), ReplyFrame(kCommand, {9, 9, 9, 9}, 0x0BADF00D, 2)},
                     {0, 1, 38, 1, 1, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop asked while the older engine pauses before a resend ends the pause
// within a slice, not at its end (twenty seconds here; a busy machine may
// take a few to let the test go on).
TEST(TransactPause, AStopEndsTheRetryPauseAtOnce) {
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  protocol.SetRetryPause(20000);
  ScriptedPort port({});
  Recorder rec;
  std::atomic<int> flag{0};
  StopCheck stop{&flag};
  std::thread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    flag = 1;
  });
  const auto before = Lib_Platform::TickMs();
  BYTE dest[4] = {};
  EXPECT_EQ(protocol.Transact(port.Request(rec.Callback()), kCommand, 0, kAnswer, nullptr, 0, dest, 4, &stop), 0);
  asker.join();
  EXPECT_TRUE(stop.stopped);
  EXPECT_TRUE(rec.Answers().empty()) << "a stop is no failure";
  EXPECT_LT(Lib_Platform::TickMs() - before, 5000);
}

TEST(TransactSession, AcceptedReplyGivesItsSessionAndDataRenewalResendsWithTheNewSession) {
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  ScriptedPort port({Renewal(0x5E55), kEcho}, true);
  BYTE dest[4] = {};
  const BYTE data[4] = {1, 2, 3, 4};
  ASSERT_EQ(protocol.Transact(port.Request(), kCommand, 0, kAnswer, data, 4, dest, 4), 1);
  ASSERT_EQ(port.written.size(), 1u);
  FakeConv::Frame resent;
  ASSERT_TRUE(FakeConv::DecodeFrame(port.written[0].data(), port.written[0].size(), resent));
  EXPECT_EQ(resent.sessionId, 0x5E55u);
  EXPECT_EQ(protocol.SessionId(), 0x0BADF00Du);
  EXPECT_EQ(Bytes(dest, dest + 4), (Bytes{0xA1, 0xA2, 0xA3, 0xA4}));
}

// The session of every '*' the device sends is taken over, however the
// exchange then ends, so the next request carries the device's session.
TEST(TransactSession, EveryRenewalGivesItsSessionHoweverTheExchangeEnds) {
  struct Row {
    const char* name;
    std::vector<Bytes> replies;
    int ret;
  } rows[] = {
      {"a shorter renewal instead of the reply", {Renewal(0x1111), Renewal(0x2222)}, 0},
      {"a renewal of the whole reply's length", {Renewal(0x1111), ReplyFrame(REPLY_NEW_SESSION, {0, 0, 0, 0}, 0x2222)},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PauseRecorder pauses;
    ConnectionContext context;
    T_Protocol_DALVConv protocol(&context);
    ScriptedPort port(row.replies, true);
    BYTE dest[4] = {};
    const BYTE data[4] = {1, 2, 3, 4};
    EXPECT_EQ(protocol.Transact(port.Request(), kCommand, 0, kAnswer, data, 4, dest, 4), row.ret);
    EXPECT_EQ(protocol.SessionId(), 0x2222u);
  }
}

TEST(TransactSession, StatusReplyIsCopiedToTheDestination) {
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  ScriptedPort port({StatusFrame(5, 2, 9)}, true);
  BYTE dest[4] = {};
  ASSERT_EQ(protocol.Transact(port.Request(), 0x47, 0, ANS_USER_LIST, nullptr, 0, dest, 4), 1);
  EXPECT_EQ(Bytes(dest, dest + 4), (Bytes{5, 2, 9, 0}));
}

// ---------------------------------------------------------------- Transact2

constexpr BYTE kCommand2 = 0x1C;
const Bytes kEcho2 = ReplyFrame(kCommand2, {1, 2, 3, 4}, 0x7777);

struct Transact2Case {
  const char* name;
  std::vector<Bytes> replies;  // one per write
  Expect expect;
  int shortWriteAt = -1;
};

class Transact2Test : public ::testing::TestWithParam<Transact2Case> {};

TEST_P(Transact2Test, EndsAsScripted) {
  const Transact2Case& c = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  ScriptedPort port(c.replies);
  port.shortWriteAt = c.shortWriteAt;
  Recorder rec;
  auto request = protocol.NewQuery();
  auto reply = protocol.NewQuery();
  protocol.FillSettings(kCommand2, *request, 0);
  const bool ok = protocol.Transact2(port.Request(rec.Callback()), *request, *reply, 3);

  EXPECT_EQ(ok ? 1 : 0, c.expect.ret);
  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(c.expect.answers));
  if (!answers.empty()) {
    EXPECT_EQ(answers[0].code, ANS_LINK_ERROR);
    EXPECT_EQ(answers[0].result, c.expect.result);
    EXPECT_EQ(answers[0].second, 0);
  }
  EXPECT_EQ(port.closes, 0);  // the caller closes
  EXPECT_EQ(port.written.size(), c.expect.writes);
  EXPECT_EQ(pauses.Pauses(), c.expect.pauses);
}

std::vector<Bytes> Join(std::vector<Bytes> a, const std::vector<Bytes>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<unsigned> k3Short = {500, 500, 500};

INSTANTIATE_TEST_SUITE_P(
    Replies, Transact2Test,
    ::testing::Values(
        Transact2Case{"echo", {kEcho2}, {1, 0, 0, 0, 1, {}}},
        Transact2Case{"two_renewals_then_echo", {Renewal(), Renewal(), kEcho2}, {1, 0, 0, 0, 3, {}}},
        Transact2Case{"three_renewals_then_echo", Join(Repeat(Renewal(), 3), {kEcho2}), {1, 0, 0, 0, 4, {}}},
        // A fourth renewal in a row uses up the try.
        Transact2Case{"four_renewals_then_echo", Join(Repeat(Renewal(), 4), {kEcho2}), {1, 0, 0, 0, 5, {500}}},
        Transact2Case{"renewals_only", Repeat(Renewal(), 40), {0, 1, 8, 0, 12, k3Short}},
        Transact2Case{"silence", {}, {0, 1, 6, 0, 3, k3Short}},
        // A reply that came but failed its checks is told as damaged, not as
        // silence; the last try decides.
        Transact2Case{"bad_crc_only", Repeat(WithBadCrc(kEcho2), 3), {0, 1, 15, 0, 3, k3Short}},
        Transact2Case{"bad_crc_then_silence", {WithBadCrc(kEcho2)}, {0, 1, 6, 0, 3, k3Short}},
        Transact2Case{"bad_crc_then_echo", {WithBadCrc(kEcho2), kEcho2}, {1, 0, 0, 0, 2, {500}}},
        Transact2Case{"short_reply_only", Repeat(Cut(kEcho2, 2), 3),
                      {0, 1, 15, 0, 3, k3Short}},
        Transact2Case{"another_command_only", Repeat(ReplyFrame(0x16, {1, 2, 3, 4}), 3), {0, 1, 8, 0, 3, {}}},
        Transact2Case{"another_command_then_echo", {ReplyFrame(0x16), kEcho2}, {1, 0, 0, 0, 2, {}}},
        Transact2Case{"status_not_an_error_then_echo", {StatusFrame(5, 2), kEcho2}, {1, 0, 0, 0, 2, {}}},
        Transact2Case{"request_written_short", {kEcho2, kEcho2}, {1, 0, 0, 0, 2, {500}}, 0},
        Transact2Case{"error_0103", {StatusFrame(1, 3)}, {0, 1, 9, 0, 1, {}}},
        Transact2Case{"error_0104", {StatusFrame(1, 4)}, {0, 1, 10, 0, 1, {}}},
        Transact2Case{"error_0302", {StatusFrame(3, 2)}, {0, 1, 11, 0, 1, {}}},
        Transact2Case{"error_0303", {StatusFrame(3, 3)}, {0, 1, 12, 0, 1, {}}},
        Transact2Case{"error_0304", {StatusFrame(3, 4)}, {0, 1, 13, 0, 1, {}}},
        Transact2Case{"error_0305", {StatusFrame(3, 5)}, {0, 1, 14, 0, 1, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The line under a real link, as a device: each frame written releases the
// next scripted reply into the input (an empty one is silence; one may hold
// two frames), and what the link does on it is logged: W a frame written,
// R a reply's header read, Q a wait for quiet, C the input discarded.
class ScriptedLine : public LinkTest::NothingPort {
 public:
  explicit ScriptedLine(std::vector<Bytes> replies) : m_replies(replies.begin(), replies.end()) {}
  void Script(std::vector<Bytes> replies) { m_replies.assign(replies.begin(), replies.end()); }
  std::string log;

  int Open(std::shared_ptr<Lib_Ports::IPortParams>) override { return 1; }
  int IsOpen() override { return 1; }
  unsigned long Read(char* buffer, unsigned count, bool) override {
    if (count == Lib_Aux::FRAME_HEADER_SIZE && !m_input.empty()) log += 'R';
    const std::size_t k = std::min<std::size_t>(count, m_input.size());
    std::copy(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(k), buffer);
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(k));
    return k;
  }
  unsigned long Write(const char*, unsigned count, bool) override {
    log += 'W';
    if (!m_replies.empty()) {
      m_input.insert(m_input.end(), m_replies.front().begin(), m_replies.front().end());
      m_replies.pop_front();
    }
    return count;
  }
  void ClearBufTxRx() override {
    log += 'C';
    m_input.clear();
  }
  void DiscardUntilQuiet(unsigned, unsigned) override {
    log += 'Q';
    m_input.clear();
  }
  Lib_Ports::InputWait WaitForInput(std::int64_t) override {
    return m_input.empty() ? Lib_Ports::InputWait::TimedOut : Lib_Ports::InputWait::Ready;
  }
  unsigned ReadWaitMs() const override { return 0; }  // a reply not there yet is lost

 private:
  std::deque<Bytes> m_replies;
  Bytes m_input;
};

struct OwedCase {
  const char* name;
  std::vector<Bytes> replies;  // of the first exchange
  // What the next exchange does on the line before its frame goes: the
  // replies still owed it reads (R), a wait for quiet (Q), the discard (C).
  const char* before;
};

// Takes `link` up with a connect that opens nothing, and waits until it has.
bool ConnectUp(Lib_Connections::IConnection& link) {
  const int taken = link.Connect(Lib_Connections::ConnectProcedure(
      [](Lib_Connections::OpenFn, Lib_Connections::TransferFn, Lib_Connections::TransferFn,
         Lib_Connections::CloseFn) { return 1; }));
  link.WaitIdle();
  return taken == 1 && link.IsConnected();
}

class Transact2OwedTest : public ::testing::TestWithParam<OwedCase> {};

// The link owes a reply for each frame of an exchange that went and whose
// reply did not come: the next exchange reads those still owed, waits for
// quiet when anything was owed or a frame broke off, and discards what is
// left. A link in step only discards. Over TCP the same as over a serial line.
TEST_P(Transact2OwedTest, TheNextExchangeWaitsForWhatIsStillOwedAndNoMore) {
  const OwedCase& c = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  auto owned = std::make_unique<ScriptedLine>(c.replies);
  ScriptedLine& line = *owned;
  Lib_Connections::T_NETConnection link(std::move(owned));
  ASSERT_TRUE(ConnectUp(link));
  std::vector<std::string> logs;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(link.Exchange([&, i](Lib_Connections::OpenFn, Lib_Connections::TransferFn write,
                                   Lib_Connections::TransferFn read, Lib_Connections::CloseFn) {
      if (i > 0) line.Script({kEcho2});
      line.log.clear();
      T_Request rq{{}, write, read, {}, {}, &link, GivenUpAnswer{}};
      auto request = protocol.NewQuery();
      auto reply = protocol.NewQuery();
      protocol.FillSettings(kCommand2, *request, 0);
      protocol.Transact2(rq, *request, *reply, 3);
      logs.push_back(line.log);
      return 1;
    }), 1);
  }
  link.WaitIdle();
  ASSERT_EQ(logs.size(), 3u);
  auto before = [](const std::string& log) { return log.substr(0, log.find('W')); };
  EXPECT_EQ(before(logs[1]), c.before);
  EXPECT_EQ(before(logs[2]), "C") << "in step again";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Transact2OwedTest,
    ::testing::Values(
        OwedCase{"echo", {kEcho2}, "C"},
        OwedCase{"renewal_then_echo", {Renewal(), kEcho2}, "C"},
        // Each frame's reply came, whatever it was: nothing is owed.
        OwedCase{"bad_crc_then_echo", {WithBadCrc(kEcho2), kEcho2}, "C"},
        OwedCase{"another_command_then_echo", {ReplyFrame(0x16), kEcho2}, "C"},
        OwedCase{"another_sub_code", {ReplyFrame(kCommand2, {1, 2, 3, 4}, 0x7777, 1)}, "C"},
        // A try not answered: its frame still owes a reply, which never comes.
        OwedCase{"silence_then_echo", {{}, kEcho2}, "QC"},
        // Both replies came by the second try, one taken: the other is read.
        OwedCase{"two_replies_to_the_second_try", {{}, [] {
                                                     Bytes both = kEcho2;
                                                     both.insert(both.end(), kEcho2.begin(), kEcho2.end());
                                                     return both;
                                                   }()},
                 "RQC"},
        // A reply that broke off leaves the line unsettled.
        OwedCase{"short_reply_then_echo", {Cut(kEcho2, 2), kEcho2}, "QC"},
        // Three frames owed, none of their replies ever comes.
        OwedCase{"silence", {}, "QC"}),
    [](const auto& info) { return std::string(info.param.name); });

// A line on which a reply of another request comes first and the request's
// own reply `followMs` after it: a wait for input that lasts until then sees
// the own reply, a shorter one does not (it arrives, for the next frame to
// take in). Each later frame is answered at once. W: a frame written.
class StrayThenOwnReply : public LinkTest::NothingPort {
 public:
  StrayThenOwnReply(Bytes stray, Bytes own, unsigned followMs)
      : m_stray(std::move(stray)), m_own(std::move(own)), m_followMs(followMs) {}
  std::string log;

  int Open(std::shared_ptr<Lib_Ports::IPortParams>) override { return 1; }
  int IsOpen() override { return 1; }
  unsigned long Read(char* buffer, unsigned count, bool) override {
    const std::size_t k = std::min<std::size_t>(count, m_input.size());
    std::copy(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(k), buffer);
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(k));
    if (m_strayOn && m_input.empty()) m_strayReadAt = Lib_Platform::TickMs();
    return k;
  }
  unsigned long Write(const char*, unsigned count, bool) override {
    log += 'W';
    if (log.size() == 1) {
      m_input = m_stray;
      m_strayOn = true;
    } else {
      m_input.insert(m_input.end(), m_own.begin(), m_own.end());
    }
    return count;
  }
  void ClearBufTxRx() override { m_input.clear(); }
  void DiscardUntilQuiet(unsigned, unsigned) override { m_input.clear(); }
  Lib_Ports::InputWait WaitForInput(std::int64_t deadline) override {
    if (m_strayOn && m_input.empty() && deadline >= m_strayReadAt + m_followMs) {
      m_input = m_own;
      m_strayOn = false;
    }
    return m_input.empty() ? Lib_Ports::InputWait::TimedOut : Lib_Ports::InputWait::Ready;
  }
  unsigned ReadWaitMs() const override { return 0; }

 private:
  Bytes m_stray, m_own;
  unsigned m_followMs;
  Bytes m_input;
  bool m_strayOn = false;  // the stray went on the line, the own reply is still to follow
  std::int64_t m_strayReadAt = 0;
};

// A reply of another request, followed by the request's own half the follow
// window later: both engines pass it over and take their own reply, the
// request sent once.
TEST(StrayReply, IsPassedOverWhileTheOwnReplyFollowsWithinTheWindow) {
  const unsigned followMs = Lib_Connections::LATE_REPLY_QUIET_MS / 2;
  struct Row {
    const char* name;
    bool older;
    Bytes stray;
  } rows[] = {
      {"older_engine_another_command", true, ReplyFrame(0x16, {9, 9, 9, 9}, 0x0BADF00D)},
      {"older_engine_another_sub_code", true, ReplyFrame(kCommand, {9, 9, 9, 9}, 0x0BADF00D, 5)},
      {"newer_engine_another_command", false, ReplyFrame(0x16, {9, 9, 9, 9}, 0x7777)},
      {"newer_engine_another_sub_code", false, ReplyFrame(kCommand2, {9, 9, 9, 9}, 0x7777, 5)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PauseRecorder pauses;
    ConnectionContext context;
    T_Protocol_DALVConv protocol(&context);
    auto owned = std::make_unique<StrayThenOwnReply>(row.stray, row.older ? kEcho : kEcho2, followMs);
    StrayThenOwnReply& line = *owned;
    Lib_Connections::T_NETConnection link(std::move(owned));
    ASSERT_TRUE(ConnectUp(link));
    Recorder rec;
    bool accepted = false;
    Bytes got(4);
    auto exchange = [&](Lib_Connections::OpenFn, Lib_Connections::TransferFn write, Lib_Connections::TransferFn read,
                        Lib_Connections::CloseFn close) {
      T_Request rq{{}, write, read, close, rec.Callback(), &link, GivenUpAnswer{}};
      if (row.older) {
        const BYTE data[4] = {1, 2, 3, 4};
        accepted = protocol.WriteRequest(rq, kCommand, 0, data, 4, kAnswer) &&
                   protocol.Transact(rq, kCommand, 0, kAnswer, data, 4, got.data(), 4) == 1;
      } else {
        auto request = protocol.NewQuery();
        auto reply = protocol.NewQuery();
        protocol.FillSettings(kCommand2, *request, 0);
        accepted = protocol.Transact2(rq, *request, *reply, 3) && reply->GetData(got.data(), 4);
      }
      return 1;
    };
    ASSERT_EQ(link.Exchange(exchange), 1);
    link.WaitIdle();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(got, row.older ? (Bytes{0xA1, 0xA2, 0xA3, 0xA4}) : (Bytes{1, 2, 3, 4})) << "its own reply's data";
    EXPECT_EQ(line.log, "W") << "sent once";
    EXPECT_TRUE(rec.Answers().empty());
    EXPECT_TRUE(pauses.Pauses().empty());
  }
}

// The line under a real link, as a device that closes the connection right
// after its one reply: the port learns of the close as it takes the reply in
// (as one that reads ahead to the end of what came does), so the line is
// gone while the engine still judges what came. Nothing goes out after it.
class ClosedAfterItsReply : public ScriptedLine {
 public:
  explicit ClosedAfterItsReply(Bytes reply) : ScriptedLine({std::move(reply)}) {}
  unsigned long Write(const char* buffer, unsigned count, bool useTimeout) override {
    if (m_gone) return 0;
    m_gone = true;
    return ScriptedLine::Write(buffer, count, useTimeout);
  }
  bool LineGone() const override { return m_gone; }

 private:
  bool m_gone = false;
};

enum class Engine { Newer, Older, Login };

struct ClosedAfterRow {
  const char* name;
  Engine engine;
  Bytes reply;  // what came before the close
  int code;
  BYTE result;
};
void PrintTo(const ClosedAfterRow& r, std::ostream* os) { *os << r.name; }

class ClosedAfterTheReply : public ::testing::TestWithParam<ClosedAfterRow> {};

// What came before the close decides how the request is told: a reply whose
// header came whole but garbled (its start byte, its two lengths that
// disagree) is a damaged reply, as it would be without the close; one the
// close cut short, in its header or after it, is told as the close. Either
// way it ends there: nothing goes again over the line gone, and nothing
// waits. The older engine tells a transfer error over a line gone, whatever
// came; the login's hello, a damaged reply or the failed transfer.
TEST_P(ClosedAfterTheReply, WhatCameBeforeTheCloseDecides) {
  const ClosedAfterRow& row = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  auto owned = std::make_unique<ClosedAfterItsReply>(row.reply);
  ClosedAfterItsReply& line = *owned;
  Lib_Connections::T_NETConnection link(std::move(owned));
  Recorder rec;
  int ended = -1;
  T_Protocol_DALVConv::LoginRequest login;
  BYTE level = 0;
  if (row.engine == Engine::Login) {
    ASSERT_TRUE(T_Protocol_DALVConv::EncodeLoginField(CString("Admin"), login.name));
    login.accessLevel = &level;
    ASSERT_EQ(link.Connect(Lib_Connections::ConnectProcedure(
                  [&](Lib_Connections::OpenFn open, Lib_Connections::TransferFn write,
                      Lib_Connections::TransferFn read, Lib_Connections::CloseFn close) {
                    T_Request rq{open, write, read, close, rec.Callback(), &link, GivenUpAnswer{}};
                    return ended = protocol.DoLogin(rq, login);
                  })),
              1);
  } else {
    ASSERT_TRUE(ConnectUp(link));
    ASSERT_EQ(link.Exchange([&](Lib_Connections::OpenFn, Lib_Connections::TransferFn write,
                                Lib_Connections::TransferFn read, Lib_Connections::CloseFn close) {
      T_Request rq{{}, write, read, close, rec.Callback(), &link, GivenUpAnswer{}};
      if (row.engine == Engine::Older) {
        const BYTE data[4] = {1, 2, 3, 4};
        BYTE dest[4] = {};
        ended = protocol.WriteRequest(rq, kCommand, 0, data, 4, kAnswer) &&
                protocol.Transact(rq, kCommand, 0, kAnswer, data, 4, dest, 4) == 1;
      } else {
        auto request = protocol.NewQuery();
        auto reply = protocol.NewQuery();
        protocol.FillSettings(kCommand2, *request, 0);
        ended = protocol.Transact2(rq, *request, *reply, 3) ? 1 : 0;
      }
      return 1;
    }),
              1);
  }
  link.WaitIdle();
  EXPECT_EQ(ended, 0) << "failed";
  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, row.code);
  EXPECT_EQ(answers[0].result, row.result);
  EXPECT_EQ(std::count(line.log.begin(), line.log.end(), 'W'), 1) << "nothing goes again: " << line.log;
  EXPECT_TRUE(pauses.Pauses().empty()) << "nothing waits";
}

const Bytes kHelloStatus = StatusFrame(1, 2);

INSTANTIATE_TEST_SUITE_P(
    Replies, ClosedAfterTheReply,
    ::testing::Values(
        ClosedAfterRow{"newer_engine_bad_start_byte", Engine::Newer, WithBadStart(kEcho2), ANS_LINK_ERROR,
                       ToByte(Res2::RES_DAMAGED_REPLY)},
        ClosedAfterRow{"newer_engine_lengths_that_disagree", Engine::Newer, WithLengthsDisagreeing(kEcho2),
                       ANS_LINK_ERROR, ToByte(Res2::RES_DAMAGED_REPLY)},
        ClosedAfterRow{"newer_engine_header_cut", Engine::Newer, Cut(kEcho2, kEcho2.size() - 2), ANS_LINK_ERROR,
                       ToByte(Res2::RES_NO_ANSWER)},
        ClosedAfterRow{"newer_engine_settings_cut", Engine::Newer, Cut(kEcho2, 10), ANS_LINK_ERROR,
                       ToByte(Res2::RES_NO_ANSWER)},
        ClosedAfterRow{"older_engine_bad_start_byte", Engine::Older, WithBadStart(kEcho), kAnswer,
                       ToByte(Res::RES_TXRX_ERROR)},
        ClosedAfterRow{"login_hello_bad_start_byte", Engine::Login, WithBadStart(kHelloStatus), ANS_CONNECT,
                       ToByte(Res::RES_FRAME_ERROR)},
        ClosedAfterRow{"login_hello_lengths_that_disagree", Engine::Login, WithLengthsDisagreeing(kHelloStatus),
                       ANS_CONNECT, ToByte(Res::RES_FRAME_ERROR)},
        ClosedAfterRow{"login_hello_header_cut", Engine::Login, Cut(kHelloStatus, kHelloStatus.size() - 2),
                       ANS_CONNECT, ToByte(Res::RES_TXRX_ERROR)}),
    [](const auto& info) { return std::string(info.param.name); });

// A storm of renewals that ends the exchange leaves the protocol in the
// session of the last one: the next request carries it.
TEST(Transact2Session, TheLastRenewalOfAFailedExchangeGivesItsSession) {
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  std::vector<Bytes> storm;
  for (DWORD k = 1; k <= 12; ++k) storm.push_back(Renewal(0x1000 + k));
  ScriptedPort port(storm);
  Recorder rec;
  auto request = protocol.NewQuery();
  auto reply = protocol.NewQuery();
  protocol.FillSettings(kCommand2, *request, 0);
  EXPECT_FALSE(protocol.Transact2(port.Request(rec.Callback()), *request, *reply, 3));
  EXPECT_EQ(protocol.SessionId(), 0x100Cu);
}

TEST(Transact2Session, RenewalsCarryTheNewSessionAndTheAcceptedReplyGivesItsOwn) {
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  ScriptedPort port({Renewal(0x1111), Renewal(0x2222), kEcho2});
  auto request = protocol.NewQuery();
  auto reply = protocol.NewQuery();
  protocol.FillSettings(kCommand2, *request, 0);
  ASSERT_TRUE(protocol.Transact2(port.Request(), *request, *reply, 3));
  ASSERT_EQ(port.written.size(), 3u);
  const DWORD expected[] = {0, 0x1111, 0x2222};
  for (std::size_t i = 0; i < 3; ++i) {
    FakeConv::Frame f;
    ASSERT_TRUE(FakeConv::DecodeFrame(port.written[i].data(), port.written[i].size(), f));
    EXPECT_EQ(f.sessionId, expected[i]);
    EXPECT_EQ(f.linkAddress, 1);
    EXPECT_EQ(f.pcAddress, 254);
  }
  EXPECT_EQ(protocol.SessionId(), 0x7777u);
  BYTE d[4] = {};
  ASSERT_TRUE(reply->GetData(d, 4));
  EXPECT_EQ(Bytes(d, d + 4), (Bytes{1, 2, 3, 4}));
}

}  // namespace
