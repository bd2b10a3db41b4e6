// "Назначение направлений TPE1/TPE1* и TPE2/TPE2* линейным интерфейсам"
// (template 186): over which line interface each working group of TPE1 and
// TPE2 runs. The reserve rows only show where TPE1* and TPE2* will run. OK
// writes li1Groups and li2Groups of the I/O block copy.
#pragma once
#include "config_blocks.h"
#include "dialog_base.h"
#include "direction_rules.h"

class CConfigZEB11 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 186 };
  explicit CConfigZEB11(CWnd* parent = nullptr);

  // Channel block read (line switches, 1+1 modes); module block not used.
  void SetConfig(ChannelConfig<> channel, ModuleConfig<> module, IoConfig<> io);

  BOOL OnInitDialog() override;
  void OnOK() override;

  // Boxes 1829 .. 1852, 0 or 1.
  int m_checks[24] = {};

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnGroupLineClicked(UINT id);
  void FormToChecks();
  void ChecksToForm();
  void ApplyEnabling();

  ChannelConfig<> m_channel{static_cast<BYTE*>(nullptr)};
  ModuleConfig<> m_module{static_cast<BYTE*>(nullptr)};
  IoConfig<> m_io{static_cast<BYTE*>(nullptr)};
  ConfigRules::LineAssignmentForm m_form;
};
