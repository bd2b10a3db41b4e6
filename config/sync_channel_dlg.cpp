/*
 * Shows the synchronisation channel held in the module block as one radio choice, greys the radios
 * and frames the rule excludes, and writes the choice back on OK. SetConfig has to run before the
 * dialog opens, because OnInitDialog reads both the module block and the rule built there.
 */
#include "sync_channel_dlg.h"

namespace {

// DDX_Radio numbers the radios by their order in the dialog's group starting here, so that order
// has to match kChannelIds.
constexpr int IDC_FIRST_CHANNEL = 1811;
// The radios in channel order and the frames TPE1, TPE2, TPE1*, TPE2*.
constexpr int kChannelIds[ConfigRules::kSyncChannelCount] = {1811, 1824, 1825, 1827, 1828, 1829,
                                                             1830, 1831, 1832, 1833, 1834, 1835};
constexpr int kFrameIds[4] = {1804, 1826, 1643, 1644};

}  // namespace

CConfigZEB10::CConfigZEB10(CWnd* parent) : C_DLG(IDD, parent) {}

void CConfigZEB10::SetConfig(ChannelConfig<> channel, ModuleConfig<> module, int tpe1Present, int tpe2Present,
                             int reserve1to8, int reserve9to16, int reserve17to24) {
  m_channel = channel;
  m_module = module;
  m_rule.tpe1Present = tpe1Present != 0;
  m_rule.tpe2Present = tpe2Present != 0;
  m_rule.reserve = {reserve1to8 != 0, reserve9to16 != 0, reserve17to24 != 0};
}

void CConfigZEB10::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_FIRST_CHANNEL, m_choice);
  // The lower bound is -1 so that a dialog with no radio selected still passes.
  DDV_MinMaxInt(pDX, m_choice, -1, ConfigRules::kSyncChannelCount - 1);
}

BOOL CConfigZEB10::OnInitDialog() {
  C_DLG::OnInitDialog();
  m_choice = ConfigRules::LoadSyncChoice(m_module.SyncChannel(), m_rule);
  UpdateData(FALSE);
  for (int i = 0; i < ConfigRules::kSyncChannelCount; ++i) {
    if (CWnd* w = GetDlgItem(kChannelIds[i])) w->EnableWindow(m_rule.ChannelEnabled(i));
  }
  for (int f = 0; f < 4; ++f) {
    if (CWnd* w = GetDlgItem(kFrameIds[f])) w->EnableWindow(m_rule.FrameEnabled(f));
  }
  return TRUE;
}

void CConfigZEB10::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_module.SetSyncChannel(ConfigRules::StoreSyncChoice(m_choice));
  C_DLG::OnOK();
}
