// "Тип канала" (template 177): receive and transmit of each direction and
// command group, editable for the groups a line carries. OK writes bits 0-5
// of both channel-type bytes of the block copy it was given.
#pragma once
#include "config_blocks.h"
#include "dialog_base.h"
#include "direction_rules.h"

class CConfigZEB9 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 177 };
  explicit CConfigZEB9(CWnd* parent = nullptr);

  // The channel block is written on OK; the I/O block is only read.
  void SetConfig(ChannelConfig<> channel, IoConfig<const BYTE> io);

  BOOL OnInitDialog() override;
  void OnOK() override;

  // One per Rx/Tx box, 0 or 1, in the order of the boxes 1801 .. 1812.
  int m_checks[12] = {};

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnBnClickedSelectAll();
  void ApplyEnabling();
  ConfigRules::ChannelTypeBoxes Boxes() const;
  void SetBoxes(const ConfigRules::ChannelTypeBoxes& boxes);

  ChannelConfig<> m_channel{static_cast<BYTE*>(nullptr)};
  IoConfig<const BYTE> m_io{static_cast<const BYTE*>(nullptr)};
  ConfigRules::ChannelTypeRule m_rule;
};
