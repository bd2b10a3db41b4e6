// Keys held down: a held key presses a button once, as its first press did.
// The repeats of a held Enter press no button (the default one included), nor
// do those of a held Esc cancel the windows beneath the one it closed, and a
// held Space clicks once, on the key's last release. Typing is unchanged.
#include "private/qtwnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <map>

namespace Lib_Fw {
namespace {

// How long a Space release waits for the press that would make it a repeat.
// An X server repeats a held key as a release and a press of one time stamp,
// sent together; Qt marks them as repeats only when both are already queued
// as it reads the release, and takes the pair for a new press otherwise.
constexpr int kRepeatPairMs = 50;

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
// Keys that press a button of a dialog or a box: Enter its default one, Esc
// its Cancel.
bool PressesAButton(int key) { return IsEnter(key) || key == Qt::Key_Escape; }
bool IsSpace(int key) { return key == Qt::Key_Space || key == Qt::Key_Select; }

// A control that types Enter as text: a held Enter goes on typing there.
bool TypesEnter(QObject* receiver) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(receiver)) return !plain->isReadOnly();
  if (auto* rich = qobject_cast<QTextEdit*>(receiver)) return !rich->isReadOnly();
  return false;
}

class HeldKeys : public QObject {
 public:
  explicit HeldKeys(QObject* parent) : QObject(parent) {
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.callOnTimeout(this, [this] { Replay(); });
  }

  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (m_replaying || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    return e->type() == QEvent::KeyPress ? Press(receiver, *k) : Release(receiver, *k);
  }

 private:
  // A repeat of a held key: so marked, or the press of a release-and-press
  // pair (one time stamp) that Qt did not recognise.
  bool IsRepeat(const QKeyEvent& k) const {
    if (k.isAutoRepeat()) return true;
    auto it = m_lastRelease.find(k.key());
    return k.timestamp() != 0 && it != m_lastRelease.end() && it->second == k.timestamp();
  }

  bool Press(QObject* receiver, const QKeyEvent& k) {
    const bool repeat = IsRepeat(k);
    if (IsSpace(k.key()) && m_release.button && m_release.timestamp == k.timestamp() && k.timestamp() != 0) {
      // The release waiting was a repeat: the button stays down.
      m_release = {};
      m_releaseTimer.stop();
      return true;
    }
    return repeat && PressesAButton(k.key()) && !(IsEnter(k.key()) && TypesEnter(receiver));
  }

  bool Release(QObject* receiver, const QKeyEvent& k) {
    if (k.timestamp() != 0) m_lastRelease[k.key()] = k.timestamp();
    if (!IsSpace(k.key()) || k.isAutoRepeat() || k.timestamp() == 0) return false;
    auto* button = qobject_cast<QAbstractButton*>(receiver);
    if (!button || !button->isDown()) return false;
    // The button clicks on the release; it waits for a press that would make
    // the release a repeat, and clicks without one.
    if (m_release.button) Replay();
    m_release = {button, k.timestamp(), k.modifiers(), k.text()};
    m_releaseTimer.start(kRepeatPairMs);
    return true;
  }

  void Replay() {
    m_releaseTimer.stop();
    Pending release = m_release;
    m_release = {};
    if (!release.button) return;
    QKeyEvent e(QEvent::KeyRelease, Qt::Key_Space, release.modifiers, release.text);
    e.setTimestamp(release.timestamp);
    m_replaying = true;
    QApplication::sendEvent(release.button, &e);
    m_replaying = false;
  }

  struct Pending {
    QPointer<QAbstractButton> button;
    ulong timestamp = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
  };
  std::map<int, ulong> m_lastRelease;  // key: the time stamp of its last release
  Pending m_release;
  QTimer m_releaseTimer;
  bool m_replaying = false;
};

}  // namespace

QObject* NewHeldKeysFilter(QObject* parent) { return new HeldKeys(parent); }

}  // namespace Lib_Fw
