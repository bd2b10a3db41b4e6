/*
 * Supplies what the report tests share: Windows-1251 bytes made from UTF-8, a context with fixed
 * clock texts, and report lines turned into UTF-8 for comparison.
 */
#include "report_fixtures.h"

#include "cp1251.h"

namespace ReportTest {

std::string Cp1251(const char* utf8) {
  std::string out;
  Lib_Text::ToCp1251(CString(utf8), out);
  return out;
}

Lib_Report::ReportContext Context() {
  Lib_Report::ReportContext ctx;
  // Finished texts, not a time value, so the expected header stays the same on every run.
  ctx.clock = [](CString& date, CString& time) {
    date = CString(kDate);
    time = CString(kTime);
  };
  return ctx;
}

std::vector<std::string> Utf8(const CStringArray& lines) {
  std::vector<std::string> out;
  for (const CString& l : lines) out.push_back(l.ToUtf8());
  return out;
}

std::string Joined(const CStringArray& lines) {
  std::string out;
  for (const CString& l : lines) out += l.ToUtf8() + "\n";
  return out;
}

}  // namespace ReportTest
