// File and folder choosers on QFileDialog, behind the test seam.
#include "private/qtwnd.h"

#include "filechooser.h"
#include "private/uilocale.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace Lib_Fw {
namespace {

// The file list's column of modification dates, its last.
constexpr int kModifiedColumn = 3;
constexpr int kNameColumn = 0;
// Room a list cell wants beside its text: its margins and focus frame.
constexpr int kCellPadding = 24;
// The name column gives room to the dates down to this many average characters.
constexpr int kNameFloorChars = 12;

// Keeps a whole date and time in the list's date column, whatever the folder
// holds and however the dialog is sized. The list's columns have fixed widths
// (the dialog's defaults, or the header state Qt saved last time), so the
// date column is made wide enough for the widest date, and it is kept inside
// the list's visible width: when the list gets narrower (its vertical scroll
// bar shows once a folder with many files has been read, the dialog is made
// smaller, the side bar wider), the name column gives way first, down to a
// floor, and then the dialog widens. Shown, the dialog also keeps a minimum
// width at which that floor fits beside the other columns and a scroll bar.
class DateColumnRoom : public QObject {
 public:
  DateColumnRoom(QFileDialog* dialog, QTreeView* list)
      : QObject(dialog), m_dialog(dialog), m_list(list), m_viewport(list->viewport()) {
    dialog->installEventFilter(this);
    m_viewport->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    // The dialog hides before its children go (~QDialog): nothing is
    // fitted once the list is being destroyed.
    if (watched == m_dialog && e->type() == QEvent::Show) {
      Fit(true);
    } else if (watched == m_viewport && e->type() == QEvent::Resize && m_dialog->isVisible()) {
      Fit(false);
    }
    return false;
  }

 private:
  int Wanted() const {
    const QString widest =
        InterfaceLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 48)), QLocale::ShortFormat);
    const int text = m_list->fontMetrics().horizontalAdvance(widest) + kCellPadding;
    return std::max(text, m_list->header()->sectionSizeHint(kModifiedColumn));
  }

  // The dates fit once the date column is wide enough and ends inside the
  // list's visible width.
  void Fit(bool showing) {
    QHeaderView* header = m_list->header();
    if (header->isSectionHidden(kModifiedColumn)) return;
    const int wanted = Wanted();
    if (header->sectionSize(kModifiedColumn) < wanted) header->resizeSection(kModifiedColumn, wanted);
    const int nameFloor = m_list->fontMetrics().averageCharWidth() * kNameFloorChars;
    // Shown first, the list has not read the folder yet: leave room for the
    // scroll bar a long folder brings.
    const QScrollBar* bar = m_list->verticalScrollBar();
    const int barRoom = showing && !bar->isVisible() ? m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int visible = m_list->viewport()->width() - barRoom;
    int missing = header->sectionPosition(kModifiedColumn) + wanted - visible;
    // The name column, when it stands before the dates, gives way first.
    const bool nameFirst = header->visualIndex(kNameColumn) < header->visualIndex(kModifiedColumn);
    const int nameSpare = nameFirst ? std::max(0, header->sectionSize(kNameColumn) - nameFloor) : 0;
    if (missing > 0) {
      const int give = std::min(missing, nameSpare);
      if (give > 0) header->resizeSection(kNameColumn, header->sectionSize(kNameColumn) - give);
      missing -= give;
    }
    if (missing > 0) m_dialog->resize(m_dialog->width() + missing, m_dialog->height());
    if (showing) {
      // The narrowest dialog at which the name column at its floor leaves the dates room.
      const int slack = visible + std::max(0, missing) - (header->sectionPosition(kModifiedColumn) + wanted);
      const int spare = nameFirst ? std::max(0, header->sectionSize(kNameColumn) - nameFloor) : 0;
      const int narrowest = m_dialog->width() - slack - spare;
      m_dialog->setMinimumWidth(std::max({m_dialog->minimumWidth(), m_dialog->minimumSizeHint().width(), narrowest}));
    }
  }

  QFileDialog* m_dialog;
  QTreeView* m_list;
  QWidget* m_viewport;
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

// The standard dialog with its file list's dates in the interface's locale.
QString RunDialog(QWidget* parent, const FileChooserRequest& request) {
  QFileDialog dialog(parent, ToQ(request.title), ToQ(request.initialPath),
                     request.kind == FileChooserRequest::Folder ? QString() : QtFilter(request.filter));
  switch (request.kind) {
    case FileChooserRequest::Open: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case FileChooserRequest::Save: dialog.setAcceptMode(QFileDialog::AcceptSave); break;
    case FileChooserRequest::Folder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  ShowFileDatesInInterfaceLocale(dialog);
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

void ShowFileDatesInInterfaceLocale(QFileDialog& dialog) {
  dialog.setProxyModel(new FileDatesInInterfaceLocale(&dialog));
  if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) new DateColumnRoom(&dialog, list);
}

bool RunFileChooser(const FileChooserRequest& request, CWnd* owner, CString& chosen) {
  bool answered = false;
  bool ok = SeamFileChooser(request, chosen, answered);
  if (answered) return ok;
  QWidget* parent = WidgetOf(owner);
  if (!parent) parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  QString result = RunDialog(parent, request);
  if (result.isEmpty()) return false;
  if (request.kind == FileChooserRequest::Save && !request.defaultExt.IsEmpty() && QFileInfo(result).suffix().isEmpty())
    result += QLatin1Char('.') + ToQ(request.defaultExt);
  chosen = FromQ(result);
  return true;
}

}  // namespace Lib_Fw
