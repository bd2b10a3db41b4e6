/*
 * Assigns the working groups to the two line interfaces through check boxes. m_form holds the
 * state as bit masks, one bit per direction and group, and m_checks mirrors it box by box. A click
 * travels from the controls through m_checks into m_form, is worked out by
 * ConfigRules::ClickLineAssignment, and comes back the same way before the enabling is refreshed.
 * The reserve boxes are display only and are not read back into the form.
 */
#include "line_interfaces_dlg.h"

namespace {

constexpr int IDC_FIRST_BOX = 1829;
constexpr int IDC_LAST_WORKING_BOX = 1840;
constexpr int IDC_LI1_HEADING = 1853;
constexpr int IDC_LI2_HEADING = 1854;

// Box of group bit i (0 .. 5) on line interface `line` (1, 2), working or reserve:
// TPE1 rows 1829-1834, TPE2 rows 1835-1840, TPE1* 1841-1846, TPE2* 1847-1852.
constexpr int BoxId(bool reserve, int line, int i) {
  const int direction = i / GROUP_COUNT, group = i % GROUP_COUNT;
  return IDC_FIRST_BOX + (reserve ? 12 : 0) + 6 * direction + (line == 2 ? GROUP_COUNT : 0) + group;
}

constexpr BYTE Bit(int i) { return static_cast<BYTE>(1u << i); }

}  // namespace

CConfigZEB11::CConfigZEB11(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommandRange(IDC_FIRST_BOX, IDC_LAST_WORKING_BOX, &CConfigZEB11::OnGroupLineClicked);
}

void CConfigZEB11::SetConfig(ChannelConfig<> channel, ModuleConfig<> module, IoConfig<> io) {
  m_channel = channel;
  m_module = module;
  m_io = io;
}

void CConfigZEB11::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  for (int k = 0; k < 24; ++k) DDX_Check(pDX, IDC_FIRST_BOX + k, m_checks[k]);
}

void CConfigZEB11::FormToChecks() {
  for (int i = 0; i < GROUP_INDEX_COUNT; ++i) {
    const BYTE b = Bit(i);
    m_checks[BoxId(false, 1, i) - IDC_FIRST_BOX] = (m_form.working1 & b) != 0;
    m_checks[BoxId(false, 2, i) - IDC_FIRST_BOX] = (m_form.working2 & b) != 0;
    m_checks[BoxId(true, 1, i) - IDC_FIRST_BOX] = (m_form.reserve1 & b) != 0;
    m_checks[BoxId(true, 2, i) - IDC_FIRST_BOX] = (m_form.reserve2 & b) != 0;
  }
}

void CConfigZEB11::ChecksToForm() {
  // The working masks are rebuilt from zero so that cleared boxes drop their bits; the other
  // members of the form stay as they are.
  m_form.working1 = m_form.working2 = 0;
  for (int i = 0; i < GROUP_INDEX_COUNT; ++i) {
    if (m_checks[BoxId(false, 1, i) - IDC_FIRST_BOX]) m_form.working1 |= Bit(i);
    if (m_checks[BoxId(false, 2, i) - IDC_FIRST_BOX]) m_form.working2 |= Bit(i);
  }
}

void CConfigZEB11::ApplyEnabling() {
  if (CWnd* w = GetDlgItem(IDC_LI1_HEADING)) w->EnableWindow(m_form.li1On);
  if (CWnd* w = GetDlgItem(IDC_LI2_HEADING)) w->EnableWindow(m_form.li2On);
  for (int i = 0; i < GROUP_INDEX_COUNT; ++i) {
    if (CWnd* w = GetDlgItem(BoxId(false, 1, i))) w->EnableWindow((m_form.enabled1 & Bit(i)) != 0);
    if (CWnd* w = GetDlgItem(BoxId(false, 2, i))) w->EnableWindow((m_form.enabled2 & Bit(i)) != 0);
    for (int line : {1, 2}) {
      if (CWnd* w = GetDlgItem(BoxId(true, line, i))) w->EnableWindow(FALSE);
    }
  }
}

BOOL CConfigZEB11::OnInitDialog() {
  C_DLG::OnInitDialog();
  m_form = ConfigRules::LoadLineAssignment(m_channel, m_io);
  FormToChecks();
  UpdateData(FALSE);
  ApplyEnabling();
  return TRUE;
}

void CConfigZEB11::OnGroupLineClicked(UINT id) {
  // Unless both interfaces are on, a click leaves the other boxes alone, and OnOK takes the
  // clicked box as it stands.
  if (!m_form.li1On || !m_form.li2On) return;
  UpdateData(TRUE);
  ChecksToForm();
  const int k = static_cast<int>(id) - IDC_FIRST_BOX;
  const int line = k % 6 < GROUP_COUNT ? 1 : 2;
  const int i = (k / 6) * GROUP_COUNT + k % GROUP_COUNT;
  ConfigRules::ClickLineAssignment(m_form, line, Bit(i), m_checks[k] != 0);
  FormToChecks();
  UpdateData(FALSE);
  ApplyEnabling();
}

void CConfigZEB11::OnOK() {
  if (!UpdateData(TRUE)) return;
  // The boxes are converted once more because a click that returned early has not reached m_form.
  ChecksToForm();
  ConfigRules::StoreLineAssignment(m_io, m_form);
  C_DLG::OnOK();
}
