// The application object: start and end of the program, the main window,
// the profile, the five most recently used files and the document templates.
#pragma once
#include "cmdtarget.h"
#include "profile.h"

#include <memory>
#include <vector>

class CDC;
class CDocTemplate;
class CDocument;
class CWnd;

class CCommandLineInfo {
 public:
  enum { FileNew, FileOpen, FileNothing } m_nShellCommand = FileNew;
  CString m_strFileName;
};

class CWinApp : public CCmdTarget, public CAppProfile {
 public:
  explicit CWinApp(const CString& appName = L"HMIZEB");
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  // InitInstance; when it succeeds, runs the event loop until the main window
  // closes. Returns ExitInstance's code.
  int Run();

  CWnd* m_pMainWnd = nullptr;
  int m_nCmdShow = 5;  // SW_SHOW
  CString m_pszAppName;
  CString m_pszRegistryKey;

  // Profile: the company key word (the profile itself is CAppProfile's).
  void SetRegistryKey(const CString& key) { m_pszRegistryKey = key; }
  // Reads the list of recent files (at most `maxMru`, 5 by default) from the profile.
  void LoadStdProfileSettings(UINT maxMru = 5);
  void AddToRecentFileList(const CString& path);
  int GetRecentFileCount() const { return static_cast<int>(m_recent.size()); }
  CString GetRecentFile(int index) const;
  UINT GetMaxRecentFiles() const { return m_maxMru; }

  // Document templates (owned).
  void AddDocTemplate(std::unique_ptr<CDocTemplate> tpl);
  const std::vector<std::unique_ptr<CDocTemplate>>& DocTemplates() const { return m_templates; }
  virtual CDocument* OpenDocumentFile(const CString& path);
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL endSession);

  // The framework's commands (mapped in the constructor; override to replace).
  virtual void OnFileNew();
  virtual void OnFileOpen();
  virtual void OnFilePrintSetup();
  // A device context on the application's printer as page set-up left it,
  // for measuring pages before a print job (it draws nothing).
  BOOL CreatePrinterDC(CDC& dc);
  virtual void OnAppExit();
  void OnOpenRecentFile(UINT id);

  void ParseCommandLine(CCommandLineInfo& info) const;
  // The command-line arguments (tests may set them).
  std::vector<CString> m_args;
  // The folder of the program, ending with "/".
  CString GetProgramFolder() const;
  void EnableShellOpen() {}
  // Registers each template's document type for the files of its extension:
  // the program's file lists name those files by the template's registry type
  // name ("HMIZEB Document"; its registry type when that is missing), as the
  // shell names them.
  void RegisterShellFileTypes(BOOL compatibility = FALSE);

  static CWinApp* Instance();

 private:
  void SaveRecentList();
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  std::vector<CString> m_recent;
  UINT m_maxMru = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

namespace Lib_App {
// The process's current directory (empty when it cannot be read) and its change.
CString GetCurrentDirectory();
BOOL SetCurrentDirectory(const CString& path);
// Makes the special controls (IP address, date picker) available to dialog
// templates and bitmaps of the resource sets to CBitmap::LoadBitmap. The
// application object calls it; tests may call it directly.
void InstallControls();
}  // namespace Lib_App
