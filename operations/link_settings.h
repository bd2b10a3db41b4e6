// The PC link settings dialog (template 135): how the PC reaches the device
// of the active document (kind, port and line settings, or address, state
// and port). It changes nothing; its one active button opens the device's
// network settings.
#pragma once
#include "dialog_base.h"

#include <functional>

class COptions : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 135 };
  explicit COptions(CWnd* parent = nullptr);

  CString m_connectionKind;
  CString m_port;
  CString m_speed;
  CString m_dataBits;
  CString m_parity;
  CString m_stopBits;
  CString m_netAddress;
  CString m_netPort;

  BOOL OnInitDialog() override;
  void OnBnClickedNetworkSettings();

  // Runs the device network settings dialog. While none is installed,
  // button 1908 stays disabled.
  using DialogRunner = std::function<void(CWnd* parent)>;
  static void SetNetworkSettingsRunner(DialogRunner runner);

  // Whether the device network settings suit a firmware version (the
  // document's GetFirmwareVersion): 2.00 and later, or status never read.
  static bool NetworkSettingsSuit(int firmwareVersion);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void ShowSerialGroup(bool show);
  void ShowNetworkGroup(bool show);
  void FoldEmptyRows(int kind);
  int ControlTop(int id);
};
