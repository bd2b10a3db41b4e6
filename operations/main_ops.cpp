#include "main_ops.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "msgbox.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int IDC_READ_CONFIG_STATUS = 1014;
constexpr int IDC_READ_STATUS = 1015;
constexpr int IDC_WRITE = 1018;
constexpr int IDC_SAVE = 1020;
constexpr int IDC_RESTART = 1021;
constexpr int IDC_MS61850 = 2281;
constexpr int IDC_CONFIG_READ_RESULT = 1016;
constexpr int IDC_STATUS_READ_RESULT = 1017;
constexpr int IDC_WRITE_RESULT = 1022;
constexpr int IDC_SAVE_RESULT = 1024;
constexpr int IDC_RESTART_RESULT = 1025;

constexpr UINT IDS_CONFIG_TITLE = 135;         // "Конфигурация ЗЕБ"
constexpr UINT IDS_STATUS_NOT_READ = 192;
constexpr UINT IDS_CONFIG_NOT_READ = 197;
constexpr UINT IDS_BLOCK_NOT_WRITTEN = 478;
constexpr UINT IDS_CONFIG_SAVED = 485;
constexpr UINT IDS_CONFIG_NOT_SAVED = 486;
constexpr UINT IDS_STATUS_READ = 496;
constexpr UINT IDS_CONFIG_WRITTEN = 60151, IDS_CONFIG_NOT_WRITTEN = 60152, IDS_CONFIG_NOT_CONFIRMED = 60155;
constexpr UINT IDS_RESTART_TAKEN = 60153, IDS_RESTART_NOT_TAKEN = 60154;
constexpr UINT IDS_CONFIG_GIVEN_UP = 60120, IDS_STATUS_GIVEN_UP = 60121;
constexpr UINT IDS_NO_BLOCK_WRITTEN = 60124, IDS_BLOCK_1_WRITTEN = 60125, IDS_BLOCKS_WRITTEN = 60126;
constexpr UINT IDS_BLOCK_1_MAYBE = 60131, IDS_CONFIRMED_1_NEXT_MAYBE = 60132, IDS_CONFIRMED_NEXT_MAYBE = 60133,
               IDS_CONFIRMED_LAST_MAYBE = 60134;

CString Loaded(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

CMainOps::DialogRunner& Ms61850Runner() {
  static CMainOps::DialogRunner runner;
  return runner;
}

// The block number of a failed write result, 0 when it names no block.
int FailedBlock(BYTE result) {
  if (result >= ToByte(Res::RES_BLOCK1_NOT_OK) && result <= ToByte(Res::RES_BLOCK3_NOT_OK)) return result - 14;
  if (result >= ToByte(Res::RES_BLOCK4_NOT_OK) && result <= ToByte(Res::RES_BLOCK11_NOT_OK)) return result - 15;
  return 0;
}

using Lib_Ops::LocalOrigin;

// What the device took of a write that failed: the blocks it acknowledged,
// 1 to `acknowledged` (-1: not known); and whether it refused the next one,
// which is then known not to be in the device. Otherwise the next one went
// and no reply said whether the device took it: it may hold it too.
struct BlocksTaken {
  int acknowledged = -1;
  bool nextRefused = false;
};

// The device said no to a block in its session (one of the six error
// pairs): it did not take it.
bool DeviceRefused(BYTE linkErrorResult) {
  return linkErrorResult >= ToByte(Res2::RES2_ERR_0103) && linkErrorResult <= ToByte(Res2::RES2_ERR_0305);
}

// A write that ended with (`answerCode`, `result`): a refusal names its
// block; a request not sent took nothing; any other failure leaves the
// count the write kept as the device acknowledged each block (null: none
// kept). Only a reply that says no proves that the device did not take the
// block it answers. A device that fell silent, closed the connection in
// place of its reply, garbled its reply or answered out of turn may have
// taken the block before: a device may store a block and then fail or
// restart. Nothing to tell of a write that succeeded.
BlocksTaken TakenBy(int answerCode, BYTE result, const std::atomic<int>* acknowledged) {
  if (IsNotSent(result)) return {0, true};
  if (answerCode == ANS_CONFIG_WRITE2) {
    if (result == ToByte(Res::RES_OK)) return {};
    if (const int block = FailedBlock(result)) return {block - 1, true};
  }
  const bool refused = answerCode == ANS_LINK_ERROR && DeviceRefused(result);
  return {acknowledged ? acknowledged->load() : -1, refused};
}

// The write may have ended with the last block in the device: all the others
// acknowledged, and no reply said whether it took the last one.
bool LastBlockMayBeIn(BlocksTaken taken) {
  return !taken.nextRefused && taken.acknowledged + 1 == int(CONFIG_BLOCK_COUNT);
}

// `taken` in words; empty when it is not known. Where the next block went
// and no reply said whether the device took it, the words say it may be in
// the device.
CString TakenText(BlocksTaken taken) {
  const int n = taken.acknowledged;
  const int all = int(CONFIG_BLOCK_COUNT);
  CString text;
  if (n < 0 || n >= all)
    return text;
  if (!taken.nextRefused) {
    if (n == 0)
      text = Loaded(IDS_BLOCK_1_MAYBE);
    else if (n == 1)
      text.FormatMessage(IDS_CONFIRMED_1_NEXT_MAYBE, all);
    else
      text.FormatMessage(LastBlockMayBeIn(taken) ? IDS_CONFIRMED_LAST_MAYBE : IDS_CONFIRMED_NEXT_MAYBE, n, all, n + 1);
  } else if (n == 0) {
    text = Loaded(IDS_NO_BLOCK_WRITTEN);
  } else if (n == 1) {
    text.FormatMessage(IDS_BLOCK_1_WRITTEN, all);
  } else {
    text.FormatMessage(IDS_BLOCKS_WRITTEN, n, all);
  }
  return text;
}

// `id` with the device's name.
CString WithDeviceName(UINT id) {
  CString text;
  text.FormatMessage(id, Loaded(Lib_Ops::IDS_DEVICE_NAME));
  return text;
}

// How a write, save or restart the user stopped waiting for ended, in words.
CString WriteOutcome(BYTE result) {
  if (result == ToByte(Res::RES_OK)) return WithDeviceName(IDS_CONFIG_WRITTEN);
  if (const int block = FailedBlock(result)) {
    CString text;
    text.FormatMessage(IDS_BLOCK_NOT_WRITTEN, block);
    return text;
  }
  return WithDeviceName(IDS_CONFIG_NOT_WRITTEN);
}
// The same with, after a failure, which blocks the device took: the
// message pane's words for a write nobody waited for. Only its first words
// fit the pane of a window of the first size (the rest shows in a wider
// window and in the pane's tip): they say that the write failed; or, when
// the device may have taken the last block too and so hold the whole new
// configuration, that the device did not confirm it.
CString UnwaitedWriteOutcome(int answerCode, BYTE result, const std::atomic<int>* acknowledged) {
  const BlocksTaken taken = TakenBy(answerCode, result, acknowledged);
  const CString head = LastBlockMayBeIn(taken) ? WithDeviceName(IDS_CONFIG_NOT_CONFIRMED)
                                               : WriteOutcome(answerCode == ANS_CONFIG_WRITE2 ? result : 0);
  return Lib_Ops::OnOneLine(head, TakenText(taken));
}
CString SaveOutcome(BYTE result) {
  return WithDeviceName(result == ToByte(Res::RES_OK) ? IDS_CONFIG_SAVED : IDS_CONFIG_NOT_SAVED);
}

// Why an answer to one of this dialog's requests closed the link, in words;
// empty when it keeps the link.
CString ClosingReason(int answerCode, BYTE result) {
  const bool ok = result == ToByte(Res::RES_OK);
  const bool outOfTurn = result == ToByte(Res::RES_SEQUENCE_ERROR);
  if (IsNotSent(result)) return CString();  // it found the link closed already
  switch (answerCode) {
    case ANS_LINK_ERROR: return Loaded(Lib_Ops::LinkErrorTextId(result));
    case ANS_CONFIG_WRITE2: return ok || outOfTurn ? CString() : WriteOutcome(result);
    case ANS_CONFIG_SAVE2: return result == ToByte(Res::RES_NOT_OK_SAVE) ? SaveOutcome(result) : CString();
    case ANS_RESTART2:  // every answer to a restart ends the session
      return Loaded(ok ? IDS_RESTART_TAKEN : outOfTurn ? Lib_Ops::IDS_SEQUENCE_ERROR : IDS_RESTART_NOT_TAKEN);
    default: return CString();
  }
}

// What an answer tells the link's notes: how write `write` ended (when the
// answer ends one), and why the link closed (when it did).
void NoteAnswer(LinkNotes& notes, int answerCode, BYTE result, bool endsAWrite, std::uint64_t write) {
  if (endsAWrite) notes.WriteEnded(write, answerCode == ANS_CONFIG_WRITE2 && result == ToByte(Res::RES_OK));
  const CString reason = ClosingReason(answerCode, result);
  if (!reason.IsEmpty()) notes.NoteClosedBecause(reason);
}

// The message pane's text for a write, save or restart the user stopped
// waiting for; on the way, the link's notes learn how it ended. A
// configuration write's `acknowledged` is the count it keeps of the blocks
// the device acknowledged.
Lib_Ops::PendingRequests::OutcomeText OutcomeOfWrite(int answerCode, std::shared_ptr<LinkNotes> notes,
                                                     std::uint64_t write,
                                                     std::shared_ptr<const std::atomic<int>> acknowledged) {
  Lib_Ops::PendingRequests::OutcomeText text;
  switch (answerCode) {
    case ANS_CONFIG_WRITE2:
      text = [acknowledged](int code, BYTE result) {
        return UnwaitedWriteOutcome(code, result, acknowledged.get());
      };
      break;
    case ANS_CONFIG_SAVE2: text = Lib_Ops::OutcomeOf(answerCode, SaveOutcome); break;
    default: text = Lib_Ops::OutcomeById(answerCode, IDS_RESTART_TAKEN, IDS_RESTART_NOT_TAKEN); break;
  }
  return [text, answerCode, notes, write](int code, BYTE result) {
    if (notes) NoteAnswer(*notes, code, result, answerCode == ANS_CONFIG_WRITE2, write);
    return text(code, result);
  };
}

}  // namespace

// What a read fills until its answer says it succeeded: the configuration
// with the clock, or the two status pages. A write sends the blocks from
// here, and counts here the blocks the device acknowledged (the link's
// worker counts, the answer reads): however the write ends, its answer can
// say how much of the configuration the device took.
struct CMainOps::ReadScratch {
  std::array<std::array<BYTE, CONFIG_BLOCK_SIZE>, CONFIG_BLOCK_COUNT> blocks{};
  BYTE clock[DEVICE_CLOCK_SIZE] = {};
  std::array<BYTE, STATUS_PAGE_SIZE> page0{};
  std::array<BYTE, STATUS_PAGE_SIZE> page1{};
  std::atomic<int> acknowledged{0};
};

void CMainOps::SetMs61850DialogRunner(DialogRunner runner) { Ms61850Runner() = std::move(runner); }

CMainOps::CMainOps(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDC_READ_CONFIG_STATUS, &CMainOps::OnBnClickedReadConfigAndStatus);
  MapCommand(IDC_READ_STATUS, &CMainOps::OnBnClickedReadStatus);
  MapCommand(IDC_WRITE, &CMainOps::OnBnClickedWriteConfig);
  MapCommand(IDC_SAVE, &CMainOps::OnBnClickedSaveConfig);
  MapCommand(IDC_RESTART, &CMainOps::OnBnClickedReboot);
  MapCommand(IDC_MS61850, &CMainOps::OnBnClickedMs61850);
}

CMainOps::~CMainOps() = default;

void CMainOps::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CONFIG_READ_RESULT, m_configReadResult);
  DDX_Text(pDX, IDC_STATUS_READ_RESULT, m_statusReadResult);
  DDX_Text(pDX, IDC_WRITE_RESULT, m_writeResult);
  DDX_Text(pDX, IDC_SAVE_RESULT, m_saveResult);
  DDX_Text(pDX, IDC_RESTART_RESULT, m_restartResult);
}

BOOL CMainOps::Ms61850Available() const { return static_cast<bool>(Ms61850Runner()); }

BOOL CMainOps::OnInitDialog() {
  CDeviceDialog::OnInitDialog();
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return FALSE;
  const BOOL writer = doc->m_accessLevel != ROLE_READER;
  for (int id : {IDC_WRITE, IDC_RESTART, IDC_WRITE_RESULT}) GetDlgItem(id)->EnableWindow(writer);
  GetDlgItem(IDC_MS61850)->EnableWindow(writer && Ms61850Available());
  m_linkClosed = false;
  // A write that succeeded on this link, also one the user stopped waiting
  // for, offers the save until one goes.
  GetDlgItem(IDC_SAVE)->EnableWindow(SaveUsable());
  return TRUE;
}

bool CMainOps::SaveUsable() const {
  CDALVCDoc* doc = GetActiveDoc();
  return doc && doc->m_accessLevel != ROLE_READER && doc->m_linkNotes->SaveOffered() && !LinkClosed();
}

void CMainOps::UpdateControls() {
  if (!GetSafeHwnd()) return;
  if (LinkClosed()) {
    for (int id : {IDC_RESTART, IDC_WRITE}) GetDlgItem(id)->EnableWindow(FALSE);
  }
  GetDlgItem(IDC_SAVE)->EnableWindow(SaveUsable());
}

bool CMainOps::LinkClosed() const {
  if (m_linkClosed) return true;
  ConnectionContext* context = Lib_Ops::CurrentContext();
  return context && context->connection && !context->connection->IsConnected();
}

void CMainOps::DisableControls() {
  for (int id : {IDC_READ_CONFIG_STATUS, IDC_READ_STATUS, IDC_WRITE, IDC_MS61850, IDC_RESTART, int(IDOK)})
    GetDlgItem(id)->EnableWindow(FALSE);
  UpdateData(FALSE);
}

void CMainOps::EnableControls() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  // While the configuration of a combined read is still coming, neither a
  // write (it would send the blocks the document holds before the read
  // replaces them) nor OK (the user would take the read for done) may go;
  // Esc and the close box give it up, and the message pane says so.
  const bool configComing = std::any_of(m_pending.begin(), m_pending.end(),
                                        [](const Pending& p) { return p.answerCode == ANS_CONFIG_READ2; });
  if (doc->m_accessLevel == ROLE_READER) {
    for (int id : {IDC_SAVE, IDC_RESTART, IDC_WRITE, IDC_WRITE_RESULT, IDC_MS61850}) GetDlgItem(id)->EnableWindow(FALSE);
  } else {
    // Nothing can change the device over a closed link; the reads stay and
    // say so.
    const BOOL linkUp = !LinkClosed();
    for (int id : {IDC_RESTART, IDC_WRITE}) GetDlgItem(id)->EnableWindow(linkUp);
    if (configComing) GetDlgItem(IDC_WRITE)->EnableWindow(FALSE);
    GetDlgItem(IDC_WRITE_RESULT)->EnableWindow(TRUE);
    if (!linkUp) GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
    GetDlgItem(IDC_MS61850)->EnableWindow(Ms61850Available());
  }
  for (int id : {IDC_READ_CONFIG_STATUS, IDC_READ_STATUS}) GetDlgItem(id)->EnableWindow(TRUE);
  GetDlgItem(IDOK)->EnableWindow(!configComing);
  UpdateData(FALSE);
}

CDALVCDoc* CMainOps::BeginRequest() {
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return nullptr;
  m_linkClosed = false;  // up again (a new login)
  return doc;
}

void CMainOps::Accepted(int answerCode, std::shared_ptr<ReadScratch> scratch, std::uint64_t write) {
  m_pending.push_back(Pending{answerCode, std::move(scratch), write});
}

CMainOps::Pending CMainOps::TakePending(int answerCode) {
  if (m_pending.empty()) return Pending{0, nullptr};
  if (answerCode != ANS_LINK_ERROR && m_pending.front().answerCode != answerCode) return Pending{0, nullptr};
  Pending taken = std::move(m_pending.front());
  m_pending.pop_front();
  return taken;
}

CString* CMainOps::ResultTextOf(int answerCode) {
  switch (answerCode) {
    case ANS_CONFIG_READ2: return &m_configReadResult;
    case ANS_STATUS2: return &m_statusReadResult;
    case ANS_CONFIG_WRITE2: return &m_writeResult;
    case ANS_CONFIG_SAVE2: return &m_saveResult;
    case ANS_RESTART2: return &m_restartResult;
    default: return nullptr;
  }
}

BOOL CMainOps::ReadStatus(CDALVCDoc& doc) {
  // A page the device sends short keeps what the document held.
  auto scratch = std::make_shared<ReadScratch>();
  std::memcpy(scratch->page0.data(), doc.m_statusPage0, STATUS_PAGE_SIZE);
  std::memcpy(scratch->page1.data(), doc.m_statusPage1, STATUS_PAGE_SIZE);
  T_Protocol_DALVConv& protocol = *Lib_Ops::CurrentContext()->protocol;
  if (!ReadRequest([&](AnswerFn cb) { return protocol.ReadStatus(scratch->page0.data(), scratch->page1.data(), cb); },
                   IDS_STATUS_GIVEN_UP, scratch))
    return FALSE;
  Accepted(ANS_STATUS2, std::move(scratch));
  return TRUE;
}

BOOL CMainOps::SendWrite(int answerCode, const std::function<int(AnswerFn)>& request,
                         std::shared_ptr<ReadScratch> blocks, std::uint64_t write) {
  CDALVCDoc* doc = GetActiveDoc();
  std::shared_ptr<const std::atomic<int>> acknowledged;
  if (blocks) acknowledged = std::shared_ptr<const std::atomic<int>>(blocks, &blocks->acknowledged);
  if (!WriteRequest(request, OutcomeOfWrite(answerCode, doc ? doc->m_linkNotes : nullptr, write, acknowledged),
                    blocks))
    return FALSE;
  Accepted(answerCode, std::move(blocks), write);
  return TRUE;
}

void CMainOps::OnBnClickedReadConfigAndStatus() {
  CDALVCDoc* doc = BeginRequest();
  if (!doc) return;
  // A result text says how the operation's last request ended: none yet.
  m_configReadResult.Empty();
  m_statusReadResult.Empty();
  DisableControls();
  T_Protocol_DALVConv& protocol = *Lib_Ops::CurrentContext()->protocol;
  if (!ReadStatus(*doc)) {
    AfxMessageBox(Loaded(IDS_CONFIG_NOT_READ), MB_ICONERROR);
    EnableControls();
    return;
  }
  auto scratch = std::make_shared<ReadScratch>();
  T_Protocol_DALVConv::ConfigBlocks blocks{};
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) blocks[i] = scratch->blocks[i].data();
  if (ReadRequest([&](AnswerFn cb) { return protocol.ReadConfiguration(blocks, scratch->clock, cb); },
                  IDS_CONFIG_GIVEN_UP, scratch)) {
    Accepted(ANS_CONFIG_READ2, std::move(scratch));
  } else {
    // The status read has closed the link already: the configuration read
    // went nowhere. It answers as one that found the link closed when its
    // turn came, after the status read's answer.
    Accepted(ANS_CONFIG_READ2);
    static BYTE notSent[2] = {ToByte(Res::RES_NOT_SENT), 0};
    m_notifyCallback(ANS_LINK_ERROR, notSent);
  }
  Lib_Ops::ShowBusyStatus();
}

void CMainOps::OnBnClickedReadStatus() {
  CDALVCDoc* doc = BeginRequest();
  if (!doc) return;
  m_statusReadResult.Empty();
  DisableControls();
  if (!ReadStatus(*doc)) {
    AfxMessageBox(Loaded(IDS_STATUS_NOT_READ), MB_ICONERROR);
    EnableControls();
    return;
  }
  Lib_Ops::ShowBusyStatus();
}

void CMainOps::OnBnClickedWriteConfig() {
  CDALVCDoc* doc = BeginRequest();
  if (!doc) return;
  // Until this write has succeeded, nothing may be saved: the device would
  // store what it holds, part new and part old.
  const std::uint64_t write = doc->m_linkNotes->WriteHandedIn();
  GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
  m_writeResult.Empty();
  DisableControls();
  // The blocks as they are now go to the device, whatever the document holds
  // by the time the write runs.
  auto sent = std::make_shared<ReadScratch>();
  T_Protocol_DALVConv::ConfigBlocks blocks{};
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    std::memcpy(sent->blocks[i].data(), doc->m_pConfig[i], CONFIG_BLOCK_SIZE);
    blocks[i] = sent->blocks[i].data();
  }
  T_Protocol_DALVConv& protocol = *Lib_Ops::CurrentContext()->protocol;
  std::atomic<int>* acknowledged = &sent->acknowledged;
  if (!SendWrite(ANS_CONFIG_WRITE2,
                 [&](AnswerFn cb) { return protocol.WriteConfiguration(blocks, cb, acknowledged); }, sent, write))
    EnableControls();
}

void CMainOps::OnBnClickedSaveConfig() {
  // Only right after a write that succeeded (not behind one still running,
  // nor after one that failed).
  CDALVCDoc* active = GetActiveDoc();
  if (!active || !active->m_linkNotes->SaveOffered()) {
    GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
    return;
  }
  CDALVCDoc* doc = BeginRequest();
  if (!doc) return;
  doc->m_linkNotes->SaveHandedIn();
  GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
  m_saveResult.Empty();
  DisableControls();
  T_Protocol_DALVConv& protocol = *Lib_Ops::CurrentContext()->protocol;
  if (!SendWrite(ANS_CONFIG_SAVE2, [&](AnswerFn cb) { return protocol.SaveConfiguration(cb); })) EnableControls();
}

void CMainOps::OnBnClickedReboot() {
  if (!BeginRequest()) return;
  m_restartResult.Empty();
  DisableControls();
  T_Protocol_DALVConv& protocol = *Lib_Ops::CurrentContext()->protocol;
  if (!SendWrite(ANS_RESTART2, [&](AnswerFn cb) { return protocol.RestartDevice(cb); })) {
    SetResult(m_restartResult, false);
    EnableControls();
  }
}

void CMainOps::OnBnClickedMs61850() {
  if (DialogRunner runner = Ms61850Runner()) runner(nullptr);
}

// Every answer handler writes its result text before it shows a box: the box
// runs a message loop of its own, and an answer handled inside it (the second
// of the two reads) must not be overwritten afterwards by this older one.
void CMainOps::SetResult(CString& which, bool success) {
  for (CString* text : {&m_configReadResult, &m_statusReadResult, &m_writeResult, &m_saveResult, &m_restartResult})
    text->Empty();
  which = Lib_Ops::ResultText(success);
}

void CMainOps::SetNotSent(CString& which) { which = Lib_Ops::ResultText(false, ToByte(Res::RES_NOT_SENT)); }

void CMainOps::ShowSequenceError(const CString& taken) {
  const CString text = Loaded(Lib_Ops::IDS_SEQUENCE_ERROR);
  Lib_Ops::SetStatusMessage(Lib_Ops::OnOneLine(text, taken));
  AfxMessageBox(Lib_Ops::WithLineUnder(text, taken), MB_ICONERROR);
}

LRESULT CMainOps::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  Lib_Ops::UpdateConnectionStatus();
  const int code = static_cast<int>(wParam);
  const BYTE result = Lib_Ops::ResultOf(lParam);
  Pending ended = TakePending(code);
  // A bare answer (none of ours pending) ends the last write handed in.
  const bool endsAWrite = code == ANS_CONFIG_WRITE2 || ended.answerCode == ANS_CONFIG_WRITE2;
  NoteAnswer(*doc->m_linkNotes, code, result, endsAWrite, ended.write ? ended.write : doc->m_linkNotes->LastWrite());
  switch (code) {
    case ANS_CONFIG_READ2:
      OnConfigRead(doc, result, std::move(ended.scratch));
      break;
    case ANS_STATUS2:
      OnStatusRead(doc, result, std::move(ended.scratch));
      break;
    case ANS_CONFIG_WRITE2:
      OnConfigWritten(result, ended.scratch ? &ended.scratch->acknowledged : nullptr);
      break;
    case ANS_CONFIG_SAVE2:
      OnConfigSaved(doc, result);
      break;
    case ANS_RESTART2:
      OnRestarted(result);
      break;
    case ANS_LINK_ERROR:
      // The request the link error ended did not succeed, and the link is
      // closed; or it found the link closed before its turn, and was not
      // sent.
      m_linkClosed = true;
      if (CString* text = ResultTextOf(ended.answerCode)) {
        if (IsNotSent(result))
          SetNotSent(*text);
        else
          SetResult(*text, false);
      }
      EnableControls();
      // A configuration write the link broke off: the box says also which
      // blocks the device took before, and that it may hold the block the
      // link broke off at (the device may have stored it and then closed).
      Lib_Ops::ShowLinkLost(result, ended.answerCode == ANS_CONFIG_WRITE2 && !IsNotSent(result)
                                        ? TakenText(TakenBy(code, result,
                                                            ended.scratch ? &ended.scratch->acknowledged : nullptr))
                                        : CString());
      break;
    default:
      break;
  }
  Lib_Ops::ShowBusyStatus();
  return 0;
}

void CMainOps::OnConfigRead(CDALVCDoc* doc, BYTE result, std::shared_ptr<ReadScratch> scratch) {
  if (result == ToByte(Res::RES_OK)) {
    if (scratch) {
      for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i)
        std::memcpy(doc->m_pConfig[i], scratch->blocks[i].data(), CONFIG_BLOCK_SIZE);
      std::memcpy(doc->m_deviceClock, scratch->clock, DEVICE_CLOCK_SIZE);
    }
    const BYTE* c = doc->m_deviceClock;
    const unsigned ms = c[0] | (unsigned(c[1]) << 8);
    doc->m_configReadTime = ReadTime{BYTE(ms / 1000), c[2], c[3], c[4], c[5], c[6]};
    doc->m_configReadTimeValid = 1;
    if (CDALVCApp* app = GetDALVCApp())
      doc->m_origin[ORIGIN_INDEX_CONFIGURATION] = LocalOrigin(app->m_connectionKind, doc->m_origin[ORIGIN_INDEX_CONFIGURATION]);
    Lib_Ops::SetStatusMessage(Loaded(IDS_CONFIG_TITLE));
    doc->BuildReport(REPORT_CONFIGURATION);
    doc->SetModifiedFlag(TRUE);
    SetResult(m_configReadResult, true);
  } else {
    SetResult(m_configReadResult, false);
    if (result == ToByte(Res::RES_SEQUENCE_ERROR)) ShowSequenceError();
  }
  EnableControls();
}

void CMainOps::OnStatusRead(CDALVCDoc* doc, BYTE result, std::shared_ptr<ReadScratch> scratch) {
  if (result == ToByte(Res::RES_OK)) {
    if (scratch) {
      std::memcpy(doc->m_statusPage0, scratch->page0.data(), STATUS_PAGE_SIZE);
      std::memcpy(doc->m_statusPage1, scratch->page1.data(), STATUS_PAGE_SIZE);
    }
    Lib_Ops::SetStatusMessage(WithDeviceName(IDS_STATUS_READ));
    doc->BuildReport(REPORT_STATUS);
    doc->SetModifiedFlag(TRUE);
    doc->m_statusRead = 1;
    if (CDALVCApp* app = GetDALVCApp())
      doc->m_origin[ORIGIN_INDEX_STATUS] = LocalOrigin(app->m_connectionKind, doc->m_origin[ORIGIN_INDEX_STATUS]);
    SetResult(m_statusReadResult, true);
  } else if (result == ToByte(Res::RES_SEQUENCE_ERROR)) {
    SetResult(m_statusReadResult, false);
    ShowSequenceError();
  } else {
    SetResult(m_statusReadResult, false);
    doc->m_statusRead = 0;
  }
  EnableControls();
}

void CMainOps::OnConfigWritten(BYTE result, const std::atomic<int>* acknowledged) {
  // A write refused or broken off closes the link (a sequence error keeps it).
  if (result != ToByte(Res::RES_OK) && result != ToByte(Res::RES_SEQUENCE_ERROR)) m_linkClosed = true;
  GetDlgItem(IDC_SAVE)->EnableWindow(SaveUsable());
  // The blocks the device acknowledged before the write failed are in it,
  // and the block it did not answer may be too (unless it refused it).
  const CString taken = TakenText(TakenBy(ANS_CONFIG_WRITE2, result, acknowledged));
  if (result == ToByte(Res::RES_OK)) {
    SetResult(m_writeResult, true);
    EnableControls();
  } else if (const int block = FailedBlock(result)) {
    SetResult(m_writeResult, false);
    EnableControls();
    CString text;
    text.FormatMessage(IDS_BLOCK_NOT_WRITTEN, block);
    Lib_Ops::SetStatusMessage(Lib_Ops::OnOneLine(text, taken));
    // The refusal closed the link.
    AfxMessageBox(Lib_Ops::WithLinkClosed(Lib_Ops::WithLineUnder(text, taken)), MB_ICONERROR);
  } else {
    SetResult(m_writeResult, false);
    if (result == ToByte(Res::RES_SEQUENCE_ERROR))
      ShowSequenceError(taken);
    else
      Lib_Ops::ShowDisconnectedPanes();
    EnableControls();
  }
}

void CMainOps::OnConfigSaved(CDALVCDoc* doc, BYTE result) {
  if (result == ToByte(Res::RES_OK)) {
    Lib_Ops::SetStatusMessage(WithDeviceName(IDS_CONFIG_SAVED));
    doc->BuildReport(REPORT_CONFIGURATION);
    doc->SetModifiedFlag(TRUE);
    SetResult(m_saveResult, true);
    GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
  } else {
    SetResult(m_saveResult, false);
    if (result == ToByte(Res::RES_NOT_OK_SAVE)) {
      m_linkClosed = true;  // a save not taken closes the link
      Lib_Ops::ShowTableMessage(WithDeviceName(IDS_CONFIG_NOT_SAVED), false);
    } else if (result == ToByte(Res::RES_SEQUENCE_ERROR)) {
      ShowSequenceError();
    }
  }
  EnableControls();
}

void CMainOps::OnRestarted(BYTE result) {
  // The session ends with every restart answer: the link is closed.
  m_linkClosed = true;
  if (result == ToByte(Res::RES_OK)) {
    SetResult(m_restartResult, true);
  } else {
    SetResult(m_restartResult, false);
    if (result == ToByte(Res::RES_SEQUENCE_ERROR))
      ShowSequenceError();
    else
      Lib_Ops::ShowDisconnectedPanes();
  }
  EnableControls();
}

