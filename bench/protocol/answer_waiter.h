// Collects the answers of protocol requests in a benchmark: counts them and
// keeps the last result, so the timing loop can wait for the n-th answer.
//
// The callback plays the part of the program's answer path (a message posted
// to the window) the cheapest sound way: it publishes the answer and posts a
// semaphore, so the caller, once woken, meets no lock the worker still holds
// and nothing spins. The waiter outlives every request it is handed to (the
// benchmarks wait until the connection is idle before it ends), so the post
// after the caller may have seen the count is safe.
#pragma once
#include <atomic>

#include "connections/connections.h"
#include "protocol.h"

namespace BenchSupport {

class Waiter {
 public:
  AnswerFn Callback() {
    return [this](int, void* p) {
      m_result.store(*static_cast<BYTE*>(p));
      m_done.fetch_add(1);
      m_posted.Post();
    };
  }
  // Waits until n answers have come; the result of the last one.
  BYTE WaitFor(int n) {
    while (m_done.load() < n) m_posted.Wait();
    return m_result.load();
  }
  BYTE Result() const { return m_result.load(); }

 private:
  Lib_Connections::WakeCount m_posted;
  std::atomic<int> m_done{0};
  std::atomic<BYTE> m_result{0};
};

}  // namespace BenchSupport
