// Remote-device reads against scripted devices: the direction parameter on
// every frame, sub-code checks, what stays in the caller's buffers.
#include "fake_journals.h"
#include "requests_b_support.h"

using namespace ProtocolTest;
using FakeConv::Journal;

namespace {

constexpr DWORD kSession = 0x11223344;

class RemoteRead : public ScriptedRun {
 protected:
  void SetUp() override {
    // 0xEE marks bytes that a request has not written: comparing with it proves that a buffer was
    // left alone. A test that loops over cases calls SetUp again itself, because one fixture
    // object serves the whole loop.
    for (auto& b : blocks) b.assign(228, 0xEE);
    clock.assign(8, 0xEE);
  }
  T_Protocol_DALVConv::ConfigBlocks Pointers() {
    T_Protocol_DALVConv::ConfigBlocks p{};
    for (std::size_t i = 0; i < 11; ++i) p[i] = blocks[i].data();
    return p;
  }
  void ExpectDirectionOnEveryFrame(BYTE direction) {
    // The direction is the first of four data bytes, so 7 gives {7, 0, 0, 0}. With no frame sent
    // this loop checks nothing, so a test has to look at the number of frames itself.
    for (const auto& f : Sent()) {
      EXPECT_EQ(f.data, (Bytes{direction, 0, 0, 0}));
      EXPECT_EQ(f.linkAddress, 1);
      EXPECT_EQ(f.pcAddress, 254);
    }
  }
  std::array<std::vector<BYTE>, 11> blocks;
  std::vector<BYTE> clock;
};

TEST_F(RemoteRead, ConfigurationReadsElevenBlocksAndTheClockForTheDirection) {
  std::vector<Bytes> replies;
  for (BYTE n = 1; n <= 11; ++n) replies.push_back(ReplyFrame(0x8C, Pattern(228, n), kSession, n));
  // The clock reply carries 12 data bytes but the caller's buffer holds 8, so the test expects the
  // first 8 of them there.
  replies.push_back(ReplyFrame(0x19, Pattern(12, 40), kSession, 1));
  Port(replies);
  EXPECT_EQ(protocol.DoRemoteReadConfiguration(Request(), Pointers(), clock.data(), 7), 1);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_REMOTE_CONFIG);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  for (BYTE n = 1; n <= 11; ++n) EXPECT_EQ(blocks[n - 1u], Pattern(228, n));
  const auto clockBytes = Pattern(12, 40);
  EXPECT_EQ(clock, std::vector<BYTE>(clockBytes.begin(), clockBytes.begin() + 8));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 12u);
  for (BYTE n = 1; n <= 11; ++n) {
    EXPECT_EQ(sent[n - 1u].command, 0x8C);
    EXPECT_EQ(sent[n - 1u].subCode, n);
  }
  EXPECT_EQ(sent[11].command, 0x19);
  EXPECT_EQ(sent[11].subCode, 1);
  ExpectDirectionOnEveryFrame(7);
}

TEST_F(RemoteRead, ConfigurationStoppedAtBlockFiveKeepsTheBlocksBefore) {
  struct Case {
    const char* name;
    Bytes badReply;
    // Here 1 goes with a connection left open and 0 with a closed one; 1 does not mean that the
    // read succeeded. A wrong sub-code returns 1 under the request's own answer code, a device
    // refusal returns 0 under ANS_LINK_ERROR.
    int ret;
    int code;
    BYTE result;
    int closes;
  } cases[] = {
      {"other_sub_code", ReplyFrame(0x8C, Pattern(228, 5), kSession, 6), 1, ANS_REMOTE_CONFIG,
       ToByte(Res::RES_SEQUENCE_ERROR), 0},
      {"device_refusal", StatusFrame(3, 5), 0, ANS_LINK_ERROR, ToByte(Res2::RES2_ERR_0305), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    rec.answers.clear();
    // Starts from a non-zero session, so that the zero checked after the refusal is a reset and
    // not the initial value.
    protocol.SetSessionId(0x42);
    std::vector<Bytes> replies;
    for (BYTE n = 1; n <= 4; ++n) replies.push_back(ReplyFrame(0x8C, Pattern(228, n), kSession, n));
    replies.push_back(c.badReply);
    Port(replies);
    EXPECT_EQ(protocol.DoRemoteReadConfiguration(Request(), Pointers(), clock.data(), 3), c.ret);
    const auto a = OnlyAnswer();
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(port->closes, c.closes);
    for (BYTE n = 1; n <= 4; ++n) EXPECT_EQ(blocks[n - 1u], Pattern(228, n));
    // Block 5 stays unwritten in both cases, even when its full 228 bytes came under sub-code 6.
    // Blocks 1 to 4 were stored before the failure and are not rolled back.
    for (BYTE n = 5; n <= 11; ++n) EXPECT_EQ(blocks[n - 1u], std::vector<BYTE>(228, 0xEE));
    EXPECT_EQ(clock, std::vector<BYTE>(8, 0xEE));
    if (c.ret == 0) {
      EXPECT_EQ(protocol.SessionId(), 0u);
    }
  }
}

TEST_F(RemoteRead, StatusShortPageStaysAndOtherSubCodeStops) {
  std::vector<BYTE> p0(228, 0xEE), p1(228, 0xEE);
  // Page 0 arrives with 200 bytes instead of 228. It is not copied, not even in part, yet the
  // request goes on to page 1 and ends with RES_OK.
  Port({ReplyFrame(0x8D, Pattern(200, 1), kSession, 0), ReplyFrame(0x8D, Pattern(228, 2), kSession, 1)});
  EXPECT_EQ(protocol.DoRemoteReadStatus(Request(), p0.data(), p1.data(), 12), 1);
  auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_REMOTE_STATUS);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(p0, std::vector<BYTE>(228, 0xEE));
  EXPECT_EQ(p1, Pattern(228, 2));
  ExpectDirectionOnEveryFrame(12);
  EXPECT_EQ(Sent()[0].subCode, 0);
  EXPECT_EQ(Sent()[1].subCode, 1);

  rec.answers.clear();
  // Sub-code 1 comes where page 0 is awaited. p0 still holds 0xEE from the first half of the test,
  // so it needs no refill to show that nothing was copied.
  Port({ReplyFrame(0x8D, Pattern(228, 3), kSession, 1)});
  EXPECT_EQ(protocol.DoRemoteReadStatus(Request(), p0.data(), p1.data(), 1), 1);
  a = OnlyAnswer();
  EXPECT_EQ(a.result, ToByte(Res::RES_SEQUENCE_ERROR));
  EXPECT_EQ(p0, std::vector<BYTE>(228, 0xEE));
  EXPECT_EQ(port->closes, 0);
}

// ---------------------------------------------------------------- journals

Bytes Header(BYTE command, unsigned count) {
  // The count is cut to one byte, so it must stay at or below 255. The read time follows with the
  // second first, which is where the 30 checked in readTime.second comes from.
  return ReplyFrame(command, {static_cast<BYTE>(count), 0, 30, 15, 10, 14, 12, 26}, kSession, 0);
}

std::vector<BYTE> Records(unsigned first, unsigned n) {
  // The data is padded with zeros to a multiple of four bytes. Five records of 11 bytes make 55
  // and get one byte more; twenty make 220 and get none.
  std::vector<BYTE> d;
  for (unsigned i = first; i < first + n; ++i) {
    const Bytes r = FakeConv::MakeRecord(Journal::Command, i);
    d.insert(d.end(), r.begin(), r.end());
  }
  while (d.size() % 4) d.push_back(0);
  return d;
}

class RemoteJournal : public ScriptedRun {
 protected:
  void SetUp() override {
    // The table and the count get recognisable values. readTime and stop are not touched here, so
    // a test that depends on them sets them itself.
    std::fill(table.begin(), table.end(), BYTE{0xEE});
    progress.count = 77;
  }
  int Run(const T_Request& rq) {
    return protocol.DoRemoteReadJournal(rq, T_Protocol_DALVConv::REMOTE_COMMAND_JOURNAL,
                                        {table.data(), &readTime, &progress, &stop}, 4);
  }
  std::vector<BYTE> table = std::vector<BYTE>(JOURNAL_BUFFER_SIZE);
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};
};

TEST_F(RemoteJournal, ReadsBlocksUntilTheEndMark) {
  Port({Header(0x90, 25), ReplyFrame(0x90, Records(0, 20), kSession, 1), ReplyFrame(0x90, Records(20, 5), kSession, 2),
        ReplyFrame(0x90, {0xFF, 0xFF, 0, 0}, kSession, 3)});
  EXPECT_EQ(Run(Request()), 1);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_REMOTE_EVENTS_COMMAND);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 25);
  const auto expected = Records(0, 25);
  EXPECT_TRUE(std::equal(table.begin(), table.begin() + 275, expected.begin()));
  EXPECT_EQ(readTime.second, 30);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  for (BYTE i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].command, 0x90);
    EXPECT_EQ(sent[i].subCode, i);
    EXPECT_EQ(sent[i].data, (Bytes{4, 0, 0, 0}));
  }
}

TEST_F(RemoteJournal, FailuresLeaveTheTableAndRestoreTheCountBeforeTheAnswer) {
  struct Case {
    const char* name;
    Bytes badReply;
    int ret;
    int code;
    BYTE result;
  } cases[] = {
      {"other_sub_code", ReplyFrame(0x90, Records(20, 20), kSession, 3), 1, ANS_REMOTE_EVENTS_COMMAND,
       ToByte(Res::RES_SEQUENCE_ERROR)},
      {"device_blocked", StatusFrame(1, 4), 0, ANS_LINK_ERROR, ToByte(Res2::RES2_ERR_0104)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Port({Header(0x90, 60), ReplyFrame(0x90, Records(0, 20), kSession, 1), c.badReply});
    std::vector<std::pair<int, std::int16_t>> seen;  // answer code and the count at that moment
    // The count is read inside the callback, because a check after Run has returned could not tell
    // whether 77 was restored before the answer or after it.
    T_Request rq = port->Request([&](int code, void*) { seen.emplace_back(code, progress.count.load()); });
    EXPECT_EQ(Run(rq), c.ret);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, c.code);
    EXPECT_EQ(seen[0].second, 77);
    EXPECT_EQ(protocol.Result(), c.result);
    EXPECT_EQ(table[0], 0xEE);
    // Unlike the count, this value is not put back: it keeps the 20 records of the one good block.
    EXPECT_EQ(progress.Read().progress, 20u);
  }
}

TEST_F(RemoteJournal, AFullTableEndsTheTransferAtTheNextBlockThatIsNoEndMark) {
  // The header announces 0 records although 3100 follow, so the announced count must not limit the
  // transfer.
  std::vector<Bytes> replies{Header(0x90, 0)};
  BYTE block = 1;
  for (unsigned b = 0; b <= 155; ++b) {  // 155 blocks fill the table; the 156th is one too many
    replies.push_back(ReplyFrame(0x90, Records(b * 20, 20), kSession, block));
    block = block == 254 ? 2 : block + 1;
  }
  Port(replies);
  EXPECT_EQ(Run(Request()), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  // One header and 156 blocks. The last block is still asked for with the table full, since an end
  // mark could come; its 20 records are dropped.
  EXPECT_EQ(Sent().size(), 157u);
  EXPECT_EQ(progress.Read().count, static_cast<std::int16_t>(JOURNAL_RECORDS));
  const auto expected = Records(0, JOURNAL_RECORDS);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), table.begin()));
}

TEST_F(RemoteJournal, StopEndsAfterTheNextBlockWithTheJournalsAnswerCode) {
  stop = 1;
  // stop is already set, yet the header and block 1 are read. The 20 records are kept and counted
  // although the result is RES_NO_ANSWER.
  Port({Header(0x90, 60), ReplyFrame(0x90, Records(0, 20), kSession, 1)});
  EXPECT_EQ(Run(Request()), 1);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_REMOTE_EVENTS_COMMAND);
  EXPECT_EQ(a.result, ToByte(Res::RES_NO_ANSWER));
  EXPECT_EQ(progress.Read().count, 20);
  EXPECT_EQ(table[0], Records(0, 1)[0]);
}

// Stopped before any record came: the caller keeps its journal, its read
// time and its count.
TEST_F(RemoteJournal, StopBeforeAnyRecordLeavesTheTableReadTimeAndCount) {
  const struct Case {
    const char* name;
    std::vector<Bytes> replies;
  } cases[] = {
      {"while_block_1_is_awaited", {Header(0x90, 60), Bytes{}}},
      {"at_a_block_without_records", {Header(0x90, 60), ReplyFrame(0x90, {0, 0, 0, 0}, kSession, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    rec.answers.clear();
    // The header brings second 30, so finding second 1 at the end shows that the header's time was
    // held back.
    readTime = ReadTime{1, 2, 3, 4, 5, 6};
    stop = 1;
    Port(c.replies);
    EXPECT_EQ(Run(Request()), 1);
    const auto a = OnlyAnswer();
    EXPECT_EQ(a.code, ANS_REMOTE_EVENTS_COMMAND);
    EXPECT_EQ(a.result, ToByte(Res::RES_NO_ANSWER));
    EXPECT_EQ(table, std::vector<BYTE>(table.size(), 0xEE));
    EXPECT_EQ(readTime.second, 1);
    EXPECT_EQ(progress.Read().count, 77);
  }
}

TEST(RemoteEntryPoints, EmptyCallbackOrNoDirectionQueueNothing) {
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  std::vector<EventRecord> journal(JOURNAL_RECORDS);
  std::vector<BYTE> page(228), clock(8);
  ReadTime time{};
  JournalProgress progress;
  std::atomic<int> stop{0};
  BYTE direction = 1;
  auto cb = [](int, void*) {};
  T_Protocol_DALVConv::ConfigBlocks blocks{};
  // The direction is valid in these five calls, so the empty callback alone accounts for the 0.
  // The last call turns this round: a usable callback and no direction.
  EXPECT_EQ(protocol.RemoteReadConfiguration(blocks, clock.data(), &direction, {}), 0);
  EXPECT_EQ(protocol.RemoteReadStatus(page.data(), page.data(), &direction, {}), 0);
  EXPECT_EQ(protocol.RemoteReadOperationalEvents(journal.data(), &time, &progress, &stop, &direction, {}), 0);
  EXPECT_EQ(protocol.RemoteReadCommandEvents(journal.data(), &time, &progress, &stop, &direction, {}), 0);
  EXPECT_EQ(protocol.RemoteReadTechnologicalEvents(journal.data(), &time, &progress, &stop, &direction, {}), 0);
  EXPECT_EQ(protocol.RemoteReadStatus(page.data(), page.data(), nullptr, cb), 0);
}

}  // namespace
