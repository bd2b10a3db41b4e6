/*
 * Builds menu trees and accelerator tables from resources, and looks up and edits menu items in
 * place. Popups are nested menus owned by their item, so loading and searching by command both
 * recurse. State changes, text queries and removal share one search that takes either a command id
 * or a position. Edits touch only the tree held here; nothing in this code redraws a menu bar.
 */
#include "framemenu.h"

#include "resource.h"

namespace {

void Fill(std::vector<CFrameMenu::Item>& out, const std::vector<Lib_Resource::MenuItem>& in);

}  // namespace

// The lookup comes before the clearing, so a failed load leaves the present items and resource id
// intact. The clearing is needed because Fill only appends.
BOOL CFrameMenu::LoadMenu(UINT id) {
  auto menu = Lib_Resource::FindMenu(id);
  if (!menu) return FALSE;
  m_items.clear();
  Fill(m_items, menu->items);
  m_loaded = true;
  m_resId = id;
  return TRUE;
}

namespace {

void Fill(std::vector<CFrameMenu::Item>& out, const std::vector<Lib_Resource::MenuItem>& in) {
  for (const auto& src : in) {
    CFrameMenu::Item item;
    item.text = src.text;
    item.id = src.id;
    item.grayed = src.grayed;
    item.checked = src.checked;
    switch (src.type) {
      case Lib_Resource::MenuItem::Separator: item.type = CFrameMenu::Item::Separator; break;
      case Lib_Resource::MenuItem::Popup:
        item.type = CFrameMenu::Item::Popup;
        item.sub = std::make_unique<CFrameMenu>();
        // Marks the submenu as loaded; otherwise IsLoaded and DestroyMenu would treat it as
        // absent.
        item.sub->CreateMenu();
        Fill(item.sub->MutableItems(), src.items);
        break;
      default: item.type = CFrameMenu::Item::Command; break;
    }
    // An item owns its submenu through a unique_ptr, so it can be moved but not copied.
    out.push_back(std::move(item));
  }
}

}  // namespace

BOOL CFrameMenu::CreateMenu() {
  m_items.clear();
  m_loaded = true;
  m_resId = 0;
  return TRUE;
}

// A second call returns FALSE. The resource id survives, unlike in CreateMenu, which resets it to
// 0.
BOOL CFrameMenu::DestroyMenu() {
  if (!m_loaded) return FALSE;
  m_items.clear();
  m_loaded = false;
  return TRUE;
}

UINT CFrameMenu::GetMenuItemID(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return static_cast<UINT>(-1);
  const Item& it = m_items[static_cast<size_t>(pos)];
  if (it.type == Item::Popup) return static_cast<UINT>(-1);
  return it.type == Item::Separator ? 0 : it.id;
}

// The item keeps ownership; the pointer dies with the item when it is removed or the menu is
// cleared.
CFrameMenu* CFrameMenu::GetSubMenu(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return nullptr;
  return m_items[static_cast<size_t>(pos)].sub.get();
}

// By position only this menu is looked at. By command the search goes depth first and the first
// match wins, so an id inside the popup at position 0 is found before the same id at position 1.
// Popups and separators never match by id. `owner` receives the menu that directly holds the item.
// The returned pointer is good only until that menu's item list changes.
CFrameMenu::Item* CFrameMenu::Find(UINT item, UINT flags, CFrameMenu** owner) {
  if (flags & MF_BYPOSITION) {
    if (static_cast<int>(item) < 0 || static_cast<int>(item) >= GetMenuItemCount()) return nullptr;
    if (owner) *owner = this;
    return &m_items[item];
  }
  for (Item& it : m_items) {
    if (it.type == Item::Command && it.id == item) {
      if (owner) *owner = this;
      return &it;
    }
    if (it.sub) {
      if (Item* found = it.sub->Find(item, flags, owner)) return found;
    }
  }
  return nullptr;
}

const CFrameMenu::Item* CFrameMenu::Find(UINT item, UINT flags) const {
  // The shared search modifies nothing itself, so casting const away is harmless here.
  return const_cast<CFrameMenu*>(this)->Find(item, flags, nullptr);
}

// A missing item and an item with empty text both give 0.
int CFrameMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  const Item* it = Find(item, flags);
  text = it ? it->text : CString();
  return text.GetLength();
}

CString CFrameMenu::GetMenuString(UINT item, UINT flags) const {
  CString text;
  GetMenuString(item, text, flags);
  return text;
}

BOOL CFrameMenu::RemoveMenu(UINT item, UINT flags) {
  CFrameMenu* owner = nullptr;
  Item* it = Find(item, flags, &owner);
  if (!it || !owner) return FALSE;
  // The item's distance from the start of its owner's array is its index: the third item gives 2.
  // The owner may be a nested popup, so erasing from this menu's own list would be wrong. Removing
  // a popup destroys its whole submenu.
  owner->m_items.erase(owner->m_items.begin() + (it - owner->m_items.data()));
  return TRUE;
}

// MF_SEPARATOR is tested before MF_POPUP and wins if both are set. A popup starts empty and
// ignores `id`; fill it through GetSubMenu.
BOOL CFrameMenu::AppendMenu(UINT flags, UINT id, const CString& text) {
  Item item;
  if (flags & MF_SEPARATOR) {
    item.type = Item::Separator;
  } else if (flags & MF_POPUP) {
    item.type = Item::Popup;
    item.sub = std::make_unique<CFrameMenu>();
    item.sub->CreateMenu();
  } else {
    item.id = id;
  }
  item.text = text;
  item.grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
  item.checked = (flags & MF_CHECKED) != 0;
  m_items.push_back(std::move(item));
  return TRUE;
}

UINT CFrameMenu::EnableMenuItem(UINT item, UINT flags) {
  Item* it = Find(item, flags);
  if (!it) return static_cast<UINT>(-1);
  const UINT previous = it->grayed ? MF_GRAYED : MF_ENABLED;
  // Disabled and grayed are one state here, so an item set with MF_DISABLED later reports
  // MF_GRAYED. Flags with neither bit enable the item.
  it->grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
  return previous;
}

UINT CFrameMenu::CheckMenuItem(UINT item, UINT flags) {
  Item* it = Find(item, flags);
  if (!it) return static_cast<UINT>(-1);
  const UINT previous = it->checked ? MF_CHECKED : MF_UNCHECKED;
  it->checked = (flags & MF_CHECKED) != 0;
  return previous;
}

UINT CFrameMenu::GetMenuState(UINT item, UINT flags) const {
  const Item* it = Find(item, flags);
  if (!it) return static_cast<UINT>(-1);
  // An enabled, unchecked command gives 0, so absence has to be told apart by (UINT)-1.
  return (it->grayed ? MF_GRAYED : 0) | (it->checked ? MF_CHECKED : 0) | (it->type == Item::Separator ? MF_SEPARATOR : 0);
}

// Rewrites resource key names into the short form the entries use; a missing table leaves the old
// entries in place.
BOOL CAccelTable::LoadAccelerators(UINT id) {
  auto table = Lib_Resource::FindAccelerators(id);
  if (!table) return FALSE;
  m_entries.clear();
  for (const auto& a : table->entries) {
    CString key = a.key;
    const std::pair<const wchar_t*, const wchar_t*> names[] = {
        {L"DELETE", L"Del"}, {L"INSERT", L"Ins"}, {L"BACK", L"Backspace"}, {L"VK_BACK", L"Backspace"},
        {L"VK_DELETE", L"Del"}, {L"VK_INSERT", L"Ins"}, {L"VK_HELP", L"Help"}, {L"RETURN", L"Return"},
        {L"ESCAPE", L"Esc"}, {L"PRIOR", L"PgUp"}, {L"NEXT", L"PgDown"},
    };
    CString upper = key;
    upper.MakeUpper();
    for (const auto& [from, to] : names) {
      // Compares the original name, not the rewritten one, so one replacement cannot trigger
      // another.
      if (upper == from) key = to;
    }
    // Strips the prefix from names the table did not translate: "VK_F6" becomes "F6". Without the
    // last test, "VK_DELETE", already turned into "Del", would lose its three letters.
    if (upper.GetLength() > 3 && upper.Left(3) == L"VK_" && key == a.key) key = key.Mid(3);
    CString keys;
    // The modifier order is fixed, so control and shift with F6 give "Ctrl+Shift+F6".
    if (a.control) keys += L"Ctrl+";
    if (a.shift) keys += L"Shift+";
    if (a.alt) keys += L"Alt+";
    keys += key;
    m_entries.push_back(Entry{keys, a.id});
  }
  m_loaded = true;
  return TRUE;
}
