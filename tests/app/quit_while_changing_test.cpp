// Leaving the program while a configuration write the user stopped waiting
// for still runs on the device: the program asks first. Waiting (the
// default) keeps the window going, shows how the write ended in a box
// naming the document, then ends the program, with all eleven blocks in the
// device. "Нет" ends at once; "Отмена" does not end, and the outcome still
// comes to the message pane. A write that ends while the question is asked
// leaves the question up, saying so in place, until the user answers it:
// nothing opens over it, and however it is answered the outcome is told in
// a box after it. So with a document that has unsaved changes: one question
// at a time, the outcome after the question it came under.
#include "core_test_support.h"
#include "fake_device_state.h"
#include "main_ops.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using Key = Lib_Test::DialogDriver::Key;

constexpr UINT kStopWaiting = 60150;
constexpr UINT kQuitQuestion = 60001;
constexpr UINT kQuitEnded = 60005;
constexpr UINT kCloseQuestion = 60002;
constexpr UINT kDocumentOutcome = 60003;
constexpr UINT kCloseEnded = 60004;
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
    m_name = m_doc->GetDisplayName();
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
  // The box that tells how the write ended, naming the document.
  CString Told() const {
    CString text;
    text.FormatMessage(kDocumentOutcome, m_name, kWritten);
    return text;
  }
  CString SaveQuestion() const {
    CString text;
    text.FormatMessage(L"Сохранить изменения в \"%1\"?", m_name);
    return text;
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
  void WriteEndsWhileAsked(std::size_t asked, const CString& endedText) {
    Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_boxes.Records().at(asked).changedTo == endedText; }, 10000))
        << "the question did not say that the write had ended";
    // A box of the write's end would have opened before the question could
    // say that it ended: the end is what both follow.
    EXPECT_EQ(m_boxes.Count(), asked + 1) << "a box opened over the question";
  }
  // From a box handler: the device lets the write go and it ends while the
  // box on top (recorded at `asked`) shows; nothing opens over it.
  void WriteEndsUnder(std::size_t asked) {
    Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
    NothingOpensOver(asked);
  }
  // From a box handler or a dialog's script: what waits until nothing is
  // open (looked for every tenth of a second) stays put off under the box
  // or dialog on top, whose box is recorded at `top` (none: SIZE_MAX).
  void NothingOpensOver(std::size_t top = SIZE_MAX) {
    const std::size_t shown = m_boxes.Count();
    Lib_Test::PumpUntil([] { return false; }, 300);
    m_app->RunWhatWaited();
    EXPECT_EQ(m_boxes.Count(), shown) << "a box opened over the one on top";
    if (top != SIZE_MAX) {
      EXPECT_EQ(m_boxes.Count(), top + 1) << "a box opened over the question";
    }
  }
  // The answer to a question: a key pressed in it, else `answer`.
  static int Answer(std::optional<Key> key, int answer) {
    if (key) {
      EXPECT_FALSE(Lib_Test::PressKeyInTopModal(*key).IsEmpty());
    }
    return answer;
  }

  CDALVCDoc* m_doc = nullptr;
  CString m_name;  // the document's, as the user knows it
  std::promise<void> m_release;
  std::shared_future<void> m_opened = m_release.get_future().share();
  std::atomic<bool> m_isOpen{false};
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_timedOut{false};
};

enum class Ends {
  AfterTheAnswer,
  WhileAsked,     // while the quit question shows, unanswered
  AtTheSave,      // while the quit's "Сохранить изменения в …?" shows
};
// The boxes after the quit question, in order.
enum class Box { Told, Save };

struct QuitRow {
  const char* name;
  int answer;               // to the quit question, when no key answers it
  std::optional<Key> key;   // a key pressed in it
  Ends writeEnds;
  bool ends;                // the program ends
  std::vector<Box> after;   // every box after the quit question
  int saveAnswer = 0;       // the document has unsaved changes: the answer to its save question
};
void PrintTo(const QuitRow& r, std::ostream* os) { *os << r.name; }

class QuitWhileWriting : public QuitWhileWritingTest, public testing::WithParamInterface<QuitRow> {};

TEST_P(QuitWhileWriting, TheProgramAsksFirstAndTellsTheOutcomeOfWhatTheUserAskedAbout) {
  const QuitRow& row = GetParam();
  if (row.saveAnswer) m_doc->SetModifiedFlag(TRUE);
  std::size_t asked = 0;
  std::size_t questionsUp = 0;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == Str(kStopWaiting)) return IDYES;
    if (r.text == Told()) {
      EXPECT_EQ(questionsUp, 0u) << "told while a question showed";
    }
    if (r.text == SaveQuestion()) {
      if (row.writeEnds == Ends::AtTheSave) {
        ++questionsUp;
        WriteEndsUnder(m_boxes.Count() - 1);
        --questionsUp;
      }
      return row.saveAnswer;
    }
    if (r.text != Str(kQuitQuestion)) return IDOK;
    EXPECT_EQ(r.type & MB_DEFMASK, UINT(MB_DEFBUTTON1)) << "waiting is the default";
    asked = m_boxes.Count() - 1;
    ++questionsUp;
    if (row.writeEnds == Ends::WhileAsked) WriteEndsWhileAsked(asked, Str(kQuitEnded));
    --questionsUp;
    return Answer(row.key, row.answer);
  });
  LeaveTheWrite();

  // Close the main window.
  Frame()->SendMessage(WM_CLOSE);
  ASSERT_EQ(Shown(Str(kQuitQuestion)), 1u);
  if (row.writeEnds == Ends::AfterTheAnswer) {
    EXPECT_EQ(Running(), !row.ends || row.answer == IDYES) << "the close returned while the device held the write";
    EXPECT_LT(m_device.State().BlocksWritten(), kBlocks);
  }
  Open();
  if (row.ends) {
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !Running(); }, 20000));
  } else {
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0 && !m_app->AnythingWaits(); }, 20000));
    Lib_Test::PumpPending();
    EXPECT_TRUE(Running());
    EXPECT_EQ(Pane(PANE_MESSAGE), kWritten);
  }
  EXPECT_FALSE(m_timedOut.load()) << "something waited for the held block";
  // Every box after the question, each once: the outcome names the
  // document, and comes after the question it came under.
  std::vector<CString> wanted;
  for (Box box : row.after) wanted.push_back(box == Box::Told ? Told() : SaveQuestion());
  EXPECT_EQ(m_boxes.TextsFrom(asked + 1), wanted);
  // Told: the device took the whole configuration.
  if (std::find(row.after.begin(), row.after.end(), Box::Told) != row.after.end()) {
    EXPECT_EQ(m_device.State().BlocksWritten(), kBlocks);
  }
  EXPECT_EQ(Shown(Str(kQuitQuestion)), 1u) << "asked once";
}

const std::vector<Box> kTold{Box::Told};
const std::vector<Box> kNothing{};

INSTANTIATE_TEST_SUITE_P(
    Answers, QuitWhileWriting,
    testing::Values(
        // name, answer, key, write ends, program ends, boxes after the question, save answer
        QuitRow{"wait", IDYES, std::nullopt, Ends::AfterTheAnswer, true, kTold},
        QuitRow{"quit_anyway", IDNO, std::nullopt, Ends::AfterTheAnswer, true, kNothing},
        QuitRow{"do_not_quit", IDCANCEL, std::nullopt, Ends::AfterTheAnswer, false, kNothing},
        QuitRow{"ended_while_asked_return", 0, Key::Enter, Ends::WhileAsked, true, kTold},
        QuitRow{"ended_while_asked_no", IDNO, std::nullopt, Ends::WhileAsked, true, kTold},
        QuitRow{"ended_while_asked_escape", 0, Key::Escape, Ends::WhileAsked, false, kTold},
        // The document has unsaved changes: its question comes once, on its own.
        QuitRow{"wait_unsaved", IDYES, std::nullopt, Ends::AfterTheAnswer, true, {Box::Told, Box::Save}, IDNO},
        QuitRow{"wait_unsaved_kept", IDYES, std::nullopt, Ends::AfterTheAnswer, false, {Box::Told, Box::Save},
                IDCANCEL},
        QuitRow{"quit_anyway_unsaved", IDNO, std::nullopt, Ends::AfterTheAnswer, true, {Box::Save}, IDNO},
        QuitRow{"ended_while_asked_no_unsaved", IDNO, std::nullopt, Ends::WhileAsked, true, {Box::Told, Box::Save},
                IDNO},
        QuitRow{"quit_anyway_ended_at_the_save_question", IDNO, std::nullopt, Ends::AtTheSave, true,
                {Box::Save, Box::Told}, IDNO},
        QuitRow{"quit_anyway_ended_at_the_save_question_kept", IDNO, std::nullopt, Ends::AtTheSave, false,
                {Box::Save, Box::Told}, IDCANCEL}),
    [](const testing::TestParamInfo<QuitRow>& info) { return std::string(info.param.name); });

// Waiting to leave, the user opens a dialog meanwhile: the write's end is
// told once that dialog has closed, not over it, and then the program ends.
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
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 20000));
    NothingOpensOver();
    EXPECT_TRUE(Running()) << "the program ended under an open dialog";
    d.PressEscape();
  });
  const std::size_t asked = m_boxes.Count();
  ops.DoModal();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !Running(); }, 20000));
  EXPECT_EQ(m_boxes.TextsFrom(asked), std::vector<CString>{Told()});
  EXPECT_EQ(m_device.State().BlocksWritten(), kBlocks);
}

// Waiting to leave, the user closes the document, which has unsaved
// changes, and the write ends while the question at its close shows: "Да"
// there tells the outcome, the document's save question comes once and on
// its own, and once the user has answered it the program ends by itself.
TEST_F(QuitWhileWritingTest, ClosingTheDocumentWhileTheProgramWaitsAsksOneQuestionAtATime) {
  m_doc->SetModifiedFlag(TRUE);
  CString closeQuestion, closeEnded;
  closeQuestion.FormatMessage(kCloseQuestion, m_name);
  closeEnded.FormatMessage(kCloseEnded, m_name);
  std::size_t questionsUp = 0;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == Str(kStopWaiting) || r.text == Str(kQuitQuestion)) return IDYES;
    EXPECT_EQ(questionsUp, 0u) << "a box opened over a question";
    ++questionsUp;
    int answer = IDOK;
    if (r.text == closeQuestion) {
      WriteEndsWhileAsked(m_boxes.Count() - 1, closeEnded);
      answer = IDYES;
    } else if (r.text == SaveQuestion()) {
      EXPECT_TRUE(m_app->AnythingWaits()) << "the end of the program waits";
      NothingOpensOver(m_boxes.Count() - 1);
      EXPECT_TRUE(Running()) << "the program ended under the question";
      answer = IDNO;
    }
    --questionsUp;
    return answer;
  });
  LeaveTheWrite();
  Frame()->SendMessage(WM_CLOSE);
  ASSERT_EQ(Shown(Str(kQuitQuestion)), 1u);
  ASSERT_TRUE(Running());
  const std::size_t closing = m_boxes.Count();
  Frame()->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !Running(); }, 20000)) << "the program did not end by itself";
  EXPECT_EQ(m_boxes.TextsFrom(closing), (std::vector<CString>{closeQuestion, Told(), SaveQuestion()}));
  EXPECT_FALSE(m_timedOut.load());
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
    WriteEndsWhileAsked(m_boxes.Count() - 1, Str(kQuitEnded));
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
