// The two exchange engines against scripted devices: one table of reply
// scripts per engine, each with what must come of it.
#include <gtest/gtest.h>

#include <array>
#include <memory>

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

INSTANTIATE_TEST_SUITE_P(
    Replies, TransactTest,
    ::testing::Values(
        TransactCase{"echo", {kEcho}, {1, 0, 0, 0, 0, {}}},
        TransactCase{"any_status_but_errors", {StatusFrame(5, 2, 7)}, {1, 0, 0, 0, 0, {}}},
        TransactCase{"silence", {}, {0, 1, 7, 1, 3, k3Pauses}},
        TransactCase{"bad_crc_three_times", {WithBadCrc(kEcho), WithBadCrc(kEcho), WithBadCrc(kEcho)},
                     {0, 1, 7, 1, 3, k3Pauses}},
        TransactCase{"bad_tail_three_times", {WithBadTail(kEcho), WithBadTail(kEcho), WithBadTail(kEcho)},
                     {0, 1, 7, 1, 3, k3Pauses}},
        TransactCase{"bad_crc_then_echo", {WithBadCrc(kEcho), kEcho}, {1, 0, 0, 0, 1, {1500}}},
        TransactCase{"another_command", {ReplyFrame(0x16, {1, 2, 3, 4})}, {0, 1, 38, 1, 0, {}}},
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
        Transact2Case{"bad_crc_only", Repeat(WithBadCrc(kEcho2), 3), {0, 1, 6, 0, 3, k3Short}},
        Transact2Case{"bad_crc_then_echo", {WithBadCrc(kEcho2), kEcho2}, {1, 0, 0, 0, 2, {500}}},
        Transact2Case{"short_reply_only", Repeat(Cut(kEcho2, 2), 3),
                      {0, 1, 6, 0, 3, k3Short}},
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

struct DiscardCase {
  const char* name;
  std::vector<Bytes> replies;  // of the first exchange; the two after it are answered at once
  int shortWriteAt;
  std::array<int, 3> clears;  // the link's input discarded during each of the three exchanges
  std::array<int, 3> waits;   // the link waited for a reply still owed
};

class Transact2DiscardTest : public ::testing::TestWithParam<DiscardCase> {};

// Every exchange begins with the input discarded, over TCP too; after one
// whose reply may still come (a failed try, a reply of another request), the
// next exchange first waits for the line to be quiet, once.
TEST_P(Transact2DiscardTest, EveryRequestFindsTheInputDiscardedAndAReplyStillOwedWaitedFor) {
  const DiscardCase& c = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  // The TCP link under the engine, over a port that records what the link
  // asks of it.
  auto port = std::make_unique<LinkTest::ScriptedPort>();
  LinkTest::ScriptedPort& counted = *port;
  Lib_Connections::T_NETConnection link(std::move(port));
  std::array<int, 3> clears{}, waits{};
  for (std::size_t i = 0; i < clears.size(); ++i) {
    ScriptedPort device(i == 0 ? c.replies : std::vector<Bytes>{kEcho2});
    device.shortWriteAt = i == 0 ? c.shortWriteAt : -1;
    T_Request rq = device.Request();
    rq.connection = &link;
    auto request = protocol.NewQuery();
    auto reply = protocol.NewQuery();
    protocol.FillSettings(kCommand2, *request, 0);
    const int clearsBefore = counted.CountOf("ClearBufTxRx");
    const int waitsBefore = counted.CountOf("DiscardUntilQuiet");
    protocol.Transact2(rq, *request, *reply, 3);
    clears[i] = counted.CountOf("ClearBufTxRx") - clearsBefore;
    waits[i] = counted.CountOf("DiscardUntilQuiet") - waitsBefore;
  }
  EXPECT_EQ(clears, c.clears);
  EXPECT_EQ(waits, c.waits);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Transact2DiscardTest,
    ::testing::Values(
        // A healthy link: one discard before each frame, no wait.
        DiscardCase{"echo", {kEcho2}, -1, {1, 1, 1}, {0, 0, 0}},
        DiscardCase{"renewal_then_echo", {Renewal(), kEcho2}, -1, {2, 1, 1}, {0, 0, 0}},
        // A failed try: before each try, right after a short write or read,
        // and the next exchange waits for what the failed try may still get.
        DiscardCase{"bad_crc_then_echo", {WithBadCrc(kEcho2), kEcho2}, -1, {2, 1, 1}, {0, 1, 0}},
        DiscardCase{"another_command_then_echo", {ReplyFrame(0x16), kEcho2}, -1, {2, 1, 1}, {0, 1, 0}},
        // Taken, but the request's own reply may still come.
        DiscardCase{"another_sub_code", {ReplyFrame(kCommand2, {1, 2, 3, 4}, 0x7777, 1)}, -1, {1, 1, 1}, {0, 1, 0}},
        DiscardCase{"short_reply_then_echo", {Cut(kEcho2, 2), kEcho2}, -1, {3, 1, 1}, {0, 1, 0}},
        DiscardCase{"request_written_short", {kEcho2, kEcho2}, 0, {3, 1, 1}, {0, 1, 0}},
        DiscardCase{"silence", {}, -1, {6, 1, 1}, {0, 1, 0}}),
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
