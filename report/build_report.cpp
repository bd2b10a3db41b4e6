/*
 * Builds one report by kind, driven by the kKinds table, which ties each kind to its heading and
 * display mode. BuildReport looks the kind up, replaces absent blocks with zeros, lets the
 * generator produce the lines and then frames them with header and heading. The summary takes a
 * separate path and delivers lines instead of framed text. HeadingOf and DisplayModeOf answer from
 * the same table, so they agree with what BuildReport uses.
 */
#include "build_report.h"

#include "report_frame.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Lib_Report {

namespace {

struct KindInfo {
  int kind;
  UINT heading;  // 0: own titles (summary)
  int displayMode;
};

constexpr KindInfo kKinds[] = {
    {REPORT_CONFIGURATION, Ids::kHeadingConfiguration, DISPLAY_CONFIGURATION},
    {REPORT_STATUS, Ids::kHeadingStatus, DISPLAY_STATUS},
    {REPORT_SUMMARY, 0, DISPLAY_SUMMARY},
    {REPORT_ACCESS_ARCHIVE, Ids::kHeadingAccessArchive, DISPLAY_ACCESS_ARCHIVE},
    {REPORT_OPERATIONAL_EVENTS, Ids::kHeadingOperational, DISPLAY_OPERATIONAL_EVENTS},
    {REPORT_COMMAND_EVENTS, Ids::kHeadingCommand, DISPLAY_COMMAND_EVENTS},
    {REPORT_TECHNOLOGICAL_EVENTS, Ids::kHeadingTechnological, DISPLAY_TECHNOLOGICAL_EVENTS},
    {REPORT_COUNTERS, Ids::kHeadingCounters, DISPLAY_COUNTERS},
};

const KindInfo* Find(int kind) {
  for (const KindInfo& k : kKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

// A snapshot of a page the counters report takes by value (zeros when absent).
template <std::size_t N>
std::array<BYTE, N> Snapshot(const BYTE* bytes) {
  // The array starts zeroed, so a null source yields a full page of zeros. A non-null source must
  // hold at least N bytes.
  std::array<BYTE, N> copy{};
  if (bytes) std::memcpy(copy.data(), bytes, N);
  return copy;
}

// Stands in for a buffer the caller did not give, so no generator reads through null.
constexpr std::array<BYTE, 512> kZeros{};
// One zero buffer serves every pointer passed through OrZeros, so it must be at least as long as
// the largest block read through it.
static_assert(kZeros.size() >= STATUS_PAGE_SIZE && kZeros.size() >= COMMAND_COUNTERS_SIZE);

const BYTE* OrZeros(const BYTE* p) { return p ? p : kZeros.data(); }

}  // namespace

bool HeadingOf(int kind, UINT& headingId) {
  const KindInfo* k = Find(kind);
  // A zero heading marks a kind that brings its own titles. The call then fails like an unknown
  // kind and leaves headingId unchanged.
  if (!k || k->heading == 0) return false;
  headingId = k->heading;
  return true;
}

bool DisplayModeOf(int kind, int& displayMode) {
  const KindInfo* k = Find(kind);
  if (!k) return false;
  displayMode = k->displayMode;
  return true;
}

void BuildReport(int kind, const ReportInputs& in, ReportOutput& out) {
  out.reportText.Empty();
  const KindInfo* info = Find(kind);
  if (!info) return;

  CGenerateDisplayText generator;
  const ReportContext& ctx = in.context;
  // This copies the array of pointers, not the blocks, so null entries can be replaced without
  // altering the caller's inputs.
  ReportConfigBlocks config = in.config;
  for (const BYTE*& block : config) block = OrZeros(block);
  const BYTE* page0 = OrZeros(in.statusPage0);
  const BYTE* page1 = OrZeros(in.statusPage1);

  // The summary must leave before the framing below, since its table entry has no heading id. Old
  // summary lines are removed first because the titles and rows are then written into the same
  // array.
  if (kind == REPORT_SUMMARY) {
    out.summaryLines.RemoveAll();
    SummaryTitles(ctx, out.summaryLines);
    generator.GenerateSummary(ctx, config, page0, page1, out.summaryLines);
    out.displayMode = info->displayMode;
    return;
  }

  const CString header = generator.GenerateHeader(ctx);
  CStringArray lines;
  // The journals and the archive are passed on as given, null included, while the counter pages go
  // through Snapshot because GenerateCounters takes arrays. A kind added to kKinds also needs a
  // case here, or its report is framed with no lines.
  switch (kind) {
    case REPORT_CONFIGURATION: generator.GenerateConfiguration(ctx, config, lines); break;
    case REPORT_STATUS: generator.GenerateStatus(ctx, page0, page1, lines); break;
    case REPORT_ACCESS_ARCHIVE: generator.GenerateAccessLog(ctx, in.accessArchive, lines); break;
    case REPORT_OPERATIONAL_EVENTS: generator.GenerateOperationalEvents(ctx, in.operationalJournal, lines); break;
    case REPORT_COMMAND_EVENTS: generator.GenerateCommandEvents(ctx, in.commandJournal, lines); break;
    case REPORT_TECHNOLOGICAL_EVENTS:
      generator.GenerateTechnologicalEvents(ctx, in.technologicalJournal, lines);
      break;
    case REPORT_COUNTERS:
      generator.GenerateCounters(ctx, Snapshot<COMMAND_COUNTERS_SIZE>(in.commandCounters),
                                 Snapshot<COUNTER_PAGE3_SIZE>(in.counterPage3), lines);
      break;
    default: break;
  }
  out.reportText = FrameReport(header, info->heading, lines);
  out.displayMode = info->displayMode;
}

}  // namespace Lib_Report
