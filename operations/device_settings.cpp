/*
 * Shows and sets two device values, Ethernet access and the commissioning date, through a pair of
 * dialogs built the same way. On opening, each takes its starting value from status page 0 of the
 * active document. A click packs the choice into the four bytes of m_value and hands them to the
 * protocol with an answer callback. The result arrives later in OnDeviceNotify, which matches the
 * answer code and turns the result byte into a message. The document's status page is not touched
 * here, so a dialog opened again shows the old value until the status is read anew.
 */
#include "device_settings.h"

#include "customctrls.h"
#include "dalvc_doc.h"
#include "msgbox.h"

namespace {

using Lib_Ops::AnswerMessage;

// A success, then the own-answer table (error icon), else `otherwise`.
AnswerMessage MessageOf(BYTE result, AnswerMessage success, AnswerMessage otherwise) {
  // The empty message stands for "no success here", which lets the choice fall through to the
  // table and then to `otherwise`.
  return Lib_Ops::PickAnswerMessage(result, result == ToByte(Res::RES_OK) ? success : AnswerMessage{}, otherwise);
}

}  // namespace

// ================================================================= Ethernet access

namespace {
constexpr int IDC_ALLOWED = 2120, IDC_SET_ACCESS = 2122;
constexpr std::size_t kAccessByte = 133;  // status page 0: 0 allowed, 1 forbidden
constexpr UINT IDS_ACCESS_SET = 1201, IDS_ACCESS_NOT_SET = 1202, IDS_NOT_TAKEN = 197;

// A refusal (12) and any result of no other row read "not set".
AnswerMessage AccessAnswer(BYTE result) {
  return MessageOf(result, {IDS_ACCESS_SET, MB_ICONINFORMATION, true, false}, {IDS_ACCESS_NOT_SET, MB_ICONINFORMATION});
}
}  // namespace

CSettingsEtAccess::CSettingsEtAccess(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDC_SET_ACCESS, &CSettingsEtAccess::OnBnClickedSet);
}

void CSettingsEtAccess::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  // DDX_Radio counts from 0 in the group that starts at IDC_ALLOWED, so the index matches the
  // status byte; -1 means no button is checked.
  DDX_Radio(pDX, IDC_ALLOWED, m_choice);
}

BOOL CSettingsEtAccess::OnInitDialog() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  CDeviceDialog::OnInitDialog();
  if (!doc) return FALSE;
  const BYTE state = doc->m_statusPage0[kAccessByte];
  // 0 and 1 pass through as button indexes. A byte such as 255 becomes -1 and leaves both buttons
  // clear, so an unknown state is not shown as a real one.
  m_choice = state <= 1 ? state : -1;
  UpdateData(FALSE);
  return TRUE;
}

// Covers OK as well as the set button, so the dialog cannot be closed through OK while both are
// disabled for a request.
void CSettingsEtAccess::EnableControls(BOOL enable) {
  GetDlgItem(IDC_SET_ACCESS)->EnableWindow(enable);
  GetDlgItem(IDOK)->EnableWindow(enable);
}

void CSettingsEtAccess::OnBnClickedSet() {
  ConnectionContext* context = Lib_Ops::CurrentContext();
  if (!context || !context->connection) return;
  UpdateData(TRUE);
  // Neither button chosen counts as forbidden.
  const BYTE value = m_choice == 0 ? ETH_ACCESS_ALLOWED : ETH_ACCESS_FORBIDDEN;
  // The protocol gets a pointer to these bytes, and the answer comes after this method has
  // returned; as a member the array outlives the call.
  m_value = {value, value, 0, 0};
  if (T_Protocol_DALVConv* protocol = Lib_Ops::ReadyProtocol()) {
    Lib_Ops::SendRequest([this](BOOL on) { EnableControls(on); },
                         [&] {
                           return WriteRequest([&](AnswerFn cb) { return protocol->SetEthernetAccess(m_value.data(), cb); },
                                               Lib_Ops::OutcomeById(ANS_ETH_ACCESS, IDS_ACCESS_SET, IDS_ACCESS_NOT_SET));
                         },
                         IDS_NOT_TAKEN);
  }
  UpdateData(FALSE);
}

// Any answer gives the buttons back, also one with another code such as a link error; otherwise
// they would stay disabled after a failed request. The message box is for the access answer alone.
LRESULT CSettingsEtAccess::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  if (!Lib_Ops::RequireActiveDoc()) return 0;
  EnableControls(TRUE);
  Lib_Ops::UpdateConnectionStatus();
  if (static_cast<int>(wParam) == ANS_ETH_ACCESS) Lib_Ops::ShowAnswerMessage(AccessAnswer(Lib_Ops::ResultOf(lParam)));
  Lib_Ops::ShowBusyStatus();
  return 0;
}

// ================================================================= commissioning date

namespace {
constexpr int IDC_DATE = 2119, IDC_SET_DATE = 2118;
// Status page 0: the commissioning date the device keeps.
constexpr std::size_t kDayByte = 59, kMonthByte = 60, kYearByte = 61;
constexpr int kDefaultYear = 2019, kDefaultMonth = 9, kDefaultDay = 22;
constexpr UINT IDS_DATE_SET = 1195, IDS_DATE_CORRECTED = 1196, IDS_DATE_NOT_SET = 1197;
// Sent as day, month and year alike when the picker holds no valid date.
constexpr BYTE kNoDate = 0xFF;

AnswerMessage DateAnswer(BYTE result) {
  return MessageOf(result, {IDS_DATE_SET, MB_ICONINFORMATION, true, false},
                   {IDS_DATE_NOT_SET, MB_ICONINFORMATION, false, true});
}
}  // namespace

CSettingsSetDelpoyDate::CSettingsSetDelpoyDate(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDC_SET_DATE, &CSettingsSetDelpoyDate::OnBnClickedSet);
}

void CSettingsSetDelpoyDate::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_DateTimeCtrl(pDX, IDC_DATE, m_date);
}

// Judges each part by itself, so one bad byte does not discard the others. Bytes 5, 13, 24 give
// 05.09.2024 with `corrected` set: the month falls back to 9, the day and year stay.
CSettingsSetDelpoyDate::Preset CSettingsSetDelpoyDate::PresetFrom(const BYTE* page0, bool statusRead) {
  Preset p{kDefaultYear, kDefaultMonth, kDefaultDay, false};
  // Without a status read nothing was replaced, so the default date comes with `corrected` false
  // and no warning appears.
  if (!statusRead) return p;
  const BYTE day = page0[kDayByte], month = page0[kMonthByte], year = page0[kYearByte];
  if (month >= 1 && month <= 12)
    p.month = month;
  else
    p.corrected = true;
  if (year != 0)
    p.year = 2000 + year;
  else
    p.corrected = true;
  if (day >= 1 && day <= 31)
    p.day = day;
  else
    p.corrected = true;
  return p;
}

BOOL CSettingsSetDelpoyDate::OnInitDialog() {
  CDeviceDialog::OnInitDialog();
  if (auto* picker = static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_DATE))) picker->SetFormat(CString(L"dd.MM.yyyy"));
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return TRUE;
  const Preset p = PresetFrom(doc->m_statusPage0, doc->m_statusRead != FALSE);
  // The box comes up before the picker is filled, so the replaced date appears after the user
  // closes it.
  if (p.corrected) AfxMessageBox(CString::Loaded(IDS_DATE_CORRECTED), MB_ICONWARNING);
  // A day the month does not have leaves the date invalid.
  m_date.SetDate(p.year, p.month, p.day);
  UpdateData(FALSE);
  return TRUE;
}

void CSettingsSetDelpoyDate::OnBnClickedSet() {
  if (!Lib_Ops::RequireActiveDoc()) return;
  UpdateData(TRUE);
  // The year goes out within its century, the form PresetFrom adds 2000 to: 22.09.2019 is sent as
  // 22, 9, 19, 0.
  if (m_date.IsValid())
    m_value = {static_cast<BYTE>(m_date.GetDay()), static_cast<BYTE>(m_date.GetMonth()),
               static_cast<BYTE>(m_date.GetYear() % 100), 0};
  else
    m_value = {kNoDate, kNoDate, kNoDate, 0};
  T_Protocol_DALVConv* protocol = Lib_Ops::ReadyProtocol();
  if (!protocol) return;
  // Nothing is disabled: another click sends the date again, after this one.
  if (!WriteRequest([&](AnswerFn cb) { return protocol->SetDeploymentDate(m_value.data(), cb); },
                    Lib_Ops::OutcomeById(ANS_DEPLOY_DATE, IDS_DATE_SET, IDS_DATE_NOT_SET)))
    AfxMessageBox(CString::Loaded(IDS_DATE_NOT_SET), MB_ICONINFORMATION);
}

// No controls need enabling here, since sending a date disables none.
LRESULT CSettingsSetDelpoyDate::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  if (!Lib_Ops::RequireActiveDoc()) return 0;
  Lib_Ops::UpdateConnectionStatus();
  if (static_cast<int>(wParam) == ANS_DEPLOY_DATE) Lib_Ops::ShowAnswerMessage(DateAnswer(Lib_Ops::ResultOf(lParam)));
  Lib_Ops::ShowBusyStatus();
  return 0;
}
