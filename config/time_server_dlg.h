// "Сетевые настройки" (template 237): the primary and reserve SNTP servers
// and the device's time zone. With PTP as the source only the zone can be
// changed. OK writes them into the time block copy.
#pragma once
#include "config_blocks.h"
#include "dialog.h"

class CConfigZEB13 : public CDialogEx {
 public:
  enum { IDD = 237 };
  explicit CConfigZEB13(CWnd* parent = nullptr);

  // The module block is read for its synchronisation source.
  void SetConfig(ModuleConfig<const BYTE> module, TimeConfig<> time);

  BOOL OnInitDialog() override;
  void OnOK() override;

  DWORD m_primary = 0;
  DWORD m_reserve = 0;
  CComboBox m_timeZone;  // item i = UTC + (i - 12) hours

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  ModuleConfig<const BYTE> m_module{static_cast<const BYTE*>(nullptr)};
  TimeConfig<> m_time{static_cast<BYTE*>(nullptr)};
};
