// CRC-32 throughput: the nibble-table T_CRC32 beside a plain bit-by-bit
// register over the same words, on protocol frames and on a 1 MiB file.
#include "algorithms/crc.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A multiple of four, 57 words, as BitwiseCrc needs; the 1 MiB size divides evenly too.
constexpr unsigned kFrameBytes = 228;
constexpr unsigned kFileBytes = 1u << 20;

std::vector<unsigned char> RandomBytes(size_t n) {
  // The fixed seed restarts the sequence on each call, so equal lengths give equal bytes and the
  // benchmarks compare the same input from run to run.
  std::mt19937 gen(42);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(gen());
  return v;
}

// Bit by bit, the bytes of each little-endian word fed most significant first.
std::uint32_t BitwiseCrc(std::uint32_t crc, const unsigned char* data, size_t length) {
  // The length must be a multiple of 4: each pass reads data[off + 3] first, so a length of 5
  // would read up to index 7. Eight bytes enter in the order 3, 2, 1, 0, 7, 6, 5, 4.
  for (size_t off = 0; off < length; off += 4) {
    for (int k = 3; k >= 0; --k) {
      crc ^= std::uint32_t(data[off + k]) << 24;
      // The top bit is tested before the shift drops it: 0x80000000 becomes 0x04C11DB7, while
      // 0x40000000 just becomes 0x80000000.
      for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

void BM_Crc32_Frame(benchmark::State& state) {
  auto data = RandomBytes(kFrameBytes);
  Lib_Algorithms::CRC::T_CRC32 crc;
  unsigned char out[4];
  for (auto _ : state) {
    crc.Calculate(out, data.data(), kFrameBytes, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(out);
  }
  // Widened to 64 bits before multiplying, so the byte total of a long run does not overflow.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_Crc32_Frame);

void BM_Bitwise_Frame(benchmark::State& state) {
  auto data = RandomBytes(kFrameBytes);
  for (auto _ : state) benchmark::DoNotOptimize(BitwiseCrc(0xFFFFFFFFu, data.data(), kFrameBytes));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_Bitwise_Frame);

class TempFile {
 public:
  TempFile() {
    char tmpl[] = "/tmp/hmizeb_crc_bench_XXXXXX";
    const int fd = mkstemp(tmpl);
    // Copied only after mkstemp has replaced the X's in tmpl with the real name.
    path_ = tmpl;
    auto data = RandomBytes(kFileBytes);
    if (fd >= 0) {
      (void)!write(fd, data.data(), data.size());
      close(fd);
    }
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void BM_Crc32_File1MiB(benchmark::State& state) {
  // Made before the timing loop, so filling the file is not measured; its bytes come from the same
  // generator call as the in-memory runs.
  TempFile file;
  Lib_Algorithms::CRC::T_CRC32 crc;
  const CString path(file.Path());
  std::uint32_t value = 0;
  for (auto _ : state) {
    if (!crc.CalculateFile(&value, path)) state.SkipWithError("file not readable");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_Crc32_File1MiB);

void BM_Crc32_Memory1MiB(benchmark::State& state) {
  auto data = RandomBytes(kFileBytes);
  Lib_Algorithms::CRC::T_CRC32 crc;
  unsigned char out[4];
  for (auto _ : state) {
    crc.Calculate(out, data.data(), kFileBytes, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_Crc32_Memory1MiB);

// Same bytes, length and starting value as BM_Crc32_Memory1MiB, so the two rates compare directly.
void BM_Bitwise_Memory1MiB(benchmark::State& state) {
  auto data = RandomBytes(kFileBytes);
  for (auto _ : state) benchmark::DoNotOptimize(BitwiseCrc(0xFFFFFFFFu, data.data(), kFileBytes));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_Bitwise_Memory1MiB);

}  // namespace

BENCHMARK_MAIN();
