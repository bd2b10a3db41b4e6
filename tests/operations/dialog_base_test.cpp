// The dialog base: answers carried from a worker thread to the dialog's
// handler, dropped once the dialog is gone, never lost when the dialog closes
// with an answer under way; Esc and the title-bar close held back while a
// request is pending; the list of open dialogs.
#include "dialog_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "msgbox.h"
#include "testing/seams.h"

namespace {

constexpr UINT kNoCancelTemplate = 195;  // OK only
constexpr UINT kCancelTemplate = 131;    // has a "Закрыть" (IDCANCEL) button

struct Seen {
  int code;
  BYTE result;
};

class RecordingDlg : public Lib_Aux::C_DLG {
 public:
  explicit RecordingDlg(UINT templateId = kNoCancelTemplate) : C_DLG(templateId) {}
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override {
    seen.push_back({static_cast<int>(wParam), *reinterpret_cast<const BYTE*>(lParam)});
    return 0;
  }
  std::vector<Seen> seen;
};

TEST(DialogAnswers, AnswersFromAWorkerThreadReachTheHandlerEachWithItsOwnResult) {
  Lib_Test::ModalScripts scripts;
  RecordingDlg dlg;
  BYTE first[2] = {1, 0}, second[2] = {7, 0};
  scripts.On(kNoCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    auto callback = dlg.m_notifyCallback;  // a copy, as a request holds it
    std::thread worker([&] {
      callback(28, first);
      callback(22, second);
    });
    worker.join();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return dlg.seen.size() == 2; }));
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(dlg.seen.size(), 2u);
  EXPECT_EQ(dlg.seen[0].code, 28);
  EXPECT_EQ(dlg.seen[0].result, 1);
  EXPECT_EQ(dlg.seen[1].code, 22);
  EXPECT_EQ(dlg.seen[1].result, 7);
}

// A dialog whose handler shows a box for each answer, as a failure does.
class BoxingDlg : public Lib_Aux::C_DLG {
 public:
  BoxingDlg() : C_DLG(kNoCancelTemplate) {}
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM) override {
    ++handled;
    CString text;
    text.Format(L"answer %d", static_cast<int>(wParam));
    AfxMessageBox(text, MB_ICONERROR);
    return 0;
  }
  int handled = 0;
};

// Answers come while a box of an earlier one shows: each waits until the
// handlers before it have returned, not inside a box's message loop, where
// its box would cover the earlier one's. Three come at once, and a fourth
// while the second one's box shows, so that two wait at a time: the user
// meets the boxes in the order the answers came (the first one names what
// closed the link), each answer handled once.
TEST(DialogAnswers, AnAnswerThatComesWhileABoxOfAnEarlierOneShowsWaitsForIt) {
  Lib_Test::ModalScripts scripts;
  Lib_Test::MessageBoxSink boxes;
  BoxingDlg dlg;
  BYTE result[2] = {6, 0};
  std::vector<int> handledAtBox;
  boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    if (handledAtBox.size() == 1) dlg.m_notifyCallback(4, result);  // the second box
    // What the box's own loop would run while the user reads it.
    Lib_Test::PumpPending();
    handledAtBox.push_back(dlg.handled);
    return IDOK;
  });
  scripts.On(kNoCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    for (int code : {1, 2, 3}) dlg.m_notifyCallback(code, result);
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return boxes.Count() == 4; }));
    Lib_Test::PumpPending();
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
  std::vector<CString> texts;
  for (const auto& box : boxes.Records()) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<CString>{CString("answer 1"), CString("answer 2"), CString("answer 3"),
                                         CString("answer 4")}));
  // Each handler ran only once the box before it was closed.
  EXPECT_EQ(handledAtBox, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(dlg.handled, 4);
}

TEST(DialogAnswers, AnAnswerForADialogThatIsGoneIsDropped) {
  Lib_Test::ModalScripts scripts;
  scripts.Always(kNoCancelTemplate, [](Lib_Test::DialogDriver& d) { d.EndDialog(IDOK); });
  BYTE result[2] = {1, 0};
  Lib_Aux::C_DLG::NotifyCallback kept;
  {
    RecordingDlg dlg;
    kept = dlg.m_notifyCallback;
    dlg.DoModal();
    kept(1, result);  // window gone, object still there
    Lib_Test::PumpPending();
    EXPECT_TRUE(dlg.seen.empty());
  }
  kept(1, result);  // object gone too: nothing reaches it
  Lib_Test::PumpPending();
}

TEST(DialogAnswers, AnAnswerStillQueuedWhenTheDialogClosesIsHandledOnce) {
  Lib_Test::ModalScripts scripts;
  RecordingDlg dlg;
  BYTE result[2] = {1, 0};
  scripts.On(kNoCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    dlg.m_notifyCallback(22, result);  // posted, not yet handled
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
  Lib_Test::PumpPending();
  ASSERT_EQ(dlg.seen.size(), 1u);
  EXPECT_EQ(dlg.seen[0].code, 22);
}

TEST(DialogAnswers, ADialogRunTwiceGetsAnswersInItsSecondRun) {
  Lib_Test::ModalScripts scripts;
  RecordingDlg dlg;
  BYTE result[2] = {3, 0};
  scripts.On(kNoCancelTemplate, [](Lib_Test::DialogDriver& d) { d.EndDialog(IDOK); });
  scripts.On(kNoCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    dlg.m_notifyCallback(5, result);
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !dlg.seen.empty(); }));
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
  dlg.DoModal();
  ASSERT_EQ(dlg.seen.size(), 1u);
  EXPECT_EQ(dlg.seen[0].result, 3);
}

bool Listed(const Lib_Aux::C_DLG* dialog) {
  return std::find(Lib_Aux::g_dialogStack.begin(), Lib_Aux::g_dialogStack.end(), dialog) !=
         Lib_Aux::g_dialogStack.end();
}

// A dialog ended by EndDialog (not through OK or Cancel) is in the list of
// open dialogs, which a change of the link updates, only while its window
// is there: run twice, then gone, it leaves no entry behind.
TEST(DialogAnswers, ADialogRunTwiceAndGoneIsNoLongerUpdated) {
  Lib_Test::ModalScripts scripts;
  auto dlg = std::make_unique<RecordingDlg>();
  const Lib_Aux::C_DLG* const address = dlg.get();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    scripts.On(kNoCancelTemplate, [&](Lib_Test::DialogDriver& d) {
      EXPECT_TRUE(Listed(address)) << "open";
      d.EndDialog(IDOK);
    });
    dlg->DoModal();
    EXPECT_FALSE(Listed(address)) << "its window is gone";
  }
  dlg.reset();
  EXPECT_FALSE(Listed(address)) << "the dialog is gone";
  Lib_Aux::UpdateOpenDialogs();
}

// A dialog whose window goes while one opened after it is still open leaves
// the list at once; the later one stays in it until it ends.
TEST(DialogAnswers, ADialogWhoseWindowGoesUnderAnotherLeavesTheList) {
  Lib_Test::ModalScripts scripts;
  RecordingDlg under;
  ASSERT_TRUE(under.Create(kNoCancelTemplate));  // without a modal loop of its own
  RecordingDlg over(kCancelTemplate);
  scripts.On(kCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(Listed(&under));
    under.DestroyWindow();
    EXPECT_FALSE(Listed(&under)) << "its window is gone";
    EXPECT_TRUE(Listed(&over)) << "still open";
    d.EndDialog(IDOK);
  });
  over.DoModal();
  EXPECT_FALSE(Listed(&under));
  EXPECT_FALSE(Listed(&over));
  Lib_Aux::UpdateOpenDialogs();
}

// ---------------------------------------------------------------- closing

struct CloseCase {
  const char* name;
  bool closeItemDisabled;
  bool markedPending;
  bool closes;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ClosingWhilePending : public testing::TestWithParam<CloseCase> {};

TEST_P(ClosingWhilePending, EscAndTitleBarCloseFollowThePendingRequest) {
  const CloseCase c = GetParam();
  for (int way = 0; way < 2; ++way) {
    Lib_Test::ModalScripts scripts;
    RecordingDlg dlg(kCancelTemplate);
    bool stillOpen = false;
    scripts.On(kCancelTemplate, [&](Lib_Test::DialogDriver& d) {
      if (c.closeItemDisabled) dlg.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_DISABLED);
      dlg.SetRequestPending(c.markedPending);
      if (way == 0)
        d.PressEscape();
      else
        d.CloseBox();
      Lib_Test::PumpPending();
      stillOpen = dlg.IsWindowVisible();
      if (stillOpen) d.EndDialog(IDOK);
    });
    const INT_PTR r = dlg.DoModal();
    EXPECT_EQ(stillOpen, !c.closes) << (way == 0 ? "Esc" : "title-bar close");
    EXPECT_EQ(r, c.closes ? IDCANCEL : IDOK) << (way == 0 ? "Esc" : "title-bar close");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ClosingWhilePending,
    testing::Values(CloseCase{"Idle", false, false, true}, CloseCase{"CloseItemDisabled", true, false, false},
                    CloseCase{"MarkedPending", false, true, false}),
    [](const testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

// A dialog that removed its window menu's Close item (the command chooser)
// is still left by Esc; the title-bar close does nothing.
TEST(ClosingWithoutCloseItem, EscStillCancelsTheTitleBarCloseDoesNothing) {
  Lib_Test::ModalScripts scripts;
  RecordingDlg dlg(kCancelTemplate);
  bool openAfterCloseBox = false;
  scripts.On(kCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    dlg.GetSystemMenu(FALSE)->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
    d.CloseBox();
    Lib_Test::PumpPending();
    openAfterCloseBox = dlg.IsWindowVisible() != FALSE;
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(openAfterCloseBox);
}

TEST(ClosingWhilePendingButton, TheDialogsOwnEnabledCloseButtonStillCloses) {
  Lib_Test::ModalScripts scripts;
  RecordingDlg dlg(kCancelTemplate);
  scripts.On(kCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    dlg.SetRequestPending(TRUE);
    EXPECT_TRUE(d.Click(IDCANCEL));
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// ---------------------------------------------------------------- open dialogs

TEST(OpenDialogs, NestedDialogsAreListedInnermostLastAndLeaveTheListWhenTheyEnd) {
  Lib_Test::ModalScripts scripts;
  const size_t before = Lib_Aux::g_dialogStack.size();
  RecordingDlg outer(kCancelTemplate);
  RecordingDlg inner;
  std::vector<size_t> sizes;
  scripts.On(kNoCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    sizes.push_back(Lib_Aux::g_dialogStack.size());
    EXPECT_EQ(Lib_Aux::g_dialogStack.back(), &inner);
    d.Click(IDOK);
  });
  scripts.On(kCancelTemplate, [&](Lib_Test::DialogDriver& d) {
    sizes.push_back(Lib_Aux::g_dialogStack.size());
    inner.DoModal();
    sizes.push_back(Lib_Aux::g_dialogStack.size());
    EXPECT_EQ(Lib_Aux::g_dialogStack.back(), &outer);
    d.Click(IDCANCEL);
  });
  outer.DoModal();
  EXPECT_EQ(sizes, (std::vector<size_t>{before + 1, before + 2, before + 1}));
  EXPECT_EQ(Lib_Aux::g_dialogStack.size(), before);
}

}  // namespace
