// "Выбор канала синхронизации" (template 183): the one channel of twelve
// (TPE1, TPE2, TPE1*, TPE2* x three command groups) the converter takes its
// time from when it synchronises over the line. OK writes syncChannel of the
// module block copy, 0xFF when no channel is selected.
#pragma once
#include "config_blocks.h"
#include "dialog_base.h"
#include "direction_rules.h"

class CConfigZEB10 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 183 };
  explicit CConfigZEB10(CWnd* parent = nullptr);

  // The presence flags and the 1+1 flags of groups 1-8, 9-16, 17-24 come from
  // page 1 (ConfigRules::SyncChannelRuleOf computes the presence).
  void SetConfig(ChannelConfig<> channel, ModuleConfig<> module, int tpe1Present, int tpe2Present,
                 int reserve1to8, int reserve9to16, int reserve17to24);

  BOOL OnInitDialog() override;
  void OnOK() override;

  // Index of the selected radio (the syncChannel value), -1 for none.
  int m_choice = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  ChannelConfig<> m_channel{static_cast<BYTE*>(nullptr)};
  ModuleConfig<> m_module{static_cast<BYTE*>(nullptr)};
  ConfigRules::SyncChannelRule m_rule;
};
