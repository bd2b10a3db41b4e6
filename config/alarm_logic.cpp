/*
 * Moves the event choices of one alarm output between configuration bytes and tick boxes.
 * SetConfig has to run before the dialog opens, since initialisation reads through the pointers it
 * keeps. Loading turns the output's stored masks into checked and enabled states; OK collects the
 * boxes and writes the entry back into the same I/O bytes.
 */
#include "alarm_logic.h"

#include "config_blocks.h"
#include "wizard_page.h"

using namespace AlarmLogic;

CConfigZEB7::CConfigZEB7(CWnd* parent) : C_DLG(IDD, parent) { MapCommand(IDOK, &CConfigZEB7::OnBnClickedOk); }

CConfigZEB7::~CConfigZEB7() = default;

void CConfigZEB7::SetConfig(BYTE* channel, BYTE* io, int output) {
  m_channel = channel;
  m_io = io;
  m_output = output;
}

void CConfigZEB7::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  for (int k = 0; k < BOX_COUNT; ++k) DDX_Check(pDX, EVENT_BOXES[k].id, m_checks[static_cast<size_t>(k)]);
}

BOOL CConfigZEB7::OnInitDialog() {
  C_DLG::OnInitDialog();
  const BYTE lineFlags = ChannelConfig<const BYTE>(m_channel).LineFlags();
  m_li1On = (lineFlags & LINE_FLAG_LI1_ON) ? 1 : 0;
  m_li2On = (lineFlags & LINE_FLAG_LI2_ON) ? 1 : 0;
  // Runs after both line states are set, because LoadBoxes takes them as arguments.
  LoadFromConfig();
  return TRUE;
}

// Without an active document nothing is loaded: every box stays unticked
// and usable.
void CConfigZEB7::LoadFromConfig() {
  const std::optional<int> version = Lib_Config::ActiveFirmwareVersion();
  if (!version) return;
  const bool gate = PreAlarmGateOpen(*version, ChannelConfig<const BYTE>(m_channel).ReserveModes());
  const Boxes boxes = LoadBoxes(IoConfig<const BYTE>(m_io).AlarmOutput(m_output - 1), m_li1On != 0, m_li2On != 0, gate);
  m_checks = boxes.checked;
  for (int k = 0; k < BOX_COUNT; ++k)
    GetDlgItem(EVENT_BOXES[k].id)->EnableWindow(boxes.enabled[static_cast<size_t>(k)] ? TRUE : FALSE);
  UpdateData(FALSE);
}

void CConfigZEB7::SaveToConfig() {
  UpdateData(TRUE);
  IoConfig<BYTE> io(m_io);
  // Outputs count from 1 and entries from 0, so output 6 is entry 5. The present entry is read
  // first, so what StoreBoxes leaves alone goes back unchanged.
  AlarmOutputConfig out = io.AlarmOutput(m_output - 1);
  StoreBoxes(m_checks, out);
  io.SetAlarmOutput(m_output - 1, out);
}

void CConfigZEB7::OnBnClickedOk() {
  SaveToConfig();
  C_DLG::OnOK();
}
