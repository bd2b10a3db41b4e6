#include "config_wizard.h"

CConfigZEB0::CConfigZEB0(const ConfigBlockPointers& blocks, const CString& caption, CWnd* parent, UINT startPage)
    : CPropertySheet(caption, parent, startPage) {
  m_psh.dwFlags &= ~PSH_HASHELP;
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
  AddPage(&m_page1);
  AddPage(&m_page3);
  m_page1.SetConfig(blocks[BLOCK_CHANNEL], blocks[BLOCK_MODULE], blocks[BLOCK_IO], blocks[BLOCK_ADDRESS],
                    blocks[BLOCK_TIME]);
  m_page3.SetConfig(blocks[BLOCK_CHANNEL], blocks[BLOCK_IO]);
}

CConfigZEB0::~CConfigZEB0() = default;

BOOL CConfigZEB0::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  GetSystemMenu(FALSE)->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
  return result;
}

INT_PTR RunConfigWizard(const ConfigBlockPointers& blocks, const CString& caption) {
  CConfigZEB0 sheet(blocks, caption, nullptr, 0);
  sheet.m_psh.dwFlags |= PSH_WIZARD;
  return sheet.DoModal();
}
