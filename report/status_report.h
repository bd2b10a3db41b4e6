// The status report: identification, dates and access state of the device,
// its current fault and alarm flags, the state of every command input and
// output, channel command and alarm signal, the group states and the measured
// cyclic-test times, all from the two status pages.
#pragma once
#include "cstring.h"
#include "report_context.h"
#include "wintypes.h"

namespace Lib_Report {

// Appends the status report's lines. Reads the status origin byte and the
// interface language from `ctx`; each page is 228 bytes.
void AppendStatusReport(const ReportContext& ctx, const BYTE* page0, const BYTE* page1, CStringArray& lines);

}  // namespace Lib_Report
