// Saving a file without ever losing the previous one: the new content goes to
// a temporary file beside the target, which is renamed over the target only
// once it is complete. The temporary file, and so a new saved file, is
// readable and writable by its owner only (the document file holds the SNMP
// community and keys in clear), unless it is asked for as any new file of the
// user; a file that is replaced keeps who may read it.
//
// A path that is a symbolic link is saved through: the file at the end of its
// chain of links is the target (its folder holds the temporary file, its
// permissions pass on), and the links stay as they are.
#pragma once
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
// Who may read and write a new temporary file.
enum class TempAccess {
  ownerOnly,  // mode 0600, whatever the umask
  asNewFile,  // as any new file of the user: 0666 less the umask
};
// Creates an empty temporary file in the folder of `target`, its name "."
// and the target's name and a dot and six random characters. Its path, or
// empty (with the system error in *error) when it cannot be made.
std::string CreateSiblingTempFile(const std::string& target, int* error = nullptr,
                                  TempAccess access = TempAccess::ownerOnly);
// Renames `temp` over `target` (atomic within the folder); 0 or the system
// error. An existing `target` passes its permission bits, and its group where
// the user may give it, to `temp` first. `target` is a resolved one: a link
// there is replaced, not followed. A pipe, device or socket there is never
// replaced (EPERM).
int ReplaceFile(const std::string& temp, const std::string& target);
// Removes a temporary file that is no longer wanted (errors are ignored).
void DiscardTempFile(const std::string& temp);

}  // namespace DocFile
