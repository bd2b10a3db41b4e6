/*
 * Resolves a command id against one target's registered id ranges. A null CCmdUI executes the
 * command; otherwise the target notes whether it has a command handler and runs its update
 * handler. m_handlerFound is only ever raised here, so it accumulates over successive targets.
 */
#include "cmdtarget.h"

#include "cfile.h"
#include "msgbox.h"
#include "private/qtwnd.h"

namespace Lib_App {

bool UpdateMap::Run(CCmdUI* ui) const {
  // Searched backwards so later registrations win: after 10-20 and then 15-15, id 15 gets the
  // second handler.
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
    if (ui->m_nID >= it->first && ui->m_nID <= it->last) {
      ui->m_updated = true;
      it->fn(ui);
      return true;
    }
  }
  return false;
}

bool WndHandlesCommand(const CWnd& wnd, UINT id) {
  for (const Lib_Fw::Handler& h : Lib_Fw::Access::State(wnd).handlers) {
    if (h.code == 0 && id >= h.first && id <= h.last) return true;
  }
  return false;
}

BOOL RouteToWnd(CWnd& wnd, const UpdateMap& updates, UINT id, CCmdUI* ui) {
  if (!ui) {
    if (!WndHandlesCommand(wnd, id)) return FALSE;
    // The qualified call runs CWnd's own version, bypassing any override in the window's class.
    RunGuarded([&] { wnd.CWnd::OnCommand(MAKEWPARAM(static_cast<WORD>(id), 0), 0); });
    return TRUE;
  }
  if (WndHandlesCommand(wnd, id)) ui->m_handlerFound = true;
  ui->m_continue = false;
  if (updates.Run(ui)) return ui->m_continue ? FALSE : TRUE;
  return FALSE;
}

void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const CException& e) {
    CString text;
    text.FormatMessage(L"Команда не выполнена: %1", e.GetErrorText());
    AfxMessageBox(text, MB_ICONERROR);
  }
}

}  // namespace Lib_App

BOOL CCmdTarget::OnCmdMsg(UINT id, CCmdUI* ui) {
  if (!ui) {
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
      if (id >= it->first && id <= it->last) {
        // The copy keeps the handler alive even if running it changes m_commands.
        auto fn = it->fn;
        Lib_App::RunGuarded([&] { fn(id); });
        return TRUE;
      }
    }
    return FALSE;
  }
  if (HandlesCommand(id)) ui->m_handlerFound = true;
  // Reset so that an earlier target's ContinueRouting() does not affect this result.
  ui->m_continue = false;
  if (m_updates.Run(ui)) return ui->m_continue ? FALSE : TRUE;
  return FALSE;
}

bool CCmdTarget::HandlesCommand(UINT id) const {
  for (const Cmd& c : m_commands) {
    if (id >= c.first && id <= c.last) return true;
  }
  return false;
}
