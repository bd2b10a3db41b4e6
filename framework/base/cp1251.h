// Windows-1251, the code page of every text the device and the ".zeb" file hold.
// Decoding never fails (0x98, unassigned, decodes to U+0098 so that it round-trips).
// Encoding refuses a text holding a character the code page cannot hold, rather
// than replacing it: the caller tells the user instead of sending altered text.
#pragma once
#include "cstring.h"

#include <cstddef>
#include <string>

namespace Lib_Text {

CString FromCp1251(const char* bytes, std::size_t count);
// Decodes up to the first NUL or `capacity` bytes (a NUL-padded field that may fill its space).
CString FromCp1251Field(const void* field, std::size_t capacity);

// Returns false, leaving `out` empty, when a character has no Windows-1251 byte;
// `badIndex` (if given) then receives the index of the first such character.
bool ToCp1251(const CString& text, std::string& out, int* badIndex = nullptr);
bool CanEncodeCp1251(const CString& text);

}  // namespace Lib_Text
