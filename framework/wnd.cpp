// CWnd: handles, message delivery, timers and the common window operations.
#include "private/qtwnd.h"

#include "dialog.h"
#include "msgbox.h"
#include "platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace Lib_Fw {
namespace {

// PostMessage and IsWindow look handles up from threads other than the user-interface thread, so
// each access to g_registry holds this mutex.
std::mutex g_registryMutex;
std::unordered_map<HWND, CWnd*> g_registry;
// Handles grow in steps of 4: 0x10000, then 0x10004, and so on. A value is not given out again
// until the counter wraps, so a handle kept after its window is gone finds nothing instead of a
// newer window.
std::atomic<std::uintptr_t> g_nextHandle{0x10000};

}  // namespace

// Also false while no application object exists, since then there is no thread to compare with.
bool IsUiThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

HWND NewHandle() { return reinterpret_cast<HWND>(g_nextHandle.fetch_add(4)); }

void RegisterWindow(HWND h, CWnd* w) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  g_registry[h] = w;
}

void UnregisterWindow(HWND h) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  g_registry.erase(h);
}

CWnd* LookupWindow(HWND h) {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> lock(g_registryMutex);
  auto it = g_registry.find(h);
  return it == g_registry.end() ? nullptr : it->second;
}

// The handle is resolved at the moment of delivery, not when the message was queued or the timer
// was set. A late message or tick for a destroyed window therefore ends here with 0.
LRESULT Deliver(HWND h, UINT message, WPARAM w, LPARAM l) {
  CWnd* wnd = LookupWindow(h);
  if (!wnd) return 0;
  return wnd->WindowProc(message, w, l);
}

QString ToQ(const CString& s) { return QString::fromWCharArray(s.GetString(), s.GetLength()); }

CString FromQ(const QString& s) { return CString(s.toStdWString()); }

QWidget* WidgetOf(const CWnd* w) { return w ? Access::State(*w).widget.data() : nullptr; }

// The handle travels with the widget as a dynamic property. Widgets that were never tagged, such
// as the inner edit of a combo box, give null, and callers then walk up the parents.
HWND HandleOfWidget(const QWidget* w) {
  if (!w) return nullptr;
  QVariant v = w->property("hmizebHwnd");
  return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

void TagWidget(QWidget* w, HWND h) { w->setProperty("hmizebHwnd", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(h))); }

// Binds a window object to its widget under a fresh handle. The tag and the registry entry are in
// place before SetHwnd publishes the handle, so code that sees a non-null GetSafeHwnd can already
// post to it. `owns` decides whether DestroyWindowOf and the destructor delete the widget.
void AttachWindow(CWnd& self, QWidget* widget, bool owns) {
  WatchWindows();
  WndState& st = Access::State(self);
  st.widget = widget;
  st.ownsWidget = owns;
  st.closeEnabled = true;  // each new window starts with its Close item enabled
  st.closeDeleted = false;
  HWND h = NewHandle();
  TagWidget(widget, h);
  RegisterWindow(h, &self);
  Access::SetHwnd(self, h);
}

void ClearTimers(WndState& st) {
  // A timer may be the one whose tick runs now: stop it, delete it later.
  for (auto& [id, timer] : st.timers) {
    timer->stop();
    // release() takes the timer out of its unique_ptr. Otherwise clear() below would delete it at
    // once, possibly in the middle of its own timeout signal.
    timer.release()->deleteLater();
  }
  st.timers.clear();
}

namespace {

// Unbinds the control objects of `host` and forgets their handles.
void ReleaseControls(WndState& st) {
  for (auto& rec : st.controls) {
    UnregisterWindow(rec->hwnd);
    // Both can exist for one control: GetDlgItem may have made a wrapper before SubclassDlgItem
    // bound a member. Bound objects belong to someone else and are only reset, while the wrappers
    // die with their records in clear().
    for (CWnd* w : {rec->bound, rec->wrapper.get()}) {
      if (!w) continue;
      WndState& cs = Access::State(*w);
      ClearTimers(cs);
      cs.widget = nullptr;
      cs.host = nullptr;
      Access::SetHwnd(*w, nullptr);
    }
    rec->bound = nullptr;
  }
  st.controls.clear();
}

}  // namespace

// Takes a window down in a fixed order: WM_DESTROY first, while the handle, the timers and the
// controls still work, then timers, handle, control records and finally the widget. A second call
// finds no handle and does nothing.
void DestroyWindowOf(CWnd& self) {
  WndState& st = Access::State(self);
  HWND h = self.GetSafeHwnd();
  if (!h) return;
  if (!st.host) self.WindowProc(WM_DESTROY, 0, 0);  // controls get no WM_DESTROY of their own
  ClearTimers(st);
  UnregisterWindow(h);
  Access::SetHwnd(self, nullptr);
  ReleaseControls(st);
  // Copied before the state forgets it, because the deletion below still needs the widget.
  QPointer<QWidget> widget = st.widget;
  st.widget = nullptr;
  if (st.host) {
    // A bound control destroyed on its own: the host forgets it.
    if (CWnd* host = LookupWindow(st.host)) {
      auto& recs = Access::State(*host).controls;
      for (auto it = recs.begin(); it != recs.end(); ++it) {
        if ((*it)->bound == &self) {
          (*it)->bound = nullptr;
          UnregisterWindow((*it)->hwnd);
          recs.erase(it);
          // Erasing invalidates the iterator, so the loop has to end here.
          break;
        }
      }
    }
    st.host = nullptr;
    // Deferred deletion keeps the widget alive until control is back in the event loop, so a
    // control can be destroyed from a handler of its own signal.
    if (widget) widget->deleteLater();
  } else if (widget && st.ownsWidget) {
    widget->hide();
    widget->deleteLater();
  }
}

QFont DialogFont() {
  // Dialog templates are laid out for a narrow 8-point face; the usual Linux
  // sans faces are wider, so a condensed cut keeps captions inside their
  // controls.
  QFont f = QApplication::font();
  // 8 points at 96 dots per inch are 10.67 pixels, rounded here to 11. A pixel size keeps the
  // layout independent of the screen's dpi setting.
  f.setPixelSize(11);
  f.setStretch(QFont::SemiCondensed);
  return f;
}

}  // namespace Lib_Fw

using namespace Lib_Fw;

BOOL IsModalLoopRunning() { return TopModalWindow() != nullptr; }

BOOL IsModalOrPopupOpen() { return IsModalLoopRunning() || QApplication::activePopupWidget() != nullptr; }

namespace {

// Tells the hook of each key and mouse button the user presses in a window
// of the program, and which (a press handed on to a widget's parents may
// tell it again). A key held down presses once: its repeats tell nothing.
class UserInputWatch : public QObject {
 public:
  using QObject::QObject;
  std::function<void(HWND window)> hook;

 protected:
  // Watches events on their way to the widgets and returns false on each path, so no event is
  // swallowed. ShortcutOverride counts as a key because a key used up by a shortcut may bring no
  // KeyPress. One ordinary key can thus tell the hook twice. A double click counts because Qt
  // sends it in place of the second press.
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type type = e->type();
    const bool key = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
    const bool pressed = key || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    // An application-wide filter also sees events of objects that are no widgets, such as native
    // window objects. The cast to QWidget below relies on this test.
    if (!pressed || !watched->isWidgetType() || !hook) return false;
    if (key && static_cast<QKeyEvent*>(e)->isAutoRepeat()) return false;
    // Calling a copy keeps the running function alive even when the hook replaces itself through
    // SetUserInputHook.
    const std::function<void(HWND)> told = hook;  // the hook may set another
    told(HandleOfWidget(static_cast<QWidget*>(watched)->window()));
    return false;
  }
};

// The QPointer turns null by itself when the application object deletes the watch as its child, so
// no dangling pointer outlives the application.
QPointer<UserInputWatch>& InputWatch() {
  static QPointer<UserInputWatch> watch;
  return watch;
}

}  // namespace

// Setting a new hook replaces the old one. An empty function leaves the filter installed, and
// eventFilter then returns early.
void SetUserInputHook(std::function<void(HWND window)> hook) {
  if (!qApp) return;
  QPointer<UserInputWatch>& watch = InputWatch();
  // Once for each application object (a test may make a new one).
  if (!watch || watch->parent() != qApp) {
    watch = new UserInputWatch(qApp);
    qApp->installEventFilter(watch);
  }
  watch->hook = std::move(hook);
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // This test holds only for the moment of posting. The window may go before the queue is served,
  // and Deliver then drops the message although TRUE was returned.
  if (!IsWindow(hWnd)) return FALSE;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return FALSE;
  // The application object is the context of the call, so the lambda runs on that object's thread.
  // The queued connection defers it even when the caller is already on that thread.
  QMetaObject::invokeMethod(
      app, [hWnd, message, wParam, lParam] { Deliver(hWnd, message, wParam, lParam); }, Qt::QueuedConnection);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) { return LookupWindow(hWnd) != nullptr; }

// ---------------------------------------------------------------------------
// CMenu (window menu)

UINT CMenu::EnableMenuItem(UINT idItem, UINT flags) {
  // The Close item is addressed by command only. With MF_BYPOSITION, idItem would be a position in
  // the menu, so such calls are refused like an unknown item.
  if (idItem != SC_CLOSE || (flags & MF_BYPOSITION)) return static_cast<UINT>(-1);
  WndState& st = Access::State(*m_owner);
  if (st.closeDeleted) return static_cast<UINT>(-1);
  UINT previous = st.closeEnabled ? MF_ENABLED : MF_GRAYED;
  // Either flag, MF_DISABLED or MF_GRAYED, turns Close off. After a call with MF_GRAYED, a call
  // with MF_ENABLED returns MF_GRAYED and turns it on again.
  st.closeEnabled = (flags & (MF_DISABLED | MF_GRAYED)) == 0;
  return previous;
}

// closeDeleted makes the removal stick: from then on EnableMenuItem answers -1 before it touches
// closeEnabled. Only AttachWindow, for a new window, resets both flags.
BOOL CMenu::DeleteMenu(UINT idItem, UINT flags) {
  if (idItem != SC_CLOSE || (flags & MF_BYPOSITION)) return FALSE;
  WndState& st = Access::State(*m_owner);
  st.closeEnabled = false;
  st.closeDeleted = true;
  return TRUE;
}

UINT CMenu::GetMenuState(UINT idItem, UINT flags) const {
  if (idItem != SC_CLOSE || (flags & MF_BYPOSITION)) return static_cast<UINT>(-1);
  const WndState& st = Access::State(*m_owner);
  if (st.closeDeleted) return static_cast<UINT>(-1);  // no such item any more
  return st.closeEnabled ? MF_ENABLED : (MF_GRAYED | MF_DISABLED);
}

// ---------------------------------------------------------------------------
// CWnd

CWnd::CWnd() : m_state(std::make_unique<WndState>()) { m_state->self = this; }

// Does nothing more for a window already destroyed, whose handle is null. Otherwise it separates a
// control bound to a dialog, which only lets go of its record, from a window of its own, which
// cleans up its timers, handles and widget.
CWnd::~CWnd() {
  if (GetSafeHwnd()) {
    if (m_state->host) {
      // A bound control member going away before its dialog: unbind only.
      if (CWnd* host = LookupWindow(m_state->host)) {
        for (auto& rec : Access::State(*host).controls) {
          if (rec->bound == this) {
            rec->bound = nullptr;
            // The control outlives this object. Its handle goes back to the wrapper if GetDlgItem
            // made one earlier, else it leaves the registry until GetDlgItem creates one.
            RegisterWindow(rec->hwnd, rec->wrapper.get());
            if (!rec->wrapper) UnregisterWindow(rec->hwnd);
          }
        }
      }
      Access::SetHwnd(*this, nullptr);
    } else {
      // A window still open when its object goes: no WM_DESTROY (the derived
      // parts are gone), only the clean-up.
      ClearTimers(*m_state);
      // Comes before the controls are cleared: the destructor of each wrapper looks up its host,
      // and finding none it leaves the list alone while that list is being emptied.
      UnregisterWindow(GetSafeHwnd());
      Access::SetHwnd(*this, nullptr);
      for (auto& rec : m_state->controls) UnregisterWindow(rec->hwnd);
      m_state->controls.clear();
      if (m_state->widget && m_state->ownsWidget) delete m_state->widget.data();
    }
  }
}

CWnd* CWnd::FromHandle(HWND hWnd) { return LookupWindow(hWnd); }

int CWnd::GetDlgCtrlID() const { return m_state->ctrlId; }

// A control knows its host directly. Other windows climb the Qt parents and skip plain container
// widgets until one carries a registered handle.
CWnd* CWnd::GetParent() const {
  if (m_state->host) return LookupWindow(m_state->host);
  QWidget* w = m_state->widget;
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (CWnd* c = LookupWindow(HandleOfWidget(p))) return c;
  }
  return nullptr;
}

// Returns the bound member if there is one, else a wrapper made on first request and kept in the
// control's record. Repeated calls give the same pointer, which stays valid only as long as the
// record does. Callers must not delete it.
CWnd* CWnd::GetDlgItem(int id) const {
  ControlRec* rec = FindControl(*this, id);
  if (!rec || !rec->widget) return nullptr;
  if (rec->bound) return rec->bound;
  if (!rec->wrapper) {
    rec->wrapper = MakeWrapper(rec->kind);
    WndState& cs = Access::State(*rec->wrapper);
    cs.widget = rec->widget;
    cs.host = GetSafeHwnd();
    cs.ctrlId = rec->id;
    // The wrapper takes over the handle the control already had. Registering it makes messages to
    // that handle reach the new object.
    Access::SetHwnd(*rec->wrapper, rec->hwnd);
    RegisterWindow(rec->hwnd, rec->wrapper.get());
  }
  return rec->wrapper.get();
}

BOOL CWnd::EnableWindow(BOOL enable) {
  QWidget* w = m_state->widget;
  if (!w) return FALSE;
  BOOL wasDisabled = !w->isEnabled() ? TRUE : FALSE;
  SetEnabledKeepingFocus(w, enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  QWidget* w = m_state->widget;
  return w && w->isEnabled() ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int cmdShow) {
  QWidget* w = m_state->widget;
  if (!w) return FALSE;
  // isHidden tells whether the widget itself is hidden, so a control in a dialog not yet shown
  // counts as visible. IsWindowVisible uses isVisible, which also needs the parents to be shown.
  BOOL wasVisible = !w->isHidden() ? TRUE : FALSE;
  QWidget* window = w->window();
  // Worked out before setVisible, because hiding a widget makes Qt move the focus and the test
  // would then look at the new holder. It also covers focus in a child of the hidden control.
  const bool focusLeaves = cmdShow == SW_HIDE && window != w && window->focusWidget() &&
                           (window->focusWidget() == w || w->isAncestorOf(window->focusWidget()));
  w->setVisible(cmdShow != SW_HIDE);
  if (focusLeaves) SteerHandedFocus(window);
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* w = m_state->widget;
  return w && w->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::IsIconic() const {
  QWidget* w = m_state->widget;
  return w && w->window()->isMinimized() ? TRUE : FALSE;
}

CWnd* CWnd::GetActiveWindow() {
  QWidget* active = QApplication::activeWindow();
  return active ? LookupWindow(HandleOfWidget(active)) : nullptr;
}

// Picks the property that serves as text for the widget's class. A widget that is none of the
// listed classes, such as a dialog, gets a window title. GetWindowText must test the same classes
// so that a text set here reads back.
void CWnd::SetWindowText(const CString& text) {
  QWidget* w = m_state->widget;
  if (!w) return;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(ToQ(text));
    b->update();
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    // The label may display something other than the given text, so the original is kept in a
    // property, and GetWindowText reads that instead of the label.
    l->setProperty("hmizebText", ToQ(text));
    l->setText(StaticDisplayText(text, w->property("hmizebNoPrefix").toBool()));
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(ToQ(text));
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    CString t = text;
    // Qt's edit separates lines with a single \n, while callers use \r\n. GetWindowText converts
    // back.
    t.Replace(L"\r\n", L"\n");
    p->setPlainText(ToQ(t));
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // A plain drop-down can only select an existing entry. The whole entry must match, ignoring
    // case; without a match findText gives -1, which clears the selection.
    if (c->isEditable()) c->setEditText(ToQ(text));
    else c->setCurrentIndex(c->findText(ToQ(text), Qt::MatchFixedString));
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(ToQ(text));
  } else {
    w->setWindowTitle(ToQ(text));
  }
}

void CWnd::GetWindowText(CString& text) const { text = GetWindowText(); }

CString CWnd::GetWindowText() const {
  QWidget* w = m_state->widget;
  if (!w) return CString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return FromQ(b->text());
  if (auto* l = qobject_cast<QLabel*>(w)) return FromQ(l->property("hmizebText").toString());
  if (auto* e = qobject_cast<QLineEdit*>(w)) return FromQ(e->text());
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    CString t = FromQ(p->toPlainText());
    t.Replace(L"\n", L"\r\n");
    return t;
  }
  if (auto* c = qobject_cast<QComboBox*>(w)) return FromQ(c->currentText());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return FromQ(g->title());
  return FromQ(w->windowTitle());
}

// Counts the converted text: the two lines "a" and "b" in a multi-line edit give 4, since the
// break counts as \r\n.
int CWnd::GetWindowTextLength() const { return GetWindowText().GetLength(); }

CWnd* CWnd::SetFocus() {
  // Read before the focus moves, or the window would report itself as the previous holder.
  CWnd* previous = GetFocus();
  if (QWidget* w = m_state->widget) {
    w->setFocus(Qt::OtherFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
  }
  return previous;
}

// Climbs from the focused widget to the first one with a handle. If an object is registered for
// it, that is the answer; otherwise the enclosing dialog is searched for the control's record and
// GetDlgItem makes the object.
CWnd* CWnd::GetFocus() {
  QWidget* f = QApplication::focusWidget();
  if (!f) {
    // With no focus widget in the program, for instance while another program is active, the top
    // modal window still remembers which child will get the keys.
    if (QWidget* top = TopModalWindow()) f = top->focusWidget();
  }
  // The focus may sit in a part of a control (the edit of a combo box).
  for (QWidget* w = f; w; w = w->parentWidget()) {
    HWND h = HandleOfWidget(w);
    if (!h) continue;
    if (CWnd* wnd = LookupWindow(h)) return wnd;
    // A control nobody asked for yet: its dialog hands out the object.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      if (CWnd* host = LookupWindow(HandleOfWidget(p))) {
        if (ControlRec* rec = FindControlByWidget(*host, w)) return host->GetDlgItem(rec->id);
      }
    }
  }
  return nullptr;
}

void CWnd::SetFont(int pointSize, const CString& faceName, bool bold) {
  QWidget* w = m_state->widget;
  if (!w) return;
  QFont f(ToQ(faceName));
  // Points become pixels at 96 dots per inch, multiplied before the integer division: 9 points
  // give 12 pixels, 8 points give 10 (10.67 cut off).
  f.setPixelSize(pointSize * 96 / 72);
  f.setBold(bold);
  w->setFont(f);
}

void CWnd::SetDlgItemText(int id, const CString& text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  CWnd* c = GetDlgItem(id);
  // An unknown id empties `text` instead of leaving the caller's old content.
  text = c ? c->GetWindowText() : CString();
  return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  CString s;
  // The same bits read two ways: 0xFFFFFFFF shows as -1 when signed and as 4294967295 when not.
  if (isSigned) s.Format(L"%d", static_cast<int>(value));
  else s.Format(L"%u", value);
  SetDlgItemText(id, s);
}

// Accepts only a text that is a number as a whole, apart from surrounding blanks: "12a", "+5", a
// lone "-" and an empty field all fail. Failure returns 0, so only `translated` tells it from a
// typed 0. A signed "-5" comes back as 0xFFFFFFFB, to be cast to int by the caller.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  CString s;
  GetDlgItemText(id, s);
  s.Trim();
  std::string t = s.ToUtf8();
  bool ok = !t.empty();
  long long v = 0;
  size_t i = 0;
  bool negative = false;
  if (ok && t[0] == '-' && isSigned) { negative = true; i = 1; }
  if (i >= t.size()) ok = false;
  for (; ok && i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') { ok = false; break; }
    v = v * 10 + (t[i] - '0');
    // Stopping at the first value above 32 bits keeps the next multiplication by 10 well inside
    // long long, however many digits were typed.
    if (v > 0xFFFFFFFFLL) ok = false;
  }
  if (negative) v = -v;
  // The loop allows the full unsigned range, so signed reading needs its own limit: 3000000000
  // passes as unsigned but fails here.
  if (ok && isSigned && (v < INT32_MIN || v > INT32_MAX)) ok = false;
  if (translated) *translated = ok ? TRUE : FALSE;
  return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) {
  // The cast is not checked at run time, so `id` must name a button control.
  if (auto* b = static_cast<CButton*>(GetDlgItem(id))) b->SetCheck(static_cast<int>(check));
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  auto* b = static_cast<CButton*>(GetDlgItem(id));
  return b ? static_cast<UINT>(b->GetCheck()) : 0;
}

// Works on the widgets in the control records, so no wrapper objects are created. Both ends of the
// range are included, and ids in it that are not buttons are skipped.
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
  for (auto& rec : m_state->controls) {
    if (rec->id >= firstId && rec->id <= lastId) {
      if (auto* b = qobject_cast<QAbstractButton*>(rec->widget.data())) b->setChecked(rec->id == checkId);
    }
  }
}

// Returns the first checked button in the order of the control records, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int firstId, int lastId) const {
  for (auto& rec : m_state->controls) {
    if (rec->id >= firstId && rec->id <= lastId) {
      if (auto* b = qobject_cast<QAbstractButton*>(rec->widget.data()); b && b->isChecked()) return rec->id;
    }
  }
  return 0;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  // An object can stand for one window at a time, and a control can have one bound object. Either
  // conflict is refused with nothing changed.
  if (!parent || GetSafeHwnd()) return FALSE;
  ControlRec* rec = FindControl(*parent, static_cast<int>(id));
  if (!rec || !rec->widget || rec->bound) return FALSE;
  rec->bound = this;
  m_state->widget = rec->widget;
  m_state->host = parent->GetSafeHwnd();
  m_state->ctrlId = rec->id;
  Access::SetHwnd(*this, rec->hwnd);
  // Overwrites the registry entry of any wrapper made earlier, so messages to the handle now reach
  // this object. The wrapper stays in the record, and the destructor can hand the handle back to
  // it.
  RegisterWindow(rec->hwnd, this);
  return TRUE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  if (QWidget* w = m_state->widget) w->setGeometry(x, y, width, height);
}

void CWnd::MoveWindow(const CRect& r, BOOL repaint) { MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint); }

void CWnd::GetWindowRect(CRect* rect) const {
  QWidget* w = m_state->widget;
  if (!rect) return;
  if (!w) { *rect = CRect(); return; }
  QPoint p = w->mapToGlobal(QPoint(0, 0));
  *rect = CRect(p.x(), p.y(), p.x() + w->width(), p.y() + w->height());
}

void CWnd::GetClientRect(CRect* rect) const {
  QWidget* w = m_state->widget;
  if (rect) *rect = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

void CWnd::ScreenToClient(CPoint* point) const {
  QWidget* w = m_state->widget;
  if (!w || !point) return;
  QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
  *point = CPoint(p.x(), p.y());
}

void CWnd::ScreenToClient(CRect* rect) const {
  if (!rect) return;
  CPoint tl(rect->left, rect->top);
  ScreenToClient(&tl);
  // Only the corner is converted and the rectangle is shifted by the difference, so its size
  // stays. With the client origin at (100, 50), the rectangle (110, 70, 150, 90) moves by (-100,
  // -50) to (10, 20, 50, 40).
  rect->OffsetRect(tl.x - rect->left, tl.y - rect->top);
}

void CWnd::ClientToScreen(CPoint* point) const {
  QWidget* w = m_state->widget;
  if (!w || !point) return;
  QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
  *point = CPoint(p.x(), p.y());
}

void CWnd::ClientToScreen(CRect* rect) const {
  if (!rect) return;
  CPoint tl(rect->left, rect->top);
  ClientToScreen(&tl);
  rect->OffsetRect(tl.x - rect->left, tl.y - rect->top);
}

void CWnd::Invalidate(BOOL) {
  // update() only schedules a paint, and several calls may merge into one. UpdateWindow paints
  // before it returns.
  if (QWidget* w = m_state->widget) w->update();
}

void CWnd::UpdateWindow() {
  if (QWidget* w = m_state->widget) w->repaint();
}

void CWnd::RedrawWindow() { UpdateWindow(); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!GetSafeHwnd()) return 0;
  if (!IsUiThread()) {
    // Only the user-interface thread handles messages; from elsewhere the
    // message is posted (a blocking send could wait on a waiting thread).
    PostMessage(message, wParam, lParam);
    // The handler has not run yet, so a caller on another thread gets 0 and not the handler's
    // result.
    return 0;
  }
  return WindowProc(message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) {
  HWND h = GetSafeHwnd();
  if (!h || !m_state->widget) return 0;
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(static_cast<int>(Lib_Platform::TimerPeriod(elapseMs)));
  timer->setTimerType(Qt::PreciseTimer);
  // Captures the handle and not the object, so a tick after the window is gone is dropped by
  // Deliver.
  QObject::connect(timer.get(), &QTimer::timeout, [h, id] { Deliver(h, WM_TIMER, id, 0); });
  timer->start();
  // Must come before the assignment: moving over an existing entry would delete the old timer at
  // once, and that may be the one whose tick is calling SetTimer now. KillTimer stops it and
  // defers the deletion.
  KillTimer(id);
  m_state->timers[id] = std::move(timer);
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  auto it = m_state->timers.find(id);
  if (it == m_state->timers.end()) return FALSE;
  it->second->stop();
  QTimer* t = it->second.release();
  t->deleteLater();
  m_state->timers.erase(it);
  return TRUE;
}

int CWnd::MessageBox(const CString& text, const CString& caption, UINT type) {
  return ShowMessageBox(this, text, caption, type);
}

CMenu* CWnd::GetSystemMenu(BOOL) {
  // Made on first request and owned by the window. The state of Close lives in WndState, so the
  // menu object carries nothing but its owner.
  if (!m_systemMenu) m_systemMenu.reset(new CMenu(this));
  return m_systemMenu.get();
}

namespace Lib_Fw {
// Thrown by CDataExchange::Fail and caught in UpdateData. It leaves nested DoDataExchange calls at
// the first failed check without each of them testing a result.
struct ExchangeFailed {};
}  // namespace Lib_Fw

// Finish runs only after the whole exchange went through. On a failed check, the members or
// controls already exchanged keep their new values. Other exceptions pass on to the caller.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
    dx.Finish();
  } catch (const Lib_Fw::ExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

// Does not return: it moves the focus to the last control exchanged, if that can be found, and
// throws.
void CDataExchange::Fail() {
  if (CWnd* c = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(m_idLastControl) : nullptr) {
    c->SetFocus();
    if (m_bEditLastControl) {
      if (auto* e = qobject_cast<QLineEdit*>(WidgetOf(c))) e->selectAll();
    }
  }
  throw Lib_Fw::ExchangeFailed{};
}

BOOL CWnd::DestroyWindow() {
  if (!GetSafeHwnd()) return FALSE;
  if (auto* dlg = dynamic_cast<CDialog*>(this)) {
    DialogState& ds = Access::Dialog(*dlg);
    if (ds.modal) {
      // A modal dialog ends its loop; DoModal then destroys it.
      dlg->EndDialog(IDCANCEL);
      return TRUE;
    }
  }
  DestroyWindowOf(*this);
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Searched from the newest registration back, so a derived class overrides its base. A match
  // ends the dispatch: a registered WM_TIMER handler, for example, keeps OnTimer from being
  // called.
  for (auto it = m_state->messageHandlers.rbegin(); it != m_state->messageHandlers.rend(); ++it) {
    if (it->first == message) {
      auto fn = it->second;  // the handler may register more handlers
      return fn(wParam, lParam);
    }
  }
  switch (message) {
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return 0;
  }
}

// The low word of wParam is the control id, the high word the notification code: 0x030003E9 means
// id 1001 with code 0x0300. Both must fit a registration, ranges include both ends, and the newest
// match wins.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  UINT id = LOWORD(wParam);
  WORD code = HIWORD(wParam);
  for (auto it = m_state->handlers.rbegin(); it != m_state->handlers.rend(); ++it) {
    if (it->code == code && id >= it->first && id <= it->last) {
      auto fn = it->fn;  // the handler may register more handlers
      fn(id);
      return TRUE;
    }
  }
  return FALSE;
}

void CWnd::DoDataExchange(CDataExchange*) {}
void CWnd::OnTimer(UINT_PTR) {}
// For a modal dialog this default ends the loop with IDCANCEL, through DestroyWindow; other
// windows are destroyed at once.
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnDestroy() {}

// Appends without looking for an earlier entry with the same id. The backward search in OnCommand
// makes the later one win, so the order of registration matters.
void CWnd::AddHandler(UINT first, UINT last, WORD code, std::function<void(UINT)> fn) {
  m_state->handlers.push_back(Handler{first, last, code, std::move(fn)});
}

void CWnd::AddMessageHandler(UINT message, std::function<LRESULT(WPARAM, LPARAM)> fn) {
  m_state->messageHandlers.emplace_back(message, std::move(fn));
}
