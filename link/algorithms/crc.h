// Checksums of the device link: the CRC-32 of the MPEG-2 variant (polynomial
// 0x04C11DB7, most significant bit first, no reflection, no final XOR) over
// 32-bit words read little-endian from memory.
#pragma once
#include "cstring.h"
#include "wintypes.h"

#include <cstdint>
#include <memory>

namespace Lib_Algorithms::CRC {

constexpr BYTE CRC_TYPE_CRC32 = 2;

class T_ICRC {
 public:
  explicit T_ICRC(BYTE wordSize) : wordSize(wordSize) {}
  virtual ~T_ICRC() = default;

  // CRC of `length` bytes of data from `initial`, written to out[0..3]
  // least significant byte first.
  virtual void Calculate(void* out, const void* data, unsigned length, std::uint32_t initial) = 0;
  // The four intermediate registers after the first four data words, the
  // register having first taken the three words of the 12-byte block; out
  // holds 16 bytes. `unused` is not read.
  virtual void BlockCrcs(void* out, const void* block, const void* unused, const void* data,
                         unsigned length) = 0;
  // CRC of a whole file from 0xFFFFFFFF (a last group of 1 to 3 bytes padded
  // with zero bytes). false, out untouched, when the file is missing or empty,
  // or the name leads to no regular file (a pipe, a device).
  virtual bool CalculateFile(std::uint32_t* out, const CString& path) = 0;
  // Calculate from 0xFFFFFFFF compared with *expected.
  virtual bool Check(const std::uint32_t* expected, const void* data, unsigned length) = 0;
  // true when length is a multiple of the word size.
  virtual bool IsAligned(BYTE length) = 0;

  const BYTE wordSize;  // bytes consumed per step
};

class T_CRC32 : public T_ICRC {
 public:
  T_CRC32() : T_ICRC(4) {}

  // Calculate covers up to 252 bytes (a frame's settings and data); longer
  // data is still taken whole. A length that is not a multiple of 4 ends in a
  // last word padded with zero bytes (nothing past `length` is read).
  void Calculate(void* out, const void* data, unsigned length, std::uint32_t initial) override;
  void BlockCrcs(void* out, const void* block, const void* unused, const void* data,
                 unsigned length) override;
  bool CalculateFile(std::uint32_t* out, const CString& path) override;
  bool Check(const std::uint32_t* expected, const void* data, unsigned length) override;
  bool IsAligned(BYTE length) override;

  // One 32-bit word through the register (its bytes most significant first).
  static std::uint32_t Step(std::uint32_t crc, std::uint32_t word);
};

// CRC_TYPE_CRC32 gives a new T_CRC32; any other code an empty owner.
std::unique_ptr<T_ICRC> CreateCRC(BYTE type);

}  // namespace Lib_Algorithms::CRC
