// The keyboard focus of the layer's windows: the window beneath a modal
// window that closes becomes the active one again.
#include "private/qtwnd.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <vector>

namespace Lib_Fw {
namespace {

// When a modal window (a dialog, a message box, a file chooser, a print
// dialog) goes out of sight, the window it was modal over asks to be the
// active one, once the events of the close have run. A window manager may
// otherwise leave the keyboard focus on no window: when two windows close in
// a row (a message box, then the dialog it answered) it may look for the
// next window while it still takes the second one for open, find none, and
// keep the focus itself.
class ModalCloseWatch : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Hide || e->spontaneous() || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !w->isModal()) return false;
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
  void ReturnActivation() {
    m_pending = false;
    std::vector<QPointer<QWidget>> beneath;
    beneath.swap(m_beneath);
    // A modal window still open is the one that can take the keys.
    QWidget* target = QApplication::activeModalWidget();
    for (const QPointer<QWidget>& w : beneath) {
      if (target) break;
      if (w && w->isVisible()) target = w;
    }
    // A window of the program that is active already keeps the keys.
    if (!target || !target->isVisible() || QApplication::activeWindow()) return;
    target->activateWindow();
  }

  std::vector<QPointer<QWidget>> m_beneath;
  bool m_pending = false;
};

}  // namespace

void WatchModalClosing() {
  // Once for each application object (a test may make a new one).
  static QPointer<QCoreApplication> watched;
  if (!qApp || watched == qApp) return;
  watched = qApp;
  qApp->installEventFilter(new ModalCloseWatch(qApp));
}

}  // namespace Lib_Fw
