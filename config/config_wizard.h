// The configuration wizard: a property sheet in wizard mode over the eleven
// block copies of the document's configure command. Pages, in the order they
// are shown: page 1 (CConfigZEB1), page 2 (CConfigZEB2), page 3 (CConfigZEB4,
// the time-slot page; skipped on an Ethernet channel), page 4 (CConfigZEB3,
// with Finish).
//
// Adding a page: a member below in the member order page 1, page 2, page 4,
// page 3; in the constructor, AddPage in the showing order and the page's
// SetConfig with its blocks. The pages' own OnSetActive post their wizard
// buttons and hide the Cancel button (wizard_page.h), so Finish on page 4 is
// the only way out.
#pragma once
#include "config_layout.h"
#include "config_page1.h"
#include "config_zeb4.h"
#include "propsheet.h"

#include <array>

// Blocks 1 to 11 (CONFIG_BLOCK_SIZE bytes each), in block order.
using ConfigBlockPointers = std::array<BYTE*, CONFIG_BLOCK_COUNT>;

class CConfigZEB0 : public CPropertySheet {
 public:
  CConfigZEB0(const ConfigBlockPointers& blocks, const CString& caption, CWnd* parent = nullptr,
              UINT startPage = 0);
  ~CConfigZEB0() override;

  // The sheet's own start, then the title-bar close is removed.
  BOOL OnInitDialog() override;

  CConfigZEB1 m_page1;
  CConfigZEB4 m_page3;
};

// The wizard as the configure command runs it: the sheet with no parent on
// start page 0, in wizard mode, modally. Returns DoModal's result:
// ID_WIZFINISH when the copies are to be taken over.
INT_PTR RunConfigWizard(const ConfigBlockPointers& blocks, const CString& caption);
