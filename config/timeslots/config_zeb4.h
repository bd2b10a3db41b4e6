// Wizard page 3 (template 159): the time slots TS1..TS31 of the line
// interfaces for the six working groups, one check box per group and slot,
// and the button that opens the 1+1 reserve time-slot dialog.
//
// Each activation derives the line assignment from blocks 1 and 3, clears and
// trims the masks that cannot apply, loads the boxes from the working masks
// and runs the availability rule; every click runs the rule again; leaving the
// page stores the boxes into the working masks. The page edits the wizard's
// copies of the blocks; it owns neither.
#pragma once
#include "propsheet.h"
#include "timeslot_rules.h"

class CConfigZEB4 : public CPropertyPage {
 public:
  enum { IDD = 159 };
  CConfigZEB4();
  ~CConfigZEB4() override;

  // The wizard's copies of block 1 (ChannelConfig) and block 3 (IoConfig).
  void SetConfig(BYTE* channelConfig, BYTE* ioConfig);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

  // First box id of each group (GroupIndex order); box id = first + time slot.
  static constexpr std::array<int, GROUP_INDEX_COUNT> kFirstBoxId = {1205, 1237, 1335, 1269, 1301, 1367};

  // The line assignment of the last activation.
  const LineAssignment& Lines() const { return m_lines; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  ChannelConfig<BYTE> Channel() const { return ChannelConfig<BYTE>(m_pChannelConfig); }
  IoConfig<BYTE> Io() const { return IoConfig<BYTE>(m_pIoConfig); }

  void OnSlotClicked(UINT id);
  void OnBnClickedReserveSlots();
  void OnBnClickedClearAll();

  // The availability rule over the boxes (reads them, decides, shows the result).
  void UpdateTimeSlotStates();
  // Ticks from the working masks, shown in the boxes.
  void LoadWorkingSlots();
  // The boxes into the working masks, with the C37.94 message on a gap.
  void SaveWorkingSlots();
  // Bits TS0..TS12 of the reserve masks, as the consecutive-slot check counts them.
  void LoadReserveMasks();
  void DisableTpe1Slots();
  void DisableTpe2Slots();
  void DisableSlotZero();
  void ShowLineTexts();

  BYTE* m_pChannelConfig = nullptr;
  BYTE* m_pIoConfig = nullptr;
  SlotTicks m_slotChecks{};
  CString m_line1Text;
  CString m_line2Text;
  LineAssignment m_lines{};
  LowSlotBits m_reserveShadow{};
};
