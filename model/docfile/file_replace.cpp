#include "file_replace.h"

#include "file_kind.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace DocFile {
namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMostLinks = 40;

// Names tried for a stand-in or a file moved aside before giving up on a
// folder that seems to hold them all.
constexpr int kMostNameTries = 100;

// Six characters of a stand-in's name, as mkstemp picks them.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kChars[pick(random)];
  return suffix;
}

// The folder part of a path with its closing slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A hidden name beside `target` that is not yet taken, as far as a look can
// tell: "." and the target's name, a dot and six random characters. Each
// caller makes or moves with a call that replaces nothing, and tries again
// on EEXIST.
std::string HiddenNameBeside(const std::string& target) {
  const std::string folder = FolderOf(target);
  return folder + "." + target.substr(folder.size()) + "." + RandomSuffix();
}

// What the link at `path` holds, in *text; 0 or the system error.
int ReadLink(const std::string& path, std::string* text) {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return errno;
  if (n == 0) return ENOENT;
  if (static_cast<std::size_t>(n) >= buf.size()) return ENAMETOOLONG;
  text->assign(buf.data(), static_cast<std::size_t>(n));
  return 0;
}

}  // namespace

int ResolveSaveTarget(const std::string& path, std::string* target) {
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      const int err = errno;
      if (err == ENOENT && links == 0) break;  // a new file, made where it is named
      *target = at;
      return err;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (::access(at.c_str(), W_OK) != 0 && errno == EACCES) {
        *target = at;
        return EACCES;
      }
      break;
    }
    if (links == kMostLinks) {
      *target = path;
      return ELOOP;
    }
    std::string text;
    if (const int err = ReadLink(at, &text)) {
      *target = at;
      return err;
    }
    at = text.front() == '/' ? text : FolderOf(at) + text;
  }
  *target = at;
  return 0;
}

StandIn::~StandIn() { Release(); }

StandIn::StandIn(StandIn&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_placed(std::move(other.m_placed)) {
  other.m_path.clear();
  other.m_placed.clear();
}

StandIn& StandIn::operator=(StandIn&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = std::exchange(other.m_fd, -1);
    m_path = std::move(other.m_path);
    m_placed = std::move(other.m_placed);
    other.m_path.clear();
    other.m_placed.clear();
  }
  return *this;
}

void StandIn::Release() {
  if (!m_path.empty() && IsAt(m_path)) ::unlink(m_path.c_str());
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_path.clear();
  m_placed.clear();
}

int StandIn::Create(const std::string& target, TempAccess access) {
  Release();
  const bool ownerOnly = access == TempAccess::ownerOnly;
  int err = EEXIST;
  for (int attempt = 0; attempt < kMostNameTries && err == EEXIST; ++attempt) {
    const std::string path = HiddenNameBeside(target);
    // The umask applies to the mode given here. O_EXCL: a name taken by
    // anything, a link to nowhere included, is never opened.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, ownerOnly ? 0600 : 0666);
    if (fd < 0) {
      err = errno;
      continue;
    }
    if (ownerOnly) ::fchmod(fd, S_IRUSR | S_IWUSR);  // whatever the umask did
    m_fd = fd;
    m_path = path;
    return 0;
  }
  return err;
}

bool StandIn::IsAt(const std::string& path) const {
  struct stat named {};
  struct stat held {};
  return m_fd >= 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && ::fstat(m_fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void StandIn::TakeOver(const std::string& target) {
  struct stat old {};
  struct stat made {};
  if (m_fd < 0 || ::lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || ::fstat(m_fd, &made) != 0) return;
  mode_t mode = old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    // Owner and group as they were where the user may give them (root may);
    // else the group alone, and a group it cannot keep gets no rights rather
    // than handing them to the user's own group.
    if (::fchown(m_fd, old.st_uid, old.st_gid) != 0 && made.st_gid != old.st_gid &&
        ::fchown(m_fd, static_cast<uid_t>(-1), old.st_gid) != 0)
      mode &= ~S_IRWXG;
  }
  ::fchmod(m_fd, mode);
}

int StandIn::Replace(const std::string& target) {
  if (m_path.empty()) return EBADF;
  if (!Lib_Files::MayReplace(target)) return EPERM;  // a pipe, device or socket stays
  TakeOver(target);
  if (!IsAt(m_path)) return kStandInTaken;
  if (::rename(m_path.c_str(), target.c_str()) != 0) return errno;
  m_placed = target;
  m_path.clear();
  return 0;
}

void StandIn::Withdraw() {
  if (!m_placed.empty() && IsAt(m_placed)) ::unlink(m_placed.c_str());
  m_placed.clear();
}

int MoveAside(const std::string& target, std::string* aside) {
  aside->clear();
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  int err = EEXIST;
  for (int attempt = 0; attempt < kMostNameTries && err == EEXIST; ++attempt) {
    const std::string name = HiddenNameBeside(target);
    err = Lib_Files::RenameNoReplace(target, name);
    if (err == 0) *aside = name;
  }
  return err == ENOENT ? 0 : err;  // gone meanwhile: nothing to move
}

int PutBack(const std::string& aside, const std::string& target) {
  return ::rename(aside.c_str(), target.c_str()) != 0 ? errno : 0;
}

void DiscardTempFile(const std::string& temp) {
  if (!temp.empty()) ::unlink(temp.c_str());
}

}  // namespace DocFile
