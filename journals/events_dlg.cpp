#include "events_dlg.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "dialog_hooks.h"
#include "journal_progress_rule.h"
#include "msgbox.h"

#include <array>
#include <cstring>

namespace {

constexpr int IDC_READ_COUNTERS = 1021;
constexpr int IDC_RESET_COUNTERS = 1022;
constexpr int IDC_LOOP_TEST = 1017;
constexpr int IDC_IEC61850_MODES = 2286;
constexpr int IDC_READ_OPERATIONAL = 1018;
constexpr int IDC_READ_COMMAND = 1023;
constexpr int IDC_READ_TECHNOLOGICAL = 1024;
constexpr int IDC_STOP = 1642;
constexpr int IDC_PROGRESS = 1019;

constexpr UINT IDS_COUNTERS_RESET = 535;
constexpr UINT IDS_COUNTERS_NOT_RESET = 536;
constexpr UINT IDS_COUNTERS_NOT_READ = 538;
constexpr UINT IDS_COUNTERS_READ = 540;
constexpr UINT IDS_READ_STOPPED = 781;
constexpr UINT IDS_COUNTERS_STOPPED = 60700;
constexpr UINT IDS_COUNTERS_GIVEN_UP = 60713;
constexpr UINT IDS_LINK_FAILURE = 1183;
constexpr UINT IDS_ERR_0104 = 1044;

using Lib_Journals::Outcome;
using Lib_Ops::IDS_FRAME_ERROR;
using Lib_Ops::IDS_TIMEOUT;
using Lib_Ops::IDS_TXRX_ERROR;

// How the failures of each journal read show, by result; columns
// operational, command, technological. A time-out or a damaged reply has
// closed the link: the message pane says what the box says, as after a close.
Outcome JournalFailure(int column, BYTE result) {
  const UINT own[] = {1169, 1172, 1173};
  const bool reset = column != 0;  // the command and technological reads blank the panes
  const UINT status = Lib_Journals::DeviceStatusTextId(result);
  switch (static_cast<Res>(result)) {
    case Res::RES_TXRX_ERROR:
      return column == 0 ? Outcome{IDS_TXRX_ERROR, false, IDS_TXRX_ERROR} : Outcome{own[column], column == 1, IDS_TXRX_ERROR};
    case Res::RES_FRAME_ERROR: return Outcome{IDS_FRAME_ERROR, reset, IDS_FRAME_ERROR};
    case Res::RES_TIMEOUT: return Outcome{IDS_TIMEOUT, reset, IDS_TIMEOUT};
    case Res::RES_ERR_0104:
      if (column == 0) return Outcome{IDS_ERR_0104, true, IDS_ERR_0104, MB_ICONERROR, true};
      return Outcome{column == 1 ? IDS_ERR_0104 : own[column], true, IDS_ERR_0104};
    case Res::RES_ERR_0302:
    case Res::RES_ERR_0303:
    case Res::RES_ERR_0304:
    case Res::RES_ERR_0305:
      if (column == 0) return Outcome{status, true, status, MB_ICONERROR, true};
      return Outcome{own[column], true, status};
    default: return Outcome{own[column], reset, IDS_LINK_FAILURE};
  }
}

// Failures of the counters reset and read, by result; a time-out and a
// damaged reply as for the journals, the panes blanked.
Outcome CounterFailure(bool reset, BYTE result) {
  const UINT own = reset ? IDS_COUNTERS_NOT_RESET : IDS_COUNTERS_NOT_READ;
  switch (static_cast<Res>(result)) {
    case Res::RES_TXRX_ERROR: return Outcome{IDS_TXRX_ERROR, false, IDS_TXRX_ERROR};
    case Res::RES_FRAME_ERROR: return Outcome{IDS_FRAME_ERROR, true, IDS_FRAME_ERROR};
    case Res::RES_TIMEOUT: return Outcome{IDS_TIMEOUT, true, IDS_TIMEOUT};
    case Res::RES_ERR_0104:
    case Res::RES_ERR_0302:
    case Res::RES_ERR_0303:
    case Res::RES_ERR_0304:
    case Res::RES_ERR_0305: {
      const UINT status = Lib_Journals::DeviceStatusTextId(result);
      return Outcome{status, true, status, MB_ICONERROR, true};
    }
    default:
      // A refused reset ("not OK" included) is told as information; a failed read blanks the panes.
      return reset ? Outcome{own, false, own, MB_ICONINFORMATION} : Outcome{own, true, own, MB_ICONERROR, true};
  }
}

}  // namespace

// One journal: its button, read state, request and where it lands.
struct CEvents::Journal {
  int column;  // in the failure table
  int button;
  int readState;
  int answerCode;
  int (T_Protocol_DALVConv::*read)(EventRecord*, ReadTime*, JournalProgress*, std::atomic<int>*, AnswerFn);
  EventRecord* CDALVCDoc::*table;
  ReadTime CDALVCDoc::*readTime;
  JournalProgress CDALVCDoc::*progress;
  BOOL CDALVCDoc::*readFlag;
  int originIndex;
  int reportKind;
  UINT successText;
  UINT failureText;
  UINT givenUpText;  // the dialog left before the read's answer came
};

namespace {

const CEvents::Journal kJournals[] = {
    {0, IDC_READ_OPERATIONAL, CEvents::READ_STATE_OPERATIONAL, ANS_EVENTS_OPERATIONAL,
     &T_Protocol_DALVConv::ReadOperationalEvents, &CDALVCDoc::m_pOperationalJournal, &CDALVCDoc::m_operationalReadTime,
     &CDALVCDoc::m_operationalProgress, &CDALVCDoc::m_operationalEventsRead, ORIGIN_INDEX_OPERATIONAL,
     REPORT_OPERATIONAL_EVENTS, 1168, 1169, 60710},
    {1, IDC_READ_COMMAND, CEvents::READ_STATE_COMMAND, ANS_EVENTS_COMMAND, &T_Protocol_DALVConv::ReadCommandEvents,
     &CDALVCDoc::m_pCommandJournal, &CDALVCDoc::m_commandReadTime, &CDALVCDoc::m_commandProgress,
     &CDALVCDoc::m_commandEventsRead, ORIGIN_INDEX_COMMAND, REPORT_COMMAND_EVENTS, 1170, 1172, 60711},
    {2, IDC_READ_TECHNOLOGICAL, CEvents::READ_STATE_TECHNOLOGICAL, ANS_EVENTS_TECHNOLOGICAL,
     &T_Protocol_DALVConv::ReadTechnologicalEvents, &CDALVCDoc::m_pTechnologicalJournal,
     &CDALVCDoc::m_technologicalReadTime, &CDALVCDoc::m_technologicalProgress, &CDALVCDoc::m_technologicalEventsRead,
     ORIGIN_INDEX_TECHNOLOGICAL, REPORT_TECHNOLOGICAL_EVENTS, 1171, 1173, 60712},
};

}  // namespace

struct CEvents::CounterPages {
  std::array<BYTE, COMMAND_COUNTERS_SIZE> counters{};
  std::array<BYTE, COUNTER_PAGE3_SIZE> page3{};
};

const CEvents::Journal* CEvents::JournalByState(int readState) {
  for (const Journal& j : kJournals)
    if (j.readState == readState) return &j;
  return nullptr;
}

const CEvents::Journal* CEvents::JournalByAnswer(int answerCode) {
  for (const Journal& j : kJournals)
    if (j.answerCode == answerCode) return &j;
  return nullptr;
}

CEvents::CEvents(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommand(IDC_READ_COUNTERS, &CEvents::OnBnClickedReadCounters);
  MapCommand(IDC_RESET_COUNTERS, &CEvents::OnBnClickedResetCounters);
  MapCommand(IDC_READ_OPERATIONAL, &CEvents::OnBnClickedReadOperationalEvents);
  MapCommand(IDC_READ_COMMAND, &CEvents::OnBnClickedReadCommandEvents);
  MapCommand(IDC_READ_TECHNOLOGICAL, &CEvents::OnBnClickedReadTechEvents);
  MapCommand(IDC_STOP, &CEvents::OnBnClickedStop);
  MapCommand(IDC_LOOP_TEST, &CEvents::OnBnClickedLoopTest);
  MapCommand(IDC_IEC61850_MODES, &CEvents::OnBnClickedIec61850Modes);
}

CEvents::~CEvents() = default;

void CEvents::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

// "Режимы МЭК 61850" opens the modes dialog, when the program has one.
bool CEvents::Modes61850Available() const { return static_cast<bool>(Lib_AppDialogs::Installed().modes61850); }

bool CEvents::LinkClosed() {
  const ConnectionContext* context = Lib_Ops::CurrentContext();
  return context && context->connection && !context->connection->IsConnected();
}

void CEvents::ApplyRoleRule(const CDALVCDoc& doc) {
  CWnd* loopTest = GetDlgItem(IDC_LOOP_TEST);
  if (doc.m_accessLevel == ROLE_READER) {
    loopTest->EnableWindow(FALSE);
    loopTest->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_RESET_COUNTERS)->EnableWindow(FALSE);
  } else {
    loopTest->ShowWindow(SW_SHOWNORMAL);
    loopTest->EnableWindow(doc.m_statusRead ? TRUE : FALSE);
    // Nothing can change the device over a closed link; the reads stay and
    // say why it closed.
    GetDlgItem(IDC_RESET_COUNTERS)->EnableWindow(LinkClosed() ? FALSE : TRUE);
  }
  GetDlgItem(IDC_IEC61850_MODES)->EnableWindow(doc.m_statusRead && Modes61850Available());
}

BOOL CEvents::OnInitDialog() {
  C_DLG::OnInitDialog();
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return FALSE;
  m_readState = READ_STATE_IDLE;
  m_stopFlag.Clear();
  m_timerId = SetTimer(TIMER_EVENTS_PROGRESS, PROGRESS_PERIOD_MS);
  ApplyRoleRule(*doc);
  GetDlgItem(IDC_READ_COUNTERS)->EnableWindow(TRUE);
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  const ConnectionContext* context = Lib_Ops::CurrentContext();
  const bool connected = context && context->connection && context->connection->IsConnected();
  GetDlgItem(IDC_READ_OPERATIONAL)->EnableWindow(connected ? TRUE : FALSE);
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  return TRUE;
}

void CEvents::UpdateControls() {
  // The link closed while the dialog is open: the reset goes with it.
  if (GetSafeHwnd() && LinkClosed()) GetDlgItem(IDC_RESET_COUNTERS)->EnableWindow(FALSE);
}

void CEvents::DisableControls() {
  // The Close item stays: Esc and the close box stop a read (OnCancel).
  for (int id : {IDC_READ_COUNTERS, IDC_RESET_COUNTERS, IDC_LOOP_TEST, IDC_IEC61850_MODES, IDC_READ_OPERATIONAL,
                 IDC_READ_COMMAND, IDC_READ_TECHNOLOGICAL, int(IDOK)})
    GetDlgItem(id)->EnableWindow(FALSE);
  GetDlgItem(IDC_STOP)->EnableWindow(TRUE);
  UpdateData(FALSE);
}

void CEvents::EnableControls() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  ApplyRoleRule(*doc);
  for (int id : {IDC_READ_COUNTERS, IDC_READ_OPERATIONAL, IDC_READ_COMMAND, IDC_READ_TECHNOLOGICAL, int(IDOK)})
    GetDlgItem(id)->EnableWindow(TRUE);
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  UpdateData(FALSE);
}

// ---------------------------------------------------------------- requests

void CEvents::ReadJournal(const Journal& journal) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  // The bar follows this journal from now on, also when nothing is sent.
  m_readState = journal.readState;
  m_stopFlag.Clear();
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return;
  DisableControls();
  // Read into a journal of the read's own: the document's stays as it is
  // until the answer says records came.
  auto read = std::make_shared<JournalScratch>(doc->*journal.readTime);
  const int queued = context->protocol ? m_used.HandIn([&] {
    return (context->protocol.get()->*journal.read)(read->Table(), read->Time(), &read->Progress(), m_stopFlag.Get(),
                                                    Lib_Ops::Holding(read, m_notifyCallback));
  })
                                               : 0;
  if (queued) {
    m_used.Note(context);
    m_journal = std::move(read);
    m_givenUpText = journal.givenUpText;
    Lib_Ops::ShowBusyStatus();
    return;
  }
  AfxMessageBox(CString::Loaded(journal.failureText), MB_ICONERROR);
  EnableControls();
}

void CEvents::OnBnClickedReadOperationalEvents() { ReadJournal(kJournals[0]); }
void CEvents::OnBnClickedReadCommandEvents() { ReadJournal(kJournals[1]); }
void CEvents::OnBnClickedReadTechEvents() { ReadJournal(kJournals[2]); }

ConnectionContext* CEvents::BeginCounterRequest(CDALVCDoc*& doc) {
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return nullptr;
  DisableControls();
  return context;
}

void CEvents::OnBnClickedReadCounters() {
  CDALVCDoc* doc = nullptr;
  m_stopFlag.Clear();
  ConnectionContext* context = BeginCounterRequest(doc);
  if (!context) return;
  // Read into pages of the read's own: a read that fails or is stopped
  // leaves the counters shown as they were.
  auto pages = std::make_shared<CounterPages>();
  if (context->protocol && m_used.HandIn([&] {
        return context->protocol->ReadCommandCounters(pages->counters.data(), pages->page3.data(),
                                                      Lib_Ops::Holding(pages, m_notifyCallback));
      })) {
    m_used.Note(context);
    m_counters = std::move(pages);
    m_countersReading = true;
    m_givenUpText = IDS_COUNTERS_GIVEN_UP;
    Lib_Ops::ShowBusyStatus();
    return;
  }
  AfxMessageBox(CString::Loaded(IDS_COUNTERS_NOT_READ), MB_ICONERROR);
  EnableControls();
}

void CEvents::OnBnClickedResetCounters() {
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = BeginCounterRequest(doc);
  if (!context) return;
  // A change on the device: Stop leaves it alone; leaving the dialog asks
  // first, and then tells its outcome in the message pane.
  if (context->protocol && m_reset.Write([&](Lib_Ops::PendingRequests::Notify cb) {
        return context->protocol->ResetCommandCounters(std::move(cb));
      }, m_notifyCallback, Lib_Ops::OutcomeById(ANS_COUNTERS_RESET, IDS_COUNTERS_RESET, IDS_COUNTERS_NOT_RESET))) {
    Lib_Ops::ShowBusyStatus();
    return;
  }
  AfxMessageBox(CString::Loaded(IDS_COUNTERS_NOT_RESET), MB_ICONERROR);
  EnableControls();
}

void CEvents::OnBnClickedStop() { StopReading(); }

void CEvents::StopReading() {
  m_stopFlag.Set();
  // The read ends at once, at the exchange under way; a counters reset is
  // left alone.
  m_used.Interrupt();
}

void CEvents::OnBnClickedLoopTest() {
  if (CDALVCDoc* doc = Lib_Ops::RequireActiveDoc()) doc->ShowLoopTestDialog();
}

void CEvents::OnBnClickedIec61850Modes() {
  if (CDALVCDoc* doc = Lib_Ops::RequireActiveDoc()) doc->ShowModes61850Dialog();
}

// ---------------------------------------------------------------- progress

void CEvents::OnTimer(UINT_PTR id) {
  CDALVCDoc* doc = GetActiveDoc();
  if (doc) {
    if (const Journal* journal = JournalByState(m_readState)) {
      // A stop ends the following; the read's own answer gives the controls back.
      if (m_stopFlag.IsSet()) m_readState = READ_STATE_FINISHED;
      // The read under way, or what the journal's last read left.
      JournalProgress& progress = m_journal ? m_journal->Progress() : doc->*journal->progress;
      Lib_Journals::ShowProgress(m_progress, progress, Lib_Journals::JOURNAL_CAPACITY);
    }
  }
  C_DLG::OnTimer(id);
}

// ---------------------------------------------------------------- answers

LRESULT CEvents::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  Lib_Ops::UpdateConnectionStatus();
  const int code = static_cast<int>(wParam);
  const Journal* journal = JournalByAnswer(code);
  if (!journal && code != ANS_COUNTERS_READ && code != ANS_COUNTERS_RESET) {
    Lib_Ops::ShowBusyStatus();
    return 0;
  }
  const BYTE result = Lib_Ops::ResultOf(lParam);
  m_readState = READ_STATE_FINISHED;
  if (journal) {
    OnJournalAnswer(*doc, *journal, result);
  } else if (code == ANS_COUNTERS_READ) {
    m_countersReading = false;
    OnCountersRead(*doc, result);
  } else {
    OnCountersReset(result);
  }
  EnableControls();
  Lib_Ops::ShowBusyStatus();
  // Esc or the close box stopped the read: the dialog ends now that it answered.
  if (m_leaving && !m_journal && !m_countersReading) C_DLG::OnCancel();
  return 0;
}

void CEvents::OnJournalAnswer(CDALVCDoc& doc, const Journal& journal, BYTE result) {
  const std::shared_ptr<JournalScratch> read = std::move(m_journal);
  const Lib_Ops::JournalYield yield = Lib_Ops::TakeOverWhatCame(read.get(), result, doc.*journal.table,
                                                                JOURNAL_BUFFER_SIZE, doc.*journal.progress,
                                                                doc.*journal.readTime);
  if (result == ToByte(Res::RES_OK)) {
    m_progress.SetPos(100);
    Lib_Ops::SetStatusMessage(CString::Loaded(journal.successText));
    if (CDALVCApp* app = Lib_Ops::App())
      doc.m_origin[journal.originIndex] = Lib_Ops::LocalOrigin(app->m_connectionKind, doc.m_origin[journal.originIndex]);
  } else if (result == ToByte(Res::RES_NO_ANSWER)) {
    // Stopped by the user: the records received so far count as read; the
    // origin and the bar stay as they were. Leaving, the pane says it, also
    // once the dialog has closed.
    if (m_leaving)
      Lib_Ops::TellReadGivenUp(CString::Loaded(IDS_READ_STOPPED));
    else
      Lib_Journals::ShowOutcome(Outcome{IDS_READ_STOPPED, false, IDS_READ_STOPPED, MB_ICONINFORMATION, true});
  } else {
    // The journal the document holds stays, and stays shown as read.
    Lib_Journals::ShowRequestFailure(JournalFailure(journal.column, result), result);
    return;
  }
  // Stopped before any record came: nothing read, nothing changed.
  if (yield == Lib_Ops::JournalYield::Nothing) return;
  doc.*journal.readFlag = TRUE;
  doc.BuildReport(journal.reportKind);
  doc.SetModifiedFlag(TRUE);
}

void CEvents::OnCountersRead(CDALVCDoc& doc, BYTE result) {
  const std::shared_ptr<CounterPages> pages = std::move(m_counters);
  if (result != ToByte(Res::RES_OK) && m_stopFlag.IsSet()) {
    // Stopped: the link stays, the counters shown stay as they were.
    // Leaving, the pane says it, also once the dialog has closed.
    if (m_leaving)
      Lib_Ops::TellReadGivenUp(CString::Loaded(IDS_COUNTERS_STOPPED));
    else
      Lib_Journals::ShowOutcome(Outcome{IDS_COUNTERS_STOPPED, false, IDS_COUNTERS_STOPPED, MB_ICONINFORMATION, true});
    return;
  }
  if (result != ToByte(Res::RES_OK) || !pages) {
    Lib_Journals::ShowRequestFailure(CounterFailure(false, result), result);
    return;
  }
  std::memcpy(doc.m_commandCounters, pages->counters.data(), pages->counters.size());
  std::memcpy(doc.m_counterPage3, pages->page3.data(), pages->page3.size());
  Lib_Ops::SetStatusMessage(CString::Loaded(IDS_COUNTERS_READ));
  doc.m_countersRead = TRUE;
  if (CDALVCApp* app = Lib_Ops::App())
    doc.m_origin[ORIGIN_INDEX_COUNTERS] = Lib_Ops::LocalOrigin(app->m_connectionKind, doc.m_origin[ORIGIN_INDEX_COUNTERS]);
  doc.BuildReport(REPORT_COUNTERS);
  doc.SetModifiedFlag(TRUE);
}

void CEvents::OnCountersReset(BYTE result) {
  if (result == ToByte(Res::RES_OK)) {
    EnableControls();
    Lib_Journals::ShowOutcome(Outcome{IDS_COUNTERS_RESET, false, IDS_COUNTERS_RESET, MB_ICONINFORMATION});
    return;
  }
  Lib_Journals::ShowRequestFailure(CounterFailure(true, result), result);
}

// ---------------------------------------------------------------- closing

void CEvents::OnCancel() {
  // A reset may already have reached the device: asked first.
  if (!m_reset.Leave()) return;
  if ((m_journal || m_countersReading) && !m_leaving) {
    // The read ends at once; its answer then ends the dialog, so that what
    // it read reaches the document. Pressed again, the dialog ends at once.
    m_leaving = true;
    StopReading();
    return;
  }
  KillTimer(m_timerId);
  C_DLG::OnCancel();
}

void CEvents::OnDestroy() {
  C_DLG::OnDestroy();
  m_reset.Abandon();
  // A read still under way is stopped at once and keeps its stop flag; its
  // answer, if later, is dropped, and the message pane says which read was
  // given up.
  const bool reading = m_journal || m_countersReading;
  m_stopFlag.Set();
  m_used.Interrupt();
  m_used.Leave(m_stopFlag.Shared());
  if (reading) Lib_Ops::RefreshPanesOnceGivenUpRequestsEnd(CString::Loaded(m_givenUpText));
}
