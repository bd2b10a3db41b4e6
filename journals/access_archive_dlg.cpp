#include "access_archive_dlg.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "journal_progress_rule.h"
#include "msgbox.h"

namespace {

constexpr int IDC_STOP = 1994;
constexpr int IDC_READ = 1995;
constexpr int IDC_PROGRESS = 1996;

constexpr UINT IDS_READ_STOPPED = 781;
constexpr UINT IDS_LINK_FAILURE = 1183;
constexpr UINT IDS_NOT_READ = 1231;
constexpr UINT IDS_READ = 1232;
constexpr UINT IDS_GIVEN_UP = 60714;

using Lib_Journals::Outcome;
using Lib_Ops::IDS_FRAME_ERROR;
using Lib_Ops::IDS_TIMEOUT;
using Lib_Ops::IDS_TXRX_ERROR;

Outcome ArchiveFailure(BYTE result) {
  switch (static_cast<Res>(result)) {
    case Res::RES_TXRX_ERROR: return Outcome{IDS_TXRX_ERROR, false, IDS_TXRX_ERROR};
    case Res::RES_FRAME_ERROR: return Outcome{IDS_FRAME_ERROR, false, IDS_FRAME_ERROR};
    case Res::RES_TIMEOUT: return Outcome{IDS_TIMEOUT, false, IDS_TIMEOUT};
    default: break;
  }
  if (const UINT status = Lib_Journals::DeviceStatusTextId(result))
    return Outcome{status, false, status, MB_ICONERROR, true};
  return Outcome{IDS_NOT_READ, false, IDS_LINK_FAILURE};
}

}  // namespace

CEventsAccLog::CEventsAccLog(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommand(IDC_READ, &CEventsAccLog::OnBnClickedRead);
  MapCommand(IDC_STOP, &CEventsAccLog::OnBnClickedStop);
}

CEventsAccLog::~CEventsAccLog() = default;

void CEventsAccLog::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

BOOL CEventsAccLog::OnInitDialog() {
  C_DLG::OnInitDialog();
  m_readState = READ_STATE_IDLE;
  m_timerId = SetTimer(TIMER_ACCESS_LOG_PROGRESS, PROGRESS_PERIOD_MS);
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  return TRUE;
}

void CEventsAccLog::EnableControls() {
  GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  GetDlgItem(IDC_READ)->EnableWindow(TRUE);
  GetDlgItem(IDOK)->EnableWindow(TRUE);
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  UpdateData(FALSE);
}

void CEventsAccLog::DisableControls() {
  GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_DISABLED);
  GetDlgItem(IDC_READ)->EnableWindow(FALSE);
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  GetDlgItem(IDC_STOP)->EnableWindow(TRUE);
  UpdateData(FALSE);
}

void CEventsAccLog::OnBnClickedRead() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  // The bar follows the archive from now on, also when nothing is sent.
  m_readState = READ_STATE_ARCHIVE;
  m_stopFlag.Clear();
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return;
  DisableControls();
  // Read into an archive of the read's own: the document's stays as it is
  // until the answer says entries came.
  auto read = std::make_shared<Lib_Ops::JournalScratch<AccessRecord>>(doc->m_accessReadTime);
  if (context->protocol && m_used.HandIn([&] {
        return context->protocol->ReadAccessArchive(read->Table(), read->Time(), &read->Progress(), m_stopFlag.Get(),
                                                    Lib_Ops::Holding(read, m_notifyCallback));
      })) {
    m_used.Note(context);
    m_archive = std::move(read);
    Lib_Ops::ShowBusyStatus();
    return;
  }
  AfxMessageBox(CString::Loaded(IDS_NOT_READ), MB_ICONERROR);
  EnableControls();
}

void CEventsAccLog::OnBnClickedStop() {
  m_stopFlag.Set();
  m_used.Interrupt();  // the read ends at once, at the exchange under way
}

void CEventsAccLog::OnTimer(UINT_PTR id) {
  CDALVCDoc* doc = GetActiveDoc();
  if (doc && m_readState == READ_STATE_ARCHIVE) {
    // A stop ends the following; the read's own answer gives the controls back.
    if (m_stopFlag.IsSet()) m_readState = READ_STATE_FINISHED;
    // The read under way, or what the archive's last read left.
    JournalProgress& progress = m_archive ? m_archive->Progress() : doc->m_accessProgress;
    Lib_Journals::ShowProgress(m_progress, progress, Lib_Journals::ARCHIVE_CAPACITY);
  }
  C_DLG::OnTimer(id);
}

LRESULT CEventsAccLog::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  Lib_Ops::UpdateConnectionStatus();
  if (static_cast<int>(wParam) != ANS_ACCESS_ARCHIVE) {
    Lib_Ops::ShowBusyStatus();
    return 0;
  }
  const BYTE result = Lib_Ops::ResultOf(lParam);
  m_readState = READ_STATE_FINISHED;
  const auto read = std::move(m_archive);
  const Lib_Ops::JournalYield yield = Lib_Ops::TakeOverWhatCame(
      read.get(), result, doc->m_pAccessArchive, ARCHIVE_BUFFER_SIZE, doc->m_accessProgress, doc->m_accessReadTime);
  if (result == ToByte(Res::RES_OK)) {
    Lib_Ops::SetStatusMessage(CString::Loaded(IDS_READ));
    m_progress.SetPos(100);
    if (CDALVCApp* app = Lib_Ops::App())
      doc->m_origin[ORIGIN_INDEX_ACCESS_ARCHIVE] =
          Lib_Ops::LocalOrigin(app->m_connectionKind, doc->m_origin[ORIGIN_INDEX_ACCESS_ARCHIVE]);
  } else if (result == ToByte(Res::RES_NO_ANSWER)) {
    // Stopped by the user: the entries received so far count as read.
    Lib_Journals::ShowOutcome(Outcome{IDS_READ_STOPPED, false, IDS_READ_STOPPED, MB_ICONINFORMATION, true});
  } else {
    // The archive the document holds stays, and stays shown as read.
    Lib_Journals::ShowRequestFailure(ArchiveFailure(result), result);
  }
  // Failed, or stopped before any entry came: nothing read, nothing changed.
  if (yield != Lib_Ops::JournalYield::Nothing) {
    doc->m_accessArchiveRead = TRUE;
    doc->BuildReport(REPORT_ACCESS_ARCHIVE);
    doc->SetModifiedFlag(TRUE);
  }
  EnableControls();
  Lib_Ops::ShowBusyStatus();
  return 0;
}

void CEventsAccLog::OnOK() {
  KillTimer(m_timerId);
  C_DLG::OnOK();
}

void CEventsAccLog::OnClose() {
  if (IsRequestPending()) return;
  KillTimer(m_timerId);
  C_DLG::OnClose();
}

void CEventsAccLog::OnDestroy() {
  C_DLG::OnDestroy();
  // A read still under way (no button leads here while one runs) is stopped
  // at once and keeps its stop flag; its answer, if later, is dropped, and
  // the message pane says that the read was given up.
  m_stopFlag.Set();
  const bool reading = m_archive != nullptr;
  if (reading) m_used.Interrupt();
  m_used.Leave(m_stopFlag.Shared());
  if (reading) Lib_Ops::RefreshPanesOnceGivenUpRequestsEnd(CString::Loaded(IDS_GIVEN_UP));
}
