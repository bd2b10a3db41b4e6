// The report dispatch behind CDALVCDoc::BuildReport: builds the report text of
// one report kind in its frame (or the summary lines) and tells which display
// mode the views take. The document fills ReportInputs from its own buffers,
// the application object and the main window, calls BuildReport, stores the
// output and updates its views.
#pragma once
#include "cstring.h"
#include "generate_display_text.h"
#include "report_context.h"
#include "wintypes.h"

struct EventRecord;
struct AccessRecord;

namespace Lib_Report {

struct ReportInputs {
  ReportContext context;
  ReportConfigBlocks config{};                    // R0 .. R10, 228 bytes each
  const BYTE* statusPage0 = nullptr;              // 228 bytes
  const BYTE* statusPage1 = nullptr;              // 228 bytes
  const EventRecord* operationalJournal = nullptr;    // JOURNAL_CAPACITY records each
  const EventRecord* commandJournal = nullptr;
  const EventRecord* technologicalJournal = nullptr;
  const AccessRecord* accessArchive = nullptr;
  const BYTE* commandCounters = nullptr;          // COMMAND_COUNTERS_SIZE bytes
  const BYTE* counterPage3 = nullptr;             // COUNTER_PAGE3_SIZE bytes
};

// The document's fields a report rebuilds.
struct ReportOutput {
  CString reportText;         // CDALVCDoc::m_reportText
  CStringArray summaryLines;  // CDALVCDoc::m_summaryLines
  int displayMode = DISPLAY_SPLASH;  // CDALVCDoc::m_displayMode
};

// The heading string and the display mode of a report kind; false for a kind
// that has none (the summary, unknown kinds).
bool HeadingOf(int kind, UINT& headingId);
bool DisplayModeOf(int kind, int& displayMode);

// Empties out.reportText, then: for a framed kind builds the header, heading
// and lines into it and sets the kind's display mode; for REPORT_SUMMARY
// refills out.summaryLines (titles and summary rows) and sets DISPLAY_SUMMARY;
// for any other kind leaves the text empty and the display mode as it was.
// Other kinds leave out.summaryLines untouched.
void BuildReport(int kind, const ReportInputs& in, ReportOutput& out);

}  // namespace Lib_Report
