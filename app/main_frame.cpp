/*
 * Ties the main window and the document frames to the application object. Activating a child frame
 * makes its document's context the application's active one, and the status panes are then filled
 * from that shared context. A language switch replaces the active resource set first and
 * afterwards reloads the menus and texts taken from it. Closing the main frame, or the last frame
 * of a document, is put to the application before the window goes. A timer, running only while
 * asked for, lets the application carry out what had to wait.
 */
#include "main_frame.h"

#include "app_startup.h"
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dalvc_view.h"
#include "docview.h"
#include "msgbox.h"
#include "report_frame.h"
#include "resource.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_DOCUMENT = 132;
constexpr UINT IDS_BLANK = 143;
constexpr UINT IDS_CONNECTED = 207;
constexpr UINT IDS_DISCONNECTED = 208;
constexpr UINT IDS_DEVICE_NAME = 231;  // "ЗЕБ"
constexpr UINT IDS_LANGUAGE_MENU = 1013;
constexpr UINT IDS_SETTINGS_MENU = 1014;
constexpr UINT IDS_DEFAULT_MENU_FAILED = 1018;
constexpr UINT IDS_DOCUMENT_MENU_FAILED = 1019;
constexpr UINT IDS_ACCEL_FAILED = 1020;
constexpr UINT IDS_SEE_MANUAL = 1362;
constexpr UINT IDS_IDLE_MESSAGE = 57345;

// Role names of the access-level pane, ROLE_READER .. ROLE_DEVICE.
constexpr UINT kRoleNames[] = {1065, 1066, 1067, 1068, 1069};

// A missing application, context or connection counts as not connected. A true result therefore
// also guarantees that app->m_pActiveContext is not null.
bool CurrentConnected() {
  CDALVCApp* app = GetDALVCApp();
  ConnectionContext* ctx = app ? app->m_pActiveContext : nullptr;
  return ctx && ctx->connection && ctx->connection->IsConnected();
}

}  // namespace

// Both SetIndicators calls pass the count 9 as a literal, so they must change together with this
// array.
const UINT CMainFrame::kIndicators[9] = {ID_SEPARATOR, 130, 131, 203, 205, 830,
                                         ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

CMainFrame* GetMainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// ================================================================= CMainFrame

CMainFrame::CMainFrame() {
  MapCommand(ID_LANGUAGE_RUSSIAN, &CMainFrame::OnLanguageRussian);
  MapCommand(ID_LANGUAGE_ENGLISH, &CMainFrame::OnLanguageEnglish);
  MapUpdate(ID_LANGUAGE_RUSSIAN, &CMainFrame::OnUpdateLanguage);
  MapUpdate(ID_LANGUAGE_ENGLISH, &CMainFrame::OnUpdateLanguage);
  MapCommand(ID_HELP, &CMainFrame::OnHelp);
  MapCommand(ID_HELP_FINDER, &CMainFrame::OnHelp);
  MapCommand(ID_VIEW_TOOLBAR, &CMainFrame::OnViewToolBar);
  MapCommand(ID_VIEW_STATUS_BAR, &CMainFrame::OnViewStatusBar);
  MapUpdate(ID_VIEW_TOOLBAR, &CMainFrame::OnUpdateViewToolBar);
  MapUpdate(ID_VIEW_STATUS_BAR, &CMainFrame::OnUpdateViewStatusBar);
  MapCommand(ID_WINDOW_CASCADE, &CMainFrame::OnWindowCascade);
  MapCommand(ID_WINDOW_TILE_HORZ, &CMainFrame::OnWindowTile);
  MapCommand(ID_WINDOW_ARRANGE, &CMainFrame::OnWindowTile);
  // The hook captures nothing and works on the window it is handed; a window that is not a
  // CMainFrame is ignored. The destructor takes the hook out again.
  SetRefreshStatusHook([](CWnd* wnd) {
    if (auto* frame = dynamic_cast<CMainFrame*>(wnd)) frame->RefreshStatus();
  });
}

CMainFrame::~CMainFrame() {
  SetRefreshStatusHook({});
  // The English set stays loaded only while the frame lives.
  if (m_hEnglishResources && Lib_Resource::Active() == m_hEnglishResources) Lib_Resource::SetActive(nullptr);
  // Released only after the switch above, so the set this frame lets go is no longer the active
  // one.
  m_hEnglishResources.reset();
}

int CMainFrame::OnCreate() {
  if (CMDIFrameWnd::OnCreate() == -1) return -1;
  if (!m_wndToolBar.CreateEx(this) || !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) return -1;
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 9)) return -1;
  return 0;
}

void CMainFrame::OnClose() {
  CDALVCApp* app = GetDALVCApp();
  if (!app) return CMDIFrameWnd::OnClose();
  // The order matters: when MayQuit refuses, SaveBeforeQuitting is not run at all. A refusal by
  // either leaves the window open.
  if (!app->MayQuit() || !app->SaveBeforeQuitting()) return;
  CloseAfterSaving();
}

namespace {
constexpr UINT_PTR TIMER_WHAT_WAITS = 1;
constexpr UINT kWhatWaitsMs = 100;
}  // namespace

void CMainFrame::LookForWhatWaits(bool on) {
  // Asking again for the current state changes nothing, so repeated calls do not restart the timer
  // and put off its next 100 ms tick.
  if (on == m_lookingForWhatWaits) return;
  m_lookingForWhatWaits = on;
  if (on)
    SetTimer(TIMER_WHAT_WAITS, kWhatWaitsMs);
  else
    KillTimer(TIMER_WHAT_WAITS);
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id != TIMER_WHAT_WAITS) return CMDIFrameWnd::OnTimer(id);
  // The timer goes on after this call; it stops through LookForWhatWaits(false).
  if (CDALVCApp* app = GetDALVCApp()) app->RunWhatWaited();
}

void CMainFrame::UpdateConnectionPanes() {
  CDALVCApp* app = GetDALVCApp();
  if (!app) return;
  // A live link changes the connection pane alone here; RefreshStatus fills the device, level and
  // user panes. Without a link those would be stale, so the code below blanks them too.
  if (CurrentConnected()) {
    app->SetPaneText(CString::Loaded(IDS_CONNECTED), PANE_CONNECTION);
    return;
  }
  app->SetPaneText(CString::Loaded(IDS_DISCONNECTED), PANE_CONNECTION);
  const CString blank = CString::Loaded(IDS_BLANK);
  for (int pane : {PANE_MESSAGE, PANE_DEVICE, PANE_USER, PANE_ACCESS_LEVEL, PANE_CONNECTION_MODE})
    app->SetPaneText(blank, pane);
}

void CMainFrame::RefreshStatus() {
  if (!GetSafeHwnd()) return;
  UpdateConnectionPanes();
  CDALVCApp* app = GetDALVCApp();
  CMDIChildWnd* child = MDIGetActive();
  auto* doc = child ? dynamic_cast<CDALVCDoc*>(child->GetActiveDocument()) : nullptr;
  // The CurrentConnected test also covers the m_pActiveContext dereference for the user name
  // below.
  if (!app || !doc || !CurrentConnected()) return;
  const int level = doc->m_accessLevel;
  // Levels 1 to 5 index the table from 0: level 1 loads string 1065, level 5 loads 1069. A level
  // outside that range gives an empty pane instead of reading past the table.
  const CString role = level >= 1 && level <= 5 ? CString::Loaded(kRoleNames[level - 1]) : CString();
  // A document without a link, active before, blanked these panes.
  app->SetPaneText(CString::Loaded(IDS_DEVICE_NAME), PANE_DEVICE);
  app->SetPaneText(role, PANE_ACCESS_LEVEL);
  app->SetPaneText(app->m_pActiveContext->userName, PANE_USER);
}

void CMainFrame::OnChildActivated() {
  CDALVCApp* app = GetDALVCApp();
  CMDIChildWnd* child = MDIGetActive();
  auto* doc = child ? dynamic_cast<CDALVCDoc*>(child->GetActiveDocument()) : nullptr;
  if (doc && app) {
    app->m_connectionKind = doc->m_connectionKind;
    // Points into the document, which keeps ownership. It must be set before RefreshStatus,
    // because CurrentConnected judges the link through this pointer.
    app->m_pActiveContext = &doc->m_context;
    app->ShowConnectionMode();
  }
  RefreshStatus();
  // The refresh blanks the mode pane of a document without a link; the
  // activated document still shows how it works ("Без подключения", "Сеть"...).
  if (doc && app) app->ShowConnectionMode();
  // The message pane speaks of the activated document's link: under way,
  // waiting for a reply owed, or what its last request told; what it told
  // while the document was not the active one comes in a box too.
  if (app) {
    app->ShowBusyStatus();
    app->DocumentMadeActive();
  }
}

// ================================================================= language

BOOL CMainFrame::ApplyLanguage(int language) {
  // SetLanguage itself does not check: it takes a value other than 1 as the program's own set and
  // would still store it in the profile.
  if (language != 0 && language != 1) return FALSE;
  SetLanguage(language);
  return TRUE;
}

void CMainFrame::SetLanguage(int language) {
  m_hDefaultResources = true;
  m_language = language;
  if (language == 1) {
    // The file is read once and kept for later switches. While the pointer is null, each switch to
    // English tries the load again. The file name comes from string 1016 of the set active at that
    // moment, or from kLanguageFileName when that string is empty.
    if (!m_hEnglishResources) {
      CString error;
      const std::string folder = Lib_AppStartup::LanguageFolder().ToUtf8();
      const std::string name = CString::Loaded(1016).ToUtf8();
      m_hEnglishResources = Lib_Resource::LoadLanguageFile(folder + (name.empty() ? Lib_Resource::kLanguageFileName : name), error);
    }
    Lib_Resource::SetActive(m_hEnglishResources);  // null: the program's own set
  } else {
    Lib_Resource::SetActive(nullptr);
  }
  Lib_Report::SetInterfaceLanguage(language);

  // With no child frame active, the default menu counts as the one shown, which decides the menu
  // probed and named if the reload fails.
  const bool defaultShown = IsDefaultMenuShown() || !MDIGetActive();
  const BOOL reloaded = ReloadMenusAndAccelerators(IDR_MAINFRAME, IDR_MAINFRAME);
  if (!reloaded) {
    // The reload gives a single result for menus and accelerators together, so each is loaded
    // again separately to find out which to report. Both boxes can appear.
    CFrameMenu probe;
    if (defaultShown ? !probe.LoadMenu(IDR_MAINFRAME) : !probe.LoadMenu(IDR_DOCUMENT)) {
      AfxMessageBox(defaultShown ? IDS_DEFAULT_MENU_FAILED : IDS_DOCUMENT_MENU_FAILED, MB_ICONERROR);
    }
    CAccelTable accel;
    if (!accel.LoadAccelerators(IDR_MAINFRAME)) {
      CString text;
      text.Format(CString::Loaded(IDS_ACCEL_FAILED), ENOENT);
      AfxMessageBox(text, MB_ICONERROR);
    }
  }
  // Comes after the reload, since newly loaded menus may hold the language entry again.
  if (!m_initialising) PruneLanguageMenu();
  SetMessageText(IDS_IDLE_MESSAGE);
  // The status bar has no window until OnCreate has made it, and the language may be set before
  // that.
  if (m_wndStatusBar.GetSafeHwnd()) m_wndStatusBar.SetIndicators(kIndicators, 9);
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(L"Options\\NLS", L"Language", m_language);
}

// Finds the language submenu by position and confirms it by title: settings must be next to last
// in the menu bar, language last inside settings. With 5 menus and 4 settings entries, those are
// positions 3 and 3. The titles are compared with strings of the active set, so menu and set must
// be in the same language. Once the entry is removed, another call normally stops at the second
// title check.
void CMainFrame::PruneLanguageMenu() {
  if (!IsDefaultMenuShown()) return;
  CFrameMenu* menu = GetMenu();
  const int count = menu ? menu->GetMenuItemCount() : 0;
  if (count < 2) return;
  CString text;
  menu->GetMenuString(static_cast<UINT>(count - 2), text, MF_BYPOSITION);
  if (text.Find(CString::Loaded(IDS_SETTINGS_MENU)) < 0) return;
  CFrameMenu* settings = menu->GetSubMenu(count - 2);
  const int subCount = settings ? settings->GetMenuItemCount() : 0;
  if (subCount < 1) return;
  settings->GetMenuString(static_cast<UINT>(subCount - 1), text, MF_BYPOSITION);
  if (text.Find(CString::Loaded(IDS_LANGUAGE_MENU)) < 0) return;
  if (!m_englishAvailable) settings->RemoveMenu(static_cast<UINT>(subCount - 1), MF_BYPOSITION);
  DrawMenuBar();
}

void CMainFrame::OnLanguageRussian() { SetLanguage(0); }
void CMainFrame::OnLanguageEnglish() { SetLanguage(1); }

void CMainFrame::OnUpdateLanguage(CCmdUI* ui) {
  // One handler serves both commands; an id other than the Russian one is treated as English.
  if (ui->m_nID == ID_LANGUAGE_RUSSIAN) ui->SetCheck(m_language == 0 ? 1 : 0);
  else ui->SetCheck(m_language == 1 ? 1 : 0);
}

// ================================================================= help, bars

void CMainFrame::OnHelp() { MessageBox(CString::Loaded(IDS_SEE_MANUAL), CString(), MB_ICONINFORMATION); }

// The new state is the opposite of the bar's actual visibility, which the update handlers also
// read for the tick, so no separate flag has to be kept in step.
void CMainFrame::OnViewToolBar() { ShowControlBar(&m_wndToolBar, !m_wndToolBar.IsWindowVisible(), FALSE); }
void CMainFrame::OnViewStatusBar() { ShowControlBar(&m_wndStatusBar, !m_wndStatusBar.IsWindowVisible(), FALSE); }
void CMainFrame::OnUpdateViewToolBar(CCmdUI* ui) { ui->SetCheck(m_wndToolBar.IsWindowVisible() ? 1 : 0); }
void CMainFrame::OnUpdateViewStatusBar(CCmdUI* ui) { ui->SetCheck(m_wndStatusBar.IsWindowVisible() ? 1 : 0); }

// ================================================================= CChildFrame

CChildFrame::CChildFrame() = default;
CChildFrame::~CChildFrame() = default;

void CChildFrame::OnClose() {
  auto* doc = dynamic_cast<CDALVCDoc*>(GetActiveDocument());
  CDALVCApp* app = GetDALVCApp();
  // True when no view of the document lives in another frame. With two frames open, closing one
  // takes the plain path and the document stays open in the other.
  const bool last = doc && std::all_of(doc->Views().begin(), doc->Views().end(),
                                       [this](CView* view) { return view->GetParentFrame() == this; });
  if (!last || !app) return CMDIChildWnd::OnClose();
  // The callback calls the base class's OnClose directly; calling this override would put the same
  // question to the application again. It captures this frame, which must still exist when the
  // callback runs.
  app->CloseDocument(*doc, [this] { CMDIChildWnd::OnClose(); });
}

void CChildFrame::OnChildActivate() {
  // The base class handles the activation first, because OnChildActivated asks MDIGetActive which
  // child is the active one.
  CMDIChildWnd::OnChildActivate();
  if (CMainFrame* main = GetMainFrame()) main->OnChildActivated();
}

// The framework writes the document's title as the caption (opening, saving
// under a new name, another document taking or leaving the name this one
// shows); the link prefix, and the whole path of a file whose name another
// document shows, go in at once, not only at the view's next drawing.
void CChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  // The base call writes the plain title, so the caption has to be composed after it or it would
  // be overwritten.
  CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
  if (auto* view = dynamic_cast<CDALVCView*>(GetActiveView())) view->UpdateFrameCaption();
}
