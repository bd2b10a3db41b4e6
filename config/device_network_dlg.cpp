/*
 * Shows and edits the device's network settings directly in the I/O block of the active document.
 * LoadDeviceNetwork fills m_values from the block and UpdateData moves them to the controls;
 * SaveToConfig goes the opposite way, then marks the document modified and rebuilds the report.
 * The document is looked up anew for each load and store, so no pointer to it is kept. The RS485
 * combo is handled by hand beside the data exchange.
 */
#include "device_network_dlg.h"

#include "customctrls.h"
#include "dalvc_doc.h"
#include "msgbox.h"
#include "snmp_settings_dlg.h"

namespace {

constexpr int IDC_IP_ADDRESS = 1913;
constexpr int IDC_SUBNET_MASK = 1914;
constexpr int IDC_GATEWAY = 1915;
constexpr int IDC_FIRST_TIMER = 1923;  // T0 .. T3
constexpr int IDC_K = 1927;
constexpr int IDC_W = 1928;
constexpr int IDC_MAC = 1930;
constexpr int IDC_SNMP = 1931;
constexpr int IDC_RS485 = 1835;
constexpr int IDC_ASDU = 1998;
constexpr UINT IDS_ERROR = 422;

}  // namespace

COptionsNetwork::COptionsNetwork(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommand(IDC_SNMP, &COptionsNetwork::OnBnClickedSnmp);
}

COptionsNetwork::~COptionsNetwork() = default;

void COptionsNetwork::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  for (int i = 0; i < ConfigRules::kIec104TimerCount; ++i) {
    DDX_Text(pDX, IDC_FIRST_TIMER + i, m_values.timerSeconds[i]);
    DDV_MinMaxUInt(pDX, m_values.timerSeconds[i], 0, ConfigRules::kTimerSecondsMax);
  }
  DDX_Text(pDX, IDC_K, m_values.k);
  DDX_Text(pDX, IDC_W, m_values.w);
  DDX_IPAddress(pDX, IDC_IP_ADDRESS, m_values.ipAddress);
  DDX_IPAddress(pDX, IDC_GATEWAY, m_values.gateway);
  DDX_IPAddress(pDX, IDC_SUBNET_MASK, m_values.subnetMask);
  DDX_Text(pDX, IDC_MAC, m_values.mac);
  // Only attaches the combo to m_rs485, during the first exchange; its selection is not
  // transferred here. LoadFromConfig and SaveToConfig copy it to and from rs485Item themselves.
  DDX_Control(pDX, IDC_RS485, m_rs485);
  DDX_Text(pDX, IDC_ASDU, m_values.asdu);
}

BOOL COptionsNetwork::OnInitDialog() {
  // The base call runs the first data exchange, which attaches m_rs485; the combo cannot be filled
  // before it.
  C_DLG::OnInitDialog();
  m_rs485.ResetContent();
  for (int i = 0; i < ConfigRules::kRs485Items; ++i) m_rs485.AddString(ConfigRules::Rs485ItemText(i));
  m_rs485.SetCurSel(0);
  LoadFromConfig();
  return TRUE;
}

void COptionsNetwork::LoadFromConfig() {
  CDALVCDoc* doc = GetActiveDoc();
  if (!doc) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return;
  }
  m_values = ConfigRules::LoadDeviceNetwork(IoConfig<const BYTE>(doc->m_pConfig[BLOCK_IO]));
  UpdateData(FALSE);
  m_rs485.SetCurSel(m_values.rs485Item);
}

bool COptionsNetwork::SaveToConfig() {
  CDALVCDoc* doc = GetActiveDoc();
  if (!doc) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return false;
  }
  // Reads and checks the fields before anything reaches the block, so a rejected timer leaves the
  // document unchanged.
  if (!UpdateData(TRUE)) return false;
  m_values.rs485Item = m_rs485.GetCurSel();
  ConfigRules::StoreDeviceNetwork(IoConfig<>(doc->m_pConfig[BLOCK_IO]), m_values);
  doc->SetModifiedFlag(TRUE);
  doc->BuildReport(REPORT_CONFIGURATION);
  return true;
}

void COptionsNetwork::OnOK() {
  // A failed store skips the base call, which keeps the dialog open with the typed values.
  if (SaveToConfig()) C_DLG::OnOK();
}

void COptionsNetwork::OnBnClickedSnmp() {
  // What is shown here is in the document before the SNMP settings open, and
  // stays there whatever becomes of this dialog.
  if (!SaveToConfig()) return;
  COptionsNetworkSNMP dlg(this);
  if (dlg.DoModal() == IDOK) LoadFromConfig();
}
