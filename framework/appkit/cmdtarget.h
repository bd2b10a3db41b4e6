// Command routing: CCmdUI (the state an update handler sets), CCmdTarget (the
// handler maps of the objects that are not windows: documents and the
// application) and the update-handler map that the frames and views add to
// the command handlers of their window.
#pragma once
#include "cstring.h"
#include "stdids.h"
#include "wnd.h"

#include <functional>
#include <vector>

class CCmdUI {
 public:
  UINT m_nID = 0;
  // Set by the routing: an update handler ran / a command handler exists.
  bool m_updated = false;
  bool m_handlerFound = false;

  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE) { m_enabled = on != FALSE; m_enableSet = true; }
  virtual void SetCheck(int check = 1) { m_check = check; }
  virtual void SetRadio(BOOL on = TRUE) { m_check = on ? 1 : 0; }
  virtual void SetText(const CString& text) { m_text = text; m_textSet = true; }
  // An update handler that wants the next target to decide too.
  void ContinueRouting() { m_continue = true; }

  // The outcome: enabled when a handler said so, else when some target handles the command.
  bool IsEnabled() const { return m_enableSet ? m_enabled : m_handlerFound; }
  int Check() const { return m_check; }  // -1 when no handler set it
  bool TextSet() const { return m_textSet; }
  const CString& Text() const { return m_text; }
  bool m_continue = false;

 private:
  bool m_enabled = true;
  bool m_enableSet = false;
  int m_check = -1;
  CString m_text;
  bool m_textSet = false;
};

namespace Lib_App {

// Update handlers of one object, by command id (ranges allowed).
class UpdateMap {
 public:
  void Add(UINT first, UINT last, std::function<void(CCmdUI*)> fn) {
    m_entries.push_back(Entry{first, last, std::move(fn)});
  }
  // Runs the newest handler registered for ui->m_nID; true when one ran.
  bool Run(CCmdUI* ui) const;

 private:
  struct Entry {
    UINT first, last;
    std::function<void(CCmdUI*)> fn;
  };
  std::vector<Entry> m_entries;
};

// True when the window has a registered command handler for `id`.
bool WndHandlesCommand(const CWnd& wnd, UINT id);
// One routing step on a window with its update map: a command (ui null) runs
// the window's command handler; an update runs the update handler and notes
// whether a command handler exists. TRUE when the step handled it.
BOOL RouteToWnd(CWnd& wnd, const UpdateMap& updates, UINT id, CCmdUI* ui);
// Runs a command handler, turning a framework exception into a message box.
void RunGuarded(const std::function<void()>& fn);

}  // namespace Lib_App

// Handler maps of an object that is not a window.
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // Command (ui null): runs the handler, TRUE when one ran. Update: runs the
  // update handler; TRUE when it ran (and did not ask to continue routing).
  virtual BOOL OnCmdMsg(UINT id, CCmdUI* ui);
  bool HandlesCommand(UINT id) const;

 protected:
  template <class T>
  void MapCommand(UINT id, void (T::*fn)()) {
    m_commands.push_back(Cmd{id, id, [this, fn](UINT) { (static_cast<T*>(this)->*fn)(); }});
  }
  template <class T>
  void MapCommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
    m_commands.push_back(Cmd{first, last, [this, fn](UINT id) { (static_cast<T*>(this)->*fn)(id); }});
  }
  template <class T>
  void MapUpdate(UINT id, void (T::*fn)(CCmdUI*)) {
    m_updates.Add(id, id, [this, fn](CCmdUI* ui) { (static_cast<T*>(this)->*fn)(ui); });
  }
  template <class T>
  void MapUpdateRange(UINT first, UINT last, void (T::*fn)(CCmdUI*)) {
    m_updates.Add(first, last, [this, fn](CCmdUI* ui) { (static_cast<T*>(this)->*fn)(ui); });
  }
  void MapCommand(UINT id, std::function<void()> fn) {
    m_commands.push_back(Cmd{id, id, [f = std::move(fn)](UINT) { f(); }});
  }
  void MapUpdate(UINT id, std::function<void(CCmdUI*)> fn) { m_updates.Add(id, id, std::move(fn)); }

 private:
  struct Cmd {
    UINT first, last;
    std::function<void(UINT)> fn;
  };
  std::vector<Cmd> m_commands;
  Lib_App::UpdateMap m_updates;
};

// Update handlers for a window class (frames and views): the commands
// themselves are the window's MapCommand handlers.
class CCmdUIMapped {
 protected:
  template <class T>
  void MapUpdate(UINT id, void (T::*fn)(CCmdUI*)) {
    m_updates.Add(id, id, [this, fn](CCmdUI* ui) { (static_cast<T*>(this)->*fn)(ui); });
  }
  template <class T>
  void MapUpdateRange(UINT first, UINT last, void (T::*fn)(CCmdUI*)) {
    m_updates.Add(first, last, [this, fn](CCmdUI* ui) { (static_cast<T*>(this)->*fn)(ui); });
  }
  void MapUpdate(UINT id, std::function<void(CCmdUI*)> fn) { m_updates.Add(id, id, std::move(fn)); }
  Lib_App::UpdateMap m_updates;
};
