/*
 * Lets the user compare the PC's clock with the device's, and copy the PC's time to the device. A
 * timer keeps the PC's date and time running on screen, and the set command parses those shown
 * texts back into numbers rather than asking the system again. Both commands disable the buttons
 * and send a request, whose answer arrives later in OnDeviceNotify, which hands it to OnClockRead
 * or OnClockSet. Results travel through the member strings, so an UpdateData(FALSE) has to follow
 * an assignment before the next tick reads the controls back over it.
 */
#include "clock_dlg.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "msgbox.h"
#include "platform.h"

#include <cstring>
#include <ctime>
#include <utility>

namespace {

constexpr int IDC_SET = 1010, IDC_READ = 1011;
constexpr int IDC_SET_RESULT = 1012, IDC_PC_DATE = 1013, IDC_PC_TIME = 1014, IDC_READ_RESULT = 1015;
constexpr int IDC_DEVICE_DATE = 1016, IDC_DEVICE_TIME = 1017;

constexpr UINT IDS_NOT_SET = 184, IDS_SET = 185, IDS_READ = 186, IDS_NOT_READ = 187;
constexpr UINT IDS_READ_GIVEN_UP = 60122;

// The set-clock request carries the DeviceTime from byte 3 on.
constexpr std::size_t kRequestTimeOffset = 3;

// The decimal digit at position i of a shown text; 0 for anything else and
// beyond its end.
int DigitAt(const CString& text, int i) {
  if (i >= text.GetLength()) return 0;
  const wchar_t c = text[i];
  return c >= L'0' && c <= L'9' ? c - L'0' : 0;
}
// For "14:05:09", position 3 gives 10 * 0 + 5 = 5. An empty or short text gives 0, not an error.
int TwoDigits(const CString& text, int i) { return 10 * DigitAt(text, i) + DigitAt(text, i + 1); }

}  // namespace

CTimeOptions::CTimeOptions(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDC_SET, &CTimeOptions::OnBnClickedSetDeviceTime);
  MapCommand(IDC_READ, &CTimeOptions::OnBnClickedReadDeviceTime);
}

void CTimeOptions::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PC_TIME, m_pcTime);
  DDX_Text(pDX, IDC_PC_DATE, m_pcDate);
  DDX_Text(pDX, IDC_SET_RESULT, m_setResult);
  DDX_Text(pDX, IDC_READ_RESULT, m_readResult);
  DDX_Text(pDX, IDC_DEVICE_TIME, m_deviceTime);
  DDX_Text(pDX, IDC_DEVICE_DATE, m_deviceDate);
}

void CTimeOptions::FormatPcClock(std::chrono::system_clock::time_point now, CString& date, CString& time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_mon counts from 0 and tm_year from 1900, so January 2025 (0 and 125) becomes "01" and "25".
  // The fixed two-digit fields are what lets the set command pick numbers out at positions 0, 3
  // and 6.
  date.Format(L"%02d.%02d.%02d", local.tm_mday, local.tm_mon + 1, local.tm_year % 100);
  time.Format(L"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

void CTimeOptions::ShowPcClock() {
  // Loads all six texts first, so that writing them back changes the PC's clock only and leaves
  // the shown results and device time as they are.
  UpdateData(TRUE);
  FormatPcClock(Lib_Platform::Now(), m_pcDate, m_pcTime);
  UpdateData(FALSE);
}

BOOL CTimeOptions::OnInitDialog() {
  CDeviceDialog::OnInitDialog();
  // Started ahead of the early returns below, so the PC's clock runs even when there is no
  // document or connection.
  SetTimer(TIMER_PC_CLOCK, kTickMs);
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return FALSE;
  // Filled at once: a click before the first tick sets the PC's time, not
  // an empty text read as midnight.
  ShowPcClock();
  ConnectionContext* context = Lib_Ops::CurrentContext();
  if (!context || !context->connection) return FALSE;
  const BOOL connected = context->connection->IsConnected() ? TRUE : FALSE;
  GetDlgItem(IDC_READ)->EnableWindow(connected);
  // Setting needs a role above reader as well as a link, while reading needs the link alone.
  GetDlgItem(IDC_SET)->EnableWindow(connected && doc->m_accessLevel != ROLE_READER);
  UpdateData(FALSE);
  return TRUE;
}

void CTimeOptions::OnTimer(UINT_PTR) { ShowPcClock(); }

void CTimeOptions::OnClose() {
  KillTimer(TIMER_PC_CLOCK);
  CDeviceDialog::OnClose();
}

void CTimeOptions::DisableControls() {
  for (int id : {int(IDOK), IDC_SET, IDC_READ}) GetDlgItem(id)->EnableWindow(FALSE);
  UpdateData(FALSE);
}

// Applies the role rule again, so a reader does not gain the set button after a read. The closing
// UpdateData(FALSE) also puts on screen the texts the answer handlers assigned just before calling
// this.
void CTimeOptions::EnableControls() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  GetDlgItem(IDOK)->EnableWindow(TRUE);
  GetDlgItem(IDC_READ)->EnableWindow(TRUE);
  GetDlgItem(IDC_SET)->EnableWindow(doc->m_accessLevel != ROLE_READER);
  UpdateData(FALSE);
}

void CTimeOptions::OnBnClickedReadDeviceTime() {
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return;
  DisableControls();
  // A clock the device sends short keeps what the document held.
  auto clock = std::make_shared<DeviceClock>();
  std::memcpy(clock->data(), doc->m_deviceClock, DEVICE_CLOCK_SIZE);
  T_Protocol_DALVConv& protocol = *context->protocol;
  // While the device answers, the message pane says so ("В процессе...");
  // a refused request leaves it empty.
  if (ReadRequest([&](AnswerFn cb) { return protocol.ReadDeviceClock(clock->data(), cb); }, IDS_READ_GIVEN_UP,
                  clock)) {
    m_clockRead = std::move(clock);
    UpdateData(FALSE);
    Lib_Ops::ShowBusyStatus();
  } else {
    EnableControls();
    AfxMessageBox(CString::Loaded(IDS_NOT_READ), MB_ICONERROR);
    UpdateData(FALSE);
    Lib_Ops::SetStatusMessage(CString());
  }
}

void CTimeOptions::OnBnClickedSetDeviceTime() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  ConnectionContext* context = Lib_Ops::CurrentContext();
  if (!context || !context->connection) return;
  DisableControls();

  // The time the last tick showed, to the second; the date only when the
  // shown date is whole.
  UpdateData(TRUE);
  // Starts from the previous request's bytes, so fields not assigned below, such as the date when
  // the shown one is too short, keep their earlier values.
  DeviceTime time = FromBytes<DeviceTime>(doc->m_clockSetRequest + kRequestTimeOffset);
  time.hour = static_cast<BYTE>(TwoDigits(m_pcTime, 0));
  time.minute = static_cast<BYTE>(TwoDigits(m_pcTime, 3));
  // Seconds are carried as milliseconds: "09" becomes 9000. The largest shown value, 59, gives
  // 59000, which still fits a 16-bit WORD.
  time.milliseconds = static_cast<WORD>(TwoDigits(m_pcTime, 6) * 1000);
  // A whole "dd.mm.yy" has 8 characters.
  if (m_pcDate.GetLength() > 7) {
    time.day = static_cast<BYTE>(TwoDigits(m_pcDate, 0));
    time.month = static_cast<BYTE>(TwoDigits(m_pcDate, 3));
    time.year = static_cast<BYTE>(TwoDigits(m_pcDate, 6));
  }
  ToBytes(time, doc->m_clockSetRequest + kRequestTimeOffset);
  ToBytes(time, doc->m_deviceClock);

  if (!context->connection->IsConnected()) {
    Lib_Ops::ShowBusyStatus();
    AfxMessageBox(Lib_Ops::NoConnectionText(), MB_ICONERROR);
    EnableControls();
    return;
  }
  T_Protocol_DALVConv& protocol = *context->protocol;
  if (WriteRequest([&](AnswerFn cb) { return protocol.SetDeviceClock(doc->m_clockSetRequest, cb); },
                   Lib_Ops::OutcomeById(ANS_CLOCK_SET, IDS_SET, IDS_NOT_SET))) {
    UpdateData(FALSE);
    Lib_Ops::ShowBusyStatus();
  } else {
    AfxMessageBox(CString::Loaded(IDS_NOT_SET), MB_ICONERROR);
    EnableControls();
    UpdateData(FALSE);
    Lib_Ops::SetStatusMessage(CString());
  }
}

LRESULT CTimeOptions::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  Lib_Ops::UpdateConnectionStatus();
  const BYTE result = Lib_Ops::ResultOf(lParam);
  switch (static_cast<int>(wParam)) {
    case ANS_CLOCK_READ:
      // The exchange empties m_clockRead as it passes the buffer on, so one read's bytes cannot be
      // taken for the answer to a later one.
      OnClockRead(doc, result, std::exchange(m_clockRead, nullptr));
      break;
    case ANS_CLOCK_SET:
      OnClockSet(result);
      break;
    case ANS_LINK_ERROR:
      // The pending read ends with the link, so its buffer is dropped and the document keeps the
      // clock it had.
      m_clockRead.reset();
      m_readResult.Empty();
      m_setResult.Empty();
      m_deviceDate.Empty();
      m_deviceTime.Empty();
      EnableControls();
      Lib_Ops::ShowLinkLost(result);
      break;
    default:
      break;
  }
  Lib_Ops::ShowBusyStatus();
  return 0;
}

void CTimeOptions::OnClockRead(CDALVCDoc* doc, BYTE result, std::shared_ptr<DeviceClock> clock) {
  m_setResult.Empty();
  if (result == ToByte(Res::RES_OK)) {
    if (clock) std::memcpy(doc->m_deviceClock, clock->data(), DEVICE_CLOCK_SIZE);
    const DeviceTime t = FromBytes<DeviceTime>(doc->m_deviceClock);
    Lib_Ops::SetStatusMessage(CString::Loaded(IDS_READ));
    m_readResult = Lib_Ops::ResultText(true);
    // The precision .2 pads to two digits, so day 5 shows as "05".
    m_deviceDate.Format(L"%00.2d.%00.2d.%00.2d", t.day, t.month, t.year);
    m_deviceTime.Format(L"%00.2d:%00.2d:%00.2d", t.hour, t.minute, t.Seconds());
    EnableControls();
    return;
  }
  m_deviceDate.Empty();
  m_deviceTime.Empty();
  // Both of these results are answers to the read. Any other failure falls through to the timeout
  // handling below.
  if (result == ToByte(Res::RES_NOT_OK) || result == ToByte(Res::RES_SEQUENCE_ERROR)) {
    Lib_Ops::SetStatusMessage(
        CString::Loaded(result == ToByte(Res::RES_NOT_OK) ? IDS_NOT_READ : Lib_Ops::IDS_SEQUENCE_ERROR));
    m_readResult = Lib_Ops::ResultText(false);
    EnableControls();
    return;
  }
  // The device did not answer in time.
  m_readResult = CString::Loaded(IDS_NOT_READ);
  EnableControls();
  Lib_Ops::ShowTableMessage(CString::Loaded(Lib_Ops::IDS_TIMEOUT));
}

void CTimeOptions::OnClockSet(BYTE result) {
  // Only the latest command's result stays on screen; OnClockRead clears the set result in the
  // same way.
  m_readResult.Empty();
  if (result == ToByte(Res::RES_OK)) {
    Lib_Ops::SetStatusMessage(CString::Loaded(IDS_SET));
    m_setResult = Lib_Ops::ResultText(true);
  } else if (result == ToByte(Res::RES_SEQUENCE_ERROR)) {
    Lib_Ops::SetStatusMessage(CString::Loaded(Lib_Ops::IDS_SEQUENCE_ERROR));
    // After a sequence error the device time on show is cleared as well, whereas the other failure
    // branch leaves it.
    m_deviceDate.Empty();
    m_deviceTime.Empty();
    m_setResult = Lib_Ops::ResultText(false);
  } else {
    // A refusal the device acknowledged in full takes the link down.
    Lib_Ops::SetFailureMessage(CString::Loaded(IDS_NOT_SET));
    m_setResult = Lib_Ops::ResultText(false);
  }
  EnableControls();
}

void CTimeOptions::OnDestroy() {
  // Covers a dialog that ends without passing through OnClose. After OnClose the timer is already
  // gone and this second call does nothing.
  KillTimer(TIMER_PC_CLOCK);
  CDeviceDialog::OnDestroy();
}
