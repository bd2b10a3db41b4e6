// What the journal and loop-test dialogs share around a request: showing an
// answer's outcome (message pane, disconnected panes, a box, in the order its
// table gives), the progress bar of a read, and the connection their requests
// went to, which the dialog's window waits for before it goes.
#pragma once
#include "cstring.h"
#include "fwtypes.h"

#include <memory>

class CProgressCtrl;
class CWnd;
struct ConnectionContext;
struct JournalProgress;
namespace Lib_Connections {
class IConnection;
}

namespace Lib_Journals {

// What one answer shows besides its own changes to the document.
struct Outcome {
  UINT pane = 0;           // text of the message pane; 0: none
  bool resetPanes = false;  // the connection panes show "disconnected"
  UINT box = 0;            // text of the message box; 0: none
  UINT icon = MB_ICONERROR;
  bool boxFirst = false;   // the box before the pane text (else after it)
};
// `owner` null: a box of the application.
void ShowOutcome(const Outcome& outcome, CWnd* owner = nullptr);

// The string of device statuses (1,3) .. (3,5) (results 13, 14, 32..35); 0 for others.
UINT DeviceStatusTextId(BYTE result);

// Sets the bar to the share of the journal's records received.
void ShowProgress(CProgressCtrl& bar, JournalProgress& progress, int capacity);

// The connection a dialog handed requests to: those requests hold the
// dialog's stop flag and callback, so its window waits for them.
class UsedConnection {
 public:
  void Note(const ConnectionContext* context);
  // Waits until that connection (and the current one) has run its queue.
  void WaitIdle();

 private:
  std::shared_ptr<Lib_Connections::IConnection> m_connection;
};

}  // namespace Lib_Journals
