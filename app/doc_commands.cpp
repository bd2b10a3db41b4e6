// The document's menu and toolbar commands, their enabling rules, the
// configuration command, logout and the close-document sequence.
#include "config_blocks.h"
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dialog_hooks.h"
#include "doc_closer.h"
#include "main_frame.h"
#include "msgbox.h"

#include <algorithm>
#include <cstring>

namespace {

// String resource numbers. IDS_ERROR is handed to AfxMessageBox as a number; the others are loaded
// as text through CString::Loaded where they are used.
constexpr UINT IDS_CONFIGURATION = 135;
constexpr UINT IDS_WIZARD_CAPTION = 332;
constexpr UINT IDS_EVENTS = 141;
constexpr UINT IDS_STATUS = 142;
constexpr UINT IDS_CLOSING = 180;
constexpr UINT IDS_ERROR = 422;
constexpr UINT IDS_COUNTERS = 537;
constexpr UINT IDS_SUMMARY = 1363;
constexpr UINT IDS_COMTRADE_DONE = 867;

// The command numbers that reach the document as WM_COMMAND identifiers. RegisterCommands ties
// them to handlers, so a number changed here must change in the menu and toolbar resources too.
enum : UINT {
  ID_CONFIGURE_CONVERTER = 32771,
  ID_MAIN_OPERATIONS = 32772,
  ID_ADDITIONAL_OPERATIONS = 32773,
  ID_CONNECT = 32774,
  ID_CONNECTION_SETTINGS = 32775,
  ID_TIME_SETTINGS = 32776,
  ID_SHOW_CONFIGURATION = 32777,
  ID_SHOW_STATUS = 32778,
  ID_SHOW_OPERATIONAL_EVENTS = 32779,
  ID_EXPORT_COMTRADE = 32794,
  ID_DISCONNECT = 32799,
  ID_REMOTE_DEVICE = 32800,
  ID_SHOW_COMMAND_EVENTS = 32805,
  ID_SHOW_TECHNOLOGICAL_EVENTS = 32806,
  ID_SHOW_ACCESS_ARCHIVE = 32807,
  ID_ACCESS_ARCHIVE = 32808,
  ID_USER_ACCOUNTS = 32811,
  ID_SET_COMMISSIONING_DATE = 32813,
  ID_ETHERNET_ACCESS = 32815,
  ID_CHANGE_PASSWORD = 32817,
  ID_SHOW_SUMMARY = 32823,
  ID_SHOW_COUNTERS = 32824,
};

// Every command with an enabling rule or whose dialog comes later.
constexpr UINT kRuledCommands[] = {
    ID_CONFIGURE_CONVERTER, ID_MAIN_OPERATIONS,   ID_ADDITIONAL_OPERATIONS, ID_CONNECT,
    ID_CONNECTION_SETTINGS, ID_TIME_SETTINGS,     ID_SHOW_STATUS,           ID_SHOW_OPERATIONAL_EVENTS,
    ID_EXPORT_COMTRADE,     ID_DISCONNECT,        ID_REMOTE_DEVICE,         ID_SHOW_COMMAND_EVENTS,
    ID_SHOW_TECHNOLOGICAL_EVENTS, ID_SHOW_ACCESS_ARCHIVE, ID_ACCESS_ARCHIVE, ID_USER_ACCOUNTS,
    ID_SET_COMMISSIONING_DATE, ID_ETHERNET_ACCESS, ID_CHANGE_PASSWORD,      ID_SHOW_COUNTERS,
    ID_FILE_PRINT,          ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP,
};

// The context of the active document, which need not be the m_context of the document asking. Null
// when there is no application object or no active context, so callers test it before use.
ConnectionContext* CurrentContext() {
  CDALVCApp* app = GetDALVCApp();
  return app ? app->m_pActiveContext : nullptr;
}

// The tests run left to right, so a missing context or a context without connection objects counts
// as not connected instead of being dereferenced.
bool CurrentConnected() {
  ConnectionContext* ctx = CurrentContext();
  return ctx && ctx->connection && ctx->connection->IsConnected();
}

}  // namespace

// Binds each command to its handler, then sends the whole of kRuledCommands to the single
// OnUpdateCommand. ID_SHOW_CONFIGURATION, ID_SHOW_SUMMARY and ID_FILE_CLOSE are not in that list
// and so have no enabling entry here.
void CDALVCDoc::RegisterCommands() {
  MapCommand(ID_CONFIGURE_CONVERTER, &CDALVCDoc::OnConfigureConverter);
  MapCommand(ID_MAIN_OPERATIONS, &CDALVCDoc::OnMainOperations);
  MapCommand(ID_CONNECT, &CDALVCDoc::OnConnect);
  MapCommand(ID_DISCONNECT, &CDALVCDoc::OnDisconnect);
  MapCommand(ID_SHOW_CONFIGURATION, &CDALVCDoc::OnShowConfiguration);
  MapCommand(ID_SHOW_STATUS, &CDALVCDoc::OnShowStatus);
  MapCommand(ID_SHOW_OPERATIONAL_EVENTS, &CDALVCDoc::OnShowOperationalEvents);
  MapCommand(ID_SHOW_COMMAND_EVENTS, &CDALVCDoc::OnShowCommandEvents);
  MapCommand(ID_SHOW_TECHNOLOGICAL_EVENTS, &CDALVCDoc::OnShowTechnologicalEvents);
  MapCommand(ID_SHOW_ACCESS_ARCHIVE, &CDALVCDoc::OnShowAccessArchive);
  MapCommand(ID_SHOW_SUMMARY, &CDALVCDoc::OnShowSummary);
  MapCommand(ID_SHOW_COUNTERS, &CDALVCDoc::OnShowCounters);
  MapCommand(ID_CONNECTION_SETTINGS, &CDALVCDoc::OnConnectionSettings);
  MapCommand(ID_TIME_SETTINGS, &CDALVCDoc::OnTimeSettings);
  MapCommand(ID_REMOTE_DEVICE, &CDALVCDoc::OnRemoteDevice);
  MapCommand(ID_USER_ACCOUNTS, &CDALVCDoc::OnUserAccounts);
  MapCommand(ID_SET_COMMISSIONING_DATE, &CDALVCDoc::OnSetCommissioningDate);
  MapCommand(ID_ETHERNET_ACCESS, &CDALVCDoc::OnEthernetAccess);
  MapCommand(ID_CHANGE_PASSWORD, &CDALVCDoc::OnChangePassword);
  MapCommand(ID_ADDITIONAL_OPERATIONS, &CDALVCDoc::OnAdditionalOperations);
  MapCommand(ID_ACCESS_ARCHIVE, &CDALVCDoc::OnAccessArchive);
  MapCommand(ID_EXPORT_COMTRADE, &CDALVCDoc::OnExportComtrade);
  MapCommand(ID_FILE_CLOSE, &CDALVCDoc::OnCloseCommand);
  // A rule added to CommandRule or CommandAvailable takes effect in the menus only if its command
  // is also listed in kRuledCommands, because this loop is what routes the command to them.
  for (UINT id : kRuledCommands) MapUpdate(id, &CDALVCDoc::OnUpdateCommand);
}

// Tells whether the present state permits a command. The link comes from the active context, while
// the access level, the "read" flags and the display mode are this document's own. Example:
// ROLE_READER on a live USB link, status read, firmware 205: ID_REMOTE_DEVICE and
// ID_CHANGE_PASSWORD are permitted, ID_ETHERNET_ACCESS is refused because of the role.
bool CDALVCDoc::CommandRule(UINT id) const {
  const ConnectionContext* ctx = CurrentContext();
  const bool hasConnection = ctx && ctx->connection;
  const bool connected = CurrentConnected();
  const int level = m_accessLevel;
  CDALVCApp* app = GetDALVCApp();
  const int kind = app ? app->m_connectionKind : CONNECTION_NONE;
  switch (id) {
    case ID_MAIN_OPERATIONS:
    case ID_ADDITIONAL_OPERATIONS:
    case ID_TIME_SETTINGS:
    case ID_DISCONNECT: return connected;
    case ID_CONNECT: return !connected;
    // This report and those below up to the counters ask only whether their data was read, not for
    // a live link, so data already held can still be shown after a logout as long as its flag
    // stays set.
    case ID_SHOW_STATUS: return m_statusRead;
    case ID_SHOW_OPERATIONAL_EVENTS:
    case ID_EXPORT_COMTRADE: return m_operationalEventsRead;
    case ID_SHOW_COMMAND_EVENTS: return m_commandEventsRead;
    case ID_SHOW_TECHNOLOGICAL_EVENTS: return m_technologicalEventsRead;
    case ID_SHOW_COUNTERS: return m_countersRead;
    // The limit is inclusive: version 201 keeps the command off, 202 permits it.
    case ID_REMOTE_DEVICE: return connected && m_statusRead && GetFirmwareVersion() >= 202;
    // Unlike the other reports, the archive needs a live link and a sufficient role besides its
    // data, so it goes off with the link even when the data was read.
    case ID_SHOW_ACCESS_ARCHIVE: return connected && level != ROLE_READER && level != ROLE_USER && m_accessArchiveRead;
    case ID_ACCESS_ARCHIVE: return connected && level != ROLE_READER && level != ROLE_USER;
    case ID_USER_ACCOUNTS: return connected && level == ROLE_ADMINISTRATOR;
    case ID_SET_COMMISSIONING_DATE: return connected && level != ROLE_READER;
    case ID_ETHERNET_ACCESS:
      return hasConnection && kind != CONNECTION_NET && connected && m_statusRead && level != ROLE_READER;
    case ID_CHANGE_PASSWORD: return connected && level != ROLE_ADMINISTRATOR;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILE_PRINT_SETUP: return m_displayMode != DISPLAY_SPLASH;
    // Commands without a state rule, such as ID_CONFIGURE_CONVERTER and ID_CONNECTION_SETTINGS,
    // depend on CommandAvailable alone.
    default: return true;
  }
}

// Tells whether the dialog behind a command is installed: an empty std::function converts to
// false. The set is asked anew on each call, so a later Install shows at the next update. Commands
// that need no dialog, such as ID_DISCONNECT, fall to the default.
bool CDALVCDoc::CommandAvailable(UINT id) {
  const Lib_AppDialogs::Dialogs& dialogs = Lib_AppDialogs::Installed();
  switch (id) {
    case ID_MAIN_OPERATIONS: return static_cast<bool>(Lib_AppDialogs::Installed().mainOperations);
    case ID_CONNECTION_SETTINGS: return static_cast<bool>(dialogs.linkSettings);
    case ID_TIME_SETTINGS: return static_cast<bool>(dialogs.deviceClock);
    case ID_REMOTE_DEVICE: return static_cast<bool>(dialogs.remoteDevice);
    case ID_USER_ACCOUNTS: return static_cast<bool>(dialogs.userAccounts);
    case ID_SET_COMMISSIONING_DATE: return static_cast<bool>(dialogs.commissioningDate);
    case ID_ETHERNET_ACCESS: return static_cast<bool>(dialogs.ethernetAccess);
    case ID_CHANGE_PASSWORD: return static_cast<bool>(dialogs.changePassword);
    case ID_CONFIGURE_CONVERTER: return static_cast<bool>(Lib_AppDialogs::Installed().configWizard);
    case ID_ADDITIONAL_OPERATIONS: return static_cast<bool>(Lib_AppDialogs::Installed().eventsDialog);
    case ID_ACCESS_ARCHIVE: return static_cast<bool>(Lib_AppDialogs::Installed().accessArchiveDialog);
    case ID_EXPORT_COMTRADE: return static_cast<bool>(Lib_AppDialogs::Installed().exportComtrade);
    case ID_CONNECT: return static_cast<bool>(Lib_AppDialogs::Installed().startDialog);
    default: return true;
  }
}

// Both answers must be yes: an installed dialog does not override the state rule, nor the state a
// missing dialog.
void CDALVCDoc::OnUpdateCommand(CCmdUI* ui) { ui->Enable(CommandAvailable(ui->m_nID) && CommandRule(ui->m_nID)); }

// ================================================================= reports

void CDALVCDoc::ShowReport(UINT messageId, int kind) {
  // A messageId of 0 leaves the status message as it is; the access archive report uses this. The
  // report itself is built in either case, even without an application object.
  if (CDALVCApp* app = GetDALVCApp(); app && messageId) app->SetStatusMessage(CString::Loaded(messageId));
  BuildReport(kind);
}

void CDALVCDoc::OnShowConfiguration() { ShowReport(IDS_CONFIGURATION, REPORT_CONFIGURATION); }
void CDALVCDoc::OnShowStatus() { ShowReport(IDS_STATUS, REPORT_STATUS); }
void CDALVCDoc::OnShowOperationalEvents() { ShowReport(IDS_EVENTS, REPORT_OPERATIONAL_EVENTS); }
void CDALVCDoc::OnShowCommandEvents() { ShowReport(IDS_EVENTS, REPORT_COMMAND_EVENTS); }
void CDALVCDoc::OnShowTechnologicalEvents() { ShowReport(IDS_EVENTS, REPORT_TECHNOLOGICAL_EVENTS); }
void CDALVCDoc::OnShowAccessArchive() { ShowReport(0, REPORT_ACCESS_ARCHIVE); }
void CDALVCDoc::OnShowSummary() { ShowReport(IDS_SUMMARY, REPORT_SUMMARY); }
void CDALVCDoc::OnShowCounters() { ShowReport(IDS_COUNTERS, REPORT_COUNTERS); }

// ================================================================= dialogs

// The wizard works on copies of the eleven blocks; only Finish takes them
// over. The status message and the configuration report follow every end,
// and also stand alone while the wizard is not part of the program.
void CDALVCDoc::OnConfigureConverter() {
  if (const auto& wizard = Lib_AppDialogs::Installed().configWizard) {
    ConfigBlockSet copies{};
    ModuleConfig<BYTE>(copies[BLOCK_MODULE].data(), NEW_BLOCK);
    std::array<BYTE*, CONFIG_BLOCK_COUNT> blocks{};
    // Index 0 is block 1 and index 10 is block 11. The pointers in `blocks` lead into the local
    // `copies`, so they are valid only until this branch ends and the wizard must not keep them.
    for (size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
      std::memcpy(copies[i].data(), m_pConfig[i], CONFIG_BLOCK_SIZE);
      blocks[i] = copies[i].data();
    }
    // Any result other than ID_WIZFINISH drops the copies, leaving the document's blocks and its
    // modified flag untouched.
    if (wizard(blocks, CString::Loaded(IDS_WIZARD_CAPTION)) == ID_WIZFINISH) {
      // The bytes go back into the existing buffers, so pointers held elsewhere to the document's
      // blocks stay valid and see the new contents.
      for (size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) std::memcpy(m_pConfig[i], copies[i].data(), CONFIG_BLOCK_SIZE);
      // Set after every Finish, without comparing old and new contents: finishing with nothing
      // changed also marks the document as modified.
      SetModifiedFlag(TRUE);
    }
  }
  ShowReport(IDS_CONFIGURATION, REPORT_CONFIGURATION);
}

void CDALVCDoc::OnMainOperations() {
  const auto& dialogs = Lib_AppDialogs::Installed();
  if (dialogs.mainOperations) dialogs.mainOperations(*this);
}

// The text of 867 is loaded before the export runs, so the language in force
// when the command started is the one of its last box.
void CDALVCDoc::OnExportComtrade() {
  const auto& dialogs = Lib_AppDialogs::Installed();
  if (!dialogs.exportComtrade) return;
  const CString done = CString::Loaded(IDS_COMTRADE_DONE);
  // Zero from the export, which includes a kind that was ticked but not written, ends the command
  // without the completion box.
  if (dialogs.exportComtrade(*this)) Lib_Fw::ShowMessageBox(nullptr, done, kAppCaption, MB_OK | MB_ICONINFORMATION);
}

// The result is FALSE however the dialog ended and also when none is installed, so a caller learns
// nothing from it.
BOOL CDALVCDoc::ShowModes61850Dialog() {
  if (const auto& dialog = Lib_AppDialogs::Installed().modes61850) dialog();
  return FALSE;
}

// The connection and device dialogs run on the active document, which is the
// one whose command opened them.
namespace {
// Calling an empty std::function throws std::bad_function_call, so a dialog that is not installed
// is passed over quietly.
void Run(const std::function<void()>& dialog) {
  if (dialog) dialog();
}
}  // namespace

void CDALVCDoc::OnConnectionSettings() { Run(Lib_AppDialogs::Installed().linkSettings); }
void CDALVCDoc::OnTimeSettings() { Run(Lib_AppDialogs::Installed().deviceClock); }
void CDALVCDoc::OnUserAccounts() { Run(Lib_AppDialogs::Installed().userAccounts); }
void CDALVCDoc::OnSetCommissioningDate() { Run(Lib_AppDialogs::Installed().commissioningDate); }
void CDALVCDoc::OnEthernetAccess() { Run(Lib_AppDialogs::Installed().ethernetAccess); }
void CDALVCDoc::OnChangePassword() { Run(Lib_AppDialogs::Installed().changePassword); }

void CDALVCDoc::OnRemoteDevice() {
  if (const auto& dialog = Lib_AppDialogs::Installed().remoteDevice) dialog(*this);
}

BOOL CDALVCDoc::ShowLoopTestDialog() {
  const auto& dialogs = Lib_AppDialogs::Installed();
  // TRUE needs both an installed dialog and IDOK from it; a missing dialog gives the same FALSE as
  // a cancelled one.
  return dialogs.loopTestDialog && dialogs.loopTestDialog() == IDOK;
}

void CDALVCDoc::OnAdditionalOperations() {
  const auto& dialogs = Lib_AppDialogs::Installed();
  if (!dialogs.eventsDialog) return;
  dialogs.eventsDialog();
  // Runs after the modal dialog has returned, whatever its result, which is not looked at.
  if (CDALVCApp* app = GetDALVCApp()) app->ClearOutcomeMessage();
}

void CDALVCDoc::OnAccessArchive() {
  const auto& dialogs = Lib_AppDialogs::Installed();
  if (dialogs.accessArchiveDialog) dialogs.accessArchiveDialog();
}

// With a connection kind already chosen this goes straight to the connect dialog. With
// CONNECTION_NONE the start dialog asks for a mode first, its offline buttons switched off, and
// the choice is stored in the application and the document alike so that the two agree.
void CDALVCDoc::OnConnect() {
  CDALVCApp* app = GetDALVCApp();
  if (!app) return;
  m_connectionKind = app->m_connectionKind;
  if (app->m_connectionKind == CONNECTION_NONE) {
    const auto& dialogs = Lib_AppDialogs::Installed();
    if (!dialogs.startDialog) return;
    const Lib_AppDialogs::StartChoice choice = dialogs.startDialog(false);
    if (choice.result == IDOK) {
      app->m_connectionKind = choice.mode;
      m_connectionKind = choice.mode;
    }
    const int kind = app->m_connectionKind;
    // Only these three kinds get connection objects. They must exist before RunConnectDialog
    // below, which works on the link just chosen.
    if (kind == CONNECTION_USB || kind == CONNECTION_NET || kind == CONNECTION_COM) {
      app->ShowConnectionMode();
      if (ConnectionContext* ctx = app->m_pActiveContext) app->CreateConnectionObjects(*ctx, kind);
    }
  }
  app->RunConnectDialog();
}

// ================================================================= logout, close

void CDALVCDoc::OnDisconnect() {
  // This document's own link: closing a document that is not the active one
  // must not log out another document's connection.
  if (m_context.connection && m_context.connection->IsConnected() && m_context.protocol) {
    // A logout is a request too: what earlier answers told is over, and the
    // link it closes closes for no failure.
    m_linkNotes->RequestHandedIn();
    // Queued behind earlier requests, with the answer coming later through m_notifyCallback. The
    // notes are told first so that this answer cannot arrive before them.
    m_context.protocol->Disconnect(m_notifyCallback);
  }
}

namespace {

// The close has ended: the panes, the message pane too, show the document
// active now (nothing when none is).
void Closed(CWnd* frame) {
  // `frame` is passed in because the document may already be deleted by now; this is a free
  // function for the same reason and uses no document member.
  RefreshMainFrameStatus(frame);
  if (CDALVCApp* app = GetDALVCApp(); app && GetMainFrame()) app->ShowBusyStatus();
}

}  // namespace

void CDALVCDoc::OnCloseCommand() {
  // The application decides when the close goes on and is given the framework's own close as a
  // callback. The callback holds `this`, so it must not run after the document is gone.
  if (CDALVCApp* app = GetDALVCApp()) return app->CloseDocument(*this, [this] { CDocument::OnFileClose(); });
  CDocument::OnFileClose();
}

// Goes directly to the framework's close; calling OnCloseCommand here would hand the document to
// CloseDocument a second time.
void CDALVCDoc::CloseAfterWaiting() { CDocument::OnFileClose(); }

// Closes in one of two ways. An idle link lets the framework delete the document at once; a busy
// one has the windows closed here and the object passed to a closer thread. The frame is fetched
// first because it is needed after the document can no longer be touched.
void CDALVCDoc::OnCloseDocument() {
  CWnd* frame = AfxGetMainWnd();
  if (!frame) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return;
  }
  if (CDALVCApp* app = GetDALVCApp()) {
    // A change of its own that still runs is told in a box once it ends.
    app->DocumentCloses(*this);
    if (GetActiveDoc()) app->SetStatusMessage(CString::Loaded(IDS_CLOSING));
  }
  // The logout goes behind whatever the link still has queued.
  OnDisconnect();
  // A local copy, since the member cannot be read once the document is deleted or handed over.
  std::shared_ptr<Lib_Connections::IConnection> link = m_context.connection;
  CDocTemplate* docTemplate = GetDocTemplate();
  // The logout just queued can itself make the link busy, so a connected document may take the
  // closer path even if it was idle before. Without a template there is nobody to release
  // ownership, so the document is closed here.
  if (!link || !link->IsBusy() || !docTemplate) {
    CDocument::OnCloseDocument();  // deletes this document
    Closed(frame);
    return;
  }
  // What is queued may still write this document's buffers and call back
  // into it: the document ends with its link, on a closer, and the window
  // goes on at once.
  m_bAutoDelete = FALSE;
  // With auto-delete off the object outlives this call. It has to run here, on the window's
  // thread, before the closer owns the document.
  CDocument::OnCloseDocument();  // the frames and views go
  ForgetAsCurrent();
  // Must be set before the hand-over: afterwards the closer may destroy the document at any
  // moment, and a write to a member would hit freed memory.
  m_endsOffWindowThread = true;
  // ReleaseDocument takes the document out of the template's ownership, so the closer is its
  // single owner. From here on only locals such as `frame` may be used.
  Lib_DocClose::EndOffWindowThread(docTemplate->ReleaseDocument(this), std::move(link));
  Closed(frame);
}
