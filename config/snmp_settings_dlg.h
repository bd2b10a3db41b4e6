// "Настройки SNMP" (template 188): version, community, the four addresses
// allowed to query the agent and, for SNMPv3, the hash and its keys. It edits
// blocks R2 and R3 of the active document itself; OK checks every field and
// then writes all of them, or none, marks the document modified and rebuilds
// its configuration report.
#pragma once
#include "dialog_base.h"
#include "network_rules.h"

class COptionsNetworkSNMP : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 188 };
  explicit COptionsNetworkSNMP(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  // Stores and ends with IDOK; a refused field keeps the dialog open; without
  // an active document it ends with IDCANCEL.
  void OnOK() override;

  void LoadFromConfig();
  enum class Store { Saved, Refused, NoDocument };
  Store SaveToConfig();
  // The hash radios and the key edits follow the version and hash chosen.
  void UpdateHashControls();

  ConfigRules::SnmpValues m_values;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnKillFocusCommunity();
  void Refuse(ConfigRules::SnmpRefusal refusal);

  bool m_checkingCommunity = false;
};
