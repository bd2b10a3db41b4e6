// The document: one piece of work, either one device connection or one
// configuration kept in a ".zeb" file. It holds the device image (the eleven
// configuration blocks, the reserve block, the status and counter pages, the
// three event journals, the access archive, the account table, the read flags,
// times and origins, the access level of the logged-in user, its file's
// header bytes) and owns the connection context.
//
// The document is a passive store: dialogs and services read and write its
// fields directly, and protocol procedures write its buffers on the
// connection's worker thread. Every buffer is allocated once, in the
// constructor, and keeps its address until the destructor, because queued
// requests keep the addresses until they answer.
#pragma once
#include "config_layout.h"
#include "docview.h"
#include "link_notes.h"
#include "protocol.h"  // ConnectionContext, JournalProgress, ReadTime, records, ROLE_ values
#include "report_context.h"  // ORIGIN_, DISPLAY_ and REPORT_ values

#include <array>
#include <memory>

// CONNECTION_ values of m_connectionKind.
inline constexpr int CONNECTION_NONE = 0;
inline constexpr int CONNECTION_USB = 1;
inline constexpr int CONNECTION_NET = 2;
inline constexpr int CONNECTION_COM = 3;

// The command the document's own answer callback posts to the main window.
inline constexpr UINT ID_DEVICE_NOTIFY = 33768;

// Sizes of the document's buffers (status and counter pages: protocol_codes.h).
inline constexpr std::size_t JOURNAL_RECORD_COUNT = JOURNAL_RECORDS;
inline constexpr std::size_t CLOCK_SET_REQUEST_SIZE = 12;
inline constexpr std::size_t DEVICE_CLOCK_SIZE = 8;
inline constexpr std::size_t ORIGIN_SIZE = 8;
inline constexpr std::size_t MODES61850_REQUEST_SIZE = 4;

// Firmware version results besides major x 100 + minor.
inline constexpr int FIRMWARE_STATUS_NOT_READ = -100;
inline constexpr int FIRMWARE_NOT_PARSABLE = -1;

class CDALVCDoc : public CDocument {
 public:
  CDALVCDoc();
  ~CDALVCDoc() override;
  CDALVCDoc(const CDALVCDoc&) = delete;
  CDALVCDoc& operator=(const CDALVCDoc&) = delete;

  // The document template's factory.
  static std::unique_ptr<CDocument> CreateObject();

  // Stores or loads the ".zeb" file by the archive's direction.
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  // Saves into a temporary file beside `path` (owner-only access) and renames
  // it over `path` once it is complete: a failed save leaves the previous file
  // as it was.
  BOOL OnSaveDocument(const CString& path) override;

  // Writes the default configuration into the eleven blocks and the reserve
  // block and clears the journals, the access archive, status page 0, the
  // counter pages and the set-clock request.
  void SetDefaultConfiguration();

  // Firmware version from status page 0: major x 100 + minor;
  // FIRMWARE_STATUS_NOT_READ when the status was never read,
  // FIRMWARE_NOT_PARSABLE when its text holds no version.
  int GetFirmwareVersion() const;

  // Rebuilds the report text of `kind` (REPORT_ value) or the summary lines,
  // sets the display mode and updates all views (doc_report.cpp).
  void BuildReport(int kind);

  // Target of m_notifyCallback, callable from any thread: posts the command
  // ID_DEVICE_NOTIFY to the main window (nothing when there is none).
  void PostDeviceNotify(int answerCode, void* data);
  // ID_DEVICE_NOTIFY on the active document: refreshes the status panes.
  void OnDeviceNotifyCommand();
  // The captions of the document's frames follow its link now: a login or a
  // link gone down shows at once, also in a frame whose view does not draw
  // (a minimized one), and whichever document is the active one.
  void UpdateFrameCaptions();

  // ---- commands of the document menu and the toolbar (doc_commands.cpp)
  // Whether the enabling rule of command `id` holds now (before asking
  // whether the command's dialog is part of the program yet).
  bool CommandRule(UINT id) const;
  // Whether command `id` can run in this program at all: false while the
  // dialog it opens is not built yet.
  static bool CommandAvailable(UINT id);
  void OnConfigureConverter();
  void OnMainOperations();
  void OnConnect();
  void OnDisconnect();
  void OnShowConfiguration();
  void OnShowStatus();
  void OnShowOperationalEvents();
  void OnShowCommandEvents();
  void OnShowTechnologicalEvents();
  void OnShowAccessArchive();
  void OnShowSummary();
  void OnShowCounters();
  // The connection and device dialogs (through Lib_AppDialogs).
  void OnConnectionSettings();
  void OnTimeSettings();
  void OnRemoteDevice();
  void OnUserAccounts();
  void OnSetCommissioningDate();
  void OnEthernetAccess();
  void OnChangePassword();
  // The events and counters dialog (then an empty message pane), the access archive dialog.
  void OnAdditionalOperations();
  void OnAccessArchive();
  // The COMTRADE export; box 867 when it wrote every ticked kind.
  void OnExportComtrade();
  // Logs out (own connection) and closes without waiting for the link: a
  // document whose link still has requests queued ends off the window's
  // thread once they have run (doc_closer.h).
  void OnCloseDocument() override;
  // File>Close (the frame's close goes through CChildFrame::OnClose): while
  // a change this document sent still runs, the user is asked first
  // (CDALVCApp::CloseDocument); then the question about unsaved changes.
  void OnCloseCommand();
  // The close the user asked for once the document's changes had ended: the
  // usual way, from the question about unsaved changes on.
  void CloseAfterWaiting();
  // Services of the events dialog: the IEC 61850 modes dialog (FALSE) and
  // the loop-test dialog (TRUE when it ended with OK).
  BOOL ShowModes61850Dialog();
  BOOL ShowLoopTestDialog();

  // ---- fields, in declaration order
  ConnectionContext m_context;
  int m_displayMode = DISPLAY_SPLASH;
  CString m_captionPrefix;
  CString m_reportText;
  int m_connectionKind = CONNECTION_NONE;
  BYTE m_clockSetRequest[CLOCK_SET_REQUEST_SIZE] = {};
  BYTE m_deviceClock[DEVICE_CLOCK_SIZE] = {};
  BYTE m_origin[ORIGIN_SIZE] = {};
  BYTE m_statusPage0[STATUS_PAGE_SIZE] = {};
  BYTE m_statusPage1[STATUS_PAGE_SIZE] = {};
  BYTE m_counterPage3[COUNTER_PAGE3_SIZE] = {};
  BYTE m_commandCounters[COMMAND_COUNTERS_SIZE] = {};
  // Blocks R0 .. R10 (CONFIG_BLOCK_SIZE bytes each), owned.
  BYTE* m_pConfig[CONFIG_BLOCK_COUNT] = {};
  // RESERVE_BLOCK_SIZE bytes, owned.
  BYTE* m_pReserveBlock = nullptr;
  // JOURNAL_RECORD_COUNT records each, owned.
  EventRecord* m_pOperationalJournal = nullptr;
  EventRecord* m_pCommandJournal = nullptr;
  EventRecord* m_pTechnologicalJournal = nullptr;
  AccessRecord* m_pAccessArchive = nullptr;
  JournalProgress m_operationalProgress;
  JournalProgress m_commandProgress;
  JournalProgress m_technologicalProgress;
  JournalProgress m_accessProgress;
  UserRecord m_users[USER_SLOTS] = {};
  BYTE m_modes61850Request[MODES61850_REQUEST_SIZE] = {};
  BOOL m_operationalEventsRead = FALSE;
  BOOL m_commandEventsRead = FALSE;
  BOOL m_technologicalEventsRead = FALSE;
  BOOL m_statusRead = FALSE;
  BOOL m_countersRead = FALSE;
  BOOL m_accessArchiveRead = FALSE;
  // The four header bytes of this document's file: what its file held when
  // it was loaded (zero for a new document), saved back unchanged.
  std::array<BYTE, 4> m_fileHeader{};
  // When this document's journals, access archive and configuration were
  // read from the device, as its reads or its file gave them; zero until
  // then. Saved in its file and shown in its reports.
  ReadTime m_operationalReadTime{};
  ReadTime m_commandReadTime{};
  ReadTime m_technologicalReadTime{};
  ReadTime m_accessReadTime{};
  ReadTime m_configReadTime{};
  // m_configReadTime holds the time of a configuration read.
  BOOL m_configReadTimeValid = FALSE;
  CStringArray m_summaryLines;
  AnswerFn m_notifyCallback;
  BYTE m_accessLevel = 0;
  // What the window knows of this document's link besides its state (the
  // save a write offers, why the link closed). Shared with the outcome of a
  // write the user stopped waiting for, which may end after the document.
  std::shared_ptr<LinkNotes> m_linkNotes = std::make_shared<LinkNotes>();

 private:
  // Ends the connection: logs out when connected, waits until the worker is
  // idle and releases the context's members (the last release of the
  // connection stops its worker). A document closed while its link was busy
  // gets here on its closer, after the link has run what was queued.
  void DestroyContext();
  // The application no longer takes this document's link for the current one.
  void ForgetAsCurrent();
  void FreeBuffers();
  void RegisterCommands();
  void OnUpdateCommand(CCmdUI* ui);
  void ShowReport(UINT messageId, int kind);

  // Handed to a closer: the window's thread no longer knows the document,
  // and its destructor runs on the closer.
  bool m_endsOffWindowThread = false;
};

// The document of the active child frame when it is a CDALVCDoc, else null.
CDALVCDoc* GetActiveDoc();
// The link notes of the active document (null when there is none).
LinkNotes* ActiveLinkNotes();
