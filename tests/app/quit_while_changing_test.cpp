// Leaving the program while a configuration write the user stopped waiting
// for still runs on the device: the program asks first. Waiting (the
// default) keeps the window going, shows how the write ended, then ends the
// program, with all eleven blocks in the device. "Нет" ends at once;
// "Отмена" does not end, and the outcome still comes to the message pane.
// A write that ends while the question is asked leaves the question up,
// saying so in place, until the user answers it: nothing opens over it, and
// however it is answered the outcome is told in a box after it.
#include "core_test_support.h"
#include "fake_device_state.h"
#include "main_ops.h"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <ostream>

namespace {

using Key = Lib_Test::DialogDriver::Key;

constexpr UINT kStopWaiting = 60150;
constexpr UINT kQuitQuestion = 60001;
constexpr UINT kQuitEnded = 60005;
constexpr UINT kCloseQuestion = 60002;
constexpr UINT kDocumentOutcome = 60003;
constexpr int kWrite = 1018;
constexpr int kBlocks = 11;
constexpr int kHeldBlock = 5;
const CString kWritten("Конфигурация ЗЕБ записана");

CString Str(UINT id) { return CString::Loaded(id); }

class QuitWhileWritingTest : public ConnectedCoreTest {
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
      if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) m_timedOut = true;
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
  std::size_t Shown(const CString& text) const {
    std::size_t n = 0;
    for (const auto& r : m_boxes.Records()) n += r.text == text;
    return n;
  }
  bool Running() const { return m_app->m_pMainWnd != nullptr; }
  // Write, Esc while the device holds block 5, "Да": the write runs on.
  void LeaveTheWrite() {
    CMainOps ops;
    m_scripts.On(CMainOps::IDD, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kWrite));
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_held.load(); }, 10000));
      d.PressEscape();
    });
    ops.DoModal();
    ASSERT_FALSE(ops.IsWindowVisible());
    ASSERT_EQ(Shown(Str(kStopWaiting)), 1u);
  }
  // From a box handler: the device lets the write go, and the question on
  // top (recorded at `asked`) says in place that it ended; nothing opens
  // over it meanwhile.
  void WriteEndsWhileAsked(std::size_t asked, UINT endedText) {
    Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_boxes.Records().at(asked).changedTo == Str(endedText); }, 10000))
        << "the question did not say that the write had ended";
    // A box of the write's end would have opened before the question could
    // say that it ended: the end is what both follow.
    EXPECT_EQ(m_boxes.Count(), asked + 1) << "a box opened over the question";
  }
  // The answer to a question: a key pressed in it, else `answer`.
  static int Answer(std::optional<Key> key, int answer) {
    if (key) {
      EXPECT_FALSE(Lib_Test::PressKeyInTopModal(*key).IsEmpty());
    }
    return answer;
  }

  CDALVCDoc* m_doc = nullptr;
  std::promise<void> m_release;
  std::shared_future<void> m_opened = m_release.get_future().share();
  std::atomic<bool> m_isOpen{false};
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_timedOut{false};
};

struct QuitRow {
  const char* name;
  int answer;               // to the quit question, when no key answers it
  std::optional<Key> key = std::nullopt;  // a key pressed in it
  bool whileAsked;          // the write ends while the question shows
  bool ends;                // the program ends
  bool told;                // a box tells how the write ended
};
void PrintTo(const QuitRow& r, std::ostream* os) { *os << r.name; }

class QuitWhileWriting : public QuitWhileWritingTest, public testing::WithParamInterface<QuitRow> {};

TEST_P(QuitWhileWriting, TheProgramAsksFirstAndTellsTheOutcomeOfWhatTheUserAskedAbout) {
  const QuitRow& row = GetParam();
  std::size_t asked = 0;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == Str(kStopWaiting)) return IDYES;
    if (r.text != Str(kQuitQuestion)) return IDOK;
    EXPECT_EQ(r.type & MB_DEFMASK, UINT(MB_DEFBUTTON1)) << "waiting is the default";
    asked = m_boxes.Count() - 1;
    if (row.whileAsked) WriteEndsWhileAsked(asked, kQuitEnded);
    return Answer(row.key, row.answer);
  });
  LeaveTheWrite();

  // Close the main window.
  Frame()->SendMessage(WM_CLOSE);
  ASSERT_EQ(Shown(Str(kQuitQuestion)), 1u);
  if (!row.whileAsked) {
    EXPECT_EQ(Running(), !(row.ends && !row.told)) << "the close returned while the device held the write";
    EXPECT_LT(m_device.State().BlocksWritten(), kBlocks);
  }
  Open();
  if (row.ends) {
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !Running(); }, 20000));
  } else {
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 20000));
    Lib_Test::PumpPending();
    EXPECT_TRUE(Running());
    EXPECT_EQ(Pane(PANE_MESSAGE), kWritten);
  }
  EXPECT_FALSE(m_timedOut.load()) << "something waited for the held block";
  // Told once, after the question had gone; the device took the whole
  // configuration.
  EXPECT_EQ(Shown(kWritten), row.told ? 1u : 0u);
  if (row.told) {
    EXPECT_GT(m_boxes.Count(), asked + 1);
    EXPECT_EQ(m_device.State().BlocksWritten(), kBlocks);
  }
  EXPECT_EQ(Shown(Str(kQuitQuestion)), 1u) << "asked once";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QuitWhileWriting,
    testing::Values(QuitRow{"wait", IDYES, std::nullopt, false, true, true},
                    QuitRow{"quit_anyway", IDNO, std::nullopt, false, true, false},
                    QuitRow{"do_not_quit", IDCANCEL, std::nullopt, false, false, false},
                    // The write ends while the question shows, unanswered.
                    QuitRow{"ended_while_asked_return", 0, Key::Enter, true, true, true},
                    QuitRow{"ended_while_asked_no", IDNO, std::nullopt, true, true, true},
                    QuitRow{"ended_while_asked_escape", 0, Key::Escape, true, false, true}),
    [](const testing::TestParamInfo<QuitRow>& info) { return std::string(info.param.name); });

// Waiting to leave, the user opens a dialog meanwhile: the write's end is told
// at once, and the program ends once that dialog has closed, not under it.
TEST_F(QuitWhileWritingTest, AProgramThatWaitedEndsOnceNoDialogIsOpen) {
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    return r.text == Str(kStopWaiting) || r.text == Str(kQuitQuestion) ? IDYES : IDOK;
  });
  LeaveTheWrite();
  Frame()->SendMessage(WM_CLOSE);
  ASSERT_EQ(Shown(Str(kQuitQuestion)), 1u);
  ASSERT_TRUE(Running());
  CMainOps ops;
  m_scripts.On(CMainOps::IDD, [&](Lib_Test::DialogDriver& d) {
    Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return Shown(kWritten) == 1; }, 20000));
    Lib_Test::PumpPending();
    EXPECT_TRUE(Running()) << "the program ended under an open dialog";
    d.PressEscape();
  });
  ops.DoModal();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !Running(); }, 20000));
  EXPECT_EQ(Shown(kWritten), 1u);
  EXPECT_EQ(m_device.State().BlocksWritten(), kBlocks);
}

// The document was closed at once ("Нет" at its own question) while its
// write ran, then the user leaves the program and waits: how the write ended
// is told once, in the box that names the document, and the program ends.
struct GoneRow {
  const char* name;
  bool whileAsked;  // the write ends while the quit question shows; Return answers it
};
void PrintTo(const GoneRow& r, std::ostream* os) { *os << r.name; }

class QuitAfterClosingAtOnce : public QuitWhileWritingTest, public testing::WithParamInterface<GoneRow> {};

TEST_P(QuitAfterClosingAtOnce, TheClosedDocumentsOutcomeIsToldOnceThenTheProgramEnds) {
  const GoneRow& row = GetParam();
  const CString name = m_doc->GetDisplayName();
  CString closeQuestion, told;
  closeQuestion.FormatMessage(kCloseQuestion, name);
  told.FormatMessage(kDocumentOutcome, name, kWritten);
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == Str(kStopWaiting)) return IDYES;
    if (r.text == closeQuestion) return IDNO;
    if (r.text != Str(kQuitQuestion)) return IDOK;
    if (!row.whileAsked) return IDYES;
    WriteEndsWhileAsked(m_boxes.Count() - 1, kQuitEnded);
    return Answer(Key::Enter, IDYES);
  });
  LeaveTheWrite();
  Frame()->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  ASSERT_EQ(Shown(closeQuestion), 1u);
  ASSERT_TRUE(m_app->DocTemplates().front()->Documents().empty()) << "closed at once";
  Frame()->SendMessage(WM_CLOSE);
  ASSERT_EQ(Shown(Str(kQuitQuestion)), 1u);
  Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !Running(); }, 20000));
  EXPECT_EQ(Shown(told), 1u);
  EXPECT_EQ(Shown(kWritten), 0u) << "told in the document's own box alone";
  EXPECT_FALSE(m_timedOut.load());
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitAfterClosingAtOnce,
                         testing::Values(GoneRow{"wait", false}, GoneRow{"ended_while_asked", true}),
                         [](const testing::TestParamInfo<GoneRow>& info) { return std::string(info.param.name); });

}  // namespace
