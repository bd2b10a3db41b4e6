#include "comtrade_range.h"

#include "comtrade_strings.h"

#include <tuple>

namespace Lib_Comtrade {

namespace {

int CountOfKind(const JournalView& journal, int kind, int start, int end) {
  int n = 0;
  for (int i = start; i >= end; --i)
    if (IsOfKind(journal.Code(i), kind)) ++n;
  return n;
}

int OldestOfKind(const JournalView& journal, int kind) {
  for (int i = journal.Count() - 1; i >= 0; --i)
    if (IsOfKind(journal.Code(i), kind)) return i;
  return -1;
}

// The found start moved to the oldest record of the kind among it and the
// older records of its run of equal stamps; a first or last record, or one
// that is the oldest of its run, stays whatever its kind.
int AdjustStart(const JournalView& journal, int kind, int s) {
  if (s < 0) return -1;
  if (s == 0 || s == journal.Count() - 1) return s;
  const int g = OldestWithSameStamp(journal, s);
  if (g == s) return s;
  for (int i = g; i >= s; --i)
    if (IsOfKind(journal.Code(i), kind)) return i;
  return -1;
}

// The found end moved toward older records to the first record of the kind,
// then to the newest record of the kind in that record's run of equal stamps;
// a first or last record stays whatever its kind.
int AdjustEnd(const JournalView& journal, int kind, int e) {
  const int last = journal.Count() - 1;
  if (e < 0) return -1;
  if (e == 0) return 0;
  int found = e;
  if (e != last) {
    found = -1;
    for (int i = e; i <= last; ++i)
      if (IsOfKind(journal.Code(i), kind)) {
        found = i;
        break;
      }
    if (found < 0) return -1;
  }
  if (found == last) return found;
  const int m = NewestWithSameStamp(journal, found);
  if (m == found) return found;
  for (int i = m; i <= found; ++i)
    if (IsOfKind(journal.Code(i), kind)) return i;
  return found;
}

}  // namespace

RangeOutcome FixExportRange(const JournalView& journal, int kind, const ExportInterval* interval,
                            const ShowBox& showBox, ExportRange& range) {
  const int count = journal.Count();
  range = ExportRange{};
  if (kind == COMTRADE_KIND_ALL && count < 1) return RangeOutcome::NothingToExport;
  const int oldestOfKind = OldestOfKind(journal, kind);
  if (kind == COMTRADE_KIND_COMMAND && oldestOfKind < 0) return RangeOutcome::NothingToExport;

  if (!interval) {
    if (oldestOfKind < 0) return RangeOutcome::NothingToExport;
    range.start = oldestOfKind;
    range.end = 0;
    range.count = CountOfKind(journal, kind, range.start, 0);
    return RangeOutcome::Found;
  }

  const SearchKey startKey = KeyFromRow(interval->start), endKey = KeyFromRow(interval->end);
  if (kind == COMTRADE_KIND_ALL) {
    range.start = OldestWithSameStamp(journal, FindIntervalStart(journal, startKey, showBox));
    if (range.start < 0) return RangeOutcome::NotFound;
    range.end = NewestWithSameStamp(journal, FindIntervalEnd(journal, endKey, showBox));
  } else {
    range.start = AdjustStart(journal, kind, FindKindIntervalStart(journal, startKey, kind, showBox));
    if (range.start < 0) return RangeOutcome::NotFound;
    range.end = AdjustEnd(journal, kind, FindIntervalEnd(journal, endKey, showBox));
  }
  if (range.end < 0) return RangeOutcome::NotFound;
  range.count = CountOfKind(journal, kind, range.start, range.end);
  if (kind == COMTRADE_KIND_SYSTEM && range.count == 0) return RangeOutcome::NothingToExport;
  return RangeOutcome::Found;
}

bool StartsAfterEnd(const ExportInterval& interval) {
  auto moment = [](const IntervalRow& r) {
    return std::tie(r.year, r.month, r.day, r.hour, r.minute, r.second, r.millisecond);
  };
  return moment(interval.start) > moment(interval.end);
}

CString RowText(const IntervalRow& row) {
  CString text;
  text.Format(L"%02d.%02d.%04d %02d:%02d:%02d.%03d", row.day, row.month, row.year, row.hour, row.minute, row.second,
              row.millisecond);
  return text;
}

CString ReversedIntervalText(const ExportInterval& interval) {
  CString text;
  text.FormatMessage(IDS_INTERVAL_REVERSED, RowText(interval.start), RowText(interval.end));
  return text;
}

}  // namespace Lib_Comtrade
