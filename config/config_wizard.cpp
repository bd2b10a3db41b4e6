/*
 * Builds the wizard sheet and gives each page pointers into one shared set of block copies, so
 * what one page stores the next one reads.
 */
#include "config_wizard.h"

#include "msgbox.h"

namespace {
constexpr UINT IDS_DISCARD_WIZARD_CHANGES = 60420;
}

CConfigZEB0::CConfigZEB0(const ConfigBlockPointers& blocks, const CString& caption, CWnd* parent, UINT startPage)
    : CPropertySheet(caption, parent, startPage) {
  m_psh.dwFlags &= ~PSH_HASHELP;
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
  AddPage(&m_page1);
  AddPage(&m_page2);
  AddPage(&m_page3);
  AddPage(&m_page4);
  m_page1.SetConfig(blocks[BLOCK_CHANNEL], blocks[BLOCK_MODULE], blocks[BLOCK_IO], blocks[BLOCK_ADDRESS],
                    blocks[BLOCK_TIME]);
  // Entry 0 is the first name block, block 6, so names[4] and names[5] are blocks 10 and 11.
  BYTE* const* names = &blocks[BLOCK_FIRST_NAME];
  m_page2.SetConfig(blocks[BLOCK_CHANNEL], blocks[BLOCK_IO], names[0], names[1], names[2], names[3], names[4], names[5]);
  m_page4.SetConfig(blocks[BLOCK_CHANNEL], blocks[BLOCK_IO], names[4], names[5]);
  m_page3.SetConfig(blocks[BLOCK_CHANNEL], blocks[BLOCK_IO]);
}

CConfigZEB0::~CConfigZEB0() = default;

BOOL CConfigZEB0::OnQueryCancel() {
  if (!IsModified()) return TRUE;
  // No is the default button, so pressing Enter keeps the wizard open.
  return AfxMessageBox(IDS_DISCARD_WIZARD_CHANGES, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

INT_PTR RunConfigWizard(const ConfigBlockPointers& blocks, const CString& caption) {
  CConfigZEB0 sheet(blocks, caption, nullptr, 0);
  // Must be set before DoModal, which creates the sheet from these flags.
  sheet.m_psh.dwFlags |= PSH_WIZARD;
  return sheet.DoModal();
}
