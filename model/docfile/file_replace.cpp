#include "file_replace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DocFile {

std::string CreateSiblingTempFile(const std::string& target, int* error) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());  // created with mode 0600
  if (fd < 0) {
    if (error) *error = errno;
    return std::string();
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);  // whatever the umask did
  ::close(fd);
  if (error) *error = 0;
  return std::string(buf.data());
}

namespace {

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

int ReplaceFile(const std::string& temp, const std::string& target) {
  TakeOverPermissions(target, temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno;
  return 0;
}

void DiscardTempFile(const std::string& temp) {
  if (!temp.empty()) ::unlink(temp.c_str());
}

}  // namespace DocFile
