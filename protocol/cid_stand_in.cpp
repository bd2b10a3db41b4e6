#include "cid_stand_in.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "file_kind.h"

namespace {

std::mutex g_hookMutex;
std::function<void(const std::string&)> g_beforeFreePlace;

}  // namespace

CidStandIn::~CidStandIn() {
  Close();
  if (!m_path.empty()) ::unlink(m_path.c_str());
}

bool CidStandIn::Create(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "/.hmizeb-cid-%ld-%u.part", static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    const std::string path = folder + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      m_fd = fd;
      m_path = path;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool CidStandIn::WriteAt(const BYTE* bytes, unsigned n, unsigned long long offset) {
  while (n > 0) {
    const ssize_t w = ::pwrite(m_fd, bytes, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<unsigned>(w);
    offset += static_cast<unsigned long long>(w);
  }
  return true;
}

bool CidStandIn::ReadBack(std::vector<BYTE>& out) {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || st.st_size < 0) return false;
  // Opened write-only: read through a second descriptor of the same file.
  const int rd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (rd < 0) return false;
  struct stat rst {};
  bool ok = ::fstat(rd, &rst) == 0 && rst.st_ino == st.st_ino && rst.st_dev == st.st_dev;
  out.assign(static_cast<std::size_t>(st.st_size), 0);
  std::size_t at = 0;
  while (ok && at < out.size()) {
    const ssize_t r = ::pread(rd, out.data() + at, out.size() - at, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) ok = false;
    else at += static_cast<std::size_t>(r);
  }
  ::close(rd);
  return ok;
}

bool CidStandIn::TargetIsAFile() const {
  struct stat st {};
  return ::lstat(m_target.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool CidStandIn::Commit() {
  if (m_path.empty() || !Close() || !Lib_Files::MayReplace(m_target)) return false;
  if (::rename(m_path.c_str(), m_target.c_str()) != 0) return false;
  m_path.clear();
  m_inPlace = true;
  return true;
}

bool CidStandIn::CommitWhereFree() {
  if (m_path.empty() || !Close()) return false;
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_beforeFreePlace;
  }
  if (hook) hook(m_target);
  if (Lib_Files::RenameNoReplace(m_path, m_target) != 0) return false;
  m_path.clear();
  m_inPlace = true;
  return true;
}

void CidStandIn::SetBeforeFreePlaceHook(std::function<void(const std::string& target)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_beforeFreePlace = std::move(hook);
}

bool CidStandIn::Close() {
  if (m_fd < 0) return true;
  const bool ok = ::close(m_fd) == 0;
  m_fd = -1;
  return ok;
}

bool CidKeptRead::Keep(std::unique_ptr<CidStandIn> file) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_closed) {
    lock.unlock();
    file.reset();
    return false;
  }
  m_kept.swap(file);
  // Anything kept before and not taken goes (after the lock, with `file`).
  return true;
}

std::unique_ptr<CidStandIn> CidKeptRead::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::move(m_kept);
}

void CidKeptRead::Close() {
  std::unique_ptr<CidStandIn> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_closed = true;
  dropped.swap(m_kept);
}
