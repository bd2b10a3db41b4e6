// Account requests: the five single changes and the list read, against
// scripted replies (every result the status pairs give) and against the
// fake converter's account table.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "cp1251.h"
#include "device_requests_support.h"

using namespace ProtocolTest;

namespace {

// The numeric values matter: RecordOf uses them as row numbers into its op table, and ChangeCases
// casts 0 to 4 back to a Change. A new or moved enumerator needs its row there, its label in
// AnswerOf and RunChange, and a larger modulus in the error loop.
enum class Change { Password, Create, Delete, Rename, Rights };

struct ChangeCase {
  const char* name;
  Change change;
  std::vector<Bytes> replies;
  // Also stands for the fate of the link: the test expects no close with 1 and exactly one close
  // with 0, whatever the result says.
  int ret;
  BYTE result;
};

int AnswerOf(Change c) {
  switch (c) {
    case Change::Password: return ANS_PASSWORD_CHANGE;
    case Change::Create: return ANS_USER_NEW;
    case Change::Delete: return ANS_USER_DELETE;
    case Change::Rename: return ANS_USER_RENAME;
    case Change::Rights: return ANS_USER_RIGHTS;
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler with switch warnings can point at an enumerator that was left out.
  return -1;
}

// Create starts at the sub-code that the other changes use just for a resend. Its first frame and
// its resend therefore look the same on the wire, and an echo of 1 fits both.
BYTE FirstSubCode(Change c) { return c == Change::Create ? 1 : 0; }

Bytes RecordOf(Change c) {
  // The sizes follow the layouts of Record36 and Record20 below: two operation bytes, 16 bytes for
  // each text, two closing bytes. Two texts give 2 + 32 + 2 = 36, one text gives 2 + 16 + 2 = 20.
  Bytes r(c == Change::Password || c == Change::Create ? 36 : 20, 0);
  const BYTE op[5][2] = {{4, 1}, {8, 1}, {7, 1}, {9, 1}, {10, 1}};
  r[0] = op[static_cast<int>(c)][0];
  r[1] = op[static_cast<int>(c)][1];
  // The filler depends on the position, so data sent shifted or cut short cannot equal the record.
  // In the 20-byte form it runs from 'c' at index 2 to 'r' at index 17, and the last two bytes
  // stay zero.
  for (std::size_t i = 2; i < r.size() - 2; ++i) r[i] = static_cast<BYTE>('a' + i % 26);
  return r;
}

// The record is passed without a length, so it has to be the one RecordOf built for the same
// change: a 20-byte record given to a request that takes 36 bytes would be read past its end.
int RunChange(T_Protocol_DALVConv& p, Change c, const T_Request& rq, const BYTE* record) {
  switch (c) {
    case Change::Password: return p.DoChangePassword(rq, record);
    case Change::Create: return p.DoCreateUser(rq, record);
    case Change::Delete: return p.DoDeleteUser(rq, record);
    case Change::Rename: return p.DoRenameUser(rq, record);
    case Change::Rights: return p.DoChangeUserRights(rq, record);
  }
  return -1;
}

class SingleChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SingleChangeTest, AnswersOnceWithTheResultOfTheStatus) {
  const ChangeCase& c = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  ScriptedPort port(c.replies);
  Recorder rec;
  const Bytes record = RecordOf(c.change);
  EXPECT_EQ(RunChange(protocol, c.change, port.Request(rec.Callback()), record.data()), c.ret);
  const auto answers = rec.Answers();
  // Fatal on purpose: answers[0] is read next, and with an empty list that would be undefined
  // behaviour instead of a failed test.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, AnswerOf(c.change));
  EXPECT_EQ(answers[0].result, c.result);
  // A refusal by the device closes the link just as an error pair does; what separates them is the
  // result, not the close.
  EXPECT_EQ(port.closes, c.ret == 1 ? 0 : 1);
  ASSERT_FALSE(port.written.empty());
  for (std::size_t i = 0; i < port.written.size(); ++i) {
    FakeConv::Frame f;
    ASSERT_TRUE(FakeConv::DecodeFrame(port.written[i].data(), port.written[i].size(), f));
    EXPECT_EQ(f.command, CMD_SESSION);
    // A resend has to be recognisable as one. In resend_after_bad_crc the password change writes
    // two frames, with sub-codes 0 and then 1, both holding the same 36 bytes.
    EXPECT_EQ(f.subCode, i == 0 ? FirstSubCode(c.change) : 1) << "frame " << i;
    EXPECT_EQ(f.data, record);
  }
}

std::vector<ChangeCase> ChangeCases() {
  std::vector<ChangeCase> out;
  struct Outcome {
    const char* name;
    Change change;
    BYTE cls, code;
    int ret;
    BYTE result;
  };
  // Rename is the odd one. It succeeds on (9, 3) where the other four succeed on code 2, and its
  // fallback result is 5 where theirs is 10. The class must match too: create_other_status sends
  // (2, 2), whose code would mean success under class 8.
  const Outcome outcomes[] = {
      {"password_changed", Change::Password, 4, 2, 1, 1},
      {"password_refused", Change::Password, 4, 3, 0, 18},
      {"password_other_status", Change::Password, 4, 9, 0, 10},
      {"create_done", Change::Create, 8, 2, 1, 1},
      {"create_refused", Change::Create, 8, 3, 0, 11},
      {"create_login_exists", Change::Create, 8, 4, 0, 5},
      {"create_other_status", Change::Create, 2, 2, 0, 10},
      {"delete_done", Change::Delete, 7, 2, 1, 1},
      {"delete_other_status", Change::Delete, 7, 3, 0, 10},
      {"rename_done", Change::Rename, 9, 3, 1, 1},
      {"rename_answer_9_2_is_refused", Change::Rename, 9, 2, 0, 5},
      {"rights_changed", Change::Rights, 10, 2, 1, 1},
      {"rights_refused", Change::Rights, 10, 3, 0, 9},
      {"rights_other_status", Change::Rights, 0, 0, 0, 10},
  };
  // The device echoes the sub-code of the frame it answers.
  auto echo = [](BYTE cls, BYTE code, Change c) { return StatusFrame(cls, code, 0, 0x11223344, FirstSubCode(c)); };
  // The reply echoes the first frame's sub-code, so it is accepted as the answer to that frame and
  // no resend takes place.
  for (const Outcome& o : outcomes) out.push_back({o.name, o.change, {echo(o.cls, o.code, o.change)}, o.ret, o.result});
  // The device error pairs close the link with the older-style results, whatever the request.
  const std::pair<StatusPair, BYTE> errors[] = {{{1, 3}, 13}, {{1, 4}, 14}, {{3, 2}, 32},
                                                {{3, 3}, 33}, {{3, 4}, 34}, {{3, 5}, 35}};
  const char* errorNames[] = {"error_0103", "error_0104", "error_0302", "error_0303", "error_0304", "error_0305"};
  // Six pairs are spread over five changes, so the last one wraps: i = 5 gives 5 % 5 = 0, a
  // password change answered with (3, 5) and result 35. The newer-style configuration read expects
  // 14 for the same pair, so the two result tables must not be mixed.
  for (int i = 0; i < 6; ++i) {
    const auto& [pair, result] = errors[i];
    const Change c = static_cast<Change>(i % 5);
    out.push_back({errorNames[i], c, {echo(pair.statusClass, pair.statusCode, c)}, 0, result});
  }
  // A reply too short for a status reads as (0, 0).
  out.push_back({"short_status_rename", Change::Rename, {ReplyFrame(REPLY_STATUS, {})}, 0, 5});
  // A damaged reply is followed by a resend with sub-code 1 and the same data.
  const Bytes resentAnswer = StatusFrame(4, 2, 0, 0x11223344, 1);
  out.push_back({"resend_after_bad_crc", Change::Password, {WithBadCrc(echo(4, 2, Change::Password)), resentAnswer}, 1, 1});
  // Both replies are built by echo with the same sub-code, since Create sends 1 in its first frame
  // and in the resend alike. The second reply needs no separate frame as resentAnswer is for the
  // password change.
  out.push_back({"resend_of_create", Change::Create, {WithBadTail(echo(8, 2, Change::Create)), echo(8, 2, Change::Create)},
                 1, 1});
  // The first frame's reply, late, answers the resend as well.
  out.push_back({"late_first_reply_after_a_resend", Change::Password,
                 {WithBadCrc(resentAnswer), echo(4, 2, Change::Password)}, 1, 1});
  // A status that echoes neither frame answered another request: asked again.
  out.push_back({"status_of_another_request_then_own", Change::Delete,
                 {StatusFrame(7, 2, 0, 0x11223344, 5), echo(7, 2, Change::Delete)}, 1, 1});
  return out;
}

// The case name becomes part of the test name, so googletest needs it unique within the suite and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Statuses, SingleChangeTest, ::testing::ValuesIn(ChangeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- list

Bytes Page(BYTE p, BYTE marker = 1, int usedSlots = 5) {
  // Four header bytes and five slots of 38 bytes make 4 + 190 = 194; the last two bytes stay zero.
  Bytes d(196, 0);
  d[0] = 6;
  d[1] = 2;
  d[2] = p;
  d[3] = marker;
  for (int k = 0; k < usedSlots; ++k) {
    // Slots lie back to back after the header: slot 2 starts at 4 + 76 = 80. Slots from usedSlots
    // on keep their zeros, which is how a page with free slots is made.
    BYTE* r = d.data() + 4 + 38 * k;
    r[0] = static_cast<BYTE>('A' + p);
    r[1] = static_cast<BYTE>('0' + k);
    r[16] = static_cast<BYTE>(1 + k % 4);
    // The pages' fillers lie 40 apart and span 21 values, so bytes of two pages never coincide.
    // Even page 5 ends at 200 + 37 = 237 and still fits a byte.
    for (int t = 17; t < 38; ++t) r[t] = static_cast<BYTE>(p * 40 + t);
  }
  return ReplyFrame(REPLY_STATUS, d);
}

// The count's status, echoing its request's sub-code 1.
Bytes Count(BYTE cls, BYTE code, BYTE value) { return StatusFrame(cls, code, value, 0x11223344, 1); }

struct ListCase {
  const char* name;
  std::vector<Bytes> replies;
  int ret;
  BYTE result;
  // Counts the count request as well as each page request, repeats included: four pages read
  // without trouble make 5 writes.
  std::size_t writes;
  int slotsReplaced;  // leading slots written (5 per good page)
  int count;          // -1: not written
};

class UserListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(UserListTest, ReadsTheFourPagesIntoTheTable) {
  const ListCase& c = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  ScriptedPort port(c.replies);
  Recorder rec;
  UserRecord table[USER_SLOTS];
  // 0xEE marks slots the read has not touched. Neither a page letter nor the zero of a free slot
  // equals it, so the check below can tell a replaced slot from an untouched one.
  std::memset(table, 0xEE, sizeof table);
  // Stays -1 when the read fails, also after some pages were stored: the failing cases expect the
  // count to be left alone while slotsReplaced may be 5, 10 or 15.
  int count = -1;
  EXPECT_EQ(protocol.DoReadUserList(port.Request(rec.Callback()), table, &count), c.ret);
  const auto answers = rec.Answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ANS_USER_LIST);
  EXPECT_EQ(answers[0].result, c.result);
  EXPECT_EQ(port.written.size(), c.writes);
  EXPECT_EQ(count, c.count);
  for (int i = 0; i < static_cast<int>(USER_SLOTS); ++i) {
    if (i < c.slotsReplaced) {
      // Turns a slot index into its page number: slot 7 gives 7 / 5 + 1 = 2, whose logins start
      // with 'C'. A zero first byte is accepted as well, because free slots of a good page are
      // copied too.
      const BYTE p = static_cast<BYTE>(i / 5 + 1);
      EXPECT_EQ(table[i].login[0] == 0 || table[i].login[0] == 'A' + p, true) << i;
      EXPECT_NE(table[i].login[0], 0xEE) << i;
    } else {
      EXPECT_EQ(table[i].login[0], 0xEE) << "slot " << i << " must keep its contents";
    }
  }
  for (std::size_t i = 0; i < port.written.size(); ++i) {
    FakeConv::Frame f;
    ASSERT_TRUE(FakeConv::DecodeFrame(port.written[i].data(), port.written[i].size(), f));
    if (i == 0) {
      EXPECT_EQ(f.data, (Bytes{5, 1, 0, 0}));
      EXPECT_EQ(f.subCode, 1);
    } else {
      // Frame 0 asked for the count, so frame i asks for page i. The cap at 4 covers the case with
      // six writes, where frames 4 and 5 both ask for page 4.
      EXPECT_EQ(f.data, (Bytes{6, 1, static_cast<BYTE>(std::min<std::size_t>(i, 4)), 0}));
      EXPECT_EQ(f.subCode, 0);
    }
  }
}

// The result depends on where the read breaks: a bad page 2 gives 7, a bad page 3 or 4 gives 10.
// An announced count of 0 is a failure too, with result 10 and no page asked for. Good pages stay
// in the table when a later one fails, so page_3_without_marker leaves 10 slots replaced.
INSTANTIATE_TEST_SUITE_P(
    Pages, UserListTest,
    ::testing::Values(
        ListCase{"all_pages", {Count(5, 2, 20), Page(1), Page(2), Page(3), Page(4)}, 1, 1, 5, 20, 20},
        // Three accounts announced: the four pages are still read; only used slots count.
        ListCase{"three_accounts", {Count(5, 2, 3), Page(1, 1, 3), Page(2, 1, 0), Page(3, 1, 0), Page(4, 1, 0)},
                 1, 1, 5, 20, 3},
        ListCase{"zero_accounts", {Count(5, 2, 0)}, 0, 10, 1, 0, -1},
        ListCase{"count_refused", {Count(3, 5, 0)}, 0, 35, 1, 0, -1},
        ListCase{"count_other_status", {Count(6, 2, 4)}, 0, 10, 1, 0, -1},
        ListCase{"page_2_echoes_page_3", {Count(5, 2, 9), Page(1), Page(3)}, 0, 7, 3, 5, -1},
        ListCase{"page_4_echoes_page_5", {Count(5, 2, 9), Page(1), Page(2), Page(3), Page(5)}, 0, 10, 5, 15,
                 -1},
        // Every page echoes sub-code 0: a page asked for before that comes
        // again is passed over, and page 4 is asked for again.
        ListCase{"page_3_again_before_page_4", {Count(5, 2, 20), Page(1), Page(2), Page(3), Page(3), Page(4)}, 1, 1,
                 6, 20, 20},
        ListCase{"page_3_without_marker", {Count(5, 2, 9), Page(1), Page(2), Page(3, 0)}, 0, 10, 4, 10, -1},
        // A page shorter than 196 bytes is not copied and reads as status (0, 0).
        ListCase{"page_2_short", {Count(5, 2, 9), Page(1), StatusFrame(6, 2)}, 0, 7, 3, 5, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- against the fake converter

class AccountsOnFake : public DirectFake {
 protected:
  // Lays out the two-text record: a from byte 2, b from byte 18, the level at 34. CP1251 takes one
  // byte per character, so "Инженер" fills 7 bytes where UTF-8 would need 14. Each text must fit
  // its 16-byte field. Creating passes login and password, a password change passes the old and
  // the new one.
  static Bytes Record36(const SessionOp& op, const char* a, const char* b, BYTE level = 0) {
    Bytes r(36, 0);
    r[0] = op.b0;
    r[1] = op.b1;
    std::string x, y;
    Lib_Text::ToCp1251(CString(a), x);
    Lib_Text::ToCp1251(CString(b), y);
    std::memcpy(r.data() + 2, x.data(), x.size());
    std::memcpy(r.data() + 18, y.data(), y.size());
    r[34] = level;
    return r;
  }
  // The one-text form, with the level at byte 18, which matters for a rights change. For a rename
  // the text is the new name; the old one is not in the record.
  static Bytes Record20(const SessionOp& op, const char* login, BYTE level = 0) {
    Bytes r(20, 0);
    r[0] = op.b0;
    r[1] = op.b1;
    std::string x;
    Lib_Text::ToCp1251(CString(login), x);
    std::memcpy(r.data() + 2, x.data(), x.size());
    r[18] = level;
    return r;
  }
  // Counts the used slots itself and compares that with the count the protocol reported, so the
  // two cannot drift apart. Names come back as UTF-8 to compare with the literals. Earlier answers
  // are cleared first, which leaves the list's own answer as the last one.
  std::vector<std::pair<std::string, BYTE>> List() {
    UserRecord table[USER_SLOTS] = {};
    int count = -1;
    rec.answers.clear();
    EXPECT_EQ(protocol.DoReadUserList(Rq(), table, &count), 1);
    std::vector<std::pair<std::string, BYTE>> out;
    for (const UserRecord& u : table)
      if (u.IsUsed()) out.emplace_back(Lib_Text::FromCp1251Field(u.login, 16).ToUtf8(), u.role);
    EXPECT_EQ(count, static_cast<int>(out.size()));
    return out;
  }
  BYTE LastResult() {
    const auto a = rec.Answers();
    return a.empty() ? 0 : a.back().result;
  }
};

// The steps build on one another: each works on the accounts and the login left by the one before,
// so they cannot be reordered freely.
TEST_F(AccountsOnFake, ChangesShowInTheNextListRead) {
  using L = std::vector<std::pair<std::string, BYTE>>;
  EXPECT_EQ(List(), (L{{"Admin", 4}, {"operator", 3}, {"reader", 1}}));

  Bytes r = Record36(OP_CREATE_USER, "Инженер", "пароль-1", 2);
  EXPECT_EQ(protocol.DoCreateUser(Rq(), r.data()), 1);
  EXPECT_EQ(LastResult(), 1);
  EXPECT_EQ(protocol.DoCreateUser(Rq(), r.data()), 0);  // exists now; the link is dropped
  EXPECT_EQ(LastResult(), ToByte(Res::RES_REFUSED));
  // The refused create ended the link, so the next change needs a fresh login.
  ASSERT_TRUE(LogIn("Admin", "FlintFlint47?"));

  r = Record20(OP_SET_RIGHTS, "Инженер", 3);
  EXPECT_EQ(protocol.DoChangeUserRights(Rq(), r.data()), 1);
  r = Record20(OP_DELETE_USER, "reader");
  EXPECT_EQ(protocol.DoDeleteUser(Rq(), r.data()), 1);
  // The record names no old login, and the list below shows whose name changes: the account of the
  // session, Admin with level 4, becomes "Главный".
  r = Record20(OP_RENAME_USER, "Главный");
  EXPECT_EQ(protocol.DoRenameUser(Rq(), r.data()), 1);
  // The deleted slot stays free; the new account took the first free slot.
  EXPECT_EQ(List(), (L{{"Главный", 4}, {"operator", 3}, {"Инженер", 3}}));

  // The new account logs in with its own password; a password change takes effect.
  ASSERT_TRUE(LogIn("Инженер", "пароль-1"));
  r = Record36(OP_CHANGE_PASSWORD, "wrong", "пароль-2");
  EXPECT_EQ(protocol.DoChangePassword(Rq(), r.data()), 0);
  EXPECT_EQ(LastResult(), ToByte(Res::RES_PASSWORD_REFUSED));
  // The refused password change dropped the link, and the old password must still open it: a
  // refusal leaves the account as it was.
  ASSERT_TRUE(LogIn("Инженер", "пароль-1"));
  r = Record36(OP_CHANGE_PASSWORD, "пароль-1", "пароль-2");
  EXPECT_EQ(protocol.DoChangePassword(Rq(), r.data()), 1);
  // Both logins are needed: the first proves that the old password is gone, the second that the
  // new one took its place. The second also leaves the session that the delete below runs in.
  EXPECT_FALSE(LogIn("Инженер", "пароль-1"));
  EXPECT_TRUE(LogIn("Инженер", "пароль-2"));
  // An operator may not change accounts.
  r = Record20(OP_DELETE_USER, "operator");
  // The session belongs to the account raised to level 3 above, and the device answers with the
  // error pair (3, 5) instead of a refusal of the delete itself.
  EXPECT_EQ(protocol.DoDeleteUser(Rq(), r.data()), 0);
  EXPECT_EQ(LastResult(), ToByte(Res::RES_ERR_0305));
}

TEST_F(AccountsOnFake, ListKeepsTheStampsOfEachSlot) {
  FakeConv::DeviceTime7 t{0x10, 0x27, 5, 6, 7, 8, 26};
  // The clock has to be set before the account is created, since the stamps checked below are
  // taken at that moment. The milliseconds come low byte first: 0x2710 is 10000.
  State().SetClock(t);
  Bytes r = Record36(OP_CREATE_USER, "night", "shift-42", 1);
  ASSERT_EQ(protocol.DoCreateUser(Rq(), r.data()), 1);
  UserRecord table[USER_SLOTS] = {};
  int count = 0;
  ASSERT_EQ(protocol.DoReadUserList(Rq(), table, &count), 1);
  EXPECT_EQ(count, 4);
  // The fake starts with three accounts in slots 0 to 2, so the new one lands in slot 3.
  const UserRecord& u = table[3];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.login)), "night");
  EXPECT_EQ(u.role, 1);
  // Each of the three stamps is checked through a different field, so together the lines also
  // cover the field offsets of the stamp.
  EXPECT_EQ(u.passwordChanged.milliseconds, 10000);
  EXPECT_EQ(u.roleChanged.minute, 5);
  EXPECT_EQ(u.userChanged.year, 26);
}

}  // namespace
