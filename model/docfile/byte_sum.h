#pragma once
// The additive sum of a run of bytes (modulo 2^32), optionally copying the
// bytes in the same pass: the ".zeb" file's checksum is this sum over the
// file, and loading a file is this copy into the document.

#include <cstddef>

#include "wintypes.h"

namespace DocFile {

// The sum of n bytes at src; with a destination, the bytes are also copied
// there. Picks the widest form the processor runs.
DWORD SumBytes(BYTE* dst, const BYTE* src, std::size_t n);

// The forms it chooses between, so that each can be checked on any machine;
// each gives exactly the sum of the bytes taken one at a time. Where the
// processor lacks SSE2 or AVX2, that form runs the next narrower one.
DWORD SumBytesPlain(BYTE* dst, const BYTE* src, std::size_t n);
DWORD SumBytesSse2(BYTE* dst, const BYTE* src, std::size_t n);
DWORD SumBytesAvx2(BYTE* dst, const BYTE* src, std::size_t n);
bool ProcessorHasAvx2();

}  // namespace DocFile
