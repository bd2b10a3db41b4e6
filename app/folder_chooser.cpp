/*
 * Runs the folder browser and keeps the result in m_folderPath, which ends as either the chosen
 * folder or the initial one. DoModal turns the browser's two events into OnBrowseCallback calls,
 * which record the browser in m_hWnd before handing on to the virtual OnInitialized or
 * OnSelChanged. The static helpers need no dialog object.
 */
#include "folder_chooser.h"

#include "file_kind.h"
#include "filedialog.h"
#include "msgbox.h"
#include "wnd.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {
constexpr int kShortPathLength = 35;
// "Нельзя сохранить в \"%1!s!\": %2!s!." (the save dialogs' refusal)
constexpr UINT IDS_CANNOT_SAVE_IN = 61705;
}  // namespace

// An unset or empty HOME becomes "/". The slash is added only when missing, so "/home/u" gives
// "/home/u/Data/" or "/home/u/". The error_code overload makes a failed lookup count as "no such
// folder" instead of throwing.
CString CFolderDialog::DefaultFolder() {
  const char* home = std::getenv("HOME");
  std::string base = (home && *home) ? home : "/";
  if (base.back() != '/') base += '/';
  std::error_code ec;
  if (std::filesystem::is_directory(base + "Data", ec)) return CString(base + "Data/");
  return CString(base);
}

CFolderDialog::CFolderDialog(const char* initialFolder, UINT flags, CWnd* owner)
    : m_initialFolder(initialFolder ? CString(initialFolder) : DefaultFolder()), m_owner(owner) {
  m_browseInfo.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
  m_browseInfo.ulFlags = flags | BIF_STATUSTEXT;
  m_folderPath = m_initialFolder;
}

CFolderDialog::~CFolderDialog() = default;

bool CFolderDialog::MaySaveInto(const CString& folder) {
  using Lib_Files::FolderFault;
  // The fault of the folder a name in it would be saved in.
  const FolderFault fault = Lib_Files::FolderFaultFor(folder.ToUtf8() + "/");
  // Only keepsNames refuses; another fault passes here without a box.
  if (fault != FolderFault::keepsNames) return true;
  CString text;
  text.FormatMessage(IDS_CANNOT_SAVE_IN, folder, Lib_Files::FolderFaultWords(fault));
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  return false;
}

CString CFolderDialog::ShortenPath(const CString& text) {
  // Exactly 35 characters pass unchanged; 36 become 38, since the dots come after the cut.
  if (text.GetLength() <= kShortPathLength) return text;
  return text.Left(kShortPathLength) + "...";
}

INT_PTR CFolderDialog::DoModal() {
  m_folderPath = m_initialFolder;
  Lib_App::FolderBrowser::Events events;
  events.initialized = [this](Lib_App::FolderBrowser& b) { OnBrowseCallback(b, BFFM_INITIALIZED, CString()); };
  events.selChanged = [this](Lib_App::FolderBrowser& b, const CString& path) {
    OnBrowseCallback(b, BFFM_SELCHANGED, path);
  };
  CString chosen;
  const BOOL ok = Lib_App::FolderBrowser::Browse(m_owner, m_browseInfo.lpszTitle, events, chosen);
  // OnSelChanged tests this pointer, so clearing it keeps later calls off a browser that has
  // ended.
  m_hWnd = nullptr;
  if (ok && !chosen.IsEmpty()) {
    m_folderPath = chosen;
    return IDOK;
  }
  // Cancelled, or an item without a folder: whatever was browsed, the
  // initial folder stands.
  m_folderPath = m_initialFolder;
  return IDCANCEL;
}

void CFolderDialog::OnBrowseCallback(Lib_App::FolderBrowser& browser, UINT message, const CString& path) {
  m_hWnd = &browser;
  if (message == BFFM_INITIALIZED) OnInitialized();
  if (message == BFFM_SELCHANGED) OnSelChanged(path);
}

void CFolderDialog::OnInitialized() {
  if (!m_hWnd) return;
  m_hWnd->SetSelection(m_initialFolder);
  m_hWnd->SetStatusText(ShortenPath(m_initialFolder));
}

void CFolderDialog::OnSelChanged(const CString& path) {
  // An item without a file-system path leaves the last folder.
  if (!path.IsEmpty()) m_folderPath = path;
  if (m_hWnd) m_hWnd->SetStatusText(ShortenPath(m_folderPath));
}
