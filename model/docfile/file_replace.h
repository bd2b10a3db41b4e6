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

// The file a save replaces, the stand-in it writes and the names a
// replacement keeps aside (stand_in.h).
using Lib_Files::DiscardTempFile;
using Lib_Files::KeepAside;
using Lib_Files::kNoSecondName;
using Lib_Files::kStandInTaken;
using Lib_Files::PutBack;
using Lib_Files::ResolveSaveTarget;
using Lib_Files::SetBeforePlaceHook;
using Lib_Files::StandIn;
using Lib_Files::TempAccess;

}  // namespace DocFile
