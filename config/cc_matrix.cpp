/*
 * Converts a command group's routing bits to check boxes and back, and applies the rules that
 * untick and disable boxes in between. The rules share only the Grid, and ApplyColumnRule is the
 * one that enables boxes again. Order therefore matters: run after ApplyLocalIoRule, it can enable
 * boxes of a command without local input or output.
 */
#include "cc_matrix.h"

namespace Lib_CrossConnect {

namespace {

constexpr BYTE TPE1_GROUP_BITS = 0x07;
constexpr BYTE TPE2_GROUP_BITS = 0x38;

Box& At(Grid& grid, const GridBlock& b, int r, int c) { return grid[static_cast<std::size_t>(BoxIndex(b.row, b.column, r, c))]; }
const Box& At(const Grid& grid, const GridBlock& b, int r, int c) {
  return grid[static_cast<std::size_t>(BoxIndex(b.row, b.column, r, c))];
}

// Unticks as well as disables, because StoreMatrix looks at the check alone: a box that was only
// disabled would still be stored as a route.
void Clear(Box& box) {
  box.checked = false;
  box.enabled = false;
}

bool NeedsTpe1(const GridBlock& b) { return b.row == 1 || b.column == 1; }
bool NeedsTpe2(const GridBlock& b) { return b.row == 2 || b.column == 2; }

bool HasLocalIo(IoConfig<const BYTE> io, int command) {
  for (int i = 0; i < COMMAND_IO_COUNT; ++i)
    if (io.CommandIo(i).channelCommand == command) return true;
  return false;
}

}  // namespace

Directions PresentDirections(IoConfig<const BYTE> io) {
  // Either line is enough. Li1Groups 0x01 with Li2Groups 0x10 gives 0x11, so both directions are
  // present.
  const BYTE carried = static_cast<BYTE>(io.Li1Groups() | io.Li2Groups());
  return Directions{(carried & TPE1_GROUP_BITS) != 0, (carried & TPE2_GROUP_BITS) != 0};
}

bool BlockUsable(int k, Directions present) {
  const GridBlock& b = kVisibleBlocks[static_cast<std::size_t>(k)];
  // Block 0 (local inputs to TPE1) needs TPE1 alone; block 3 (TPE1 to TPE2) needs both.
  return (!NeedsTpe1(b) || present.tpe1) && (!NeedsTpe2(b) || present.tpe2);
}

void LoadMatrix(Grid& grid, ChannelConfig<const BYTE> channel, int group) {
  for (int k = 0; k < MATRIX_BLOCK_COUNT; ++k)
    for (int r = 0; r < COMMANDS_PER_GROUP; ++r)
      for (int c = 0; c < COMMANDS_PER_GROUP; ++c)
        At(grid, kVisibleBlocks[static_cast<std::size_t>(k)], r, c).checked = channel.IsRouted(group, k, r, c);
}

void StoreMatrix(const Grid& grid, ChannelConfig<BYTE> channel, int group) {
  for (int k = 0; k < MATRIX_BLOCK_COUNT; ++k)
    for (int r = 0; r < COMMANDS_PER_GROUP; ++r) {
      // Starts from zero so that an unticked box clears its stored bit; ticks in columns 0 and 3
      // give 0x09.
      BYTE row = 0;
      for (int c = 0; c < COMMANDS_PER_GROUP; ++c)
        if (At(grid, kVisibleBlocks[static_cast<std::size_t>(k)], r, c).checked) row |= static_cast<BYTE>(1u << c);
      channel.SetMatrixRow(group, k, r, row);
    }
}

void ApplyColumnRule(Grid& grid, Directions present) {
  for (int k = 0; k < MATRIX_BLOCK_COUNT; ++k) {
    const GridBlock& b = kVisibleBlocks[static_cast<std::size_t>(k)];
    for (int c = 0; c < COMMANDS_PER_GROUP; ++c) {
      int first = -1;
      for (int r = 0; r < COMMANDS_PER_GROUP && first < 0; ++r)
        if (At(grid, b, r, c).checked) first = r;
      if (first >= 0) {
        // With rows 2 and 5 ticked, row 2 wins and the seven others are cleared. They stay
        // disabled until a later call finds the column empty.
        for (int r = 0; r < COMMANDS_PER_GROUP; ++r)
          if (r != first) Clear(At(grid, b, r, c));
      } else if (BlockUsable(k, present)) {
        for (int r = 0; r < COMMANDS_PER_GROUP; ++r) At(grid, b, r, c).enabled = true;
      }
    }
  }
}

void ApplyLocalIoRule(Grid& grid, IoConfig<const BYTE> io, int group) {
  const GridBlock& inputsToTpe1 = kVisibleBlocks[MATRIX_INPUTS_TO_TPE1];
  const GridBlock& inputsToTpe2 = kVisibleBlocks[MATRIX_INPUTS_TO_TPE2];
  const GridBlock& tpe1ToOutputs = kVisibleBlocks[MATRIX_TPE1_TO_OUTPUTS];
  const GridBlock& tpe2ToOutputs = kVisibleBlocks[MATRIX_TPE2_TO_OUTPUTS];
  for (int k = 0; k < COMMANDS_PER_GROUP; ++k) {
    // Command numbers run from 1 across the groups: group 1, k = 2 is command 11.
    if (HasLocalIo(io, COMMANDS_PER_GROUP * group + k + 1)) continue;
    for (int i = 0; i < COMMANDS_PER_GROUP; ++i) {
      // The same command is a source row in the first two blocks and a destination column in the
      // last two, hence the swapped indices.
      Clear(At(grid, inputsToTpe1, k, i));
      Clear(At(grid, inputsToTpe2, k, i));
      Clear(At(grid, tpe1ToOutputs, i, k));
      Clear(At(grid, tpe2ToOutputs, i, k));
    }
  }
}

void ApplyDirectionRule(Grid& grid, Directions present) {
  const auto clearBlocks = [&grid](bool (*needs)(const GridBlock&)) {
    for (const GridBlock& b : kVisibleBlocks) {
      if (!needs(b)) continue;
      for (int r = 0; r < COMMANDS_PER_GROUP; ++r)
        for (int c = 0; c < COMMANDS_PER_GROUP; ++c) Clear(At(grid, b, r, c));
    }
  };
  // The two blocks between TPE1 and TPE2 match both predicates, so losing either direction clears
  // them.
  if (!present.tpe1) clearBlocks(NeedsTpe1);
  if (!present.tpe2) clearBlocks(NeedsTpe2);
}

int OperatorValue(BYTE stored) {
  // Only the two low bits count: 2 passes through, 3 becomes -1, and StoredOperator turns each
  // back.
  const int v = stored & 0x03;
  return v == OPERATOR_NOT_SET ? OPERATOR_UNSET : v;
}

BYTE StoredOperator(int value) {
  return value == OPERATOR_UNSET ? OPERATOR_NOT_SET : static_cast<BYTE>(value & 0x03);
}

CString OperatorCaption(int value) { return value == OPERATOR_AND ? CString(L"&&") : CString(L"+"); }

}  // namespace Lib_CrossConnect
