// File systems without the rename that replaces nothing or without hard
// links, played through the seam of file_kind.h: each call fails as such a
// file system fails it. kFileSystems lists every combination, for tables
// whose rows run on each; MissingCallsScope plays one while it lives.
// ForeignFoldersScope plays, while it lives, a file system that gives every
// folder one owner other than the user (the FAT family, exFAT or CIFS
// mounted with uid=, NFS that squashes the user).
#pragma once
#include "file_kind.h"

#include <cerrno>
#include <string>
#include <unistd.h>

struct FileSystemRow {
  const char* name;
  Lib_Files::MissingCalls calls;
};

inline const FileSystemRow kFileSystems[] = {
    {"all_calls", {}},
    // NFS, FUSE mounts without rename flags.
    {"no_replace_nothing_rename", {EINVAL, 0, 0}},
    // The FAT family.
    {"no_hard_links", {0, EPERM, 0}},
    // Many FUSE mounts.
    {"neither", {EINVAL, ENOSYS, 0}},
};

class MissingCallsScope {
 public:
  explicit MissingCallsScope(Lib_Files::MissingCalls calls) { Lib_Files::SetMissingCalls(calls); }
  ~MissingCallsScope() { Lib_Files::SetMissingCalls({}); }
  MissingCallsScope(const MissingCallsScope&) = delete;
  MissingCallsScope& operator=(const MissingCallsScope&) = delete;
};

class ForeignFoldersScope {
 public:
  ForeignFoldersScope() { Lib_Files::SetFoldersOwner(::geteuid() + 1); }
  ~ForeignFoldersScope() { Lib_Files::SetFoldersOwner(std::nullopt); }
  ForeignFoldersScope(const ForeignFoldersScope&) = delete;
  ForeignFoldersScope& operator=(const ForeignFoldersScope&) = delete;
};
