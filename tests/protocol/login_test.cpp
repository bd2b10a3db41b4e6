// The login and logout procedures against scripted devices: the
// challenge-response, each way a login fails, the identification check, and
// the limits on login name and password.
#include <gtest/gtest.h>

#include <cstring>

#include "cp1251.h"
#include "test_support.h"

using namespace ProtocolTest;

namespace {

// CRC-32/MPEG-2 one bit at a time, written apart from the link library's.
DWORD BitwiseCrc(DWORD crc, const Bytes& bytes) {
  for (BYTE b : bytes) {
    // The byte enters at the top of the register and bits leave from the top, with no reflection
    // and no final inversion. The start value comes from the caller, so a result can also be
    // carried on with more bytes.
    crc ^= static_cast<DWORD>(b) << 24;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The response as the device computes it: the block and the secret fed
// through the register four bytes at a time, most significant byte first.
std::array<DWORD, 4> ExpectedResponse(const std::array<BYTE, 10>& challenge, const std::array<BYTE, 16>& secret) {
  // Ten challenge bytes and two zeros make three words, and the 16-byte secret makes four more: 28
  // bytes, or seven words, in all.
  Bytes stream(challenge.begin(), challenge.end());
  stream.push_back(0);
  stream.push_back(0);
  stream.insert(stream.end(), secret.begin(), secret.end());
  Bytes swapped;
  // Reverses the bytes in each group of four: 10 32 54 76 goes into the register as 76 54 32 10.
  // The stream length must be a multiple of four, which the two zeros above ensure.
  for (std::size_t i = 0; i < stream.size(); i += 4)
    for (int k = 3; k >= 0; --k) swapped.push_back(stream[i + static_cast<std::size_t>(k)]);
  std::array<DWORD, 4> r{};
  // Each word covers a longer prefix of the same stream: r[0] the first 16 bytes, that is the
  // challenge block and four secret bytes, then 20, 24 and finally all 28 for r[3].
  for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(i)] = BitwiseCrc(0xFFFFFFFFu, Bytes(swapped.begin(), swapped.begin() + 16 + 4 * i));
  return r;
}

// The text may be at most 16 bytes long, the size of the array. A shorter one is padded with
// zeros, and one of exactly 16 has no terminator.
std::array<BYTE, 16> Secret(const char* ascii) {
  std::array<BYTE, 16> s{};
  std::memcpy(s.data(), ascii, std::strlen(ascii));
  return s;
}

TEST(LoginResponse, EmptyPasswordAndZeroChallengeGiveTheRegisterAfterFourToSevenZeroWords) {
  const auto r = T_Protocol_DALVConv::LoginResponse({}, {});
  // With nothing but zeros the byte order within a word makes no difference, so this checks the
  // lengths alone: 16, 20, 24 and 28 zero bytes.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[static_cast<std::size_t>(i)], BitwiseCrc(0xFFFFFFFFu, Bytes(16 + 4 * i, 0)));
}

TEST(LoginResponse, MatchesTheDeviceComputationForFullAndShortPasswords) {
  const std::array<BYTE, 10> challenge = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23};
  for (const char* pw : {"abc", "exactly16bytes!!", "FlintFlint47?"}) {
    SCOPED_TRACE(pw);
    EXPECT_EQ(T_Protocol_DALVConv::LoginResponse(challenge, Secret(pw)), ExpectedResponse(challenge, Secret(pw)));
  }
}

// The changed byte is the last of the challenge and lies within the 16 bytes common to all four
// words. A CRC carries such a difference through the equal bytes that follow, so no word may stay
// the same.
TEST(LoginResponse, EveryWordChangesWithTheChallenge) {
  const auto a = T_Protocol_DALVConv::LoginResponse({}, Secret("pw"));
  const auto b = T_Protocol_DALVConv::LoginResponse({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, Secret("pw"));
  for (int i = 0; i < 4; ++i) EXPECT_NE(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)]);
}

TEST(LoginField, AcceptsUpToSixteenWindows1251BytesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"Admin", true},
      {"", true},
      {"0123456789abcdef", true},            // 16 bytes
      {"0123456789abcdefg", false},          // 17 bytes
      {"Администратор", true},               // 13 Cyrillic letters, one byte each
      {"АдминистраторЗЕБА", false},          // 17
      {"пароль€", true},                     // the euro sign is in the code page
      {"日本", false},                       // not in the code page
      {"smile☺", false},
  };
  for (const Case& c : cases) {
    std::array<BYTE, 16> field;
    // The filler makes both outcomes visible: on success the bytes after the text must have been
    // set to zero, and on refusal the field must still hold 0xEE.
    field.fill(0xEE);
    EXPECT_EQ(T_Protocol_DALVConv::EncodeLoginField(CString(c.text), field), c.ok) << c.text;
    if (c.ok) {
      std::string expected;
      ASSERT_TRUE(Lib_Text::ToCp1251(CString(c.text), expected));
      EXPECT_EQ(std::memcmp(field.data(), expected.data(), expected.size()), 0);
      for (std::size_t i = expected.size(); i < 16; ++i) EXPECT_EQ(field[i], 0);
    } else {
      EXPECT_EQ(field[0], 0xEE);  // untouched
    }
  }
}

// ---------------------------------------------------------------- DoLogin

const std::array<BYTE, 10> kChallenge = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0xAA};

// The good answer to a hello: status 1, 2 together with the challenge that the login response is
// computed from.
Bytes HelloOk(DWORD session = 0x100) {
  return ReplyFrame(REPLY_STATUS, {1, 2, 0, 0}, session, 1, kChallenge);
}
// Status 3, 1 accepts the login, and the value after it is the access level.
Bytes LoginOk(BYTE level, DWORD session = 0x100) { return StatusFrame(3, 1, level, session); }
// Identification reply: the text at `offset`, the bytes before it `filler`.
Bytes Ident(const char* utf8, std::size_t offset = 0, DWORD session = 0x100, BYTE filler = '-') {
  // The data has 20 bytes, so a text at offset 14 has 6 left and one at 15 has 5. The three
  // letters of the module word fit in both cases, so a different outcome comes from the offset
  // alone.
  Bytes data(20, 0);
  std::fill(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(offset), filler);
  std::string text;
  Lib_Text::ToCp1251(CString(utf8), text);
  std::memcpy(data.data() + offset, text.data(), std::min<std::size_t>(text.size(), 20 - offset));
  return ReplyFrame(CMD_IDENTIFY, data, session, 1);
}

// Replies are used up one per written request, and a request beyond the end of the list gets
// silence. closes counts how often the procedure closed the port: once on a failure after opening,
// not at all on success or when the port did not open.
struct LoginCase {
  const char* name;
  std::vector<Bytes> replies;  // one per write: hello, login, identification
  int ret;
  BYTE result;
  int closes;
  BYTE level;  // access level written (0xEE: untouched)
  int openResult = 1;
};

class LoginProcedureTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginProcedureTest, EndsAsScripted) {
  const LoginCase& c = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  ScriptedPort port(c.replies);
  port.openResult = c.openResult;
  Recorder rec;
  // 0xEE is not a level used by the scripts, so it shows whether one was written. The level is
  // stored as soon as the login is accepted: rows that fail later, in the identification, still
  // expect 4.
  BYTE level = 0xEE;
  T_Protocol_DALVConv::LoginRequest login;
  ASSERT_TRUE(T_Protocol_DALVConv::EncodeLoginField(CString("Admin"), login.name));
  ASSERT_TRUE(T_Protocol_DALVConv::EncodeLoginField(CString("FlintFlint47?"), login.secret));
  login.accessLevel = &level;
  EXPECT_EQ(protocol.DoLogin(port.Request(rec.Callback()), login), c.ret);
  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_CONNECT);
  EXPECT_EQ(answers[0].result, c.result);
  EXPECT_EQ(port.closes, c.closes);
  EXPECT_EQ(level, c.level);
  EXPECT_EQ(login.secret, (std::array<BYTE, 16>{}));  // wiped however it ended
}

// A renewal makes the request go out again, so such rows need one more reply: hello_renewed has
// four, for two hellos, the login and the identification. The module word is accepted at byte 14
// but no longer at 15, nor behind a leading zero byte.
INSTANTIATE_TEST_SUITE_P(
    Scripts, LoginProcedureTest,
    ::testing::Values(
        LoginCase{"success", {HelloOk(), LoginOk(3), Ident("ЗЕБ-2 v1.4")}, 1, 1, 0, 3},
        LoginCase{"module_word_after_other_text", {HelloOk(), LoginOk(4), Ident("ДАЛВ ЗЕБ")}, 1, 1, 0, 4},
        LoginCase{"module_word_at_byte_14", {HelloOk(), LoginOk(4), Ident("ЗЕБ", 14)}, 1, 1, 0, 4},
        LoginCase{"module_word_after_byte_14", {HelloOk(), LoginOk(4), Ident("ЗЕБ", 15)}, 0, 10, 1, 4},
        LoginCase{"identification_starts_with_zero", {HelloOk(), LoginOk(4), Ident("ЗЕБ", 1, 0x100, 0)}, 0, 10, 1, 4},
        LoginCase{"identification_without_module_word", {HelloOk(), LoginOk(4), Ident("ABC")}, 0, 10, 1, 4},
        LoginCase{"identification_short", {HelloOk(), LoginOk(4), Cut(Ident("ЗЕБ"), 1)},
                  0, 10, 1, 4},
        LoginCase{"identification_bad_crc", {HelloOk(), LoginOk(4), WithBadCrc(Ident("ЗЕБ"))}, 0, 4, 1, 4},
        LoginCase{"port_does_not_open", {}, 0, 2, 0, 0xEE, 0},
        // No reply is no damaged reply.
        LoginCase{"hello_silence", {}, 0, 6, 1, 0xEE},
        LoginCase{"hello_cut_in_its_header", {Bytes{0x68, 0x1C}}, 0, 4, 1, 0xEE},
        LoginCase{"hello_bad_header", {Bytes{0x68, 0x1C, 0x1D, 0x68}}, 0, 4, 1, 0xEE},
        LoginCase{"hello_body_short", {Cut(HelloOk(), 2)}, 0, 3, 1, 0xEE},
        LoginCase{"hello_bad_tail", {WithBadTail(HelloOk())}, 0, 4, 1, 0xEE},
        LoginCase{"hello_bad_crc", {WithBadCrc(HelloOk())}, 0, 4, 1, 0xEE},
        LoginCase{"hello_0103", {StatusFrame(1, 3)}, 0, 13, 1, 0xEE},
        LoginCase{"hello_0104", {StatusFrame(1, 4)}, 0, 14, 1, 0xEE},
        LoginCase{"hello_unexpected_status", {StatusFrame(3, 1)}, 0, 10, 1, 0xEE},
        LoginCase{"hello_renewed", {ReplyFrame(REPLY_NEW_SESSION, {}, 0x200), HelloOk(), LoginOk(2), Ident("ЗЕБ")},
                  1, 1, 0, 2},
        LoginCase{"hello_renewed_never_answered", {ReplyFrame(REPLY_NEW_SESSION, {}, 0x200)}, 0, 10, 1, 0xEE},
        LoginCase{"login_0302", {HelloOk(), StatusFrame(3, 2)}, 0, 32, 1, 0xEE},
        LoginCase{"login_0303", {HelloOk(), StatusFrame(3, 3)}, 0, 33, 1, 0xEE},
        LoginCase{"login_0304", {HelloOk(), StatusFrame(3, 4)}, 0, 34, 1, 0xEE},
        LoginCase{"login_0305", {HelloOk(), StatusFrame(3, 5)}, 0, 35, 1, 0xEE},
        LoginCase{"login_0103", {HelloOk(), StatusFrame(1, 3)}, 0, 13, 1, 0xEE},
        LoginCase{"login_unexpected_status", {HelloOk(), StatusFrame(5, 2)}, 0, 10, 1, 0xEE},
        // A reply of another command answered another request: the login is
        // asked again, and three of them end it.
        LoginCase{"login_another_command", {HelloOk(), ReplyFrame(0x16, {0, 0, 0, 0}), ReplyFrame(0x16, {0, 0, 0, 0}),
                                            ReplyFrame(0x16, {0, 0, 0, 0})},
                  0, 38, 1, 0xEE},
        LoginCase{"login_silence", {HelloOk()}, 0, 7, 1, 0xEE},
        LoginCase{"login_renewed_then_accepted", {HelloOk(), ReplyFrame(REPLY_NEW_SESSION, {}, 0x300), LoginOk(1),
                                                  Ident("ЗЕБ")},
                  1, 1, 0, 1},
        LoginCase{"login_renewed_then_refused", {HelloOk(), ReplyFrame(REPLY_NEW_SESSION, {}, 0x300), StatusFrame(3, 2)},
                  0, 32, 1, 0xEE}),
    [](const auto& info) { return std::string(info.param.name); });

// The frames of a login: hello, login with the response, identification;
// after a renewal every later request carries the new session.
TEST(LoginProcedure, SendsHelloLoginAndIdentificationWithTheRenewedSession) {
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  // The distinct ids show which reply a request took its session from: the latest one. That gives
  // 0, 0x200, 0x200 and 0x201 on the wire and leaves 0x202 in the protocol.
  ScriptedPort port({ReplyFrame(REPLY_NEW_SESSION, {}, 0x200), HelloOk(0x200), LoginOk(4, 0x201), Ident("ЗЕБ", 0, 0x202)});
  T_Protocol_DALVConv::LoginRequest login;
  ASSERT_TRUE(T_Protocol_DALVConv::EncodeLoginField(CString("Admin"), login.name));
  ASSERT_TRUE(T_Protocol_DALVConv::EncodeLoginField(CString("FlintFlint47?"), login.secret));
  // DoLogin wipes login.secret, so a copy is needed to compute the expected response afterwards.
  const auto secret = login.secret;
  BYTE level = 0;
  login.accessLevel = &level;
  login.linkAddress = 3;
  login.pcAddress = 250;
  ASSERT_EQ(protocol.DoLogin(port.Request(), login), 1);
  ASSERT_EQ(port.written.size(), 4u);
  std::vector<FakeConv::Frame> f(4);
  for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(FakeConv::DecodeFrame(port.written[i].data(), port.written[i].size(), f[i]));
  // 33 bytes of framing and the hello's four data bytes.
  EXPECT_EQ(port.written[0].size(), 37u);
  EXPECT_EQ(f[0].sessionId, 0u);
  EXPECT_EQ(f[0].data, (Bytes{1, 1, 0, 0}));
  EXPECT_EQ(f[0].linkAddress, 3);
  EXPECT_EQ(f[0].pcAddress, 250);
  EXPECT_EQ(f[1].sessionId, 0x200u);
  EXPECT_EQ(f[1].data, (Bytes{1, 1, 0, 0}));
  EXPECT_EQ(f[1].challenge, (std::array<BYTE, 10>{}));
  // Login: 02 01, the name padded to 16, r0..r3, 00 00; the password is not in it.
  EXPECT_EQ(f[2].command, 0x47);
  EXPECT_EQ(f[2].subCode, 0);
  EXPECT_EQ(f[2].sessionId, 0x200u);
  EXPECT_EQ(f[2].challenge, kChallenge);
  ASSERT_EQ(f[2].data.size(), 36u);
  EXPECT_EQ(f[2].data[0], 2);
  EXPECT_EQ(f[2].data[1], 1);
  // Reads up to the first zero byte, which works because the five-letter name leaves 11 bytes of
  // padding.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[2].data[2])), "Admin");
  const auto r = ExpectedResponse(kChallenge, secret);
  // The response starts after 2 + 16 bytes, so its words lie at 18, 22, 26 and 30, each in
  // little-endian order, and end just before the two zeros at 34 and 35.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Lib_Aux::ReadLE32(&f[2].data[18 + 4 * i]), r[static_cast<std::size_t>(i)]);
  EXPECT_EQ(f[2].data[34], 0);
  EXPECT_EQ(f[2].data[35], 0);
  const std::string wire(port.written[2].begin(), port.written[2].end());
  EXPECT_EQ(wire.find("FlintFlint47?"), std::string::npos);
  EXPECT_EQ(f[3].command, 0x1D);
  EXPECT_EQ(f[3].subCode, 1);
  EXPECT_EQ(f[3].sessionId, 0x201u);
  EXPECT_TRUE(f[3].data.empty());
  EXPECT_EQ(protocol.SessionId(), 0x202u);
  EXPECT_EQ(context.challenge, kChallenge);
}

TEST(LoginProcedure, HelloAnsweredByAnotherCommandGoesStraightToLoginWithZeroChallenge) {
  PauseRecorder pauses;
  ConnectionContext context;
  context.challenge = kChallenge;  // left from an earlier session
  T_Protocol_DALVConv protocol(&context);
  // The hello is answered by a foreign command, 0x16, so neither its session 0x999 nor the
  // challenge of the earlier session may be used: the login goes out with session 0 and a zero
  // challenge.
  ScriptedPort port({ReplyFrame(0x16, {}, 0x999), LoginOk(4), Ident("ЗЕБ")});
  T_Protocol_DALVConv::LoginRequest login;
  BYTE level = 0;
  login.accessLevel = &level;
  ASSERT_EQ(protocol.DoLogin(port.Request(), login), 1);
  FakeConv::Frame f;
  ASSERT_TRUE(FakeConv::DecodeFrame(port.written[1].data(), port.written[1].size(), f));
  EXPECT_EQ(f.challenge, (std::array<BYTE, 10>{}));
  EXPECT_EQ(f.sessionId, 0u);
  const auto r = ExpectedResponse({}, {});
  EXPECT_EQ(Lib_Aux::ReadLE32(&f.data[18]), r[0]);
}

TEST(LogoutProcedure, WritesOneFrameClosesAndAnswersWithoutReadingAReply) {
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  for (bool withCallback : {true, false}) {
    // The script is empty, so a logout that tried to read a reply would get none. It must still
    // return 1, close the port once and, given a callback, report success.
    ScriptedPort port({});
    Recorder rec;
    EXPECT_EQ(protocol.DoLogout(port.Request(withCallback ? rec.Callback() : AnswerFn{})), 1);
    ASSERT_EQ(port.written.size(), 1u);
    FakeConv::Frame f;
    ASSERT_TRUE(FakeConv::DecodeFrame(port.written[0].data(), port.written[0].size(), f));
    EXPECT_EQ(port.written[0].size(), 37u);
    EXPECT_EQ(f.command, 0x47);
    EXPECT_EQ(f.subCode, 1);
    EXPECT_EQ(f.data, (Bytes{2, 2, 0, 0}));
    EXPECT_EQ(port.closes, 1);
    const auto answers = rec.Answers();
    if (withCallback) {
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].code, ANS_DISCONNECT);
      EXPECT_EQ(answers[0].result, 1);
    } else {
      EXPECT_TRUE(answers.empty());
    }
  }
}

// Each answer gets its own result: an earlier answer's pointer still reads
// its own value after later answers.
TEST(AnswerDelivery, EachAnswerKeepsItsOwnResult) {
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  std::vector<const BYTE*> seen;
  T_Request rq;
  // Stores the pointers instead of the values, so that reading them after the last answer shows
  // whether a later result overwrote an earlier one.
  rq.notify = [&](int, void* data) { seen.push_back(static_cast<const BYTE*>(data)); };
  protocol.Answer(rq, ANS_CONNECT, 32);
  protocol.Answer(rq, ANS_DISCONNECT, 1);
  protocol.Answer(rq, ANS_LINK_ERROR, 9);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0][0], 32);
  EXPECT_EQ(seen[1][0], 1);
  EXPECT_EQ(seen[2][0], 9);
  for (const BYTE* p : seen) {
    // The result byte is followed by a zero and aligned for a WORD, so a receiver may also read it
    // as a 16-bit value: 32 is stored as 20 00 and reads as 32 on a little-endian machine.
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(WORD), 0u);
  }
  // The protocol itself reports just the latest result.
  EXPECT_EQ(protocol.Result(), 9);
}

}  // namespace
