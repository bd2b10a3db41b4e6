/*
 * Edits two SNTP addresses and a time zone held in the time block, while the module block only
 * decides whether the addresses can be changed. SetConfig supplies both blocks before the dialog
 * opens; OnInitDialog fills the controls from them and OnOK writes back.
 */
#include "time_server_dlg.h"

#include "customctrls.h"
#include "direction_rules.h"

namespace {
constexpr int IDC_PRIMARY = 2264;
constexpr int IDC_RESERVE = 2265;
constexpr int IDC_TIME_ZONE = 1835;
}  // namespace

CConfigZEB13::CConfigZEB13(CWnd* parent) : CDialogEx(IDD, parent) {}

void CConfigZEB13::SetConfig(ModuleConfig<const BYTE> module, TimeConfig<> time) {
  m_module = module;
  m_time = time;
}

void CConfigZEB13::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_IPAddress(pDX, IDC_PRIMARY, m_primary);
  DDX_IPAddress(pDX, IDC_RESERVE, m_reserve);
  DDX_Control(pDX, IDC_TIME_ZONE, m_timeZone);
}

BOOL CConfigZEB13::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_timeZone.ResetContent();
  // The items have to exist before SetCurSel below can select one.
  for (int i = 0; i < ConfigRules::kTimeZoneItems; ++i) m_timeZone.AddString(ConfigRules::TimeZoneText(i));
  m_primary = m_time.SntpPrimary();
  m_reserve = m_time.SntpReserve();
  m_timeZone.SetCurSel(ConfigRules::TimeZoneItem(m_time.TimeZone()));
  UpdateData(FALSE);
  const BOOL servers = ConfigRules::TimeServersEditable(m_module);
  for (int id : {IDC_PRIMARY, IDC_RESERVE}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(servers);
  }
  return TRUE;
}

void CConfigZEB13::OnOK() {
  // An address with a number left blank keeps the dialog open, naming it.
  if (!UpdateData(TRUE)) return;
  m_time.SetSntpPrimary(m_primary);
  m_time.SetSntpReserve(m_reserve);
  // GetCurSel gives -1 when nothing is selected, so the stored zone is passed along with it.
  m_time.SetTimeZone(ConfigRules::TimeZoneToStore(m_timeZone.GetCurSel(), m_time.TimeZone()));
  CDialogEx::OnOK();
}
