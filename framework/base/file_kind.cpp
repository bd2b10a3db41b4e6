#include "file_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Lib_Files {
namespace {

Kind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return Kind::regular;
  if (S_ISDIR(mode)) return Kind::folder;
  if (S_ISFIFO(mode)) return Kind::pipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::device;
  if (S_ISSOCK(mode)) return Kind::socket;
  return Kind::other;
}

// "папка не позволяет удалять и переименовывать файлы"
constexpr UINT IDS_FOLDER_KEEPS_NAMES = 61707;

std::mutex g_hookMutex;
std::function<void(const std::string&)> g_beforeOpen;
FolderProbeSteps g_probeSteps;
MissingCalls g_missing;
std::optional<uid_t> g_foldersOwner;

MissingCalls Missing() {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  return g_missing;
}

int MakeUnnamedFileIn(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::close(fd);  // unnamed, it is gone with its descriptor
  return 0;
}

int RemoveName(const std::string& name) { return ::unlink(name.c_str()) == 0 ? 0 : errno; }

// The folder keeps every name made in it by its own attributes (chattr +a).
bool AppendOnly(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool appendOnly = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  ::close(fd);
  return appendOnly;
}

// The folder's part in a failed create of a file in it.
FolderFault OfFailedCreate(int error) {
  switch (error) {
    case ENOENT:
    case EACCES:
    case EPERM:
    case EROFS: return FolderFault::closed;
    default: return FolderFault::none;
  }
}

Kind KindOfOpen(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? KindOfMode(st.st_mode) : Kind::other;
}

}  // namespace

const wchar_t* KindWords(Kind kind) {
  switch (kind) {
    case Kind::folder: return L"это папка, а не файл";
    case Kind::pipe: return L"это именованный канал, а не файл";
    case Kind::device: return L"это устройство, а не файл";
    case Kind::socket: return L"это сокет, а не файл";
    case Kind::other: return L"это не обычный файл";
    default: return nullptr;
  }
}

CString FolderFaultWords(FolderFault fault) {
  switch (fault) {
    case FolderFault::missing: return L"папка не существует";
    case FolderFault::closed: return L"папка не принимает новые файлы";
    case FolderFault::keepsNames: return CString::Loaded(IDS_FOLDER_KEEPS_NAMES);
    default: return CString();
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

FolderFault FolderFaultFor(const std::string& path) {
  const std::string folder = FolderOf(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FolderFault::missing : FolderFault::closed;
  if (!S_ISDIR(st.st_mode)) return FolderFault::missing;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return FolderFault::closed;
  if (AppendOnly(folder)) return FolderFault::keepsNames;
  FolderProbeSteps steps;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    steps = g_probeSteps;
  }
  if (!steps.makeUnnamedFile) steps.makeUnnamedFile = MakeUnnamedFileIn;
  if (!steps.removeName) steps.removeName = RemoveName;
  const int unnamed = steps.makeUnnamedFile(folder);
  if (unnamed == 0) return FolderFault::none;
  // EOPNOTSUPP: a file system without unnamed files; EISDIR: a system
  // without them at all.
  if (unnamed != EOPNOTSUPP && unnamed != EISDIR) return OfFailedCreate(unnamed);
  std::string probe = folder + (folder.back() == '/' ? "" : "/") + ".hmizeb-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return OfFailedCreate(errno);
  ::close(fd);
  const int removed = steps.removeName(probe);
  return removed == EPERM || removed == EACCES ? FolderFault::keepsNames : FolderFault::none;
}

void SetFolderProbeSteps(FolderProbeSteps steps) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_probeSteps = std::move(steps);
}

FolderFault FolderFaultOfCreateIn(const std::string& folder, int error) {
  if (error != ENOENT) return FolderFault::none;
  struct stat st {};
  const bool there = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return there ? FolderFault::closed : FolderFault::missing;
}

Kind KindOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return Kind::none;
  return KindOfMode(st.st_mode);
}

Opened OpenFile(const std::string& path, int flags, mode_t mode) {
  Opened r;
  r.kind = KindOf(path);
  if (r.kind != Kind::none && r.kind != Kind::regular) return r;
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_beforeOpen;
  }
  if (hook) hook(path);
  // Non-blocking: a pipe put in the name's place since cannot keep the open
  // waiting (for writing it fails with ENXIO while no one reads).
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    r.error = errno;
    // A folder, or something put in the name's place meanwhile (ENXIO: a
    // pipe no one reads), is refused for its kind.
    const Kind now = KindOf(path);
    if (now != Kind::none && now != Kind::regular) {
      r.kind = now;
      r.error = 0;
    }
    return r;
  }
  r.kind = KindOfOpen(fd);
  if (r.kind != Kind::regular) {
    ::close(fd);
    return r;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  r.fd = fd;
  return r;
}

void SetBeforeOpenHook(std::function<void(const std::string& path)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_beforeOpen = std::move(hook);
}

bool NameTooLong(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

bool MayReplace(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;  // nothing there, or the rename says why not
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

bool MayRemoveName(int folder, const std::string& name) {
  struct stat file {};
  struct stat parent {};
  if (::fstatat(folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return true;  // the call says why
  const bool known =
      folder == AT_FDCWD ? ::stat(FolderOf(name).c_str(), &parent) == 0 : ::fstat(folder, &parent) == 0;
  if (!known || (parent.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = ::geteuid();
  return me == 0 || file.st_uid == me || parent.st_uid == me;
}

int RenameNoReplace(const std::string& from, const std::string& to) { return RenameNoReplaceAt(AT_FDCWD, from, to); }

int RenameNoReplaceAt(int fromFolder, const std::string& fromName, const std::string& to) {
  const MissingCalls missing = Missing();
  int err = missing.renameNoReplace;
  if (err == 0) {
    if (::renameat2(fromFolder, fromName.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    err = errno;
  }
  // EINVAL: a file system without the flag; ENOSYS: a system without the call.
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  // A rename needs the right to remove the first name: without it, no
  // second name is made, since neither could be removed again.
  if (!MayRemoveName(fromFolder, fromName)) return EPERM;
  err = missing.hardLink;
  if (err == 0) err = ::linkat(fromFolder, fromName.c_str(), AT_FDCWD, to.c_str(), 0) == 0 ? 0 : errno;
  if (err == 0) {
    if (::unlinkat(fromFolder, fromName.c_str(), 0) == 0) return 0;
    err = errno;
    ::unlink(to.c_str());
    return err;
  }
  if (!NoHardLinks(err)) return err;
  // Neither call: looked at, then renamed onto. Whoever asks before a file
  // is replaced asks about what is there now; only a file made in the
  // moment between is replaced unasked.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(fromFolder, fromName.c_str(), AT_FDCWD, to.c_str()) == 0 ? 0 : errno;
}

int HardLink(const std::string& from, const std::string& to) {
  if (const int missing = Missing().hardLink) return missing;
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool NoHardLinks(int error) {
  // EPERM: the FAT family (and a file of another user under the system's
  // link protection); EMLINK: a file with as many names as it may have.
  return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EMLINK;
}

int MakeFolder(const std::string& path, mode_t mode) {
  if (const int missing = Missing().makeFolder) return missing;
  return ::mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

int FolderOwner(int fd, uid_t* owner) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  std::lock_guard<std::mutex> lock(g_hookMutex);
  *owner = g_foldersOwner.value_or(st.st_uid);
  return 0;
}

void SetFoldersOwner(std::optional<uid_t> owner) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_foldersOwner = owner;
}

void SetMissingCalls(MissingCalls calls) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_missing = calls;
}

}  // namespace Lib_Files
