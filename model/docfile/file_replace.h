// Saving a file without ever losing the previous one: the new content goes to
// a stand-in beside the target, which takes the target's place only once it
// is complete. The stand-in, and so a new saved file, is readable and
// writable by its owner only (the document file holds the SNMP community and
// keys in clear), unless it is asked for as any new file of the user; a file
// that is replaced keeps its owner, group and who may read it, as far as the
// user may give them.
//
// A stand-in is made with an exclusive create and written only through the
// descriptor that create gave, and its name is checked to lead to that same
// file before it takes the target's place: another user who may write in the
// folder cannot swap it for a link to have the program write into the link's
// file, or put the link in the target's place.
//
// A path that is a symbolic link is saved through: the file at the end of its
// chain of links is the target (its folder holds the stand-in, its
// permissions pass on), and the links stay as they are.
#pragma once
#include <cerrno>
#include <string>

namespace DocFile {

// The file a save of `path` replaces or creates, in *target: `path` itself,
// or the file its chain of symbolic links ends at (a relative link is taken
// from the folder of the link). 0, or the system error with *target naming
// the path that failed:
//   ENOENT  a link that points to no file (nothing is created in its place);
//   ELOOP   links that never end at a file;
//   EACCES  an existing file the user may not write (replacing it through its
//           folder would overrule its permissions).
int ResolveSaveTarget(const std::string& path, std::string* target);

// Who may read and write a new stand-in.
enum class TempAccess {
  ownerOnly,  // mode 0600, whatever the umask
  asNewFile,  // as any new file of the user: 0666 less the umask
};

// The error of a stand-in whose name no longer leads to the file written
// (someone else took the name meanwhile).
inline constexpr int kStandInTaken = EBUSY;

class StandIn {
 public:
  StandIn() = default;
  // Closes it; removes it unless it took its place.
  ~StandIn();
  StandIn(StandIn&& other) noexcept;
  StandIn& operator=(StandIn&& other) noexcept;
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Makes an empty stand-in in the folder of `target`, its name "." and the
  // target's name and a dot and six random characters. 0 or the system error.
  int Create(const std::string& target, TempAccess access = TempAccess::ownerOnly);
  // The descriptor to write through (a duplicate of it will do); -1 when
  // none was made.
  int Descriptor() const { return m_fd; }
  const std::string& Path() const { return m_path; }

  // Gives it the permission bits, owner and group of the regular file at
  // `target` (a link there is not followed), through its descriptor: the
  // owner where the user may give it (root), the group where the user may
  // give it, and where the group cannot be kept, no rights for the group
  // rather than for the user's own group. Nothing there: nothing changes.
  void TakeOver(const std::string& target);
  // Takes over what is at `target` and puts the complete stand-in in its
  // place (atomic within the folder). `target` is a resolved one: a link
  // there is replaced, not followed; a pipe, device or socket there is never
  // replaced (EPERM). 0 or the system error (kStandInTaken when its name no
  // longer leads to it); on an error it stays a stand-in.
  int Replace(const std::string& target);
  // Takes it out of the place it took again, where `target` still leads to
  // it (a file put there since stays); it is gone then.
  void Withdraw();

 private:
  // Whether `path` is this very file (not a link, nor another file put in
  // its name's place).
  bool IsAt(const std::string& path) const;
  void Release();

  int m_fd = -1;
  std::string m_path;    // its name while it is a stand-in
  std::string m_placed;  // the place it took
};

// Moves the file at `target` aside, to a name of its own beside it ("." and
// the target's name and a dot and six random characters) that replaces
// nothing there, given in *aside; *aside is empty when nothing is at
// `target`. 0 or the system error (nothing moved).
int MoveAside(const std::string& target, std::string* aside);
// Puts a file moved aside back at `target`, over what is there now. 0 or the
// system error.
int PutBack(const std::string& aside, const std::string& target);
// Removes a file moved aside that is no longer wanted (errors are ignored).
void DiscardTempFile(const std::string& temp);

}  // namespace DocFile
