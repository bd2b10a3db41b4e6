// Time search over the operational journal: the record where an interval
// starts or ends, and the edges of runs of records that share one time
// stamp. The searches return a record index, -1 when there is none (an empty
// journal included) and -2 after they showed an error box of their own.
#pragma once
#include "comtrade_journal.h"

namespace Lib_Comtrade {

// One row of the save dialog's interval, as the user typed it.
struct IntervalRow {
  int day = 1, month = 1, year = 2010, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// A search target: day, month, year within its century, hour, minute and
// second as BCD bytes (tens in the high nibble), the milliseconds as they are.
struct SearchKey {
  BYTE day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  int milliseconds = 0;
  // 2000 for the years a record can carry; 1900 for a row year before 2000,
  // which no record carries and the searches refuse like any invalid year.
  int century = 2000;
};

// Codes a value below 100 as BCD: (v / 10) x 16 + v mod 10.
BYTE ToBcd(int value);
// The byte written in hexadecimal, its leading decimal digits read as a
// number (0x59 gives 59, 0x5A gives 5, 0xA5 gives 0).
int BcdToDecimal(BYTE value);
SearchKey KeyFromRow(const IntervalRow& row);

// The lines that name what is wrong with a moment that is not valid
// (year, month, day, hour, minute, second), without a row number.
CString InvalidMomentLines(const Moment& m);

int FindIntervalStart(const JournalView& journal, const SearchKey& key, const ShowBox& showBox);
int FindIntervalEnd(const JournalView& journal, const SearchKey& key, const ShowBox& showBox);
// The start search, then from the found record toward newer ones to the first
// record of the kind (by its event code). -1 on any failure, also after the
// start search showed its box.
int FindKindIntervalStart(const JournalView& journal, const SearchKey& key, int kind, const ShowBox& showBox);

// The oldest (newest) record of the run, from `index` toward older (newer)
// records, that shares the time stamp of record `index`; index 0 gives 0 and
// OldestWithSameStamp keeps the last record; -1 for an index outside the table.
int OldestWithSameStamp(const JournalView& journal, int index);
int NewestWithSameStamp(const JournalView& journal, int index);

}  // namespace Lib_Comtrade
