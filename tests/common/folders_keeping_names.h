// Folders that let files be made in them but keep every name made there,
// for the tests of what must leave nothing behind in such a folder.
//
// AppendOnlyFolder: a real one, a new folder with the append-only attribute
// (chattr +a). Setting it takes root (CAP_LINUX_IMMUTABLE) and a file system
// that has it; where it cannot be set, Made() is false and Why() says why.
// The attribute is taken off again when the object goes, so that whoever
// made the folder around it can remove it.
//
// FolderKeepingNames: a played one, through the folder probe's seam: the
// probe meets a file system without unnamed files, and the removal of its
// named file is refused (the name goes all the same, so that the test's
// folder stays clean). Removed() lists the names the probe tried to remove.
//
// KeepingNamesRow: either of them, made for one row of a table that runs
// both.
#pragma once
#include "file_kind.h"
#include "folder_attributes.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class AppendOnlyFolder {
 public:
  // `fill` puts in the folder what it holds before it keeps every name.
  explicit AppendOnlyFolder(std::string path, const std::function<void(const std::string&)>& fill = {})
      : m_path(std::move(path)) {
    if (::mkdir(m_path.c_str(), 0755) != 0) {
      m_why = "mkdir: " + std::string(std::strerror(errno));
      return;
    }
    if (fill) fill(m_path);
    m_made = SetAppendOnly(true);
  }
  ~AppendOnlyFolder() {
    if (m_made) SetAppendOnly(false);
  }
  AppendOnlyFolder(const AppendOnlyFolder&) = delete;
  AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;

  const std::string& Path() const { return m_path; }
  bool Made() const { return m_made; }
  std::string Why() const { return "no append-only folder here (" + m_why + ")"; }

 private:
  bool SetAppendOnly(bool on) { return SetFolderAttribute(m_path, FS_APPEND_FL, on, m_why); }

  std::string m_path;
  bool m_made = false;
  std::string m_why;
};

class FolderKeepingNames {
 public:
  FolderKeepingNames() {
    Lib_Files::FolderProbeSteps steps;
    steps.makeUnnamedFile = [](const std::string&) { return EOPNOTSUPP; };
    steps.removeName = [this](const std::string& name) {
      ::unlink(name.c_str());
      std::lock_guard lock(m_mutex);
      m_removed.push_back(name);
      return EPERM;
    };
    Lib_Files::SetFolderProbeSteps(std::move(steps));
  }
  ~FolderKeepingNames() { Lib_Files::SetFolderProbeSteps({}); }
  FolderKeepingNames(const FolderKeepingNames&) = delete;
  FolderKeepingNames& operator=(const FolderKeepingNames&) = delete;

  std::vector<std::string> Removed() {
    std::lock_guard lock(m_mutex);
    return m_removed;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_removed;
};

class KeepingNamesRow {
 public:
  // A real append-only folder at `path`, or a played one: a plain folder
  // there that the probe finds keeping names while the row lives. `fill`
  // puts in it what it holds before.
  KeepingNamesRow(bool real, std::string path, const std::function<void(const std::string&)>& fill = {})
      : m_real(real), m_path(std::move(path)) {
    if (real) {
      m_appendOnly = std::make_unique<AppendOnlyFolder>(m_path, fill);
      if (!m_appendOnly->Made()) m_missing = m_appendOnly->Why();
      return;
    }
    if (::mkdir(m_path.c_str(), 0755) != 0) {
      m_missing = "mkdir: " + std::string(std::strerror(errno));
      return;
    }
    if (fill) fill(m_path);
    m_played = std::make_unique<FolderKeepingNames>();
  }

  const std::string& Path() const { return m_path; }
  const char* Name() const { return m_real ? "append-only" : "played"; }
  // Empty when the folder is there; else why not (no append-only folder
  // can be made here, say).
  const std::string& Missing() const { return m_missing; }
  // Played: whether the probe met the folder's refusal to let a name go
  // (a real folder is told by its attributes: true).
  bool ProbeRefused() { return !m_played || !m_played->Removed().empty(); }

 private:
  bool m_real;
  std::string m_path;
  std::string m_missing;
  std::unique_ptr<AppendOnlyFolder> m_appendOnly;
  std::unique_ptr<FolderKeepingNames> m_played;
};
