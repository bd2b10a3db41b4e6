// The device account dialogs, leaf first: role change (212), administrator
// rename (210), password change (214), new account (216), account settings
// (208) and the account list (206). Each request names the device's own
// table through the document's account slots (CDALVCDoc::m_users).
#pragma once
#include "device_dialog.h"
#include "records.h"

#include <array>
#include <memory>

class CDALVCDoc;

// Sets the role of one account to reader, user or operator.
class CSettingsChRights : public CDeviceDialog {
 public:
  enum { IDD = 212 };
  explicit CSettingsChRights(CWnd* parent = nullptr);

  CString m_login;
  int m_slot = 0;
  int m_roleIndex = 0;  // -1: no role chosen
  std::array<BYTE, 20> m_record{};

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnBnClickedOk();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void EnableControls(BOOL enable);
};

// Gives the built-in administrator account a new login.
class CSettingsRename : public CDeviceDialog {
 public:
  enum { IDD = 210 };
  explicit CSettingsRename(CWnd* parent = nullptr);

  CString m_name;
  std::array<BYTE, 20> m_record{};

  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnBnClickedOk();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void EnableControls(BOOL enable);
};

// Changes the password of the user logged in on the current connection.
class CSettingsChPass : public CDeviceDialog {
 public:
  enum { IDD = 214 };
  explicit CSettingsChPass(CWnd* parent = nullptr);
  ~CSettingsChPass() override;

  CString m_currentPassword;
  CString m_newPassword;
  CString m_repeatedPassword;
  std::array<BYTE, 36> m_record{};

  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnBnClickedOk();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void EnableControls(BOOL enable);
};

// Creates an account with a login, a password and the role reader, user or
// operator.
class CSettingsNew : public CDeviceDialog {
 public:
  enum { IDD = 216 };
  explicit CSettingsNew(CWnd* parent = nullptr);
  ~CSettingsNew() override;

  CString m_login;
  CString m_password;
  CString m_confirmation;
  std::array<BYTE, 36> m_record{};
  int m_checkCode = 0;  // of the last check (Lib_Accounts::NewAccountCode)
  int m_roleIndex = 0;  // reader

  // The input checks; shows the box of the first failed one.
  bool Validate();
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnBnClickedCreate();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void EnableControls(BOOL enable);
};

// The actions on one account of the list: role, deletion, administrator
// rename and password.
class CSettingsUser : public CDeviceDialog {
 public:
  enum { IDD = 208 };
  explicit CSettingsUser(CWnd* parent = nullptr);

  CString m_login;
  std::array<BYTE, 20> m_record{};
  int m_slot = 0;  // 0: the built-in administrator

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnBnClickedChangeRights();
  void OnBnClickedDeleteUser();
  void OnBnClickedRenameAdmin();
  void OnBnClickedChangePassword();

  // A change was sent to the device from here (it may have been done), or
  // the user stopped waiting for one.
  bool SentAChange() const { return m_sentAChange || LeftAChange(); }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void EnableControls(BOOL enable);
  // After a change dialog opened from here ended.
  void NoteChange(INT_PTR ended, bool leftAChange);

  bool m_sentAChange = false;
};

// The device's accounts, one row each, with login, role and change times.
// The list is read into a table of its own and replaces the document's
// account table only when the whole list came, so the rows and the slots
// their buttons open always come from one and the same read.
class CSettingsUsers : public CDeviceDialog {
 public:
  enum { IDD = 206 };
  static constexpr int kRows = 20;
  explicit CSettingsUsers(CWnd* parent = nullptr);

  std::array<CString, kRows> m_login;
  std::array<CString, kRows> m_role;
  std::array<CString, kRows> m_passwordTime;
  std::array<CString, kRows> m_accountTime;
  std::array<CString, kRows> m_roleTime;
  int m_userCount = 0;  // of the last successful read

  BOOL OnInitDialog() override;
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override;
  void OnBnClickedRefresh();
  void OnBnClickedCreate();
  void OnBnClickedRow(UINT id);
  // The list read again after one of the account dialogs: nothing when the
  // link is down, which that dialog has already said.
  // After an account dialog (or the new account dialog) ended: reads the
  // list again; `changed`, the rows read before may name an account the
  // device no longer holds, and go first.
  void RefreshAfterChange(bool changed);

  // Slots of the active document's table: -2 (after box 422) without one.
  int NthUsedSlot(int n);
  int NextUsedSlot(int i);
  void ShowRows(int count);
  void ShowRow(int n);
  void HideRow(int n);
  void DisableControls();
  void EnableControls();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void SetRowEnabled(int n, BOOL enable);
  void FillRows(const CDALVCDoc& doc);

  // What the list read under way fills (null: none).
  struct ListRead {
    std::array<UserRecord, USER_SLOTS> users{};
    int count = 0;
  };
  std::shared_ptr<ListRead> m_read;
};
