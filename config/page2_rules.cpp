/*
 * Moves the command rows between the configuration block and Page2Values, and applies the rules
 * that link a row's kind, channel command and output type. Load fills the values;
 * ApplyChannelStates reads the loaded types, so it must run after Load, and zeroes what a row
 * cannot use. The check for fixed outputs works on the edited values and yields the row numbers
 * for the message, and Store writes the values back.
 */
#include "page2_rules.h"

namespace Page2 {

namespace {
constexpr UINT IDS_FIXED_WITHOUT_CHARACTERISTIC = 348;
constexpr BYTE kStoredNoType = 3;
}  // namespace

RowState RowActivity(const CommandIoEntry& entry) {
  // Tested before the discrete bit, so an entry with both bits set follows the GOOSE rule.
  if (entry.ioKind & IO_KIND_GOOSE) return {false, entry.channelCommand != 0};
  if ((entry.ioKind & IO_KIND_DISCRETE) && entry.channelCommand == 0) return {false, false};
  return {true, true};
}

void Load(IoConfig<const BYTE> io, Page2Values& v) {
  for (int r = 0; r < ROW_COUNT; ++r) {
    const CommandIoEntry e = io.CommandIo(r);
    v.outputTime[r] = e.outputTime;
    v.inputControl[r] = e.InputControl() ? 1 : 0;
    v.debounce[r] = e.Debounce();
    v.type[r] = e.OutputType() <= OUTPUT_EXTEND ? e.OutputType() : NO_TYPE;
  }
}

ChannelStates ApplyChannelStates(IoConfig<const BYTE> io, Page2Values& v) {
  ChannelStates s;
  for (int r = 0; r < ROW_COUNT; ++r) {
    s.rows[r] = RowActivity(io.CommandIo(r));
    if (!s.rows[r].debounceEnabled) v.debounce[r] = 0;
    if (v.type[r] == OUTPUT_AS_IS) v.outputTime[r] = 0;
    // Goes by the type in the values, not the block. NO_TYPE differs from "as is", so an active
    // row without an item stays editable.
    s.characteristicEnabled[r] = CharacteristicEditable(io.CommandIo(r), v.type[r]);
  }
  return s;
}

int CharacteristicForType(int type) {
  switch (type) {
    case OUTPUT_FIXED: return 100;
    case OUTPUT_EXTEND: return 10;
    default: return 0;
  }
}

std::vector<int> FixedOutputsWithoutCharacteristic(IoConfig<const BYTE> io, const Page2Values& v) {
  std::vector<int> rows;
  for (int r = 0; r < ROW_COUNT; ++r)
    if (v.type[r] == OUTPUT_FIXED && v.outputTime[r] == 0 && CharacteristicEditable(io.CommandIo(r), v.type[r]))
      rows.push_back(r + 1);
  return rows;
}

CString FixedOutputsMessage(const std::vector<int>& rows) {
  CString list;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (k) list += L", ";
    list.AppendFormat(CString("%d"), rows[k]);
  }
  CString text;
  text.FormatMessage(IDS_FIXED_WITHOUT_CHARACTERISTIC, list);
  return text;
}

void Store(const Page2Values& v, IoConfig<BYTE> io) {
  for (int r = 0; r < ROW_COUNT; ++r) {
    // Starting from the stored entry keeps the fields not set here; inputFlags is rebuilt whole.
    CommandIoEntry e = io.CommandIo(r);
    const BYTE type = v.type[r] == NO_TYPE ? kStoredNoType : static_cast<BYTE>(v.type[r]);
    e.inputFlags = CommandIoEntry::MakeInputFlags(v.debounce[r], v.inputControl[r] != 0, type);
    e.outputTime = static_cast<WORD>(v.outputTime[r]);
    io.SetCommandIo(r, e);
  }
}

}  // namespace Page2
