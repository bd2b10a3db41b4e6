// Page 4, the last page of the configuration wizard (template 151): the
// functions and delays of the two alarm inputs, the event or event formula
// and the delay of each alarm output SIGN 1-6, the automatic relay reset,
// the buttons that open the alarm logic and the alarm names, and a picture of
// the module's terminal panel. Finish ends the wizard.
//
// What is loaded and stored depends on the firmware of the active
// document's device (page4_rules.h). Back goes straight to page 2 on an
// Ethernet channel, and the page is then titled as the third page.
#pragma once
#include "page4_rules.h"
#include "propsheet.h"

#include <memory>

class CTerminalPanel;

class CConfigZEB3 : public CPropertyPage {
 public:
  enum { IDD = 151 };
  CConfigZEB3();
  ~CConfigZEB3() override;

  // The block copies of the wizard: blocks 1, 3, 10 and 11.
  void SetConfig(BYTE* channel, BYTE* io, BYTE* names10, BYTE* names11);

  BOOL OnInitDialog() override;
  // Without an active document: "Ошибка", and the page is not shown.
  BOOL OnSetActive() override;
  // Back: stores; a delay out of range keeps the page.
  BOOL OnKillActive() override;
  // Page 2 (template 149) on an Ethernet channel, else the previous page.
  LRESULT OnWizardBack() override;
  // Stores and marks the active document modified; stays on the page when
  // there is none or a delay is out of range.
  BOOL OnWizardFinish() override;

  // Block copy to values to controls.
  void LoadFromConfig();
  // Controls to values to the copy; false, storing nothing, without an
  // active document or when a delay is out of range (message shown, focus
  // on the field).
  bool SaveToConfig();

  Page4::Page4Values m_values;
  CString m_title;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void FillEventCombos();
  void ShowLogic(int n, bool shown);
  void RunLineCheck(int n);
  LRESULT OnShowWindow(WPARAM, LPARAM);
  void OnSignChanged(UINT id);
  void OnBnClickedLogic(UINT id);
  void OnBnClickedTextDescriptions();
  bool Ethernet() const;

  BYTE* m_channel = nullptr;
  BYTE* m_io = nullptr;
  BYTE* m_names10 = nullptr;
  BYTE* m_names11 = nullptr;
  std::unique_ptr<CTerminalPanel> m_panel;  // the picture of the terminal panel
};
