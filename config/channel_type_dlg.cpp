/*
 * Edits the receive and transmit bits of two directions through twelve check boxes. SetConfig has
 * to come before the dialog opens, as both block views start on null pointers. One rule, derived
 * from both blocks, governs the loaded ticks and the enabled controls. Ticks pass through m_checks
 * between the controls and the packed bytes, and the channel block is written only on OK.
 */
#include "channel_type_dlg.h"

namespace {

constexpr int IDC_FRAME_TPE1 = 1793;    // 1794 TPE2
constexpr int IDC_FRAME_GROUP = 1795;   // + direction + 2 x group
constexpr int IDC_FIRST_BOX = 1801;     // + 6 x direction + 2 x group (+1 for Tx)
constexpr int IDC_SELECT_ALL = 1819;
constexpr int kBoxesPerDirection = 2 * GROUP_COUNT;

// Box k (0 .. 11) is bit k % 6 of direction k / 6's channel-type byte.
constexpr int BoxId(int direction, int group, int tx) {
  // Direction 1, group 2, Tx gives 1801 + 6 + 4 + 1 = 1812, the last box.
  return IDC_FIRST_BOX + kBoxesPerDirection * direction + 2 * group + tx;
}

}  // namespace

CConfigZEB9::CConfigZEB9(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommand(IDC_SELECT_ALL, &CConfigZEB9::OnBnClickedSelectAll);
}

void CConfigZEB9::SetConfig(ChannelConfig<> channel, IoConfig<const BYTE> io) {
  m_channel = channel;
  m_io = io;
}

void CConfigZEB9::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  for (int k = 0; k < 12; ++k) DDX_Check(pDX, IDC_FIRST_BOX + k, m_checks[k]);
}

ConfigRules::ChannelTypeBoxes CConfigZEB9::Boxes() const {
  ConfigRules::ChannelTypeBoxes boxes{};
  for (int k = 0; k < 12; ++k) {
    // Box 8 sets bit 2 (0x04) in the byte of direction 1.
    if (m_checks[k]) boxes[k / kBoxesPerDirection] |= static_cast<BYTE>(1u << (k % kBoxesPerDirection));
  }
  return boxes;
}

void CConfigZEB9::SetBoxes(const ConfigRules::ChannelTypeBoxes& boxes) {
  for (int k = 0; k < 12; ++k) m_checks[k] = (boxes[k / kBoxesPerDirection] >> (k % kBoxesPerDirection)) & 1;
}

BOOL CConfigZEB9::OnInitDialog() {
  C_DLG::OnInitDialog();
  m_rule = ConfigRules::ChannelTypeRuleOf(m_channel, m_io);
  SetBoxes(ConfigRules::LoadChannelTypes(m_channel, m_rule));
  // SetBoxes changes only m_checks; this brings the ticks to the controls.
  UpdateData(FALSE);
  ApplyEnabling();
  return TRUE;
}

void CConfigZEB9::ApplyEnabling() {
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    if (CWnd* w = GetDlgItem(IDC_FRAME_TPE1 + d)) w->EnableWindow(m_rule.DirectionPresent(d));
    for (int g = 0; g < GROUP_COUNT; ++g) {
      const BOOL editable = m_rule.GroupEditable(d, g);
      // Frame ids interleave the directions: direction 1, group 2 is 1800, just below the first
      // box.
      for (int id : {IDC_FRAME_GROUP + d + 2 * g, BoxId(d, g, 0), BoxId(d, g, 1)}) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(editable);
      }
    }
  }
  if (CWnd* w = GetDlgItem(IDC_SELECT_ALL)) w->EnableWindow(m_rule.SelectAllEnabled());
}

void CConfigZEB9::OnBnClickedSelectAll() {
  m_rule = ConfigRules::ChannelTypeRuleOf(m_channel, m_io);
  UpdateData(TRUE);
  // Replaces all twelve ticks; the block stays unchanged until OK.
  SetBoxes(ConfigRules::SelectAllChannelTypes(m_rule));
  UpdateData(FALSE);
}

void CConfigZEB9::OnOK() {
  // A failed exchange keeps the dialog open and the block unwritten.
  if (!UpdateData(TRUE)) return;
  ConfigRules::StoreChannelTypes(m_channel, Boxes());
  C_DLG::OnOK();
}
