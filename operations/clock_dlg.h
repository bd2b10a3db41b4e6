// The device clock dialog (template 136): the PC's date and time, ticking
// twice a second, beside the device clock, which it reads or sets to the
// PC's time.
//
// A clock read fills a clock of its own, which the request holds, and reaches
// the document only when it succeeded; Esc and the close box give it up at
// once. Leaving while the clock is being set asks first.
#pragma once
#include "device_dialog.h"

#include <array>
#include <chrono>
#include <memory>

class CDALVCDoc;

class CTimeOptions : public CDeviceDialog {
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
  using DeviceClock = std::array<BYTE, 8>;
  void OnClockRead(CDALVCDoc* doc, BYTE result, std::shared_ptr<DeviceClock> clock);
  void OnClockSet(BYTE result);

  std::shared_ptr<DeviceClock> m_clockRead;  // what the read under way fills
};
