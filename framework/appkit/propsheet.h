// Property sheets in wizard mode: pages built from their templates when first
// shown (OnInitDialog once, OnSetActive each time, OnKillActive may refuse),
// Back/Next returning 0 (the neighbour), -1 (stay) or a page template id to
// jump to, Finish, button states set by PSM_SETWIZBUTTONS (posted by a page),
// the sheet's buttons reachable by id from a page (GetParent()->GetDlgItem),
// and a title changeable at run time. DoModal returns ID_WIZFINISH (12325)
// after Finish and IDCANCEL after Cancel. While Cancel is hidden or disabled,
// Esc and the title-bar close do nothing.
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

  PROPSHEETHEADER m_psh;

 protected:
  void OnBack();
  void OnNext();
  void OnFinish();
  void OnSheetCancel();
  void OnSheetOK();

 private:
  bool Activate(int index, int direction);
  int IndexOfTemplate(LRESULT templateId) const;
  bool ButtonUsable(int id) const;
  void Layout();
  CString m_caption;
  std::vector<CPropertyPage*> m_pages;
  int m_active = -1;
  DWORD m_wizButtons = PSWIZB_BACK | PSWIZB_NEXT;
};

// Template id of the sheet window (res/appkit.rc).
inline constexpr UINT IDD_FW_PROPSHEET = 61760;
