#include "start_dlg.h"

#include "cp1251.h"
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "msgbox.h"
#include "profile.h"
#include "winapp.h"

namespace {

constexpr int IDC_DEVICE_NAME = 1985;
constexpr int IDC_USER_NAME = 1986;
constexpr int IDC_PASSWORD = 1987;
constexpr int IDC_IP_ADDRESS = 1913;
constexpr int IDC_USB_PORTS = 1034;
constexpr int IDC_COM_PORTS = 1035;
constexpr int IDC_FIND_USB = 2002;
constexpr int IDC_FIND_COM = 2003;
constexpr int IDC_CONNECT = 32774;
const int kUsbGroup[] = {2004, IDC_USB_PORTS, IDC_FIND_USB};
const int kComGroup[] = {2005, IDC_COM_PORTS, IDC_FIND_COM};
const int kNetGroup[] = {2006, 2007, IDC_IP_ADDRESS};
const int kLoginGroup[] = {2010, 1988, 1989, IDC_USER_NAME, IDC_PASSWORD, IDC_CONNECT};

constexpr UINT IDS_EMPTY_NAME = 1180;
constexpr UINT IDS_EMPTY_PASSWORD = 1181;
constexpr UINT IDS_EMPTY_BOTH = 1182;
constexpr UINT IDS_NO_PORT = 1179;
constexpr UINT IDS_CONNECTED = 207;
constexpr UINT IDS_CAPTION_PREFIX = 209;
constexpr UINT IDS_NAME_TOO_LONG = 60101;
constexpr UINT IDS_PASSWORD_TOO_LONG = 60102;
constexpr UINT IDS_NAME_BAD_CHARS = 60103;
constexpr UINT IDS_PASSWORD_BAD_CHARS = 60104;

constexpr const char* kDefaultAdminPassword = "FlintFlint47?";

CString Loaded(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

UINT RoleNameId(BYTE level) {
  switch (level) {
    case ROLE_USER: return 1066;
    case ROLE_OPERATOR: return 1067;
    case ROLE_ADMINISTRATOR: return 1068;
    default: return 1065;
  }
}

// The message of a failed login (the connection's error text follows it).
UINT LoginFailureId(BYTE result) {
  switch (static_cast<Res>(result)) {
    case Res::RES_PORT_OPEN_FAILED: return 1224;
    case Res::RES_TXRX_ERROR: return 1225;
    case Res::RES_FRAME_ERROR: return 1229;
    case Res::RES_UNEXPECTED: return 1228;
    case Res::RES_ERR_0103: return 1043;
    case Res::RES_ERR_0104: return 1044;
    case Res::RES_ERR_0302: return 1039;
    case Res::RES_ERR_0303: return 1040;
    case Res::RES_ERR_0304: return 1041;
    case Res::RES_ERR_0305: return 1042;
    default: return 1230;
  }
}

// 0 when the device can take `text` as a login field, else the message.
UINT LoginTextProblem(const CString& text, UINT tooLong, UINT badChars) {
  std::string bytes;
  if (!Lib_Text::ToCp1251(text, bytes)) return badChars;
  if (bytes.size() > LOGIN_FIELD_SIZE) return tooLong;
  return 0;
}

}  // namespace

CString DefaultAdminPassword() {
  return AfxGetProfile().GetProfileString("Options", "DefaultAdminPassword", CString(kDefaultAdminPassword));
}

CStart::CStart(CWnd* parent)
    : C_DLG(IDD, parent), m_userName("Admin"), m_password(DefaultAdminPassword()), m_deviceName(Loaded(231)) {
  Lib_App::InstallControls();
  MapCommand(IDC_FIND_USB, &CStart::OnBnClickedFindUsb);
  MapCommand(IDC_FIND_COM, &CStart::OnBnClickedFindCom);
  MapCommand(IDC_CONNECT, &CStart::OnBnClickedConnect);
}

CStart::~CStart() = default;

void CStart::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_USER_NAME, m_userName);
  DDX_Text(pDX, IDC_PASSWORD, m_password);
  DDX_Control(pDX, IDC_IP_ADDRESS, m_ipAddress);
  DDX_Control(pDX, IDC_USB_PORTS, m_usbPorts);
  DDX_Control(pDX, IDC_COM_PORTS, m_comPorts);
}

BOOL CStart::OnInitDialog() {
  C_DLG::OnInitDialog();
  SetDlgItemText(IDC_DEVICE_NAME, m_deviceName);
  // The device takes at most 16 characters of each.
  static_cast<CEdit*>(GetDlgItem(IDC_USER_NAME))->SetLimitText(LOGIN_FIELD_SIZE);
  static_cast<CEdit*>(GetDlgItem(IDC_PASSWORD))->SetLimitText(LOGIN_FIELD_SIZE);
  m_ipAddress.SetAddress(192, 168, 102, 151);

  CDALVCApp* app = GetDALVCApp();
  const int kind = app ? app->m_connectionKind : CONNECTION_NONE;
  if (kind == CONNECTION_USB) OnBnClickedFindUsb();
  if (kind == CONNECTION_COM) OnBnClickedFindCom();

  auto enable = [this](const int* ids, std::size_t n, bool on) {
    for (std::size_t i = 0; i < n; ++i)
      if (CWnd* w = GetDlgItem(ids[i])) w->EnableWindow(on);
  };
  enable(kUsbGroup, std::size(kUsbGroup), kind == CONNECTION_USB);
  enable(kComGroup, std::size(kComGroup), kind == CONNECTION_COM);
  enable(kNetGroup, std::size(kNetGroup), kind == CONNECTION_NET);
  enable(kLoginGroup, std::size(kLoginGroup),
         kind == CONNECTION_USB || kind == CONNECTION_NET || kind == CONNECTION_COM);
  return TRUE;
}

template <class Params>
void CStart::FindPorts(CComboBox& combo, std::vector<int>& found, const std::shared_ptr<Params>& params) {
  found.clear();
  combo.ResetContent();
  ConnectionContext* context = Lib_Ops::CurrentContext();
  if (!context || !context->connection || !params) return;
  const int ok = context->connection->Search(params);
  if (!ok || found.empty()) return;
  combo.ResetContent();
  for (int port : found) {
    CString text;
    text.Format("COM%02d", port);
    if (combo.FindStringExact(-1, text) >= 0) continue;
    // The item keeps its own port number: the connect takes it from there.
    const int index = combo.AddString(text);
    combo.SetItemData(index, static_cast<DWORD_PTR>(port));
  }
  combo.SetCurSel(0);
}

void CStart::OnBnClickedFindUsb() {
  CDALVCApp* app = GetDALVCApp();
  if (!app) return;
  ConnectionContext* context = Lib_Ops::CurrentContext();
  FindPorts(m_usbPorts, app->m_usbPorts, context ? context->usbParams : nullptr);
}

void CStart::OnBnClickedFindCom() {
  CDALVCApp* app = GetDALVCApp();
  if (!app) return;
  ConnectionContext* context = Lib_Ops::CurrentContext();
  FindPorts(m_comPorts, app->m_comPorts, context ? context->comParams : nullptr);
}

bool CStart::CheckLoginTexts() {
  UINT problem = LoginTextProblem(m_userName, IDS_NAME_TOO_LONG, IDS_NAME_BAD_CHARS);
  int focus = IDC_USER_NAME;
  if (!problem) {
    problem = LoginTextProblem(m_password, IDS_PASSWORD_TOO_LONG, IDS_PASSWORD_BAD_CHARS);
    focus = IDC_PASSWORD;
  }
  if (!problem) return true;
  AfxMessageBox(Loaded(problem), MB_ICONERROR);
  if (CWnd* w = GetDlgItem(focus)) GotoDlgCtrl(w);
  return false;
}

void CStart::EnableConnectButtons(BOOL enable) {
  if (CWnd* w = GetDlgItem(IDC_CONNECT)) w->EnableWindow(enable);
  if (CWnd* w = GetDlgItem(IDCANCEL)) w->EnableWindow(enable);
}

void CStart::OnBnClickedConnect() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  if (!UpdateData(TRUE)) return;

  if (m_userName.IsEmpty() || m_password.IsEmpty()) {
    const UINT id = m_userName.IsEmpty() ? (m_password.IsEmpty() ? IDS_EMPTY_BOTH : IDS_EMPTY_NAME)
                                         : IDS_EMPTY_PASSWORD;
    AfxMessageBox(Loaded(id), MB_ICONERROR);
    if (CWnd* w = GetDlgItem(id == IDS_EMPTY_PASSWORD ? IDC_PASSWORD : IDC_USER_NAME)) GotoDlgCtrl(w);
    return;
  }
  if (!CheckLoginTexts()) return;

  CDALVCApp* app = GetDALVCApp();
  ConnectionContext* context = Lib_Ops::CurrentContext();
  if (!app || !context || !context->protocol) return;
  T_Protocol_DALVConv& protocol = *context->protocol;

  int result = 0;
  switch (app->m_connectionKind) {
    case CONNECTION_USB:
    case CONNECTION_COM: {
      const bool usb = app->m_connectionKind == CONNECTION_USB;
      CComboBox& combo = usb ? m_usbPorts : m_comPorts;
      const int sel = combo.GetCurSel();
      if (sel < 0) {
        AfxMessageBox(Loaded(IDS_NO_PORT), MB_ICONERROR);
        return;
      }
      const int port = static_cast<int>(combo.GetItemData(sel));
      if (usb) {
        if (!context->usbParams) return;
        context->usbParams->portNumber = port;
        result = protocol.ConnectViaUSB(&m_userName, &m_password, &doc->m_accessLevel, app->m_linkAddress,
                                        app->m_pcAddress, context->usbParams, m_notifyCallback);
      } else {
        if (!context->comParams) return;
        context->comParams->portNumber = port;
        result = protocol.ConnectViaCOM(&m_userName, &m_password, &doc->m_accessLevel, app->m_linkAddress,
                                        app->m_pcAddress, context->comParams, m_notifyCallback);
      }
      break;
    }
    case CONNECTION_NET: {
      if (!context->netParams) return;
      BYTE f0 = 0, f1 = 0, f2 = 0, f3 = 0;
      m_ipAddress.GetAddress(f0, f1, f2, f3);
      CString address;
      address.Format("%d.%d.%d.%d", int(f0), int(f1), int(f2), int(f3));
      context->netParams->address = address;
      context->netParams->tcpPort = Lib_Ports::DEFAULT_NET_PORT;
      result = protocol.ConnectViaNET(&m_userName, &m_password, &doc->m_accessLevel, app->m_linkAddress,
                                      app->m_pcAddress, context->netParams, m_notifyCallback);
      break;
    }
    default:
      return;
  }
  if (result != 1) return;
  m_usedConnection = context->connection;
  GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_DISABLED);
  EnableConnectButtons(FALSE);
}

LRESULT CStart::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  Lib_Ops::UpdateConnectionStatus();
  if (static_cast<int>(wParam) == ANS_CONNECT) {
    GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    const BYTE result = Lib_Ops::ResultOf(lParam);
    ConnectionContext* context = Lib_Ops::CurrentContext();
    if (result == ToByte(Res::RES_OK)) {
      Lib_Ops::SetPaneText(Loaded(Lib_Ops::IDS_DEVICE_NAME), PANE_DEVICE);
      doc->m_captionPrefix = Loaded(IDS_CAPTION_PREFIX);
      Lib_Ops::SetStatusMessage(Loaded(IDS_CONNECTED));
      Lib_Ops::SetPaneText(m_userName, PANE_USER);
      if (context) context->userName = m_userName;
      Lib_Ops::SetPaneText(Loaded(RoleNameId(doc->m_accessLevel)), PANE_ACCESS_LEVEL);
      doc->BuildReport(REPORT_CONFIGURATION);
      EnableConnectButtons(TRUE);
      UpdateData(FALSE);
      Lib_Ops::ShowBusyStatus();
      if (CDALVCApp* app = GetDALVCApp()) app->ShowConnectionMode();
      EndDialog(IDOK);
    } else if (result == ToByte(Res::RES_TIMEOUT)) {
      EnableConnectButtons(TRUE);
      const CString text = Loaded(Lib_Ops::IDS_TIMEOUT);
      Lib_Ops::SetStatusMessage(text);
      Lib_Ops::ShowDisconnectedPanes();
      AfxMessageBox(text, MB_ICONERROR);
    } else {
      EnableConnectButtons(TRUE);
      CString text = Loaded(LoginFailureId(result));
      if (context && context->connection) text += context->connection->GetErrorText();
      AfxMessageBox(text, MB_ICONERROR);
    }
  }
  Lib_Ops::ShowBusyStatus();
  return 0;
}

void CStart::OnDestroy() {
  C_DLG::OnDestroy();
  Lib_Ops::WaitForCurrentConnection();
  // The login read this dialog's texts: the link it went to is idle too.
  if (m_usedConnection) m_usedConnection->WaitIdle();
  m_usedConnection.reset();
}
