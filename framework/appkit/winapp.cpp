/*
 * Runs the program's life cycle and routes the standard file commands to the document templates.
 * The first application object made becomes the global one; Run then initialises, enters Qt's
 * event loop if there is a main window, and finishes through ExitInstance. Opening, whether from
 * the menu, the chooser or the recent list, goes through OpenDocumentFile, which uses the first
 * template. The recent list lives in m_recent and is written back to the profile after changes; it
 * stays switched off until LoadStdProfileSettings sets a limit above zero.
 */
#include "winapp.h"

#include "appkit_private.h"

#include "docview.h"
#include "filechooser.h"
#include "frames.h"
#include "msgbox.h"
#include "printjob.h"
#include "private/qtwnd.h"
#include "resource.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace {
CWinApp* g_app = nullptr;
constexpr const wchar_t* kRecentSection = L"Recent File List";
}  // namespace

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

CWinApp* CWinApp::Instance() { return g_app; }

CWinApp::CWinApp(const CString& appName) : m_pszAppName(appName) {
  // A later object does not replace the first, and the destructor clears the pointer only for the
  // object that holds it.
  if (!g_app) g_app = this;
  Lib_Resource::Install();
  Lib_App::InstallControls();
  MapCommand(ID_FILE_NEW, &CWinApp::OnFileNew);
  MapCommand(ID_FILE_OPEN, &CWinApp::OnFileOpen);
  MapCommand(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup);
  MapCommand(ID_APP_EXIT, &CWinApp::OnAppExit);
  // All 16 ids are mapped whatever the current limit; an id past the end of the list gets an empty
  // path and does nothing.
  MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnOpenRecentFile);
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() {
  SaveRecentList();
  return 0;
}

namespace {
bool g_mainLoopRunning = false;
}  // namespace

bool Lib_App::MainLoopRunning() { return g_mainLoopRunning; }

int CWinApp::Run() {
  if (!InitInstance()) {
    // Clean-up runs after a failed start too, but its code is dropped and 1 is returned.
    ExitInstance();
    return 1;
  }
  // Without a main window nothing could end the loop by closing, so it is skipped and the program
  // goes straight to ExitInstance.
  if (m_pMainWnd && m_pMainWnd->GetSafeHwnd()) {
    g_mainLoopRunning = true;
    QCoreApplication::exec();
    g_mainLoopRunning = false;
  }
  return ExitInstance();
}

void CWinApp::LoadStdProfileSettings(UINT maxMru) {
  m_maxMru = std::min<UINT>(maxMru, 16);
  m_recent.clear();
  for (UINT i = 1; i <= m_maxMru; ++i) {
    CString entry;
    entry.Format(L"File%u", i);
    CString path = GetProfileString(kRecentSection, entry);
    // Empty entries are skipped, which closes gaps: with only File1 and File3 stored, they become
    // indexes 0 and 1.
    if (!path.IsEmpty()) m_recent.push_back(path);
  }
}

// Moves a file to the front without duplicates: adding C to A, B, C gives C, A, B. Paths are
// compared in absolute form, so a relative one depends on the current directory at the time of the
// call.
void CWinApp::AddToRecentFileList(const CString& path) {
  if (m_maxMru == 0 || path.IsEmpty()) return;
  const QString full = QFileInfo(Lib_Fw::ToQ(path)).absoluteFilePath();
  const CString abs = Lib_Fw::FromQ(full);
  m_recent.erase(std::remove_if(m_recent.begin(), m_recent.end(),
                                [&](const CString& p) { return QFileInfo(Lib_Fw::ToQ(p)).absoluteFilePath() == full; }),
                 m_recent.end());
  m_recent.insert(m_recent.begin(), abs);
  if (m_recent.size() > m_maxMru) m_recent.resize(m_maxMru);
  SaveRecentList();
}

CString CWinApp::GetRecentFile(int index) const {
  return index >= 0 && index < GetRecentFileCount() ? m_recent[static_cast<size_t>(index)] : CString();
}

void CWinApp::SaveRecentList() {
  if (m_maxMru == 0) return;
  CProfileWriteBatch oneWrite;
  for (UINT i = 1; i <= m_maxMru; ++i) {
    CString entry;
    entry.Format(L"File%u", i);
    // Slots past the end are written empty, or removed files would return at the next start: with
    // a limit of 5 and 3 files, File4 and File5 are blanked.
    WriteProfileString(kRecentSection, entry, i <= m_recent.size() ? m_recent[i - 1] : CString());
  }
}

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> tpl) {
  if (tpl) m_templates.push_back(std::move(tpl));
}

void CWinApp::RegisterShellFileTypes(BOOL) {
  for (const auto& t : m_templates) {
    CString typeId, typeName, extensions;
    if (!t->GetDocString(typeId, CDocTemplate::regFileTypeId) ||
        !t->GetDocString(extensions, CDocTemplate::filterExt))
      continue;  // a template without a registered type
    if (!t->GetDocString(typeName, CDocTemplate::regFileTypeName)) typeName = typeId;
    // For ".zeb;.zbk" (length 9) the pieces start at 0 and 5; then at becomes 10 and the loop
    // ends. A trailing ";" yields one empty piece, which is skipped.
    for (int at = 0; at <= extensions.GetLength();) {  // ".zeb" or ".zeb;.zbk"
      int end = extensions.Find(L';', at);
      if (end < 0) end = extensions.GetLength();
      CString ext = extensions.Mid(at, end - at);
      if (!ext.Trim().IsEmpty()) Lib_Fw::NameFileType(ext, typeName);
      at = end + 1;
    }
  }
}

CDocument* CWinApp::OpenDocumentFile(const CString& path) {
  if (m_templates.empty()) return nullptr;
  CDocument* doc = m_templates.front()->OpenDocumentFile(path);
  // An empty path asks for a new document, so its failure leaves the list alone.
  if (!doc && !path.IsEmpty()) {
    // A recent file that cannot be opened leaves the list.
    const QString full = QFileInfo(Lib_Fw::ToQ(path)).absoluteFilePath();
    m_recent.erase(std::remove_if(m_recent.begin(), m_recent.end(),
                                  [&](const CString& p) { return QFileInfo(Lib_Fw::ToQ(p)).absoluteFilePath() == full; }),
                   m_recent.end());
    SaveRecentList();
  }
  return doc;
}

BOOL CWinApp::SaveAllModified() {
  for (auto& t : m_templates) {
    // The first refusal stops the round; later templates are not asked.
    if (!t->SaveAllModified()) return FALSE;
  }
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (auto& t : m_templates) t->CloseAllDocuments(endSession);
}

void CWinApp::OnFileNew() {
  if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(CString());
}

void CWinApp::OnFileOpen() {
  Lib_Fw::FileChooserRequest req;
  req.kind = Lib_Fw::FileChooserRequest::Open;
  req.title = L"Открыть";
  if (!m_templates.empty()) {
    req.filter = m_templates.front()->GetFilter();
    CString ext;
    m_templates.front()->GetDocString(ext, CDocTemplate::filterExt);
    ext.TrimLeft(L'.');
    req.defaultExt = ext;
  }
  CString path;
  if (!Lib_Fw::RunFileChooser(req, m_pMainWnd, path)) return;
  OpenDocumentFile(path);
}

void CWinApp::OnFilePrintSetup() { Lib_Print::PageSetup(Lib_Fw::WidgetOf(m_pMainWnd)); }

BOOL CWinApp::CreatePrinterDC(CDC& dc) {
  dc.Attach(nullptr, &Lib_Print::AppPrinter());
  dc.m_bPrinting = TRUE;
  return TRUE;
}

void CWinApp::OnAppExit() {
  // Exit asks the main window to close instead of stopping the event loop here, so the window's
  // own close handling takes part.
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnOpenRecentFile(UINT id) {
  const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
  // Held as a copy, since OpenDocumentFile may erase this very entry from m_recent. Id 57618 gives
  // index 2, the third file.
  const CString path = GetRecentFile(index);
  if (!path.IsEmpty()) OpenDocumentFile(path);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
  info = CCommandLineInfo();
  for (const CString& a : m_args) {
    if (a.IsEmpty() || a[0] == L'-' || a[0] == L'/') continue;
    info.m_strFileName = a;
    info.m_nShellCommand = CCommandLineInfo::FileOpen;
    break;
  }
}

CString CWinApp::GetProgramFolder() const {
  QString dir = QCoreApplication::applicationDirPath();
  // The separator is added only when missing, so the root folder stays "/".
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return Lib_Fw::FromQ(dir);
}

namespace Lib_App {

CString GetCurrentDirectory() {
  std::error_code ec;
  const auto p = std::filesystem::current_path(ec);
  return ec ? CString() : CString(p.string());
}

BOOL SetCurrentDirectory(const CString& path) {
  std::error_code ec;
  // The error code form reports a failed change as FALSE instead of throwing.
  std::filesystem::current_path(std::filesystem::path(path.ToUtf8()), ec);
  return ec ? FALSE : TRUE;
}

}  // namespace Lib_App
