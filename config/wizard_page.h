// What every page of the configuration wizard shares: the wizard buttons, the
// launch of a configuration dialog from a page, and the firmware gate.
//
// A page's OnSetActive starts with BeginWizardPage(*this, <its buttons>).
//
// A button that opens a configuration dialog goes through LaunchSubDialog:
//
//   Lib_Config::SubDialogLaunch launch;
//   launch.store = [this] { return SaveToConfig(); };      // the page's own store
//   launch.backup = {m_channel, m_io};                      // the blocks handed over
//   launch.run = [this] {
//     CConfigZEB9 dlg(nullptr);                             // on the stack
//     dlg.SetConfig(m_channel, m_io);
//     return dlg.DoModal();
//   };
//   launch.afterOk = [this] { OnSetActive(); };             // the refresh, if any
//   launch.afterOther = [this] { UpdateData(FALSE); };
//   Lib_Config::LaunchSubDialog(launch);
//
// The page stores first, so a cancelled dialog never undoes the page's own
// changes; the backups are taken after the store and put back whole unless
// the dialog ended with IDOK. When the page's store refuses (a value out of
// range: the framework has shown its message and put the focus on the field),
// nothing is backed up, nothing opens and nothing is refreshed.
#pragma once
#include "config_layout.h"
#include "wintypes.h"

#include <functional>
#include <optional>
#include <vector>

class CPropertyPage;

namespace Lib_Config {

// Posts the page's wizard buttons (PSWIZB_*) to the sheet, then disables and
// hides the sheet's Cancel: no page shows one (Esc and the title-bar close
// still end the wizard, see config_wizard.h).
void BeginWizardPage(CPropertyPage& page, DWORD buttons);

struct SubDialogLaunch {
  // The page's store; false stops the launch. Empty: nothing to store.
  std::function<bool()> store;
  // The block copies the dialog may change, CONFIG_BLOCK_SIZE bytes each.
  std::vector<BYTE*> backup;
  // Builds the dialog, hands it its blocks and parameters, runs it modally
  // and returns its result.
  std::function<INT_PTR()> run;
  // The page's refresh after IDOK and after any other result (empty: none).
  std::function<void()> afterOk;
  std::function<void()> afterOther;
  // The page that opens the dialog: told (SetModified) when the dialog ended
  // with IDOK and changed a block it was handed.
  CPropertyPage* page = nullptr;
};

// The dialog's result, or nothing when the page's store refused.
std::optional<INT_PTR> LaunchSubDialog(const SubDialogLaunch& launch);

// Whether a field offered from firmware `gate` on (109 for 1.09) is offered
// for the document's firmware version (CDALVCDoc::GetFirmwareVersion): a
// version never read from the device (a file, offline work) counts as the
// newest; an unreadable version counts as older than every gate.
bool FirmwareOffers(int firmwareVersion, int gate);

// The firmware version of the active document. Without one it shows "Ошибка"
// (string 422) and gives nothing; the caller then offers none of its gated
// fields.
std::optional<int> ActiveFirmwareVersion();

}  // namespace Lib_Config
