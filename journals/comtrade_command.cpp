/*
 * Bridges document and file export: the dialog collects the choices, and its Options() drive
 * ExportFileSets over the operational journal.
 */
#include "comtrade_command.h"

#include "comtrade_save.h"
#include "comtrade_strings.h"
#include "config_blocks.h"
#include "dalvc_doc.h"

using namespace Lib_Comtrade;

// Members are set before DoModal because OnInitDialog copies them into the controls.
int ExportComtrade(CDALVCDoc& doc) {
  const CString station = ModuleConfig<const BYTE>(doc.m_pConfig[BLOCK_MODULE]).Substation();
  CComtradeSave dlg(nullptr);
  dlg.m_stationName = station;
  dlg.m_description = CString::Loaded(IDS_DESCRIPTION) + station;
  dlg.ProposeName();
  dlg.m_exportAll = 1;
  dlg.m_exportSystem = 0;
  dlg.m_exportCommand = 0;
  if (dlg.DoModal() != IDOK) return 0;

  // The count is loaded once, after the dialog closes.
  const JournalView journal(doc.m_pOperationalJournal, doc.m_operationalProgress.count.load());
  CComtradeFolder folder;
  return ExportFileSets(journal, dlg.Options(), folder, ShowComtradeBox, ComtradeToday, AskComtradeQuestion);
}
