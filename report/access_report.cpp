/*
 * Turns the access archive into report lines appended to the caller's array: source, read time and
 * count first, then tab-separated records, then a closing line. AppendAccessArchive drives this
 * and gets the wording of each record from AccessEventText and RoleText, which map stored numbers
 * to string ids.
 */
#include "access_report.h"

#include "journal_reports.h"
#include "records.h"
#include "report_frame.h"

namespace Lib_Report {

CString AccessEventText(int code) {
  // Codes map to string ids by offset: 1 gives 1072, 44 gives 1115, 50 gives 1240. Codes 47 to 49
  // fall through to the unknown text.
  if (code >= 1 && code <= 44) return Str(static_cast<UINT>(1071 + code));
  if (code == 45) return Str(1238);
  if (code == 46) return Str(1239);
  if (code >= 50 && code <= 89) return Str(static_cast<UINT>(1190 + code));
  return Str(Ids::kUnknownEvent);
}

CString RoleText(int role) {
  if (role >= 1 && role <= 5) return Str(static_cast<UINT>(1064 + role));
  return Str(1070);
}

void AppendAccessArchive(const ReportContext& ctx, const AccessRecord* records, CStringArray& lines) {
  AppendReadSourceLine(Ids::kEventsReadSource, ctx.Origin(ORIGIN_INDEX_ACCESS_ARCHIVE), lines);
  lines.Add(ReadTimeLine(Ids::kAccessReadTime, ctx.accessReadTime));
  lines.Add(CountLine(ctx.accessCount));

  // Without a table no record is listed, though the count line above still shows ctx.accessCount.
  const int listed = records ? ListedRecords(ctx.accessCount) : 0;
  const CString tab = Str(Ids::kTab);
  lines.reserve(lines.size() + static_cast<std::size_t>(listed) + 1);
  for (int i = 0; i < listed; ++i) {
    const AccessRecord& r = records[i];
    CString line = RecordPrefix(i + 1, reinterpret_cast<const BYTE*>(&r.time));
    line += tab;
    line += AccessEventText(r.code.Get());
    line += tab;
    line += FieldText(r.userName, static_cast<int>(sizeof r.userName));
    line += tab;
    line += RoleText(r.role);
    lines.Add(line);
  }
  lines.Add(Str(Ids::kLineEnd));
}

}  // namespace Lib_Report
