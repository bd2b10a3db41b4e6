#include "doc_closer.h"

#include "connections/connections.h"
#include "docview.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Lib_DocClose {

namespace {

struct Closers {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
};

Closers& State() {
  // Never destroyed: a closer may still end while the program exits.
  static Closers* closers = new Closers;
  return *closers;
}

}  // namespace

void EndOffWindowThread(std::unique_ptr<CDocument> doc, std::shared_ptr<Lib_Connections::IConnection> link) {
  Closers& closers = State();
  {
    std::lock_guard<std::mutex> lock(closers.mutex);
    ++closers.running;
  }
  std::thread([doc = std::move(doc), link = std::move(link), &closers]() mutable {
    if (link) link->WaitIdle();
    link.reset();
    // The document's own end: a link that came up after all (a login given
    // up) is logged out, then its worker ends.
    doc.reset();
    std::lock_guard<std::mutex> lock(closers.mutex);
    --closers.running;
    closers.ended.notify_all();
  }).detach();
}

std::size_t Running() {
  Closers& closers = State();
  std::lock_guard<std::mutex> lock(closers.mutex);
  return closers.running;
}

bool WaitForClosers(std::chrono::milliseconds bound) {
  Closers& closers = State();
  std::unique_lock<std::mutex> lock(closers.mutex);
  return closers.ended.wait_for(lock, bound, [&] { return closers.running == 0; });
}

}  // namespace Lib_DocClose
