/*
 * Edits the reserve masks of block 1 through a grid of check boxes, with the working masks as
 * fixed obstacles. SetLineAssignment has to come first, since opening the dialog dereferences both
 * blocks. Each click reruns the rule on m_reserveCheck, and only OK carries the ticks into the
 * block.
 */
#include "config_zeb5.h"

#include "slot_boxes.h"

namespace {
constexpr UINT IDS_SLOT_ORDER = 365;
}  // namespace

CConfigZEB5::CConfigZEB5(CWnd* parent) : C_DLG(IDD, parent) {
  // Six groups of 32 boxes give 192 consecutive ids, 1335 to 1526.
  MapCommandRange(1335, 1526, &CConfigZEB5::OnSlotClicked);
}

void CConfigZEB5::SetLineAssignment(BYTE* channelConfig, BYTE* ioConfig, const LineAssignment& lines) {
  m_pChannelConfig = channelConfig;
  m_pIoConfig = ioConfig;
  m_lines = lines;
}

void CConfigZEB5::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  ExchangeSlotBoxes(pDX, kFirstBoxId, m_reserveCheck);
}

BOOL CConfigZEB5::OnInitDialog() {
  C_DLG::OnInitDialog();
  LoadReserveSlots();
  UpdateReserveSlotStates();
  if (!DirectionOnAnyLine(Io(), DIRECTION_TPE1)) DisableTpe1Slots();
  if (!DirectionOnAnyLine(Io(), DIRECTION_TPE2)) DisableTpe2Slots();
  // One snapshot is enough, because this dialog writes no working mask.
  LoadWorkingMasks();
  // Shows the ticks cleared by the disable calls; otherwise the next read of the boxes would
  // restore them.
  UpdateData(FALSE);
  return TRUE;
}

void CConfigZEB5::OnOK() {
  SaveReserveSlots();
  C_DLG::OnOK();
}

void CConfigZEB5::OnSlotClicked(UINT) { UpdateReserveSlotStates(); }

void CConfigZEB5::UpdateReserveSlotStates() {
  // The result is shown at the end of every run, so a tick the rule removed
  // is not brought back by the next read of the boxes (a click or OK).
  RunSlotRule(*this, kFirstBoxId, m_reserveCheck,
              [this](SlotGrid& grid) { ApplyReserveSlotRule(grid, m_lines, Channel()); });
}

void CConfigZEB5::LoadReserveSlots() {
  m_reserveCheck = ReserveTicks(Channel());
  UpdateData(FALSE);
}

void CConfigZEB5::LoadWorkingMasks() { m_workingShadow = WorkingLowSlots(Channel()); }

void CConfigZEB5::SaveReserveSlots() {
  m_sequenceViolation = 0;
  UpdateData(TRUE);
  // The masks are written even when a gap is reported, and the dialog then closes as usual.
  if (StoreReserveSlots(m_reserveCheck, m_lines, m_workingShadow, Channel())) m_sequenceViolation = 1;
  if (m_sequenceViolation) MessageBox(CString::Loaded(IDS_SLOT_ORDER), L"HMIZEB", MB_ICONINFORMATION | MB_OK);
}

void CConfigZEB5::DisableTpe1Slots() { DisableDirectionBoxes(*this, kFirstBoxId, m_reserveCheck, DIRECTION_TPE1); }

void CConfigZEB5::DisableTpe2Slots() { DisableDirectionBoxes(*this, kFirstBoxId, m_reserveCheck, DIRECTION_TPE2); }
