// The IEC 61850 modes dialog (template 245): the Test and Simulation modes of
// the communication module as the last status read shows them; sends the
// chosen pair, and the device answers with a fresh status.
#pragma once
#include "dialog_base.h"

class CDALVCDoc;

class CModes61850 : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 245 };
  explicit CModes61850(CWnd* parent = nullptr);

  int m_test = 0;
  int m_simulation = 0;

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void EnableControls();
  void OnBnClickedSetMode();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  // The two boxes from status page 0 of the active document.
  void ShowModesOf(const CDALVCDoc& doc);
};
