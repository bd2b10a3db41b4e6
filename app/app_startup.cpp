// Start and end of the program: start-up, the start sequence, the profile
// settings and the start-up language.
#include "about_dlg.h"
#include "app_startup.h"
#include "connections/connections.h"
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dialog_hooks.h"
#include "doc_closer.h"
#include "dalvc_view.h"
#include "main_frame.h"
#include "msgbox.h"
#include "resource.h"
#include "customctrls.h"

#include <algorithm>
#include <cwctype>

namespace {

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_DOCUMENT = 132;
constexpr UINT IDS_ERROR = 422;
constexpr UINT IDS_LANGUAGE_PREFIX = 1015;
constexpr UINT IDS_LANGUAGE_PATTERN = 1017;
constexpr UINT IDS_NO_WORKING_DIRECTORY = 1021;
constexpr UINT IDS_SOCKETS_FAILED = 1033;
// System-modal box flag (every box of this platform is modal to the program).
constexpr UINT MB_SYSTEMMODAL = 0x1000;

// LoadSettings and SaveSettings share these section names. Renaming one makes the values already
// stored under it unreachable, and the defaults take their place.
constexpr wchar_t kOptions[] = L"Options";
constexpr wchar_t kCom[] = L"Options\\Communications\\Com";
constexpr wchar_t kProtocol[] = L"Options\\Communications\\Protocol";
constexpr wchar_t kNls[] = L"Options\\NLS";
constexpr wchar_t kFont[] = L"Options\\TextViewFont";

// Left empty, it counts as a successful start; InitInstance calls it once, so it has to be set
// before that.
Lib_AppStartup::SocketStartupFn g_socketStartup;
CString g_languageFolder;

void SetFaceName(CHARFORMAT& cf, const CString& face) {
  // The whole array is cleared first, so a short name leaves no tail of a longer one and a zero
  // follows the last character.
  std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), L'\0');
  // At most 31 characters are kept: a name of 40 loses its last 9.
  const int n = std::min(face.GetLength(), 31);
  for (int i = 0; i < n; ++i) cf.szFaceName[i] = face[i];
}

// Used on the first run. On later starts a missing entry takes its default from the calls in
// LoadSettings, so a changed default has to be looked at in both places.
void DefaultFont(CHARFORMAT& cf, BYTE charSet) {
  cf.cbSize = 60;
  cf.dwMask = 0xE800000F;
  cf.dwEffects = 0;
  cf.yHeight = 200;
  cf.yOffset = 0;
  cf.crTextColor = 0;
  cf.bCharSet = charSet;
  cf.bPitchAndFamily = 49;
  SetFaceName(cf, L"Courier New");
}

}  // namespace

namespace Lib_AppStartup {
void SetSocketStartup(SocketStartupFn fn) { g_socketStartup = std::move(fn); }
void SetLanguageFolder(const CString& folder) { g_languageFolder = folder; }
CString LanguageFolder() {
  if (!g_languageFolder.IsEmpty()) return g_languageFolder;
  CWinApp* app = AfxGetApp();
  // Without an application object the folder is empty.
  return app ? app->GetProgramFolder() : CString();
}
}  // namespace Lib_AppStartup

namespace Lib_AppDialogs {
namespace {
// The local static is built on first use, so Install works even if it is called before the globals
// of this file are set up.
Dialogs& Slot() {
  static Dialogs d;
  return d;
}
}  // namespace
// Replaces the whole set: a dialog left unset in the new one is gone, not inherited from the old
// one.
void Install(Dialogs dialogs) { Slot() = std::move(dialogs); }
// Hands out a reference to the shared set, in which any entry may be empty; callers test an entry
// before calling it.
const Dialogs& Installed() { return Slot(); }
}  // namespace Lib_AppDialogs

// ================================================================= start-up

BOOL CDALVCApp::InitInstance() {
  // Sockets need no start-up on this platform; the seam lets the failure path run.
  if (g_socketStartup && !g_socketStartup()) {
    AfxMessageBox(IDS_SOCKETS_FAILED, MB_ICONERROR);
    return FALSE;
  }
  Lib_App::InstallControls();
  // Has to come before the first profile access, as it decides where the profile is kept; the
  // recent-file list is read on the next line.
  SetRegistryKey(L"Tavrix");
  LoadStdProfileSettings(5);
  // OnFileNew opens its documents through the first template in the list, so this one has to stay
  // in front if another is added.
  AddDocTemplate(CMultiDocTemplate::Make<CDALVCDoc, CChildFrame, CDALVCView>(IDR_DOCUMENT));

  auto frame = std::make_unique<CMainFrame>();
  // The frame is still owned by the local pointer here, so a failed load destroys it and
  // m_mainFrame stays empty.
  if (!frame->LoadFrame(IDR_MAINFRAME)) return FALSE;
  m_mainFrame = std::move(frame);
  SetMainWindow(m_mainFrame.get());

  EnableShellOpen();
  RegisterShellFileTypes(TRUE);
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);  // not acted on: a file named there is not opened

  // Taken before InitLanguage, which moves to the language folder and then returns to the
  // directory stored here.
  m_workingDirectory = Lib_App::GetCurrentDirectory();
  // Only a warning: the start goes on with an empty path.
  if (m_workingDirectory.IsEmpty()) AfxMessageBox(IDS_NO_WORKING_DIRECTORY, MB_SYSTEMMODAL | MB_ICONWARNING);

  // Comes after the frame exists, because the language is stored in the frame, and before
  // InitLanguage, which applies that stored language.
  LoadSettings();
  m_mainFrame->ActivateFrame(m_nCmdShow);
  m_mainFrame->UpdateWindow();
  InitLanguage();

  // "--open FILE" is how the desktop hands over a document; the desktop
  // entry started without a file gives "--open" alone, which counts as an
  // empty command line.
  const bool openOption = !m_args.empty() && m_args[0] == L"--open";
  // "--open FILE" opens FILE and ignores what follows; "--open" alone, or no arguments, brings up
  // the start dialog. Any other command line does neither and leaves the program without a
  // document.
  if (openOption && m_args.size() >= 2) {
    OpenDocumentFile(m_args[1]);
  } else if (m_args.empty() || (openOption && m_args.size() == 1)) {
    OnFileNew();
  }
  return TRUE;
}

int CDALVCApp::ExitInstance() {
  int code = 0;
  {
    // The settings and the recent-file list reach the profile in one write:
    // a rewrite per value kept the end of the program waiting for the disk.
    CProfileWriteBatch oneWrite;
    // SaveSettings opens a batch of its own inside this one. The inner braces end the outer batch
    // before the windows are taken down.
    SaveSettings();
    code = CWinApp::ExitInstance();
  }
  // The main window is unset before the frame is destroyed, so nothing that runs during its
  // destruction finds it through the application.
  SetMainWindow(nullptr);
  m_mainFrame.reset();
  // The windows are gone; documents still ending off the window's thread get
  // a short while to send their logouts.
  Lib_DocClose::WaitForClosers(Lib_DocClose::kExitWait);
  // The code was taken before the windows went and is returned unchanged, however the wait for the
  // closers ended.
  return code;
}

// ================================================================= settings

void CDALVCApp::LoadSettings() {
  CMainFrame* frame = GetMainFrame();
  // SaveSettings writes this mark, so 0 means nothing has been stored yet. Once it is set, each
  // value still has its own default in case its entry is missing.
  if (GetProfileInt(kOptions, L"saved", 0) != 0) {
    m_comParity = static_cast<int>(GetProfileInt(kCom, L"Parity", 1));
    m_comStopBits = static_cast<int>(GetProfileInt(kCom, L"Stop Bits", 1));
    m_comDataBits = static_cast<int>(GetProfileInt(kCom, L"Data Bits", 8));
    m_comSpeed = static_cast<int>(GetProfileInt(kCom, L"Speed", 9));
    m_comPort = static_cast<int>(GetProfileInt(kCom, L"ComPort", 1));
    m_linkAddress = static_cast<WORD>(GetProfileInt(kProtocol, L"Link Address", 1));
    m_pcAddress = static_cast<WORD>(GetProfileInt(kProtocol, L"PC Address", 254));
    m_frameType = static_cast<BYTE>(GetProfileInt(kProtocol, L"FrameType", 1));
    m_vsq = static_cast<BYTE>(GetProfileInt(kProtocol, L"VSQ", 128));
    m_cot = static_cast<BYTE>(GetProfileInt(kProtocol, L"CoT", 3));
    // The language lives in the main frame, not in the application; without a frame it is not
    // read.
    if (frame) frame->m_language = static_cast<int>(GetProfileInt(kNls, L"Language", 1));
    m_textFont.cbSize = GetProfileInt(kFont, L"Size", 60);
    // The profile holds signed numbers: this mask is stored as -402653169, and turning it back
    // into an unsigned value gives the same bits.
    m_textFont.dwMask = GetProfileInt(kFont, L"Mask", static_cast<int>(0xE800000F));
    m_textFont.dwEffects = GetProfileInt(kFont, L"Effects", 0);
    m_textFont.yHeight = static_cast<LONG>(GetProfileInt(kFont, L"Height", 200));
    m_textFont.yOffset = static_cast<LONG>(GetProfileInt(kFont, L"Offset", 0));
    m_textFont.crTextColor = GetProfileInt(kFont, L"TextColor", 0);
    m_textFont.bCharSet = static_cast<BYTE>(GetProfileInt(kFont, L"CharSet", 204));
    m_textFont.bPitchAndFamily = static_cast<BYTE>(GetProfileInt(kFont, L"Pitch and Family", 49));
    SetFaceName(m_textFont, GetProfileString(kFont, L"FaceName", L"Courier New"));
    return;
  }
  // First run: the defaults, stored at once (in one write of the profile).
  CProfileWriteBatch oneWrite;
  DefaultFont(m_textFont, 1);
  m_comParity = 1;
  m_comStopBits = 1;
  m_comDataBits = 8;
  m_comSpeed = 9;
  m_comPort = 1;
  m_pcAddress = 254;
  m_linkAddress = 1;
  m_vsq = 128;
  m_frameType = 1;
  m_cot = 3;
  if (frame) frame->m_language = 1;
  // Written here because SaveSettings does not store the language.
  WriteProfileInt(kNls, L"Language", 1);
  // Also sets the "saved" mark, so the next start reads the stored values instead of coming
  // through here.
  SaveSettings();
}

// Sections and entry names have to match those in LoadSettings letter for letter. A setting added
// here alone would be stored but never read back.
void CDALVCApp::SaveSettings() {
  CProfileWriteBatch oneWrite;
  WriteProfileInt(kOptions, L"saved", 1);
  WriteProfileInt(kCom, L"Parity", m_comParity);
  WriteProfileInt(kCom, L"Stop Bits", m_comStopBits);
  WriteProfileInt(kCom, L"Data Bits", m_comDataBits);
  WriteProfileInt(kCom, L"Speed", m_comSpeed);
  WriteProfileInt(kCom, L"ComPort", m_comPort);
  WriteProfileInt(kProtocol, L"Link Address", m_linkAddress);
  WriteProfileInt(kProtocol, L"PC Address", m_pcAddress);
  WriteProfileInt(kProtocol, L"FrameType", m_frameType);
  WriteProfileInt(kProtocol, L"VSQ", m_vsq);
  WriteProfileInt(kProtocol, L"CoT", m_cot);
  WriteProfileInt(kFont, L"Size", static_cast<int>(m_textFont.cbSize));
  WriteProfileInt(kFont, L"Mask", static_cast<int>(m_textFont.dwMask));
  WriteProfileInt(kFont, L"Effects", static_cast<int>(m_textFont.dwEffects));
  WriteProfileInt(kFont, L"Height", m_textFont.yHeight);
  WriteProfileInt(kFont, L"Offset", m_textFont.yOffset);
  WriteProfileInt(kFont, L"TextColor", static_cast<int>(m_textFont.crTextColor));
  WriteProfileInt(kFont, L"CharSet", m_textFont.bCharSet);
  WriteProfileInt(kFont, L"Pitch and Family", m_textFont.bPitchAndFamily);
  WriteProfileString(kFont, L"FaceName", CString(m_textFont.szFaceName));
}

// ================================================================= language

void CDALVCApp::InitLanguage() {
  CMainFrame* frame = GetMainFrame();
  const CString folder = Lib_AppStartup::LanguageFolder();
  // The language folder is the current directory while the language is applied and the files are
  // listed; the last line of this method goes back to the working directory.
  Lib_App::SetCurrentDirectory(folder);
  if (frame) {
    // Raised just around this call, so that code reached from ApplyLanguage can tell that the
    // program is still starting.
    frame->m_initialising = 1;
    frame->ApplyLanguage(frame->m_language);
    frame->m_initialising = 0;
  }
  // Emptied first, so that a second call does not list the files twice.
  m_languageFiles.RemoveAll();
  (void)IDS_LANGUAGE_PATTERN;  // the pattern of the language files is the resource layer's
  for (const std::string& name : Lib_Resource::FindLanguageFiles(folder.ToUtf8())) m_languageFiles.Add(CString(name));
  if (frame) {
    const CString prefix = CString::Loaded(IDS_LANGUAGE_PREFIX);
    for (const CString& name : m_languageFiles) {
      // Just the first two letters count, in lower case: "EN_menu" gives "en". The prefix from the
      // resources is not lowered, so it has to be two lower-case letters to match at all.
      CString head = name.Left(2);
      head.MakeLower();
      if (head == prefix) frame->m_englishAvailable = TRUE;
    }
    // Follows the loop because m_englishAvailable is settled only then.
    frame->PruneLanguageMenu();
  }
  Lib_App::SetCurrentDirectory(m_workingDirectory);
}

// ================================================================= start sequence

void CDALVCApp::CreateConnectionObjects(ConnectionContext& context, int kind) {
  using namespace Lib_Connections;
  // The old protocol object logs out of the old link and waits for it before
  // the new link takes its place.
  switch (kind) {
    case CONNECTION_USB:
      // The link is replaced before its parameters are set. Parameters of another kind stay in the
      // context, but ShowConnectionMode picks them by kind and does not read them.
      ReplaceConnection(context, std::shared_ptr<IConnection>(CreateUSBConnection()));
      context.usbParams = std::make_shared<T_USBConnectionParams>(9, 115200, 2, 8, 0, 0, 0, &m_usbPorts, FTDI_PID,
                                                                  FTDI_VID, ConnectProcedure());
      break;
    case CONNECTION_NET:
      ReplaceConnection(context, std::shared_ptr<IConnection>(CreateNETConnection()));
      context.netParams = std::make_shared<T_NETConnectionParams>(L"127.0.0.1", 48666, 2, 1, 0, ConnectProcedure());
      break;
    case CONNECTION_COM:
      ReplaceConnection(context, std::shared_ptr<IConnection>(CreateCOMConnection()));
      context.comParams =
          std::make_shared<T_COMConnectionParams>(1, 9600, 2, 8, 0, 0, 0, &m_comPorts, ConnectProcedure());
      break;
    // An unknown kind leaves the context as it was; a link it already holds is merely given its
    // watchers again.
    default:
      break;
  }
  // The watchers belong to the link object, so a newly made one reports neither idleness nor
  // closing until they are set here.
  if (context.connection) {
    WatchBusyLink(*context.connection);
    WatchLink(*context.connection);
  }
}

void CDALVCApp::RunConnectDialog() {
  const auto& dialogs = Lib_AppDialogs::Installed();
  // Both tests are made here, so OnFileNew can call this at its end whatever was chosen.
  if (m_connectionKind != 0 && dialogs.connectDialog) dialogs.connectDialog();
}

void CDALVCApp::OnFileNew() {
  if (!m_pMainWnd) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return;
  }
  // Both requests are read after the start dialog returns; clearing them first keeps one from an
  // earlier run from being acted on again.
  m_createConfigRequested = 0;
  m_openFileRequested = 0;
  const auto& dialogs = Lib_AppDialogs::Installed();
  // With no start dialog installed, nothing is opened.
  if (!dialogs.startDialog) return;
  const Lib_AppDialogs::StartChoice choice = dialogs.startDialog(true);
  if (choice.result == IDOK) {
    m_connectionKind = choice.mode;
    if (m_createConfigRequested) {
      // An empty name asks the template for a new document. The cast gives null if none was made
      // or it is of another class, and the configuration step is then skipped.
      auto* doc = dynamic_cast<CDALVCDoc*>(DocTemplates().front()->OpenDocumentFile(CString()));
      if (doc) {
        doc->m_connectionKind = m_connectionKind;
        ShowConnectionMode();
        doc->OnConfigureConverter();
      }
    } else if (m_openFileRequested) {
      OnFileOpen();
      ShowConnectionMode();
    }
  }
  // Read after the branch above, which on OK has already put the chosen mode into
  // m_connectionKind.
  const int kind = m_connectionKind;
  if (kind == CONNECTION_USB || kind == CONNECTION_NET || kind == CONNECTION_COM) {
    auto* doc = dynamic_cast<CDALVCDoc*>(DocTemplates().front()->OpenDocumentFile(CString()));
    m_connectionKind = choice.mode;
    ShowConnectionMode();
    if (doc) {
      // The link goes into this document's own context, so documents do not share a connection
      // object.
      CreateConnectionObjects(doc->m_context, m_connectionKind);
      doc->m_connectionKind = m_connectionKind;
    }
  }
  RunConnectDialog();
}

void CDALVCApp::OnAppAbout() {
  CAboutDlg about;
  about.DoModal();
}
