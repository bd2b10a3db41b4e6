// The rules of the device account dialogs that need no window: the checks of
// a new account, a new password and a new administrator name, the password
// composition rule, and the texts of the account list.
//
// The checks look at characters, not at encoded bytes: any character outside
// ASCII counts as "other" for the composition rule and falls outside the
// range the administrator name allows.
#pragma once
#include "cstring.h"
#include "records.h"
#include "wintypes.h"

namespace Lib_Accounts {

// At least one Latin capital, one Latin small letter, one digit and one
// printable ASCII punctuation mark, and nothing else (no blank, no control
// character, nothing outside ASCII).
bool PasswordWellComposed(const CString& password);

// Codes of the new account check.
enum NewAccountCode {
  ACCOUNT_VALID = 0,
  ACCOUNT_LOGIN_EMPTY = 1,
  ACCOUNT_LOGIN_BUILT_IN = 2,
  ACCOUNT_PASSWORDS_DIFFER = 4,
  ACCOUNT_PASSWORD_LENGTH = 5,
  ACCOUNT_PASSWORD_COMPOSITION = 6,
};

struct CheckResult {
  int code = ACCOUNT_VALID;
  UINT textId = 0;  // the box of the failed check; 0 when all passed
};

// The first failed check of a new account, in the order the dialog shows
// them: passwords differ, built-in administrator name, empty login, password
// length, composition.
CheckResult CheckNewAccount(const CString& login, const CString& password, const CString& confirmation);

// The box of the first failed check of a new password and its repetition
// (0 when they pass): they differ, length, composition.
UINT CheckNewPassword(const CString& password, const CString& repeated);

// The box of the first failed check of a new administrator name (0 when it
// passes): empty, a character outside blank .. 'z', length.
UINT CheckAdministratorName(const CString& name);

// Index (0..19) of the n-th used slot of a 20-slot table, counting from 1;
// -1 when n is outside 1..20 or fewer slots are used.
int NthUsedSlot(const UserRecord* users, int n);
// The first used slot after slot i; -1 when i is outside 0..19 or there is none.
int NextUsedSlot(const UserRecord* users, int i);

// The login of a slot as text (up to its first zero byte, at most 16).
CString LoginText(const UserRecord& user);
// The role name of a role byte: user, operator, administrator, else reader.
CString RoleText(BYTE role);
// One change-time cell: "dd.MM.yy HH:mm:ss", or "Не определено" and a blank
// for a stamp that is no valid date and time.
CString StampText(const DeviceTime& stamp);

}  // namespace Lib_Accounts
