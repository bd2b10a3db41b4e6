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
constexpr UINT IDS_NET_NO_REPLY = 60107;
constexpr UINT IDS_NET_LINK = 60108, IDS_COM_LINK = 60109, IDS_USB_LINK = 60110;
constexpr UINT IDS_ATTEMPT_RUNNING = 60111;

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

// The message of a failed login over a link of `kind`.
UINT LoginFailureId(BYTE result, int kind) {
  switch (static_cast<Res>(result)) {
    case Res::RES_PORT_OPEN_FAILED: return 1224;
    case Res::RES_TXRX_ERROR: return 1225;
    // No reply at all: over the network the device may be busy with another
    // client; 1229 speaks of a COM port.
    case Res::RES_NO_ANSWER: return kind == CONNECTION_NET ? IDS_NET_NO_REPLY : 1229;
    // A reply came, but failed its checks: the device did answer.
    case Res::RES_FRAME_ERROR: return Lib_Ops::IDS_DAMAGED_REPLY;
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

// The device refused the login: its answer says it all, without the link's
// texts.
bool IsDeviceAnswer(BYTE result) {
  return result == ToByte(Res::RES_ERR_0103) || result == ToByte(Res::RES_ERR_0104) ||
         (result >= ToByte(Res::RES_ERR_0302) && result <= ToByte(Res::RES_ERR_0305));
}

// The link a login tried, in words: the network address or the COM port.
CString TriedLink(int kind, const ConnectionContext* context) {
  CString link;
  if (!context) return link;
  CString port;
  if (kind == CONNECTION_NET && context->netParams) {
    link.FormatMessage(IDS_NET_LINK, context->netParams->address);
  } else if (kind == CONNECTION_COM && context->comParams) {
    port.Format("COM%02d", context->comParams->portNumber);
    link.FormatMessage(IDS_COM_LINK, port);
  } else if (kind == CONNECTION_USB && context->usbParams) {
    port.Format("COM%02d", context->usbParams->portNumber);
    link.FormatMessage(IDS_USB_LINK, port);
  }
  return link;
}

// 0 when the device can take `text` as a login field (Windows-1251, as the
// login sends it, at most 16 bytes), else the message.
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
  // The name and the password keep what is typed or pasted, however long:
  // the connect refuses what the device cannot take, in words
  // (CheckLoginTexts), where a limit of the field would cut it unseen.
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
  // An attempt abandoned before still holds the link: a new one would only
  // queue behind it.
  if (context->connection && context->connection->IsBusy()) {
    AfxMessageBox(Loaded(IDS_ATTEMPT_RUNNING), MB_ICONINFORMATION);
    return;
  }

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
        result = m_own.HandIn([&] {
          return protocol.ConnectViaUSB(&m_userName, &m_password, &doc->m_accessLevel, app->m_linkAddress,
                                        app->m_pcAddress, context->usbParams, m_notifyCallback);
        });
      } else {
        if (!context->comParams) return;
        context->comParams->portNumber = port;
        result = m_own.HandIn([&] {
          return protocol.ConnectViaCOM(&m_userName, &m_password, &doc->m_accessLevel, app->m_linkAddress,
                                        app->m_pcAddress, context->comParams, m_notifyCallback);
        });
      }
      break;
    }
    case CONNECTION_NET: {
      if (!context->netParams) return;
      // Only an address the field shows whole: a blank number is not a 0.
      if (!m_ipAddress.CheckWhole(FALSE)) return;
      BYTE f0 = 0, f1 = 0, f2 = 0, f3 = 0;
      m_ipAddress.GetAddress(f0, f1, f2, f3);
      CString address;
      address.Format("%d.%d.%d.%d", int(f0), int(f1), int(f2), int(f3));
      context->netParams->address = address;
      context->netParams->tcpPort = Lib_Ports::DEFAULT_NET_PORT;
      result = m_own.HandIn([&] {
        return protocol.ConnectViaNET(&m_userName, &m_password, &doc->m_accessLevel, app->m_linkAddress,
                                      app->m_pcAddress, context->netParams, m_notifyCallback);
      });
      break;
    }
    default:
      return;
  }
  if (result != 1) return;
  m_connecting = true;
  // "Закрыть", Esc and the close box stay: they give the attempt up.
  if (CWnd* w = GetDlgItem(IDC_CONNECT)) w->EnableWindow(FALSE);
}

LRESULT CStart::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  Lib_Ops::UpdateConnectionStatus();
  // The answer of an attempt given up (handed over as the window goes) is no
  // news to the user: the panes follow the link once it has ended.
  if (static_cast<int>(wParam) == ANS_CONNECT && !m_gaveUp) {
    m_connecting = false;
    const BYTE result = Lib_Ops::ResultOf(lParam);
    ConnectionContext* context = Lib_Ops::CurrentContext();
    CDALVCApp* app = GetDALVCApp();
    if (result == ToByte(Res::RES_OK)) {
      Lib_Ops::SetPaneText(Loaded(Lib_Ops::IDS_DEVICE_NAME), PANE_DEVICE);
      doc->m_captionPrefix = Loaded(IDS_CAPTION_PREFIX);
      doc->UpdateFrameCaptions();
      Lib_Ops::SetStatusMessage(Loaded(IDS_CONNECTED));
      Lib_Ops::SetPaneText(m_userName, PANE_USER);
      if (context) context->userName = m_userName;
      Lib_Ops::SetPaneText(Loaded(RoleNameId(doc->m_accessLevel)), PANE_ACCESS_LEVEL);
      doc->BuildReport(REPORT_CONFIGURATION);
      EnableConnectButtons(TRUE);
      UpdateData(FALSE);
      Lib_Ops::ShowBusyStatus();
      if (app) app->ShowConnectionMode();
      EndDialog(IDOK);
    } else if (result == ToByte(Res::RES_TIMEOUT)) {
      EnableConnectButtons(TRUE);
      const CString text = Loaded(Lib_Ops::IDS_TIMEOUT);
      Lib_Ops::SetStatusMessage(text);
      Lib_Ops::ShowDisconnectedPanes();
      const CString link = TriedLink(app ? app->m_connectionKind : CONNECTION_NONE, context);
      AfxMessageBox(link.IsEmpty() ? text : text + CString("\n") + link, MB_ICONERROR);
    } else {
      EnableConnectButtons(TRUE);
      const int kind = app ? app->m_connectionKind : CONNECTION_NONE;
      CString text = Loaded(LoginFailureId(result, kind));
      // A failure of the link names the link tried and what went wrong on it,
      // in words.
      if (!IsDeviceAnswer(result)) {
        text += TriedLink(kind, context);
        text = Lib_Ops::WithPortFailure(text);
      }
      AfxMessageBox(text, MB_ICONERROR);
    }
  }
  Lib_Ops::ShowBusyStatus();
  return 0;
}

void CStart::OnCancel() {
  GiveUp();
  C_DLG::OnCancel();
}

void CStart::GiveUp() {
  if (!m_connecting) return;
  m_connecting = false;
  m_gaveUp = true;
  // The login ends at once, failing as a silent device would (the port is
  // closed); the refresh queued after it runs as usual.
  m_own.GiveUp();
  Lib_Ops::RefreshPanesOnceGivenUpRequestsEnd();
}

void CStart::OnDestroy() {
  // The login holds copies of what it sends, and its answer to a dialog that
  // is gone is dropped: nothing here waits for the link.
  GiveUp();
  C_DLG::OnDestroy();
}
