#include "remote_ops.h"

#include "config_blocks.h"
#include "dalvc_app.h"
#include "device_request.h"
#include "msgbox.h"

#include <cstring>

namespace {

constexpr int IDC_DIRECTION_FIRST = 1944;  // 1944..1949 working, 1950..1955 reserve
constexpr int IDC_RESERVE_FIRST = 1950;
constexpr int kDirections = 12;
constexpr int kGroups = 6;  // TPE1 1-8, 9-16, 17-24, TPE2 1-8, 9-16, 17-24
constexpr int IDC_READ_CONFIG = 1958, IDC_READ_STATUS = 1957, IDC_READ_OPERATIONAL = 1956,
              IDC_READ_COMMAND = 1966, IDC_READ_TECHNOLOGICAL = 1967, IDC_STOP = 1962;
constexpr int IDC_CONFIG_RESULT = 1959, IDC_STATUS_RESULT = 1960, IDC_OPERATIONAL_RESULT = 1961,
              IDC_COMMAND_RESULT = 1968, IDC_TECHNOLOGICAL_RESULT = 1969, IDC_PROGRESS = 1963;
constexpr int kReadButtons[] = {IDC_READ_CONFIG, IDC_READ_STATUS, IDC_READ_OPERATIONAL, IDC_READ_COMMAND,
                                IDC_READ_TECHNOLOGICAL};

// Status page 0: directions whose remote commands the device has switched off.
constexpr std::size_t kDisabledWorking = 100, kDisabledReserve = 101;

constexpr UINT IDS_CONFIG_TITLE = 135, IDS_STATUS_READ = 496;
constexpr UINT IDS_CONFIG_NOT_READ = 1175, IDS_STATUS_NOT_READ = 1176;
constexpr UINT IDS_READ_STOPPED = 781, IDS_STOPPED = 1174;

BYTE RemoteOrigin(BYTE current) {
  CDALVCApp* app = Lib_Ops::App();
  switch (app ? app->m_connectionKind : CONNECTION_NONE) {
    case CONNECTION_USB: return ORIGIN_REMOTE_USB;
    case CONNECTION_NET: return ORIGIN_REMOTE_NET;
    case CONNECTION_COM: return ORIGIN_REMOTE_COM;
    default: return current;
  }
}

}  // namespace

std::array<bool, 12> RemoteDirectionsUsable(const BYTE* channelBlock, const BYTE* ioBlock, const BYTE* statusPage0) {
  std::array<bool, 12> usable{};
  if (!channelBlock || !ioBlock || !statusPage0) return usable;
  const ChannelConfig channel(channelBlock);
  const IoConfig io(ioBlock);
  const BYTE carried = static_cast<BYTE>(io.Li1Groups() | io.Li2Groups());
  for (int g = 0; g < kGroups; ++g) {
    const BYTE bit = static_cast<BYTE>(1u << g);
    usable[static_cast<std::size_t>(g)] = (carried & bit) && !(statusPage0[kDisabledWorking] & bit);
    // TPE1* and TPE2* of one command group share its 1+1 mode.
    usable[static_cast<std::size_t>(kGroups + g)] =
        channel.ReserveMode(g % GROUP_COUNT) != RESERVE_NONE && !(statusPage0[kDisabledReserve] & bit);
  }
  return usable;
}

// One of the three journals: its button, its entry point and where its
// answer goes.
struct CRemoteOps::Journal {
  int button;
  int state;
  int answerCode;
  int (T_Protocol_DALVConv::*read)(EventRecord*, ReadTime*, JournalProgress*, std::atomic<int>*, const BYTE*,
                                   AnswerFn);
  EventRecord* CDALVCDoc::*table;
  ReadTime CDALVCApp::*readTime;
  JournalProgress CDALVCDoc::*progress;
  BOOL CDALVCDoc::*readFlag;
  int originIndex;
  int reportKind;
  UINT successText;
  UINT refusalText;
  UINT refusalIcon;
  bool failureToPane;  // a failed read also writes "Ошибка" to the message pane
  CString CRemoteOps::*result;
};

namespace {

const CRemoteOps::Journal kJournals[] = {
    {IDC_READ_OPERATIONAL, CRemoteOps::JOURNAL_OPERATIONAL, ANS_REMOTE_EVENTS_OPERATIONAL,
     &T_Protocol_DALVConv::RemoteReadOperationalEvents, &CDALVCDoc::m_pOperationalJournal,
     &CDALVCApp::m_operationalReadTime, &CDALVCDoc::m_operationalProgress, &CDALVCDoc::m_operationalEventsRead,
     ORIGIN_INDEX_OPERATIONAL, REPORT_OPERATIONAL_EVENTS, 1168, 1169, MB_ICONERROR, false,
     &CRemoteOps::m_operationalResult},
    {IDC_READ_COMMAND, CRemoteOps::JOURNAL_COMMAND, ANS_REMOTE_EVENTS_COMMAND,
     &T_Protocol_DALVConv::RemoteReadCommandEvents, &CDALVCDoc::m_pCommandJournal, &CDALVCApp::m_commandReadTime,
     &CDALVCDoc::m_commandProgress, &CDALVCDoc::m_commandEventsRead, ORIGIN_INDEX_COMMAND, REPORT_COMMAND_EVENTS,
     1170, 1172, MB_ICONERROR, true, &CRemoteOps::m_commandResult},
    {IDC_READ_TECHNOLOGICAL, CRemoteOps::JOURNAL_TECHNOLOGICAL, ANS_REMOTE_EVENTS_TECHNOLOGICAL,
     &T_Protocol_DALVConv::RemoteReadTechnologicalEvents, &CDALVCDoc::m_pTechnologicalJournal,
     &CDALVCApp::m_technologicalReadTime, &CDALVCDoc::m_technologicalProgress,
     &CDALVCDoc::m_technologicalEventsRead, ORIGIN_INDEX_TECHNOLOGICAL, REPORT_TECHNOLOGICAL_EVENTS, 1171, 1173,
     MB_ICONINFORMATION, true, &CRemoteOps::m_technologicalResult},
};

const CRemoteOps::Journal* JournalOf(int key, bool byAnswer) {
  for (const CRemoteOps::Journal& j : kJournals)
    if ((byAnswer ? j.answerCode : j.state) == key) return &j;
  return nullptr;
}

}  // namespace

CRemoteOps::CRemoteOps(CWnd* parent) : C_DLG(IDD, parent) {
  MapCommand(IDC_READ_CONFIG, &CRemoteOps::OnBnClickedReadConfig);
  MapCommand(IDC_READ_STATUS, &CRemoteOps::OnBnClickedReadStatus);
  MapCommand(IDC_READ_OPERATIONAL, &CRemoteOps::OnBnClickedReadOperationalEvents);
  MapCommand(IDC_READ_COMMAND, &CRemoteOps::OnBnClickedReadCommandEvents);
  MapCommand(IDC_READ_TECHNOLOGICAL, &CRemoteOps::OnBnClickedReadTechEvents);
  MapCommand(IDC_STOP, &CRemoteOps::OnBnClickedStop);
}

CRemoteOps::~CRemoteOps() = default;

void CRemoteOps::SetContext(const BYTE* channelBlock, const BYTE* ioBlock, const BYTE* statusPage0) {
  m_channelBlock = channelBlock;
  m_ioBlock = ioBlock;
  m_statusPage0 = statusPage0;
}

void CRemoteOps::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_DIRECTION_FIRST, m_directionIndex);
  DDX_Text(pDX, IDC_CONFIG_RESULT, m_configResult);
  DDX_Text(pDX, IDC_STATUS_RESULT, m_statusResult);
  DDX_Text(pDX, IDC_OPERATIONAL_RESULT, m_operationalResult);
  DDX_Text(pDX, IDC_COMMAND_RESULT, m_commandResult);
  DDX_Text(pDX, IDC_TECHNOLOGICAL_RESULT, m_technologicalResult);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

int CRemoteOps::ApplyDirectionRule() {
  const std::array<bool, 12> usable = RemoteDirectionsUsable(m_channelBlock, m_ioBlock, m_statusPage0);
  int enabled = 0;
  for (int i = 0; i < kDirections; ++i) {
    GetDlgItem(IDC_DIRECTION_FIRST + i)->EnableWindow(usable[static_cast<std::size_t>(i)]);
    enabled += usable[static_cast<std::size_t>(i)] ? 1 : 0;
  }
  return enabled;
}

BOOL CRemoteOps::OnInitDialog() {
  C_DLG::OnInitDialog();
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  const BOOL anyDirection = ApplyDirectionRule() > 0;
  for (int id : kReadButtons) GetDlgItem(id)->EnableWindow(anyDirection);
  UpdateData(TRUE);
  m_journalState = JOURNAL_NONE;
  SetTimer(TIMER_REMOTE_PROGRESS, kTickMs);
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  return TRUE;
}

void CRemoteOps::DisableControls() {
  for (int i = 0; i < kDirections; ++i) GetDlgItem(IDC_DIRECTION_FIRST + i)->EnableWindow(FALSE);
  for (int id : kReadButtons) GetDlgItem(id)->EnableWindow(FALSE);
  GetDlgItem(IDC_STOP)->EnableWindow(TRUE);
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  UpdateData(FALSE);
}

void CRemoteOps::UpdateDirectionControls() {
  UpdateData(TRUE);
  ApplyDirectionRule();
  for (int id : kReadButtons) GetDlgItem(id)->EnableWindow(TRUE);
  GetDlgItem(IDOK)->EnableWindow(TRUE);
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  UpdateData(FALSE);
}

CDALVCDoc* CRemoteOps::BeginRead() {
  if (!Lib_Ops::RequireActiveDoc()) return nullptr;
  UpdateData(TRUE);
  m_direction = static_cast<BYTE>((m_directionIndex < 0 ? 0 : m_directionIndex) + 1);
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return nullptr;
  DisableControls();
  // Until the read's own answer the dialog stays as it is: the read writes
  // into buffers it holds, and a second read of the same kind must not
  // start while the first may still run.
  SetRequestPending(TRUE);
  return doc;
}

void CRemoteOps::Accepted(int answerCode, BOOL accepted, UINT refusalText, UINT refusalIcon) {
  if (accepted) {
    m_pendingAnswer = answerCode;
    Lib_Ops::ShowBusyStatus();
    return;
  }
  m_journalState = JOURNAL_NONE;
  SetRequestPending(FALSE);
  AfxMessageBox(CString::Loaded(refusalText), refusalIcon);
  UpdateDirectionControls();
}

void CRemoteOps::OnBnClickedReadConfig() {
  CDALVCDoc* doc = BeginRead();
  if (!doc) return;
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  T_Protocol_DALVConv::ConfigBlocks blocks{};
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    std::memcpy(m_configScratch[i].data(), doc->m_pConfig[i], CONFIG_BLOCK_SIZE);
    blocks[i] = m_configScratch[i].data();
  }
  std::memcpy(m_clockScratch.data(), doc->m_deviceClock, DEVICE_CLOCK_SIZE);
  Accepted(ANS_REMOTE_CONFIG,
           Lib_Ops::CurrentContext()->protocol->RemoteReadConfiguration(blocks, m_clockScratch.data(), &m_direction,
                                                                         m_notifyCallback),
           IDS_CONFIG_NOT_READ);
}

void CRemoteOps::OnBnClickedReadStatus() {
  CDALVCDoc* doc = BeginRead();
  if (!doc) return;
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  std::memcpy(m_page0Scratch.data(), doc->m_statusPage0, STATUS_PAGE_SIZE);
  std::memcpy(m_page1Scratch.data(), doc->m_statusPage1, STATUS_PAGE_SIZE);
  Accepted(ANS_REMOTE_STATUS,
           Lib_Ops::CurrentContext()->protocol->RemoteReadStatus(m_page0Scratch.data(), m_page1Scratch.data(),
                                                                  &m_direction, m_notifyCallback),
           IDS_STATUS_NOT_READ);
}

void CRemoteOps::ReadJournal(const Journal& journal) {
  CDALVCDoc* doc = BeginRead();
  if (!doc) return;
  m_journalState = journal.state;
  m_stopFlag = 0;
  CDALVCApp* app = Lib_Ops::App();
  if (!app) return Accepted(journal.answerCode, FALSE, journal.refusalText, journal.refusalIcon);
  T_Protocol_DALVConv& protocol = *Lib_Ops::CurrentContext()->protocol;
  Accepted(journal.answerCode,
           (protocol.*journal.read)(doc->*journal.table, &(app->*journal.readTime), &(doc->*journal.progress),
                                    &m_stopFlag, &m_direction, m_notifyCallback),
           journal.refusalText, journal.refusalIcon);
}

void CRemoteOps::OnBnClickedReadOperationalEvents() { ReadJournal(kJournals[0]); }
void CRemoteOps::OnBnClickedReadCommandEvents() { ReadJournal(kJournals[1]); }
void CRemoteOps::OnBnClickedReadTechEvents() { ReadJournal(kJournals[2]); }

void CRemoteOps::OnBnClickedStop() { m_stopFlag = 1; }

void CRemoteOps::OnTimer(UINT_PTR) {
  // The controls are not touched here: they come back with the read's answer.
  CDALVCDoc* doc = GetActiveDoc();
  if (!doc) return;
  const Journal* journal = JournalOf(m_journalState, false);
  if (!journal) return;
  if (m_stopFlag) m_journalState = JOURNAL_STOP_SEEN;
  const JournalProgress::Snapshot p = (doc->*journal->progress).Read();
  int percent = 0;
  if (p.count > 0) percent = static_cast<int>(static_cast<double>(p.progress) * 100.0 / p.count);
  m_progress.SetPos(percent > 100 ? 100 : percent);
}

void CRemoteOps::SetResult(CString& which, const CString& text, const CString* keep) {
  for (CString* r : {&m_configResult, &m_statusResult, &m_operationalResult, &m_commandResult, &m_technologicalResult})
    if (r != keep) r->Empty();
  which = text;
}

LRESULT CRemoteOps::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  Lib_Ops::UpdateConnectionStatus();
  const int code = static_cast<int>(wParam);
  const BYTE result = Lib_Ops::ResultOf(lParam);
  const Journal* journal = JournalOf(code, true);
  // Only the read this dialog started has bytes of its own to copy in.
  const bool ours = code == m_pendingAnswer;
  if (code == ANS_REMOTE_CONFIG || code == ANS_REMOTE_STATUS || journal || code == ANS_LINK_ERROR) m_pendingAnswer = 0;
  if (code == ANS_REMOTE_CONFIG) {
    SetRequestPending(FALSE);
    OnConfigRead(doc, result, ours);
  } else if (code == ANS_REMOTE_STATUS) {
    SetRequestPending(FALSE);
    OnStatusRead(doc, result, ours);
  } else if (journal) {
    SetRequestPending(FALSE);
    m_journalState = JOURNAL_NONE;
    OnJournalRead(doc, *journal, result);
  } else if (code == ANS_LINK_ERROR) {
    SetRequestPending(FALSE);
    m_journalState = JOURNAL_NONE;
    UpdateDirectionControls();
    Lib_Ops::ShowLinkErrorWithConnectionText(result);
  } else {
    Lib_Ops::ShowBusyStatus();
    return 0;
  }
  UpdateData(FALSE);
  Lib_Ops::ShowBusyStatus();
  return 0;
}

void CRemoteOps::OnConfigRead(CDALVCDoc* doc, BYTE result, bool ours) {
  // The results are set after the controls were read back into the members.
  UpdateDirectionControls();
  if (result == ToByte(Res::RES_OK)) {
    if (ours) {
      for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i)
        std::memcpy(doc->m_pConfig[i], m_configScratch[i].data(), CONFIG_BLOCK_SIZE);
      std::memcpy(doc->m_deviceClock, m_clockScratch.data(), DEVICE_CLOCK_SIZE);
    }
    if (CDALVCApp* app = Lib_Ops::App()) {
      const DeviceTime t = FromBytes<DeviceTime>(doc->m_deviceClock);
      app->m_configReadTime = ReadTime{static_cast<BYTE>(t.Seconds()), t.minute, t.hour, t.day, t.month, t.year};
      app->m_configReadTimeValid = TRUE;
    }
    doc->m_origin[ORIGIN_INDEX_CONFIGURATION] = RemoteOrigin(doc->m_origin[ORIGIN_INDEX_CONFIGURATION]);
    Lib_Ops::SetStatusMessage(CString::Loaded(IDS_CONFIG_TITLE));
    doc->BuildReport(REPORT_CONFIGURATION);
    doc->SetModifiedFlag(TRUE);
    // The directions follow the blocks just read.
    ApplyDirectionRule();
    SetResult(m_configResult, Lib_Ops::ResultText(true), &m_operationalResult);
    return;
  }
  const UINT text = result == ToByte(Res::RES_SEQUENCE_ERROR) ? Lib_Ops::IDS_SEQUENCE_ERROR
                                                               : Lib_Ops::OwnAnswerTextId(result);
  if (text) {
    SetResult(m_configResult, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    Lib_Ops::ShowTableMessage(CString::Loaded(text));
  } else if (result == ToByte(Res::RES_UNEXPECTED)) {
    SetResult(m_configResult, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    ConnectionContext* context = Lib_Ops::CurrentContext();
    if (context && context->connection && !context->connection->IsConnected()) {
      Lib_Ops::ShowBusyStatus();
      AfxMessageBox(Lib_Ops::NoConnectionText(), MB_ICONERROR);
      Lib_Ops::UpdateConnectionStatus();
    }
  }
}

void CRemoteOps::OnStatusRead(CDALVCDoc* doc, BYTE result, bool ours) {
  UpdateDirectionControls();
  if (result == ToByte(Res::RES_OK)) {
    if (ours) {
      std::memcpy(doc->m_statusPage0, m_page0Scratch.data(), STATUS_PAGE_SIZE);
      std::memcpy(doc->m_statusPage1, m_page1Scratch.data(), STATUS_PAGE_SIZE);
    }
    CString text;
    text.FormatMessage(IDS_STATUS_READ, CString::Loaded(Lib_Ops::IDS_DEVICE_NAME));
    Lib_Ops::SetStatusMessage(text);
    doc->m_origin[ORIGIN_INDEX_STATUS] = RemoteOrigin(doc->m_origin[ORIGIN_INDEX_STATUS]);
    doc->BuildReport(REPORT_STATUS);
    doc->SetModifiedFlag(TRUE);
    doc->m_statusRead = TRUE;
    ApplyDirectionRule();
    SetResult(m_statusResult, Lib_Ops::ResultText(true));
    return;
  }
  // The status pages are as they were: the document's status stays valid.
  if (result == ToByte(Res::RES_SEQUENCE_ERROR)) {
    SetResult(m_statusResult, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    Lib_Ops::ShowTableMessage(CString::Loaded(Lib_Ops::IDS_SEQUENCE_ERROR));
  } else {
    AfxMessageBox(CString::Loaded(Lib_Ops::IDS_ERROR), MB_ICONERROR);
  }
}

void CRemoteOps::OnJournalRead(CDALVCDoc* doc, const Journal& journal, BYTE result) {
  CString& resultText = this->*journal.result;
  UpdateDirectionControls();
  if (result == ToByte(Res::RES_OK)) {
    m_progress.SetPos(100);
    Lib_Ops::SetStatusMessage(CString::Loaded(journal.successText));
    doc->*journal.readFlag = TRUE;
    doc->m_origin[journal.originIndex] = RemoteOrigin(doc->m_origin[journal.originIndex]);
    doc->BuildReport(journal.reportKind);
    doc->SetModifiedFlag(TRUE);
    SetResult(resultText, Lib_Ops::ResultText(true));
  } else if (result == ToByte(Res::RES_NO_ANSWER)) {
    // Stopped by the user: what came before the stop is kept and shown.
    const CString stopped = CString::Loaded(IDS_READ_STOPPED);
    Lib_Ops::SetStatusMessage(stopped);
    doc->*journal.readFlag = TRUE;
    doc->BuildReport(journal.reportKind);
    doc->SetModifiedFlag(TRUE);
    SetResult(resultText, CString::Loaded(IDS_STOPPED));
    UpdateData(FALSE);
    AfxMessageBox(stopped, MB_ICONINFORMATION);
  } else if (result == ToByte(Res::RES_SEQUENCE_ERROR)) {
    doc->*journal.readFlag = FALSE;
    SetResult(resultText, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    Lib_Ops::ShowTableMessage(CString::Loaded(Lib_Ops::IDS_SEQUENCE_ERROR));
  } else {
    doc->*journal.readFlag = FALSE;
    SetResult(resultText, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    const CString error = CString::Loaded(Lib_Ops::IDS_ERROR);
    if (journal.failureToPane) Lib_Ops::SetStatusMessage(error);
    AfxMessageBox(error, MB_ICONERROR);
  }
}

void CRemoteOps::OnClose() {
  if (IsRequestPending()) return;
  KillTimer(TIMER_REMOTE_PROGRESS);
  C_DLG::OnClose();
}

void CRemoteOps::OnDestroy() {
  KillTimer(TIMER_REMOTE_PROGRESS);
  C_DLG::OnDestroy();
  Lib_Ops::WaitForCurrentConnection();
}
