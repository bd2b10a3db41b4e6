#include "dialog_base.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace Lib_Aux {

std::vector<C_DLG*> g_dialogStack;

// Shared by the dialog and every copy of its callback. `dialog` is set while
// the window exists (from OnInitDialog until its destruction is over), null
// otherwise: a post without a window has no target anyway. `posted` lists
// the answers posted and not yet handled, oldest first.
struct C_DLG::Guard {
  std::mutex mutex;
  C_DLG* dialog = nullptr;
  std::deque<std::pair<int, void*>> posted;
};

C_DLG::C_DLG(UINT templateId, CWnd* parent) : CDialogEx(templateId, parent), m_guard(std::make_shared<Guard>()) {
  std::shared_ptr<Guard> guard = m_guard;
  m_notifyCallback = [guard](int answerCode, void* data) {
    std::lock_guard<std::mutex> lock(guard->mutex);
    if (guard->dialog && guard->dialog->PostDeviceNotify(answerCode, data))
      guard->posted.emplace_back(answerCode, data);
  };
  MapMessage(WM_DEVICE_NOTIFY, &C_DLG::OnDeviceNotifyMessage);
}

C_DLG::~C_DLG() {
  Disarm();
  m_notifyCallback = nullptr;
  RemoveFromStack();
}

void C_DLG::Disarm() {
  std::lock_guard<std::mutex> lock(m_guard->mutex);
  m_guard->dialog = nullptr;
  m_guard->posted.clear();
}

void C_DLG::RemoveFromStack() {
  // Every entry: a dialog ended by EndDialog and run again was entered twice.
  std::erase(g_dialogStack, this);
}

BOOL C_DLG::OnInitDialog() {
  {
    std::lock_guard<std::mutex> lock(m_guard->mutex);
    m_guard->dialog = this;
    m_guard->posted.clear();
  }
  m_requestPending = FALSE;
  m_destroying = FALSE;
  m_answering = false;
  m_waiting.clear();
  g_dialogStack.push_back(this);
  CDialogEx::OnInitDialog();
  return TRUE;
}

void C_DLG::OnOK() {
  RemoveFromStack();
  CDialogEx::OnOK();
}

void C_DLG::OnCancel() {
  RemoveFromStack();
  CDialogEx::OnCancel();
}

void C_DLG::OnClose() {
  if (IsRequestPending()) return;
  RemoveFromStack();
  CDialogEx::OnClose();
}

BOOL C_DLG::IsRequestPending() {
  if (m_requestPending) return TRUE;
  if (!GetSafeHwnd()) return FALSE;
  CMenu* menu = GetSystemMenu(FALSE);
  if (!menu) return FALSE;
  // A dialog that removed its Close item for good has no request pending
  // on that account: Esc still cancels it.
  const UINT state = menu->GetMenuState(SC_CLOSE, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

void C_DLG::DeliverLeftAnswers() {
  // Those that waited for a handler first: they were posted first.
  while (!m_waiting.empty()) {
    const std::pair<WPARAM, LPARAM> answer = m_waiting.front();
    m_waiting.pop_front();
    OnDeviceNotify(answer.first, answer.second);
  }
  for (;;) {
    std::pair<int, void*> answer;
    {
      std::lock_guard<std::mutex> lock(m_guard->mutex);
      if (m_guard->posted.empty()) return;
      answer = m_guard->posted.front();
      m_guard->posted.pop_front();
    }
    OnDeviceNotify(static_cast<WPARAM>(static_cast<UINT>(answer.first)), reinterpret_cast<LPARAM>(answer.second));
  }
}

LRESULT C_DLG::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Esc (no control behind the command) while a request is pending.
      if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED && lParam == 0 && IsRequestPending()) return 0;
      break;
    case WM_CLOSE:
      if (IsRequestPending()) return 0;
      break;
    case WM_DESTROY: {
      // The messages still queued for this window are dropped with it; the
      // answers behind them are handed over here instead.
      m_destroying = TRUE;
      const LRESULT r = CDialogEx::WindowProc(message, wParam, lParam);
      DeliverLeftAnswers();
      Disarm();
      RemoveFromStack();  // however it ended, it is no longer open
      return r;
    }
    default:
      break;
  }
  return CDialogEx::WindowProc(message, wParam, lParam);
}

void C_DLG::UpdateControls() {}

void UpdateOpenDialogs() {
  // Over a copy: a dialog that ends meanwhile is skipped.
  const std::vector<C_DLG*> open = g_dialogStack;
  for (C_DLG* dialog : open)
    if (std::find(g_dialogStack.begin(), g_dialogStack.end(), dialog) != g_dialogStack.end() && dialog->GetSafeHwnd())
      dialog->UpdateControls();
}

BOOL C_DLG::PostDeviceNotify(int answerCode, void* data) {
  return ::PostMessage(GetSafeHwnd(), WM_DEVICE_NOTIFY, static_cast<WPARAM>(static_cast<UINT>(answerCode)),
                       reinterpret_cast<LPARAM>(data));
}

LRESULT C_DLG::OnDeviceNotify(WPARAM, LPARAM) { return 0; }

LRESULT C_DLG::OnDeviceNotifyMessage(WPARAM wParam, LPARAM lParam) {
  // Once destruction began, the left answers are delivered in one go.
  if (m_destroying) return 0;
  {
    std::lock_guard<std::mutex> lock(m_guard->mutex);
    auto& posted = m_guard->posted;
    if (!posted.empty() && posted.front().first == static_cast<int>(wParam) &&
        posted.front().second == reinterpret_cast<void*>(lParam))
      posted.pop_front();
  }
  if (m_answering) {
    // A box of the handler under way runs this: it waits its turn.
    m_waiting.emplace_back(wParam, lParam);
    return 0;
  }
  m_answering = true;
  OnDeviceNotify(wParam, lParam);
  while (!m_waiting.empty() && !m_destroying) {
    const std::pair<WPARAM, LPARAM> answer = m_waiting.front();
    m_waiting.pop_front();
    OnDeviceNotify(answer.first, answer.second);
  }
  m_answering = false;
  return 0;
}

}  // namespace Lib_Aux
