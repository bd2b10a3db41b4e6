// Journal reads from a fake converter whose replies fail: a stop asked while
// they fail ends the read with the records so far (none: the earlier journal
// stays), after no more than the exchange under way; session renewals in a
// row keep the session of the last.
#include <gtest/gtest.h>

#include "device_requests_support.h"
#include "fake_journals.h"

using namespace ProtocolTest;
using FakeConv::Fault;
using FakeConv::FaultKind;
using FakeConv::Journal;
using FakeConv::RequestMatch;

namespace {

constexpr unsigned kPerBlock = 10;
constexpr BYTE kDirection = 4;
const ReadTime kEarlierReadTime{1, 2, 3, 4, 5, 6};

class JournalOnAFake : public DirectFake {
 protected:
  void SetUp() override {
    DirectFake::SetUp();
    device.Journals().FillJournal(Journal::Operational, 200);
    device.Journals().FillRemoteJournal(kDirection, Journal::Operational, 200);
    device.Journals().SetRecordsPerBlock(kPerBlock);
    std::fill(table.begin(), table.end(), BYTE{0xEE});  // an earlier read
    progress.SetCount(77);
  }
  int Run(bool remote) {
    const T_Protocol_DALVConv::JournalTarget target{table.data(), &readTime, &progress, &stop};
    return remote ? protocol.DoRemoteReadJournal(Rq(), T_Protocol_DALVConv::REMOTE_OPERATIONAL_JOURNAL, target,
                                                 kDirection)
                  : protocol.DoReadJournal(Rq(), T_Protocol_DALVConv::OPERATIONAL_JOURNAL, target);
  }
  // The first n records the device holds (the remote device's own for a remote read).
  std::vector<BYTE> DeviceRecords(bool remote, unsigned n) {
    std::vector<BYTE> out;
    for (unsigned i = 0; i < n; ++i) {
      Bytes r = FakeConv::MakeRecord(Journal::Operational, i);
      if (remote) r[2] = static_cast<BYTE>(0x10 + kDirection);  // what the fake marks a remote record with
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }
  std::vector<BYTE> TablePrefix(std::size_t n) const { return {table.begin(), table.begin() + static_cast<long>(n)}; }

  std::vector<BYTE> table = std::vector<BYTE>(JOURNAL_BUFFER_SIZE);
  ReadTime readTime = kEarlierReadTime;
  JournalProgress progress;
  std::atomic<int> stop{0};
};

struct StopRow {
  const char* name;
  bool remote;
  RequestMatch match;
  Fault fault;
  int stopAt;  // the request (its sub-code) whose arrival asks for the stop; -1: during the first pause
  unsigned recordsKept;
  std::vector<unsigned> pauses;
  int framesAfterStop;  // requests the device still receives once the stop was asked
};
void PrintTo(const StopRow& r, std::ostream* os) { *os << r.name; }

class StopWhileRepliesFail : public JournalOnAFake, public ::testing::WithParamInterface<StopRow> {};

TEST_P(StopWhileRepliesFail, EndsTheReadWithTheRecordsSoFar) {
  const StopRow& row = GetParam();
  device.AddFault(row.match, row.fault);
  int framesAfterStop = 0;
  device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
    if (stop) ++framesAfterStop;
    if (row.stopAt >= 0 && f.frame.subCode == row.stopAt) stop = 1;
  });
  // The pauses take no time; a stop pressed during one is seen when it ends.
  std::vector<unsigned> pausesTaken;
  Lib_Platform::ScopedSleepHook pauseHook([&](unsigned ms) {
    pausesTaken.push_back(ms);
    if (row.stopAt < 0) stop = 1;
  });

  EXPECT_EQ(Run(row.remote), 1) << "the link stays usable";
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, row.remote ? ANS_REMOTE_EVENTS_OPERATIONAL : ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(a.result, ToByte(Res::RES_NO_ANSWER));
  EXPECT_EQ(port.closes, 0);
  EXPECT_EQ(pausesTaken, row.pauses);
  EXPECT_EQ(framesAfterStop, row.framesAfterStop);
  EXPECT_EQ(progress.Read().progress, row.recordsKept);
  if (row.recordsKept == 0) {
    // Nothing came: the earlier read's journal, count and read time stay.
    EXPECT_EQ(progress.Read().count, 77);
    EXPECT_EQ(table, std::vector<BYTE>(table.size(), 0xEE));
    EXPECT_EQ(std::memcmp(&readTime, &kEarlierReadTime, sizeof readTime), 0);
    return;
  }
  // The records received before the stop are the journal now.
  EXPECT_EQ(progress.Read().count, static_cast<std::int16_t>(row.recordsKept));
  EXPECT_EQ(TablePrefix(row.recordsKept * EVENT_RECORD_SIZE), DeviceRecords(row.remote, row.recordsKept));
  EXPECT_EQ(table[row.recordsKept * EVENT_RECORD_SIZE], 0);
}

const Fault kSilence = Fault::Of(FaultKind::Silence, -1);
const Fault kBadCrc = Fault::Of(FaultKind::BadCrc, -1);

INSTANTIATE_TEST_SUITE_P(
    Faults, StopWhileRepliesFail,
    ::testing::Values(
        // Seen right after the failed reply: no pause, no resend.
        StopRow{"silent_from_block_9", false, RequestMatch::Blocks(0x18, 9), kSilence, 9, 80, {}, 0},
        // Seen after the pause, before the resend.
        StopRow{"silent_from_block_9_stop_in_the_pause", false, RequestMatch::Blocks(0x18, 9), kSilence, -1, 80,
                {1500}, 0},
        StopRow{"bad_crc_from_block_3", false, RequestMatch::Blocks(0x18, 3), kBadCrc, 3, 20, {}, 0},
        // Header replies that fail: nothing received, the earlier read time stays.
        StopRow{"bad_crc_on_every_reply", false, RequestMatch::Command(0x18), kBadCrc, 0, 0, {}, 0},
        // The header goes once more with the renewed session, and its reply is '*' again.
        StopRow{"renewal_to_the_header", false, RequestMatch::Command(0x18), Fault::Renew(-1), 0, 0, {}, 1},
        // The older engine resends before its pause.
        StopRow{"silent_header_stop_in_the_pause", false, RequestMatch::Command(0x18), kSilence, -1, 0, {1500}, 0},
        // The remote read's engine: a stop asked before the failed try's
        // pause ends it without one; asked during it, it ends the pause.
        StopRow{"remote_silent_from_block_9", true, RequestMatch::Blocks(0x8E, 9), kSilence, 9, 80, {}, 0},
        StopRow{"remote_bad_crc_on_every_reply", true, RequestMatch::Command(0x8E), kBadCrc, 0, 0, {}, 0},
        StopRow{"remote_silent_from_block_9_stop_in_the_pause", true, RequestMatch::Blocks(0x8E, 9), kSilence, -1,
                80, {500}, 0}),
    [](const ::testing::TestParamInfo<StopRow>& info) { return std::string(info.param.name); });

TEST_F(JournalOnAFake, WithoutAStopFailingRepliesStillEndInATimeOut) {
  device.AddFault(RequestMatch::Blocks(0x18, 9), kSilence);
  EXPECT_EQ(Run(false), 0);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_TIMEOUT));
  EXPECT_EQ(pauses.Pauses(), (std::vector<unsigned>{1500, 1500, 1500}));
  EXPECT_EQ(port.closes, 1);
  EXPECT_EQ(progress.Read().count, 77);
  EXPECT_EQ(table[0], 0xEE);
}

TEST_F(JournalOnAFake, TheResendAfterTheFourthRenewalGoesInItsSession) {
  // Block 2 is answered '*' four times: the fourth counts as a failed reply,
  // and the request sent after its pause must carry the session it opened,
  // else the device refuses it and block 2's records are lost.
  device.Journals().FillJournal(Journal::Operational, 30);
  device.AddFault(RequestMatch::Blocks(0x18, 2), Fault::Renew(4));
  EXPECT_EQ(Run(false), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(Res::RES_OK));
  EXPECT_EQ(pauses.Pauses(), (std::vector<unsigned>{1500}));
  EXPECT_EQ(progress.Read().count, 30);
  EXPECT_EQ(TablePrefix(30 * EVENT_RECORD_SIZE), DeviceRecords(false, 30));

  const auto frames = Received();
  ASSERT_EQ(frames.size(), 1u + 1 + 5 + 2);  // header, block 1, block 2 five times, block 3, the end mark
  EXPECT_EQ(frames[6].subCode, 2);
  EXPECT_EQ(frames[6].sessionId, device.CurrentSession().sessionId);
}

}  // namespace
