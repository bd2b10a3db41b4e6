#include "operation_dialogs.h"

#include "comtrade_command.h"
#include "config_wizard.h"
#include "dialog_hooks.h"
#include "journal_dialogs.h"
#include "main_ops.h"
#include "start_dlg.h"
#include "start_new.h"

namespace {
constexpr UINT IDS_DEVICE = 231;
}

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
  AddJournalDialogs(dialogs);
  dialogs.configWizard = &RunConfigWizard;
  dialogs.exportComtrade = [](CDALVCDoc& doc) { return ExportComtrade(doc); };
  Lib_AppDialogs::Install(std::move(dialogs));
}
