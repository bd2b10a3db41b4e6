// The export range of one kind: which run of journal records a file set
// carries, with or without the save dialog's time interval.
#pragma once
#include "comtrade_search.h"

namespace Lib_Comtrade {

// The interval of the save dialog: start row (earlier) and end row.
struct ExportInterval {
  IntervalRow start, end;
};

// Whether the interval's start comes after its end, to the millisecond.
// Equal ends are one instant: the records stamped at it.
bool StartsAfterEnd(const ExportInterval& interval);
// A row as a date and time: "01.02.2024 08:00:00.000".
CString RowText(const IntervalRow& row);
// Why the save dialog refuses an interval whose start comes after its end,
// naming both ends.
CString ReversedIntervalText(const ExportInterval& interval);

// The records from `start` (the oldest, the higher index) down to `end` (the
// newest); empty when start < end. `count` is the number of records of the
// kind inside the range; the start record's time stamp is the set's start time.
struct ExportRange {
  int start = -1, end = -1, count = 0;
};

enum class RangeOutcome {
  Found,            // go on with the range
  NothingToExport,  // no record (all events), no system or no command record
  NotFound,         // a search found no start or end record (its boxes already shown)
};

// Fixes the range of `kind`; `interval` null: the whole journal. The
// searches may show their own error boxes on the way.
RangeOutcome FixExportRange(const JournalView& journal, int kind, const ExportInterval* interval,
                            const ShowBox& showBox, ExportRange& range);

}  // namespace Lib_Comtrade
