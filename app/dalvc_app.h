// The application object: here only the process-wide state the document and
// the dialogs share (the current connection context, the read times of the
// last reads, the document file's header bytes, the connection kind) and the
// way worker threads reach the main window. Start-up, settings, the start
// sequence and the status-bar setters come with the rest of the application.
#pragma once
#include "protocol.h"  // ConnectionContext, ReadTime
#include "winapp.h"

#include <array>
#include <functional>

class CWnd;

class CDALVCApp : public CWinApp {
 public:
  CDALVCApp();
  ~CDALVCApp() override;

  // CONNECTION_ value of the active document.
  int m_connectionKind = 0;
  // The four header bytes of the document file: whatever the last loaded file
  // held, carried unchanged into every saved file.
  std::array<BYTE, 4> m_fileHeader{};
  // m_configReadTime holds the time of a configuration read.
  BOOL m_configReadTimeValid = FALSE;
  // Times of the last journal, archive and configuration reads, shared by all
  // documents and saved with whichever document is saved.
  ReadTime m_operationalReadTime{};
  ReadTime m_commandReadTime{};
  ReadTime m_technologicalReadTime{};
  ReadTime m_accessReadTime{};
  ReadTime m_configReadTime{};
  // The connection context of the document whose child frame was activated
  // last; null when there is none. A document clears it when it is destroyed
  // while it owns the current context, so every user must accept null.
  ConnectionContext* m_pActiveContext = nullptr;

  // Makes `wnd` the main window (m_pMainWnd) and publishes its handle to the
  // worker threads. Start-up sets the main frame through this.
  void SetMainWindow(CWnd* wnd);
  // The handle of the main window for any thread; null when there is none.
  static HWND MainWindowHandle();

 private:
  HWND m_publishedMainWindow = nullptr;
};

// The application object, or null when the running one is not a CDALVCApp.
CDALVCApp* GetDALVCApp();

// The main frame's status refresh (connection, user and access-level panes).
// The main frame installs it; until then the refresh does nothing.
using RefreshStatusHook = std::function<void(CWnd* mainFrame)>;
void SetRefreshStatusHook(RefreshStatusHook hook);
void RefreshMainFrameStatus(CWnd* mainFrame);
