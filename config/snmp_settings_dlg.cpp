/*
 * Edits the SNMP settings of the active document through one set of values, m_values, which
 * LoadFromConfig fills and SaveToConfig hands to ConfigRules::StoreSnmp. A click on a version or
 * hash radio runs UpdateHashControls, which adjusts the hash and enables the key fields to match.
 * The community's characters are also tested when the focus leaves that field. A refusal from
 * StoreSnmp or from that test goes to Refuse, which shows the reason and puts the focus on the
 * control concerned.
 */
#include "snmp_settings_dlg.h"

#include "customctrls.h"
#include "dalvc_doc.h"
#include "msgbox.h"

namespace {

constexpr int IDC_COMMUNITY = 1941;
constexpr int IDC_FIRST_ALLOWED = 1937;  // 1937 .. 1940
constexpr int IDC_TRAP = 1936;           // never shown
constexpr int IDC_VERSION = 2252;        // v1, v2c, v3
constexpr int IDC_HASH = 2255;           // "Нет", "MD5", "MD5 + DES"
constexpr int IDC_LAST_RADIO = 2257;
constexpr int IDC_MD5_KEY = 2258;
constexpr int IDC_DES_KEY = 2259;
constexpr int IDC_MD5_LABEL = 2260;
constexpr int IDC_DES_LABEL = 2261;
constexpr int IDC_HASH_FRAME = 2262;
constexpr UINT IDS_ERROR = 422;
constexpr UINT IDS_COMMUNITY_CHARACTERS = 1000;
constexpr UINT IDS_MD5_KEY_CODE_PAGE = 60600;
constexpr UINT IDS_DES_KEY_CODE_PAGE = 60601;

}  // namespace

COptionsNetworkSNMP::COptionsNetworkSNMP(CWnd* parent) : C_DLG(IDD, parent) {
  // Ids 2252 to 2257 are consecutive, three version radios and then three hash radios, so one loop
  // gives both groups the same handler.
  for (int id = IDC_VERSION; id <= IDC_LAST_RADIO; ++id) MapCommand(id, [this] { UpdateHashControls(); });
  MapNotify(IDC_COMMUNITY, EN_KILLFOCUS, &COptionsNetworkSNMP::OnKillFocusCommunity);
}

void COptionsNetworkSNMP::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_COMMUNITY, m_values.community);
  // A DDV call judges the control handled by the DDX call just before it, so each pair must stay
  // together. A text that is too long makes UpdateData fail, which SaveToConfig treats as a
  // refusal.
  DDV_MaxChars(pDX, m_values.community, ConfigRules::kCommunityMaxChars);
  for (int k = 0; k < 4; ++k) DDX_IPAddress(pDX, IDC_FIRST_ALLOWED + k, m_values.allowed[k]);
  DDX_IPAddress(pDX, IDC_TRAP, m_values.trapAddress);
  DDX_Radio(pDX, IDC_VERSION, m_values.version);
  DDX_Radio(pDX, IDC_HASH, m_values.hash);
  DDX_Text(pDX, IDC_MD5_KEY, m_values.md5Key);
  DDV_MaxChars(pDX, m_values.md5Key, ConfigRules::kSnmpKeyMaxChars);
  DDX_Text(pDX, IDC_DES_KEY, m_values.desKey);
  DDV_MaxChars(pDX, m_values.desKey, ConfigRules::kSnmpKeyMaxChars);
}

BOOL COptionsNetworkSNMP::OnInitDialog() {
  C_DLG::OnInitDialog();
  // The loaded values must reach the radios before UpdateHashControls, which reads them back from
  // the window.
  LoadFromConfig();
  UpdateHashControls();
  return TRUE;
}

void COptionsNetworkSNMP::LoadFromConfig() {
  CDALVCDoc* doc = GetActiveDoc();
  // Without a document m_values stays as it was and the dialog still opens; if there is still none
  // at OK, it ends as a cancel.
  if (!doc) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return;
  }
  m_values = ConfigRules::LoadSnmp(IoConfig<const BYTE>(doc->m_pConfig[BLOCK_IO]),
                                   AddressConfig<const BYTE>(doc->m_pConfig[BLOCK_ADDRESS]));
  UpdateData(FALSE);
}

void COptionsNetworkSNMP::UpdateHashControls() {
  // Only the two radio groups are read: a community too long for its field
  // is reported when the dialog stores, not on every click of a radio.
  CDataExchange read(this, TRUE);
  DDX_Radio(&read, IDC_VERSION, m_values.version);
  DDX_Radio(&read, IDC_HASH, m_values.hash);
  // The hash can change here, so the enabling is worked out from the result and the hash radios
  // are written back at the end. Without that the screen and m_values could disagree.
  m_values.hash = ConfigRules::SnmpHashAfter(m_values.version, m_values.hash);
  const ConfigRules::SnmpEnabling e = ConfigRules::SnmpEnablingOf(m_values.version, m_values.hash);
  for (int id : {IDC_HASH_FRAME, IDC_HASH, IDC_HASH + 1, IDC_HASH + 2}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(e.hashGroup);
  }
  for (int id : {IDC_MD5_KEY, IDC_MD5_LABEL}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(e.md5Key);
  }
  for (int id : {IDC_DES_KEY, IDC_DES_LABEL}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(e.desKey);
  }
  CDataExchange show(this, FALSE);
  DDX_Radio(&show, IDC_HASH, m_values.hash);
}

void COptionsNetworkSNMP::OnKillFocusCommunity() {
  // Set while Refuse shows its box and moves the focus, so that those focus changes do not bring
  // up a second message.
  if (m_checkingCommunity) return;
  // Checked when the focus moves on inside this dialog; OK checks by itself,
  // and a box or another window taking the focus is no reason to complain.
  CWnd* next = CWnd::GetFocus();
  if (!next || next->GetParent() != this || next->GetDlgCtrlID() == IDOK) return;
  CString community;
  // Read from the control, because m_values.community does not follow the typing; it takes the
  // text only in a full UpdateData(TRUE).
  GetDlgItemText(IDC_COMMUNITY, community);
  if (ConfigRules::IsCommunityText(community)) return;
  Refuse(ConfigRules::SnmpRefusal::CommunityCharacters);
}

void COptionsNetworkSNMP::Refuse(ConfigRules::SnmpRefusal refusal) {
  using R = ConfigRules::SnmpRefusal;
  int control = IDC_COMMUNITY;
  CString text;
  UINT icon = MB_ICONERROR;
  switch (refusal) {
    case R::None:
      return;
    case R::CommunityCharacters:
      text.LoadString(IDS_COMMUNITY_CHARACTERS);
      break;
    case R::Md5KeyCodePage:
      control = IDC_MD5_KEY;
      text.LoadString(IDS_MD5_KEY_CODE_PAGE);
      break;
    case R::DesKeyCodePage:
      control = IDC_DES_KEY;
      text.LoadString(IDS_DES_KEY_CODE_PAGE);
      break;
    case R::CommunityTooLong:
    case R::Md5KeyTooLong:
    case R::DesKeyTooLong:
      // Longer texts than the edits take: the framework's own length message.
      control = refusal == R::CommunityTooLong ? IDC_COMMUNITY : refusal == R::Md5KeyTooLong ? IDC_MD5_KEY : IDC_DES_KEY;
      text.FormatMessage(IDS_FW_MAX_CHARS, refusal == R::CommunityTooLong ? ConfigRules::kCommunityMaxChars
                                                                         : ConfigRules::kSnmpKeyMaxChars);
      icon = MB_ICONEXCLAMATION;
      break;
  }
  // The flag has to cover GotoDlgCtrl as well as the box: going from the community field to a key
  // field is a focus change inside this dialog, which OnKillFocusCommunity would otherwise check.
  m_checkingCommunity = true;
  AfxMessageBox(text, MB_OK | icon);
  if (CWnd* w = GetDlgItem(control)) GotoDlgCtrl(w);
  m_checkingCommunity = false;
}

COptionsNetworkSNMP::Store COptionsNetworkSNMP::SaveToConfig() {
  CDALVCDoc* doc = GetActiveDoc();
  if (!doc) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return Store::NoDocument;
  }
  // Brings the controls into m_values before StoreSnmp reads them. A failed exchange reports
  // itself, so Refuse is not called here.
  if (!UpdateData(TRUE)) return Store::Refused;
  const ConfigRules::SnmpRefusal refusal = ConfigRules::StoreSnmp(
      IoConfig<>(doc->m_pConfig[BLOCK_IO]), AddressConfig<>(doc->m_pConfig[BLOCK_ADDRESS]), m_values);
  if (refusal != ConfigRules::SnmpRefusal::None) {
    Refuse(refusal);
    return Store::Refused;
  }
  // Reached only once StoreSnmp has accepted the values, so a refused attempt neither marks the
  // document nor rebuilds the report.
  doc->SetModifiedFlag(TRUE);
  doc->BuildReport(REPORT_CONFIGURATION);
  return Store::Saved;
}

void COptionsNetworkSNMP::OnOK() {
  switch (SaveToConfig()) {
    case Store::Saved:
      C_DLG::OnOK();
      break;
    case Store::NoDocument:
      C_DLG::OnCancel();
      break;
    // Calling neither base method is what keeps the dialog open, with the typed texts still there
    // to correct.
    case Store::Refused:
      break;
  }
}
