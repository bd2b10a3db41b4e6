// File and folder choosers on QFileDialog, behind the test seam.
#include "private/qtwnd.h"

#include "filechooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace Lib_Fw {
namespace {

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

}  // namespace

bool RunFileChooser(const FileChooserRequest& request, CWnd* owner, CString& chosen) {
  bool answered = false;
  bool ok = SeamFileChooser(request, chosen, answered);
  if (answered) return ok;
  QWidget* parent = WidgetOf(owner);
  if (!parent) parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  QString result;
  switch (request.kind) {
    case FileChooserRequest::Open:
      result = QFileDialog::getOpenFileName(parent, ToQ(request.title), ToQ(request.initialPath), QtFilter(request.filter));
      break;
    case FileChooserRequest::Save:
      result = QFileDialog::getSaveFileName(parent, ToQ(request.title), ToQ(request.initialPath), QtFilter(request.filter));
      if (!result.isEmpty() && !request.defaultExt.IsEmpty() && QFileInfo(result).suffix().isEmpty()) {
        result += QLatin1Char('.') + ToQ(request.defaultExt);
      }
      break;
    case FileChooserRequest::Folder:
      result = QFileDialog::getExistingDirectory(parent, ToQ(request.title), ToQ(request.initialPath));
      break;
  }
  if (result.isEmpty()) return false;
  chosen = FromQ(result);
  return true;
}

}  // namespace Lib_Fw
