// Replacing a file without ever losing it: the new content goes to a stand-in
// made for it, which takes the file's place in one step once it is complete.
// Plain C++ and POSIX.
//
// The stand-in is made with an exclusive create inside a folder of its own
// beside the target (mode 0700, its name ".hmizeb-" and ten random letters
// and digits, the stand-in "new" in it), and it is written and renamed
// through descriptors: no other user can put a name in that folder, so the
// file that takes the target's place is the one written, whoever else may
// write in the target's folder. Where no folder of the user's own can be made
// there (a folder that takes new files but no folders, or a file system that
// gives every folder one owner), the stand-in is a hidden file beside the
// target (".hmizeb-" and ten random characters), and the place it took is
// looked at after the rename; a place that leads to anything else is told
// (kStandInTaken), never taken for the file written. The folder goes with
// the stand-in on every way out, and a folder made but not used goes at once.
//
// No hidden name is longer than 22 bytes, whatever the target's name: a
// target of any name the file system takes gets its stand-in and its second
// name.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>

namespace Lib_Files {

// Who may read and write a new stand-in.
enum class TempAccess {
  ownerOnly,  // mode 0600, whatever the umask
  asNewFile,  // as any new file of the user: 0666 less the umask
  readable,   // 0644 less the umask
};

// Not a system error: the stand-in's name, or the place it took, no longer
// leads to the file written; another program put something else there while
// it was being written.
inline constexpr int kStandInTaken = -1;
// Not a system error: KeepAside found a file the file system cannot give a
// second name (no hard links there).
inline constexpr int kNoSecondName = -2;

class StandIn {
 public:
  StandIn() = default;
  // Closes it; removes it unless it took its place, and its folder.
  ~StandIn();
  StandIn(StandIn&& other) noexcept;
  StandIn& operator=(StandIn&& other) noexcept;
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Makes an empty stand-in for `target`, opened for reading and writing.
  // 0 or the system error.
  int Create(const std::string& target, TempAccess access = TempAccess::ownerOnly);
  // The descriptor to write through (a duplicate of it will do); -1 when
  // none was made.
  int Descriptor() const { return m_fd; }
  // Its full name while it is a stand-in.
  const std::string& Path() const { return m_path; }

  // Gives it the permission bits, owner and group of the regular file at
  // `target` (a link there is not followed), through its descriptor: the
  // owner where the user may give it (root), the group where the user may
  // give it, and where the group cannot be kept, no rights for the group
  // rather than for the user's own group. Nothing there: nothing changes.
  void TakeOver(const std::string& target);
  // Takes over what is at `target` and puts the complete stand-in in its
  // place in one step that replaces it. `target` is a resolved one: a link
  // there is replaced, not followed; a pipe, device or socket there is never
  // replaced (EPERM). 0 or the system error, or kStandInTaken; on an error
  // other than kStandInTaken it stays a stand-in.
  int Replace(const std::string& target);
  // Puts the complete stand-in at `target` where nothing stands, so that
  // nothing there is replaced (RenameNoReplace): 0, EEXIST (it stays a
  // stand-in), another system error, or kStandInTaken.
  int PlaceWhereFree(const std::string& target);
  // Takes it out of the place it took again, where that place still leads
  // to it (a file put there since stays); it is gone then.
  void Withdraw();

 private:
  // Whether the stand-in's own name still leads to it.
  bool IsHere() const;
  // Whether `path` leads to this very file (no link, nor another file put in
  // its place).
  bool IsAt(const std::string& path) const;
  // After a placing rename to `target`: 0, or kStandInTaken where the place
  // leads elsewhere.
  int Placed(const std::string& target);
  void RemoveFolder();
  void Release();

  int m_fd = -1;
  int m_folderFd = -1;   // its own folder, -1 where it has none
  std::string m_folder;  // that folder's full name
  std::string m_name;    // its name in that folder, or its full name beside the target
  std::string m_path;    // its full name while it is a stand-in
  std::string m_placed;  // the place it took
};

// The file a save of `path` replaces or creates, in *target: `path` itself,
// or the file its chain of symbolic links ends at (a relative link is taken
// from the folder of the link), so that a save writes through links and
// leaves them as they are. 0, or the system error with *target naming the
// path that failed:
//   ENOENT  a link that points to no file (nothing is created in its place);
//   ELOOP   links that never end at a file;
//   EACCES  an existing file the user may not write (replacing it through its
//           folder would overrule its permissions).
int ResolveSaveTarget(const std::string& path, std::string* target);

// Test seam: runs with the stand-in's name and the target's once a stand-in
// is made, before anything is written to it, where a test does what another
// user could do. Empty (nothing runs) in the program.
void SetMadeHook(std::function<void(const std::string& standIn, const std::string& target)> hook);

// Test seam: runs with the stand-in's name and the target's just before a
// stand-in is renamed into the target's place, where a test does what
// another user could do. Empty (nothing runs) in the program.
void SetBeforePlaceHook(std::function<void(const std::string& standIn, const std::string& target)> hook);

// Keeps the file at `target` under a second name of its own beside it (a
// hard link: ".hmizeb-old-" and ten random letters and digits),
// given in *kept, so that a stand-in can replace it in one step and it can
// still come back. 0 with *kept empty where nothing is at `target`;
// kNoSecondName where the file system gives it none (it stays as it is);
// EPERM where the name is another user's in a shared folder with the sticky
// bit (neither could it be replaced, nor a second name removed); another
// system error. Nothing is made but on 0.
int KeepAside(const std::string& target, std::string* kept);
// Puts a file kept aside back at `target`, over what is there now, in one
// step. 0 or the system error.
int PutBack(const std::string& kept, const std::string& target);
// Removes a name that is no longer wanted (errors are ignored).
void DiscardTempFile(const std::string& temp);

}  // namespace Lib_Files
