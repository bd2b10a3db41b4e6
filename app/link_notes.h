// What the window knows of one document's link beyond its state: whether a
// save may follow the last configuration write, why the link closed, and
// what the message pane tells of the link's last request. They belong to
// the link, not to the dialog that sent the request, so a dialog opened
// later, or one left open while a request it did not send ended, sees them
// too, and the message pane shows the active document's own. User-interface
// thread.
#pragma once
#include "cstring.h"

#include <cstdint>

class LinkNotes {
 public:
  // ---- the save that may follow a write
  // A configuration write is handed in: until it has succeeded, nothing may
  // be saved (the device would store what it holds, part new and part old).
  // The write's number, for WriteEnded.
  std::uint64_t WriteHandedIn() {
    m_saveOffered = false;
    return ++m_writes;
  }
  // Write `write` has ended: a success offers the save, unless a newer write
  // was handed in meanwhile.
  void WriteEnded(std::uint64_t write, bool succeeded) {
    if (write == m_writes) m_saveOffered = succeeded;
  }
  // The number of the last write handed in (0: none yet).
  std::uint64_t LastWrite() const { return m_writes; }
  // The save goes: it is offered once per write that succeeded.
  void SaveHandedIn() { m_saveOffered = false; }
  // The last write succeeded, and neither a save nor a closing of the link
  // came since.
  bool SaveOffered() const { return m_saveOffered; }

  // ---- a new request
  // A request is handed in: whatever closed the link before is over, and
  // what was told of earlier requests no longer stays.
  void RequestHandedIn() {
    m_closingTold = false;
    m_closedBecause.Empty();
    m_outcome.Empty();
    m_changeTold = false;
    m_readGivenUp = false;
  }

  // ---- what the message pane keeps of the last request
  // What an answer says of its request: it stays until the next request;
  // but an answer to a request handed in before a change's outcome was told
  // leaves that outcome to stay.
  void AnswerTold(const CString& text) {
    if (m_changeTold) return;
    m_outcome = text;
    m_readGivenUp = false;
  }
  // A read the user gave up by leaving its dialog before its answer came:
  // `text` says which, and stays as an answer's words do, also when the
  // pane is emptied as its dialog closes (OutcomeCleared).
  void ReadGivenUp(const CString& text) {
    if (m_changeTold) return;
    m_outcome = text;
    m_readGivenUp = true;
  }
  // The outcome of a change the user stopped waiting for: it stays until a
  // request is handed in after it.
  void ChangeTold(const CString& text) {
    m_outcome = text;
    m_changeTold = true;
    m_readGivenUp = false;
  }
  // The message pane was emptied of it: it no longer shows when the
  // document is made active again; but the words of a read given up stay.
  void OutcomeCleared() {
    if (!m_readGivenUp) m_outcome.Empty();
  }
  // What the message pane shows of this link while it is idle ("": nothing).
  const CString& Outcome() const { return m_outcome; }

  // ---- the closing of the link
  // An answer that closed the link, or whose failure may have (the device
  // drops the link after some refusals, and only the link's state tells),
  // says why, in words; it counts once the link is found closed. The first
  // one after a hand-in counts: what failed behind it failed because of it.
  void NoteClosedBecause(const CString& reason) {
    if (!m_closedBecause.IsEmpty()) return;
    m_closedBecause = reason;
    m_closedBecause.TrimRight(L'\n');
  }
  // Why the link closed ("" when no answer said so).
  const CString& ClosedBecause() const { return m_closedBecause; }
  // A dialog told the user why the link closed, or that a request was not
  // sent for it; a request behind that finds the link closed adds nothing.
  // Until the next hand-in.
  void ClosingTold() { m_closingTold = true; }
  bool WasClosingTold() const { return m_closingTold; }
  // The link went down: no save follows a write over a link closed since.
  void LinkClosed() { m_saveOffered = false; }

 private:
  std::uint64_t m_writes = 0;
  bool m_saveOffered = false;
  CString m_closedBecause;
  CString m_outcome;
  bool m_changeTold = false;  // m_outcome is a change's (ChangeTold)
  bool m_readGivenUp = false;  // m_outcome says a read was given up (ReadGivenUp)
  bool m_closingTold = false;  // see ClosingTold
};
