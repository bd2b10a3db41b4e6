// The dialogs that the application core opens but that live in the
// operations layer (which builds on this one): the start dialog, the connect
// dialog and the main operations dialog. The program installs them at start
// (operation_dialogs.cpp); while one is missing, its command stays disabled.
#pragma once
#include "wintypes.h"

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
  // The journal dialogs, run modally on the active document: events and
  // counters, the access archive, the loop test (its result: IDOK or IDCANCEL).
  std::function<int()> eventsDialog;
  std::function<int()> accessArchiveDialog;
  std::function<int()> loopTestDialog;
};

void Install(Dialogs dialogs);
const Dialogs& Installed();

}  // namespace Lib_AppDialogs
