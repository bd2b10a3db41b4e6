// The base of the device dialogs that hand requests to the link. Nothing a
// request holds belongs to the dialog, so the dialog never waits for the
// link: Esc and the close box are the way out also while a request is
// pending (PendingRequests::Leave: a read is given up at once, and the
// message pane says which; a write asks first), and a window that goes
// leaves what is still pending.
#pragma once
#include "device_request.h"
#include "dialog_base.h"

class CDeviceDialog : public Lib_Aux::C_DLG {
 public:
  using C_DLG::C_DLG;

  // Esc, "Отмена" and the close box go through MayLeave.
  void OnCancel() override {
    if (MayLeave()) C_DLG::OnCancel();
  }
  void OnDestroy() override {
    C_DLG::OnDestroy();
    m_requests.Abandon();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // While a request waits, Esc and the close box ask to leave, also with
    // the dialog's own Cancel button off (the close box would do nothing).
    const bool esc = message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED && lParam == 0;
    if ((esc || message == WM_CLOSE) && m_requests.Any()) {
      if (MayLeave()) C_DLG::OnCancel();
      return 0;
    }
    return C_DLG::WindowProc(message, wParam, lParam);
  }

  // A request of the dialog has not answered yet.
  bool IsWaiting() { return m_requests.Any(); }
  // The dialog ended while a change it sent had not answered yet.
  bool LeftAChange() const { return m_requests.LeftAWrite(); }

 protected:
  using Notify = Lib_Ops::PendingRequests::Notify;
  // Hands a read or a write over with this dialog's callback (see
  // PendingRequests); what the entry point returned. A request taken shows
  // at once in the message pane that the device is being waited for. A read
  // left before its answer says `givenUp` there instead.
  int ReadRequest(const std::function<int(Notify)>& request, UINT givenUp, std::shared_ptr<void> keep = nullptr) {
    return Taken(m_requests.Read(request, m_notifyCallback, CString::Loaded(givenUp), std::move(keep)));
  }
  int WriteRequest(const std::function<int(Notify)>& request, Lib_Ops::PendingRequests::OutcomeText outcome,
                   std::shared_ptr<void> keep = nullptr) {
    return Taken(m_requests.Write(request, m_notifyCallback, std::move(outcome), std::move(keep)));
  }

  // TRUE when the dialog may end now (what is pending was left).
  BOOL MayLeave() {
    if (!m_requests.Leave()) return FALSE;
    // An answer handled while the question was open may have ended it.
    return IsWindowVisible();
  }

  Lib_Ops::PendingRequests m_requests;

 private:
  static int Taken(int sent) {
    if (sent) Lib_Ops::ShowBusyStatus();
    return sent;
  }
};
