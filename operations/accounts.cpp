/*
 * Runs the device account dialogs: the account list, the settings of one account, and the dialogs
 * that create an account or change a role, name or password. An action checks its input, packs a
 * two-byte code and zero-padded 16-byte fields into m_record and sends it; the answer comes later
 * to OnDeviceNotify, which shows the result. The four request dialogs close there, CSettingsUser
 * remembers that something may have changed, and CSettingsUsers reads the list again. The user
 * table belongs to the document; a successful list read replaces it here.
 */
#include "accounts.h"

#include "account_rules.h"
#include "cp1251.h"
#include "dalvc_doc.h"
#include "msgbox.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT IDS_NOT_READ = 197;  // a request the connection did not take
constexpr UINT IDS_LIST_GIVEN_UP = 60123;
constexpr UINT IDS_NO_SUCH_USER = 1187;
constexpr UINT IDS_LOGIN_CHARACTERS = 60103, IDS_PASSWORD_CHARACTERS = 60104;

constexpr int IDC_ROLE_READER = 2109, IDC_ROLE_USER = 2110, IDC_ROLE_OPERATOR = 2111;
// The records built below share one layout: code at bytes 0 and 1, first field at 2 to 17. After
// that comes either a role at 18, or a password at 18 to 33, followed in a new account by the role
// at 34.
constexpr int kFieldSize = 16;

using Lib_Ops::AnswerMessage;

using Lib_Ops::PickAnswerMessage;
using Lib_Ops::ReadyProtocol;

// A success: message pane and a box with the information icon.
AnswerMessage Success(UINT textId) { return {textId, MB_ICONINFORMATION, true, false}; }

// Every account request that fails closes the link (the device's protocol
// asks for it), so its message also says so, and the panes show the link
// down. A success keeps the link.
void ShowAccountAnswer(AnswerMessage message, BYTE result) {
  // A success, or a message without a text, goes on as it came. The changes touch only this
  // function's own copy of the message.
  if (result != ToByte(Res::RES_OK) && message.textId) {
    message.linkClosed = true;
    message.blankPanes = true;
  }
  Lib_Ops::ShowAnswerMessage(message);
}

void ShowTextBox(UINT textId, UINT icon) { AfxMessageBox(CString::Loaded(textId), icon); }


// A text into a zero-padded 16-byte field of a request record; false when
// Windows-1251 cannot hold it.
bool PutField(BYTE* field, const CString& text) {
  // The size is tested in bytes after the conversion, and the field is left untouched on failure.
  // "abc" becomes three bytes and 13 zeros; a text of 16 bytes fills the field with no closing
  // zero, so readers must stop at the field's size.
  std::string bytes;
  if (!Lib_Text::ToCp1251(text, bytes) || bytes.size() > kFieldSize) return false;
  std::memset(field, 0, kFieldSize);
  std::memcpy(field, bytes.data(), bytes.size());
  return true;
}

// The given controls. The Close item stays: the close box, like Esc, is the
// way out while a request waits (CDeviceDialog).
void EnableAll(CWnd& dlg, std::initializer_list<int> ids, BOOL enable) {
  for (int id : ids) dlg.GetDlgItem(id)->EnableWindow(enable);
}

}  // namespace

// ================================================================= role change

namespace {
AnswerMessage RightsAnswer(BYTE result) {
  if (result == ToByte(Res::RES_OK)) return Success(1218);
  return PickAnswerMessage(result, {}, AnswerMessage{1217});
}
}  // namespace

CSettingsChRights::CSettingsChRights(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDOK, &CSettingsChRights::OnBnClickedOk);
}

void CSettingsChRights::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 2106, m_login);
  DDX_Radio(pDX, IDC_ROLE_READER, m_roleIndex);
}

BOOL CSettingsChRights::OnInitDialog() {
  CDeviceDialog::OnInitDialog();
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return FALSE;
  // m_slot must be set before DoModal, because this runs while the dialog opens; CSettingsUser
  // passes its own slot.
  const UserRecord& user = doc->m_users[m_slot];
  // The radio index is the role byte minus 1, and OnBnClickedOk adds the 1 back. A role outside
  // reader to operator has no button here and gives -1, which leaves the group without a choice.
  m_roleIndex = user.role >= ROLE_READER && user.role <= ROLE_OPERATOR ? user.role - 1 : -1;
  m_login = Lib_Accounts::LoginText(user);
  UpdateData(FALSE);
  return TRUE;
}

void CSettingsChRights::EnableControls(BOOL enable) {
  EnableAll(*this, {IDC_ROLE_READER, IDC_ROLE_USER, IDC_ROLE_OPERATOR, int(IDCANCEL), int(IDOK)}, enable);
  // This writes the members over the controls. A handler therefore has to fetch the input with
  // UpdateData(TRUE) before SendRequest switches the controls off, or the user's latest entry
  // would be replaced by the old member values.
  UpdateData(FALSE);
}

// Sends the change and leaves the dialog open: closing is left to OnDeviceNotify when the answer
// arrives. Without a document or a ready protocol it returns early and the dialog stays as it was.
void CSettingsChRights::OnBnClickedOk() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  UpdateData(TRUE);
  // The login bytes exactly as the table holds them.
  m_record = {OP_SET_RIGHTS.b0, OP_SET_RIGHTS.b1};
  std::memcpy(m_record.data() + 2, doc->m_users[m_slot].login, kFieldSize);
  // Byte 18 follows directly on the login field at 2 to 17. The third button, index 2, is sent as
  // role 3.
  m_record[18] = static_cast<BYTE>(m_roleIndex + 1);
  T_Protocol_DALVConv* protocol = ReadyProtocol();
  if (!protocol) return;
  UpdateData(TRUE);
  // The sending lambda refers to locals of this handler, so it has to run inside this call and
  // must not be kept for later. The texts 1218 and 1217 are the ones RightsAnswer uses; change
  // them together.
  Lib_Ops::SendRequest([this](BOOL on) { EnableControls(on); },
                       [&] {
                         return WriteRequest([&](AnswerFn cb) { return protocol->ChangeUserRights(m_record.data(), cb); },
                                             Lib_Ops::OutcomeById(ANS_USER_RIGHTS, 1218, 1217));
                       },
                       IDS_NOT_READ);
}

LRESULT CSettingsChRights::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  if (!Lib_Ops::RequireActiveDoc()) return 0;
  EnableControls(TRUE);
  Lib_Ops::UpdateConnectionStatus();
  if (static_cast<int>(wParam) == ANS_USER_RIGHTS) {
    const BYTE result = Lib_Ops::ResultOf(lParam);
    ShowAccountAnswer(RightsAnswer(result), result);
  }
  Lib_Ops::ShowBusyStatus();
  // IDOK is returned for a failed request as well. NoteChange in the parent thus counts an
  // answered request as a possible change, and the list is read again.
  EndDialog(IDOK);
  return 0;
}

// ================================================================= administrator rename

namespace {
constexpr int IDC_NEW_NAME = 2107;

AnswerMessage RenameAnswer(BYTE result) {
  if (result == ToByte(Res::RES_OK)) return Success(1209);
  // Only a refusal brings a text of its own, 1211. Other failures pass an empty message there,
  // with 1212 as the general text for this request.
  return PickAnswerMessage(result, result == ToByte(Res::RES_REFUSED) ? AnswerMessage{1211} : AnswerMessage{},
                   AnswerMessage{1212});
}
}  // namespace

CSettingsRename::CSettingsRename(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDOK, &CSettingsRename::OnBnClickedOk);
}

void CSettingsRename::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_NEW_NAME, m_name);
  DDV_MaxChars(pDX, m_name, kFieldSize);
}

void CSettingsRename::EnableControls(BOOL enable) {
  EnableAll(*this, {IDC_NEW_NAME, int(IDCANCEL), int(IDOK)}, enable);
  UpdateData(FALSE);
}

void CSettingsRename::OnBnClickedOk() {
  if (!Lib_Ops::RequireActiveDoc()) return;
  // DDV_MaxChars makes this fail for a name of more than 16 characters; the handler then stops
  // before the name rules and nothing is sent.
  if (!UpdateData(TRUE)) return;
  // The refused name stays in the field for correction, with the focus set back to it.
  if (const UINT refusal = Lib_Accounts::CheckAdministratorName(m_name)) {
    ShowTextBox(refusal, MB_ICONERROR);
    GotoDlgCtrl(GetDlgItem(IDC_NEW_NAME));
    UpdateData(FALSE);
    return;
  }
  // Assigning the two code bytes also zeroes the rest of the array, so nothing of an earlier
  // request stays in it. The request carries the new name alone, with no slot and no old login.
  m_record = {OP_RENAME_USER.b0, OP_RENAME_USER.b1};
  PutField(m_record.data() + 2, m_name);  // the rules leave ASCII only
  T_Protocol_DALVConv* protocol = ReadyProtocol();
  if (!protocol) return;
  UpdateData(TRUE);
  Lib_Ops::SendRequest([this](BOOL on) { EnableControls(on); },
                       [&] {
                         return WriteRequest([&](AnswerFn cb) { return protocol->RenameUser(m_record.data(), cb); },
                                             Lib_Ops::OutcomeById(ANS_USER_RENAME, 1209, 1212));
                       },
                       IDS_NOT_READ);
  UpdateData(FALSE);
}

LRESULT CSettingsRename::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  if (!Lib_Ops::RequireActiveDoc()) return 0;
  Lib_Ops::UpdateConnectionStatus();
  EnableControls(TRUE);
  if (static_cast<int>(wParam) == ANS_USER_RENAME) {
    const BYTE result = Lib_Ops::ResultOf(lParam);
    ShowAccountAnswer(RenameAnswer(result), result);
  }
  Lib_Ops::ShowBusyStatus();
  EndDialog(IDOK);
  return 0;
}

// ================================================================= password change

namespace {
constexpr int IDC_CURRENT_PASSWORD = 2112, IDC_NEW_PASSWORD = 2113, IDC_REPEATED_PASSWORD = 2114;

constexpr UINT IDS_PASSWORD_NOT_CHANGED = 1222;

AnswerMessage PasswordAnswer(BYTE result) {
  if (result == ToByte(Res::RES_OK)) return Success(1223);
  return PickAnswerMessage(result, {}, AnswerMessage{IDS_PASSWORD_NOT_CHANGED});
}
}  // namespace

CSettingsChPass::CSettingsChPass(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDOK, &CSettingsChPass::OnBnClickedOk);
}

// The record can hold two passwords, so it is zeroed when the dialog object ends. OnBnClickedOk
// also zeroes it on each way out after it has begun to fill it.
CSettingsChPass::~CSettingsChPass() { m_record.fill(0); }

void CSettingsChPass::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CURRENT_PASSWORD, m_currentPassword);
  DDV_MaxChars(pDX, m_currentPassword, kFieldSize);
  DDX_Text(pDX, IDC_NEW_PASSWORD, m_newPassword);
  DDV_MaxChars(pDX, m_newPassword, kFieldSize);
  DDX_Text(pDX, IDC_REPEATED_PASSWORD, m_repeatedPassword);
  DDV_MaxChars(pDX, m_repeatedPassword, kFieldSize);
}

void CSettingsChPass::EnableControls(BOOL enable) {
  EnableAll(*this, {IDC_CURRENT_PASSWORD, IDC_NEW_PASSWORD, IDC_REPEATED_PASSWORD, int(IDCANCEL), int(IDOK)},
            enable);
  UpdateData(FALSE);
}

void CSettingsChPass::OnBnClickedOk() {
  if (!Lib_Ops::RequireActiveDoc()) return;
  if (!UpdateData(TRUE)) return;
  if (const UINT refusal = Lib_Accounts::CheckNewPassword(m_newPassword, m_repeatedPassword)) {
    ShowTextBox(refusal, MB_ICONERROR);
    // The focus moves only when the two entries differ. After a length or composition refusal the
    // texts stay and the focus is not set here.
    if (m_newPassword != m_repeatedPassword) GotoDlgCtrl(GetDlgItem(IDC_NEW_PASSWORD));
    return;
  }
  // The current password is not checked here (the device decides), but it
  // must be text the device can hold.
  m_record = {OP_CHANGE_PASSWORD.b0, OP_CHANGE_PASSWORD.b1};
  // The new password has passed the composition rule by now, but the current one may hold
  // characters that Windows-1251 lacks, so this result has to be tested.
  if (!PutField(m_record.data() + 2, m_currentPassword)) {
    m_record.fill(0);
    ShowTextBox(IDS_PASSWORD_CHARACTERS, MB_ICONERROR);
    GotoDlgCtrl(GetDlgItem(IDC_CURRENT_PASSWORD));
    return;
  }
  // The field at 18 to 33 follows the current password at 2 to 17. CheckNewPassword has limited
  // the text to 16 ASCII characters, so it fits.
  PutField(m_record.data() + 18, m_newPassword);
  T_Protocol_DALVConv* protocol = ReadyProtocol();
  // A plain early return, as in the role and rename dialogs, would skip the zeroing of the record
  // at the end. The work is nested instead, so both ways reach it.
  if (protocol) {
    UpdateData(TRUE);
    Lib_Ops::SendRequest([this](BOOL on) { EnableControls(on); },
                         [&] {
                           return WriteRequest([&](AnswerFn cb) { return protocol->ChangePassword(m_record.data(), cb); },
                                               Lib_Ops::OutcomeById(ANS_PASSWORD_CHANGE, 1223, IDS_PASSWORD_NOT_CHANGED));
                         },
                         IDS_PASSWORD_NOT_CHANGED);
    UpdateData(FALSE);
  }
  // The request took its own copy.
  m_record.fill(0);
}

LRESULT CSettingsChPass::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  if (!Lib_Ops::RequireActiveDoc()) return 0;
  Lib_Ops::UpdateConnectionStatus();
  EnableControls(TRUE);
  if (static_cast<int>(wParam) == ANS_PASSWORD_CHANGE) {
    const BYTE result = Lib_Ops::ResultOf(lParam);
    ShowAccountAnswer(PasswordAnswer(result), result);
  }
  Lib_Ops::ShowBusyStatus();
  EndDialog(IDOK);
  return 0;
}

// ================================================================= new account

namespace {
// 2114 is also the repeated password field of the password dialog. That does no harm, as
// GetDlgItem looks a control up within its own dialog.
constexpr int IDC_LOGIN = 2114, IDC_PASSWORD = 2115, IDC_CONFIRMATION = 2116;

// The creation the user stopped waiting for: done, refused for a login that
// exists, or not done.
UINT NewAccountOutcome(BYTE result) {
  // A creation has three outcomes to tell apart, so this function is handed to OutcomeById where
  // the other requests pass two text ids. Its texts have to agree with those of NewAccountAnswer.
  if (result == ToByte(Res::RES_OK)) return 1206;
  return result == ToByte(Res::RES_REFUSED) ? 1208 : 1207;
}

AnswerMessage NewAccountAnswer(BYTE result) {
  if (result == ToByte(Res::RES_OK)) return Success(1206);
  if (result == ToByte(Res::RES_REFUSED)) return {1208};
  // These two results take the plain "1207" message directly and do not go through
  // PickAnswerMessage.
  if (result == 10 || result == 11) return {1207};
  return PickAnswerMessage(result, {}, AnswerMessage{1207, MB_ICONERROR, false, true});
}
}  // namespace

CSettingsNew::CSettingsNew(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDOK, &CSettingsNew::OnBnClickedCreate);
}

// Zeroes the password in the record, as ~CSettingsChPass does for its own.
CSettingsNew::~CSettingsNew() { m_record.fill(0); }

void CSettingsNew::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_LOGIN, m_login);
  DDV_MaxChars(pDX, m_login, kFieldSize);
  DDX_Text(pDX, IDC_PASSWORD, m_password);
  DDV_MaxChars(pDX, m_password, kFieldSize);
  DDX_Text(pDX, IDC_CONFIRMATION, m_confirmation);
  DDV_MaxChars(pDX, m_confirmation, kFieldSize);
  DDX_Radio(pDX, IDC_ROLE_READER, m_roleIndex);
}

bool CSettingsNew::Validate() {
  // Shows the box itself and keeps the code in m_checkCode, from which OnBnClickedCreate decides
  // which fields to empty. The caller must not show a second box.
  const Lib_Accounts::CheckResult check = Lib_Accounts::CheckNewAccount(m_login, m_password, m_confirmation);
  m_checkCode = check.code;
  if (check.textId) ShowTextBox(check.textId, MB_ICONERROR);
  return check.code == Lib_Accounts::ACCOUNT_VALID;
}

void CSettingsNew::EnableControls(BOOL enable) {
  EnableAll(*this,
            {IDC_LOGIN, IDC_PASSWORD, IDC_CONFIRMATION, IDC_ROLE_OPERATOR, IDC_ROLE_USER, IDC_ROLE_READER,
             int(IDCANCEL), int(IDOK)},
            enable);
  UpdateData(FALSE);
}

void CSettingsNew::OnBnClickedCreate() {
  if (!Lib_Ops::RequireActiveDoc()) return;
  if (!UpdateData(TRUE)) return;
  ConnectionContext* context = Lib_Ops::CurrentContext();
  // This comes before the input check, so without a connection the click ends silently, even when
  // the entries are wrong.
  if (!context || !context->connection) return;
  if (!Validate()) {
    // A login fault empties the login alone and keeps the passwords. The other faults concern the
    // passwords, so both of those are emptied and the login stays. The UpdateData(FALSE) below
    // brings the emptied members into the window.
    if (m_checkCode == Lib_Accounts::ACCOUNT_LOGIN_EMPTY || m_checkCode == Lib_Accounts::ACCOUNT_LOGIN_BUILT_IN) {
      m_login.Empty();
      GotoDlgCtrl(GetDlgItem(IDC_LOGIN));
    } else {
      m_password.Empty();
      m_confirmation.Empty();
      GotoDlgCtrl(GetDlgItem(IDC_PASSWORD));
    }
    UpdateData(FALSE);
    return;
  }
  m_record = {OP_CREATE_USER.b0, OP_CREATE_USER.b1};
  // CheckNewAccount does not look at the login's characters, so a letter outside Windows-1251 is
  // first noticed here. Cyrillic letters that the code page holds pass.
  if (!PutField(m_record.data() + 2, m_login)) {
    m_record.fill(0);
    ShowTextBox(IDS_LOGIN_CHARACTERS, MB_ICONERROR);
    GotoDlgCtrl(GetDlgItem(IDC_LOGIN));
    return;
  }
  PutField(m_record.data() + 18, m_password);  // the composition rule leaves ASCII only
  // Byte 34 follows the password field at 18 to 33. The role is again the radio index plus 1, so
  // the first button, reader, is sent as 1.
  m_record[34] = static_cast<BYTE>(m_roleIndex + 1);
  if (T_Protocol_DALVConv* protocol = ReadyProtocol()) {
    Lib_Ops::SendRequest([this](BOOL on) { EnableControls(on); },
                         [&] {
                           return WriteRequest([&](AnswerFn cb) { return protocol->CreateUser(m_record.data(), cb); },
                                               Lib_Ops::OutcomeById(ANS_USER_NEW, NewAccountOutcome));
                         },
                         IDS_NOT_READ);
  }
  // The request took its own copy.
  m_record.fill(0);
  UpdateData(FALSE);
}

LRESULT CSettingsNew::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  if (!Lib_Ops::RequireActiveDoc()) return 0;
  EnableControls(TRUE);
  Lib_Ops::UpdateConnectionStatus();
  if (static_cast<int>(wParam) == ANS_USER_NEW) {
    const BYTE result = Lib_Ops::ResultOf(lParam);
    ShowAccountAnswer(NewAccountAnswer(result), result);
  }
  Lib_Ops::ShowBusyStatus();
  // The list is read again whether or not the account was created.
  EndDialog(IDOK);
  return 0;
}

// ================================================================= account settings

namespace {
constexpr int IDC_LOGIN_TEXT = 2106;
constexpr int IDC_CHANGE_RIGHTS = 2105, IDC_DELETE = 2104, IDC_CHANGE_PASSWORD = 2103, IDC_RENAME_ADMIN = 2102;
constexpr UINT IDS_CONFIRM_DELETE = 1219, IDS_NOT_DELETED = 1221;

AnswerMessage DeleteAnswer(BYTE result) {
  if (result == ToByte(Res::RES_OK)) return Success(1220);
  // One message serves both as the text for an unexpected result and as the general one, so a
  // deletion that failed is told with the information icon either way.
  const AnswerMessage notDeleted{IDS_NOT_DELETED, MB_ICONINFORMATION};
  return PickAnswerMessage(result, result == ToByte(Res::RES_UNEXPECTED) ? notDeleted : AnswerMessage{}, notDeleted,
                   MB_ICONINFORMATION);
}
}  // namespace

CSettingsUser::CSettingsUser(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDC_CHANGE_RIGHTS, &CSettingsUser::OnBnClickedChangeRights);
  MapCommand(IDC_DELETE, &CSettingsUser::OnBnClickedDeleteUser);
  MapCommand(IDC_RENAME_ADMIN, &CSettingsUser::OnBnClickedRenameAdmin);
  MapCommand(IDC_CHANGE_PASSWORD, &CSettingsUser::OnBnClickedChangePassword);
}

void CSettingsUser::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_LOGIN_TEXT, m_login);
}

BOOL CSettingsUser::OnInitDialog() {
  CDeviceDialog::OnInitDialog();
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return FALSE;
  // Set before EnableControls, whose UpdateData(FALSE) is what puts the login into the window.
  m_login = Lib_Accounts::LoginText(doc->m_users[m_slot]);
  EnableControls(TRUE);
  return TRUE;
}

void CSettingsUser::EnableControls(BOOL enable) {
  EnableAll(*this, {IDC_CHANGE_PASSWORD, IDC_RENAME_ADMIN, int(IDOK)}, enable);
  // The built-in administrator keeps its role and cannot be deleted.
  for (int id : {IDC_CHANGE_RIGHTS, IDC_DELETE}) GetDlgItem(id)->EnableWindow(enable && m_slot != 0);
  UpdateData(FALSE);
}

// Collects the outcome of the child dialogs for the account list. IDOK means an answer came;
// leftAChange covers a child that was left while its request may still take effect. The mark is
// set but not cleared here, so a later cancelled dialog does not hide an earlier change.
void CSettingsUser::NoteChange(INT_PTR ended, bool leftAChange) {
  if (ended == IDOK || leftAChange) m_sentAChange = true;
  if (ended == IDOK) UpdateData(FALSE);
}

void CSettingsUser::OnBnClickedChangeRights() {
  CSettingsChRights dlg(nullptr);
  // The child reads this while it opens, so it has to be set before DoModal.
  dlg.m_slot = m_slot;
  const INT_PTR ended = dlg.DoModal();
  NoteChange(ended, dlg.LeftAChange());
}

void CSettingsUser::OnBnClickedRenameAdmin() {
  CSettingsRename dlg(nullptr);
  const INT_PTR ended = dlg.DoModal();
  NoteChange(ended, dlg.LeftAChange());
}

void CSettingsUser::OnBnClickedChangePassword() {
  // No slot is passed to this dialog or to the rename dialog, since neither of their requests
  // names the account it concerns.
  CSettingsChPass dlg(nullptr);
  const INT_PTR ended = dlg.DoModal();
  NoteChange(ended, dlg.LeftAChange());
}

void CSettingsUser::OnBnClickedDeleteUser() {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  CString question;
  question.FormatMessage(IDS_CONFIRM_DELETE, m_login);
  // "Нет" by default: the second press of a double one lands in the question.
  if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  m_record = {OP_DELETE_USER.b0, OP_DELETE_USER.b1};
  // The login goes out as the table's raw bytes and not from m_login, which is text already
  // decoded for display and used just for the question.
  std::memcpy(m_record.data() + 2, doc->m_users[m_slot].login, kFieldSize);
  T_Protocol_DALVConv* protocol = ReadyProtocol();
  if (!protocol) return;
  UpdateData(TRUE);
  // The change is noted when the request is sent, not when the answer comes. A user who closes the
  // dialog while waiting thus still causes the list to be read again; a request that was not sent
  // leaves the mark alone.
  if (Lib_Ops::SendRequest([this](BOOL on) { EnableControls(on); },
                           [&] {
                             return WriteRequest([&](AnswerFn cb) { return protocol->DeleteUser(m_record.data(), cb); },
                                                 Lib_Ops::OutcomeById(ANS_USER_DELETE, 1220, IDS_NOT_DELETED));
                           },
                           IDS_NOT_READ))
    m_sentAChange = true;
}

// Unlike the four request dialogs, this one stays open after its answer and leaves closing to the
// user. Answers with another id only refresh the status displays.
LRESULT CSettingsUser::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  Lib_Ops::UpdateConnectionStatus();
  EnableControls(TRUE);
  if (static_cast<int>(wParam) != ANS_USER_DELETE) {
    Lib_Ops::ShowBusyStatus();
    return 0;
  }
  const BYTE result = Lib_Ops::ResultOf(lParam);
  if (result == ToByte(Res::RES_WRONG_REPLY)) {
    // The reply made no sense: say so, then that nothing was deleted.
    Lib_Ops::ShowAnswerMessage({1337, MB_ICONERROR});
    // The first box goes out without the account marks and this one through ShowAccountAnswer, so
    // the closed link is mentioned once, in the second.
    ShowAccountAnswer({IDS_NOT_DELETED, MB_ICONINFORMATION}, result);
  } else {
    ShowAccountAnswer(DeleteAnswer(result), result);
  }
  Lib_Ops::ShowBusyStatus();
  return 0;
}

// ================================================================= account list

namespace {
constexpr int IDC_REFRESH = 2013, IDC_CREATE = 2014;
constexpr int IDC_ROW_BUTTON = 1511;  // + n
// Texts of row n: + n.
constexpr int IDC_LOGIN_COLUMN = 2020, IDC_ROLE_COLUMN = 2040, IDC_ACCOUNT_TIME_COLUMN = 2060,
              IDC_PASSWORD_TIME_COLUMN = 2080, IDC_ROLE_TIME_COLUMN = 2100;
// Rows count from 1 and the columns lie 20 ids apart: row 3 has its button at 1514, its login at
// 2023 and its role at 2043. Row 20's login is 2040 and the roles begin at 2041, so a 21st row
// would collide with the next column.
constexpr int kColumns[] = {IDC_LOGIN_COLUMN, IDC_ROLE_COLUMN, IDC_ACCOUNT_TIME_COLUMN, IDC_PASSWORD_TIME_COLUMN,
                            IDC_ROLE_TIME_COLUMN};
}  // namespace

CSettingsUsers::CSettingsUsers(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDC_REFRESH, &CSettingsUsers::OnBnClickedRefresh);
  MapCommand(IDC_CREATE, &CSettingsUsers::OnBnClickedCreate);
  MapCommandRange(IDC_ROW_BUTTON + 1, IDC_ROW_BUTTON + kRows, &CSettingsUsers::OnBnClickedRow);
}

void CSettingsUsers::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  for (int i = 0; i < kRows; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // Control ids count rows from 1 and the member arrays from 0, hence the added 1.
    DDX_Text(pDX, IDC_LOGIN_COLUMN + 1 + i, m_login[k]);
    DDX_Text(pDX, IDC_ROLE_COLUMN + 1 + i, m_role[k]);
    DDX_Text(pDX, IDC_ACCOUNT_TIME_COLUMN + 1 + i, m_accountTime[k]);
    DDX_Text(pDX, IDC_PASSWORD_TIME_COLUMN + 1 + i, m_passwordTime[k]);
    DDX_Text(pDX, IDC_ROLE_TIME_COLUMN + 1 + i, m_roleTime[k]);
  }
}

BOOL CSettingsUsers::OnInitDialog() {
  CDeviceDialog::OnInitDialog();
  if (!Lib_Ops::RequireActiveDoc()) return FALSE;
  // The request goes first and the rows are hidden after it. SendRequest is given EnableControls,
  // which switches on all rows, so hiding them earlier could leave empty rows usable.
  OnBnClickedRefresh();
  // Every row stays hidden until the list has come.
  ShowRows(0);
  return TRUE;
}

int CSettingsUsers::NthUsedSlot(int n) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  // -2 stands for no document and -1 for no such slot. OnBnClickedRow tests for a negative value
  // and treats both alike.
  return doc ? Lib_Accounts::NthUsedSlot(doc->m_users, n) : -2;
}

int CSettingsUsers::NextUsedSlot(int i) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  return doc ? Lib_Accounts::NextUsedSlot(doc->m_users, i) : -2;
}

void CSettingsUsers::SetRowEnabled(int n, BOOL enable) {
  GetDlgItem(IDC_ROW_BUTTON + n)->EnableWindow(enable);
  for (int column : kColumns) GetDlgItem(column + n)->EnableWindow(enable);
}

void CSettingsUsers::ShowRow(int n) {
  SetRowEnabled(n, TRUE);
  for (int column : kColumns) GetDlgItem(column + n)->ShowWindow(SW_SHOW);
}

void CSettingsUsers::HideRow(int n) {
  // The button stays in sight, disabled.
  SetRowEnabled(n, FALSE);
  for (int column : kColumns) GetDlgItem(column + n)->ShowWindow(SW_HIDE);
}

void CSettingsUsers::ShowRows(int count) {
  for (int n = 1; n <= kRows; ++n) {
    if (n <= count)
      ShowRow(n);
    else
      HideRow(n);
  }
  UpdateData(FALSE);
}

void CSettingsUsers::DisableControls() {
  EnableAll(*this, {IDC_CREATE, IDC_REFRESH, int(IDOK)}, FALSE);
  for (int n = 1; n <= kRows; ++n) SetRowEnabled(n, FALSE);
}

// Switches on every row, including empty ones. Follow it with ShowRows to limit the usable rows to
// those that hold an account.
void CSettingsUsers::EnableControls() {
  EnableAll(*this, {IDC_CREATE, IDC_REFRESH, int(IDOK)}, TRUE);
  for (int n = 1; n <= kRows; ++n) SetRowEnabled(n, TRUE);
}

void CSettingsUsers::OnBnClickedRefresh() {
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) == Lib_Ops::LinkCheck::Ready) {
    // The answer is written into this separate buffer, so a failed or abandoned read leaves the
    // document's table whole. ReadRequest gets the shared pointer too, which lets the buffer
    // outlive this function; m_read takes it over only if the request was sent.
    auto read = std::make_shared<ListRead>();
    if (Lib_Ops::SendRequest([this](BOOL on) { on ? EnableControls() : DisableControls(); },
                             [&] {
                               return ReadRequest(
                                   [&](AnswerFn cb) {
                                     return context->protocol->ReadUserList(read->users.data(), &read->count, cb);
                                   },
                                   IDS_LIST_GIVEN_UP, read);
                             },
                             IDS_NOT_READ))
      m_read = std::move(read);
  }
  UpdateData(FALSE);
}

void CSettingsUsers::RefreshAfterChange(bool changed) {
  if (changed) {
    // The rows read before the change may name an account the device no
    // longer holds: they go, and come back only with the device's list
    // read anew. A link that is down cannot read it: the list stays empty,
    // and the message pane says why.
    m_userCount = 0;
    for (CString* column :
         {m_login.data(), m_role.data(), m_accountTime.data(), m_passwordTime.data(), m_roleTime.data()})
      std::fill(column, column + kRows, CString());
    // This also carries the emptied texts into the window through its UpdateData(FALSE).
    ShowRows(0);
  }
  ConnectionContext* context = Lib_Ops::CurrentContext();
  // Only a connection known to be down stops here. Without a context or connection the call goes
  // on to OnBnClickedRefresh, where CheckBeforeRequest decides.
  if (context && context->connection && !context->connection->IsConnected()) {
    if (changed) Lib_Ops::SetStatusMessage(CString::Loaded(Lib_Ops::IDS_NO_LINK));
    return;
  }
  OnBnClickedRefresh();
}

void CSettingsUsers::OnBnClickedCreate() {
  CSettingsNew dlg(nullptr);
  // Also after the user stopped waiting for the creation: it may have been done.
  // A new account makes no row wrong: the rows stay until the list comes again.
  if (dlg.DoModal() == IDOK || dlg.LeftAChange()) RefreshAfterChange(false);
  UpdateData(FALSE);
}

void CSettingsUsers::OnBnClickedRow(UINT id) {
  // The button number counts used slots, in the same order in which FillRows lays out the rows. Id
  // 1513 is row 2; with slots 0 and 5 used, it opens slot 5.
  const int slot = NthUsedSlot(static_cast<int>(id) - IDC_ROW_BUTTON);
  if (slot < 0) {
    ShowTextBox(IDS_NO_SUCH_USER, MB_ICONERROR);
    return;
  }
  CSettingsUser dlg(nullptr);
  dlg.m_slot = slot;
  dlg.DoModal();
  // Runs even when nothing was changed: the rows then stay in sight while the list is read again.
  // With a change they are emptied first.
  RefreshAfterChange(dlg.SentAChange());
  UpdateData(FALSE);
}

void CSettingsUsers::FillRows(const CDALVCDoc& doc) {
  int slot = Lib_Accounts::NthUsedSlot(doc.m_users, 1);
  // m_userCount must already be clamped to kRows, since it limits the index into the column
  // arrays. The slot test ends the loop early if the table has fewer used slots than the count
  // says.
  for (int row = 0; row < m_userCount && slot >= 0; ++row) {
    const UserRecord& user = doc.m_users[slot];
    const auto k = static_cast<std::size_t>(row);
    m_login[k] = Lib_Accounts::LoginText(user);
    m_role[k] = Lib_Accounts::RoleText(user.role);
    m_passwordTime[k] = Lib_Accounts::StampText(user.passwordChanged);
    m_accountTime[k] = Lib_Accounts::StampText(user.userChanged);
    m_roleTime[k] = Lib_Accounts::StampText(user.roleChanged);
    slot = Lib_Accounts::NextUsedSlot(doc.m_users, slot);
  }
}

LRESULT CSettingsUsers::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  Lib_Ops::UpdateConnectionStatus();
  CDALVCDoc* doc = GetActiveDoc();
  if (static_cast<int>(wParam) != ANS_USER_LIST || !doc) {
    Lib_Ops::ShowBusyStatus();
    return 0;
  }
  const BYTE result = Lib_Ops::ResultOf(lParam);
  // Moving the pointer out empties m_read, so one buffer cannot be applied to a second answer.
  const std::shared_ptr<ListRead> read = std::move(m_read);
  if (result == ToByte(Res::RES_OK)) {
    if (read) {
      // The table is replaced before FillRows runs, because both the rows and the later row clicks
      // look accounts up in the document.
      std::copy(read->users.begin(), read->users.end(), doc->m_users);
      m_userCount = read->count;
    }
    // The count comes with the answer and is not trusted to fit: -3 becomes 0, and a number above
    // kRows becomes kRows.
    m_userCount = std::clamp(m_userCount, 0, kRows);
    FillRows(*doc);
    // This order matters: EnableControls switches on every row and ShowRows then disables those
    // past the count. Reversed, the buttons of empty rows would be usable.
    EnableControls();
    ShowRows(m_userCount);
  } else {
    // The rows of the previous read stay, and so does the table behind them.
    AnswerMessage message = Lib_Ops::OwnAnswerMessage(result);
    // Filled in before ShowAccountAnswer, which adds the note about the closed link only to a
    // message that has a text.
    if (!message.textId) message.textId = Lib_Ops::IDS_ERROR;
    ShowAccountAnswer(message, result);
    EnableControls();
    ShowRows(m_userCount);  // only the rows shown are usable
  }
  UpdateData(FALSE);
  Lib_Ops::ShowBusyStatus();
  return 0;
}
