// Property sheets in wizard mode: pages built from their templates when first
// shown (OnInitDialog once, OnSetActive each time, OnKillActive may refuse),
// Back/Next returning 0 (the neighbour), -1 (stay) or a page template id to
// jump to, Finish, button states set by PSM_SETWIZBUTTONS (posted by a page),
// the sheet's buttons reachable by id from a page (GetParent()->GetDlgItem),
// and a title changeable at run time. DoModal returns ID_WIZFINISH (12325)
// after Finish and IDCANCEL after Cancel. Esc, the title-bar close and Cancel
// end the sheet when OnQueryCancel agrees: by default only while Cancel can
// be used, so while it is hidden or disabled they do nothing unless the sheet
// overrides OnQueryCancel. The sheet tells whether a page changed something
// while it ran (IsModified), for a question before a cancel discards it.
#pragma once
#include "dialog.h"
#include "stdids.h"

#include <vector>

class CPropertySheet;

struct PROPSHEETHEADER {
  DWORD dwFlags = 0;
  UINT nStartPage = 0;
};

struct PROPSHEETPAGE {
  DWORD dwFlags = 0;
  CString pszTitle;
};

class CPropertyPage : public CDialog {
 public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  ~CPropertyPage() override;

  // Each time the page becomes active; FALSE keeps it from being shown.
  virtual BOOL OnSetActive() { return TRUE; }
  // Each time the page is left by Back or Next; FALSE keeps the wizard on it.
  // The default runs the data exchange (UpdateData(TRUE)).
  virtual BOOL OnKillActive();
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  // FALSE keeps the wizard open.
  virtual BOOL OnWizardFinish() { return TRUE; }
  virtual BOOL OnQueryCancel() { return TRUE; }
  // Tells the sheet that the page changed something its controls do not
  // show (a dialog it opened wrote its data, say); see CPropertySheet::IsModified.
  void SetModified(BOOL changed = TRUE);
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CPropertySheet* GetSheet() const { return m_sheet; }
  // The page's title: the caption string given to the constructor, else the template's caption.
  CString GetTitle() const;
  bool IsCreated() const { return m_created; }

  PROPSHEETPAGE m_psp;

 private:
  friend class CPropertySheet;
  CPropertySheet* m_sheet = nullptr;
  UINT m_captionId;
  bool m_created = false;
};

constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_CANCEL = 5;

class CPropertySheet : public CDialog {
  friend class CPropertyPage;

 public:
  explicit CPropertySheet(const CString& caption, CWnd* parent = nullptr, UINT startPage = 0);
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT startPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  bool IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }

  INT_PTR DoModal() override;
  // Lays out the sheet and shows the start page.
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnDestroy() override;

  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  int GetActiveIndex() const { return m_active; }
  CPropertyPage* GetActivePage() const { return GetPage(m_active); }
  // Activates a page (the current one must agree to be left).
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  // PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_DISABLEDFINISH.
  void SetWizardButtons(DWORD flags);
  DWORD GetWizardButtons() const { return m_wizButtons; }
  // Presses a button as the user would (nothing when it is disabled or hidden).
  BOOL PressButton(int button);
  void SetTitle(const CString& title) { SetWindowText(title); }
  CString GetTitle() const { return GetWindowText(); }
  void SetFinishText(const CString& text);
  // Whether a page changed something since DoModal began: a page marked by
  // SetModified, a page left by Back, Next or SetActivePage, or the active
  // page, whose controls stood other than they showed when it became active
  // (the texts of its edits and combo boxes, the states of its check boxes
  // and radio buttons). A change undone by hand before leaving is no change.
  BOOL IsModified() const;

  PROPSHEETHEADER m_psh;

 protected:
  void OnBack();
  void OnNext();
  void OnFinish();
  void OnSheetCancel();
  void OnSheetOK();
  // Esc, the title-bar close and the Cancel button: TRUE ends the sheet with
  // IDCANCEL. The default agrees only while Cancel can be used and the active
  // page's OnQueryCancel agrees.
  virtual BOOL OnQueryCancel();
  // The title-bar close and Alt+F4 go the way of Esc (OnQueryCancel decides).
  void OnClose() override;

 private:
  bool Activate(int index, int direction);
  void NoteShownChanges();
  int IndexOfTemplate(LRESULT templateId) const;
  bool ButtonUsable(int id) const;
  // Wizard mode: Finish where it can be used, else Next.
  int DefaultButton() const;
  // Wizard mode: the active page's first tab stop that is not a push button
  // takes the focus (Enter there presses the default button); where the page
  // has none, the default button. Back never takes it this way.
  void FocusActivePage();
  void Layout();
  CString m_caption;
  std::vector<CPropertyPage*> m_pages;
  int m_active = -1;
  std::vector<CString> m_shown;  // the active page's controls when it became active
  bool m_modified = false;
  DWORD m_wizButtons = PSWIZB_BACK | PSWIZB_NEXT;
};

// Template id of the sheet window (res/appkit.rc).
inline constexpr UINT IDD_FW_PROPSHEET = 61760;
