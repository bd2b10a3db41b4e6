// The loop-test dialogs: "Петлевой тест" (template 161, the working paths)
// and "Петлевой тест для режима "1+1"" (template 162, the reserve paths),
// built on one pattern from their tables (loop_test_layout.h). Each start
// button sends its start code; the answer shows the loop time of every
// command its display group covers, polling for results that are not in yet
// (loop_test_rules.h). The normal dialog's button 1408 opens the 1+1 dialog.
//
// The results display runs on the dialog's timers, so the window lives
// between its polls: a pause timer before each poll, then a short watch until
// the poll has run. Meanwhile the buttons stay off and the texts show each
// pass. Esc and the title-bar close end the dialog at once, also while a
// start waits for the device: the start or poll under way is given up (it
// ends at its exchange under way and keeps the link, only ever writing the
// document's results page), and the panes follow the link once it has
// ended. A poll that could not be written, or a link found down after a
// poll, ends the display with its message and gives the buttons back.
//
// The requests hold nothing of the dialog but copies of its answer callback
// (guarded by the base) and the code byte (copied when queued): the document
// owns the results page they write. So the window waits for nothing when it
// goes.
#pragma once
#include "device_request.h"
#include "dialog_base.h"
#include "loop_test_layout.h"

#include <memory>

class CLoopTestDialog : public Lib_Aux::C_DLG {
 public:
  static constexpr UINT_PTR TIMER_DISPLAY_PAUSE = 16161;  // the pause before a poll
  static constexpr UINT_PTR TIMER_POLL_WATCH = 16162;     // until the poll has run
  static constexpr UINT POLL_WATCH_MS = 20;

  CLoopTestDialog(const Lib_LoopTest::Layout& layout, CWnd* parent);
  ~CLoopTestDialog() override;

  // The result texts, by result index (TPE1 commands 1-24, TPE2 commands 1-24).
  Lib_LoopTest::ResultTexts m_resultText;
  // The display group of the last start button that found a document.
  BYTE m_displayGroup = 0;

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  void OnCancel() override;
  void OnDestroy() override;

  void DisableControls();
  void EnableControls();
  void OnBnClickedTest(const Lib_LoopTest::StartButton& button);
  // Starts the results display of a display group from the document's page:
  // the first pass at once, then, while results are missing, pauses and
  // polls on the timers; the buttons come back when it ends. 0 (buttons
  // back at once) without a document or for a group outside 1-9.
  int ShowResults(BYTE displayGroup);
  // True while the results display polls.
  bool IsDisplaying() const { return m_display != nullptr; }

  const Lib_LoopTest::Layout& Layout() const { return m_layout; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  struct Showing;

  // The buttons on or off; the window menu's Close item separately.
  void SetControlsEnabled(BOOL buttons, BOOL closeItem);
  void PollAfterPause();
  LRESULT OnPollRan(WPARAM, LPARAM);
  void StopDisplay();
  void EndDisplay();
  void EndDisplayLinkLost();
  // Gives up what the dialog waits for (a start, the display's polls).
  void GiveUp();

  const Lib_LoopTest::Layout& m_layout;
  std::unique_ptr<Showing> m_display;
  WPARAM m_displays = 0;  // displays begun
  Lib_Ops::OwnRequests m_own;  // the starts and polls this dialog handed in
  bool m_starting = false;     // a start has not answered yet
  bool m_polling = false;      // a poll was handed to the link and has not run yet
  bool m_gaveUp = false;       // the dialog is ending: what it gave up answers nobody
};

class CLoopTest : public CLoopTestDialog {
 public:
  enum { IDD = 161 };
  explicit CLoopTest(CWnd* parent = nullptr);
  void OnBnClickedLoopTest1P1();
};

class CLoopTest_1P1 : public CLoopTestDialog {
 public:
  enum { IDD = 162 };
  explicit CLoopTest_1P1(CWnd* parent = nullptr);
};
