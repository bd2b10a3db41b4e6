// The connect and login dialog (template 131): opens the link of a document
// created for a device connection and logs the engineer in.
//
// While a login runs, "Закрыть", Esc and the close box stay the way out: the
// attempt is given up and the dialog closes at once (the login took copies
// of the texts it sends, so nothing of the dialog is left to wait for). The
// link cuts the attempt short, so it ends at once as a login that got no
// reply; then the panes follow the link and a new attempt can go.
#pragma once
#include "controls.h"
#include "dialog_base.h"
#include "customctrls.h"
#include "device_request.h"

#include <memory>

namespace Lib_Connections {
class IConnection;
}

class CStart : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 131 };
  explicit CStart(CWnd* parent = nullptr);
  ~CStart() override;

  // The login texts (the login request takes copies of them).
  CString m_userName;
  CString m_password;
  // The device label (control 1985).
  CString m_deviceName;

  CIPAddressCtrl m_ipAddress;
  CComboBox m_usbPorts;
  CComboBox m_comPorts;

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnCancel() override;
  void OnDestroy() override;

  // A login was handed to the link and its answer has not come.
  bool IsConnecting() const { return m_connecting; }

  void OnBnClickedFindUsb();
  void OnBnClickedFindCom();
  void OnBnClickedConnect();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  // A port search into `combo` and `found` with the context's parameters.
  template <class Params>
  void FindPorts(CComboBox& combo, std::vector<int>& found, const std::shared_ptr<Params>& params);
  // Box and focus for a login text the device cannot take; false then.
  bool CheckLoginTexts();
  void EnableConnectButtons(BOOL enable);
  // Gives up the login under way, if any.
  void GiveUp();

  bool m_connecting = false;  // a login under way
  bool m_gaveUp = false;      // a login was given up
  Lib_Ops::OwnRequests m_own;  // the logins this dialog handed in
};

// The password the connect dialog presets (setting "DefaultAdminPassword").
CString DefaultAdminPassword();
