// The About box: program name and version, one more line and OK.
#pragma once
#include "dialog_base.h"

class CAboutDlg : public Lib_Aux::C_DLG {
 public:
  static constexpr UINT IDD = 100;
  CAboutDlg() : Lib_Aux::C_DLG(IDD) {}
};
