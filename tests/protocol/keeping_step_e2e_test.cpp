// The link keeps step with the device: a reply owed to a request given up,
// stopped, sent again or abandoned never answers another request, and a
// reply of another request arriving in the middle of one is passed over.
// End to end against the fake converter, over TCP loopback and over a
// pseudo-terminal serial line, the procedures on the connection's worker.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "device_requests_support.h"
#include "fake_journals.h"

using namespace ProtocolTest;
using FakeConv::Fault;
using FakeConv::RequestMatch;

namespace {

using Clock = std::chrono::steady_clock;

int Requests(const FakeConv::FakeDevice& device, BYTE command) {
  int n = 0;
  for (const auto& f : device.Log()) n += f.frame.command == command ? 1 : 0;
  return n;
}

// One operational journal read, handed in by a dialog of its own.
struct OwnJournalRead {
  std::vector<EventRecord> journal = std::vector<EventRecord>(JOURNAL_RECORDS);
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};
  std::shared_ptr<Lib_Connections::RequestOwner> owner = std::make_shared<Lib_Connections::RequestOwner>();

  // Of the remote device behind `direction` when one is given.
  int HandIn(T_Protocol_DALVConv& p, AnswerFn notify, const BYTE* direction = nullptr) {
    Lib_Connections::HandedInBy handedIn(owner);
    return direction ? p.RemoteReadOperationalEvents(journal.data(), &readTime, &progress, &stop, direction,
                                                     std::move(notify))
                     : p.ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, std::move(notify));
  }
  // "Стоп": the flag, then the link.
  void Stop() {
    stop = 1;
    owner->GiveUp();
  }
};

// ---------------------------------------------------------------- given up

struct LateRow {
  const char* name;
  Line line;
  unsigned lateMs;
};
void PrintTo(const LateRow& r, std::ostream* os) { *os << r.name; }

// One link to the fake, over TCP or over a pseudo-terminal, logged in.
class KeepingStep : public ::testing::TestWithParam<LateRow>, protected LineToFake {
 protected:
  KeepingStep() : LineToFake(7) {}
  void SetUp() override { LogIn(GetParam().line); }
  void TearDown() override { Leave(); }
};

// A device answers a clock read late; its dialog gives the read up at once
// (Esc). Another dialog then reads the clock: it gets the device's time
// now, from its own request, not the late reply, waiting no longer than for
// that one reply owed; so does the read after it, at once, and the link
// stays up.
TEST_P(KeepingStep, AReplyOwedToAGivenUpReadNeverAnswersAnotherDialogsRead) {
  const FakeConv::DeviceTime7 before{0x10, 0x27, 41, 13, 28, 2, 25};
  device.State().SetClock(before);
  device.AddFault(RequestMatch::Command(CMD_READ_CLOCK), Fault::Delayed(GetParam().lateMs));
  device.ClearLog();
  Recorder first;
  std::array<BYTE, 8> firstClock{};
  {
    auto clockDialog = std::make_shared<Lib_Connections::RequestOwner>();
    Lib_Connections::HandedInBy handedIn(clockDialog);
    ASSERT_EQ(P().ReadDeviceClock(firstClock.data(), first.Callback()), 1);
    ASSERT_TRUE(device.WaitForFrames(1));
    clockDialog->GiveUp();
  }
  ASSERT_TRUE(Eventually([&] { return !first.Answers().empty(); }));
  EXPECT_EQ(first.Answers()[0].code, ANS_LINK_ERROR) << "given up";

  for (BYTE minute : {0x30, 0x31}) {
    SCOPED_TRACE(minute);
    const FakeConv::DeviceTime7 now{0x20, minute, 42, 13, 28, 2, 25};
    device.State().SetClock(now);
    device.ClearLog();
    Recorder second;
    std::array<BYTE, 8> clock{};
    auto otherDialog = std::make_shared<Lib_Connections::RequestOwner>();
    Lib_Connections::HandedInBy handedIn(otherDialog);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(P().ReadDeviceClock(clock.data(), second.Callback()), 1);
    context.connection->WaitIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(GetParam().lateMs + 5000))
        << "no reply owed beyond the one late reply";
    const auto answers = second.Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, ANS_CLOCK_READ);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    EXPECT_TRUE(std::equal(now.begin(), now.end(), clock.begin())) << "the device's time now";
    EXPECT_EQ(Requests(device, CMD_READ_CLOCK), 1) << "answered at its first try";
    EXPECT_EQ(context.connection->IsConnected(), 1);
  }
}

// While the link waits for a reply owed to a request given up, the next
// request's own dialog gives up too: its wait ends at once, and it never
// goes to the device.
TEST_P(KeepingStep, AWaitForAReplyOwedEndsWhenItsOwnRequestIsGivenUp) {
  device.AddFault(RequestMatch::Command(CMD_READ_CLOCK), Fault::Delayed(GetParam().lateMs));
  device.ClearLog();
  Recorder first, second;
  std::array<BYTE, 8> clock{};
  auto clockDialog = std::make_shared<Lib_Connections::RequestOwner>();
  {
    Lib_Connections::HandedInBy handedIn(clockDialog);
    ASSERT_EQ(P().ReadDeviceClock(clock.data(), first.Callback()), 1);
  }
  ASSERT_TRUE(device.WaitForFrames(1));
  clockDialog->GiveUp();
  auto statusDialog = std::make_shared<Lib_Connections::RequestOwner>();
  std::array<BYTE, 228> page0{}, page1{};
  {
    Lib_Connections::HandedInBy handedIn(statusDialog);
    ASSERT_EQ(P().ReadStatus(page0.data(), page1.data(), second.Callback()), 1);
  }
  ASSERT_TRUE(Eventually([&] { return !first.Answers().empty(); }));
  const int repliesBefore = server.RepliesSent();
  statusDialog->GiveUp();
  ASSERT_TRUE(Eventually([&] { return !second.Answers().empty(); }));
  EXPECT_EQ(server.RepliesSent(), repliesBefore) << "answered while the late reply was still on its way";
  EXPECT_EQ(second.Answers()[0].code, ANS_LINK_ERROR) << "given up";
  context.connection->WaitIdle();
  EXPECT_EQ(Requests(device, CMD_READ_STATUS), 0) << "it never went";
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, KeepingStep,
                         ::testing::Values(LateRow{"tcp_1s", Line::Tcp, 1000}, LateRow{"tcp_3s", Line::Tcp, 3000},
                                           LateRow{"serial_1s", Line::Serial, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- stopped, sent again, abandoned

// Over TCP with the port's own time-out: a reply may take 15 s.
using KeepingStepOverTcp = NetFake;

// A journal header the device answers a second late: Stop ends the read at
// once. The header the device then sends is owed and waited for: the next
// read's header is its own, with the device's read time now.
TEST_F(KeepingStepOverTcp, AHeaderStoppedWhileLateNeverAnswersTheNextRead) {
  device.Journals().FillJournal(FakeConv::Journal::Operational, 7);
  device.AddFault(RequestMatch::Command(CMD_READ_EVENTS_OPERATIONAL), Fault::Delayed(1000));
  device.ClearLog();
  OwnJournalRead first;
  ASSERT_EQ(first.HandIn(P(), rec.Callback()), 1);
  ASSERT_TRUE(device.WaitForFrames(1));
  first.Stop();
  ASSERT_TRUE(Eventually([&] { return !rec.Answers().empty(); }));
  EXPECT_EQ(rec.Answers()[0].result, ToByte(Res::RES_NO_ANSWER)) << "stopped";

  // The journal grows and is read at another time; the late header (7
  // records, the first read time) is still on its way.
  device.Journals().FillJournal(FakeConv::Journal::Operational, 12);
  FakeConv::JournalContent now = device.Journals().GetJournal(FakeConv::Journal::Operational);
  now.readTime = {5, 6, 7, 8, 9, 25};
  device.Journals().SetJournal(FakeConv::Journal::Operational, now);
  rec.answers.clear();
  OwnJournalRead next;
  ASSERT_EQ(next.HandIn(P(), rec.Callback()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_EQ(next.progress.Read().count, 12);
  BYTE got[6] = {};
  std::memcpy(got, &next.readTime, sizeof got);
  EXPECT_EQ(Bytes(got, got + 6), Bytes(now.readTime.begin(), now.readTime.end())) << "the header of this read";
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

// Block 3's first reply comes after the read gave up waiting for it (three
// port calls of a second here): block 3 is asked again and answered by that
// reply, and the device holds its reply to the second request. Block 4 then
// waits for that reply owed; a Stop meanwhile ends the read at once with
// the three blocks read so far, local or remote.
class StopWhileAReplyIsOwed : public NetFake, public ::testing::WithParamInterface<bool> {
 protected:
  unsigned TransferTimeoutMs() const override { return 1000; }
};

TEST_P(StopWhileAReplyIsOwed, KeepsTheRecordsReadSoFar) {
  const bool remote = GetParam();
  constexpr BYTE kDirection = 5;
  device.Journals().FillJournal(FakeConv::Journal::Operational, 100);
  device.Journals().FillRemoteJournal(kDirection, FakeConv::Journal::Operational, 100);
  device.Journals().SetRecordsPerBlock(10);
  const BYTE command = remote ? CMD_REMOTE_READ_EVENTS_OPERATIONAL : CMD_READ_EVENTS_OPERATIONAL;
  // The first request of block 3 answered once it is asked again, the
  // second held.
  HeldReply second;
  Fault holdTheSecond = Fault::Of(FakeConv::FaultKind::Custom, -1);
  auto requests = std::make_shared<int>(0);
  holdTheSecond.edit = [requests, held = second.Hold()](FakeConv::Reply& r) {
    if (++*requests == 2) held.edit(r);
  };
  device.AddFault(RequestMatch::Blocks(command, 3), Fault::UntilAskedAgain());
  device.AddFault(RequestMatch::Blocks(command, 3), holdTheSecond);
  OwnJournalRead read;
  const BYTE direction = kDirection;
  ASSERT_EQ(read.HandIn(P(), rec.Callback(), remote ? &direction : nullptr), 1);
  ASSERT_TRUE(second.WaitReached());
  read.Stop();
  ASSERT_TRUE(Eventually([&] { return !rec.Answers().empty(); }));
  const auto answers = rec.Answers();
  EXPECT_EQ(answers[0].code, remote ? ANS_REMOTE_EVENTS_OPERATIONAL : ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_NO_ANSWER)) << "stopped";
  EXPECT_EQ(read.progress.Read().count, 30) << "the records read so far";
  for (unsigned i = 0; i < 30; ++i) {
    Bytes expected = FakeConv::MakeRecord(FakeConv::Journal::Operational, i);
    if (remote) expected[2] = static_cast<BYTE>(0x10 + kDirection);  // how the fake marks a remote record
    ASSERT_EQ(std::memcmp(&read.journal[i], expected.data(), sizeof(EventRecord)), 0) << "record " << i;
  }
  second.Open();
  Settle();
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

INSTANTIATE_TEST_SUITE_P(Reads, StopWhileAReplyIsOwed, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "remote" : "local"); });

// An abandoned file transfer awaits no reply: a device that sends none
// costs the next request no reply time-out.
TEST_F(KeepingStepOverTcp, AnAbandonTheDeviceLeavesUnansweredCostsTheNextRequestNothing) {
  TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  device.State().SetCidFile("device.cid", Pattern(3000, 5));
  std::atomic<int> percent{0}, stop{0};
  // Stopped before its first chunk: the device is told the transfer is abandoned.
  device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
    if (f.frame.command == CMD_READ_FILE && f.frame.subCode == 1) stop = 1;
  });
  ASSERT_EQ(P().ReadCidFile({CString(temp.Path().string()), CString()}, &percent, &stop, rec.Callback()), 1);
  auto answers = Settle();
  device.SetObserver({});
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0].result, ToByte(ResCidRead::RES_CIDR_STOPPED));
  ASSERT_TRUE(Eventually([&] { return Requests(device, CMD_READ_FILE) > 0 && device.Log().back().frame.subCode == 5; }));

  rec.answers.clear();
  std::array<BYTE, 8> clock{};
  const auto start = Clock::now();
  ASSERT_EQ(P().ReadDeviceClock(clock.data(), rec.Callback()), 1);
  answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "no reply time-out (15 s) waited";
}

// ---------------------------------------------------------------- another request's reply in the middle

using StrayReply = NetFake;

// No request frame went twice: a request asked again would repeat its
// bytes (its session, sub-code and data). The frames are kept as strings: g++
// misreads the bound of its own compare of two byte vectors.
void ExpectEachRequestOnce(const FakeConv::FakeDevice& device) {
  std::set<std::string> seen;
  for (const auto& f : device.Log())
    EXPECT_TRUE(seen.insert(std::string(f.raw.begin(), f.raw.end())).second)
        << "asked again: command " << int(f.frame.command) << ", sub-code " << int(f.frame.subCode);
}

// The clock reply comes twice, its copy while an older-style read waits for
// its own first reply: the copy is passed over and the read goes on, asking
// the device for nothing twice.
TEST_F(StrayReply, AReplyOfAnotherCommandIsPassedOverByTheOlderEngine) {
  device.Journals().FillJournal(FakeConv::Journal::Operational, 4);
  std::array<std::uint32_t, 56> page1{}, page2{};
  for (std::size_t i = 0; i < page1.size(); ++i) page1[i] = 300 + static_cast<std::uint32_t>(i), page2[i] = 4;
  device.Journals().SetCounters(page1, page2);
  struct Row {
    const char* name;
    std::function<bool()> read;  // true when it read what the device holds
  };
  std::array<BYTE, 448> counters{};
  std::array<BYTE, 220> page3{};
  UserRecord table[USER_SLOTS] = {};
  int count = -1;
  std::vector<EventRecord> journal(JOURNAL_RECORDS);
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};
  const Row rows[] = {
      {"counters",
       [&] {
         return P().ReadCommandCounters(counters.data(), page3.data(), rec.Callback()) == 1 && !Settle().empty() &&
                Bytes(counters.begin(), counters.begin() + 224) == device.Journals().CounterPage(1);
       }},
      {"account_list",
       [&] {
         const bool done = P().ReadUserList(table, &count, rec.Callback()) == 1 && !Settle().empty();
         int used = 0;
         for (const auto& slot : device.State().Users()) used += slot.login.empty() ? 0 : 1;
         return done && used > 0 && count == used;
       }},
      {"journal_header",
       [&] {
         return P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()) == 1 &&
                !Settle().empty() && progress.Read().count == 4;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.ClearFaults();
    device.AddFault(RequestMatch::Command(CMD_READ_CLOCK), Fault::Twice(100));
    std::array<BYTE, 8> clock{};
    rec.answers.clear();
    ASSERT_EQ(P().ReadDeviceClock(clock.data(), rec.Callback()), 1);
    Settle();
    device.ClearLog();
    rec.answers.clear();
    EXPECT_TRUE(row.read());
    const auto answers = rec.Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    ExpectEachRequestOnce(device);
    ASSERT_EQ(context.connection->IsConnected(), 1);
  }
}

// A device that keeps repeating a reply, every 100 ms for seconds, while a
// read waits for its own: the read passes over a few copies and then gives
// up, long before the device stops: an account page repeated while the next
// page is awaited, the clock reply while an older-style or a newer-style
// read is under way.
TEST_F(StrayReply, ADeviceThatKeepsRepeatingAReplyIsLeftAfterAFewCopies) {
  constexpr unsigned kCopies = 30;
  std::array<BYTE, 8> clock{};
  UserRecord table[USER_SLOTS] = {};
  int count = -1;
  std::array<BYTE, 448> counters{};
  std::array<BYTE, 220> page3{};
  std::array<BYTE, 228> page0{}, page1{};
  struct Row {
    const char* name;
    RequestMatch repeated;
    bool clockFirst;  // the clock is read first and its reply repeated
    std::function<int(AnswerFn)> read;
    int repliesBefore;  // the device's replies of the read before the repeated one
  };
  const Row rows[] = {
      {"account_page_1_while_page_2_is_awaited", RequestMatch::SessionOp(0x0601), false,
       [&](AnswerFn a) { return P().ReadUserList(table, &count, std::move(a)); }, 1},
      {"clock_reply_while_the_counters_are_read", RequestMatch::Command(CMD_READ_CLOCK), true,
       [&](AnswerFn a) { return P().ReadCommandCounters(counters.data(), page3.data(), std::move(a)); }, 0},
      {"clock_reply_while_the_status_is_read", RequestMatch::Command(CMD_READ_CLOCK), true,
       [&](AnswerFn a) { return P().ReadStatus(page0.data(), page1.data(), std::move(a)); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!context.connection->IsConnected()) {
      ASSERT_TRUE(Connect("Admin", "FlintFlint47?"));
    }
    device.ClearFaults();
    device.AddFault(row.repeated, Fault::Repeated(100, kCopies));
    const int before = server.RepliesSent();
    if (row.clockFirst) {
      ASSERT_EQ(P().ReadDeviceClock(clock.data(), rec.Callback()), 1);
      Settle();
    }
    // The replies the device had sent when the read was answered.
    std::atomic<int> answers{0}, sentAtTheAnswer{0};
    ASSERT_EQ(row.read([&](int, void*) {
      sentAtTheAnswer = server.RepliesSent();
      ++answers;
    }), 1);
    context.connection->WaitIdle();
    EXPECT_EQ(answers.load(), 1);
    EXPECT_LT(sentAtTheAnswer - before, row.repliesBefore + 1 + static_cast<int>(kCopies))
        << "answered only once the device had stopped repeating";
    ASSERT_TRUE(server.WaitUntilServed());
  }
}

// A device that answers every request with another sub-code: the request
// ends as soon as it is plain that nothing else follows, newer or older
// style, not after waiting a reply time-out for more.
TEST_F(StrayReply, ADeviceThatAlwaysAnswersAnotherSubCodeIsLeftAtOnce) {
  std::array<BYTE, 8> clock{};
  std::array<BYTE, 448> counters{};
  std::array<BYTE, 220> page3{};
  struct Row {
    const char* name;
    BYTE command;
    std::function<int()> read;
    BYTE result;
    int exchanges;  // replies of another sub-code the request takes in
  } rows[] = {
      {"clock_newer_engine", CMD_READ_CLOCK, [&] { return P().ReadDeviceClock(clock.data(), rec.Callback()); },
       ToByte(Res::RES_SEQUENCE_ERROR), 1},
      {"counters_older_engine", CMD_READ_COUNTERS,
       [&] { return P().ReadCommandCounters(counters.data(), page3.data(), rec.Callback()); },
       ToByte(Res::RES_TIMEOUT), 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!context.connection->IsConnected()) {
      ASSERT_TRUE(Connect("Admin", "FlintFlint47?"));
    }
    device.ClearFaults();
    device.AddFault(RequestMatch::Command(row.command), Fault::Of(FakeConv::FaultKind::WrongSubCode, -1));
    rec.answers.clear();
    const auto start = Clock::now();
    ASSERT_EQ(row.read(), 1);
    const auto answers = Settle();
    const auto took = Clock::now() - start;
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, row.result);
    EXPECT_LT(took, row.exchanges * std::chrono::milliseconds(Lib_Connections::LATE_REPLY_LIMIT_MS))
        << "waited for more after a reply of another sub-code";
  }
}

// A page of the account list comes again while the next page is awaited:
// all pages echo sub-code 0, the page number tells it; it is passed over.
TEST_F(StrayReply, ARepeatedAccountPageIsPassedOver) {
  device.AddFault(RequestMatch::SessionOp(0x0601), Fault::Twice(100));
  UserRecord table[USER_SLOTS] = {};
  int count = -1;
  ASSERT_EQ(P().ReadUserList(table, &count, rec.Callback()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_USER_LIST);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  const auto users = device.State().Users();
  int used = 0;
  for (std::size_t i = 0; i < USER_SLOTS; ++i) {
    used += users[i].login.empty() ? 0 : 1;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table[i].login), strnlen(reinterpret_cast<const char*>(table[i].login), 16)),
              users[i].login)
        << "slot " << i;
  }
  EXPECT_GT(used, 0);
  EXPECT_EQ(count, used);
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

// An account change given up while the device is still at it (its status
// comes a second late): the next change, another dialog's, gets its own
// status, not the late one.
TEST_F(KeepingStepOverTcp, ALateStatusOfAGivenUpAccountChangeNeverAnswersTheNextChange) {
  device.AddFault(RequestMatch::SessionOp(0x0701), Fault::Delayed(1000));
  device.ClearLog();
  BYTE remove[20] = {7, 1};
  std::memcpy(remove + 2, "reader", 6);
  Recorder deleted;
  {
    auto owner = std::make_shared<Lib_Connections::RequestOwner>();
    Lib_Connections::HandedInBy handedIn(owner);
    ASSERT_EQ(P().DeleteUser(remove, deleted.Callback()), 1);
    ASSERT_TRUE(device.WaitForFrames(1));
    owner->GiveUp();
  }
  ASSERT_TRUE(Eventually([&] { return !deleted.Answers().empty(); }));
  BYTE change[36] = {4, 1};
  std::memcpy(change + 2, "FlintFlint47?", 13);
  std::memcpy(change + 18, "FlintFlint48?", 13);
  ASSERT_EQ(P().ChangePassword(change, rec.Callback()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_PASSWORD_CHANGE);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

}  // namespace
