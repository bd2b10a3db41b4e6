#include "dalvc_doc.h"

#include "dalvc_app.h"
#include "dalvc_view.h"
#include "doc_defaults.h"
#include "document_file.h"
#include "frames.h"
#include "msgbox.h"

#include <algorithm>
#include <cstring>
#include <vector>

static_assert(sizeof(EventRecord) == DocFile::EVENT_RECORD_BYTES);
static_assert(sizeof(AccessRecord) == DocFile::ACCESS_RECORD_BYTES);
static_assert(JOURNAL_RECORD_COUNT == DocFile::JOURNAL_RECORDS);
static_assert(STATUS_PAGE_SIZE == DocFile::STATUS_PAGE_BYTES && ORIGIN_SIZE == DocFile::ORIGIN_BYTES);
static_assert(COUNTER_PAGE3_SIZE == DocFile::COUNTER_PAGE3_BYTES);
static_assert(COMMAND_COUNTERS_SIZE == DocFile::COMMAND_COUNTERS_BYTES);
static_assert(sizeof(ReadTime) == DocFile::READ_TIME_BYTES);

namespace {

constexpr UINT IDS_ERROR = 422;

// The owned buffers, allocated zeroed.
template <class T>
T* NewZeroed(std::size_t n) {
  return new T[n]();
}

std::array<BYTE, DocFile::READ_TIME_BYTES> TimeBytes(const ReadTime& t) {
  return {t.second, t.minute, t.hour, t.day, t.month, t.year};
}

ReadTime TimeOf(const std::array<BYTE, DocFile::READ_TIME_BYTES>& b) {
  ReadTime t{};
  t.second = b[0];
  t.minute = b[1];
  t.hour = b[2];
  t.day = b[3];
  t.month = b[4];
  t.year = b[5];
  return t;
}

// Leading decimal number as atoi reads it (blanks, a sign, digits); 0 when
// there is none. Values beyond the 32-bit range saturate.
long long LeadingNumber(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min(v * 10 + (s[i] - '0'), 10'000'000'000LL);
  return negative ? -v : v;
}

}  // namespace

// ============================================================ construction

CDALVCDoc::CDALVCDoc() {
  MapCommand(ID_DEVICE_NOTIFY, &CDALVCDoc::OnDeviceNotifyCommand);
  RegisterCommands();

  // Block R1 is the module identification record, zeroed like the others.
  m_pConfig[0] = NewZeroed<BYTE>(CONFIG_BLOCK_SIZE);
  m_pConfig[1] = NewZeroed<BYTE>(CONFIG_BLOCK_SIZE);
  m_pConfig[2] = NewZeroed<BYTE>(CONFIG_BLOCK_SIZE);
  m_pReserveBlock = NewZeroed<BYTE>(RESERVE_BLOCK_SIZE);
  m_pAccessArchive = NewZeroed<AccessRecord>(JOURNAL_RECORD_COUNT);
  m_pTechnologicalJournal = NewZeroed<EventRecord>(JOURNAL_RECORD_COUNT);
  m_pCommandJournal = NewZeroed<EventRecord>(JOURNAL_RECORD_COUNT);
  m_pOperationalJournal = NewZeroed<EventRecord>(JOURNAL_RECORD_COUNT);
  for (std::size_t i = 3; i < CONFIG_BLOCK_COUNT; ++i) m_pConfig[i] = NewZeroed<BYTE>(CONFIG_BLOCK_SIZE);

  SetDefaultConfiguration();

  m_notifyCallback = [this](int answerCode, void* data) { PostDeviceNotify(answerCode, data); };
}

std::unique_ptr<CDocument> CDALVCDoc::CreateObject() { return std::make_unique<CDALVCDoc>(); }

CDALVCDoc::~CDALVCDoc() {
  if (!m_endsOffWindowThread) ForgetAsCurrent();
  // The connection goes first: a procedure still queued on it (a journal
  // read, or a logout carrying this document's callback) may write the
  // buffers or call back into the document until the worker is idle.
  DestroyContext();
  FreeBuffers();
  m_notifyCallback = nullptr;
}

void CDALVCDoc::ForgetAsCurrent() {
  // Nobody may reach this document's connection through the current context
  // once it is gone, nor take its kind for the current one: with no current
  // document, File>New cancelled creates nothing.
  if (CDALVCApp* app = GetDALVCApp(); app && app->m_pActiveContext == &m_context) {
    app->m_pActiveContext = nullptr;
    app->m_connectionKind = CONNECTION_NONE;
  }
}

void CDALVCDoc::DestroyContext() {
  m_context.userName.Empty();
  m_context.portParams.reset();
  m_context.comParams.reset();
  m_context.usbParams.reset();
  m_context.netParams.reset();
  // The protocol logs out when the link is connected and waits until idle.
  m_context.protocol.reset();
  if (m_context.connection) {
    m_context.connection->WaitIdle();
    m_context.connection.reset();  // the last owner stops the worker
  }
}

void CDALVCDoc::FreeBuffers() {
  for (std::size_t i = CONFIG_BLOCK_COUNT; i-- > 3;) {
    delete[] m_pConfig[i];
    m_pConfig[i] = nullptr;
  }
  delete[] m_pOperationalJournal;
  delete[] m_pCommandJournal;
  delete[] m_pTechnologicalJournal;
  delete[] m_pAccessArchive;
  delete[] m_pReserveBlock;
  m_pOperationalJournal = m_pCommandJournal = m_pTechnologicalJournal = nullptr;
  m_pAccessArchive = nullptr;
  m_pReserveBlock = nullptr;
  for (std::size_t i = 3; i-- > 0;) {
    delete[] m_pConfig[i];
    m_pConfig[i] = nullptr;
  }
}

BOOL CDALVCDoc::OnNewDocument() { return CDocument::OnNewDocument() ? TRUE : FALSE; }

void CDALVCDoc::SetDefaultConfiguration() {
  WriteDocumentDefaults(m_pConfig, m_pReserveBlock);
  std::fill_n(m_pOperationalJournal, JOURNAL_RECORD_COUNT, EventRecord{});
  std::fill_n(m_pCommandJournal, JOURNAL_RECORD_COUNT, EventRecord{});
  std::fill_n(m_pTechnologicalJournal, JOURNAL_RECORD_COUNT, EventRecord{});
  std::fill_n(m_pAccessArchive, JOURNAL_RECORD_COUNT, AccessRecord{});
  std::memset(m_statusPage0, 0, sizeof m_statusPage0);
  std::memset(m_commandCounters, 0, sizeof m_commandCounters);
  std::memset(m_counterPage3, 0, sizeof m_counterPage3);
  std::memset(m_clockSetRequest, 0, sizeof m_clockSetRequest);
}

// ============================================================ firmware version

int CDALVCDoc::GetFirmwareVersion() const {
  if (!m_statusRead) return FIRMWARE_STATUS_NOT_READ;
  constexpr std::size_t kTextBytes = 17;
  std::string text;
  for (std::size_t i = 0; i < kTextBytes && m_statusPage0[i] != 0; ++i) text.push_back(static_cast<char>(m_statusPage0[i]));
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return FIRMWARE_NOT_PARSABLE;
  const std::size_t blank = text.find(' ', dot);
  if (blank == std::string::npos) return FIRMWARE_NOT_PARSABLE;
  if (dot < 3) return FIRMWARE_NOT_PARSABLE;
  const std::size_t v = text.find('V', dot - 3);
  if (v == std::string::npos) return FIRMWARE_NOT_PARSABLE;
  // A "V" after the dot leaves nothing between it and the dot: major 0.
  const long long major = v + 1 < dot ? LeadingNumber(text.substr(v + 1, dot - v - 1)) : 0;
  const long long minor = LeadingNumber(text.substr(dot + 1, blank - dot - 1));
  const long long version = major * 100 + minor;
  return static_cast<int>(std::clamp<long long>(version, INT32_MIN, INT32_MAX));
}

// ============================================================ answer callback

void CDALVCDoc::PostDeviceNotify(int, void*) {
  if (HWND main = CDALVCApp::MainWindowHandle()) ::PostMessage(main, WM_COMMAND, ID_DEVICE_NOTIFY, 0);
}

void CDALVCDoc::OnDeviceNotifyCommand() {
  CWnd* main = AfxGetMainWnd();
  if (!main) {
    AfxMessageBox(IDS_ERROR, MB_ICONINFORMATION);
    return;
  }
  RefreshMainFrameStatus(main);
}

void CDALVCDoc::UpdateFrameCaptions() {
  for (CView* view : Views())
    if (auto* own = dynamic_cast<CDALVCView*>(view)) own->UpdateFrameCaption();
}

CDALVCDoc* GetActiveDoc() {
  auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (!frame) return nullptr;
  CMDIChildWnd* child = frame->MDIGetActive();
  if (!child) return nullptr;
  return dynamic_cast<CDALVCDoc*>(child->GetActiveDocument());
}

LinkNotes* ActiveLinkNotes() {
  CDALVCDoc* doc = GetActiveDoc();
  return doc ? doc->m_linkNotes.get() : nullptr;
}

// ============================================================ document file

void CDALVCDoc::Serialize(CArchive& ar) {
  JournalProgress* progress[DocFile::COUNT_COUNT] = {&m_operationalProgress, &m_commandProgress,
                                                     &m_technologicalProgress, &m_accessProgress};
  BOOL* flags[DocFile::FLAG_COUNT] = {&m_statusRead,      &m_countersRead,
                                      &m_operationalEventsRead, &m_commandEventsRead,
                                      &m_technologicalEventsRead, &m_accessArchiveRead};
  ReadTime* times[DocFile::TIME_COUNT] = {};
  times[DocFile::TIME_OPERATIONAL] = &m_operationalReadTime;
  times[DocFile::TIME_CONFIGURATION] = &m_configReadTime;
  times[DocFile::TIME_COMMAND] = &m_commandReadTime;
  times[DocFile::TIME_TECHNOLOGICAL] = &m_technologicalReadTime;
  times[DocFile::TIME_ACCESS_ARCHIVE] = &m_accessReadTime;

  DocFile::DocumentImage image;
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) image.config[i] = m_pConfig[i];
  image.reserveBlock = m_pReserveBlock;
  image.statusPage0 = m_statusPage0;
  image.statusPage1 = m_statusPage1;
  image.journals[DocFile::JOURNAL_OPERATIONAL] = &m_pOperationalJournal[0].code.bytes[0];
  image.journals[DocFile::JOURNAL_COMMAND] = &m_pCommandJournal[0].code.bytes[0];
  image.journals[DocFile::JOURNAL_TECHNOLOGICAL] = &m_pTechnologicalJournal[0].code.bytes[0];
  image.accessArchive = &m_pAccessArchive[0].code.bytes[0];
  image.commandCounters = m_commandCounters;
  image.counterPage3 = m_counterPage3;
  image.origin = m_origin;
  image.header = m_fileHeader;
  for (int i = 0; i < DocFile::FLAG_COUNT; ++i) image.flags[i] = static_cast<DWORD>(*flags[i]);
  for (int k = 0; k < DocFile::COUNT_COUNT; ++k) image.counts[k] = progress[k]->Read().count;
  for (int t = 0; t < DocFile::TIME_COUNT; ++t) image.readTimes[t] = TimeBytes(*times[t]);

  if (ar.IsStoring()) {
    std::vector<BYTE> bytes;
    DocFile::SaveImage(image, bytes);
    ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    return;
  }

  // Loading: at most the file's length; the rest of a longer file is not
  // read. The buffer is not cleared first: only the bytes read are used.
  const std::unique_ptr<BYTE[]> file(new BYTE[DocFile::FILE_SIZE]);
  std::size_t got = 0;
  while (got < DocFile::FILE_SIZE) {
    const UINT n = ar.Read(file.get() + got, static_cast<UINT>(DocFile::FILE_SIZE - got));
    if (n == 0) break;
    got += n;
  }
  const DocFile::LoadResult result = DocFile::LoadImage(std::span<const BYTE>(file.get(), got), image);
  if (!result.opened) {
    // Not even the header: the framework reports that the file cannot be opened.
    throw CArchiveException(CArchiveException::endOfFile, ar.GetFile() ? ar.GetFile()->GetFilePath() : CString());
  }
  m_fileHeader = image.header;
  for (int t = 0; t < DocFile::TIME_COUNT; ++t) *times[t] = TimeOf(image.readTimes[t]);
  m_configReadTimeValid = result.configReadTimeValid ? TRUE : FALSE;
  for (int i = 0; i < DocFile::FLAG_COUNT; ++i) *flags[i] = static_cast<BOOL>(image.flags[i]);
  for (int k = 0; k < DocFile::COUNT_COUNT; ++k) progress[k]->SetCount(image.counts[k]);

  // A file cut short misses many sections at once: one box names them all,
  // each text once, in the order of the file.
  if (!result.boxes.empty()) {
    std::vector<UINT> named;
    CString text;
    for (UINT box : result.boxes) {
      if (std::find(named.begin(), named.end(), box) != named.end()) continue;
      named.push_back(box);
      CString line;
      line.LoadString(box);
      if (!text.IsEmpty()) text += L"\n";
      text += line;
    }
    Lib_Fw::ShowMessageBox(nullptr, text, CString(kAppCaption), MB_ICONERROR);
  }
  if (result.checksumMismatch) SetDefaultConfiguration();
}

BOOL CDALVCDoc::OnSaveDocument(const CString& path) {
  auto fail = [&path](const CString& reason) {
    CString text;
    text.FormatMessage(L"Не удаётся сохранить документ \"%1\": %2.", path, reason);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return FALSE;
  };
  // The document goes to a new file beside the file its path leads to, which
  // takes that file's place once it is whole: a failed save leaves the file
  // as it was. A new document is made as any new file of the user (0666 less
  // the umask); one it replaces keeps its own permissions, owner and group.
  CFileReplacement save;
  if (const CString reason = save.Begin(path); !reason.IsEmpty()) return fail(reason);
  try {
    CArchive ar(&save.File(), CArchive::store);
    Serialize(ar);
  } catch (const CException& e) {
    save.Abandon();
    return fail(save.Reason(e));
  }
  if (const CString reason = save.Commit(); !reason.IsEmpty()) return fail(reason);
  SetModifiedFlag(FALSE);
  return TRUE;
}
