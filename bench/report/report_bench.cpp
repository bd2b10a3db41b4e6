// What the user waits for when the report changes: a toolbar switch between
// two full journals (3,100 records each) and a wizard Finish over a shown
// journal, each timed from the command to the view's text control painted,
// through the program's own document, view and frame (the report build the
// command makes included), beside a plain floor: the same report built and
// put into a plain Qt text view of the same size. Also the report builds
// alone (a full journal, the full access archive), a resize of the window
// over a shown journal (no report build) beside the plain view, and a plain
// copy of as many characters as a journal report holds.
#include "full_document.h"
#include "richtext.h"
#include "stdids.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

using namespace Lib_Report;
using namespace BenchSupport;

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

// A full journal's report, built once (a resize builds none).
CString JournalText() {
  ReportOutput out;
  BuildReport(REPORT_COMMAND_EVENTS, Data().in, out);
  return out.reportText;
}

// The view's text control in a shown window, formatted as the view formats it
// (what the view's resize does to it).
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

// ---- a click: the command, the report build and the view's paint

// The floor: the same report built, then put into a plain Qt text view of the
// size of the program's text control.
struct PlainFloor {
  ShownPlainView plain;
  explicit PlainFloor(const QAbstractScrollArea* like) { plain.view.resize(like->size()); }
  void Show(int kind) {
    ReportOutput out;
    BuildReport(kind, Data().in, out);
    plain.view.setPlainText(QString::fromStdWString(out.reportText.Str()));
  }
};

// A toolbar switch between two full journals: the command, the report it
// builds, the view's update and its paint.
void BM_JournalSwitchProgram(benchmark::State& state) {
  ProgramWithFullDocument program;
  if (!program.Ready()) return state.SkipWithError("the program did not start");
  int i = 0;
  for (auto _ : state) {
    if (!program.Click(++i % 2 ? kShowOperationalEvents : kShowCommandEvents)) state.SkipWithError("refused");
    program.paints->WaitForPaint();
  }
}
BENCHMARK(BM_JournalSwitchProgram)->Unit(benchmark::kMillisecond);

void BM_JournalSwitchPlainFloor(benchmark::State& state) {
  ProgramWithFullDocument program;  // for the size of its text control
  if (!program.Ready()) return state.SkipWithError("the program did not start");
  PlainFloor floor(program.TextArea());
  int i = 0;
  for (auto _ : state) {
    floor.Show(++i % 2 ? REPORT_OPERATIONAL_EVENTS : REPORT_COMMAND_EVENTS);
    floor.plain.paints.WaitForPaint();
  }
}
BENCHMARK(BM_JournalSwitchPlainFloor)->Unit(benchmark::kMillisecond);

// A wizard Finish while a journal is shown: the blocks taken over, the status
// message, the configuration report built, the views updated and painted.
void BM_FinishOverJournalProgram(benchmark::State& state) {
  ProgramWithFullDocument program;
  if (!program.Ready()) return state.SkipWithError("the program did not start");
  for (auto _ : state) {
    state.PauseTiming();
    program.Click(kShowCommandEvents);
    program.paints->WaitForPaint();
    state.ResumeTiming();
    if (!program.Click(kConfigureConverter)) state.SkipWithError("refused");
    program.paints->WaitForPaint();
  }
}
BENCHMARK(BM_FinishOverJournalProgram)->Unit(benchmark::kMillisecond);

void BM_FinishOverJournalPlainFloor(benchmark::State& state) {
  ProgramWithFullDocument program;  // for the size of its text control
  if (!program.Ready()) return state.SkipWithError("the program did not start");
  PlainFloor floor(program.TextArea());
  for (auto _ : state) {
    state.PauseTiming();
    floor.Show(REPORT_COMMAND_EVENTS);
    floor.plain.paints.WaitForPaint();
    state.ResumeTiming();
    floor.Show(REPORT_CONFIGURATION);
    floor.plain.paints.WaitForPaint();
  }
}
BENCHMARK(BM_FinishOverJournalPlainFloor)->Unit(benchmark::kMillisecond);

// Resizing the window while a journal is shown.
void BM_ResizeOverJournalShownTextControl(benchmark::State& state) {
  ShownTextControl control;
  control.Update(JournalText());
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
  ShownPlainView plain;
  plain.view.setPlainText(QString::fromStdWString(JournalText().Str()));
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
  const std::wstring source = JournalText().Str();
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
