/*
 * Checks account input and builds the texts of the account list without touching a window; the
 * dialogs use it before they send a request and when they fill their rows. The checks stop at the
 * first broken rule and hand back the string id of its message, so the order of the tests decides
 * what the user is told. The slot helpers walk the used entries of a fixed table in which free
 * slots may lie between used ones.
 */
#include "account_rules.h"

#include "cp1251.h"
#include "protocol_codes.h"

namespace Lib_Accounts {

namespace {

constexpr UINT IDS_BUILT_IN_ADMINISTRATOR = 1188;
constexpr UINT IDS_PASSWORDS_DIFFER = 1189, IDS_LOGIN_BUILT_IN = 1190, IDS_LOGIN_EMPTY = 1191;
constexpr UINT IDS_PASSWORD_TOO_SHORT = 1192, IDS_PASSWORD_TOO_LONG = 1193, IDS_PASSWORD_COMPOSITION = 1194;
constexpr UINT IDS_NAME_EMPTY = 1213, IDS_NAME_TOO_SHORT = 1214, IDS_NAME_TOO_LONG = 1215,
               IDS_NAME_CHARACTERS = 1216;
constexpr UINT IDS_READER = 1065, IDS_USER = 1066, IDS_OPERATOR = 1067, IDS_ADMINISTRATOR = 1068;
constexpr UINT IDS_UNDEFINED = 1204, IDS_BLANK = 143, IDS_CELL = 1205;

// Both limits are inclusive and serve passwords and the administrator name alike: 8 and 16
// characters pass, 7 and 17 do not.
constexpr int kMinLength = 8, kMaxLength = 16;
constexpr int kSlots = static_cast<int>(USER_SLOTS);

bool IsPunctuation(wchar_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

UINT PasswordLengthText(const CString& password) {
  if (password.GetLength() < kMinLength) return IDS_PASSWORD_TOO_SHORT;
  if (password.GetLength() > kMaxLength) return IDS_PASSWORD_TOO_LONG;
  return 0;
}

}  // namespace

bool PasswordWellComposed(const CString& password) {
  bool upper = false, lower = false, digit = false, special = false;
  for (wchar_t c : password.Str()) {
    // "Abcdef1!" sets the four marks and passes; "Abc ef1!" is refused at the blank, whatever else
    // it holds. Length is left to PasswordLengthText.
    if (c >= L'A' && c <= L'Z')
      upper = true;
    else if (c >= L'a' && c <= L'z')
      lower = true;
    else if (c >= L'0' && c <= L'9')
      digit = true;
    else if (IsPunctuation(c))
      special = true;
    else
      return false;
  }
  return upper && lower && digit && special;
}

CheckResult CheckNewAccount(const CString& login, const CString& password, const CString& confirmation) {
  if (password != confirmation) return {ACCOUNT_PASSWORDS_DIFFER, IDS_PASSWORDS_DIFFER};
  if (login == CString::Loaded(IDS_BUILT_IN_ADMINISTRATOR)) return {ACCOUNT_LOGIN_BUILT_IN, IDS_LOGIN_BUILT_IN};
  if (login.IsEmpty()) return {ACCOUNT_LOGIN_EMPTY, IDS_LOGIN_EMPTY};
  if (const UINT length = PasswordLengthText(password)) return {ACCOUNT_PASSWORD_LENGTH, length};
  if (!PasswordWellComposed(password)) return {ACCOUNT_PASSWORD_COMPOSITION, IDS_PASSWORD_COMPOSITION};
  return {};
}

UINT CheckNewPassword(const CString& password, const CString& repeated) {
  if (password != repeated) return IDS_PASSWORDS_DIFFER;
  if (const UINT length = PasswordLengthText(password)) return length;
  if (!PasswordWellComposed(password)) return IDS_PASSWORD_COMPOSITION;
  return 0;
}

UINT CheckAdministratorName(const CString& name) {
  if (name.IsEmpty()) return IDS_NAME_EMPTY;
  // This runs before the length test, so a short name with a forbidden character is reported for
  // the character. The upper bound is 'z', which shuts out the braces, the bar and the tilde.
  for (wchar_t c : name.Str())
    if (c < 0x20 || c > 0x7A) return IDS_NAME_CHARACTERS;
  if (name.GetLength() < kMinLength) return IDS_NAME_TOO_SHORT;
  if (name.GetLength() > kMaxLength) return IDS_NAME_TOO_LONG;
  return 0;
}

int NthUsedSlot(const UserRecord* users, int n) {
  if (n < 1 || n > kSlots) return -1;
  for (int i = 0; i < kSlots; ++i)
    if (users[i].IsUsed() && --n == 0) return i;
  return -1;
}

int NextUsedSlot(const UserRecord* users, int i) {
  // As unsigned, a negative index becomes a huge number, so one comparison refuses both -1 and 20.
  // Index 19 passes, finds no later slot and also gives -1.
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(kSlots)) return -1;
  for (int j = i + 1; j < kSlots; ++j)
    if (users[j].IsUsed()) return j;
  return -1;
}

CString LoginText(const UserRecord& user) { return Lib_Text::FromCp1251Field(user.login, sizeof user.login); }

CString RoleText(BYTE role) {
  switch (role) {
    case ROLE_USER: return CString::Loaded(IDS_USER);
    case ROLE_OPERATOR: return CString::Loaded(IDS_OPERATOR);
    case ROLE_ADMINISTRATOR: return CString::Loaded(IDS_ADMINISTRATOR);
    default: return CString::Loaded(IDS_READER);
  }
}

CString StampText(const DeviceTime& t) {
  const unsigned seconds = t.Seconds();
  const bool valid = t.day >= 1 && t.day <= 31 && t.month >= 1 && t.month <= 12 && t.year <= 99 && t.hour <= 23 &&
                     t.minute <= 59 && seconds <= 59;
  CString date, time;
  if (valid) {
    // The precision of 2 pads with zeros: day 5, month 3, year 7 gives "05.03.07".
    date.Format(L"%00.2d.%00.2d.%00.2d", t.day, t.month, t.year);
    time.Format(L"%00.2d:%00.2d:%00.2d", t.hour, t.minute, seconds);
  } else {
    date = CString::Loaded(IDS_UNDEFINED);
    time = CString::Loaded(IDS_BLANK);
  }
  CString cell;
  cell.FormatMessage(IDS_CELL, date, time);
  return cell;
}

}  // namespace Lib_Accounts
