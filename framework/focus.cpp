// The keyboard focus of the layer's windows: the window beneath a modal
// window that closes becomes the active one again, a control that loses the
// focus by being disabled gets it back when it is enabled again, unless the
// focus was moved meanwhile, and a window shown while the user works in
// another program leaves the keys there.
#include "private/qtwnd.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Lib_Fw {
namespace {

// Set on a modal window shown while the user worked in another program.
constexpr char kQuietModal[] = "hmizebQuietModal";

bool IsQuietModal(const QWidget* window) { return window->property(kQuietModal).toBool(); }

// The widget an event is for: the receiver, or the widget a shortcut or an
// action belongs to (a shortcut event goes to the QShortcut or the QAction).
QWidget* WidgetFor(QObject* receiver) {
  if (receiver->isWidgetType()) return static_cast<QWidget*>(receiver);
  if (auto* shortcut = qobject_cast<QShortcut*>(receiver)) return qobject_cast<QWidget*>(shortcut->parent());
  if (auto* action = qobject_cast<QAction*>(receiver)) {
    for (QObject* o : action->associatedObjects()) {
      if (o->isWidgetType()) return static_cast<QWidget*>(o);
    }
  }
  return nullptr;
}

// The window that had the keys as a popup of no window showed.
class OpenerNote : public QObject {
 public:
  OpenerNote(QWidget* popup, QWidget* opener) : QObject(popup), opener(opener) {}
  QPointer<QWidget> opener;
};

bool IsPopupOfNoWindow(const QWidget* window) {
  return window->windowType() == Qt::Popup && !window->parentWidget();
}

OpenerNote* NoteOf(const QWidget* popup) {
  for (QObject* child : popup->children()) {
    if (auto* note = dynamic_cast<OpenerNote*>(child)) return note;
  }
  return nullptr;
}

// Notes, as a popup of no window shows, the window that has the keys then.
void NoteOpener(QWidget* popup) {
  if (OpenerNote* note = NoteOf(popup))
    note->opener = QApplication::activeWindow();
  else
    new OpenerNote(popup, QApplication::activeWindow());
}

// The window a popup of no window was opened from: that of the field that
// hands it its keys (a completer's list), else the one that had the keys as
// it showed; none when no window of the program had them.
QWidget* OpenerOf(const QWidget* popup) {
  if (QWidget* field = popup->focusProxy()) return field->window();
  const OpenerNote* note = NoteOf(popup);
  return note ? note->opener.data() : nullptr;
}

// Whether `window` is `top` or was opened from it: a window it is the parent
// of, a drop-down list or a menu of one of its controls (each another window
// to Qt), or a popup of no window opened from one of those. Such a popup that
// showed while no window of the program had the keys is taken for opened
// from it: it cannot be told where from.
bool OpenedFrom(const QWidget* window, const QWidget* top) {
  if (IsPopupOfNoWindow(window)) {
    window = OpenerOf(window);
    if (!window) return true;
  }
  for (const QWidget* w = window; w; w = w->parentWidget()) {
    if (w == top) return true;
  }
  return false;
}

// The modal windows in sight, the latest last: those the layer shows and
// those Qt's own dialogs show (a file chooser, a print dialog). Qt asks the
// window system to activate every modal window it shows, which takes the
// keys from another program, so a modal window shown while the user works in
// another program is shown as an ordinary window that asks for nothing; this
// keeps its modality until it closes: the program's other windows take no
// input and none of them closes, while the windows opened from the one on
// top take input as anywhere else; input to one of the others, or one of
// them becoming active, means the user is back, and the modal window on top
// is raised and activated.
class ModalStack : public QObject {
 public:
  using QObject::QObject;

  void Push(QWidget* window) {
    Prune();
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) m_windows.emplace_back(window);
  }

  // The modal window shown last that is still in sight.
  QWidget* Top() {
    Prune();
    return m_windows.empty() ? nullptr : m_windows.back().data();
  }

  bool eventFilter(QObject* receiver, QEvent* e) override {
    const QEvent::Type type = e->type();
    // A dialog Qt runs with exec() is modal as it shows.
    if (type == QEvent::Show && receiver->isWidgetType()) {
      auto* shown = static_cast<QWidget*>(receiver);
      if (shown->isWindow() && shown->isModal()) Push(shown);
      if (IsPopupOfNoWindow(shown)) NoteOpener(shown);
      return false;
    }
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::KeyPress || type == QEvent::Wheel || type == QEvent::ContextMenu ||
                       type == QEvent::Shortcut || type == QEvent::Drop ||
                       (type == QEvent::Close && e->spontaneous());
    const bool input = press || type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease ||
                       type == QEvent::ShortcutOverride || type == QEvent::DragEnter || type == QEvent::DragMove;
    const bool activation = type == QEvent::WindowActivate;
    if ((!input && !activation) || m_windows.empty()) return false;
    // The platform's window hands its input on to a widget, where it is seen.
    if (receiver->isWindowType()) return false;
    QWidget* top = QuietTop();
    if (!top) return false;
    QWidget* w = WidgetFor(receiver);
    if (w && OpenedFrom(w->window(), top)) return false;
    if (activation) {
      if (w && w->isWindow()) ComeBack(top);
      return false;
    }
    // A shortcut of the program's menus, a click or a key in another window.
    if (press) ComeBack(top);
    // A list or a menu of a window beneath goes away at its first click or
    // key, which does nothing there: it would hold the mouse and the keys.
    if (press && w && w->window()->windowType() == Qt::Popup) w->window()->close();
    // Refused, so that the window stays: Qt hides a window whose close event
    // comes back accepted, its own close handling never asked.
    if (type == QEvent::Close) e->ignore();
    return true;
  }

 private:
  // The window on top while one shown quietly is still in sight.
  QWidget* QuietTop() {
    QWidget* top = Top();
    for (const QPointer<QWidget>& w : m_windows) {
      if (IsQuietModal(w)) return top;
    }
    return nullptr;
  }

  void Prune() {
    auto gone = [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); };
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(), gone), m_windows.end());
  }

  void ComeBack(QWidget* top) {
    QPointer<QWidget> window = top;
    QMetaObject::invokeMethod(
        this,
        [window] {
          if (!window || !window->isVisible() || QApplication::activeWindow() == window) return;
          window->raise();
          window->activateWindow();
        },
        Qt::QueuedConnection);
  }

  std::vector<QPointer<QWidget>> m_windows;
};

QPointer<ModalStack>& Modals() {
  static QPointer<ModalStack> stack;
  return stack;
}

// Asks for the user's attention for `window`: the window system marks it
// (on X, _NET_WM_STATE_DEMANDS_ATTENTION: a blinking task-bar entry). A
// test's log stands in for the window system.
void AskForAttention(QWidget* window) {
  if (SeamAttentionAsked(FromQ(window->windowTitle()))) return;
  QApplication::alert(window);
}

// When a modal window (a dialog, a message box, a file chooser, a print
// dialog) goes out of sight, the window it was modal over asks to be the
// active one, once the events of the close have run. A window manager may
// otherwise leave the keyboard focus on no window: when two windows close in
// a row (a message box, then the dialog it answered) it may look for the
// next window while it still takes the second one for open, find none, and
// keep the focus itself; and without one, nothing would give it back.
// It also notes when the keys leave the program for another one (before the
// user ever used the program, the window they left then asks for attention),
// and takes the dotted frame of the focus away when the mouse or the program
// moves it.
class ModalCloseWatch : public QObject {
 public:
  using QObject::QObject;

  // The keys left the program for another one while its window stayed in
  // sight (not by a window of its own going away).
  bool InBackground() const { return m_inBackground && !QApplication::activeWindow(); }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!m_used && e->spontaneous() && IsUsersPress(e->type())) m_used = true;
    if (e->type() == QEvent::WindowActivate && w->isWindow()) {
      NoteActive(w);
      m_inBackground = false;
    }
    // Qt names the window active next before it tells the one left; a
    // window the program hides is left as it starts to hide.
    if (e->type() == QEvent::WindowDeactivate && w->isWindow() && !QApplication::activeWindow()) {
      const bool before = m_inBackground;
      m_inBackground = !w->isHidden();
      // Left before the user ever used the program (right after starting
      // it): the window came up meanwhile, and had the keys for a moment at
      // most.
      if (m_inBackground && !before && !m_used) AskForAttention(w);
    }
    // The dotted frame of the focus shows once the keys moved the focus in a
    // window, until the mouse or the program moves it.
    if (e->type() == QEvent::FocusIn) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      if (reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason)
        w->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    }
    // A window that stops being the active one as it goes out of sight had
    // the keys until then (the platform may say so before the window hears
    // of its hiding).
    if (e->type() == QEvent::WindowDeactivate && w->isWindow() && w->isHidden()) m_leftByHiding = w;
    if (e->type() != QEvent::Hide || e->spontaneous() || !w->isWindow() || !(w->isModal() || IsQuietModal(w)))
      return false;
    // Only while the program has the keys: a window that closes by itself
    // (a progress window, a dialog ended by an answer) while the user works
    // in another program never takes the keys back from it.
    const bool hadTheKeys = QApplication::activeWindow() || m_leftByHiding == w;
    m_leftByHiding = nullptr;
    if (!hadTheKeys) return false;
    // The windows beneath it, nearest first: the nearest may close next.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      if (p->isWindow()) m_beneath.emplace_back(p);
    }
    if (!m_pending) {
      m_pending = true;
      QMetaObject::invokeMethod(this, [this] { ReturnActivation(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  // The windows that were active, the latest last.
  void NoteActive(QWidget* window) {
    auto gone = [window](const QPointer<QWidget>& w) { return !w || w == window; };
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(), gone), m_active.end());
    m_active.emplace_back(window);
    if (m_active.size() > kActiveKept) m_active.erase(m_active.begin());
  }

  void ReturnActivation() {
    m_pending = false;
    std::vector<QPointer<QWidget>> beneath;
    beneath.swap(m_beneath);
    // A modal window still open is the one that can take the keys; else the
    // window the closed one was modal over; for one that had none (opened
    // while no window was active), the window active last, else the
    // program's main window.
    QWidget* target = TopModalWindow();
    for (const QPointer<QWidget>& w : beneath) {
      if (!target && w && w->isVisible()) target = w;
    }
    for (auto it = m_active.rbegin(); !target && it != m_active.rend(); ++it) {
      if (*it && (*it)->isVisible()) target = *it;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!target && w->isVisible() && w->windowType() == Qt::Window) target = w;
    }
    // A window of the program that is active already keeps the keys.
    if (!target || QApplication::activeWindow()) return;
    target->activateWindow();
  }

  // A press of the user's own: a key, a mouse button, the wheel.
  static bool IsUsersPress(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
           type == QEvent::Wheel || type == QEvent::TouchBegin;
  }

  static constexpr std::size_t kActiveKept = 8;
  std::vector<QPointer<QWidget>> m_active;
  std::vector<QPointer<QWidget>> m_beneath;
  QPointer<QWidget> m_leftByHiding;  // deactivated by its own hiding
  bool m_pending = false;
  bool m_inBackground = false;
  bool m_used = false;  // the window system brought the user's input to the program
};

QPointer<ModalCloseWatch>& Watch() {
  static QPointer<ModalCloseWatch> watch;
  return watch;
}

// Where a window's focus went when the control holding it was disabled: the
// control, and the control the focus was handed to (none when no other could
// take it).
class FocusMemory : public QObject {
 public:
  explicit FocusMemory(QWidget* window) : QObject(window) {}
  QPointer<QWidget> left;
  QPointer<QWidget> handedTo;
  bool handOnAsked = false;
};

FocusMemory* MemoryOf(QWidget* window, bool make) {
  for (QObject* child : window->children()) {
    if (auto* memory = dynamic_cast<FocusMemory*>(child)) return memory;
  }
  return make ? new FocusMemory(window) : nullptr;
}

// The focus given back where the user had it (or on to the next control):
// the window shows the frame of the focus as it did.
void GiveBackFocus(QWidget* control) {
  QWidget* window = control->window();
  const bool frame = window->testAttribute(Qt::WA_KeyboardFocusChange);
  control->setFocus(Qt::OtherFocusReason);
  window->setAttribute(Qt::WA_KeyboardFocusChange, frame);
  control->update();
}

// The control of `window` that has its focus; none while the window holds
// it itself.
QWidget* ControlWithFocus(const QWidget* window) {
  QWidget* f = window->focusWidget();
  return f == window ? nullptr : f;
}

bool TakesFocus(const QWidget* control, const QWidget* window) {
  return control->isEnabled() && control->isVisibleTo(window) && (control->focusPolicy() & Qt::TabFocus) != 0;
}

// The control Tab would reach from `from` in its window (round from the last
// to the first), as Qt hands the focus on when a control goes off.
QWidget* NextTakingFocus(QWidget* from, QWidget* window) {
  for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
    if (w != window && window->isAncestorOf(w) && w->window() == window && TakesFocus(w, window)) return w;
  }
  return nullptr;
}

// Where the program may hand the focus on to in `window`, in place of
// `next`: a field or a choice sends nothing and takes it; a push button may
// send the device a request, and only the user's own keys or mouse put the
// focus there, so the default button takes it (Enter presses that one from
// anywhere), or no control when it cannot.
QWidget* SafeHandOn(QWidget* next, QWidget* window) {
  if (!qobject_cast<QPushButton*>(next)) return next;
  QWidget* byDefault = DefaultButtonOf(window);
  if (next == byDefault) return next;
  return byDefault && TakesFocus(byDefault, window) ? byDefault : nullptr;
}

// Controls came on while the control the focus left stayed off and no
// control had the focus: once they are all on, the focus goes on to the
// control after the one it left (where the program may hand it), as when a
// focused control goes off; and
// back to that one when it comes on, unless moved meanwhile.
void HandOn(FocusMemory* memory, QWidget* window) {
  memory->handOnAsked = false;
  QWidget* left = memory->left;
  if (!left || ControlWithFocus(window) || TakesFocus(left, window)) return;
  if (QWidget* next = SafeHandOn(NextTakingFocus(left, window), window)) {
    GiveBackFocus(next);
    memory->handedTo = ControlWithFocus(window);
  }
}

}  // namespace

void SteerHandedFocus(QWidget* window) {
  QWidget* now = window->focusWidget();
  if (now == window) return;
  QWidget* safe = now ? SafeHandOn(now, window) : nullptr;
  if (now && safe == now) return;
  if (safe) {
    GiveBackFocus(safe);
  } else {
    FocusNoControl(window);
  }
}

void FocusNoControl(QWidget* window) {
  // The window holds the focus itself: with none, Qt would give it to the
  // first control that takes it when the window becomes active again. The
  // frame of the focus shows as before when a control takes it back.
  const bool frame = window->testAttribute(Qt::WA_KeyboardFocusChange);
  window->setFocus(Qt::OtherFocusReason);
  window->setAttribute(Qt::WA_KeyboardFocusChange, frame);
}

void SetEnabledKeepingFocus(QWidget* control, bool enable) {
  QWidget* window = control->window();
  if (window == control) {
    control->setEnabled(enable);
    return;
  }
  if (!enable) {
    // The focus of the window, also while another window is the active one.
    QWidget* before = window->focusWidget();
    const bool held = before && (before == control || control->isAncestorOf(before));
    // Qt hands the focus on to the next control that can take it, or clears it.
    control->setEnabled(false);
    if (!held) return;
    SteerHandedFocus(window);
    FocusMemory* memory = MemoryOf(window, true);
    // Disabled in turn where the focus was handed to: the first control keeps
    // its claim.
    const bool handedOn = memory->left && memory->left != control && before == memory->handedTo;
    if (!handedOn) memory->left = control;
    memory->handedTo = ControlWithFocus(window);
    return;
  }
  control->setEnabled(true);
  FocusMemory* memory = MemoryOf(window, false);
  if (!memory || !memory->left) return;
  if (memory->left != control) {
    if (!ControlWithFocus(window) && !memory->handOnAsked) {
      memory->handOnAsked = true;
      QPointer<QWidget> w = window;
      QMetaObject::invokeMethod(memory, [memory, w] { if (w) HandOn(memory, w); }, Qt::QueuedConnection);
    }
    return;
  }
  // Back to the control, unless the user (or the program) moved the focus
  // meanwhile.
  const bool untouched = ControlWithFocus(window) == memory->handedTo.data();
  memory->left = nullptr;
  memory->handedTo = nullptr;
  if (untouched && control->isEnabled() && control->isVisibleTo(window) && control->focusPolicy() != Qt::NoFocus)
    GiveBackFocus(control);
}

void WatchWindows() {
  // Once for each application object (a test may make a new one).
  static QPointer<QCoreApplication> watched;
  if (!qApp || watched == qApp) return;
  watched = qApp;
  Watch() = new ModalCloseWatch(qApp);
  qApp->installEventFilter(Watch());
  Modals() = new ModalStack(qApp);
  qApp->installEventFilter(Modals());
  qApp->installEventFilter(NewHeldKeysFilter(qApp));
}

bool ProgramInBackground() { return Watch() && Watch()->InBackground(); }

void ShowTopLevel(QWidget* window, ShownFor why) {
  WatchWindows();
  const bool usersAct = why == ShownFor::UsersAct;
  const bool quiet = !usersAct && ProgramInBackground();
  // While no window of the program has the keys, the user may be in another
  // program and the window manager may leave them there, also with a window
  // shown as Qt shows one (at start-up, before any window of the program was
  // active, the program cannot tell). A window that gets the keys drops the
  // mark as it becomes active.
  const bool unheeded = quiet || !QApplication::activeWindow();
  const bool modal = window->windowModality() != Qt::NonModal;
  window->setProperty(kQuietModal, quiet && modal);
  if (quiet && modal) window->setWindowModality(Qt::NonModal);
  window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
  if (modal && Modals()) Modals()->Push(window);
  window->show();
  // The user acted on the program while another one had the keys (a drop
  // dragged from there): the window that answers it asks for them.
  if (usersAct && !QApplication::activeWindow()) window->activateWindow();
  if (unheeded) AskForAttention(window);
}

QWidget* TopModalWindow() {
  QWidget* top = Modals() ? Modals()->Top() : nullptr;
  return top ? top : QApplication::activeModalWidget();
}

}  // namespace Lib_Fw
