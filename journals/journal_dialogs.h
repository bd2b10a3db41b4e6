// Puts the dialogs of this folder into the application's dialog hooks: the
// events and counters dialog, the access archive dialog and the loop test.
#pragma once
#include "dialog_hooks.h"

void AddJournalDialogs(Lib_AppDialogs::Dialogs& dialogs);
