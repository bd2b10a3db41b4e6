// Accounts, configuration, status, clock and IEC 61850 file requests end to
// end: entry points on this thread, procedures on a real connection's worker
// thread, the fake converter behind TCP loopback.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <list>
#include <ostream>

#include "cp1251.h"
#include "device_requests_support.h"

using namespace ProtocolTest;

namespace {

using DeviceRequestsOverTcp = NetFake;

TEST_F(DeviceRequestsOverTcp, AccountCreatedThroughTheWorkerShowsInTheList) {
  BYTE create[36] = {8, 1};
  std::memcpy(create + 2, "night", 5);
  std::memcpy(create + 18, "shift-42", 8);
  create[34] = 2;
  ASSERT_NE(P().CreateUser(create, rec.Callback()), 0);
  std::memset(create, 0, sizeof create);  // the request took its own copy
  UserRecord table[USER_SLOTS] = {};
  int count = 0;
  ASSERT_NE(P().ReadUserList(table, &count, rec.Callback()), 0);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].code, ANS_USER_NEW);
  EXPECT_EQ(answers[0].result, 1);
  EXPECT_EQ(answers[1].code, ANS_USER_LIST);
  EXPECT_EQ(answers[1].result, 1);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table[3].login)), "night");
  EXPECT_EQ(table[3].role, 2);
  EXPECT_TRUE(context.connection->IsConnected());
}

TEST_F(DeviceRequestsOverTcp, StatusAndConfigurationQueuedBackToBackAnswerInOrder) {
  std::array<BYTE, 228> page0{}, page1{};
  std::array<std::array<BYTE, 228>, 11> blocks{};
  T_Protocol_DALVConv::ConfigBlocks pointers;
  for (int i = 0; i < 11; ++i) pointers[i] = blocks[i].data();
  std::array<BYTE, 8> clock{};
  ASSERT_NE(P().ReadStatus(page0.data(), page1.data(), rec.Callback()), 0);
  ASSERT_NE(P().ReadConfiguration(pointers, clock.data(), rec.Callback()), 0);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].code, ANS_STATUS2);
  EXPECT_EQ(answers[1].code, ANS_CONFIG_READ2);
  EXPECT_EQ(answers[0].result, 1);
  EXPECT_EQ(answers[1].result, 1);
  EXPECT_EQ(page0, device.State().StatusPage(0));
  EXPECT_EQ(page1, device.State().StatusPage(1));
  for (int i = 0; i < 11; ++i) EXPECT_EQ(blocks[i], device.State().GetBlock(i)) << i;
  const FakeConv::DeviceTime7 deviceClock = device.State().Clock();
  EXPECT_EQ(Bytes(clock.begin(), clock.begin() + 7), Bytes(deviceClock.begin(), deviceClock.end()));

  // Written blocks reach the device.
  for (auto& b : blocks) b.fill(0x5A);
  ASSERT_NE(P().WriteConfiguration(pointers, rec.Callback()), 0);
  ASSERT_EQ(Settle().size(), 3u);
  EXPECT_EQ(rec.Answers()[2].code, ANS_CONFIG_WRITE2);
  EXPECT_EQ(rec.Answers()[2].result, 1);
  EXPECT_EQ(device.State().GetBlock(10)[100], 0x5A);
}

// A write that ends part-way, however it ends, leaves in its counter the
// blocks the device acknowledged: its answer names no block when the link
// broke it off. The worker counts while the write runs; this thread reads the
// count once the answer came.
struct BrokenWriteRow {
  const char* name;
  void (*fault)(FakeConv::FakeDevice&);
  int code;
  BYTE result;
  int acknowledged;
  bool linkKept;
  bool silent = false;  // the device stops answering: waited out at 300 ms a read
};
void PrintTo(const BrokenWriteRow& r, std::ostream* os) { *os << r.name; }

class BrokenWrite : public NetFake, public ::testing::WithParamInterface<BrokenWriteRow> {};

TEST_P(BrokenWrite, TheCounterHoldsTheBlocksTheDeviceAcknowledged) {
  const BrokenWriteRow& row = GetParam();
  std::array<std::array<BYTE, 228>, 11> blocks{};
  T_Protocol_DALVConv::ConfigBlocks pointers;
  for (int i = 0; i < 11; ++i) pointers[i] = blocks[i].data();
  row.fault(device);
  if (row.silent) WaitLittleForTheDevice();
  std::atomic<int> acknowledged{-1};
  ASSERT_NE(P().WriteConfiguration(pointers, rec.Callback(), &acknowledged), 0);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, row.code);
  EXPECT_EQ(answers[0].result, row.result);
  EXPECT_EQ(acknowledged.load(), row.acknowledged);
  EXPECT_EQ(context.connection->IsConnected() != 0, row.linkKept);
}

using FakeConv::Fault;
using FakeConv::FaultKind;
using FakeConv::RequestMatch;

INSTANTIATE_TEST_SUITE_P(
    Ways, BrokenWrite,
    ::testing::Values(
        BrokenWriteRow{"written", [](FakeConv::FakeDevice&) {}, ANS_CONFIG_WRITE2, 1, 11, true},
        BrokenWriteRow{"device_silent_from_block_6",
                       [](FakeConv::FakeDevice& d) {
                         d.AddFault(RequestMatch::Blocks(CMD_WRITE_CONFIG, 6), Fault::Of(FaultKind::Silence, -1));
                       },
                       ANS_LINK_ERROR, 6, 5, false, true},
        // Its reply lost, or damaged: the device took block 6, but its
        // acknowledgement never arrived; a damaged reply is told as such.
        BrokenWriteRow{"reply_to_block_6_lost",
                       [](FakeConv::FakeDevice& d) {
                         d.AddFault(RequestMatch::Blocks(CMD_WRITE_CONFIG, 6), Fault::Of(FaultKind::LostReply, -1));
                       },
                       ANS_LINK_ERROR, ToByte(Res2::RES_NO_ANSWER), 5, false, true},
        BrokenWriteRow{"replies_damaged_from_block_6",
                       [](FakeConv::FakeDevice& d) {
                         d.AddFault(RequestMatch::Blocks(CMD_WRITE_CONFIG, 6), Fault::Of(FaultKind::BadCrc, -1));
                       },
                       ANS_LINK_ERROR, ToByte(Res2::RES_DAMAGED_REPLY), 5, false},
        BrokenWriteRow{"device_closes_the_link_at_block_2",
                       [](FakeConv::FakeDevice& d) {
                         d.AddFault(RequestMatch::Blocks(CMD_WRITE_CONFIG, 2), Fault::Of(FaultKind::Silence));
                         d.AddFault(RequestMatch::Blocks(CMD_WRITE_CONFIG, 2), Fault::Of(FaultKind::CloseLink));
                       },
                       ANS_LINK_ERROR, 6, 1, false},
        BrokenWriteRow{"block_11_answered_out_of_turn",
                       [](FakeConv::FakeDevice& d) {
                         d.AddFault(RequestMatch::Blocks(CMD_WRITE_CONFIG, 11), Fault::Of(FaultKind::WrongSubCode));
                       },
                       ANS_CONFIG_WRITE2, 36, 10, true},
        BrokenWriteRow{"block_1_refused", [](FakeConv::FakeDevice& d) { d.State().FailWriteAtBlock(1); },
                       ANS_CONFIG_WRITE2, 15, 0, false}),
    [](const ::testing::TestParamInfo<BrokenWriteRow>& info) { return std::string(info.param.name); });

// A request handed in behind one that then closes the link is not sent:
// the device never sees it, and it answers once that it was not sent, under
// the code its dialog handles (so that the dialog ends it and says so),
// never that the device failed it. The loop test's poll alone answers
// nobody: its dialog finds the link down once the poll has run. No answer
// goes to the callback of another request. The link stays closed.
TEST_F(DeviceRequestsOverTcp, ARequestQueuedBehindOneThatClosedTheLinkIsNotSent) {
  std::array<BYTE, 228> page0{}, page1{};
  std::array<std::array<BYTE, 228>, 11> blocks{};
  T_Protocol_DALVConv::ConfigBlocks pointers;
  for (int i = 0; i < 11; ++i) pointers[i] = blocks[i].data();
  std::array<BYTE, 8> clock{};
  const BYTE date[4] = {1, 2, 24, 0};
  const BYTE access[4] = {1, 0, 0, 0};
  const BYTE mode[4] = {1, 0, 0, 0};
  const BYTE clockRequest[12] = {0, 0, 0, 0x98, 0x3A, 59, 23, 31, 12, 26, 0, 0};
  const BYTE loopCode = 5;
  const BYTE direction = 2;
  const BYTE record36[36] = {8, 1, 'n'};
  const BYTE record20[20] = {8, 'n'};
  UserRecord table[USER_SLOTS] = {};
  int count = 0;
  std::vector<BYTE> counters(COMMAND_COUNTERS_SIZE), page3(COUNTER_PAGE3_SIZE);
  std::vector<EventRecord> journal(JOURNAL_RECORDS);
  std::vector<BYTE> archive(ARCHIVE_BUFFER_SIZE);
  auto* archiveTable = reinterpret_cast<AccessRecord*>(archive.data());
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0}, percent{0};
  TempFolder folder;
  const CString folderName(folder.Path().string().c_str());
  const CString localFile((folder.Path() / "local.cid").string().c_str());
  struct Behind {
    const char* name;
    std::function<int(AnswerFn)> handIn;
    int code;  // what its dialog handles; 0: it answers nobody
  };
  const Behind behind[] = {
      // The main operations
      {"configuration read", [&](AnswerFn cb) { return P().ReadConfiguration(pointers, clock.data(), cb); },
       ANS_LINK_ERROR},
      {"configuration write", [&](AnswerFn cb) { return P().WriteConfiguration(pointers, cb); }, ANS_LINK_ERROR},
      {"configuration save", [&](AnswerFn cb) { return P().SaveConfiguration(cb); }, ANS_LINK_ERROR},
      {"restart", [&](AnswerFn cb) { return P().RestartDevice(cb); }, ANS_LINK_ERROR},
      {"status read", [&](AnswerFn cb) { return P().ReadStatus(page0.data(), page1.data(), cb); }, ANS_LINK_ERROR},
      // The clock, the IEC 61850 modes and files
      {"clock read", [&](AnswerFn cb) { return P().ReadDeviceClock(clock.data(), cb); }, ANS_LINK_ERROR},
      {"clock set", [&](AnswerFn cb) { return P().SetDeviceClock(clockRequest, cb); }, ANS_LINK_ERROR},
      {"IEC 61850 modes", [&](AnswerFn cb) { return P().Set61850Mode(mode, page0.data(), page1.data(), cb); },
       ANS_LINK_ERROR},
      {"IEC 61850 file read",
       [&](AnswerFn cb) { return P().ReadCidFile({folderName, CString("device.cid")}, &percent, &stop, cb); },
       ANS_LINK_ERROR},
      {"IEC 61850 file write",
       [&](AnswerFn cb) { return P().WriteCidFile({localFile, CString("device.cid")}, &percent, &stop, cb); },
       ANS_LINK_ERROR},
      // The device settings
      {"commissioning date", [&](AnswerFn cb) { return P().SetDeploymentDate(date, cb); }, ANS_DEPLOY_DATE},
      {"Ethernet access", [&](AnswerFn cb) { return P().SetEthernetAccess(access, cb); }, ANS_ETH_ACCESS},
      // The accounts
      {"account list", [&](AnswerFn cb) { return P().ReadUserList(table, &count, cb); }, ANS_USER_LIST},
      {"new account", [&](AnswerFn cb) { return P().CreateUser(record36, cb); }, ANS_USER_NEW},
      {"password change", [&](AnswerFn cb) { return P().ChangePassword(record36, cb); }, ANS_PASSWORD_CHANGE},
      {"rename", [&](AnswerFn cb) { return P().RenameUser(record20, cb); }, ANS_USER_RENAME},
      {"access level", [&](AnswerFn cb) { return P().ChangeUserRights(record20, cb); }, ANS_USER_RIGHTS},
      {"account deleted", [&](AnswerFn cb) { return P().DeleteUser(record20, cb); }, ANS_USER_DELETE},
      // The events dialog: counters and journals
      {"counters read", [&](AnswerFn cb) { return P().ReadCommandCounters(counters.data(), page3.data(), cb); },
       ANS_COUNTERS_READ},
      {"counters reset", [&](AnswerFn cb) { return P().ResetCommandCounters(cb); }, ANS_COUNTERS_RESET},
      {"operational journal",
       [&](AnswerFn cb) { return P().ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, cb); },
       ANS_EVENTS_OPERATIONAL},
      {"command journal",
       [&](AnswerFn cb) { return P().ReadCommandEvents(journal.data(), &readTime, &progress, &stop, cb); },
       ANS_EVENTS_COMMAND},
      {"technological journal",
       [&](AnswerFn cb) { return P().ReadTechnologicalEvents(journal.data(), &readTime, &progress, &stop, cb); },
       ANS_EVENTS_TECHNOLOGICAL},
      // The access archive
      {"access archive",
       [&](AnswerFn cb) { return P().ReadAccessArchive(archiveTable, &readTime, &progress, &stop, cb); },
       ANS_ACCESS_ARCHIVE},
      // The loop test: the poll forwards to the start's callback, the row's before it
      {"loop test start", [&](AnswerFn cb) { return P().StartLoopTest(&loopCode, page3.data(), cb); }, ANS_LOOP_TEST},
      {"loop test poll", [&](AnswerFn) { return P().PollLoopTestResults(page3.data()); }, 0},
      // The remote device
      {"remote configuration",
       [&](AnswerFn cb) { return P().RemoteReadConfiguration(pointers, clock.data(), &direction, cb); },
       ANS_LINK_ERROR},
      {"remote status",
       [&](AnswerFn cb) { return P().RemoteReadStatus(page0.data(), page1.data(), &direction, cb); },
       ANS_LINK_ERROR},
      {"remote operational journal",
       [&](AnswerFn cb) {
         return P().RemoteReadOperationalEvents(journal.data(), &readTime, &progress, &stop, &direction, cb);
       },
       ANS_LINK_ERROR},
      {"remote command journal",
       [&](AnswerFn cb) {
         return P().RemoteReadCommandEvents(journal.data(), &readTime, &progress, &stop, &direction, cb);
       },
       ANS_LINK_ERROR},
      {"remote technological journal",
       [&](AnswerFn cb) {
         return P().RemoteReadTechnologicalEvents(journal.data(), &readTime, &progress, &stop, &direction, cb);
       },
       ANS_LINK_ERROR},
  };
  // The device refuses the first status page: the status read closes the link.
  device.AddFault(RequestMatch::Step(CMD_READ_STATUS, 0), Fault::StatusPair(3, 5, 0, -1));
  // Each row's answers; all kept, so that an answer to an earlier row's
  // callback shows.
  std::list<Recorder> recorders;
  auto answersOfAll = [&] {
    std::size_t n = 0;
    for (Recorder& r : recorders) n += r.Answers().size();
    return n;
  };
  for (const Behind& row : behind) {
    SCOPED_TRACE(row.name);
    if (!context.connection->IsConnected()) {
      ASSERT_TRUE(Connect("Admin", "FlintFlint47?"));
    }
    device.ClearLog();
    const std::size_t answeredBefore = answersOfAll();
    Recorder& answers = recorders.emplace_back();
    // The worker waits until both are handed in: the second one is queued
    // while the link is still up, however the threads are scheduled.
    std::promise<void> bothIn;
    ASSERT_TRUE(context.connection->Exchange(
        [go = bothIn.get_future().share()](Lib_Connections::OpenFn, Lib_Connections::TransferFn,
                                           Lib_Connections::TransferFn, Lib_Connections::CloseFn) {
          go.wait_for(std::chrono::seconds(20));
          return 1;
        }));
    const int statusIn = P().ReadStatus(page0.data(), page1.data(), answers.Callback());
    const int secondIn = row.handIn(answers.Callback());
    bothIn.set_value();
    ASSERT_NE(statusIn, 0);
    ASSERT_NE(secondIn, 0);
    context.connection->WaitIdle();
    const auto got = answers.Answers();
    EXPECT_EQ(answersOfAll() - got.size(), answeredBefore) << "answered another request's callback";
    EXPECT_EQ(got.size(), row.code ? 2u : 1u);
    if (!got.empty()) {
      EXPECT_EQ(got[0].code, ANS_LINK_ERROR);
      EXPECT_EQ(got[0].result, ToByte(Res2::RES2_ERR_0305));
    }
    if (row.code && got.size() >= 2) {
      EXPECT_EQ(got[1].code, row.code);
      EXPECT_EQ(got[1].result, ToByte(Res::RES_NOT_SENT));
      EXPECT_EQ(got[1].second, 0);
    }
    EXPECT_FALSE(context.connection->IsConnected());
    for (const auto& frame : device.Log()) EXPECT_EQ(frame.frame.command, CMD_READ_STATUS) << "sent after the refusal";
  }
}

TEST_F(DeviceRequestsOverTcp, ClockRequestsKeepTheirOwnDataAndBuffers) {
  BYTE request[12] = {0, 0, 0, 0x98, 0x3A, 59, 23, 31, 12, 26, 0, 0};
  std::array<BYTE, 8> first{}, second{};
  Recorder other;
  ASSERT_NE(P().SetDeviceClock(request, rec.Callback()), 0);
  request[9] = 99;  // changed after queuing: the queued request keeps what it was given
  ASSERT_NE(P().ReadDeviceClock(first.data(), rec.Callback()), 0);
  ASSERT_NE(P().ReadDeviceClock(second.data(), other.Callback()), 0);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].code, ANS_CLOCK_SET);
  EXPECT_EQ(answers[0].result, 1);
  EXPECT_EQ(answers[1].code, ANS_CLOCK_READ);
  ASSERT_EQ(other.Answers().size(), 1u);
  EXPECT_EQ(first[6], 26);
  EXPECT_EQ(first, second);
}

TEST_F(DeviceRequestsOverTcp, EntryPointsRefuseAnEmptyCallbackOrALostLink) {
  std::array<BYTE, 228> page0{}, page1{};
  std::array<BYTE, 8> clock{};
  device.ClearLog();
  EXPECT_EQ(P().ReadStatus(page0.data(), page1.data(), AnswerFn{}), 0);
  EXPECT_EQ(P().ReadDeviceClock(clock.data(), AnswerFn{}), 0);
  std::atomic<int> progress{0}, stop{0};
  EXPECT_EQ(P().ReadCidFile({CString("/tmp"), CString()}, &progress, &stop, AnswerFn{}), 0);
  Settle();
  EXPECT_TRUE(device.Log().empty());

  // A set acknowledged with something else than "OK" drops the link.
  device.AddFault(FakeConv::RequestMatch::Command(CMD_SET_CLOCK), [] {
    FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom);
    f.edit = [](FakeConv::Reply& r) { r.data = {'N', 'O', 0, 0, 0, 0, 0, 0}; };
    return f;
  }());
  const BYTE request[12] = {};
  ASSERT_NE(P().SetDeviceClock(request, rec.Callback()), 0);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_NOT_OK));
  EXPECT_FALSE(context.connection->IsConnected());
  EXPECT_EQ(P().ReadStatus(page0.data(), page1.data(), rec.Callback()), 0);
}

TEST_F(DeviceRequestsOverTcp, FileWrittenAndReadBackThroughTheWorker) {
  TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  const auto local = temp.Path() / "station.cid";
  WriteWhole(local, Pattern(5000));
  std::atomic<int> progress{0}, stop{0};
  ASSERT_NE(P().WriteCidFile({CString(local.string()), CString("station.cid")}, &progress, &stop, rec.Callback()), 0);
  // The dialog's timer reads the progress while the worker writes it.
  int seen = 0;
  while (context.connection->IsBusy()) {
    seen = std::max(seen, progress.load());
    std::this_thread::yield();
  }
  auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_FILE_WRITE);
  EXPECT_EQ(answers[0].result, 1);
  EXPECT_EQ(progress.load(), 100);
  EXPECT_LE(seen, 100);

  const auto folder = temp.Path() / "in";
  std::filesystem::create_directory(folder);
  progress = 0;
  ASSERT_NE(P().ReadCidFile({CString(folder.string()), CString()}, &progress, &stop, rec.Callback()), 0);
  answers = Settle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].code, ANS_FILE_READ);
  EXPECT_EQ(answers[1].result, 1);
  EXPECT_EQ(ReadWhole(folder / "station.cid"), Pattern(5000));
  EXPECT_EQ(temp.Entries(folder), std::vector<std::string>{"station.cid"});
}

}  // namespace
