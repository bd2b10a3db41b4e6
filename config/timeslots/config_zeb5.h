// The 1+1 reserve time-slot dialog (template 160): the time slots TS1..TS31
// of the line interfaces for the six reserve groups TPE1* and TPE2*, opened
// from page 3. It reads block 1's working masks and block 3's group bytes,
// and writes block 1's reserve masks, only on OK. Cancel writes nothing.
#pragma once
#include "dialog_base.h"
#include "timeslot_rules.h"

class CConfigZEB5 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 160 };
  explicit CConfigZEB5(CWnd* parent = nullptr);

  // The blocks being edited and page 3's line assignment; called once before
  // the modal run.
  void SetLineAssignment(BYTE* channelConfig, BYTE* ioConfig, const LineAssignment& lines);

  BOOL OnInitDialog() override;
  void OnOK() override;

  // First box id of each reserve group (GroupIndex order); box id = first + time slot.
  static constexpr std::array<int, GROUP_INDEX_COUNT> kFirstBoxId = {1335, 1367, 1463, 1399, 1431, 1495};

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  ChannelConfig<BYTE> Channel() const { return ChannelConfig<BYTE>(m_pChannelConfig); }
  IoConfig<BYTE> Io() const { return IoConfig<BYTE>(m_pIoConfig); }

  void OnSlotClicked(UINT id);
  // The reserve availability rule over the boxes (reads them, decides, shows the result).
  void UpdateReserveSlotStates();
  void LoadReserveSlots();
  void LoadWorkingMasks();
  // The boxes into the reserve masks, with the C37.94 message on a gap.
  void SaveReserveSlots();
  void DisableTpe1Slots();
  void DisableTpe2Slots();

  BYTE* m_pChannelConfig = nullptr;
  BYTE* m_pIoConfig = nullptr;
  SlotTicks m_reserveCheck{};
  LineAssignment m_lines{};
  int m_sequenceViolation = 0;
  LowSlotBits m_workingShadow{};
};
