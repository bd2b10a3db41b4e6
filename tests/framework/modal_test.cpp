// Modal loops: nesting, Esc, Enter, the close box and the window menu's Close.
#include "test_support.h"

namespace {

using Lib_Test::DialogDriver;

// The tests run modal dialogs for real: DoModal blocks until the dialog ends, so whatever acts on
// a dialog is registered beforehand, as a script under its template id in m_scripts or as an
// answer queued in m_boxes. The script then works from inside the modal loop, and the test checks
// what DoModal returned, along with the logs and counters filled on the way. One derived fixture
// runs a table of ways to close a dialog; the other puts made-up failure counts in place of the
// test framework's, to see how dialogs end after a script has failed.
class ModalTest : public WindowTest {};

// Each dialog's button opens the next template; the last one shows a box.
class ChainDialog : public CDialog {
 public:
  // The log is held by reference and handed on to every child, so entries from all levels land in
  // one vector in the order they happen. It must outlive the whole chain.
  ChainDialog(UINT id, CWnd* parent, std::vector<std::string>& log) : CDialog(id, parent), m_log(log) {
    MapCommand(100, &ChainDialog::OnNext);
  }

 private:
  void OnNext() {
    // The next template follows from the dialog's own: 9011 opens 9012 and so on, while 9014
    // computes 9015, which is past the end, and shows the box instead.
    UINT next = GetTemplateId() + 1;
    if (next <= 9014) {
      ChainDialog child(next, this, m_log);
      // Blocks until the child and everything below it has ended, so the "ended" entries come out
      // innermost first.
      INT_PTR r = child.DoModal();
      m_log.push_back(std::to_string(next) + " ended " + std::to_string(r));
    } else {
      int answer = MessageBox(L"Четвёртый уровень", CString(), MB_YESNO | MB_ICONQUESTION);
      m_log.push_back("box " + std::to_string(answer));
    }
  }
  std::vector<std::string>& m_log;
};

TEST_F(ModalTest, FourNestedModalDialogsAndABoxAreDrivenByTheirScripts) {
  std::vector<std::string> log;
  for (UINT id = 9011; id <= 9014; ++id) {
    // The id is captured by value because the loop variable is gone by the time the script runs.
    m_scripts.On(id, [id, &log](DialogDriver& d) {
      log.push_back("open " + std::to_string(id));
      EXPECT_TRUE(d.Click(100));  // opens the next level, returns when it ended
      // One level ends with a different result, so a value handed to the wrong parent would show
      // up in the log: 9012 gives 2, the others 1.
      d.EndDialog(id == 9012 ? IDCANCEL : IDOK);
    });
  }
  m_boxes.QueueAnswer(IDYES);
  std::vector<std::string> outer;
  ChainDialog first(9011, nullptr, log);
  EXPECT_EQ(first.DoModal(), IDOK);
  EXPECT_EQ(m_scripts.Opened(), (std::vector<UINT>{9011, 9012, 9013, 9014}));
  // Four levels open on the way down, the box returns IDYES (6), then the results unwind. 9011 has
  // no "ended" entry, since the test itself called its DoModal.
  EXPECT_EQ(log, (std::vector<std::string>{"open 9011", "open 9012", "open 9013", "open 9014", "box 6",
                                           "9014 ended 1", "9013 ended 1", "9012 ended 2"}));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().caption, CString("HMIZEB"));
}

struct CloseCase {
  const char* name;
  std::function<void(DialogDriver&)> act;
  INT_PTR result;  // 77: the dialog stayed open
};

class ModalClosing : public ModalTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(ModalClosing, EndsAsWindowsDialogsDo) {
  const CloseCase& c = GetParam();
  m_scripts.On(9001, [&c](DialogDriver& d) {
    c.act(d);
    // A dialog that survived the action is ended here with 77, a result no closing action in the
    // table gives; without this the loop would go on after the script.
    if (d.Dialog().IsWindowVisible()) d.EndDialog(77);
  });
  ProbeDialog dlg(9001);
  EXPECT_EQ(dlg.DoModal(), c.result);
}

// GetSystemMenu(FALSE) gives the window's current menu, so the change stays in force for that
// window; TRUE would reset the menu to its default.
void DisableClose(DialogDriver& d) { d.Dialog().GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_DISABLED); }

INSTANTIATE_TEST_SUITE_P(
    Keys, ModalClosing,
    testing::Values(
        CloseCase{"Escape", [](DialogDriver& d) { d.PressEscape(); }, IDCANCEL},
        CloseCase{"EnterPressesDefaultButton", [](DialogDriver& d) { d.PressEnter(); }, IDOK},
        CloseCase{"EnterOnFocusedButton",
                  [](DialogDriver& d) {
                    // The focused button wins over the default one: Enter gives IDCANCEL here,
                    // though IDOK is the default.
                    d.Dialog().GetDlgItem(IDCANCEL)->SetFocus();
                    d.PressEnter();
                  },
                  IDCANCEL},
        CloseCase{"EnterWithDefaultButtonDisabled",
                  [](DialogDriver& d) {
                    d.Dialog().GetDlgItem(IDOK)->EnableWindow(FALSE);
                    // Focus is placed explicitly, so the outcome depends on the disabled default
                    // button and not on where focus happened to start.
                    d.Dialog().GetDlgItem(1103)->SetFocus();
                    d.PressEnter();
                  },
                  77},
        // Out of sight, it is pressed by no key either.
        CloseCase{"EnterWithDefaultButtonHidden",
                  [](DialogDriver& d) {
                    d.Dialog().GetDlgItem(IDOK)->ShowWindow(SW_HIDE);
                    d.Dialog().GetDlgItem(1103)->SetFocus();
                    d.PressEnter();
                  },
                  77},
        CloseCase{"CloseBox", [](DialogDriver& d) { d.CloseBox(); }, IDCANCEL},
        CloseCase{"CloseBoxWithCancelDisabled",
                  [](DialogDriver& d) {
                    // The close box acts through the Cancel button, so disabling that button keeps
                    // the dialog open.
                    d.Dialog().GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
                    d.CloseBox();
                  },
                  77},
        CloseCase{"CloseBoxWithCloseItemDisabled",
                  [](DialogDriver& d) {
                    DisableClose(d);
                    d.CloseBox();
                  },
                  77},
        CloseCase{"CloseItemEnabledAgain",
                  [](DialogDriver& d) {
                    DisableClose(d);
                    // EnableMenuItem returns the previous state, which reads back as MF_GRAYED
                    // although the item was set with MF_DISABLED.
                    EXPECT_EQ(d.Dialog().GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_ENABLED), MF_GRAYED);
                    d.CloseBox();
                  },
                  IDCANCEL},
        CloseCase{"EscapeIgnoresTheCloseItem",
                  [](DialogDriver& d) {
                    // The same menu state that stops the close box has no effect on Esc, which
                    // still gives IDCANCEL.
                    DisableClose(d);
                    d.PressEscape();
                  },
                  IDCANCEL}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(ModalTest, InitReturningFalseKeepsTheDialogOpenAndEndInInitSkipsTheLoop) {
  ProbeDialog stays(9004);
  stays.onInit = [](ProbeDialog& d) {
    d.GetDlgItem(1300)->SetFocus();
    // FALSE says that the handler has set the focus itself; the script checks that it is still on
    // 1300 when the dialog runs.
    return FALSE;
  };
  m_scripts.On(9004, [](DialogDriver& d) {
    EXPECT_EQ(d.FocusId(), 1300);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(stays.DoModal(), IDOK);

  ProbeDialog ends(9004);
  ends.onInit = [](ProbeDialog& d) {
    // Ending the dialog during initialisation still hands 5 to DoModal and still runs the destroy
    // handler once, but no script is reached.
    d.EndDialog(5);
    return TRUE;
  };
  EXPECT_EQ(ends.DoModal(), 5);
  EXPECT_EQ(ends.destroyed, 1);
  EXPECT_EQ(m_scripts.OpenCount(9004), 1);  // the second one never showed
}

TEST_F(ModalTest, UnscriptedModalDialogEndsWithCancel) {
  ProbeDialog dlg(9002);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(m_scripts.Unscripted(), 1);
}

// A failing test never waits in a dialog it opened. The test framework's view
// of the running test is stood in for here, so that failures can be made up
// without failing this test.
class FailingScripts : public ModalTest {
 protected:
  void SetUp() override {
    ModalTest::SetUp();
    // The four values are the failure count, the fatal flag, the sink for reported failures and
    // the limit in milliseconds for a dialog left open. The callbacks capture this, so TearDown
    // must put the saved outcome back before the fixture goes.
    m_saved = Lib_Test::InstallTestOutcome({[this] { return m_failures; }, [this] { return m_fatal; },
                                            [this](const std::string& what) { m_reported.push_back(what); },
                                            200});
  }
  void TearDown() override {
    Lib_Test::InstallTestOutcome(m_saved);
    ModalTest::TearDown();
  }

  int m_failures = 0;
  bool m_fatal = false;
  std::vector<std::string> m_reported;

 private:
  Lib_Test::TestOutcome m_saved;
};

TEST_F(FailingScripts, ADialogLeftOpenByAFailedScriptEndsAtOnceWithCancel) {
  ProbeDialog dlg(9001);
  int timers = 0;
  dlg.onTimer = [&](ProbeDialog&, UINT_PTR) { ++timers; };
  m_scripts.On(9001, [this](DialogDriver& d) {
    // A 10 ms timer serves as a clock: had the dialog waited at all, its ticks would have been
    // counted.
    d.Dialog().SetTimer(1, 10);
    ++m_failures;  // an assertion failed: the script returns with the dialog open
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(timers, 0) << "ended at once, not after waiting";
  EXPECT_EQ(m_reported, std::vector<std::string>{});
}

TEST_F(FailingScripts, AScriptThatFailedButEndedItsDialogKeepsItsResult) {
  ProbeDialog dlg(9001);
  m_scripts.On(9001, [this](DialogDriver& d) {
    d.EndDialog(IDOK);
    // The failure is counted only after EndDialog, so the result already set must stand and not be
    // replaced by Cancel.
    ++m_failures;
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(FailingScripts, AfterAFatalFailureDialogsEndAtOnceWithoutTheirScripts) {
  m_fatal = true;
  bool ran = false;
  m_scripts.On(9001, [&](DialogDriver& d) {
    ran = true;
    d.EndDialog(IDOK);
  });
  ProbeDialog dlg(9001);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(ran);
  // The opening is still counted even though the script was skipped.
  EXPECT_EQ(m_scripts.OpenCount(9001), 1);
}

// A script that succeeded may leave its dialog open for what comes next, but
// not forever: past the limit the dialog ends and the test fails.
TEST_F(FailingScripts, ADialogLeftOpenPastTheLimitFailsTheTestAndEnds) {
  ProbeDialog waits(9001);
  m_scripts.On(9001, [](DialogDriver&) {});
  EXPECT_EQ(waits.DoModal(), IDCANCEL);
  EXPECT_EQ(m_reported,
            std::vector<std::string>{"the modal dialog 9001 was still open 200 ms after its script ended"});

  // Drops the first dialog's message, so the last check sees only what the second one reports.
  m_reported.clear();
  ProbeDialog ended(9001);
  ended.onTimer = [](ProbeDialog& d, UINT_PTR) { d.EndDialog(IDOK); };
  // The script returns with the dialog open; the timer ends it after about 10 ms, well inside the
  // limit of 200.
  m_scripts.On(9001, [](DialogDriver& d) { d.Dialog().SetTimer(1, 10); });
  EXPECT_EQ(ended.DoModal(), IDOK) << "ended by its own timer, within the limit";
  EXPECT_EQ(m_reported, std::vector<std::string>{});
}

}  // namespace

namespace {

TEST_F(ModalTest, FileChoosersAreAnsweredInOrderAndCancelledWhenUnanswered) {
  Lib_Test::FileChooserScript files;
  files.Answer(L"/tmp/конфигурация.zeb");
  files.Cancel();
  Lib_Fw::FileChooserRequest open;
  open.kind = Lib_Fw::FileChooserRequest::Open;
  open.filter = L"HMIZEB (*.zeb)|*.zeb||";
  Lib_Fw::FileChooserRequest folder;
  folder.kind = Lib_Fw::FileChooserRequest::Folder;
  folder.title = L"Папка";
  CString chosen;
  EXPECT_TRUE(Lib_Fw::RunFileChooser(open, nullptr, chosen));
  EXPECT_EQ(chosen, CString("/tmp/конфигурация.zeb"));
  // Filled beforehand to show that a cancelled chooser leaves the caller's string alone.
  CString untouched = L"прежнее";
  EXPECT_FALSE(Lib_Fw::RunFileChooser(folder, nullptr, untouched));
  EXPECT_EQ(untouched, CString("прежнее"));
  EXPECT_FALSE(Lib_Fw::RunFileChooser(open, nullptr, chosen));  // nothing left: cancelled
  // The request that found no answer is recorded as well, hence three.
  ASSERT_EQ(files.Requests().size(), 3u);
  EXPECT_EQ(files.Requests()[1].kind, Lib_Fw::FileChooserRequest::Folder);
  EXPECT_EQ(files.Requests()[1].title, CString("Папка"));
}

}  // namespace

namespace {

TEST_F(ModalTest, SameDialogObjectRunsAgainFromAFreshWindow) {
  ProbeDialog dlg(9001);
  m_scripts.On(9001, [](DialogDriver& d) {
    DisableClose(d);
    // Far too slow to fire here; it is left running so that the second script can check that it is
    // gone.
    d.Dialog().SetTimer(1, 1000);
    d.EndDialog(IDOK);
  });
  // Scripts registered for the same id are used in turn: the first DoModal takes the one above,
  // the second takes this one.
  m_scripts.On(9001, [](DialogDriver& d) {
    EXPECT_EQ(d.Dialog().GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_ENABLED);
    EXPECT_FALSE(d.Dialog().KillTimer(1));  // timers went with the first window
    d.CloseBox();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.destroyed, 2);
}

}  // namespace
