// CWnd: a window of the program (dialog, control, later frames and views).
//
// Windows are addressed by numeric control ids inside their dialog and by
// handles (HWND) from anywhere. Handlers of commands and messages are
// registered in the constructor (see MapCommand and friends), derived classes
// after their bases, so a derived registration for the same id wins.
//
// Threads: everything here runs on the user-interface thread, except
// PostMessage (member and free function), GetSafeHwnd and IsWindow, which any
// thread may call. A message posted to a window that is gone is dropped.
#pragma once
#include "cstring.h"
#include "fwtypes.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

class CDataExchange;
class CMenu;
class CWnd;
namespace Lib_Fw {
struct WndState;
struct Access;
}  // namespace Lib_Fw

// Posts a message to the window `hWnd` from any thread; never blocks. FALSE
// (and nothing posted) when the handle addresses no window.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// TRUE while `hWnd` addresses an existing window. Any thread.
BOOL IsWindow(HWND hWnd);
// TRUE while a modal dialog or box runs its loop. User-interface thread.
BOOL IsModalLoopRunning();
// TRUE while the user has anything open over the windows: a modal dialog or
// box, or a popup (a menu, the list of a drop-down). User-interface thread.
BOOL IsModalOrPopupOpen();
// `hook` runs whenever the user presses a key or a mouse button in a window
// of the program, with the handle of that top-level window (null for one the
// program has no window object for: a menu, a drop-down list). The repeats
// of a key held down are no presses. An empty function: nothing runs.
// User-interface thread.
void SetUserInputHook(std::function<void(HWND window)> hook);

// The window menu (system menu) of a top-level window: only its Close item.
class CMenu {
 public:
  // MF_ENABLED or MF_DISABLED/MF_GRAYED for SC_CLOSE; returns the previous
  // state (MF_ENABLED or MF_GRAYED), or (UINT)-1 for an unknown or removed item.
  UINT EnableMenuItem(UINT idItem, UINT flags);
  // MF_ENABLED or MF_GRAYED | MF_DISABLED; (UINT)-1 once the item was removed.
  UINT GetMenuState(UINT idItem, UINT flags) const;
  // Removes the Close item (SC_CLOSE): the title-bar close and Alt+F4 then do
  // nothing for the rest of the window's life. FALSE for any other item.
  BOOL DeleteMenu(UINT idItem, UINT flags);
  BOOL RemoveMenu(UINT idItem, UINT flags) { return DeleteMenu(idItem, flags); }

 private:
  friend class CWnd;
  explicit CMenu(CWnd* owner) : m_owner(owner) {}
  CWnd* m_owner;
};

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // --- Identity --------------------------------------------------------
  // The handle while the window exists, else null. Any thread.
  HWND GetSafeHwnd() const { return m_hWnd.load(std::memory_order_acquire); }
  // The window object of a handle (user-interface thread), or null.
  static CWnd* FromHandle(HWND hWnd);
  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  // The control with this id among this window's children, or null. The
  // object returned for a control that no member is bound to belongs to this
  // window and has the class of the control (CButton, CEdit, CComboBox, ...).
  CWnd* GetDlgItem(int id) const;

  // --- State -----------------------------------------------------------
  // Returns nonzero when the window was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  // SW_HIDE, SW_SHOW, SW_SHOWNORMAL...; returns nonzero when it was visible.
  BOOL ShowWindow(int cmdShow);
  BOOL IsWindowVisible() const;
  // The top-level window this one is in is minimized.
  BOOL IsIconic() const;
  // The program's active window (the one with the keys), or null while none
  // is: the user works in another program.
  static CWnd* GetActiveWindow();
  void SetWindowText(const CString& text);
  void GetWindowText(CString& text) const;
  CString GetWindowText() const;
  int GetWindowTextLength() const;
  // Gives this window the input focus; returns the window that had it.
  CWnd* SetFocus();
  static CWnd* GetFocus();
  void SetFont(int pointSize, const CString& faceName, bool bold = false);

  // --- Children by id --------------------------------------------------
  void SetDlgItemText(int id, const CString& text);
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  // Checks `checkId` and unchecks the other radio buttons with ids first..last.
  void CheckRadioButton(int firstId, int lastId, int checkId);
  int GetCheckedRadioButton(int firstId, int lastId) const;
  // Binds this object to the control `id` of `parent` (as DDX_Control does).
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  // --- Geometry (pixels) -----------------------------------------------
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
  void GetWindowRect(CRect* rect) const;  // screen coordinates
  void GetClientRect(CRect* rect) const;
  void ScreenToClient(CRect* rect) const;
  void ScreenToClient(CPoint* point) const;
  void ClientToScreen(CRect* rect) const;
  void ClientToScreen(CPoint* point) const;
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();
  void RedrawWindow();

  // --- Messages and timers ---------------------------------------------
  // Any thread; never blocks. FALSE when the window does not exist.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Handles the message at once (user-interface thread).
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Starts or restarts timer `id` (WM_TIMER → OnTimer every `elapseMs`).
  // Timers keep firing inside nested modal loops and open message boxes.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unused = nullptr);
  BOOL KillTimer(UINT_PTR id);

  // A message box owned by this window; empty caption means "HMIZEB".
  int MessageBox(const CString& text, const CString& caption = CString(), UINT type = MB_OK);
  int MessageBox(const CString& text, std::nullptr_t, UINT type = MB_OK) { return MessageBox(text, CString(), type); }
  // The window menu; only its Close item (SC_CLOSE) is served. While Close is
  // disabled, the title-bar close and Alt+F4 do nothing.
  CMenu* GetSystemMenu(BOOL revert);

  // Runs DoDataExchange: controls to members (save) or back. FALSE when a
  // check failed (message shown, focus on the control, exchange stopped there).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  BOOL DestroyWindow();

  // --- Overridables ----------------------------------------------------
  // Dispatch of every message: registered handlers first, then the virtual
  // handlers below.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_COMMAND: registered command handlers; TRUE when one ran.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnTimer(UINT_PTR id);
  virtual void OnClose();
  // WM_DESTROY: the window and its controls still exist; may block (waits).
  virtual void OnDestroy();

 protected:
  // --- Handler registration (the message map) --------------------------
  // Click of a button / menu command `id` (notification code 0).
  template <class T>
  void MapCommand(UINT id, void (T::*fn)()) {
    AddHandler(id, id, 0, [this, fn](UINT) { (static_cast<T*>(this)->*fn)(); });
  }
  // Commands first..last; the handler receives the id.
  template <class T>
  void MapCommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
    AddHandler(first, last, 0, [this, fn](UINT id) { (static_cast<T*>(this)->*fn)(id); });
  }
  // A control notification (EN_CHANGE, CBN_SELCHANGE, ...) of control `id`.
  template <class T>
  void MapNotify(UINT id, WORD code, void (T::*fn)()) {
    AddHandler(id, id, code, [this, fn](UINT) { (static_cast<T*>(this)->*fn)(); });
  }
  template <class T>
  void MapNotifyRange(UINT first, UINT last, WORD code, void (T::*fn)(UINT)) {
    AddHandler(first, last, code, [this, fn](UINT id) { (static_cast<T*>(this)->*fn)(id); });
  }
  // Any message (WM_APP + n, ...); runs before the virtual handlers.
  template <class T>
  void MapMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    AddMessageHandler(message, [this, fn](WPARAM w, LPARAM l) { return (static_cast<T*>(this)->*fn)(w, l); });
  }
  void MapCommand(UINT id, std::function<void()> fn) {
    AddHandler(id, id, 0, [f = std::move(fn)](UINT) { f(); });
  }
  void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> fn) {
    AddMessageHandler(message, std::move(fn));
  }

 private:
  friend struct Lib_Fw::Access;
  void AddHandler(UINT first, UINT last, WORD code, std::function<void(UINT)> fn);
  void AddMessageHandler(UINT message, std::function<LRESULT(WPARAM, LPARAM)> fn);

  std::atomic<HWND> m_hWnd{nullptr};
  std::unique_ptr<Lib_Fw::WndState> m_state;
  std::unique_ptr<CMenu> m_systemMenu;
};
