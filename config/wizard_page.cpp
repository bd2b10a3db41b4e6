/*
 * Hands configuration blocks to a dialog as a transaction: store, snapshot, run, then keep the
 * edits or copy the snapshots back. The run may change the caller's blocks directly, so the
 * pointers in backup must stay valid until it returns. The firmware helpers decide which gated
 * fields a page offers.
 */
#include "wizard_page.h"

#include "dalvc_doc.h"
#include "msgbox.h"
#include "propsheet.h"

#include <array>
#include <cstring>

namespace Lib_Config {

namespace {
constexpr UINT IDS_ERROR = 422;
}

void BeginWizardPage(CPropertyPage& page, DWORD buttons) {
  CWnd* sheet = page.GetParent();
  if (!sheet) return;
  // Posted rather than sent, so the sheet handles it only after control returns to the message
  // loop.
  sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
  if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL)) {
    cancel->EnableWindow(FALSE);
    cancel->ShowWindow(SW_HIDE);
  }
}

std::optional<INT_PTR> LaunchSubDialog(const SubDialogLaunch& launch) {
  if (launch.store && !launch.store()) return std::nullopt;
  std::vector<std::array<BYTE, CONFIG_BLOCK_SIZE>> saved(launch.backup.size());
  for (size_t i = 0; i < launch.backup.size(); ++i) std::memcpy(saved[i].data(), launch.backup[i], CONFIG_BLOCK_SIZE);
  const INT_PTR result = launch.run ? launch.run() : IDCANCEL;
  for (size_t i = 0; i < launch.backup.size(); ++i) {
    // Unchanged blocks are skipped, so IDOK without an edit does not call SetModified.
    if (std::memcmp(launch.backup[i], saved[i].data(), CONFIG_BLOCK_SIZE) == 0) continue;
    if (result != IDOK) {
      std::memcpy(launch.backup[i], saved[i].data(), CONFIG_BLOCK_SIZE);
    } else if (launch.page) {
      launch.page->SetModified();
    }
  }
  const auto& refresh = result == IDOK ? launch.afterOk : launch.afterOther;
  if (refresh) refresh();
  return result;
}

bool FirmwareOffers(int firmwareVersion, int gate) {
  // With gate 109, version 108 is refused and 109 passes.
  return firmwareVersion == FIRMWARE_STATUS_NOT_READ || firmwareVersion >= gate;
}

std::optional<int> ActiveFirmwareVersion() {
  CDALVCDoc* doc = GetActiveDoc();
  if (!doc) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return std::nullopt;
  }
  return doc->GetFirmwareVersion();
}

}  // namespace Lib_Config
