// CDALVCDoc::BuildReport: hands the device image with its read times and the
// main window's state to the report dispatch and shows what it built.
#include "build_report.h"
#include "dalvc_doc.h"
#include "report_frame.h"
#include "winapp.h"

namespace {

// What the generators read besides their buffers: the active document's
// origin bytes, journal counts and name blocks, the read times of `doc` (the
// document whose report it is), the main window and its interface language.
Lib_Report::ReportContext MakeReportContext(const CDALVCDoc& doc) {
  Lib_Report::ReportContext ctx;
  CDALVCDoc* active = GetActiveDoc();
  ctx.hasDocument = active != nullptr;
  if (active) {
    for (int i = 0; i < Lib_Report::ORIGIN_COUNT; ++i) ctx.origin[i] = active->m_origin[i];
    ctx.operationalCount = active->m_operationalProgress.count.load();
    ctx.commandCount = active->m_commandProgress.count.load();
    ctx.technologicalCount = active->m_technologicalProgress.count.load();
    ctx.accessCount = active->m_accessProgress.count.load();
    for (int k = 0; k < Lib_Report::REPORT_NAME_BLOCKS; ++k) {
      ctx.nameBlocks[k] = active->m_pConfig[BLOCK_FIRST_NAME + k];
    }
  }
  ctx.operationalReadTime = doc.m_operationalReadTime;
  ctx.commandReadTime = doc.m_commandReadTime;
  ctx.technologicalReadTime = doc.m_technologicalReadTime;
  ctx.accessReadTime = doc.m_accessReadTime;
  ctx.configReadTime = doc.m_configReadTime;
  ctx.configReadTimeValid = doc.m_configReadTimeValid != FALSE;
  ctx.hasMainWindow = AfxGetMainWnd() != nullptr;
  ctx.language = Lib_Report::InterfaceLanguage();
  return ctx;
}

}  // namespace

void CDALVCDoc::BuildReport(int kind) {
  Lib_Report::ReportInputs in;
  in.context = MakeReportContext(*this);
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) in.config[i] = m_pConfig[i];
  in.statusPage0 = m_statusPage0;
  in.statusPage1 = m_statusPage1;
  in.operationalJournal = m_pOperationalJournal;
  in.commandJournal = m_pCommandJournal;
  in.technologicalJournal = m_pTechnologicalJournal;
  in.accessArchive = m_pAccessArchive;
  in.commandCounters = m_commandCounters;
  in.counterPage3 = m_counterPage3;

  Lib_Report::ReportOutput out;
  out.displayMode = m_displayMode;
  Lib_Report::BuildReport(kind, in, out);
  m_reportText = out.reportText;
  if (kind == REPORT_SUMMARY) m_summaryLines = std::move(out.summaryLines);
  m_displayMode = out.displayMode;
  UpdateAllViews(nullptr);
}
