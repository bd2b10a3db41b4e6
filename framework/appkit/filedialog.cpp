/*
 * Turns dialog settings into a chooser request and keeps the path the user picked; the name,
 * extension and folder getters are cut from that path on demand. Folder browsing either replays
 * the caller's events around a scripted answer or runs a Qt dialog with a folder tree. In the
 * dialog, tree selection flows to the caller's events, and the caller can steer the tree and the
 * status line from inside them.
 */
#include "filedialog.h"

#include "appkit_private.h"
#include "filechooser.h"
#include "private/filechooser_qt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using Lib_Fw::FromQ;
using Lib_Fw::ToQ;

CFileDialog::CFileDialog(BOOL openFileDialog, const CString& defExt, const CString& fileName, DWORD flags,
                         const CString& filter, CWnd* parent)
    : m_open(openFileDialog), m_defExt(defExt), m_fileName(fileName), m_filter(filter), m_parent(parent) {
  m_ofn.Flags = flags;
}

// Only an accepted run writes m_path, so after IDCANCEL the getters still describe the path of an
// earlier accepted run.
INT_PTR CFileDialog::DoModal() {
  Lib_Fw::FileChooserRequest req;
  req.kind = m_open ? Lib_Fw::FileChooserRequest::Open : Lib_Fw::FileChooserRequest::Save;
  req.title = m_ofn.lpstrTitle.IsEmpty() ? CString(m_open ? L"Открыть" : L"Сохранить как") : m_ofn.lpstrTitle;
  CString initial = m_fileName;
  // With both a folder and a name the two are joined: "/data" and "a.zeb" start the chooser at
  // "/data/a.zeb". A name that is already an absolute path wins over the folder.
  if (!m_ofn.lpstrInitialDir.IsEmpty()) {
    initial = m_fileName.IsEmpty() ? m_ofn.lpstrInitialDir
                                   : FromQ(QDir(ToQ(m_ofn.lpstrInitialDir)).filePath(ToQ(m_fileName)));
  }
  req.initialPath = initial;
  req.filter = m_filter;
  CString ext = m_defExt;
  // Accepts "zeb" and ".zeb" alike; the dot is put back below, so a kept one would give "a..zeb".
  ext.TrimLeft(L'.');
  req.defaultExt = ext;
  CString chosen;
  if (!Lib_Fw::RunFileChooser(req, m_parent, chosen)) return IDCANCEL;
  // Only saving completes the name: "report" becomes "report.zeb", while "report.txt" stays.
  // "v1.2" also stays, since "2" counts as its suffix.
  if (!m_open && !ext.IsEmpty() && QFileInfo(ToQ(chosen)).suffix().isEmpty()) chosen += CString(L".") + ext;
  m_path = chosen;
  return IDOK;
}

CString CFileDialog::GetFileName() const { return FromQ(QFileInfo(ToQ(m_path)).fileName()); }
CString CFileDialog::GetFileExt() const { return FromQ(QFileInfo(ToQ(m_path)).suffix()); }
// Cuts only the last extension: "a.tar.gz" has the title "a.tar" and the extension "gz".
CString CFileDialog::GetFileTitle() const { return FromQ(QFileInfo(ToQ(m_path)).completeBaseName()); }
CString CFileDialog::GetFolderPath() const { return FromQ(QFileInfo(ToQ(m_path)).absolutePath()); }

namespace Lib_App {

// Borrowed pointers into the dialog that Browse keeps on its stack; they are valid only while
// Browse runs it.
struct FolderBrowser::Ui {
  QDialog* dialog = nullptr;
  QTreeView* tree = nullptr;
  QFileSystemModel* model = nullptr;
  QLabel* status = nullptr;
};

// With the dialog up, this moves the tree's current item, and the change signal then updates
// m_selection and calls selChanged. A selChanged handler that selects a different folder is
// therefore entered again. Without a dialog the path is recorded directly and no event runs. A
// path that is not an existing folder changes nothing.
void FolderBrowser::SetSelection(const CString& path) {
  const QString p = ToQ(path);
  if (m_ui && m_ui->model && QFileInfo(p).isDir()) {
    const QModelIndex idx = m_ui->model->index(p);
    if (idx.isValid()) {
      m_ui->tree->setCurrentIndex(idx);
      m_ui->tree->scrollTo(idx);
    }
  }
  if (!m_ui && QFileInfo(p).isDir()) m_selection = path;
}

void FolderBrowser::SetStatusText(const CString& text) {
  // Stored even without a label, so GetStatusText also works when the answer is scripted.
  m_status = text;
  if (m_ui && m_ui->status) m_ui->status->setText(ToQ(text));
}

BOOL FolderBrowser::Browse(CWnd* owner, const CString& title, const Events& events, CString& chosen) {
  FolderBrowser fb;
  Lib_Fw::FileChooserRequest req;
  req.kind = Lib_Fw::FileChooserRequest::Folder;
  req.title = title;
  bool answered = false;
  CString answer;
  const bool ok = Lib_Fw::SeamFileChooser(req, answer, answered);
  if (answered) {
    // A test answers: the events run as they would around the user's choice.
    if (events.initialized) events.initialized(fb);
    if (!ok) return FALSE;
    // As in the dialog below, only an existing folder is a choice; anything
    // else is an item without a file-system path.
    const bool isDir = !answer.IsEmpty() && QFileInfo(ToQ(answer)).isDir();
    if (events.selChanged) events.selChanged(fb, isDir ? answer : CString());
    if (!isDir) return FALSE;
    chosen = answer;
    return TRUE;
  }

  // A missing owner falls back to the topmost modal window, then to the active one, so the dialog
  // has a parent where one can be found.
  QWidget* parent = Lib_Fw::WidgetOf(owner);
  if (!parent) parent = Lib_Fw::TopModalWindow();
  if (!parent) parent = QApplication::activeWindow();
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Обзор папок"));
  auto* lay = new QVBoxLayout(&dlg);
  auto* titleLabel = new QLabel(ToQ(title), &dlg);
  titleLabel->setWordWrap(true);
  auto* status = new QLabel(&dlg);
  // The widgets and the model are children of dlg, which deletes them when Browse returns.
  auto* tree = new QTreeView(&dlg);
  auto* model = new QFileSystemModel(&dlg);
  model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model->setRootPath(QString());
  tree->setModel(model);
  // Column 0 holds the name; the remaining file details are hidden.
  for (int c = 1; c < model->columnCount(); ++c) tree->hideColumn(c);
  tree->setHeaderHidden(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  lay->addWidget(titleLabel);
  lay->addWidget(status);
  lay->addWidget(tree, 1);
  lay->addWidget(buttons);
  dlg.resize(360, 420);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  Lib_Fw::ListFilesByName(dlg);
  Ui ui{&dlg, tree, model, status};
  // Must be set before the events run, or SetSelection would not reach the tree.
  fb.m_ui = &ui;
  // Connected after setModel, because setModel gives the tree a new selection model. Capturing fb
  // and events by reference works because exec ends before Browse returns.
  QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, &dlg,
                   [&fb, &events, model](const QModelIndex& cur) {
                     const QString path = model->filePath(cur);
                     fb.m_selection = FromQ(path);
                     if (events.selChanged) events.selChanged(fb, QFileInfo(path).isDir() ? FromQ(path) : CString());
                   });
  // Runs after the connection is made, so a folder selected here is also reported through
  // selChanged.
  if (events.initialized) events.initialized(fb);
  const int r = dlg.exec();
  fb.m_ui = nullptr;
  if (r != QDialog::Accepted) return FALSE;
  const QString path = model->filePath(tree->currentIndex());
  // With no current item the path is empty; `chosen` keeps its old value on each FALSE return.
  if (path.isEmpty() || !QFileInfo(path).isDir()) return FALSE;
  chosen = FromQ(path);
  return TRUE;
}

}  // namespace Lib_App
