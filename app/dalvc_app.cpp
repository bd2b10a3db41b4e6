#include "dalvc_app.h"

#include "main_frame.h"
#include "wnd.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace {

std::atomic<HWND> g_mainWindow{nullptr};
RefreshStatusHook g_refreshStatus;

struct PostedTasks {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};
PostedTasks& Posted() {
  // Never destroyed: a worker may post while the program exits.
  static PostedTasks* posted = new PostedTasks;
  return *posted;
}

// Tasks posted to a window that went are not run by a later one.
void DropPostedTasks() {
  std::deque<std::function<void()>> dropped;
  PostedTasks& posted = Posted();
  std::lock_guard<std::mutex> lock(posted.mutex);
  dropped.swap(posted.tasks);
}

}  // namespace

CDALVCApp::CDALVCApp() {
  MapCommand(ID_APP_ABOUT, &CDALVCApp::OnAppAbout);
  MapCommand(ID_RUN_POSTED_TASKS, &CDALVCApp::OnRunPostedTasks);
}

CDALVCApp::~CDALVCApp() {
  if (m_readsInput) SetUserInputHook({});
  HWND mine = m_publishedMainWindow;
  if (mine && g_mainWindow.compare_exchange_strong(mine, nullptr)) DropPostedTasks();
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
  if (!wnd) DropPostedTasks();
  // A key or a click of the user's in the main window: what the message pane
  // shows is read.
  m_readsInput = wnd != nullptr;
  SetUserInputHook(m_readsInput ? std::function<void(HWND)>([this](HWND window) { PaneRead(window); })
                                : std::function<void(HWND)>());
}

HWND CDALVCApp::MainWindowHandle() { return g_mainWindow.load(); }

void PostToWindowThread(std::function<void()> task) {
  PostedTasks& posted = Posted();
  {
    std::lock_guard<std::mutex> lock(posted.mutex);
    posted.tasks.push_back(std::move(task));
  }
  // No window runs them: they go here, on the posting thread.
  if (!::PostMessage(CDALVCApp::MainWindowHandle(), WM_COMMAND, ID_RUN_POSTED_TASKS, 0)) DropPostedTasks();
}

void CDALVCApp::OnRunPostedTasks() {
  PostedTasks& posted = Posted();
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(posted.mutex);
      if (posted.tasks.empty()) return;
      task = std::move(posted.tasks.front());
      posted.tasks.pop_front();
    }
    task();
  }
}

CDALVCApp* GetDALVCApp() { return dynamic_cast<CDALVCApp*>(AfxGetApp()); }

void SetRefreshStatusHook(RefreshStatusHook hook) { g_refreshStatus = std::move(hook); }

void RefreshMainFrameStatus(CWnd* mainFrame) {
  if (g_refreshStatus) g_refreshStatus(mainFrame);
}
