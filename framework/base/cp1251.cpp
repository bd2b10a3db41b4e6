/*
 * Converts between Windows-1251 bytes and wide text, one byte to one character. Both directions
 * share kHigh for bytes 0x80 to 0xBF and handle ASCII and the main Cyrillic block by arithmetic.
 * Decoding accepts every byte, while encoding fails on a character outside the page.
 */
#include "cp1251.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace Lib_Text {
namespace {

// Bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<wchar_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98 (0x98 unassigned)
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x00BE, 0x0457,  // B8
};

wchar_t Decode(unsigned char b) {
  if (b < 0x80) return b;
  // For example, 0xE0 gives 0x0410 + 0x20 = U+0430.
  if (b >= 0xC0) return static_cast<wchar_t>(0x0410 + (b - 0xC0));
  return kHigh[b - 0x80];
}

bool Encode(wchar_t c, char& out) {
  if (c < 0x80) {
    out = static_cast<char>(c);
    return true;
  }
  if (c >= 0x0410 && c <= 0x044F) {
    out = static_cast<char>(0xC0 + (c - 0x0410));
    return true;
  }
  // The inverse of kHigh, built once on first use: U+2116 at index 57 maps to 0x80 + 57 = 0xB9.
  static const std::unordered_map<wchar_t, unsigned char> reverse = [] {
    std::unordered_map<wchar_t, unsigned char> m;
    for (size_t i = 0; i < kHigh.size(); ++i) m.emplace(kHigh[i], static_cast<unsigned char>(0x80 + i));
    return m;
  }();
  auto it = reverse.find(c);
  if (it == reverse.end()) return false;
  out = static_cast<char>(it->second);
  return true;
}

}  // namespace

CString FromCp1251(const char* bytes, std::size_t count) {
  std::wstring s;
  s.reserve(count);
  for (std::size_t i = 0; i < count; ++i) s += Decode(static_cast<unsigned char>(bytes[i]));
  return CString(std::move(s));
}

// Reads a fixed-size field up to its first zero byte or its full capacity, so a completely filled
// field needs no terminator.
CString FromCp1251Field(const void* field, std::size_t capacity) {
  const char* p = static_cast<const char*>(field);
  std::size_t n = 0;
  while (n < capacity && p[n] != '\0') ++n;
  return FromCp1251(p, n);
}

// All or nothing: on failure out is left empty and badIndex, if given, holds the first character
// that does not fit. For "A", U+00DC, "B" that is 1. On success badIndex is not written.
bool ToCp1251(const CString& text, std::string& out, int* badIndex) {
  out.clear();
  std::string result;
  result.reserve(static_cast<size_t>(text.GetLength()));
  for (int i = 0; i < text.GetLength(); ++i) {
    char b;
    if (!Encode(text[i], b)) {
      if (badIndex) *badIndex = i;
      return false;
    }
    result += b;
  }
  out = std::move(result);
  return true;
}

bool CanEncodeCp1251(const CString& text) {
  std::string ignored;
  return ToCp1251(text, ignored);
}

}  // namespace Lib_Text
