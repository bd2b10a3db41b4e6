// The application object: here only the process-wide state the document and
// the dialogs share (the current connection context, the connection kind) and
// the way worker threads reach the main window. Start-up, settings, the start
// sequence and the status-bar setters come with the rest of the application.
#pragma once
#include "closing_keeper.h"
#include "ports/commtypes.h"  // Lib_Ports::PortList
#include "protocol.h"   // ConnectionContext
#include "richtext.h"   // CHARFORMAT
#include "winapp.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CWnd;
class CMainFrame;
class LinkNotes;
class CDALVCDoc;

// Status-bar panes of the main frame, by index.
inline constexpr int PANE_MESSAGE = 0;
inline constexpr int PANE_CONNECTION = 1;
inline constexpr int PANE_DEVICE = 2;
inline constexpr int PANE_USER = 3;
inline constexpr int PANE_ACCESS_LEVEL = 4;
inline constexpr int PANE_CONNECTION_MODE = 5;

class CDALVCApp : public CWinApp {
 public:
  CDALVCApp();
  ~CDALVCApp() override;

  // ---- start and end of the program (app_startup.cpp)
  BOOL InitInstance() override;
  int ExitInstance() override;
  // File>New and the first action at start: the start sequence.
  void OnFileNew() override;
  void OnAppAbout();
  void LoadSettings();
  void SaveSettings();
  void InitLanguage();
  // Puts a new link of `kind` (CONNECTION_USB/NET/COM) with its protocol
  // object and link parameters into `context`, replacing what it holds.
  void CreateConnectionObjects(ConnectionContext& context, int kind);
  // Runs the connect dialog when m_connectionKind is not 0.
  void RunConnectDialog();

  // ---- status-bar panes (app_panes.cpp)
  void SetPaneText(const CString& text, int pane);
  void SetStatusMessage(const CString& text);
  // "В процессе..." in the message pane while the active link is busy;
  // when it is idle, what the active document's link notes keep of its last
  // request (ChangeEnded, SetOutcomeMessage), else nothing. A document made
  // active, or one closed, brings the pane in line through this.
  void ShowBusyStatus();
  // What an answer says of its request, in the message pane
  // (SetStatusMessage), noted with the active document's link: it stays
  // until that link's next request, the busy refresh that ends the answer
  // included; but an answer to a request handed in before a change's
  // outcome was told leaves that outcome to stay (LinkNotes::AnswerTold).
  void SetOutcomeMessage(const CString& text);
  // Empties the message pane, and what the active document's link notes keep
  // for it (LinkNotes::OutcomeCleared): made active again after another
  // document, it shows nothing either. The words of a read given up stay.
  void ClearOutcomeMessage();
  // A read of the active document was given up (its dialog left before its
  // answer came): `words` say which, in the message pane, kept with the
  // document's link as an answer's words are (LinkNotes::ReadGivenUp).
  void TellReadGivenUp(const CString& words);
  // While the active link's request waits for the device's reply to an
  // earlier request that was given up, ShowBusyStatus says so in place of
  // "В процессе...". This brings the message pane in line when such a wait
  // begins or ends, and when a link becomes idle while the pane still says
  // it is busy (on any link; the pane follows the active one).
  void FollowBusyLink();
  // Has `link` tell the window when its waits for replies owed begin and
  // end, and when it becomes idle.
  void WatchBusyLink(Lib_Connections::IConnection& link);

  // ---- changes the user stopped waiting for (app_quit.cpp)
  // A change sent to a device (a configuration write, a save, an account
  // change...) whose dialog the user left before the device answered: it
  // runs on over the link whose notes are `notes` (those of the document
  // whose dialog sent it), and neither the program nor that document may end
  // under it unasked. The change's number, for ChangeEnded.
  ClosingKeeper::Change ChangeRunsOn(const std::shared_ptr<LinkNotes>& notes);
  // Such a change has ended; `outcome` says how, in words (empty: nothing to
  // tell). The notes keep it (LinkNotes::ChangeTold): the message pane shows
  // it at once when that link's document is the active one, else once it is
  // made active again. Unless the pane showed it with nothing open over the
  // window and the user could read it there (they pressed a key or clicked
  // in the window, or it stood a few seconds in their sight, before the next
  // outcome took its place), a
  // box naming the document tells it too: once the document is the active
  // one and nothing is open, or as the document goes or the program ends,
  // whichever comes first. When the user has asked
  // about it (the question at the document's close or at the end of the
  // program) a box tells it as well, naming its document. A change ends
  // once: a second end of it is passed over.
  void ChangeEnded(ClosingKeeper::Change change, const std::shared_ptr<LinkNotes>& notes, const CString& outcome);
  int ChangesRunning() const { return m_closing.Running(); }
  // Whether anything waits until nothing is open (RunWhatWaited).
  bool AnythingWaits() const { return m_closing.AnyDue(); }
  // Whether the message pane shows a change's outcome that the user may not
  // have read yet (ChangeEnded).
  bool AnyOutcomeUnread() const { return m_closing.AnyUnread(); }
  // Whether the program may end now (the main window closes, File>Exit).
  // While changes run it asks first: wait for them (the default: the program
  // stays usable meanwhile, then shows how they ended and ends once nothing
  // is open), end at once, or not end. The question stays until the user
  // answers it; should the changes end meanwhile, it says so in place.
  // However it is answered, what ended while it was asked is told in a box;
  // waited for, each change is told in a box naming its document as it ends,
  // while the program waits and should the end then be called off.
  bool MayQuit();
  // The questions about unsaved documents as the program ends (after
  // MayQuit): whether it ends. What the user was not told yet (outcomes
  // that only a document's pane showed while another document was active,
  // the boxes of documents that went) comes first, each box naming its
  // document; what the changes told meanwhile comes after, before the
  // program ends or as it stays.
  bool SaveBeforeQuitting();
  // Closes `doc` as the user asked (File>Close, its window's close box or
  // keys): `close` is the usual close, from the question about unsaved
  // changes on, after which `doc` may be gone. While a change it sent runs,
  // the same question first: wait (the default: the program stays usable,
  // other documents too; once the document's changes have ended, a box tells
  // how, then the document closes the usual way), close at once (a box tells
  // the outcome, naming the document, when it comes), or not close. From
  // that answer until the document has gone or stayed, an outcome that comes
  // is kept for a box; should the document stay after all (an unsaved
  // document kept), the box comes then.
  void CloseDocument(CDALVCDoc& doc, const std::function<void()>& close);
  // `doc` is closing (every way: also as the program ends): a change of its
  // own still running is told in a box when it ends, naming the document,
  // and so is what its pane told out of the user's sight.
  void DocumentCloses(CDALVCDoc& doc);
  // The active document has changed: what the pane of the one active now
  // told out of the user's sight (while another document was active, or
  // under a question or dialog) comes in a box naming it, once nothing is
  // open.
  void DocumentMadeActive();
  // What waits until nothing is open (the box of a document that went or
  // waited, the close of a document that waited, the end of the program
  // that waited) goes on, if nothing is open now: no question, dialog, box
  // or popup of the program (the main frame's timer, while anything waits).
  void RunWhatWaited();
  void ShowDisconnectedPanes();
  void UpdateConnectionStatus();
  void ShowConnectionMode();
  // Lets the window follow `link` whenever a task takes it down (the
  // answer of the request that closed it comes before the link's state says
  // so): the panes of the active document, the captions and link notes of
  // the documents on it, the controls of the open dialogs.
  void WatchLink(Lib_Connections::IConnection& link);
  // The window thread's half of WatchLink (`link` is only compared, never
  // used unless a document still holds it).
  void FollowClosedLink(const Lib_Connections::IConnection* link);

  // ---- settings (profile "Options" sections)
  int m_comParity = 1;
  int m_comStopBits = 1;
  int m_comDataBits = 8;
  int m_comSpeed = 9;
  int m_comPort = 1;

  // CONNECTION_ value of the active document.
  int m_connectionKind = 0;
  BYTE m_cot = 3;
  BYTE m_vsq = 128;
  BYTE m_frameType = 1;
  // Set by the start dialog's "Открыть файл" / "Создать конфигурацию".
  int m_openFileRequested = 0;
  int m_createConfigRequested = 0;
  WORD m_pcAddress = 254;
  WORD m_linkAddress = 1;
  // The connection context of the document whose child frame was activated
  // last; null when there is none. A document clears it when it is destroyed
  // while it owns the current context, so every user must accept null.
  ConnectionContext* m_pActiveContext = nullptr;
  // COM numbers found by the connect dialog's COM and USB searches.
  Lib_Ports::PortList m_comPorts;
  Lib_Ports::PortList m_usbPorts;
  // Character format of the report text.
  CHARFORMAT m_textFont{};
  // Language resource files found in the program folder at start.
  CStringArray m_languageFiles;
  // The current directory when the program started.
  CString m_workingDirectory;

  // Makes `wnd` the main window (m_pMainWnd) and publishes its handle to the
  // worker threads. Start-up sets the main frame through this.
  void SetMainWindow(CWnd* wnd);
  // The handle of the main window for any thread; null when there is none.
  static HWND MainWindowHandle();

 private:
  // ID_RUN_POSTED_TASKS.
  void OnRunPostedTasks();
  HWND m_publishedMainWindow = nullptr;
  // The open document whose link notes are `notes`; null once it has gone.
  CDALVCDoc* DocumentOf(const LinkNotes* notes) const;
  // Its name for a box while it is open (CDocument::GetNameApart).
  std::optional<CString> NameOf(const LinkNotes* notes) const;
  // Boxes of outcomes, one after the other.
  void Tell(const ClosingKeeper::Boxes& boxes);
  // The question at the close of `doc` while changes of its own run: whether
  // the close goes on now.
  bool MayCloseDocument(CDALVCDoc& doc);
  // The main frame looks for the moment to do what waits while anything
  // does, and at the message pane while it shows an outcome not read yet.
  void FollowWhatWaits();
  // The user pressed a key or clicked in `window`: in the main window, the
  // outcome the pane shows is read.
  void PaneRead(HWND window);
  // The message pane is in the user's sight: the main window is the active
  // one, not minimized, and nothing is open over it.
  bool PaneInSight() const;
  ClosingKeeper m_closing;
  bool m_readsInput = false;  // the user's keys and clicks tell PaneRead
  // The main frame made by InitInstance (owned until the program ends).
  std::unique_ptr<CMainFrame> m_mainFrame;
};

// The application object, or null when the running one is not a CDALVCApp.
CDALVCApp* GetDALVCApp();

// The command the application runs the tasks posted to the window thread on.
inline constexpr UINT ID_RUN_POSTED_TASKS = 33769;

// Runs `task` on the window thread, from any thread: the main window is
// posted a command on which the application runs every task posted so far.
// Dropped when there is no main window to post to.
void PostToWindowThread(std::function<void()> task);

// The main frame's status refresh (connection, user and access-level panes).
// The main frame installs it; until then the refresh does nothing.
using RefreshStatusHook = std::function<void(CWnd* mainFrame)>;
void SetRefreshStatusHook(RefreshStatusHook hook);
void RefreshMainFrameStatus(CWnd* mainFrame);
