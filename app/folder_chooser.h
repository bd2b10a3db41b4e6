// CFolderDialog: picks a folder with the browse-for-folder dialog. Not a
// framework dialog of its own; it drives Lib_App::FolderBrowser.
//
// The default folder is the "Data" folder in the user's home; when that does
// not exist, the home folder. Cancel gives back the initial folder, whatever
// was browsed meanwhile.
#pragma once
#include "cstring.h"
#include "fwtypes.h"
#include "wintypes.h"

class CWnd;
namespace Lib_App {
class FolderBrowser;
}

// The browse record: owner, title and flags of the browse dialog.
struct FolderBrowseInfo {
  HWND hwndOwner = nullptr;
  CString lpszTitle;  // set by the caller before DoModal
  UINT ulFlags = 0;
};

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_STATUSTEXT = 0x0004;
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;

class CFolderDialog {
 public:
  // `initialFolder` (UTF-8) null: the default folder.
  explicit CFolderDialog(const char* initialFolder = nullptr, UINT flags = 0, CWnd* owner = nullptr);
  virtual ~CFolderDialog();
  CFolderDialog(const CFolderDialog&) = delete;
  CFolderDialog& operator=(const CFolderDialog&) = delete;

  // IDOK with the chosen folder, IDCANCEL (GetFolderPath: the initial folder)
  // when cancelled or when the chosen item has no file-system path.
  virtual INT_PTR DoModal();
  CString GetFolderPath() const { return m_folderPath; }

  // Texts longer than 35 characters: their first 35 characters and "...".
  static CString ShortenPath(const CString& text);
  // "<home>/Data/" when it exists, else "<home>/".
  static CString DefaultFolder();
  // Whether files may be saved into `folder`, chosen for files that are each
  // written beside their place and renamed there: false, after a box that
  // says why ("Нельзя сохранить в ..."), where the folder keeps every name
  // made in it, so that such a file could neither take its place nor go.
  static bool MaySaveInto(const CString& folder);

  FolderBrowseInfo m_browseInfo;

 protected:
  virtual void OnInitialized();
  virtual void OnSelChanged(const CString& path);
  virtual void OnBrowseCallback(Lib_App::FolderBrowser& browser, UINT message, const CString& path);

  CString m_initialFolder;
  CString m_folderPath;
  // The running browse dialog, null before and after.
  Lib_App::FolderBrowser* m_hWnd = nullptr;
  CWnd* m_owner = nullptr;
};
