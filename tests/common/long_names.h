// File names as long as the file system takes for one name (255 bytes on
// ext4, tmpfs, XFS and most others), and the lengths just under it, in Latin
// letters (a byte each) and in Cyrillic ones (two bytes each in the UTF-8 the
// program names files in): the rows of the tables that save, export or read
// a file under such a name. kTooLong is one byte more than any of them takes.
#pragma once
#include <cstddef>
#include <string>

struct LongNameRow {
  const char* name;
  std::size_t bytes;   // of the whole name, `ending` included
  const char* letter;  // repeated up to that length
};

inline const LongNameRow kLongNames[] = {
    {"latin_250_bytes", 250, "a"},
    {"latin_255_bytes", 255, "a"},
    {"cyrillic_250_bytes", 250, "я"},
    {"cyrillic_255_bytes", 255, "я"},
};

inline constexpr std::size_t kTooLong = 256;

// A name of exactly `bytes` bytes: `letter` as often as it fits before
// `ending`, the bytes it leaves filled with "x".
inline std::string NameOfBytes(std::size_t bytes, const std::string& letter, const std::string& ending) {
  std::string name;
  while (name.size() + letter.size() + ending.size() <= bytes) name += letter;
  name.append(bytes - name.size() - ending.size(), 'x');
  return name + ending;
}
