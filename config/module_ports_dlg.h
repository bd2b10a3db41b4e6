// "Настройки модуля связи 61850" (template 230): address, mask and gateway of
// ports A and B of the IEC 61850 communication module. OK writes the six
// fields of the time block copy as entered.
#pragma once
#include "config_blocks.h"
#include "dialog_base.h"

class CConfigZEB14 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 230 };
  explicit CConfigZEB14(CWnd* parent = nullptr);

  void SetConfig(TimeConfig<> time);

  BOOL OnInitDialog() override;
  void OnOK() override;

  // Port A then port B: address, mask, gateway.
  DWORD m_ports[2][3] = {};

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  TimeConfig<> m_time{static_cast<BYTE*>(nullptr)};
};
