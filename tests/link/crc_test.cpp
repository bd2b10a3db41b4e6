/*
 * Checks a CRC-32 implementation against a deliberately slow bit-by-bit reference, which is itself
 * pinned to a published check value. Inputs come from seeded random bytes, and most results are
 * read back from a four-byte buffer as a little-endian number before being compared. The same
 * reference also judges the running registers of the block form and the result for a whole file,
 * so an error in it would mislead nearly all the tests.
 */
#include "algorithms/crc.h"
#include "own_folders.h"
#include "no_regular_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

using Lib_Algorithms::CRC::CreateCRC;
using Lib_Algorithms::CRC::CRC_TYPE_CRC32;
using Lib_Algorithms::CRC::T_CRC32;

namespace {

// Plain bit-by-bit CRC-32/MPEG-2 over bytes as given.
std::uint32_t BitwiseCrc(std::uint32_t crc, const std::vector<unsigned char>& bytes) {
  for (unsigned char b : bytes) {
    // Each byte enters at the top of the register because bits are consumed highest first; there
    // is no bit reflection and no final inversion.
    crc ^= std::uint32_t(b) << 24;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The same over memory taken as little-endian words: bytes of each group of
// four fed 3, 2, 1, 0; a short last group padded with zero bytes.
std::uint32_t WordCrc(std::uint32_t crc, std::vector<unsigned char> data) {
  while (data.size() % 4) data.push_back(0);
  std::vector<unsigned char> swapped;
  // Bytes 1 2 3 4 are fed as 4 3 2 1. The padding above keeps i + 3 in range: five bytes become
  // eight, and the second group is fed as 0 0 0 followed by the fifth byte.
  for (size_t i = 0; i < data.size(); i += 4)
    swapped.insert(swapped.end(), {data[i + 3], data[i + 2], data[i + 1], data[i]});
  return BitwiseCrc(crc, swapped);
}

std::uint32_t Le(const unsigned char* p) {
  // The top byte is widened to unsigned first, since a promoted int shifted by 24 would reach the
  // sign bit for values from 0x80 up.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::vector<unsigned char> RandomBytes(size_t n, unsigned seed) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes on every run and
  // a failing length can be reproduced.
  std::mt19937 gen(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(gen());
  return v;
}

class TempDir {
 public:
  TempDir() : path_(TestFolders::NewTempDir("hmizeb_crc")) {
    // Throwing here means the destructor never runs, so the recursive removal is never given an
    // empty path.
    if (path_.empty()) throw std::runtime_error("no temporary folder");
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name, const std::vector<unsigned char>& content) const {
    std::string p = path_ + "/" + name;
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // content can be read once the path is returned.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                             static_cast<std::streamsize>(content.size()));
    return p;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

TEST(Crc32, KnownCheckValues) {
  EXPECT_EQ(T_CRC32::Step(0xFFFFFFFFu, 0x12345678u), 0xDF8A8A2Bu);
  T_CRC32 crc;
  unsigned char out[4];
  crc.Calculate(out, "12345678", 8, 0xFFFFFFFFu);
  EXPECT_EQ(Le(out), 0xFEFC54F9u);
  // The reference itself gives the catalogue check value of CRC-32/MPEG-2.
  std::vector<unsigned char> s{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(BitwiseCrc(0xFFFFFFFFu, s), 0x0376E6E7u);
}

TEST(Crc32, CalculateMatchesBitwiseReferenceOverFrameLengths) {
  T_CRC32 crc;
  for (unsigned len : {4u, 24u, 28u, 100u, 228u, 252u}) {
    auto data = RandomBytes(len, len);
    for (std::uint32_t init : {0xFFFFFFFFu, 0u, 0x12345678u}) {
      unsigned char out[4];
      crc.Calculate(out, data.data(), len, init);
      EXPECT_EQ(Le(out), WordCrc(init, data)) << "length " << len;
    }
  }
}

TEST(Crc32, CalculateEdgeLengths) {
  T_CRC32 crc;
  unsigned char out[4];
  // The data pointer is null, so a zero length must return before any byte is read.
  crc.Calculate(out, nullptr, 0, 0xA1B2C3D4u);
  EXPECT_EQ(Le(out), 0xA1B2C3D4u) << "length 0 writes the initial value";

  // An unaligned length pads the last word and reads nothing past the end,
  // after any number of whole words taken eight bytes at a time.
  for (unsigned len : {1u, 3u, 5u, 7u, 9u, 13u, 15u, 31u}) {
    auto data = RandomBytes(len, len);
    std::vector<unsigned char> exact(data);  // ASan catches an over-read of this
    crc.Calculate(out, exact.data(), len, 0xFFFFFFFFu);
    EXPECT_EQ(Le(out), WordCrc(0xFFFFFFFFu, data)) << "length " << len;
  }

  // Longer than a frame: taken whole, no wrap of the byte count.
  auto big = RandomBytes(1000, 2);
  // A count held in one byte would turn 1000 into 232.
  crc.Calculate(out, big.data(), 1000, 0xFFFFFFFFu);
  EXPECT_EQ(Le(out), WordCrc(0xFFFFFFFFu, big));
}

TEST(Crc32, CheckAcceptsOwnValueAndRejectsAnyFlippedBit) {
  T_CRC32 crc;
  auto data = RandomBytes(28, 3);
  unsigned char out[4];
  crc.Calculate(out, data.data(), 28, 0xFFFFFFFFu);
  std::uint32_t expected = Le(out);
  // Check takes no initial value here, so this passes only if it starts from the same all-ones
  // register as the call above.
  EXPECT_TRUE(crc.Check(&expected, data.data(), 28));
  for (size_t bit = 0; bit < data.size() * 8; ++bit) {
    auto bad = data;
    // Bit 10, for instance, is bit 2 of byte 1. The fresh copy in each round keeps exactly one bit
    // wrong.
    bad[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    EXPECT_FALSE(crc.Check(&expected, bad.data(), 28)) << "bit " << bit;
  }
}

TEST(Crc32, IsAlignedOnWordSize) {
  T_CRC32 crc;
  EXPECT_EQ(crc.wordSize, 4);
  // 230 leaves a remainder of 2 and 255 a remainder of 3; 255 is also the largest length a byte
  // can hold.
  struct { BYTE len; bool aligned; } cases[] = {{0, true}, {4, true}, {228, true}, {252, true},
                                                 {230, false}, {1, false}, {255, false}};
  for (auto c : cases) EXPECT_EQ(crc.IsAligned(c.len), c.aligned) << int(c.len);
}

TEST(Crc32, BlockCrcsGivesRegisterAfterEachOfFourWords) {
  T_CRC32 crc;
  auto block = RandomBytes(12, 4);
  auto secret = RandomBytes(16, 5);
  unsigned char out[16];
  crc.BlockCrcs(out, block.data(), nullptr, secret.data(), 16);
  for (int i = 0; i < 4; ++i) {
    std::vector<unsigned char> prefix(block);
    // Register i covers the 12 block bytes plus i + 1 words of the second buffer, so the four
    // prefixes are 16, 20, 24 and 28 bytes long.
    prefix.insert(prefix.end(), secret.begin(), secret.begin() + 4 * (i + 1));
    EXPECT_EQ(Le(out + 4 * i), WordCrc(0xFFFFFFFFu, prefix)) << "r" << i;
  }
  // Words beyond the length leave their registers zero.
  std::memset(out, 0xEE, sizeof out);
  // Eight bytes fill only the first two registers. The buffer was filled with 0xEE beforehand, so
  // zeros in the last two must have been written by this call.
  crc.BlockCrcs(out, block.data(), nullptr, secret.data(), 8);
  EXPECT_NE(Le(out + 4), 0u);
  EXPECT_EQ(Le(out + 8), 0u);
  EXPECT_EQ(Le(out + 12), 0u);
}

TEST(Crc32, CalculateFilePadsLastGroupAndRefusesMissingEmptyOrNoFile) {
  TempDir dir;
  T_CRC32 crc;
  auto five = RandomBytes(5, 6);
  std::uint32_t value = 0;
  ASSERT_TRUE(crc.CalculateFile(&value, CString(dir.File("five.bin", five))));
  std::vector<unsigned char> padded(five);
  // Padding by hand to eight bytes ties the file result to the in-memory one.
  padded.resize(8, 0);
  unsigned char out[4];
  crc.Calculate(out, padded.data(), 8, 0xFFFFFFFFu);
  EXPECT_EQ(value, Le(out));

  // A file larger than the reader's chunk, with an odd length.
  auto big = RandomBytes(200003, 7);
  // 200003 is 50000 whole words and three bytes, so one zero byte completes the last word.
  ASSERT_TRUE(crc.CalculateFile(&value, CString(dir.File("big.bin", big))));
  EXPECT_EQ(value, WordCrc(0xFFFFFFFFu, big));

  // This marker must survive all three refusals below; it is compared once, at the end.
  value = 0x5A5A5A5A;
  EXPECT_FALSE(crc.CalculateFile(&value, CString(dir.File("empty.bin", {}))));
  EXPECT_FALSE(crc.CalculateFile(&value, CString(dir.Path() + "/missing.bin")));
  WatchedPipe pipe(dir.Path() + "/pipe.bin");  // read, it would wait for a writer
  // Without a real pipe the call would fail merely because the path is missing, and the refusal
  // would prove nothing.
  ASSERT_TRUE(pipe.Made());
  EXPECT_FALSE(crc.CalculateFile(&value, CString(pipe.Path())));
  EXPECT_FALSE(pipe.Stuck());
  EXPECT_EQ(value, 0x5A5A5A5Au) << "out stays untouched";
}

TEST(Crc32, FactoryMakesOnlyTheCrc32Type) {
  auto crc = CreateCRC(CRC_TYPE_CRC32);
  ASSERT_NE(crc, nullptr);
  // The cast yields null for any other concrete type, so this checks the object made and not just
  // that one was made.
  EXPECT_NE(dynamic_cast<T_CRC32*>(crc.get()), nullptr);
  EXPECT_EQ(CreateCRC(0), nullptr);
  EXPECT_EQ(CreateCRC(1), nullptr);
}
