// How long a full journal report (3,100 records) and a full access-archive
// report take to build, how long the view's text control takes to take the
// text, and a plain copy of the same number of bytes for scale.
#include "build_report.h"
#include "private/qtwnd.h"
#include "records.h"
#include "resource.h"
#include "customctrls.h"
#include "stdids.h"

#include <benchmark/benchmark.h>

#include <QApplication>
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

// The view's read-only text control taking the finished journal report.
void BM_JournalReportIntoTextControl(benchmark::State& state) {
  ReportOutput out;
  BuildReport(REPORT_COMMAND_EVENTS, Data().in, out);
  QWidget host;
  CWnd hostWnd;
  Lib_Fw::AttachWindow(hostWnd, &host, false);
  CRichEditCtrl edit;
  edit.Create(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_MULTILINE | ES_AUTOHSCROLL,
              CRect(0, 0, 800, 600), &hostWnd, 1);
  for (auto _ : state) {
    edit.SetWindowText(out.reportText);
    benchmark::DoNotOptimize(edit.GetTextLength());
  }
}
BENCHMARK(BM_JournalReportIntoTextControl)->Unit(benchmark::kMillisecond);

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
