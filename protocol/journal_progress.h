// What a journal read shares with the user-interface thread while it runs
// (ReadTime, the stamp a journal header carries, comes with it).
#pragma once
#include "read_time.h"
#include "wintypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// Record count and received-record count of one event journal or of the
// access archive. The protocol's worker publishes both under `mutex` while it
// fills the journal; the progress timers read both under it. The values are
// atomics as well, so the reports and the document file, which read `count`
// after a read has ended, never race with a worker that starts the next one.
struct JournalProgress {
  std::atomic<std::int16_t> count{0};  // records in the journal (announced while a read runs)
  std::mutex mutex;
  std::atomic<std::uint32_t> progress{0};  // records received by the running or last read

  struct Snapshot {
    std::int16_t count;
    std::uint32_t progress;
  };
  // Both values as one consistent pair.
  Snapshot Read() {
    std::lock_guard<std::mutex> lock(mutex);
    return {count.load(), progress.load()};
  }
  void SetCount(std::int16_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    count.store(value);
  }
  void SetProgress(std::uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    progress.store(value);
  }
  void AddProgress(std::uint32_t records) {
    std::lock_guard<std::mutex> lock(mutex);
    progress.store(progress.load() + records);
  }
  // count := progress, as the end of a read does; returns the new count.
  std::int16_t CountReceived() {
    std::lock_guard<std::mutex> lock(mutex);
    const auto n = static_cast<std::int16_t>(progress.load());
    count.store(n);
    return n;
  }
};
