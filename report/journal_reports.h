// The three event journal reports (operational, command, technological): one
// numbered line per record with its date and time, the event text and its
// state, after the lines telling where and when the journal was read and how
// many records it holds.
#pragma once
#include "cstring.h"
#include "report_context.h"
#include "wintypes.h"

struct EventRecord;

namespace Lib_Report {

enum class Journal { Operational, Command, Technological };

// The event text of `code` in `journal` ("Неизвестное событие " for a code
// without one). Input, output and alarm names come from ctx.nameBlocks.
CString EventText(Journal journal, int code, const ReportContext& ctx);
// "вкл." / "выкл.", or "пройден" / "не пройден" for the technological cyclic-test codes 96-107.
CString EventStateText(Journal journal, int code, BYTE state);

// Appends the journal's lines. `records` is the journal's table of
// JOURNAL_CAPACITY records; the record count comes from `ctx` and is printed as
// it is, but never more than JOURNAL_CAPACITY records are listed.
void AppendEventJournal(Journal journal, const ReportContext& ctx, const EventRecord* records, CStringArray& lines);

// The number of records a count lets the reports list: 0 .. JOURNAL_CAPACITY.
int ListedRecords(int count);

}  // namespace Lib_Report
