// A request's answer is posted from inside its task: on a loaded machine the
// window may handle it while the link still says it is busy. Once the link
// is idle, the message pane of each device dialog shows what the answer
// said, never "В процессе...".
#include "journal_test_support.h"

#include <memory>

namespace {

using JournalTest::Dialog;

struct IdleLateRow {
  const char* name;
  Dialog dialog;
  int button;
  const char* pane;
};
void PrintTo(const IdleLateRow& r, std::ostream* os) { *os << r.name; }

const IdleLateRow kRows[] = {
    {"operational_journal", Dialog::Events, 1018, "Оперативные события успешно прочитаны"},
    {"command_journal", Dialog::Events, 1023, "Командные события успешно прочитаны"},
    {"technological_journal", Dialog::Events, 1024, "Технологические события успешно прочитаны"},
    {"counters", Dialog::Events, 1021, "Счётчики прочитаны успешно!"},
    {"access_archive", Dialog::AccessArchive, 1995, "События архива доступа успешно прочитаны"},
    {"clock_read", Dialog::Clock, 1011, "Время прочитано успешно"},
    {"clock_set", Dialog::Clock, 1010, "Время записано успешно"},
};

class AnsweredBeforeIdle : public JournalTest::DeviceFixture, public testing::WithParamInterface<IdleLateRow> {};

TEST_P(AnsweredBeforeIdle, ThePaneShowsTheOutcomeOnceTheLinkIsIdle) {
  const IdleLateRow& row = GetParam();
  FillEveryJournal(45);
  UINT templateId = 0;
  std::unique_ptr<CDialog> dlg = JournalTest::MakeDialog(row.dialog, templateId);
  OpsTest::IdleMarkHeldBack held;
  Run(*dlg, templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    EXPECT_GE(held.RunHeld(*m_doc->m_context.connection), 1) << "its answer came while the link was busy";
    Settle();
    EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.pane));
  });
  EXPECT_TRUE(m_seen.empty()) << m_seen.front().box.text.ToUtf8();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, AnsweredBeforeIdle, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<IdleLateRow>& info) { return std::string(info.param.name); });

}  // namespace
