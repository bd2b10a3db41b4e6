#include "dalvc_app.h"

#include "main_frame.h"
#include "wnd.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<HWND> g_mainWindow{nullptr};
RefreshStatusHook g_refreshStatus;

}  // namespace

CDALVCApp::CDALVCApp() { MapCommand(ID_APP_ABOUT, &CDALVCApp::OnAppAbout); }

CDALVCApp::~CDALVCApp() {
  HWND mine = m_publishedMainWindow;
  if (mine) g_mainWindow.compare_exchange_strong(mine, nullptr);
  if (m_mainFrame) {
    CloseAllDocuments(TRUE);
    if (m_pMainWnd == m_mainFrame.get()) m_pMainWnd = nullptr;
    m_mainFrame.reset();
  }
}

void CDALVCApp::SetMainWindow(CWnd* wnd) {
  m_pMainWnd = wnd;
  m_publishedMainWindow = wnd ? wnd->GetSafeHwnd() : nullptr;
  g_mainWindow.store(m_publishedMainWindow);
}

HWND CDALVCApp::MainWindowHandle() { return g_mainWindow.load(); }

CDALVCApp* GetDALVCApp() { return dynamic_cast<CDALVCApp*>(AfxGetApp()); }

void SetRefreshStatusHook(RefreshStatusHook hook) { g_refreshStatus = std::move(hook); }

void RefreshMainFrameStatus(CWnd* mainFrame) {
  if (g_refreshStatus) g_refreshStatus(mainFrame);
}
