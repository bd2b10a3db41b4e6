#include "device_request.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dialog_base.h"
#include "msgbox.h"
#include "protocol_codes.h"
#include "wnd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace Lib_Ops {

namespace {

CString Loaded(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

void ShowNoDocumentBox() { AfxMessageBox(Loaded(IDS_ERROR), MB_ICONINFORMATION); }

CDALVCDoc* RequireActiveDoc() {
  CDALVCDoc* doc = GetActiveDoc();
  if (!doc) ShowNoDocumentBox();
  return doc;
}

CDALVCApp* App() { return GetDALVCApp(); }

ConnectionContext* CurrentContext() {
  CDALVCApp* app = App();
  return app ? app->m_pActiveContext : nullptr;
}

LinkCheck CheckBeforeRequest(CDALVCDoc*& doc, ConnectionContext*& context) {
  doc = RequireActiveDoc();
  if (!doc) return LinkCheck::NoDocument;
  context = CurrentContext();
  if (!context || !context->connection) return LinkCheck::Offline;
  if (!context->connection->IsConnected()) {
    ShowBusyStatus();
    AfxMessageBox(NoConnectionText(), MB_ICONERROR);
    return LinkCheck::Down;
  }
  return LinkCheck::Ready;
}

UINT OwnAnswerTextId(BYTE result) {
  switch (static_cast<Res>(result)) {
    case Res::RES_TXRX_ERROR: return 1236;
    case Res::RES_FRAME_ERROR: return 1235;
    case Res::RES_TIMEOUT: return 144;
    case Res::RES_ERR_0103: return 1043;
    case Res::RES_ERR_0104: return 1044;
    case Res::RES_ERR_0302: return 1039;
    case Res::RES_ERR_0303: return 1040;
    case Res::RES_ERR_0304: return 1041;
    case Res::RES_ERR_0305: return 1042;
    case Res::RES_NOT_SENT: return IDS_NOT_SENT;
    default: return 0;
  }
}

UINT LinkErrorTextId(BYTE result) {
  switch (static_cast<Res2>(result)) {
    case Res2::RES_NO_ANSWER: return 1227;
    case Res2::RES_WRONG_COMMAND: return 1337;
    case Res2::RES2_ERR_0103: return 1043;
    case Res2::RES2_ERR_0104: return 1044;
    case Res2::RES2_ERR_0302: return 1039;
    case Res2::RES2_ERR_0303: return 1040;
    case Res2::RES2_ERR_0304: return 1041;
    case Res2::RES2_ERR_0305: return 1042;
    case Res2::RES_DAMAGED_REPLY: return IDS_DAMAGED_REPLY;
    case Res2::RES_NOT_SENT: return IDS_NOT_SENT;
    default: return IDS_ERROR;
  }
}

namespace {

// What the current connection's port last found wrong ("" when nothing).
CString LastPortError() {
  ConnectionContext* context = CurrentContext();
  return context && context->connection ? context->connection->GetErrorText() : CString();
}

// What ANS_LINK_ERROR with `result` says, in words. A reply that never came
// is told by what the port found wrong on the line, when there are words for
// it: a device that closed the connection did not merely leave the request
// unanswered.
CString LinkErrorText(BYTE result) {
  if (result == ToByte(Res2::RES_NO_ANSWER))
    if (const UINT words = PortFailureTextId(LastPortError())) return Loaded(words);
  return Loaded(LinkErrorTextId(result));
}

}  // namespace

void ShowTableMessage(const CString& text, bool blankPanes) {
  if (blankPanes) {
    SetFailureMessage(text);
    ShowDisconnectedPanes();
  } else {
    SetStatusMessage(text);
  }
  AfxMessageBox(text, MB_ICONERROR);
}

CString WithLinkClosed(const CString& text) {
  CString head = text;
  head.TrimRight(L'\n');
  return head + CString("\n\n") + Loaded(IDS_LINK_CLOSED);
}

CString WithLineUnder(const CString& text, const CString& line) {
  if (line.IsEmpty()) return text;
  CString head = text;
  head.TrimRight(L'\n');
  return head + CString("\n") + line;
}

CString OnOneLine(const CString& first, const CString& second) {
  if (second.IsEmpty()) return first;
  CString head = first;
  head.TrimRight(L'\n');
  head.TrimRight(L' ');
  if (!head.IsEmpty()) {
    const wchar_t last = head[head.GetLength() - 1];
    if (last != L'.' && last != L'!' && last != L'?' && last != L':') head += CString(".");
    head += CString(" ");
  }
  return head + second;
}

void ShowLinkLost(BYTE result, const CString& outcome) {
  if (IsNotSent(result)) {
    TellNotSent();
    return;
  }
  const CString text = LinkErrorText(result);
  NoteLinkClosedBecause(text);
  SetStatusMessage(OnOneLine(text, outcome));
  ShowDisconnectedPanes();
  AfxMessageBox(WithLinkClosed(WithLineUnder(text, outcome)), MB_ICONERROR);
}

UINT PortFailureTextId(const CString& portText) {
  const std::string text = portText.ToUtf8();
  const std::size_t at = text.rfind("Error:");
  if (at == std::string::npos) return 0;
  const int error = std::atoi(text.c_str() + at + 6);
  const bool opening = text.find("CreateFile()") != std::string::npos;
  switch (error) {
    case EACCES:
    case EPERM: return IDS_PORT_NO_ACCESS;
    case ENOENT:
    case ENODEV:
    case ENXIO: return opening ? IDS_PORT_NOT_FOUND : IDS_DEVICE_CLOSED_LINK;
    case EBUSY: return IDS_PORT_BUSY;
    case EAGAIN:  // EWOULDBLOCK: a port locked by another program, or a reply that did not come
      return opening ? IDS_PORT_BUSY : IDS_DEVICE_SILENT;
    case ETIMEDOUT: return IDS_DEVICE_SILENT;
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH: return IDS_NO_DEVICE_THERE;
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
    case EIO: return IDS_DEVICE_CLOSED_LINK;
    default: return 0;  // a wait given up, among others: nothing the user needs told
  }
}

UINT LinkFailureTextId() { return PortFailureTextId(LastPortError()); }

CString WithPortFailure(const CString& text) {
  const UINT words = LinkFailureTextId();
  if (!words) return text;
  CString head = text;
  head.TrimRight(L'\n');
  return head + CString("\n") + Loaded(words);
}

void NoteLinkClosedBecause(const CString& reason) {
  if (LinkNotes* notes = ActiveLinkNotes()) {
    notes->NoteClosedBecause(reason);
    notes->ClosingTold();
  }
}

void TellNotSent() {
  ShowDisconnectedPanes();
  LinkNotes* notes = ActiveLinkNotes();
  if (notes && notes->WasClosingTold()) return;
  const CString text = Loaded(IDS_NOT_SENT);
  SetStatusMessage(text);
  // A second request not sent behind the same closing adds nothing.
  if (notes) notes->ClosingTold();
  AfxMessageBox(text + CString("\n\n") + NoConnectionText(), MB_ICONERROR);
}

// Nothing is sent this time: the link is closed (what to do), and why it
// closed (what went wrong during an earlier exchange), as two facts. The
// port's words come first: they name the failure on the line, where the
// answer only says that the request failed.
CString NoConnectionText() {
  const CString portText = LastPortError();
  const UINT words = portText.IsEmpty() ? 0 : PortFailureTextId(portText);
  CString reason = words ? Loaded(words) : CString();
  if (reason.IsEmpty())
    if (LinkNotes* notes = ActiveLinkNotes()) reason = notes->ClosedBecause();
  if (reason.IsEmpty()) return Loaded(portText.IsEmpty() ? IDS_NO_LINK : IDS_LINK_CLOSED);
  return Loaded(IDS_LINK_CLOSED) + CString("\n\n") + Loaded(IDS_CLOSED_EARLIER_BECAUSE) + CString("\n") + reason;
}

AnswerMessage OwnAnswerMessage(BYTE result, UINT icon) {
  AnswerMessage message;
  message.textId = OwnAnswerTextId(result);
  message.icon = icon;
  message.notSent = IsNotSent(result);
  return message;
}

AnswerMessage PickAnswerMessage(BYTE result, AnswerMessage own, AnswerMessage otherwise, UINT sharedIcon) {
  if (own.textId) return own;
  const AnswerMessage shared = OwnAnswerMessage(result, sharedIcon);
  return shared.textId ? shared : otherwise;
}

T_Protocol_DALVConv* ReadyProtocol() {
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = nullptr;
  if (CheckBeforeRequest(doc, context) != LinkCheck::Ready) return nullptr;
  return context->protocol.get();
}

BOOL SendRequest(const std::function<void(BOOL)>& enable, const std::function<int()>& request, UINT refusalText,
                 UINT refusalIcon) {
  enable(FALSE);
  if (request()) {
    ShowBusyStatus();
    return TRUE;
  }
  AfxMessageBox(Loaded(refusalText), refusalIcon);
  enable(TRUE);
  return FALSE;
}

void ShowAnswerMessage(const AnswerMessage& message) {
  if (message.notSent) {
    TellNotSent();
    return;
  }
  if (!message.textId) return;
  const CString text = Loaded(message.textId);
  if (message.linkClosed || message.blankPanes) NoteLinkClosedBecause(text);
  if (message.toPane) SetStatusMessage(text);
  if (message.blankPanes) ShowDisconnectedPanes();
  AfxMessageBox(message.linkClosed ? WithLinkClosed(text) : text, message.icon);
}

BYTE ResultOf(LPARAM data) {
  const auto* p = reinterpret_cast<const BYTE*>(data);
  return p ? *p : 0;
}

CString ResultText(bool success) { return Loaded(success ? IDS_SUCCESS : IDS_FAILURE); }

CString ResultText(bool success, BYTE result) {
  return IsNotSent(result) ? Loaded(IDS_NOT_DONE) : ResultText(success);
}

BYTE LocalOrigin(int connectionKind, BYTE current) {
  switch (connectionKind) {
    case CONNECTION_USB: return ORIGIN_LOCAL_USB;
    case CONNECTION_NET: return ORIGIN_LOCAL_NET;
    case CONNECTION_COM: return ORIGIN_LOCAL_COM;
    default: return current;
  }
}

void SetStatusMessage(const CString& text) {
  if (CDALVCApp* app = App()) app->SetOutcomeMessage(text);
}
void SetFailureMessage(const CString& text) {
  NoteLinkClosedBecause(text);
  SetStatusMessage(text);
}
void ShowBusyStatus() {
  if (CDALVCApp* app = App()) app->ShowBusyStatus();
}
void ShowDisconnectedPanes() {
  if (CDALVCApp* app = App()) app->ShowDisconnectedPanes();
}
void UpdateConnectionStatus() {
  if (CDALVCApp* app = App()) app->UpdateConnectionStatus();
}
void SetPaneText(const CString& text, int pane) {
  if (CDALVCApp* app = App()) app->SetPaneText(text, pane);
}

namespace {

// A write's answer that failed, in a way after which the device may have
// dropped the link (a sequence error keeps it).
bool FailureMayCloseTheLink(int answerCode, BYTE result) {
  if (IsNotSent(result)) return false;  // it found the link closed already
  return answerCode == ANS_LINK_ERROR ||
         (result != ToByte(Res::RES_OK) && result != ToByte(Res::RES_SEQUENCE_ERROR));
}

// Queues on the current connection a request of no consequence; once it runs,
// the panes follow the link on the window thread and `tell` runs. False when
// nothing could be queued (`tell` never runs).
bool OnceGivenUpRequestsEnd(std::function<void()> tell) {
  ConnectionContext* context = CurrentContext();
  if (!context || !context->connection) return false;
  Lib_Connections::IConnection& link = *context->connection;
  auto settled = [tell = std::move(tell)] {
    if (CWnd* main = AfxGetMainWnd()) RefreshMainFrameStatus(main);
    if (tell) tell();
  };
  // It touches no port and leaves the link's state as it finds it: an
  // exchange that keeps a link that is up, a connect that fails on one that
  // is down. Its answer comes after the link's state has followed what ran
  // before it.
  auto refreshing = [settled](int linkState) {
    return [settled, linkState](Lib_Connections::OpenFn, Lib_Connections::TransferFn, Lib_Connections::TransferFn,
                                Lib_Connections::CloseFn) {
      PostToWindowThread(settled);
      return linkState;
    };
  };
  return link.Exchange(refreshing(1)) || link.Connect(Lib_Connections::ConnectProcedure(refreshing(0)));
}

}  // namespace

Lib_Connections::HandedInBy OwnRequests::Scope() const {
  if (LinkNotes* notes = ActiveLinkNotes()) notes->RequestHandedIn();
  return Lib_Connections::HandedInBy(m_owner);
}

void RefreshPanesOnceGivenUpRequestsEnd(const CString& givenUp) {
  if (!GetActiveDoc()) return;
  if (givenUp.IsEmpty())
    SetStatusMessage(givenUp);
  else
    TellReadGivenUp(givenUp);
  OnceGivenUpRequestsEnd(nullptr);
}

void TellReadGivenUp(const CString& words) {
  if (CDALVCApp* app = App()) app->TellReadGivenUp(words);
}

bool TellOnceGivenUpRequestsEnd(std::function<void()> tell) { return OnceGivenUpRequestsEnd(std::move(tell)); }

// ---------------------------------------------------------------- pending requests

// One request handed over: where its answer goes. Shared by the dialog and
// the request's callback.
struct PendingRequests::Route {
  OwnRequests own;  // a read's own, given up when it is left
  CString givenUp;  // a read's words, should it be left before its answer
  std::mutex mutex;
  Notify toDialog;
  bool answered = false;
  bool left = false;     // the dialog stopped waiting
  // While the question whether to stop waiting shows, an answer waits to
  // reach the dialog: nothing changes behind the question, nor opens over it.
  bool held = false;
  bool answerHeld = false;  // one came meanwhile, with `heldData`
  void* heldData = nullptr;
  // A write left before its answer whose link took nothing behind it: how
  // it ended is told, to these notes, on the window thread as its answer comes.
  bool tellOnceAnswered = false;
  std::shared_ptr<LinkNotes> tellTo;
  OutcomeText outcome;   // set for a write
  // A write left: the link it was sent over, to say why it was not sent
  // should that link have closed before its turn.
  std::weak_ptr<Lib_Connections::IConnection> link;
  ClosingKeeper::Change change = 0;  // a write left: the change it runs as (CDALVCApp::ChangeRunsOn)
  int answerCode = 0;
  BYTE result = 0;
};

PendingRequests::PendingRequests() = default;
PendingRequests::~PendingRequests() = default;

int PendingRequests::Hand(const std::function<int(Notify)>& request, std::shared_ptr<Route> route,
                          std::shared_ptr<void> keep) {
  Notify callback = [route, keep = std::move(keep)](int code, void* data) {
    std::lock_guard<std::mutex> lock(route->mutex);
    route->answered = true;
    route->answerCode = code;
    route->result = ResultOf(reinterpret_cast<LPARAM>(data));
    if (route->left) {
      if (route->tellOnceAnswered) PostToWindowThread([route] { TellLeftWriteEnded(route); });
      route->tellOnceAnswered = false;
      return;
    }
    if (!route->toDialog) return;
    if (route->held) {
      route->answerHeld = true;
      route->heldData = data;
      return;
    }
    route->toDialog(code, data);
  };
  int accepted = 0;
  {
    const auto scope = route->own.Scope();
    accepted = request(std::move(callback));
  }
  if (accepted) m_routes.push_back(std::move(route));
  return accepted;
}

int PendingRequests::Read(const std::function<int(Notify)>& request, Notify toDialog, const CString& givenUp,
                          std::shared_ptr<void> keep) {
  auto route = std::make_shared<Route>();
  route->toDialog = std::move(toDialog);
  route->givenUp = givenUp;
  return Hand(request, std::move(route), std::move(keep));
}

int PendingRequests::Write(const std::function<int(Notify)>& request, Notify toDialog, OutcomeText outcome,
                           std::shared_ptr<void> keep) {
  auto route = std::make_shared<Route>();
  route->toDialog = std::move(toDialog);
  route->outcome = std::move(outcome);
  return Hand(request, std::move(route), std::move(keep));
}

void PendingRequests::Prune() {
  // An answer held back from the dialog is still the dialog's to handle.
  std::erase_if(m_routes, [](const std::shared_ptr<Route>& r) {
    std::lock_guard<std::mutex> lock(r->mutex);
    return r->answered && !r->answerHeld;
  });
}

void PendingRequests::Hold(bool held) {
  for (const std::shared_ptr<Route>& route : m_routes) {
    std::lock_guard<std::mutex> lock(route->mutex);
    route->held = held;
    if (held || !route->answerHeld) continue;
    // Handed on as it came, in the order the requests were handed over.
    route->answerHeld = false;
    if (!route->left && route->toDialog) route->toDialog(route->answerCode, route->heldData);
  }
}

bool PendingRequests::Any() {
  Prune();
  return !m_routes.empty();
}

bool PendingRequests::WritePending() {
  Prune();
  return std::any_of(m_routes.begin(), m_routes.end(), [](const std::shared_ptr<Route>& r) {
    std::lock_guard<std::mutex> lock(r->mutex);
    return r->outcome != nullptr && !r->answered;
  });
}

bool PendingRequests::Leave() {
  if (!Any()) return true;
  if (WritePending()) {
    // The question stays until the user answers it; once every change it
    // asks about has answered, it says so in place. Meanwhile the answers
    // wait for it: "Нет" hands them to the dialog, which stays; "Да" ends
    // the dialog, and the changes' outcomes go to the message pane.
    std::vector<std::shared_ptr<Route>> asked;
    for (const std::shared_ptr<Route>& route : m_routes)
      if (route->outcome) asked.push_back(route);
    auto allAnswered = [asked] {
      return std::all_of(asked.begin(), asked.end(), [](const std::shared_ptr<Route>& r) {
        std::lock_guard<std::mutex> lock(r->mutex);
        return r->answered;
      });
    };
    Hold(true);
    const int answer = Lib_Fw::ShowQuestionWhile(nullptr, Loaded(IDS_STOP_WAITING), CString(),
                                                 MB_YESNO | MB_ICONQUESTION, allAnswered,
                                                 Loaded(IDS_STOP_WAITING_ANSWERED));
    if (answer != IDYES) {
      Hold(false);
      return false;
    }
  }
  LetGo();
  return true;
}

void PendingRequests::Abandon() { LetGo(); }

void PendingRequests::LetGo() {
  Prune();
  if (m_routes.empty()) return;
  std::vector<std::shared_ptr<Route>> writes;
  // Which reads were given up, in the order handed over (a read that
  // answered meanwhile has its answer on the way to the dialog).
  CString givenUp;
  for (const std::shared_ptr<Route>& route : m_routes) {
    bool dropped = false;
    {
      std::lock_guard<std::mutex> lock(route->mutex);
      dropped = !route->answered;
      route->left = true;
      route->held = route->answerHeld = false;
      route->toDialog = nullptr;
    }
    if (route->outcome) {
      // It may have reached the device: it runs to its end. One that
      // answered while the question showed is told as it would have been.
      writes.push_back(route);
      continue;
    }
    // A read ends at once (still queued, it answers here): the next
    // request does not wait behind it.
    route->own.GiveUp();
    if (dropped && !route->givenUp.IsEmpty()) {
      if (!givenUp.IsEmpty()) givenUp += CString(" ");
      givenUp += route->givenUp;
    }
  }
  m_routes.clear();
  m_leftAWrite = m_leftAWrite || !writes.empty();
  if (writes.empty()) {
    RefreshPanesOnceGivenUpRequestsEnd(givenUp);
    return;
  }
  // Until the outcome comes, the message pane says that a request runs, and
  // the program does not end under the change unasked.
  ShowBusyStatus();
  // The changes are this document's: it may not close under them unasked.
  CDALVCDoc* doc = GetActiveDoc();
  std::shared_ptr<LinkNotes> notes = doc ? doc->m_linkNotes : nullptr;
  CDALVCApp* app = App();
  for (const std::shared_ptr<Route>& route : writes) {
    if (app) route->change = app->ChangeRunsOn(notes);
    if (doc) route->link = doc->m_context.connection;
  }
  // Behind the writes: by then each has answered, and the link's state has
  // followed it. The outcomes are this link's, whichever document is active then.
  const bool told = TellOnceGivenUpRequestsEnd([writes, notes] {
    for (const std::shared_ptr<Route>& route : writes) TellWriteEnded(*route, notes);
    // What the open dialogs offer may follow from how the changes ended
    // (the save after a configuration write).
    Lib_Aux::UpdateOpenDialogs();
  });
  if (told) return;
  // The link takes no further request (it is going, or its state turned
  // meanwhile): each write is told on its own answer, on its own document.
  for (const std::shared_ptr<Route>& route : writes) {
    std::lock_guard<std::mutex> lock(route->mutex);
    route->tellTo = notes;
    if (route->answered)
      PostToWindowThread([route] { TellLeftWriteEnded(route); });
    else
      route->tellOnceAnswered = true;
  }
}

void PendingRequests::TellLeftWriteEnded(const std::shared_ptr<Route>& route) {
  TellWriteEnded(*route, route->tellTo);
  Lib_Aux::UpdateOpenDialogs();
}

void PendingRequests::TellWriteEnded(Route& route, const std::shared_ptr<LinkNotes>& notes) {
  int code = 0;
  BYTE result = 0;
  bool answered = false;
  {
    std::lock_guard<std::mutex> lock(route.mutex);
    answered = route.answered;
    code = route.answerCode;
    result = route.result;
  }
  // A write that failed says why the link closed, should it have; one that
  // found it closed says why, as far as its document's link knows.
  CString text;
  if (answered && IsNotSent(result)) {
    CString reason = notes ? notes->ClosedBecause() : CString();
    if (const auto link = route.link.lock(); reason.IsEmpty() && link)
      if (const UINT words = PortFailureTextId(link->GetErrorText())) reason = Loaded(words);
    reason.Replace(L'\n', L' ');  // the pane shows one line
    CString because;
    if (!reason.IsEmpty()) because.FormatMessage(IDS_REASON, reason);
    text = OnOneLine(Loaded(IDS_NOT_SENT), because);
  } else if (answered) {
    text = route.outcome(code, result);
    text.TrimRight(L'\n');
    if (notes && !text.IsEmpty() && FailureMayCloseTheLink(code, result)) notes->NoteClosedBecause(text);
  }
  if (CDALVCApp* app = App()) app->ChangeEnded(route.change, notes, text);
}

PendingRequests::OutcomeText OutcomeOf(int ownCode, std::function<CString(BYTE result)> own) {
  return [ownCode, own = std::move(own)](int code, BYTE result) { return own(code == ownCode ? result : 0); };
}

PendingRequests::OutcomeText OutcomeById(int ownCode, std::function<UINT(BYTE result)> own) {
  return OutcomeOf(ownCode, [own = std::move(own)](BYTE result) { return Loaded(own(result)); });
}

PendingRequests::OutcomeText OutcomeById(int ownCode, UINT done, UINT notDone) {
  return OutcomeById(ownCode, [done, notDone](BYTE result) { return result == ToByte(Res::RES_OK) ? done : notDone; });
}

}  // namespace Lib_Ops
