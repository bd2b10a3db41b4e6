// Counters and loop test, device control, journals and remote reads end to
// end: the protocol object on a real connection and its worker thread, over
// TCP loopback, against the fake converter and its state.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "connections/link_connections.h"
#include "fake_device.h"
#include "fake_device_state.h"
#include "fake_journals.h"
#include "fake_server.h"
#include "ports/net_port.h"
#include "test_support.h"

using namespace ProtocolTest;
using FakeConv::Journal;

namespace {

// A logged-in session over real sockets for each test. The public requests return as soon as they
// are queued and the worker thread does the exchange, so a test queues one request, calls Answer
// to wait for its result, and looks at buffers or device state only after that.
class DeviceSession : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 lets the system pick a free port, so runs side by side do not collide; TcpPort gives
    // the chosen one to the connection parameters below.
    ASSERT_TRUE(server.ListenTcp("127.0.0.1", 0, &error)) << error;
    server.Start();
    // The port waits for a reply as long as it does for real: every device
    // here answers, however busy the machine.
    auto port = std::make_unique<Lib_Ports::T_NETPort>();
    port->SetConnectTimeoutMs(2000);
    context.connection = std::make_shared<Lib_Connections::T_NETConnection>(std::move(port));
    context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
    context.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
        CString("127.0.0.1"), server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
    CString name("Admin"), password("FlintFlint47?");
    // The 1 returned here means queued; whether the login worked comes through the callback. The
    // worker writes through &level later, which is why level is a member and not a local.
    ASSERT_EQ(context.protocol->ConnectViaNET(&name, &password, &level, 1, 254, context.netParams, rec.Callback()), 1);
    const auto answers = Settle();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].result, ToByte(Res::RES_OK));
    // Drops the login's answer; otherwise the first Answer of a test would find two.
    rec.answers.clear();
  }
  void TearDown() override {
    // The protocol goes before the connection it works on, and the server stops last, when no
    // client is left talking to it.
    context.protocol.reset();
    context.connection.reset();
    server.Stop();
  }
  std::vector<Recorder::Answer> Settle() {
    // Without this wait the answers would be read while the worker may still be adding to them,
    // and buffers handed to a request could still be changing.
    context.connection->WaitIdle();
    return rec.Answers();
  }
  // The one answer of the request just queued.
  Recorder::Answer Answer() {
    const auto answers = Settle();
    EXPECT_EQ(answers.size(), 1u);
    rec.answers.clear();
    // With no answer the code is -1, so the caller's checks fail in the ordinary way instead of
    // indexing an empty vector.
    return answers.empty() ? Recorder::Answer{-1, 0, 0} : answers[0];
  }
  T_Protocol_DALVConv& P() { return *context.protocol; }
  FakeConv::FakeJournals& Journals() { return device.Journals(); }

  // Each pause shrinks to 1 ms but stays a real sleep, which gives the server and worker threads
  // time to run. As the first member it is in place before the others are built and is destroyed
  // after them.
  Lib_Platform::ScopedSleepHook pauses{[](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }};
  FakeConv::FakeDevice device{FakeConv::FakeOptions{{{"Admin", "FlintFlint47?", 4}}, "ЗЕБ ДАЛВ v3", 5, true}};
  // Holds on to the device, so it must be declared after it: members are built in this order and
  // destroyed in reverse.
  FakeConv::FakeServer server{device};
  ConnectionContext context;
  Recorder rec;
  BYTE level = 0;
};

TEST_F(DeviceSession, CountersResetAndLoopTestThroughTheWorker) {
  // The buffers must live until the answer has come, as the worker fills them. 448 bytes take
  // counter pages 1 and 2 at 224 each, the second from offset 224.
  std::vector<BYTE> counters(448), page3(220);
  ASSERT_EQ(P().ReadCommandCounters(counters.data(), page3.data(), rec.Callback()), 1);
  auto a = Answer();
  EXPECT_EQ(a.code, ANS_COUNTERS_READ);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  const auto p1 = Journals().CounterPage(1), p2 = Journals().CounterPage(2);
  EXPECT_TRUE(std::equal(p1.begin(), p1.end(), counters.begin()));
  EXPECT_TRUE(std::equal(p2.begin(), p2.end(), counters.begin() + 224));

  ASSERT_EQ(P().ResetCommandCounters(rec.Callback()), 1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_COUNTERS_RESET);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(Journals().CounterPage(1), Bytes(224, 0));

  Journals().SetLoopTestSettling(2);
  {
    BYTE code = 5 | LOOPTEST_1P1;  // goes out of scope before the worker sends it
    ASSERT_EQ(P().StartLoopTest(&code, page3.data(), rec.Callback()), 1);
    // Overwrites the byte once the request is queued. The device must still see the earlier value,
    // so the code has to be copied during the call; page3, in contrast, is written later and has
    // to stay alive.
    code = 0;
  }
  a = Answer();
  EXPECT_EQ(a.code, ANS_LOOP_TEST);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(Journals().LastLoopTestCode(), 5 | LOOPTEST_1P1);
  EXPECT_EQ(Bytes(page3.begin(), page3.end()), Journals().CounterPage(3));
  EXPECT_EQ(page3[2 * (48 + 4)], 1);  // command 5 of TPE1 in the 1+1 results

  // Cleared so that the match below can come only from the poll and not from the loop test before
  // it.
  std::fill(page3.begin(), page3.end(), 0);
  ASSERT_EQ(P().PollLoopTestResults(page3.data()), 1);
  EXPECT_TRUE(Settle().empty());  // a successful poll answers nobody
  EXPECT_EQ(Bytes(page3.begin(), page3.end()), Journals().CounterPage(3));

  // With -1 the results do not settle, and the request gives up with RES_NOT_SETTLED. That is a
  // result of the test, not of the link, so the connection stays up.
  Journals().SetLoopTestSettling(-1);
  BYTE all = LOOPTEST_ALL_COMMANDS;
  ASSERT_EQ(P().StartLoopTest(&all, page3.data(), rec.Callback()), 1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_LOOP_TEST);
  EXPECT_EQ(a.result, ToByte(Res::RES_NOT_SETTLED));
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

// The restart has to stay last: it succeeds and yet ends the connection, so no request could
// follow it in this session.
TEST_F(DeviceSession, ControlRequestsChangeTheDeviceAndRestartEndsTheLink) {
  std::vector<BYTE> page0(228), page1(228);
  const BYTE modes[4] = {1, 1, 0, 0};
  ASSERT_EQ(P().Set61850Mode(modes, page0.data(), page1.data(), rec.Callback()), 1);
  auto a = Answer();
  EXPECT_EQ(a.code, ANS_61850_MODE);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  // Both modes were switched on, so both bits of 0x60 must be set. They are read from page0, which
  // the request itself filled after the change.
  EXPECT_EQ(page0[85] & 0x60, 0x60);

  const BYTE date[4] = {14, 12, 26, 0};
  ASSERT_EQ(P().SetDeploymentDate(date, rec.Callback()), 1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_DEPLOY_DATE);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(device.State().StatusByte(0, 59), 14);
  EXPECT_EQ(device.State().StatusByte(0, 60), 12);
  EXPECT_EQ(device.State().StatusByte(0, 61), 26);

  const BYTE forbid[4] = {0xAA, 0xAA, 0, 0};
  ASSERT_EQ(P().SetEthernetAccess(forbid, rec.Callback()), 1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_ETH_ACCESS);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(device.State().StatusByte(0, 133), 1);

  ASSERT_EQ(P().SaveConfiguration(rec.Callback()), 1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_CONFIG_SAVE2);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(Journals().SaveCount(), 1);

  ASSERT_EQ(P().RestartDevice(rec.Callback()), 1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_RESTART2);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(Journals().RestartCount(), 1);
  EXPECT_EQ(context.connection->IsConnected(), 0);
}

// Table, read time, progress and stop flag belong to the fixture because the worker uses them
// after the call has returned. The stop flag is atomic since it is set from a thread other than
// the one that reads it.
class JournalSession : public DeviceSession {
 protected:
  std::vector<EventRecord> journal = std::vector<EventRecord>(JOURNAL_RECORDS);
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};

  // Joins the first n records of the fake's generator into one run of bytes, the form in which
  // TableStartsWith compares them.
  std::vector<BYTE> Expected(Journal j, unsigned n) {
    std::vector<BYTE> out;
    for (unsigned i = 0; i < n; ++i) {
      const Bytes r = FakeConv::MakeRecord(j, i);
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }
  bool TableStartsWith(const std::vector<BYTE>& bytes) const {
    // Compares raw memory, so it holds only while the record structs match the device's bytes
    // without padding. Records beyond the given bytes are not looked at.
    return std::memcmp(journal.data(), bytes.data(), bytes.size()) == 0;
  }
};

TEST_F(JournalSession, AFullJournalIsReadWhileTheProgressIsWatched) {
  Journals().FillJournal(Journal::Operational, JOURNAL_RECORDS);
  // 3100 records at 20 per block make 155 blocks, enough steps for the timer thread to see the
  // progress move.
  Journals().SetRecordsPerBlock(20);
  std::atomic<bool> done{false};
  std::uint32_t lastSeen = 0;
  std::thread timer([&] {  // the dialog's progress timer
    while (!done) {
      const auto s = progress.Read();
      // The progress may stand still between two looks but must not fall back.
      EXPECT_GE(s.progress, lastSeen);
      lastSeen = s.progress;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ASSERT_EQ(P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()), 1);
  const auto a = Answer();
  done = true;
  // Joined before the checks: the thread uses locals of this test, and destroying a joinable
  // std::thread would end the program.
  timer.join();
  EXPECT_EQ(a.code, ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 3100);
  EXPECT_TRUE(TableStartsWith(Expected(Journal::Operational, JOURNAL_RECORDS)));
  EXPECT_EQ(readTime.day, 14);
}

TEST_F(JournalSession, AJournalLargerThanTheTableFillsItAndNoMore) {
  // 3250 records against a table of 3100: a read that went by the journal's size would write past
  // the end of the vector.
  Journals().FillJournal(Journal::Technological, JOURNAL_RECORDS + 150);
  ASSERT_EQ(P().ReadTechnologicalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()), 1);
  const auto a = Answer();
  EXPECT_EQ(a.code, ANS_EVENTS_TECHNOLOGICAL);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 3100);
  EXPECT_EQ(progress.Read().progress, 3100u);
  EXPECT_TRUE(TableStartsWith(Expected(Journal::Technological, JOURNAL_RECORDS)));
}

TEST_F(JournalSession, StaleBlockRepliesAreAskedAgainNotStored) {
  Journals().FillJournal(Journal::Command, 95);
  // 95 records in blocks of 7 make 13 full blocks and a last one of 4. A stale block that got
  // stored would repeat records and shift the later ones, which the byte comparison would show.
  Journals().SetRecordsPerBlock(7);
  Journals().AddStaleBlockReplies(Journal::Command, 2);
  ASSERT_EQ(P().ReadCommandEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()), 1);
  const auto a = Answer();
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 95);
  EXPECT_TRUE(TableStartsWith(Expected(Journal::Command, 95)));
}

TEST_F(JournalSession, StopFromAnotherThreadEndsAfterThatBlock) {
  Journals().FillJournal(Journal::Operational, 1000);
  Journals().SetRecordsPerBlock(20);
  // The user presses "stop" while block 10 is being asked for.
  device.SetObserver([this](const FakeConv::ReceivedFrame& f) {
    if (f.frame.command == 0x18 && f.frame.subCode == 10) stop = 1;
  });
  ASSERT_EQ(P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()), 1);
  const auto a = Answer();
  device.SetObserver({});
  EXPECT_EQ(a.result, ToByte(Res::RES_NO_ANSWER));
  // Block 10 is still received and stored before the stop takes effect: 10 blocks of 20 records
  // are 200. The result is RES_NO_ANSWER although the link is fine and stays open.
  EXPECT_EQ(progress.Read().count, 200);
  EXPECT_TRUE(TableStartsWith(Expected(Journal::Operational, 200)));
  EXPECT_EQ(context.connection->IsConnected(), 1);
}

TEST_F(JournalSession, AccessArchiveEndsAtItsOwnMark) {
  // The archive has a record type of its own, so it needs its own table and a direct comparison
  // instead of TableStartsWith.
  std::vector<AccessRecord> archive(JOURNAL_RECORDS);
  Journals().FillJournal(Journal::Access, 100);
  ASSERT_EQ(P().ReadAccessArchive(archive.data(), &readTime, &progress, &stop, rec.Callback()), 1);
  const auto a = Answer();
  EXPECT_EQ(a.code, ANS_ACCESS_ARCHIVE);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 100);
  const auto expected = Expected(Journal::Access, 100);
  EXPECT_EQ(std::memcmp(archive.data(), expected.data(), expected.size()), 0);
}

TEST_F(JournalSession, RemoteReadsGiveTheDirectionsOwnData) {
  T_Protocol_DALVConv::ConfigBlocks pointers{};
  std::array<std::vector<BYTE>, 11> blocks;
  for (std::size_t i = 0; i < 11; ++i) {
    // Each block gets its memory before its address is taken; resizing the vector afterwards would
    // leave the pointer dangling.
    blocks[i].assign(228, 0);
    pointers[i] = blocks[i].data();
  }
  std::vector<BYTE> clock(8), page0(228), page1(228);
  BYTE direction = 5;
  ASSERT_EQ(P().RemoteReadConfiguration(pointers, clock.data(), &direction, rec.Callback()), 1);
  auto a = Answer();
  EXPECT_EQ(a.code, ANS_REMOTE_CONFIG);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  for (unsigned n = 1; n <= 11; ++n) EXPECT_EQ(Bytes(blocks[n - 1].begin(), blocks[n - 1].end()), Journals().RemoteConfigBlock(5, n));

  // The request takes the direction by pointer. It is changed here only once the previous answer
  // has arrived.
  direction = 9;
  ASSERT_EQ(P().RemoteReadStatus(page0.data(), page1.data(), &direction, rec.Callback()), 1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_REMOTE_STATUS);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(Bytes(page1.begin(), page1.end()), Journals().RemoteStatusPage(9, 1));

  Journals().FillRemoteJournal(2, Journal::Technological, 45);
  direction = 2;
  ASSERT_EQ(P().RemoteReadTechnologicalEvents(journal.data(), &readTime, &progress, &stop, &direction, rec.Callback()),
            1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_REMOTE_EVENTS_TECHNOLOGICAL);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(progress.Read().count, 45);
  // Checks the last of the 45 records: a read of the local journal, or of another direction, would
  // carry a different mark.
  EXPECT_EQ(journal[44].reserved, 0x12);  // the remote device of direction 2

  Journals().SetRemoteReachable(3, false);
  direction = 3;
  ASSERT_EQ(P().RemoteReadOperationalEvents(journal.data(), &readTime, &progress, &stop, &direction, rec.Callback()),
            1);
  a = Answer();
  EXPECT_EQ(a.code, ANS_LINK_ERROR);
  EXPECT_EQ(a.result, ToByte(Res2::RES2_ERR_0304));
  // Still the 45 of the previous read, since the failed one never got as far as storing a count.
  // The answer is the general link error, not the journal's own code, and it closes the
  // connection.
  EXPECT_EQ(progress.Read().count, 45);
  EXPECT_EQ(context.connection->IsConnected(), 0);
}

}  // namespace
