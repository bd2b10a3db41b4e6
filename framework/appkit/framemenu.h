// Menus and accelerator tables of frame windows, loaded from the active
// resource set. A CFrameMenu is a tree of items; the frame that shows it
// rebuilds its menu bar when the tree changes (DrawMenuBar).
#pragma once
#include "cstring.h"
#include "stdids.h"
#include "wnd.h"

#include <functional>
#include <memory>
#include <vector>

class CFrameMenu {
 public:
  CFrameMenu() = default;
  ~CFrameMenu() = default;
  CFrameMenu(const CFrameMenu&) = delete;
  CFrameMenu& operator=(const CFrameMenu&) = delete;

  // Loads menu `id` of the active resource set; FALSE when it has none.
  BOOL LoadMenu(UINT id);
  BOOL CreateMenu();
  BOOL DestroyMenu();  // empties it; a destroyed menu is not loaded
  bool IsLoaded() const { return m_loaded; }
  UINT GetResourceId() const { return m_resId; }

  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  // The command id at `pos`; 0 for a separator, (UINT)-1 for a popup or a bad position.
  UINT GetMenuItemID(int pos) const;
  CFrameMenu* GetSubMenu(int pos) const;  // null unless `pos` holds a popup
  // MF_BYCOMMAND (searches popups too) or MF_BYPOSITION; returns the length or 0.
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  CString GetMenuString(UINT item, UINT flags) const;
  BOOL RemoveMenu(UINT item, UINT flags);
  BOOL DeleteMenu(UINT item, UINT flags) { return RemoveMenu(item, flags); }
  BOOL AppendMenu(UINT flags, UINT id = 0, const CString& text = CString());
  // Returns the previous state (MF_ENABLED / MF_GRAYED; MF_CHECKED / MF_UNCHECKED), (UINT)-1 if absent.
  UINT EnableMenuItem(UINT item, UINT flags);
  UINT CheckMenuItem(UINT item, UINT flags);
  UINT GetMenuState(UINT item, UINT flags) const;

  struct Item {
    enum Type { Command, Separator, Popup } type = Command;
    CString text;
    UINT id = 0;
    bool grayed = false;
    bool checked = false;
    std::unique_ptr<CFrameMenu> sub;
  };
  const std::vector<Item>& Items() const { return m_items; }
  std::vector<Item>& MutableItems() { return m_items; }

 private:
  Item* Find(UINT item, UINT flags, CFrameMenu** owner = nullptr);
  const Item* Find(UINT item, UINT flags) const;
  std::vector<Item> m_items;
  bool m_loaded = false;
  UINT m_resId = 0;
};

// An accelerator table: key combinations that issue commands.
class CAccelTable {
 public:
  struct Entry {
    CString keys;  // "Ctrl+N", "Shift+Del", "F6", "Help"
    UINT id = 0;
  };
  // Loads table `id` of the active resource set; FALSE when absent.
  BOOL LoadAccelerators(UINT id);
  void Destroy() { m_entries.clear(); m_loaded = false; }
  bool IsLoaded() const { return m_loaded; }
  const std::vector<Entry>& Entries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
  bool m_loaded = false;
};
