// File and folder choosers on QFileDialog, behind the test seam.
#include "private/qtwnd.h"

#include "filechooser.h"
#include "private/filechooser_qt.h"
#include "private/uilocale.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

namespace Lib_Fw {
namespace {

// The file list's column of modification dates, its last.
constexpr int kModifiedColumn = 3;
// Room a list cell wants beside its text: its margins and focus frame.
constexpr int kCellPadding = 24;

// The list's last column, the dates, takes what the others leave of its
// width: once the dialog is laid out for showing, it is made wide enough for
// a whole date and time there.
class DateColumnRoom : public QObject {
 public:
  explicit DateColumnRoom(QFileDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != m_dialog || e->type() != QEvent::Show) return false;
    auto* list = m_dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list) return false;
    const QString widest =
        InterfaceLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 48)), QLocale::ShortFormat);
    const int wanted = list->fontMetrics().horizontalAdvance(widest) + kCellPadding;
    const int room = list->viewport()->width() - list->header()->sectionPosition(kModifiedColumn);
    if (room < wanted) m_dialog->resize(m_dialog->width() + wanted - room, m_dialog->height());
    return false;
  }

 private:
  QFileDialog* m_dialog;
};

// "HMIZEB (*.zeb)|*.zeb|All (*.*)|*.*||" → "HMIZEB (*.zeb);;All (*.*)".
QString QtFilter(const CString& filter) {
  QStringList parts = ToQ(filter).split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return out.join(QStringLiteral(";;"));
}

// The standard dialog set up for the request: the chosen path, or empty.
QString RunDialog(QWidget* parent, const FileChooserRequest& request) {
  QFileDialog dialog(parent, ToQ(request.title), ToQ(request.initialPath),
                     request.kind == FileChooserRequest::Folder ? QString() : QtFilter(request.filter));
  SetUpFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

}  // namespace

QVariant FileDatesInInterfaceLocale::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || index.column() != kModifiedColumn || !files)
    return QIdentityProxyModel::data(index, role);
  return InterfaceLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
}

void SetUpFileDialog(QFileDialog& dialog, const FileChooserRequest& request) {
  switch (request.kind) {
    case FileChooserRequest::Open: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case FileChooserRequest::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      // The dialog itself completes a name typed without its extension, so
      // that it asks before replacing the file of the completed name.
      if (!request.defaultExt.IsEmpty()) dialog.setDefaultSuffix(ToQ(request.defaultExt));
      break;
    case FileChooserRequest::Folder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  ShowFileDatesInInterfaceLocale(dialog);
}

void ShowFileDatesInInterfaceLocale(QFileDialog& dialog) {
  dialog.setProxyModel(new FileDatesInInterfaceLocale(&dialog));
  if (dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) dialog.installEventFilter(new DateColumnRoom(&dialog));
}

bool RunFileChooser(const FileChooserRequest& request, CWnd* owner, CString& chosen) {
  bool answered = false;
  bool ok = SeamFileChooser(request, chosen, answered);
  if (answered) return ok;
  QWidget* parent = WidgetOf(owner);
  if (!parent) parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  const QString result = RunDialog(parent, request);
  if (result.isEmpty()) return false;
  chosen = FromQ(result);
  return true;
}

}  // namespace Lib_Fw
