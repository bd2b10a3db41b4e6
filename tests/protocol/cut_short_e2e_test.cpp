// A Stop, or a request given up by its owner, cuts the link's wait short:
// end to end over TCP loopback against the fake converter, the procedures on
// the connection's worker thread. The fake holds the reply awaited when the
// request is given up (its server serves nothing meanwhile), and the port's own
// time-out is long: a request that ends while the reply is still held ended
// because it was cut short.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "device_requests_support.h"
#include "fake_journals.h"

using namespace ProtocolTest;
using FakeConv::Fault;
using FakeConv::Journal;
using FakeConv::RequestMatch;

namespace {

constexpr BYTE kDirection = 4;

class CutShortOverTcp : public NetFake {
 protected:
  // Long enough that only the cut ends a wait before the held reply comes.
  unsigned TransferTimeoutMs() const override { return 20000; }

  // Once the fake holds the reply: sets the stop flag (when there is one),
  // gives the request up, lets it end and returns its answers, which must
  // have come while the reply was still held.
  std::vector<Recorder::Answer> CutShortWhileHeld(const HeldReply& held, std::atomic<int>* stop) {
    EXPECT_TRUE(held.WaitReached());
    repliesAtCut = server.RepliesSent();
    if (stop) *stop = 1;
    owner->GiveUp();
    const auto answers = Settle();
    EXPECT_EQ(server.RepliesSent(), repliesAtCut) << "ended while the reply was still held";
    return answers;
  }

  int repliesAtCut = 0;
  // Every request of a test is handed in by one owner, as a dialog's are.
  std::shared_ptr<Lib_Connections::RequestOwner> owner = std::make_shared<Lib_Connections::RequestOwner>();
  Lib_Connections::HandedInBy handedIn{owner};

  // After the held reply has gone out late: the next request is answered by
  // its own replies, each asked for once. It goes once the fake has answered
  // everything the link sent (the held reply among them), not while the late
  // reply may still be on its way.
  void ExpectTheNextRequestAnsweredByItsOwnReplies() {
    ASSERT_TRUE(server.WaitUntilServed());
    ASSERT_GT(server.RepliesSent(), repliesAtCut) << "the held reply went out";
    std::array<std::uint32_t, 56> page1{}, page2{};
    for (std::size_t i = 0; i < page1.size(); ++i) page1[i] = 100 + static_cast<std::uint32_t>(i), page2[i] = 7;
    device.Journals().SetCounters(page1, page2);
    device.ClearLog();
    rec.answers.clear();
    std::array<BYTE, 448> counters{};
    std::array<BYTE, 220> page3{};
    ASSERT_EQ(P().ReadCommandCounters(counters.data(), page3.data(), rec.Callback()), 1);
    const auto answers = Settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, ANS_COUNTERS_READ);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    EXPECT_EQ(Bytes(counters.begin(), counters.begin() + 224), device.Journals().CounterPage(1));
    EXPECT_EQ(Bytes(counters.begin() + 224, counters.end()), device.Journals().CounterPage(2));
    EXPECT_EQ(device.Log().size(), 3u);
  }
};

// ---------------------------------------------------------------- Stop

struct JournalStopRow {
  const char* name;
  bool remote;
};
void PrintTo(const JournalStopRow& r, std::ostream* os) { *os << r.name; }

class JournalStop : public CutShortOverTcp, public ::testing::WithParamInterface<JournalStopRow> {};

TEST_P(JournalStop, EndsTheReadAtOnceWithTheRecordsSoFarAndKeepsTheLink) {
  const JournalStopRow& row = GetParam();
  device.Journals().FillJournal(Journal::Operational, 200);
  device.Journals().FillRemoteJournal(kDirection, Journal::Operational, 200);
  device.Journals().SetRecordsPerBlock(10);
  const BYTE command = row.remote ? CMD_REMOTE_READ_EVENTS_OPERATIONAL : CMD_READ_EVENTS_OPERATIONAL;
  HeldReply held;
  device.AddFault(RequestMatch::Blocks(command, 9), held.Hold());
  std::vector<EventRecord> journal(JOURNAL_RECORDS);
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};
  const BYTE direction = kDirection;
  ASSERT_EQ(row.remote ? P().RemoteReadOperationalEvents(journal.data(), &readTime, &progress, &stop, &direction,
                                                         rec.Callback())
                       : P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, rec.Callback()),
            1);
  const auto answers = CutShortWhileHeld(held, &stop);  // "Стоп": the flag, then the link
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, row.remote ? ANS_REMOTE_EVENTS_OPERATIONAL : ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_NO_ANSWER));
  EXPECT_EQ(progress.Read().count, 80);
  for (unsigned i = 0; i < 80; ++i) {
    Bytes expected = FakeConv::MakeRecord(Journal::Operational, i);
    if (row.remote) expected[2] = static_cast<BYTE>(0x10 + kDirection);  // how the fake marks a remote record
    ASSERT_EQ(std::memcmp(&journal[i], expected.data(), sizeof(EventRecord)), 0) << "record " << i;
  }
  EXPECT_EQ(context.connection->IsConnected(), 1);

  held.Open();
  ASSERT_TRUE(Eventually([&] { return server.RepliesSent() > repliesAtCut; }));
  ExpectTheNextRequestAnsweredByItsOwnReplies();
}

INSTANTIATE_TEST_SUITE_P(Reads, JournalStop,
                         ::testing::Values(JournalStopRow{"local", false}, JournalStopRow{"remote", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A slow device takes a configuration write; a journal read handed in by
// another dialog waits behind it, and its Stop comes while the write runs.
// The Stop ends only the journal read, at once, before it went: it answers
// as stopped with no record read (the journal as it was) and nothing of it
// reaches the device; the device stores all eleven blocks and the write
// reports its own success.
TEST_F(CutShortOverTcp, AStopEndsOnlyItsOwnReadNeverAWriteAheadOfIt) {
  device.Journals().FillJournal(Journal::Operational, 50);
  Fault slow = Fault::Of(FakeConv::FaultKind::Custom, -1);
  slow.edit = [](FakeConv::Reply&) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  device.AddFault(RequestMatch::Command(CMD_WRITE_CONFIG), slow);
  std::array<std::array<BYTE, 228>, 11> blocks{};
  T_Protocol_DALVConv::ConfigBlocks pointers{};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t k = 0; k < 228; ++k) blocks[i][k] = static_cast<BYTE>(i * 19 + k);
    pointers[i] = blocks[i].data();
  }
  std::atomic<int> stop{0};
  device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
    if (f.frame.command == CMD_WRITE_CONFIG && f.frame.subCode == 3) {
      stop = 1;
      owner->GiveUp();  // the journal dialog's "Стоп"
    }
  });
  Recorder writeAnswers;
  {
    // The main operations dialog hands the write in.
    Lib_Connections::HandedInBy mainOperations(std::make_shared<Lib_Connections::RequestOwner>());
    ASSERT_EQ(P().WriteConfiguration(pointers, writeAnswers.Callback()), 1);
  }
  std::vector<EventRecord> journal(JOURNAL_RECORDS);
  ReadTime readTime{};
  JournalProgress progress;
  progress.SetCount(33);  // the journal read before
  std::atomic<int> writeAnswersAtStop{-1};
  AnswerFn readCallback = [&, record = rec.Callback()](int code, void* data) {
    writeAnswersAtStop = static_cast<int>(writeAnswers.Answers().size());
    record(code, data);
  };
  ASSERT_EQ(P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, readCallback), 1);
  Settle();
  device.SetObserver({});
  EXPECT_EQ(writeAnswersAtStop.load(), 0) << "answered at once, while the write still ran";

  const auto written = writeAnswers.Answers();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].code, ANS_CONFIG_WRITE2);
  EXPECT_EQ(written[0].result, ToByte(Res::RES_OK));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto stored = device.State().GetBlock(i);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), blocks[i].begin())) << "block " << i + 1;
  }
  const auto read = rec.Answers();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].code, ANS_EVENTS_OPERATIONAL);
  EXPECT_EQ(read[0].result, ToByte(Res::RES_NO_ANSWER)) << "stopped";
  EXPECT_EQ(progress.Read().count, 33) << "no record read: the journal as it was";
  for (const auto& f : device.Log()) EXPECT_NE(f.frame.command, CMD_READ_EVENTS_OPERATIONAL) << "sent nothing";
  EXPECT_EQ(context.connection->IsConnected(), 1);
  device.ClearFaults();
  ExpectTheNextRequestAnsweredByItsOwnReplies();
}

struct FileStopRow {
  const char* name;
  bool write;
};
void PrintTo(const FileStopRow& r, std::ostream* os) { *os << r.name; }

class FileStop : public CutShortOverTcp, public ::testing::WithParamInterface<FileStopRow> {};

TEST_P(FileStop, EndsTheTransferAtOnceAsAStopAndKeepsTheLink) {
  const FileStopRow& row = GetParam();
  TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  const auto local = temp.Path() / "station.cid";
  WriteWhole(local, Pattern(2000));
  device.State().SetCidFile("device.cid", Pattern(2000, 3));
  const BYTE command = row.write ? CMD_WRITE_FILE : CMD_READ_FILE;
  HeldReply held;
  device.AddFault(RequestMatch::Blocks(command, 3), held.Hold());  // the first chunk's reply
  std::atomic<int> progress{0}, stop{0};
  ASSERT_EQ(row.write ? P().WriteCidFile({CString(local.string()), CString("station.cid")}, &progress, &stop,
                                         rec.Callback())
                      : P().ReadCidFile({CString(temp.Path().string()), CString()}, &progress, &stop, rec.Callback()),
            1);
  const auto answers = CutShortWhileHeld(held, &stop);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, row.write ? ANS_FILE_WRITE : ANS_FILE_READ);
  EXPECT_EQ(answers[0].result, 2) << "stopped by the user";
  EXPECT_EQ(stop.load(), 0);
  EXPECT_EQ(temp.Entries(temp.Path()), std::vector<std::string>{"station.cid"}) << "nothing downloaded";
  EXPECT_EQ(context.connection->IsConnected(), 1);

  // The device is told the transfer is abandoned.
  held.Open();
  ASSERT_TRUE(Eventually([&] {
    for (const auto& f : device.Log())
      if (f.frame.command == command && f.frame.subCode == 5) return true;
    return false;
  }));
  ExpectTheNextRequestAnsweredByItsOwnReplies();
}

INSTANTIATE_TEST_SUITE_P(Transfers, FileStop,
                         ::testing::Values(FileStopRow{"read", false}, FileStopRow{"write", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- given up

struct GiveUpRow {
  const char* name;
  RequestMatch held;
  bool (*isHeldRequest)(const FakeConv::Frame&);
  int answerCode;
  BYTE result;
  bool keepsLink;
};
void PrintTo(const GiveUpRow& r, std::ostream* os) { *os << r.name; }

class GiveUp : public CutShortOverTcp, public ::testing::WithParamInterface<GiveUpRow> {};

// A request given up ends at once and makes no further try. A login ends as
// its failure does (the port closed) and a new attempt then goes; a remote
// read keeps the link, since the device did not fail, and the next request
// is answered by its own replies.
TEST_P(GiveUp, EndsTheRequestAtOnceAndANewAttemptGoes) {
  const GiveUpRow& row = GetParam();
  const bool login = row.answerCode == ANS_CONNECT;
  if (login) {
    ASSERT_EQ(P().Disconnect(AnswerFn{}), 1);
    context.connection->WaitIdle();
  }
  HeldReply held;
  device.AddFault(row.held, held.Hold());
  device.ClearLog();
  std::array<BYTE, 228> blocks[11] = {};
  T_Protocol_DALVConv::ConfigBlocks pointers{};
  for (int i = 0; i < 11; ++i) pointers[i] = blocks[i].data();
  std::array<BYTE, 8> clock{};
  const BYTE direction = kDirection;
  ASSERT_EQ(login ? P().ConnectViaNET(&userName, &password, &level, 1, 254, context.netParams, rec.Callback())
                  : P().RemoteReadConfiguration(pointers, clock.data(), &direction, rec.Callback()),
            1);
  const auto answers = CutShortWhileHeld(held, nullptr);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, row.answerCode);
  EXPECT_EQ(answers[0].result, row.result);
  EXPECT_EQ(context.connection->IsConnected(), row.keepsLink ? 1 : 0);
  if (row.keepsLink) {
    int asked = 0;
    for (const auto& f : device.Log()) asked += row.isHeldRequest(f.frame) ? 1 : 0;
    EXPECT_EQ(asked, 1) << "given up at its first try";
    held.Open();
    ExpectTheNextRequestAnsweredByItsOwnReplies();
    EXPECT_EQ(context.connection->IsConnected(), 1);
    return;
  }

  held.Open();
  ASSERT_TRUE(Connect("Admin", "FlintFlint47?"));
  int asked = 0;
  for (const auto& f : device.Log()) asked += row.isHeldRequest(f.frame) ? 1 : 0;
  EXPECT_EQ(asked, login ? 2 : 1) << "given up at its first try (and the new login's hello)";
}

INSTANTIATE_TEST_SUITE_P(
    Requests, GiveUp,
    ::testing::Values(
        // The hello's reply never came: as a silent device, the login fails and the port is closed.
        GiveUpRow{"login", RequestMatch::Hello(),
                  [](const FakeConv::Frame& f) { return f.command == CMD_SESSION && f.data == Bytes{1, 1, 0, 0}; },
                  ANS_CONNECT, ToByte(Res::RES_NO_ANSWER), false},
        GiveUpRow{"remote_configuration", RequestMatch::Command(CMD_REMOTE_READ_CONFIG),
                  [](const FakeConv::Frame& f) { return f.command == CMD_REMOTE_READ_CONFIG; }, ANS_LINK_ERROR,
                  ToByte(Res2::RES_NO_ANSWER), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
