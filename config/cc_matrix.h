// The cross-connection matrix of one command group as the matrix dialog shows
// it: 576 check boxes in a 3 x 3 grid of 8 x 8 blocks, and the rules that keep
// them consistent. No window code here: the dialog reads its boxes into a
// Grid, applies the rules and writes the boxes back.
//
// Grid row R is the source kind (0 local inputs, 1 Rx TPE1, 2 Rx TPE2), grid
// column C the destination kind (0 local outputs, 1 Tx TPE1, 2 Tx TPE2). In a
// block, row r is the group's source command r + 1 and column c its
// destination command c + 1. The diagonal blocks (a kind to itself) exist in
// the grid but are never loaded or stored. The six others are stored in the
// order of the MATRIX_* constants, 8 bytes each: byte 8k + r, bit c.
#pragma once
#include "config_blocks.h"

#include <array>

namespace Lib_CrossConnect {

inline constexpr int KIND_COUNT = 3;
inline constexpr int BOX_COUNT = KIND_COUNT * KIND_COUNT * COMMANDS_PER_GROUP * COMMANDS_PER_GROUP;
inline constexpr UINT IDC_FIRST_BOX = 1355;
inline constexpr UINT IDC_LAST_BOX = IDC_FIRST_BOX + BOX_COUNT - 1;
inline constexpr UINT IDC_FIRST_OPERATOR = 1180;
inline constexpr UINT IDC_LAST_OPERATOR = IDC_FIRST_OPERATOR + OPERATORS_PER_GROUP - 1;

struct GridBlock {
  int row;     // R: source kind
  int column;  // C: destination kind
};
// The visible blocks, index MATRIX_*.
inline constexpr std::array<GridBlock, MATRIX_BLOCK_COUNT> kVisibleBlocks{{{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}}};

// Index of the box (R, C, r, c) in the grid; its control id is IDC_FIRST_BOX + index.
constexpr int BoxIndex(int R, int C, int r, int c) {
  return KIND_COUNT * 64 * R + 64 * C + COMMANDS_PER_GROUP * r + c;
}
constexpr UINT BoxId(int R, int C, int r, int c) { return IDC_FIRST_BOX + static_cast<UINT>(BoxIndex(R, C, r, c)); }

struct Box {
  bool checked = false;
  bool enabled = true;
  friend bool operator==(const Box&, const Box&) = default;
};
using Grid = std::array<Box, BOX_COUNT>;

// The directions carried on a line interface (of any command group).
struct Directions {
  bool tpe1 = false;
  bool tpe2 = false;
};
// TPE1 present when li1Groups | li2Groups has a bit of 0x07, TPE2 of 0x38.
Directions PresentDirections(IoConfig<const BYTE> io);

// Whether the directions that visible block k connects are present.
bool BlockUsable(int k, Directions present);

// The checks of the six visible blocks from the matrix of group `group` (0 .. 2).
void LoadMatrix(Grid& grid, ChannelConfig<const BYTE> channel, int group);
// The group's 48 matrix bytes rebuilt from the checks of the visible blocks.
void StoreMatrix(const Grid& grid, ChannelConfig<BYTE> channel, int group);

// One source per destination and source kind: in each column of a visible
// block the first checked box (from the top) keeps its check and its enabled
// state, the others are unchecked and disabled; a column with no check is
// enabled whole when the block's directions are present and left as it is
// when not.
void ApplyColumnRule(Grid& grid, Directions present);
// A command of group `group` that no input/output row carries has no local
// input and no local output: its row in the blocks from the local inputs and
// its column in the blocks to the local outputs are unchecked and disabled.
void ApplyLocalIoRule(Grid& grid, IoConfig<const BYTE> io, int group);
// The blocks of an absent direction are unchecked and disabled.
void ApplyDirectionRule(Grid& grid, Directions present);

// Operator values in the dialog: -1 unset (stored 3), 0 OR, 1 AND, 2 kept as
// stored (no operator of its own).
inline constexpr int OPERATOR_UNSET = -1;
int OperatorValue(BYTE stored);
BYTE StoredOperator(int value);
// "&&" (one ampersand on a button) for AND, "+" for every other value.
CString OperatorCaption(int value);

}  // namespace Lib_CrossConnect
