// "Адреса и направления" (template 225): the IPv4 addresses an Ethernet line
// needs: the recipient of each working and reserve direction and command
// group, and each line interface's own address, mask and gateway. OK writes
// them into the address block copy as entered (no check of any kind).
#pragma once
#include "config_blocks.h"
#include "dialog.h"

class CConfigZEB12 : public CDialogEx {
 public:
  enum { IDD = 225 };
  explicit CConfigZEB12(CWnd* parent = nullptr);

  // Channel and I/O blocks are read for the enabling; the address block is written.
  void SetConfig(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io, AddressConfig<> address);

  BOOL OnInitDialog() override;
  void OnOK() override;

  // Recipients [row RECIPIENTS_*][group], then line interface 1 and 2:
  // address, mask, gateway.
  DWORD m_recipients[4][GROUP_COUNT] = {};
  DWORD m_lineInterface[2][3] = {};
  BOOL m_li1Off = FALSE;
  BOOL m_li2Off = FALSE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  ChannelConfig<const BYTE> m_channel{static_cast<const BYTE*>(nullptr)};
  IoConfig<const BYTE> m_io{static_cast<const BYTE*>(nullptr)};
  AddressConfig<> m_address{static_cast<BYTE*>(nullptr)};
};
