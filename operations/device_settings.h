// Two settings the device keeps apart from its configuration: access over
// its Ethernet interface (template 220) and the commissioning date (218).
// Both show what the last status read reported and send the choice.
#pragma once
#include "device_dialog.h"
#include "oledatetime.h"

#include <array>

class CSettingsEtAccess : public CDeviceDialog {
 public:
  enum { IDD = 220 };
  explicit CSettingsEtAccess(CWnd* parent = nullptr);

  int m_choice = 0;  // 0 allowed, 1 forbidden, -1 neither
  std::array<BYTE, 4> m_value{};

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnBnClickedSet();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void EnableControls(BOOL enable);
};

class CSettingsSetDelpoyDate : public CDeviceDialog {
 public:
  enum { IDD = 218 };
  explicit CSettingsSetDelpoyDate(CWnd* parent = nullptr);

  COleDateTime m_date;
  std::array<BYTE, 4> m_value{};

  // The date the picker starts from: the status bytes 59..61 (day, month,
  // year within the century) when the status was read, each part out of
  // range replaced from 22.09.2019; `corrected` tells whether any was.
  struct Preset {
    int year, month, day;
    bool corrected;
  };
  static Preset PresetFrom(const BYTE* statusPage0, bool statusRead);

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnBnClickedSet();
  // "Закрыть": while a date is being set, as Esc.
  void OnOK() override {
    if (MayLeave()) CDeviceDialog::OnOK();
  }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
