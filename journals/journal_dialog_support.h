// What the journal and loop-test dialogs share around a request: showing an
// answer's outcome (message pane, disconnected panes, a box, in the order its
// table gives), the progress bar of a read, and the stop flag and connection
// of their reads, which outlive the dialog's window without it waiting.
#pragma once
#include "cstring.h"
#include "device_request.h"
#include "fwtypes.h"

#include <atomic>
#include <memory>
#include <utility>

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
  bool linkClosed = false;  // the box also says that the link is closed (Lib_Ops::WithLinkClosed)
};
// `owner` null: a box of the application.
void ShowOutcome(const Outcome& outcome, CWnd* owner = nullptr);
// The same for a request that failed: every failure of these requests takes
// the link down (the device's protocol asks for it), whether or not its
// outcome blanks the panes, so its words are also why the link closed
// (Lib_Ops::NoteLinkClosedBecause): the pane's text, then the box's; and its
// box says that the link is closed.
void ShowFailure(const Outcome& outcome, CWnd* owner = nullptr);
// The failure of a journal, counters or access-archive request with
// `result`, shown as ShowFailure shows `outcome`; but when its exchange
// failed because the device closed the connection (what the port found on
// the line says so), the box says that and that the link is closed, as
// Lib_Ops::ShowLinkLost does, and the message pane says what the box says
// (where the outcome writes it at all). A refusal of the device keeps its
// words. A request that was not sent is told as such (Lib_Ops::TellNotSent).
void ShowRequestFailure(Outcome outcome, BYTE result);

// The string of device statuses (1,3) .. (3,5) (results 13, 14, 32..35); 0 for others.
UINT DeviceStatusTextId(BYTE result);

// Sets the bar to the share of the journal's records received.
void ShowProgress(CProgressCtrl& bar, JournalProgress& progress, int capacity);

// A read's stop flag, set on the user-interface thread and read by the
// read on the connection's worker. Shared, so that it can outlive the dialog
// while a read still holds it (UsedConnection::Leave).
class StopFlag {
 public:
  void Set() { m_flag->store(1); }
  void Clear() { m_flag->store(0); }
  bool IsSet() const { return m_flag->load() != 0; }
  // What the read is handed.
  std::atomic<int>* Get() const { return m_flag.get(); }
  std::shared_ptr<void> Shared() const { return m_flag; }

 private:
  std::shared_ptr<std::atomic<int>> m_flag = std::make_shared<std::atomic<int>>(0);
};

// The connection a dialog handed requests to, and the reads it handed in,
// which only it can give up. When the dialog goes, what its requests may
// still point to is left to that connection instead of waiting for them: a
// task queued behind them holds it until they have run.
class UsedConnection {
 public:
  // Hands reads in as this dialog's (Lib_Ops::OwnRequests); what `handIn`
  // returned.
  template <class F>
  auto HandIn(F&& handIn) {
    return m_own.HandIn(std::forward<F>(handIn));
  }
  void Note(const ConnectionContext* context);
  // A Stop: the reads handed in so far end at their exchange under way and
  // no longer wait on the line; another dialog's requests are left alone.
  // Never waits.
  void Interrupt() { m_own.GiveUp(); }
  // Never waits. `keep` is let go at once when the connection has nothing
  // queued, else after what is queued now has run.
  void Leave(std::shared_ptr<void> keep);

 private:
  Lib_Ops::OwnRequests m_own;
  std::shared_ptr<Lib_Connections::IConnection> m_connection;
};

}  // namespace Lib_Journals
