// Restart, save, commissioning date, Ethernet access and IEC 61850 modes
// against scripted devices.
#include "requests_b_support.h"

using namespace ProtocolTest;

namespace {

// Calls the Do... procedures of T_Protocol_DALVConv directly and judges them by what they leave
// behind. Port() scripts the replies in the order they will be read, the procedure sends its
// request and takes them, and the test then checks the return value, the single answer in rec, the
// number of times the port was closed and the frames listed by Sent(). The recorder and the
// protocol object live through a whole test, so tests that call Port() repeatedly empty
// rec.answers first. The last test uses the queuing entry points instead.
class ControlRequests : public ScriptedRun {};

struct ControlCase {
  const char* name;
  Bytes reply;
  // What the procedure itself returns, kept apart from the answer's result: a restart acknowledged
  // with OK returns 0 and still answers RES_OK.
  int ret;
  BYTE result;
  int closes;
};

// The procedure returns 0 and closes the port once whatever the reply says; only the result byte
// tells the outcomes apart. The good acknowledgement here has four bytes, where a save needs
// eight.
TEST_F(ControlRequests, RestartAlwaysEndsTheLink) {
  const ControlCase cases[] = {
      {"ok", Ack(0x8A, true, 4), 0, ToByte(Res::RES_OK), 1},
      {"not_ok", Ack(0x8A, false, 4), 0, ToByte(Res::RES_NOT_OK), 1},
      {"short_ack", Ack(0x8A, true, 0), 0, ToByte(Res::RES_NOT_OK), 1},
      {"other_sub_code", Ack(0x8A, true, 4, 2), 0, ToByte(Res::RES_SEQUENCE_ERROR), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec.answers.clear();
    Port({c.reply});
    EXPECT_EQ(protocol.DoRestartDevice(Request()), c.ret);
    const auto a = OnlyAnswer();
    EXPECT_EQ(a.code, ANS_RESTART2);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(port->closes, c.closes);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].command, 0x8A);
    EXPECT_EQ(Sent()[0].subCode, 1);
    EXPECT_EQ(Sent()[0].linkAddress, 1);
    EXPECT_EQ(Sent()[0].pcAddress, 254);
  }
}

// A refusal or a four-byte OK returns 0 and closes the link, but a reply with another sub code
// returns 1 and leaves it open, although its result is RES_SEQUENCE_ERROR. A return of 1 therefore
// does not mean that the save succeeded.
TEST_F(ControlRequests, SaveIsAcknowledgedWithEightBytesOk) {
  const ControlCase cases[] = {
      {"ok", Ack(0x73, true), 1, ToByte(Res::RES_OK), 0},
      {"no", Ack(0x73, false), 0, ToByte(Res::RES_NOT_OK_SAVE), 1},
      {"ok_in_four_bytes", Ack(0x73, true, 4), 0, ToByte(Res::RES_NOT_OK_SAVE), 1},
      {"other_sub_code", Ack(0x73, true, 8, 0), 1, ToByte(Res::RES_SEQUENCE_ERROR), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec.answers.clear();
    Port({c.reply});
    EXPECT_EQ(protocol.DoSaveConfiguration(Request()), c.ret);
    const auto a = OnlyAnswer();
    EXPECT_EQ(a.code, ANS_CONFIG_SAVE2);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(port->closes, c.closes);
  }
}

// Three damaged replies in a row use up the attempts. The failure is then reported under
// ANS_LINK_ERROR, not ANS_CONFIG_SAVE2, and the session id set beforehand must be back at 0.
TEST_F(ControlRequests, EngineFailureIsAnsweredOnceAndClearsTheSession) {
  protocol.SetSessionId(0x1234);
  Port({WithBadCrc(Ack(0x73, true)), WithBadCrc(Ack(0x73, true)), WithBadCrc(Ack(0x73, true))});
  EXPECT_EQ(protocol.DoSaveConfiguration(Request()), 0);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_LINK_ERROR);
  EXPECT_EQ(a.result, ToByte(Res2::RES_DAMAGED_REPLY));
  EXPECT_EQ(protocol.SessionId(), 0u);
  EXPECT_EQ(port->closes, 1);
}

struct OlderCase {
  const char* name;
  // A pointer to member lets one test body drive both procedures, which share this signature.
  int (T_Protocol_DALVConv::*procedure)(const T_Request&, const std::array<BYTE, 4>&);
  BYTE command;
  int answer;
  std::array<BYTE, 4> data;
};
// GoogleTest finds this overload when it prints a parameter; without it a failure would show the
// struct as raw bytes.
void PrintTo(const OlderCase& c, std::ostream* os) { *os << c.name; }

class AcknowledgedRequest : public ScriptedRun, public ::testing::WithParamInterface<OlderCase> {};

// Three passes over one parameter: acknowledged with OK, refused, and not written in full. The
// count of closes is 1 after the second pass and again 1 after the third, because it starts anew
// with each Port() call.
TEST_P(AcknowledgedRequest, SendsItsFourBytesAndNeedsOk) {
  const OlderCase& c = GetParam();
  Port({Ack(c.command, true)});
  EXPECT_EQ((protocol.*c.procedure)(Request(), c.data), 1);
  auto a = OnlyAnswer();
  EXPECT_EQ(a.code, c.answer);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].command, c.command);
  EXPECT_EQ(Sent()[0].subCode, 1);
  // The four bytes must go out unchanged, even 0xFF, 0xFF, 0xFF, 0 for a date without a valid day.
  EXPECT_EQ(Sent()[0].data, Bytes(c.data.begin(), c.data.end()));

  rec.answers.clear();
  Port({Ack(c.command, false)});
  EXPECT_EQ((protocol.*c.procedure)(Request(), c.data), 0);
  a = OnlyAnswer();
  EXPECT_EQ(a.code, c.answer);
  EXPECT_EQ(a.result, ToByte(Res::RES_NOT_OK));
  EXPECT_EQ(port->closes, 1);

  rec.answers.clear();
  Port({});
  // Makes the very first write fall short, so no reply is needed in the script. It has to follow
  // Port(), which sets up the port for this pass.
  port->shortWriteAt = 0;
  EXPECT_EQ((protocol.*c.procedure)(Request(), c.data), 0);
  a = OnlyAnswer();
  EXPECT_EQ(a.result, ToByte(Res::RES_TXRX_ERROR));
  EXPECT_EQ(port->closes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AcknowledgedRequest,
    ::testing::Values(
        OlderCase{"date", &T_Protocol_DALVConv::DoSetDeploymentDate, 0x78, ANS_DEPLOY_DATE, {14, 12, 26, 0}},
        OlderCase{"date_without_a_valid_day", &T_Protocol_DALVConv::DoSetDeploymentDate, 0x78, ANS_DEPLOY_DATE,
                  {0xFF, 0xFF, 0xFF, 0}},
        OlderCase{"ethernet_allowed", &T_Protocol_DALVConv::DoSetEthernetAccess, 0x79, ANS_ETH_ACCESS,
                  {0x55, 0x55, 0, 0}},
        OlderCase{"ethernet_forbidden", &T_Protocol_DALVConv::DoSetEthernetAccess, 0x79, ANS_ETH_ACCESS,
                  {0xAA, 0xAA, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// One call makes three exchanges: the mode with its four bytes, then status pages 0 and 1,
// requested without data under sub codes 0 and 1.
TEST_F(ControlRequests, ModeAcknowledgedReadsBothStatusPages) {
  auto page0 = Pattern(228, 1);
  page0[85] = 0x20;  // test mode on
  Port({Ack(0x7A, true), ReplyFrame(0x1C, page0, 1, 0), ReplyFrame(0x1C, Pattern(228, 2), 1, 1)});
  // The 0xEE filler differs from the scripted pages, so a page that was not stored shows up in the
  // comparison.
  std::vector<BYTE> p0(228, 0xEE), p1(228, 0xEE);
  EXPECT_EQ(protocol.DoSet61850Mode(Request(), {1, 0, 0, 0}, p0.data(), p1.data()), 1);
  const auto a = OnlyAnswer();
  EXPECT_EQ(a.code, ANS_61850_MODE);
  EXPECT_EQ(a.result, ToByte(Res::RES_OK));
  EXPECT_EQ(p0, page0);
  EXPECT_EQ(p1, Pattern(228, 2));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].data, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(sent[1].command, 0x1C);
  EXPECT_EQ(sent[1].subCode, 0);
  EXPECT_TRUE(sent[1].data.empty());
  EXPECT_EQ(sent[2].subCode, 1);
}

// Unlike a refused save, a refused mode returns 1 and leaves the port open. Without a valid
// acknowledgement no page is requested, hence one write; otherwise there are three.
TEST_F(ControlRequests, ModeOutcomesThatKeepTheLink) {
  struct Case {
    const char* name;
    std::vector<Bytes> replies;
    Res result;
    std::size_t writes;
    // True only for the row whose second page has the wrong sub code: page 0 was already stored by
    // then and is not undone. Pages of 200 bytes instead of 228 are not stored at all, yet the
    // result stays RES_OK.
    bool page0Changed;
  } cases[] = {
      {"not_acknowledged", {Ack(0x7A, false)}, Res::RES_NOT_OK, 1, false},
      {"ok_in_four_bytes", {Ack(0x7A, true, 4)}, Res::RES_NOT_OK, 1, false},
      {"ack_other_sub_code", {Ack(0x7A, true, 8, 2)}, Res::RES_SEQUENCE_ERROR, 1, false},
      {"page1_other_sub_code",
       {Ack(0x7A, true), ReplyFrame(0x1C, Pattern(228, 1), 1, 0), ReplyFrame(0x1C, Pattern(228, 2), 1, 0)},
       Res::RES_SEQUENCE_ERROR, 3, true},
      {"short_pages",
       {Ack(0x7A, true), ReplyFrame(0x1C, Pattern(200, 1), 1, 0), ReplyFrame(0x1C, Pattern(200, 2), 1, 1)},
       Res::RES_OK, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec.answers.clear();
    Port(c.replies);
    std::vector<BYTE> p0(228, 0xEE), p1(228, 0xEE);
    EXPECT_EQ(protocol.DoSet61850Mode(Request(), {0, 1, 0, 0}, p0.data(), p1.data()), 1);
    const auto a = OnlyAnswer();
    EXPECT_EQ(a.code, ANS_61850_MODE);
    EXPECT_EQ(a.result, ToByte(c.result));
    EXPECT_EQ(port->closes, 0);
    EXPECT_EQ(port->written.size(), c.writes);
    EXPECT_EQ(p0 != std::vector<BYTE>(228, 0xEE), c.page0Changed);
    EXPECT_EQ(p1, std::vector<BYTE>(228, 0xEE));
  }
}

// These entry points queue the procedures tested above. Given an empty callback they return 0,
// which means that nothing was queued.
TEST(ControlEntryPoints, EmptyCallbacksQueueNothing) {
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  BYTE data[4] = {}, page[228] = {};
  EXPECT_EQ(protocol.RestartDevice({}), 0);
  EXPECT_EQ(protocol.SaveConfiguration({}), 0);
  EXPECT_EQ(protocol.SetDeploymentDate(data, {}), 0);
  EXPECT_EQ(protocol.SetEthernetAccess(data, {}), 0);
  EXPECT_EQ(protocol.Set61850Mode(data, page, page, {}), 0);
}

}  // namespace
