/*
 * Holds the row rules as functions over block views and a Choices array, without state of their
 * own. A row's kind is spread over two places, the converter bit in the channel block and the kind
 * bits in its I/O entry: LoadChoices merges them into one choice and StoreChoices splits them
 * again. Command numbers are written straight to the I/O block, so they can change well before the
 * kinds are stored.
 */
#include "io_assign_rules.h"

namespace IoAssign {

namespace {

constexpr UINT IDS_OFF = 600;  // "Отключен"
constexpr BYTE kKindBits = IO_KIND_DISCRETE | IO_KIND_GOOSE;

// Here r counts from 0, while the chooser functions take a row from 1. Reading the entry first
// preserves its kind bits.
void SetCommand(IoConfig<BYTE> io, int r, BYTE command) {
  CommandIoEntry e = io.CommandIo(r);
  e.channelCommand = command;
  io.SetCommandIo(r, e);
}

}  // namespace

CString CommandText(int channelCommand) {
  if (channelCommand == 0) return CString::Loaded(IDS_OFF);
  CString text;
  text.Format(CString("%d"), channelCommand);
  return text;
}

void LoadChoices(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io, Choices& choices) {
  for (int r = 0; r < ROW_COUNT; ++r) {
    const bool converter = channel.IsConverterRow(r);
    const BYTE kind = io.CommandIo(r).ioKind & kKindBits;
    // Contradictory bits, such as a converter row with a discrete kind, match no branch. The
    // dialog's array starts zeroed, so on the first load such a row shows as converter.
    if (converter && kind == 0) {
      choices[r] = CHOICE_CONVERTER;
    } else if (!converter && kind == IO_KIND_DISCRETE) {
      choices[r] = CHOICE_DISCRETE;
    } else if (!converter && kind == IO_KIND_GOOSE) {
      choices[r] = CHOICE_GOOSE;
    }
  }
}

std::array<RowControls, ROW_COUNT> UpdateRows(bool hasMc61850, Choices& choices, IoConfig<BYTE> io) {
  std::array<RowControls, ROW_COUNT> rows;
  for (int r = 0; r < ROW_COUNT; ++r) {
    RowControls& c = rows[r];
    if (hasMc61850) {
      if (choices[r] == CHOICE_CONVERTER) {
        SetCommand(io, r, 0);
        c.buttonEnabled = false;
      }
    } else {
      c.converterAndGooseEnabled = false;
      // A row that is already discrete keeps its number; only a row forced to change loses it.
      if (choices[r] != CHOICE_DISCRETE) {
        choices[r] = CHOICE_DISCRETE;
        SetCommand(io, r, 0);
      }
    }
    // Read after the rules, so a number they have just cleared shows as off.
    c.buttonText = CommandText(io.CommandIo(r).channelCommand);
  }
  return rows;
}

void StoreChoices(const Choices& choices, ChannelConfig<BYTE> channel, IoConfig<BYTE> io) {
  // Starts from the stored bits so that a row with an unknown choice keeps its own. Row 4 (r = 3)
  // has bit 0x0008.
  WORD converterRows = channel.ConverterRows();
  for (int r = 0; r < ROW_COUNT; ++r) {
    CommandIoEntry e = io.CommandIo(r);
    const WORD bit = static_cast<WORD>(1u << r);
    switch (choices[r]) {
      case CHOICE_CONVERTER:
        converterRows |= bit;
        e.ioKind &= static_cast<BYTE>(~kKindBits);
        e.channelCommand = 0;
        break;
      case CHOICE_DISCRETE:
        converterRows &= static_cast<WORD>(~bit);
        e.ioKind = static_cast<BYTE>((e.ioKind & ~kKindBits) | IO_KIND_DISCRETE);
        break;
      case CHOICE_GOOSE:
        converterRows &= static_cast<WORD>(~bit);
        e.ioKind = static_cast<BYTE>((e.ioKind & ~kKindBits) | IO_KIND_GOOSE);
        break;
      default: break;
    }
    e.ioKind &= kKindBits;
    io.SetCommandIo(r, e);
  }
  channel.SetConverterRows(converterRows);
}

void NumberInOrder(const Choices& choices, IoConfig<BYTE> io) {
  // Converter rows are skipped; a number one still holds goes in StoreChoices, which the dialog
  // runs next.
  for (int r = 0; r < ROW_COUNT; ++r)
    if (choices[r] != CHOICE_CONVERTER) SetCommand(io, r, static_cast<BYTE>(r + 1));
}

void DisableAll(IoConfig<BYTE> io) {
  for (int r = 0; r < ROW_COUNT; ++r) SetCommand(io, r, 0);
}

std::array<bool, COMMAND_COUNT> OfferedCommands(IoConfig<const BYTE> io, int row) {
  std::array<bool, COMMAND_COUNT> offered;
  offered.fill(true);
  for (int r = 0; r < ROW_COUNT; ++r) {
    const int n = io.CommandIo(r).channelCommand;
    if (n >= 1 && n <= COMMAND_COUNT) offered[n - 1] = false;
  }
  const int own = io.CommandIo(row - 1).channelCommand;
  // If rows 2 and 5 both carry 7, the chooser of row 2 still offers 7, but ChooseCommand counts
  // two carriers and refuses it, reporting row 5.
  if (own >= 1 && own <= COMMAND_COUNT) offered[own - 1] = true;
  return offered;
}

Choice ChooseCommand(IoConfig<BYTE> io, int row, int n) {
  int count = 0, highest = 0;
  for (int r = 0; r < ROW_COUNT; ++r) {
    if (io.CommandIo(r).channelCommand == n) {
      ++count;
      // Rows are scanned upwards, so the last match is the highest.
      highest = r + 1;
    }
  }
  const bool ownOnly = count == 1 && io.CommandIo(row - 1).channelCommand == n;
  if (count == 0 || ownOnly) {
    SetCommand(io, row - 1, static_cast<BYTE>(n));
    return {true, 0};
  }
  return {false, highest};
}

}  // namespace IoAssign
