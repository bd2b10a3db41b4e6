// Loading and saving a full document (every journal and the archive full),
// beside plain reads and writes of the same 188,196 bytes with no parsing,
// and the configuration defaults. The file benchmarks use a folder under
// /tmp, each its own files; the save path writes a temporary file, flushes
// it to the disk and renames it, so its plain counterpart does the same.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "document_file.h"

namespace {

// Stays empty until main has made the temporary folder, so PathOf gives usable paths only while
// the benchmarks run.
std::string g_dir;

std::string PathOf(const char* name) { return g_dir + "/" + name; }

// Overwrites the three journals, the access archive and both status pages in place; the
// configuration stays as the constructor left it.
void Fill(CDALVCDoc& doc) {
  auto fill = [](void* p, std::size_t n, unsigned seed) {
    auto* b = static_cast<BYTE*>(p);
    // Only the low byte of the sum is kept: with seed 1 the bytes run 1, 32, 63 and so on, and at
    // i = 9 the sum 280 wraps to 24. As 31 is odd, the pattern repeats only after 256 bytes, and a
    // different seed for each block keeps them distinct.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(seed + i * 31);
  };
  fill(doc.m_pOperationalJournal, JOURNAL_RECORD_COUNT * sizeof(EventRecord), 1);
  fill(doc.m_pCommandJournal, JOURNAL_RECORD_COUNT * sizeof(EventRecord), 2);
  fill(doc.m_pTechnologicalJournal, JOURNAL_RECORD_COUNT * sizeof(EventRecord), 3);
  fill(doc.m_pAccessArchive, JOURNAL_RECORD_COUNT * sizeof(AccessRecord), 4);
  fill(doc.m_statusPage0, sizeof doc.m_statusPage0, 5);
  fill(doc.m_statusPage1, sizeof doc.m_statusPage1, 6);
  for (JournalProgress* p : {&doc.m_operationalProgress, &doc.m_commandProgress, &doc.m_technologicalProgress,
                             &doc.m_accessProgress})
    p->SetCount(3100);
  doc.m_statusRead = doc.m_operationalEventsRead = doc.m_commandEventsRead = TRUE;
}

std::vector<BYTE> PlainBytes() { return std::vector<BYTE>(DocFile::FILE_SIZE, 0x5A); }

// A full document saved as `name` in the bench folder: each read benchmark
// makes its own file. Empty when the save failed.
std::string SavedFullDocument(const char* name) {
  // This document lives only for the call, so the benchmark that reads the file starts from what
  // is on disk.
  CDALVCDoc doc;
  Fill(doc);
  const std::string path = PathOf(name);
  return doc.OnSaveDocument(CString(path)) ? path : std::string();
}

// The document is built and filled before the loop, so only OnSaveDocument is timed. Each pass
// after the first saves over an existing file.
void BM_SaveDocument(benchmark::State& state) {
  CDALVCDoc doc;
  Fill(doc);
  const CString path(PathOf("save.zeb"));
  for (auto _ : state) {
    if (!doc.OnSaveDocument(path)) state.SkipWithError("save failed");
  }
  // Every benchmark that reports throughput counts FILE_SIZE bytes per iteration, which makes
  // their rates directly comparable: 1,000 iterations count as 188,196,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DocFile::FILE_SIZE);
}

void BM_PlainWriteFlushRename(benchmark::State& state) {
  const std::vector<BYTE> bytes = PlainBytes();
  // Both names lie in the same folder, as rename cannot move a file across file systems.
  const std::string temp = PathOf(".plain.tmp"), target = PathOf("plain.bin");
  for (auto _ : state) {
    // The rename at the end of each pass takes the temporary name away, so O_CREAT makes a new
    // file every time.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("write failed");
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DocFile::FILE_SIZE);
}

void BM_LoadDocument(benchmark::State& state) {
  const std::string file = SavedFullDocument("load.zeb");
  if (file.empty()) {
    state.SkipWithError("save failed");
    return;
  }
  const CString path(file);
  // One document takes all the loads, which keeps its construction out of the timing.
  CDALVCDoc doc;
  for (auto _ : state) {
    if (!doc.OnOpenDocument(path)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DocFile::FILE_SIZE);
}

void BM_PlainRead(benchmark::State& state) {
  const std::string path = SavedFullDocument("plain_read.zeb");
  if (path.empty()) {
    state.SkipWithError("save failed");
    return;
  }
  std::vector<BYTE> buffer(DocFile::FILE_SIZE);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    // A failed open becomes -1, so the single size check below catches it along with a failed or
    // short read.
    const ssize_t n = fd < 0 ? -1 : ::read(fd, buffer.data(), buffer.size());
    if (n != static_cast<ssize_t>(buffer.size())) state.SkipWithError("read failed");
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DocFile::FILE_SIZE);
}

// The codec alone, in memory, beside one memcpy of the same bytes.
DocFile::DocumentImage ImageOf(CDALVCDoc& doc) {
  // The image refers to the document's own arrays by address, so the document must outlive it;
  // both callers declare the document first.
  DocFile::DocumentImage image;
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) image.config[i] = doc.m_pConfig[i];
  image.reserveBlock = doc.m_pReserveBlock;
  image.statusPage0 = doc.m_statusPage0;
  image.statusPage1 = doc.m_statusPage1;
  image.journals = {&doc.m_pOperationalJournal[0].code.bytes[0], &doc.m_pCommandJournal[0].code.bytes[0],
                    &doc.m_pTechnologicalJournal[0].code.bytes[0]};
  image.accessArchive = &doc.m_pAccessArchive[0].code.bytes[0];
  image.commandCounters = doc.m_commandCounters;
  image.counterPage3 = doc.m_counterPage3;
  image.origin = doc.m_origin;
  // Written by hand rather than read from the document: it has to match the 3100 that Fill passes
  // to SetCount.
  image.counts = {3100, 3100, 3100, 3100};
  return image;
}

void BM_EncodeImage(benchmark::State& state) {
  CDALVCDoc doc;
  Fill(doc);
  const DocFile::DocumentImage image = ImageOf(doc);
  std::vector<BYTE> out(DocFile::FILE_SIZE);
  for (auto _ : state) {
    // A span of fixed extent needs exactly FILE_SIZE bytes behind it, which is how the buffer
    // above is sized.
    DocFile::SaveImage(image, std::span<BYTE, DocFile::FILE_SIZE>(out.data(), DocFile::FILE_SIZE));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DocFile::FILE_SIZE);
}

void BM_DecodeImage(benchmark::State& state) {
  CDALVCDoc doc;
  Fill(doc);
  DocFile::DocumentImage image = ImageOf(doc);
  std::vector<BYTE> file;
  // Encoded once outside the loop, so every pass decodes the same bytes.
  DocFile::SaveImage(image, file);
  for (auto _ : state) {
    const DocFile::LoadResult r = DocFile::LoadImage(file, image);
    // Using a field of the result keeps the compiler from treating the decode as dead work.
    benchmark::DoNotOptimize(r.computedSum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DocFile::FILE_SIZE);
}

void BM_MemcpyImage(benchmark::State& state) {
  const std::vector<BYTE> in = PlainBytes();
  std::vector<BYTE> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    // Together with the escaped pointer above, this makes the compiler assume the copied bytes are
    // read, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DocFile::FILE_SIZE);
}

// Reports time only, with no byte rate. From the second pass on, the defaults are set over a
// configuration that already holds them.
void BM_SetDefaultConfiguration(benchmark::State& state) {
  CDALVCDoc doc;
  for (auto _ : state) {
    doc.SetDefaultConfiguration();
    benchmark::DoNotOptimize(doc.m_pConfig[0]);
  }
}

// Each benchmark is run five times and only the aggregates, such as mean and median, are printed.
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainWriteFlushRename)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EncodeImage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SetDefaultConfiguration)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// The platform variable is set before QApplication, which reads it when constructed; the final 0
// keeps a value already in the environment.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  // A writable array, because mkdtemp replaces the six X characters in place.
  char tmpl[] = "/tmp/hmizeb_doc_bench_XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  CDALVCApp app;
  // Takes the benchmark library's own flags out of argv before the run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_dir);
  return 0;
}
