// Names that lead to no regular file, for the tests of what refuses them.
//
// WatchedPipe: a named pipe no one can get stuck in. Opening a pipe waits
// for its other end: a reader for a writer, a writer for a reader. Every
// 20 ms a thread looks whether someone holds the pipe open and, if so, takes
// the other end: a stuck reader gets a writer that closes at once (the reader
// sees the end of the pipe), a stuck writer a reader that drains what comes
// until the writer closes. The code under test goes on, and the test fails
// on Stuck() instead of hanging. An inotify watch sees every open of the pipe,
// however short (one that does not wait is never stuck): Opened() tells the
// opens by anyone but the watcher.
#pragma once
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

class WatchedPipe {
 public:
  explicit WatchedPipe(std::string path) : m_path(std::move(path)) {
    m_opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_made = m_opens >= 0 && ::mkfifo(m_path.c_str(), 0600) == 0 &&
             ::inotify_add_watch(m_opens, m_path.c_str(), IN_OPEN) >= 0;
    if (m_made) m_watcher = std::thread([this] { Watch(); });
  }
  ~WatchedPipe() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable()) m_watcher.join();
    if (m_opens >= 0) ::close(m_opens);
  }
  WatchedPipe(const WatchedPipe&) = delete;
  WatchedPipe& operator=(const WatchedPipe&) = delete;

  const std::string& Path() const { return m_path; }
  bool Made() const { return m_made; }
  // Someone opened the pipe (and was let go).
  bool Stuck() const { return m_stuck.load(); }
  // Someone opened the pipe, stuck or not.
  bool Opened() {
    std::lock_guard lock(m_mutex);
    m_others += OpensSeen();
    return m_others > 0 || m_stuck;
  }

 private:
  void Watch() {
    int reader = -1;  // held while a writer is in
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; })) {
      m_others += OpensSeen();  // since the watcher's own last ones
      int own = 0;
      const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails while no reader is in
      if (writer >= 0) {
        ++own;
        ::close(writer);
        m_stuck = true;
      }
      if (reader < 0 && (reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) >= 0) ++own;
      // Like opens seen one after the other may count once: others' opens
      // meanwhile are undercounted, never made up.
      m_others += std::max(OpensSeen() - own, 0);
      if (reader < 0) continue;
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(reader, buffer, sizeof buffer)) > 0) m_stuck = true;
      if (n < 0 && errno == EAGAIN) {
        m_stuck = true;  // a writer holds the pipe, with nothing more to read
      } else {
        ::close(reader);  // no writer (any more)
        reader = -1;
      }
    }
    if (reader >= 0) ::close(reader);
  }

  // The opens the watch saw since it was last read.
  int OpensSeen() {
    alignas(inotify_event) char events[4096];
    int opens = 0;
    for (ssize_t n; (n = ::read(m_opens, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->mask & IN_OPEN) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return opens;
  }

  std::string m_path;
  int m_opens = -1;  // inotify
  int m_others = 0;  // opens by others than the watcher
  bool m_made = false;
  std::atomic<bool> m_stuck{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_watcher;
};

// A socket bound to `path` (closed at once: its name stays); false when the
// path is too long for a socket's name or the bind fails.
inline bool MakeSocketFile(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}
