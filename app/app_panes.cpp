// The status-bar panes that the whole program writes through the
// application object.
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dialog_base.h"
#include "main_frame.h"
#include "msgbox.h"

namespace {

constexpr UINT IDS_ERROR = 422;
constexpr UINT IDS_BLANK = 143;
constexpr UINT IDS_CONNECTED = 207;
constexpr UINT IDS_DISCONNECTED = 208;
constexpr UINT IDS_NO_CONNECTION = 491;
// These three texts are patterns that ShowConnectionMode fills with a port number or an address
// once a link is up. IDS_USB, IDS_NET and IDS_COM are the plain names it falls back on.
constexpr UINT IDS_USB_PORT = 753;
constexpr UINT IDS_NET_ADDRESS = 758;
constexpr UINT IDS_COM_PORT = 865;
constexpr UINT IDS_BUSY = 1034;
constexpr UINT IDS_WAITING_FOR_OWED_REPLY = 60010;
constexpr UINT IDS_USB = 1280;
constexpr UINT IDS_NET = 1281;
constexpr UINT IDS_COM = 1282;

// Shown when a pane cannot be written because the main frame, or for SetStatusMessage the active
// document, is missing.
void ErrorBox() { AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION); }

}  // namespace

// Needs the main frame but no document, so it also works while no document is open.
void CDALVCApp::SetPaneText(const CString& text, int pane) {
  CMainFrame* frame = GetMainFrame();
  if (!frame) {
    ErrorBox();
    return;
  }
  frame->m_wndStatusBar.SetPaneText(pane, text, TRUE);
}

// Unlike SetPaneText this also needs an active document: without one the text is not written and
// the error box comes instead.
void CDALVCApp::SetStatusMessage(const CString& text) {
  CMainFrame* frame = GetMainFrame();
  CDALVCDoc* doc = GetActiveDoc();
  if (!frame || !doc) {
    ErrorBox();
    return;
  }
  frame->m_wndStatusBar.SetPaneText(PANE_MESSAGE, text, TRUE);
  // No view is named as the sender, so none is left out of the update.
  doc->UpdateAllViews(nullptr);
}

void CDALVCApp::ShowBusyStatus() {
  ConnectionContext* ctx = m_pActiveContext;
  const bool busy = ctx && ctx->connection && ctx->connection->IsBusy();
  // A missing context or connection counts as idle. The pane then gets back the last outcome held
  // in the active link's notes, or an empty text when there are no notes.
  if (!busy) {
    const LinkNotes* notes = ActiveLinkNotes();
    SetPaneText(notes ? notes->Outcome() : CString(), PANE_MESSAGE);
    return;
  }
  SetPaneText(CString::Loaded(ctx->connection->WaitsForOwedReply() ? IDS_WAITING_FOR_OWED_REPLY : IDS_BUSY),
              PANE_MESSAGE);
}

// The pane's own text serves as the record of what the user was last told; no separate flag has to
// be kept in step with it.
void CDALVCApp::FollowBusyLink() {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  ConnectionContext* ctx = m_pActiveContext;
  const bool busy = ctx && ctx->connection && ctx->connection->IsBusy();
  const bool waits = ctx && ctx->connection && ctx->connection->WaitsForOwedReply();
  const CString shown = frame->m_wndStatusBar.GetPaneText(PANE_MESSAGE);
  const bool toldWaits = shown == CString::Loaded(IDS_WAITING_FOR_OWED_REPLY);
  // The answer of the link's last request may have been handled before the
  // link was idle: it left "В процессе..." standing.
  const bool toldBusy = shown == CString::Loaded(IDS_BUSY);
  // With "busy" in the pane and the link now idle, the outcome is put back; with the link still
  // busy and no reply owed, nothing is rewritten. Any other text, such as "connected", stays
  // unless a wait for an owed reply has begun.
  if (waits != toldWaits || (toldBusy && !busy)) ShowBusyStatus();
}

void CDALVCApp::WatchBusyLink(Lib_Connections::IConnection& link) {
  // The news comes on the link's worker; the pane follows on the window thread.
  auto follow = [] {
    // The application is looked up when the posted step runs, not captured, so news arriving after
    // it has gone does nothing.
    PostToWindowThread([] {
      if (CDALVCApp* app = GetDALVCApp()) app->FollowBusyLink();
    });
  };
  // The flag is dropped because FollowBusyLink asks the active link afresh, and that may not be
  // the link that sent the news.
  link.SetOwedWaitWatcher([follow](bool) { follow(); });
  link.SetIdleWatcher(follow);
}

void CDALVCApp::SetOutcomeMessage(const CString& text) {
  // The notes get the text before the pane does, since ShowBusyStatus later takes its idle text
  // from them.
  if (LinkNotes* notes = ActiveLinkNotes()) notes->AnswerTold(text);
  SetStatusMessage(text);
}

void CDALVCApp::ClearOutcomeMessage() {
  LinkNotes* notes = ActiveLinkNotes();
  if (notes) notes->OutcomeCleared();
  // The outcome is asked for again rather than taken as empty: the notes decide what is left to
  // show.
  SetStatusMessage(notes ? notes->Outcome() : CString());
}

void CDALVCApp::TellReadGivenUp(const CString& words) {
  LinkNotes* notes = ActiveLinkNotes();
  if (!notes) return;
  notes->ReadGivenUp(words);
  // What is shown is the notes' outcome, not `words` directly; without notes nothing is shown at
  // all.
  SetStatusMessage(notes->Outcome());
}

// Leaves the message pane alone: UpdateConnectionStatus writes it before calling here, and
// FollowClosedLink wants it kept.
void CDALVCApp::ShowDisconnectedPanes() {
  SetPaneText(CString::Loaded(IDS_DISCONNECTED), PANE_CONNECTION);
  const CString blank = CString::Loaded(IDS_BLANK);
  for (int pane : {PANE_DEVICE, PANE_USER, PANE_ACCESS_LEVEL, PANE_CONNECTION_MODE}) SetPaneText(blank, pane);
}

void CDALVCApp::UpdateConnectionStatus() {
  ConnectionContext* ctx = m_pActiveContext;
  if (!ctx) return;
  if (ctx->connection && ctx->connection->IsConnected()) {
    SetStatusMessage(CString::Loaded(IDS_CONNECTED));
    SetPaneText(CString::Loaded(IDS_CONNECTED), PANE_CONNECTION);
    return;
  }
  SetStatusMessage(CString::Loaded(IDS_DISCONNECTED));
  ShowDisconnectedPanes();
}

// The kind comes from the application, the state and parameters from the active context. For no
// connection or an unknown kind it returns early and leaves PANE_CONNECTION as it was.
void CDALVCApp::ShowConnectionMode() {
  ConnectionContext* ctx = m_pActiveContext;
  const bool hasConnection = ctx && ctx->connection;
  const bool connected = hasConnection && ctx->connection->IsConnected();
  CString mode;
  UINT plain = 0;
  switch (m_connectionKind) {
    case CONNECTION_NONE:
      SetPaneText(CString::Loaded(IDS_NO_CONNECTION), PANE_CONNECTION_MODE);
      return;
    case CONNECTION_USB: plain = IDS_USB; break;
    case CONNECTION_NET: plain = IDS_NET; break;
    case CONNECTION_COM: plain = IDS_COM; break;
    default:
      SetPaneText(CString(), PANE_CONNECTION_MODE);
      return;
  }
  mode = CString::Loaded(plain);
  if (!hasConnection) {
    SetPaneText(CString::Loaded(IDS_DISCONNECTED), PANE_CONNECTION);
  } else if (connected) {
    SetPaneText(CString::Loaded(IDS_CONNECTED), PANE_CONNECTION);
    // Each kind reads only its own parameters. A connected USB link on port 3 shows the port
    // pattern filled with 3; with the link down, or its parameters missing, the plain name stays.
    if (m_connectionKind == CONNECTION_USB && ctx->usbParams) {
      mode.FormatMessage(CString::Loaded(IDS_USB_PORT), ctx->usbParams->portNumber);
    } else if (m_connectionKind == CONNECTION_NET && ctx->netParams) {
      mode.FormatMessage(CString::Loaded(IDS_NET_ADDRESS), ctx->netParams->address);
    } else if (m_connectionKind == CONNECTION_COM && ctx->comParams) {
      mode.FormatMessage(CString::Loaded(IDS_COM_PORT), ctx->comParams->portNumber);
    }
  }
  SetPaneText(mode, PANE_CONNECTION_MODE);
}

void CDALVCApp::WatchLink(Lib_Connections::IConnection& link) {
  // The address serves as an identity: FollowClosedLink compares it and never dereferences it, so
  // the link may be gone when the posted step runs.
  const Lib_Connections::IConnection* watched = &link;
  link.SetClosedHandler([watched] {
    PostToWindowThread([watched] {
      if (CDALVCApp* app = GetDALVCApp()) app->FollowClosedLink(watched);
    });
  });
}

// Goes through the documents of all templates, because the closed link may belong to one that is
// not active.
void CDALVCApp::FollowClosedLink(const Lib_Connections::IConnection* link) {
  auto closed = [link](const ConnectionContext* ctx) {
    // The state is checked again here: a link connected anew before the posted step ran is not
    // reported as closed.
    return ctx && ctx->connection && ctx->connection.get() == link && !ctx->connection->IsConnected();
  };
  for (const auto& docTemplate : DocTemplates()) {
    for (const auto& document : docTemplate->Documents()) {
      auto* doc = dynamic_cast<CDALVCDoc*>(document.get());
      if (!doc || !closed(&doc->m_context)) continue;
      doc->m_linkNotes->LinkClosed();
      doc->UpdateFrameCaptions();
    }
  }
  // The panes show the active document's link down, as after a logout; the
  // message pane keeps what the answer said.
  if (closed(m_pActiveContext)) ShowDisconnectedPanes();
  // Runs even when no document matched.
  Lib_Aux::UpdateOpenDialogs();
}
