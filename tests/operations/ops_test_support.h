// Shared pieces of the operations tests: the application with its main
// frame (no start sequence), documents with a network link, the fake
// converter on a loopback address, short pauses and the status panes.
#pragma once
#include "dalvc_app.h"
#include "dialog.h"
#include "dalvc_doc.h"
#include "fake_device.h"
#include "fake_device_state.h"
#include "fake_journals.h"
#include "fake_server.h"
#include "platform.h"
#include "stamped_file.h"
#include "testing/seams.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace OpsTest {

CString Str(UINT id);

// The fake's accounts.
const std::vector<FakeConv::Account>& Accounts();

// A loopback address of this test's own (127.10.x.y from its name), so that
// tests running side by side never share the converter port; `salt` gives
// one for another device of the test, never the address of any other salt.
// The first call of a test takes the first of its candidates that nothing
// holds at the converter port (another process's test may); later calls give
// the same, or the one its LoopbackDevice moved on to.
std::string TestAddress(int salt = 0);
// The candidate `attempt` (0 the first) that TestAddress tries for this test
// and `salt`.
std::string CandidateAddress(int salt, int attempt);
// The four fields of a dotted address.
void AddressFields(const std::string& address, BYTE f[4]);

// A link that claims to be up (or down, with an error text of its own) and
// refuses every request, so that a dialog's refusal paths and its checks
// before a request can be driven without a device; or, taking requests,
// keeps them without ever running them, so that a dialog waits for the
// answer a test then posts.
class StubLink : public Lib_Connections::IConnection {
 public:
  StubLink(bool connected, const CString& errorText, bool takesRequests = false)
      : IConnection(nullptr), m_connected(connected), m_errorText(errorText), m_takes(takesRequests) {}
  int Search(std::shared_ptr<Lib_Connections::IConnectionParams>) override { return 0; }
  using IConnection::Connect;
  int Connect(std::shared_ptr<Lib_Connections::IConnectionParams>) override { return 0; }
  int IsConnected() override { return m_connected; }
  int Exchange(Lib_Connections::ExchangeProcedure procedure) override {
    ++exchanges;
    if (m_takes) kept.push_back(std::move(procedure));
    return m_takes ? 1 : 0;
  }
  CString GetErrorText() override { return m_errorText; }
  int SetTimeouts(DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
  void ClearBufTxRx() override {}

  std::atomic<int> exchanges{0};
  std::vector<Lib_Connections::ExchangeProcedure> kept;  // taken, never run

 private:
  int m_connected;
  CString m_errorText;
  bool m_takes;
};

// The fake converter serving TCP on `address`:48666, the port the connect
// dialog always uses: the test's device `salt` (0 its first, 1 a second one),
// at TestAddress(salt). Where something took that address meanwhile, it
// moves on to its next free one (`address`, and TestAddress(salt)'s from
// then on), never to one of the test's other devices.
class LoopbackDevice {
 public:
  explicit LoopbackDevice(int salt = 0);
  ~LoopbackDevice();
  FakeConv::FakeDevice device;
  std::shared_ptr<FakeConv::DeviceState> state;
  FakeConv::FakeServer server;
  std::string address;
  bool listening = false;
};

// Every wait of the link and the protocol takes one millisecond; how long
// each was to last is kept.
class ShortPauses {
 public:
  ShortPauses();
  // The pauses asked for so far, in milliseconds (any thread).
  std::vector<unsigned> Asked() const;

 private:
  struct Log;
  std::shared_ptr<Log> m_log;
  Lib_Platform::ScopedSleepHook m_hook;
};

// While one lives, each task of every link, once ended, keeps its link busy
// until the test lets it go (RunHeld): the answer the task posted is then
// handled while the link still says it is busy, as on a loaded machine where
// the window is quicker than the link's worker. A task nobody lets go waits
// a few seconds at most.
class IdleMarkHeldBack {
 public:
  IdleMarkHeldBack();
  // Lets every task go.
  ~IdleMarkHeldBack();
  IdleMarkHeldBack(const IdleMarkHeldBack&) = delete;
  IdleMarkHeldBack& operator=(const IdleMarkHeldBack&) = delete;
  // Window thread: lets `link` run what is queued; each task, once ended,
  // is held until the window has handled everything posted so far (the
  // answer of the task, any box it shows included), then let go. The tasks
  // held, or -1 when the queue did not empty within `limitMs`.
  int RunHeld(const Lib_Connections::IConnection& link, int limitMs = 10000);

  struct Held;

 private:
  std::shared_ptr<Held> m_held;
};

// The application with its real main frame; the start sequence does not run.
class AppFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new untitled document, made the active one.
  CDALVCDoc* NewDoc();
  // A new document with a network link (not connected yet) as the current
  // connection.
  CDALVCDoc* NewNetDoc();
  // Makes `doc` the active document, as a click on its window does.
  static void Activate(CDALVCDoc* doc);
  CString Pane(int index) const;
  // Logs `doc` in through its protocol object directly (no dialog).
  bool LoginDirect(CDALVCDoc* doc, const std::string& address, const char* name, const char* password);
  // The texts of the boxes shown so far.
  std::vector<CString> BoxTexts() const;

  ShortPauses m_pauses;
  std::unique_ptr<CDALVCApp> m_app;
  Lib_Test::MessageBoxSink m_boxes;
  Lib_Test::ModalScripts m_scripts;
};

// Holds the device's first reply to a command until opened (at the latest
// after a generous limit, so that a failing test cannot hang on it).
class ReplyGate {
 public:
  FakeConv::Fault Fault() const {
    FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom);
    f.edit = [opened = m_opened, timedOut = m_timedOut](FakeConv::Reply&) {
      if (opened.wait_for(std::chrono::seconds(4)) != std::future_status::ready) *timedOut = true;
    };
    return f;
  }
  void Open() {
    if (!m_isOpen.exchange(true)) m_promise.set_value();
  }
  // The reply went at the limit, not when the test opened the gate.
  bool TimedOut() const { return *m_timedOut; }
  ~ReplyGate() { Open(); }

 private:
  std::promise<void> m_promise;
  std::shared_future<void> m_opened = m_promise.get_future().share();
  std::atomic<bool> m_isOpen{false};
  std::shared_ptr<std::atomic<bool>> m_timedOut = std::make_shared<std::atomic<bool>>(false);
};

// A network document logged in as the administrator (level only; the link
// is a StubLink or the fake converter), with the pieces the device dialog
// tests share.
class DeviceDialogTest : public AppFixture {
 protected:
  void SetUp() override;

  // Replaces the document's link by a stub (up or down, with an error text;
  // taking requests without running them, or refusing them).
  std::shared_ptr<StubLink> UseStubLink(bool connected, const CString& errorText = CString(),
                                        bool takesRequests = false);
  // Runs `dlg` with `body` as the user; closes it afterwards when the body
  // left it open (also after a failed assertion in the body).
  INT_PTR Run(CDialog& dlg, const std::function<void(Lib_Test::DialogDriver&)>& body);
  // Posts an answer to `dlg` as the protocol would and lets it be handled.
  void Answer(CWnd& dlg, int code, BYTE result);
  // Lets the link run everything queued and the dialogs handle every answer.
  void Settle();
  // Logs the document in to the fake converter on this test's address.
  bool Login(const char* name = "Admin", const char* password = "FlintFlint47?");
  // Exactly one box so far, with `text` and `icon`; none when `text` is null.
  void ExpectOnlyBox(const char* text, UINT icon);

  CDALVCDoc* m_doc = nullptr;
  // The message pane as it was while each box showed.
  std::vector<CString> m_paneAtBox;

 private:
  std::deque<std::array<BYTE, 2>> m_results;  // result slots of posted answers, kept in place
};

// ---------------------------------------------------------------- a journal in the document

// Where one event journal, or the access archive, lives in the document.
struct JournalPlace {
  const char* name;
  BYTE* (*table)(CDALVCDoc&);
  std::size_t tableBytes;  // the whole table
  std::size_t readBytes;   // what a read delivers of it
  std::size_t recordSize;
  JournalProgress CDALVCDoc::*progress;
  BOOL CDALVCDoc::*flag;
  ReadTime CDALVCDoc::*readTime;
  int origin;   // index in m_origin
  int display;  // DISPLAY_ value of its report
};
extern const JournalPlace kOperationalPlace, kCommandPlace, kTechnologicalPlace, kArchivePlace;

// What the document holds of one journal: what its file stores (records,
// count, read flag, read time, origin), its modified mark and the report
// shown.
struct HeldJournal {
  std::vector<BYTE> records;
  std::int16_t count = 0;
  BOOL read = FALSE;
  ReadTime readTime{};
  BYTE origin = 0;
  BOOL modified = FALSE;
  int display = 0;
};
HeldJournal Held(CDALVCDoc& doc, const JournalPlace& place);
// Gives the document the journal of an earlier read, saved since: every
// byte 0xEE, 7 records, read at a time of its own over USB, not modified,
// the splash shown. What it holds then.
HeldJournal HoldEarlierJournal(CDALVCDoc& doc, const JournalPlace& place);
// `before` after a read stopped once the first `records` of `device` (the
// journal as the device serves it) had come: those records and zeros up to
// what a read delivers, counted, read at the device's time and shown as
// read; origin as it was.
HeldJournal AfterStopWithRecords(const HeldJournal& before, const JournalPlace& place,
                                 const FakeConv::JournalContent& device, unsigned records);
void ExpectHeld(const HeldJournal& expected, const HeldJournal& now);

// How a second read of a journal the document holds ends.
enum class SecondRead {
  StoppedBeforeTheFirstRecord,  // the device is silent on block 1; Stop
  FailedAtTheHeader,
  FailedAtABlock,               // block 3, after 8 records came
  StoppedAfterSomeRecords,      // Stop while block 3's reply is held: 8 records came
};
const char* NameOf(SecondRead way);
constexpr SecondRead kSecondReads[] = {SecondRead::StoppedBeforeTheFirstRecord, SecondRead::FailedAtTheHeader,
                                       SecondRead::FailedAtABlock, SecondRead::StoppedAfterSomeRecords};
// Records per block the device sends in these reads, and the records that
// came before block 3.
constexpr unsigned kSecondReadRecordsPerBlock = 4;
constexpr unsigned kRecordsBeforeBlock3 = 8;

// ---------------------------------------------------------------- a file beside the read

// Makes `doc` the active document, as a click on its window does.
void Activate(CDALVCDoc* doc);

// Where a read time shows: its place in the document file (DocFile::TIME_),
// the menu command that shows its report (0: none for a file; the report
// the read built is the one looked at) and the report's line before it.
struct TimeShown {
  int time;
  UINT show;
  const char* line;
};
extern const TimeShown kConfigurationTime, kOperationalTime, kCommandTime, kTechnologicalTime, kAccessArchiveTime;

// A document opened from a file of its own (header and read times
// StampedFile::kFirst) beside the one a test reads into.
class FileBeside {
 public:
  FileBeside();
  // Opens the file as a document and makes `reading` the active one again.
  void Open(CDALVCDoc* reading);
  // After a read into `reading`: it saves `expected` in the place of
  // `where` and no other read time nor header bytes, and its report shows
  // that time; the document beside it saves its file byte for byte as it
  // was, and its report shows its own time.
  void ExpectEachKeepsItsOwn(CDALVCDoc* reading, const TimeShown& where, const StampedFile::Stamp& expected);

 private:
  StampedFile::Folder m_folder;
  std::string m_path;
  std::vector<BYTE> m_file;
  CDALVCDoc* m_opened = nullptr;
};

}  // namespace OpsTest
