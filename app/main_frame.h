// The main window of the program (menus, toolbar, status bar with the six
// panes, interface language, help) and the frame of one document.
#pragma once
#include "frames.h"

#include <memory>

namespace Lib_Resource {
class ResourceSet;
}

// Command ids of the language submenu.
inline constexpr UINT ID_LANGUAGE_RUSSIAN = 32802;
inline constexpr UINT ID_LANGUAGE_ENGLISH = 32803;

class CMainFrame : public CMDIFrameWnd {
 public:
  CMainFrame();
  ~CMainFrame() override;

  int OnCreate() override;
  // The program ends only when the application lets it (CDALVCApp::MayQuit).
  void OnClose() override;

  // Connection, user and access-level panes from the current connection and
  // the active document.
  void RefreshStatus();
  // A child frame became the active one: its document's connection becomes
  // the current one, then the panes are refreshed.
  void OnChildActivated();
  void UpdateConnectionPanes();
  // While anything waits until nothing is open (a box, a close, the end),
  // the frame looks for the moment now and then (CDALVCApp::RunWhatWaited).
  void LookForWhatWaits(bool on);
  void OnTimer(UINT_PTR id) override;

  void SetLanguage(int language);
  BOOL ApplyLanguage(int language);
  void PruneLanguageMenu();

  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
  int m_language = 0;
  BYTE m_initialising = 0;
  BOOL m_englishAvailable = FALSE;
  // The English resource set once it was loaded (read as data).
  std::shared_ptr<const Lib_Resource::ResourceSet> m_hEnglishResources;
  // Whether the program's own resources were taken (first language switch).
  bool m_hDefaultResources = false;

  // The nine status-bar indicators.
  static const UINT kIndicators[9];

 private:
  void OnLanguageRussian();
  void OnLanguageEnglish();
  void OnUpdateLanguage(CCmdUI* ui);
  void OnHelp();
  void OnViewToolBar();
  void OnViewStatusBar();
  void OnUpdateViewToolBar(CCmdUI* ui);
  void OnUpdateViewStatusBar(CCmdUI* ui);
  void OnWindowCascade() { MDICascade(); }
  void OnWindowTile() { MDITile(); }
  bool m_lookingForWhatWaits = false;
};

class CChildFrame : public CMDIChildWnd {
 public:
  CChildFrame();
  ~CChildFrame() override;
  void OnChildActivate() override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  // Its close box, its system menu, its key: the last frame of a document
  // closes it as File>Close does (CDALVCApp::CloseDocument).
  void OnClose() override;
};

// The application's main window as CMainFrame (null when there is none).
CMainFrame* GetMainFrame();
