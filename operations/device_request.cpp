#include "device_request.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "msgbox.h"
#include "protocol_codes.h"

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
    default: return IDS_ERROR;
  }
}

void ShowTableMessage(const CString& text, bool blankPanes) {
  SetStatusMessage(text);
  if (blankPanes) ShowDisconnectedPanes();
  AfxMessageBox(text, MB_ICONERROR);
}

void ShowLinkError(BYTE result) {
  const UINT id = LinkErrorTextId(result);
  ShowTableMessage(Loaded(id), id != IDS_ERROR);
}

CString WithLinkClosed(const CString& text) {
  CString head = text;
  head.TrimRight(L'\n');
  return head + CString("\n\n") + Loaded(IDS_LINK_CLOSED);
}

void ShowLinkLost(BYTE result) {
  const CString text = Loaded(LinkErrorTextId(result));
  SetStatusMessage(text);
  ShowDisconnectedPanes();
  AfxMessageBox(WithLinkClosed(text), MB_ICONERROR);
}

CString NoConnectionText() {
  ConnectionContext* context = CurrentContext();
  const CString error = context && context->connection ? context->connection->GetErrorText() : CString();
  if (error.IsEmpty()) return Loaded(IDS_NO_LINK);
  CString text;
  text.FormatMessage(IDS_NO_CONNECTION, error);
  return text;
}

AnswerMessage OwnAnswerMessage(BYTE result, UINT icon) {
  AnswerMessage message;
  message.textId = OwnAnswerTextId(result);
  message.icon = icon;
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
  if (!message.textId) return;
  const CString text = Loaded(message.textId);
  if (message.toPane) SetStatusMessage(text);
  if (message.blankPanes) ShowDisconnectedPanes();
  AfxMessageBox(message.linkClosed ? WithLinkClosed(text) : text, message.icon);
}

BYTE ResultOf(LPARAM data) {
  const auto* p = reinterpret_cast<const BYTE*>(data);
  return p ? *p : 0;
}

CString ResultText(bool success) { return Loaded(success ? IDS_SUCCESS : IDS_FAILURE); }

BYTE LocalOrigin(int connectionKind, BYTE current) {
  switch (connectionKind) {
    case CONNECTION_USB: return ORIGIN_LOCAL_USB;
    case CONNECTION_NET: return ORIGIN_LOCAL_NET;
    case CONNECTION_COM: return ORIGIN_LOCAL_COM;
    default: return current;
  }
}

void SetStatusMessage(const CString& text) {
  if (CDALVCApp* app = App()) app->SetStatusMessage(text);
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

void RefreshPanesOnceGivenUpRequestsEnd() {
  CDALVCDoc* doc = GetActiveDoc();
  if (!doc) return;
  SetStatusMessage(CString());
  ConnectionContext* context = CurrentContext();
  if (!context || !context->connection || !doc->m_notifyCallback) return;
  Lib_Connections::IConnection& link = *context->connection;
  const AnswerFn refresh = doc->m_notifyCallback;
  // It touches no port and leaves the link's state as it finds it: an
  // exchange that keeps a link that is up, a connect that fails on one that
  // is down.
  auto refreshing = [refresh](int linkState) {
    return [refresh, linkState](Lib_Connections::OpenFn, Lib_Connections::TransferFn, Lib_Connections::TransferFn,
                                Lib_Connections::CloseFn) {
      refresh(0, nullptr);
      return linkState;
    };
  };
  if (!link.Exchange(refreshing(1))) link.Connect(Lib_Connections::ConnectProcedure(refreshing(0)));
}

void WaitForCurrentConnection() {
  ConnectionContext* context = CurrentContext();
  if (context && context->connection) context->connection->WaitIdle();
}

}  // namespace Lib_Ops
