// Saving a file without ever losing the previous one: the new content goes to
// a stand-in made for the target (Lib_Files::StandIn), which takes the
// target's place only once it is complete. The stand-in, and so a new saved
// file, has the permissions it is asked for (the document's, as any new file
// of the user: 0666 less the umask); a file that is replaced keeps its owner,
// group and who may read it, as far as the user may give them.
//
// A path that is a symbolic link is saved through: the file at the end of its
// chain of links is the target (its folder holds the stand-in, its
// permissions pass on), and the links stay as they are.
#pragma once
#include "stand_in.h"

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

// The stand-in a save writes and the names a replacement keeps aside
// (stand_in.h).
using Lib_Files::DiscardTempFile;
using Lib_Files::KeepAside;
using Lib_Files::kNoSecondName;
using Lib_Files::kStandInTaken;
using Lib_Files::PutBack;
using Lib_Files::SetBeforePlaceHook;
using Lib_Files::StandIn;
using Lib_Files::TempAccess;

}  // namespace DocFile
