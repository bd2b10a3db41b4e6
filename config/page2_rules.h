// Page 2 of the configuration wizard without its window: the values of the
// sixteen command input/output rows, their load and store, which rows can
// be edited, the characteristic a type change puts in, and the check of
// fixed-duration outputs. The page (config_page2.h) moves these values
// between its controls and these functions.
#pragma once
#include "config_blocks.h"
#include "cstring.h"

#include <vector>

namespace Page2 {

// ---- control ids of template 149 (row i = 1 .. 16) ----------------------------

constexpr int DebounceEdit(int i) { return 1123 + i; }
constexpr int InputControlBox(int i) { return 1499 + 2 * i; }
constexpr int InputControlLabel(int i) { return 1500 + 2 * i; }  // "5 сек."
constexpr int TypeCombo(int i) { return i == 1 ? 1140 : 1154 + i; }
constexpr int CharacteristicEdit(int i) { return i == 16 ? 1171 : 1140 + i; }
inline constexpr int IDC_TEXT_DESCRIPTIONS = 2241;

inline constexpr int ROW_COUNT = COMMAND_IO_COUNT;
inline constexpr int DEBOUNCE_MAX = 20;
inline constexpr int CHARACTERISTIC_MAX = 60000;
// Type combo items, in this order: "\"Как есть\" в канале", "Фикс. длительность", "Удлинение".
inline constexpr UINT IDS_OUTPUT_TYPES[3] = {345, 346, 347};
// The combo shows no item (a stored type 3).
inline constexpr int NO_TYPE = -1;

// The exchange values of the rows, index i - 1 for row i; the values after
// construction are those of a new page.
struct Page2Values {
  int debounce[ROW_COUNT];
  int outputTime[ROW_COUNT];
  int inputControl[ROW_COUNT] = {};
  int type[ROW_COUNT] = {};  // combo item = output type, NO_TYPE for none

  Page2Values() {
    for (int& d : debounce) d = 5;
    for (int& t : outputTime) t = 100;
  }
};

// What the row's kind and channel command allow.
struct RowState {
  bool debounceEnabled = true;  // false: the debounce is also forced to 0
  bool active = true;           // input control, its label, type and characteristic
};

// A GOOSE row carries its command over the bus, so it has no debounce and is
// active only with a command; a discrete row without a command is inactive;
// a discrete row with one and a converter row (no kind bit) are editable.
RowState RowActivity(const CommandIoEntry& entry);

// Block copy to values (a stored type 3 gives NO_TYPE).
void Load(IoConfig<const BYTE> io, Page2Values& v);

// The row states after a load: a disabled debounce becomes 0, and a row of
// type "as is" gets characteristic 0 with its edit disabled
// (`characteristicEnabled`).
struct ChannelStates {
  RowState rows[ROW_COUNT];
  bool characteristicEnabled[ROW_COUNT];
};
ChannelStates ApplyChannelStates(IoConfig<const BYTE> io, Page2Values& v);

// The characteristic a newly chosen type puts in, and whether its edit is
// usable: "as is" 0 (disabled), fixed duration 100, extension 10.
int CharacteristicForType(int type);
inline bool CharacteristicUsable(int type) { return type != OUTPUT_AS_IS; }
// Whether the user can edit the row's characteristic: an active row of a
// type other than "as is". Only what can be edited is checked: a locked
// value (a device's characteristic above 60000 in a row without a command,
// say) is stored back as it stands and never keeps the page.
inline bool CharacteristicEditable(const CommandIoEntry& entry, int type) {
  return RowActivity(entry).active && CharacteristicUsable(type);
}

// Rows (1 .. 16, ascending) of type "fixed duration" with characteristic 0
// whose characteristic the user can edit.
std::vector<int> FixedOutputsWithoutCharacteristic(IoConfig<const BYTE> io, const Page2Values& v);
// Message 348 listing those rows ("..., 3, 12").
CString FixedOutputsMessage(const std::vector<int>& rows);

// Values to block copy: input flags and characteristic of every row; the
// channel command and kind are never written. The debounce goes through the
// 5-bit field only; a combo without an item stores type 3.
void Store(const Page2Values& v, IoConfig<BYTE> io);

}  // namespace Page2
