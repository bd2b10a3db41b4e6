// A second read of a journal the document already holds, against the fake
// converter, for the three event journals and the access archive: failed at
// its header or at a block, or stopped before its first record came, it
// leaves the document's journal exactly as it was (records, count, read
// flag, read time, origin, modified mark, report shown); stopped after some
// records, it keeps those. A read beside another document brings its read
// time into its own document alone.
#include "access_archive_dlg.h"
#include "events_dlg.h"
#include "journal_test_support.h"

#include <memory>
#include <tuple>

namespace {

using OpsTest::SecondRead;

struct Kind {
  const OpsTest::JournalPlace* place;
  FakeConv::Journal journal;
  BYTE command;
  int button;    // the read button of its dialog
  bool archive;  // the access archive dialog, else the events dialog
  const OpsTest::TimeShown* time;
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.place->name; }

const Kind kKinds[] = {
    {&OpsTest::kOperationalPlace, FakeConv::Journal::Operational, CMD_READ_EVENTS_OPERATIONAL, 1018, false,
     &OpsTest::kOperationalTime},
    {&OpsTest::kCommandPlace, FakeConv::Journal::Command, CMD_READ_EVENTS_COMMAND, 1023, false,
     &OpsTest::kCommandTime},
    {&OpsTest::kTechnologicalPlace, FakeConv::Journal::Technological, CMD_READ_EVENTS_TECHNOLOGICAL, 1024, false,
     &OpsTest::kTechnologicalTime},
    {&OpsTest::kArchivePlace, FakeConv::Journal::Access, CMD_READ_ACCESS_ARCHIVE, 1995, true,
     &OpsTest::kAccessArchiveTime},
};

// The dialog that reads `kind`.
std::unique_ptr<CDialog> ReadingDialog(const Kind& kind) {
  if (kind.archive) return std::make_unique<CEventsAccLog>();
  return std::make_unique<CEvents>();
}
UINT ReadingDialogId(const Kind& kind) { return kind.archive ? UINT(CEventsAccLog::IDD) : UINT(CEvents::IDD); }
constexpr int kEventsStop = 1642, kArchiveStop = 1994;

class SecondJournalRead : public JournalTest::DeviceFixture,
                          public testing::WithParamInterface<std::tuple<Kind, SecondRead>> {
 protected:
  // Block requests of `command` the device received.
  int BlockRequests(BYTE command) const {
    int n = 0;
    for (const FakeConv::ReceivedFrame& f : m_device.device.Log())
      if (f.frame.command == command && f.frame.subCode >= 1) ++n;
    return n;
  }
};

TEST_P(SecondJournalRead, LeavesTheJournalAsItWasUnlessRecordsCame) {
  const Kind& kind = std::get<0>(GetParam());
  const SecondRead way = std::get<1>(GetParam());
  const OpsTest::JournalPlace& place = *kind.place;
  Journals().FillJournal(kind.journal, 30);
  Journals().SetRecordsPerBlock(OpsTest::kSecondReadRecordsPerBlock);
  JournalTest::ReplyGate gate;
  using FakeConv::Fault;
  using FakeConv::RequestMatch;
  switch (way) {
    case SecondRead::StoppedBeforeTheFirstRecord:
      m_device.device.AddFault(RequestMatch::Blocks(kind.command), Fault::Of(FakeConv::FaultKind::Silence, -1));
      break;
    case SecondRead::FailedAtTheHeader:
      m_device.device.AddFault(RequestMatch::Command(kind.command), Fault::StatusPair(3, 5));
      break;
    case SecondRead::FailedAtABlock:
      m_device.device.AddFault(RequestMatch::Blocks(kind.command, 3), Fault::StatusPair(1, 4));
      break;
    case SecondRead::StoppedAfterSomeRecords:
      m_device.device.AddFault(RequestMatch::Command(kind.command), gate.Fault(kind.command, 3));
      break;
  }
  const OpsTest::HeldJournal before = OpsTest::HoldEarlierJournal(*m_doc, place);

  std::unique_ptr<CDialog> dlg = ReadingDialog(kind);
  Run(*dlg, ReadingDialogId(kind), [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kind.button));
    if (way == SecondRead::StoppedBeforeTheFirstRecord || way == SecondRead::StoppedAfterSomeRecords) {
      // Waiting for block 1 (which never comes), or for block 3 (held).
      ASSERT_TRUE(Lib_Test::PumpUntil(
          [&] {
            return way == SecondRead::StoppedAfterSomeRecords ? gate.Reached() : BlockRequests(kind.command) > 0;
          },
          JournalTest::kLongWaitMs));
      ASSERT_TRUE(d.Click(kind.archive ? kArchiveStop : kEventsStop));
    }
    Settle();
    EXPECT_TRUE(d.IsEnabled(kind.button)) << "the read has answered";
  });
  gate.Open();
  ASSERT_EQ(m_seen.size(), 1u) << "the stop or the failure is told";
  if (way == SecondRead::StoppedAfterSomeRecords)
    OpsTest::ExpectHeld(OpsTest::AfterStopWithRecords(before, place, Journals().GetJournal(kind.journal),
                                                      OpsTest::kRecordsBeforeBlock3),
                        OpsTest::Held(*m_doc, place));
  else
    OpsTest::ExpectHeld(before, OpsTest::Held(*m_doc, place));
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndWays, SecondJournalRead, testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(OpsTest::kSecondReads)),
    [](const testing::TestParamInfo<std::tuple<Kind, SecondRead>>& info) {
      return std::string(std::get<0>(info.param).place->name) + "_" + OpsTest::NameOf(std::get<1>(info.param));
    });

// ---------------------------------------------------------------- beside another document

// When the other document, opened from its file, came, and what the device
// announces.
enum class Beside { FileOpenedBeforeTheRead, FileOpenedBeforeAnEmptyRead, FileOpenedAfterTheRead };
const Beside kBesides[] = {Beside::FileOpenedBeforeTheRead, Beside::FileOpenedBeforeAnEmptyRead,
                           Beside::FileOpenedAfterTheRead};
const char* NameOf(Beside b) {
  switch (b) {
    case Beside::FileOpenedBeforeTheRead: return "file_opened_before_the_read";
    case Beside::FileOpenedBeforeAnEmptyRead: return "file_opened_before_a_read_of_no_records";
    case Beside::FileOpenedAfterTheRead: return "file_opened_after_the_read";
  }
  return "";
}
void PrintTo(Beside b, std::ostream* os) { *os << NameOf(b); }

class ReadBesideAnotherDocument : public JournalTest::DeviceFixture,
                                  public testing::WithParamInterface<std::tuple<Kind, Beside>> {};

TEST_P(ReadBesideAnotherDocument, BringsItsReadTimeIntoItsOwnDocumentAlone) {
  const Kind& kind = std::get<0>(GetParam());
  const Beside beside = std::get<1>(GetParam());
  const bool empty = beside == Beside::FileOpenedBeforeAnEmptyRead;
  Journals().FillJournal(kind.journal, empty ? 0 : 30);
  OpsTest::FileBeside file;
  if (beside != Beside::FileOpenedAfterTheRead) {
    ASSERT_NO_FATAL_FAILURE(file.Open(m_doc));
  }
  std::unique_ptr<CDialog> dlg = ReadingDialog(kind);
  Run(*dlg, ReadingDialogId(kind), [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kind.button));
    Settle();
    EXPECT_TRUE(d.IsEnabled(kind.button)) << "the read has answered";
  });
  if (beside == Beside::FileOpenedAfterTheRead) {
    ASSERT_NO_FATAL_FAILURE(file.Open(m_doc));
  }
  EXPECT_TRUE(m_seen.empty());
  // The device's time of the read; when the device had no record, the
  // document's own (none yet).
  StampedFile::Stamp readTime{};
  if (!empty) {
    const auto& device = Journals().GetJournal(kind.journal).readTime;
    std::copy(device.begin(), device.end(), readTime.begin());
  }
  file.ExpectEachKeepsItsOwn(m_doc, *kind.time, readTime);
}

INSTANTIATE_TEST_SUITE_P(KindsAndOrders, ReadBesideAnotherDocument,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kBesides)),
                         [](const testing::TestParamInfo<std::tuple<Kind, Beside>>& info) {
                           return std::string(std::get<0>(info.param).place->name) + "_" +
                                  NameOf(std::get<1>(info.param));
                         });

}  // namespace
