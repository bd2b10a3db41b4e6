#include "stand_in.h"

#include "file_kind.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Lib_Files {
namespace {

// Names tried for a stand-in, its folder or a second name before giving up
// on a folder that seems to hold them all.
constexpr int kMostNameTries = 100;
// Folders made that the file system gave another owner before the stand-in
// goes beside the target.
constexpr int kFoldersOfOthers = 2;

// Every hidden name made beside a target is one of these prefixes and ten
// random characters: its length never depends on the target's, so that any
// name the file system takes for the target takes its hidden names too.
constexpr char kStandInPrefix[] = ".hmizeb-";   // a stand-in, or its folder
constexpr char kKeptPrefix[] = ".hmizeb-old-";  // a file kept aside
constexpr std::size_t kRandomChars = 10;
// The stand-in's name inside a folder of its own.
constexpr char kNameInFolder[] = "new";

std::mutex g_hookMutex;
std::function<void(const std::string&, const std::string&)> g_made;
std::function<void(const std::string&, const std::string&)> g_beforePlace;

// Random characters of a hidden name, as mkstemp picks them.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string suffix(kRandomChars, ' ');
  for (char& c : suffix) c = kChars[pick(random)];
  return suffix;
}

// The folder part of a path with its closing slash; empty for a bare name.
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A hidden name beside `target` that is not yet taken, as far as a look can
// tell: `prefix` and random characters. Each caller makes its name with a
// call that replaces nothing, and tries again on EEXIST.
std::string HiddenNameBeside(const std::string& target, const char* prefix) {
  return FolderPart(target) + prefix + RandomSuffix();
}

// As many links as the system itself follows before it gives up.
constexpr int kMostLinks = 40;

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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Runs the test seam `which` (empty in the program).
void RunHook(const std::function<void(const std::string&, const std::string&)>& which, const std::string& standIn,
             const std::string& target) {
  std::function<void(const std::string&, const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = which;
  }
  if (hook) hook(standIn, target);
}

// What stands at the name of a folder just made.
enum class Made {
  own,    // the user's own folder
  other,  // a folder the file system gave another owner (removed again)
  taken,  // something another user put in its place
};

// The folder just made at `folder`, opened in *fd where it is the user's
// own. Else it goes again by its name where it is empty (rmdir removes
// nothing more): that was the folder made, which a file system that gives
// every folder one owner gave to that owner. Where it stays, another user
// who may write in the target's folder put a folder of theirs with
// something in it (or anything else) in its place: it is left to them.
Made OpenFolderMade(const std::string& folder, int* fd) {
  *fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  uid_t owner = 0;
  if (*fd >= 0 && FolderOwner(*fd, &owner) == 0 && owner == ::geteuid()) return Made::own;
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
  return ::rmdir(folder.c_str()) == 0 ? Made::other : Made::taken;
}

}  // namespace

StandIn::~StandIn() { Release(); }

StandIn::StandIn(StandIn&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_folderFd(std::exchange(other.m_folderFd, -1)),
      m_folder(std::exchange(other.m_folder, std::string())),
      m_name(std::exchange(other.m_name, std::string())),
      m_path(std::exchange(other.m_path, std::string())),
      m_placed(std::exchange(other.m_placed, std::string())) {}

StandIn& StandIn::operator=(StandIn&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = std::exchange(other.m_fd, -1);
    m_folderFd = std::exchange(other.m_folderFd, -1);
    m_folder = std::exchange(other.m_folder, std::string());
    m_name = std::exchange(other.m_name, std::string());
    m_path = std::exchange(other.m_path, std::string());
    m_placed = std::exchange(other.m_placed, std::string());
  }
  return *this;
}

void StandIn::Release() {
  if (!m_path.empty() && IsHere()) ::unlinkat(m_folderFd >= 0 ? m_folderFd : AT_FDCWD, m_name.c_str(), 0);
  RemoveFolder();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_name.clear();
  m_path.clear();
  m_placed.clear();
}

// The folder goes where its name still leads to it; one that another user
// renamed away stays where they put it (it is the user's own and empty).
void StandIn::RemoveFolder() {
  if (m_folderFd < 0) return;
  struct stat named {};
  struct stat held {};
  if (::lstat(m_folder.c_str(), &named) == 0 && ::fstat(m_folderFd, &held) == 0 && SameFile(named, held))
    ::rmdir(m_folder.c_str());
  ::close(m_folderFd);
  m_folderFd = -1;
  m_folder.clear();
}

int StandIn::Create(const std::string& target, TempAccess access) {
  Release();
  const bool ownerOnly = access == TempAccess::ownerOnly;
  const mode_t mode = ownerOnly ? 0600 : access == TempAccess::readable ? 0644 : 0666;  // less the umask
  int othersOwned = 0;
  for (int attempt = 0; attempt < kMostNameTries; ++attempt) {
    const std::string folder = HiddenNameBeside(target, kStandInPrefix);
    const int made = MakeFolder(folder, S_IRWXU);
    if (made == EEXIST) continue;
    if (made != 0) break;  // no folders here: the stand-in goes beside the target
    int folderFd = -1;
    const Made what = OpenFolderMade(folder, &folderFd);
    // Out of another user's way, under another name.
    if (what == Made::taken) continue;
    if (what == Made::other) {
      // A file system that gives every folder one owner gives the user none:
      // the stand-in goes beside the target, once a second folder has told
      // it from another user who put an empty folder in the first one's place.
      if (++othersOwned == kFoldersOfOthers) break;
      continue;
    }
    ::fchmod(folderFd, S_IRWXU);  // whatever the umask left
    m_folderFd = folderFd;
    m_folder = folder;
    const int fd = ::openat(folderFd, kNameInFolder, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      const int err = errno;
      RemoveFolder();
      return err;
    }
    if (ownerOnly) ::fchmod(fd, S_IRUSR | S_IWUSR);  // whatever the umask did
    m_fd = fd;
    m_name = kNameInFolder;
    m_path = folder + "/" + kNameInFolder;
    RunHook(g_made, m_path, target);
    return 0;
  }
  int err = EEXIST;
  for (int attempt = 0; attempt < kMostNameTries && err == EEXIST; ++attempt) {
    const std::string path = HiddenNameBeside(target, kStandInPrefix);
    // O_EXCL: a name taken by anything, a link to nowhere included, is never
    // opened.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
      err = errno;
      continue;
    }
    if (ownerOnly) ::fchmod(fd, S_IRUSR | S_IWUSR);
    m_fd = fd;
    m_name = path;
    m_path = path;
    RunHook(g_made, m_path, target);
    return 0;
  }
  return err;
}

bool StandIn::IsHere() const {
  struct stat named {};
  struct stat held {};
  return m_fd >= 0 && !m_name.empty() &&
         ::fstatat(m_folderFd >= 0 ? m_folderFd : AT_FDCWD, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(named.st_mode) && ::fstat(m_fd, &held) == 0 && SameFile(named, held);
}

bool StandIn::IsAt(const std::string& path) const {
  struct stat named {};
  struct stat held {};
  return m_fd >= 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && ::fstat(m_fd, &held) == 0 &&
         SameFile(named, held);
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
  if (!MayReplace(target)) return EPERM;  // a pipe, device or socket stays
  TakeOver(target);
  if (!IsHere()) return kStandInTaken;
  RunHook(g_beforePlace, m_path, target);
  if (::renameat(m_folderFd >= 0 ? m_folderFd : AT_FDCWD, m_name.c_str(), AT_FDCWD, target.c_str()) != 0)
    return errno;
  return Placed(target);
}

int StandIn::PlaceWhereFree(const std::string& target) {
  if (m_path.empty()) return EBADF;
  if (!IsHere()) return kStandInTaken;
  RunHook(g_beforePlace, m_path, target);
  if (const int err = RenameNoReplaceAt(m_folderFd >= 0 ? m_folderFd : AT_FDCWD, m_name, target)) return err;
  return Placed(target);
}

// In its own folder, the name renamed was the stand-in; beside the target,
// another user may have put a link in its name's place just before the
// rename, which then took the place instead. The place tells.
int StandIn::Placed(const std::string& target) {
  m_path.clear();
  m_name.clear();
  RemoveFolder();
  if (!IsAt(target)) return kStandInTaken;
  m_placed = target;
  return 0;
}

void StandIn::Withdraw() {
  if (!m_placed.empty() && IsAt(m_placed)) ::unlink(m_placed.c_str());
  m_placed.clear();
}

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
    at = text.front() == '/' ? text : FolderPart(at) + text;
  }
  *target = at;
  return 0;
}

void SetMadeHook(std::function<void(const std::string& standIn, const std::string& target)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_made = std::move(hook);
}

void SetBeforePlaceHook(std::function<void(const std::string& standIn, const std::string& target)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_beforePlace = std::move(hook);
}

int KeepAside(const std::string& target, std::string* kept) {
  kept->clear();
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (!MayRemoveName(AT_FDCWD, target)) return EPERM;
  int err = EEXIST;
  for (int attempt = 0; attempt < kMostNameTries && err == EEXIST; ++attempt) {
    const std::string name = HiddenNameBeside(target, kKeptPrefix);
    err = HardLink(target, name);
    if (err == 0) *kept = name;
  }
  if (err == ENOENT) return 0;  // gone meanwhile: nothing to keep
  return NoHardLinks(err) ? kNoSecondName : err;
}

int PutBack(const std::string& kept, const std::string& target) {
  return ::rename(kept.c_str(), target.c_str()) != 0 ? errno : 0;
}

void DiscardTempFile(const std::string& temp) {
  if (!temp.empty()) ::unlink(temp.c_str());
}

}  // namespace Lib_Files
