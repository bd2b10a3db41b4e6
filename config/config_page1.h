// Page 1 of the configuration wizard (template 107): modules, line
// interfaces, end type, master modes and codings, time synchronisation,
// working and 1+1 reserve addresses, 1+1 modes, receive/transmit modes, the
// loop test, and the buttons that open the page's configuration dialogs.
//
// The values, the load and store and the enabling rules are in
// page1_rules.h; this class moves values between them and the controls.
//
// Wiring a dialog to one of the page's buttons: in config_page1.cpp, give
// the button's row of kLaunchers its runner (a function that builds the
// dialog on its stack from a Page1Dialog, calls its SetConfig and returns
// DoModal's result). A button whose row has no runner stays disabled.
#pragma once
#include "page1_rules.h"
#include "propsheet.h"

// What a dialog opened from page 1 is handed, taken when its button is
// pressed, after the page stored its controls.
struct Page1Dialog {
  BYTE* channel = nullptr;  // block copies
  BYTE* module = nullptr;
  BYTE* io = nullptr;
  BYTE* address = nullptr;
  BYTE* time = nullptr;
  int group = -1;           // matrix buttons: 0 for commands 1-8, 1 for 9-16, 2 for 17-24
  int tpe1Present = 0;      // 1 when a line carries a TPE1 group
  int tpe2Present = 0;      // 1 when a line carries a TPE2 group
  int reserveChecks[3] = {};  // the 1+1 checks of groups 1-8, 9-16, 17-24
};
using Page1DialogRunner = INT_PTR (*)(const Page1Dialog&);

class CConfigZEB1 : public CPropertyPage {
 public:
  enum { IDD = 107 };
  CConfigZEB1();
  ~CConfigZEB1() override;

  // The block copies of the wizard: blocks 1 to 5.
  void SetConfig(BYTE* channel, BYTE* module, BYTE* io, BYTE* address, BYTE* time);

  BOOL OnInitDialog() override;
  // Page entry: wizard buttons, load from the copies, every enabling rule.
  BOOL OnSetActive() override;
  // Next: the store, after the missing-channel-type warning; a value out of
  // range keeps the wizard on the page with the range message alone.
  BOOL OnKillActive() override;

  // Copies to values to controls, with the zero-value questions.
  void LoadFromConfig();
  // Controls to values to copies. False, storing nothing, when a value is
  // out of range (the framework has shown its message and moved the focus).
  bool SaveToConfig();

  Page1::Page1Values m_values;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  // Reads the controls, runs `rule` and writes control states and values
  // back; after a read refused by a range check, the text typed into the
  // edits stays as typed. Returns whether the read succeeded.
  template <typename Rule>
  bool RunRule(Rule rule);
  bool ExchangesEdit(const CDataExchange& dx, int id) const;
  void ApplyControlStates(const Page1::ControlStates& states);
  void Launch(int button);

  void UpdateLine1();
  void UpdateLine2();
  void OnEndType();
  void OnSync();
  void OnModuleTsli();
  void OnModule61850();
  void OnLoopTest();
  void OnReserveCheck(int id);

  Page1::Page1Blocks m_blocks;
  bool m_enteringPage = false;   // the read-back of page entry
  bool m_keepTypedText = false;  // the write-back after a refused read
};
