// What the user waits for when a report is printed: Файл → "Предварительный
// просмотр" from the command to the preview window shown and its pages
// painted, and "Печать..." into a PDF file from the command to the file
// written, for the full operational journal (3,100 records) and for a
// one-page journal, through the program's own frame, view and print job.
// Beside each, the floor: the same report text printed the plainest Qt way,
// QTextDocument::print into a QPrintPreviewDialog or a PDF printer. Also the
// time the view takes for one page of a print job already begun, at its first
// page and at page 93 (the last page of a shorter report).
//
// Left out: the print dialog (a hook sets the PDF file, as the tests do) and
// the screen (the offscreen platform unless QT_QPA_PLATFORM names another).
// HMIZEB_PRINT_BENCH_KEEP names a folder to keep the PDF files printed last
// (program and floor), to compare their text.
#include "full_document.h"
#include "platform.h"
#include "printjob.h"
#include "richtext.h"
#include "stdids.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace {

using namespace BenchSupport;
using Clock = std::chrono::steady_clock;

constexpr UINT kPreview = ID_FILE_PRINT_PREVIEW;
constexpr UINT kPrint = ID_FILE_PRINT;
constexpr int kOnePageRecords = 20;

// Notes the first paint of a preview window's pages after Arm, and closes
// that preview: the moment the user sees the pages.
class PreviewWatcher : public QObject {
 public:
  PreviewWatcher() { qApp->installEventFilter(this); }
  ~PreviewWatcher() override { qApp->removeEventFilter(this); }
  void Arm() { m_painted.reset(); }
  bool Painted() const { return m_painted.has_value(); }
  Clock::time_point PaintedAt() const { return *m_painted; }
  int Pages() const { return m_pages; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Paint || m_painted) return false;
    auto* viewport = qobject_cast<QWidget*>(watched);
    if (!viewport || !qobject_cast<QGraphicsView*>(viewport->parentWidget())) return false;
    QPrintPreviewWidget* preview = nullptr;
    QPrintPreviewDialog* dialog = nullptr;
    for (QWidget* w = viewport; w; w = w->parentWidget()) {
      if (!preview) preview = qobject_cast<QPrintPreviewWidget*>(w);
      if (!dialog) dialog = qobject_cast<QPrintPreviewDialog*>(w);
    }
    if (!preview || !dialog) return false;
    // The paint itself runs once this returns: the moment is taken after it.
    QTimer::singleShot(0, dialog, [this, preview, dialog] {
      m_painted = Clock::now();
      m_pages = preview->pageCount();
      dialog->reject();
    });
    m_painted = Clock::time_point::max();  // one per preview
    return false;
  }

 private:
  std::optional<Clock::time_point> m_painted;
  int m_pages = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

QString KeptPdf(const char* name) {
  const char* keep = std::getenv("HMIZEB_PRINT_BENCH_KEEP");
  return keep && *keep ? QDir(QString::fromLocal8Bit(keep)).filePath(QString::fromLatin1(name)) : QString();
}

void Keep(const QString& pdf, const char* name) {
  const QString kept = KeptPdf(name);
  if (kept.isEmpty()) return;
  QFile::remove(kept);
  QFile::copy(pdf, kept);
}

// The program showing the operational events of `records` records.
struct ProgramShowingJournal {
  ProgramWithFullDocument program;
  explicit ProgramShowingJournal(int records) : program(records) {
    if (!program.Ready()) return;
    program.Click(32779);  // the operational events, as the toolbar shows them
    program.paints->WaitForPaint();
  }
  bool Ready() const { return program.Ready() && program.doc->m_displayMode == DISPLAY_OPERATIONAL_EVENTS; }
  CDALVCView& View() const { return *dynamic_cast<CDALVCView*>(program.doc->Views().front()); }
};

// The floor's document: the program's report text in the program's font. The
// program prints each record on two lines (its state goes to a tab stop past
// the page's width); the floor's text breaks a record's line there, so both
// print as many lines.
struct FloorDocument {
  QTextDocument doc;
  explicit FloorDocument(ProgramShowingJournal& shown) {
    static const QRegularExpression record(QStringLiteral("^ *\\d+:"));
    QStringList lines = QString::fromStdWString(shown.program.doc->m_reportText.Str()).split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
      const qsizetype lastTab = line.lastIndexOf(QLatin1Char('\t'));
      if (lastTab > 0 && record.match(line).hasMatch()) line[lastTab] = QLatin1Char('\n');
    }
    doc.setDefaultFont(shown.View().TextControl().Model().FontScreen());
    doc.setPlainText(lines.join(QLatin1Char('\n')));
  }
};

// A printer set up as the program's: A4, portrait, no margins of its own.
void LikeTheProgramsPrinter(QPrinter& printer) { printer.setPageLayout(Lib_Print::AppPrinter().pageLayout()); }

// ---- preview: the command to the pages painted

void BM_PreviewProgram(benchmark::State& state) {
  ProgramShowingJournal shown(static_cast<int>(state.range(0)));
  if (!shown.Ready()) return state.SkipWithError("the program did not start");
  PreviewWatcher watcher;
  for (auto _ : state) {
    watcher.Arm();
    const Clock::time_point start = Clock::now();
    shown.program.Click(kPreview);  // returns once the watcher closed the preview
    if (!watcher.Painted()) return state.SkipWithError("no preview was painted");
    state.SetIterationTime(Seconds(watcher.PaintedAt() - start));
  }
  state.counters["pages"] = watcher.Pages();
}
BENCHMARK(BM_PreviewProgram)->Arg(JOURNAL_CAPACITY)->Arg(kOnePageRecords)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PreviewFloor(benchmark::State& state) {
  ProgramShowingJournal shown(static_cast<int>(state.range(0)));
  if (!shown.Ready()) return state.SkipWithError("the program did not start");
  FloorDocument floor(shown);
  QPrinter printer(QPrinter::HighResolution);
  LikeTheProgramsPrinter(printer);
  PreviewWatcher watcher;
  for (auto _ : state) {
    watcher.Arm();
    const Clock::time_point start = Clock::now();
    QPrintPreviewDialog dialog(&printer);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) { floor.doc.print(p); });
    dialog.exec();
    if (!watcher.Painted()) return state.SkipWithError("no preview was painted");
    state.SetIterationTime(Seconds(watcher.PaintedAt() - start));
  }
  state.counters["pages"] = watcher.Pages();
}
BENCHMARK(BM_PreviewFloor)->Arg(JOURNAL_CAPACITY)->Arg(kOnePageRecords)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- print into a PDF file: the command to the file written

void BM_PrintToPdfProgram(benchmark::State& state) {
  ProgramShowingJournal shown(static_cast<int>(state.range(0)));
  if (!shown.Ready()) return state.SkipWithError("the program did not start");
  QTemporaryDir folder;
  const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
  Lib_Print::SetPrintDialogHook([&](QPrinter& printer, CPrintInfo&) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  });
  for (auto _ : state) shown.program.Click(kPrint);
  Lib_Print::SetPrintDialogHook({});
  state.counters["pages"] = Lib_Print::CountPdfPages(CString(pdf.toStdWString()));
  Keep(pdf, state.range(0) == JOURNAL_CAPACITY ? "journal_program.pdf" : "one_page_program.pdf");
}
BENCHMARK(BM_PrintToPdfProgram)->Arg(JOURNAL_CAPACITY)->Arg(kOnePageRecords)->Unit(benchmark::kMillisecond);

void BM_PrintToPdfFloor(benchmark::State& state) {
  ProgramShowingJournal shown(static_cast<int>(state.range(0)));
  if (!shown.Ready()) return state.SkipWithError("the program did not start");
  FloorDocument floor(shown);
  QTemporaryDir folder;
  const QString pdf = folder.filePath(QStringLiteral("floor.pdf"));
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    LikeTheProgramsPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    floor.doc.print(&printer);
  }
  state.counters["pages"] = Lib_Print::CountPdfPages(CString(pdf.toStdWString()));
  Keep(pdf, state.range(0) == JOURNAL_CAPACITY ? "journal_floor.pdf" : "one_page_floor.pdf");
}
BENCHMARK(BM_PrintToPdfFloor)->Arg(JOURNAL_CAPACITY)->Arg(kOnePageRecords)->Unit(benchmark::kMillisecond);

// ---- one page of a print job already begun (the job's page count made)

void BM_PrintOnePageOfTheFullJournal(benchmark::State& state) {
  ProgramShowingJournal shown(JOURNAL_CAPACITY);
  if (!shown.Ready()) return state.SkipWithError("the program did not start");
  QTemporaryDir folder;
  QPrinter printer(QPrinter::HighResolution);
  LikeTheProgramsPrinter(printer);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(folder.filePath(QStringLiteral("pages.pdf")));
  QPainter painter(&printer);
  CDC dc(&painter, &printer);
  dc.m_bPrinting = TRUE;
  CPrintInfo info;
  CDALVCView& view = shown.View();
  view.OnBeginPrinting(&dc, &info);
  const UINT page = std::min<UINT>(static_cast<UINT>(state.range(0)), info.GetMaxPage());
  bool first = true;
  for (auto _ : state) {
    if (!first) printer.newPage();
    first = false;
    info.m_nCurPage = page;
    view.OnPrepareDC(&dc, &info);
    view.OnPrint(&dc, &info);
  }
  view.OnEndPrinting(&dc, &info);
  painter.end();
  state.counters["page"] = page;
  state.counters["pages"] = info.GetMaxPage();
}
BENCHMARK(BM_PrintOnePageOfTheFullJournal)->Arg(1)->Arg(93)->Unit(benchmark::kMillisecond);

// The offscreen platform's notice at every window shown says nothing here.
QtMessageHandler g_qtMessages = nullptr;
void QuietOffscreenNotice(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
  if (g_qtMessages) g_qtMessages(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  Lib_Resource::Install();
  // A fixed clock: the reports' headers, and so the printed pages, come out the same at every run.
  const auto fixed = std::chrono::system_clock::from_time_t(1797238800);  // 14 December 2026
  Lib_Platform::SetNowHook([fixed] { return fixed; });
  g_qtMessages = qInstallMessageHandler(QuietOffscreenNotice);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
