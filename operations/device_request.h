// The steps every device dialog shares around a request: the checks before
// it (active document, connection object, live link), the two tables that
// turn a result byte into a message, and showing such a message.
#pragma once
#include "connections/connections.h"
#include "cstring.h"
#include "fwtypes.h"
#include "wintypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CDALVCApp;
class CDALVCDoc;
class CWnd;
class LinkNotes;
struct ConnectionContext;
class T_Protocol_DALVConv;

namespace Lib_Ops {

// String ids the device dialogs share.
inline constexpr UINT IDS_ERROR = 422;          // "Ошибка" (also the information box)
inline constexpr UINT IDS_SUCCESS = 182;        // "Успешно"
inline constexpr UINT IDS_FAILURE = 183;        // "Ошибка"
inline constexpr UINT IDS_NO_CONNECTION = 1178;  // "Отсутствует соединение..."
inline constexpr UINT IDS_TIMEOUT = 144;
inline constexpr UINT IDS_FRAME_ERROR = 1235;
inline constexpr UINT IDS_TXRX_ERROR = 1236;
inline constexpr UINT IDS_SEQUENCE_ERROR = 901;
inline constexpr UINT IDS_DEVICE_NAME = 231;  // "ЗЕБ"
inline constexpr UINT IDS_LINK_CLOSED = 60105;  // the link was closed: connect and log in again
inline constexpr UINT IDS_NO_LINK = 60106;      // no link, and nothing more is known
inline constexpr UINT IDS_CLOSED_EARLIER_BECAUSE = 60118;  // the link closed during an earlier exchange, because:
inline constexpr UINT IDS_STOP_WAITING = 60150;  // a write not answered yet: stop waiting?
inline constexpr UINT IDS_STOP_WAITING_ANSWERED = 60156;  // the same, once the device has answered
inline constexpr UINT IDS_DAMAGED_REPLY = 60119;  // the device's reply came damaged
inline constexpr UINT IDS_NOT_SENT = 60127;       // the link was closed before the request's turn
inline constexpr UINT IDS_NOT_DONE = 60128;       // "Не выполнено": beside a request not sent
inline constexpr UINT IDS_REASON = 60157;         // "Причина: %1": why the link closed
// What went wrong on the link, in words (PortFailureTextId).
inline constexpr UINT IDS_PORT_NO_ACCESS = 60112;
inline constexpr UINT IDS_PORT_NOT_FOUND = 60113;
inline constexpr UINT IDS_PORT_BUSY = 60114;
inline constexpr UINT IDS_DEVICE_SILENT = 60115;
inline constexpr UINT IDS_DEVICE_CLOSED_LINK = 60116;
inline constexpr UINT IDS_NO_DEVICE_THERE = 60117;

// Box 422 "Ошибка" with the information icon (no active document, no main
// window).
void ShowNoDocumentBox();

// The active document; box 422 when there is none.
CDALVCDoc* RequireActiveDoc();

// What the checks before a request found.
enum class LinkCheck {
  NoDocument,  // box 422 shown
  Offline,     // no connection object: the button does nothing
  Down,        // box 1178 shown (the connection's error text, or 422)
  Ready,
};

// Steps 1 to 3 of a request. On Ready, `doc` and `context` are set.
LinkCheck CheckBeforeRequest(CDALVCDoc*& doc, ConnectionContext*& context);

// The string of a result byte in the own-answer table; 0 when the table has
// no row for it.
UINT OwnAnswerTextId(BYTE result);
// The string of a result byte of ANS_LINK_ERROR (422 for any other).
UINT LinkErrorTextId(BYTE result);

// Shows a table message: message pane, the disconnected panes (unless
// `blankPanes` is false), then the box with the error icon. With the panes
// blanked, the text is also why the link closed (NoteLinkClosedBecause).
void ShowTableMessage(const CString& text, bool blankPanes = true);

// `text` with, under it, that the link to the device was closed and the user
// has to connect and log in again.
CString WithLinkClosed(const CString& text);
// `text` with `line` on a line of its own under it (a box's text); `text`
// alone when `line` is empty.
CString WithLineUnder(const CString& text, const CString& line);
// `first`, then `second`, on the one line of the message pane: `first` ends
// as a sentence ends; `first` alone when `second` is empty.
CString OnOneLine(const CString& first, const CString& second);
// ANS_LINK_ERROR, after which the request has closed the link: the table's
// text (for a reply that never came, what the port found wrong on the line,
// when there are words for it) in the message pane, the panes of a link that
// is down, and one box with the text and the closed link (no text of the
// port: it names system calls, not what the user can do). `outcome`, when
// given, says what became of the request before the link went: under the
// text in the box, after it in the pane (the text alone is why the link
// closed).
void ShowLinkLost(BYTE result, const CString& outcome = CString());

// A request whose result says it was not sent (IsNotSent): the link was
// closed before its turn came, by an earlier request. The panes of a closed
// link; when the user was already told why it closed after the request was
// handed in (in a dialog: NoteLinkClosedBecause), that said it all and
// nothing more is shown; otherwise the message pane says that the request
// was not sent, and a box says so, then why the link closed and what to do
// (NoConnectionText). Never that the device failed the request.
void TellNotSent();

// That the link is down and the user has to connect and log in again; when
// it is known what took it down, then also that it closed during an earlier
// exchange and why, in words: what the port found wrong on the line, else
// what the answer that closed it said (no text of the port: it names system
// calls, not what the user can do).
CString NoConnectionText();

// An answer closed the active document's link, or failed in a way after
// which the device may have dropped it: `reason` says why, in words
// (NoConnectionText tells it when the next request finds the link down).
// Every answer that fails so notes it, whichever dialog shows it; a request
// behind it that was not sent then adds nothing (TellNotSent).
void NoteLinkClosedBecause(const CString& reason);

// The string of what went wrong on the link, in words, from a port's error
// text (it ends with the system's error number); 0 when no words fit.
UINT PortFailureTextId(const CString& portText);
// The string of what the current connection's port last found wrong on the
// line, in words (PortFailureTextId); 0 when no words fit.
UINT LinkFailureTextId();
// `text` with, on a line of its own, what the current connection's port
// last found wrong, in words, when there are words for it.
CString WithPortFailure(const CString& text);

// What one answer shows: a text, the icon of its box, and whether the text
// also goes to the message pane and the device panes are blanked. An answer
// that blanks the panes or says the link closed also notes the text as why
// it closed (NoteLinkClosedBecause).
struct AnswerMessage {
  UINT textId = 0;  // 0: nothing to show
  UINT icon = MB_ICONERROR;
  bool toPane = true;
  bool blankPanes = true;
  bool linkClosed = false;  // the request closed the link: the box says so
  bool notSent = false;     // the request was not sent: told by TellNotSent
};
// The rows of the own-answer table (3, 4, 7, 13, 14, 32..35, and a request
// not sent) as messages with `icon`; textId 0 for any other result.
AnswerMessage OwnAnswerMessage(BYTE result, UINT icon = MB_ICONERROR);
// Pane (when asked), blanked panes (when asked), then the box.
void ShowAnswerMessage(const AnswerMessage& message);
// An answer's message: `own` when it names a text, else the own-answer
// table's row (with `sharedIcon`), else `otherwise`.
AnswerMessage PickAnswerMessage(BYTE result, AnswerMessage own, AnswerMessage otherwise,
                                UINT sharedIcon = MB_ICONERROR);

// Steps 1 to 3 of a request (box 422, nothing, box 1178); the current
// protocol object when the request may go.
T_Protocol_DALVConv* ReadyProtocol();
// Hands a request over with the dialog's controls off (`enable(FALSE)`):
// the busy pane when the connection took it, else the box `refusalText` and
// the controls back on. TRUE when it was taken.
BOOL SendRequest(const std::function<void(BOOL)>& enable, const std::function<int()>& request, UINT refusalText,
                 UINT refusalIcon = MB_ICONERROR);

// The callback to hand to a request that fills `buffers`: `notify`, holding
// the buffers for as long as the queued request holds its callback. A dialog
// gives a request buffers of this kind instead of the document's own and
// copies them into the document only when the answer says the request
// succeeded, so a request that fails part-way leaves the document as it was;
// and since the buffers are not the dialog's, it may close while the request
// still runs.
template <class T>
std::function<void(int, void*)> Holding(std::shared_ptr<T> buffers, std::function<void(int, void*)> notify) {
  return [buffers = std::move(buffers), notify = std::move(notify)](int code, void* data) {
    if (notify) notify(code, data);
  };
}

// The result byte behind an answer's data pointer (0 when there is none).
BYTE ResultOf(LPARAM data);

// "Успешно" or "Ошибка".
CString ResultText(bool success);
// What stands beside a request: "Успешно", "Ошибка", or "Не выполнено" for
// one that was not sent (IsNotSent).
CString ResultText(bool success, BYTE result);

// The origin of data read over a link of `connectionKind` (ORIGIN_LOCAL_USB,
// _NET, _COM); `current` for a kind that names no local link.
BYTE LocalOrigin(int connectionKind, BYTE current);

// The application's status services when the running application is ours
// (null otherwise, e.g. in tests of the bare framework).
CDALVCApp* App();
// What an answer says of its request: it stays in the message pane until
// the next request (CDALVCApp::SetOutcomeMessage).
void SetStatusMessage(const CString& text);
// What an answer that failed says, in the message pane (SetStatusMessage);
// also why the link closed, should the device have dropped it with the
// failure (NoteLinkClosedBecause).
void SetFailureMessage(const CString& text);
void ShowBusyStatus();
void ShowDisconnectedPanes();
void UpdateConnectionStatus();
void SetPaneText(const CString& text, int pane);

// A request given up (its dialog closed before its answer) still runs; its
// answer comes before the link's state follows it. This queues a request of
// no consequence behind it on the current connection; once that runs
// (everything queued before has ended), the panes are brought up to date with
// the link on the window thread. The message pane stops saying that a
// request runs: it says `givenUp` instead, which read the user gave up and
// that the document holds what it held before (empty: nothing), and keeps it
// for the active document until its next request, as an answer's words.
void RefreshPanesOnceGivenUpRequestsEnd(const CString& givenUp = CString());
// `words` say in the message pane which read of the active document was
// given up, or stopped as its dialog was left; they stay there as an
// answer's words do (CDALVCApp::TellReadGivenUp).
void TellReadGivenUp(const CString& words);
// The same for a write the user stopped waiting for: the message pane keeps
// saying that a request runs until then, and once the panes follow the link,
// `tell` says how the write ended. False when nothing could be queued behind
// them (`tell` never runs).
bool TellOnceGivenUpRequestsEnd(std::function<void()> tell);

// The current connection context, or null.
ConnectionContext* CurrentContext();

// The requests one dialog hands in, which it alone can give up: its Stop, or
// a read it leaves, ends them at once, and never another dialog's request (a
// write another dialog stopped waiting for runs to its end). User-interface
// thread.
class OwnRequests {
 public:
  // While the scope lives, the requests this thread hands in are this
  // dialog's. A request handed in is news: an outcome told earlier in the
  // message pane no longer stays there.
  Lib_Connections::HandedInBy Scope() const;
  // Calls `handIn` (which calls entry points) in such a scope; what it returned.
  template <class F>
  auto HandIn(F&& handIn) const {
    const auto scope = Scope();
    return handIn();
  }
  // Gives up the requests handed in so far; later ones run as usual. A read
  // given up ends at its exchange under way, its pauses and further tries
  // left out, and keeps the link. Never waits.
  void GiveUp() const { m_owner->GiveUp(); }

 private:
  std::shared_ptr<Lib_Connections::RequestOwner> m_owner = std::make_shared<Lib_Connections::RequestOwner>();
};

// The requests a dialog has handed to the link and whose answers it still
// waits for. Leaving the dialog (Esc, the close box) gives a read up at once:
// it ends at its exchange under way (OwnRequests::GiveUp, the link kept), its
// answer is dropped, the buffers it fills stay with it, the message pane
// says which read was given up, and the panes follow the link once it has
// ended. A write may already have reached the
// device: leaving asks first whether to stop waiting; once the user stops,
// its outcome is told in the message pane when it comes, and the document is
// left as it is. User-interface thread, but for the callbacks handed out.
class PendingRequests {
 public:
  // A request's answer callback: (answer code, data pointer).
  using Notify = std::function<void(int answerCode, void* data)>;
  // The message pane's text for the answer of a write the user stopped
  // waiting for (window thread).
  using OutcomeText = std::function<CString(int answerCode, BYTE result)>;

  PendingRequests();
  ~PendingRequests();
  PendingRequests(const PendingRequests&) = delete;
  PendingRequests& operator=(const PendingRequests&) = delete;

  // Hands a request over: `request` calls the entry point with the callback
  // it is given and returns what the entry point returned. The answer goes to
  // `toDialog` while the dialog waits for it; `keep` (what the request fills)
  // lives as long as the request holds its callback. `givenUp`: the message
  // pane's words should the dialog be left before the read's answer (which
  // read, and that the document holds what it held before).
  int Read(const std::function<int(Notify)>& request, Notify toDialog, const CString& givenUp,
           std::shared_ptr<void> keep = nullptr);
  int Write(const std::function<int(Notify)>& request, Notify toDialog, OutcomeText outcome,
            std::shared_ptr<void> keep = nullptr);

  // A request handed over has not answered yet.
  bool Any();
  // Esc or the close box: whether the dialog may end now. Reads are given up,
  // and the message pane says which (their `givenUp` words, in the order
  // they were handed over); with a write pending the user is asked
  // once, and Yes stops the waiting.
  // The question stays until the user answers it (it says in place when the
  // writes have answered), and the answers wait for it: on No the dialog
  // handles them as ever; on Yes it ends, and the writes' outcomes go to the
  // message pane as those of writes left before their answer.
  bool Leave();
  // The window goes: what is pending is left as on Leave, without asking.
  void Abandon();
  // A write was left before its answer came: it may have changed the device.
  bool LeftAWrite() const { return m_leftAWrite; }

 private:
  struct Route;
  int Hand(const std::function<int(Notify)>& request, std::shared_ptr<Route> route, std::shared_ptr<void> keep);
  void Prune();
  // Holds the answers back from the dialog (`held`), or hands on those held.
  void Hold(bool held);
  void LetGo();
  // How a write left before its answer ended: to its document's link notes
  // (`notes`) and the application (CDALVCApp::ChangeEnded). Window thread.
  static void TellWriteEnded(Route& route, const std::shared_ptr<LinkNotes>& notes);
  // The same for a write whose link took nothing behind it, once it answered.
  static void TellLeftWriteEnded(const std::shared_ptr<Route>& route);
  bool WritePending();

  std::vector<std::shared_ptr<Route>> m_routes;
  bool m_leftAWrite = false;
};

// The outcome text of a write answering with `ownCode`: `own` of its result.
// No dialog is left to give the cause, so the text names what became of the
// change; any other answer (a link error) is a failure, `own` of result 0.
PendingRequests::OutcomeText OutcomeOf(int ownCode, std::function<CString(BYTE result)> own);
// The same with `own` giving a string id.
PendingRequests::OutcomeText OutcomeById(int ownCode, std::function<UINT(BYTE result)> own);
// The same with one text for success and one for any failure.
PendingRequests::OutcomeText OutcomeById(int ownCode, UINT done, UINT notDone);

}  // namespace Lib_Ops
