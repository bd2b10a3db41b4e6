#include "remote_ops.h"

#include "config_blocks.h"
#include "dalvc_app.h"
#include "device_request.h"
#include "journal_read.h"
#include "msgbox.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr int IDC_DIRECTION_FIRST = 1944;  // 1944..1949 working, 1950..1955 reserve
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

// The message pane's words for a read given up by leaving the dialog, by the
// read's answer code: which read, and that the document holds what it held
// (the words of the same read of the converter itself, whose place in the
// document it shares).
UINT GivenUpText(int answerCode) {
  switch (answerCode) {
    case ANS_REMOTE_CONFIG: return 60120;
    case ANS_REMOTE_STATUS: return 60121;
    case ANS_REMOTE_EVENTS_OPERATIONAL: return 60710;
    case ANS_REMOTE_EVENTS_COMMAND: return 60711;
    case ANS_REMOTE_EVENTS_TECHNOLOGICAL: return 60712;
    default: return 0;
  }
}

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

int RemoteJournalPercent(std::int16_t count, std::uint32_t received) {
  if (count <= 0) return 0;
  const int percent = static_cast<int>(static_cast<double>(received) * 100.0 / count);
  return percent > 100 ? 100 : percent;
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
  ReadTime CDALVCDoc::*readTime;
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
     &CDALVCDoc::m_operationalReadTime, &CDALVCDoc::m_operationalProgress, &CDALVCDoc::m_operationalEventsRead,
     ORIGIN_INDEX_OPERATIONAL, REPORT_OPERATIONAL_EVENTS, 1168, 1169, MB_ICONERROR, false,
     &CRemoteOps::m_operationalResult},
    {IDC_READ_COMMAND, CRemoteOps::JOURNAL_COMMAND, ANS_REMOTE_EVENTS_COMMAND,
     &T_Protocol_DALVConv::RemoteReadCommandEvents, &CDALVCDoc::m_pCommandJournal, &CDALVCDoc::m_commandReadTime,
     &CDALVCDoc::m_commandProgress, &CDALVCDoc::m_commandEventsRead, ORIGIN_INDEX_COMMAND, REPORT_COMMAND_EVENTS,
     1170, 1172, MB_ICONERROR, true, &CRemoteOps::m_commandResult},
    {IDC_READ_TECHNOLOGICAL, CRemoteOps::JOURNAL_TECHNOLOGICAL, ANS_REMOTE_EVENTS_TECHNOLOGICAL,
     &T_Protocol_DALVConv::RemoteReadTechnologicalEvents, &CDALVCDoc::m_pTechnologicalJournal,
     &CDALVCDoc::m_technologicalReadTime, &CDALVCDoc::m_technologicalProgress,
     &CDALVCDoc::m_technologicalEventsRead, ORIGIN_INDEX_TECHNOLOGICAL, REPORT_TECHNOLOGICAL_EVENTS, 1171, 1173,
     MB_ICONINFORMATION, true, &CRemoteOps::m_technologicalResult},
};

}  // namespace

// What one read fills instead of the document, with its stop flag. Shared by
// the dialog and the queued request: it lives while either may use it.
struct CRemoteOps::Read {
  int answerCode = 0;
  const Journal* journal = nullptr;  // null: configuration or status
  std::atomic<int> stop{0};
  std::array<std::array<BYTE, CONFIG_BLOCK_SIZE>, CONFIG_BLOCK_COUNT> blocks{};
  std::array<BYTE, DEVICE_CLOCK_SIZE> clock{};
  std::array<BYTE, STATUS_PAGE_SIZE> page0{};
  std::array<BYTE, STATUS_PAGE_SIZE> page1{};
  std::optional<Lib_Ops::JournalScratch<EventRecord>> events;  // a journal read's
};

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
  // Until the read's own answer (or Esc) the dialog stays as it is: a second
  // read of the same kind must not start while the first may still run.
  DisableControls();
  return doc;
}

void CRemoteOps::Accepted(std::shared_ptr<Read> read, BOOL accepted, UINT refusalText, UINT refusalIcon) {
  if (accepted) {
    m_read = std::move(read);
    Lib_Ops::ShowBusyStatus();
    return;
  }
  m_journalState = JOURNAL_NONE;
  AfxMessageBox(CString::Loaded(refusalText), refusalIcon);
  UpdateDirectionControls();
}

void CRemoteOps::OnBnClickedReadConfig() {
  CDALVCDoc* doc = BeginRead();
  if (!doc) return;
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  // A step the device answers short keeps what the document held.
  auto read = std::make_shared<Read>();
  read->answerCode = ANS_REMOTE_CONFIG;
  T_Protocol_DALVConv::ConfigBlocks blocks{};
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    std::memcpy(read->blocks[i].data(), doc->m_pConfig[i], CONFIG_BLOCK_SIZE);
    blocks[i] = read->blocks[i].data();
  }
  std::memcpy(read->clock.data(), doc->m_deviceClock, DEVICE_CLOCK_SIZE);
  const BOOL accepted = m_own.HandIn([&] {
    return Lib_Ops::CurrentContext()->protocol->RemoteReadConfiguration(blocks, read->clock.data(), &m_direction,
                                                                        Lib_Ops::Holding(read, m_notifyCallback));
  });
  Accepted(std::move(read), accepted, IDS_CONFIG_NOT_READ);
}

void CRemoteOps::OnBnClickedReadStatus() {
  CDALVCDoc* doc = BeginRead();
  if (!doc) return;
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
  auto read = std::make_shared<Read>();
  read->answerCode = ANS_REMOTE_STATUS;
  std::memcpy(read->page0.data(), doc->m_statusPage0, STATUS_PAGE_SIZE);
  std::memcpy(read->page1.data(), doc->m_statusPage1, STATUS_PAGE_SIZE);
  const BOOL accepted = m_own.HandIn([&] {
    return Lib_Ops::CurrentContext()->protocol->RemoteReadStatus(read->page0.data(), read->page1.data(), &m_direction,
                                                                 Lib_Ops::Holding(read, m_notifyCallback));
  });
  Accepted(std::move(read), accepted, IDS_STATUS_NOT_READ);
}

void CRemoteOps::ReadJournal(const Journal& journal) {
  CDALVCDoc* doc = BeginRead();
  if (!doc) return;
  m_journalState = journal.state;
  auto read = std::make_shared<Read>();
  read->answerCode = journal.answerCode;
  read->journal = &journal;
  auto& events = read->events.emplace(doc->*journal.readTime);
  T_Protocol_DALVConv& protocol = *Lib_Ops::CurrentContext()->protocol;
  const BOOL accepted = m_own.HandIn([&] {
    return (protocol.*journal.read)(events.Table(), events.Time(), &events.Progress(), &read->stop, &m_direction,
                                    Lib_Ops::Holding(read, m_notifyCallback));
  });
  Accepted(std::move(read), accepted, journal.refusalText, journal.refusalIcon);
}

void CRemoteOps::OnBnClickedReadOperationalEvents() { ReadJournal(kJournals[0]); }
void CRemoteOps::OnBnClickedReadCommandEvents() { ReadJournal(kJournals[1]); }
void CRemoteOps::OnBnClickedReadTechEvents() { ReadJournal(kJournals[2]); }

void CRemoteOps::OnBnClickedStop() {
  if (!m_read || !m_read->journal) return;
  m_read->stop = 1;
  CutShort();  // the read ends at once with the records so far
}

void CRemoteOps::CutShort() {
  m_own.GiveUp();
}

void CRemoteOps::Abandon() {
  if (!m_read) return;
  const UINT givenUp = GivenUpText(m_read->answerCode);
  m_read->stop = 1;
  m_read.reset();
  m_journalState = JOURNAL_NONE;
  // The read ends at once (as its failure, or as a stop for a journal), and
  // the refresh queued after it runs as usual; the message pane says which
  // read was given up.
  CutShort();
  Lib_Ops::RefreshPanesOnceGivenUpRequestsEnd(givenUp ? CString::Loaded(givenUp) : CString());
}

void CRemoteOps::OnTimer(UINT_PTR) {
  // The controls are not touched here: they come back with the read's answer.
  if (!GetActiveDoc() || !m_read || !m_read->events) return;
  if (m_journalState == JOURNAL_STOP_SEEN) return;
  if (m_read->stop) m_journalState = JOURNAL_STOP_SEEN;
  const JournalProgress::Snapshot p = m_read->events->Progress().Read();
  m_progress.SetPos(RemoteJournalPercent(p.count, p.progress));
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
  // Only the answer of the read under way counts: its buffers are the ones
  // to take over.
  if (!m_read || (code != m_read->answerCode && code != ANS_LINK_ERROR)) {
    Lib_Ops::ShowBusyStatus();
    return 0;
  }
  const std::shared_ptr<Read> read = std::move(m_read);
  m_journalState = JOURNAL_NONE;
  if (code == ANS_LINK_ERROR) {
    // The read has closed the link.
    UpdateDirectionControls();
    Lib_Ops::ShowLinkLost(result);
  } else if (code == ANS_REMOTE_CONFIG) {
    OnConfigRead(doc, *read, result);
  } else if (code == ANS_REMOTE_STATUS) {
    OnStatusRead(doc, *read, result);
  } else {
    OnJournalRead(doc, *read, result);
  }
  UpdateData(FALSE);
  Lib_Ops::ShowBusyStatus();
  return 0;
}

void CRemoteOps::OnConfigRead(CDALVCDoc* doc, const Read& read, BYTE result) {
  // The results are set after the controls were read back into the members.
  UpdateDirectionControls();
  if (result == ToByte(Res::RES_OK)) {
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i)
      std::memcpy(doc->m_pConfig[i], read.blocks[i].data(), CONFIG_BLOCK_SIZE);
    std::memcpy(doc->m_deviceClock, read.clock.data(), DEVICE_CLOCK_SIZE);
    const DeviceTime t = FromBytes<DeviceTime>(doc->m_deviceClock);
    doc->m_configReadTime = ReadTime{static_cast<BYTE>(t.Seconds()), t.minute, t.hour, t.day, t.month, t.year};
    doc->m_configReadTimeValid = TRUE;
    doc->m_origin[ORIGIN_INDEX_CONFIGURATION] = RemoteOrigin(doc->m_origin[ORIGIN_INDEX_CONFIGURATION]);
    Lib_Ops::SetStatusMessage(CString::Loaded(IDS_CONFIG_TITLE));
    doc->BuildReport(REPORT_CONFIGURATION);
    doc->SetModifiedFlag(TRUE);
    // The directions follow the blocks just read.
    ApplyDirectionRule();
    SetResult(m_configResult, Lib_Ops::ResultText(true), &m_operationalResult);
    return;
  }
  // The read's own answer: the link is still up, and the panes say so.
  const UINT text = result == ToByte(Res::RES_SEQUENCE_ERROR) ? Lib_Ops::IDS_SEQUENCE_ERROR
                                                               : Lib_Ops::OwnAnswerTextId(result);
  if (text) {
    SetResult(m_configResult, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    Lib_Ops::ShowTableMessage(CString::Loaded(text), false);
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

void CRemoteOps::OnStatusRead(CDALVCDoc* doc, const Read& read, BYTE result) {
  UpdateDirectionControls();
  if (result == ToByte(Res::RES_OK)) {
    std::memcpy(doc->m_statusPage0, read.page0.data(), STATUS_PAGE_SIZE);
    std::memcpy(doc->m_statusPage1, read.page1.data(), STATUS_PAGE_SIZE);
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
  // The status pages are as they were: the document's status stays valid,
  // and so does the link.
  if (result == ToByte(Res::RES_SEQUENCE_ERROR)) {
    SetResult(m_statusResult, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    Lib_Ops::ShowTableMessage(CString::Loaded(Lib_Ops::IDS_SEQUENCE_ERROR), false);
  } else {
    AfxMessageBox(CString::Loaded(Lib_Ops::IDS_ERROR), MB_ICONERROR);
  }
}

void CRemoteOps::OnJournalRead(CDALVCDoc* doc, Read& read, BYTE result) {
  const Journal& journal = *read.journal;
  CString& resultText = this->*journal.result;
  UpdateDirectionControls();
  // A read that ended, or was stopped after records came, brings its
  // records, count and read time; any other leaves the journal as it was
  // (and as read, when it was).
  const Lib_Ops::JournalYield yield =
      Lib_Ops::TakeOverWhatCame(read.events ? &*read.events : nullptr, result, doc->*journal.table,
                                JOURNAL_BUFFER_SIZE, doc->*journal.progress, doc->*journal.readTime);
  auto showRead = [&] {
    doc->*journal.readFlag = TRUE;
    doc->BuildReport(journal.reportKind);
    doc->SetModifiedFlag(TRUE);
  };
  if (result == ToByte(Res::RES_OK)) {
    m_progress.SetPos(100);
    Lib_Ops::SetStatusMessage(CString::Loaded(journal.successText));
    doc->m_origin[journal.originIndex] = RemoteOrigin(doc->m_origin[journal.originIndex]);
    showRead();
    SetResult(resultText, Lib_Ops::ResultText(true));
  } else if (result == ToByte(Res::RES_NO_ANSWER)) {
    // Stopped by the user: what came before the stop is kept and shown;
    // stopped before any record came, nothing changes.
    const CString stopped = CString::Loaded(IDS_READ_STOPPED);
    Lib_Ops::SetStatusMessage(stopped);
    if (yield != Lib_Ops::JournalYield::Nothing) showRead();
    SetResult(resultText, CString::Loaded(IDS_STOPPED));
    UpdateData(FALSE);
    AfxMessageBox(stopped, MB_ICONINFORMATION);
  } else if (result == ToByte(Res::RES_SEQUENCE_ERROR)) {
    SetResult(resultText, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    Lib_Ops::ShowTableMessage(CString::Loaded(Lib_Ops::IDS_SEQUENCE_ERROR), false);
  } else {
    SetResult(resultText, Lib_Ops::ResultText(false));
    UpdateData(FALSE);
    const CString error = CString::Loaded(Lib_Ops::IDS_ERROR);
    if (journal.failureToPane) Lib_Ops::SetStatusMessage(error);
    AfxMessageBox(error, MB_ICONERROR);
  }
}

void CRemoteOps::OnCancel() {
  Abandon();
  C_DLG::OnCancel();
}

void CRemoteOps::OnClose() {
  KillTimer(TIMER_REMOTE_PROGRESS);
  C_DLG::OnClose();
}

void CRemoteOps::OnDestroy() {
  // Nothing a queued read uses belongs to this dialog: no waiting here.
  Abandon();
  KillTimer(TIMER_REMOTE_PROGRESS);
  C_DLG::OnDestroy();
}
