/*
 * Turns the working masks of block 1 into check boxes and back. Between activation and leaving,
 * the user's ticks live in m_slotChecks and the boxes, and they reach the block only through
 * SaveWorkingSlots, which runs on leaving the page and serves as the store step for the reserve
 * dialog. Clearing goes the other way: the block is zeroed first and the boxes are reloaded from
 * it. The line assignment in m_lines is fixed at each activation and is shared by the rule, the
 * store and the reserve dialog.
 */
#include "config_zeb4.h"

#include "config_zeb5.h"
#include "slot_boxes.h"
#include "wizard_page.h"

namespace {
constexpr int IDC_RESERVE_SLOTS = 1333;
constexpr int IDC_CLEAR_ALL = 1334;
constexpr int IDC_LINE1_CAPTION = 1854;
constexpr int IDC_LINE1_TEXT = 1855;
constexpr int IDC_LINE2_CAPTION = 1856;
constexpr int IDC_LINE2_TEXT = 1857;
constexpr UINT IDS_SLOT_ORDER = 365;
}  // namespace

CConfigZEB4::CConfigZEB4() : CPropertyPage(IDD) {
  m_psp.dwFlags &= ~PSP_HASHELP;
  // The boxes of TPE1 1-8 .. TPE2 9-16 run from 1205 to 1332; the two buttons
  // stand between them and the boxes of the groups 17-24 (1335 to 1398).
  MapCommandRange(1205, IDC_RESERVE_SLOTS - 1, &CConfigZEB4::OnSlotClicked);
  MapCommandRange(IDC_CLEAR_ALL + 1, 1398, &CConfigZEB4::OnSlotClicked);
  MapCommand(IDC_RESERVE_SLOTS, &CConfigZEB4::OnBnClickedReserveSlots);
  MapCommand(IDC_CLEAR_ALL, &CConfigZEB4::OnBnClickedClearAll);
}

CConfigZEB4::~CConfigZEB4() = default;

void CConfigZEB4::SetConfig(BYTE* channelConfig, BYTE* ioConfig) {
  m_pChannelConfig = channelConfig;
  m_pIoConfig = ioConfig;
}

void CConfigZEB4::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  ExchangeSlotBoxes(pDX, kFirstBoxId, m_slotChecks);
  DDX_Text(pDX, IDC_LINE1_TEXT, m_line1Text);
  DDX_Text(pDX, IDC_LINE2_TEXT, m_line2Text);
}

BOOL CConfigZEB4::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  DisableSlotZero();
  // The group bytes are read directly because m_lines is first derived in OnSetActive, which runs
  // after this.
  if (!DirectionOnAnyLine(Io(), DIRECTION_TPE1)) DisableTpe1Slots();
  if (!DirectionOnAnyLine(Io(), DIRECTION_TPE2)) DisableTpe2Slots();
  return TRUE;
}

BOOL CConfigZEB4::OnSetActive() {
  Lib_Config::BeginWizardPage(*this, PSWIZB_BACK | PSWIZB_NEXT);
  m_lines = DeriveLineAssignment(Channel(), Io());
  if (CWnd* button = GetDlgItem(IDC_RESERVE_SLOTS)) button->EnableWindow(AnyReserveMode(Channel()) ? TRUE : FALSE);

  // The boxes show the working masks as stored; the trims below change the
  // block only, and the rule then clears what a restricted line cannot carry.
  LoadWorkingSlots();
  PrepareMasksOnEntry(Channel(), m_lines);
  if (!m_lines.AnyLineOn()) {
    // The ticks were loaded before PrepareMasksOnEntry zeroed the masks, so they have to be
    // emptied here as well.
    OnBnClickedClearAll();
  } else {
    if (!m_lines.CarriesDirection(DIRECTION_TPE1)) DisableTpe1Slots();
    if (!m_lines.CarriesDirection(DIRECTION_TPE2)) DisableTpe2Slots();
  }
  ShowLineTexts();
  // UpdateTimeSlotStates begins by reading the boxes. Without this push, the ticks just cleared in
  // m_slotChecks by the disable calls would be read back from the screen.
  UpdateData(FALSE);
  UpdateTimeSlotStates();
  LoadReserveMasks();
  return CPropertyPage::OnSetActive();
}

BOOL CConfigZEB4::OnKillActive() {
  // A gap in the slot order only raises a message; the masks are stored and the page can still be
  // left.
  SaveWorkingSlots();
  return CPropertyPage::OnKillActive();
}

void CConfigZEB4::ShowLineTexts() {
  auto textOf = [this](int line) {
    CString text;
    for (UINT id : LineTextIds(m_lines, line)) text += CString::Loaded(id);
    return text;
  };
  m_line1Text = textOf(LINE_1);
  m_line2Text = textOf(LINE_2);
  const int show = m_lines.AnyLineOn() ? SW_SHOWNORMAL : SW_HIDE;
  for (int id : {IDC_LINE1_CAPTION, IDC_LINE1_TEXT, IDC_LINE2_CAPTION, IDC_LINE2_TEXT}) {
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show);
  }
}

void CConfigZEB4::OnSlotClicked(UINT) { UpdateTimeSlotStates(); }

void CConfigZEB4::UpdateTimeSlotStates() {
  // The rule reads the reserve masks from the block on each run, so changes made in the reserve
  // dialog count at the next run.
  RunSlotRule(*this, kFirstBoxId, m_slotChecks,
              [this](SlotGrid& grid) { ApplyWorkingSlotRule(grid, m_lines, Channel()); });
}

void CConfigZEB4::LoadWorkingSlots() {
  m_slotChecks = WorkingTicks(Channel());
  UpdateData(FALSE);
}

void CConfigZEB4::LoadReserveMasks() { m_reserveShadow = ReserveLowSlots(Channel()); }

void CConfigZEB4::SaveWorkingSlots() {
  UpdateData(TRUE);
  // The reserve dialog may have rewritten the reserve masks since activation, so the shadow is
  // refreshed before the order check uses it.
  LoadReserveMasks();
  if (StoreWorkingSlots(m_slotChecks, m_lines, m_reserveShadow, Channel())) {
    MessageBox(CString::Loaded(IDS_SLOT_ORDER), L"HMIZEB", MB_ICONINFORMATION | MB_OK);
  }
}

void CConfigZEB4::OnBnClickedClearAll() {
  ClearAllMasks(Channel());
  LoadWorkingSlots();
  UpdateTimeSlotStates();
}

void CConfigZEB4::OnBnClickedReserveSlots() {
  Lib_Config::SubDialogLaunch launch;
  launch.page = this;
  launch.store = [this] {
    // The reserve dialog takes occupied slots from the working masks in the block, not from this
    // page's boxes, so the current ticks have to be stored before it opens.
    SaveWorkingSlots();
    return true;
  };
  launch.backup = {m_pChannelConfig, m_pIoConfig};
  launch.run = [this] {
    CConfigZEB5 dialog(nullptr);
    dialog.SetLineAssignment(m_pChannelConfig, m_pIoConfig, m_lines);
    return dialog.DoModal();
  };
  // Working boxes that now clash with a reserve mask give their slot up.
  launch.afterOk = launch.afterOther = [this] { UpdateTimeSlotStates(); };
  Lib_Config::LaunchSubDialog(launch);
}

void CConfigZEB4::DisableTpe1Slots() { DisableDirectionBoxes(*this, kFirstBoxId, m_slotChecks, DIRECTION_TPE1); }

void CConfigZEB4::DisableTpe2Slots() { DisableDirectionBoxes(*this, kFirstBoxId, m_slotChecks, DIRECTION_TPE2); }

void CConfigZEB4::DisableSlotZero() {
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    // Box id = first + slot, so the first id of a group is its TS0 box.
    if (CWnd* box = GetDlgItem(kFirstBoxId[g])) box->EnableWindow(FALSE);
    m_slotChecks[g][0] = 0;
  }
}
