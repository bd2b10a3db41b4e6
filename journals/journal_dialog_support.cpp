#include "journal_dialog_support.h"

#include "controls.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "journal_progress_rule.h"
#include "msgbox.h"
#include "wnd.h"

#include <vector>

namespace Lib_Journals {

void ShowOutcome(const Outcome& outcome, CWnd* owner) {
  auto box = [&] {
    if (!outcome.box) return;
    const CString text =
        outcome.linkClosed ? Lib_Ops::WithLinkClosed(CString::Loaded(outcome.box)) : CString::Loaded(outcome.box);
    if (owner)
      owner->MessageBox(text, CString(), MB_OK | outcome.icon);
    else
      AfxMessageBox(text, MB_OK | outcome.icon);
  };
  if (outcome.boxFirst) box();
  if (outcome.pane) Lib_Ops::SetStatusMessage(CString::Loaded(outcome.pane));
  if (outcome.resetPanes) Lib_Ops::ShowDisconnectedPanes();
  if (!outcome.boxFirst) box();
}

void ShowFailure(const Outcome& outcome, CWnd* owner) {
  CString words;
  for (UINT id : {outcome.pane, outcome.box}) {
    if (!id) continue;
    CString text = CString::Loaded(id);
    text.TrimRight(L'\n');
    if (text.IsEmpty() || text == words) continue;
    if (!words.IsEmpty()) words += CString("\n");
    words += text;
  }
  if (!words.IsEmpty()) Lib_Ops::NoteLinkClosedBecause(words);
  // Its box says so too, whatever the failure was.
  Outcome shown = outcome;
  shown.linkClosed = true;
  ShowOutcome(shown, owner);
}

void ShowRequestFailure(Outcome outcome, BYTE result) {
  if (IsNotSent(result)) {
    // Nothing went: the link was closed before its turn.
    Lib_Ops::TellNotSent();
    return;
  }
  if (!DeviceStatusTextId(result) && Lib_Ops::LinkFailureTextId() == Lib_Ops::IDS_DEVICE_CLOSED_LINK) {
    // The texts of a failed exchange, or of a read not done, say less than
    // the port did: the pane says what the box says.
    if (outcome.pane) outcome.pane = Lib_Ops::IDS_DEVICE_CLOSED_LINK;
    outcome.box = Lib_Ops::IDS_DEVICE_CLOSED_LINK;
  }
  ShowFailure(outcome);
}

UINT DeviceStatusTextId(BYTE result) {
  switch (static_cast<Res>(result)) {
    case Res::RES_ERR_0103:
    case Res::RES_ERR_0104:
    case Res::RES_ERR_0302:
    case Res::RES_ERR_0303:
    case Res::RES_ERR_0304:
    case Res::RES_ERR_0305: return Lib_Ops::OwnAnswerTextId(result);
    default: return 0;
  }
}

void ShowProgress(CProgressCtrl& bar, JournalProgress& progress, int capacity) {
  const JournalProgress::Snapshot now = progress.Read();
  bar.SetPos(ProgressPercent(now.count, now.progress, capacity));
}

void UsedConnection::Note(const ConnectionContext* context) {
  if (context && context->connection) m_connection = context->connection;
}

void UsedConnection::Leave(std::shared_ptr<void> keep) {
  const std::shared_ptr<Lib_Connections::IConnection> connection = std::move(m_connection);
  if (!connection || !keep || !connection->IsBusy()) return;
  auto hold = [keep](Lib_Connections::OpenFn, Lib_Connections::TransferFn, Lib_Connections::TransferFn,
                     Lib_Connections::CloseFn) { return 1; };
  if (connection->Exchange(hold)) return;
  // Refused (the link went down while requests were still queued): kept for
  // the program's life, a few bytes against a read that may still run.
  static std::vector<std::shared_ptr<void>> kept;
  kept.push_back(std::move(keep));
}

}  // namespace Lib_Journals
