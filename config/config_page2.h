// Page 2 of the configuration wizard (template 149): the sixteen command
// inputs and outputs - debounce and input control of each input, type and
// characteristic of each output - and the button that opens their names.
//
// Which rows can be edited follows the row kinds and channel commands set in
// the assignment dialog of page 1; the rules are in page2_rules.h. Next goes
// straight to page 4 on an Ethernet channel, where page 3 has nothing to do.
#pragma once
#include "page2_rules.h"
#include "propsheet.h"

class CConfigZEB2 : public CPropertyPage {
 public:
  enum { IDD = 149 };
  CConfigZEB2();
  ~CConfigZEB2() override;

  // The block copies of the wizard: block 1, block 3 and the name blocks 6 to 11.
  void SetConfig(BYTE* channel, BYTE* io, BYTE* names6, BYTE* names7, BYTE* names8, BYTE* names9, BYTE* names10,
                 BYTE* names11);

  BOOL OnInitDialog() override;
  // Page entry: wizard buttons, load from the copies, the row rules.
  BOOL OnSetActive() override;
  // Back and Next: a value out of range or a fixed-duration output without
  // a characteristic keeps the page and stores nothing.
  BOOL OnKillActive() override;
  // Page 4 (template 151) on an Ethernet channel, else the next page.
  LRESULT OnWizardNext() override;

  // Controls to values to the copy; false, storing nothing, when a value is
  // out of range (the framework has shown its message and moved the focus).
  bool SaveToConfig();

  Page2::Page2Values m_values;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void FillTypeCombos();
  void LoadFromConfig();
  void UpdateChannelStates();
  void OnTypeCombo(UINT id);
  void OnInputControlBox(UINT id);
  void UpdateInputControlLabel(int row);
  void OnOutputTypeChanged(int row);
  bool ValidateOutputs();
  void OnBnClickedTextDescriptions();

  BYTE* m_channel = nullptr;
  BYTE* m_io = nullptr;
  BYTE* m_names[NAME_BLOCK_COUNT] = {};
};
