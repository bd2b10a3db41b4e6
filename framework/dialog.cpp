// CDialog: building from the template, the modal loop, keys and closing.
#include "private/qtwnd.h"

#include "dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace Lib_Fw {
namespace {

// The Qt window of a dialog: closing and the Esc and Enter keys become the
// messages a dialog expects; Qt's own handling of them is switched off.
class FwDialog : public QDialog {
 public:
  explicit FwDialog(QWidget* parent) : QDialog(parent) {}
  void SetHandle(HWND h) { m_hwnd = h; }

  void accept() override {}
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    CWnd* w = LookupWindow(m_hwnd);
    if (!w || !Access::State(*w).closeEnabled) return;  // Close item disabled
    Deliver(m_hwnd, WM_CLOSE, 0, 0);
  }

  void keyPressEvent(QKeyEvent* e) override {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
      Deliver(m_hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
      PressEnter(m_hwnd);
      return;
    }
    QWidget::keyPressEvent(e);
  }

 public:
  // Enter clicks the focused push button, else the default button (IDOK
  // when the template names none); a default button that is off or out of
  // sight does nothing: only a button the user can see is pressed.
  static void PressEnter(HWND hwnd) {
    auto* dlg = dynamic_cast<CDialog*>(LookupWindow(hwnd));
    if (!dlg) return;
    QWidget* top = WidgetOf(dlg);
    if (auto* b = qobject_cast<QPushButton*>(top ? top->focusWidget() : nullptr)) {
      if (b->isEnabled() && b->isVisible()) {
        b->click();
        return;
      }
    }
    int defId = static_cast<int>(LOWORD(dlg->GetDefID()));
    if (ControlRec* rec = FindControl(*dlg, defId)) {
      if (!rec->widget->isEnabled() || !rec->widget->isVisible()) return;
      Deliver(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(defId), BN_CLICKED), reinterpret_cast<LPARAM>(rec->hwnd));
      return;
    }
    Deliver(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(defId), BN_CLICKED), 0);
  }

 private:
  HWND m_hwnd = nullptr;
};

// Builds the window of `dlg` from its template; false when there is none.
bool BuildDialogWindow(CDialog& dlg, UINT templateId, CWnd* parentWnd) {
  Lib_Resource::Install();
  DialogState& ds = Access::Dialog(dlg);
  auto tpl = Lib_Resource::FindDialog(templateId);
  if (!tpl || dlg.GetSafeHwnd()) return false;
  ds.tpl = tpl;
  ds.ended = false;
  ds.result = 0;
  ds.defId = IDOK;

  QWidget* parent = WidgetOf(parentWnd);
  if (!parent) parent = TopModalWindow();
  if (!parent) parent = QApplication::activeWindow();
  auto* w = new FwDialog(parent);
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (tpl->style & Lib_Resource::DialogStyle::SysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  w->setWindowFlags(flags);
  w->setWindowTitle(ToQ(tpl->caption));
  // The font follows the template's point size (8 points: the base units' font).
  QFont font = DialogFont();
  font.setPixelSize(std::max(6, (tpl->fontSize * 11 + 4) / 8));
  w->setFont(font);
  w->setFixedSize(DluToPixelsX(tpl->cx), DluToPixelsY(tpl->cy));
  w->setSizeGripEnabled(false);

  AttachWindow(dlg, w, true);
  w->SetHandle(dlg.GetSafeHwnd());
  ds.dialog = w;
  BuildControls(dlg, w, *tpl);
  for (const auto& c : tpl->controls) {
    if (c.kind == Lib_Resource::ControlKind::PushButton && (c.style & Lib_Resource::Style::Default)) {
      ds.defId = c.id;
      break;
    }
  }
  return true;
}

// A dialog opens with the focus on its first tab stop that is a field or a
// choice (an edit, a list, a check box, a radio button) or its default
// button, else on the default button: never on another push button, where a
// first Enter or Space would send what the user did not aim at.
void FocusFirstTabStop(CDialog& dlg) {
  QWidget* byDefault = DefaultButtonOf(WidgetOf(&dlg));
  QWidget* w = FirstTabStop(dlg, true, byDefault);
  if (!w) w = byDefault;
  if (w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
    w->setFocus(Qt::TabFocusReason);
  } else if (QWidget* window = WidgetOf(&dlg)) {
    FocusNoControl(window);
  }
}

void CenterOver(QWidget* w) {
  QWidget* p = w->parentWidget();
  QRect area = p ? p->window()->frameGeometry()
                 : (w->screen() ? w->screen()->availableGeometry() : QRect(0, 0, 1024, 768));
  w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

}  // namespace

QWidget* FirstTabStop(const CWnd& host, bool passPushButtons, const QWidget* keep) {
  for (auto& rec : Access::State(host).controls) {
    QWidget* w = rec->widget;
    if (!w || !w->isEnabled() || w->isHidden() || w->focusPolicy() == Qt::NoFocus) continue;
    if (passPushButtons && rec->kind == Lib_Resource::ControlKind::PushButton && w != keep) continue;
    const bool stop = rec->kind == Lib_Resource::ControlKind::RadioButton
                          ? (w->focusPolicy() & Qt::TabFocus) != 0
                          : (rec->style & Lib_Resource::Style::TabStop) != 0;
    if (stop) return w;
  }
  return nullptr;
}

QWidget* DefaultButtonOf(const QWidget* window) {
  auto* dlg = window ? dynamic_cast<CDialog*>(LookupWindow(HandleOfWidget(window))) : nullptr;
  if (!dlg) return nullptr;
  ControlRec* rec = FindControl(*dlg, static_cast<int>(LOWORD(dlg->GetDefID())));
  return rec && rec->kind == Lib_Resource::ControlKind::PushButton ? rec->widget.data() : nullptr;
}

void ShowEnterTarget(QWidget* window) {
  if (!window || !dynamic_cast<CDialog*>(LookupWindow(HandleOfWidget(window)))) return;
  // Enter presses the focused push button, else the default one.
  QWidget* target = qobject_cast<QPushButton*>(window->focusWidget());
  if (!target) target = DefaultButtonOf(window);
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b->window() == window && b->isDefault() != (b == target)) b->setDefault(b == target);
  }
}

}  // namespace Lib_Fw

using namespace Lib_Fw;

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_pParentWnd(parent), m_templateId(templateId), m_dlg(std::make_unique<DialogState>()) {
  Lib_Resource::Install();
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  DialogState& ds = *m_dlg;
  if (!BuildDialogWindow(*this, m_templateId, m_pParentWnd)) return -1;
  ds.modal = true;
  QPointer<QDialog> w = ds.dialog;
  w->setWindowModality(Qt::ApplicationModal);
  BOOL focusFirst = OnInitDialog();
  if (!ds.ended && w) {
    CenterOver(w);
    ShowTopLevel(w);
    if (focusFirst) FocusFirstTabStop(*this);
    SeamModalOpened(*this);
    QEventLoop loop;
    ds.loop = &loop;
    if (!ds.ended) loop.exec(QEventLoop::DialogExec);
    ds.loop = nullptr;
  }
  int result = ds.result;
  DestroyWindowOf(*this);
  delete w.data();
  ds.modal = false;
  ds.dialog = nullptr;
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (templateId) m_templateId = templateId;
  if (parent) m_pParentWnd = parent;
  if (!BuildDialogWindow(*this, m_templateId, m_pParentWnd)) return FALSE;
  m_dlg->modal = false;
  BOOL focusFirst = OnInitDialog();
  if (QWidget* w = m_dlg->dialog; w && !m_dlg->ended) {
    CenterOver(w);
    ShowTopLevel(w);
    if (focusFirst) FocusFirstTabStop(*this);
  }
  return TRUE;
}

void CDialog::RemoveBand(int top, int bottom) {
  QWidget* w = m_dlg->dialog;
  const int height = bottom - top;
  if (!w || height <= 0) return;
  for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QRect g = child->geometry();
    if (g.top() >= top && g.bottom() < bottom) {
      child->hide();
    } else if (g.top() >= bottom) {
      g.translate(0, -height);
    } else if (g.top() < top && g.bottom() >= bottom) {
      g.setHeight(g.height() - height);
    }
    child->setGeometry(g);
  }
  w->setFixedSize(w->width(), w->height() - height);
}

void CDialog::EndDialog(int result) {
  DialogState& ds = *m_dlg;
  ds.result = result;
  ds.ended = true;
  // The window goes out of sight at once; a modal one is destroyed when its
  // loop has returned.
  if (ds.dialog) ds.dialog->hide();
  if (ds.loop) ds.loop->exit(result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() {
  CWnd* cancel = GetDlgItem(IDCANCEL);
  if (cancel && !cancel->IsWindowEnabled()) return;
  SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) control->SetFocus();
}

void CDialog::SetDefID(UINT id) {
  m_dlg->defId = static_cast<int>(id);
  for (auto& rec : Access::State(*this).controls) {
    if (auto* b = qobject_cast<QPushButton*>(rec->widget.data())) b->setDefault(rec->id == static_cast<int>(id));
  }
  ShowEnterTarget(WidgetOf(this));
}

DWORD CDialog::GetDefID() const { return static_cast<DWORD>(m_dlg->defId & 0xFFFF) | (0x534Bu << 16); }
