// Exporting a full operational journal (3,100 records) as the all-events,
// system and command sets into a folder under /tmp, beside writing the same
// nine files' bytes with plain writes and no formatting. Both write new
// files (the folder is emptied before each run, off the clock) and flush
// each file to the disk before closing it, as the export does. Run with
// --benchmark_repetitions=N for the median.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "comtrade_save.h"
#include "resource.h"

namespace {

namespace fs = std::filesystem;
using namespace Lib_Comtrade;

std::string g_dir;

// One record every 1.5 s, cycling through every code of the full set, so
// every row of every set is written.
std::vector<EventRecord> FullJournal() {
  std::vector<WORD> codes;
  for (WORD c = 25; c <= 57; ++c) codes.push_back(c);
  for (WORD c = 60; c <= 107; ++c) codes.push_back(c);
  for (WORD c = 120; c <= 215; ++c) codes.push_back(c);
  std::vector<EventRecord> table(3100);
  for (int i = 0; i < 3100; ++i) {
    const long ms = i * 1500L;
    EventRecord& r = table[static_cast<size_t>(3099 - i)];
    r.code.Set(codes[static_cast<size_t>(i) % codes.size()]);
    r.state = static_cast<BYTE>(i % 3 == 0);
    r.time.milliseconds.Set(static_cast<WORD>(ms % 60000));
    r.time.minute = static_cast<BYTE>(ms / 60000 % 60);
    r.time.hour = static_cast<BYTE>(ms / 3600000);
    r.time.day = 1;
    r.time.month = 6;
    r.time.year = 26;
  }
  return table;
}

ExportOptions AllKinds() {
  ExportOptions o;
  o.folder = CString(g_dir + "/");
  o.setName = L"bench";
  o.stationName = L"ПС Северная";
  o.description = L"События модуля ЗЕБ\r\nНазвание подстанции: ПС Северная";
  o.exportAll = o.exportSystem = o.exportCommand = true;
  return o;
}

void RemoveSets() {
  for (const auto& e : fs::directory_iterator(g_dir)) fs::remove(e.path());
}

int Export(const std::vector<EventRecord>& table) {
  CComtradeFolder folder;
  return ExportFileSets(JournalView(table.data(), 3100), AllKinds(), folder, [](const CString&, BoxIcon) {},
                        [] { return Date{2026, 3, 5}; }, {});
}

void BM_ExportFullJournalAllKinds(benchmark::State& state) {
  const std::vector<EventRecord> table = FullJournal();
  for (auto _ : state) {
    state.PauseTiming();
    RemoveSets();
    state.ResumeTiming();
    if (Export(table) != 1) state.SkipWithError("the export failed");
  }
}
BENCHMARK(BM_ExportFullJournalAllKinds)->Unit(benchmark::kMillisecond);

// The nine files the export writes, written again plainly: each created
// anew with its bytes in one write, flushed to the disk and closed.
void BM_WriteSameBytesPlainly(benchmark::State& state) {
  RemoveSets();
  if (Export(FullJournal()) != 1) {
    state.SkipWithError("the export failed");
    return;
  }
  std::map<std::string, std::string> files;
  std::size_t total = 0;
  for (const auto& e : fs::directory_iterator(g_dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    files[e.path().string()] = s.str();
    total += s.str().size();
  }
  for (auto _ : state) {
    state.PauseTiming();
    RemoveSets();
    state.ResumeTiming();
    for (const auto& [path, bytes] : files) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
        state.SkipWithError("write failed");
      if (fd >= 0) ::close(fd);
    }
  }
  state.counters["bytes"] = static_cast<double>(total);
}
BENCHMARK(BM_WriteSameBytesPlainly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/hmizeb_comtrade_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  Lib_Resource::Install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_dir);
  return 0;
}
