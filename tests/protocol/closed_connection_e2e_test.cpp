// A device that closes the connection while a request of it runs, in place
// of a reply, in the middle of one or right after one (over TCP), or hangs
// its serial line up (a pseudo-terminal): end to end against the fake
// converter. Whatever the request (the journals and the access archive, the
// counters, a loop test, the status and configuration reads, a remote
// journal), it ends at the failed transfer: answered once as failed, in the
// close's words, the link down, and not one retry pause or further try after
// the close, since nothing asked again over a closed line can be answered.
// A reply the close cut off is told as the close, never as a damaged reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "device_requests_support.h"
#include "fake_journals.h"

using namespace ProtocolTest;
using FakeConv::Fault;
using FakeConv::FaultKind;
using FakeConv::Journal;
using FakeConv::RequestMatch;

namespace {

constexpr BYTE kDirection = 4;

enum class Read {
  Technological,
  Command,
  Operational,
  AccessArchive,
  Counters,
  LoopTest,
  Status,
  Configuration,
  RemoteTechnological,
};

// When the device closes the connection, beside the reply to the request it
// closes at; or in the middle of the reply to that request asked again after
// the device renewed its session (the request's first reply, a '*').
enum class Closes { InPlaceOfTheReply, AfterTheReply, InTheMiddleOfTheReply, InTheMiddleOfTheReplyAfterARenewal };

struct ClosedRow {
  const char* name;
  Read read;
  RequestMatch closesAt;  // the request at which the device closes the connection
  Closes when;
  int code;
  BYTE result;
  unsigned unsent = 0;  // a reply cut off in its middle: its bytes not sent
};
void PrintTo(const ClosedRow& r, std::ostream* os) { *os << r.name; }

// Logged in to the fake over TCP or over a pseudo-terminal, its journals
// filled; pauses recorded. A row of `Row` and the line are the parameter.
template <class Row>
class ReadsOfADevice : public ::testing::TestWithParam<std::tuple<Row, Line>>, protected LineToFake {
 protected:
  ReadsOfADevice() : LineToFake(9) {}
  void SetUp() override {
    for (Journal j : {Journal::Operational, Journal::Command, Journal::Technological, Journal::Access})
      device.Journals().FillJournal(j, 60);
    device.Journals().FillRemoteJournal(kDirection, Journal::Technological, 60);
    device.Journals().SetRecordsPerBlock(5);
    LogIn(std::get<Line>(this->GetParam()));
  }
  void TearDown() override { Leave(); }

  int Send(Read read) {
    switch (read) {
      case Read::Technological:
        return P().ReadTechnologicalEvents(Events(), &readTime, &progress, &stop, rec.Callback());
      case Read::Command: return P().ReadCommandEvents(Events(), &readTime, &progress, &stop, rec.Callback());
      case Read::Operational: return P().ReadOperationalEvents(Events(), &readTime, &progress, &stop, rec.Callback());
      case Read::AccessArchive:
        return P().ReadAccessArchive(reinterpret_cast<AccessRecord*>(table.data()), &readTime, &progress, &stop,
                                     rec.Callback());
      case Read::Counters: return P().ReadCommandCounters(counters.data(), page3.data(), rec.Callback());
      case Read::LoopTest: return P().StartLoopTest(&loopCode, page3.data(), rec.Callback());
      case Read::Status: return P().ReadStatus(page0.data(), page1.data(), rec.Callback());
      case Read::Configuration: {
        T_Protocol_DALVConv::ConfigBlocks pointers{};
        for (std::size_t i = 0; i < blocks.size(); ++i) pointers[i] = blocks[i].data();
        return P().ReadConfiguration(pointers, clock.data(), rec.Callback());
      }
      case Read::RemoteTechnological:
        return P().RemoteReadTechnologicalEvents(Events(), &readTime, &progress, &stop, &direction, rec.Callback());
    }
    return 0;
  }

  EventRecord* Events() { return reinterpret_cast<EventRecord*>(table.data()); }

  // Room for a journal or the access archive.
  std::vector<BYTE> table = std::vector<BYTE>(std::max(JOURNAL_BUFFER_SIZE, ARCHIVE_BUFFER_SIZE));
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};
  std::array<BYTE, 448> counters{};
  std::array<BYTE, 220> page3{};
  BYTE loopCode = 5;
  std::array<BYTE, 228> page0{}, page1{};
  std::array<std::array<BYTE, 228>, 11> blocks{};
  std::array<BYTE, 8> clock{};
  BYTE direction = kDirection;

  ShortSleep sleep;
  Recorder rec;
};

using ClosingDevice = ReadsOfADevice<ClosedRow>;

TEST_P(ClosingDevice, TheRequestEndsAtTheFailedReadWithoutAPauseOrAnotherTry) {
  const ClosedRow& row = std::get<ClosedRow>(GetParam());
  // A renewal first: the close comes with the reply to the request asked again.
  const int renewals = row.when == Closes::InTheMiddleOfTheReplyAfterARenewal ? 1 : 0;
  if (renewals > 0) device.AddFault(row.closesAt, Fault::Renew());
  if (row.when == Closes::InPlaceOfTheReply) device.AddFault(row.closesAt, Fault::Of(FaultKind::Silence));
  if (row.unsent > 0) device.AddFault(row.closesAt, Fault::Short(row.unsent).AfterSkipping(renewals));
  device.AddFault(row.closesAt, Fault::Of(FaultKind::CloseLink).AfterSkipping(renewals));
  // The pauses asked before the device got the request it closes the
  // connection at (the loop test's pause after its start, say).
  std::atomic<long> pausesBefore{-1};
  device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
    const bool closing = f.frame.command == row.closesAt.command && f.frame.subCode >= row.closesAt.minSubCode;
    if (closing && pausesBefore.load() < 0) pausesBefore = static_cast<long>(sleep.Asked().size());
  });

  ASSERT_EQ(Send(row.read), 1);
  context.connection->WaitIdle();
  const auto answers = rec.Answers();
  device.SetObserver({});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, row.code);
  EXPECT_EQ(answers[0].result, row.result);
  EXPECT_EQ(context.connection->IsConnected(), 0);
  ASSERT_GE(pausesBefore.load(), 0) << "the device never got the request it closes at";
  const std::vector<unsigned> asked = sleep.Asked();
  const auto before = static_cast<std::size_t>(pausesBefore.load());
  EXPECT_EQ(asked.size(), before) << "pauses after the close, the first of "
                                  << (asked.size() > before ? asked[before] : 0u) << " ms";
  if (renewals > 0) {
    std::vector<DWORD> sessions;
    for (const auto& f : device.Log())
      if (f.frame.command == row.closesAt.command && f.frame.subCode == row.closesAt.minSubCode)
        sessions.push_back(f.frame.sessionId);
    ASSERT_EQ(sessions.size(), 2u) << "renewed, then asked again";
    EXPECT_NE(sessions[1], sessions[0]) << "in the new session";
  }
}

constexpr BYTE kTxRx = ToByte(Res::RES_TXRX_ERROR);
constexpr BYTE kNoAnswer = ToByte(Res2::RES_NO_ANSWER);

// The length of a status page's reply and of a counter page's.
constexpr unsigned kStatusPageReply = Lib_Aux::FRAME_OVERHEAD + STATUS_PAGE_SIZE;
constexpr unsigned kCounterPageReply = Lib_Aux::FRAME_OVERHEAD + COUNTER_PAGE_SIZE;

const ClosedRow kClosedRows[] = {
    ClosedRow{"technological_journal_after_block_5", Read::Technological,
              RequestMatch::Blocks(CMD_READ_EVENTS_TECHNOLOGICAL, 5), Closes::AfterTheReply, ANS_EVENTS_TECHNOLOGICAL,
              kTxRx},
    ClosedRow{"command_journal_after_block_5", Read::Command, RequestMatch::Blocks(CMD_READ_EVENTS_COMMAND, 5),
              Closes::AfterTheReply, ANS_EVENTS_COMMAND, kTxRx},
    ClosedRow{"operational_journal_at_its_header", Read::Operational,
              RequestMatch::Command(CMD_READ_EVENTS_OPERATIONAL), Closes::InPlaceOfTheReply, ANS_EVENTS_OPERATIONAL,
              kTxRx},
    ClosedRow{"access_archive_at_block_3", Read::AccessArchive, RequestMatch::Blocks(CMD_READ_ACCESS_ARCHIVE, 3),
              Closes::InPlaceOfTheReply, ANS_ACCESS_ARCHIVE, kTxRx},
    ClosedRow{"counters_at_page_2", Read::Counters, RequestMatch::Blocks(CMD_READ_COUNTERS, 2),
              Closes::InPlaceOfTheReply, ANS_COUNTERS_READ, kTxRx},
    ClosedRow{"loop_test_at_its_results", Read::LoopTest, RequestMatch::Command(CMD_READ_COUNTERS),
              Closes::InPlaceOfTheReply, ANS_LOOP_TEST, kTxRx},
    ClosedRow{"status_at_page_1", Read::Status, RequestMatch::Blocks(CMD_READ_STATUS, 1), Closes::InPlaceOfTheReply,
              ANS_LINK_ERROR, kNoAnswer},
    ClosedRow{"configuration_after_block_4", Read::Configuration, RequestMatch::Blocks(CMD_READ_CONFIG, 4),
              Closes::AfterTheReply, ANS_LINK_ERROR, kNoAnswer},
    ClosedRow{"remote_technological_journal_after_block_2", Read::RemoteTechnological,
              RequestMatch::Blocks(CMD_REMOTE_READ_EVENTS_TECHNOLOGICAL, 2), Closes::AfterTheReply, ANS_LINK_ERROR,
              kNoAnswer},
    // The close cuts a reply off: in its settings or in its header (a USB
    // adapter pulled out in the middle of a reply, say).
    ClosedRow{"configuration_in_the_middle_of_block_4", Read::Configuration, RequestMatch::Blocks(CMD_READ_CONFIG, 4),
              Closes::InTheMiddleOfTheReply, ANS_LINK_ERROR, kNoAnswer, 100},
    ClosedRow{"status_in_the_header_of_page_1", Read::Status, RequestMatch::Blocks(CMD_READ_STATUS, 1),
              Closes::InTheMiddleOfTheReply, ANS_LINK_ERROR, kNoAnswer, kStatusPageReply - 2},
    ClosedRow{"remote_technological_journal_in_the_middle_of_block_2", Read::RemoteTechnological,
              RequestMatch::Blocks(CMD_REMOTE_READ_EVENTS_TECHNOLOGICAL, 2), Closes::InTheMiddleOfTheReply,
              ANS_LINK_ERROR, kNoAnswer, 10},
    ClosedRow{"counters_in_the_middle_of_page_2", Read::Counters, RequestMatch::Blocks(CMD_READ_COUNTERS, 2),
              Closes::InTheMiddleOfTheReply, ANS_COUNTERS_READ, kTxRx, 100},
    ClosedRow{"counters_in_the_header_of_page_2", Read::Counters, RequestMatch::Blocks(CMD_READ_COUNTERS, 2),
              Closes::InTheMiddleOfTheReply, ANS_COUNTERS_READ, kTxRx, kCounterPageReply - 3},
    ClosedRow{"technological_journal_in_the_middle_of_block_3", Read::Technological,
              RequestMatch::Blocks(CMD_READ_EVENTS_TECHNOLOGICAL, 3), Closes::InTheMiddleOfTheReply,
              ANS_EVENTS_TECHNOLOGICAL, kTxRx, 10},
    // The device renews its session at the request, and the close cuts off
    // the reply to the request asked again in the new session: each engine's
    // own way through a renewal.
    ClosedRow{"status_after_a_renewal_at_page_1", Read::Status, RequestMatch::Blocks(CMD_READ_STATUS, 1),
              Closes::InTheMiddleOfTheReplyAfterARenewal, ANS_LINK_ERROR, kNoAnswer, 100},
    ClosedRow{"counters_after_a_renewal_at_page_2", Read::Counters, RequestMatch::Blocks(CMD_READ_COUNTERS, 2),
              Closes::InTheMiddleOfTheReplyAfterARenewal, ANS_COUNTERS_READ, kTxRx, 100},
    ClosedRow{"technological_journal_after_a_renewal_at_block_3", Read::Technological,
              RequestMatch::Blocks(CMD_READ_EVENTS_TECHNOLOGICAL, 3), Closes::InTheMiddleOfTheReplyAfterARenewal,
              ANS_EVENTS_TECHNOLOGICAL, kTxRx, 10}};

INSTANTIATE_TEST_SUITE_P(Reads, ClosingDevice,
                         testing::Combine(testing::ValuesIn(kClosedRows), testing::Values(Line::Tcp, Line::Serial)),
                         [](const testing::TestParamInfo<std::tuple<ClosedRow, Line>>& info) {
                           return std::string(std::get<ClosedRow>(info.param).name) +
                                  (std::get<Line>(info.param) == Line::Tcp ? "_over_tcp" : "_over_a_serial_line");
                         });

// ---------------------------------------------------------------- garbled, then closed

// A device that garbles the header of every reply to a request (its start
// byte, or its two lengths that disagree), and closes the connection after
// the last reply the request takes in: three, whatever the engine.
struct GarbledRow {
  const char* name;
  Read read;
  RequestMatch garbledAt;
  FaultKind garbling;
  int code;
  BYTE result;
};
void PrintTo(const GarbledRow& r, std::ostream* os) { *os << r.name; }

constexpr int kRepliesTakenIn = 3;

using GarblingDevice = ReadsOfADevice<GarbledRow>;

// The replies came, but failed their checks: the request ends told as
// damaged replies, as it does for a device that stays, never in the close's
// words (the close came after them); the link is down.
TEST_P(GarblingDevice, TheRequestEndsAtItsDamagedRepliesNotAtTheClose) {
  const GarbledRow& row = std::get<GarbledRow>(GetParam());
  device.AddFault(row.garbledAt, Fault::Of(row.garbling, -1));
  device.AddFault(row.garbledAt, Fault::Of(FaultKind::CloseLink).AfterSkipping(kRepliesTakenIn - 1));

  ASSERT_EQ(Send(row.read), 1);
  context.connection->WaitIdle();
  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, row.code);
  EXPECT_EQ(answers[0].result, row.result);
  EXPECT_EQ(context.connection->IsConnected(), 0);
}

constexpr BYTE kDamaged = ToByte(Res2::RES_DAMAGED_REPLY);
constexpr BYTE kFrameError = ToByte(Res::RES_FRAME_ERROR);

const GarbledRow kGarbledRows[] = {
    GarbledRow{"status_page_1_bad_start_byte", Read::Status, RequestMatch::Blocks(CMD_READ_STATUS, 1),
               FaultKind::BadStart, ANS_LINK_ERROR, kDamaged},
    GarbledRow{"status_page_1_lengths_that_disagree", Read::Status, RequestMatch::Blocks(CMD_READ_STATUS, 1),
               FaultKind::LengthsDisagree, ANS_LINK_ERROR, kDamaged},
    GarbledRow{"counters_page_2_bad_start_byte", Read::Counters, RequestMatch::Blocks(CMD_READ_COUNTERS, 2),
               FaultKind::BadStart, ANS_COUNTERS_READ, kFrameError},
    GarbledRow{"technological_journal_block_3_lengths_that_disagree", Read::Technological,
               RequestMatch::Blocks(CMD_READ_EVENTS_TECHNOLOGICAL, 3), FaultKind::LengthsDisagree,
               ANS_EVENTS_TECHNOLOGICAL, kFrameError}};

INSTANTIATE_TEST_SUITE_P(Reads, GarblingDevice,
                         testing::Combine(testing::ValuesIn(kGarbledRows), testing::Values(Line::Tcp, Line::Serial)),
                         [](const testing::TestParamInfo<std::tuple<GarbledRow, Line>>& info) {
                           return std::string(std::get<GarbledRow>(info.param).name) +
                                  (std::get<Line>(info.param) == Line::Tcp ? "_over_tcp" : "_over_a_serial_line");
                         });

}  // namespace
