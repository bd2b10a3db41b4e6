// Login and logout end to end: the protocol object on a real connection and
// its worker thread, over TCP loopback and over a pseudo-terminal, against the
// fake converter.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "connections/link_connections.h"
#include "fake_device.h"
#include "fake_server.h"
#include "patient_port.h"
#include "ports/com_numbers.h"
#include "ports/net_port.h"
#include "refusing_port.h"
#include "../link/scripted_port.h"
#include "test_support.h"

using namespace ProtocolTest;
using FakeConv::Fault;
using FakeConv::FaultKind;
using FakeConv::RequestMatch;

namespace {

// The hello's reply: a status (four data bytes).
constexpr unsigned kHelloReply = Lib_Aux::FRAME_OVERHEAD + 4;

// Login, password and access level. The last account has Cyrillic letters and a euro sign, so its
// login also exercises the code page conversion.
const std::vector<FakeConv::Account> kAccounts = {
    {"Admin", "FlintFlint47?", 4}, {"operator", "Operator-3", 3}, {"user", "User-2", 2},
    {"reader", "Reader-1", 1},     {"Инженер", "пароль€", 3}};

// Waits of the link (WaitIdle's polls) and of the protocol (retry pauses) go
// through the injectable sleep: record them and keep them short.
class ShortPauses {
 public:
  // The hook turns a pause of any length into 1 ms of real sleep: a 1500 ms retry pause is
  // recorded as 1500 but costs about 1 ms. The sleep stays outside the lock, so one waiting thread
  // does not hold up another that records its own pause.
  ShortPauses()
      : m_hook([this](unsigned ms) {
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pauses.push_back(ms);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }) {}
  int CountOf(unsigned ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count(m_pauses.begin(), m_pauses.end(), ms));
  }

 private:
  std::mutex m_mutex;
  std::vector<unsigned> m_pauses;
  // Declared last so that it is installed after the mutex and the list exist and removed before
  // they are destroyed; its callback uses both.
  Lib_Platform::ScopedSleepHook m_hook;
};

// The document's side of one connection: context, connection, protocol.
class NetLogin : public ::testing::Test {
 protected:
  // The server has to listen first: port 0 lets the system pick a free port, and TcpPort() then
  // supplies that number for the parameters. The protocol keeps working with the address of
  // context, so context must outlive it.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.ListenTcp("127.0.0.1", 0, &error)) << error;
    server.Start();
    auto port = std::make_unique<Lib_Ports::T_NETPort>();
    port->SetConnectTimeoutMs(2000);
    // Taken before the move below, which empties port. The connection owns the object from then
    // on, so this pointer must not be used once the connection is gone.
    netPort = port.get();
    context.connection = std::make_shared<Lib_Connections::T_NETConnection>(std::move(port));
    context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
    context.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
        CString("127.0.0.1"), server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
  }
  void TearDown() override {
    // The protocol goes first because its destruction can still send a logout, which needs the
    // connection and a server at the other end. Resetting a protocol that a test has already
    // destroyed does nothing.
    context.protocol.reset();
    context.connection.reset();
    server.Stop();
  }

  // Returns 1 when the login is queued and 0 when it is refused; the outcome of a queued login
  // comes later through the callback. level is passed by address and written when the login runs,
  // so it has to be a member that lives on after this call.
  int Connect(const char* name, const char* password, AnswerFn cb) {
    userName = CString(name);
    this->password = CString(password);
    return context.protocol->ConnectViaNET(&userName, &this->password, &level, 1, 254, context.netParams,
                                           std::move(cb));
  }
  // The answers once the worker has run everything queued.
  std::vector<Recorder::Answer> Settle() {
    // Reading after the worker is idle makes a missing or extra answer show up in the count. The
    // list accumulates: a login and a logout leave two entries unless the test clears it in
    // between.
    context.connection->WaitIdle();
    return rec.Answers();
  }
  // Records each answer, and whether the link was up when it was given: the
  // window may handle an answer before the procedure that gave it returns.
  AnswerFn Watching() {
    return [this, record = rec.Callback()](int code, void* data) {
      // The state is sampled inside the callback because it may have changed by the time Settle
      // returns. It is stored before record runs, so an answer found in rec already has its state
      // beside it.
      const int up = context.connection->IsConnected();
      {
        std::lock_guard<std::mutex> lock(rec.mutex);
        upAtAnswers.push_back(up);
      }
      record(code, data);
    };
  }
  std::vector<int> UpAtAnswers() {
    std::lock_guard<std::mutex> lock(rec.mutex);
    return upAtAnswers;
  }
  std::vector<FakeConv::Frame> Received() {
    std::vector<FakeConv::Frame> out;
    for (const auto& f : device.Log()) out.push_back(f.frame);
    return out;
  }
  // The port waits for a reply as long as it does for real, so every reply
  // comes in time however busy the machine; a test that waits out a device
  // that stays silent (or cuts a reply short) makes that cheap first. Only
  // while the link is idle: the next request hands the time-out over.
  void WaitLittleForSilence() { netPort->SetTransferTimeoutMs(150); }
  void WaitAsLongAsThePort() { netPort->SetTransferTimeoutMs(Lib_Ports::SOCKET_TIMEOUT_MS); }

  ShortPauses pauses;
  FakeConv::FakeDevice device{FakeConv::FakeOptions{kAccounts, "ЗЕБ ДАЛВ v3", 7}};
  FakeConv::FakeServer server{device};
  ConnectionContext context;
  Lib_Ports::T_NETPort* netPort = nullptr;  // the connection's
  Recorder rec;
  std::vector<int> upAtAnswers;  // guarded by rec.mutex
  CString userName, password;
  BYTE level = 0;
};

TEST_F(NetLogin, EachAccountLogsInWithItsAccessLevelAndLogsOut) {
  for (const auto& a : kAccounts) {
    SCOPED_TRACE(a.login);
    // The previous round ended in Settle, so no request is in progress and the lists can be
    // cleared without the mutex. Clearing the log makes the frame count below start from zero for
    // this account.
    rec.answers.clear();
    upAtAnswers.clear();
    device.ClearLog();
    level = 0;
    ASSERT_EQ(Connect(a.login.c_str(), a.password.c_str(), Watching()), 1);
    auto answers = Settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, ANS_CONNECT);
    EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
    EXPECT_EQ(UpAtAnswers(), (std::vector<int>{1})) << "the link is up before the login answers";
    EXPECT_EQ(level, a.level);
    EXPECT_EQ(context.connection->IsConnected(), 1);
    EXPECT_TRUE(device.CurrentSession().loggedIn);

    ASSERT_EQ(context.protocol->Disconnect(Watching()), 1);
    answers = Settle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].code, ANS_DISCONNECT);
    EXPECT_EQ(answers[1].result, ToByte(Res::RES_OK));
    EXPECT_EQ(UpAtAnswers(), (std::vector<int>{1, 0})) << "the link is down before the logout answers";
    EXPECT_EQ(context.connection->IsConnected(), 0);
    // The logout does not wait for a reply, so its answer can arrive before the device has logged
    // the frame. Waiting here also keeps this frame from slipping into the next account's log.
    ASSERT_TRUE(device.WaitForFrames(4));
    const auto frames = Received();
    ASSERT_EQ(frames.size(), 4u);  // hello, login, identification, logout
    EXPECT_EQ(frames[3].data, (Bytes{2, 2, 0, 0}));
  }
}

// One row of the failure table. An empty fault list means that the device refuses the credentials
// by itself or that the test sets it up by the row's name.
struct FailureCase {
  const char* name;
  const char* login;
  const char* password;
  std::vector<std::pair<RequestMatch, Fault>> faults;
  BYTE result;
};

class NetLoginFailure : public NetLogin, public ::testing::WithParamInterface<FailureCase> {};

// The failed login must answer once and leave link and port closed; a plain login on the same
// objects must then succeed, which shows that the failure left nothing behind that blocks the next
// connect.
TEST_P(NetLoginFailure, AnswersOnceWithTheResultAndStaysDisconnected) {
  const FailureCase& c = GetParam();
  // Rows with two faults on the same request rely on the order of the table:
  // login_renewed_then_refused gets the renewal first and the 3, 2 status on the repeated login.
  for (const auto& [match, fault] : c.faults) {
    device.AddFault(match, fault);
    // With these kinds the port waits for bytes that do not come, so its full time-out would be
    // spent. The change is made before Connect, while the link is still idle.
    if (fault.kind == FaultKind::Silence || fault.kind == FaultKind::ShortReply) WaitLittleForSilence();
  }
  // This row is recognised by its name, since no fault describes it. Renaming it in the table
  // means changing this string too, otherwise the login would succeed and the row would fail.
  if (std::string(c.name) == "identification_without_module_word") device.SetIdentification("DALV converter");
  level = 0xEE;
  ASSERT_EQ(Connect(c.login, c.password, Watching()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_CONNECT);
  EXPECT_EQ(answers[0].result, c.result);
  EXPECT_EQ(UpAtAnswers(), (std::vector<int>{0})) << "never up";
  EXPECT_EQ(context.connection->IsConnected(), 0);
  EXPECT_EQ(netPort->IsOpen(), 0);

  // The link was closed: a fresh connect is accepted and succeeds.
  WaitAsLongAsThePort();
  // A fault added with a count of -1 is not used up by the login above and would hit the second
  // one too. The identification text is put back for the same reason.
  device.ClearFaults();
  device.SetIdentification("ЗЕБ ДАЛВ v3");
  rec.answers.clear();
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  const auto again = Settle();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].result, ToByte(Res::RES_OK));
}

// A refusal status turns into a result made of its two numbers: StatusPair(3, 5) ends in 35,
// StatusPair(1, 4) in 14. A reply with a bad CRC gives 4, a hello or login reply cut short 3, and
// silence 6 for the hello, 7 for the login and 10 for the identification. One silent reply ends
// the hello, while the login is resent and so needs the fault count of -1.
INSTANTIATE_TEST_SUITE_P(
    Faults, NetLoginFailure,
    ::testing::Values(
        FailureCase{"wrong_password", "Admin", "flintflint47?", {}, 32},
        FailureCase{"unknown_login", "nobody", "FlintFlint47?", {}, 32},
        FailureCase{"hello_0103", "Admin", "FlintFlint47?", {{RequestMatch::Hello(), Fault::StatusPair(1, 3)}}, 13},
        FailureCase{"hello_0104", "Admin", "FlintFlint47?", {{RequestMatch::Hello(), Fault::StatusPair(1, 4)}}, 14},
        FailureCase{"login_0303", "Admin", "FlintFlint47?", {{RequestMatch::Login(), Fault::StatusPair(3, 3)}}, 33},
        FailureCase{"login_0304", "Admin", "FlintFlint47?", {{RequestMatch::Login(), Fault::StatusPair(3, 4)}}, 34},
        FailureCase{"login_0305", "Admin", "FlintFlint47?", {{RequestMatch::Login(), Fault::StatusPair(3, 5)}}, 35},
        FailureCase{"login_0104", "Admin", "FlintFlint47?", {{RequestMatch::Login(), Fault::StatusPair(1, 4)}}, 14},
        FailureCase{"identification_without_module_word", "Admin", "FlintFlint47?", {}, 10},
        FailureCase{"hello_silence", "Admin", "FlintFlint47?", {{RequestMatch::Hello(), Fault::Of(FaultKind::Silence)}},
                    6},
        FailureCase{"hello_bad_crc", "Admin", "FlintFlint47?", {{RequestMatch::Hello(), Fault::Of(FaultKind::BadCrc)}}, 4},
        FailureCase{"hello_bad_tail", "Admin", "FlintFlint47?", {{RequestMatch::Hello(), Fault::Of(FaultKind::BadTail)}},
                    4},
        FailureCase{"hello_short", "Admin", "FlintFlint47?", {{RequestMatch::Hello(), Fault::Short(3)}}, 3},
        FailureCase{"login_silence", "Admin", "FlintFlint47?", {{RequestMatch::Login(), Fault::Of(FaultKind::Silence, -1)}},
                    7},
        FailureCase{"login_replies_damaged", "Admin", "FlintFlint47?",
                    {{RequestMatch::Login(), Fault::Of(FaultKind::BadCrc, -1)}}, 4},
        FailureCase{"login_answered_by_another_command", "Admin", "FlintFlint47?",
                    {{RequestMatch::Login(), Fault::Echo(0x16, -1)}}, 38},
        FailureCase{"login_renewed_then_refused", "Admin", "FlintFlint47?",
                    {{RequestMatch::Login(), Fault::Renew()}, {RequestMatch::Login(), Fault::StatusPair(3, 2)}}, 32},
        FailureCase{"login_renewed_twice", "Admin", "FlintFlint47?", {{RequestMatch::Login(), Fault::Renew(2)}}, 3},
        FailureCase{"identification_silence", "Admin", "FlintFlint47?",
                    {{RequestMatch::Identify(), Fault::Of(FaultKind::Silence)}}, 10},
        FailureCase{"identification_bad_crc", "Admin", "FlintFlint47?",
                    {{RequestMatch::Identify(), Fault::Of(FaultKind::BadCrc)}}, 4},
        // A link reset in the middle of a reply is a failed read, never a full
        // one; over a connection the device closed nothing is asked again: a
        // transfer error at once.
        FailureCase{"login_reply_cut_by_a_link_reset", "Admin", "FlintFlint47?",
                    {{RequestMatch::Login(), Fault::Short(10)}, {RequestMatch::Login(), Fault::Of(FaultKind::CloseLink)}},
                    3},
        // The hello's reply cut off in its header (two bytes of it came) or
        // in its settings, by the close: a transfer error, not a damaged reply.
        FailureCase{"hello_header_cut_by_a_link_reset", "Admin", "FlintFlint47?",
                    {{RequestMatch::Hello(), Fault::Short(kHelloReply - 2)},
                     {RequestMatch::Hello(), Fault::Of(FaultKind::CloseLink)}},
                    3},
        FailureCase{"hello_reply_cut_by_a_link_reset", "Admin", "FlintFlint47?",
                    {{RequestMatch::Hello(), Fault::Short(10)}, {RequestMatch::Hello(), Fault::Of(FaultKind::CloseLink)}},
                    3}),
    [](const auto& info) { return std::string(info.param.name); });

// The device answers the first hello with a new session, so the hello is sent again and the login
// takes four frames instead of three. The first frame carries session 0 because no session is
// known yet; the last two must carry the id the device holds at the end.
TEST_F(NetLogin, RenewalDuringHelloIsFollowedByEveryLaterRequest) {
  device.AddFault(RequestMatch::Hello(), Fault::Renew());
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  const auto frames = Received();
  ASSERT_EQ(frames.size(), 4u);  // hello, hello again, login, identification
  EXPECT_EQ(frames[0].sessionId, 0u);
  EXPECT_NE(frames[1].sessionId, 0u);
  const DWORD session = device.CurrentSession().sessionId;
  EXPECT_EQ(frames[2].sessionId, session);
  EXPECT_EQ(frames[3].sessionId, session);
}

// One renewal at the login is followed by a repeat under the new session, whereas the row
// login_renewed_twice shows that a second renewal ends the login with 3.
TEST_F(NetLogin, RenewalDuringLoginIsAccepted) {
  device.AddFault(RequestMatch::Login(), Fault::Renew());
  ASSERT_EQ(Connect("reader", "Reader-1", rec.Callback()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_EQ(level, 1);
}

// The count of -1 applies the split to the hello, login and identification replies alike. The port
// keeps its normal time-out, so a pause between pieces is not mistaken for silence.
TEST_F(NetLogin, RepliesSplitIntoPiecesWithPausesAreReadWhole) {
  // Three pieces: the link reads a count in at most three port calls.
  device.AddFault(RequestMatch::Any(), Fault::Split({5, 20}, 20, -1));
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
}

TEST_F(NetLogin, SilentDeviceCostsThreeResendsWithTheirPauses) {
  WaitLittleForSilence();
  device.AddFault(RequestMatch::Login(), Fault::Of(FaultKind::Silence, -1));
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  ASSERT_EQ(Settle().size(), 1u);
  // One pause precedes each of the three resends. Taken for real they would cost 4.5 s; through
  // the hook they take a few milliseconds, which leaves mainly the 150 ms time-outs.
  EXPECT_EQ(pauses.CountOf(1500), 3);
  EXPECT_TRUE(device.WaitForFrames(5));  // hello, the login and three resends
  // The logout shares command 0x47, so the data length picks out the login: 2 leading bytes, 16
  // for the name, 16 for the response and 2 trailing zeros make 36.
  int logins = 0;
  for (const auto& f : Received())
    if (f.command == 0x47 && f.data.size() == 36) ++logins;
  EXPECT_EQ(logins, 4);  // the login and three resends
}

// A connect the connection refuses (already connected) returns 0 and is never answered.
TEST_F(NetLogin, ConnectRefusedByTheConnectionReturnsZeroAndNoAnswerFollows) {
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  ASSERT_EQ(Settle().size(), 1u);
  EXPECT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 0);
  EXPECT_EQ(Settle().size(), 1u);
  EXPECT_EQ(context.connection->IsBusy(), 0);
}

TEST_F(NetLogin, EntryPointsRefuseAnEmptyCallbackAndUnsuitableTexts) {
  struct Case {
    const char* login;
    const char* password;
    bool withCallback;
  };
  const Case cases[] = {
      {"Admin", "FlintFlint47?", false},
      {"Admin", "FlintFlint47?-and-more", false},
      {"Admin", "0123456789abcdefg", true},   // 17 bytes
      {"0123456789abcdefg", "FlintFlint47?", true},
      {"Admin", "密码", true},                 // not in Windows-1251
      {"Админ☺", "FlintFlint47?", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Connect(c.login, c.password, c.withCallback ? rec.Callback() : AnswerFn{}), 0) << c.login;
  }
  auto port = std::make_shared<Lib_Connections::T_NETConnectionParams>(*context.netParams);
  EXPECT_EQ(context.protocol->ConnectViaNET(nullptr, &password, &level, 1, 254, port, rec.Callback()), 0);
  // The refusals have to happen inside the entry point: nothing is queued, no callback runs, no
  // frame is sent and the server does not even see a TCP connection.
  EXPECT_EQ(context.connection->IsBusy(), 0);
  EXPECT_TRUE(Settle().empty());
  EXPECT_TRUE(device.Log().empty());
  EXPECT_EQ(server.AcceptedCount(), 0);
}

// The caller may change its texts as soon as the entry point has returned:
// the login works with what was passed.
TEST_F(NetLogin, LoginUsesTheTextsAsTheyWereWhenQueued) {
  ASSERT_EQ(Connect("reader", "Reader-1", rec.Callback()), 1);
  // The worker may run before, during or after these assignments, so the login must not read the
  // caller's strings at all. With the new texts the device would refuse it, and a login as Admin
  // would give level 4, not 1.
  userName = CString("Admin");
  password = CString("garbage");
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_EQ(level, 1);
}

// A request kind made only for this test, queued the way every request is.
class TaggingProtocol : public T_Protocol_DALVConv {
 public:
  using T_Protocol_DALVConv::T_Protocol_DALVConv;
  // Each queued request has its own copy of tag; out is only a pointer, written on the worker
  // thread, so its target must live until the request has run. Tag 2 answers with code 102 and
  // result 2, which makes a mix-up between requests visible.
  int Tag(int tag, int* out, AnswerFn notify) {
    return QueueRequest(std::move(notify), [this, tag, out](const T_Request& rq) {
      *out = tag;
      Answer(rq, 100 + tag, static_cast<BYTE>(tag));
      return 1;
    });
  }
};

// Requests queued back to back keep their own arguments and callbacks.
TEST_F(NetLogin, RequestsQueuedBackToBackKeepTheirOwnArgumentsAndCallbacks) {
  // The raw pointer gives access to Tag, which the base class does not offer; context owns the
  // object.
  auto* tagging = new TaggingProtocol(&context);
  context.protocol.reset(tagging);
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  ASSERT_EQ(Settle().size(), 1u);
  Recorder first, second;
  int a = 0, b = 0;
  ASSERT_EQ(tagging->Tag(1, &a, first.Callback()), 1);
  ASSERT_EQ(tagging->Tag(2, &b, second.Callback()), 1);
  // Refused for want of a callback. It points at a as well, so a still being 1 below shows that
  // this request never ran.
  EXPECT_EQ(tagging->Tag(3, &a, AnswerFn{}), 0);
  Settle();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  ASSERT_EQ(first.Answers().size(), 1u);
  ASSERT_EQ(second.Answers().size(), 1u);
  EXPECT_EQ(first.Answers()[0].code, 101);
  EXPECT_EQ(first.Answers()[0].result, 1);
  EXPECT_EQ(second.Answers()[0].code, 102);
  EXPECT_EQ(second.Answers()[0].result, 2);
}

TEST_F(NetLogin, DestroyingTheProtocolWhileConnectedLogsOutWithoutAnAnswer) {
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  ASSERT_EQ(Settle().size(), 1u);
  // No WaitIdle follows: the destructor itself has to finish the logout, so the queue must be
  // empty and the link down as soon as it returns. The answer count stays at the login's one.
  context.protocol.reset();
  EXPECT_EQ(context.connection->QueueLength(), 0u);
  EXPECT_EQ(context.connection->IsConnected(), 0);
  EXPECT_EQ(rec.Answers().size(), 1u);
  ASSERT_TRUE(device.WaitForFrames(4));
  const auto frames = Received();
  EXPECT_EQ(frames.back().data, (Bytes{2, 2, 0, 0}));
}

TEST_F(NetLogin, LogoutWithAnEmptyCallbackStillLogsOut) {
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  ASSERT_EQ(Settle().size(), 1u);
  // Unlike a connect, a logout accepts an empty callback and returns 1. No answer is recorded for
  // it, so the count stays at 1 while the link goes down.
  ASSERT_EQ(context.protocol->Disconnect(AnswerFn{}), 1);
  EXPECT_EQ(Settle().size(), 1u);
  EXPECT_EQ(context.connection->IsConnected(), 0);
  ASSERT_TRUE(device.WaitForFrames(4));
  EXPECT_EQ(Received().back().data, (Bytes{2, 2, 0, 0}));
}

TEST_F(NetLogin, PortThatDoesNotOpenIsReported) {
  const TestPorts::RefusingPort nothingListens;
  context.netParams->tcpPort = nothingListens.Port();
  // Queuing succeeds, so the entry point returns 1; the port is opened later on the worker, and
  // its failure reaches the caller only through the answer.
  ASSERT_EQ(Connect("Admin", "FlintFlint47?", rec.Callback()), 1);
  const auto answers = Settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_PORT_OPEN_FAILED));
}

// ---------------------------------------------------------------- serial

constexpr int kComNumber = 200;

// The same login over a serial link: the server opens a pseudo-terminal, and the resolver turns
// COM number 200 into the path of its slave side, which the port then opens like a COM device.
class ComLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.OpenPty({}, &error)) << error;
    server.Start();
    // The port waits for the fake as long as a busy machine needs: the
    // login's own time-outs are not what these tests are about.
    context.connection = TestPorts::PatientComLink();
    // Even parity, the program's default for COM links: a pseudo-terminal has
    // no parity hardware and the port must still accept the setting.
    context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
    context.comParams = std::make_shared<Lib_Connections::T_COMConnectionParams>(
        kComNumber, 115200, 2, 8, 0, 0, 0, nullptr, Lib_Connections::ConnectProcedure{});
  }
  void TearDown() override {
    context.protocol.reset();
    context.connection.reset();
    server.Stop();
  }
  int Connect(const char* name, const char* pw) {
    userName = CString(name);
    password = CString(pw);
    return context.protocol->ConnectViaCOM(&userName, &password, &level, 1, 254, context.comParams, rec.Callback());
  }

  ShortPauses pauses;
  FakeConv::FakeDevice device{FakeConv::FakeOptions{kAccounts, "ЗЕБ ДАЛВ v3", 11}};
  FakeConv::FakeServer server{device};
  // The path is asked for at each call, not when the resolver is built, because the
  // pseudo-terminal does not exist until SetUp has run. Declared after server, so it is removed
  // before the server it refers to.
  Lib_Ports::ScopedComPathResolver resolver{[this](int n) {
    return n == kComNumber ? server.PtySlavePath() : std::string();
  }};
  ConnectionContext context;
  Recorder rec;
  CString userName, password;
  BYTE level = 0;
};

TEST_F(ComLogin, LogsInAndOutOverThePseudoTerminal) {
  ASSERT_EQ(Connect("operator", "Operator-3"), 1);
  context.connection->WaitIdle();
  auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ToByte(Res::RES_OK));
  EXPECT_EQ(level, 3);
  ASSERT_EQ(context.protocol->Disconnect(rec.Callback()), 1);
  context.connection->WaitIdle();
  answers = rec.Answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].code, ANS_DISCONNECT);
  EXPECT_EQ(context.connection->IsConnected(), 0);
}

TEST_F(ComLogin, RefusedPasswordAndASplitReplyOverThePseudoTerminal) {
  ASSERT_EQ(Connect("operator", "wrong"), 1);
  context.connection->WaitIdle();
  ASSERT_EQ(rec.Answers().size(), 1u);
  EXPECT_EQ(rec.Answers()[0].result, ToByte(Res::RES_ERR_0302));

  device.AddFault(RequestMatch::Identify(), Fault::Split({5, 20}, 30));
  ASSERT_EQ(Connect("operator", "Operator-3"), 1);
  context.connection->WaitIdle();
  ASSERT_EQ(rec.Answers().size(), 2u);
  EXPECT_EQ(rec.Answers()[1].result, ToByte(Res::RES_OK)) << context.connection->GetErrorText().ToUtf8();
}

TEST_F(ComLogin, PortThatDoesNotExistIsReported) {
  context.comParams->portNumber = kComNumber + 1;  // maps to no device
  ASSERT_EQ(Connect("operator", "Operator-3"), 1);
  context.connection->WaitIdle();
  ASSERT_EQ(rec.Answers().size(), 1u);
  EXPECT_EQ(rec.Answers()[0].result, ToByte(Res::RES_PORT_OPEN_FAILED));
}


// ---------------------------------------------------------------- port parameters

// A port that only records the parameters it is opened with and refuses.
class RecordingPort : public LinkTest::NothingPort {
 public:
  explicit RecordingPort(std::shared_ptr<Lib_Ports::IPortParams>* seen) : m_seen(seen) {}
  // Keeping the shared pointer preserves the exact object for the comparison, and returning 0 ends
  // the login here, before a byte is exchanged.
  int Open(std::shared_ptr<Lib_Ports::IPortParams> params) override {
    *m_seen = params;
    return 0;
  }
  void DiscardUntilQuiet(unsigned, unsigned) override {}

 private:
  std::shared_ptr<Lib_Ports::IPortParams>* m_seen;
};

TEST(ConnectPortParameters, EachLinkKindOpensItsPortWithTheLinkValues) {
  ShortPauses pauses;
  CString name("Admin"), password("FlintFlint47?");
  BYTE level = 0;
  Recorder rec;
  {
    std::shared_ptr<Lib_Ports::IPortParams> seen;
    ConnectionContext context;
    context.connection = std::make_shared<Lib_Connections::T_USBConnection>(std::make_unique<RecordingPort>(&seen));
    context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
    auto params = std::make_shared<Lib_Connections::T_USBConnectionParams>(9, 115200, 2, 8, 0, 0, 0, nullptr, 1, 2,
                                                                         Lib_Connections::ConnectProcedure{});
    ASSERT_EQ(context.protocol->ConnectViaUSB(&name, &password, &level, 1, 254, params, rec.Callback()), 1);
    // Open is called on the worker, so seen may be read only after the link is idle.
    context.connection->WaitIdle();
    auto* usb = dynamic_cast<Lib_Ports::T_USBPortParams*>(seen.get());
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->portNumber, 9);
    EXPECT_EQ(usb->baudRate, 115200);
    EXPECT_EQ(usb->parity, 2);
    EXPECT_EQ(usb->byteSize, 8);
    // The two ids match none of the numbers passed to T_USBConnectionParams above, so they are set
    // on the way to the port and not by those arguments.
    EXPECT_EQ(usb->productId, 0x6015);
    EXPECT_EQ(usb->vendorId, 0x0403);
    EXPECT_EQ(usb->foundPorts, nullptr);
    EXPECT_EQ(context.portParams, seen);
    EXPECT_FALSE(params->connectProcedure);  // no login data stays in the parameters
  }
  {
    std::shared_ptr<Lib_Ports::IPortParams> seen;
    ConnectionContext context;
    context.connection = std::make_shared<Lib_Connections::T_COMConnection>(std::make_unique<RecordingPort>(&seen));
    context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
    auto params = std::make_shared<Lib_Connections::T_COMConnectionParams>(3, 9600, 1, 7, 2, 1, 0, nullptr,
                                                                         Lib_Connections::ConnectProcedure{});
    ASSERT_EQ(context.protocol->ConnectViaCOM(&name, &password, &level, 1, 254, params, rec.Callback()), 1);
    context.connection->WaitIdle();
    auto* com = dynamic_cast<Lib_Ports::T_COMPortParams*>(seen.get());
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(com->portNumber, 3);
    EXPECT_EQ(com->baudRate, 9600);
    EXPECT_EQ(com->parity, 1);
    EXPECT_EQ(com->byteSize, 7);
    EXPECT_EQ(com->stopBits, 2);
    EXPECT_EQ(com->flowControl, 1);
    EXPECT_EQ(com->foundPorts, nullptr);
  }
  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& a : answers) EXPECT_EQ(a.result, ToByte(Res::RES_PORT_OPEN_FAILED));
}

}  // namespace
