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

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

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
PrinterBeginHook& BeginHook() {
  static PrinterBeginHook hook;
  return hook;
}

// Says that the file `name` could not be printed to, and why (over the
// active dialog).
void TellNotPrintedTo(const QString& name, const CString& reason) {
  CString text;
  text.FormatMessage(L"Не удаётся печатать в файл \"%1\": %2.", Lib_Fw::FromQ(name), reason);
  AfxMessageBox(text, MB_ICONEXCLAMATION);
}

// A file to print to that leads to a folder, pipe, device or socket: a box
// says so and true. Looked up without opening it.
bool RefuseOutputFile(const QString& name) {
  CFileException refusal;
  if (name.isEmpty() || CFile::CheckKind(Lib_Fw::FromQ(name), &refusal)) return false;
  TellNotPrintedTo(name, refusal.GetReasonText());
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

// A PDF printed to a file is written as a document is saved: into a new
// file beside the one named, which takes its place once the job is whole
// (CFileReplacement), so that a print that fails leaves the file as it was.
// Qt's PDF writer opens the file it writes by its name and keeps the errors
// of its writes to itself: the printer is given a pipe instead (by its name
// under /proc/self/fd), and a thread of its own writes what comes through it
// into the new file, where every failure is seen.
class PdfIntoFile {
 public:
  explicit PdfIntoFile(QPrinter& printer) : m_printer(printer), m_name(printer.outputFileName()) {}
  ~PdfIntoFile() { Stop(); }
  PdfIntoFile(const PdfIntoFile&) = delete;
  PdfIntoFile& operator=(const PdfIntoFile&) = delete;

  const QString& Name() const { return m_name; }

  // Makes the new file and points the printer at the pipe into it; empty, or
  // why not.
  CString Begin() {
    if (CString reason = m_file.Begin(Lib_Fw::FromQ(m_name)); !reason.IsEmpty()) return reason;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return Failed(errno);
    m_read = ends[0];
    m_write = ends[1];
    // The copy waits for what comes with poll(), so that it can also end on
    // the job's word should a writer of the pipe stay open.
    ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) | O_NONBLOCK);
    try {
      m_copy = std::thread([this] { Copy(); });
    } catch (const std::system_error& e) {
      return Failed(e.code().value());
    }
    m_printer.setOutputFileName(QStringLiteral("/proc/self/fd/%1").arg(m_write));
    return CString();
  }

  // Once the printer has opened the pipe (or failed to): only its own end
  // stays open, so that the copy ends where the printer closes it.
  void PrinterOpened() { CloseWrite(); }

  // After the job on the printer has ended: the file named takes the new
  // file's place once all the job wrote is in it. Empty, or why the file was
  // not written (it is then as it was, and nothing new is left beside it).
  // `printed`: whether the printer began the job at all.
  CString End(bool printed) {
    Stop();
    if (!printed) {
      m_file.Abandon();
      return CFileException(CFileException::genericException, -1, CString()).GetReasonText();
    }
    if (m_failure) {
      m_file.Abandon();
      return m_file.Reason(*m_failure);
    }
    return m_file.Commit();
  }

 private:
  // Reads the pipe until the printer has closed it, or until the job has
  // ended and nothing more is there, and writes what it reads into the new
  // file; after a failure it goes on reading, so that the printer never waits.
  void Copy() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const bool jobEnded = m_jobEnded.load();
      const ssize_t n = ::read(m_read, buffer.data(), buffer.size());
      if (n > 0) {
        if (!m_failure) {
          try {
            m_file.File().Write(buffer.data(), static_cast<UINT>(n));
          } catch (const CFileException& e) {
            m_failure = e;
          }
        }
        continue;
      }
      if (n == 0) return;
      if (errno == EINTR) continue;
      if (errno != EAGAIN) {
        if (!m_failure) m_failure = CFileException(CFileException::OsErrorToCause(errno), errno, CString());
        return;
      }
      // All the job wrote came before it ended: nothing there now is the end.
      if (jobEnded) return;
      pollfd ready{m_read, POLLIN, 0};
      ::poll(&ready, 1, 100);
    }
  }

  // Ends the copy, once all the job wrote is read, and gives the printer its
  // file name back.
  void Stop() {
    CloseWrite();
    m_jobEnded = true;
    if (m_copy.joinable()) m_copy.join();
    if (m_read >= 0) ::close(m_read);
    m_read = -1;
    if (m_printer.outputFileName() != m_name) m_printer.setOutputFileName(m_name);
  }

  void CloseWrite() {
    if (m_write >= 0) ::close(m_write);
    m_write = -1;
  }

  CString Failed(int err) {
    m_file.Abandon();
    return m_file.Reason(CFileException(CFileException::OsErrorToCause(err), err, CString()));
  }

  QPrinter& m_printer;
  const QString m_name;
  CFileReplacement m_file;
  int m_read = -1;
  int m_write = -1;
  std::thread m_copy;
  std::atomic<bool> m_jobEnded{false};
  std::optional<CFileException> m_failure;  // the copy's until it has ended
};

// The pages of one job on `printer` (for a preview when `preview`); returns
// the number printed. `stopped`, when given, says whether the user stopped it.
int RunPages(IPrintClient& client, CPrintInfo& info, QPrinter& printer, bool preview, bool* stopped = nullptr) {
  // A file that became a pipe since the print dialog looked at it would keep
  // the PDF writer's open waiting (a preview renders into no file).
  const QPaintEngine* engine = printer.paintEngine();
  const bool toFile = !preview && engine && engine->type() == QPaintEngine::Pdf && !printer.outputFileName().isEmpty();
  if (toFile && RefuseOutputFile(printer.outputFileName())) return 0;
  std::optional<PdfIntoFile> file;
  if (toFile) {
    file.emplace(printer);
    if (const CString reason = file->Begin(); !reason.IsEmpty()) {
      TellNotPrintedTo(file->Name(), reason);
      return 0;
    }
  }
  QPainter painter;
  if (BeginHook()) BeginHook()(printer);
  const bool begun = painter.begin(&printer);
  if (file) file->PrinterOpened();
  if (!begun) {
    if (file) TellNotPrintedTo(file->Name(), file->End(false));
    return 0;
  }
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
  if (stopped) *stopped = userStopped;
  if (file) {
    if (const CString reason = file->End(true); !reason.IsEmpty()) {
      TellNotPrintedTo(file->Name(), reason);
      return 0;
    }
  }
  if (!preview) TellPagesLeftOut(info, from, printed, userStopped);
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
void SetPrinterBeginHook(PrinterBeginHook hook) { BeginHook() = std::move(hook); }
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
