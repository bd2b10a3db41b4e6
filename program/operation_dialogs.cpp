#include "operation_dialogs.h"

#include "accounts.h"
#include "clock_dlg.h"
#include "comtrade_command.h"
#include "config_wizard.h"
#include "dalvc_doc.h"
#include "device_network_dlg.h"
#include "device_settings.h"
#include "dialog_hooks.h"
#include "journal_dialogs.h"
#include "link_settings.h"
#include "main_ops.h"
#include "modes61850.h"
#include "ms61850_files.h"
#include "remote_ops.h"
#include "start_dlg.h"
#include "start_new.h"

namespace {

constexpr UINT IDS_DEVICE = 231;

template <class Dialog>
void RunModal() {
  Dialog dlg(nullptr);
  dlg.DoModal();
}

// The connection and device dialogs, and the IEC 61850 files dialog of the
// main operations dialog's button.
void InstallDeviceDialogs(Lib_AppDialogs::Dialogs& dialogs) {
  dialogs.linkSettings = RunModal<COptions>;
  dialogs.deviceClock = RunModal<CTimeOptions>;
  dialogs.remoteDevice = [](CDALVCDoc& doc) {
    CRemoteOps dlg(nullptr);
    dlg.SetContext(doc.m_pConfig[0], doc.m_pConfig[2], doc.m_statusPage0);
    dlg.DoModal();
  };
  dialogs.modes61850 = RunModal<CModes61850>;
  dialogs.userAccounts = RunModal<CSettingsUsers>;
  dialogs.commissioningDate = RunModal<CSettingsSetDelpoyDate>;
  dialogs.ethernetAccess = RunModal<CSettingsEtAccess>;
  dialogs.changePassword = RunModal<CSettingsChPass>;
  CMainOps::SetMs61850DialogRunner([](CWnd*) { RunModal<CConfigMS61850>(); });
  // "Сетевые установки" of the PC link settings: the device's network
  // settings of the configuration editor.
  COptions::SetNetworkSettingsRunner([](CWnd*) { RunModal<COptionsNetwork>(); });
}

}  // namespace

void InstallOperationDialogs() {
  Lib_AppDialogs::Dialogs dialogs;
  dialogs.startDialog = [](bool offlineButtonsEnabled) {
    CStartNew dlg(nullptr);
    dlg.m_offlineButtonsEnabled = offlineButtonsEnabled ? 1 : 0;
    Lib_AppDialogs::StartChoice choice;
    choice.result = static_cast<int>(dlg.DoModal());
    choice.mode = dlg.m_mode;
    return choice;
  };
  dialogs.connectDialog = [] {
    CStart dlg(nullptr);
    dlg.m_deviceName = CString::Loaded(IDS_DEVICE);
    return static_cast<int>(dlg.DoModal());
  };
  // The main operations dialog works on the active document, which is the
  // one whose command opened it.
  dialogs.mainOperations = [](CDALVCDoc&) {
    CMainOps dlg(nullptr);
    return static_cast<int>(dlg.DoModal());
  };
  InstallDeviceDialogs(dialogs);
  AddJournalDialogs(dialogs);
  dialogs.configWizard = &RunConfigWizard;
  dialogs.exportComtrade = [](CDALVCDoc& doc) { return ExportComtrade(doc); };
  Lib_AppDialogs::Install(std::move(dialogs));
}
