// Context switches per benchmark iteration, counted by the kernel for the
// whole process: the caller, the connection's worker and the fake converter
// or the echo thread alike.
#pragma once
#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace BenchSupport {

// Started just before the timing loop; Report puts the switches since then,
// per iteration, into the counter "switches".
class SwitchCounter {
 public:
  SwitchCounter() : m_start(Now()) {}
  void Report(benchmark::State& state) const {
    const auto n = static_cast<double>(state.iterations());
    if (n > 0) state.counters["switches"] = static_cast<double>(Now() - m_start) / n;
  }

 private:
  static long Now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
  }
  long m_start;
};

}  // namespace BenchSupport
