// The connect and login dialog (template 131): opens the link of a document
// created for a device connection and logs the engineer in.
#pragma once
#include "controls.h"
#include "dialog_base.h"
#include "customctrls.h"

#include <memory>

namespace Lib_Connections {
class IConnection;
}

class CStart : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 131 };
  explicit CStart(CWnd* parent = nullptr);
  ~CStart() override;

  // Read by the login on the worker thread: unchanged while a request runs.
  CString m_userName;
  CString m_password;
  // The device label (control 1985).
  CString m_deviceName;

  CIPAddressCtrl m_ipAddress;
  CComboBox m_usbPorts;
  CComboBox m_comPorts;

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnDestroy() override;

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

  std::shared_ptr<Lib_Connections::IConnection> m_usedConnection;
};

// The password the connect dialog presets (setting "DefaultAdminPassword").
CString DefaultAdminPassword();
