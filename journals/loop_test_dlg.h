// The loop-test dialogs: "Петлевой тест" (template 161, the working paths)
// and "Петлевой тест для режима "1+1"" (template 162, the reserve paths),
// built on one pattern from their tables (loop_test_layout.h). Each start
// button sends its start code; the answer shows the loop time of every
// command its display group covers, polling for results that are not in yet
// (loop_test_rules.h). The normal dialog's button 1408 opens the 1+1 dialog.
#pragma once
#include "dialog_base.h"
#include "journal_dialog_support.h"
#include "loop_test_layout.h"

class CLoopTestDialog : public Lib_Aux::C_DLG {
 public:
  CLoopTestDialog(const Lib_LoopTest::Layout& layout, CWnd* parent);
  ~CLoopTestDialog() override;

  // The result texts, by result index (TPE1 commands 1-24, TPE2 commands 1-24).
  Lib_LoopTest::ResultTexts m_resultText;
  // The display group of the last start button that found a document.
  BYTE m_displayGroup = 0;

  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnDestroy() override;

  void DisableControls();
  void EnableControls();
  void OnBnClickedTest(const Lib_LoopTest::StartButton& button);
  // Fills the texts of a display group from the document's results page
  // (polling while results are missing); 0 without a document or for a
  // group outside 1-9.
  int ShowResults(BYTE displayGroup);

  const Lib_LoopTest::Layout& Layout() const { return m_layout; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void SetControlsEnabled(BOOL enable);

  const Lib_LoopTest::Layout& m_layout;
  Lib_Journals::UsedConnection m_used;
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
