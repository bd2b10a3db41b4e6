// The input/output to command assignment without its windows: which kind
// each of the sixteen rows is (converter, discrete, GOOSE), the command
// number it carries, and the chooser's rule that a number is carried by one
// row only. The dialogs (io_assign.h) move these values between their
// controls and these functions.
#pragma once
#include "config_blocks.h"
#include "cstring.h"

#include <array>

namespace IoAssign {

// ---- control ids of template 165 (row i = 1 .. 16) ----------------------------

// The row's radios: converter, discrete, GOOSE (one group, in this order).
constexpr int ConverterRadio(int i) { return 2239 + 3 * (i - 1); }
constexpr int DiscreteRadio(int i) { return 2240 + 3 * (i - 1); }
constexpr int GooseRadio(int i) { return 2241 + 3 * (i - 1); }
constexpr int NumberButton(int i) { return 1511 + i; }  // 1512 .. 1527
inline constexpr int IDC_IN_ORDER = 1540;     // "По порядку"
inline constexpr int IDC_DISABLE_ALL = 1539;  // "Отключить всё"

// ---- control ids of template 171, the command chooser ---------------------------

constexpr int ChooserButton(int n) { return 1512 + n; }  // n = 1 .. 24
inline constexpr int IDC_CHOOSER_OFF = 1537;             // "Отключен"
inline constexpr int IDC_CHOOSER_ROW = 1538;
inline constexpr int IDC_CHOOSER_CURRENT = 1539;

inline constexpr int ROW_COUNT = COMMAND_IO_COUNT;
inline constexpr int COMMAND_COUNT = 24;
inline constexpr int CHOICE_CONVERTER = 0;
inline constexpr int CHOICE_DISCRETE = 1;
inline constexpr int CHOICE_GOOSE = 2;

using Choices = std::array<int, ROW_COUNT>;  // row i at i - 1

// A row's command as its button shows it: the number, or "Отключен" for 0.
CString CommandText(int channelCommand);

// The kinds stored in the blocks; a row whose bits match no kind keeps
// its choice in `choices`.
void LoadChoices(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io, Choices& choices);

// What a row's controls show after the row rules.
struct RowControls {
  CString buttonText;
  bool buttonEnabled = true;
  bool converterAndGooseEnabled = true;
};
// The row rules. With the IEC 61850 module a converter row carries no
// command (its number is cleared at once, its button disabled); without it
// every row is discrete (a row that was not is made so and loses its
// number) and the converter and GOOSE radios are disabled.
std::array<RowControls, ROW_COUNT> UpdateRows(bool hasMc61850, Choices& choices, IoConfig<BYTE> io);

// The kinds into the blocks: the converter bits and the kind bits (a
// converter row also loses its number); kind bits 2-7 are cleared in every
// row.
void StoreChoices(const Choices& choices, ChannelConfig<BYTE> channel, IoConfig<BYTE> io);
// "По порядку": every row that is not a converter row carries its own row
// number.
void NumberInOrder(const Choices& choices, IoConfig<BYTE> io);
// "Отключить всё": no row carries a command.
void DisableAll(IoConfig<BYTE> io);

// The chooser of row `row`: number n (1 .. 24) at index n - 1 is offered
// unless another row carries it; the row's own number is always offered.
std::array<bool, COMMAND_COUNT> OfferedCommands(IoConfig<const BYTE> io, int row);

// Choosing n for `row`: taken (written into the row) when no row carries n,
// or only the row itself does; otherwise refused with the highest row that
// carries n, for message 761.
struct Choice {
  bool taken = false;
  int highestRow = 0;
};
Choice ChooseCommand(IoConfig<BYTE> io, int row, int n);

}  // namespace IoAssign
