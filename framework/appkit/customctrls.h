// Special controls: the IPv4 address control, the date picker, controls
// created at run time by id at pixel rectangles, a static control painted by
// its owner class; the read-only rich-text control is in richtext.h.
#pragma once
#include "controls.h"
#include "dialog.h"
#include "gdi.h"
#include "oledatetime.h"
#include "richtext.h"
#include "resource.h"
#include "wnd.h"

#include <memory>

// ---- IPv4 address: four fields; the value has the first octet in the most
// significant byte (192.168.11.205 is 0xC0A80BCD). Empty fields read as 0.
// Keys: the control is one stop of Tab and Shift+Tab, entered at its first
// field (also as the dialog opens, or from the program) and left from any
// field; a window that gets the keys back gives them to the field they left;
// after the box that refuses an address with blank fields (CheckWhole) the
// keys are in the first blank field.
// Typing: what is typed is what the control holds. A click into a field, and
// entering the control with the keys or from the program, selects the
// field's value so typed digits replace it; digits typed or pasted into a field showing a lone 0 replace
// the 0 wherever the cursor is. Three digits or "." move to the next field
// with its text selected (a "." right after the automatic move is ignored); a
// digit typed after the end of a full field starts the next field, elsewhere
// in a full field it is refused with a beep; a value above 255 is refused
// with a message and the field holds 255; a field drops its leading zeros
// when left; Backspace in an empty field goes back to the previous one;
// pasting a whole address fills the four fields wherever the focus is, one
// number goes into the field when it can take it whole, anything else is
// refused with a message and the control keeps what it held. A middle click
// (the primary selection, where the window system has one) and a drop paste
// by the same rule, at the place clicked or dropped; a drop is taken as a
// copy, and its refusal shows once the drop has ended.
class CIPAddressCtrl : public CWnd {
 public:
  // Whether the control holds a whole address: all four fields, or with
  // `blankPasses` none at all (read as 0.0.0.0). Else a box says so, naming
  // the field by its label, and the focus goes to its first blank field.
  BOOL CheckWhole(BOOL blankPasses);
  // The number of fields that are not blank.
  int GetAddress(DWORD& address) const;
  int GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const;
  void SetAddress(DWORD address);
  void SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3);
  void ClearAddress();
  BOOL IsBlank() const;
  // Focus to field 0..3 with its text selected, so typing replaces it.
  void SetFieldFocus(WORD field);
};

// Saving, an address with some fields blank fails with a box that names it
// (CheckWhole); a blank one is 0.0.0.0.
void DDX_IPAddress(CDataExchange* pDX, int id, DWORD& value);

// ---- Date picker with a "no date" state (the value's status `null`).
// Typing: a digit replaces the part (day, month or year) under the cursor;
// a complete part moves on to the next one; a one- or two-digit year is one
// of 2000-2099 once the field is left or read. The calendar is Russian.
constexpr DWORD GDT_VALID = 0;
constexpr DWORD GDT_NONE = 1;
constexpr DWORD GDT_ERROR = static_cast<DWORD>(-1);

class CDateTimeCtrl : public CWnd {
 public:
  // TRUE and the date shown; FALSE with the status `null` when the picker holds no date.
  BOOL GetTime(COleDateTime& value) const;
  DWORD GetTime(SYSTEMTIME* value) const;
  // An invalid or null value clears the picker (no date).
  BOOL SetTime(const COleDateTime& value);
  BOOL SetTime(const SYSTEMTIME* value);  // null: no date
  BOOL SetFormat(const CString& format);   // Qt date format, e.g. "dd.MM.yyyy"
  BOOL SetRange(const COleDateTime* minimum, const COleDateTime* maximum);
};

void DDX_DateTimeCtrl(CDataExchange* pDX, int id, COleDateTime& value);

namespace Lib_App {

// Creates a control of `kind` with id `id` in the dialog `parent` at the
// pixel rectangle `rect`, as if it came from the template (GetDlgItem finds
// it, its clicks reach the dialog's handlers). `style` takes the resource
// style flags (Lib_Resource::Style). When `bind` is given, that object
// becomes the control (as DDX_Control would bind it). Null on failure.
CWnd* CreateDlgControl(CWnd* parent, Lib_Resource::ControlKind kind, UINT id, const CString& text,
                       std::uint32_t style, const CRect& rect, CWnd* bind = nullptr);
// Auto check box and push button shorthands.
CButton* CreateCheckBox(CWnd* parent, UINT id, const CRect& rect, const CString& text = CString(),
                        CButton* bind = nullptr);
CButton* CreatePushButton(CWnd* parent, UINT id, const CRect& rect, const CString& text, CButton* bind = nullptr);

}  // namespace Lib_App

// Device context for painting a window inside its paint handler.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;

 private:
  std::unique_ptr<QPainter> m_own;
};

// A static control whose class paints it: bind it to the template's static
// with SubclassDlgItem, then OnPaint draws everything (the static's own
// text and frame are not painted).
class CPaintStatic : public CStatic {
 public:
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  // WM_PAINT: open a CPaintDC(this) and draw.
  virtual void OnPaint() {}
  // Repaints the whole control (background erased).
  void Redraw() { Invalidate(TRUE); }
  // The logical font of the control's current font.
  LOGFONT GetControlLogFont() const;
};
