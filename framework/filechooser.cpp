// File and folder choosers on QFileDialog, behind the test seam.
#include "private/qtwnd.h"

#include "filechooser.h"
#include "file_kind.h"
#include "msgbox.h"
#include "private/filechooser_qt.h"
#include "private/uilocale.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace Lib_Fw {
namespace {

// The file list's column of modification dates, its last, of types, of
// sizes, and of names, its first.
constexpr int kModifiedColumn = 3;
constexpr int kTypeColumn = 2;
constexpr int kSizeColumn = 1;
constexpr int kNameColumn = 0;
// "Нельзя сохранить в "%1!s!": %2!s!." and "Нельзя открыть "%1!s!": %2!s!."
// (res/framework.rc): a name and why the dialog refuses it.
constexpr UINT IDS_FW_CANNOT_SAVE_IN = 61705;
constexpr UINT IDS_FW_CANNOT_OPEN = 61706;
// The type the file lists give a folder.
const QString kFolderType = QStringLiteral("Папка");
// Room a list cell wants beside its text: its margins and focus frame.
constexpr int kCellPadding = 24;
// The name column keeps room for at least this many average characters.
constexpr int kNameFloorChars = 20;

// The names the file lists give the registered document types.
QStringList DocumentTypeNames();

// A file's size as the lists show it: whole kilobytes, rounded up, in groups
// of three digits ("0 КБ", "1 КБ" for a single byte, "1 536 КБ").
QString FileSizeText(qint64 bytes) {
  const qint64 kilobytes = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
  return InterfaceLocale().toString(kilobytes) + QStringLiteral(" КБ");
}
// The size column keeps room for files up to about a terabyte.
constexpr qint64 kWidestListedSize = 999'999'999LL * 1024;

// Keeps a whole date and time in the list's date column, whatever the folder
// holds and however the dialog is sized, and a whole type in its type column
// for folders and the program's own documents. The list's columns have fixed
// widths (the dialog's defaults, or the header state Qt saved last time), so
// the date column is made wide enough for the widest date and its header, the
// type column for "Папка" and each registered document type ("HMIZEB
// Document"), and the name column takes what the other columns leave of the
// list's visible width, whenever that changes (its vertical scroll bar shows
// once a folder with many files has been read, the dialog is resized, the
// side bar dragged). Where even the narrowest name column leaves the dates
// too little, the dialog widens. Shown, the dialog widens to keep the name
// column it came with (within the screen), and keeps a minimum width at which
// the narrowest name column fits beside the others and a scroll bar.
class DateColumnRoom : public QObject {
 public:
  DateColumnRoom(QFileDialog* dialog, QTreeView* list)
      : QObject(dialog), m_dialog(dialog), m_list(list), m_viewport(list->viewport()) {
    dialog->installEventFilter(this);
    m_viewport->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    // The list is laid out (resized) before the dialog's Show event, which
    // fits it first. The dialog hides before its children go (~QDialog):
    // nothing is fitted once the list is being destroyed.
    if (watched == m_dialog && e->type() == QEvent::Show) {
      Fit(true);
      m_shown = true;
    } else if (watched == m_dialog && e->type() == QEvent::Hide) {
      m_shown = false;
    } else if (watched == m_viewport && e->type() == QEvent::Resize && m_shown) {
      Fit(false);
    }
    return false;
  }

 private:
  int DateWidth() const {
    const QString widest =
        InterfaceLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 48)), QLocale::ShortFormat);
    const int text = m_list->fontMetrics().horizontalAdvance(widest) + kCellPadding;
    return std::max(text, m_list->header()->sectionSizeHint(kModifiedColumn));
  }
  int SizeWidth() const {
    const int text = m_list->fontMetrics().horizontalAdvance(FileSizeText(kWidestListedSize)) + kCellPadding;
    return std::max(text, m_list->header()->sectionSizeHint(kSizeColumn));
  }
  int TypeWidth() const {
    int widest = m_list->header()->sectionSizeHint(kTypeColumn);
    QStringList types = DocumentTypeNames();
    types << kFolderType;
    for (const QString& type : std::as_const(types))
      widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(type) + kCellPadding);
    return widest;
  }
  int NameFloor() const {
    return m_list->style()->pixelMetric(QStyle::PM_SmallIconSize) +
           m_list->fontMetrics().averageCharWidth() * kNameFloorChars + kCellPadding;
  }

  void Fit(bool showing) {
    QHeaderView* header = m_list->header();
    if (header->isSectionHidden(kModifiedColumn)) return;
    const int dateWidth = DateWidth();
    if (header->sectionSize(kModifiedColumn) < dateWidth) header->resizeSection(kModifiedColumn, dateWidth);
    if (!header->isSectionHidden(kSizeColumn)) {
      const int sizeWidth = SizeWidth();
      if (header->sectionSize(kSizeColumn) < sizeWidth) header->resizeSection(kSizeColumn, sizeWidth);
    }
    if (!header->isSectionHidden(kTypeColumn)) {
      const int typeWidth = TypeWidth();
      if (header->sectionSize(kTypeColumn) < typeWidth) header->resizeSection(kTypeColumn, typeWidth);
    }
    int others = 0;  // the columns beside the names
    for (int i = 0; i < header->count(); ++i)
      if (i != kNameColumn && !header->isSectionHidden(i)) others += header->sectionSize(i);
    const int floor = NameFloor();
    // Shown first, the list has not read the folder yet: room is left for
    // the scroll bar a long folder brings.
    const QScrollBar* bar = m_list->verticalScrollBar();
    const int barRoom = showing && !bar->isVisible() ? m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    int visible = m_list->viewport()->width() - barRoom;
    if (showing) {
      // The name column it came with, as far as the screen allows.
      const int name = std::max(floor, header->sectionSize(kNameColumn));
      const QScreen* screen = m_dialog->screen();
      const int spare = screen ? screen->availableGeometry().width() - m_dialog->frameGeometry().width() : 0;
      const int grow = std::min(others + name - visible, spare);
      if (grow > 0) {
        m_dialog->resize(m_dialog->width() + grow, m_dialog->height());
        visible += grow;
      }
    }
    header->resizeSection(kNameColumn, std::max(floor, visible - others));
    // Columns moved before the dates, or a dialog too narrow for the floor.
    const int missing = header->sectionPosition(kModifiedColumn) + dateWidth - visible;
    if (missing > 0) {
      m_dialog->resize(m_dialog->width() + missing, m_dialog->height());
      visible += missing;
    }
    if (showing) {
      const int narrowest = m_dialog->width() - std::max(0, visible - others - floor);
      m_dialog->setMinimumWidth(std::max({m_dialog->minimumWidth(), m_dialog->minimumSizeHint().width(), narrowest}));
    }
  }

  QFileDialog* m_dialog;
  QTreeView* m_list;
  QWidget* m_viewport;
  bool m_shown = false;
};

std::function<void(const QString& suffix)>& LookupHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// Icons and type names of a file list, from names and kinds alone, never from
// what a file holds: a drive or a folder by its kind, a file by its suffix, as
// the shell names a file by its extension. Files of a registered document type
// go by its name ("HMIZEB Document"), other files by their extension ("Файл
// «PDF»"), each with the icon of the MIME type its suffix gives. Qt's own
// providers read a file whose name says too little to find its type, on the
// window's thread, and a platform theme may do the same for its icons. A list
// asks for the icon and the type of every file it reads, on the window's
// thread: each suffix is looked up once, so that a folder of thousands of
// files costs a hash look-up per file and a pattern match per suffix.
class IconsByName : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return icon(Drive);
    if (info.isDir()) return icon(Folder);
    return info.isFile() ? OfSuffix(info.suffix()).icon : icon(File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QStringLiteral("Диск");
    if (info.isDir()) return kFolderType;
    if (info.isFile()) return OfSuffix(info.suffix()).type;
    // A pipe, a device, a socket; or a link to nothing.
    return info.isSymLink() ? QStringLiteral("Ссылка") : QStringLiteral("Специальный файл");
  }

  QStringList NamedTypes() const {
    QStringList names = m_named.values();
    names.removeDuplicates();
    return names;
  }

  void NameType(QString extension, const QString& name) {
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    m_named.insert(extension.toLower(), name);
    m_bySuffix.clear();
  }

 private:
  struct Kind {
    QIcon icon;
    QString type;
  };

  const Kind& OfSuffix(const QString& suffix) const {
    auto known = m_bySuffix.constFind(suffix);
    if (known == m_bySuffix.cend()) known = m_bySuffix.insert(suffix, LookUp(suffix));
    return *known;
  }

  Kind LookUp(const QString& suffix) const {
    if (const auto& hook = LookupHook()) hook(suffix);
    if (suffix.isEmpty()) return {icon(File), QStringLiteral("Файл")};
    const QString named = m_named.value(suffix.toLower());
    const QString type = named.isEmpty() ? QStringLiteral("Файл «%1»").arg(suffix.toUpper()) : named;
    const QList<QMimeType> types = m_types.mimeTypesForFileName(QStringLiteral("a.") + suffix);
    if (types.isEmpty()) return {icon(File), type};
    const QMimeType& mime = types.constFirst();
    return {QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), icon(File))), type};
  }

  QMimeDatabase m_types;
  QHash<QString, QString> m_named;  // lower-case extension: the name of its document type
  mutable QHash<QString, Kind> m_bySuffix;
};

IconsByName& Icons() {
  static IconsByName* const icons = new IconsByName;  // outlives every list
  return *icons;
}

QStringList DocumentTypeNames() { return Icons().NamedTypes(); }

void GiveIconsByName(const QObject& window) {
  IconsByName* const icons = &Icons();
  for (QFileSystemModel* files : window.findChildren<QFileSystemModel*>())
    if (files->iconProvider() != icons) files->setIconProvider(icons);
}

// Marks a window whose file lists, and those of the windows opened from it,
// list by name.
constexpr char kListsByName[] = "hmizebListsByName";

// A window opened from a marked one, as it shows: before its event loop
// brings the first listing of a folder to its file lists.
class IconsByNameAsShown : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget()) {
      if (w->property(kListsByName).toBool()) {
        ListFilesByName(*window);
        break;
      }
    }
    return false;
  }
};

// "HMIZEB (*.zeb)|*.zeb|Все файлы (*.*)|*.*||" →
// "HMIZEB (*.zeb) (*.zeb);;Все файлы (*.*) (*)": each filter's text as the
// program words it, then the patterns the list goes by, which the dialog
// keeps out of sight (HideNameFilterDetails). "*.*" matches every name, as
// the shell has it, those without a dot too.
QString QtFilter(const CString& filter) {
  QStringList parts = ToQ(filter).split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    }
    QString written = parts[i + 1];  // the patterns as the program wrote them
    written.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString shown =
        parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + QStringLiteral(" (") + written + QLatin1Char(')');
    out << shown + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

// The standard dialog set up for the request: the chosen path, or empty.
QString RunDialog(QWidget* parent, const FileChooserRequest& request) {
  ChooserDialog dialog(parent, ToQ(request.title), ToQ(request.initialPath),
                     request.kind == FileChooserRequest::Folder ? QString() : QtFilter(request.filter));
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  SetUpFileDialog(dialog, request);
  // The names the dialog took, as it took them (after its own checks and
  // ours): read again once it has closed, the list could have changed them.
  QStringList taken;
  QObject::connect(&dialog, &QFileDialog::filesSelected, &dialog, [&taken](const QStringList& files) { taken = files; });
  if (dialog.exec() != QDialog::Accepted || taken.isEmpty()) return QString();
  return taken.constFirst();
}

}  // namespace

QVariant FileListInInterfaceLocale::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
  if (index.column() == kModifiedColumn)
    return InterfaceLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
  // A folder, a drive or a special file has no size of its own to show.
  if (index.column() == kSizeColumn && files->fileInfo(mapToSource(index)).isFile())
    return FileSizeText(files->size(mapToSource(index)));
  return QIdentityProxyModel::data(index, role);
}

void ChooserDialog::accept() {
  const QStringList chosen = selectedFiles();  // a typed name with the extension it gets
  const bool saving = acceptMode() == AcceptSave;
  const bool opening = !saving && fileMode() == ExistingFile;
  if ((saving || opening) && !chosen.isEmpty()) {
    const QString& name = chosen.constFirst();
    const std::string native = QFile::encodeName(name).toStdString();
    const Lib_Files::Kind kind = Lib_Files::KindOf(native);
    // A folder is opened by the dialog itself.
    const wchar_t* kindWords = kind == Lib_Files::Kind::folder ? nullptr : Lib_Files::KindWords(kind);
    CString why = kindWords ? CString(kindWords) : CString();
    // A save writes a new file beside the one it replaces and renames it into
    // place: the folder (of the file a link leads to) must take a new file
    // and let its name go.
    if (saving && (kind == Lib_Files::Kind::none || kind == Lib_Files::Kind::regular)) {
      const std::string file =
          kind == Lib_Files::Kind::none ? native : QFile::encodeName(QFileInfo(name).canonicalFilePath()).toStdString();
      why = Lib_Files::FolderFaultWords(Lib_Files::FolderFaultFor(file));
    }
    if (!why.IsEmpty()) {
      CString text;
      text.FormatMessage(saving ? IDS_FW_CANNOT_SAVE_IN : IDS_FW_CANNOT_OPEN, FromQ(name), why);
      AfxMessageBox(text, MB_ICONEXCLAMATION);
      return;
    }
  }
  QFileDialog::accept();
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
  ShowFileListInInterfaceLocale(dialog);
  ListFilesByName(dialog);
}

void ListFilesByName(QWidget& window) {
  static const bool watching = [] {
    qApp->installEventFilter(new IconsByNameAsShown(qApp));
    return true;
  }();
  (void)watching;
  window.setProperty(kListsByName, true);
  GiveIconsByName(window);
}

void SetFileTypeLookupHook(std::function<void(const QString& suffix)> hook) { LookupHook() = std::move(hook); }

void NameFileType(const CString& extension, const CString& typeName) { Icons().NameType(ToQ(extension), ToQ(typeName)); }

void ShowFileListInInterfaceLocale(QFileDialog& dialog) {
  dialog.setProxyModel(new FileListInInterfaceLocale(&dialog));
  if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) new DateColumnRoom(&dialog, list);
}

bool RunFileChooser(const FileChooserRequest& request, CWnd* owner, CString& chosen) {
  bool answered = false;
  bool ok = SeamFileChooser(request, chosen, answered);
  if (answered) return ok;
  QWidget* parent = WidgetOf(owner);
  if (!parent) parent = TopModalWindow();
  if (!parent) parent = QApplication::activeWindow();
  const QString result = RunDialog(parent, request);
  if (result.isEmpty()) return false;
  chosen = FromQ(result);
  return true;
}

}  // namespace Lib_Fw
