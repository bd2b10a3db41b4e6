// Linked into every test binary (hmizeb_add_test): before anything else runs,
// the binary gets a home, a temporary folder and XDG folders of its own, in
// the build tree, and removes them when it ends. So no test reads or writes
// the user's home (Qt's QtProject.conf, fontconfig's cache, the profile) or
// the machine's temporary folder, whatever they hold, and two binaries
// running side by side never share a file.
#include "own_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#ifndef HMIZEB_TEST_SCRATCH
#error "HMIZEB_TEST_SCRATCH: the folder under which test binaries make their own folders"
#endif

namespace {

class OwnFolders {
 public:
  OwnFolders() : m_owner(::getpid()) {
    std::error_code ec;
    std::filesystem::create_directories(HMIZEB_TEST_SCRATCH, ec);
    std::string root = std::string(HMIZEB_TEST_SCRATCH) + "/" + program_invocation_short_name + "-XXXXXX";
    if (!::mkdtemp(root.data())) Fail("mkdtemp " + root);
    m_root = root;
    Use("HOME", "home");
    Use("TMPDIR", "tmp");
    Use("XDG_CONFIG_HOME", "home/.config");
    Use("XDG_CACHE_HOME", "home/.cache");
    Use("XDG_DATA_HOME", "home/.local/share");
    Use("XDG_STATE_HOME", "home/.local/state");
    Use("XDG_RUNTIME_DIR", "runtime");
  }
  ~OwnFolders() {
    if (::getpid() != m_owner) return;  // a forked child that exits leaves them to the binary
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  OwnFolders(const OwnFolders&) = delete;
  OwnFolders& operator=(const OwnFolders&) = delete;

 private:
  // A test that cannot have its own folders does not run in the user's.
  [[noreturn]] static void Fail(const std::string& what) {
    std::fprintf(stderr, "test folders: %s: %s\n", what.c_str(), std::strerror(errno));
    std::_Exit(2);
  }
  void Use(const char* variable, const char* sub) {
    const std::string path = m_root + "/" + sub;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec || ::chmod(path.c_str(), 0700) != 0 || ::setenv(variable, path.c_str(), 1) != 0) Fail(path);
  }

  pid_t m_owner;
  std::string m_root;
};

// First of the binary's static objects: nothing may read HOME or TMPDIR before.
__attribute__((init_priority(101))) OwnFolders g_ownFolders;

}  // namespace

namespace TestFolders {

std::string NewTempDir(const std::string& prefix) {
  std::error_code ec;
  std::string path = (std::filesystem::temp_directory_path(ec) / (prefix + "_XXXXXX")).string();
  if (ec || !::mkdtemp(path.data())) return std::string();
  return path;
}

}  // namespace TestFolders
