// Input as the window system delivers it: to the program's platform window,
// which hands it on to the widget under the pointer or with the focus, or to
// an open drop-down list or menu; a drop; and the window manager's close.
#pragma once
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace WindowSystem {

// Where `widget`'s centre is in its window.
inline QPoint CentreInWindow(const QWidget* widget) { return widget->mapTo(widget->window(), widget->rect().center()); }

// A click on `widget` (at `at` in it; its centre when null).
inline void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint()) {
  QWidget* window = widget->window();
  const QPoint inWindow = at.isNull() ? CentreInWindow(widget) : widget->mapTo(window, at);
  QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, inWindow);
}

// A key pressed and released in the window of `widget`, where its focus is
// (or in the drop-down list or menu open over it).
inline void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(widget->window()->windowHandle(), key, modifiers);
}

// The wheel turned `notches` notches away from the user over `widget`.
inline void Wheel(QWidget* widget, int notches) {
  QWidget* window = widget->window();
  const QPoint at = CentreInWindow(widget);
  QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QCoreApplication::sendEvent(window->windowHandle(), &wheel);
}

// What the program a text is dragged from lets the place it is dropped on do.
enum class DragOffers {
  Copy,
  CopyOrMove,  // the move proposed (as with Shift held)
  MoveOnly,    // the text leaves the program it came from, or goes nowhere
};

// `text` dragged from another program over `widget` and dropped there (at
// `at` in it; its centre when null), offered as `offers` says. Returns the
// action the drop ended with: Qt::IgnoreAction when the widget refused it.
inline Qt::DropAction DropText(QWidget* widget, const QString& text, QPoint at = QPoint(),
                               DragOffers offers = DragOffers::Copy) {
  QWindow* window = widget->window()->windowHandle();
  const QPoint inWindow = at.isNull() ? CentreInWindow(widget) : widget->mapTo(widget->window(), at);
  const Qt::DropActions offered = offers == DragOffers::Copy         ? Qt::DropActions(Qt::CopyAction)
                                  : offers == DragOffers::CopyOrMove ? Qt::CopyAction | Qt::MoveAction
                                                                     : Qt::DropActions(Qt::MoveAction);
  const Qt::KeyboardModifiers keys = offers == DragOffers::CopyOrMove ? Qt::ShiftModifier : Qt::NoModifier;
  QMimeData data;
  data.setText(text);
  QDragEnterEvent enter(inWindow, offered, &data, Qt::LeftButton, keys);
  QSpontaneKeyEvent::setSpontaneous(&enter);
  QCoreApplication::sendEvent(window, &enter);
  QDropEvent drop(inWindow, offered, &data, Qt::LeftButton, keys);
  QSpontaneKeyEvent::setSpontaneous(&drop);
  QCoreApplication::sendEvent(window, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Whether Qt asked the window system for the keys as it showed `window`: it
// does for one not marked to be shown without them, and for any modal one.
inline bool AsksForTheKeys(const QWidget* window) {
  return !window->windowHandle()->property("_q_showWithoutActivating").toBool() || window->isModal();
}

// The close box of `window`'s title bar, or Alt+F4: the window manager asks
// the window to close (WM_DELETE_WINDOW). True when the window let it close.
inline bool CloseBox(QWidget* window) {
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  QCoreApplication::sendEvent(window->window()->windowHandle(), &close);
  return close.isAccepted();
}

// A window standing for another program's: while it has the keys, no window
// of the program is the active one, for Qt as for the window system.
class OtherProgram {
 public:
  OtherProgram() { m_window.resize(40, 30); }
  // False when the window system did not give it the keys within a bound.
  bool TakeTheKeys() {
    m_window.show();
    m_window.requestActivate();
    return QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == &m_window; }, 5000);
  }

 private:
  QWindow m_window;
};

}  // namespace WindowSystem
