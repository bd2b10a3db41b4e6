// The summary: one row per command group of the two working directions and of
// the two 1+1 reserve directions, telling on which line interface the group
// runs, whether it has time slots, and its warning, alarm and cyclic-test
// state with the measured cyclic-test time. The view draws the rows in a
// fixed-pitch font, so the columns are aligned with blanks, not tabs.
#pragma once
#include "cstring.h"
#include "report_context.h"
#include "wintypes.h"

#include <array>

namespace Lib_Report {

// Appends the summary's lines after the lines already in `lines` (the titles).
// Reads the channel block (R0), the input/output block (R2), status page 0 and
// the configuration read time of `ctx`; the other blocks and page 1 are unused.
void AppendSummaryReport(const ReportContext& ctx, const std::array<const BYTE*, REPORT_CONFIG_BLOCKS>& config,
                         const BYTE* page0, const BYTE* page1, CStringArray& lines);

}  // namespace Lib_Report
