// A device that answers late, one that only renews its session, and a link
// replaced while a request of it is still queued: end to end over TCP
// loopback against the fake converter, the procedures on the connection's
// worker thread (these also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "device_requests_support.h"
#include "fake_journals.h"

using namespace ProtocolTest;
using FakeConv::Fault;
using FakeConv::RequestMatch;

namespace {

using MisbehavingDevice = NetFake;

TEST_F(MisbehavingDevice, AReplyLaterThanTheTimeOutDoesNotAnswerTheNextRequest) {
  // The clock reply comes after the read has given up (three calls of the
  // 300-ms time-out here): the resend is answered by that late reply, and
  // the device's reply to the resend then waits in the socket.
  device.AddFault(RequestMatch::Command(CMD_READ_CLOCK), Fault::UntilAskedAgain());
  WaitLittleForTheDevice();
  const int before = server.RepliesSent();
  std::array<BYTE, 8> clock{};
  ASSERT_NE(P().ReadDeviceClock(clock.data(), rec.Callback()), 0);
  auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_CLOCK_READ);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  // Every reply the device owes is out (how many tries the read took depends
  // on how busy the machine is), the late ones included.
  ASSERT_TRUE(server.WaitUntilServed());
  ASSERT_GE(server.RepliesSent(), before + 2);

  // The status read gets its own replies, not the clock reply left over.
  rec.answers.clear();
  std::array<BYTE, 228> page0{}, page1{};
  ASSERT_NE(P().ReadStatus(page0.data(), page1.data(), rec.Callback()), 0);
  answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_STATUS2);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_EQ(page0, device.State().StatusPage(0));
  EXPECT_EQ(page1, device.State().StatusPage(1));
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

TEST_F(MisbehavingDevice, ALateReplyDoesNotAnswerTheNextRequestOfTheSameKind) {
  // The first clock read ends well at its second try, answered by the late
  // reply to its first; the device's reply to the second try comes a second
  // later still, long after the read has ended. The next read, after the
  // device's clock changed, must show the new time from its own single
  // request, not the old time from the reply left over.
  AnswerOnlyWhenAskedAgain(device, RequestMatch::Command(CMD_READ_CLOCK), {1000});
  WaitLittleForTheDevice();
  device.ClearLog();
  const int before = server.RepliesSent();
  std::array<BYTE, 8> clock{};
  ASSERT_NE(P().ReadDeviceClock(clock.data(), rec.Callback()), 0);
  auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  // Every reply the device owes is out (how many tries the read took depends
  // on how busy the machine is), the late ones included.
  ASSERT_TRUE(server.WaitUntilServed());
  ASSERT_GE(server.RepliesSent(), before + 2);

  const FakeConv::DeviceTime7 later{0x10, 0x27, 41, 13, 28, 2, 25};
  device.State().SetClock(later);
  for (const char* read : {"the read after the late reply", "the read after a clean one"}) {
    SCOPED_TRACE(read);
    device.ClearLog();
    rec.answers.clear();
    clock.fill(0);
    ASSERT_NE(P().ReadDeviceClock(clock.data(), rec.Callback()), 0);
    answers = Settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, ANS_CLOCK_READ);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    EXPECT_TRUE(std::equal(later.begin(), later.end(), clock.begin()));
    EXPECT_EQ(device.Log().size(), 1u) << "answered at its first try";
  }
}

// A reply the device sends twice (at once, or its copy while the next
// request is on its way) never answers another request: every read either
// succeeds with its own request's data or, at most once, fails; the one
// after it succeeds.
struct TwiceRow {
  const char* name;
  RequestMatch match;
  Fault fault;  // Duplicate
  // The same read three times, the device's data changed before the last
  // two: what the read got, and whether it is the device's data now.
  std::function<std::pair<BYTE, bool>()> read;
  bool mayFailOnce;
  // Set: the copy goes only once told, after the first read has ended.
  std::shared_ptr<std::promise<void>> copyNow = nullptr;
};

// The reply sent twice: the copy goes when the promise is kept.
TwiceRow CopyWhenTold(TwiceRow row) {
  row.copyNow = std::make_shared<std::promise<void>>();
  row.fault.beforeCopy = [told = row.copyNow->get_future().share()] { told.wait_for(std::chrono::seconds(5)); };
  return row;
}

TEST_F(MisbehavingDevice, ARepeatedReplyNeverAnswersAnotherRequest) {
  auto readClock = [this]() -> std::pair<BYTE, bool> {
    std::array<BYTE, 8> clock{};
    rec.answers.clear();
    EXPECT_EQ(P().ReadDeviceClock(clock.data(), rec.Callback()), 1);
    const auto a = Settle();
    const auto now = device.State().Clock();
    return {a.size() == 1 ? a[0].result : 0, std::equal(now.begin(), now.end(), clock.begin())};
  };
  auto readStatus = [this]() -> std::pair<BYTE, bool> {
    std::array<BYTE, 228> page0{}, page1{};
    rec.answers.clear();
    EXPECT_EQ(P().ReadStatus(page0.data(), page1.data(), rec.Callback()), 1);
    const auto a = Settle();
    return {a.size() == 1 ? a[0].result : 0,
            page0 == device.State().StatusPage(0) && page1 == device.State().StatusPage(1)};
  };
  auto readCounters = [this]() -> std::pair<BYTE, bool> {
    std::array<BYTE, 448> counters{};
    std::array<BYTE, 220> page3{};
    rec.answers.clear();
    EXPECT_EQ(P().ReadCommandCounters(counters.data(), page3.data(), rec.Callback()), 1);
    const auto a = Settle();
    return {a.size() == 1 ? a[0].result : 0,
            Bytes(counters.begin(), counters.begin() + 224) == device.Journals().CounterPage(1) &&
                Bytes(counters.begin() + 224, counters.end()) == device.Journals().CounterPage(2) &&
                Bytes(page3.begin(), page3.end()) == device.Journals().CounterPage(3)};
  };
  auto readConfiguration = [this]() -> std::pair<BYTE, bool> {
    std::array<std::array<BYTE, 228>, 11> blocks{};
    T_Protocol_DALVConv::ConfigBlocks pointers{};
    for (std::size_t i = 0; i < blocks.size(); ++i) pointers[i] = blocks[i].data();
    std::array<BYTE, 8> clock{};
    rec.answers.clear();
    EXPECT_EQ(P().ReadConfiguration(pointers, clock.data(), rec.Callback()), 1);
    const auto a = Settle();
    bool current = true;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto stored = device.State().GetBlock(i);
      current = current && std::equal(stored.begin(), stored.end(), blocks[i].begin());
    }
    return {a.size() == 1 ? a[0].result : 0, current};
  };
  const RequestMatch clock = RequestMatch::Command(CMD_READ_CLOCK);
  const RequestMatch statusPage1 = RequestMatch::Blocks(CMD_READ_STATUS);
  const RequestMatch counterPage1 = RequestMatch::Blocks(CMD_READ_COUNTERS);
  const TwiceRow rows[] = {
      {"clock_sent_twice_at_once", clock, Fault::Twice(), readClock, false},
      CopyWhenTold({"clock_sent_again_after_it_was_read", clock, Fault::Twice(), readClock, false}),
      {"status_page_1_sent_twice_at_once", statusPage1, Fault::Twice(), readStatus, false},
      CopyWhenTold({"status_page_1_sent_again_after_it_was_read", statusPage1, Fault::Twice(), readStatus, false}),
      // The copy comes after the next read's first request went: it is
      // passed over, and that read takes its own reply.
      {"status_page_1_repeated_while_the_next_read_goes", statusPage1, Fault::Twice(40), readStatus, false},
      {"configuration_block_6_repeated_while_block_7_is_asked", RequestMatch::Blocks(CMD_READ_CONFIG, 6),
       Fault::Twice(100), readConfiguration, false},
      {"counters_page_1_sent_twice_at_once", counterPage1, Fault::Twice(), readCounters, false},
      {"counters_page_1_repeated_while_page_2_is_asked", counterPage1, Fault::Twice(200), readCounters, false},
  };
  BYTE change = 1;
  auto changeTheDevice = [&] {
    ++change;
    device.State().SetClock({static_cast<std::uint8_t>(change), 0x27, 41, 13, 28, 2, 25});
    std::array<std::uint8_t, 228> page{};
    for (int p = 0; p < 2; ++p) {
      page.fill(static_cast<std::uint8_t>(change * 2 + p));
      device.State().SetStatusPage(p, page);
    }
    std::array<std::uint32_t, 56> page1{}, page2{};
    for (std::size_t i = 0; i < page1.size(); ++i) page1[i] = change * 1000u + i, page2[i] = change * 2000u + i;
    device.Journals().SetCounters(page1, page2);
    for (std::size_t b = 0; b < 11; ++b) {
      FakeConv::Block block{};
      block.fill(static_cast<std::uint8_t>(change * 11 + b));
      device.State().SetBlock(b, block);
    }
  };
  for (const TwiceRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(context.connection->IsConnected(), 1);
    changeTheDevice();
    device.ClearFaults();
    device.AddFault(row.match, row.fault);
    int failures = 0;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("read " + std::to_string(i + 1));
      if (i == 1 && row.copyNow) {
        // The copy goes now, after the read took the reply; the next read
        // begins once it is on the line.
        const int sent = server.RepliesSent();
        row.copyNow->set_value();
        ASSERT_TRUE(Eventually([&] { return server.RepliesSent() > sent; }));
      }
      if (i > 0) changeTheDevice();
      const auto [result, current] = row.read();
      if (result == ToByte(Res::RES_OK)) {
        EXPECT_TRUE(current) << "succeeded with another request's data";
      } else {
        ++failures;
        EXPECT_TRUE(row.mayFailOnce && i == 1) << "result " << int(result);
      }
    }
    EXPECT_LE(failures, 1);
    EXPECT_EQ(context.connection->IsConnected(), 1);
  }
}

// A clock read answered at its second try by the late reply to its first:
// the device's reply to the second comes while the account list is already
// asked for. The list is read from replies of its own, and the link stays.
TEST_F(MisbehavingDevice, ALateClockReplyDoesNotAnswerTheAccountList) {
  AnswerOnlyWhenAskedAgain(device, RequestMatch::Command(CMD_READ_CLOCK), {50});
  WaitLittleForTheDevice();
  std::array<BYTE, 8> clock{};
  ASSERT_EQ(P().ReadDeviceClock(clock.data(), rec.Callback()), 1);
  UserRecord table[USER_SLOTS] = {};
  int count = -1;
  ASSERT_EQ(P().ReadUserList(table, &count, rec.Callback()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].code, ANS_CLOCK_READ);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_EQ(answers[1].code, ANS_USER_LIST);
  EXPECT_EQ(answers[1].result, ToByte(Res::RES_OK));
  int used = 0;
  for (const auto& slot : device.State().Users()) used += slot.login.empty() ? 0 : 1;
  EXPECT_EQ(count, used);
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

// A stop while the device answers only '*': the next request carries the
// session of the last '*' the device sent, whichever engine saw it, and the
// device takes it.
TEST_F(MisbehavingDevice, AStopDuringARenewalStormLeavesTheDevicesSession) {
  struct Row {
    const char* name;
    BYTE command;
    bool remote;
  } rows[] = {
      {"journal_blocks_older_engine", CMD_READ_EVENTS_OPERATIONAL, false},
      {"journal_header_older_engine", CMD_READ_EVENTS_OPERATIONAL, false},
      {"remote_journal_newer_engine", CMD_REMOTE_READ_EVENTS_OPERATIONAL, true},
  };
  device.Journals().FillJournal(FakeConv::Journal::Operational, 30);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.ClearFaults();
    const bool header = std::string(row.name).find("header") != std::string::npos;
    device.AddFault(header ? RequestMatch::Command(row.command) : RequestMatch::Blocks(row.command), Fault::Renew(-1));
    std::atomic<int> stop{0};
    int renewed = 0;
    device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
      if (f.frame.command == row.command && ++renewed == 2) stop = 1;
    });
    std::vector<EventRecord> journal(JOURNAL_RECORDS);
    ReadTime readTime{};
    JournalProgress progress;
    const BYTE direction = 1;
    rec.answers.clear();
    ASSERT_EQ(row.remote ? P().RemoteReadOperationalEvents(journal.data(), &readTime, &progress, &stop, &direction,
                                                           rec.Callback())
                         : P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()),
              1);
    auto answers = Settle();
    device.SetObserver({});
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(context.connection->IsConnected(), 1) << "result " << int(answers[0].result);

    device.ClearFaults();
    device.ClearLog();
    rec.answers.clear();
    std::array<BYTE, 8> clock{};
    ASSERT_EQ(P().ReadDeviceClock(clock.data(), rec.Callback()), 1);
    answers = Settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    const auto log = device.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].frame.sessionId, device.CurrentSession().sessionId);
  }
}

// A request answered at its second try by the late reply to its first: the
// device's reply to the second comes after the request has ended. An
// older-style request after it discards it before it writes.
TEST_F(MisbehavingDevice, ALateReplyNeverAnswersTheNextOlderStyleRequest) {
  WaitLittleForTheDevice();
  std::array<BYTE, 8> clock{};
  struct Row {
    const char* name;
    BYTE lateCommand;
    std::function<int()> first;
    int firstAnswer;
  } rows[] = {
      {"the older engine's counters reset", CMD_RESET_COUNTERS,
       [&] { return P().ResetCommandCounters(rec.Callback()); }, ANS_COUNTERS_RESET},
      {"the newer engine's clock read", CMD_READ_CLOCK, [&] { return P().ReadDeviceClock(clock.data(), rec.Callback()); },
       ANS_CLOCK_READ},
  };
  std::array<std::uint32_t, 56> page1{}, page2{};
  for (std::size_t i = 0; i < page1.size(); ++i) page1[i] = 500 + static_cast<std::uint32_t>(i), page2[i] = 9;
  device.Journals().SetCounters(page1, page2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.ClearFaults();
    AnswerOnlyWhenAskedAgain(device, RequestMatch::Command(row.lateCommand), {50});
    const int before = server.RepliesSent();
    rec.answers.clear();
    ASSERT_NE(row.first(), 0);
    auto answers = Settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, row.firstAnswer);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    // Every reply the device owes is out, the late ones included.
    ASSERT_TRUE(server.WaitUntilServed());
    ASSERT_GE(server.RepliesSent(), before + 2);

    // The counters (pages of their own, none a reset's or a clock's reply)
    // and a journal (its header).
    device.ClearLog();
    rec.answers.clear();
    std::array<BYTE, 448> counters{};
    std::array<BYTE, 220> page3{};
    std::vector<EventRecord> journal(JOURNAL_RECORDS);
    ReadTime readTime{};
    JournalProgress progress;
    std::atomic<int> stop{0};
    ASSERT_EQ(P().ReadCommandCounters(counters.data(), page3.data(), rec.Callback()), 1);
    ASSERT_EQ(P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()), 1);
    answers = Settle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    EXPECT_EQ(answers[1].result, ToByte(Res::RES_OK));
    EXPECT_EQ(Bytes(counters.begin(), counters.begin() + 224), device.Journals().CounterPage(1));
    EXPECT_EQ(Bytes(counters.begin() + 224, counters.end()), device.Journals().CounterPage(2));
    EXPECT_EQ(progress.Read().count, 5);
    EXPECT_EQ(device.Log().size(), 3u + 1 + 2) << "each asked once: three pages, the header, a block and the end";
    EXPECT_EQ(context.connection->IsConnected(), 1);
  }
}

// A reply that comes after the read gave up waiting (three port calls of
// 300 ms here): the request asked again is answered by it, and the device's
// reply to the second request is owed. Block 3's comes while block 4 would
// be asked, the header's while block 1 would (half a reply time-out later):
// the next request waits for it, so that costs the one request asked again,
// no more.
TEST_F(MisbehavingDevice, OneLateJournalReplyCostsOneRequestAskedAgainAtMost) {
  WaitLittleForTheDevice();
  // The device's reply to the second request, this long after the first:
  // half the link's reply time-out (three port calls).
  const unsigned halfATimeOut = Lib_Connections::TRANSFER_ATTEMPTS * kWaitLittleMs / 2;
  struct Row {
    const char* name;
    RequestMatch late;
    unsigned secondAfterMs;
    int askedTwice;  // sub-code
  } rows[] = {
      {"block_3", RequestMatch::Blocks(CMD_READ_EVENTS_OPERATIONAL, 3), 50, 3},
      {"header", RequestMatch::Command(CMD_READ_EVENTS_OPERATIONAL), halfATimeOut, 0},
  };
  device.Journals().FillJournal(FakeConv::Journal::Operational, 100);
  device.Journals().SetRecordsPerBlock(10);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.ClearFaults();
    AnswerOnlyWhenAskedAgain(device, row.late, {row.secondAfterMs});
    ASSERT_TRUE(server.WaitUntilServed());
    device.ClearLog();
    rec.answers.clear();
    std::vector<EventRecord> journal(JOURNAL_RECORDS);
    ReadTime readTime{};
    JournalProgress progress;
    std::atomic<int> stop{0};
    ASSERT_EQ(P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()), 1);
    const auto answers = Settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    EXPECT_EQ(progress.Read().count, 100);
    for (unsigned i = 0; i < 100; ++i) {
      const Bytes r = FakeConv::MakeRecord(FakeConv::Journal::Operational, i);
      ASSERT_EQ(std::memcmp(&journal[i], r.data(), sizeof(EventRecord)), 0) << "record " << i;
    }
    std::map<int, int> asked;  // sub-code: requests
    for (const auto& f : device.Log()) ++asked[f.frame.subCode];
    for (int sub = 0; sub <= 11; ++sub) EXPECT_EQ(asked[sub], sub == row.askedTwice ? 2 : 1) << "sub-code " << sub;
  }
}

TEST_F(MisbehavingDevice, ADeviceThatOnlyRenewsItsSessionDoesNotKeepTheWorker) {
  // Every block request answered '*': the read ends with a failure of its
  // own and the connection is idle again, so a closing dialog or document
  // does not wait forever.
  struct Case {
    const char* name;
    BYTE command;
    bool remote;
    int answerCode;
    BYTE result;
  } cases[] = {
      {"local_journal", CMD_READ_EVENTS_OPERATIONAL, false, ANS_EVENTS_OPERATIONAL, ToByte(Res::RES_TIMEOUT)},
      // The newer-style engine gives up with the renewal as the last reply.
      {"remote_journal", CMD_REMOTE_READ_EVENTS_OPERATIONAL, true, ANS_LINK_ERROR, ToByte(Res2::RES_WRONG_COMMAND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!context.connection->IsConnected()) {
      ASSERT_TRUE(Connect("Admin", "FlintFlint47?"));
    }
    device.ClearFaults();
    device.AddFault(RequestMatch::Blocks(c.command), Fault::Renew(-1));
    rec.answers.clear();
    std::vector<EventRecord> journal(JOURNAL_RECORDS);
    ReadTime readTime{};
    JournalProgress progress;
    std::atomic<int> stop{0};
    const BYTE direction = 1;
    const int queued =
        c.remote ? P().RemoteReadOperationalEvents(journal.data(), &readTime, &progress, &stop, &direction, rec.Callback())
                 : P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback());
    ASSERT_EQ(queued, 1);
    const auto answers = Settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, c.answerCode);
    EXPECT_EQ(answers[0].result, c.result);
    EXPECT_EQ(context.connection->IsBusy(), 0);
  }
}

TEST_F(MisbehavingDevice, StopWhileTheDeviceIsSilentEndsTheReadWithTheRecordsSoFar) {
  // The device goes silent at block 9; the user presses "Стоп" while the
  // read waits for it. The read ends without resending, keeps blocks 1 to 8
  // and leaves the link usable for the next request.
  device.Journals().FillJournal(FakeConv::Journal::Operational, 200);
  device.Journals().SetRecordsPerBlock(10);
  device.AddFault(RequestMatch::Blocks(CMD_READ_EVENTS_OPERATIONAL, 9), Fault::Of(FakeConv::FaultKind::Silence, -1));
  WaitLittleForTheDevice();
  std::vector<EventRecord> journal(JOURNAL_RECORDS);
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};
  device.SetObserver([&stop](const FakeConv::ReceivedFrame& f) {
    if (f.frame.command == CMD_READ_EVENTS_OPERATIONAL && f.frame.subCode == 9) stop = 1;
  });
  ASSERT_EQ(P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()), 1);
  auto answers = Settle();
  device.SetObserver({});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_NO_ANSWER));
  EXPECT_EQ(progress.Read().count, 80);
  Bytes expected;
  for (unsigned i = 0; i < 80; ++i) {
    const Bytes r = FakeConv::MakeRecord(FakeConv::Journal::Operational, i);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  EXPECT_EQ(std::memcmp(journal.data(), expected.data(), expected.size()), 0);
  int block9 = 0;
  for (const auto& f : device.Log()) block9 += f.frame.command == CMD_READ_EVENTS_OPERATIONAL && f.frame.subCode == 9;
  EXPECT_EQ(block9, 1) << "not asked again";

  rec.answers.clear();
  std::array<BYTE, 8> clock{};
  ASSERT_EQ(P().ReadDeviceClock(clock.data(), rec.Callback()), 1);
  answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_CLOCK_READ);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
}

TEST_F(MisbehavingDevice, AReplacedConnectionReturnsAtOnceAndLogsOutOfTheOldPeerAfterItsQueuedRequest) {
  // The status read is still waiting for the device's reply when the link
  // is replaced.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Fault hold = Fault::Of(FakeConv::FaultKind::Custom);
  hold.edit = [released](FakeConv::Reply&) { released.wait_for(std::chrono::seconds(5)); };
  device.AddFault(RequestMatch::Command(CMD_READ_STATUS), hold);
  device.ClearLog();
  std::array<BYTE, 228> page0{}, page1{};
  ASSERT_NE(P().ReadStatus(page0.data(), page1.data(), rec.Callback()), 0);
  auto old = context.connection;
  auto replacement = std::make_shared<Lib_Connections::T_NETConnection>();
  ReplaceConnection(context, replacement);

  EXPECT_TRUE(rec.Answers().empty()) << "returned while the old link still works on its request";
  EXPECT_EQ(context.connection, replacement);
  ASSERT_NE(context.protocol, nullptr);
  EXPECT_EQ(context.protocol->Context(), &context);
  EXPECT_EQ(replacement->IsBusy(), 1) << "nothing of the new link runs before the old one has ended";
  release.set_value();
  replacement->WaitIdle();

  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), 1u) << "the queued request ran to its end";
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_EQ(page1, device.State().StatusPage(1));
  ASSERT_TRUE(device.WaitForFrames(3));
  const auto log = device.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].frame.command, CMD_READ_STATUS);
  EXPECT_EQ(log[1].frame.command, CMD_READ_STATUS);
  EXPECT_EQ(log[2].frame.data, (Bytes{2, 2, 0, 0})) << "the logout reached the old peer";
  EXPECT_EQ(old->IsConnected(), 0);
  EXPECT_EQ(old.use_count(), 1) << "the new link let the old one go";
  EXPECT_EQ(replacement->IsConnected(), 0);
}

}  // namespace
