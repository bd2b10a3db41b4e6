// Leaving the program while a configuration write the user stopped waiting
// for still runs on the device: the program asks first. Waiting (the
// default) keeps the window going, shows how the write ended, then ends the
// program, with all eleven blocks in the device; the question goes away by
// itself, as a wait, when the write ends while it is asked. "Нет" ends at
// once; "Отмена" does not end, and the outcome still comes to the message
// pane.
#include "core_test_support.h"
#include "fake_device_state.h"
#include "main_ops.h"

#include <atomic>
#include <chrono>
#include <future>
#include <ostream>

namespace {

constexpr UINT kStopWaiting = 60150;
constexpr UINT kQuitQuestion = 60001;
constexpr int kWrite = 1018;
constexpr int kBlocks = 11;
constexpr int kHeldBlock = 5;
const CString kWritten("Конфигурация ЗЕБ записана");

CString Str(UINT id) { return CString::Loaded(id); }

struct QuitRow {
  const char* name;
  int answer;       // to the quit question
  bool whileAsked;  // the write ends while the question shows, unanswered
  bool ends;        // the program ends
  bool waits;       // ... once the write has ended, after telling how
};
void PrintTo(const QuitRow& r, std::ostream* os) { *os << r.name; }

class QuitWhileWriting : public ConnectedCoreTest, public testing::WithParamInterface<QuitRow> {
 protected:
  void SetUp() override {
    ConnectedCoreTest::SetUp();
    if (HasFatalFailure()) return;
    StartConnected(m_doc);
    if (HasFatalFailure()) return;
    // The device holds its answer to block 5 until the test lets it go (at
    // the latest after a generous limit, so that a failing test cannot hang).
    FakeConv::Fault hold = FakeConv::Fault::Of(FakeConv::FaultKind::Custom);
    hold.edit = [this, opened = m_opened](FakeConv::Reply&) {
      m_held = true;
      if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) m_timedOut = true;
    };
    m_device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, kHeldBlock), hold);
  }
  void TearDown() override {
    Open();
    ConnectedCoreTest::TearDown();
  }
  void Open() {
    if (!m_isOpen.exchange(true)) m_release.set_value();
  }
  std::vector<CString> Boxes(UINT id) const {
    std::vector<CString> texts;
    for (const auto& r : m_boxes.Records())
      if (r.text == Str(id)) texts.push_back(r.text);
    return texts;
  }
  bool Running() const { return m_app->m_pMainWnd != nullptr; }

  CDALVCDoc* m_doc = nullptr;
  std::promise<void> m_release;
  std::shared_future<void> m_opened = m_release.get_future().share();
  std::atomic<bool> m_isOpen{false};
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_timedOut{false};
};

TEST_P(QuitWhileWriting, TheProgramAsksFirstAndWaitingTellsTheOutcomeThenEnds) {
  const QuitRow& row = GetParam();
  bool wentAway = false;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == Str(kStopWaiting)) return IDYES;
    if (r.text != Str(kQuitQuestion)) return IDOK;
    EXPECT_EQ(r.type & MB_DEFMASK, UINT(MB_DEFBUTTON1)) << "waiting is the default";
    if (!row.whileAsked) return row.answer;
    const std::size_t asked = m_boxes.Count() - 1;
    Open();
    wentAway = Lib_Test::PumpUntil([&] { return m_boxes.Records().at(asked).endedByItself; }, 10000);
    return IDNO;  // too late
  });
  // Write, Esc while the device holds block 5, "Да": the write runs on.
  CMainOps ops;
  m_scripts.On(CMainOps::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kWrite));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_held.load(); }, 10000));
    d.PressEscape();
  });
  ops.DoModal();
  ASSERT_FALSE(ops.IsWindowVisible());
  ASSERT_EQ(Boxes(kStopWaiting).size(), 1u);

  // Close the main window.
  Frame()->SendMessage(WM_CLOSE);
  EXPECT_EQ(Boxes(kQuitQuestion).size(), 1u);
  if (row.whileAsked) {
    EXPECT_TRUE(wentAway) << "the question stayed after the write had ended";
  } else {
    EXPECT_EQ(Running(), !(row.ends && !row.waits)) << "the close returned while the device held the write";
    EXPECT_LT(m_device.State().BlocksWritten(), kBlocks);
  }
  Open();
  if (row.ends) {
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !Running(); }, 20000));
  } else {
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return Pane(PANE_MESSAGE) == kWritten; }, 20000));
    Lib_Test::PumpPending();
    EXPECT_TRUE(Running());
  }
  EXPECT_FALSE(m_timedOut.load()) << "something waited for the held block";
  // Waiting: the device took the whole configuration, and the program said so
  // before it ended.
  std::vector<CString> outcomes;
  for (const auto& r : m_boxes.Records())
    if (r.text == kWritten) outcomes.push_back(r.text);
  EXPECT_EQ(outcomes.size(), row.waits ? 1u : 0u);
  if (row.waits) {
    EXPECT_EQ(m_device.State().BlocksWritten(), kBlocks);
  }
  EXPECT_EQ(Boxes(kQuitQuestion).size(), 1u) << "asked once";
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitWhileWriting,
                         testing::Values(QuitRow{"wait", IDYES, false, true, true},
                                         QuitRow{"ends_while_asked", IDYES, true, true, true},
                                         QuitRow{"quit_anyway", IDNO, false, true, false},
                                         QuitRow{"do_not_quit", IDCANCEL, false, false, false}),
                         [](const testing::TestParamInfo<QuitRow>& info) { return std::string(info.param.name); });

}  // namespace
