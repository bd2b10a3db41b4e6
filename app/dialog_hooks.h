// The dialogs that the application core opens but that live in the
// operations layer (which builds on this one): the start dialog, the connect
// dialog, the main operations dialog and the other connection and device
// dialogs. The program installs them at start
// (operation_dialogs.cpp); while one is missing, its command stays disabled.
#pragma once
#include "config_layout.h"
#include "cstring.h"
#include "wintypes.h"

#include <array>
#include <functional>

class CDALVCDoc;

namespace Lib_AppDialogs {

// The start dialog's outcome: IDOK or IDCANCEL and the chosen mode.
struct StartChoice {
  int result = 2;  // IDCANCEL
  int mode = 0;
};

struct Dialogs {
  // Runs the start dialog modally; the offline buttons are switched off when
  // `offlineButtonsEnabled` is false.
  std::function<StartChoice(bool offlineButtonsEnabled)> startDialog;
  // Runs the connect and login dialog modally (device label preset).
  std::function<int()> connectDialog;
  // Runs the main operations dialog on `doc` modally.
  std::function<int(CDALVCDoc& doc)> mainOperations;
  // The connection and device dialogs, each run modally on the active
  // document: PC link settings, device clock, the remote device (given the
  // document's configuration blocks 1 and 3 and status page 0), IEC 61850
  // modes, device accounts, commissioning date, Ethernet access, password.
  std::function<void()> linkSettings;
  std::function<void()> deviceClock;
  std::function<void(CDALVCDoc& doc)> remoteDevice;
  std::function<void()> modes61850;
  std::function<void()> userAccounts;
  std::function<void()> commissioningDate;
  std::function<void()> ethernetAccess;
  std::function<void()> changePassword;
  // Runs the configuration wizard modally on eleven block copies (blocks 1
  // to 11 in block order) with `caption`; returns the sheet's result
  // (ID_WIZFINISH after Finish). While it is missing, command 32771 stays
  // disabled and the configure command only shows the configuration report.
  std::function<INT_PTR(const std::array<BYTE*, CONFIG_BLOCK_COUNT>& blocks, const CString& caption)> configWizard;
  // The journal dialogs, run modally on the active document: events and
  // counters, the access archive, the loop test (its result: IDOK or IDCANCEL).
  std::function<int()> eventsDialog;
  std::function<int()> accessArchiveDialog;
  std::function<int()> loopTestDialog;
  // Runs the COMTRADE export of `doc`'s operational journal (the save dialog,
  // then the file sets); non-zero when every ticked kind was written.
  std::function<int(CDALVCDoc& doc)> exportComtrade;
};

void Install(Dialogs dialogs);
const Dialogs& Installed();

}  // namespace Lib_AppDialogs
