// A device whose replies to a journal, counters, access-archive or loop-test
// request keep coming damaged (a wrong CRC or tail), at the first request or
// in the middle of a read: after its three tries, each after its pause, the
// request ends as a frame error, not as a time-out. Its box says so and that
// the link is closed, the message pane says what the box says, the panes
// show the link down, and the next request names the damaged reply as why
// the link closed.
#include "journal_test_support.h"
#include "loop_test_dlg.h"
#include "main_ops.h"

#include <algorithm>

namespace {

using FakeConv::Fault;
using FakeConv::FaultKind;
using FakeConv::RequestMatch;
using JournalTest::Dialog;
using JournalTest::Str;

constexpr const char* kFrame = "Ошибка фрейма";

struct DamagedRow {
  const char* name;
  RequestMatch match;  // the requests whose replies come damaged
  FaultKind damage;
  Dialog dialog;
  int button;
  // The device and user panes are blank while the box shows, as after a
  // time-out (else they follow once the link is seen down).
  bool blanksAtTheBox;
};
void PrintTo(const DamagedRow& r, std::ostream* os) { *os << r.name; }

class DamagedReplies : public JournalTest::DeviceFixture, public testing::WithParamInterface<DamagedRow> {};

TEST_P(DamagedReplies, EndTheRequestAsAFrameErrorWithTheLinkClosed) {
  const DamagedRow& row = GetParam();
  FillEveryJournal(30);
  Journals().SetRecordsPerBlock(5);
  m_device.device.AddFault(row.match, Fault::Of(row.damage, -1));
  bool blankAtTheBox = false;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& box) {
    m_seen.push_back({box, Pane(PANE_MESSAGE)});
    blankAtTheBox = PanesReset();
    return IDOK;
  });
  MarkPanes();
  const std::size_t pausesBefore = m_pauses.Asked().size();
  UINT templateId = 0;
  std::unique_ptr<CDialog> dlg = JournalTest::MakeDialog(row.dialog, templateId);
  Run(*dlg, templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    Settle();
  });
  Settle();
  ASSERT_EQ(m_doc->m_context.connection->IsConnected(), 0);
  // The loop test's box is its dialog's, the others the application's.
  ExpectFailureBox(kFrame, CString(kFrame), row.dialog == Dialog::LoopTest ? dlg.get() : nullptr);
  if (row.blanksAtTheBox) {
    EXPECT_TRUE(blankAtTheBox);
  }
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kFrame));
  EXPECT_TRUE(Lib_Test::PumpUntil([&] { return Pane(PANE_CONNECTION) == Str(208); }, JournalTest::kLongWaitMs))
      << "the panes show the link down";
  EXPECT_TRUE(PanesReset());
  // Three tries, each after the device's retry pause.
  const std::vector<unsigned> asked = m_pauses.Asked();
  EXPECT_EQ(std::count(asked.begin() + static_cast<std::ptrdiff_t>(pausesBefore), asked.end(), 1500u), 3);

  m_seen.clear();
  CMainOps next;
  Run(next, CMainOps::IDD, [&](Lib_Test::DialogDriver& d) { ASSERT_TRUE(d.Click(1015)); });
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, CString("Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и "
                                        "войдите снова.\n\nСоединение было закрыто во время предыдущего обмена с "
                                        "устройством. Причина:\nОшибка фрейма"));
}

constexpr int kReadOperational = 1018, kReadTechnological = 1024, kReadCounters = 1021, kResetCounters = 1022;
constexpr int kReadArchive = 1995;

INSTANTIATE_TEST_SUITE_P(
    Reads, DamagedReplies,
    testing::Values(
        DamagedRow{"operational_journal_from_block_2", RequestMatch::Blocks(CMD_READ_EVENTS_OPERATIONAL, 2),
                   FaultKind::BadCrc, Dialog::Events, kReadOperational, false},
        DamagedRow{"technological_journal_from_its_header", RequestMatch::Command(CMD_READ_EVENTS_TECHNOLOGICAL),
                   FaultKind::BadTail, Dialog::Events, kReadTechnological, true},
        DamagedRow{"access_archive_from_block_3", RequestMatch::Blocks(CMD_READ_ACCESS_ARCHIVE, 3), FaultKind::BadCrc,
                   Dialog::AccessArchive, kReadArchive, false},
        DamagedRow{"counters", RequestMatch::Command(CMD_READ_COUNTERS), FaultKind::BadCrc, Dialog::Events,
                   kReadCounters, true},
        DamagedRow{"counters_reset", RequestMatch::Command(CMD_RESET_COUNTERS), FaultKind::BadTail, Dialog::Events,
                   kResetCounters, true},
        DamagedRow{"loop_test_start", RequestMatch::Command(CMD_LOOP_TEST), FaultKind::BadCrc, Dialog::LoopTest,
                   Lib_LoopTest::NormalLayout().bothButton, true}),
    [](const testing::TestParamInfo<DamagedRow>& info) { return std::string(info.param.name); });

}  // namespace
