#include "algorithms/crc.h"

#include "file_kind.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Lib_Algorithms::CRC {

namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

// Entry i: the register after the nibble i, placed in the top four bits,
// has been shifted four times through the polynomial.
constexpr std::array<std::uint32_t, 16> MakeNibbleTable() {
  std::array<std::uint32_t, 16> t{};
  for (std::uint32_t i = 0; i < 16; ++i) {
    std::uint32_t r = i << 28;
    for (int b = 0; b < 4; ++b) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : (r << 1);
    t[i] = r;
  }
  return t;
}
constexpr std::array<std::uint32_t, 16> kTable = MakeNibbleTable();
static_assert(kTable[1] == 0x04C11DB7u && kTable[3] == 0x0D4326D9u && kTable[15] == 0x384FBDBDu);

// Slice tables for eight bytes at a time: entry [k][b] is the register after
// the byte b, placed in the top eight bits of an otherwise zero register,
// has been shifted 8 x (k + 1) times through the polynomial. A register x
// shifted 32 times is then the XOR of slices 3, 2, 1, 0 of its bytes, most
// significant first; two words in a row use slices 7..4 for the first.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr SliceTables MakeSliceTables() {
  SliceTables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = b << 24;
    for (int k = 0; k < 8; ++k) {
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : (r << 1);
      t[static_cast<std::size_t>(k)][b] = r;
    }
  }
  return t;
}
constexpr SliceTables kSlices = MakeSliceTables();
static_assert(kSlices[0][1] == kPolynomial);

// Little-endian word at p, of which only `avail` (1 to 4) bytes exist; the
// missing high bytes count as zero.
std::uint32_t LoadWord(const unsigned char* p, unsigned avail) {
  std::uint32_t w = 0;
  for (unsigned i = 0; i < 4 && i < avail; ++i) w |= std::uint32_t(p[i]) << (8 * i);
  return w;
}

void StoreWord(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Step of one whole word through the slice tables (the same value as T_CRC32::Step).
constexpr std::uint32_t SliceWord(std::uint32_t x) {
  return kSlices[3][x >> 24] ^ kSlices[2][(x >> 16) & 0xFF] ^ kSlices[1][(x >> 8) & 0xFF] ^ kSlices[0][x & 0xFF];
}
static_assert(SliceWord(0xFFFFFFFFu ^ 0x12345678u) == 0xDF8A8A2Bu);

std::uint32_t Run(std::uint32_t crc, const unsigned char* data, unsigned length) {
  unsigned off = 0;
  for (; length - off >= 8; off += 8) {
    const std::uint32_t x = crc ^ LoadWord(data + off, 4);
    const std::uint32_t y = LoadWord(data + off + 4, 4);
    crc = kSlices[7][x >> 24] ^ kSlices[6][(x >> 16) & 0xFF] ^ kSlices[5][(x >> 8) & 0xFF] ^ kSlices[4][x & 0xFF] ^
          SliceWord(y);
  }
  for (; off < length; off += 4) crc = SliceWord(crc ^ LoadWord(data + off, length - off));
  return crc;
}

}  // namespace

std::uint32_t T_CRC32::Step(std::uint32_t crc, std::uint32_t word) {
  std::uint32_t x = crc ^ word;
  for (int i = 0; i < 8; ++i) x = (x << 4) ^ kTable[x >> 28];
  return x;
}

void T_CRC32::Calculate(void* out, const void* data, unsigned length, std::uint32_t initial) {
  std::uint32_t crc = initial;
  if (length != 0) crc = Run(crc, static_cast<const unsigned char*>(data), length);
  StoreWord(static_cast<unsigned char*>(out), crc);
}

void T_CRC32::BlockCrcs(void* out, const void* block, const void*, const void* data,
                        unsigned length) {
  const auto* b = static_cast<const unsigned char*>(block);
  const auto* d = static_cast<const unsigned char*>(data);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < 3; ++i) crc = Step(crc, LoadWord(b + 4 * i, 4));
  std::uint32_t r[4] = {0, 0, 0, 0};
  for (unsigned i = 0; i < 4 && 4 * i < length; ++i) {
    crc = Step(crc, LoadWord(d + 4 * i, length - 4 * i));
    r[i] = crc;
  }
  auto* o = static_cast<unsigned char*>(out);
  for (int i = 0; i < 4; ++i) StoreWord(o + 4 * i, r[i]);
}

bool T_CRC32::CalculateFile(std::uint32_t* out, const CString& path) {
  // Only a regular file: a pipe would keep the caller waiting for a writer.
  const Lib_Files::Opened opened = Lib_Files::OpenFile(path.ToUtf8(), O_RDONLY);
  if (opened.fd < 0) return false;
  std::FILE* f = ::fdopen(opened.fd, "rb");
  if (!f) {
    ::close(opened.fd);
    return false;
  }
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      std::uint32_t crc = 0xFFFFFFFFu;
      unsigned char buf[64 * 1024];
      std::size_t got;
      while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Whole words of the chunk, then a zero-padded last group. Chunks are
        // a multiple of 4 long, so only the file's end can be padded.
        crc = Run(crc, buf, static_cast<unsigned>(got));
      }
      if (!std::ferror(f)) {
        *out = crc;
        ok = true;
      }
    }
  }
  std::fclose(f);
  return ok;
}

bool T_CRC32::Check(const std::uint32_t* expected, const void* data, unsigned length) {
  unsigned char out[4];
  Calculate(out, data, length, 0xFFFFFFFFu);
  return LoadWord(out, 4) == *expected;
}

bool T_CRC32::IsAligned(BYTE length) { return length % wordSize == 0; }

std::unique_ptr<T_ICRC> CreateCRC(BYTE type) {
  if (type == CRC_TYPE_CRC32) return std::make_unique<T_CRC32>();
  return nullptr;
}

}  // namespace Lib_Algorithms::CRC
