#include "printjob.h"

#include "cfile.h"
#include "msgbox.h"
#include "platform.h"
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
#include <QProgressDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

#include <climits>

namespace Lib_Print {
namespace {

// A reversed page range (res/appkit.rc): with the report's pages, and without.
constexpr UINT IDS_REVERSED_RANGE_OF_PAGES = 60020;
constexpr UINT IDS_REVERSED_RANGE = 60021;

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

// A page range whose first page comes after its last ("с 92 по 90", or "по 150"
// that the page box cut to "15"): Qt would print the first page alone. A box
// names both ends (and the report's pages where the dialog knows them), the
// focus goes to the first page and true.
bool RefuseReversedRange(QPrintDialog& dialog) {
  auto* range = dialog.findChild<QRadioButton*>(QStringLiteral("printRange"));
  auto* from = dialog.findChild<QSpinBox*>(QStringLiteral("from"));
  auto* to = dialog.findChild<QSpinBox*>(QStringLiteral("to"));
  if (!range || !from || !to || !range->isChecked()) return false;
  from->interpretText();
  to->interpretText();
  if (from->value() <= to->value()) return false;
  CString text;
  if (dialog.minPage() >= 1 && dialog.maxPage() >= dialog.minPage() && dialog.maxPage() < INT_MAX)
    text.FormatMessage(IDS_REVERSED_RANGE_OF_PAGES, dialog.maxPage(), from->value(), to->value());
  else
    text.FormatMessage(IDS_REVERSED_RANGE, from->value(), to->value());
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  from->setFocus(Qt::OtherFocusReason);
  from->selectAll();
  return true;
}

// Marks a print dialog whose Print button checks the choices first.
constexpr char kChoicesChecked[] = "hmizebPrintChoicesChecked";

// Qt's print dialog tests the file it is to print to by opening it for
// appending: a pipe keeps that open, and the window, waiting until some
// program reads from it. Its Print button first refuses a reversed page
// range, then looks the name up without opening it, as Qt's test takes it
// (from the current folder) and as the printer then takes it (from the home
// folder), and goes on to Qt's test only when neither leads to a pipe,
// device, socket or folder. A refusal keeps the dialog open.
void CheckChoicesBeforeQt(QPrintDialog& dialog) {
  if (dialog.property(kChoicesChecked).toBool()) return;
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
  if (!buttons || !name) return;
  if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) return;
  dialog.setProperty(kChoicesChecked, true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, name] {
    if (RefuseReversedRange(dialog)) return;
    if (name->isEnabled()) {
      const QString typed = name->text();
      const QString used = QDir::isRelativePath(typed) ? QDir::homePath() + QDir::separator() + typed : typed;
      if (RefuseOutputFile(typed) || (used != typed && RefuseOutputFile(used))) return;
    }
    QMetaObject::invokeMethod(&dialog, "_q_checkFields");
  });
}

// Every print dialog, also the one the preview's print button makes, as it shows.
class ChoicesCheckedAsShown : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QPrintDialog*>(watched)) CheckChoicesBeforeQt(*dialog);
    return false;
  }
};

void CheckEveryPrintDialog() {
  static const bool watching = [] {
    qApp->installEventFilter(new ChoicesCheckedAsShown(qApp));
    return true;
  }();
  (void)watching;
}

// All pages of `info`'s job, and the same pages as a range to start from.
void StartFromAllPages(QPrinter& printer, const CPrintInfo& info) {
  printer.setPrintRange(QPrinter::AllPages);
  printer.setFromTo(static_cast<int>(info.GetMinPage()), static_cast<int>(info.GetMaxPage()));
}

// The range a print dialog chose on `printer`, into the job's `info`.
void TakeRange(const QPrinter& printer, CPrintInfo& info) {
  if (printer.printRange() != QPrinter::PageRange) return;
  info.m_pd.allPages = false;
  info.m_pd.nFromPage = static_cast<UINT>(printer.fromPage());
  info.m_pd.nToPage = static_cast<UINT>(printer.toPage());
}

// Whether `printer` records the pages of a preview rather than printing them.
bool Previewing(const QPrinter& printer) {
  const QPaintEngine* engine = printer.paintEngine();
  return engine && engine->type() == QPaintEngine::Picture;
}

int& ProgressDelayMs() {
  static int delay = 1000;
  return delay;
}

// A job still running after a second says which page it is at, in a window
// with a Stop button; the other windows take no input meanwhile, and
// each page lets the window thread answer (a repaint, the button).
class JobProgress {
 public:
  JobProgress(bool preview, UINT first, UINT last)
      : m_preview(preview), m_first(first), m_last(last), m_started(Lib_Platform::TickMs()) {}
  // Before page `page`: false once the user stopped the job.
  bool Going(UINT page) {
    if (!m_window && Lib_Platform::TickMs() - m_started < ProgressDelayMs()) return true;
    if (!m_window) Show();
    QString text = m_preview ? QStringLiteral("Подготовка предварительного просмотра: страница %1 из %2...")
                             : QStringLiteral("Печать: страница %1 из %2...");
    m_window->setLabelText(text.arg(page).arg(m_last));
    m_window->setValue(static_cast<int>(page - m_first));
    QCoreApplication::processEvents();  // a repaint, the Stop button
    return !m_window->wasCanceled();
  }

 private:
  void Show() {
    m_window = std::make_unique<QProgressDialog>(QApplication::activeWindow());
    m_window->setWindowTitle(QStringLiteral("HMIZEB"));
    m_window->setWindowModality(Qt::ApplicationModal);
    m_window->setCancelButtonText(QStringLiteral("Стоп"));
    m_window->setAutoClose(false);
    m_window->setAutoReset(false);
    m_window->setMinimumDuration(0);
    m_window->setRange(0, static_cast<int>(m_last - m_first + 1));
    Lib_Fw::ShowTopLevel(m_window.get());
  }

  bool m_preview;
  UINT m_first, m_last;
  std::int64_t m_started;
  std::unique_ptr<QProgressDialog> m_window;
};

// Says why a print gave fewer pages than its dialog asked for: the user
// stopped it, or the range chosen reaches past the report's last page.
void TellPagesLeftOut(const CPrintInfo& info, UINT first, int printed, bool stopped) {
  CString text;
  const UINT last = std::min(info.GetToPage(), info.GetMaxPage());
  if (stopped) {
    text.FormatMessage(L"Печать остановлена: напечатано страниц %1!d! из %2!d!.", printed,
                       last >= first ? static_cast<int>(last - first + 1) : 0);
  } else if (!info.m_pd.allPages && info.m_pd.nToPage > info.GetMaxPage()) {
    const UINT missingFrom = std::max(info.m_pd.nFromPage, info.GetMaxPage() + 1);
    text.FormatMessage(L"В отчёте %1!d! стр.: страниц с %2!d! по %3!d! в нём нет.", static_cast<int>(info.GetMaxPage()),
                       static_cast<int>(missingFrom), static_cast<int>(info.m_pd.nToPage));
  } else {
    return;
  }
  AfxMessageBox(text, MB_ICONINFORMATION);
}

// The pages of one job on `printer` (for a preview when `preview`); returns
// the number printed. `stopped`, when given, says whether the user stopped it.
int RunPages(IPrintClient& client, CPrintInfo& info, QPrinter& printer, bool preview, bool* stopped = nullptr) {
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
  bool userStopped = false;
  const UINT from = std::max<UINT>(info.GetFromPage(), info.GetMinPage());
  JobProgress progress(preview, from, std::min(info.GetToPage(), info.GetMaxPage()));
  for (UINT page = from; info.m_bContinuePrinting && page <= info.GetToPage() && page <= info.GetMaxPage(); ++page) {
    if (!progress.Going(page)) {
      userStopped = true;
      break;
    }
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
  if (!preview) TellPagesLeftOut(info, from, printed, userStopped);
  if (stopped) *stopped = userStopped;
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
  CheckChoicesBeforeQt(dialog);
}

void SetUpPrintPreview(QPrintPreviewDialog& preview) {
  Lib_Fw::ListFilesByName(preview);
  CheckEveryPrintDialog();
}

BOOL PreparePrinting(CPrintInfo* info) {
  if (!info) return FALSE;
  QPrinter& printer = AppPrinter();
  // The one printer keeps the range the last print dialog chose: each dialog
  // starts from all pages of its own job instead.
  StartFromAllPages(printer, *info);
  if (DialogHook()) {
    if (!DialogHook()(printer, *info)) return FALSE;
  } else {
    if (info->m_bPreview) return TRUE;  // preview needs no dialog
    if (Lib_Fw::SeamMessageBoxActive()) return FALSE;  // under test with no hook: cancelled
    QPrintDialog dlg(&printer);
    SetUpPrintDialog(dlg, *info);
    if (dlg.exec() != QDialog::Accepted) return FALSE;
  }
  TakeRange(printer, *info);
  return TRUE;
}

int PrintDocument(IPrintClient& client, QWidget* owner) {
  (void)owner;
  CPrintInfo info;
  if (!client.OnPreparePrinting(&info)) return 0;
  return RunPages(client, info, AppPrinter(), false);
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
    const int pages = RunPages(client, info, printer, true);
    PreviewHookRef()(pages, CString(printer.outputFileName().toStdWString()));
    return pages;
  }
  if (Lib_Fw::SeamMessageBoxActive()) return 0;  // under test with no hook: closed at once
  int first = -1;
  StartFromAllPages(AppPrinter(), info);
  QPrintPreviewDialog dlg(&AppPrinter(), owner);
  SetUpPrintPreview(dlg);
  RenderPreviewPages(dlg, client, info, first);
  dlg.exec();
  return first < 0 ? 0 : first;
}

void RenderPreviewPages(QPrintPreviewDialog& preview, IPrintClient& client, const CPrintInfo& info, int& shown) {
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* printer) {
    // The preview shows every page; the dialog of its print button may choose a range.
    CPrintInfo pageInfo = info;
    const bool previewing = Previewing(*printer);
    if (!previewing) TakeRange(*printer, pageInfo);
    bool stopped = false;
    const int n = RunPages(client, pageInfo, *printer, previewing, &stopped);
    if (stopped && previewing) QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
    // That dialog offers the pages just counted.
    if (previewing && printer->printRange() == QPrinter::AllPages) printer->setFromTo(1, std::max(1, n));
    if (previewing && shown < 0) shown = n;
  });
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
void SetProgressDelay(int ms) { ProgressDelayMs() = ms; }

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
