// Files the user names, opened without ever waiting on them. A name can lead
// to a named pipe (an open for reading waits for a writer, one for writing
// waits for a reader), a device or a socket: none of these is a file the
// program reads or writes. Their kind is looked up before any open; should
// one take the name's place meanwhile, the open cannot wait on it and the
// kind is checked again on what was opened. Qt-free (POSIX).
#pragma once
#include "cstring.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace Lib_Files {

enum class Kind { none, regular, folder, pipe, device, socket, other };

// What a name that leads to no regular file leads to, in words ("это
// именованный канал, а не файл"); null for none and regular.
const wchar_t* KindWords(Kind kind);

// What keeps a file from being saved in a folder, for the folder's sake: the
// folder is missing (or the name's folder part leads to no folder), it takes
// no new files (the user may not write in it, its file system is read-only,
// or it makes none, as /proc does), or it keeps every name made in it (an
// append-only folder, or a share that grants making files but not removing
// them): a file written beside its target could be neither renamed into
// place nor removed again.
enum class FolderFault { none, missing, closed, keepsNames };

// A folder fault in words ("папка не существует"); empty for none.
CString FolderFaultWords(FolderFault fault);

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);

// Whether the folder of `path` takes a new file and lets its name go again:
// looked up, and where the look-up cannot tell (root may write anywhere, but
// /proc makes no files), tried with an unnamed file of its own, which
// leaves nothing behind; an append-only folder is told by its attributes.
// Only where the file system makes no unnamed files (a share, say) is the
// try an empty named file, removed at once: should its removal be refused,
// the folder keeps names, and that one empty file is all it keeps. none as
// well where a new file may fail for another reason (a full disk, say): the
// write tells that itself.
FolderFault FolderFaultFor(const std::string& path);

// Test seam: the steps of FolderFaultFor's try, each returning 0 or the
// system error it met, in place of the system's own. Empty (the system's
// run) in the program.
struct FolderProbeSteps {
  // Makes an unnamed file in the folder and lets it go (open(2), O_TMPFILE).
  std::function<int(const std::string& folder)> makeUnnamedFile;
  // Removes the empty named file the try made (unlink(2)).
  std::function<int(const std::string& name)> removeName;
};
void SetFolderProbeSteps(FolderProbeSteps steps);

// The fault of `folder` behind a create of a new file in it that failed with
// the system error `error`: ENOENT where the folder is missing, or where it is
// there but makes no new files. none for any other error.
FolderFault FolderFaultOfCreateIn(const std::string& folder, int error);

// What `path` leads to, links followed, found without opening it; none when
// nothing is there or it cannot be looked up.
Kind KindOf(const std::string& path);

// Opened, or why not.
struct Opened {
  int fd = -1;               // close-on-exec, in blocking mode; -1 when not opened
  int error = 0;             // the system error of a failed open; 0 when refused for its kind
  Kind kind = Kind::none;    // what the name led to
};

// Opens `path` with the open(2) `flags` (and `mode` for a file made with
// O_CREAT) when it names a regular file, or nothing yet and O_CREAT is given.
// A folder, pipe, device, socket or anything else is refused (fd -1, error 0,
// its kind) and never waited on.
Opened OpenFile(const std::string& path, int flags, mode_t mode = 0666);

// Test seam: runs with the name after its kind was looked up and before it
// is opened, where a test puts something else in its place. Empty (nothing
// runs) in the program.
void SetBeforeOpenHook(std::function<void(const std::string& path)> hook);

// Whether the file system takes no name as long as the one `path` ends in
// (or no path as long as `path`): a look-up of it says so.
bool NameTooLong(const std::string& path);

// Whether a rename onto `path` replaces no more than a file: nothing is
// there, a regular file, or a link (the link is replaced, not followed).
bool MayReplace(const std::string& path);

// Whether the user may remove or rename the name `name` in the folder
// `folder` (a descriptor, or AT_FDCWD for a name with its folder part), as
// far as the folder's sticky bit tells: in a shared folder with that bit, a
// name of another user's file stays where it is, unless the folder is the
// user's own or the user is root. True where nothing is there.
bool MayRemoveName(int folder, const std::string& name);

// Renames `from` to `to` where nothing is at `to`, so that nothing there (a
// link to nowhere included) is replaced: 0, EEXIST, or another system error.
// One step that never replaces where the file system has it; else a second
// name made by a hard link, which is refused where the name is taken, and
// the first name removed; where neither is there (a FAT or a FUSE mount, say),
// `to` is looked at and then renamed onto, and a file made there in between is
// replaced. No way leaves a name it made: a second name is made only where
// the first may go.
int RenameNoReplace(const std::string& from, const std::string& to);
// The same, for the name `fromName` in the folder `fromFolder` (a
// descriptor, or AT_FDCWD).
int RenameNoReplaceAt(int fromFolder, const std::string& fromName, const std::string& to);

// A second name `to` of the file at `from` (a link at `from` is not
// followed): 0, EEXIST, or another system error; NoHardLinks tells the
// errors of a file system that has none.
int HardLink(const std::string& from, const std::string& to);
bool NoHardLinks(int error);

// A new folder at `path` with `mode` (less the umask): 0 or the system error.
int MakeFolder(const std::string& path, mode_t mode);
// The owner of the folder open at `fd`, as the file system gives it, in
// *owner: 0 or the system error.
int FolderOwner(int fd, uid_t* owner);

// Test seam: a file system that gives every folder one owner, whoever makes
// it (the FAT family, exFAT or CIFS mounted with uid=, NFS that squashes
// root or every user): FolderOwner tells `owner` for every folder. Empty
// (the system's own owners) in the program.
void SetFoldersOwner(std::optional<uid_t> owner);

// Test seam: calls some file systems lack, each failing with the error
// given as such a file system fails it, in place of the system's own (0:
// the system's own). Zero (the system's own calls) in the program.
struct MissingCalls {
  int renameNoReplace = 0;  // renameat2 with RENAME_NOREPLACE (EINVAL on NFS and FUSE mounts without rename flags)
  int hardLink = 0;         // link (EPERM on the FAT family, ENOSYS on many FUSE mounts)
  int makeFolder = 0;       // mkdir (EPERM where a folder takes new files but no folders)
};
void SetMissingCalls(MissingCalls calls);

}  // namespace Lib_Files
