// The frame every report shares: the header, the heading lines, the line ends,
// the summary titles, and the line formats several reports write alike (where
// the data came from, when it was read, how many records, the record prefix).
#pragma once
#include "cstring.h"
#include "report_context.h"
#include "wintypes.h"

#include <array>

namespace Lib_Report {

// String ids of the frame and of the lines several reports share.
namespace Ids {
inline constexpr UINT kHeadingConfiguration = 137;
inline constexpr UINT kHeadingStatus = 139;
inline constexpr UINT kHeadingAccessArchive = 1064;
inline constexpr UINT kHeadingOperational = 1058;
inline constexpr UINT kHeadingCommand = 1059;
inline constexpr UINT kHeadingTechnological = 1060;
inline constexpr UINT kHeadingCounters = 537;
inline constexpr UINT kLineEnd = 136;        // " \r\n": line end, and a blank element
inline constexpr UINT kTab = 138;            // "\t"
inline constexpr UINT kBlank = 143;          // " ": a blank element of the summary
inline constexpr UINT kProductName = 369;    // "ДАЛВ ВН53 Модуль ЗЕБ"
inline constexpr UINT kCurrentTime = 975;    // "Текущее время:\t"
inline constexpr UINT kSummaryTitle = 1363;  // "Сводка"
inline constexpr UINT kError = 422;          // "Ошибка": no active document
inline constexpr UINT kConfigReadSource = 1338;
inline constexpr UINT kStatusReadSource = 1339;
inline constexpr UINT kEventsReadSource = 1340;  // journals and access archive
inline constexpr UINT kConfigReadTime = 976;
inline constexpr UINT kOperationalReadTime = 1063;
inline constexpr UINT kCommandReadTime = 1061;
inline constexpr UINT kTechnologicalReadTime = 1062;
inline constexpr UINT kAccessReadTime = 1233;
inline constexpr UINT kCountLine = 544;  // "Считано %1!d! событий"
inline constexpr UINT kUnknownEvent = 331;
}  // namespace Ids

// A string of the active resource set.
CString Str(UINT id);

// The interface language of the main window (0 Russian, 1 English), as the
// status report needs it; the main frame sets it when it loads or switches
// the language. Any thread.
void SetInterfaceLanguage(int language);
int InterfaceLanguage();

// The header: " \r\n", string 369 upper-cased, " \r\n", "Текущее время:\t",
// the long local date, " ", the local time, " \r\n".
CString GenerateHeader(const ReportContext& ctx);
// The long local date and the local time of the context's clock.
void CurrentDateTime(const ReportContext& ctx, CString& longDate, CString& time);

// The text of an origin byte ("локально по USB" ...); empty for ORIGIN_NONE and
// for any value above ORIGIN_REMOTE_COM.
CString OriginText(BYTE origin);
// Appends `templateId` filled with the origin text, unless origin is ORIGIN_NONE.
void AppendReadSourceLine(UINT templateId, BYTE origin, CStringArray& lines);
// `templateId` with %1 = "dd.mm.yy" and %2 = "hh:mm:ss" of the stamp.
CString ReadTimeLine(UINT templateId, const ReportStamp& stamp);
// "Считано %1!d! событий" with the count.
CString CountLine(int count);

// "%4d:\t%00.2d.%00.2d.%00.2d     %00.2d:%00.2d:%00.2d.%000.3d" of record number
// `number` and its device time (day, month, year, hour, minute, milliseconds).
// The device time is passed as its 7 bytes (DeviceTime).
CString RecordPrefix(int number, const BYTE* deviceTime);

// Frames the lines of one report into the report text: header, " \r\n",
// heading, " \r\n" twice, each line followed by " \r\n", one more " \r\n".
CString FrameReport(const CString& header, UINT headingId, const CStringArray& lines);
// The three title lines of the summary (upper-cased 1363, upper-cased 369,
// "Текущее время:\t" + four blanks + date + " " + time).
void SummaryTitles(const ReportContext& ctx, CStringArray& lines);

// A text field: its characters (Windows-1251) up to the first NUL, at most `width`.
CString FieldText(const BYTE* field, int width);

// Little-endian readers of page bytes.
inline WORD ReadU16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline std::int16_t ReadI16(const BYTE* p) { return static_cast<std::int16_t>(ReadU16(p)); }
inline std::int32_t ReadI32(const BYTE* p) {
  return static_cast<std::int32_t>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                                   (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24));
}

// Number formats that never depend on the process locale: "%2.3f " of
// t x 0.125 (cyclic-test times) and "%3.1f" (temperature).
CString FormatEighthsMs(int eighths);
CString FormatOneDecimal(double value);

}  // namespace Lib_Report
