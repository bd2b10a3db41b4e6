#include "cid_stand_in.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace {

std::mutex g_hookMutex;
std::function<void(const std::string&)> g_beforeFreePlace;

}  // namespace

CidStandIn::~CidStandIn() { Close(); }

bool CidStandIn::Create() {
  m_failure = m_standIn.Create(m_target, Lib_Files::TempAccess::readable);
  if (m_failure != 0) return false;
  m_fd = ::fcntl(m_standIn.Descriptor(), F_DUPFD_CLOEXEC, 0);
  return m_fd >= 0 || Failed(errno);
}

bool CidStandIn::WriteAt(const BYTE* bytes, unsigned n, unsigned long long offset) {
  while (n > 0) {
    const ssize_t w = ::pwrite(m_fd, bytes, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would loop forever, so it counts as EIO.
    if (w <= 0) return Failed(w < 0 ? errno : EIO);
    // A short write goes on where it ended: 4 of 10 bytes taken leaves 6, at offset + 4.
    bytes += w;
    n -= static_cast<unsigned>(w);
    offset += static_cast<unsigned long long>(w);
  }
  return true;
}

bool CidStandIn::ReadBack(std::vector<BYTE>& out) {
  const int fd = m_standIn.Descriptor();
  struct stat st {};
  if (fd < 0) return Failed(EBADF);
  if (::fstat(fd, &st) != 0) return Failed(errno);
  if (st.st_size < 0) return Failed(EIO);
  out.assign(static_cast<std::size_t>(st.st_size), 0);
  std::size_t at = 0;
  while (at < out.size()) {
    const ssize_t r = ::pread(fd, out.data() + at, out.size() - at, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    // Reading 0 here means the file shrank after fstat.
    if (r <= 0) return Failed(r < 0 ? errno : EIO);
    at += static_cast<std::size_t>(r);
  }
  return true;
}

bool CidStandIn::TargetIsAFile() const {
  struct stat st {};
  return ::lstat(m_target.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool CidStandIn::Commit() {
  m_failure = 0;
  // Closed before the rename, so a write error reported only by close keeps the target untouched.
  if (m_standIn.Path().empty() || !Close()) return false;
  m_failure = m_standIn.Replace(m_target);
  m_inPlace = m_failure == 0;
  return m_inPlace;
}

bool CidStandIn::CommitWhereFree() {
  m_failure = 0;
  if (m_standIn.Path().empty() || !Close()) return false;
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // Copied so that it runs without the lock; a hook may then set another without deadlock.
    hook = g_beforeFreePlace;
  }
  if (hook) hook(m_target);
  m_failure = m_standIn.PlaceWhereFree(m_target);
  m_inPlace = m_failure == 0;
  return m_inPlace;
}

void CidStandIn::SetBeforeFreePlaceHook(std::function<void(const std::string& target)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_beforeFreePlace = std::move(hook);
}

bool CidStandIn::Close() {
  if (m_fd < 0) return true;
  const bool ok = ::close(m_fd) == 0 || Failed(errno);
  m_fd = -1;
  return ok;
}

bool CidStandIn::Failed(int error) {
  m_failure = error;
  return false;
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
  // Declared before the lock, so destroyed after it: the file is removed with the mutex free.
  std::unique_ptr<CidStandIn> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_closed = true;
  dropped.swap(m_kept);
}
