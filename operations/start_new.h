// The start dialog (template 195): offline work (new configuration or a
// file) or one of the three device links. It only records the choice.
#pragma once
#include "dialog_base.h"

class CStartNew : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 195 };
  explicit CStartNew(CWnd* parent = nullptr);

  // CONNECTION_ value, the radio group from 2003 in group order.
  int m_mode = 0;
  // Whether "Создать конфигурацию" and "Открыть файл" may be used.
  BYTE m_offlineButtonsEnabled = 1;

  BOOL OnInitDialog() override;
  void OnDestroy() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnModeChanged(UINT id);
  void OnBnClickedCreateConfig();
  void OnBnClickedOpenFile();
  void ApplyOfflineButtonRule();
};
