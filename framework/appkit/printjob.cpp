#include "printjob.h"

#include "cfile.h"
#include "msgbox.h"
#include "private/filechooser_qt.h"
#include "private/qtwnd.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace Lib_Print {
namespace {

PrintDialogHook& DialogHook() {
  static PrintDialogHook hook;
  return hook;
}
PreviewHook& PreviewHookRef() {
  static PreviewHook hook;
  return hook;
}
PageSetupHook& SetupHook() {
  static PageSetupHook hook;
  return hook;
}

// A file to print to that leads to a folder, pipe, device or socket: a box
// says so (over the active dialog) and true. Looked up without opening it.
bool RefuseOutputFile(const QString& name) {
  CFileException refusal;
  if (name.isEmpty() || CFile::CheckKind(Lib_Fw::FromQ(name), &refusal)) return false;
  CString text;
  text.FormatMessage(L"Не удаётся печатать в файл \"%1\": %2.", Lib_Fw::FromQ(name), refusal.GetReasonText());
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  return true;
}

// Marks a print dialog whose Print button looks the file name up first.
constexpr char kFileNameChecked[] = "hmizebPrintFileNameChecked";

// Qt's print dialog tests the file it is to print to by opening it for
// appending: a pipe keeps that open, and the window, waiting until some
// program reads from it. Its Print button first looks the name up without
// opening it, as Qt's test takes it (from the current folder) and as the
// printer then takes it (from the home folder), and goes on to Qt's test only
// when neither leads to a pipe, device, socket or folder.
void CheckFileNameBeforeQt(QPrintDialog& dialog) {
  if (dialog.property(kFileNameChecked).toBool()) return;
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
  if (!buttons || !name) return;
  if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) return;
  dialog.setProperty(kFileNameChecked, true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, name] {
    if (name->isEnabled()) {
      const QString typed = name->text();
      const QString used = QDir::isRelativePath(typed) ? QDir::homePath() + QDir::separator() + typed : typed;
      if (RefuseOutputFile(typed) || (used != typed && RefuseOutputFile(used))) return;
    }
    QMetaObject::invokeMethod(&dialog, "_q_checkFields");
  });
}

// Every print dialog, also the one the preview's print button makes, as it shows.
class FileNameCheckedAsShown : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QPrintDialog*>(watched)) CheckFileNameBeforeQt(*dialog);
    return false;
  }
};

void CheckEveryPrintDialog() {
  static const bool watching = [] {
    qApp->installEventFilter(new FileNameCheckedAsShown(qApp));
    return true;
  }();
  (void)watching;
}

// The pages of one job on `printer`; returns the number printed.
int RunPages(IPrintClient& client, CPrintInfo& info, QPrinter& printer) {
  // A file that became a pipe since the print dialog looked at it would keep
  // the PDF writer's open waiting (a preview renders into no file).
  const QPaintEngine* engine = printer.paintEngine();
  if (engine && engine->type() == QPaintEngine::Pdf && RefuseOutputFile(printer.outputFileName())) return 0;
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  CDC dc(&painter, &printer);
  dc.m_bPrinting = TRUE;
  info.m_rectDraw = CRect(0, 0, printer.width(), printer.height());
  client.OnBeginPrinting(&dc, &info);
  int printed = 0;
  const UINT from = std::max<UINT>(info.GetFromPage(), info.GetMinPage());
  for (UINT page = from; info.m_bContinuePrinting && page <= info.GetToPage() && page <= info.GetMaxPage(); ++page) {
    info.m_nCurPage = page;
    info.m_rectDraw = CRect(0, 0, printer.width(), printer.height());
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    dc.SetWindowOrg(0, 0);
    client.OnPrepareDC(&dc, &info);
    if (!info.m_bContinuePrinting) break;
    if (printed > 0) printer.newPage();
    client.OnPrint(&dc, &info);
    ++printed;
  }
  client.OnEndPrinting(&dc, &info);
  painter.end();
  return printed;
}

}  // namespace

QPrinter& AppPrinter() {
  static QPrinter* printer = [] {
    auto* p = new QPrinter(QPrinter::HighResolution);
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageOrientation(QPageLayout::Portrait);
    p->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return p;
  }();
  return *printer;
}

void SetUpPrintDialog(QPrintDialog& dialog, const CPrintInfo& info) {
  dialog.setMinMax(static_cast<int>(info.GetMinPage()), static_cast<int>(info.GetMaxPage()));
  dialog.setFromTo(static_cast<int>(info.GetMinPage()), static_cast<int>(info.GetMaxPage()));
  Lib_Fw::ListFilesByName(dialog);
  CheckEveryPrintDialog();
  CheckFileNameBeforeQt(dialog);
}

void SetUpPrintPreview(QPrintPreviewDialog& preview) {
  Lib_Fw::ListFilesByName(preview);
  CheckEveryPrintDialog();
}

BOOL PreparePrinting(CPrintInfo* info) {
  if (!info) return FALSE;
  QPrinter& printer = AppPrinter();
  if (DialogHook()) return DialogHook()(printer, *info) ? TRUE : FALSE;
  if (info->m_bPreview) return TRUE;  // preview needs no dialog
  if (Lib_Fw::SeamMessageBoxActive()) return FALSE;  // under test with no hook: cancelled
  QPrintDialog dlg(&printer);
  SetUpPrintDialog(dlg, *info);
  if (dlg.exec() != QDialog::Accepted) return FALSE;
  if (printer.printRange() == QPrinter::PageRange) {
    info->m_pd.allPages = false;
    info->m_pd.nFromPage = static_cast<UINT>(printer.fromPage());
    info->m_pd.nToPage = static_cast<UINT>(printer.toPage());
  }
  return TRUE;
}

int PrintDocument(IPrintClient& client, QWidget* owner) {
  (void)owner;
  CPrintInfo info;
  if (!client.OnPreparePrinting(&info)) return 0;
  return RunPages(client, info, AppPrinter());
}

int PrintPreview(IPrintClient& client, QWidget* owner) {
  CPrintInfo info;
  info.m_bPreview = TRUE;
  if (!client.OnPreparePrinting(&info)) return 0;
  if (PreviewHookRef()) {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(AppPrinter().pageLayout());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("preview.pdf")));
    const int pages = RunPages(client, info, printer);
    PreviewHookRef()(pages, CString(printer.outputFileName().toStdWString()));
    return pages;
  }
  if (Lib_Fw::SeamMessageBoxActive()) return 0;  // under test with no hook: closed at once
  int first = -1;
  QPrintPreviewDialog dlg(&AppPrinter(), owner);
  SetUpPrintPreview(dlg);
  QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* printer) {
    CPrintInfo pageInfo = info;
    const int n = RunPages(client, pageInfo, *printer);
    if (first < 0) first = n;
  });
  dlg.exec();
  return first < 0 ? 0 : first;
}

BOOL PageSetup(QWidget* owner) {
  QPrinter& printer = AppPrinter();
  if (SetupHook()) {
    QPageLayout layout = printer.pageLayout();
    if (!SetupHook()(layout)) return FALSE;
    printer.setPageLayout(layout);
    return TRUE;
  }
  if (Lib_Fw::SeamMessageBoxActive()) return FALSE;  // under test with no hook: cancelled
  QPageSetupDialog dlg(&printer, owner);
  return dlg.exec() == QDialog::Accepted ? TRUE : FALSE;
}

void SetPrintDialogHook(PrintDialogHook hook) { DialogHook() = std::move(hook); }
void SetPreviewHook(PreviewHook hook) { PreviewHookRef() = std::move(hook); }
void SetPageSetupHook(PageSetupHook hook) { SetupHook() = std::move(hook); }

int CountPdfPages(const CString& path) {
  QFile f(QString::fromStdWString(path.Str()));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray data = f.readAll();
  static const QRegularExpression re(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
  int n = 0;
  auto it = re.globalMatch(QString::fromLatin1(data));
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

}  // namespace Lib_Print
