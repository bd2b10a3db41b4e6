/*
 * Each click on a mode radio pulls the group into m_mode and reapplies the rule for the two
 * offline buttons. Those buttons set a request flag in the application object and close with IDOK,
 * so the flag, not the result, tells them apart.
 */
#include "start_new.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"

namespace {
constexpr int IDC_MODE_OFFLINE = 2003;
constexpr int IDC_MODE_USB = 2011;
constexpr int IDC_MODE_NET = 2012;
constexpr int IDC_MODE_COM = 1047;
constexpr int IDC_CREATE_CONFIG = 32771;
constexpr int IDC_OPEN_FILE = 32772;
}  // namespace

CStartNew::CStartNew(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommand(IDC_MODE_OFFLINE, [this] { OnModeChanged(IDC_MODE_OFFLINE); });
  MapCommand(IDC_MODE_USB, [this] { OnModeChanged(IDC_MODE_USB); });
  MapCommand(IDC_MODE_NET, [this] { OnModeChanged(IDC_MODE_NET); });
  MapCommand(IDC_MODE_COM, [this] { OnModeChanged(IDC_MODE_COM); });
  MapCommand(IDC_CREATE_CONFIG, &CStartNew::OnBnClickedCreateConfig);
  MapCommand(IDC_OPEN_FILE, &CStartNew::OnBnClickedOpenFile);
}

void CStartNew::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  // Stores the button's position in its group, not its control id, so reordering the radios in the
  // template changes what m_mode means.
  DDX_Radio(pDX, IDC_MODE_OFFLINE, m_mode);
}

BOOL CStartNew::OnInitDialog() {
  C_DLG::OnInitDialog();
  ApplyOfflineButtonRule();
  return TRUE;
}

void CStartNew::OnDestroy() { C_DLG::OnDestroy(); }

void CStartNew::ApplyOfflineButtonRule() {
  // A zero m_offlineButtonsEnabled keeps both buttons grey in every mode.
  const BOOL enable = m_offlineButtonsEnabled && m_mode == CONNECTION_NONE;
  if (CWnd* w = GetDlgItem(IDC_CREATE_CONFIG)) w->EnableWindow(enable);
  if (CWnd* w = GetDlgItem(IDC_OPEN_FILE)) w->EnableWindow(enable);
}

void CStartNew::OnModeChanged(UINT) {
  // Until this exchange m_mode still holds the previous choice.
  UpdateData(TRUE);
  ApplyOfflineButtonRule();
  UpdateData(FALSE);
}

void CStartNew::OnBnClickedCreateConfig() {
  if (CDALVCApp* app = GetDALVCApp()) app->m_createConfigRequested = 1;
  EndDialog(IDOK);
}

void CStartNew::OnBnClickedOpenFile() {
  // Without an application object the dialog still ends with IDOK, but no request is recorded.
  if (CDALVCApp* app = GetDALVCApp()) app->m_openFileRequested = 1;
  EndDialog(IDOK);
}
