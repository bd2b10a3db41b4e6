// Block fixtures written byte by byte at literal offsets, and the golden
// diff of a block: which bytes a dialog changed and to what.
#pragma once
#include "config_blocks.h"

#include <map>
#include <ostream>

namespace BlockBytes {

inline void Put16(ConfigBlock& b, std::size_t off, unsigned v) {
  b[off] = static_cast<BYTE>(v);
  b[off + 1] = static_cast<BYTE>(v >> 8);
}
inline void Put32(ConfigBlock& b, std::size_t off, DWORD v) {
  for (std::size_t i = 0; i < 4; ++i) b[off + i] = static_cast<BYTE>(v >> (8 * i));
}
inline void PutText(ConfigBlock& b, std::size_t off, const char* ascii) {
  for (std::size_t i = 0; ascii[i]; ++i) b[off + i] = static_cast<BYTE>(ascii[i]);
}

// Offset -> new value of every byte that differs.
using Changes = std::map<int, int>;
inline Changes Diff(const ConfigBlock& before, const ConfigBlock& after) {
  Changes c;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) c[static_cast<int>(i)] = after[i];
  return c;
}

// Bytes `values` from `offset` on.
inline Changes Bytes(int offset, std::initializer_list<int> values) {
  Changes c;
  int i = offset;
  for (int v : values) c[i++] = v;
  return c;
}
inline Changes operator+(Changes a, const Changes& b) {
  a.insert(b.begin(), b.end());
  return a;
}

}  // namespace BlockBytes
