#include "file_replace.h"

#include "file_kind.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DocFile {
namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMostLinks = 40;

// Names tried for a temporary file before giving up on a folder that seems
// to hold them all.
constexpr int kMostNameTries = 100;

// Six characters of a temporary file's name, as mkstemp picks them.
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

// The replacement gets the permissions of the file it replaces and, where the
// user may give it, that file's group; a group it cannot keep gets no rights
// rather than handing them to the user's own group. Nothing to take over: the
// new file stays readable by its owner only.
void TakeOverPermissions(const std::string& target, const std::string& temp) {
  struct stat old {};
  struct stat made {};
  if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || ::stat(temp.c_str(), &made) != 0) return;
  mode_t mode = old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  if (made.st_gid != old.st_gid && ::chown(temp.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~S_IRWXG;
  ::chmod(temp.c_str(), mode);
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

std::string CreateSiblingTempFile(const std::string& target, int* error, TempAccess access) {
  const std::string folder = FolderOf(target);
  const std::string stem = folder + "." + target.substr(folder.size()) + ".";
  const bool ownerOnly = access == TempAccess::ownerOnly;
  int err = EEXIST;
  for (int attempt = 0; attempt < kMostNameTries && err == EEXIST; ++attempt) {
    const std::string path = stem + RandomSuffix();
    // The umask applies to the mode given here.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0) {
      err = errno;
      continue;
    }
    if (ownerOnly) ::fchmod(fd, S_IRUSR | S_IWUSR);  // whatever the umask did
    ::close(fd);
    if (error) *error = 0;
    return path;
  }
  if (error) *error = err;
  return std::string();
}

int ReplaceFile(const std::string& temp, const std::string& target) {
  if (!Lib_Files::MayReplace(target)) return EPERM;  // a pipe, device or socket stays
  TakeOverPermissions(target, temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno;
  return 0;
}

void DiscardTempFile(const std::string& temp) {
  if (!temp.empty()) ::unlink(temp.c_str());
}

}  // namespace DocFile
