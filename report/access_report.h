// The access archive report: one numbered line per access event with its date
// and time, the event text, the login and the role.
#pragma once
#include "cstring.h"
#include "report_context.h"
#include "wintypes.h"

struct AccessRecord;

namespace Lib_Report {

// The text of access event `code` ("Неизвестное событие " for a code without one).
CString AccessEventText(int code);
// The text of a role ("Неизвестный доступ" for a value outside 1 .. 5).
CString RoleText(int role);

// Appends the archive's lines. `records` is the table of JOURNAL_CAPACITY
// records; the count comes from `ctx` and is printed as it is, but never more
// than JOURNAL_CAPACITY records are listed.
void AppendAccessArchive(const ReportContext& ctx, const AccessRecord* records, CStringArray& lines);

}  // namespace Lib_Report
