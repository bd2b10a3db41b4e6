// Collects the answers of protocol requests in a benchmark: counts them and
// keeps the last result, so the timing loop can wait for the n-th answer.
#pragma once
#include <condition_variable>
#include <mutex>

#include "protocol.h"

namespace BenchSupport {

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  int done = 0;
  BYTE result = 0;
  AnswerFn Callback() {
    return [this](int, void* p) {
      std::lock_guard<std::mutex> lock(m);
      result = *static_cast<BYTE*>(p);
      ++done;
      cv.notify_all();
    };
  }
  BYTE WaitFor(int n) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done >= n; });
    return result;
  }
};

}  // namespace BenchSupport
