// The configuration wizard: a property sheet in wizard mode over the eleven
// block copies of the document's configure command. Pages, in the order they
// are shown: page 1 (CConfigZEB1), page 2 (CConfigZEB2), page 3 (CConfigZEB4,
// the time-slot page; skipped on an Ethernet channel), page 4 (CConfigZEB3,
// with Finish).
//
// Adding a page: a member below in the member order page 1, page 2, page 4,
// page 3; in the constructor, AddPage in the showing order and the page's
// SetConfig with its blocks. The pages' own OnSetActive post their wizard
// buttons and hide the Cancel button (wizard_page.h). Finish on page 4 takes
// the copies over; Esc and the title-bar close end the wizard without taking
// anything over, after one question when a page changed something.
#pragma once
#include "config_layout.h"
#include "config_page1.h"
#include "config_page2.h"
#include "config_page4.h"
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


  CConfigZEB1 m_page1;
  CConfigZEB2 m_page2;
  CConfigZEB3 m_page4;
  CConfigZEB4 m_page3;

 protected:
  // Esc and the title-bar close, with Cancel hidden: the wizard ends without
  // taking anything over; when a page changed something the user is asked
  // first, and No keeps the wizard open.
  BOOL OnQueryCancel() override;
};

// The wizard as the configure command runs it: the sheet with no parent on
// start page 0, in wizard mode, modally. Returns DoModal's result:
// ID_WIZFINISH when the copies are to be taken over.
INT_PTR RunConfigWizard(const ConfigBlockPointers& blocks, const CString& caption);
