/*
 * Runs a set of page dialogs inside one fixed-size sheet, one page shown at a time, with OK and
 * Cancel or with a wizard's Back, Next and Finish. Button presses reach the sheet's OnCommand as
 * WM_COMMAND; a page change then goes through NoteShownChanges, the old page's OnKillActive and
 * Activate, in that order. Page windows are created when first activated and destroyed with the
 * sheet's window, while the page objects live on. Sheet and pages hold plain pointers to each
 * other, and each destructor clears the other side's.
 */
#include "propsheet.h"

#include "appkit_private.h"
#include "resource.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

using Lib_Fw::FromQ;
using Lib_Fw::ToQ;

namespace {
constexpr int kMargin = 7;
constexpr int kButtonW = 80;
constexpr int kButtonH = 24;
constexpr int kGap = 6;

// What the user sees of a page's controls: the texts of its edits and combo
// boxes, the states of its check boxes and radio buttons, in widget order.
std::vector<CString> ShownState(const CPropertyPage* page) {
  std::vector<CString> state;
  QWidget* w = page ? Lib_Fw::WidgetOf(page) : nullptr;
  if (!w) return state;
  for (QWidget* c : w->findChildren<QWidget*>()) {
    if (auto* e = qobject_cast<QLineEdit*>(c)) {
      state.push_back(FromQ(e->text()));
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(c)) {
      state.push_back(FromQ(p->toPlainText()));
    } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
      // Index and text together, such as "2 Red": the index tells apart entries with equal texts,
      // the text catches typing in an editable combo box.
      state.push_back(FromQ(QString::number(combo->currentIndex()) + QLatin1Char(' ') + combo->currentText()));
    } else if (auto* box = qobject_cast<QCheckBox*>(c)) {
      // Tested before QAbstractButton, its base class, so that the third state of a tristate box
      // is recorded too.
      state.push_back(FromQ(QString::number(static_cast<int>(box->checkState()))));
    } else if (auto* b = qobject_cast<QAbstractButton*>(c); b && b->isCheckable()) {
      state.push_back(b->isChecked() ? CString("1") : CString("0"));
    }
  }
  return state;
}
}  // namespace

// ================================================================ CPropertyPage

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId, nullptr), m_captionId(captionId) {}

CPropertyPage::~CPropertyPage() {
  if (m_sheet) {
    auto& pages = m_sheet->m_pages;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
  }
}

// Copies the controls into the page's members; a FALSE keeps the page active and stops OnSheetOK.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

// Only raises the sheet's flag: FALSE does not lower it, as it may stand for another page's
// change. DoModal clears it.
void CPropertyPage::SetModified(BOOL changed) {
  if (m_sheet && changed) m_sheet->m_modified = true;
}

// A title set with PSP_USETITLE wins, then the caption string, then the template's caption; empty
// when there is none of them.
CString CPropertyPage::GetTitle() const {
  if (!m_psp.pszTitle.IsEmpty() && (m_psp.dwFlags & PSP_USETITLE)) return m_psp.pszTitle;
  if (m_captionId) {
    CString s;
    if (s.LoadString(m_captionId)) return s;
  }
  auto tpl = Lib_Resource::FindDialog(GetTemplateId());
  return tpl ? tpl->caption : CString();
}

BOOL CPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  const UINT id = LOWORD(wParam);
  // A page that has its own control with this id does not pass the command on to the sheet.
  if (HIWORD(wParam) == BN_CLICKED && (id == IDOK || id == IDCANCEL) && !GetDlgItem(static_cast<int>(id)) && m_sheet) {
    // Enter and Esc inside a page belong to the sheet.
    if (id == IDCANCEL) {
      m_sheet->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    } else if (m_sheet->IsWizard()) {
      // PressButton ignores a button that is not usable, so Enter does nothing while both Finish
      // and Next are disabled.
      m_sheet->PressButton(m_sheet->ButtonUsable(ID_WIZFINISH) ? PSBTN_FINISH : PSBTN_NEXT);
    } else {
      m_sheet->PressButton(PSBTN_OK);
    }
    return TRUE;
  }
  return FALSE;
}

// =============================================================== CPropertySheet

CPropertySheet::CPropertySheet(const CString& caption, CWnd* parent, UINT startPage)
    : CDialog(IDD_FW_PROPSHEET, parent), m_caption(caption) {
  m_psh.nStartPage = startPage;
  MapMessage(PSM_SETWIZBUTTONS, [this](WPARAM, LPARAM l) -> LRESULT {
    SetWizardButtons(static_cast<DWORD>(l));
    return 0;
  });
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT startPage)
    : CPropertySheet(CString::Loaded(captionId), parent, startPage) {}

// Pages may outlive the sheet; with a null m_sheet their destructor and SetModified leave it
// alone.
CPropertySheet::~CPropertySheet() {
  for (CPropertyPage* p : m_pages) p->m_sheet = nullptr;
}

// Null and pages already added are ignored. The sheet does not own the page: nothing here deletes
// it.
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page || GetPageIndex(page) >= 0) return;
  page->m_sheet = this;
  m_pages.push_back(page);
}

// An index out of range gives null, so Activate can pass the -1 that means no page was active.
CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (m_pages[static_cast<size_t>(i)] == page) return i;
  }
  return -1;
}

// Clears what an earlier run left behind, so the same sheet object can be shown again. The start
// page is kept.
INT_PTR CPropertySheet::DoModal() {
  m_active = -1;
  m_wizButtons = PSWIZB_BACK | PSWIZB_NEXT;
  m_shown.clear();
  m_modified = false;
  return CDialog::DoModal();
}

// Compares the active page live and leaves m_modified as it is: text typed and then restored on
// that page does not count as a change.
BOOL CPropertySheet::IsModified() const {
  const bool activeChanged = GetActivePage() && ShownState(GetActivePage()) != m_shown;
  return m_modified || activeChanged ? TRUE : FALSE;
}

// Before the active page is left: what its controls show now against what
// they showed when it became active.
void CPropertySheet::NoteShownChanges() {
  if (GetActivePage() && ShownState(GetActivePage()) != m_shown) m_modified = true;
}

void CPropertySheet::Layout() {
  QWidget* sheet = Lib_Fw::WidgetOf(this);
  if (!sheet) return;
  int w = 0, h = 0;
  for (CPropertyPage* p : m_pages) {
    if (auto tpl = Lib_Resource::FindDialog(p->GetTemplateId())) {
      w = std::max(w, DluToPixelsX(tpl->cx));
      h = std::max(h, DluToPixelsY(tpl->cy));
    }
  }
  // Leaves room for four buttons even with narrow pages: 4 * 80 + 3 * 6 = 338, which makes the
  // sheet 352 pixels wide.
  w = std::max(w, 4 * kButtonW + 3 * kGap);
  const int width = w + 2 * kMargin;
  const int height = h + 3 * kMargin + kButtonH + 2;
  sheet->setFixedSize(width, height);
  const int y = h + 2 * kMargin + 2;
  // Right-aligned: [Back][Next|Finish]  [Cancel]; OK replaces Back/Next outside wizard mode.
  auto place = [&](int id, int slot) {
    // Slots count from the right edge. In a sheet 352 wide, slot 0 starts at 352 - 7 - 80 = 265
    // and slot 1 at 179. Next, Finish and OK share slot 1, so only one of them may be visible.
    if (CWnd* b = GetDlgItem(id)) b->MoveWindow(width - kMargin - (slot + 1) * kButtonW - slot * kGap, y, kButtonW, kButtonH);
  };
  place(IDCANCEL, 0);
  place(ID_WIZFINISH, 1);
  place(ID_WIZNEXT, 1);
  place(ID_WIZBACK, 2);
  place(IDOK, 1);
  if (!IsWizard()) {
    for (int id : {static_cast<int>(ID_WIZBACK), static_cast<int>(ID_WIZNEXT), static_cast<int>(ID_WIZFINISH)}) {
      if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    }
    if (CWnd* ok = GetDlgItem(IDOK)) ok->ShowWindow(SW_SHOW);
    SetDefID(IDOK);
  }
}

BOOL CPropertySheet::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_caption);
  Layout();
  int start = static_cast<int>(m_psh.nStartPage);
  if (start >= GetPageCount()) start = 0;
  // Must come before Activate, so that the first page's OnSetActive can choose other buttons.
  if (IsWizard()) SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  if (GetPageCount() > 0) Activate(start, +1);
  // A wizard's first page has its focus already.
  return IsWizard() && GetActivePage() ? FALSE : TRUE;
}

// Falls back to Next even when that is disabled, so callers check ButtonUsable before giving it
// the focus.
int CPropertySheet::DefaultButton() const { return ButtonUsable(ID_WIZFINISH) ? ID_WIZFINISH : ID_WIZNEXT; }

void CPropertySheet::FocusActivePage() {
  CPropertyPage* page = GetActivePage();
  QWidget* sheet = Lib_Fw::WidgetOf(this);
  if (!page || !sheet || !IsWizard()) return;
  if (!sheet->isVisible()) {
    // The first page: once the sheet is in sight (showing it clears the mark
    // that lets the focus show).
    QTimer::singleShot(0, sheet, [this] { FocusActivePage(); });
    return;
  }
  QWidget* target = Lib_Fw::FirstTabStop(*page, true);
  if (!target && ButtonUsable(DefaultButton())) target = Lib_Fw::WidgetOf(GetDlgItem(DefaultButton()));
  if (!target) return;
  // The focus shows, as after Tab.
  sheet->setAttribute(Qt::WA_KeyboardFocusChange);
  target->setFocus(Qt::TabFocusReason);
}

// Tries pages from index on in the given direction until one accepts. With +1, if page 1 declines,
// page 2 is asked next. Returns false when the pages run out or a window cannot be created;
// m_active and the page on show then stay as they were.
bool CPropertySheet::Activate(int index, int direction) {
  for (int guard = 0; index >= 0 && index < GetPageCount() && guard < GetPageCount(); ++guard) {
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    if (!page->m_created) {
      page->m_sheet = this;
      if (!page->Create(page->GetTemplateId(), this)) return false;
      page->m_created = true;
      if (QWidget* pw = Lib_Fw::WidgetOf(page)) {
        pw->hide();
        // Qt::Widget makes the page a child lying inside the sheet instead of a window of its own;
        // it stays hidden until it accepts activation.
        pw->setParent(Lib_Fw::WidgetOf(this), Qt::Widget);
        pw->move(kMargin, kMargin);
      }
    }
    // Asked while m_active still names the page being left, and before that page is hidden, so a
    // refusal needs no undoing.
    if (!page->OnSetActive()) {
      index += direction >= 0 ? 1 : -1;  // a page that declines is passed over
      continue;
    }
    const int previous = m_active;
    m_active = index;
    if (CPropertyPage* old = GetPage(previous); old && old != page) {
      if (QWidget* ow = Lib_Fw::WidgetOf(old)) ow->hide();
      old->SendMessage(WM_SHOWWINDOW, FALSE, 0);
    }
    if (IsWizard()) {
      const CString title = page->GetTitle();
      if (!title.IsEmpty()) SetWindowText(title);
    }
    if (QWidget* pw = Lib_Fw::WidgetOf(page)) pw->show();
    page->SendMessage(WM_SHOWWINDOW, TRUE, 0);
    // Taken after OnSetActive and WM_SHOWWINDOW, so values filled in by those handlers do not
    // count as the user's changes.
    m_shown = ShownState(page);
    FocusActivePage();
    return true;
  }
  return false;
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  // Before the window exists the index is only stored, and OnInitDialog opens the sheet there.
  if (!GetSafeHwnd()) {
    m_psh.nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  if (CPropertyPage* cur = GetActivePage(); cur && index != m_active) {
    NoteShownChanges();
    if (!cur->OnKillActive()) return FALSE;
  }
  // The direction follows the move: going from page 3 to page 1, a refusal by page 1 leads on to
  // page 0, not back to page 2.
  return Activate(index, index >= m_active ? +1 : -1) ? TRUE : FALSE;
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  m_wizButtons = flags;
  if (!GetSafeHwnd() || !IsWizard()) return;
  // The focus on the default button follows it from Next to Finish and back.
  QWidget* sheet = Lib_Fw::WidgetOf(this);
  // Read before any button is hidden or disabled, because Qt moves the focus away from such a
  // widget.
  QWidget* focus = sheet ? sheet->focusWidget() : nullptr;
  const bool onDefault = focus && (focus == Lib_Fw::WidgetOf(GetDlgItem(ID_WIZNEXT)) ||
                                   focus == Lib_Fw::WidgetOf(GetDlgItem(ID_WIZFINISH)));
  // Either flag puts Finish in the place of Next; with PSWIZB_DISABLEDFINISH alone it shows but
  // stays disabled.
  const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  if (CWnd* b = GetDlgItem(ID_WIZBACK)) b->EnableWindow((flags & PSWIZB_BACK) ? TRUE : FALSE);
  if (CWnd* n = GetDlgItem(ID_WIZNEXT)) {
    n->ShowWindow(finish ? SW_HIDE : SW_SHOW);
    n->EnableWindow((flags & PSWIZB_NEXT) ? TRUE : FALSE);
  }
  if (CWnd* f = GetDlgItem(ID_WIZFINISH)) {
    f->ShowWindow(finish ? SW_SHOW : SW_HIDE);
    f->EnableWindow((flags & PSWIZB_FINISH) ? TRUE : FALSE);
  }
  SetDefID(finish ? ID_WIZFINISH : ID_WIZNEXT);
  QWidget* def = Lib_Fw::WidgetOf(GetDlgItem(DefaultButton()));
  // onDefault implies a sheet, and ButtonUsable implies that def is not null. Focus that was
  // elsewhere, such as in a page's edit, is left there.
  if (onDefault && ButtonUsable(DefaultButton()) && sheet->focusWidget() != def) def->setFocus(Qt::TabFocusReason);
}

void CPropertySheet::SetFinishText(const CString& text) {
  if (CWnd* f = GetDlgItem(ID_WIZFINISH)) f->SetWindowText(text);
  // Keeps only the Back bit of the current flags: Back and Next become Back and Finish.
  SetWizardButtons(PSWIZB_FINISH | (m_wizButtons & PSWIZB_BACK));
}

bool CPropertySheet::ButtonUsable(int id) const {
  CWnd* b = GetDlgItem(id);
  QWidget* w = Lib_Fw::WidgetOf(b);
  // isHidden, not isVisible: the latter is false for every button until the sheet itself is on
  // screen, yet OnInitDialog already needs the answer.
  return b && w && b->IsWindowEnabled() && !w->isHidden();
}

// TRUE means that the command was sent, not that the page changed or the sheet closed: the page
// may still refuse.
BOOL CPropertySheet::PressButton(int button) {
  int id = 0;
  switch (button) {
    case PSBTN_BACK: id = ID_WIZBACK; break;
    case PSBTN_NEXT: id = ID_WIZNEXT; break;
    case PSBTN_FINISH: id = ID_WIZFINISH; break;
    case PSBTN_OK: id = IDOK; break;
    case PSBTN_CANCEL: id = IDCANCEL; break;
    default: return FALSE;
  }
  if (!ButtonUsable(id)) return FALSE;
  SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
  return TRUE;
}

int CPropertySheet::IndexOfTemplate(LRESULT templateId) const {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (static_cast<LRESULT>(m_pages[static_cast<size_t>(i)]->GetTemplateId()) == templateId) return i;
  }
  return -1;
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case ID_WIZBACK: OnBack(); return TRUE;
    case ID_WIZNEXT: OnNext(); return TRUE;
    case ID_WIZFINISH: OnFinish(); return TRUE;
    case IDOK: OnSheetOK(); return TRUE;
    case IDCANCEL: OnSheetCancel(); return TRUE;
    default: return FALSE;
  }
}

// The page's answer decides: -1 stays, 0 goes to the previous page, any other value is the
// template id of the page to go to. On the first page 0 gives target -1, and nothing happens.
void CPropertySheet::OnBack() {
  CPropertyPage* page = GetActivePage();
  if (!page || !ButtonUsable(ID_WIZBACK)) return;
  const LRESULT r = page->OnWizardBack();
  if (r == -1) return;
  const int target = r == 0 ? m_active - 1 : IndexOfTemplate(r);
  if (target < 0) return;
  NoteShownChanges();
  // Runs after OnWizardBack, and a refusal blocks Back just as it blocks Next.
  if (!page->OnKillActive()) return;
  Activate(target, -1);
}

void CPropertySheet::OnNext() {
  CPropertyPage* page = GetActivePage();
  if (!page || !ButtonUsable(ID_WIZNEXT)) return;
  const LRESULT r = page->OnWizardNext();
  if (r == -1) return;
  const int target = r == 0 ? m_active + 1 : IndexOfTemplate(r);
  // Next on the last page does nothing; a wizard ends through Finish.
  if (target < 0 || target >= GetPageCount()) return;
  NoteShownChanges();
  if (!page->OnKillActive()) return;
  Activate(target, +1);
}

// Unlike Next, this does not call OnKillActive; the page's OnWizardFinish alone decides whether
// the sheet closes.
void CPropertySheet::OnFinish() {
  CPropertyPage* page = GetActivePage();
  if (!page || !ButtonUsable(ID_WIZFINISH)) return;
  if (!page->OnWizardFinish()) return;
  EndDialog(ID_WIZFINISH);
}

void CPropertySheet::OnSheetOK() {
  CPropertyPage* page = GetActivePage();
  if (page && !page->OnKillActive()) return;
  for (CPropertyPage* p : m_pages) {
    // Pages never activated have no window and are skipped. The qualified call does not run a
    // page's own override of OnOK.
    if (p->m_created) p->CDialog::OnOK();
  }
  EndDialog(IDOK);
}

void CPropertySheet::OnSheetCancel() {
  if (!OnQueryCancel()) return;
  EndDialog(IDCANCEL);
}

BOOL CPropertySheet::OnQueryCancel() {
  // Esc and the close box arrive here as well, so disabling or hiding Cancel blocks them too.
  if (!ButtonUsable(IDCANCEL)) return FALSE;
  CPropertyPage* page = GetActivePage();
  return !page || page->OnQueryCancel();
}

void CPropertySheet::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

void CPropertySheet::OnDestroy() {
  for (CPropertyPage* p : m_pages) {
    if (p->m_created) {
      if (p->GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*p);
      // Makes Activate create the page's window afresh the next time the sheet is shown.
      p->m_created = false;
    }
  }
  m_active = -1;
  CDialog::OnDestroy();
}
