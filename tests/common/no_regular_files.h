// Names that lead to no regular file, for the tests of what refuses them.
//
// WatchedPipe: a named pipe no one can get stuck in. Opening a pipe waits
// for its other end: a reader for a writer, a writer for a reader. Every
// 20 ms a thread looks whether someone holds the pipe open and, if so, takes
// the other end: a stuck reader gets a writer that closes at once (the reader
// sees the end of the pipe), a stuck writer a reader that drains what comes
// until the writer closes. The code under test goes on, and the test fails
// on Stuck() instead of hanging.
#pragma once
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

class WatchedPipe {
 public:
  explicit WatchedPipe(std::string path) : m_path(std::move(path)) {
    m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
    if (m_made) m_watcher = std::thread([this] { Watch(); });
  }
  ~WatchedPipe() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable()) m_watcher.join();
  }
  WatchedPipe(const WatchedPipe&) = delete;
  WatchedPipe& operator=(const WatchedPipe&) = delete;

  const std::string& Path() const { return m_path; }
  bool Made() const { return m_made; }
  // Someone opened the pipe (and was let go).
  bool Stuck() const { return m_stuck.load(); }

 private:
  void Watch() {
    int reader = -1;  // held while a writer is in
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; })) {
      const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails while no reader is in
      if (writer >= 0) {
        ::close(writer);
        m_stuck = true;
      }
      if (reader < 0) reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

  std::string m_path;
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
