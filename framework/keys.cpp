// Keys held down. A held key presses as its first press did, and only in
// the window that press went to:
// - its repeats press nothing in another window: a key held down as a window
//   opens (by the key's own press or release, a click, a menu, an answer)
//   presses nothing there until it is pressed again;
// - the repeats of a held Enter press no button (the default one included),
//   nor do those of a held Esc cancel anything more;
// - the repeats of a held Space do not press a button down again: it clicks
//   once, at the key's first release, at once, as a quick Space does.
// Typing is unchanged: every repeat of a key pressed in a field types there.
//
// An X server repeats a held key as a release and a press of one time stamp,
// sent together. Qt marks the pair as a repeat only when both are already
// queued as it reads the release, and takes it for a release and a new press
// otherwise: a press that shares its time stamp with the key's last release
// is a repeat too.
//
// Keys are judged where they reach a widget. The platform's window of a
// top-level window sees each key first and hands it on to its focus widget
// (or to a pop-up that shows): the filter lets it through there.
#include "private/qtwnd.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <map>

namespace Lib_Fw {
namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool IsSpace(int key) { return key == Qt::Key_Space || key == Qt::Key_Select; }

// What a repeat of a held key would do where it arrives.
enum class Target {
  OtherWindow,  // a window other than the one the key's press went to
  Button,       // a push button, check box or radio button
  TypesEnter,   // a field that types Enter as text
  Other,
};

// Whether a repeat of `key` arriving at `target` is eaten.
bool EatsRepeat(int key, Target target) {
  switch (target) {
    case Target::OtherWindow: return true;
    // Pressed down again, a button would click again at the next release.
    case Target::Button: return IsSpace(key) || IsEnter(key) || key == Qt::Key_Escape;
    case Target::TypesEnter: return key == Qt::Key_Escape;
    // Enter presses the default button, Esc cancels.
    case Target::Other: return IsEnter(key) || key == Qt::Key_Escape;
  }
  return false;
}

// A control that types Enter as text: a held Enter goes on typing there.
bool TypesEnter(const QObject* receiver) {
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(receiver)) return !plain->isReadOnly();
  if (auto* rich = qobject_cast<const QTextEdit*>(receiver)) return !rich->isReadOnly();
  return false;
}

Target TargetOf(const QWidget* w) {
  if (qobject_cast<const QAbstractButton*>(w)) return Target::Button;
  return TypesEnter(w) ? Target::TypesEnter : Target::Other;
}

// The window whose keys reach `w`: its own, or for a pop-up (a drop-down
// list, a menu, a completion list) the window it shows over, which keeps the
// keys meanwhile and hands them to it.
QWidget* KeysWindow(QWidget* w) {
  QWidget* window = w->window();
  while (window->windowType() == Qt::Popup) {
    QWidget* from = window->parentWidget() ? window->parentWidget() : window->focusProxy();
    if (!from || from->window() == window) break;
    window = from->window();
  }
  return window;
}

class HeldKeys : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* receiver, QEvent* e) override {
    const QEvent::Type type = e->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !receiver->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(receiver);
    const auto& k = *static_cast<QKeyEvent*>(e);
    Down& down = m_down[k.key()];
    if (type == QEvent::KeyRelease) {
      if (k.timestamp() != 0) down.lastRelease = k.timestamp();
      return false;
    }
    const bool repeat = k.isAutoRepeat() || (k.timestamp() != 0 && k.timestamp() == down.lastRelease);
    if (!repeat) {
      down.window = KeysWindow(w);
      return false;
    }
    return EatsRepeat(k.key(), down.window == KeysWindow(w) ? TargetOf(w) : Target::OtherWindow);
  }

 private:
  struct Down {
    QPointer<QWidget> window;  // where its last (not repeated) press went
    ulong lastRelease = 0;     // the time stamp of its last release
  };
  std::map<int, Down> m_down;  // by key
};

}  // namespace

QObject* NewHeldKeysFilter(QObject* parent) { return new HeldKeys(parent); }

}  // namespace Lib_Fw
