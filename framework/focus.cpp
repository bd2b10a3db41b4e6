// The keyboard focus of the layer's windows: the window beneath a modal
// window that closes becomes the active one again, and a control that loses
// the focus by being disabled gets it back when it is enabled again, unless
// the focus was moved meanwhile.
#include "private/qtwnd.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Lib_Fw {
namespace {

// When a modal window (a dialog, a message box, a file chooser, a print
// dialog) goes out of sight, the window it was modal over asks to be the
// active one, once the events of the close have run. A window manager may
// otherwise leave the keyboard focus on no window: when two windows close in
// a row (a message box, then the dialog it answered) it may look for the
// next window while it still takes the second one for open, find none, and
// keep the focus itself; and without one, nothing would give it back.
class ModalCloseWatch : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (e->type() == QEvent::WindowActivate && w->isWindow()) NoteActive(w);
    // A window that stops being the active one as it goes out of sight had
    // the keys until then (the platform may say so before the window hears
    // of its hiding).
    if (e->type() == QEvent::WindowDeactivate && w->isWindow() && w->isHidden()) m_leftByHiding = w;
    if (e->type() != QEvent::Hide || e->spontaneous() || !w->isWindow() || !w->isModal()) return false;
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
    QWidget* target = QApplication::activeModalWidget();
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

  static constexpr std::size_t kActiveKept = 8;
  std::vector<QPointer<QWidget>> m_active;
  std::vector<QPointer<QWidget>> m_beneath;
  QPointer<QWidget> m_leftByHiding;  // deactivated by its own hiding
  bool m_pending = false;
};

// Where a window's focus went when the control holding it was disabled: the
// control, and the control the focus was handed to (none when no other could
// take it).
class FocusMemory : public QObject {
 public:
  explicit FocusMemory(QWidget* window) : QObject(window) {}
  QPointer<QWidget> left;
  QPointer<QWidget> handedTo;
};

FocusMemory* MemoryOf(QWidget* window, bool make) {
  for (QObject* child : window->children()) {
    if (auto* memory = dynamic_cast<FocusMemory*>(child)) return memory;
  }
  return make ? new FocusMemory(window) : nullptr;
}

}  // namespace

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
    FocusMemory* memory = MemoryOf(window, true);
    // Disabled in turn where the focus was handed to: the first control keeps
    // its claim.
    const bool handedOn = memory->left && memory->left != control && before == memory->handedTo;
    if (!handedOn) memory->left = control;
    memory->handedTo = window->focusWidget();
    return;
  }
  control->setEnabled(true);
  FocusMemory* memory = MemoryOf(window, false);
  if (!memory || memory->left != control) return;
  // Back to the control, unless the user (or the program) moved the focus
  // meanwhile.
  const bool untouched = window->focusWidget() == memory->handedTo.data();
  memory->left = nullptr;
  memory->handedTo = nullptr;
  if (untouched && control->isEnabled() && control->isVisibleTo(window) && control->focusPolicy() != Qt::NoFocus)
    control->setFocus(Qt::OtherFocusReason);
}

void WatchModalClosing() {
  // Once for each application object (a test may make a new one).
  static QPointer<QCoreApplication> watched;
  if (!qApp || watched == qApp) return;
  watched = qApp;
  qApp->installEventFilter(new ModalCloseWatch(qApp));
}

}  // namespace Lib_Fw
