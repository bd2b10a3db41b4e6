// Event journals and the access archive against scripted devices: the header,
// the block phase with its resends, end marks, stop, the bound of the table
// and the replies that must not become records.
#include "fake_journals.h"
#include "requests_b_support.h"

using namespace ProtocolTest;
using FakeConv::Journal;

namespace {

// Session number that the helpers below put into their replies unless told otherwise; the renewal
// test swaps in 0xABCD to see that the reader takes over a new one.
constexpr DWORD kSession = 0x11223344;
// Differs from the 1..6 that SetUp stores in every byte, so a test can tell whether the header's
// time reached the caller.
const std::array<BYTE, 6> kReadTime{30, 15, 10, 14, 12, 26};

// Builds the reply to the first request, so its block number is 0. The count goes low byte first:
// 3,120 records become 0x30, 0x0C. The six time bytes follow, which makes eight data bytes.
Bytes Header(BYTE command, unsigned count, std::array<BYTE, 6> time = kReadTime) {
  std::vector<BYTE> d{static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
  d.insert(d.end(), time.begin(), time.end());
  return ReplyFrame(command, d, kSession, 0);
}

// Records are made from the journal and a running index, so blocks cut at any place join up to the
// same bytes: Records(j, 0, 20) followed by Records(j, 20, 20) equals Records(j, 0, 40). The table
// checks rest on this.
std::vector<BYTE> Records(Journal j, unsigned first, unsigned n) {
  std::vector<BYTE> d;
  for (unsigned i = first; i < first + n; ++i) {
    const Bytes r = FakeConv::MakeRecord(j, i);
    d.insert(d.end(), r.begin(), r.end());
  }
  return d;
}

// Fills block data with zeros to a multiple of four. Twenty journal records are 220 bytes and need
// nothing; five are 55 and get one zero. The reader must count whole records only and not take the
// filling for another one.
std::vector<BYTE> Padded(std::vector<BYTE> d) {
  while (d.size() % 4) d.push_back(0);
  return d;
}

// The block number must be the one the reader has just asked for, or the reply is refused as
// stale; the tests use this on purpose by scripting the wrong number.
Bytes Block(BYTE command, BYTE block, Journal j, unsigned first, unsigned n, DWORD session = kSession) {
  return ReplyFrame(command, Padded(Records(j, first, n)), session, block);
}

// Four data bytes, fewer than the 11 of the shortest record, which is how the reader can tell an
// end mark from a record that happens to begin with the same two bytes. The access archive ends
// with 0xAA instead of 0xFF.
Bytes EndMark(BYTE command, BYTE block, BYTE mark = 0xFF) {
  return ReplyFrame(command, {mark, mark, 0, 0}, kSession, block);
}

class JournalRead : public ScriptedRun {
 protected:
  // Gives everything the caller owns a recognisable old value, so that a failed or stopped read
  // can be shown to have left it alone. The stop flag and the collected answers are not reset
  // here; a test that runs several cases must do that itself.
  void SetUp() override {
    std::fill(table.begin(), table.end(), BYTE{0xEE});
    readTime = ReadTime{1, 2, 3, 4, 5, 6};
    progress.count = 77;  // records of an earlier read
  }
  // Hands out pointers to the fixture's own members, so the read writes straight into what the
  // checks look at.
  T_Protocol_DALVConv::JournalTarget Target() { return {table.data(), &readTime, &progress, &stop}; }
  // Calls the worker's function directly instead of the public entry points. It returns 1 for a
  // transfer that finished or was stopped and 0 for one that failed; the answer's result code
  // tells the finer difference.
  int Run(const T_Protocol_DALVConv::JournalKind& kind = T_Protocol_DALVConv::OPERATIONAL_JOURNAL) {
    return protocol.DoReadJournal(Request(), kind, Target());
  }
  // The length is in bytes, so callers multiply by the record size: 45 journal records are 45 * 11
  // = 495 bytes.
  std::vector<BYTE> TablePrefix(std::size_t n) const { return {table.begin(), table.begin() + static_cast<long>(n)}; }
  // The sequence of requests as the device saw it: 0 is the header request, the rest are block
  // numbers, and a number that appears twice in a row is a resend.
  std::vector<BYTE> SentSubCodes() const {
    std::vector<BYTE> out;
    for (const auto& f : Sent()) out.push_back(f.subCode);
    return out;
  }
  // Compares raw memory, so it relies on ReadTime starting with its six bytes in the order in
  // which the header carries them.
  bool ReadTimeIs(const std::array<BYTE, 6>& t) const { return std::memcmp(&readTime, t.data(), 6) == 0; }

  // Sized with the journal's record number and the archive's larger record, so one buffer serves
  // all kinds and still has bytes behind the staging table, where the tests look for 0xEE to
  // detect an overrun.
  std::vector<BYTE> table = std::vector<BYTE>(JOURNAL_RECORDS * ACCESS_RECORD_SIZE);
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};
};

// The plain good path: 20 + 20 + 5 records fill blocks 1 to 3 and the end mark answers request 4.
// Block 3 carries 56 bytes for its 55 bytes of records, so the count of 45 also shows that the
// filling is ignored.
TEST_F(JournalRead, ReadsEveryBlockUntilTheEndMark) {
  Port({Header(0x18, 45), Block(0x18, 1, Journal::Operational, 0, 20), Block(0x18, 2, Journal::Operational, 20, 20),
        Block(0x18, 3, Journal::Operational, 40, 5), EndMark(0x18, 4)});
  EXPECT_EQ(Run(), 1);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 45);
  EXPECT_EQ(progress.Read().progress, 45u);
  EXPECT_EQ(TablePrefix(45 * 11), Records(Journal::Operational, 0, 45));
  // The whole staging table is copied: records after the last are zero.
  EXPECT_TRUE(std::all_of(table.begin() + 45 * 11, table.begin() + JOURNAL_BUFFER_SIZE, [](BYTE b) { return b == 0; }));
  // The first byte behind the copied table keeps its old value, which bounds the copy from above.
  EXPECT_EQ(table[JOURNAL_BUFFER_SIZE], 0xEE);
  EXPECT_TRUE(ReadTimeIs(kReadTime));
  EXPECT_EQ(SentSubCodes(), (std::vector<BYTE>{0, 1, 2, 3, 4}));
  // A block is chosen by the sub-code alone; the command stays the same for the whole transfer and
  // no request carries data.
  for (const auto& f : Sent()) {
    EXPECT_EQ(f.command, 0x18);
    EXPECT_TRUE(f.data.empty());
  }
  // Pauses belong to failed exchanges, so a clean transfer has none, and the port stays open.
  EXPECT_TRUE(pauses.Pauses().empty());
  EXPECT_EQ(port->closes, 0);
}

TEST_F(JournalRead, EachJournalUsesItsCommandRecordAndEndMark) {
  // The operational journal is covered by the test above; these are the other three kinds, with
  // the archive differing in both record size and end mark.
  struct Case {
    const T_Protocol_DALVConv::JournalKind* kind;
    BYTE command;
    Journal journal;
    BYTE mark;
    int answer;
  } cases[] = {
      {&T_Protocol_DALVConv::COMMAND_JOURNAL, 0x1F, Journal::Command, 0xFF, ANS_EVENTS_COMMAND},
      {&T_Protocol_DALVConv::TECHNOLOGICAL_JOURNAL, 0x1E, Journal::Technological, 0xFF, ANS_EVENTS_TECHNOLOGICAL},
      {&T_Protocol_DALVConv::ACCESS_ARCHIVE, 0x48, Journal::Access, 0xAA, ANS_ACCESS_ARCHIVE},
  };
  for (const Case& c : cases) {
    // The fixture lives through all rounds, so the previous answer must go before OnlyAnswer can
    // speak for this one.
    rec.answers.clear();
    const unsigned size = c.journal == Journal::Access ? 26 : 11;
    // Eleven records split as 8 + 3 leave a last block that needs filling for both sizes: 33 bytes
    // become 36 and 78 become 80.
    Port({Header(c.command, 11), Block(c.command, 1, c.journal, 0, 8), Block(c.command, 2, c.journal, 8, 3),
          EndMark(c.command, 3, c.mark)});
    EXPECT_EQ(Run(*c.kind), 1);
    const auto a = OnlyAnswer();
    EXPECT_EQ(a.code, c.answer);
    EXPECT_EQ(a.result, ToByte(Res::RES_OK));
    EXPECT_EQ(TablePrefix(11 * size), Records(c.journal, 0, 11));
    EXPECT_EQ(progress.Read().count, 11);
    EXPECT_EQ(Sent().back().command, c.command);
  }
}

// A count of zero in the header does not end the transfer; only the end mark does. As no record
// came, the header's time is not passed on.
TEST_F(JournalRead, AnEmptyJournalStillAsksForBlockOneAndKeepsTheReadTime) {
  Port({Header(0x18, 0), EndMark(0x18, 1)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 0);
  EXPECT_TRUE(ReadTimeIs({1, 2, 3, 4, 5, 6}));
  // The table is copied even with no records in it, so the old 0xEE bytes give way to zeros. A
  // stop before the first record behaves differently and leaves them.
  EXPECT_TRUE(std::all_of(table.begin(), table.begin() + JOURNAL_BUFFER_SIZE, [](BYTE b) { return b == 0; }));
  EXPECT_EQ(SentSubCodes(), (std::vector<BYTE>{0, 1}));
}

// The header's count is no more than an announcement. Block 1 brings 110 bytes filled to 112,
// which is ten whole records, and ten is what the caller gets instead of 50.
TEST_F(JournalRead, FewerRecordsThanAnnouncedCountsWhatCame) {
  Port({Header(0x18, 50), Block(0x18, 1, Journal::Operational, 0, 10), EndMark(0x18, 2)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(progress.Read().count, 10);
  EXPECT_EQ(progress.Read().progress, 10u);
}

TEST_F(JournalRead, EndMarksAreShortRepliesOfTheirOwnJournal) {
  // FF FF ends a journal but is an empty block of the access archive; a
  // reply of a whole record that begins FF FF is a record.
  std::vector<BYTE> ffRecord = Records(Journal::Operational, 0, 1);
  // Makes a real record look like an end mark in its first two bytes. Its reply has 12 data bytes
  // against the mark's four, so it has to be stored and request 2 has to follow.
  ffRecord[0] = ffRecord[1] = 0xFF;
  Port({Header(0x18, 1), ReplyFrame(0x18, Padded(ffRecord), kSession, 1), EndMark(0x18, 2)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(progress.Read().count, 1);
  EXPECT_EQ(TablePrefix(11), ffRecord);

  rec.answers.clear();
  // Here the FF FF reply to block 1 only uses up its number. The single record arrives in block 2
  // and AA AA ends the archive at block 3.
  Port({Header(0x48, 1), EndMark(0x48, 1, 0xFF), Block(0x48, 2, Journal::Access, 0, 1), EndMark(0x48, 3, 0xAA)});
  EXPECT_EQ(Run(T_Protocol_DALVConv::ACCESS_ARCHIVE), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 1);
  EXPECT_EQ(SentSubCodes(), (std::vector<BYTE>{0, 1, 2, 3}));
}

TEST_F(JournalRead, RenewalAndStatusRepliesInTheBlockPhase) {
  // '*': the same block again with the new session, no pause, no failure.
  // 'G' (1, 3): a block without records; its number is skipped.
  Port({Header(0x18, 25), ReplyFrame(REPLY_NEW_SESSION, {}, 0xABCD, 1),
        Block(0x18, 1, Journal::Operational, 0, 20, 0xABCD), ReplyFrame(REPLY_STATUS, {1, 3, 0, 0}, 0xABCD, 2),
        Block(0x18, 3, Journal::Operational, 20, 5, 0xABCD), EndMark(0x18, 4)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  EXPECT_EQ(SentSubCodes(), (std::vector<BYTE>{0, 1, 1, 2, 3, 4}));
  // Index 2 is the repeated request for block 1, the first one sent after the renewal, so it must
  // already carry the new session.
  EXPECT_EQ(Sent()[2].sessionId, 0xABCDu);
  EXPECT_EQ(progress.Read().count, 25);
  EXPECT_EQ(TablePrefix(25 * 11), Records(Journal::Operational, 0, 25));
  EXPECT_TRUE(pauses.Pauses().empty());
}

TEST_F(JournalRead, RenewalsInARowAreBoundedPerBlockRequest) {
  // Three '*' in a row are taken; the next one counts as a failed reply
  // (pause, the same block again), so a device that only renews ends the
  // transfer after three such rounds instead of keeping the worker forever.
  const Bytes renew = ReplyFrame(REPLY_NEW_SESSION, {}, kSession, 1);
  // With 12 renewals, each round takes three and fails on the fourth: 4 requests and one pause,
  // three times over, which uses up the three failures a transfer may have. With four renewals
  // only one pause is due, and the block then arrives as usual.
  struct Case {
    const char* name;
    int renewals;
    bool thenBlock;
    Res result;
    std::vector<unsigned> pauses;
  } cases[] = {
      {"three_then_the_block", 3, true, Res::RES_OK, {}},
      {"four_then_the_block", 4, true, Res::RES_OK, {1500}},
      {"renewals_only", 12, false, Res::RES_TIMEOUT, {1500, 1500, 1500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.answers.clear();
    pauses.Clear();
    // A case that succeeds leaves a count of 5, so the old count must be put back for the failing
    // case to show that it survives.
    progress.SetCount(77);
    std::vector<Bytes> replies{Header(0x18, 5)};
    replies.insert(replies.end(), static_cast<std::size_t>(c.renewals), renew);
    if (c.thenBlock) {
      replies.push_back(Block(0x18, 1, Journal::Operational, 0, 5));
      replies.push_back(EndMark(0x18, 2));
    }
    Port(replies);
    EXPECT_EQ(Run(), c.result == Res::RES_OK ? 1 : 0);
    EXPECT_EQ(OnlyAnswer().result, ToByte(c.result));
    std::vector<BYTE> expected{0};
    // Each renewal is the reply to one request for block 1, and the block itself needs one more:
    // three renewals and the block make four requests. With renewals only, the twelfth ends the
    // transfer and nothing follows it.
    expected.insert(expected.end(), static_cast<std::size_t>(c.renewals) + (c.thenBlock ? 1 : 0), 1);
    if (c.thenBlock) expected.push_back(2);
    EXPECT_EQ(SentSubCodes(), expected);
    EXPECT_EQ(pauses.Pauses(), c.pauses);
    EXPECT_EQ(progress.Read().count, c.thenBlock ? 5 : 77);
  }
}

// Replies that fail the checks: each costs a pause and the same block is
// asked again; none of them becomes records.
struct BadReplyCase {
  const char* name;
  // Served as the first reply to the request for block 2; an empty one stands for a device that
  // stays silent.
  Bytes reply;
};
// GoogleTest finds this by its name and prints the case's name in a failure instead of a dump of
// its bytes.
void PrintTo(const BadReplyCase& c, std::ostream* os) { *os << c.name; }

class JournalBadReply : public JournalRead, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(JournalBadReply, IsResentAndNeverStored) {
  // Block 1 is stored first, so the bad reply arrives in mid-transfer. Request 2 gets it, is
  // repeated after one pause and then gets the true block, hence the sub-codes 0, 1, 2, 2, 3.
  Port({Header(0x18, 40), Block(0x18, 1, Journal::Operational, 0, 20), GetParam().reply,
        Block(0x18, 2, Journal::Operational, 20, 20), EndMark(0x18, 3)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  EXPECT_EQ(SentSubCodes(), (std::vector<BYTE>{0, 1, 2, 2, 3}));
  EXPECT_EQ(pauses.Pauses(), (std::vector<unsigned>{1500}));
  EXPECT_EQ(progress.Read().count, 40);
  // Most of the damaged or foreign blocks carry records 90 to 109, so storing one would show up as
  // a difference in this comparison.
  EXPECT_EQ(TablePrefix(40 * 11), Records(Journal::Operational, 0, 40));
}

// The start bytes, the repeated length and the tail byte are in order; 4 + 24 + 1 makes 29 bytes.
// It is the length itself that must get the reply refused before its missing fields are read.
Bytes Settings20() {
  // A well-framed reply whose length (20) is shorter than the settings part.
  Bytes b{0x68, 20, 20, 0x68};
  b.insert(b.end(), 20 + 4, 0x00);
  b.push_back(0x16);
  return b;
}

// The status case holds the same 1, 3 that normally means a block without records, but it echoes
// block 7 while 2 was asked, so it may not skip anything. The names become part of the test names
// and must stay unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Replies, JournalBadReply,
    ::testing::Values(
        BadReplyCase{"bad_crc", WithBadCrc(Block(0x18, 2, Journal::Operational, 90, 20))},
        BadReplyCase{"stale_reply_to_the_previous_block", Block(0x18, 1, Journal::Operational, 0, 20)},
        BadReplyCase{"reply_of_another_command", Block(0x1F, 2, Journal::Operational, 90, 20)},
        BadReplyCase{"status_echoing_another_block", ReplyFrame(REPLY_STATUS, {1, 3, 0, 0}, kSession, 7)},
        BadReplyCase{"shorter_than_the_settings", Settings20()},
        BadReplyCase{"bad_tail", WithBadTail(Block(0x18, 2, Journal::Operational, 90, 20))},
        BadReplyCase{"silence", Bytes{}}),
    [](const auto& info) { return std::string(info.param.name); });

// The three failures are counted over the whole transfer, not per block: a bad checksum at block
// 1, silence at block 2 and a stale reply at block 3. The good blocks in between do not reset the
// count.
TEST_F(JournalRead, ThirdFailedReplyOfTheTransferEndsItAndRestoresTheCount) {
  Port({Header(0x18, 60), WithBadCrc(Block(0x18, 1, Journal::Operational, 0, 20)),
        Block(0x18, 1, Journal::Operational, 0, 20), Bytes{}, Block(0x18, 2, Journal::Operational, 20, 20),
        Block(0x18, 2, Journal::Operational, 20, 20)});  // the last one is stale: block 3 was asked
  EXPECT_EQ(Run(), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(a.result, ToByte(Res::RES_TIMEOUT));
  EXPECT_EQ(port->closes, 1);
  EXPECT_EQ(pauses.Pauses(), (std::vector<unsigned>{1500, 1500, 1500}));
  EXPECT_EQ(SentSubCodes(), (std::vector<BYTE>{0, 1, 1, 2, 2, 3}));
  // The table still holds the earlier read, so its count comes back.
  EXPECT_EQ(progress.Read().count, 77);
  // Progress keeps the 40 records that had arrived, while the count goes back to 77, because
  // progress describes the transfer and the count describes the table.
  EXPECT_EQ(progress.Read().progress, 40u);
  // Records are gathered in a staging table first, so the 40 that did arrive never reach the
  // caller after a failure.
  EXPECT_EQ(table[0], 0xEE);
  EXPECT_TRUE(ReadTimeIs({1, 2, 3, 4, 5, 6}));
}

// The third failed reply ends the transfer, and the last one decides how:
// a reply that came but failed its checks is a frame error, one that never
// came a time-out; a well-formed reply that is not the block's stays a
// time-out. The header's replies the same (they go through the engine).
struct LastFailureCase {
  const char* name;
  // The whole script from the header on. Requests beyond its end meet silence, which is why the
  // silent cases need few replies or none.
  std::vector<Bytes> replies;
  std::vector<BYTE> sent;  // sub-codes asked for
  Res result;
};
void PrintTo(const LastFailureCase& c, std::ostream* os) { *os << c.name; }

class JournalLastFailure : public JournalRead, public ::testing::WithParamInterface<LastFailureCase> {};

// Return value, pauses, closed port and untouched table are the same for every case; only the
// result code depends on the kind of the last failure.
TEST_P(JournalLastFailure, DecidesHowTheTransferEnds) {
  const LastFailureCase& c = GetParam();
  Port(c.replies);
  EXPECT_EQ(Run(), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(a.result, ToByte(c.result));
  EXPECT_EQ(port->closes, 1);
  EXPECT_EQ(SentSubCodes(), c.sent);
  // The third failure is followed by its pause as well, before the transfer gives up.
  EXPECT_EQ(pauses.Pauses(), (std::vector<unsigned>{1500, 1500, 1500})) << "three tries, each after its pause";
  EXPECT_EQ(progress.Read().count, 77);
  EXPECT_EQ(table[0], 0xEE);
}

// Puts the header and a good block 1 in front, so that all three failures fall on block 2.
std::vector<Bytes> AfterBlock1(std::vector<Bytes> block2Replies) {
  std::vector<Bytes> replies{Header(0x18, 60), Block(0x18, 1, Journal::Operational, 0, 20)};
  replies.insert(replies.end(), block2Replies.begin(), block2Replies.end());
  return replies;
}
const Bytes kBlock2 = Block(0x18, 2, Journal::Operational, 20, 20);
const std::vector<BYTE> kBlock2ThreeTimes{0, 1, 2, 2, 2};

// The damaged and silent cases come in both orders to show that the last failure counts and not
// the majority. In the stale and foreign cases two damaged replies come first, yet the intact last
// one makes it a time-out. The two header cases expect four requests with sub-code 0 but the same
// three pauses.
INSTANTIATE_TEST_SUITE_P(
    Replies, JournalLastFailure,
    ::testing::Values(
        LastFailureCase{"damaged_three_ways", AfterBlock1({WithBadCrc(kBlock2), WithBadTail(kBlock2), Cut(kBlock2, 3)}),
                        kBlock2ThreeTimes, Res::RES_FRAME_ERROR},
        LastFailureCase{"damaged_then_silence", AfterBlock1({WithBadCrc(kBlock2), WithBadCrc(kBlock2), Bytes{}}),
                        kBlock2ThreeTimes, Res::RES_TIMEOUT},
        LastFailureCase{"silence_then_damaged", AfterBlock1({Bytes{}, Bytes{}, WithBadTail(kBlock2)}),
                        kBlock2ThreeTimes, Res::RES_FRAME_ERROR},
        LastFailureCase{"silence_only", AfterBlock1({}), kBlock2ThreeTimes, Res::RES_TIMEOUT},
        LastFailureCase{"damaged_then_the_previous_blocks_reply",
                        AfterBlock1({WithBadCrc(kBlock2), WithBadCrc(kBlock2),
                                     Block(0x18, 1, Journal::Operational, 0, 20)}),
                        kBlock2ThreeTimes, Res::RES_TIMEOUT},
        LastFailureCase{"damaged_then_another_command",
                        AfterBlock1({WithBadCrc(kBlock2), WithBadCrc(kBlock2),
                                     Block(0x1F, 2, Journal::Operational, 20, 20)}),
                        kBlock2ThreeTimes, Res::RES_TIMEOUT},
        LastFailureCase{"damaged_header", std::vector<Bytes>(3, WithBadCrc(Header(0x18, 60))), {0, 0, 0, 0},
                        Res::RES_FRAME_ERROR},
        LastFailureCase{"silent_header", {}, {0, 0, 0, 0}, Res::RES_TIMEOUT}),
    [](const auto& info) { return std::string(info.param.name); });

// A status reply with these codes is the device's final word: its class and code become the
// result, and the records of block 1 are given up. Compare status 1, 3, which only skips a block.
TEST_F(JournalRead, DeviceRefusalsInTheBlockPhase) {
  struct Case {
    BYTE cls, code;
    Res result;
  } cases[] = {{3, 2, Res::RES_ERR_0302}, {1, 4, Res::RES_ERR_0104}};
  for (const Case& c : cases) {
    rec.answers.clear();
    Port({Header(0x18, 60), Block(0x18, 1, Journal::Operational, 0, 20), StatusFrame(c.cls, c.code)});
    EXPECT_EQ(Run(), 0);
    const auto a = OnlyAnswer();
    EXPECT_EQ(a.result, ToByte(c.result));
    EXPECT_EQ(port->closes, 1);
    EXPECT_EQ(progress.Read().count, 77);
    EXPECT_EQ(table[0], 0xEE);
  }
}

TEST_F(JournalRead, BlockRequestThatCannotBeWrittenThreeTimes) {
  Port({Header(0x18, 60)});
  T_Request rq = Request();
  int writes = 0;
  // The original function is copied first, because the replacement calls it and would otherwise
  // call itself.
  auto write = rq.write;
  rq.write = [&writes, write](char* b, unsigned n, bool f) -> unsigned long {
    // The header request goes through; every later write reports one byte less than asked, which
    // has to count as a failed write. One header and three tries for block 1 make the four writes
    // expected below.
    return writes++ == 0 ? write(b, n, f) : n - 1;
  };
  EXPECT_EQ(protocol.DoReadJournal(rq, T_Protocol_DALVConv::OPERATIONAL_JOURNAL, Target()), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.result, ToByte(Res::RES_TXRX_ERROR));
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(pauses.Pauses(), (std::vector<unsigned>{1500, 1500, 1500}));
  EXPECT_EQ(port->closes, 1);
  EXPECT_EQ(progress.Read().count, 77);
}

// A refusal in reply to the header is final too: one request, no repeat, and the old count stays.
TEST_F(JournalRead, HeaderFailureLeavesEverythingAsItWas) {
  Port({StatusFrame(3, 5)});
  EXPECT_EQ(Run(), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(a.result, ToByte(Res::RES_ERR_0305));
  EXPECT_EQ(progress.Read().count, 77);
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(JournalRead, ShortHeaderAnnouncesNothingEvenAfterAnotherJournal) {
  // Runs another journal on the same protocol object first, so that its count of 30 and its time
  // are there to be picked up by mistake in the second run.
  Port({Header(0x1F, 30, {9, 9, 9, 9, 9, 9}), EndMark(0x1F, 1)});
  EXPECT_EQ(Run(T_Protocol_DALVConv::COMMAND_JOURNAL), 1);
  readTime = ReadTime{1, 2, 3, 4, 5, 6};
  rec.answers.clear();
  // Four data bytes instead of the full header's eight. The run still goes on to block 1 and ends
  // well, with no records and the caller's read time unchanged.
  Port({ReplyFrame(0x18, {5, 0, 0, 0}, kSession, 0), EndMark(0x18, 1)});
  progress.SetProgress(99);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 0);
  EXPECT_TRUE(ReadTimeIs({1, 2, 3, 4, 5, 6}));
}

TEST_F(JournalRead, StopEndsAfterTheNextAcceptedReplyWithItsRecords) {
  // Although the flag is set from the start, the header is accepted and block 1 is still asked
  // for. Its 20 records are delivered, the read time with them, and block 2 is never requested.
  stop = 1;  // not tested before the header
  Port({Header(0x18, 60), Block(0x18, 1, Journal::Operational, 0, 20), Block(0x18, 2, Journal::Operational, 20, 20)});
  EXPECT_EQ(Run(), 1);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.result, ToByte(Res::RES_NO_ANSWER));
  EXPECT_EQ(progress.Read().count, 20);
  EXPECT_EQ(TablePrefix(220), Records(Journal::Operational, 0, 20));
  EXPECT_TRUE(ReadTimeIs(kReadTime));
  EXPECT_EQ(SentSubCodes(), (std::vector<BYTE>{0, 1}));

  rec.answers.clear();  // set when the end mark arrives: still "stopped"
  Port({Header(0x18, 0), EndMark(0x18, 1)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_NO_ANSWER));
}

// Stopped before any record came: nothing was read, so the caller keeps its
// journal, its read time and its count.
TEST_F(JournalRead, StopBeforeAnyRecordLeavesTheTableReadTimeAndCount) {
  const struct Case {
    const char* name;
    std::vector<Bytes> replies;
  } cases[] = {
      {"while_the_header_is_awaited", {Bytes{}}},
      {"while_block_1_is_awaited", {Header(0x18, 60), Bytes{}}},
      {"at_a_block_without_records", {Header(0x18, 60), ReplyFrame(REPLY_STATUS, {1, 3, 0, 0}, kSession, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called by hand to restore the old table, time and count between rounds, since GoogleTest
    // calls it only once per test.
    SetUp();
    rec.answers.clear();
    stop = 1;
    Port(c.replies);
    // A stopped run returns 1 even when the device was silent, so stopping is not reported as a
    // failure.
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_NO_ANSWER));
    // Compares the whole buffer, because here not even the zero-filled staging table may be copied
    // over it.
    EXPECT_EQ(table, std::vector<BYTE>(table.size(), 0xEE));
    EXPECT_TRUE(ReadTimeIs({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(progress.Read().count, 77);
    EXPECT_EQ(progress.Read().progress, 0u);
  }
}

TEST_F(JournalRead, BlockNumbersGoOnWithTwoAfter254) {
  std::vector<Bytes> replies{Header(0x18, 0)};
  std::vector<BYTE> expected{0};
  BYTE block = 1;
  // 260 blocks are enough to pass the turn: the first 254 use the numbers 1 to 254, the other six
  // use 2 to 7, and the end mark answers request 8.
  for (int i = 0; i < 260; ++i) {
    // Four zero bytes are neither a record nor an end mark, so the block is accepted, adds nothing
    // and moves the number on. This keeps the table from filling up during the long run.
    replies.push_back(ReplyFrame(0x18, {0, 0, 0, 0}, kSession, block));  // no whole record
    expected.push_back(block);
    block = block == 254 ? 2 : block + 1;
  }
  replies.push_back(EndMark(0x18, block));
  expected.push_back(block);
  Port(replies);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  EXPECT_EQ(SentSubCodes(), expected);
  EXPECT_EQ(expected[254], 254);
  EXPECT_EQ(expected[255], 2);
}

TEST_F(JournalRead, AFullTableTakesTheEndMarkOrEndsTheTransferWithItsRecords) {
  // Once the table holds its capacity the next block must be the end mark;
  // a device that goes on is not asked again, and the table is the journal.
  struct Case {
    const char* name;
    const T_Protocol_DALVConv::JournalKind* kind;
    Journal journal;
    BYTE command;
    unsigned perBlock, blocks, capacity;
    bool endMark;  // after the blocks: the end mark, else one more block
  } cases[] = {
      {"journal_then_end_mark", &T_Protocol_DALVConv::OPERATIONAL_JOURNAL, Journal::Operational, 0x18, 20, 155,
       JOURNAL_RECORDS, true},
      {"journal_then_more", &T_Protocol_DALVConv::OPERATIONAL_JOURNAL, Journal::Operational, 0x18, 20, 155,
       JOURNAL_RECORDS, false},
      // 265 blocks of 8 hold 2,120 records: the last 5 are dropped.
      {"archive_then_more", &T_Protocol_DALVConv::ACCESS_ARCHIVE, Journal::Access, 0x48, 8, 265, ARCHIVE_RECORDS,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.answers.clear();
    std::fill(table.begin(), table.end(), BYTE{0xEE});
    // Announces one block more than the table is filled with, 3,120 or 2,128 records, so the final
    // count must come from the table's capacity and not from the header.
    std::vector<Bytes> replies{Header(c.command, c.perBlock * (c.blocks + 1))};
    BYTE block = 1;
    // Runs one step past the filling blocks; that last step supplies the reply to the one request
    // made with a full table.
    for (unsigned b = 0; b <= c.blocks; ++b) {
      if (b < c.blocks || !c.endMark)
        replies.push_back(Block(c.command, block, c.journal, b * c.perBlock, c.perBlock));
      else
        replies.push_back(EndMark(c.command, block, c.journal == Journal::Access ? 0xAA : 0xFF));
      // The same numbering as in the test above. The archive's 265 blocks go past 254, so its
      // 255th block is number 2; the journals' 155 do not get that far.
      block = block == 254 ? 2 : block + 1;
    }
    replies.push_back(EndMark(c.command, block, c.journal == Journal::Access ? 0xAA : 0xFF));  // never asked for
    Port(replies);
    EXPECT_EQ(Run(*c.kind), 1);
    EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
    // One header, the blocks that fill the table and one request after them: 157 for the journals
    // and 267 for the archive.
    EXPECT_EQ(Sent().size(), 1u + c.blocks + 1u) << "nothing is asked after the reply that ended it";
    EXPECT_EQ(progress.Read().count, static_cast<std::int16_t>(c.capacity));
    EXPECT_EQ(progress.Read().progress, c.capacity);
    const unsigned size = c.journal == Journal::Access ? 26 : 11;
    EXPECT_EQ(TablePrefix(c.capacity * size), Records(c.journal, 0, c.capacity));
    // Nothing past the staging table is touched.
    EXPECT_EQ(table[c.kind->stagingSize], 0xEE);
  }
}

// Uses no scripted port, since a refused call must return 0 before any work is queued.
TEST(JournalEntryPoints, EmptyCallbackOrMissingBuffersQueueNothing) {
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  std::vector<EventRecord> journal(JOURNAL_RECORDS);
  // Larger than the archive needs, as its table holds fewer records than a journal's.
  std::vector<AccessRecord> archive(JOURNAL_RECORDS);
  ReadTime time{};
  JournalProgress progress;
  std::atomic<int> stop{0};
  auto cb = [](int, void*) {};
  // All buffers are valid in these four calls, so the empty callback alone must cause the refusal.
  EXPECT_EQ(protocol.ReadOperationalEvents(journal.data(), &time, &progress, &stop, {}), 0);
  EXPECT_EQ(protocol.ReadCommandEvents(journal.data(), &time, &progress, &stop, {}), 0);
  EXPECT_EQ(protocol.ReadTechnologicalEvents(journal.data(), &time, &progress, &stop, {}), 0);
  EXPECT_EQ(protocol.ReadAccessArchive(archive.data(), &time, &progress, &stop, {}), 0);
  // The reverse case: the callback is usable and only the record buffer is missing.
  EXPECT_EQ(protocol.ReadOperationalEvents(nullptr, &time, &progress, &stop, cb), 0);
}

}  // namespace
