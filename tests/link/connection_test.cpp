#include "connections/link_connections.h"
#include "platform.h"
#include "scripted_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace Lib_Connections;
using LinkTest::Fails;
using LinkTest::Moves;
using LinkTest::MovesCount;
using LinkTest::ScriptedPort;
using LinkTest::Step;

namespace {

// Waits in tests poll briefly instead of 100 ms.
class ConnectionTest : public ::testing::Test {
 protected:
  Lib_Platform::ScopedSleepHook fastSleep{
      [](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }};
};

struct Made {
  std::unique_ptr<IConnection> connection;
  ScriptedPort* port;
};

enum class Kind { COM, USB, NET };

// A connection of `kind` over `port`.
std::unique_ptr<IConnection> Over(Kind kind, std::unique_ptr<Lib_Ports::IPort> port) {
  switch (kind) {
    case Kind::COM: return std::make_unique<T_COMConnection>(std::move(port));
    case Kind::USB: return std::make_unique<T_USBConnection>(std::move(port));
    case Kind::NET: return std::make_unique<T_NETConnection>(std::move(port));
  }
  return nullptr;
}

Made Make(Kind kind) {
  auto port = std::make_unique<ScriptedPort>();
  ScriptedPort* raw = port.get();
  return {Over(kind, std::move(port)), raw};
}

ConnectProcedure Returning(int result) {
  return [result](OpenFn, TransferFn, TransferFn, CloseFn) { return result; };
}
DisconnectProcedure DisconnectReturning(int result) {
  return [result](CloseFn, TransferFn, TransferFn) { return result; };
}

void BringUp(IConnection& c) {
  ASSERT_EQ(c.Connect(Returning(1)), 1);
  c.WaitIdle();
  ASSERT_EQ(c.IsConnected(), 1);
}

// A procedure held until the test lets it go. The hold is bounded so that a
// hand-in that waited for the procedure ends the test with a failure instead
// of a hang; `releasedByTest` tells the two apart.
struct HeldProcedure {
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> releasedByTest{false};
  ExchangeProcedure Procedure(std::function<void()> body, int result = 1) {
    return [this, body, result](OpenFn, TransferFn, TransferFn, CloseFn) {
      started.set_value();
      releasedByTest = released.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
      body();
      return result;
    };
  }
};

}  // namespace

TEST_F(ConnectionTest, RequestsAreAcceptedOnlyInTheirState) {
  struct Case {
    const char* request;
    bool connected;
    int accepted;
  } cases[] = {
      {"Connect", false, 1},    {"Connect", true, 0},  {"Disconnect", false, 0},
      {"Disconnect", true, 1},  {"Exchange", false, 0}, {"Exchange", true, 1},
  };
  for (Kind kind : {Kind::COM, Kind::NET}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.request) + (c.connected ? " connected" : " disconnected"));
      Made m = Make(kind);
      if (c.connected) BringUp(*m.connection);
      std::atomic<int> ran{0};
      int result = 0;
      const std::string r = c.request;
      if (r == "Connect")
        result = m.connection->Connect(ConnectProcedure([&](OpenFn, TransferFn, TransferFn, CloseFn) { ++ran; return 0; }));
      else if (r == "Disconnect")
        result = m.connection->Disconnect([&](CloseFn, TransferFn, TransferFn) { ++ran; return 0; });
      else
        result = m.connection->Exchange([&](OpenFn, TransferFn, TransferFn, CloseFn) { ++ran; return 1; });
      EXPECT_EQ(result, c.accepted);
      if (!c.accepted) {
        EXPECT_EQ(m.connection->IsBusy(), 0) << "a refusal leaves the busy flag";
        EXPECT_EQ(m.connection->QueueLength(), 0u);
      }
      m.connection->WaitIdle();
      EXPECT_EQ(ran.load(), c.accepted);
      EXPECT_EQ(m.connection->IsConnected(), c.connected ? 1 : 0) << "these procedures keep the state";
    }
  }
}

TEST_F(ConnectionTest, EmptyProceduresAreRefused) {
  Made m = Make(Kind::COM);
  EXPECT_EQ(m.connection->Connect(ConnectProcedure{}), 0);
  BringUp(*m.connection);
  EXPECT_EQ(m.connection->Exchange(ExchangeProcedure{}), 0);
  EXPECT_EQ(m.connection->Disconnect(DisconnectProcedure{}), 0);
  EXPECT_EQ(m.connection->IsBusy(), 0);
}

TEST_F(ConnectionTest, ProcedureResultsDriveTheLinkState) {
  Made m = Make(Kind::COM);
  IConnection& c = *m.connection;
  EXPECT_EQ(c.IsConnected(), 0);
  ASSERT_EQ(c.Connect(Returning(0)), 1);
  c.WaitIdle();
  EXPECT_EQ(c.IsConnected(), 0) << "a failed connect leaves it disconnected";
  BringUp(c);
  ASSERT_EQ(c.Disconnect(DisconnectReturning(0)), 1);
  c.WaitIdle();
  EXPECT_EQ(c.IsConnected(), 1) << "a failed disconnect leaves it connected";
  ASSERT_EQ(c.Exchange(Returning(2)), 1);
  c.WaitIdle();
  EXPECT_EQ(c.IsConnected(), 1) << "any non-zero exchange result keeps the link";
  ASSERT_EQ(c.Disconnect(DisconnectReturning(1)), 1);
  c.WaitIdle();
  EXPECT_EQ(c.IsConnected(), 0);
}

// Whoever watches the link hears of each task that takes it down, once the
// link says it is down, on the worker thread; and of nothing else.
TEST_F(ConnectionTest, TheClosedHandlerHearsEveryTaskThatTakesTheLinkDownAndNothingElse) {
  Made m = Make(Kind::NET);
  IConnection& c = *m.connection;
  std::atomic<int> told{0};
  std::atomic<int> connectedWhenTold{-1};
  std::atomic<bool> onTheCallingThread{false};
  const std::thread::id test = std::this_thread::get_id();
  c.SetClosedHandler([&] {
    connectedWhenTold = c.IsConnected();
    onTheCallingThread = onTheCallingThread || std::this_thread::get_id() == test;
    ++told;
  });
  ASSERT_EQ(c.Connect(Returning(0)), 1);
  c.WaitIdle();
  EXPECT_EQ(told.load(), 0) << "a failed connect: the link was never up";
  BringUp(c);
  ASSERT_EQ(c.Exchange(Returning(1)), 1);
  c.WaitIdle();
  EXPECT_EQ(told.load(), 0) << "an exchange that keeps the link";

  // An exchange that loses the link, and one queued behind it that fails on
  // the link already down.
  HeldProcedure first;
  ASSERT_EQ(c.Exchange(first.Procedure([] {}, 0)), 1);
  first.started.get_future().wait();
  ASSERT_EQ(c.Exchange(Returning(0)), 1);
  first.release.set_value();
  c.WaitIdle();
  EXPECT_EQ(told.load(), 1);
  EXPECT_EQ(connectedWhenTold.load(), 0);

  BringUp(c);
  ASSERT_EQ(c.Disconnect(DisconnectReturning(0)), 1);
  c.WaitIdle();
  EXPECT_EQ(told.load(), 1) << "a failed logout keeps the link";
  ASSERT_EQ(c.Disconnect(DisconnectReturning(1)), 1);
  c.WaitIdle();
  EXPECT_EQ(told.load(), 2) << "a logout";
  EXPECT_EQ(connectedWhenTold.load(), 0);
  EXPECT_FALSE(onTheCallingThread.load());

  c.SetClosedHandler({});
  BringUp(c);
  ASSERT_EQ(c.Exchange(Returning(0)), 1);
  c.WaitIdle();
  EXPECT_EQ(told.load(), 2) << "nobody watches any more";
}

// A connect procedure answers from inside itself, and its answer may be
// handled on another thread before the procedure has returned (a busy
// machine may give that order). Here it always is: the procedure waits until
// the test has handled its answer. One that brought the link up before it
// answered is seen connected then.
TEST_F(ConnectionTest, WhoeverHandlesAConnectAnswerFindsTheLinkAsTheProcedureLeftIt) {
  struct Case {
    const char* name;
    bool bringsUp;  // calls MarkConnected before it answers
    int result;
    int upAtAnswer;
    int upAfter;
    int closedTold;
  };
  const Case cases[] = {
      {"logged in", true, 1, 1, 1, 0},
      {"up, then failed after all", true, 0, 1, 0, 1},
      {"failed", false, 0, 0, 0, 0},
  };
  for (Kind kind : {Kind::COM, Kind::NET}) {
    for (const Case& cs : cases) {
      SCOPED_TRACE(cs.name);
      std::atomic<int> closedTold{0};
      std::promise<void> answered, handled;
      std::shared_future<void> handledByTest = handled.get_future().share();
      Made m = Make(kind);
      IConnection& c = *m.connection;
      c.SetClosedHandler([&] { ++closedTold; });
      ASSERT_EQ(c.Connect(ConnectProcedure([&, handledByTest](OpenFn, TransferFn, TransferFn, CloseFn) {
                  if (cs.bringsUp) c.MarkConnected();
                  answered.set_value();
                  handledByTest.wait_for(std::chrono::seconds(30));
                  return cs.result;
                })),
                1);
      // The answer is handled while the procedure still runs.
      const bool answerCame = answered.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
      const int upAtAnswer = c.IsConnected();
      handled.set_value();
      ASSERT_TRUE(answerCame);
      c.WaitIdle();
      EXPECT_EQ(upAtAnswer, cs.upAtAnswer);
      EXPECT_EQ(c.IsConnected(), cs.upAfter);
      EXPECT_EQ(closedTold.load(), cs.closedTold);
    }
  }
}

TEST_F(ConnectionTest, ExchangeQueuedBehindALostLinkStillRuns) {
  Made m = Make(Kind::NET);
  IConnection& c = *m.connection;
  BringUp(c);
  std::vector<int> order;
  std::mutex orderMutex;
  HeldProcedure first;
  ASSERT_EQ(c.Exchange(first.Procedure([&] {
    std::lock_guard<std::mutex> l(orderMutex);
    order.push_back(1);
  }, 0)), 1);  // the link is lost
  first.started.get_future().wait();
  // Accepted while still connected; it runs although the first one drops the link.
  ASSERT_EQ(c.Exchange([&](OpenFn, TransferFn, TransferFn, CloseFn) {
    std::lock_guard<std::mutex> l(orderMutex);
    order.push_back(2);
    return 1;
  }), 1);
  first.release.set_value();
  c.WaitIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(c.IsConnected(), 0);
}

TEST_F(ConnectionTest, ARequestHandedInWhileATaskRunsIsQueuedAtOnceAndRunsAfterIt) {
  Made m = Make(Kind::COM);
  IConnection& c = *m.connection;
  BringUp(c);
  EXPECT_EQ(c.IsBusy(), 0);

  std::vector<std::string> log;
  std::mutex logMutex;
  auto note = [&](const std::string& s) {
    std::lock_guard<std::mutex> l(logMutex);
    log.push_back(s);
  };
  std::atomic<int> busyInSecond{-1};
  HeldProcedure first;
  ASSERT_EQ(c.Exchange(first.Procedure([&] { note("first"); })), 1);
  first.started.get_future().wait();

  // Handed in on this thread while the first one's reply is held: returns at once.
  ASSERT_EQ(c.Exchange([&](OpenFn, TransferFn, TransferFn, CloseFn) {
    busyInSecond = c.IsBusy();
    note("second");
    return 1;
  }), 1);
  EXPECT_EQ(c.IsBusy(), 1);
  EXPECT_EQ(c.QueueLength(), 2u) << "the running task and the one behind it";
  first.release.set_value();
  c.WaitIdle();

  EXPECT_TRUE(first.releasedByTest.load()) << "the hand-in waited for the running task";
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(busyInSecond.load(), 1) << "busy until the queue is empty";
  EXPECT_EQ(c.IsBusy(), 0);
}

// A task's answer, posted from inside it, may be handled before its link is
// idle: whoever shows the busy flag hears when the link becomes idle. The
// news goes once the queue is empty, from whichever thread empties it, and
// before anyone sees it empty (QueueLength), so that one who waits for that
// and then handles what was posted finds the news among it.
TEST_F(ConnectionTest, TheIdleWatcherHearsEachTimeTheLinkBecomesIdleBeforeTheQueueIsSeenEmpty) {
  Made m = Make(Kind::NET);
  IConnection& c = *m.connection;
  BringUp(c);
  struct Told {
    int busy;
    std::size_t queueLength;
    bool onTestThread;
  };
  std::mutex toldMutex;
  std::vector<Told> told;
  auto toldCount = [&] {
    std::lock_guard<std::mutex> lock(toldMutex);
    return told.size();
  };
  const std::thread::id test = std::this_thread::get_id();
  c.SetIdleWatcher([&] {
    std::lock_guard<std::mutex> lock(toldMutex);
    told.push_back({c.IsBusy(), c.QueueLength(), std::this_thread::get_id() == test});
  });
  auto expectLast = [&](bool onTestThread) {
    std::lock_guard<std::mutex> lock(toldMutex);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().busy, 0);
    EXPECT_NE(told.back().queueLength, 0u) << "told before the queue is seen empty";
    EXPECT_EQ(told.back().onTestThread, onTestThread);
  };

  // Two tasks back to back: told once, when the second has ended.
  HeldProcedure first;
  ASSERT_EQ(c.Exchange(first.Procedure([] {})), 1);
  first.started.get_future().wait();
  ASSERT_EQ(c.Exchange(Returning(1)), 1);
  EXPECT_EQ(toldCount(), 0u);
  first.release.set_value();
  c.WaitIdle();
  EXPECT_EQ(toldCount(), 1u);
  expectLast(false);

  // The seam between a task's end and the idle mark: the task has returned,
  // the link is still busy and nobody has been told yet.
  std::atomic<int> busyAtEnd{-1};
  std::atomic<std::size_t> toldAtEnd{99};
  SetTaskEndedHook([&] {
    busyAtEnd = c.IsBusy();
    toldAtEnd = toldCount();
  });
  ASSERT_EQ(c.Exchange(Returning(1)), 1);
  c.WaitIdle();
  SetTaskEndedHook({});
  EXPECT_EQ(busyAtEnd.load(), 1);
  EXPECT_EQ(toldAtEnd.load(), 1u);
  EXPECT_EQ(toldCount(), 2u);

  // The last request queued is given up while the one before it ends: the
  // thread that answers it for the give-up empties the queue and tells.
  auto owner = std::make_shared<RequestOwner>();
  HeldProcedure running;
  ASSERT_EQ(c.Exchange(running.Procedure([] {})), 1);
  running.started.get_future().wait();
  {
    HandedInBy scope(owner);
    AnswerIfGivenUpQueued ifQueued([&] {
      running.release.set_value();
      // Until the running task has left the queue: the answered one alone counts.
      for (int i = 0; i < 30000 && c.QueueLength() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_EQ(c.Exchange(Returning(1)), 1);
  }
  owner->GiveUp();
  c.WaitIdle();
  EXPECT_EQ(toldCount(), 3u);
  expectLast(true);

  c.SetIdleWatcher({});
  ASSERT_EQ(c.Exchange(Returning(1)), 1);
  c.WaitIdle();
  EXPECT_EQ(toldCount(), 3u) << "nobody watches any more";
}

TEST_F(ConnectionTest, TasksRunInSubmissionOrderOnOneWorkerThread) {
  Made m = Make(Kind::COM);
  IConnection& c = *m.connection;
  BringUp(c);
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(c.Exchange([&, i](OpenFn, TransferFn, TransferFn, CloseFn) {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      return 1;
    }), 1);
  c.WaitIdle();
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
  for (auto id : threads) {
    EXPECT_EQ(id, threads[0]);
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST_F(ConnectionTest, WaitIdleAndTheDestructionWaitForEveryQueuedTaskWithoutPausing) {
  std::vector<unsigned> pauses;
  std::mutex pausesMutex;
  Lib_Platform::ScopedSleepHook hook([&](unsigned ms) {
    std::lock_guard<std::mutex> l(pausesMutex);
    pauses.push_back(ms);
  });
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destruction" : "WaitIdle");
    Made m = Make(Kind::COM);
    m.connection->WaitIdle();  // idle: returns at once
    BringUp(*m.connection);
    std::atomic<int> ran{0};
    HeldProcedure held;
    ASSERT_EQ(m.connection->Exchange(held.Procedure([&] { ++ran; })), 1);
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(m.connection->Exchange([&](OpenFn, TransferFn, TransferFn, CloseFn) { ++ran; return 1; }), 1);
    held.started.get_future().wait();
    std::thread releaser([&] { held.release.set_value(); });
    if (destroy)
      m.connection.reset();
    else
      m.connection->WaitIdle();
    releaser.join();
    EXPECT_EQ(ran.load(), 6) << "returned only after the last task";
    EXPECT_TRUE(held.releasedByTest.load());
  }
  EXPECT_TRUE(pauses.empty()) << "woken by the worker, not by polling";
}

TEST_F(ConnectionTest, WaitIdleReturnsOnlyOnceTheLastProcedureIsReleased) {
  // What a procedure holds (a caller's record, a password copy) is gone by
  // the time a closing dialog or document sees the connection idle.
  Made m = Make(Kind::COM);
  BringUp(*m.connection);
  for (int round = 0; round < 20; ++round) {
    auto held = std::make_shared<int>(round);
    std::weak_ptr<int> watch = held;
    ASSERT_EQ(m.connection->Exchange([held = std::move(held)](OpenFn, TransferFn, TransferFn, CloseFn) {
      return *held >= 0 ? 1 : 0;
    }), 1);
    m.connection->WaitIdle();
    EXPECT_TRUE(watch.expired()) << "round " << round;
  }
}

TEST_F(ConnectionTest, DestructionRunsEveryQueuedTask) {
  for (int round = 0; round < 20; ++round) {
    Made m = Make(Kind::COM);
    BringUp(*m.connection);
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(m.connection->Exchange([&](OpenFn, TransferFn, TransferFn, CloseFn) { ++ran; return 1; }), 1);
    m.connection.reset();
    EXPECT_EQ(ran.load(), 5);
  }
}

TEST_F(ConnectionTest, DestroyingAConnectedConnectionClosesItsPort) {
  // The destructor's close goes to the port before the port itself ends;
  // watch it through a port that reports into the test.
  struct Watch {
    std::atomic<int> closes{0};
  };
  auto watch = std::make_shared<Watch>();
  class WatchedPort : public ScriptedPort {
   public:
    explicit WatchedPort(std::shared_ptr<Watch> w) : w_(std::move(w)) {}
    int Close() override {
      ++w_->closes;
      return ScriptedPort::Close();
    }

   private:
    std::shared_ptr<Watch> w_;
  };
  {
    T_COMConnection c(std::make_unique<WatchedPort>(watch));
    BringUp(c);
  }
  EXPECT_EQ(watch->closes.load(), 1);
  {
    T_NETConnection c(std::make_unique<WatchedPort>(watch));
  }
  EXPECT_EQ(watch->closes.load(), 1) << "a disconnected connection leaves its port alone";
}

TEST_F(ConnectionTest, ErrorTextStartsWithALineFeedWhenThePortHasOne) {
  Made m = Make(Kind::COM);
  EXPECT_EQ(m.connection->GetErrorText(), CString(""));
  m.port->SetErrorText("ComPortError: CreateFile(), Failed to open the comms port, Error:2\n");
  EXPECT_EQ(m.connection->GetErrorText(),
            CString("\nComPortError: CreateFile(), Failed to open the comms port, Error:2\n"));
}

// ---- the port operations handed to procedures

struct TransferCase {
  const char* name;
  std::vector<Step> script;
  unsigned long expected;
  std::vector<std::pair<unsigned, std::ptrdiff_t>> calls;  // (count asked, buffer offset)
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class TransferTest : public ConnectionTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTest, ReadAndWriteContinueWithTheRemainder) {
  const TransferCase& tc = GetParam();
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    Made m = Make(Kind::NET);
    if (write)
      m.port->ScriptWrites(tc.script);
    else
      m.port->ScriptReads(tc.script);
    char buffer[4] = {'-', '-', '-', '-'};
    std::atomic<unsigned long> result{0};
    ASSERT_EQ(m.connection->Connect(ConnectProcedure([&](OpenFn, TransferFn w, TransferFn r, CloseFn) {
      result = write ? w(buffer, 4, true) : r(buffer, 4, true);
      return 0;
    })), 1);
    m.connection->WaitIdle();
    EXPECT_EQ(result.load(), tc.expected);
    auto calls = m.port->Calls();
    ASSERT_EQ(calls.size(), tc.calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].count, tc.calls[i].first) << "call " << i;
      EXPECT_EQ(calls[i].offset, tc.calls[i].second) << "call " << i;
    }
    if (!write && tc.expected == 4) {
      EXPECT_EQ(std::string(buffer, 4), "abcd");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferTest,
    ::testing::Values(
        TransferCase{"Whole", {Moves("abcd")}, 4, {{4, 0}}},
        TransferCase{"TwoHalves", {Moves("ab"), Moves("cd")}, 4, {{4, 0}, {2, 2}}},
        TransferCase{"OneByteAtATime", {Moves("a"), Moves("b"), Moves("c")}, 3, {{4, 0}, {3, 1}, {2, 2}}},
        TransferCase{"FailureThenWhole", {Fails(), Moves("abcd")}, 4, {{4, 0}, {4, 0}}},
        TransferCase{"AllFail", {Fails(), Fails(), Fails()}, Lib_Ports::TRANSFER_FAILED, {{4, 0}, {4, 0}, {4, 0}}},
        TransferCase{"NothingMoves", {MovesCount(0), MovesCount(0), MovesCount(0)}, 0, {{4, 0}, {4, 0}, {4, 0}}},
        TransferCase{"PartThenFailures", {Moves("ab"), Fails(), Fails()}, 2, {{4, 0}, {2, 2}, {2, 2}}},
        TransferCase{"ClaimsMoreThanAsked", {MovesCount(9), MovesCount(9), MovesCount(9)}, 9, {{4, 0}, {4, 0}, {4, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, CloseOperationTouchesOnlyAnOpenPort) {
  Made m = Make(Kind::COM);
  m.port->SetCloseResult(0);
  std::atomic<int> closedWhenShut{-1}, closedWhenOpen{-1};
  ASSERT_EQ(m.connection->Connect(ConnectProcedure([&](OpenFn open, TransferFn, TransferFn, CloseFn close) {
    closedWhenShut = close();
    open(std::make_shared<Lib_Ports::T_COMPortParams>(3, 9600, 2, 8, 0, 0, 0, nullptr));
    closedWhenOpen = close();
    return 0;
  })), 1);
  m.connection->WaitIdle();
  EXPECT_EQ(closedWhenShut.load(), 1) << "not open: 1 without a port call";
  EXPECT_EQ(closedWhenOpen.load(), 0) << "open: the port's own result";
  EXPECT_EQ(m.port->CountOf("Close"), 1);
  EXPECT_NE(std::dynamic_pointer_cast<Lib_Ports::T_COMPortParams>(m.port->LastOpenParams()), nullptr);
}

TEST_F(ConnectionTest, TimeoutsReachOnlySerialPortsAndSerialPortsAreClearedEveryTime) {
  Made com = Make(Kind::COM), net = Make(Kind::NET);
  EXPECT_EQ(com.connection->SetTimeouts(500, 2, 500, 1, 500), 1);
  com.connection->ClearBufTxRx();
  com.connection->ClearBufTxRx();
  EXPECT_EQ(com.port->CountOf("SetTimeouts"), 1);
  EXPECT_EQ(com.port->CountOf("ClearBufTxRx"), 2);
  EXPECT_EQ(net.connection->SetTimeouts(500, 2, 500, 1, 500), 0);
  EXPECT_EQ(net.port->CountOf("SetTimeouts"), 0);
}

// The link owes one reply for each request frame that went and whose reply
// has not come off the line: several given-up requests owe one each, a
// request sent again and answered once still owes one, never one per failed
// read. Before every request the input is discarded, over TCP as over a
// serial line; the replies owed are read first, and when anything was owed
// or the line may hold the rest of a broken frame, the link then waits for
// quiet, once. A link in step waits for nothing.
TEST_F(ConnectionTest, EveryRequestWaitsForTheRepliesOwedAndNoMore) {
  // Replies are on the line while `waiting` is above 0.
  class LinePort : public ScriptedPort {
   public:
    Lib_Ports::InputWait WaitForInput(std::int64_t) override {
      return waiting > 0 ? Lib_Ports::InputWait::Ready : Lib_Ports::InputWait::TimedOut;
    }
    std::atomic<int> waiting{0};
  };
  struct Row {
    const char* what;
    std::vector<std::string> acts;  // "write", "reply", "short read", "short write", "no reply", "open"
    int onTheLine;                  // replies that come
    int readsOwed;                  // replies the link reads before the request
    bool waitsForQuiet;
  };
  const std::vector<Row> rows = {
      {"a new link", {}, 0, 0, false},
      {"a request answered", {"write", "reply"}, 0, 0, false},
      {"a request given up before its reply", {"write"}, 1, 1, true},
      {"two requests given up, each before its reply", {"write", "write"}, 2, 2, true},
      {"a request sent again and answered once", {"write", "write", "reply"}, 1, 1, true},
      {"a request sent again and answered twice", {"write", "write", "reply", "reply"}, 0, 0, false},
      {"a reply that never comes", {"write"}, 0, 0, true},
      {"a frame that awaits no reply", {"write", "no reply"}, 0, 0, true},
      {"a reply that broke off", {"write", "short read"}, 0, 0, true},
      {"a frame that went short", {"short write"}, 0, 0, true},
      {"owed, then a new opening of the port", {"write", "open"}, 0, 0, false},
  };
  for (Kind kind : {Kind::COM, Kind::NET}) {
    SCOPED_TRACE(kind == Kind::COM ? "COM" : "TCP");
    auto owned = std::make_unique<LinePort>();
    LinePort* port = owned.get();
    std::unique_ptr<IConnection> connection;
    if (kind == Kind::COM)
      connection = std::make_unique<T_COMConnection>(std::move(owned));
    else
      connection = std::make_unique<T_NETConnection>(std::move(owned));
    IConnection& c = *connection;
    struct Seen {
      int reads = 0, clears = 0, quietWaits = 0;
      bool ready = false;
    };
    std::vector<Seen> seen;
    ASSERT_EQ(c.Connect(ConnectProcedure([&](OpenFn o, TransferFn w, TransferFn r, CloseFn) {
      for (const Row& row : rows) {
        char buffer[4] = {};
        port->ScriptReads({Moves("ab")});
        port->ScriptWrites({Moves("ab")});
        for (const std::string& act : row.acts) {
          if (act == "write") w(buffer, 4, true);  // moves all 4 (the script's step is for "short write")
          if (act == "short write") {
            port->ScriptWrites({Moves("ab"), Fails(), Fails()});
            w(buffer, 4, true);
          }
          if (act == "reply") c.ReplyCame();
          if (act == "short read") {
            port->ScriptReads({Moves("ab"), Fails(), Fails()});
            r(buffer, 4, true);
          }
          if (act == "no reply") c.SentWithoutReply();
          if (act == "open") o(std::make_shared<Lib_Ports::T_NETPortParams>(CString("127.0.0.1"), 48666, 2, 1, 0));
        }
        port->ScriptReads({});
        port->ScriptWrites({});
        port->waiting = row.onTheLine;
        Seen s;
        const int clearsBefore = port->CountOf("ClearBufTxRx");
        const int quietBefore = port->CountOf("DiscardUntilQuiet");
        s.ready = c.PrepareForRequest([&] {
          ++s.reads;
          --port->waiting;
          c.ReplyCame();
          return true;
        });
        s.clears = port->CountOf("ClearBufTxRx") - clearsBefore;
        s.quietWaits = port->CountOf("DiscardUntilQuiet") - quietBefore;
        seen.push_back(s);
        // Whatever the row left, the next one starts in step.
        port->waiting = 0;
        while (c.RepliesOwed() > 0) c.ReplyCame();
        c.PrepareForRequest([] { return false; });
      }
      return 0;
    })), 1);
    c.WaitIdle();
    ASSERT_EQ(seen.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].what);
      EXPECT_TRUE(seen[i].ready);
      EXPECT_EQ(seen[i].reads, rows[i].readsOwed) << "replies owed read before the request";
      EXPECT_EQ(seen[i].quietWaits, rows[i].waitsForQuiet ? 1 : 0);
      EXPECT_EQ(seen[i].clears, 1) << "what waits is discarded before every request";
    }
  }
}

// A request that waits a while for replies owed to earlier ones tells its
// watcher so, and tells it again when the wait ends: the reply came, its
// time ran out, the line went, or the request was given up. Meanwhile the
// link says it waits. A wait that ends within a moment, or a link in step,
// tells nothing.
TEST_F(ConnectionTest, ALastingWaitForRepliesOwedIsToldWhenItBeginsAndWhenItEnds) {
  // Each wait for input ends as the row says; what the link says meanwhile
  // goes to the same log as what its watcher is told.
  class OwedLinePort : public ScriptedPort {
   public:
    Lib_Ports::InputWait WaitForInput(std::int64_t) override {
      log->push_back(link->WaitsForOwedReply() ? "wait (says it waits)" : "wait");
      if (ends.empty()) return Lib_Ports::InputWait::Gone;
      const Lib_Ports::InputWait end = ends.front();
      ends.erase(ends.begin());
      return end;
    }
    void DiscardUntilQuiet(unsigned, unsigned) override { log->push_back("quiet"); }
    unsigned ReadWaitMs() const override { return readWaitMs; }
    std::vector<Lib_Ports::InputWait> ends;
    unsigned readWaitMs = 1000;
    IConnection* link = nullptr;
    std::vector<std::string>* log = nullptr;
  };
  using W = Lib_Ports::InputWait;
  struct Row {
    const char* what;
    int owed;                // request frames that went unanswered
    unsigned readWaitMs;     // the port's read time-out (the reply's time is three of it)
    std::vector<W> ends;     // how each wait for input ends
    bool ready;              // the request may go
    std::vector<std::string> log;
  };
  const std::vector<Row> rows = {
      {"in step", 0, 1000, {}, true, {}},
      {"the reply already there", 1, 1000, {W::Ready}, true, {"wait", "read", "quiet"}},
      {"the reply comes after a while", 1, 1000, {W::TimedOut, W::Ready}, true,
       {"wait", "told: waits", "wait (says it waits)", "read", "told: done", "quiet"}},
      {"two replies come after a while", 2, 1000, {W::TimedOut, W::Ready, W::Ready}, true,
       {"wait", "told: waits", "wait (says it waits)", "read", "wait (says it waits)", "read", "told: done",
        "quiet"}},
      {"the reply's time runs out", 1, 1000, {W::TimedOut, W::TimedOut}, true,
       {"wait", "told: waits", "wait (says it waits)", "told: done", "quiet"}},
      {"the line goes", 1, 1000, {W::TimedOut, W::Gone}, true,
       {"wait", "told: waits", "wait (says it waits)", "told: done", "quiet"}},
      {"given up while it waits", 1, 1000, {W::TimedOut, W::GivenUp}, false,
       {"wait", "told: waits", "wait (says it waits)", "told: done"}},
      {"given up at once", 1, 1000, {W::GivenUp}, false, {"wait"}},
      {"a reply due within a moment", 1, 50, {W::TimedOut}, true, {"wait", "quiet"}},
  };
  for (Kind kind : {Kind::COM, Kind::NET}) {
    SCOPED_TRACE(kind == Kind::COM ? "COM" : "TCP");
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      std::vector<std::string> log;
      auto owned = std::make_unique<OwedLinePort>();
      OwedLinePort* port = owned.get();
      const std::unique_ptr<IConnection> connection = Over(kind, std::move(owned));
      IConnection& c = *connection;
      port->link = &c;
      port->log = &log;
      port->ends = row.ends;
      port->readWaitMs = row.readWaitMs;
      c.SetOwedWaitWatcher([&log](bool waiting) { log.push_back(waiting ? "told: waits" : "told: done"); });
      bool ready = !row.ready;
      bool saysItWaitsAfter = true;
      ASSERT_EQ(c.Connect(ConnectProcedure([&](OpenFn, TransferFn w, TransferFn, CloseFn) {
        char frame[4] = {};
        for (int i = 0; i < row.owed; ++i) w(frame, 4, true);
        ready = c.PrepareForRequest([&] {
          log.push_back("read");
          c.ReplyCame();
          return true;
        });
        saysItWaitsAfter = c.WaitsForOwedReply();
        return 1;
      })), 1);
      c.WaitIdle();
      EXPECT_EQ(ready, row.ready);
      EXPECT_EQ(log, row.log);
      EXPECT_FALSE(saysItWaitsAfter);
      EXPECT_FALSE(c.WaitsForOwedReply());
    }
  }
}

// Each reply owed is waited for until one reply time-out after its own frame
// went: a frame sent longer ago than that costs nothing, and a reply taken as
// lost leaves the later ones owed, each waited for by its own deadline.
TEST_F(ConnectionTest, EachReplyOwedIsWaitedForFromWhenItsFrameWent) {
  // A line with at most one reply on it, from `replyAt` (TickMs) on. Each
  // wait takes as long as a port's would: until the reply is there or the
  // deadline has come.
  class TimedLine : public ScriptedPort {
   public:
    struct Wait {
      std::int64_t asked, deadline;
    };
    Lib_Ports::InputWait WaitForInput(std::int64_t deadline) override {
      waits.push_back({Lib_Platform::TickMs(), deadline});
      for (;;) {
        const std::int64_t now = Lib_Platform::TickMs();
        if (replyAt >= 0 && now >= replyAt) return Lib_Ports::InputWait::Ready;
        if (now >= deadline) return Lib_Ports::InputWait::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    unsigned ReadWaitMs() const override { return 20; }
    std::vector<Wait> waits;  // worker thread, read once it is idle
    std::int64_t replyAt = -1;
  };
  struct Row {
    const char* what;
    std::vector<std::string> acts;  // "write", "wait out" (twice the reply time-out), "reply comes"
    int reads;                      // replies the link reads before the request
  };
  const std::vector<Row> rows = {
      {"a frame sent longer ago than the reply time-out", {"write", "wait out"}, 0},
      {"two owed, the older lost, the newer answered", {"write", "wait out", "write", "reply comes"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto owned = std::make_unique<TimedLine>();
    TimedLine* port = owned.get();
    T_COMConnection c(std::move(owned));
    const std::int64_t timeout = 3 * 20;
    std::vector<std::pair<std::int64_t, std::int64_t>> sent;  // a frame went between the two ticks
    int reads = 0;
    ASSERT_EQ(c.Connect(ConnectProcedure([&](OpenFn, TransferFn w, TransferFn, CloseFn) {
      EXPECT_EQ(c.ReplyTimeoutMs(), timeout);
      char frame[4] = {};
      for (const std::string& act : row.acts) {
        if (act == "write") {
          const std::int64_t before = Lib_Platform::TickMs();
          w(frame, 4, true);
          sent.emplace_back(before, Lib_Platform::TickMs());
        }
        if (act == "wait out") std::this_thread::sleep_for(std::chrono::milliseconds(2 * timeout));
        if (act == "reply comes") port->replyAt = Lib_Platform::TickMs() + timeout / 2;
      }
      EXPECT_TRUE(c.PrepareForRequest([&] {
        ++reads;
        port->replyAt = -1;
        c.ReplyCame();
        return true;
      }));
      return 0;
    })), 1);
    c.WaitIdle();
    EXPECT_EQ(reads, row.reads) << "replies owed read before the request";
    ASSERT_EQ(port->waits.size(), sent.size()) << "one wait for each reply owed";
    for (std::size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i + 1));
      const TimedLine::Wait& wait = port->waits[i];
      EXPECT_GE(wait.deadline, sent[i].first + timeout) << "a reply time-out after its frame went";
      EXPECT_LE(wait.deadline, sent[i].second + timeout) << "a reply time-out after its frame went";
      if (sent[i].second + timeout < wait.asked) {
        EXPECT_LE(wait.deadline, wait.asked) << "its time was up: no wait";
      }
    }
  }
}

// A give-up ends only its owner's requests handed in before it: the one
// running and one still queued, never a request of another owner or of
// none, never one its owner hands in later. A request given up is told so,
// and its port gives up waiting.
TEST_F(ConnectionTest, AGiveUpEndsOnlyItsOwnersRequestsHandedInBeforeIt) {
  class GivingUpPort : public ScriptedPort {
   public:
    void SetGiveUpCheck(Lib_Ports::GiveUpCheck check) override { check_ = std::move(check); }
    unsigned long Read(char* buffer, unsigned count, bool useTimeout) override {
      return check_() ? 0 : ScriptedPort::Read(buffer, count, useTimeout);
    }

   private:
    Lib_Ports::GiveUpCheck check_;
  };
  struct Seen {
    bool toldBefore = false;  // before its hold ends (held tasks only)
    bool told = false;
    unsigned long read = 99;
  };
  enum Who { Mine, Other, Nobody };
  struct Step {
    enum { Run, Queue, GiveUp } what;
    Who who;
    bool givenUp;
  };
  const std::vector<std::vector<Step>> rounds = {
      {{Step::Run, Mine, true}, {Step::Queue, Mine, true}, {Step::GiveUp, Mine, false}, {Step::Queue, Mine, false}},
      {{Step::Run, Mine, true}, {Step::GiveUp, Mine, false}, {Step::Queue, Mine, false}, {Step::Queue, Other, false}},
      // Another dialog's Stop never ends my write, nor a request of nobody's.
      {{Step::Run, Mine, false}, {Step::Queue, Nobody, false}, {Step::Queue, Other, true}, {Step::GiveUp, Other, false}},
      {{Step::Run, Nobody, false}, {Step::Queue, Other, true}, {Step::GiveUp, Other, false}, {Step::Queue, Mine, false}},
  };
  for (Kind kind : {Kind::COM, Kind::NET}) {
    SCOPED_TRACE(kind == Kind::COM ? "COM" : "TCP");
    std::unique_ptr<IConnection> c;
    if (kind == Kind::COM)
      c = std::make_unique<T_COMConnection>(std::make_unique<GivingUpPort>());
    else
      c = std::make_unique<T_NETConnection>(std::make_unique<GivingUpPort>());
    BringUp(*c);
    for (std::size_t r = 0; r < rounds.size(); ++r) {
      SCOPED_TRACE("round " + std::to_string(r));
      const std::vector<Step>& round = rounds[r];
      auto mine = std::make_shared<RequestOwner>();
      auto other = std::make_shared<RequestOwner>();
      auto ownerOf = [&](Who who) { return who == Mine ? mine : who == Other ? other : nullptr; };
      std::vector<Seen> seen(round.size());
      std::promise<void> started, release;
      std::shared_future<void> released = release.get_future().share();
      for (std::size_t i = 0; i < round.size(); ++i) {
        if (round[i].what == Step::GiveUp) {
          ownerOf(round[i].who)->GiveUp();
          continue;
        }
        const bool held = round[i].what == Step::Run;
        HandedInBy scope(ownerOf(round[i].who));
        ASSERT_EQ(c->Exchange([&, i, held](OpenFn, TransferFn, TransferFn read, CloseFn) {
          if (held) {
            seen[i].toldBefore = c->TaskGivenUp();
            started.set_value();
            released.wait_for(std::chrono::seconds(30));
          }
          seen[i].told = c->TaskGivenUp();
          char buffer[4];
          seen[i].read = read(buffer, 4, true);
          return 1;
        }), 1);
        if (held) started.get_future().wait();
      }
      release.set_value();
      c->WaitIdle();
      for (std::size_t i = 0; i < round.size(); ++i) {
        if (round[i].what == Step::GiveUp) continue;
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_FALSE(seen[i].toldBefore);
        EXPECT_EQ(seen[i].told, round[i].givenUp);
        EXPECT_EQ(seen[i].read, round[i].givenUp ? 0u : 4u);
      }
    }
    EXPECT_EQ(c->IsConnected(), 1) << "the procedures decide what becomes of the link";
  }
}

// A give-up answers its owner's requests still queued at once, on the
// giving-up thread, before it returns; they never run. The request running
// ahead of them, another owner's, runs on untouched, and so does one queued
// behind them; the link is busy until that one has run.
TEST_F(ConnectionTest, AGiveUpAnswersItsOwnersQueuedRequestsAtOnceAndTheyNeverRun) {
  for (Kind kind : {Kind::COM, Kind::NET}) {
    SCOPED_TRACE(kind == Kind::COM ? "COM" : "TCP");
    Made m = Make(kind);
    IConnection& c = *m.connection;
    BringUp(c);
    auto writer = std::make_shared<RequestOwner>();
    auto reader = std::make_shared<RequestOwner>();
    HeldProcedure write;
    std::atomic<bool> writeGivenUp{false};
    {
      HandedInBy scope(writer);
      ASSERT_EQ(c.Exchange(write.Procedure([&] { writeGivenUp = c.TaskGivenUp(); })), 1);
    }
    write.started.get_future().wait();
    std::mutex mutex;
    std::vector<std::string> ran;
    auto recording = [&](const char* name) {
      return [&, name](OpenFn, TransferFn, TransferFn, CloseFn) {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(name);
        return 1;
      };
    };
    std::atomic<int> answered{0};
    std::atomic<bool> answeredHere{true};
    const std::thread::id here = std::this_thread::get_id();
    {
      HandedInBy scope(reader);
      for (const char* name : {"read 1", "read 2"}) {
        AnswerIfGivenUpQueued ifQueued([&] {
          ++answered;
          if (std::this_thread::get_id() != here) answeredHere = false;
        });
        ASSERT_EQ(c.Exchange(recording(name)), 1);
      }
    }
    {
      HandedInBy scope(writer);
      ASSERT_EQ(c.Exchange(recording("another dialog's, behind")), 1);
    }
    EXPECT_EQ(c.QueueLength(), 4u);
    reader->GiveUp();
    EXPECT_EQ(answered.load(), 2) << "answered before the give-up returned";
    EXPECT_TRUE(answeredHere.load());
    EXPECT_EQ(c.QueueLength(), 2u);
    EXPECT_EQ(c.IsBusy(), 1);
    write.release.set_value();
    c.WaitIdle();
    EXPECT_TRUE(write.releasedByTest.load());
    EXPECT_FALSE(writeGivenUp.load()) << "another dialog's request is never given up";
    EXPECT_EQ(ran, std::vector<std::string>{"another dialog's, behind"});
    EXPECT_EQ(answered.load(), 2);
    EXPECT_EQ(c.IsBusy(), 0);
  }
}

// Every port makes the quiet wait itself: a port that leaves it out cannot
// be made, so no wrapper loses the wait without a sound.
using PortWithoutQuietWait = LinkTest::NothingPort;
static_assert(std::is_abstract_v<PortWithoutQuietWait>, "the quiet wait is part of every port");

// Scopes nest, and a thread's scope names the owner of what that thread
// alone hands in.
TEST_F(ConnectionTest, TheInnermostScopeOfTheHandingThreadNamesTheOwner) {
  Made m = Make(Kind::NET);
  BringUp(*m.connection);
  auto outer = std::make_shared<RequestOwner>();
  auto inner = std::make_shared<RequestOwner>();
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> told;  // the tasks given up, in the order they ran
  auto task = [&](const char* name) {
    return [&, name](OpenFn, TransferFn, TransferFn, CloseFn) {
      if (m.connection->TaskGivenUp()) told.push_back(name);
      return 1;
    };
  };
  ASSERT_EQ(m.connection->Exchange([&](OpenFn, TransferFn, TransferFn, CloseFn) {
    started.set_value();
    released.wait_for(std::chrono::seconds(30));
    return 1;
  }), 1);
  started.get_future().wait();
  {
    HandedInBy a(outer);
    {
      HandedInBy b(inner);
      ASSERT_EQ(m.connection->Exchange(task("inner")), 1);
      std::thread([&] { EXPECT_EQ(m.connection->Exchange(task("another thread's")), 1); }).join();
    }
    ASSERT_EQ(m.connection->Exchange(task("outer")), 1);
  }
  ASSERT_EQ(m.connection->Exchange(task("after the scopes")), 1);
  inner->GiveUp();
  release.set_value();
  m.connection->WaitIdle();
  EXPECT_EQ(told, std::vector<std::string>{"inner"});
}

// ---- parameters by double dispatch

TEST_F(ConnectionTest, ConnectAcceptsOnlyParametersOfItsOwnKind) {
  auto com = std::make_shared<T_COMConnectionParams>(1, 9600, 2, 8, 0, 0, 0, nullptr, Returning(1));
  auto usb = std::make_shared<T_USBConnectionParams>(9, 115200, 2, 8, 0, 0, 0, nullptr, FTDI_PID,
                                                     FTDI_VID, Returning(1));
  auto net = std::make_shared<T_NETConnectionParams>(CString("127.0.0.1"), 48666, 2, 1, 0, Returning(1));
  struct Case {
    Kind connection;
    std::shared_ptr<IConnectionParams> params;
    int accepted;
  } cases[] = {
      {Kind::COM, com, 1}, {Kind::COM, usb, 0}, {Kind::COM, net, 0},
      {Kind::USB, usb, 1}, {Kind::USB, com, 0}, {Kind::USB, net, 0},
      {Kind::NET, net, 1}, {Kind::NET, com, 0}, {Kind::NET, usb, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Made m = Make(cases[i].connection);
    EXPECT_EQ(m.connection->Connect(cases[i].params), cases[i].accepted);
    if (!cases[i].accepted) {
      EXPECT_EQ(m.connection->IsBusy(), 0);
    }
    m.connection->WaitIdle();
    EXPECT_EQ(m.connection->IsConnected(), cases[i].accepted);
  }
  // Matching parameters without a stored procedure are refused too.
  auto bare = std::make_shared<T_NETConnectionParams>(CString("127.0.0.1"), 48666, 2, 1, 0, ConnectProcedure{});
  EXPECT_EQ(Make(Kind::NET).connection->Connect(bare), 0);
}

TEST_F(ConnectionTest, SearchAnswersOnlyTheMatchingKind) {
  Lib_Ports::PortList list{77};
  auto usb = std::make_shared<T_USBConnectionParams>(9, 115200, 2, 8, 0, 0, 0, &list, FTDI_PID, FTDI_VID,
                                                     ConnectProcedure{});
  auto com = std::make_shared<T_COMConnectionParams>(1, 9600, 2, 8, 0, 0, 0, &list, ConnectProcedure{});
  Made c = Make(Kind::COM);
  EXPECT_EQ(c.connection->Search(usb), 0);
  EXPECT_EQ(list, (Lib_Ports::PortList{77}));
  EXPECT_EQ(c.port->CountOf("Search"), 0);
  EXPECT_EQ(c.connection->Search(com), 1) << "the COM search probes through the port";
  EXPECT_EQ(c.port->CountOf("Search"), 1);
  Made n = Make(Kind::NET);
  EXPECT_EQ(n.connection->Search(com), 0);
  EXPECT_EQ(n.port->CountOf("Search"), 0);
}

TEST_F(ConnectionTest, FactoriesMakeTheThreeKinds) {
  auto com = CreateCOMConnection();
  auto usb = CreateUSBConnection();
  auto net = CreateNETConnection();
  EXPECT_NE(dynamic_cast<T_COMConnection*>(com.get()), nullptr);
  EXPECT_EQ(dynamic_cast<T_USBConnection*>(com.get()), nullptr);
  EXPECT_NE(dynamic_cast<T_USBConnection*>(usb.get()), nullptr);
  EXPECT_NE(dynamic_cast<T_NETConnection*>(net.get()), nullptr);
  for (IConnection* c : {com.get(), usb.get(), net.get()}) {
    EXPECT_EQ(c->IsConnected(), 0);
    EXPECT_EQ(c->IsBusy(), 0);
    EXPECT_EQ(c->GetErrorText(), CString(""));
  }
}
