// The device clock dialog (template 136): the PC's date and time, ticking
// twice a second, beside the device clock, which it reads or sets to the
// PC's time.
#pragma once
#include "dialog_base.h"

#include <chrono>

class CDALVCDoc;

class CTimeOptions : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 136 };
  static constexpr UINT_PTR TIMER_PC_CLOCK = 12736;
  static constexpr UINT kTickMs = 500;

  explicit CTimeOptions(CWnd* parent = nullptr);

  CString m_pcTime;
  CString m_pcDate;
  CString m_setResult;
  CString m_readResult;
  CString m_deviceTime;
  CString m_deviceDate;

  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  void OnClose() override;
  void OnDestroy() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;

  void DisableControls();
  void EnableControls();
  void OnBnClickedReadDeviceTime();
  void OnBnClickedSetDeviceTime();

  // The PC's local date ("dd.MM.yy") and time ("HH:mm:ss") at `now`.
  static void FormatPcClock(std::chrono::system_clock::time_point now, CString& date, CString& time);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  // The PC clock fields from the layer's clock, as every tick fills them.
  void ShowPcClock();
  void OnClockRead(CDALVCDoc* doc, BYTE result);
  void OnClockSet(BYTE result);
};
