/*
 * Runs the real application inside the test process and sets it against a fake converter that
 * serves TCP on a loopback address. A test's name and salt lead to an address, LoopbackDevice
 * listens there, and a fixture document logs in to it through its own protocol object. The chosen
 * addresses are shared by the whole process under one mutex, so a device that has to move takes
 * later callers of TestAddress with it. Fixture set-up must succeed before documents are made, and
 * window messages are pumped after most steps because answers arrive as posted messages. The
 * journal helpers snapshot a document, work out what a stopped read should leave and compare the
 * two; FileBeside checks that a second open document is untouched by the read.
 */
#include "ops_test_support.h"

#include "dialog_base.h"
#include "doc_closer.h"
#include "main_frame.h"

#include <algorithm>
#include <chrono>
#include <arpa/inet.h>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace OpsTest {

CString Str(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

const std::vector<FakeConv::Account>& Accounts() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // for callers that hold it.
  static const std::vector<FakeConv::Account> accounts = {
      {"Admin", "FlintFlint47?", 4}, {"operator", "Operator-3", 3}, {"user", "User-2", 2},
      {"reader", "Reader-1", 1},     {"device", "Device-5", 5}};
  return accounts;
}

namespace {

// The converter port, the one the connect dialog always uses.
constexpr std::uint16_t kDevicePort = 48666;

// Another process may hold an address: each test takes the first of a
// few candidates that is free when it first asks.
constexpr int kAddressTries = 16;

// The suite name is part of the result, so tests of the same name in two suites get different
// addresses. Outside a running test the result is "none", which such callers share.
std::string CurrentTestName() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
}

// Candidate `attempt` for the test `name` and `salt`: 127.10.x.y from a hash
// of them and the process id (two runs of one test binary, from two build
// trees, start off each other's address).
std::string CandidateFor(const std::string& name, int salt, int attempt) {
  // Salt, process id and attempt shift the starting value before the name is mixed in, so changing
  // one of them moves the whole sequence. The arithmetic is unsigned because it is meant to wrap.
  unsigned h = 2166136261u + static_cast<unsigned>(salt) * 977u + static_cast<unsigned>(::getpid()) * 7919u +
               static_cast<unsigned>(attempt) * 104729u;
  for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
  // The third field falls in 1..250 and the last in 2..251. With h = 1000, 1000 >> 8 is 3 and
  // gives 4, while 1000 % 250 is 0 and gives 2, so the address ends in ".4.2". Different names can
  // meet on one address, which is why callers probe it.
  return "127.10." + std::to_string((h >> 8) % 250 + 1) + "." + std::to_string(h % 250 + 2);
}

// Whether nothing holds `address` at the converter port: a bind there, as
// the fake's own (address reuse on, so that connections of an earlier test
// still closing do not count), succeeds.
bool PortFree(const std::string& address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kDevicePort);
  // inet_pton returns 1 for a well-formed address; anything else counts as not free, and so does a
  // socket that cannot be made below.
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The probe binds without listening and is closed at once, so it reserves nothing. Another
  // process can still take the port before the fake listens; the LoopbackDevice constructor
  // handles that case.
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return bound;
}

// The address each test and salt took, and the next candidate to try.
struct TakenAddress {
  // Empty until the first choice is made; TestAddress uses that to tell a new entry from a settled
  // one.
  std::string address;
  // Keeps growing over the life of the entry, so a later move continues after the candidates
  // already tried instead of starting again.
  int attempt = 0;
};

// Guards g_addresses. TakeNextFree and AnotherDevicesAddress do not lock it themselves: their
// callers must hold it, and locking again inside them would deadlock.
std::mutex g_addressMutex;
// Keyed by test name and salt. Entries are not removed, so a test repeated in the same process
// starts from the address it had before.
std::map<std::pair<std::string, int>, TakenAddress> g_addresses;

// Whether another device of the test `name` (another salt) has `address`.
bool AnotherDevicesAddress(const std::string& name, int salt, const std::string& address) {
  for (const auto& [key, taken] : g_addresses)
    if (key.first == name && key.second != salt && taken.address == address) return true;
  return false;
}

// Moves `taken` (the test's `salt`) on to the next candidate that is free now
// (the last one tried when none is), passing over the addresses of the
// test's other devices: a device is never given another one's address, even
// while that one is not listening.
void TakeNextFree(const std::string& name, int salt, TakenAddress& taken) {
  // Two limits: `tries` counts probed candidates, while `candidates` also counts those skipped as
  // another device's. A skip therefore costs no try, and the loop still ends after 8 * 16 = 128
  // candidates at the latest.
  for (int tries = 0, candidates = 0; tries < kAddressTries && candidates < 8 * kAddressTries; ++candidates) {
    const std::string candidate = CandidateFor(name, salt, taken.attempt++);
    if (AnotherDevicesAddress(name, salt, candidate)) continue;
    // Stored before the probe, so the last candidate remains when none is free. If all were
    // skipped, the address stays as it was, possibly empty.
    taken.address = candidate;
    ++tries;
    if (PortFree(taken.address)) return;
  }
}

}  // namespace

// Computes the candidate without touching g_addresses, so asking does not use up an attempt or
// settle an address.
std::string CandidateAddress(int salt, int attempt) { return CandidateFor(CurrentTestName(), salt, attempt); }

std::string TestAddress(int salt) {
  const std::string name = CurrentTestName();
  std::lock_guard<std::mutex> lock(g_addressMutex);
  // Creates an empty entry on the first call. It is already in the map while TakeNextFree
  // searches, which does no harm since the search ignores the entry of its own salt.
  TakenAddress& taken = g_addresses[{name, salt}];
  // A settled address is not probed again: by now the test's own fake may be the one holding the
  // port.
  if (taken.address.empty()) TakeNextFree(name, salt, taken);
  return taken.address;
}

namespace {

// Another address for the test's device `salt`, when something took its
// address before the fake could listen there.
std::string ReplaceTestAddress(int salt) {
  const std::string name = CurrentTestName();
  std::lock_guard<std::mutex> lock(g_addressMutex);
  TakenAddress& taken = g_addresses[{name, salt}];
  // The entry is changed in place, so TestAddress gives the new address from here on.
  TakeNextFree(name, salt, taken);
  return taken.address;
}

}  // namespace

void AddressFields(const std::string& address, BYTE f[4]) {
  // Fields that sscanf does not reach stay zero: "10.1" gives 10, 1, 0, 0.
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  // The casts keep the low eight bits, so a field of 300 would become 44.
  f[0] = BYTE(a), f[1] = BYTE(b), f[2] = BYTE(c), f[3] = BYTE(d);
}

namespace {
FakeConv::FakeOptions Options() {
  FakeConv::FakeOptions o;
  o.accounts = Accounts();
  // A fixed seed, so each device built here starts from the same one.
  o.seed = 7;
  return o;
}
}  // namespace

// `state` is made with an empty owner: it points at the device's state without keeping it alive,
// so a copy must not be used after this object is gone. The members are built in the order device,
// state, server, and the later two need the first.
LoopbackDevice::LoopbackDevice(int salt)
    // The device's own state: the one its control requests (commissioning
    // date, IEC 61850 modes, Ethernet access) change too.
    : device(Options()), state(std::shared_ptr<FakeConv::DeviceState>(), &device.State()), server(device) {
  std::string error;
  address = TestAddress(salt);
  listening = server.ListenTcp(address, kDevicePort, &error);
  // Taken since the test chose it (another process's test): the next free
  // address for this device, which TestAddress(salt) gives from now on.
  for (int tries = 0; !listening && tries < kAddressTries; ++tries) {
    const std::string next = ReplaceTestAddress(salt);
    // An empty or unchanged address means that the search found nothing new to try, so listening
    // again would only repeat the failure.
    if (next.empty() || next == address) break;
    address = next;
    listening = server.ListenTcp(address, kDevicePort, &error);
  }
  // A non-fatal check, since a constructor cannot return early through ASSERT. The test goes on,
  // and `listening` tells it whether there is a server.
  EXPECT_TRUE(listening) << error;
  if (listening) server.Start();
}

// Stops the server while the device it serves still exists; the members are destroyed only after
// this body.
LoopbackDevice::~LoopbackDevice() { server.Stop(); }

// Shared by the object and its hook, so the log lives as long as either of them holds it.
struct ShortPauses::Log {
  std::mutex mutex;
  std::vector<unsigned> asked;
};

ShortPauses::ShortPauses()
    : m_log(std::make_shared<Log>()), m_hook([log = m_log](unsigned ms) {
        {
          // The lock covers just the entry in the log and is released before the sleep, so threads
          // pausing at the same time do not wait for one another.
          std::lock_guard<std::mutex> lock(log->mutex);
          log->asked.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }) {}

std::vector<unsigned> ShortPauses::Asked() const {
  // The copy is made under the lock, because other threads may be adding pauses meanwhile.
  std::lock_guard<std::mutex> lock(m_log->mutex);
  return m_log->asked;
}

// Tasks are numbered from 1 as they end, and `released` is the highest number allowed to go on.
// The tasks held are those between the two counters.
struct IdleMarkHeldBack::Held {
  std::mutex mutex;
  std::condition_variable changed;
  int reached = 0;   // tasks that ended
  int released = 0;  // of those, let go
};

IdleMarkHeldBack::IdleMarkHeldBack() : m_held(std::make_shared<Held>()) {
  // The hook has its own share of the counters, so a task still waiting when this object is
  // destroyed does not lose them.
  Lib_Connections::SetTaskEndedHook([held = m_held] {
    std::unique_lock<std::mutex> lock(held->mutex);
    const int task = ++held->reached;
    held->changed.notify_all();
    // Waiting gives up the mutex, which lets the window thread read and move the counters. With
    // `released` at 2, tasks 1 and 2 go on and task 3 stays. A wait that times out leaves the
    // counters alone, so RunHeld still counts that task.
    held->changed.wait_for(lock, std::chrono::seconds(5), [&] { return held->released >= task; });
  });
}

IdleMarkHeldBack::~IdleMarkHeldBack() {
  // The hook goes first, so that later tasks are not held. Setting `released` to INT_MAX then
  // frees the waiting ones and any that had already entered the hook.
  Lib_Connections::SetTaskEndedHook({});
  std::lock_guard<std::mutex> lock(m_held->mutex);
  m_held->released = INT_MAX;
  m_held->changed.notify_all();
}

int IdleMarkHeldBack::RunHeld(const Lib_Connections::IConnection& link, int limitMs) {
  auto waiting = [this] {
    std::lock_guard<std::mutex> lock(m_held->mutex);
    return m_held->reached > m_held->released;
  };
  int held = 0;
  for (;;) {
    // Pumps until a task is held or the queue is empty. `limitMs` applies to each round, not to
    // the whole call.
    if (!Lib_Test::PumpUntil([&] { return waiting() || link.QueueLength() == 0; }, limitMs)) return -1;
    // Nothing held here means that the wait ended on an empty queue, so the work is done.
    if (!waiting()) return held;
    // The task's answer was posted before it ended: handled here to its last line.
    Lib_Test::PumpPending();
    // Locked only after the pump: an answer's handler may run for long or queue more work, and
    // ending tasks need this mutex.
    std::lock_guard<std::mutex> lock(m_held->mutex);
    // Counts what is held now, including tasks that ended during the pump. With 3 reached and 1
    // released it adds 2.
    held += m_held->reached - m_held->released;
    m_held->released = m_held->reached;
    m_held->changed.notify_all();
  }
}

void AppFixture::SetUp() {
  m_app = std::make_unique<CDALVCApp>();
  // Must be set before InitInstance, which is where the application starts up.
  m_app->m_args = {CString("--no-start-sequence")};
  ASSERT_TRUE(m_app->InitInstance());
  // Drops boxes recorded during start-up, so a test's count begins at zero.
  m_boxes.Clear();
}

void AppFixture::TearDown() {
  // TearDown also runs after a failed SetUp. The order below matters: documents close, their
  // closers finish, and only then does the application exit and go away.
  if (!m_app) return;
  m_app->CloseAllDocuments(TRUE);
  // Documents that closed with a busy link end before the next test.
  EXPECT_TRUE(Lib_DocClose::WaitForClosers(std::chrono::seconds(20)));
  m_app->ExitInstance();
  m_app.reset();
}

CDALVCDoc* AppFixture::NewDoc() {
  // The empty path asks for a new untitled document. If none is made, the cast yields null and the
  // caller gets null.
  CDocument* d = m_app->DocTemplates().at(0)->OpenDocumentFile(CString());
  Lib_Test::PumpPending();
  return dynamic_cast<CDALVCDoc*>(d);
}

CDALVCDoc* AppFixture::NewNetDoc() {
  CDALVCDoc* doc = NewDoc();
  if (!doc) return nullptr;
  // The kind is set on both the application and the document. The active context points into the
  // document, so it is valid only as long as the document is open.
  m_app->m_connectionKind = CONNECTION_NET;
  m_app->CreateConnectionObjects(doc->m_context, CONNECTION_NET);
  doc->m_connectionKind = CONNECTION_NET;
  m_app->m_pActiveContext = &doc->m_context;
  return doc;
}

void AppFixture::Activate(CDALVCDoc* doc) {
  // Needs a document with at least one view. A failed ASSERT returns from this function only, and
  // the calling test goes on.
  auto* child = dynamic_cast<CMDIChildWnd*>(doc->Views().front()->GetParentFrame());
  ASSERT_TRUE(child);
  child->MDIActivate();
  Lib_Test::PumpPending();
}

CString AppFixture::Pane(int index) const {
  CMainFrame* frame = GetMainFrame();
  // Without a main frame the text is empty, so a test's comparison fails instead of following a
  // null pointer.
  return frame ? frame->m_wndStatusBar.GetPaneText(index) : CString();
}

bool AppFixture::LoginDirect(CDALVCDoc* doc, const std::string& address, const char* name, const char* password) {
  // The protocol receives pointers to these strings; being static, they outlast the call. The next
  // login overwrites them.
  static CString user, pass;
  user = CString(name);
  pass = CString(password);
  doc->m_context.netParams->address = CString(address);
  bool answered = false;
  BYTE result = 0;
  const int accepted = doc->m_context.protocol->ConnectViaNET(
      &user, &pass, &doc->m_accessLevel, 1, 254, doc->m_context.netParams, [&](int, void* data) {
        result = *static_cast<BYTE*>(data);
        answered = true;
      });
  // Zero means the request was not taken, so there is no answer to wait for.
  if (!accepted) return false;
  // The answer callback writes to this function's locals, so the link must be idle before
  // returning.
  doc->m_context.connection->WaitIdle();
  // Set whatever the device answered; the return value alone tells whether the login succeeded.
  doc->m_context.userName = user;
  return answered && result == 1;
}

void DeviceDialogTest::SetUp() {
  AppFixture::SetUp();
  // A fatal failure in the base SetUp returns only from there, so it has to be checked before the
  // application is used.
  if (HasFatalFailure()) return;
  m_doc = NewNetDoc();
  ASSERT_TRUE(m_doc);
  m_doc->m_accessLevel = ROLE_ADMINISTRATOR;
  // Runs while a box is up, the one moment when the pane beneath it can be recorded, and answers
  // each box with OK.
  m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord&) {
    m_paneAtBox.push_back(Pane(PANE_MESSAGE));
    return IDOK;
  });
}

std::shared_ptr<StubLink> DeviceDialogTest::UseStubLink(bool connected, const CString& errorText,
                                                        bool takesRequests) {
  // The test and the document share the stub, so its `exchanges` and `kept` can be read after the
  // dialog has closed.
  auto link = std::make_shared<StubLink>(connected, errorText, takesRequests);
  m_doc->m_context.connection = link;
  return link;
}

INT_PTR DeviceDialogTest::Run(CDialog& dlg, const std::function<void(Lib_Test::DialogDriver&)>& body) {
  // Registered before DoModal, which does not return until the dialog ends. The script is found by
  // the dialog's template id.
  m_scripts.On(dlg.GetTemplateId(), [&dlg, body](Lib_Test::DialogDriver& d) {
    body(d);
    // Keeps DoModal from waiting for ever; Run then returns IDCANCEL.
    if (dlg.IsWindowVisible()) d.EndDialog(IDCANCEL);
  });
  return dlg.DoModal();
}

void DeviceDialogTest::Answer(CWnd& dlg, int code, BYTE result) {
  // The message carries a pointer to this slot and is handled later. A deque does not move its
  // elements on push_back, so pointers from earlier answers stay valid too.
  m_results.push_back({result, 0});
  dlg.PostMessage(WM_DEVICE_NOTIFY, code, reinterpret_cast<LPARAM>(m_results.back().data()));
  Lib_Test::PumpPending();
}

void DeviceDialogTest::Settle() {
  // A copy of the pointer keeps the link alive even if a handler replaces the document's
  // connection during the pump.
  auto link = m_doc->m_context.connection;
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, 10000));
  // The last task may have posted its answer just before the queue emptied, so one more pump
  // handles it.
  Lib_Test::PumpPending();
}

bool DeviceDialogTest::Login(const char* name, const char* password) {
  // Asks for the address at login time, so a device that moved on is still found. It must already
  // be listening.
  return LoginDirect(m_doc, TestAddress(), name, password);
}

std::vector<CString> AppFixture::BoxTexts() const {
  std::vector<CString> texts;
  for (const auto& r : m_boxes.Records()) texts.push_back(r.text);
  return texts;
}

void DeviceDialogTest::ExpectOnlyBox(const char* text, UINT icon) {
  if (!text) {
    // Comparing with an empty list, rather than checking a count, makes a failure print the
    // unexpected texts.
    EXPECT_EQ(BoxTexts(), std::vector<CString>{});
    return;
  }
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString(text)});
  // Last() is read only when there is exactly one box; any other count has already failed above.
  if (m_boxes.Count() == 1) {
    EXPECT_EQ(m_boxes.Last().icon, icon);
  }
}

namespace {
BYTE* OperationalTable(CDALVCDoc& d) { return reinterpret_cast<BYTE*>(d.m_pOperationalJournal); }
BYTE* CommandTable(CDALVCDoc& d) { return reinterpret_cast<BYTE*>(d.m_pCommandJournal); }
BYTE* TechnologicalTable(CDALVCDoc& d) { return reinterpret_cast<BYTE*>(d.m_pTechnologicalJournal); }
BYTE* ArchiveTable(CDALVCDoc& d) { return reinterpret_cast<BYTE*>(d.m_pAccessArchive); }
// Size of the whole table in the document, kept apart from the buffer size that a read delivers.
constexpr std::size_t kEventTable = JOURNAL_RECORD_COUNT * sizeof(EventRecord);
}  // namespace

// The fields are given by position, so they must follow the order in JournalPlace. The three event
// journals share their sizes and differ in members, origin index and display.
const JournalPlace kOperationalPlace{"operational", OperationalTable, kEventTable, JOURNAL_BUFFER_SIZE,
                                     sizeof(EventRecord), &CDALVCDoc::m_operationalProgress,
                                     &CDALVCDoc::m_operationalEventsRead, &CDALVCDoc::m_operationalReadTime,
                                     ORIGIN_INDEX_OPERATIONAL, DISPLAY_OPERATIONAL_EVENTS};
const JournalPlace kCommandPlace{"command", CommandTable, kEventTable, JOURNAL_BUFFER_SIZE, sizeof(EventRecord),
                                 &CDALVCDoc::m_commandProgress, &CDALVCDoc::m_commandEventsRead,
                                 &CDALVCDoc::m_commandReadTime, ORIGIN_INDEX_COMMAND, DISPLAY_COMMAND_EVENTS};
const JournalPlace kTechnologicalPlace{"technological", TechnologicalTable, kEventTable, JOURNAL_BUFFER_SIZE,
                                       sizeof(EventRecord), &CDALVCDoc::m_technologicalProgress,
                                       &CDALVCDoc::m_technologicalEventsRead, &CDALVCDoc::m_technologicalReadTime,
                                       ORIGIN_INDEX_TECHNOLOGICAL, DISPLAY_TECHNOLOGICAL_EVENTS};
// The archive has its own record type and buffer size, so its sizes must not be taken from the
// event journals.
const JournalPlace kArchivePlace{"access_archive", ArchiveTable, JOURNAL_RECORD_COUNT * sizeof(AccessRecord),
                                 ARCHIVE_BUFFER_SIZE, sizeof(AccessRecord), &CDALVCDoc::m_accessProgress,
                                 &CDALVCDoc::m_accessArchiveRead, &CDALVCDoc::m_accessReadTime,
                                 ORIGIN_INDEX_ACCESS_ARCHIVE, DISPLAY_ACCESS_ARCHIVE};

HeldJournal Held(CDALVCDoc& doc, const JournalPlace& place) {
  HeldJournal held;
  const BYTE* table = place.table(doc);
  // Copies the bytes, so the snapshot does not change when a later read writes to the table.
  held.records.assign(table, table + place.tableBytes);
  held.count = (doc.*place.progress).count.load();
  held.read = doc.*place.flag;
  held.readTime = doc.*place.readTime;
  held.origin = doc.m_origin[place.origin];
  held.modified = doc.IsModified();
  held.display = doc.m_displayMode;
  return held;
}

HeldJournal HoldEarlierJournal(CDALVCDoc& doc, const JournalPlace& place) {
  // A filler that is not zero, so bytes left from the earlier journal can be told from those a
  // read cleared.
  std::memset(place.table(doc), 0xEE, place.tableBytes);
  (doc.*place.progress).SetCount(7);
  (doc.*place.progress).SetProgress(7);
  doc.*place.flag = TRUE;
  // Six different values, so a field that is swapped or only partly replaced shows in the
  // comparison.
  doc.*place.readTime = ReadTime{1, 2, 3, 4, 5, 6};
  doc.m_origin[place.origin] = ORIGIN_LOCAL_USB;
  doc.m_displayMode = DISPLAY_SPLASH;
  // Comes after the other changes, so the journal counts as saved when the snapshot is taken.
  doc.SetModifiedFlag(FALSE);
  return Held(doc, place);
}

HeldJournal AfterStopWithRecords(const HeldJournal& before, const JournalPlace& place,
                                 const FakeConv::JournalContent& device, unsigned records) {
  HeldJournal after = before;
  // Only the part a read delivers is cleared; the rest of the table keeps the bytes of `before`.
  // `readBytes` must not exceed the table.
  std::fill(after.records.begin(), after.records.begin() + static_cast<long>(place.readBytes), BYTE{0});
  for (unsigned i = 0; i < records; ++i) {
    // at() throws when the device's journal has fewer than `records` entries. With 8 records,
    // slots 0 to 7 are filled and the next one starts at 8 * recordSize.
    const FakeConv::Bytes& r = device.records.at(i);
    std::copy(r.begin(), r.end(), after.records.begin() + static_cast<long>(i * place.recordSize));
  }
  after.count = static_cast<std::int16_t>(records);
  after.read = TRUE;
  std::memcpy(&after.readTime, device.readTime.data(), sizeof after.readTime);
  after.modified = TRUE;
  after.display = place.display;
  return after;
}

void ExpectHeld(const HeldJournal& expected, const HeldJournal& now) {
  // Compared inside EXPECT_TRUE so that a failure prints a word, not the whole table.
  EXPECT_TRUE(expected.records == now.records) << "records";
  EXPECT_EQ(expected.count, now.count) << "count";
  EXPECT_EQ(expected.read, now.read) << "read flag";
  EXPECT_EQ(0, std::memcmp(&expected.readTime, &now.readTime, sizeof now.readTime)) << "read time";
  EXPECT_EQ(expected.origin, now.origin) << "origin";
  EXPECT_EQ(expected.modified, now.modified) << "modified mark";
  EXPECT_EQ(expected.display, now.display) << "report shown";
}

const char* NameOf(SecondRead way) {
  // No default case, so a compiler can warn when a new enumerator lacks a name; the empty string
  // is for values outside the enum.
  switch (way) {
    case SecondRead::StoppedBeforeTheFirstRecord: return "stopped_before_the_first_record";
    case SecondRead::FailedAtTheHeader: return "failed_at_the_header";
    case SecondRead::FailedAtABlock: return "failed_at_a_block";
    case SecondRead::StoppedAfterSomeRecords: return "stopped_after_some_records";
  }
  return "";
}

// ---------------------------------------------------------------- a file beside the read

void Activate(CDALVCDoc* doc) {
  CMainFrame* frame = GetMainFrame();
  // Stops before front() is called on an empty list of views. The failure returns only from here,
  // so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(frame && doc && !doc->Views().empty());
  auto* child = dynamic_cast<CMDIChildWnd*>(doc->Views().front()->GetParentFrame());
  ASSERT_NE(child, nullptr);
  frame->MDIActivate(child);
  Lib_Test::PumpPending();
  // Confirms that the switch really happened; commands and reports checked afterwards depend on
  // the active document.
  ASSERT_EQ(GetActiveDoc(), doc);
}

namespace {
// The three event reports share this line, so the text alone does not tell which one is shown: the
// report must be chosen first. It has to match to the last character, tab included.
constexpr const char* kEventsTimeLine = "Время считывания событий из устройства:\t";
}  // namespace

const TimeShown kConfigurationTime{DocFile::TIME_CONFIGURATION, 32777, "Время считывания конфигурации из устройства: \t"};
const TimeShown kOperationalTime{DocFile::TIME_OPERATIONAL, 32779, kEventsTimeLine};
const TimeShown kCommandTime{DocFile::TIME_COMMAND, 32805, kEventsTimeLine};
const TimeShown kTechnologicalTime{DocFile::TIME_TECHNOLOGICAL, 32806, kEventsTimeLine};
const TimeShown kAccessArchiveTime{DocFile::TIME_ACCESS_ARCHIVE, 0, "Время считывания архива доступа из устройства:\t"};

FileBeside::FileBeside()
    : m_path(m_folder.Path("beside.zeb")), m_file(StampedFile::Image(StampedFile::kFirst)) {
  // The folder is declared first and so exists before the path is built from it. The check is
  // non-fatal because this is a constructor.
  EXPECT_TRUE(m_folder.Made() && StampedFile::Write(m_path, m_file));
}

void FileBeside::Open(CDALVCDoc* reading) {
  CDocument* d = AfxGetApp()->DocTemplates().at(0)->OpenDocumentFile(CString(m_path));
  Lib_Test::PumpPending();
  // The application owns the document; this pointer is good only until the document closes.
  m_opened = dynamic_cast<CDALVCDoc*>(d);
  ASSERT_NE(m_opened, nullptr);
  // Opening a file makes its document the active one, so the reading document is brought back
  // before the test goes on.
  ASSERT_NO_FATAL_FAILURE(Activate(reading));
}

namespace {
// `doc`'s report has `where`'s line with `time`; shown first, when it can be.
void ExpectTimeInReport(CDALVCDoc* doc, const TimeShown& where, const StampedFile::Stamp& time) {
  // The command below goes through the main frame, so the right document must be active first.
  ASSERT_NO_FATAL_FAILURE(Activate(doc));
  if (where.show) {
    ASSERT_TRUE(GetMainFrame()->RouteCommand(where.show));
  }
  // Line and time are searched for as one string, so a time standing elsewhere in the report does
  // not count.
  EXPECT_NE(doc->m_reportText.Find(CString(where.line) + CString(StampedFile::Shown(time))), -1)
      << doc->m_reportText.ToUtf8();
}
}  // namespace

void FileBeside::ExpectEachKeepsItsOwn(CDALVCDoc* reading, const TimeShown& where,
                                       const StampedFile::Stamp& expected) {
  // Open must have succeeded first.
  ASSERT_NE(m_opened, nullptr);
  // All other times keep their default, so the check also fails if the document holds a read time
  // besides the one in `where`.
  StampedFile::Stamps own;
  own.times[where.time] = expected;
  // Saved under a different name, so the file of the other document is not overwritten.
  const std::string saved = m_folder.Path("reading.zeb");
  ASSERT_TRUE(reading->OnSaveDocument(CString(saved)));
  EXPECT_EQ(StampedFile::Of(StampedFile::Read(saved)), own);
  ExpectTimeInReport(reading, where, expected);

  ASSERT_TRUE(m_opened->OnSaveDocument(CString(m_path)));
  EXPECT_TRUE(StampedFile::Read(m_path) == m_file) << "every byte as it was";
  // With no command to show its report, as for the access archive, the other document is checked
  // by its file alone.
  if (where.show) ExpectTimeInReport(m_opened, where, StampedFile::kFirst.times[where.time]);
}

}  // namespace OpsTest
