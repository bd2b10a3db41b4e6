// "Логика сигнализации" (template 166): the events that the OR or AND
// formula of one alarm output SIGN n combines, as the two logic masks of the
// output in the wizard's copy of block 3. Opened from page 4's "Логика"
// buttons. The events of a line interface that is switched off, and the 1+1
// pre-alarm outside its gate, are offered disabled and unticked, so OK
// clears them (page4_rules.h).
#pragma once
#include "dialog_base.h"
#include "page4_rules.h"

class CConfigZEB7 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 166 };
  explicit CConfigZEB7(CWnd* parent = nullptr);
  ~CConfigZEB7() override;

  // The ChannelConfig and IoConfig copies and the output n (1 .. 6).
  void SetConfig(BYTE* channel, BYTE* io, int output);

  BOOL OnInitDialog() override;

  // The boxes in AlarmLogic::EVENT_BOXES order, 0 or 1.
  std::array<int, AlarmLogic::BOX_COUNT> m_checks{};
  int m_output = 1;
  int m_li1On = 0;
  int m_li2On = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void LoadFromConfig();
  void SaveToConfig();
  void OnBnClickedOk();

  BYTE* m_channel = nullptr;
  BYTE* m_io = nullptr;
};
