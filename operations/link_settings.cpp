/*
 * Fills the PC link dialog once, as it opens, from the application's connection kind and the
 * parameters in the current connection context. The kind decides which group of rows is visible,
 * which strings are filled and which empty rows are cut from the layout. The button for the
 * device's network settings runs a function installed from outside through
 * SetNetworkSettingsRunner. That has to happen before the dialog opens, because the button's state
 * is decided during initialisation.
 */
#include "link_settings.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "device_request.h"

namespace {

constexpr int IDC_NETWORK_SETTINGS = 1908;
constexpr int IDC_KIND = 2124;
constexpr int IDC_PORT = 2125, IDC_SPEED = 2126, IDC_DATA_BITS = 2127, IDC_PARITY = 2128, IDC_STOP_BITS = 2129;
constexpr int IDC_NET_ADDRESS = 2134, IDC_NET_PORT = 2136;
// The two groups: labels and values.
constexpr int kSerialGroup[] = {2005, 2130, 2131, 2132, 2133, IDC_PORT, IDC_SPEED, IDC_DATA_BITS, IDC_PARITY,
                                IDC_STOP_BITS};
constexpr int kNetworkGroup[] = {2007, 2135, IDC_NET_ADDRESS, IDC_NET_PORT};
// The frame of the settings rows; its first row and the rows the network
// link leaves empty (it shows two of the serial link's five).
constexpr int IDC_SETTINGS_FRAME = 2140;
constexpr int IDC_FIRST_ROW = 2005, IDC_SECOND_ROW = 2130, IDC_THIRD_ROW = 2131, IDC_LAST_ROW = 2133;

constexpr UINT IDS_KIND_USB = 1280, IDS_KIND_NET = 1281, IDS_KIND_COM = 1282, IDS_KIND_NONE = 1283;
constexpr UINT IDS_BITS_PER_SECOND = 1284, IDS_BITS = 1285, IDS_COM_NUMBER = 1286, IDS_NOT_CHOSEN = 1287;
constexpr UINT IDS_TCP_PORT = 1289, IDS_ADDRESS_AND_STATE = 1307;
constexpr UINT IDS_PARITY_YES = 282;  // "Да "
constexpr UINT IDS_CONNECTED = 207, IDS_DISCONNECTED = 208;

// One runner shared by all instances of the dialog. As a local static it is built on first use, so
// it can be installed at any point of program start.
COptions::DialogRunner& NetworkSettingsRunner() {
  static COptions::DialogRunner runner;
  return runner;
}

// The resource string must hold a placeholder for an int, such as %1!d!, because the value is
// passed through a variable argument list.
CString Number(UINT formatId, int value) {
  CString text;
  text.FormatMessage(formatId, value);
  return text;
}

}  // namespace

// An empty function takes the runner away again; a dialog opened after that has the button
// disabled.
void COptions::SetNetworkSettingsRunner(DialogRunner runner) { NetworkSettingsRunner() = std::move(runner); }

// Versions count in hundredths: 200 (2.00) suits, 199 does not. An unread status passes too, as no
// known version speaks against it.
bool COptions::NetworkSettingsSuit(int firmwareVersion) {
  return firmwareVersion >= 200 || firmwareVersion == FIRMWARE_STATUS_NOT_READ;
}

COptions::COptions(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommand(IDC_NETWORK_SETTINGS, &COptions::OnBnClickedNetworkSettings);
}

void COptions::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_KIND, m_connectionKind);
  DDX_Text(pDX, IDC_PORT, m_port);
  DDX_Text(pDX, IDC_SPEED, m_speed);
  DDX_Text(pDX, IDC_DATA_BITS, m_dataBits);
  DDX_Text(pDX, IDC_PARITY, m_parity);
  DDX_Text(pDX, IDC_STOP_BITS, m_stopBits);
  DDX_Text(pDX, IDC_NET_ADDRESS, m_netAddress);
  DDX_Text(pDX, IDC_NET_PORT, m_netPort);
}

// Every id in the group must exist in the dialog template, as the control pointers are used
// directly.
void COptions::ShowSerialGroup(bool show) {
  for (int id : kSerialGroup) {
    GetDlgItem(id)->ShowWindow(show ? SW_SHOW : SW_HIDE);
    GetDlgItem(id)->EnableWindow(show);
  }
}

void COptions::ShowNetworkGroup(bool show) {
  for (int id : kNetworkGroup) GetDlgItem(id)->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL COptions::OnInitDialog() {
  C_DLG::OnInitDialog();
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return FALSE;
  CDALVCApp* app = Lib_Ops::App();
  const ConnectionContext* context = Lib_Ops::CurrentContext();
  const int kind = app ? app->m_connectionKind : CONNECTION_NONE;

  if (kind == CONNECTION_USB || kind == CONNECTION_COM) {
    m_connectionKind = CString::Loaded(kind == CONNECTION_USB ? IDS_KIND_USB : IDS_KIND_COM);
    ShowNetworkGroup(false);
    ShowSerialGroup(true);
    // The USB adapter and the COM port keep their settings in objects of
    // their own; both have the same fields.
    auto fill = [this](const auto& params) {
      // Generic over the parameter type: both objects must keep the field names portNumber,
      // baudRate, byteSize and stopBits.
      m_port = Number(IDS_COM_NUMBER, params.portNumber);
      m_speed = Number(IDS_BITS_PER_SECOND, params.baudRate);
      m_dataBits = Number(IDS_BITS, params.byteSize);
      m_parity = CString::Loaded(IDS_PARITY_YES);
      // The field is a code and not a count: 0 reads as 1 stop bit, any other value as 2.
      m_stopBits = Number(IDS_BITS, params.stopBits == 0 ? 1 : 2);
    };
    // Tests the pointer that belongs to the current kind, which is the one dereferenced below.
    // Without it the port row says "not chosen" and the other rows stay blank.
    const bool haveParams = context && (kind == CONNECTION_USB ? context->usbParams != nullptr
                                                               : context->comParams != nullptr);
    if (!haveParams)
      m_port = CString::Loaded(IDS_NOT_CHOSEN);
    else if (kind == CONNECTION_USB)
      fill(*context->usbParams);
    else
      fill(*context->comParams);
  } else if (kind == CONNECTION_NET) {
    m_connectionKind = CString::Loaded(IDS_KIND_NET);
    ShowNetworkGroup(true);
    ShowSerialGroup(false);
    // Stays empty when there is no connection object; the address is then shown with no state
    // beside it.
    CString state;
    if (context && context->connection)
      state = CString::Loaded(context->connection->IsConnected() ? IDS_CONNECTED : IDS_DISCONNECTED);
    if (context && context->netParams) {
      m_netAddress.FormatMessage(IDS_ADDRESS_AND_STATE, context->netParams->address, state);
      m_netPort = Number(IDS_TCP_PORT, context->netParams->tcpPort);
    } else {
      m_netAddress = CString::Loaded(IDS_NOT_CHOSEN);
    }
  } else {
    m_connectionKind = CString::Loaded(IDS_KIND_NONE);
    ShowNetworkGroup(false);
    ShowSerialGroup(false);
  }
  UpdateData(FALSE);
  FoldEmptyRows(kind);

  // Both conditions are needed: something to run, and a firmware version it suits.
  const bool runner = static_cast<bool>(NetworkSettingsRunner());
  GetDlgItem(IDC_NETWORK_SETTINGS)->EnableWindow(runner && NetworkSettingsSuit(doc->GetFirmwareVersion()));
  return TRUE;
}

// GetWindowRect answers in screen coordinates; the conversion makes the tops relative to the
// dialog, independent of where it stands on the screen.
int COptions::ControlTop(int id) {
  CRect r;
  GetDlgItem(id)->GetWindowRect(&r);
  ScreenToClient(&r);
  return r.top;
}

// The rows the hidden settings leave are taken out of the dialog, so that no
// empty band stands between what is shown and the buttons.
void COptions::FoldEmptyRows(int kind) {
  // The distance between two rows, measured before anything is removed. It is added to the last
  // row's top so that the band takes in that row too. With row tops 40, 60, 80, 100 and 120 the
  // pitch is 20, and a network link loses the band from 80 to 140. With no link, the whole stretch
  // from the frame down to the button goes; USB and COM keep all rows.
  const int pitch = ControlTop(IDC_SECOND_ROW) - ControlTop(IDC_FIRST_ROW);
  if (kind == CONNECTION_NET)
    RemoveBand(ControlTop(IDC_THIRD_ROW), ControlTop(IDC_LAST_ROW) + pitch);
  else if (kind != CONNECTION_USB && kind != CONNECTION_COM)
    RemoveBand(ControlTop(IDC_SETTINGS_FRAME), ControlTop(IDC_NETWORK_SETTINGS));
}

void COptions::OnBnClickedNetworkSettings() {
  // Runs a copy, so installing another runner while the dialog is open does not destroy the
  // function being executed.
  if (DialogRunner runner = NetworkSettingsRunner()) runner(nullptr);
}
