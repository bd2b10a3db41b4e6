// Control classes. A member of one of these classes is bound to a template
// control with DDX_Control (or SubclassDlgItem); GetDlgItem returns an object
// of the matching class for controls no member is bound to.
#pragma once
#include "wnd.h"

class CButton : public CWnd {
 public:
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE (check boxes, radio buttons).
  int GetCheck() const;
  void SetCheck(int check);
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
 public:
  // Maximum number of characters the user can enter (0: no limit); a paste
  // takes what fits.
  void SetLimitText(UINT maxChars);
  void LimitText(int maxChars = 0) { SetLimitText(static_cast<UINT>(maxChars < 0 ? 0 : maxChars)); }
  UINT GetLimitText() const;
  void SetSel(int start, int end, BOOL noScroll = FALSE);  // (0, -1): all
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const CString& text, BOOL canUndo = FALSE);
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  int GetLineCount() const;
};

class CComboBox : public CWnd {
 public:
  void ResetContent();  // empties the list and the edit field
  int AddString(const CString& text);  // index, sorted when the control sorts
  int InsertString(int index, const CString& text);  // -1: at the end
  int DeleteString(UINT index);  // remaining count or CB_ERR
  int GetCount() const;
  int GetCurSel() const;  // CB_ERR when none
  int SetCurSel(int index);  // CB_ERR when index is -1 or out of range (selection cleared)
  int GetLBText(int index, CString& text) const;  // length or CB_ERR
  CString GetLBText(int index) const;
  int GetLBTextLen(int index) const;
  // Case-insensitive; search starts after `startAfter` (-1: from the top) and wraps.
  int FindString(int startAfter, const CString& prefix) const;
  int FindStringExact(int startAfter, const CString& text) const;
  int SelectString(int startAfter, const CString& prefix);
  int SetItemData(int index, DWORD_PTR data);  // CB_ERR on a bad index
  DWORD_PTR GetItemData(int index) const;       // (DWORD_PTR)CB_ERR on a bad index
  BOOL LimitText(int maxChars);
};

class CListBox : public CWnd {
 public:
  void ResetContent();
  int AddString(const CString& text);
  int InsertString(int index, const CString& text);
  int DeleteString(UINT index);
  int GetCount() const;
  int GetCurSel() const;  // LB_ERR when none
  int SetCurSel(int index);
  int GetText(int index, CString& text) const;
  CString GetText(int index) const;
  int GetTextLen(int index) const;
  int FindString(int startAfter, const CString& prefix) const;
  int FindStringExact(int startAfter, const CString& text) const;
  int SelectString(int startAfter, const CString& prefix);
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  int GetTopIndex() const;
  int SetTopIndex(int index);
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos);  // returns the previous position
  int GetPos() const;
  int OffsetPos(int delta);
  int SetStep(int step);
  int StepIt();  // wraps to the lower bound past the upper one
};
