#include "file_replace.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DocFile {
namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMostLinks = 40;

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

}  // namespace DocFile
