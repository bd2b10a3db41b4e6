#include "ms61850_files.h"

#include "cfile.h"
#include "cp1251.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "filedialog.h"
#include "folder_chooser.h"
#include "msgbox.h"

namespace {

constexpr int IDC_WRITE = 2198, IDC_READ = 2197, IDC_CHOOSE_FILE = 2201, IDC_CHOOSE_FOLDER = 2282;
constexpr int IDC_FILE_PATH = 2202, IDC_FOLDER = 2203, IDC_PROGRESS = 2279, IDC_STOP = 2280;
constexpr int kButtons[] = {IDC_CHOOSE_FILE, IDC_CHOOSE_FOLDER, IDC_WRITE, IDC_READ, int(IDOK)};

constexpr UINT IDS_WRITTEN = 900, IDS_NOT_CHOSEN = 902, IDS_NO_FILE_CHOSEN = 903, IDS_STOPPED = 930;
constexpr UINT IDS_CHOOSE_FOLDER = 931, IDS_NAME_TOO_LONG = 1332, IDS_FILE_READ = 1333;
constexpr UINT IDS_FILE_UNREADABLE = 60300, IDS_FOLDER_UNWRITABLE = 60301, IDS_NAME_CHARACTERS = 60302;
constexpr UINT IDS_ALL_FILES = 60303, IDS_REPLACE_FILE = 60304, IDS_FILE_READ_TO = 60305;

// The open-file dialog's flags: read-only box hidden, overwrite prompt, new style.
constexpr DWORD kOpenFlags = 0x00000004 | 0x00000002 | 0x00080000;

// Texts of the transfers' failures by result byte; 0: no message.
UINT WriteFailureText(BYTE result) {
  switch (static_cast<ResCidWrite>(result)) {
    case ResCidWrite::RES_CIDW_REFUSED: return 899;
    case ResCidWrite::RES_CIDW_OFFSET_ERROR: return 1329;
    case ResCidWrite::RES_CIDW_CHECK_FAILED: return 1388;
    case ResCidWrite::RES_CIDW_SEQUENCE_ERROR: return 1389;
    default: return result == 7 ? Lib_Ops::IDS_TIMEOUT : 0;
  }
}

UINT ReadFailureText(BYTE result) {
  switch (static_cast<ResCidRead>(result)) {
    case ResCidRead::RES_CIDR_DEVICE_ERROR: return 899;
    case ResCidRead::RES_CIDR_NO_FILE: return 1331;
    case ResCidRead::RES_CIDR_CHUNK_ERRORS: return 1386;
    case ResCidRead::RES_CIDR_CHECK_FAILED: return 1387;
    case ResCidRead::RES_CIDR_SEQUENCE_ERROR: return 1389;
    default: return result == 6 ? Lib_Ops::IDS_TIMEOUT : 0;
  }
}

// Why the file read could not be saved as `name`, a step on it having failed
// with the system error `error`: as a failed save of it would say.
CFileException NotSaved(const CString& name, int error) {
  return error == Lib_Files::kStandInTaken ? CFileException::OfPlacing(name, error)
                                           : CFileException::OfNewFileFor(name, error);
}

// Whether the user lets the file read replace the file of its name, `path`
// ("Нет" by default).
bool MayReplaceFile(const CString& path) {
  const int slash = path.ReverseFind(L'/');
  CString question;
  question.FormatMessage(IDS_REPLACE_FILE, path.Mid(slash + 1), slash > 0 ? path.Left(slash) : CString(L"/"));
  return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace

CConfigMS61850::CConfigMS61850(CWnd* parent)
    : C_DLG(IDD, parent), m_filePath(CString::Loaded(IDS_NOT_CHOSEN)), m_folder(CFolderDialog::DefaultFolder()) {
  MapCommand(IDC_CHOOSE_FILE, &CConfigMS61850::OnBnClickedChooseFile);
  MapCommand(IDC_CHOOSE_FOLDER, &CConfigMS61850::OnBnClickedChooseFolder);
  MapCommand(IDC_WRITE, &CConfigMS61850::OnBnClickedWriteCid);
  MapCommand(IDC_READ, &CConfigMS61850::OnBnClickedReadCid);
  MapCommand(IDC_STOP, &CConfigMS61850::OnBnClickedStop);
}

void CConfigMS61850::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_FILE_PATH, m_filePath);
  DDX_Text(pDX, IDC_FOLDER, m_folder);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

BOOL CConfigMS61850::OnInitDialog() {
  C_DLG::OnInitDialog();
  m_percent = 0;
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  return TRUE;
}

void CConfigMS61850::DisableControls() {
  GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_DISABLED);
  for (int id : kButtons) GetDlgItem(id)->EnableWindow(FALSE);
  GetDlgItem(IDC_STOP)->EnableWindow(TRUE);
  UpdateData(FALSE);
}

void CConfigMS61850::EnableControls() {
  GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  for (int id : kButtons) GetDlgItem(id)->EnableWindow(TRUE);
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  UpdateData(FALSE);
}

void CConfigMS61850::OnBnClickedChooseFile() {
  CFileDialog dlg(TRUE, CString(), CString(), kOpenFlags, CString::Loaded(IDS_ALL_FILES), this);
  if (dlg.DoModal() == IDOK) {
    m_filePath = dlg.GetPathName();
    m_fileName = dlg.GetFileName();
    UpdateData(FALSE);
  }
}

void CConfigMS61850::OnBnClickedChooseFolder() {
  CFolderDialog dlg(m_folder.ToUtf8().c_str(), 0, this);
  dlg.m_browseInfo.lpszTitle = CString::Loaded(IDS_CHOOSE_FOLDER);
  // A folder no read can save its file in is refused, and the one before stays.
  if (dlg.DoModal() == IDOK && CFolderDialog::MaySaveInto(dlg.GetFolderPath())) m_folder = dlg.GetFolderPath();
  UpdateData(FALSE);
}

void CConfigMS61850::StartProgress() {
  m_progress.SetPos(0);
  m_stopFlag = 0;
  m_percent = 0;
}

// The progress timer runs from the queued transfer to its answer: the
// transfer clears the stop flag itself, so the flag cannot tell the timer
// that a stopped transfer has ended.
void CConfigMS61850::TransferQueued() {
  SetTimer(TIMER_CID_PROGRESS, kTickMs);
  Lib_Ops::ShowBusyStatus();
}

void CConfigMS61850::TransferEnded() {
  KillTimer(TIMER_CID_PROGRESS);
  m_progress.SetPos(m_percent);
}

void CConfigMS61850::OnBnClickedWriteCid() {
  StartProgress();
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return;
  if (m_filePath == CString::Loaded(IDS_NOT_CHOSEN)) {
    AfxMessageBox(CString::Loaded(IDS_NO_FILE_CHOSEN), MB_ICONERROR);
    return;
  }
  if (m_fileName.GetLength() > kMaxFileNameLength) {
    AfxMessageBox(CString::Loaded(IDS_NAME_TOO_LONG), MB_ICONERROR);
    return;
  }
  // The device stores the name in Windows-1251.
  if (!Lib_Text::CanEncodeCp1251(m_fileName)) {
    AfxMessageBox(CString::Loaded(IDS_NAME_CHARACTERS), MB_ICONERROR);
    return;
  }
  // A folder, pipe, device or socket is no file to send; nothing is sent.
  CFileException refusal;
  if (!CFile::CheckKind(m_filePath, &refusal)) {
    ShowError(refusal.GetErrorText());
    return;
  }
  DisableControls();
  if (m_own.HandIn([&] {
        return context->protocol->WriteCidFile({m_filePath, m_fileName}, &m_percent, &m_stopFlag,
                                               Lib_Ops::Holding(m_transfer, m_notifyCallback));
      })) {
    TransferQueued();
  } else {
    AfxMessageBox(CString::Loaded(Lib_Ops::IDS_ERROR), MB_ICONERROR);
    EnableControls();
  }
}

void CConfigMS61850::OnBnClickedReadCid() {
  if (!Lib_Ops::RequireActiveDoc()) return;
  StartProgress();
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return;
  DisableControls();
  // The device's own file name replaces the one handed over.
  if (m_own.HandIn([&] {
        return context->protocol->ReadCidFile({m_folder, m_fileName, &m_transfer->refused, &m_transfer->kept,
                                               &m_transfer->folderFault, &m_transfer->nameError,
                                               &m_transfer->fileError},
                                              &m_percent, &m_stopFlag, Lib_Ops::Holding(m_transfer, m_notifyCallback));
      })) {
    TransferQueued();
  } else {
    AfxMessageBox(CString::Loaded(Lib_Ops::IDS_ERROR), MB_ICONERROR);
    EnableControls();
  }
}

void CConfigMS61850::OnBnClickedStop() {
  m_stopFlag = 1;
  // The transfer ends at once, also while the device keeps a step waiting.
  m_own.GiveUp();
}

void CConfigMS61850::OnTimer(UINT_PTR) { m_progress.SetPos(m_percent); }

void CConfigMS61850::ShowError(const CString& text) {
  Lib_Ops::SetStatusMessage(text);
  AfxMessageBox(text, MB_ICONERROR);
}

LRESULT CConfigMS61850::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  TransferEnded();
  // What a read left comes with its answer; unless this answer puts it in
  // place, it goes with it.
  std::unique_ptr<CidStandIn> file = m_transfer->kept.Take();
  if (!Lib_Ops::RequireActiveDoc()) return 0;
  Lib_Ops::UpdateConnectionStatus();
  const BYTE result = Lib_Ops::ResultOf(lParam);
  switch (static_cast<int>(wParam)) {
    case ANS_FILE_WRITE:
      OnWritten(result);
      break;
    case ANS_FILE_READ:
      OnRead(result, std::move(file));
      break;
    case ANS_LINK_ERROR:
      EnableControls();
      Lib_Ops::ShowLinkLost(result);
      break;
    default:
      break;
  }
  Lib_Ops::ShowBusyStatus();
  EnableControls();
  return 0;
}

void CConfigMS61850::OnWritten(BYTE result) {
  if (result == ToByte(ResCidWrite::RES_OK)) {
    AfxMessageBox(CString::Loaded(IDS_WRITTEN), MB_ICONINFORMATION);
  } else if (result == ToByte(ResCidWrite::RES_CIDW_STOPPED)) {
    const CString text = CString::Loaded(IDS_STOPPED);
    Lib_Ops::SetStatusMessage(text);
    AfxMessageBox(text, MB_ICONINFORMATION);
  } else if (result == ToByte(ResCidWrite::RES_CIDW_FILE_ERROR)) {
    CString text;
    text.FormatMessage(IDS_FILE_UNREADABLE, m_filePath);
    ShowError(text);
  } else if (const UINT text = WriteFailureText(result)) {
    ShowError(CString::Loaded(text));
  }
}

void CConfigMS61850::OnRead(BYTE result, std::unique_ptr<CidStandIn> file) {
  if (result == ToByte(ResCidRead::RES_OK)) {
    if (!file) {
      AfxMessageBox(CString::Loaded(IDS_FILE_READ), MB_ICONINFORMATION);
      return;
    }
    // Beside a file of its name: that file is replaced only after "Да";
    // "Нет" keeps it, and the file read goes.
    if (!file->InPlace()) {
      if (!MayReplaceFile(file->Shown())) return;
      if (!file->Commit()) {
        if (file->Failure() == Lib_Files::kStandInTaken)
          ShowError(CFileException::OfPlacing(file->Shown(), file->Failure()).GetErrorText());
        else
          ShowNotSaved(file->Shown(), Lib_Files::FolderFault::none, 0, file->Failure());
        return;
      }
    }
    CString text;
    text.FormatMessage(IDS_FILE_READ_TO, file->Shown());
    AfxMessageBox(text, MB_ICONINFORMATION);
  } else if (result == ToByte(ResCidRead::RES_CIDR_STOPPED)) {
    const CString text = CString::Loaded(IDS_STOPPED);
    Lib_Ops::SetStatusMessage(text);
    AfxMessageBox(text, MB_ICONINFORMATION);
  } else if (result == ToByte(ResCidRead::RES_CIDR_FILE_ERROR)) {
    ShowNotSaved(m_transfer->refused, m_transfer->folderFault, m_transfer->nameError, m_transfer->fileError);
  } else if (result == ToByte(Res::RES_ERR_0103)) {
    const CString text = CString::Loaded(1043);
    AfxMessageBox(text, MB_ICONERROR);
    Lib_Ops::SetStatusMessage(text);
    Lib_Ops::ShowDisconnectedPanes();
  } else if (const UINT text = ReadFailureText(result)) {
    ShowError(CString::Loaded(text));
  }
}

// What stands at the file's name is named with what it is, as a write names
// a file it cannot send; a folder that was to blame, with why; a name too
// long, as such; a step on the file that failed, with why after the folder,
// in the words of a failed save.
void CConfigMS61850::ShowNotSaved(const CString& name, Lib_Files::FolderFault fault, int nameError, int fileError) {
  CFileException refusal;
  CString text;
  if (!name.IsEmpty() && !CFile::CheckKind(name, &refusal)) {
    text = refusal.GetErrorText();
  } else if (!name.IsEmpty() && fault != Lib_Files::FolderFault::none) {
    text = CFileException::OfFolderFault(name, fault).GetErrorText();
  } else if (!name.IsEmpty() && nameError != 0) {
    text = CFileException(CFileException::OsErrorToCause(nameError), nameError, name).GetErrorText();
  } else {
    text.FormatMessage(IDS_FOLDER_UNWRITABLE, m_folder);
    if (!name.IsEmpty() && fileError != 0) text += L": " + NotSaved(name, fileError).GetErrorTextAbout(name) + L".";
  }
  ShowError(text);
}

void CConfigMS61850::OnDestroy() {
  // A transfer still running holds what it writes: nothing here waits. A
  // read's file left beside one of its name no one is asked about any more.
  m_transfer->kept.Close();
  KillTimer(TIMER_CID_PROGRESS);
  C_DLG::OnDestroy();
}
