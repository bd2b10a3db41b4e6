// Saving a file without ever losing the previous one: the new content goes to
// a temporary file beside the target, which is renamed over the target only
// once it is complete. The temporary file, and so a new saved file, is
// readable and writable by its owner only (the document file holds the SNMP
// community and keys in clear); a file that is replaced keeps who may read it.
#pragma once
#include <string>

namespace DocFile {

// Creates an empty temporary file, mode 0600, in the folder of `target`.
// Its path, or empty (with the system error in *error) when it cannot be made.
std::string CreateSiblingTempFile(const std::string& target, int* error = nullptr);
// Renames `temp` over `target` (atomic within the folder); 0 or the system
// error. An existing `target` passes its permission bits, and its group where
// the user may give it, to `temp` first.
int ReplaceFile(const std::string& temp, const std::string& target);
// Removes a temporary file that is no longer wanted (errors are ignored).
void DiscardTempFile(const std::string& temp);

}  // namespace DocFile
