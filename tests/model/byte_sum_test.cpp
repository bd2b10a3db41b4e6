// The checksum sum and copy of the ".zeb" file: every form the loader may
// pick gives the sum of the bytes one at a time and copies exactly the bytes
// asked for, whatever the length and alignment.

#include "byte_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using SumForm = DWORD (*)(BYTE*, const BYTE*, std::size_t);

struct Form {
  const char* name;
  SumForm sum;
};

const Form kForms[] = {{"plain", &DocFile::SumBytesPlain},
                       {"SSE2", &DocFile::SumBytesSse2},
                       {"AVX2", &DocFile::SumBytesAvx2},
                       {"chosen", &DocFile::SumBytes}};

DWORD Reference(const BYTE* p, std::size_t n) {
  DWORD sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

// Bytes that differ in every lane, with high bits set.
std::vector<BYTE> Pattern(std::size_t n) {
  std::vector<BYTE> bytes(n);
  std::uint32_t x = 0x9E3779B9u;
  for (BYTE& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<BYTE>(x >> 24);
  }
  return bytes;
}

TEST(ByteSum, EveryFormSumsAndCopiesEveryLengthAndAlignment) {
  // Around each step width (16, 32, 64) and a whole file's length.
  const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 1000, 188196};
  const std::vector<BYTE> source = Pattern(188196 + 64);
  for (const Form& form : kForms) {
    for (std::size_t length : lengths) {
      for (std::size_t offset : {0u, 1u, 7u, 31u}) {
        if (offset + length > source.size()) continue;
        SCOPED_TRACE(testing::Message() << form.name << ", " << length << " bytes at +" << offset);
        const BYTE* src = source.data() + offset;
        const DWORD expected = Reference(src, length);
        EXPECT_EQ(form.sum(nullptr, src, length), expected);

        // The copy: exactly the bytes asked for, nothing written around them.
        std::vector<BYTE> target(length + 2 * 64 + offset, 0xA5);
        BYTE* dst = target.data() + 64 + offset;
        EXPECT_EQ(form.sum(dst, src, length), expected);
        EXPECT_TRUE(std::equal(src, src + length, dst));
        for (std::size_t i = 0; i < 64 + offset; ++i) ASSERT_EQ(target[i], 0xA5) << "before, at " << i;
        for (std::size_t i = 64 + offset + length; i < target.size(); ++i) ASSERT_EQ(target[i], 0xA5) << "after";
      }
    }
  }
}

TEST(ByteSum, WrapsModulo32BitsAndDoesNotOverflowItsLanes) {
  // 2^32 / 255 bytes of 0xFF wrap the sum; 17 MB of them also fill each
  // 64-bit lane far beyond a 32-bit count.
  const std::size_t n = (std::size_t{1} << 24) + 37;
  const std::vector<BYTE> ones(n, 0xFF);
  const DWORD expected = static_cast<DWORD>(std::uint64_t{0xFF} * n);
  for (const Form& form : kForms) EXPECT_EQ(form.sum(nullptr, ones.data(), n), expected) << form.name;
}

}  // namespace
