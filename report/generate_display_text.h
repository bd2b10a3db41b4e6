// CGenerateDisplayText: the report generator the document builds on its stack
// for one report. One operation per report kind; each appends the lines of its
// report to the array it is given and changes nothing else.
//
// The operations take the report context (report_context.h) first: what the
// active document, the application object and the main window hold. An
// operation that needs the active document and finds none (ctx.hasDocument
// false; for the status report also ctx.hasMainWindow false) shows message box
// 422 "Ошибка" (information icon, caption "HMIZEB", no owner) and appends
// nothing. The summary and the configuration report never show it.
#pragma once
#include "cstring.h"
#include "report_context.h"
#include "wnd.h"
#include "wintypes.h"

#include <array>

struct EventRecord;
struct AccessRecord;

// The eleven configuration blocks R0 .. R10 (228 bytes each), in block order.
using ReportConfigBlocks = std::array<const BYTE*, Lib_Report::REPORT_CONFIG_BLOCKS>;

class CGenerateDisplayText : public CWnd {
 public:
  CGenerateDisplayText() = default;
  ~CGenerateDisplayText() override;

  // The header text (see Lib_Report::GenerateHeader).
  CString GenerateHeader(const Lib_Report::ReportContext& ctx);
  // The configuration report (its sections come from configuration_report.h).
  void GenerateConfiguration(const Lib_Report::ReportContext& ctx, const ReportConfigBlocks& config,
                             CStringArray& lines);
  // Status pages 0 and 1, 228 bytes each.
  void GenerateStatus(const Lib_Report::ReportContext& ctx, const BYTE* page0, const BYTE* page1,
                      CStringArray& lines);
  // Appends after the lines already in `lines` (the three title lines).
  void GenerateSummary(const Lib_Report::ReportContext& ctx, const ReportConfigBlocks& config, const BYTE* page0,
                       const BYTE* page1, CStringArray& lines);
  // Tables of JOURNAL_CAPACITY records; the counts come from the context.
  void GenerateOperationalEvents(const Lib_Report::ReportContext& ctx, const EventRecord* journal,
                                 CStringArray& lines);
  void GenerateCommandEvents(const Lib_Report::ReportContext& ctx, const EventRecord* journal, CStringArray& lines);
  void GenerateTechnologicalEvents(const Lib_Report::ReportContext& ctx, const EventRecord* journal,
                                   CStringArray& lines);
  void GenerateAccessLog(const Lib_Report::ReportContext& ctx, const AccessRecord* archive, CStringArray& lines);
  // Snapshots of the counter pages: 448 bytes (pages 1 and 2) and 220 bytes (page 3).
  void GenerateCounters(const Lib_Report::ReportContext& ctx, std::array<BYTE, COMMAND_COUNTERS_SIZE> counters,
                        std::array<BYTE, COUNTER_PAGE3_SIZE> page3, CStringArray& lines);

 private:
  // Box 422 when there is no active document; true when the report may go on.
  bool RequireDocument(const Lib_Report::ReportContext& ctx, bool needsMainWindow = false);
};
