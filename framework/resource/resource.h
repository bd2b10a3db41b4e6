// Resource sets: the string table, dialog templates, menus, toolbars,
// accelerator tables and bitmaps of the program, kept as data.
//
// The built-in (Russian) set is compiled from the text files under res/ at
// build time; a second set can be read at run time from the language file
// "ENLangV3.dll", which holds the same text format and is read as data only.
// Lookups go to the active set first and fall back to the built-in one.
//
// Qt-free; links hmizeb_base only. Thread-safe: the active set can be read
// from any thread (LoadString) while the user-interface thread switches it.
#pragma once
#include "cstring.h"
#include "wintypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Lib_Resource {

enum class ControlKind {
  PushButton,   // PUSHBUTTON, DEFPUSHBUTTON
  CheckBox,     // CHECKBOX (automatic), AUTO3STATE (with ThreeState)
  RadioButton,  // RADIOBUTTON (automatic)
  GroupBox,     // GROUPBOX
  Static,       // LTEXT, CTEXT, RTEXT, STATIC (frames)
  Edit,         // EDITTEXT
  ComboBox,     // COMBOBOX (DropDownList or DropDown)
  ListBox,      // LISTBOX
  Progress,     // PROGRESS
  IpAddress,    // IPADDRESS
  DateTime,     // DATETIME
  Custom,       // CUSTOM "class"
};

// Control style flags (several may be set).
namespace Style {
constexpr std::uint32_t Group = 1u << 0;
constexpr std::uint32_t TabStop = 1u << 1;
constexpr std::uint32_t Default = 1u << 2;       // default push button
constexpr std::uint32_t Multiline = 1u << 3;     // push button text wraps; multi-line edit
constexpr std::uint32_t Password = 1u << 4;
constexpr std::uint32_t Number = 1u << 5;        // edit takes digits only
constexpr std::uint32_t ReadOnly = 1u << 6;
constexpr std::uint32_t Disabled = 1u << 7;
constexpr std::uint32_t Hidden = 1u << 8;
constexpr std::uint32_t NoPrefix = 1u << 9;      // "&" in static text shown as is
constexpr std::uint32_t DropDown = 1u << 10;     // combo box with an edit field
constexpr std::uint32_t DropDownList = 1u << 11; // combo box, choice only
constexpr std::uint32_t Sort = 1u << 12;
constexpr std::uint32_t VScroll = 1u << 13;
constexpr std::uint32_t HScroll = 1u << 14;
constexpr std::uint32_t AutoHScroll = 1u << 15;
constexpr std::uint32_t WantReturn = 1u << 16;
constexpr std::uint32_t BlackFrame = 1u << 17;
constexpr std::uint32_t EtchedFrame = 1u << 18;
constexpr std::uint32_t Center = 1u << 19;       // text centred (CTEXT)
constexpr std::uint32_t Right = 1u << 20;        // text right-aligned (RTEXT)
constexpr std::uint32_t Border = 1u << 21;
constexpr std::uint32_t Uppercase = 1u << 22;
constexpr std::uint32_t ThreeState = 1u << 23;
constexpr std::uint32_t Notify = 1u << 24;
constexpr std::uint32_t Sunken = 1u << 25;
constexpr std::uint32_t VCenter = 1u << 26;
constexpr std::uint32_t PushLike = 1u << 27;
constexpr std::uint32_t PathEllipsis = 1u << 28;  // static: a text too long loses its middle to "…"
}  // namespace Style

// Dialog style flags.
namespace DialogStyle {
constexpr std::uint32_t SysMenu = 1u << 0;
constexpr std::uint32_t ModalFrame = 1u << 1;
constexpr std::uint32_t Caption = 1u << 2;  // set by a CAPTION statement
constexpr std::uint32_t Popup = 1u << 3;
constexpr std::uint32_t Child = 1u << 4;   // page of a property sheet, or embedded
constexpr std::uint32_t MinimizeBox = 1u << 5;
constexpr std::uint32_t MaximizeBox = 1u << 6;
constexpr std::uint32_t ThickFrame = 1u << 7;
constexpr std::uint32_t CenterWindow = 1u << 8;
constexpr std::uint32_t Control = 1u << 9;
}  // namespace DialogStyle

// A rectangle in dialog units (x, y of the top-left corner, width, height).
struct DluRect {
  int x = 0, y = 0, cx = 0, cy = 0;
  friend bool operator==(const DluRect&, const DluRect&) = default;
};

struct ControlTemplate {
  ControlKind kind = ControlKind::Static;
  int id = -1;             // -1 for labels that nothing addresses
  CString text;            // as written: "&" still marks the mnemonic
  std::uint32_t style = 0; // Style:: flags
  DluRect rect;
  CString className;       // CUSTOM controls only
  int line = 0;            // source line, for messages
};

struct DialogTemplate {
  UINT id = 0;
  CString caption;
  int cx = 0, cy = 0;  // client size in dialog units
  CString fontName = L"MS Shell Dlg";
  int fontSize = 8;
  std::uint32_t style = DialogStyle::SysMenu | DialogStyle::ModalFrame | DialogStyle::Caption;
  std::vector<ControlTemplate> controls;  // template (and tab) order

  // The first control with this id, or null.
  const ControlTemplate* Find(int controlId) const;
};

struct MenuItem {
  enum Type { Command, Separator, Popup } type = Command;
  CString text;                 // "\t" separates the accelerator text
  UINT id = 0;                  // Command only
  bool grayed = false;
  bool checked = false;
  std::vector<MenuItem> items;  // Popup only
};

struct Menu {
  UINT id = 0;
  std::vector<MenuItem> items;
};

struct Toolbar {
  UINT id = 0;
  int buttonCx = 16, buttonCy = 15;
  std::vector<UINT> buttons;  // 0 marks a separator
};

struct Accelerator {
  CString key;  // "N", "F5", "Delete", "Insert", ...
  UINT id = 0;
  bool control = false, shift = false, alt = false;
};

struct AcceleratorTable {
  UINT id = 0;
  std::vector<Accelerator> entries;
};

struct Bitmap {
  UINT id = 0;
  CString fileName;                  // as written in the source
  std::vector<unsigned char> data;   // the file's bytes (PNG, BMP, ...)
};

// Reads a file that a BITMAP statement names; false when it cannot be read.
using FileReader = bool (*)(const std::string& path, std::vector<unsigned char>& out, void* context);

class ResourceSet {
 public:
  CString name;  // "built-in" or the language file's name

  std::map<UINT, CString> strings;
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, Menu> menus;
  std::map<UINT, Toolbar> toolbars;
  std::map<UINT, AcceleratorTable> accelerators;
  std::map<UINT, Bitmap> bitmaps;

  const CString* String(UINT id) const;
  const DialogTemplate* Dialog(UINT id) const;
  const Menu* FindMenu(UINT id) const;
  const Toolbar* FindToolbar(UINT id) const;
  const AcceleratorTable* FindAccelerators(UINT id) const;
  const Bitmap* FindBitmap(UINT id) const;
};

// Parses resource text (UTF-8) into `set`, adding to what it holds already.
// On failure returns false with `error` as "source:line: message"; `set` may
// then hold part of the input. BITMAP files are read through `reader` (may be
// null: BITMAP statements then fail), with paths relative to the source.
bool ParseResourceText(std::string_view text, const std::string& sourceName, ResourceSet& set,
                       CString& error, FileReader reader = nullptr, void* readerContext = nullptr);

// The set compiled in from res/ (parsed once: on first use, or on a thread
// of its own from StartParsing on, the first use then waiting for it).
std::shared_ptr<const ResourceSet> BuiltIn();
// Starts parsing the built-in set on a thread of its own, so that a program
// does other start-up work meanwhile (idempotent; nothing once it is parsed).
void StartParsing();
// The set lookups go to first: a loaded language set, or the built-in one.
std::shared_ptr<const ResourceSet> Active();
// Makes `set` the active set (null: the built-in set alone).
void SetActive(std::shared_ptr<const ResourceSet> set);

// Lookups through the active set, falling back to the built-in set.
// The returned pointers stay valid while the set they come from is held: the
// template functions return a shared owner for that reason.
bool LookupString(UINT id, std::wstring& out);
CString GetString(UINT id);  // empty when absent
std::shared_ptr<const DialogTemplate> FindDialog(UINT id);
std::shared_ptr<const Menu> FindMenu(UINT id);
std::shared_ptr<const Toolbar> FindToolbar(UINT id);
std::shared_ptr<const AcceleratorTable> FindAccelerators(UINT id);
std::shared_ptr<const Bitmap> FindBitmap(UINT id);

// Installs the string lookup that CString::LoadString uses (idempotent).
void Install();

// The language file's fixed name and the pattern of language files.
inline constexpr const char* kLanguageFileName = "ENLangV3.dll";
inline constexpr const char* kLanguageFilePattern = "*langV3.dll";

// Reads a language file (resource text, never loaded as code). Refuses files
// over 16 MiB. Returns null with `error` set on failure.
std::shared_ptr<const ResourceSet> LoadLanguageFile(const std::string& path, CString& error);
// Loads "ENLangV3.dll" from `folder` and makes it the active set.
bool LoadLanguageLibrary(const std::string& folder, CString& error);
// File names in `folder` matching "*langV3.dll" (case-insensitive), sorted.
std::vector<std::string> FindLanguageFiles(const std::string& folder);

}  // namespace Lib_Resource
