// How long a full journal report (3,100 records) and a full access-archive
// report take to build; how long the view's text control, shown in a window,
// takes from being given a full journal until it has painted it (the same
// calls as the document view makes on an update, on a resize and on the two
// updates of a wizard Finish), each beside a plain Qt text view of the same
// size painting the same text; and a plain copy of the same number of bytes.
#include "build_report.h"
#include "private/qtwnd.h"
#include "records.h"
#include "resource.h"
#include "richtext.h"
#include "stdids.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Lib_Report;

struct FullJournals {
  std::vector<EventRecord> events = std::vector<EventRecord>(JOURNAL_CAPACITY);
  std::vector<AccessRecord> access = std::vector<AccessRecord>(JOURNAL_CAPACITY);
  std::array<std::array<BYTE, 228>, 6> names{};
  ReportInputs in;

  FullJournals() {
    for (int i = 0; i < JOURNAL_CAPACITY; ++i) {
      EventRecord& e = events[i];
      e.code.Set(static_cast<WORD>(120 + i % 132));  // named inputs and outputs, commands, unknown codes
      e.state = static_cast<BYTE>(i & 1);
      e.time.milliseconds.Set(static_cast<WORD>(i * 17 % 60000));
      e.time.minute = static_cast<BYTE>(i % 60);
      e.time.hour = static_cast<BYTE>(i % 24);
      e.time.day = static_cast<BYTE>(1 + i % 28);
      e.time.month = static_cast<BYTE>(1 + i % 12);
      e.time.year = 26;
      AccessRecord& a = access[i];
      a.code.Set(static_cast<WORD>(1 + i % 90));
      std::memcpy(a.userName, "engineer", 8);
      a.role = static_cast<BYTE>(i % 6);
      a.time = e.time;
    }
    for (auto& block : names) {
      for (int slot = 0; slot < 7; ++slot) std::memcpy(block.data() + 32 * slot, "Input name of the row", 21);
    }
    in.context.clock = [](CString& date, CString& time) {
      date = L"14 декабря 2026 г.";
      time = L"09:05:07";
    };
    for (int k = 0; k < 6; ++k) in.context.nameBlocks[k] = names[k].data();
    in.context.operationalCount = in.context.commandCount = in.context.accessCount = JOURNAL_CAPACITY;
    in.context.origin[ORIGIN_INDEX_COMMAND] = ORIGIN_LOCAL_USB;
    in.operationalJournal = in.commandJournal = in.technologicalJournal = events.data();
    in.accessArchive = access.data();
  }
};

FullJournals& Data() {
  static FullJournals data;
  return data;
}

void BM_CommandJournalReport(benchmark::State& state) {
  ReportOutput out;
  for (auto _ : state) {
    BuildReport(REPORT_COMMAND_EVENTS, Data().in, out);
    benchmark::DoNotOptimize(out.reportText.GetLength());
  }
  state.counters["chars"] = out.reportText.GetLength();
}
BENCHMARK(BM_CommandJournalReport)->Unit(benchmark::kMillisecond);

void BM_AccessArchiveReport(benchmark::State& state) {
  ReportOutput out;
  for (auto _ : state) {
    BuildReport(REPORT_ACCESS_ARCHIVE, Data().in, out);
    benchmark::DoNotOptimize(out.reportText.GetLength());
  }
  state.counters["chars"] = out.reportText.GetLength();
}
BENCHMARK(BM_AccessArchiveReport)->Unit(benchmark::kMillisecond);

// ---- a shown window painting the text, as the user waits for it

constexpr int kWidth = 980;  // the view's client area in a maximized child frame
constexpr int kHeight = 580;

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  // Runs the event loop until the widget has painted once more.
  void WaitForPaint() {
    const int before = m_paints;
    while (m_paints == before) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++m_paints;
    return false;
  }

 private:
  int m_paints = 0;
};

// Two different full journals, so that every switch puts in a new text.
struct Journals {
  CString text[2];
  Journals() {
    ReportOutput out;
    BuildReport(REPORT_COMMAND_EVENTS, Data().in, out);
    text[0] = out.reportText;
    BuildReport(REPORT_OPERATIONAL_EVENTS, Data().in, out);
    text[1] = out.reportText;
  }
};

// The view's text control in a shown window, formatted as the view formats it.
struct ShownTextControl {
  QWidget host;
  CWnd hostWnd;
  CRichEditCtrl edit;
  PARAFORMAT tabs;
  std::unique_ptr<PaintCounter> paints;

  ShownTextControl() {
    host.resize(kWidth, kHeight);
    Lib_Fw::AttachWindow(hostWnd, &host, false);
    edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_AUTOHSCROLL | ES_MULTILINE,
                CRect(0, 0, kWidth, kHeight), &hostWnd, 1);
    CHARFORMAT cf;
    cf.dwMask = 0xE800000F;
    cf.yHeight = 200;
    cf.bCharSet = 204;
    cf.bPitchAndFamily = 49;
    std::wcscpy(cf.szFaceName, L"Courier New");
    edit.SetDefaultCharFormat(cf);
    edit.SetSelectionCharFormat(cf);
    tabs.dwMask = PFM_TABSTOPS;
    const LONG stops[] = {720, 1440, 6480, 12240, 16560, 19080};
    tabs.cTabCount = 6;
    std::copy(std::begin(stops), std::end(stops), tabs.rgxTabs);
    host.show();
    paints = std::make_unique<PaintCounter>(static_cast<QAbstractScrollArea*>(Lib_Fw::WidgetOf(&edit))->viewport());
  }
  // What the view's update does to the control in a text display mode.
  void Update(const CString& text) {
    edit.ShowWindow(SW_HIDE);
    edit.ShowWindow(SW_SHOW);
    edit.SetSel(0, -1);
    edit.SetParaFormat(tabs);
    edit.SetSel(0, 0);
    edit.SetWindowText(text);
  }
  // What the view's resize does to it.
  void Resize(int cx, int cy) {
    edit.MoveWindow(0, 0, cx, cy);
    edit.ShowWindow(SW_SHOW);
    edit.SetParaFormat(tabs);
  }
};

// The floor: a plain Qt text view of the same size and font.
struct ShownPlainView {
  QPlainTextEdit view;
  PaintCounter paints{view.viewport()};
  ShownPlainView() {
    view.setReadOnly(true);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    CHARFORMAT cf;
    std::wcscpy(cf.szFaceName, L"Courier New");
    Lib_RichText::Document model;
    model.SetCharFormat(cf);
    view.setFont(model.FontScreen());
    view.resize(kWidth, kHeight);
    view.show();
  }
};

// A toolbar switch between journals: the view's update, then its paint.
void BM_JournalReportIntoTextControl(benchmark::State& state) {
  Journals journals;
  ShownTextControl control;
  int i = 0;
  for (auto _ : state) {
    control.Update(journals.text[++i % 2]);
    control.paints->WaitForPaint();
  }
}
BENCHMARK(BM_JournalReportIntoTextControl)->Unit(benchmark::kMillisecond);

void BM_JournalReportIntoPlainTextView(benchmark::State& state) {
  Journals journals;
  ShownPlainView plain;
  int i = 0;
  for (auto _ : state) {
    plain.view.setPlainText(QString::fromStdWString(journals.text[++i % 2].Str()));
    plain.paints.WaitForPaint();
  }
}
BENCHMARK(BM_JournalReportIntoPlainTextView)->Unit(benchmark::kMillisecond);

// A wizard Finish while a journal is shown: the views are updated once for the
// status message (the journal again), then for the configuration report.
void BM_FinishOverJournalShownTextControl(benchmark::State& state) {
  Journals journals;
  ReportOutput config;
  BuildReport(REPORT_CONFIGURATION, Data().in, config);
  ShownTextControl control;
  for (auto _ : state) {
    state.PauseTiming();
    control.Update(journals.text[0]);
    control.paints->WaitForPaint();
    state.ResumeTiming();
    control.Update(journals.text[0]);
    control.Update(config.reportText);
    control.paints->WaitForPaint();
  }
}
BENCHMARK(BM_FinishOverJournalShownTextControl)->Unit(benchmark::kMillisecond);

void BM_FinishOverJournalPlainTextView(benchmark::State& state) {
  Journals journals;
  ReportOutput config;
  BuildReport(REPORT_CONFIGURATION, Data().in, config);
  const QString journal = QString::fromStdWString(journals.text[0].Str());
  const QString configuration = QString::fromStdWString(config.reportText.Str());
  ShownPlainView plain;
  for (auto _ : state) {
    state.PauseTiming();
    plain.view.setPlainText(journal);
    plain.paints.WaitForPaint();
    state.ResumeTiming();
    plain.view.setPlainText(configuration);
    plain.paints.WaitForPaint();
  }
}
BENCHMARK(BM_FinishOverJournalPlainTextView)->Unit(benchmark::kMillisecond);

// Resizing the window while a journal is shown.
void BM_ResizeOverJournalShownTextControl(benchmark::State& state) {
  Journals journals;
  ShownTextControl control;
  control.Update(journals.text[0]);
  control.paints->WaitForPaint();
  int i = 0;
  for (auto _ : state) {
    const bool smaller = ++i % 2;
    control.host.resize(kWidth - (smaller ? 80 : 0), kHeight - (smaller ? 40 : 0));
    control.Resize(control.host.width(), control.host.height());
    control.paints->WaitForPaint();
  }
}
BENCHMARK(BM_ResizeOverJournalShownTextControl)->Unit(benchmark::kMillisecond);

void BM_ResizeOverJournalPlainTextView(benchmark::State& state) {
  Journals journals;
  ShownPlainView plain;
  plain.view.setPlainText(QString::fromStdWString(journals.text[0].Str()));
  plain.paints.WaitForPaint();
  int i = 0;
  for (auto _ : state) {
    const bool smaller = ++i % 2;
    plain.view.resize(kWidth - (smaller ? 80 : 0), kHeight - (smaller ? 40 : 0));
    plain.paints.WaitForPaint();
  }
}
BENCHMARK(BM_ResizeOverJournalPlainTextView)->Unit(benchmark::kMillisecond);

// Copying as many characters as the journal report holds.
void BM_CopySameAmountOfText(benchmark::State& state) {
  ReportOutput out;
  BuildReport(REPORT_COMMAND_EVENTS, Data().in, out);
  const std::wstring source = out.reportText.Str();
  for (auto _ : state) {
    std::wstring copy = source;
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_CopySameAmountOfText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  Lib_Resource::Install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
