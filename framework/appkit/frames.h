// Frame windows of the multiple-document application: the main frame with its
// MDI area, menu bar, accelerators, toolbar and status bar, and the child
// frames that hold one view each. Commands are routed as follows: the main
// frame offers a command to the active child frame (its active view, then
// that view's document, then the child frame itself), then handles it itself,
// then the application. Update handlers run before a menu opens, at idle for
// the toolbar, and again right before a command from a menu, an accelerator,
// a toolbar button or a posted WM_COMMAND runs: a disabled command never runs.
#pragma once
#include "cmdtarget.h"
#include "framemenu.h"
#include "wnd.h"

#include <memory>
#include <vector>

class CDocument;
class CView;
class CDocTemplate;
class CMDIChildWnd;
class CMDIFrameWnd;
class QWidget;

namespace Lib_App {
struct FrameImpl;
struct ToolBarImpl;
struct StatusBarImpl;
}  // namespace Lib_App

// Toolbar from a toolbar resource: buttons by command id, separators, tool
// tips from the string table ("prompt\ntip" under the command id). Icons are
// drawn by the layer (see framework/appkit/README.md).
class CToolBar : public CWnd {
 public:
  CToolBar();
  ~CToolBar() override;
  BOOL CreateEx(CWnd* parentFrame, DWORD ctrlStyle = 0, DWORD style = 0, CRect borders = CRect(),
                UINT id = 0xE800);
  BOOL Create(CWnd* parentFrame, DWORD style = 0, UINT id = 0xE800) { return CreateEx(parentFrame, 0, style, CRect(), id); }
  BOOL LoadToolBar(UINT resourceId);
  int GetCount() const;
  UINT GetItemID(int index) const;  // 0 for a separator
  // Runs the update handlers of every button through the frame.
  void UpdateButtons();
  bool IsButtonEnabled(UINT id) const;
  bool IsButtonChecked(UINT id) const;
  // Presses the button as the user would (nothing when it is disabled).
  bool ClickButton(UINT id);
  CString GetToolTip(UINT id) const;
  void EnableDocking(DWORD) {}
  void SetBarStyle(DWORD) {}
  DWORD GetBarStyle() const { return 0; }

 private:
  friend class CFrameWnd;
  std::unique_ptr<Lib_App::ToolBarImpl> m_impl;
};

struct STATUSPANE {
  UINT id = 0;
  UINT style = 0;
  int width = 0;
};
constexpr UINT SBPS_NORMAL = 0;
constexpr UINT SBPS_STRETCH = 0x08000000;
constexpr UINT SBPS_NOBORDERS = 0x00000100;

// Status bar with indicator panes; a pane's width comes from the string of
// its indicator id (the initial text). Pane 0 (ID_SEPARATOR) stretches.
class CStatusBar : public CWnd {
 public:
  CStatusBar();
  ~CStatusBar() override;
  BOOL Create(CWnd* parentFrame, DWORD style = 0, UINT id = 0xE801);
  BOOL CreateEx(CWnd* parentFrame, DWORD = 0, DWORD style = 0, UINT id = 0xE801) { return Create(parentFrame, style, id); }
  BOOL SetIndicators(const UINT* ids, int count);
  int GetCount() const;
  UINT GetItemID(int index) const;
  int CommandToIndex(UINT id) const;  // -1 when absent
  // Sets the text; with `update` the pane repaints at once.
  BOOL SetPaneText(int index, const CString& text, BOOL update = TRUE);
  CString GetPaneText(int index) const;
  // The text as the pane shows it: on one line, cut with "…" to the pane's width.
  CString GetPaneShownText(int index) const;
  void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
  void SetPaneInfo(int index, UINT id, UINT style, int width);
  int GetPaneWidth(int index) const;  // pixels
  // Keyboard indicators show their text while the key's lock is on.
  void UpdateKeyboardIndicators();

 private:
  std::unique_ptr<Lib_App::StatusBarImpl> m_impl;
};

class CFrameWnd : public CWnd, public CCmdUIMapped {
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  // --- routing
  virtual BOOL OnCmdMsg(UINT id, CCmdUI* ui);
  // Runs command `id` unless its update handlers disable it. TRUE when it ran.
  BOOL RouteCommand(UINT id);
  // The state that the update handlers give command `id`.
  void UpdateCommandUI(UINT id, CCmdUI& ui);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // --- content
  virtual CView* GetActiveView() const;
  void SetActiveView(CView* view);
  virtual CDocument* GetActiveDocument();
  virtual void ActivateFrame(int cmdShow = -1);
  void SetTitle(const CString& title) { m_strTitle = title; }
  CString GetTitle() const { return m_strTitle; }
  virtual void OnUpdateFrameTitle(BOOL addToTitle);

  // --- menu (MFC: SetMenu / GetMenu / DrawMenuBar); the menu is not owned.
  // FALSE (menu unchanged) for a menu that was not loaded or created.
  BOOL SetMenu(CFrameMenu* menu);
  CFrameMenu* GetMenu() const { return m_shownMenu; }
  void DrawMenuBar();
  // The menu item states after running their update handlers (tests, menus).
  bool IsMenuItemEnabled(UINT id);

  // --- accelerators
  BOOL LoadAccelTable(UINT id);
  void DestroyAccelTable();
  const CAccelTable& GetAccelTable() const { return m_accel; }
  // Presses the key combination (e.g. "Ctrl+N") as the user would; true when
  // an accelerator issued its command (which runs only when enabled).
  bool PressKeys(const CString& keys);

  // --- bars
  void SetMessageText(const CString& text);
  void SetMessageText(UINT id);
  CStatusBar* GetStatusBar() const { return m_statusBar; }
  CToolBar* GetToolBar() const { return m_toolBar; }
  // Idle processing: toolbar update handlers and keyboard indicators.
  void OnIdleUpdateCmdUI();
  void EnableDocking(DWORD) {}
  void DockControlBar(CToolBar*) {}
  void RecalcLayout() {}
  void ShowControlBar(CWnd* bar, BOOL show, BOOL delay);

  // The Qt widget of this frame (inside the layer).
  QWidget* FrameWidget() const;

 protected:
  friend class CToolBar;
  friend class CStatusBar;
  friend class CMDIFrameWnd;
  friend class CMDIChildWnd;
  friend struct Lib_App::FrameImpl;
  void InstallAccelerators();
  void RebuildMenuBar();

  CString m_strTitle;
  CFrameMenu* m_shownMenu = nullptr;
  CAccelTable m_accel;
  CView* m_pActiveView = nullptr;
  CToolBar* m_toolBar = nullptr;
  CStatusBar* m_statusBar = nullptr;
  std::unique_ptr<Lib_App::FrameImpl> m_frame;
};

class CMDIChildWnd : public CFrameWnd {
 public:
  CMDIChildWnd();
  ~CMDIChildWnd() override;

  // Creates the child frame in the main frame's MDI area with a view of the
  // template's view class on `doc`. Called by the document template.
  BOOL CreateForDocument(CMDIFrameWnd* mdiFrame, CDocTemplate* tpl, CDocument* doc);
  CMDIFrameWnd* GetMDIFrame() const { return m_mdiFrame; }
  CDocTemplate* GetTemplate() const { return m_template; }
  // The menu this child shows (the template's shared menu).
  CFrameMenu* GetSharedMenu() const;

  BOOL OnCmdMsg(UINT id, CCmdUI* ui) override;
  CDocument* GetActiveDocument() override;
  void ActivateFrame(int cmdShow = -1) override;
  void MDIActivate();
  void MDIDestroy();
  // The caption shown in the MDI area is the window text (SetWindowText).
  void OnUpdateFrameTitle(BOOL addToTitle) override;

  // WM_CHILDACTIVATE: this frame became the active child. The default does
  // nothing; the message also reaches handlers registered with MapMessage.
  virtual void OnChildActivate();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnClose() override;
  virtual BOOL PreCreateWindow() { return TRUE; }

 private:
  friend class CMDIFrameWnd;
  friend struct Lib_App::FrameImpl;
  CMDIFrameWnd* m_mdiFrame = nullptr;
  CDocTemplate* m_template = nullptr;
  std::unique_ptr<CView> m_view;
};

class CMDIFrameWnd : public CFrameWnd {
  friend class CFrameWnd;

 public:
  CMDIFrameWnd();
  ~CMDIFrameWnd() override;

  // Creates the main window: menu `resourceId` becomes the default menu,
  // accelerators `resourceId` are loaded, the title is string `resourceId`
  // (up to its first "\n"). Then OnCreate runs; -1 there fails the creation.
  BOOL LoadFrame(UINT resourceId);
  // Creation hook (WM_CREATE): the place for the toolbar and status bar.
  virtual int OnCreate();

  BOOL OnCmdMsg(UINT id, CCmdUI* ui) override;
  CDocument* GetActiveDocument() override;
  CView* GetActiveView() const override;
  CMDIChildWnd* MDIGetActive() const;
  const std::vector<CMDIChildWnd*>& GetChildFrames() const { return m_childOrder; }
  void MDIActivate(CMDIChildWnd* child);
  void MDINext();
  // Every frame not minimized at the size of a new frame (smaller only where
  // the client area leaves no room for the steps), each a caption's height
  // lower and further right than the one behind it; the active one in front.
  void MDICascade();
  void MDITile();

  // The default menu (shown while no document is open); owned by the frame.
  CFrameMenu* GetDefaultMenu() const { return m_defaultMenu.get(); }
  std::unique_ptr<CFrameMenu> SetDefaultMenu(std::unique_ptr<CFrameMenu> menu);
  // Shows `menu`, with `windowMenu` (a popup of it, or null) as the window list.
  void MDISetMenu(CFrameMenu* menu, CFrameMenu* windowMenu);
  // Reloads the default menu, every template's shared menu and the
  // accelerator table from the active resource set and shows the menu that
  // fits (language switch). FALSE when a menu or the accelerators are missing.
  BOOL ReloadMenusAndAccelerators(UINT defaultMenuId, UINT accelId);
  // Shows the default menu or the active child's shared menu.
  void OnUpdateFrameMenu();
  bool IsDefaultMenuShown() const { return m_shownMenu && m_shownMenu == m_defaultMenu.get(); }

  // WM_CLOSE: closes every document (with the save prompts), then the program.
  void OnClose() override;
  // The part of OnClose after the save prompts: every document closes, the
  // windows go and the program's loop ends.
  void CloseAfterSaving();
  void OnUpdateFrameTitle(BOOL addToTitle) override;

  // Called by the document template and the child frames.
  CMDIChildWnd* AdoptChild(std::unique_ptr<CMDIChildWnd> child);
  void ChildDestroyed(CMDIChildWnd* child);
  void ChildActivated(CMDIChildWnd* child);

 private:
  friend struct Lib_App::FrameImpl;
  std::unique_ptr<CFrameMenu> m_defaultMenu;
  CFrameMenu* m_windowMenu = nullptr;
  std::vector<CMDIChildWnd*> m_childOrder;  // creation order
  CMDIChildWnd* m_active = nullptr;
  std::vector<std::unique_ptr<CMDIChildWnd>> m_children;
  std::vector<std::unique_ptr<CMDIChildWnd>> m_closed;  // deleted once their handlers returned
};

// The main frame of the application (null before it exists).
CMDIFrameWnd* AfxGetMDIFrame();

namespace Lib_App {
// Where the `index`-th of the open child frames places a new one in a client
// area of size `area`: cascaded from the top left by `step` pixels, the
// `preferred` size cut to the area, starting again at the top left once the
// next step would leave the area. The rectangle is always inside the area.
CRect CascadeRect(int index, CSize area, CSize preferred, int step);
}  // namespace Lib_App
