// Lib_Aux::C_DLG: the base of every dialog that talks to the device (and of
// several that do not). It carries a protocol answer from the connection's
// worker thread to the dialog on the user-interface thread:
//
//   m_notifyCallback (any thread) -> PostDeviceNotify -> WM_DEVICE_NOTIFY
//   -> OnDeviceNotifyMessage (message map) -> virtual OnDeviceNotify
//
// Copies of m_notifyCallback handed to protocol requests do not hold the
// dialog's address: they share a guard with the dialog. The guard is armed
// when the window is initialised (a dialog object may run DoModal more than
// once) and cut once the window is destroyed and when the object goes, so an
// answer for a dialog that is gone is dropped and never calls into the object.
//
// Answers are handled one at a time, in the order they were posted: one
// that comes while the handler of an earlier one shows a box (whose message
// loop would run it on top) waits until that handler has returned. So the
// box of an answer that closed the link is the first the user meets, not
// the one of a request behind it.
//
// Answers posted but not yet handled when the window is destroyed (one that
// came just as the dialog closed) are handed to OnDeviceNotify right after
// OnDestroy, while the controls still exist, so their effect on the document
// is not lost. Answers that come later are dropped: nothing here waits for
// the link.
//
// The data pointer of an answer is the protocol's result slot for that answer
// (two bytes or more); handlers read the result through lParam.
//
// While a request of the dialog is pending, Esc and the title-bar close do
// nothing here. A request counts as pending while the window menu's Close
// item is disabled or while the dialog marked it with
// SetRequestPending(TRUE). Buttons of the dialog itself (an enabled
// Close/Cancel button) still work. The device dialogs leave the Close item
// on and let Esc and the close box leave a pending request
// (operations/device_dialog.h).
//
// g_dialogStack lists the open C_DLG dialogs, innermost last.
#pragma once
#include "dialog.h"
#include "wintypes.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The answer message: WPARAM answer code, LPARAM data pointer.
inline constexpr UINT WM_DEVICE_NOTIFY = WM_APP + 1000;  // 0x83E8

namespace Lib_Aux {

class C_DLG;

// The open dialogs: added to in OnInitDialog, removed from in OnOK, OnCancel,
// OnClose and the destructor (only when the last entry is that dialog).
// User-interface thread only.
extern std::vector<C_DLG*> g_dialogStack;

// Something the open dialogs did not ask for changed what they may offer
// (a link closed, a change nobody waited for ended): each refreshes its
// control states (UpdateControls), innermost last.
void UpdateOpenDialogs();

class C_DLG : public CDialogEx {
 public:
  // The answer callback: (answer code, data pointer); copyable, callable
  // from any thread.
  using NotifyCallback = std::function<void(int answerCode, void* data)>;

  C_DLG(UINT templateId, CWnd* parent = nullptr);
  ~C_DLG() override;

  // Bound to this dialog's PostDeviceNotify; hand copies to requests.
  NotifyCallback m_notifyCallback;

  // Empty here; dialogs with control states to refresh override it.
  virtual void UpdateControls();
  // Posts WM_DEVICE_NOTIFY (code, data) to this dialog's window. Any thread;
  // it only reads the window handle. FALSE when there is no window.
  virtual BOOL PostDeviceNotify(int answerCode, void* data);
  // The answer handler (user-interface thread); the base does nothing.
  virtual LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam);

  // Marks a request as pending (or no longer) apart from the Close item.
  void SetRequestPending(BOOL pending) { m_requestPending = pending; }
  // TRUE while Esc and the title-bar close are blocked.
  BOOL IsRequestPending();

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The message-map entry of WM_DEVICE_NOTIFY: calls OnDeviceNotify.
  LRESULT OnDeviceNotifyMessage(WPARAM wParam, LPARAM lParam);

 private:
  struct Guard;
  void RemoveFromStack();
  void Disarm();
  void DeliverLeftAnswers();

  std::shared_ptr<Guard> m_guard;
  // An answer is being handled; `m_waiting` holds those that came meanwhile.
  bool m_answering = false;
  std::deque<std::pair<WPARAM, LPARAM>> m_waiting;
  BOOL m_requestPending = FALSE;
  BOOL m_destroying = FALSE;
};

}  // namespace Lib_Aux
