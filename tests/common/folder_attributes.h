// Folders whose attributes a test sets: SetFolderAttribute sets or clears
// one (append-only, immutable), which takes root (CAP_LINUX_IMMUTABLE) and a
// file system that has it.
//
// ReadOnlyFolder: a folder that takes no new files from the test's user:
// mode 0555, and, as that binds no root, immutable too (chattr +i) where the
// test runs as root; where that cannot be set, Made() is false and Why()
// says why. Both are taken off again when the object goes, so that whoever
// made the folder can remove it.
#pragma once
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Sets (`on`) or clears the attribute `flag` (FS_APPEND_FL, FS_IMMUTABLE_FL)
// of the folder at `path`; false, with why in `why`, where it cannot.
inline bool SetFolderAttribute(const std::string& path, int flag, bool on, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | flag) : (flags & ~flag);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!done) why = std::string(flag == FS_APPEND_FL ? "chattr +a: " : "chattr +i: ") + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return done;
}

class ReadOnlyFolder {
 public:
  // Makes the folder at `path` read-only.
  explicit ReadOnlyFolder(std::string path) : m_path(std::move(path)) {
    if (::chmod(m_path.c_str(), 0555) != 0) {
      m_why = "chmod: " + std::string(std::strerror(errno));
      return;
    }
    m_readOnly = true;
    const bool root = ::geteuid() == 0;
    m_immutable = root && SetFolderAttribute(m_path, FS_IMMUTABLE_FL, true, m_why);
    m_made = !root || m_immutable;
  }
  ~ReadOnlyFolder() {
    if (m_immutable) SetFolderAttribute(m_path, FS_IMMUTABLE_FL, false, m_why);
    if (m_readOnly) ::chmod(m_path.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool Made() const { return m_made; }
  std::string Why() const { return "no read-only folder here (" + m_why + ")"; }

 private:
  std::string m_path;
  bool m_readOnly = false;
  bool m_immutable = false;
  bool m_made = false;
  std::string m_why;
};
