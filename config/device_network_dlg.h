// "Сетевые установки" (template 187): the device's own IP settings, its
// IEC 60870-5-104 timers and coefficients, the ASDU address and the RS485
// speed, and its MAC address (shown only). It edits block R2 of the active
// document itself: each store writes at once, marks the document modified
// and rebuilds its configuration report. "Настройки SNMP" stores first, so
// what it opens starts from the values shown here.
#pragma once
#include "dialog_base.h"
#include "network_rules.h"

class CDALVCDoc;

class COptionsNetwork : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 187 };
  explicit COptionsNetwork(CWnd* parent = nullptr);
  ~COptionsNetwork() override;

  BOOL OnInitDialog() override;
  void OnOK() override;

  // Block to controls (message 422 when there is no active document).
  void LoadFromConfig();
  // Controls to the block: every field is checked before any is written.
  // False (nothing written) on a failed check or without an active document.
  bool SaveToConfig();

  ConfigRules::DeviceNetworkValues m_values;
  CComboBox m_rs485;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnBnClickedSnmp();
};
