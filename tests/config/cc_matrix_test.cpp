// The check-box rules of the cross-connection matrix and its load and store,
// without windows.
#include "cc_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using namespace Lib_CrossConnect;

// A box of a visible block: block k (MATRIX_*), row r, column c.
struct Ref {
  // k subscripts kVisibleBlocks; r and c run from 0 to 7 inside that block, r for the source
  // command and c for the destination command.
  int k, r, c;
};
// Goes through the block's place in kVisibleBlocks to the flat index that also subscripts Grid, so
// expected and actual boxes can be compared as plain sets of integers.
int IndexOf(const Ref& b) {
  const GridBlock& g = kVisibleBlocks[static_cast<std::size_t>(b.k)];
  return BoxIndex(g.row, g.column, b.r, b.c);
}

std::set<int> Boxes(std::initializer_list<Ref> refs) {
  std::set<int> out;
  for (const Ref& r : refs) out.insert(IndexOf(r));
  return out;
}
std::set<int> Row(int k, int r) {
  std::set<int> out;
  for (int c = 0; c < 8; ++c) out.insert(IndexOf({k, r, c}));
  return out;
}
std::set<int> Column(int k, int c) {
  std::set<int> out;
  for (int r = 0; r < 8; ++r) out.insert(IndexOf({k, r, c}));
  return out;
}
std::set<int> Block(int k) {
  std::set<int> out;
  for (int r = 0; r < 8; ++r) out.merge(Row(k, r));
  return out;
}
std::set<int> Union(std::initializer_list<std::set<int>> sets) {
  std::set<int> out;
  // Each set is copied because merge moves nodes out of its argument, and the elements of an
  // initializer_list are const. An index found in several sets appears once in the result.
  for (std::set<int> s : sets) out.merge(s);
  return out;
}
// Typically takes the checked box out of its column: Minus(Column(0, 2), Boxes({{0, 0, 2}}))
// leaves the seven boxes that the check disables.
std::set<int> Minus(std::set<int> a, const std::set<int>& b) {
  for (int i : b) a.erase(i);
  return a;
}

// The comparisons are limited to these boxes, so the state of grid boxes outside the visible
// blocks cannot fail a case.
std::set<int> VisibleIndices() {
  std::set<int> out;
  for (int k = 0; k < MATRIX_BLOCK_COUNT; ++k) out.merge(Block(k));
  return out;
}

// Block 3 whose first eight rows carry the commands of group `group` (0 .. 2),
// less those in `missing`.
ConfigBlock IoCarrying(int group, const std::vector<int>& missing) {
  // Zeroed first, so that only the eight rows written below name commands.
  ConfigBlock block{};
  IoConfig<BYTE> io(block.data());
  for (int k = 0; k < 8; ++k) {
    // Commands count from 1: group 1 with k = 2 gives 8 + 2 + 1 = 11.
    const int n = 8 * group + k + 1;
    CommandIoEntry e;
    // A missing command keeps its row but is written as 0, which matches no command number.
    e.channelCommand = std::find(missing.begin(), missing.end(), n) == missing.end() ? static_cast<BYTE>(n) : 0;
    io.SetCommandIo(k, e);
  }
  return block;
}

// The rules as the dialog runs them when it opens: column and local-I/O, then
// the directions.
void Open(Grid& grid, IoConfig<const BYTE> io, int group, Directions present) {
  // The order shows in the results. With command 1 missing and boxes {0, 0, 3} and {0, 5, 3}
  // loaded, the column rule keeps the upper box and disables the rest of the column; the local-I/O
  // rule then unchecks that upper box. Nothing runs the column rule again, so the whole column
  // stays disabled until a click.
  ApplyColumnRule(grid, present);
  ApplyLocalIoRule(grid, io, group);
  ApplyDirectionRule(grid, present);
}
// ... and on a click of a box.
void Click(Grid& grid, int index, IoConfig<const BYTE> io, int group, Directions present) {
  Box& box = grid[static_cast<std::size_t>(index)];
  // A fatal assertion leaves only this helper: the box is not toggled, but the calling test goes
  // on and still compares the sets.
  ASSERT_TRUE(box.enabled) << "a disabled box cannot be clicked";
  box.checked = !box.checked;
  // The column rule can enable boxes again, so the local-I/O rule has to follow it to disable
  // those without a local command. The direction rule is not repeated here; one case clicks twice
  // with TPE2 absent to check that its blocks stay disabled regardless.
  ApplyColumnRule(grid, present);
  ApplyLocalIoRule(grid, io, group);
}

// Each case loads checks, opens, clicks and compares the final state. For example, with group 1
// and command 11 missing, index 2 has no local input or output: row 2 of the two input blocks and
// column 2 of the two output blocks are disabled, and the loaded box {2, 5, 2} is cleared. Box {3,
// 2, 2} joins the two TPE directions, needs no local command and stays checked.
TEST(CrossConnectRules, ChecksAndEnablingAfterOpeningAndClicks) {
  constexpr Directions both{true, true};
  struct Case {
    const char* name;
    int group;
    Directions present;
    std::vector<int> missingIo;  // commands that no input/output row carries
    // State before any rule has run, so it may hold several sources for one destination.
    std::set<int> checkedOnLoad;
    // Applied in order, each seeing the state left by the one before.
    std::vector<Ref> clicks;
    std::set<int> checked;   // expected, among the visible boxes
    std::set<int> disabled;  // expected, among the visible boxes
  } const cases[] = {
      {"two sources in one column: the upper one stays", 0, both, {}, Boxes({{0, 0, 2}, {0, 3, 2}}), {},
       Boxes({{0, 0, 2}}), Minus(Column(0, 2), Boxes({{0, 0, 2}}))},
      {"a source per kind: the column of a destination spans two blocks", 0, both, {},
       Boxes({{MATRIX_INPUTS_TO_TPE1, 1, 4}, {MATRIX_TPE2_TO_TPE1, 6, 4}}), {},
       Boxes({{MATRIX_INPUTS_TO_TPE1, 1, 4}, {MATRIX_TPE2_TO_TPE1, 6, 4}}),
       Union({Minus(Column(MATRIX_INPUTS_TO_TPE1, 4), Boxes({{MATRIX_INPUTS_TO_TPE1, 1, 4}})),
              Minus(Column(MATRIX_TPE2_TO_TPE1, 4), Boxes({{MATRIX_TPE2_TO_TPE1, 6, 4}}))})},
      {"command 11 without local input/output (group 9-16)", 1, both, {11}, Boxes({{2, 5, 2}, {3, 2, 2}}), {},
       Boxes({{3, 2, 2}}),
       Union({Row(MATRIX_INPUTS_TO_TPE1, 2), Row(MATRIX_INPUTS_TO_TPE2, 2), Column(MATRIX_TPE1_TO_OUTPUTS, 2),
              Column(MATRIX_TPE2_TO_OUTPUTS, 2), Minus(Column(3, 2), Boxes({{3, 2, 2}}))})},
      {"TPE1 absent", 0, {false, true}, {}, Boxes({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}),
       {},
       Boxes({{1, 0, 0}, {4, 0, 0}}),
       Union({Block(MATRIX_INPUTS_TO_TPE1), Block(MATRIX_TPE1_TO_OUTPUTS), Block(MATRIX_TPE1_TO_TPE2),
              Block(MATRIX_TPE2_TO_TPE1), Minus(Column(1, 0), Boxes({{1, 0, 0}})),
              Minus(Column(4, 0), Boxes({{4, 0, 0}}))})},
      {"TPE2 absent", 0, {true, false}, {}, Boxes({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}), {},
       Boxes({{0, 0, 0}}),
       Union({Block(MATRIX_INPUTS_TO_TPE2), Block(MATRIX_TPE1_TO_TPE2), Block(MATRIX_TPE2_TO_OUTPUTS),
              Block(MATRIX_TPE2_TO_TPE1), Minus(Column(0, 0), Boxes({{0, 0, 0}}))})},
      {"the blocks of an absent direction stay disabled through clicks", 0, {true, false}, {}, {}, {{0, 0, 0}, {0, 0, 0}},
       {}, Union({Block(1), Block(3), Block(4), Block(5)})},
      {"a check disables the rest of its column", 0, both, {}, {}, {{2, 4, 6}}, Boxes({{2, 4, 6}}),
       Minus(Column(2, 6), Boxes({{2, 4, 6}}))},
      {"unchecking the only check of a column: the local-I/O rule disables again", 0, both, {5},
       Boxes({{MATRIX_TPE1_TO_TPE2, 0, 1}}), {{MATRIX_TPE1_TO_TPE2, 0, 1}}, {},
       Union({Row(0, 4), Row(1, 4), Column(2, 4), Column(4, 4)})},
      {"the first source of a column lacks local input: the column stays disabled until the next click", 0, both, {1},
       Boxes({{0, 0, 3}, {0, 5, 3}}), {}, {}, Union({Row(0, 0), Row(1, 0), Column(2, 0), Column(4, 0), Column(0, 3)})},
      {"... and the next click anywhere enables it again", 0, both, {1}, Boxes({{0, 0, 3}, {0, 5, 3}}), {{5, 7, 7}},
       Boxes({{5, 7, 7}}),
       Union({Row(0, 0), Row(1, 0), Column(2, 0), Column(4, 0), Minus(Column(5, 7), Boxes({{5, 7, 7}}))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigBlock block = IoCarrying(c.group, c.missingIo);
    const IoConfig<const BYTE> io(block.data());
    Grid grid;
    // Written straight into the grid, not through Click, which would refuse a second check in a
    // column already disabled.
    for (int i : c.checkedOnLoad) grid[static_cast<std::size_t>(i)].checked = true;
    Open(grid, io, c.group, c.present);
    for (const Ref& r : c.clicks) Click(grid, IndexOf(r), io, c.group, c.present);
    std::set<int> checked, disabled;
    // Both sets are gathered after the last click, so intermediate states are tested only through
    // Click's own assertion.
    for (int i : VisibleIndices()) {
      if (grid[static_cast<std::size_t>(i)].checked) checked.insert(i);
      if (!grid[static_cast<std::size_t>(i)].enabled) disabled.insert(i);
    }
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(disabled, c.disabled);
  }
}

}  // namespace
