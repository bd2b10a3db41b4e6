// A disk with no room left, for a test: while a FileSizeLimit lives, no file
// of the process grows past `bytes`, and a write past that fails with EFBIG
// (told as a full disk, "диск переполнен") instead of ending the process.
// The limit holds for every thread of the process and every file it writes.
#pragma once
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    m_set = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0 && ::sigaction(SIGXFSZ, &ignore, &m_signal) == 0;
    rlimit limit = m_before;
    limit.rlim_cur = bytes;
    m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    ::sigaction(SIGXFSZ, &m_signal, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return m_set; }

 private:
  rlimit m_before {};
  struct sigaction m_signal {};
  bool m_set = false;
};
