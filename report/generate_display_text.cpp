/*
 * Forwards report requests to the Lib_Report functions that do the formatting and append to the
 * caller's array. What it adds is a gate: status, the three journals, the access log and the
 * counters pass RequireDocument first and leave the array untouched when it fails. The header,
 * configuration and summary go straight through. No result is kept between calls, so the order of
 * calls does not matter.
 */
#include "generate_display_text.h"

#include "access_report.h"
#include "configuration_report.h"
#include "counters_report.h"
#include "journal_reports.h"
#include "msgbox.h"
#include "report_frame.h"
#include "status_report.h"
#include "summary_report.h"

using Lib_Report::ReportContext;

CGenerateDisplayText::~CGenerateDisplayText() = default;

bool CGenerateDisplayText::RequireDocument(const ReportContext& ctx, bool needsMainWindow) {
  // The main window counts only when the caller asks for it: with a document but no main window a
  // journal still passes, while the status report ends in the box.
  if (ctx.hasDocument && (!needsMainWindow || ctx.hasMainWindow)) return true;
  // The generator has no window of its own: the box has no owner.
  Lib_Fw::ShowMessageBox(nullptr, Lib_Report::Str(Lib_Report::Ids::kError), CString(kAppCaption),
                         MB_OK | MB_ICONINFORMATION);
  return false;
}

// The Lib_Report qualifier is needed: inside the class the plain name finds this method first, and
// the call would recurse without end.
CString CGenerateDisplayText::GenerateHeader(const ReportContext& ctx) { return Lib_Report::GenerateHeader(ctx); }

void CGenerateDisplayText::GenerateConfiguration(const ReportContext& ctx, const ReportConfigBlocks& config,
                                                 CStringArray& lines) {
  Lib_Report::AppendConfigurationReport(config, ctx, lines);
}

void CGenerateDisplayText::GenerateStatus(const ReportContext& ctx, const BYTE* page0, const BYTE* page1,
                                          CStringArray& lines) {
  if (!RequireDocument(ctx, true)) return;
  Lib_Report::AppendStatusReport(ctx, page0, page1, lines);
}

void CGenerateDisplayText::GenerateSummary(const ReportContext& ctx, const ReportConfigBlocks& config,
                                           const BYTE* page0, const BYTE* page1, CStringArray& lines) {
  Lib_Report::AppendSummaryReport(ctx, config, page0, page1, lines);
}

void CGenerateDisplayText::GenerateOperationalEvents(const ReportContext& ctx, const EventRecord* journal,
                                                     CStringArray& lines) {
  if (!RequireDocument(ctx)) return;
  // The Journal value must match the table passed in: it selects the count, read time, origin and
  // event texts, and nothing here compares it with the records.
  Lib_Report::AppendEventJournal(Lib_Report::Journal::Operational, ctx, journal, lines);
}

void CGenerateDisplayText::GenerateCommandEvents(const ReportContext& ctx, const EventRecord* journal,
                                                 CStringArray& lines) {
  if (!RequireDocument(ctx)) return;
  Lib_Report::AppendEventJournal(Lib_Report::Journal::Command, ctx, journal, lines);
}

void CGenerateDisplayText::GenerateTechnologicalEvents(const ReportContext& ctx, const EventRecord* journal,
                                                       CStringArray& lines) {
  if (!RequireDocument(ctx)) return;
  Lib_Report::AppendEventJournal(Lib_Report::Journal::Technological, ctx, journal, lines);
}

void CGenerateDisplayText::GenerateAccessLog(const ReportContext& ctx, const AccessRecord* archive,
                                             CStringArray& lines) {
  if (!RequireDocument(ctx)) return;
  Lib_Report::AppendAccessArchive(ctx, archive, lines);
}

// Both page buffers arrive by value, so later changes to the caller's arrays cannot alter the
// report. The context serves only the document check.
void CGenerateDisplayText::GenerateCounters(const ReportContext& ctx, std::array<BYTE, COMMAND_COUNTERS_SIZE> counters,
                                            std::array<BYTE, COUNTER_PAGE3_SIZE> page3, CStringArray& lines) {
  if (!RequireDocument(ctx)) return;
  Lib_Report::AppendCountersReport(counters, page3, lines);
}
