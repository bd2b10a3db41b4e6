// A user of the file dialog a command opens, for tests that drive the
// program's own dialog (Lib_Test::FileChooserScript::Show): every 20 ms,
// while the user lives, `act` gets the topmost modal file dialog. One still
// open after `limitMs` is cancelled instead: the test fails, and ends.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include <functional>
#include <utility>

class FileDialogUser {
 public:
  FileDialogUser(int limitMs, std::function<void(QFileDialog&)> act) : m_act(std::move(act)) {
    m_since.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this, limitMs] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (m_since.elapsed() > limitMs) return dialog->reject();
      m_act(*dialog);
    });
    m_timer.start(20);
  }
  FileDialogUser(const FileDialogUser&) = delete;
  FileDialogUser& operator=(const FileDialogUser&) = delete;

 private:
  std::function<void(QFileDialog&)> m_act;
  QElapsedTimer m_since;
  QTimer m_timer;
};
