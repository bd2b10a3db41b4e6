// The interface is Russian: every date, month and weekday name the program
// shows is written the Russian way whatever the machine's locale (LANG, LC_*)
// or the application's default QLocale. Qt side only.
#pragma once
#include <QIdentityProxyModel>
#include <QLocale>

class QFileDialog;

namespace Lib_Fw {

inline QLocale InterfaceLocale() { return QLocale(QLocale::Russian, QLocale::Russia); }

// Over the file list of the standard file dialog: the "modified" column in the
// interface's short date and time ("14.12.2026 08:41"), and a file's size in
// whole kilobytes, rounded up, as the shell lists it ("1 536 КБ"); the list
// itself writes both in the machine's locale ("1.50 MiB").
class FileListInInterfaceLocale : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// Puts those dates and sizes into a file dialog's list, in columns wide enough
// for them.
void ShowFileListInInterfaceLocale(QFileDialog& dialog);

}  // namespace Lib_Fw
