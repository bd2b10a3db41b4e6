// File dialogs and the folder browser, on the window layer's choosers (so the
// test seam Lib_Test::FileChooserScript answers them).
#pragma once
#include "cstring.h"
#include "wnd.h"

#include <functional>

class CFileDialog {
 public:
  // `filter` as "HMIZEB (*.zeb)|*.zeb|Все файлы (*.*)|*.*||"; `defExt` without the dot.
  CFileDialog(BOOL openFileDialog, const CString& defExt = CString(), const CString& fileName = CString(),
              DWORD flags = 0, const CString& filter = CString(), CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  // IDOK with the chosen path, IDCANCEL when the user cancelled.
  virtual INT_PTR DoModal();
  CString GetPathName() const { return m_path; }
  CString GetFileName() const;   // name with extension
  CString GetFileExt() const;    // without the dot
  CString GetFileTitle() const;  // name without extension
  CString GetFolderPath() const;

  struct {
    CString lpstrTitle;
    CString lpstrInitialDir;
    DWORD Flags = 0;
  } m_ofn;

 private:
  BOOL m_open;
  CString m_defExt, m_fileName, m_filter, m_path;
  CWnd* m_parent;
};

namespace Lib_App {

// The folder browser (the shell's browse-for-folder dialog): a tree of folders,
// a title line, a status line the caller sets, OK and Cancel. The caller is
// told when the dialog has opened and when the selection changes, and may
// then select a folder and set the status text.
class FolderBrowser {
 public:
  struct Events {
    std::function<void(FolderBrowser&)> initialized;
    // The newly selected folder (empty for an item without a file-system path).
    std::function<void(FolderBrowser&, const CString& path)> selChanged;
  };

  // TRUE with the chosen folder in `chosen`; FALSE when cancelled or when the
  // chosen item has no file-system path.
  static BOOL Browse(CWnd* owner, const CString& title, const Events& events, CString& chosen);

  // While the dialog runs (from the events).
  void SetSelection(const CString& path);  // keeps the default selection when absent
  void SetStatusText(const CString& text);
  CString GetStatusText() const { return m_status; }
  CString GetSelection() const { return m_selection; }

  struct Ui;

 private:
  CString m_status;
  CString m_selection;
  Ui* m_ui = nullptr;
};

}  // namespace Lib_App
