/*
 * Supplies the shared pieces of the reports: resource strings, header and titles, common line
 * formats, and number and text field conversion. The report code builds an array of lines with
 * these helpers, and FrameReport then joins header, heading and lines into one text. Apart from
 * the interface language, which is held in an atomic, the functions work from their arguments, the
 * string resources and, when the context has no clock, the local time.
 */
#include "report_frame.h"

#include "cp1251.h"
#include "localefmt.h"

#include <atomic>
#include <charconv>
#include <cstdlib>

namespace Lib_Report {

CString Str(UINT id) { return CString::Loaded(id); }

namespace {
std::atomic<int> g_interfaceLanguage{0};
}  // namespace

void SetInterfaceLanguage(int language) { g_interfaceLanguage.store(language); }
int InterfaceLanguage() { return g_interfaceLanguage.load(); }

void CurrentDateTime(const ReportContext& ctx, CString& longDate, CString& time) {
  // A clock in the context replaces the system time completely; callers shorten its two texts
  // afterwards with Limited.
  if (ctx.clock) {
    ctx.clock(longDate, time);
    return;
  }
  const SYSTEMTIME now = Lib_Locale::LocalNow();  // one instant for both texts
  longDate = Lib_Locale::LongDate(now);
  time = Lib_Locale::DefaultTime(now);
}

namespace {

// The locale texts are limited as the system's own formatting buffers are.
constexpr int kMaxDateTimeChars = 63;

CString Limited(const CString& s) { return s.GetLength() > kMaxDateTimeChars ? s.Left(kMaxDateTimeChars) : s; }

CString Upper(UINT id) {
  CString s = Str(id);
  s.MakeUpper();
  return s;
}

}  // namespace

CString GenerateHeader(const ReportContext& ctx) {
  CString date, time;
  CurrentDateTime(ctx, date, time);
  const CString lineEnd = Str(Ids::kLineEnd);
  CString header = lineEnd;
  header += Upper(Ids::kProductName);
  header += lineEnd;
  header += Str(Ids::kCurrentTime);
  header += Limited(date);
  header += L" ";
  header += Limited(time);
  header += lineEnd;
  return header;
}

void SummaryTitles(const ReportContext& ctx, CStringArray& lines) {
  CString date, time;
  CurrentDateTime(ctx, date, time);
  lines.Add(Upper(Ids::kSummaryTitle));
  lines.Add(Upper(Ids::kProductName));
  lines.Add(Str(Ids::kCurrentTime) + L"    " + Limited(date) + L" " + Limited(time));
}

// Local and remote ids alternate, so the id cannot be computed by adding an offset to the origin:
// value 2 gives 1343, but value 4 gives 1342.
CString OriginText(BYTE origin) {
  switch (origin) {
    case ORIGIN_LOCAL_USB: return Str(1341);
    case ORIGIN_LOCAL_NET: return Str(1343);
    case ORIGIN_LOCAL_COM: return Str(1345);
    case ORIGIN_REMOTE_USB: return Str(1342);
    case ORIGIN_REMOTE_NET: return Str(1344);
    case ORIGIN_REMOTE_COM: return Str(1346);
    default: return CString();
  }
}

void AppendReadSourceLine(UINT templateId, BYTE origin, CStringArray& lines) {
  // Only ORIGIN_NONE suppresses the line. A value above ORIGIN_REMOTE_COM still adds one, with an
  // empty origin text.
  if (origin == ORIGIN_NONE) return;
  CString line;
  line.FormatMessage(Str(templateId), OriginText(origin));
  lines.Add(line);
}

CString ReadTimeLine(UINT templateId, const ReportStamp& stamp) {
  CString date, time;
  date.Format(L"%00.2d.%00.2d.%00.2d", int{stamp.day}, int{stamp.month}, int{stamp.year});
  time.Format(L"%00.2d:%00.2d:%00.2d", int{stamp.hour}, int{stamp.minute}, int{stamp.second});
  CString line;
  line.FormatMessage(Str(templateId), date, time);
  return line;
}

CString CountLine(int count) {
  CString line;
  line.FormatMessage(Str(Ids::kCountLine), count);
  return line;
}

CString RecordPrefix(int number, const BYTE* deviceTime) {
  // DeviceTime: milliseconds (uint16), minute, hour, day, month, year.
  const unsigned ms = ReadU16(deviceTime);
  CString prefix;
  prefix.Format(L"%4d:\t%00.2d.%00.2d.%00.2d     %00.2d:%00.2d:%00.2d.%000.3d", number, int{deviceTime[4]},
                int{deviceTime[5]}, int{deviceTime[6]}, int{deviceTime[3]}, int{deviceTime[2]}, ms / 1000u,
                ms % 1000u);
  return prefix;
}

CString FrameReport(const CString& header, UINT headingId, const CStringArray& lines) {
  const CString lineEnd = Str(Ids::kLineEnd);
  std::wstring text = header.Str();
  // The header already ends with a line end, so this one produces an empty line before the
  // heading.
  text += lineEnd.Str();
  text += Str(headingId).Str();
  text += lineEnd.Str();
  text += lineEnd.Str();
  for (const CString& line : lines) {
    text += line.Str();
    // Added even after an element that is itself a line end, such as the last one of a journal,
    // which therefore yields two.
    text += lineEnd.Str();
  }
  text += lineEnd.Str();
  return CString(std::move(text));
}

CString FieldText(const BYTE* field, int width) {
  // The width test must precede the cast, as a negative width would become a huge size.
  if (!field || width <= 0) return CString();
  return Lib_Text::FromCp1251Field(field, static_cast<std::size_t>(width));
}

CString FormatEighthsMs(int eighths) {
  // t x 0.125 has at most three decimals, so it is printed exactly.
  const bool negative = eighths < 0;
  // The sign is split off because integer division would lose it for small values: -3 / 8 is 0,
  // yet the result must be "-0.375 ". Likewise 13 gives "1.625 ".
  const long magnitude = std::labs(static_cast<long>(eighths));
  CString text;
  text.Format(L"%s%ld.%03ld ", negative ? L"-" : L"", magnitude / 8, (magnitude % 8) * 125);
  return text;
}

CString FormatOneDecimal(double value) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  // A value too long for the buffer leaves an empty string, which the padding turns into three
  // blanks. Any 32-bit float fits.
  std::string s(buf, result.ec == std::errc() ? result.ptr : buf);
  while (s.size() < 3) s.insert(s.begin(), ' ');  // "%3.1f": at least three characters
  return CString(s);
}

}  // namespace Lib_Report
