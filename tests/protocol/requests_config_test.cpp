// Configuration transfer, status pages and the device clock: newer-style
// requests against scripted replies and against the fake converter.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>

#include "device_requests_support.h"

using namespace ProtocolTest;

namespace {

constexpr unsigned kBlocks = T_Protocol_DALVConv::kConfigBlockCount;
constexpr unsigned kBlockSize = T_Protocol_DALVConv::kConfigBlockSize;

// Round brackets matter: Bytes{n, v} would make a vector of two elements instead of n copies of v.
Bytes Filled(std::size_t n, BYTE v) { return Bytes(n, v); }
Bytes Frame(BYTE command, BYTE subCode, Bytes data) { return ReplyFrame(command, std::move(data), 0x77, subCode); }
// Eight bytes is the length an acknowledgement needs; the cases below show that "OK" in four bytes
// is not accepted.
Bytes Ok(BYTE command, BYTE subCode) { return Frame(command, subCode, {'O', 'K', 0, 0, 0, 0, 0, 0}); }

// The caller's side: eleven blocks and a clock, each filled with a marker.
struct Buffers {
  // The markers, 0xB0 to 0xBA for the blocks and 0xCC for the clock, differ from what the scripted
  // replies carry, so untouched memory can be told from stored data. The pointers aim into this
  // same object: a copied Buffers would still point at the original's blocks.
  Buffers() {
    for (unsigned n = 0; n < kBlocks; ++n) blocks[n].fill(static_cast<BYTE>(0xB0 + n));
    clock.fill(0xCC);
    for (unsigned n = 0; n < kBlocks; ++n) pointers[n] = blocks[n].data();
  }
  std::array<std::array<BYTE, kBlockSize>, kBlocks> blocks;
  std::array<BYTE, 8> clock;
  T_Protocol_DALVConv::ConfigBlocks pointers;
};

struct ScriptCase {
  const char* name;
  std::vector<Bytes> replies;
  // In the cases of this file 1 goes with an open link and 0 with a single close. It says nothing
  // about success: a reply with the wrong sub-code returns 1 with result 36.
  int ret;
  int code;
  BYTE result;
  // Counts tries, not steps: a block that stays silent adds three.
  std::size_t writes;
  int closes;
  int acknowledged = -1;  // a write: the blocks it counts as acknowledged at its answer
};
// googletest finds this by argument-dependent lookup and prints the name instead of dumping the
// bytes of the case.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptedProcedure : public ::testing::Test {
 protected:
  ScriptedProcedure() : protocol(&context) {}
  // The checks common to the procedures of this file. A failing ASSERT here leaves only this
  // helper; the calling test goes on with its own checks.
  void Check(const ScriptCase& c, int ret, const ScriptedPort& port) {
    EXPECT_EQ(ret, c.ret);
    const auto answers = rec.Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, c.code);
    EXPECT_EQ(answers[0].result, c.result);
    EXPECT_EQ(port.written.size(), c.writes);
    EXPECT_EQ(port.closes, c.closes);
    if (c.code == ANS_LINK_ERROR) {
      // A link error also ends the session, so the protocol object must have forgotten its id.
      EXPECT_EQ(protocol.SessionId(), 0u);
    }
  }
  PauseRecorder pauses;
  ConnectionContext context;
  // Declared after the context whose address it is given, so that the context exists first and is
  // destroyed last.
  T_Protocol_DALVConv protocol;
  Recorder rec;
};

// ---------------------------------------------------------------- configuration read

std::vector<Bytes> ReadReplies() {
  // Twelve replies in the order of the requests: index n - 1 answers block n and index 11 answers
  // the clock. The cases below damage single replies by these indices.
  std::vector<Bytes> r;
  for (unsigned n = 1; n <= kBlocks; ++n)
    r.push_back(Frame(CMD_READ_CONFIG, static_cast<BYTE>(n), Filled(kBlockSize, static_cast<BYTE>(n))));
  r.push_back(Frame(CMD_READ_CLOCK, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
  return r;
}

struct ReadCase {
  ScriptCase s;
  std::vector<int> replacedBlocks;  // 1-based
  bool clockRead;
};

class ConfigReadTest : public ScriptedProcedure, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigReadTest, StoresTheBlocksItReceived) {
  const ReadCase& c = GetParam();
  Buffers b;
  ScriptedPort port(c.s.replies);
  Check(c.s, protocol.DoReadConfiguration(port.Request(rec.Callback()), b.pointers, b.clock.data()), port);
  for (unsigned n = 1; n <= kBlocks; ++n) {
    const bool replaced = std::find(c.replacedBlocks.begin(), c.replacedBlocks.end(), n) != c.replacedBlocks.end();
    // Looks at the first and, on the next line, the last byte, so a block copied only in part
    // fails as well. Block 3 reads 3 when replaced and 0xB2 when left alone.
    EXPECT_EQ(b.blocks[n - 1][0], replaced ? n : 0xB0 + n - 1) << "block " << n;
    EXPECT_EQ(b.blocks[n - 1][kBlockSize - 1], replaced ? n : 0xB0 + n - 1) << "block " << n;
  }
  EXPECT_EQ(b.clock[0], c.clockRead ? 1 : 0xCC);
  EXPECT_EQ(b.clock[7], c.clockRead ? 8 : 0xCC);
  // Starting at -1 forces the first frame to be step 0, which is block 1.
  int lastStep = -1;
  for (std::size_t i = 0; i < port.written.size(); ++i) {
    FakeConv::Frame f;
    ASSERT_TRUE(FakeConv::DecodeFrame(port.written[i].data(), port.written[i].size(), f));
    // Steps in order (blocks 1..11, then the clock); a step's tries repeat it.
    const int step = f.command == CMD_READ_CLOCK ? static_cast<int>(kBlocks) : f.subCode - 1;
    EXPECT_TRUE(f.command == CMD_READ_CLOCK ? f.subCode == 1 : f.command == CMD_READ_CONFIG);
    // Allows a repeated try or the next step, but no skipping and no going back. With block 7
    // silent the steps run 0 to 5 and then 6, 6, 6.
    EXPECT_TRUE(step == lastStep || step == lastStep + 1) << "frame " << i;
    lastStep = step;
    EXPECT_TRUE(f.data.empty());
    EXPECT_EQ(f.linkAddress, 1);
    EXPECT_EQ(f.pcAddress, 254);
  }
}

std::vector<ReadCase> ReadCases() {
  std::vector<ReadCase> out;
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  out.push_back({{"all_blocks_and_clock", ReadReplies(), 1, ANS_CONFIG_READ2, 1, 12, 0}, all, true});
  auto r = ReadReplies();
  // Size and command are right and just the echoed sub-code is wrong, so that alone must stop the
  // read. There is no resend: three writes, result 36, blocks 1 and 2 kept, link open.
  r[2] = Frame(CMD_READ_CONFIG, 4, Filled(kBlockSize, 3));
  out.push_back({{"third_reply_echoes_sub_code_4", r, 1, ANS_CONFIG_READ2, 36, 3, 0}, {1, 2}, false});
  r = ReadReplies();
  // 224 bytes instead of 228. A block of the wrong size is skipped without stopping the transfer,
  // and the answer still reports 1, so the result does not show that block 5 is old.
  r[4] = Frame(CMD_READ_CONFIG, 5, Filled(224, 5));
  out.push_back({{"short_block_5_keeps_its_contents", r, 1, ANS_CONFIG_READ2, 1, 12, 0},
                 {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}, true});
  r = ReadReplies();
  r[11] = Frame(CMD_READ_CLOCK, 1, {1, 2, 3, 4});
  out.push_back({{"short_clock_keeps_the_clock", r, 1, ANS_CONFIG_READ2, 1, 12, 0}, all, false});
  r = ReadReplies();
  r[11] = Frame(CMD_READ_CLOCK, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  out.push_back({{"clock_reply_of_another_sub_code", r, 1, ANS_CONFIG_READ2, 36, 12, 0}, all, false});
  r = ReadReplies();
  // Six blocks answered once and three tries for the seventh make 9 writes.
  r.resize(6);  // block 7 never answers: three tries
  out.push_back({{"silent_at_block_7", r, 0, ANS_LINK_ERROR, 6, 9, 1}, {1, 2, 3, 4, 5, 6}, false});
  r = ReadReplies();
  // The error pair arrives on the first request, so nothing is stored and nothing is sent again.
  // The same pair (3, 5) gives 35 in the older-style account requests and 14 here.
  r[0] = StatusFrame(3, 5);
  out.push_back({{"device_error_pair", r, 0, ANS_LINK_ERROR, 14, 1, 1}, {}, false});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Replies, ConfigReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.s.name); });

// ---------------------------------------------------------------- configuration write

std::vector<Bytes> WriteReplies() {
  std::vector<Bytes> r;
  for (unsigned n = 1; n <= kBlocks; ++n) r.push_back(Ok(CMD_WRITE_CONFIG, static_cast<BYTE>(n)));
  return r;
}

class ConfigWriteTest : public ScriptedProcedure, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ConfigWriteTest, SendsEachBlockUntilOneIsNotAcknowledged) {
  const ScriptCase& c = GetParam();
  Buffers b;
  // Kept to check two things: that writing leaves the caller's blocks alone, and that each frame
  // carried the block its sub-code names.
  const auto before = b.blocks;
  ScriptedPort port(c.replies);
  // What an earlier write left there does not count.
  std::atomic<int> acknowledged{99};
  Check(c, protocol.DoWriteConfiguration(port.Request(rec.Callback()), b.pointers, &acknowledged), port);
  EXPECT_EQ(acknowledged.load(), c.acknowledged) << "blocks the device acknowledged";
  EXPECT_EQ(b.blocks, before);
  for (std::size_t i = 0; i < port.written.size(); ++i) {
    FakeConv::Frame f;
    ASSERT_TRUE(FakeConv::DecodeFrame(port.written[i].data(), port.written[i].size(), f));
    EXPECT_EQ(f.command, CMD_WRITE_CONFIG);
    // These bounds must be fatal, because the sub-code minus one is used as an index right after;
    // a 0 would wrap around.
    ASSERT_GE(f.subCode, 1);
    ASSERT_LE(f.subCode, kBlocks);
    EXPECT_EQ(f.data, Bytes(before[f.subCode - 1].begin(), before[f.subCode - 1].end()));
  }
}

std::vector<ScriptCase> WriteCases() {
  std::vector<ScriptCase> out;
  out.push_back({"all_acknowledged", WriteReplies(), 1, ANS_CONFIG_WRITE2, 1, 11, 0, 11});
  // Block n not acknowledged: 15, 16, 17, 19 .. 26 (18 is not in the series).
  const BYTE results[kBlocks] = {15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26};
  static const char* names[kBlocks] = {"block_1_not_ok", "block_2_not_ok", "block_3_not_ok", "block_4_not_ok",
                                       "block_5_not_ok", "block_6_not_ok", "block_7_not_ok", "block_8_not_ok",
                                       "block_9_not_ok", "block_10_not_ok", "block_11_not_ok"};
  // A refusal of block n means n frames written and n - 1 blocks acknowledged, and the link is
  // closed. For n = 4 that is 4 writes, result 19 and a count of 3.
  for (unsigned n = 1; n <= kBlocks; ++n) {
    auto r = WriteReplies();
    r[n - 1] = Frame(CMD_WRITE_CONFIG, static_cast<BYTE>(n), {'N', 'O', 0, 0, 0, 0, 0, 0});
    out.push_back({names[n - 1], r, 0, ANS_CONFIG_WRITE2, results[n - 1], n, 1, static_cast<int>(n) - 1});
  }
  auto r = WriteReplies();
  // Falls back on the refusal number of its own block, 19 for block 4, and not on a general error.
  r[3] = Frame(CMD_WRITE_CONFIG, 4, {'O', 'K', 0, 0});  // fewer than 8 bytes: not acknowledged
  out.push_back({"short_acknowledgement", r, 0, ANS_CONFIG_WRITE2, 19, 4, 1, 3});
  r = WriteReplies();
  // Unlike a refusal, an answer for the wrong block keeps the link open and gives 36. Block 2 is
  // not counted although the reply says OK.
  r[1] = Ok(CMD_WRITE_CONFIG, 3);
  out.push_back({"reply_of_another_sub_code", r, 1, ANS_CONFIG_WRITE2, 36, 2, 0, 1});
  r = WriteReplies();
  r[0] = Ok(CMD_READ_CONFIG, 1);
  // Together with r[0] this makes three wrong replies in a row, one for each try of block 1. The
  // result is 8, where silence gives 6. The good replies behind them are not reached.
  r.insert(r.begin() + 1, {Ok(CMD_READ_CONFIG, 1), Ok(CMD_READ_CONFIG, 1)});
  out.push_back({"replies_of_another_command", r, 0, ANS_LINK_ERROR, 8, 3, 1, 0});
  // Broken off by the link after blocks 1 to 5: the answer names no block,
  // the count says what the device took.
  r = WriteReplies();
  // Five blocks answered once and three tries for the sixth make 8 writes.
  r.resize(5);  // block 6 never answers: three tries
  out.push_back({"silent_at_block_6", r, 0, ANS_LINK_ERROR, 6, 8, 1, 5});
  r = WriteReplies();
  // An error pair ends the write at once, with no second try: 6 writes, against 8 for a silent
  // block 6.
  r[5] = StatusFrame(3, 2);
  out.push_back({"device_error_pair_at_block_6", r, 0, ANS_LINK_ERROR, 11, 6, 1, 5});
  r = WriteReplies();
  // The last block is checked like the others: the OK names block 1, so the transfer ends with 36
  // and a count of 10, not 11.
  r[10] = Ok(CMD_WRITE_CONFIG, 1);
  out.push_back({"block_11_answered_for_block_1", r, 1, ANS_CONFIG_WRITE2, 36, 11, 0, 10});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Replies, ConfigWriteTest, ::testing::ValuesIn(WriteCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- status

struct StatusCase {
  ScriptCase s;
  bool page0New, page1New;
};

class StatusReadTest : public ScriptedProcedure, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusReadTest, StoresThePagesItReceived) {
  const StatusCase& c = GetParam();
  std::array<BYTE, 228> page0, page1;
  // Markers different from the 0x50 and 0x51 of the replies, and from each other, show whether a
  // page was stored and whether it went to the right buffer.
  page0.fill(0xE0);
  page1.fill(0xE1);
  ScriptedPort port(c.s.replies);
  Check(c.s, protocol.DoReadStatus(port.Request(rec.Callback()), page0.data(), page1.data()), port);
  EXPECT_EQ(page0[0], c.page0New ? 0x50 : 0xE0);
  EXPECT_EQ(page0[227], c.page0New ? 0x50 : 0xE0);
  EXPECT_EQ(page1[227], c.page1New ? 0x51 : 0xE1);
}

// The pages are asked for with sub-codes 0 and 1, and each is stored as it arrives, so page 0
// stays new when page 1 falls silent: 1 + 3 tries make 4 writes. A page of 200 bytes is left out
// without changing the result, while a wrong sub-code on the first reply ends the read before page
// 1 is asked for.
INSTANTIATE_TEST_SUITE_P(
    Replies, StatusReadTest,
    ::testing::Values(
        StatusCase{{"both_pages",
                    {Frame(CMD_READ_STATUS, 0, Filled(228, 0x50)), Frame(CMD_READ_STATUS, 1, Filled(228, 0x51))},
                    1, ANS_STATUS2, 1, 2, 0},
                   true, true},
        StatusCase{{"first_reply_echoes_sub_code_1", {Frame(CMD_READ_STATUS, 1, Filled(228, 0x50))}, 1, ANS_STATUS2,
                    36, 1, 0},
                   false, false},
        StatusCase{{"second_page_short",
                    {Frame(CMD_READ_STATUS, 0, Filled(228, 0x50)), Frame(CMD_READ_STATUS, 1, Filled(200, 0x51))},
                    1, ANS_STATUS2, 1, 2, 0},
                   true, false},
        StatusCase{{"second_page_silent", {Frame(CMD_READ_STATUS, 0, Filled(228, 0x50))}, 0, ANS_LINK_ERROR, 6, 4, 1},
                   true, false}),
    [](const auto& info) { return std::string(info.param.s.name); });

// ---------------------------------------------------------------- clock

struct ClockCase {
  ScriptCase s;
  bool set;            // set request (else read)
  bool clockReplaced;  // read: buffer holds 1..8
};

class ClockTest : public ScriptedProcedure, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockTest, AnswersAsTheReplyDeserves) {
  const ClockCase& c = GetParam();
  ScriptedPort port(c.s.replies);
  std::array<BYTE, 8> clock;
  clock.fill(0xCC);
  // The time starts at index 3, after three zero bytes: 0x10, 0x27 is 0x2710 = 10000 ms, low byte
  // first, followed by minute 5, hour 6, day 7, month 8 and year 26.
  const BYTE request[12] = {0, 0, 0, 0x10, 0x27, 5, 6, 7, 8, 26, 0, 0};
  const int ret = c.set ? protocol.DoSetDeviceClock(port.Request(rec.Callback()), request)
                        : protocol.DoReadDeviceClock(port.Request(rec.Callback()), clock.data());
  Check(c.s, ret, port);
  if (!c.set) {
    EXPECT_EQ(clock, (c.clockReplaced ? std::array<BYTE, 8>{1, 2, 3, 4, 5, 6, 7, 8} : std::array<BYTE, 8>{
                                                                                         0xCC, 0xCC, 0xCC, 0xCC,
                                                                                         0xCC, 0xCC, 0xCC, 0xCC}));
  }
  ASSERT_FALSE(port.written.empty());
  FakeConv::Frame f;
  ASSERT_TRUE(FakeConv::DecodeFrame(port.written[0].data(), port.written[0].size(), f));
  EXPECT_EQ(f.command, c.set ? CMD_SET_CLOCK : CMD_READ_CLOCK);
  // The two clock requests differ here: setting goes out with sub-code 0, reading with 1. A reply
  // that echoes the other value gives 36.
  EXPECT_EQ(f.subCode, c.set ? 0 : 1);
  EXPECT_EQ(f.data, c.set ? Bytes(request, request + 12) : Bytes{});
}

// Result 12 does not tell what became of the link. A full-length "NO" to a set closes it, while a
// short reply keeps it open, for a read as for a set; the return value makes the difference. A
// reply longer than 8 bytes is accepted and cut to the size of the caller's buffer.
INSTANTIATE_TEST_SUITE_P(
    Replies, ClockTest,
    ::testing::Values(
        ClockCase{{"read_twelve_bytes_stores_eight", {Frame(CMD_READ_CLOCK, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
                   1, ANS_CLOCK_READ, 1, 1, 0},
                  false, true},
        ClockCase{{"read_four_bytes_is_not_ok", {Frame(CMD_READ_CLOCK, 1, {1, 2, 3, 4})}, 1, ANS_CLOCK_READ, 12, 1, 0},
                  false, false},
        ClockCase{{"read_other_sub_code", {Frame(CMD_READ_CLOCK, 0, {1, 2, 3, 4, 5, 6, 7, 8})}, 1, ANS_CLOCK_READ, 36,
                   1, 0},
                  false, false},
        ClockCase{{"read_silent", {}, 0, ANS_LINK_ERROR, 6, 3, 1}, false, false},
        ClockCase{{"set_ok", {Ok(CMD_SET_CLOCK, 0)}, 1, ANS_CLOCK_SET, 1, 1, 0}, true, false},
        ClockCase{{"set_not_ok_drops_the_link", {Frame(CMD_SET_CLOCK, 0, {'N', 'O', 0, 0, 0, 0, 0, 0})}, 0,
                   ANS_CLOCK_SET, 12, 1, 1},
                  true, false},
        ClockCase{{"set_short_keeps_the_link", {Frame(CMD_SET_CLOCK, 0, {'O', 'K', 0, 0})}, 1, ANS_CLOCK_SET, 12, 1, 0},
                  true, false},
        ClockCase{{"set_other_sub_code", {Ok(CMD_SET_CLOCK, 1)}, 1, ANS_CLOCK_SET, 36, 1, 0}, true, false}),
    [](const auto& info) { return std::string(info.param.s.name); });

// ---------------------------------------------------------------- against the fake converter

using ConfigOnFake = DirectFake;

TEST_F(ConfigOnFake, WrittenConfigurationReadsBackWithTheClock) {
  Buffers out;
  ASSERT_EQ(protocol.DoWriteConfiguration(Rq(), out.pointers), 1);
  EXPECT_EQ(State().BlocksWritten(), 11);
  // The fake numbers its blocks from 0, the protocol from 1. One byte from the middle of each
  // block shows that it landed in its own place; the full comparison follows after the read.
  for (unsigned n = 0; n < kBlocks; ++n) EXPECT_EQ(State().GetBlock(n)[5], 0xB0 + n);

  State().SetClock({0x10, 0x27, 5, 6, 7, 8, 26});
  Buffers in;
  // The constructor fills in and out with the same markers, so without this the comparison below
  // would pass even if nothing had been read.
  for (auto& blk : in.blocks) blk.fill(0);
  ASSERT_EQ(protocol.DoReadConfiguration(Rq(), in.pointers, in.clock.data()), 1);
  EXPECT_EQ(in.blocks, out.blocks);
  const DeviceTime t = FromBytes<DeviceTime>(in.clock.data());
  EXPECT_EQ(t.milliseconds, 10000);
  // The milliseconds field holds the seconds as well: 10000 ms are 10 s.
  EXPECT_EQ(t.Seconds(), 10u);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.year, 26);
  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].code, ANS_CONFIG_WRITE2);
  EXPECT_EQ(answers[1].code, ANS_CONFIG_READ2);
  EXPECT_EQ(answers[1].result, 1);
}

TEST_F(ConfigOnFake, FaultsOfTheDeviceEndTheTransferAsTheyShould) {
  Buffers b;
  // A renewal and a damaged reply cost nothing but a resend.
  device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_CLOCK), FakeConv::Fault::Renew());
  // Both faults hit the same transfer: the damaged reply among the blocks and the renewal at the
  // clock, its last step.
  device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_CONFIG), FakeConv::Fault::Of(FakeConv::FaultKind::BadCrc));
  EXPECT_EQ(protocol.DoReadConfiguration(Rq(), b.pointers, b.clock.data()), 1);
  EXPECT_EQ(OnlyAnswer().result, 1);
  // OnlyAnswer expects a single answer, so the one of the read has to go before the write is
  // checked.
  rec.answers.clear();
  device.AddFault(FakeConv::RequestMatch::Command(CMD_WRITE_CONFIG), FakeConv::Fault::Of(FakeConv::FaultKind::WrongSubCode));
  EXPECT_EQ(protocol.DoWriteConfiguration(Rq(), b.pointers), 1);
  // The device did its part and just the echo is wrong, yet the tool cannot count the block as
  // written and stops with 36.
  EXPECT_EQ(OnlyAnswer().result, 36);
  EXPECT_EQ(State().BlocksWritten(), 1);  // the device took block 1; the tool stopped there
}

TEST_F(ConfigOnFake, StatusPagesFollowTheDeviceState) {
  State().SetCommissioningDate(1, 2, 25);
  State().Set61850Mode(0x60);
  State().SetEthernetAccess(1);
  State().SetRemoteDisabled(0x05, 0x02);
  // Zeroed first, so the nonzero values checked below must come from the device.
  std::array<BYTE, 228> p0{}, p1{};
  ASSERT_EQ(protocol.DoReadStatus(Rq(), p0.data(), p1.data()), 1);
  EXPECT_EQ(OnlyAnswer().result, 1);
  EXPECT_EQ(p0[59], 1);
  EXPECT_EQ(p0[60], 2);
  EXPECT_EQ(p0[61], 25);
  EXPECT_EQ(p0[85], 0x60);
  // The two arguments of SetRemoteDisabled land in neighbouring bytes, the first at 100 and the
  // second at 101.
  EXPECT_EQ(p0[100], 0x05);
  EXPECT_EQ(p0[101], 0x02);
  EXPECT_EQ(p0[133], 1);
  EXPECT_EQ(p1, State().StatusPage(1));
}

TEST_F(ConfigOnFake, ClockSetIsReadBack) {
  // A time near the upper limits: 0x98, 0x3A is 0x3A98 = 15000 ms, then 23:59 on 31 December of
  // year 26. Exchanged fields would show, since the values all differ.
  const BYTE request[12] = {0, 0, 0, 0x98, 0x3A, 59, 23, 31, 12, 26, 0, 0};
  ASSERT_EQ(protocol.DoSetDeviceClock(Rq(), request), 1);
  std::array<BYTE, 8> clock{};
  ASSERT_EQ(protocol.DoReadDeviceClock(Rq(), clock.data()), 1);
  // The set request carries the time at bytes 3 to 9 and the read returns it from byte 0. Seven
  // bytes are compared; the eighth has no counterpart in the time that was set.
  EXPECT_EQ(Bytes(clock.begin(), clock.begin() + 7), Bytes(request + 3, request + 10));
  const auto a = rec.Answers();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].code, ANS_CLOCK_SET);
  EXPECT_EQ(a[1].code, ANS_CLOCK_READ);
  EXPECT_EQ(a[1].result, 1);
}

}  // namespace
