// CDialog: a dialog built from its template (res/) with real controls at the
// template rectangles, run modally (DoModal) or modeless (Create).
// Dialog data exchange (DDX_/DDV_) is declared at the end.
#pragma once
#include "controls.h"
#include "wnd.h"

#include <memory>

namespace Lib_Fw {
struct DialogState;
}

// The one pair of dialog base units of the program: one horizontal dialog
// unit is kDluBaseX / 4 pixels, one vertical unit kDluBaseY / 8 pixels.
inline constexpr int kDluBaseX = 6;
inline constexpr int kDluBaseY = 13;
constexpr int DluToPixelsX(int dlu) { return (dlu * kDluBaseX + (dlu >= 0 ? 2 : -2)) / 4; }
constexpr int DluToPixelsY(int dlu) { return (dlu * kDluBaseY + (dlu >= 0 ? 4 : -4)) / 8; }

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  UINT GetTemplateId() const { return m_templateId; }

  // Runs the dialog modally; returns the EndDialog result (IDOK, IDCANCEL,
  // ...), or -1 when the template does not exist. Modal loops nest freely.
  virtual INT_PTR DoModal();
  // Creates the dialog modeless (shown unless the template hides it).
  BOOL Create(UINT templateId = 0, CWnd* parent = nullptr);
  // Hides the dialog and ends its modal loop with `result` (also from
  // OnInitDialog); the window is destroyed when DoModal returns.
  void EndDialog(int result);

  // Default: UpdateData(FALSE); TRUE. With TRUE the focus goes to the first
  // control with a tab stop; with FALSE the dialog set the focus itself.
  virtual BOOL OnInitDialog();
  // Default: UpdateData(TRUE), and when it succeeded EndDialog(IDOK).
  virtual void OnOK();
  // Default: EndDialog(IDCANCEL).
  virtual void OnCancel();
  // WM_CLOSE default: the Cancel command, unless a Cancel button exists and
  // is disabled.
  void OnClose() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  void GotoDlgCtrl(CWnd* control);
  // Takes the client rows [top, bottom) (pixels) out of the dialog, for
  // controls hidden at run time that would leave an empty band: what lies
  // wholly inside the band is hidden, what crosses it (a group box) gets
  // shorter, what lies below moves up, and the dialog loses that height.
  // Call it from OnInitDialog, before the dialog is shown.
  void RemoveBand(int top, int bottom);
  void SetDefID(UINT id);
  DWORD GetDefID() const;

 protected:
  CWnd* m_pParentWnd;

 private:
  friend struct Lib_Fw::Access;
  UINT m_templateId;
  std::unique_ptr<Lib_Fw::DialogState> m_dlg;
};

// The extended dialog class: the same as CDialog here.
class CDialogEx : public CDialog {
 public:
  using CDialog::CDialog;
};

// ---------------------------------------------------------------------------
// Dialog data exchange

class CDataExchange {
 public:
  CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}

  BOOL m_bSaveAndValidate;  // TRUE: controls to members (and checks)
  CWnd* m_pDlgWnd;
  int m_idLastControl = 0;
  BOOL m_bEditLastControl = FALSE;

  // The control that a following DDV_ check refers to; null when absent.
  CWnd* PrepareCtrl(int id);
  CWnd* PrepareEditCtrl(int id);
  // Focus to the last prepared control and stop the exchange (does not return).
  [[noreturn]] void Fail();

  // A whole number too large for its member waits for the range check of the
  // same control, which refuses it with the field's own range; without one,
  // the next control or the end of the exchange refuses it with `message`.
  void DeferRangeFailure(const CString& message);
  // TRUE when the last control holds such a number (the check refuses it).
  BOOL HasDeferredRangeFailure() const { return m_deferredRange && m_deferredId == m_idLastControl; }
  // The end of the exchange: a number still waiting is refused now.
  void Finish();

 private:
  bool m_deferredRange = false;
  int m_deferredId = 0;
  CString m_deferredMessage;
  void FailDeferred();
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, BYTE& value);
void DDX_Text(CDataExchange* pDX, int id, short& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, long& value);
void DDX_Text(CDataExchange* pDX, int id, unsigned long& value);
void DDX_Text(CDataExchange* pDX, int id, WORD& value);
// Check box: 0, 1 or 2.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// Radio group starting at `id` (which has the group style): the index of the
// checked button in the group, -1 when none.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
// Combo/list selection index and combo text.
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int id, int& index);

// Checks after a DDX_Text of the same control (only while saving).
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
// While saving: at most `count` characters. While loading: limits the edit.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int count);

// Ids of the layer's own texts in the string table (res/framework.rc).
inline constexpr UINT IDS_FW_PARSE_INT = 61700;
inline constexpr UINT IDS_FW_PARSE_UINT = 61701;
inline constexpr UINT IDS_FW_RANGE = 61702;
inline constexpr UINT IDS_FW_MAX_CHARS = 61703;
