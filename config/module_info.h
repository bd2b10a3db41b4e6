// "Идентификация модуля" (template 147): substation, project number, cabinet
// number and channel name of the module, and its serial number, which only
// the device writes. Opened from page 1 on the wizard's copy of block 2.
//
// A text is stored in the module's single-byte code page; a text with a
// character that code page cannot hold is refused with a message naming its
// field, and OK then writes none of the four.
#pragma once
#include "dialog_base.h"

class CModuleInfo : public Lib_Aux::C_DLG {
 public:
  enum { IDD = 147 };
  explicit CModuleInfo(CWnd* parent = nullptr);
  ~CModuleInfo() override;

  // The ModuleConfig copy (block 2), before DoModal.
  void SetConfig(BYTE* module);

  CString m_substation;
  CString m_projectNumber;
  CString m_cabinetNumber;
  CString m_channelName;
  CString m_serialNumber;

  BOOL OnInitDialog() override;
  void OnOK() override;
  // The four texts into the copy; false (nothing written, message shown,
  // focus on the field) when one cannot be stored.
  bool SaveToConfig();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  BYTE* m_module = nullptr;
};
