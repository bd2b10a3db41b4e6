#include "journal_dialogs.h"

#include "access_archive_dlg.h"
#include "events_dlg.h"
#include "loop_test_dlg.h"

void AddJournalDialogs(Lib_AppDialogs::Dialogs& dialogs) {
  // Each works on the active document, the one whose command opened it.
  dialogs.eventsDialog = [] {
    CEvents dlg(nullptr);
    return static_cast<int>(dlg.DoModal());
  };
  dialogs.accessArchiveDialog = [] {
    CEventsAccLog dlg(nullptr);
    return static_cast<int>(dlg.DoModal());
  };
  dialogs.loopTestDialog = [] {
    CLoopTest dlg(nullptr);
    return static_cast<int>(dlg.DoModal());
  };
}
