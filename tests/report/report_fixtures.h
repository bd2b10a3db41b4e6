// Small fixtures for the report tests: byte buffers set field by field at
// their offsets, a report context with a fixed clock, and the joining of
// report lines for byte-exact comparisons.
#pragma once
#include "cstring.h"
#include "records.h"
#include "report_context.h"
#include "resource.h"
#include "wintypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ReportTest {

using namespace Lib_Report;

// A buffer of N bytes, all zero until set.
template <std::size_t N>
struct Bytes {
  std::array<BYTE, N> b{};

  Bytes& Set(std::size_t offset, BYTE v) { b.at(offset) = v; return *this; }
  Bytes& Word(std::size_t offset, WORD v) {
    b.at(offset) = static_cast<BYTE>(v);
    b.at(offset + 1) = static_cast<BYTE>(v >> 8);
    return *this;
  }
  Bytes& Dword(std::size_t offset, DWORD v) {
    for (int i = 0; i < 4; ++i) b.at(offset + i) = static_cast<BYTE>(v >> (8 * i));
    return *this;
  }
  Bytes& Float(std::size_t offset, float f) {
    DWORD v;
    std::memcpy(&v, &f, 4);
    return Dword(offset, v);
  }
  // Latin or Windows-1251 bytes, as given (no terminator added).
  Bytes& Text(std::size_t offset, const std::string& bytes) {
    std::memcpy(&b.at(offset), bytes.data(), bytes.size());
    return *this;
  }
  const BYTE* data() const { return b.data(); }
};

using Page = Bytes<228>;
using Block = Bytes<228>;

// "ДАЛВ ЗЕБ" and other Cyrillic texts as Windows-1251 bytes.
std::string Cp1251(const char* utf8);

// A context with a document, a main window and a fixed clock.
Lib_Report::ReportContext Context();
inline const char* kDate = "14 декабря 2026 г.";
inline const char* kTime = "9:05:07";

inline EventRecord Event(WORD code, BYTE state, WORD ms = 0, BYTE minute = 0, BYTE hour = 0, BYTE day = 0,
                         BYTE month = 0, BYTE year = 0) {
  EventRecord r{};
  r.code.Set(code);
  r.state = state;
  r.time.milliseconds.Set(ms);
  r.time.minute = minute;
  r.time.hour = hour;
  r.time.day = day;
  r.time.month = month;
  r.time.year = year;
  return r;
}

// The lines as UTF-8, one element each.
std::vector<std::string> Utf8(const CStringArray& lines);
// Every line followed by "\n" (to show a whole report in one comparison).
std::string Joined(const CStringArray& lines);

// Makes sure the built-in strings are reachable through CString::LoadString.
class ReportTestBase : public testing::Test {
 protected:
  void SetUp() override { Lib_Resource::Install(); }
};

}  // namespace ReportTest
