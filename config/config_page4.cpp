/*
 * Edits the alarm inputs and outputs held in the wizard's block copies. Values travel from the
 * copy through Load into m_values and on to the controls, and SaveToConfig takes them back through
 * Store; both directions need the firmware class of the active device. SetConfig has to supply the
 * block pointers before the page is shown, because the handlers hand them straight to the block
 * views. OnSetActive reloads the page at each visit, while leaving it, Finish and the two
 * sub-dialogs go through SaveToConfig.
 */
#include "config_page4.h"

#include "alarm_logic.h"
#include "controls.h"
#include "customctrls.h"
#include "dalvc_doc.h"
#include "msgbox.h"
#include "name_dialogs.h"
#include "wizard_page.h"

using namespace Page4;

namespace {
constexpr LRESULT IDD_PAGE2 = 149;
constexpr UINT IDS_ERROR = 422;
constexpr UINT IDS_TITLE_THIRD = 1348;   // Ethernet: page 3 is skipped
constexpr UINT IDS_TITLE_FOURTH = 1349;

// Empty when no firmware version can be had. LoadFromConfig then leaves the controls as they are,
// and SaveToConfig refuses to store.
std::optional<FirmwareClass> ActiveFirmwareClass() {
  const std::optional<int> version = Lib_Config::ActiveFirmwareVersion();
  if (!version) return std::nullopt;
  return AlarmFirmwareClass(*version);
}
}  // namespace

// The terminal panel picture (bitmap 152) on the template's static.
class CTerminalPanel : public CPaintStatic {
 public:
  void OnPaint() override;
};

void CTerminalPanel::OnPaint() {
  CPaintDC dc(this);
  CBitmap bitmap;
  // The CPaintDC already exists here, so even this early return validates the update region;
  // without that Windows would keep sending WM_PAINT.
  if (!bitmap.LoadBitmap(IDB_TERMINAL_PANEL)) return;
  BITMAP info{};
  bitmap.GetBitmap(&info);
  CRect client;
  GetClientRect(&client);
  // Centred at its own size while it fits, else scaled down to fit.
  if (info.bmWidth <= client.Width() && info.bmHeight <= client.Height()) {
    dc.DrawBitmap((client.Width() - info.bmWidth) / 2, (client.Height() - info.bmHeight) / 2, bitmap);
    return;
  }
  // The smaller ratio keeps the whole picture visible and its proportions intact. A 400 x 100
  // bitmap in a 200 x 100 client gives min(0.5, 1.0) = 0.5, so it is drawn 200 x 50 at x = 0, y =
  // 25.
  const double scale = std::min(double(client.Width()) / info.bmWidth, double(client.Height()) / info.bmHeight);
  const int w = static_cast<int>(info.bmWidth * scale), h = static_cast<int>(info.bmHeight * scale);
  const int x = (client.Width() - w) / 2, y = (client.Height() - h) / 2;
  dc.StretchBitmap(CRect(x, y, x + w, y + h), bitmap);
}

CConfigZEB3::CConfigZEB3() : CPropertyPage(IDD), m_panel(std::make_unique<CTerminalPanel>()) {
  m_psp.dwFlags &= ~PSP_HASHELP;
  // Both range handlers work out the output number from the control id, so the ids from output 1
  // to the last must be consecutive and in output order.
  MapNotifyRange(SignCombo(1), SignCombo(ALARM_OUTPUT_COUNT), CBN_SELCHANGE, &CConfigZEB3::OnSignChanged);
  MapCommandRange(LogicButton(1), LogicButton(ALARM_OUTPUT_COUNT), &CConfigZEB3::OnBnClickedLogic);
  MapCommand(IDC_TEXT_DESCRIPTIONS, &CConfigZEB3::OnBnClickedTextDescriptions);
  MapMessage(WM_SHOWWINDOW, &CConfigZEB3::OnShowWindow);
}

// Defined here because the header only forward-declares CTerminalPanel, and unique_ptr needs the
// complete type to delete it.
CConfigZEB3::~CConfigZEB3() = default;

// Keeps the pointers without copying the blocks, so the buffers must outlive the page. Edits on
// the page land directly in them.
void CConfigZEB3::SetConfig(BYTE* channel, BYTE* io, BYTE* names10, BYTE* names11) {
  m_channel = channel;
  m_io = io;
  m_names10 = names10;
  m_names11 = names11;
}

void CConfigZEB3::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  for (int k = 0; k < 2; ++k) DDX_CBIndex(pDX, IDC_INPUT_SOURCE[k], m_values.inputSource[k]);
  for (int n = 1; n <= ALARM_OUTPUT_COUNT; ++n) DDX_CBIndex(pDX, SignCombo(n), m_values.signSource[n - 1]);
  for (int n = 1; n <= ALARM_OUTPUT_COUNT; ++n) DDX_Text(pDX, LogicStatic(n), m_values.logicText[n - 1]);
  DDX_Check(pDX, IDC_AUTO_RESET, m_values.autoReset);
  // The range check must directly follow its field's DDX_Text, since a failed check puts the focus
  // on the field exchanged last. Fields exchanged before the failing one are already in m_values,
  // but the block stays untouched because SaveToConfig returns before Store.
  auto delay = [pDX](int id, int& value) {
    DDX_Text(pDX, id, value);
    DDV_MinMaxInt(pDX, value, 0, DELAY_MAX);
  };
  for (int n = 1; n <= ALARM_OUTPUT_COUNT; ++n) delay(SignDelayEdit(n), m_values.delays[n - 1]);
  // Slots 0 to 5 of delays belong to the outputs and slot 6 to input 1; the delay of input 2 has a
  // member of its own.
  delay(IDC_INPUT1_DELAY, m_values.delays[6]);
  delay(IDC_INPUT2_DELAY, m_values.input2Delay);
}

BOOL CConfigZEB3::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_panel->SubclassDlgItem(IDC_TERMINAL_PANEL, this);
  // The lists must be filled before UpdateData(FALSE), because the combos are set by index and an
  // empty list has no item to select.
  FillEventCombos();
  UpdateData(FALSE);
  return TRUE;
}

// Every combo refilled, item 0 in each.
void CConfigZEB3::FillEventCombos() {
  for (int k = 0; k < 2; ++k) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_INPUT_SOURCE[k]));
    combo->ResetContent();
    for (UINT id : IDS_INPUT_FUNCTIONS) combo->AddString(CString::Loaded(id));
    // Only the value is reset here. The emptied combo shows no selection until the caller runs
    // UpdateData(FALSE).
    m_values.inputSource[k] = 0;
  }
  for (int n = 1; n <= ALARM_OUTPUT_COUNT; ++n) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(SignCombo(n)));
    combo->ResetContent();
    for (UINT id : IDS_SOURCES) combo->AddString(CString::Loaded(id));
    m_values.signSource[n - 1] = 0;
  }
}

BOOL CConfigZEB3::OnSetActive() {
  if (!GetActiveDoc()) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return FALSE;
  }
  Lib_Config::BeginWizardPage(*this, PSWIZB_BACK | PSWIZB_FINISH);
  // Puts item 0 in each combo first, so the page has a defined selection even when LoadFromConfig
  // returns early.
  FillEventCombos();
  UpdateData(FALSE);
  LoadFromConfig();
  // Checked at each activation, after the load, because the line flags in the channel copy may
  // have changed since the stored events were chosen.
  for (int n = 1; n <= ALARM_OUTPUT_COUNT; ++n) RunLineCheck(n);
  return CPropertyPage::OnSetActive();
}

void CConfigZEB3::LoadFromConfig() {
  const std::optional<FirmwareClass> cls = ActiveFirmwareClass();
  if (!cls) return;
  bool logicShown[ALARM_OUTPUT_COUNT] = {};
  Load(IoConfig<const BYTE>(m_io), *cls, m_values, logicShown);
  UpdateData(FALSE);
  for (int n = 1; n <= ALARM_OUTPUT_COUNT; ++n) ShowLogic(n, logicShown[n - 1]);
}

bool CConfigZEB3::SaveToConfig() {
  const std::optional<FirmwareClass> cls = ActiveFirmwareClass();
  if (!cls) return false;
  if (!UpdateData(TRUE)) return false;
  Store(m_values, *cls, IoConfig<BYTE>(m_io));
  return true;
}

void CConfigZEB3::ShowLogic(int n, bool shown) {
  GetDlgItem(LogicButton(n))->EnableWindow(shown ? TRUE : FALSE);
  GetDlgItem(LogicStatic(n))->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// An event of a line interface that page 1 switched off is refused: its
// message, and the output falls back to "не используется". The copy changes
// at the next store.
void CConfigZEB3::RunLineCheck(int n) {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(SignCombo(n)));
  // LineCheck yields 0 for an item that is allowed, otherwise the string id of the message to
  // show.
  const UINT refusal = LineCheck(combo->GetCurSel(), ChannelConfig<const BYTE>(m_channel).LineFlags());
  if (!refusal) return;
  AfxMessageBox(refusal, MB_ICONINFORMATION);
  combo->SetCurSel(0);
  m_values.signSource[n - 1] = 0;
}

// Only the output's own controls change, so delays typed elsewhere stay as
// typed.
void CConfigZEB3::OnSignChanged(UINT id) {
  // Turns the control id back into the output number, counted from 1: the third combo is 2 above
  // SignCombo(1), which gives n = 3. The arrays and the block view use n - 1.
  const int n = static_cast<int>(id) - SignCombo(1) + 1;
  const int item = static_cast<CComboBox*>(GetDlgItem(SignCombo(n)))->GetCurSel();
  m_values.signSource[n - 1] = item;
  IoConfig<BYTE> io(m_io);
  AlarmOutputConfig out = io.AlarmOutput(n - 1);
  if (IsLogicItem(item)) {
    ShowLogic(n, true);
    m_values.logicText[n - 1] = BuildLogicText(n, item, out);
    SetDlgItemText(LogicStatic(n), m_values.logicText[n - 1]);
  } else {
    ShowLogic(n, false);
    // Leaving a formula item drops its events from the block at once, not at the page's next
    // store. The changed record takes effect only through SetAlarmOutput.
    ForgetLogicEvents(out);
    io.SetAlarmOutput(n - 1, out);
  }
  RunLineCheck(n);
}

// The steps are handed over as callbacks: store brings the controls into the block copies, backup
// names the block the formula dialog is given for editing, and afterOk reloads the page so that it
// shows the new formula.
void CConfigZEB3::OnBnClickedLogic(UINT id) {
  const int n = static_cast<int>(id) - LogicButton(1) + 1;
  Lib_Config::SubDialogLaunch launch;
  launch.page = this;
  launch.store = [this] { return SaveToConfig(); };
  launch.backup = {m_io};
  launch.run = [this, n] {
    CConfigZEB7 dlg(nullptr);
    dlg.SetConfig(m_channel, m_io, n);
    return dlg.DoModal();
  };
  launch.afterOk = [this] { LoadFromConfig(); };
  Lib_Config::LaunchSubDialog(launch);
}

void CConfigZEB3::OnBnClickedTextDescriptions() {
  Lib_Config::SubDialogLaunch launch;
  launch.page = this;
  launch.store = [this] { return SaveToConfig(); };
  // The names dialog gets only these two blocks, and nothing from them is shown on this page, so
  // there is no afterOk reload.
  launch.backup = {m_names10, m_names11};
  launch.run = [this] {
    CConfigTxtSign dlg(nullptr);
    dlg.SetConfig(m_names10, m_names11);
    return dlg.DoModal();
  };
  Lib_Config::LaunchSubDialog(launch);
}

// Read from the channel copy at each call, so the title and the target of Back follow a line mode
// changed since the last visit.
bool CConfigZEB3::Ethernet() const { return (ChannelConfig<const BYTE>(m_channel).LineMode() & LINE_MODE_ETHERNET) != 0; }

// The sheet shows this page's title: the third page on an Ethernet channel.
LRESULT CConfigZEB3::OnShowWindow(WPARAM, LPARAM) {
  CPropertySheet* sheet = GetSheet();
  // The message also comes when a page is being hidden; only the active page may set the sheet's
  // title.
  if (!sheet || sheet->GetActivePage() != this) return 0;
  m_title = CString::Loaded(Ethernet() ? IDS_TITLE_THIRD : IDS_TITLE_FOURTH);
  sheet->SetTitle(m_title);
  return 0;
}

BOOL CConfigZEB3::OnKillActive() { return SaveToConfig() ? TRUE : FALSE; }

LRESULT CConfigZEB3::OnWizardBack() { return Ethernet() ? IDD_PAGE2 : CPropertyPage::OnWizardBack(); }

BOOL CConfigZEB3::OnWizardFinish() {
  CDALVCDoc* doc = GetActiveDoc();
  if (!doc) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return FALSE;
  }
  if (!SaveToConfig()) return FALSE;
  // Set only after the store has succeeded, so a refused Finish leaves the document's modified
  // state alone.
  doc->SetModifiedFlag(TRUE);
  return TRUE;
}
