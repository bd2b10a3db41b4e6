// Command counters, their reset, the loop test and the loop-test poll against
// scripted devices.
#include "requests_b_support.h"

using namespace ProtocolTest;

namespace {

// Drives the command counter procedures and the loop test that reads the same counters. Command
// 0x17 returns the counters in three pages chosen by sub code 1 to 3; the full read takes them in
// turn, while the loop test and its poll ask for page 3 alone. Replies are scripted through
// Port(), and the tests check the caller's buffers, the recorded answers, the session id and the
// frames sent. The poll differs from the rest: it reports through its return value and stays
// silent unless its request cannot be written.
class CounterRequests : public ScriptedRun {};

// Pages 1 and 2 have 224 bytes each and share the 448-byte buffer, page 2 starting at offset 224;
// page 3 has 220 bytes and a buffer of its own.
TEST_F(CounterRequests, ReadFillsBothBuffersPageByPage) {
  const auto p1 = Pattern(224, 1), p2 = Pattern(224, 2), p3 = Pattern(220, 3);
  Port({ReplyFrame(0x17, p1, 0x51, 1), ReplyFrame(0x17, p2, 0x52, 2), ReplyFrame(0x17, p3, 0x53, 3)});
  std::vector<BYTE> counters(448, 0xEE), page3(220, 0xEE);
  EXPECT_EQ(protocol.DoReadCommandCounters(Request(), counters.data(), page3.data()), 1);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_COUNTERS_READ);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_TRUE(std::equal(p1.begin(), p1.end(), counters.begin()));
  EXPECT_TRUE(std::equal(p2.begin(), p2.end(), counters.begin() + 224));
  EXPECT_EQ(page3, p3);
  // The replies carry the session ids 0x51, 0x52 and 0x53; the one from the last reply is kept.
  EXPECT_EQ(protocol.SessionId(), 0x53u);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  for (BYTE i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].command, 0x17);
    EXPECT_EQ(sent[i].subCode, i + 1);
    EXPECT_TRUE(sent[i].data.empty());
  }
}

// Page 2 comes with 200 bytes instead of 224. None of them is copied, so offsets 224 to 447 keep
// their filler, but page 3 is still read and the result is RES_OK. The answer alone does not show
// that a page was left out.
TEST_F(CounterRequests, AShortPageKeepsItsOldBytesAndTheReadGoesOn) {
  Port({ReplyFrame(0x17, Pattern(224, 1), 0x51, 1), ReplyFrame(0x17, Pattern(200, 2), 0x52, 2),
        ReplyFrame(0x17, Pattern(220, 3), 0x53, 3)});
  std::vector<BYTE> counters(448, 0xEE), page3(220, 0xEE);
  EXPECT_EQ(protocol.DoReadCommandCounters(Request(), counters.data(), page3.data()), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  EXPECT_TRUE(std::all_of(counters.begin() + 224, counters.end(), [](BYTE b) { return b == 0xEE; }));
  EXPECT_EQ(page3, Pattern(220, 3));
}

// What was read before the failure stays in the caller's buffer: page 1 is there, while page 2 and
// page 3 still hold the filler. A caller must go by the result, not by the buffer contents.
TEST_F(CounterRequests, AFailedPageEndsTheReadWithTheEngineAnswerOnly) {
  // Page 2 never answers: three resends, then the engine's time-out.
  Port({ReplyFrame(0x17, Pattern(224, 1), 0x51, 1), {}, {}, {}, {}});
  std::vector<BYTE> counters(448, 0xEE), page3(220, 0xEE);
  EXPECT_EQ(protocol.DoReadCommandCounters(Request(), counters.data(), page3.data()), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_COUNTERS_READ);
  EXPECT_EQ(a.result, ToByte(Res::RES_TIMEOUT));
  EXPECT_EQ(port->closes, 1);
  EXPECT_TRUE(std::equal(counters.begin(), counters.begin() + 224, Pattern(224, 1).begin()));
  EXPECT_EQ(counters[224], 0xEE);
  EXPECT_EQ(page3[0], 0xEE);
}

// A request that cannot be written in full is answered under the request's own code, and the port
// is closed.
TEST_F(CounterRequests, AnUnwrittenRequestClosesTheLink) {
  Port({});
  port->shortWriteAt = 0;
  std::vector<BYTE> counters(448), page3(220);
  EXPECT_EQ(protocol.DoReadCommandCounters(Request(), counters.data(), page3.data()), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_COUNTERS_READ);
  EXPECT_EQ(a.result, ToByte(Res::RES_TXRX_ERROR));
  EXPECT_EQ(port->closes, 1);
}

// Only an OK in a full-length acknowledgement returns 1 and keeps the link. A refusal and an OK in
// four bytes end alike, with RES_NOT_OK and a closed port.
TEST_F(CounterRequests, ResetIsAcceptedOnlyWhenAcknowledgedOk) {
  struct Case {
    Bytes reply;
    int ret;
    Res result;
    int closes;
  } cases[] = {
      {Ack(0x6B, true), 1, Res::RES_OK, 0},
      {Ack(0x6B, false), 0, Res::RES_NOT_OK, 1},
      {Ack(0x6B, true, 4), 0, Res::RES_NOT_OK, 1},  // fewer than 8 bytes: the buffer stays zero
  };
  for (const Case& c : cases) {
    rec.answers.clear();
    Port({c.reply});
    EXPECT_EQ(protocol.DoResetCommandCounters(Request()), c.ret);
    const auto a = OnlyAnswer();
    EXPECT_EQ(a.code, ANS_COUNTERS_RESET);
    EXPECT_EQ(a.result, ToByte(c.result));
    EXPECT_EQ(port->closes, c.closes);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].command, 0x6B);
    EXPECT_EQ(Sent()[0].subCode, 1);
  }
}

// ---------------------------------------------------------------- loop test

struct LoopCase {
  // Also becomes part of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<unsigned> readings;  // page-3 contents by seed, in reading order
  Res result;
  // The expected waits, 800 first and then 700 each. A run that settles has as many waits as
  // readings; the run that never settles has six readings but seven waits.
  std::vector<unsigned> pauses;
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopTest : public ScriptedRun, public ::testing::WithParamInterface<LoopCase> {};

// Each reading is compared with the one before it: 5, 6, 6 settles at the third, because 5 and 6
// differ and 6 and 6 agree. After six readings without such a pair the result is RES_NOT_SETTLED,
// but the procedure still returns 1 and the link stays open.
TEST_P(LoopTest, ReadsPage3UntilTwoReadingsAgree) {
  const LoopCase& c = GetParam();
  std::vector<Bytes> replies{Ack(0x29, true)};
  for (unsigned seed : c.readings) replies.push_back(ReplyFrame(0x17, Pattern(220, seed), 0x11223344, 3));
  Port(replies);
  // The two flags together make the 0x3A expected in the first frame below.
  std::array<BYTE, 4> code{LOOPTEST_GROUP_9_16 | LOOPTEST_TPE2, 0, 0, 0};
  std::vector<BYTE> page3(220, 0xEE);
  EXPECT_EQ(protocol.DoStartLoopTest(Request(), code, page3.data()), 1);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_LOOP_TEST);
  EXPECT_EQ(a.result, ToByte(c.result));
  // The buffer ends up with the latest reading, even when the readings never settled.
  EXPECT_EQ(page3, Pattern(220, c.readings.back()));
  EXPECT_EQ(pauses.Pauses(), c.pauses);
  EXPECT_EQ(port->closes, 0);
  const auto sent = Sent();
  // One frame more than there are readings, for the start command. The assertion also guards the
  // indexing that follows.
  ASSERT_EQ(sent.size(), c.readings.size() + 1);
  EXPECT_EQ(sent[0].command, 0x29);
  EXPECT_EQ(sent[0].subCode, 1);
  EXPECT_EQ(sent[0].data, (Bytes{0x3A, 0, 0, 0}));
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].command, 0x17);
    EXPECT_EQ(sent[i].subCode, 3);
    EXPECT_TRUE(sent[i].data.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, LoopTest,
    ::testing::Values(LoopCase{"equal_at_once", {5, 5}, Res::RES_OK, {800, 700}},
                      LoopCase{"settles_at_the_third", {5, 6, 6}, Res::RES_OK, {800, 700, 700}},
                      LoopCase{"settles_at_the_sixth", {1, 2, 3, 4, 5, 5}, Res::RES_OK, {800, 700, 700, 700, 700, 700}},
                      LoopCase{"never_settles", {1, 2, 3, 4, 5, 6}, Res::RES_NOT_SETTLED,
                               {800, 700, 700, 700, 700, 700, 700}}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused start ends the procedure before its first wait: one write, no pauses and a closed
// port.
TEST_F(CounterRequests, LoopTestNotAcknowledgedReadsNoPage) {
  Port({Ack(0x29, false)});
  std::vector<BYTE> page3(220, 0xEE);
  EXPECT_EQ(protocol.DoStartLoopTest(Request(), {1, 0, 0, 0}, page3.data()), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_LOOP_TEST);
  EXPECT_EQ(a.result, 12);
  EXPECT_EQ(port->closes, 1);
  EXPECT_EQ(port->written.size(), 1u);
  EXPECT_TRUE(pauses.Pauses().empty());
}

// Five writes: the start, the first reading, and the second reading sent three times, since a
// reply with command 0x18 does not answer a request for 0x17.
TEST_F(CounterRequests, LoopTestEndsAtTheFirstFailedReading) {
  // The second reading is answered by another command, again and again:
  // the engine gives up.
  const Bytes another = ReplyFrame(0x18, Pattern(220, 1));
  Port({Ack(0x29, true), ReplyFrame(0x17, Pattern(220, 1)), another, another, another});
  std::vector<BYTE> page3(220, 0xEE);
  EXPECT_EQ(protocol.DoStartLoopTest(Request(), {1, 0, 0, 0}, page3.data()), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_LOOP_TEST);
  EXPECT_EQ(a.result, ToByte(Res::RES_WRONG_REPLY));
  EXPECT_EQ(port->written.size(), 5u);
}

// ---------------------------------------------------------------- poll

TEST_F(CounterRequests, PollStoresPage3WithoutAnswering) {
  Port({ReplyFrame(0x17, Pattern(220, 9), 0x77, 3)});
  std::vector<BYTE> page3(220, 0xEE);
  EXPECT_EQ(protocol.DoPollLoopTestResults(Request(), page3.data()), 1);
  EXPECT_TRUE(rec.Answers().empty());
  EXPECT_EQ(page3, Pattern(220, 9));
  EXPECT_EQ(protocol.SessionId(), 0x77u);
}

// The renewal reply brings session 0x99. The poll repeats its request under that id, again with
// sub code 3 and no data, and then stores the page as usual.
TEST_F(CounterRequests, PollAfterSessionRenewalResendsWithoutDataAndReadsTheWholeReply) {
  Port({ReplyFrame(REPLY_NEW_SESSION, {}, 0x99), ReplyFrame(0x17, Pattern(220, 4), 0x99, 3)});
  std::vector<BYTE> page3(220, 0xEE);
  EXPECT_EQ(protocol.DoPollLoopTestResults(Request(), page3.data()), 1);
  EXPECT_TRUE(rec.Answers().empty());
  EXPECT_EQ(page3, Pattern(220, 4));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].sessionId, 0x99u);
  EXPECT_EQ(sent[1].subCode, 3);
  EXPECT_TRUE(sent[1].data.empty());
}

// A renewal coming instead of the page after a renewal ends the poll; the
// device's session is the last renewal's, and the next request carries it.
TEST_F(CounterRequests, PollRenewedTwiceTakesOverTheLastSession) {
  Port({ReplyFrame(REPLY_NEW_SESSION, {}, 0x99), ReplyFrame(REPLY_NEW_SESSION, {}, 0xAB)});
  std::vector<BYTE> page3(220, 0xEE);
  EXPECT_EQ(protocol.DoPollLoopTestResults(Request(), page3.data()), 0);
  EXPECT_TRUE(rec.Answers().empty());
  EXPECT_EQ(page3, std::vector<BYTE>(220, 0xEE));
  EXPECT_EQ(protocol.SessionId(), 0xABu);
}

// A reply to another command or a page of the wrong length is passed over: the poll returns 1 and
// keeps the link, so 1 does not prove that the page is fresh. A damaged reply or silence returns 0
// and closes the port. The buffer stays untouched in every row.
TEST_F(CounterRequests, PollOutcomesWithoutAnAnswer) {
  struct Case {
    const char* name;
    Bytes reply;
    int ret;
    int closes;
  } cases[] = {
      {"another_command", ReplyFrame(0x18, Pattern(220, 2)), 1, 0},
      {"short_page", ReplyFrame(0x17, Pattern(200, 2)), 1, 0},
      {"bad_crc", WithBadCrc(ReplyFrame(0x17, Pattern(220, 2))), 0, 1},
      {"bad_tail", WithBadTail(ReplyFrame(0x17, Pattern(220, 2))), 0, 1},
      {"silence", {}, 0, 1},
  };
  // The recorder needs no clearing between rows, because none of them may leave an answer in it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Port({c.reply});
    std::vector<BYTE> page3(220, 0xEE);
    EXPECT_EQ(protocol.DoPollLoopTestResults(Request(), page3.data()), c.ret);
    EXPECT_TRUE(rec.Answers().empty());
    EXPECT_EQ(port->closes, c.closes);
    EXPECT_EQ(page3, std::vector<BYTE>(220, 0xEE));
  }
}

// The one poll failure here that does produce an answer. It comes under ANS_COUNTERS_BLOCK3, not
// under the code of the full counter read or of the loop test.
TEST_F(CounterRequests, PollThatCannotWriteAnswersCountersBlock3) {
  Port({});
  port->shortWriteAt = 0;
  std::vector<BYTE> page3(220);
  EXPECT_EQ(protocol.DoPollLoopTestResults(Request(), page3.data()), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_COUNTERS_BLOCK3);
  EXPECT_EQ(a.result, ToByte(Res::RES_TXRX_ERROR));
  EXPECT_EQ(port->closes, 1);
}

// The poll is absent because its entry point takes no callback. StartLoopTest is given a pointer
// to a single code byte, whereas DoStartLoopTest takes the four-byte array that is sent.
TEST(CounterEntryPoints, EmptyCallbacksQueueNothing) {
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  BYTE buf[448] = {}, page3[220] = {}, code = 1;
  EXPECT_EQ(protocol.ReadCommandCounters(buf, page3, {}), 0);
  EXPECT_EQ(protocol.ResetCommandCounters({}), 0);
  EXPECT_EQ(protocol.StartLoopTest(&code, page3, {}), 0);
}

}  // namespace
