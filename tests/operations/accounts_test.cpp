// The device account dialogs: the input rules (password composition, new
// account, new password, administrator name), the slots behind the rows and
// the change-time texts; the list with gaps and with every slot used, and a
// list read that fails part-way; an account created and deleted, a role
// changed, the administrator renamed and a password changed through the fake
// converter; a refusal that closes the link, said once; what each answer
// shows; the fields' limit of 16 characters.
#include "accounts.h"

#include "account_rules.h"
#include "ops_test_support.h"

#include <algorithm>
#include <cstring>

namespace {

using OpsTest::Str;

// ---------------------------------------------------------------- rules without windows

struct CompositionRow {
  const char* password;
  bool passes;
};

// Each failing row breaks one rule and meets the others, so a failure points at that rule. The
// rows have at least 8 characters each, which keeps length out of this test; CheckNewAccount and
// CheckNewPassword cover it below.
TEST(PasswordComposition, NeedsEachOfTheFourKindsAndNothingElse) {
  const CompositionRow rows[] = {
      {"T%fennel5", true},
      {"Ab1!cdef", true},            // 8 characters, one of each kind
      {"Ab1!cdef ", false},          // a blank
      {"Ab1!cdefж", false},          // a Cyrillic letter (a Windows-1251 byte above 0x7F)
      {"Ab1!cdef✓", false},          // a character Windows-1251 cannot hold
      {"Abcdefg1", false},           // no special character
      {"Abcdefg!", false},           // no digit
      {"ab1!cdef", false},           // no capital
      {"AB1!CDEF", false},           // no small letter
      {"Ab1\tcdef!", false},         // a control character
      {"A{b}1~c|d", true},           // punctuation above 'z' counts as special
  };
  for (const CompositionRow& r : rows)
    EXPECT_EQ(Lib_Accounts::PasswordWellComposed(CString(r.password)), r.passes) << r.password;
}

// The order the rows pin down is: passwords differ, built-in login, empty login, length,
// composition. The first row breaks three rules at once (no login, a 5-character password, another
// confirmation) and must report the difference alone. The built-in name is matched by exact case,
// so the same word with a small first letter is a valid login.
TEST(NewAccountCheck, ShowsOnlyTheFirstFailureInItsOrder) {
  struct Row {
    const char* login;
    const char* password;
    const char* confirmation;
    // Too short and too long share ACCOUNT_PASSWORD_LENGTH and differ just in the text: 7
    // characters give 1192, 17 give 1193, and 16 still pass.
    int code;
    // The message's string id; 0 goes with ACCOUNT_VALID and means there is nothing to show.
    UINT text;
  } rows[] = {
      {"", "short", "other", Lib_Accounts::ACCOUNT_PASSWORDS_DIFFER, 1189},
      {"Администратор", "Ab1!cdef", "Ab1!cdef", Lib_Accounts::ACCOUNT_LOGIN_BUILT_IN, 1190},
      {"администратор", "Ab1!cdef", "Ab1!cdef", Lib_Accounts::ACCOUNT_VALID, 0},
      {"", "Ab1!cdef", "Ab1!cdef", Lib_Accounts::ACCOUNT_LOGIN_EMPTY, 1191},
      {"ivan", "Ab1!cde", "Ab1!cde", Lib_Accounts::ACCOUNT_PASSWORD_LENGTH, 1192},
      {"ivan", "Ab1!cdefghijklmno", "Ab1!cdefghijklmno", Lib_Accounts::ACCOUNT_PASSWORD_LENGTH, 1193},
      {"ivan", "Abcdefgh1", "Abcdefgh1", Lib_Accounts::ACCOUNT_PASSWORD_COMPOSITION, 1194},
      {"иван петров", "Ab1!cdefghijklmn", "Ab1!cdefghijklmn", Lib_Accounts::ACCOUNT_VALID, 0},
  };
  for (const auto& r : rows) {
    const Lib_Accounts::CheckResult got =
        Lib_Accounts::CheckNewAccount(CString(r.login), CString(r.password), CString(r.confirmation));
    EXPECT_EQ(got.code, r.code) << r.login << " " << r.password;
    EXPECT_EQ(got.textId, r.text) << r.login << " " << r.password;
  }
}

// CheckNewPassword answers with the string id itself, 0 for an accepted password. Two empty fields
// agree with each other, so they pass the repetition check and end at the length message 1192;
// there is no separate answer for an empty password.
TEST(NewPasswordCheck, RepetitionThenLengthThenComposition) {
  struct Row {
    const char* password;
    const char* repeated;
    UINT text;
  } rows[] = {
      {"short", "other", 1189}, {"", "", 1192}, {"Ab1!cdef", "Ab1!cdef", 0}, {"Ab1!cdefghijklmn", "Ab1!cdefghijklmn", 0},
      {"Ab1!cdefghijklmno", "Ab1!cdefghijklmno", 1193}, {"abcdefgh", "abcdefgh", 1194},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Lib_Accounts::CheckNewPassword(CString(r.password), CString(r.repeated)), r.text) << r.password;
}

// The character check wins over length: "a~b" has 3 characters but gives 1216, not the "too short"
// 1214. The accepted range ends at 'z' (0x7A), so '{' (0x7B) is already refused, while '[', ']',
// '_' and '@' lie inside it. Blanks count as characters, which is why a name of eight blanks
// passes. An empty name has its own text, 1213.
TEST(AdministratorNameCheck, CharactersOutsideBlankToSmallZReplaceTheLengthBox) {
  struct Row {
    const char* name;
    UINT text;
  } rows[] = {
      {"", 1213},          {"Admin12", 1214},  {"Admin123", 0},           {"Admin123Admin123", 0},
      {"Admin123Admin1234", 1215},             {"a~b", 1216},             {"Админ123", 1216},
      {"Admin✓123", 1216}, {"Admin{12}", 1216}, {"        ", 0},          {"A-b_c@[1]", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(Lib_Accounts::CheckAdministratorName(CString(r.name)), r.text) << r.name;
}

// Marks a slot as used by setting the first login byte and nothing else, which is all the slot
// functions under test need. The slot numbers index the array unchecked, so they must lie in 0 ..
// USER_SLOTS - 1.
std::array<UserRecord, USER_SLOTS> Table(std::initializer_list<int> used) {
  std::array<UserRecord, USER_SLOTS> users{};
  for (int slot : used) users[static_cast<std::size_t>(slot)].login[0] = 'u';
  return users;
}

// NthUsedSlot turns a row number counted from 1 into a slot counted from 0, and NextUsedSlot looks
// strictly after the slot it is given. Both answer -1 when there is no such slot.
TEST(AccountSlots, RowsCountUsedSlotsInSlotOrder) {
  const auto gaps = Table({0, 3, 7});
  // With slots 0, 3 and 7 used, row 1 is slot 0, row 2 is slot 3 and row 3 is slot 7; row 0 does
  // not exist and row 4 is past the last account.
  const int nth[] = {-1, 0, 3, 7, -1};  // n = 0 .. 4
  for (int n = 0; n <= 4; ++n) EXPECT_EQ(Lib_Accounts::NthUsedSlot(gaps.data(), n), nth[n]) << n;
  EXPECT_EQ(Lib_Accounts::NthUsedSlot(gaps.data(), 21), -1);
  EXPECT_EQ(Lib_Accounts::NextUsedSlot(gaps.data(), 0), 3);
  EXPECT_EQ(Lib_Accounts::NextUsedSlot(gaps.data(), 3), 7);
  EXPECT_EQ(Lib_Accounts::NextUsedSlot(gaps.data(), 7), -1);
  // Slot 0 is used here, so a plain scan starting one past -1 would return 0. The expected -1
  // means that "no slot" as input stays "no slot" as output and a walk that has ended does not
  // start over.
  EXPECT_EQ(Lib_Accounts::NextUsedSlot(gaps.data(), -1), -1);
  EXPECT_EQ(Lib_Accounts::NextUsedSlot(gaps.data(), 20), -1);
  std::array<UserRecord, USER_SLOTS> all{};
  for (auto& u : all) u.login[0] = 'u';
  // The upper edge: row 20 of a full table is slot 19.
  EXPECT_EQ(Lib_Accounts::NthUsedSlot(all.data(), 20), 19);
}

// The first two rows are real dates, and each of the others has one field out of range: day 0,
// month 13, hour 24, minute 60, 60000 ms, year 100. Any of these replaces the whole text, whose
// two trailing blanks are part of the expected string.
TEST(AccountTexts, StampsAndRoles) {
  struct Row {
    // Seconds and milliseconds in one number, valid up to 59999. The text shows whole seconds, cut
    // and not rounded: 7005 gives 07 and 59999 gives 59.
    WORD ms;
    BYTE minute, hour, day, month, year;
    const char* text;
  } rows[] = {
      {7005, 4, 9, 3, 2, 24, "03.02.24 09:04:07"}, {59999, 59, 23, 31, 12, 99, "31.12.99 23:59:59"},
      {0, 0, 0, 0, 1, 24, "Не определено  "},      {0, 0, 0, 1, 13, 24, "Не определено  "},
      {0, 0, 24, 1, 1, 24, "Не определено  "},     {0, 60, 0, 1, 1, 24, "Не определено  "},
      {60000, 0, 0, 1, 1, 24, "Не определено  "},  {0, 0, 0, 1, 1, 100, "Не определено  "},
  };
  for (const auto& r : rows) {
    DeviceTime t{};
    t.milliseconds = r.ms;
    t.minute = r.minute;
    t.hour = r.hour;
    t.day = r.day;
    t.month = r.month;
    t.year = r.year;
    EXPECT_EQ(Lib_Accounts::StampText(t), CString(r.text)) << r.text;
  }
  // Indexed by the role number. 1 to 4 are the real roles; 0 and 5 lie outside them and read as
  // the lowest one, the reader.
  const char* roles[] = {"Читатель", "Читатель", "Пользователь", "Оператор", "Администратор", "Читатель"};
  // The int cast is for the failure message: a BYTE would be streamed as a character, not as a
  // number.
  for (BYTE role = 0; role <= 5; ++role) EXPECT_EQ(Lib_Accounts::RoleText(role), CString(roles[role])) << int(role);
}

// ---------------------------------------------------------------- the dialogs on the fake converter

constexpr int kRefresh = 2013, kCreate = 2014;
// These are bases, not controls: row n (1 to 20) has its control at base + n. The columns lie 20
// apart, so they touch without overlapping: the login column runs 2021 to 2040, and the role
// column starts at 2041.
constexpr int kRowButton = 1511, kLoginColumn = 2020, kRoleColumn = 2040, kAccountTimeColumn = 2060,
              kPasswordTimeColumn = 2080, kRoleTimeColumn = 2100;
// Control numbers hold within one dialog. The list's role-time text of row 3 is 2100 + 3 = 2103,
// the same number as kChangeAdminPassword here, so an id must be used with the driver of its own
// dialog.
constexpr int kChangeRights = 2105, kDelete = 2104, kChangeAdminPassword = 2103, kRenameAdmin = 2102,
              kUserLogin = 2106;
constexpr int kNewLogin = 2114, kNewPassword = 2115, kNewConfirmation = 2116;
constexpr int kReader = 2109, kUser = 2110, kOperator = 2111;
// 2114 is both the repeated password here and the login of the new-account dialog. Code that takes
// an id from a table row, as AccountInput does, therefore has to pick the dialog first.
constexpr int kCurrentPassword = 2112, kChangedPassword = 2113, kRepeatedPassword = 2114, kRenameName = 2107;

// What every failed account request adds under its message: the device's
// protocol has the link closed.
constexpr const char* kLinkClosed =
    "\n\nСоединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова.";
// Builds the box text expected when a request fails and the link is closed with it. Line ends at
// the tail of the message go first, because kLinkClosed brings its own two: the 0302 message ends
// in "\n" and would otherwise be followed by two blank lines instead of one.
CString ClosedAfter(const char* text) {
  CString head(text);
  head.TrimRight(L'\n');
  return head + CString(kLinkClosed);
}

// Makes an account whose three change times differ, so a list column that reads the wrong one
// shows up. A time is 7 bytes: milliseconds with the low byte first, then minute, hour, day,
// month, year.
FakeConv::UserSlot Slot(const std::string& login, std::uint8_t role) {
  FakeConv::UserSlot u;
  u.login = login;
  u.password = "Pass-word1";
  u.role = role;
  // 0x1B5D is 7005.
  u.userChanged = {0x5D, 0x1B, 4, 9, 3, 2, 24};  // 7005 ms: 03.02.24 09:04:07
  // Read in that byte order this is day 13 of month 24, which the list has to show as "not
  // defined".
  u.passwordChanged = {0, 0, 0, 0, 13, 24, 0};   // no such date
  // 0x2710 is 10000 ms, so the list shows 31.12.23 12:30:10.
  u.roleChanged = {0x10, 0x27, 30, 12, 31, 12, 23};
  return u;
}

// The fixture for tests that talk to the fake converter over a loopback connection. GoogleTest
// builds a new fixture object for each test, so accounts one test changes on the device do not
// reach the next.
class Accounts : public OpsTest::DeviceDialogTest {
 protected:
  void SetUp() override {
    DeviceDialogTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so this one has to
    // look for the failure itself before it goes on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_device.listening);
  }
  // Replaces the device's whole table. The administrator goes into slot 0 first, so callers name
  // just the other accounts; an entry for slot 0 would overwrite it. Slots not named stay empty
  // and make the gaps. This changes the device and not a list already on the screen, which two
  // tests below depend on.
  void UseTable(std::initializer_list<std::pair<int, FakeConv::UserSlot>> table) {
    std::array<FakeConv::UserSlot, FakeConv::kUserSlots> users{};
    users[0] = Slot("Admin", 4);
    users[0].password = "FlintFlint47?";
    for (const auto& [slot, user] : table) users[static_cast<std::size_t>(slot)] = user;
    m_device.state->SetUsers(users);
  }
  // Reads the logins from the device's own table in slot order, without the empty slots, so a test
  // can tell what the device holds from what a dialog shows.
  std::vector<std::string> DeviceLogins() const {
    std::vector<std::string> logins;
    for (const auto& u : m_device.state->Users())
      if (!u.login.empty()) logins.push_back(u.login);
    return logins;
  }
  // Every account dialog the list opens records its login and ends.
  void RecordOpenedAccounts(std::vector<CString>& opened) {
    // The script keeps a reference to the caller's vector, so the vector has to outlive every
    // dialog that may still open. Ending the dialog here lets the click that opened it return to
    // the list.
    m_scripts.Always(CSettingsUser::IDD, [&opened](Lib_Test::DialogDriver& d) {
      opened.push_back(d.GetText(kUserLogin));
      d.EndDialog(IDOK);
    });
  }
  // Collects the data of the logged session frames whose first byte is the given operation, in log
  // order. Frames with two data bytes or fewer are left out. A request sent again counts again,
  // which is what lets the tests assert "exactly once" and "not at all".
  std::vector<std::vector<BYTE>> SessionFrames(BYTE op) const {
    std::vector<std::vector<BYTE>> data;
    for (const auto& f : m_device.device.Log())
      if (f.frame.command == FakeConv::kCmdSession && f.frame.data.size() > 2 && f.frame.data[0] == op)
        data.push_back(f.frame.data);
    return data;
  }

  OpsTest::LoopbackDevice m_device;
};

// Slots 0, 3 and 7 must close up into rows 1, 2 and 3. The buttons of rows 2 and 3 then have to
// find their way back to slots 3 and 7; a button that took its row number for a slot would open an
// empty one.
TEST_F(Accounts, TheListShowsUsedSlotsWithGapsAndEachButtonOpensItsOwnAccount) {
  UseTable({{3, Slot("ivanov", 2)}, {7, Slot("petrov", 3)}});
  ASSERT_TRUE(Login());
  CSettingsUsers dlg;
  std::vector<CString> opened;
  RecordOpenedAccounts(opened);
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    Settle();
    const char* logins[] = {"Admin", "ivanov", "petrov"};
    const char* roles[] = {"Администратор", "Пользователь", "Оператор"};
    for (int n = 1; n <= 3; ++n) {
      EXPECT_TRUE(d.IsVisible(kLoginColumn + n)) << n;
      EXPECT_TRUE(d.IsEnabled(kRowButton + n)) << n;
      EXPECT_EQ(d.GetText(kLoginColumn + n), CString(logins[n - 1]));
      EXPECT_EQ(d.GetText(kRoleColumn + n), CString(roles[n - 1]));
      EXPECT_EQ(d.GetText(kAccountTimeColumn + n), CString("03.02.24 09:04:07"));
      EXPECT_EQ(d.GetText(kPasswordTimeColumn + n), CString("Не определено  "));
      EXPECT_EQ(d.GetText(kRoleTimeColumn + n), CString("31.12.23 12:30:10"));
    }
    // A row without an account hides its login text but keeps its button in place, disabled.
    for (int n = 4; n <= 20; ++n) {
      EXPECT_FALSE(d.IsVisible(kLoginColumn + n)) << n;
      EXPECT_TRUE(d.IsVisible(kRowButton + n)) << n;
      EXPECT_FALSE(d.IsEnabled(kRowButton + n)) << n;
    }
    ASSERT_TRUE(d.Click(kRowButton + 2));
    Settle();
    ASSERT_TRUE(d.Click(kRowButton + 3));
    Settle();
  });
  EXPECT_EQ(opened, (std::vector<CString>{CString("ivanov"), CString("petrov")}));
  EXPECT_EQ(BoxTexts(), std::vector<CString>{});
}

// The full table is the upper edge of the row arithmetic: row 20 belongs to slot 19, whose login
// is "user19", and its button must open that account.
TEST_F(Accounts, WithEverySlotUsedEveryRowAndTheLastButtonWork) {
  std::array<FakeConv::UserSlot, FakeConv::kUserSlots> users{};
  for (std::size_t i = 0; i < users.size(); ++i) users[i] = Slot(i == 0 ? "Admin" : "user" + std::to_string(i), 1);
  users[0].role = 4;
  users[0].password = "FlintFlint47?";
  m_device.state->SetUsers(users);
  ASSERT_TRUE(Login());
  CSettingsUsers dlg;
  CString opened;
  m_scripts.On(CSettingsUser::IDD, [&](Lib_Test::DialogDriver& d) {
    opened = d.GetText(kUserLogin);
    d.EndDialog(IDOK);
  });
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    Settle();
    for (int n = 1; n <= 20; ++n) EXPECT_TRUE(d.IsVisible(kLoginColumn + n)) << n;
    EXPECT_EQ(d.GetText(kLoginColumn + 20), CString("user19"));
    ASSERT_TRUE(d.Click(kRowButton + 20));
    Settle();
  });
  EXPECT_EQ(opened, CString("user19"));
}

// This test keeps the device's own table of five accounts, so the new one appears in row 6. The
// scripts for the two inner dialogs are set before the list runs, because each dialog is opened by
// a click made while the list is up.
TEST_F(Accounts, AnAccountIsCreatedThenDeletedAndTheListFollowsTheDevice) {
  ASSERT_TRUE(Login());
  CSettingsUsers dlg;
  m_scripts.On(CSettingsNew::IDD, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetCheck(kReader), 1);
    ASSERT_TRUE(d.SetText(kNewLogin, CString("sidorov")));
    ASSERT_TRUE(d.SetText(kNewPassword, CString("Sid0rov!")));
    ASSERT_TRUE(d.SetText(kNewConfirmation, CString("Sid0rov!")));
    ASSERT_TRUE(d.Click(kOperator));
    ASSERT_TRUE(d.Click(IDOK));
    EXPECT_FALSE(d.IsEnabled(kNewLogin));  // until the answer
    Settle();
  });
  m_scripts.On(CSettingsUser::IDD, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetText(kUserLogin), CString("sidorov"));
    EXPECT_TRUE(d.IsEnabled(kDelete));
    // The answer is queued before the click, since the question comes up while the click is being
    // handled.
    m_boxes.QueueAnswer(IDYES);
    ASSERT_TRUE(d.Click(kDelete));
    Settle();
    d.EndDialog(IDOK);
  });
  m_boxes.SetHandler(nullptr);
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    Settle();
    ASSERT_TRUE(d.Click(kCreate));
    Settle();
    ASSERT_EQ(d.GetText(kLoginColumn + 6), CString("sidorov"));
    EXPECT_EQ(d.GetText(kRoleColumn + 6), CString("Оператор"));
    ASSERT_TRUE(d.Click(kRowButton + 6));
    Settle();
    // The list has read the device again after the inner dialog ended; with sidorov gone, row 6 is
    // empty once more.
    EXPECT_FALSE(d.IsVisible(kLoginColumn + 6));
  });
  EXPECT_EQ(BoxTexts(), (std::vector<CString>{CString("Пользователь успешно добавлен!"),
                                              CString("Вы действительно хотите удалить пользователя sidorov?"),
                                              CString("Пользователь успешно удалён")}));
  // Record 1 is the question, between the two success messages.
  EXPECT_EQ(m_boxes.Records().at(1).icon, UINT(MB_ICONQUESTION));
  EXPECT_EQ(DeviceLogins(), (std::vector<std::string>{"Admin", "operator", "user", "reader", "device"}));
  // The new account's record: login, password, role 3.
  const auto created = SessionFrames(0x08);
  ASSERT_EQ(created.size(), 1u);
  // The record is 36 bytes: the operation 0x08, 0x01, 16 bytes of login from offset 2, 16 of
  // password from offset 18, the role at 34 and a zero at 35. Starting from zeros also checks that
  // short texts are padded with zeros up to their 16 bytes.
  std::vector<BYTE> expected(36, 0);
  expected[0] = 0x08;
  expected[1] = 0x01;
  std::memcpy(expected.data() + 2, "sidorov", 7);
  std::memcpy(expected.data() + 18, "Sid0rov!", 8);
  expected[34] = 3;
  EXPECT_EQ(created[0], expected);
}

TEST_F(Accounts, DecliningTheDeletionSendsNothing) {
  ASSERT_TRUE(Login());
  // The settings dialog runs here without the list before it, so the test writes the account into
  // m_doc's table itself.
  std::memcpy(m_doc->m_users[2].login, "user", 4);
  CSettingsUser dlg;
  dlg.m_slot = 2;
  m_boxes.SetHandler(nullptr);
  m_boxes.QueueAnswer(IDNO);
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kDelete));
    // With the deletion declined no answer is on its way, so the button must be ready for use
    // again at once.
    EXPECT_TRUE(d.IsEnabled(kDelete));
  });
  EXPECT_EQ(SessionFrames(0x07).size(), 0u);
  EXPECT_EQ(m_boxes.Count(), 1u);
}

// "Удалить пользователя" pressed twice in a row, as a user who double-taps
// or is not sure the first press took: the first press asks, and the second
// lands in the question before it can be read. The question opens on "Нет",
// so the second press deletes nothing; "Да", chosen on purpose (Tab, then
// the key), deletes once.
struct DoublePressRow {
  const char* name;
  Lib_Test::DialogDriver::Key first;   // on "Удалить пользователя"
  Lib_Test::DialogDriver::Key second;  // where the focus of the question is
};
// GoogleTest finds PrintTo by argument-dependent lookup and prints the parameter with it; without
// it a failing case would show the struct as raw bytes.
void PrintTo(const DoublePressRow& r, std::ostream* os) { *os << r.name; }

class DeleteQuestion : public Accounts, public testing::WithParamInterface<DoublePressRow> {};

// The test presses twice in two rounds. In the first the second key falls on the question as it
// opens; in the second, onPurpose makes the handler press Tab before it. The key and the expected
// question are the same both times, so the difference comes from the focus alone.
TEST_P(DeleteQuestion, ASecondPressDeletesNothingAndADeliberateYesDeletesOnce) {
  using Key = Lib_Test::DialogDriver::Key;
  const DoublePressRow& row = GetParam();
  UseTable({{3, Slot("ivanov", 2)}});
  ASSERT_TRUE(Login());
  std::memcpy(m_doc->m_users[3].login, "ivanov", 6);
  CSettingsUser dlg;
  dlg.m_slot = 3;
  bool onPurpose = false;
  std::vector<CString> clicked;  // in each question, by the key pressed there
  // The handler stands in for the user: it presses a real key in the open question, notes the
  // caption of the button that key reached and turns it into the box's result. So the result
  // follows the button that has the focus and is not fixed by the test.
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& box) {
    if (box.buttons != MB_YESNO) return IDOK;  // the answer
    if (onPurpose) Lib_Test::PressKeyInTopModal(Key::Tab);
    clicked.push_back(Lib_Test::PressKeyInTopModal(row.second));
    return clicked.back() == CString("Да") ? IDYES : IDNO;
  });
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    d.Dialog().GetDlgItem(kDelete)->SetFocus();
    d.Press(row.first);
    Settle();
    // Comparing the whole vector also proves that one press asked one question. The focus check
    // below matters for the second round, whose key must land on the delete button again.
    ASSERT_EQ(clicked, std::vector<CString>{CString("Нет")}) << "the second press answered the question";
    EXPECT_EQ(SessionFrames(0x07).size(), 0u);
    EXPECT_EQ(d.FocusId(), kDelete);
    onPurpose = true;
    d.Press(row.first);
    Settle();
    EXPECT_EQ(clicked.back(), CString("Да"));
  });
  // Two questions were asked, but one deletion was sent: the refused one left no frame.
  EXPECT_EQ(SessionFrames(0x07).size(), 1u);
  EXPECT_EQ(DeviceLogins(), (std::vector<std::string>{"Admin"}));
  EXPECT_EQ(BoxTexts(), (std::vector<CString>{CString("Вы действительно хотите удалить пользователя ivanov?"),
                                              CString("Вы действительно хотите удалить пользователя ivanov?"),
                                              CString("Пользователь успешно удалён")}));
}

// The generator puts each row's name into the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeleteQuestion,
    testing::Values(DoublePressRow{"space_space", Lib_Test::DialogDriver::Key::Space, Lib_Test::DialogDriver::Key::Space},
                    DoublePressRow{"enter_enter", Lib_Test::DialogDriver::Key::Enter, Lib_Test::DialogDriver::Key::Enter},
                    DoublePressRow{"space_enter", Lib_Test::DialogDriver::Key::Space, Lib_Test::DialogDriver::Key::Enter}),
    [](const testing::TestParamInfo<DoublePressRow>& info) { return std::string(info.param.name); });

TEST_F(Accounts, TheAdministratorKeepsItsRoleAndCannotBeDeleted) {
  auto link = UseStubLink(true);
  std::memcpy(m_doc->m_users[0].login, "Admin", 5);
  CSettingsUser dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    // Run twice on purpose. The second time comes after a successful delete answer, when the
    // dialog makes its buttons usable again; for the administrator the role and delete buttons
    // must stay disabled through that too.
    auto expect = [&] {
      EXPECT_FALSE(d.IsEnabled(kChangeRights));
      EXPECT_FALSE(d.IsEnabled(kDelete));
      EXPECT_TRUE(d.IsEnabled(kChangeAdminPassword));
      EXPECT_TRUE(d.IsEnabled(kRenameAdmin));
    };
    expect();
    Answer(dlg, ANS_USER_DELETE, 1);
    expect();
  });
}

TEST_F(Accounts, TheRoleDialogStartsFromTheTableAndSendsTheLoginBytesAsStored) {
  ASSERT_TRUE(Login());
  // A login with bytes after its end mark: they go as they are.
  const BYTE login[16] = {'u', 's', 'e', 'r', 0, 'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 7};
  // All 16 bytes are copied, including those after the zero. The dialog shows "user", the text up
  // to the zero, while the request must carry the full field unchanged.
  std::memcpy(m_doc->m_users[2].login, login, 16);
  m_doc->m_users[2].role = ROLE_USER;
  CSettingsChRights dlg;
  dlg.m_slot = 2;
  const INT_PTR ended = Run(dlg, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetText(kUserLogin), CString("user"));
    EXPECT_EQ(d.GetCheck(kUser), 1);
    ASSERT_TRUE(d.Click(kOperator));
    ASSERT_TRUE(d.Click(IDOK));
    Settle();
  });
  EXPECT_EQ(ended, IDOK);
  const auto sent = SessionFrames(0x0A);
  ASSERT_EQ(sent.size(), 1u);
  // 20 bytes: the operation 0x0A, 0x01, the 16 login bytes, the new role 3 for operator and a
  // zero.
  std::vector<BYTE> expected = {0x0A, 0x01};
  expected.insert(expected.end(), login, login + 16);
  expected.insert(expected.end(), {3, 0});
  EXPECT_EQ(sent[0], expected);
  // The device reads the login up to its end mark.
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString("Уровень доступа успешно изменён.")});
  EXPECT_EQ(m_device.state->Users()[2].role, ROLE_OPERATOR);
}

// The dialog offers reader, user and operator. The administrator's role matches none of them, so
// no button is checked, and OK with nothing chosen sends role 0, not the role the account had.
TEST_F(Accounts, ARoleOutsideTheThreeChoosesNoneAndSendsZero) {
  ASSERT_TRUE(Login());
  std::memcpy(m_doc->m_users[0].login, "Admin", 5);
  m_doc->m_users[0].role = ROLE_ADMINISTRATOR;
  CSettingsChRights dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    for (int id : {kReader, kUser, kOperator}) EXPECT_EQ(d.GetCheck(id), 0) << id;
    ASSERT_TRUE(d.Click(IDOK));
    Settle();
  });
  const auto sent = SessionFrames(0x0A);
  ASSERT_EQ(sent.size(), 1u);
  // Offset 18 is the role: two leading bytes and 16 of login come before it.
  EXPECT_EQ(sent[0].at(18), 0);
}

TEST_F(Accounts, TheAdministratorIsRenamedAndLogsInUnderTheNewName) {
  ASSERT_TRUE(Login());
  CSettingsRename dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    // Twelve characters, the hyphen among them, so the name passes both the length and the
    // character rules and reaches the device.
    ASSERT_TRUE(d.SetText(kRenameName, CString("Chief-Admin1")));
    ASSERT_TRUE(d.Click(IDOK));
    Settle();
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString("Пользователь успешно переименован!")});
  EXPECT_EQ(m_device.state->Users()[0].login, "Chief-Admin1");
}

// The two cases depend on their order: the first changes the password on the device, so the same
// current password is wrong in the second. Each case needs a new dialog, because the dialog ends
// with IDOK after either answer, the refusal included.
TEST_F(Accounts, TheLoggedInUserChangesItsPasswordOrIsRefused) {
  ASSERT_TRUE(Login("operator", "Operator-3"));
  struct Case {
    const char* current;
    CString box;
  } cases[] = {{"Operator-3", CString("Пароль успешно изменён!")},
               // The old one no longer holds: the device refuses, and the link is closed.
               {"Operator-3", ClosedAfter("Произошла ошибка! Пароль не изменён!")}};
  for (const Case& c : cases) {
    m_boxes.Clear();
    CSettingsChPass dlg;
    const INT_PTR ended = Run(dlg, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.SetText(kCurrentPassword, CString(c.current)));
      ASSERT_TRUE(d.SetText(kChangedPassword, CString("Operator-4!")));
      ASSERT_TRUE(d.SetText(kRepeatedPassword, CString("Operator-4!")));
      ASSERT_TRUE(d.Click(IDOK));
      Settle();
    });
    EXPECT_EQ(ended, IDOK) << c.current;
    EXPECT_EQ(BoxTexts(), std::vector<CString>{c.box});
  }
  // Slot 1 is the operator's in the device's own table.
  EXPECT_EQ(m_device.state->Users()[1].password, "Operator-4!");
  EXPECT_FALSE(m_doc->m_context.connection->IsConnected());
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(208));
}

// A list read that fails part-way leaves the table behind the rows as it
// was: each row's button still opens the account that row shows.
TEST_F(Accounts, AListReadThatFailsPartWayLeavesTheRowsAndTheirAccountsTogether) {
  UseTable({{3, Slot("ivanov", 2)}, {7, Slot("petrov", 3)}});
  ASSERT_TRUE(Login());
  CSettingsUsers dlg;
  std::vector<CString> opened;
  RecordOpenedAccounts(opened);
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    Settle();
    ASSERT_EQ(d.GetText(kLoginColumn + 2), CString("ivanov"));
    // The device's table changes; its third page then comes back naming another page.
    UseTable({{7, Slot("petrov", 3)}, {12, Slot("sidorov", 1)}});
    FakeConv::Fault wrongPage = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
    // Pages 1 and 2 arrive intact and the third claims to be page 9. The read therefore fails
    // after part of the new table has already come in, the moment at which a half-updated table
    // could slip behind the old rows.
    wrongPage.edit = [](FakeConv::Reply& r) {
      if (r.data.size() > 3 && r.data[2] == 3) r.data[2] = 9;
    };
    // The fault is added after the first read, which had to succeed to fill the rows.
    m_device.device.AddFault(FakeConv::RequestMatch::SessionOp(0x0601), wrongPage);
    ASSERT_TRUE(d.Click(kRefresh));
    Settle();
    // The device's accounts now sit in slots 0, 7 and 12, so a table taken over would put petrov
    // in row 2 and sidorov in row 3. Rows 2 and 3 must keep showing and opening ivanov and petrov.
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(d.IsVisible(kLoginColumn + n)) << n;
    EXPECT_EQ(d.GetText(kLoginColumn + 2), CString("ivanov"));
    ASSERT_TRUE(d.Click(kRowButton + 2));
    ASSERT_TRUE(d.Click(kRowButton + 3));
  });
  EXPECT_EQ(opened, (std::vector<CString>{CString("ivanov"), CString("petrov")}));
  EXPECT_EQ(BoxTexts(), std::vector<CString>{ClosedAfter("Ошибка")});
}

// The device answers the list read, but its replies keep failing their
// checks: after its tries the box says the reply was damaged ("Ошибка
// фрейма", not "Таймаут") and that the link is closed, the message pane says
// the same, and the panes show the link down.
TEST_F(Accounts, AListWhoseRepliesComeDamagedSaysSoAndThatTheLinkIsClosed) {
  UseTable({{3, Slot("ivanov", 2)}});
  ASSERT_TRUE(Login());
  // A known text in the pane, so that its replacement by string 143 at the end is seen to come
  // from the closed link.
  m_app->SetPaneText(CString("device"), PANE_DEVICE);
  m_device.device.AddFault(FakeConv::RequestMatch::SessionOp(0x0501),
                           FakeConv::Fault::Of(FakeConv::FaultKind::BadCrc, -1));
  CSettingsUsers dlg;
  // Opening the dialog is enough, since it asks for the list by itself.
  Run(dlg, [&](Lib_Test::DialogDriver&) { Settle(); });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{ClosedAfter("Ошибка фрейма")});
  ASSERT_FALSE(m_paneAtBox.empty());
  // The pane holds the bare message; the sentence about the closed link is added to the box alone.
  EXPECT_EQ(m_paneAtBox.back(), CString("Ошибка фрейма"));
  EXPECT_EQ(Pane(PANE_DEVICE), Str(143));
  EXPECT_FALSE(m_doc->m_context.connection->IsConnected());
}

// An account is deleted; then a later request closes the link (a password
// change the device refuses), or the list read after the change fails. The
// list no longer shows the deleted account: it shows none until the device's
// list is read again, and the message pane says when no link can read it.
TEST_F(Accounts, AListThatCannotBeReadAgainAfterAChangeShowsNoAccountThatIsGone) {
  enum class After { LinkClosed, ReadFails };
  for (After after : {After::LinkClosed, After::ReadFails}) {
    SCOPED_TRACE(after == After::LinkClosed ? "a later request closed the link" : "the read after the change failed");
    UseTable({{3, Slot("ivanov", 2)}});
    // The first pass ends with the link closed, so the second has to log in again. On the first
    // pass there may be no connection object yet, hence the test for null before IsConnected.
    if (!m_doc->m_context.connection || !m_doc->m_context.connection->IsConnected()) {
      ASSERT_TRUE(Login());
    }
    // The dialogs are new on each pass but the device is not: faults and boxes of the pass before
    // would otherwise carry over.
    m_device.device.ClearFaults();
    m_boxes.Clear();
    CSettingsUsers dlg;
    m_scripts.On(CSettingsUser::IDD, [&](Lib_Test::DialogDriver& d) {
      ASSERT_EQ(d.GetText(kUserLogin), CString("ivanov"));
      m_boxes.QueueAnswer(IDYES);
      ASSERT_TRUE(d.Click(kDelete));
      Settle();
      if (after == After::LinkClosed) {
        // The inner script is set just before the click that opens the password dialog. A wrong
        // current password makes the device refuse, and the refusal closes the link after the
        // deletion has already succeeded.
        m_scripts.On(CSettingsChPass::IDD, [&](Lib_Test::DialogDriver& p) {
          ASSERT_TRUE(p.SetText(kCurrentPassword, CString("not-the-password1")));
          ASSERT_TRUE(p.SetText(kChangedPassword, CString("Flint-Flint48?")));
          ASSERT_TRUE(p.SetText(kRepeatedPassword, CString("Flint-Flint48?")));
          ASSERT_TRUE(p.Click(IDOK));
          Settle();
        });
        ASSERT_TRUE(d.Click(kChangeAdminPassword));
        ASSERT_FALSE(m_doc->m_context.connection->IsConnected());
      } else {
        // The device's list pages go wrong from now on.
        FakeConv::Fault wrongPage = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
        // Unlike the test above, every page is altered here, so the read fails on the first one.
        // The fault is added after the deletion has been answered, which leaves the first list
        // read and the deletion itself untouched.
        wrongPage.edit = [](FakeConv::Reply& r) {
          if (r.data.size() > 3) r.data[2] = 9;
        };
        m_device.device.AddFault(FakeConv::RequestMatch::SessionOp(0x0601), wrongPage);
      }
      d.EndDialog(IDOK);
    });
    m_boxes.SetHandler(nullptr);
    Run(dlg, [&](Lib_Test::DialogDriver& d) {
      Settle();
      ASSERT_EQ(d.GetText(kLoginColumn + 2), CString("ivanov"));
      ASSERT_TRUE(d.Click(kRowButton + 2));
      Settle();
      // Even the administrator, who still exists on the device, is not shown. The table read
      // earlier is known to be out of date, so no row may come from it, and the texts are emptied
      // as well as hidden.
      for (int n = 1; n <= 20; ++n) {
        EXPECT_FALSE(d.IsVisible(kLoginColumn + n)) << n;
        EXPECT_TRUE(d.GetText(kLoginColumn + n).IsEmpty()) << n;
        EXPECT_FALSE(d.IsEnabled(kRowButton + n)) << n;
      }
      if (after == After::LinkClosed) {
        EXPECT_EQ(Pane(PANE_MESSAGE), CString("Нет соединения с устройством. Подключитесь и войдите снова."));
      }
    });
    // In both cases the device did delete the account; what failed came afterwards.
    EXPECT_EQ(DeviceLogins(), (std::vector<std::string>{"Admin"}));
  }
}

// Creating a login the device already has: the device's protocol closes the
// link. One box says both, the panes show the link down, and the list the
// dialog reads again afterwards is not asked for on a closed link.
TEST_F(Accounts, CreatingALoginThatExistsSaysAtOnceThatTheLinkIsClosed) {
  ASSERT_TRUE(Login());
  m_app->SetPaneText(CString("Admin"), PANE_USER);
  CSettingsUsers dlg;
  m_scripts.On(CSettingsNew::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.SetText(kNewLogin, CString("user")));
    ASSERT_TRUE(d.SetText(kNewPassword, CString("Sid0rov!")));
    ASSERT_TRUE(d.SetText(kNewConfirmation, CString("Sid0rov!")));
    ASSERT_TRUE(d.Click(IDOK));
    Settle();
  });
  std::size_t listReads = 0;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    Settle();
    // Counted after the opening read. The same count at the end proves that no list request
    // followed the failed creation.
    listReads = SessionFrames(0x05).size();
    ASSERT_TRUE(d.Click(kCreate));
    Settle();
    // The refused creation changed no account, so the rows read before are still right and stay,
    // unlike after a deletion.
    EXPECT_TRUE(d.IsVisible(kLoginColumn + 1));
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{ClosedAfter(
                            "Ошибка добавления пользователя. Пользователь с указанным логином УЖЕ СУЩЕСТВУЕТ!")});
  EXPECT_EQ(SessionFrames(0x05).size(), listReads);
  EXPECT_FALSE(m_doc->m_context.connection->IsConnected());
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(208));
  EXPECT_EQ(Pane(PANE_USER), Str(143));
  // The next action on the closed link says what to do, and why the link
  // closed, in words.
  m_boxes.Clear();
  // A new list dialog on the closed link must not try to read; its box says what to do and repeats
  // the message that went with the closing.
  CSettingsUsers again;
  Run(again, [&](Lib_Test::DialogDriver&) {});
  EXPECT_EQ(BoxTexts(),
            std::vector<CString>{CString("Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и "
                                         "войдите снова.\n\nСоединение было закрыто во время предыдущего обмена с "
                                         "устройством. Причина:\nОшибка добавления пользователя. Пользователь с "
                                         "указанным логином УЖЕ СУЩЕСТВУЕТ!")});
}

// The role of a new account chosen with the keys: Tab from the confirmation
// lands on the checked role ("Читатель" on opening), the arrows move round
// the three roles choosing each, and Enter creates the account with the
// role the keys left checked.
struct RoleKeysRow {
  const char* name;
  std::vector<Lib_Test::DialogDriver::Key> keys;
  // The id of the role button that must hold both the check and the focus once the keys are
  // pressed.
  int checked;
  BYTE role;
};
void PrintTo(const RoleKeysRow& r, std::ostream* os) { *os << r.name; }

class RoleKeys : public Accounts, public testing::WithParamInterface<RoleKeysRow> {};

TEST_P(RoleKeys, TheArrowsChooseTheRoleTheAccountIsCreatedWith) {
  const RoleKeysRow& row = GetParam();
  ASSERT_TRUE(Login());
  CSettingsNew dlg;
  Run(dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.SetText(kNewLogin, CString("sidorov")));
    ASSERT_TRUE(d.SetText(kNewPassword, CString("Sid0rov!")));
    // The confirmation is filled last because the Tab that follows has to start from it.
    ASSERT_TRUE(d.SetText(kNewConfirmation, CString("Sid0rov!")));
    d.Press(Lib_Test::DialogDriver::Key::Tab);
    EXPECT_EQ(d.FocusId(), kReader);
    for (auto k : row.keys) d.Press(k);
    EXPECT_EQ(d.FocusId(), row.checked);
    // Looks at all three buttons, so a second one left checked would fail the test as well.
    for (int id : {kReader, kUser, kOperator}) EXPECT_EQ(d.GetCheck(id), id == row.checked ? 1 : 0) << id;
    d.PressEnter();
    Settle();
  });
  const auto created = SessionFrames(0x08);
  ASSERT_EQ(created.size(), 1u);
  // Offset 34 is the role in the creation record, after two leading bytes and two fields of 16.
  EXPECT_EQ(created[0][34], row.role);
  // A local copy, so that begin, end and the iterator found belong to the same container.
  const auto users = m_device.state->Users();
  const auto made = std::find_if(users.begin(), users.end(), [](const auto& u) { return u.login == "sidorov"; });
  ASSERT_NE(made, users.end());
  EXPECT_EQ(made->role, row.role);
}

using RoleKey = Lib_Test::DialogDriver::Key;
// The rows cover both ways round the end: three Downs lead from reader through user and operator
// back to reader, and one Up leads from reader to operator. The row without keys checks that the
// role preselected on opening is the one sent.
INSTANTIATE_TEST_SUITE_P(
    Keys, RoleKeys,
    testing::Values(RoleKeysRow{"reader_as_it_opens", {}, kReader, ROLE_READER},
                    RoleKeysRow{"down_user", {RoleKey::Down}, kUser, ROLE_USER},
                    RoleKeysRow{"down_down_operator", {RoleKey::Down, RoleKey::Down}, kOperator, ROLE_OPERATOR},
                    RoleKeysRow{"down_thrice_round_to_reader", {RoleKey::Down, RoleKey::Down, RoleKey::Down},
                                kReader, ROLE_READER},
                    RoleKeysRow{"up_round_to_operator", {RoleKey::Up}, kOperator, ROLE_OPERATOR},
                    RoleKeysRow{"operator_then_up_user", {RoleKey::Up, RoleKey::Up}, kUser, ROLE_USER}),
    [](const testing::TestParamInfo<RoleKeysRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- refusals before sending

constexpr const char* kComposition =
    "Пароль обязательно должен содержать большие и малые латинские буквы, цифры и специальные символы (те, что над "
    "цифрами). Например, T%fennel5. Использование русских букв в пароле недопустимо!";

struct InputRow {
  const char* name;
  UINT dialog;
  // A rename row sets the first text and leaves the others null. The test walks the edits of the
  // chosen dialog and not this array, so the null ones are never turned into strings.
  const char* texts[3];  // the dialog's three edits (one for the rename)
  const char* box;
  int emptied;           // the edit emptied (0: none); the new account empties its confirmation too
  int focused;           // 0: not checked
};
void PrintTo(const InputRow& r, std::ostream* os) { *os << r.name; }

class AccountInput : public OpsTest::DeviceDialogTest, public testing::WithParamInterface<InputRow> {};

// The stub link counts exchanges, which is how the test proves that a refused input never reached
// the device. One body serves three dialogs: the row's template id selects the dialog and the
// edits that its texts go into, and any id but the password and rename ones means the new account.
TEST_P(AccountInput, EachRefusalIsOneBoxTheDialogStaysOpenAndNothingIsSent) {
  const InputRow& row = GetParam();
  auto link = UseStubLink(true);
  CSettingsNew created;
  CSettingsChPass password;
  CSettingsRename renamed;
  CDialog* dlg = &created;
  std::vector<int> edits = {kNewLogin, kNewPassword, kNewConfirmation};
  if (row.dialog == CSettingsChPass::IDD) {
    dlg = &password;
    edits = {kCurrentPassword, kChangedPassword, kRepeatedPassword};
  } else if (row.dialog == CSettingsRename::IDD) {
    dlg = &renamed;
    edits = {kRenameName};
  }
  Run(*dlg, [&](Lib_Test::DialogDriver& d) {
    for (std::size_t i = 0; i < edits.size(); ++i) ASSERT_TRUE(d.SetText(edits[i], CString(row.texts[i])));
    ASSERT_TRUE(d.Click(IDOK));
    EXPECT_TRUE(dlg->IsWindowVisible());
    for (std::size_t i = 0; i < edits.size(); ++i) {
      // A refused new password takes its confirmation with it: for "new_seven_characters" 2115 and
      // 2116 are emptied while the login keeps "ivan". The other edits must hold exactly what was
      // typed.
      const bool emptied = edits[i] == row.emptied || (row.emptied == kNewPassword && edits[i] == kNewConfirmation);
      EXPECT_EQ(d.GetText(edits[i]), emptied ? CString() : CString(row.texts[i])) << edits[i];
    }
    if (row.focused) {
      EXPECT_EQ(d.FocusId(), row.focused);
    }
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString(row.box)});
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  EXPECT_EQ(link->exchanges, 0);
}

// Several rows break two rules to fix which one speaks: differing passwords win over an empty
// login and over a short password, and a tilde wins over a short name. The texts with a check
// mark, which Windows-1251 has no byte for, keep their edits filled and just move the focus.
INSTANTIATE_TEST_SUITE_P(
    Rows, AccountInput,
    testing::Values(
        InputRow{"new_differ_with_empty_login", CSettingsNew::IDD, {"", "Ab1!cdef", "Ab1!cdeg"},
                 "Пароль и подтверждение не совпадают!", kNewPassword, kNewPassword},
        InputRow{"new_built_in_name", CSettingsNew::IDD, {"Администратор", "Ab1!cdef", "Ab1!cdef"},
                 "Учётная запись \"Администратор\" является встроенной и может быть только в одном экземпляре!",
                 kNewLogin, kNewLogin},
        InputRow{"new_seven_characters", CSettingsNew::IDD, {"ivan", "Ab1!cde", "Ab1!cde"},
                 "Длина пароля не должна быть менее 8 символов!", kNewPassword, kNewPassword},
        InputRow{"new_cyrillic_in_password", CSettingsNew::IDD, {"ivan", "Ab1!cdeж", "Ab1!cdeж"}, kComposition,
                 kNewPassword, kNewPassword},
        InputRow{"new_login_windows_1251_cannot_hold", CSettingsNew::IDD, {"ivan✓", "Ab1!cdef", "Ab1!cdef"},
                 "Имя пользователя содержит недопустимые символы!", 0, kNewLogin},
        InputRow{"password_differ_and_short", CSettingsChPass::IDD, {"old", "short", "other"},
                 "Пароль и подтверждение не совпадают!", 0, kChangedPassword},
        InputRow{"password_no_special", CSettingsChPass::IDD, {"old", "Abcdefg1", "Abcdefg1"},
                 kComposition, 0, 0},
        InputRow{"password_current_windows_1251_cannot_hold", CSettingsChPass::IDD, {"old✓", "Ab1!cdef", "Ab1!cdef"},
                 "Пароль содержит недопустимые символы!", 0, kCurrentPassword},
        InputRow{"rename_tilde_in_short_name", CSettingsRename::IDD, {"a~b"},
                 "В имени пользователя разрешается использовать только латинские символы и цифры!", 0, kRenameName},
        InputRow{"rename_seven_characters", CSettingsRename::IDD, {"Admin12"},
                 "Длина имени пользователя должна быть не менее 8 символов!", 0, kRenameName}),
    [](const testing::TestParamInfo<InputRow>& info) { return std::string(info.param.name); });

// The fields of the account dialogs take at most 16 characters, as the
// device's accounts do: typing stops there, and a longer text pasted is cut
// to them.
class AccountFields : public OpsTest::DeviceDialogTest {};

TEST_F(AccountFields, TakeAtMostSixteenCharactersTypedOrPasted) {
  UseStubLink(true);
  CSettingsNew created;
  CSettingsChPass password;
  CSettingsRename renamed;
  const std::pair<CDialog*, std::vector<int>> dialogs[] = {
      {&created, {kNewLogin, kNewPassword, kNewConfirmation}},
      {&password, {kCurrentPassword, kChangedPassword, kRepeatedPassword}},
      {&renamed, {kRenameName}}};
  for (const auto& dialog : dialogs) {
    Run(*dialog.first, [&](Lib_Test::DialogDriver& d) {
      for (int id : dialog.second) {
        // 21 characters go in and the first 16 stay, up to 'n'.
        ASSERT_TRUE(d.SetText(id, CString("Ab1!cdefghijklmnopqrs")));
        EXPECT_EQ(d.GetText(id), CString("Ab1!cdefghijklmn")) << "typed into " << id << " of " << d.TemplateId();
        // Emptied first, because an edit already at its limit would have no room for the pasted
        // text.
        ASSERT_TRUE(d.SetText(id, CString()));
        ASSERT_TRUE(d.Paste(id, CString("Engineer-of-the-substation")));
        EXPECT_EQ(d.GetText(id), CString("Engineer-of-the-")) << "pasted into " << id << " of " << d.TemplateId();
      }
    });
  }
}

// ---------------------------------------------------------------- answers

struct AnswerRow {
  const char* name;
  UINT dialog;
  BYTE result;
  // In the order shown. A row with linkClosed set needs at least one, since the addition goes onto
  // the last.
  std::vector<const char*> boxes;
  UINT icon;        // of the last box
  bool toPane;      // the last box's text in the message pane while it shows
  bool blanksPanes;
  bool linkClosed;  // the last box adds that the link was closed
};
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class AccountAnswers : public OpsTest::DeviceDialogTest, public testing::WithParamInterface<AnswerRow> {};

// Hands a result code straight to the dialog, with no device behind it, and checks what the user
// gets to see: the boxes, the icon, the message pane at that moment, the device pane, and whether
// the dialog ends.
TEST_P(AccountAnswers, EachResultShowsItsMessages) {
  const AnswerRow& row = GetParam();
  UseStubLink(true);
  std::unique_ptr<CDialog> dlg;
  int code = 0;
  // Pairs each dialog with the answer code it handles; a template id not named here runs the
  // account list.
  switch (row.dialog) {
    case CSettingsNew::IDD: dlg = std::make_unique<CSettingsNew>(); code = ANS_USER_NEW; break;
    case CSettingsChPass::IDD: dlg = std::make_unique<CSettingsChPass>(); code = ANS_PASSWORD_CHANGE; break;
    case CSettingsChRights::IDD: dlg = std::make_unique<CSettingsChRights>(); code = ANS_USER_RIGHTS; break;
    case CSettingsRename::IDD: dlg = std::make_unique<CSettingsRename>(); code = ANS_USER_RENAME; break;
    case CSettingsUser::IDD: dlg = std::make_unique<CSettingsUser>(); code = ANS_USER_DELETE; break;
    default: dlg = std::make_unique<CSettingsUsers>(); code = ANS_USER_LIST; break;
  }
  // Only the list and the account settings stay open after an answer.
  const bool staysOpen = row.dialog == CSettingsUser::IDD || row.dialog == CSettingsUsers::IDD;
  const INT_PTR ended = Run(*dlg, [&](Lib_Test::DialogDriver&) {
    // Cleared inside the run, so that whatever the dialog showed while opening is not counted as
    // part of the answer.
    m_boxes.Clear();
    m_paneAtBox.clear();
    m_app->SetPaneText(CString("device"), PANE_DEVICE);
    Answer(*dlg, code, row.result);
    EXPECT_EQ(dlg->IsWindowVisible(), staysOpen);
  });
  if (!staysOpen) {
    EXPECT_EQ(ended, IDOK);
  }
  std::vector<CString> expected;
  for (const char* b : row.boxes) expected.push_back(CString(b));
  // Taken before the addition about the closed link goes in, because the pane shows the message
  // without it.
  const CString lastText = expected.empty() ? CString() : expected.back();
  if (row.linkClosed) expected.back() = ClosedAfter(row.boxes.back());
  EXPECT_EQ(BoxTexts(), expected);
  // Without a box there is no last record to look at, so the checks below would have nothing to
  // read.
  if (expected.empty()) return;
  EXPECT_EQ(m_boxes.Last().icon, row.icon);
  if (row.toPane) {
    EXPECT_EQ(m_paneAtBox.back(), lastText);
  } else {
    EXPECT_NE(m_paneAtBox.back(), lastText);
  }
  EXPECT_EQ(Pane(PANE_DEVICE), row.blanksPanes ? Str(143) : CString("device"));
}

constexpr const char* kNotAdded = "Ошибка добавления пользователя. Пользователь НЕ ДОБАВЛЕН!";
constexpr const char* kNotDeleted = "Ошибка удаления пользователя";

// Result 1 is success in each dialog and leaves the link and the panes alone; in the other rows
// the link closes and the device pane is blanked. Three things stand out: the account settings
// show failures with the information icon, "new_other" keeps its text out of the message pane, and
// result 38 on a deletion gives two boxes, of which the second alone mentions the closed link.
INSTANTIATE_TEST_SUITE_P(
    Rows, AccountAnswers,
    testing::Values(
        AnswerRow{"new_ok", CSettingsNew::IDD, 1, {"Пользователь успешно добавлен!"}, MB_ICONINFORMATION, true, false,
                  false},
        AnswerRow{"new_exists", CSettingsNew::IDD, 5,
                  {"Ошибка добавления пользователя. Пользователь с указанным логином УЖЕ СУЩЕСТВУЕТ!"}, MB_ICONERROR,
                  true, true, true},
        AnswerRow{"new_refused", CSettingsNew::IDD, 11, {kNotAdded}, MB_ICONERROR, true, true, true},
        AnswerRow{"new_timeout", CSettingsNew::IDD, 7, {"Таймаут"}, MB_ICONERROR, true, true, true},
        AnswerRow{"new_other", CSettingsNew::IDD, 36, {kNotAdded}, MB_ICONERROR, false, true, true},
        AnswerRow{"password_ok", CSettingsChPass::IDD, 1, {"Пароль успешно изменён!"}, MB_ICONINFORMATION, true, false,
                  false},
        AnswerRow{"password_refused", CSettingsChPass::IDD, 18, {"Произошла ошибка! Пароль не изменён!"}, MB_ICONERROR,
                  true, true, true},
        AnswerRow{"password_0302", CSettingsChPass::IDD, 32, {"Ошибка 0302: В доступе отказано!\n"}, MB_ICONERROR, true,
                  true, true},
        AnswerRow{"rights_ok", CSettingsChRights::IDD, 1, {"Уровень доступа успешно изменён."}, MB_ICONINFORMATION, true,
                  false, false},
        AnswerRow{"rights_refused", CSettingsChRights::IDD, 9,
                  {"Ошибка изменения уровня доступа. Уровень доступа НЕ ИЗМЕНЁН!"}, MB_ICONERROR, true, true, true},
        AnswerRow{"rename_ok", CSettingsRename::IDD, 1, {"Пользователь успешно переименован!"}, MB_ICONINFORMATION, true,
                  false, false},
        AnswerRow{"rename_refused", CSettingsRename::IDD, 5,
                  {"Ошибка переименования Администратора! ПЕРЕИМЕНОВАНИЕ НЕ ВЫПОЛНЕНО!"}, MB_ICONERROR, true, true,
                  true},
        AnswerRow{"rename_other", CSettingsRename::IDD, 12,
                  {"Внимание, произошла ошибка! Переименование НЕ ВЫПОЛНЕНО!"}, MB_ICONERROR, true, true, true},
        AnswerRow{"delete_ok", CSettingsUser::IDD, 1, {"Пользователь успешно удалён"}, MB_ICONINFORMATION, true, false,
                  false},
        AnswerRow{"delete_frame", CSettingsUser::IDD, 4, {"Ошибка фрейма"}, MB_ICONINFORMATION, true, true, true},
        AnswerRow{"delete_unexpected", CSettingsUser::IDD, 10, {kNotDeleted}, MB_ICONINFORMATION, true, true, true},
        AnswerRow{"delete_wrong_reply_two_boxes", CSettingsUser::IDD, 38, {"Ошибка обмена данными", kNotDeleted},
                  MB_ICONINFORMATION, true, true, true},
        AnswerRow{"list_txrx", CSettingsUsers::IDD, 3, {"Ошибка приёма /передачи сообщения"}, MB_ICONERROR, true, true,
                  true},
        AnswerRow{"list_sequence_is_plain_error", CSettingsUsers::IDD, 36, {"Ошибка"}, MB_ICONERROR, true, true,
                  true}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

}  // namespace
