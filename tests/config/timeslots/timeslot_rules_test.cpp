// The time-slot rules over small block fixtures: line assignment, what
// entering the page does to the masks, both availability rules, the slot
// occupancy and both stores.
#include "timeslot_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Group indices in mask order.
constexpr int T1_1_8 = 0, T1_9_16 = 1, T1_17_24 = 2, T2_1_8 = 3, T2_9_16 = 4, T2_17_24 = 5;

DWORD Slots(std::initializer_list<int> slots) {
  DWORD mask = 0;
  for (int k : slots) mask |= TimeSlotBit(k);
  return mask;
}

// A line assignment written the way the cases read.
struct Lines {
  LineAssignment a;
  Lines& On(int line) {
    (line == LINE_1 ? a.line1On : a.line2On) = 1;
    return *this;
  }
  Lines& Working(int line, std::initializer_list<int> groups) {
    for (int g : groups) (line == LINE_1 ? a.line1Working : a.line2Working)[g] = 1;
    return *this;
  }
  Lines& Reserve(int line, std::initializer_list<int> groups) {
    for (int g : groups) (line == LINE_1 ? a.line1Reserve : a.line2Reserve)[g] = 1;
    return *this;
  }
  Lines& Restricted(int line) {
    (line == LINE_1 ? a.line1Restricted : a.line2Restricted) = 1;
    return *this;
  }
  Lines& ExtraRestricted() {
    a.line2ExtraRestricted = 1;
    return *this;
  }
  operator const LineAssignment&() const { return a; }
};

// Blocks 1 and 3 with the fields the time slots use.
struct Blocks {
  ConfigBlock channel{};
  ConfigBlock io{};
  // Makes a fresh view on this object's own array at each call, so a copied Blocks has independent
  // data and no view left pointing at the source. Loops over case tables copy their case because
  // this call needs a non-const object.
  ChannelConfig<BYTE> Channel() { return ChannelConfig<BYTE>(channel.data()); }
  IoConfig<BYTE> Io() { return IoConfig<BYTE>(io.data()); }

  Blocks& Lines(BYTE flags, BYTE mode) {
    Channel().SetLineFlags(flags);
    Channel().SetLineMode(mode);
    return *this;
  }
  Blocks& Groups(BYTE li1, BYTE li2) {
    Io().SetLi1Groups(li1);
    Io().SetLi2Groups(li2);
    return *this;
  }
  Blocks& Modes(BYTE reserveModes) {
    Channel().SetReserveModes(reserveModes);
    return *this;
  }
  Blocks& Working(int g, DWORD mask) {
    Channel().SetWorkingSlots(g, mask);
    return *this;
  }
  Blocks& Reserve(int g, DWORD mask) {
    Channel().SetReserveSlots(g, mask);
    return *this;
  }
};

constexpr BYTE BOTH_ON = LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON;
constexpr BYTE G_1_8 = 0x01;  // reserveModes: 1+1 for commands 1-8

// ---- line assignment ---------------------------------------------------------

struct DerivationCase {
  std::string name;
  Blocks blocks;
  LineAssignment expected;
};

TEST(LineAssignmentDerivation, FollowsLinesCodingGroupsAndOnePlusOneModes) {
  const BYTE t1 = GroupBit(DIRECTION_TPE1, 0), t2 = GroupBit(DIRECTION_TPE2, 0);
  const std::vector<DerivationCase> cases = {
      {"both lines: each reserve rides the other line",
       Blocks().Lines(BOTH_ON, 0).Groups(t1, t2).Modes(G_1_8),
       Lines().On(1).On(2).Working(1, {T1_1_8}).Working(2, {T2_1_8}).Reserve(2, {T1_1_8}).Reserve(1, {T2_1_8})},
      {"both lines: a group on both lines gets its reserve on line 1",
       Blocks().Lines(BOTH_ON, 0).Groups(t1, t1).Modes(0x02),
       Lines().On(1).On(2).Working(1, {T1_1_8}).Working(2, {T1_1_8}).Reserve(1, {T1_1_8})},
      {"line 1 alone: the reserve rides line 1 with its group",
       Blocks().Lines(LINE_FLAG_LI1_ON, 0).Groups(t1, t2).Modes(G_1_8),
       Lines().On(1).Working(1, {T1_1_8}).Working(2, {T2_1_8}).Reserve(1, {T1_1_8})},
      {"line 2 alone", Blocks().Lines(LINE_FLAG_LI2_ON, 0).Groups(t1, t2).Modes(0x03),
       Lines().On(2).Working(1, {T1_1_8}).Working(2, {T2_1_8}).Reserve(2, {T2_1_8})},
      {"no 1+1 mode: no reserve on any line", Blocks().Lines(BOTH_ON, 0).Groups(t1, t2).Modes(0x3C),
       Lines().On(1).On(2).Working(1, {T1_1_8}).Working(2, {T2_1_8})},
      {"lines off: group bytes copied, no reserve, no restriction",
       Blocks().Lines(0, LINE_MODE_OPTICAL).Groups(t1, t2).Modes(G_1_8),
       Lines().Working(1, {T1_1_8}).Working(2, {T2_1_8})},
      {"optical, line 1 CMI, line 2 NRZ: line 2 restricted",
       Blocks().Lines(BOTH_ON, LINE_MODE_OPTICAL | LINE_MODE_LI1_CMI).Groups(0, 0), Lines().On(1).On(2).Restricted(2)},
      {"optical NRZ on both lines", Blocks().Lines(BOTH_ON, LINE_MODE_OPTICAL).Groups(0, 0),
       Lines().On(1).On(2).Restricted(1).Restricted(2)},
      {"electrical-optical, line 2 NRZ: only the extra restriction",
       Blocks().Lines(BOTH_ON, LINE_MODE_ELOPT | LINE_MODE_LI1_CMI).Groups(0, 0), Lines().On(1).On(2).ExtraRestricted()},
      {"electrical-optical, line 2 CMI", Blocks().Lines(BOTH_ON, LINE_MODE_ELOPT | LINE_MODE_LI2_CMI).Groups(0, 0),
       Lines().On(1).On(2)},
      {"restriction of a line that is off", Blocks().Lines(LINE_FLAG_LI1_ON, LINE_MODE_OPTICAL).Groups(0, 0),
       Lines().On(1).Restricted(1)},
  };
  for (auto c : cases) {
    EXPECT_EQ(DeriveLineAssignment(c.blocks.Channel(), c.blocks.Io()), c.expected) << c.name;
  }
}

TEST(LineAssignmentDerivation, ReadsNoFlagOfAnotherGroup) {
  // Each working group on its own line, 1+1 for 9-16 only: only groups 9-16 get a reserve.
  Blocks b;
  b.Lines(BOTH_ON, 0).Groups(0x07, 0x38).Modes(0x04);
  const LineAssignment a = DeriveLineAssignment(b.Channel(), b.Io());
  EXPECT_EQ(a.line1Reserve, (LineAssignment::Flags{0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(a.line2Reserve, (LineAssignment::Flags{0, 1, 0, 0, 0, 0}));
}

// ---- entering the page -----------------------------------------------------------

struct EntryCase {
  std::string name;
  Blocks blocks;
  std::array<DWORD, 6> working;
  std::array<DWORD, 6> reserve;
};

TEST(MasksOnEntry, ClearWhatCannotApplyAndTrimRestrictedLines) {
  const DWORD wide = Slots({1, 2, 3, 12, 13, 20, 31});
  const DWORD cut = Slots({1, 2, 3, 12});
  const BYTE t1 = GroupBit(DIRECTION_TPE1, 0), t2 = GroupBit(DIRECTION_TPE2, 0);
  auto filled = [&](Blocks b) {
    for (int g = 0; g < GROUP_INDEX_COUNT; ++g) b.Working(g, wide).Reserve(g, wide);
    return b;
  };
  const std::vector<EntryCase> cases = {
      {"no line on: every mask zeroed", filled(Blocks().Lines(0, 0).Groups(0x3F, 0x3F).Modes(0x15)), {}, {}},
      {"no 1+1 for 9-16 and 17-24: their reserve masks zeroed",
       filled(Blocks().Lines(BOTH_ON, 0).Groups(0x3F, 0).Modes(G_1_8)),
       {wide, wide, wide, wide, wide, wide},
       {wide, 0, 0, wide, 0, 0}},
      {"no TPE2 group on a line: TPE2 masks zeroed, TPE1 kept",
       filled(Blocks().Lines(LINE_FLAG_LI1_ON, 0).Groups(t1, 0).Modes(0x15)),
       {wide, wide, wide, 0, 0, 0},
       {wide, wide, wide, 0, 0, 0}},
      {"restricted line 1 alone: its groups lose TS13..TS31, reserve with them",
       filled(Blocks().Lines(LINE_FLAG_LI1_ON, LINE_MODE_OPTICAL).Groups(t1 | t2, 0).Modes(G_1_8)),
       {cut, wide, wide, cut, wide, wide},
       {cut, 0, 0, cut, 0, 0}},
      {"both lines, line 1 restricted: a reserve is cut by the line it rides",
       // TPE1 1-8 on line 1 (its reserve rides line 2), TPE2 1-8 on line 2 (reserve on line 1)
       filled(Blocks().Lines(BOTH_ON, LINE_MODE_OPTICAL | LINE_MODE_LI2_CMI).Groups(t1, t2).Modes(G_1_8)),
       {cut, wide, wide, wide, wide, wide},
       {wide, 0, 0, cut, 0, 0}},
      {"electrical-optical, line 2 NRZ: line 2 is trimmed too",
       filled(Blocks().Lines(BOTH_ON, LINE_MODE_ELOPT | LINE_MODE_LI1_CMI).Groups(t1, t2).Modes(G_1_8)),
       {wide, wide, wide, cut, wide, wide},
       {cut, 0, 0, wide, 0, 0}},
      {"CMI on both optical lines: nothing trimmed",
       filled(Blocks().Lines(BOTH_ON, LINE_MODE_OPTICAL | LINE_MODE_LI1_CMI | LINE_MODE_LI2_CMI).Groups(t1, t2).Modes(G_1_8)),
       {wide, wide, wide, wide, wide, wide},
       {wide, 0, 0, wide, 0, 0}},
  };
  for (auto c : cases) {
    const ConfigBlock ioBefore = c.blocks.io;
    const ConfigBlock channelBefore = c.blocks.channel;
    PrepareMasksOnEntry(c.blocks.Channel(), DeriveLineAssignment(c.blocks.Channel(), c.blocks.Io()));
    for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
      EXPECT_EQ(c.blocks.Channel().WorkingSlots(g), c.working[g]) << c.name << ", working " << g;
      EXPECT_EQ(c.blocks.Channel().ReserveSlots(g), c.reserve[g]) << c.name << ", reserve " << g;
    }
    // Nothing outside the twelve masks changes.
    for (size_t i = 0; i < CONFIG_BLOCK_SIZE; ++i) {
      // Bytes 163 to 210 are the masks: twelve of four bytes, 12 * 4 = 48, six working ones and
      // then, from 187, six reserve ones.
      if (i < 163 || i >= 211) {
        EXPECT_EQ(c.blocks.channel[i], channelBefore[i]) << c.name << ", byte " << i;
      }
    }
    EXPECT_EQ(c.blocks.io, ioBefore) << c.name;
  }
}

TEST(LineTexts, NameWhatEachLineCarries) {
  const LineAssignment lines =
      Lines().On(1).On(2).Working(1, {T1_1_8, T2_9_16}).Working(2, {T2_1_8}).Reserve(1, {T2_1_8}).Reserve(2, {T1_1_8});
  // Working groups come first, then reserves: 907 is TPE1 1-8, 910 TPE2 9-16 and 914 the reserve
  // of TPE2 1-8. A line that is on but carries nothing gives 905, and one that is off while the
  // other is on gives 906.
  EXPECT_EQ(LineTextIds(lines, LINE_1), (std::vector<UINT>{907, 910, 914}));
  EXPECT_EQ(LineTextIds(lines, LINE_2), (std::vector<UINT>{908, 913}));
  EXPECT_EQ(LineTextIds(Lines().On(1), LINE_1), (std::vector<UINT>{905}));
  EXPECT_EQ(LineTextIds(Lines().On(1), LINE_2), (std::vector<UINT>{906}));
  EXPECT_TRUE(LineTextIds(Lines().Working(1, {T1_1_8}), LINE_1).empty());  // hidden while no line is on
}

// ---- the availability rules ---------------------------------------------------

struct Box {
  int g, k;
};
struct BoxState {
  int g, k;
  bool enabled;
  int tick;
};

struct RuleCase {
  std::string name;
  LineAssignment lines;
  std::vector<std::pair<int, DWORD>> otherMasks;  // masks of the other kind of group
  std::vector<std::pair<Box, int>> ticks;         // (box, value) before the run
  std::vector<BoxState> expected;
};

using Rule = void (*)(SlotGrid&, const LineAssignment&, ChannelConfig<const BYTE>);

// Runs one availability rule per case on a fresh grid and checks just the boxes a case lists. The
// flag otherIsReserve says which masks the rule reads as competitors: the working rule looks at
// reserve masks, the reserve rule at working masks.
void RunCases(Rule rule, bool otherIsReserve, const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    Blocks b;
    for (auto [g, mask] : c.otherMasks) otherIsReserve ? b.Reserve(g, mask) : b.Working(g, mask);
    SlotGrid grid;  // every box starts disabled, as after an earlier run greyed it
    for (auto [box, value] : c.ticks) grid.ticks[box.g][box.k] = value;
    rule(grid, c.lines, b.Channel());
    for (const BoxState& e : c.expected) {
      EXPECT_EQ(grid.enabled[e.g][e.k], e.enabled) << c.name << ": box " << e.g << "/TS" << e.k;
      EXPECT_EQ(grid.ticks[e.g][e.k], e.tick) << c.name << ": box " << e.g << "/TS" << e.k;
    }
  }
}

TEST(WorkingSlotRule, GreysTakenSlotsAndKeepsTheLastHolder) {
  const LineAssignment l1 = Lines().On(1).Working(1, {T1_1_8, T2_1_8, T1_9_16});
  const std::vector<RuleCase> cases = {
      {"TS0 is never available", l1, {}, {{{T1_1_8, 0}, 1}}, {{T1_1_8, 0, false, 0}, {T1_1_8, 1, true, 0}}},
      {"a group on no line gets nothing", l1, {}, {{{T2_9_16, 5}, 1}}, {{T2_9_16, 5, false, 0}, {T2_9_16, 6, false, 0}}},
      {"a free box is enabled again", l1, {}, {}, {{T1_1_8, 7, true, 0}, {T1_9_16, 31, true, 0}}},
      {"restricted line 1: TS12 stays, TS13 goes", Lines().On(1).Working(1, {T1_1_8}).Restricted(1), {},
       {{{T1_1_8, 12}, 1}, {{T1_1_8, 13}, 1}}, {{T1_1_8, 12, true, 1}, {T1_1_8, 13, false, 0}}},
      {"line 2 restricted by the electrical-optical flag alone", Lines().On(2).Working(2, {T2_1_8}).ExtraRestricted(),
       {}, {{{T2_1_8, 12}, 1}, {{T2_1_8, 13}, 1}}, {{T2_1_8, 12, true, 1}, {T2_1_8, 13, false, 0}}},
      {"the electrical-optical flag leaves line 1 alone", Lines().On(1).Working(1, {T1_1_8}).ExtraRestricted(), {},
       {{{T1_1_8, 13}, 1}}, {{T1_1_8, 13, true, 1}}},
      {"both lines, extra restriction: only line 2 is cut",
       Lines().On(1).On(2).Working(1, {T1_1_8}).Working(2, {T2_1_8}).ExtraRestricted(),
       {},
       {{{T1_1_8, 13}, 1}, {{T2_1_8, 12}, 1}, {{T2_1_8, 13}, 1}},
       {{T1_1_8, 13, true, 1}, {T2_1_8, 12, true, 1}, {T2_1_8, 13, false, 0}}},
      {"a group on both lines is decided on line 1",
       Lines().On(1).On(2).Working(1, {T1_1_8}).Working(2, {T1_1_8}).Restricted(1), {}, {{{T1_1_8, 13}, 1}},
       {{T1_1_8, 13, false, 0}}},
      {"two groups on line 1 with TS5: the later one keeps it", l1, {}, {{{T1_1_8, 5}, 1}, {{T2_1_8, 5}, 1}},
       {{T1_1_8, 5, false, 0}, {T2_1_8, 5, true, 1}, {T1_9_16, 5, false, 0}}},
      {"three groups on line 1 with TS7: only TPE1 9-16 keeps it", l1, {},
       {{{T1_1_8, 7}, 1}, {{T2_1_8, 7}, 1}, {{T1_9_16, 7}, 1}},
       {{T1_1_8, 7, false, 0}, {T2_1_8, 7, false, 0}, {T1_9_16, 7, true, 1}}},
      {"a group on both lines takes the slot from line 2",
       Lines().On(1).On(2).Working(1, {T1_1_8}).Working(2, {T1_1_8, T2_1_8}), {},
       {{{T1_1_8, 3}, 1}, {{T2_1_8, 3}, 1}}, {{T1_1_8, 3, true, 1}, {T2_1_8, 3, false, 0}}},
      {"both lines: a reserve mask riding no line blocks nothing",
       Lines().On(1).On(2).Working(1, {T1_1_8}).Working(2, {T2_1_8}), {{T1_1_8, Slots({4})}},
       {{{T1_1_8, 4}, 1}}, {{T1_1_8, 4, true, 1}, {T2_1_8, 4, true, 0}}},
      {"both lines: a reserve mask blocks the line it rides",
       Lines().On(1).On(2).Working(1, {T1_1_8}).Working(2, {T2_1_8}).Reserve(2, {T1_1_8}), {{T1_1_8, Slots({4})}},
       {{{T2_1_8, 4}, 1}}, {{T1_1_8, 4, true, 0}, {T2_1_8, 4, false, 0}}},
      {"one line: every reserve mask blocks it", Lines().On(1).Working(1, {T1_1_8}), {{T2_17_24, Slots({4})}},
       {{{T1_1_8, 4}, 1}}, {{T1_1_8, 4, false, 0}, {T1_1_8, 5, true, 0}}},
      {"a tick of 2 counts as ticked", l1, {}, {{{T1_1_8, 9}, 1}, {{T2_1_8, 9}, 2}},
       {{T1_1_8, 9, false, 0}, {T2_1_8, 9, true, 2}}},
  };
  RunCases(&ApplyWorkingSlotRule, true, cases);
}

TEST(ReserveSlotRule, GreysTakenSlotsAndKeepsTheLastHolder) {
  const LineAssignment l1 = Lines().On(1).Reserve(1, {T1_9_16, T2_9_16, T1_17_24});
  const std::vector<RuleCase> cases = {
      {"a reserve on no line gets nothing", Lines().On(1).On(2).Reserve(1, {T1_1_8}), {}, {{{T2_1_8, 2}, 1}},
       {{T2_1_8, 2, false, 0}, {T1_1_8, 2, true, 0}}},
      {"a reserve on the line that is off gets nothing", Lines().On(1).Reserve(2, {T2_1_8}), {}, {{{T2_1_8, 2}, 1}},
       {{T2_1_8, 2, false, 0}}},
      {"restricted line 1: TS12 stays, TS13 goes", Lines().On(1).Reserve(1, {T1_1_8}).Restricted(1), {},
       {{{T1_1_8, 12}, 1}, {{T1_1_8, 13}, 1}}, {{T1_1_8, 12, true, 1}, {T1_1_8, 13, false, 0}}},
      {"line 2 restricted by the electrical-optical flag alone", Lines().On(2).Reserve(2, {T1_1_8}).ExtraRestricted(),
       {}, {{{T1_1_8, 13}, 1}}, {{T1_1_8, 12, true, 0}, {T1_1_8, 13, false, 0}}},
      {"two reserves on line 2 with TS5: the later one keeps it", Lines().On(2).Reserve(2, {T1_1_8, T2_9_16}), {},
       {{{T1_1_8, 5}, 1}, {{T2_9_16, 5}, 1}}, {{T1_1_8, 5, false, 0}, {T2_9_16, 5, true, 1}}},
      {"three reserves on line 1 with TS7: only TPE1* 17-24 keeps it", l1, {},
       {{{T1_9_16, 7}, 1}, {{T2_9_16, 7}, 1}, {{T1_17_24, 7}, 1}},
       {{T1_9_16, 7, false, 0}, {T2_9_16, 7, false, 0}, {T1_17_24, 7, true, 1}}},
      {"a working group on line 1 takes its slots there",
       Lines().On(1).On(2).Working(1, {T2_1_8}).Reserve(1, {T1_1_8}).Reserve(2, {T1_9_16}), {{T2_1_8, Slots({3})}},
       {{{T1_1_8, 3}, 1}}, {{T1_1_8, 3, false, 0}, {T1_9_16, 3, true, 0}}},
      {"a reserve on both lines keeps the slot, the one on line 2 loses it",
       Lines().On(1).On(2).Reserve(1, {T1_1_8}).Reserve(2, {T1_1_8, T2_1_8}), {},
       {{{T1_1_8, 1}, 1}, {{T2_1_8, 1}, 1}}, {{T1_1_8, 1, true, 1}, {T2_1_8, 1, false, 0}}},
      {"no line on: every box greyed", Lines().Reserve(1, {T1_1_8}), {}, {{{T1_1_8, 4}, 1}},
       {{T1_1_8, 4, false, 0}, {T1_1_8, 5, false, 0}, {T1_1_8, 0, false, 0}}},
  };
  RunCases(&ApplyReserveSlotRule, false, cases);
}

TEST(WorkingSlotRule, NoLineOnGreysEveryBox) {
  Blocks b;
  SlotGrid grid;
  // Everything starts ticked and enabled, so each 0 and false checked below was written by the
  // rule; RunCases could not show the greying, as its grid starts disabled.
  for (auto& row : grid.ticks) row.fill(1);
  for (auto& row : grid.enabled) row.fill(true);
  ApplyWorkingSlotRule(grid, Lines().Working(1, {T1_1_8}), b.Channel());
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    for (int k = 0; k < TIME_SLOT_COUNT; ++k) {
      EXPECT_FALSE(grid.enabled[g][k]);
      EXPECT_EQ(grid.ticks[g][k], 0);
    }
  }
}

// What both rules promise, checked over generated line set-ups, masks and ticks.
class Generator {
 public:
  // A fixed seed gives the same sequence each time the test runs, so the run number in a failure
  // message leads back to the same set-up.
  explicit Generator(std::uint32_t seed) : m_state(seed) {}
  std::uint32_t Next() {
    // The product wraps modulo 2^32, which unsigned arithmetic defines. The lower 8 bits are
    // dropped because low bits of such a linear congruential generator repeat after short periods;
    // a result therefore has 24 bits.
    m_state = m_state * 1664525u + 1013904223u;
    return m_state >> 8;
  }
  bool Chance(int percent) { return static_cast<int>(Next() % 100) < percent; }
  LineAssignment Lines() {
    LineAssignment a;
    for (auto* flags : {&a.line1Working, &a.line1Reserve, &a.line2Working, &a.line2Reserve}) {
      for (int& f : *flags) f = Chance(35);
    }
    a.line1On = Chance(75);
    a.line2On = Chance(75);
    a.line1Restricted = Chance(30);
    a.line2Restricted = Chance(20);
    a.line2ExtraRestricted = Chance(20);
    return a;
  }
  DWORD Mask() { return Chance(30) ? 0 : (Next() & Next() & Next()) | (Next() << 24 & Next()); }

 private:
  std::uint32_t m_state;
};

void CheckRulePromises(bool reserveRule) {
  // Runs one rule over 2000 drawn set-ups and checks properties instead of fixed results: TS0
  // stays off, a rule can clear but not set a tick, a ticked box is enabled, and no slot has two
  // users on a line.
  Generator gen(reserveRule ? 7u : 3u);
  for (int run = 0; run < 2000; ++run) {
    const LineAssignment lines = gen.Lines();
    Blocks b;
    for (int g = 0; g < GROUP_INDEX_COUNT; ++g) b.Working(g, gen.Mask()).Reserve(g, gen.Mask());
    SlotGrid grid;
    for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
      for (int k = 0; k < TIME_SLOT_COUNT; ++k) {
        // About a quarter of the boxes are ticked, a tenth of these with 2. The enabled flags are
        // random as well, so the rule has to write both states itself and cannot lean on what an
        // earlier run left.
        grid.ticks[g][k] = gen.Chance(25) ? (gen.Chance(10) ? 2 : 1) : 0;
        grid.enabled[g][k] = gen.Chance(50);
      }
    }
    const SlotGrid before = grid;
    (reserveRule ? ApplyReserveSlotRule : ApplyWorkingSlotRule)(grid, lines, b.Channel());
    const auto& own1 = reserveRule ? lines.line1Reserve : lines.line1Working;
    const auto& own2 = reserveRule ? lines.line2Reserve : lines.line2Working;
    const std::string at = "run " + std::to_string(run);
    for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
      ASSERT_FALSE(grid.enabled[g][0]) << at;
      ASSERT_EQ(grid.ticks[g][0], 0) << at;
      for (int k = 0; k < TIME_SLOT_COUNT; ++k) {
        const int tick = grid.ticks[g][k];
        ASSERT_TRUE(tick == 0 || tick == before.ticks[g][k]) << at << ": the rule set a tick";
        ASSERT_TRUE(tick == 0 || grid.enabled[g][k]) << at << ": a disabled box kept its tick";
        if (!tick) continue;
        const int line = (lines.line1On && own1[g]) ? LINE_1 : LINE_2;
        ASSERT_TRUE(lines.IsOn(line) && (line == LINE_1 ? own1 : own2)[g]) << at << ": tick on no line";
        ASSERT_FALSE(k > RESTRICTED_LAST_SLOT && lines.OffersTs12Only(line)) << at << ": above TS12";
        for (int other = 0; other < GROUP_INDEX_COUNT; ++other) {
          // Which masks of the other kind compete on this line. Under the working rule, one line
          // alone makes each reserve mask count; with both on, the reserve flag of the line
          // decides. The reserve rule goes by the working flags.
          const bool counts = reserveRule ? lines.Working(line)[other] != 0
                                          : (!(lines.line1On && lines.line2On) || lines.Reserve(line)[other]);
          const DWORD mask = reserveRule ? b.Channel().WorkingSlots(other) : b.Channel().ReserveSlots(other);
          ASSERT_FALSE(counts && HasTimeSlot(mask, k)) << at << ": shares TS" << k << " with a mask";
        }
      }
    }
    for (int line : {LINE_1, LINE_2}) {
      if (!lines.IsOn(line)) continue;
      const auto& own = line == LINE_1 ? own1 : own2;
      for (int k = 1; k < TIME_SLOT_COUNT; ++k) {
        int holders = 0;
        for (int g = 0; g < GROUP_INDEX_COUNT; ++g) holders += own[g] && grid.ticks[g][k] ? 1 : 0;
        ASSERT_LE(holders, 1) << at << ": line " << line << " TS" << k;
      }
    }
  }
}

TEST(WorkingSlotRule, KeepsItsPromisesOverGeneratedSetUps) { CheckRulePromises(false); }
TEST(ReserveSlotRule, KeepsItsPromisesOverGeneratedSetUps) { CheckRulePromises(true); }

// ---- occupancy and the stores -----------------------------------------------------

TEST(SlotOccupancy, CountsWorkingAndReserveGroupsOfTheLineUpToTheSlot) {
  LowSlotBits working{}, reserve{};
  reserve[T1_1_8][1] = reserve[T1_1_8][2] = reserve[T1_1_8][3] = 1;
  reserve[T1_1_8][6] = 1;
  working[T2_9_16][5] = 1;
  working[T2_9_16][0] = 1;  // TS0 never counts
  const LineAssignment lines = Lines().Reserve(2, {T1_1_8}).Working(1, {T2_9_16});
  struct Case {
    int slotIndex, line;
    SlotOccupancy expected;
  };
  const std::vector<Case> cases = {
      {2, LINE_2, {0, 7}},   {2, LINE_1, {0, 0}}, {4, LINE_1, {0, 16}}, {3, LINE_2, {0, 7}},  // TS6 past the slot
      {5, LINE_2, {0, 39}},  {12, LINE_2, {0, 0}}, {0, 0, {0, 0}},      {2, 3, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalcSlotOccupancy(c.slotIndex, c.line, lines, working, reserve), c.expected)
        << "slot index " << c.slotIndex << ", line " << c.line;
  }
  LowSlotBits full{};
  // Filled with 2 to show that a value other than 0 adds one bit: index 11 covers TS1..TS12 and
  // gives 15 and 255, index 7 stops at TS8 and leaves the first byte 0.
  for (auto& row : full) row.fill(2);
  EXPECT_EQ(CalcSlotOccupancy(11, LINE_1, Lines().Working(1, {T1_1_8}), full, {}), (SlotOccupancy{15, 255}));
  EXPECT_EQ(CalcSlotOccupancy(7, LINE_1, Lines().Working(1, {T1_1_8}), full, {}), (SlotOccupancy{0, 255}));
  EXPECT_EQ(CalcSlotOccupancy(11, LINE_1, Lines(), full, full), (SlotOccupancy{0, 0}));  // nothing flagged
}

// The second argument is a slot number counted from 1, unlike the index above. For 11, the first
// byte 5 holds TS9 and TS11, so TS10 is missing and the answer is false; 254 in the second byte
// lacks TS1 and fails for 10.
TEST(SlotOccupancy, FollowsOnOnlyWhenEverySlotUpToItIsUsed) {
  EXPECT_TRUE(SlotsFollowOn({0, 1}, 1));
  EXPECT_FALSE(SlotsFollowOn({0, 2}, 2));
  EXPECT_TRUE(SlotsFollowOn({0, 255}, 8));
  EXPECT_FALSE(SlotsFollowOn({0, 127}, 8));
  EXPECT_TRUE(SlotsFollowOn({1, 255}, 9));
  EXPECT_FALSE(SlotsFollowOn({3, 254}, 10));
  EXPECT_FALSE(SlotsFollowOn({5, 255}, 11));
  EXPECT_TRUE(SlotsFollowOn({15, 255}, 12));
}

SlotTicks Ticks(std::initializer_list<std::pair<int, std::initializer_list<int>>> groups) {
  SlotTicks ticks{};
  for (const auto& [g, slots] : groups) {
    for (int k : slots) ticks[g][k] = 1;
  }
  return ticks;
}

struct StoreCase {
  std::string name;
  LineAssignment lines;
  SlotTicks ticks;
  std::vector<std::pair<int, DWORD>> otherBits;  // TS0..TS12 of the other kind of mask
  bool violation;
  std::vector<std::pair<int, DWORD>> stored;     // masks expected afterwards
};

using Store = bool (*)(const SlotTicks&, const LineAssignment&, const LowSlotBits&, ChannelConfig<BYTE>);

// The field violation is the store's return value: true reports a gap, and the masks are written
// all the same. A case with an empty stored list checks the return value and the untouched bytes,
// not the new masks.
void RunStoreCases(Store store, bool reserveStore, const std::vector<StoreCase>& cases) {
  for (const StoreCase& c : cases) {
    Blocks b;
    // Masks start with each bit set, so a store that left old bits standing would show up, as
    // would a write to the other kind.
    for (int g = 0; g < GROUP_INDEX_COUNT; ++g) b.Working(g, 0xFFFFFFFF).Reserve(g, 0xFFFFFFFF);
    // A second pair of blocks supplies the competing low slots, since those of b are full and
    // would close each gap. They go in as working masks for both stores; the store takes them as
    // the other kind.
    Blocks other;
    for (auto [g, mask] : c.otherBits) other.Working(g, mask);
    const ConfigBlock before = b.channel;
    EXPECT_EQ(store(c.ticks, c.lines, WorkingLowSlots(other.Channel()), b.Channel()), c.violation) << c.name;
    for (auto [g, mask] : c.stored) {
      EXPECT_EQ(reserveStore ? b.Channel().ReserveSlots(g) : b.Channel().WorkingSlots(g), mask) << c.name << ", " << g;
    }
    // Every mask of the store's kind is replaced whole; the other kind and the rest stay.
    for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
      const DWORD untouched = reserveStore ? b.Channel().WorkingSlots(g) : b.Channel().ReserveSlots(g);
      EXPECT_EQ(untouched, 0xFFFFFFFFu) << c.name;
    }
    for (size_t i = 0; i < CONFIG_BLOCK_SIZE; ++i) {
      if (i < 163 || i >= 211) {
        EXPECT_EQ(b.channel[i], before[i]) << c.name;
      }
    }
  }
}

// Gaps are judged per line, not per group: a tick up to TS12 on a restricted line needs the slots
// below it, down to TS1, in use by working groups or reserves of that line. TS4 after TS1 and TS2
// is a gap; with TS3 ticked in the other group it is not. Slots above TS12 are stored without a
// check, and TS0 is dropped on a restricted line but kept on an unrestricted one.
TEST(WorkingSlotStore, WritesTheTicksAndChecksRestrictedLinesForGaps) {
  const LineAssignment r1 = Lines().On(1).Working(1, {T1_1_8, T2_1_8}).Reserve(1, {T1_9_16}).Restricted(1);
  const std::vector<StoreCase> cases = {
      {"a gap at TS3", r1, Ticks({{T1_1_8, {1, 2, 4}}}), {}, true, {{T1_1_8, Slots({1, 2, 4})}, {T2_1_8, 0}}},
      {"two groups fill TS1..TS4 together", r1, Ticks({{T1_1_8, {1, 2}}, {T2_1_8, {3, 4}}}), {}, false,
       {{T1_1_8, Slots({1, 2})}, {T2_1_8, Slots({3, 4})}}},
      {"a stored reserve on the line fills TS1", r1, Ticks({{T1_1_8, {2}}}), {{T1_9_16, Slots({1})}}, false,
       {{T1_1_8, Slots({2})}}},
      {"a reserve not on the line does not count", r1, Ticks({{T1_1_8, {2}}}), {{T1_17_24, Slots({1})}}, true, {}},
      {"an unrestricted line is never checked", Lines().On(1).Working(1, {T1_1_8}), Ticks({{T1_1_8, {0, 5, 20}}}),
       {}, false, {{T1_1_8, Slots({0, 5, 20})}}},
      {"above TS12 is stored unchecked; TS0 dropped on a restricted line", r1, Ticks({{T1_1_8, {0, 1, 14}}}), {},
       false, {{T1_1_8, Slots({1, 14})}}},
      {"a gap in a TPE2 group only", r1, Ticks({{T2_1_8, {2}}}), {}, true, {{T2_1_8, Slots({2})}}},
      {"TS10 with TS9 free", r1, Ticks({{T1_1_8, {1, 2, 3, 4, 5, 6, 7, 8, 10}}}), {}, true, {}},
  };
  RunStoreCases(&StoreWorkingSlots, false, cases);
}

TEST(ReserveSlotStore, WritesTheTicksAndChecksRestrictedLinesForGaps) {
  const LineAssignment r1 = Lines().On(1).On(2).Reserve(1, {T1_1_8, T2_1_8}).Working(1, {T2_9_16}).Restricted(1);
  const std::vector<StoreCase> cases = {
      {"TS1..TS3 in one reserve", r1, Ticks({{T1_1_8, {1, 2, 3}}}), {}, false, {{T1_1_8, Slots({1, 2, 3})}}},
      {"working groups on the line hold TS1 and TS2", r1, Ticks({{T1_1_8, {3}}}), {{T2_9_16, Slots({1, 2})}}, false,
       {{T1_1_8, Slots({3})}}},
      {"TS2 free", r1, Ticks({{T1_1_8, {3}}}), {{T2_9_16, Slots({1})}}, true, {{T1_1_8, Slots({3})}}},
      {"a working group on the other line does not count", r1, Ticks({{T1_1_8, {2}}}), {{T1_1_8, Slots({1})}}, true,
       {}},
      {"gaps in two groups", r1, Ticks({{T1_1_8, {3}}, {T2_1_8, {5}}}), {}, true,
       {{T1_1_8, Slots({3})}, {T2_1_8, Slots({5})}}},
      {"all unticked: every mask zero", r1, SlotTicks{}, {}, false,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {"unrestricted lines: any pattern", Lines().On(1).Reserve(1, {T1_1_8}), Ticks({{T1_1_8, {0, 4, 30}}}), {}, false,
       {{T1_1_8, Slots({0, 4, 30})}}},
      {"line 2 restricted only by the electrical-optical flag is not checked",
       Lines().On(2).Reserve(2, {T1_1_8}).ExtraRestricted(), Ticks({{T1_1_8, {3}}}), {}, false, {}},
  };
  RunStoreCases(&StoreReserveSlots, true, cases);
}

TEST(TicksAndMasks, EveryBitRoundTripsThroughItsBox) {
  Blocks b;
  // 0x80000001 sets the two outermost bits, which are the boxes TS0 and TS31, so a mapping that is
  // one slot off would fail.
  b.Working(T2_17_24, 0x80000001).Reserve(T2_9_16, 0xFFFFFFFF);
  const SlotTicks working = WorkingTicks(b.Channel());
  EXPECT_EQ(working[T2_17_24][0], 1);
  EXPECT_EQ(working[T2_17_24][31], 1);
  EXPECT_EQ(working[T2_17_24][30], 0);
  const LowSlotBits low = ReserveLowSlots(b.Channel());
  for (int k = 0; k <= RESTRICTED_LAST_SLOT; ++k) EXPECT_EQ(low[T2_9_16][k], 1);
  EXPECT_EQ(low[T2_1_8][0], 0);

  Blocks out;
  // With no line on and no restriction, the store neither checks for gaps nor drops TS0, so the
  // mask comes back unchanged.
  EXPECT_FALSE(StoreWorkingSlots(working, Lines(), {}, out.Channel()));
  EXPECT_EQ(out.Channel().WorkingSlots(T2_17_24), 0x80000001u);
}

}  // namespace
