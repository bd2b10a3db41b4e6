// Rules of the direction dialogs without windows: which boxes and channels
// are offered, what opening shows, what storing writes. Blocks are built at
// literal offsets: channel +0/+53 channel types, +160 reserveModes, +161
// lineFlags; I/O +113 li2Groups, +114 li1Groups; module +18 syncSource,
// +19 syncChannel; time +0 zone.
#include "block_bytes.h"
#include "direction_rules.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

using namespace ConfigRules;
using namespace BlockBytes;

constexpr BYTE LI1 = LINE_FLAG_LI1_ON, LI2 = LINE_FLAG_LI2_ON;

struct Blocks {
  ConfigBlock channel{}, module{}, io{}, address{}, time{};
  Blocks(BYTE lineFlags, BYTE li1Groups, BYTE li2Groups, BYTE reserveModes = 0) {
    channel[161] = lineFlags;
    channel[160] = reserveModes;
    io[114] = li1Groups;
    io[113] = li2Groups;
  }
  ChannelConfig<> Channel() { return ChannelConfig<>(channel.data()); }
  IoConfig<> Io() { return IoConfig<>(io.data()); }
};

// ---- channel type

TEST(ChannelTypeRule, EditableBoxesFollowTheLinesAndTheCarriedGroups) {
  struct Case {
    const char* name;
    BYTE lineFlags, li1, li2;
    bool tpe1, tpe2;
    BYTE editable;  // group bits whose Rx/Tx boxes can be clicked
    BYTE selectAll1, selectAll2;
  } cases[] = {
      {"both line interfaces off", 0, 0x3F, 0x3F, false, false, 0, 0, 0},
      {"groups 1-8 and 17-24 of TPE1 on line 1", LI1, 0x05, 0, true, false, 0x05, 0x33, 0},
      {"groups on both lines", LI1 | LI2, 0x01, 0x30, true, true, 0x31, 0x03, 0x3C},
      // Stale bits of a switched-off line interface still count while a line is on.
      {"stale group of line 1 while only line 2 is on", LI2, 0x08, 0, false, true, 0x08, 0, 0x03},
  };
  for (const Case& c : cases) {
    Blocks b(c.lineFlags, c.li1, c.li2);
    const ChannelTypeRule rule = ChannelTypeRuleOf(b.Channel(), b.Io());
    EXPECT_EQ(rule.DirectionPresent(DIRECTION_TPE1), c.tpe1) << c.name;
    EXPECT_EQ(rule.DirectionPresent(DIRECTION_TPE2), c.tpe2) << c.name;
    for (int d = 0; d < DIRECTION_COUNT; ++d)
      for (int g = 0; g < GROUP_COUNT; ++g)
        EXPECT_EQ(rule.GroupEditable(d, g), (c.editable & GroupBit(d, g)) != 0) << c.name << " " << d << g;
    EXPECT_EQ(rule.SelectAllEnabled(), c.tpe1 || c.tpe2) << c.name;
    EXPECT_EQ(SelectAllChannelTypes(rule), (ChannelTypeBoxes{c.selectAll1, c.selectAll2})) << c.name;
  }
}

TEST(ChannelTypeRule, LoadShowsPresentDirectionsAndStoreKeepsBitsSixAndSeven) {
  // TPE1 present with group 1-8 carried; its group 9-16 bits stay as stored
  // in their disabled boxes. TPE2 is absent and shows nothing.
  Blocks b(LI1, 0x01, 0);
  b.channel[0] = 0xCD;   // bits 6-7 set, Rx/Tx of groups 1-8 (01) and 9-16 (0C)
  b.channel[53] = 0x3F;
  const ChannelTypeRule rule = ChannelTypeRuleOf(b.Channel(), b.Io());
  const ChannelTypeBoxes shown = LoadChannelTypes(b.Channel(), rule);
  EXPECT_EQ(shown, (ChannelTypeBoxes{0x0D, 0x00}));

  const ConfigBlock before = b.channel;
  StoreChannelTypes(b.Channel(), shown);
  EXPECT_EQ(Diff(before, b.channel), (Changes{{53, 0x00}}));  // 0xCD kept whole

  StoreChannelTypes(b.Channel(), ChannelTypeBoxes{0x02, 0x00});
  EXPECT_EQ(Diff(before, b.channel), (Changes{{0, 0xC2}, {53, 0x00}}));
}

// ---- synchronisation channel

TEST(SyncChannelRule, ChannelsOfferedByPresenceAndOnePlusOne) {
  struct Case {
    const char* name;
    bool tpe1, tpe2;
    std::array<bool, 3> reserve;
    unsigned channels;  // bit i = radio i enabled
    unsigned frames;    // bit f = frame TPE1, TPE2, TPE1*, TPE2*
  } cases[] = {
      {"both present, no 1+1", true, true, {false, false, false}, 0x03F, 0x3},
      {"both present, 1+1 on 9-16", true, true, {false, true, false}, 0x03F | 1u << 7 | 1u << 10, 0xF},
      {"TPE1 only, 1+1 on 17-24", true, false, {false, false, true}, 0x007 | 1u << 8, 0x5},
      {"TPE2 only, 1+1 everywhere", false, true, {true, true, true}, 0x038 | 0xE00, 0xA},
      {"nothing present", false, false, {true, true, true}, 0, 0},
  };
  for (const Case& c : cases) {
    SyncChannelRule rule;
    rule.tpe1Present = c.tpe1;
    rule.tpe2Present = c.tpe2;
    rule.reserve = c.reserve;
    for (int i = 0; i < kSyncChannelCount; ++i)
      EXPECT_EQ(rule.ChannelEnabled(i), (c.channels >> i & 1) != 0) << c.name << " radio " << i;
    for (int f = 0; f < 4; ++f) EXPECT_EQ(rule.FrameEnabled(f), (c.frames >> f & 1) != 0) << c.name << " frame " << f;
  }
}

TEST(SyncChannelRule, OpeningDropsChannelsOfAnAbsentDirectionOnly) {
  struct Case {
    bool tpe1, tpe2;
    int stored, shown;
  } cases[] = {
      {true, true, 4, 4},         // "9-16 команд" under TPE2
      {false, true, 1, -1},       // TPE1 absent: its working channel goes
      {false, true, 7, -1},       // ... and TPE1*
      {true, false, 3, -1},       // TPE2 absent
      {true, false, 11, -1},      // ... and TPE2*
      {false, true, 9, 9},        // TPE2* of the present direction stays
      {true, false, 6, 6},        // TPE1* likewise, even with its radio disabled
      {true, true, 0xFF, -1},     // none chosen
      {true, true, 12, -1},       // out of the table
  };
  for (const Case& c : cases) {
    SyncChannelRule rule;
    rule.tpe1Present = c.tpe1;
    rule.tpe2Present = c.tpe2;
    EXPECT_EQ(LoadSyncChoice(static_cast<BYTE>(c.stored), rule), c.shown) << c.stored;
  }
  EXPECT_EQ(StoreSyncChoice(-1), 0xFF);
  EXPECT_EQ(StoreSyncChoice(8), 8);
}

TEST(SyncChannelRule, PresenceComesFromTheGroupsOfEitherLine) {
  Blocks b(0, 0x02, 0x20);  // line switches are not asked
  const SyncChannelRule rule = SyncChannelRuleOf(b.Io(), {false, true, false});
  EXPECT_TRUE(rule.tpe1Present);
  EXPECT_TRUE(rule.tpe2Present);
  EXPECT_EQ(rule.reserve, (std::array<bool, 3>{false, true, false}));
  EXPECT_FALSE(SyncChannelRuleOf(Blocks(LI1 | LI2, 0x38, 0).Io(), {}).tpe1Present);
}

// ---- line-interface assignment

TEST(LineAssignmentRule, OpeningShowsWorkingGroupsPartnersAndReserves) {
  struct Case {
    const char* name;
    BYTE lineFlags, li1, li2, reserveModes;
    LineAssignmentForm expected;
  } cases[] = {
      {"line 1 off: its column is empty and disabled", LI2, 0x07, 0x08, 0,
       {0x00, 0x08, 0x00, 0x3F, 0, 0, false, true}},
      {"both off", 0, 0x3F, 0x3F, 0x15, {0, 0, 0, 0, 0, 0, false, false}},
      // TPE1 1-8 on line 1, TPE2 1-8 on line 2, every group in 1+1: the
      // reserve runs on the other line, each partner box disabled.
      {"both on, one group per line", LI1 | LI2, 0x01, 0x08, 0x15,
       {0x01, 0x08, 0x3F & ~0x08, 0x3F & ~0x01, 0x08, 0x01, true, true}},
      {"both on, a group on both lines keeps line 1", LI1 | LI2, 0x02, 0x02, 0,
       {0x02, 0x00, 0x3F, 0x3F & ~0x02, 0, 0, true, true}},
      {"only line 1 on, 9-16 without 1+1: no reserve shown there", LI1, 0x3F, 0, 0x11,
       {0x3F, 0x00, 0x3F, 0x00, 0x2D, 0x00, true, false}},
      {"only line 2 on", LI2, 0, 0x09, 0x01, {0x00, 0x09, 0x00, 0x3F, 0x00, 0x09, false, true}},
  };
  for (const Case& c : cases) {
    Blocks b(c.lineFlags, c.li1, c.li2, c.reserveModes);
    const LineAssignmentForm f = LoadLineAssignment(b.Channel(), b.Io());
    const LineAssignmentForm& e = c.expected;
    EXPECT_EQ(f.working1, e.working1) << c.name;
    EXPECT_EQ(f.working2, e.working2) << c.name;
    EXPECT_EQ(f.enabled1, e.enabled1) << c.name;
    EXPECT_EQ(f.enabled2, e.enabled2) << c.name;
    EXPECT_EQ(f.reserve1, e.reserve1) << c.name;
    EXPECT_EQ(f.reserve2, e.reserve2) << c.name;
  }
}

TEST(LineAssignmentRule, WhileBothLinesAreOnAGroupRunsOnOneOfThem) {
  Blocks b(LI1 | LI2, 0, 0x04);
  LineAssignmentForm f = LoadLineAssignment(b.Channel(), b.Io());
  ClickLineAssignment(f, 1, 0x04, true);  // TPE1 17-24 moved to line 1
  EXPECT_EQ(f.working1, 0x04);
  EXPECT_EQ(f.working2, 0x00);
  EXPECT_EQ(f.enabled2 & 0x04, 0);
  ClickLineAssignment(f, 1, 0x04, false);  // and off again: line 2 free, still unchecked
  EXPECT_EQ(f.working1, 0x00);
  EXPECT_EQ(f.working2, 0x00);
  EXPECT_EQ(f.enabled2 & 0x04, 0x04);
  EXPECT_EQ(f.reserve1 | f.reserve2, 0);  // a click does not recompute the reserve display

  Blocks one(LI2, 0, 0x04);
  LineAssignmentForm g = LoadLineAssignment(one.Channel(), one.Io());
  const LineAssignmentForm before = g;
  ClickLineAssignment(g, 2, 0x04, false);
  EXPECT_EQ(g.working2, before.working2);  // one line on: no partner rule at all
  EXPECT_EQ(g.enabled1, before.enabled1);
}

TEST(LineAssignmentRule, StoreWritesBothMasksAndNothingElse) {
  Blocks b(LI1 | LI2, 0xC2, 0x02);  // bits 6-7 and a group on both lines
  const ConfigBlock before = b.io;
  StoreLineAssignment(b.Io(), LoadLineAssignment(b.Channel(), b.Io()));
  EXPECT_EQ(Diff(before, b.io), (Changes{{113, 0x00}, {114, 0x02}}));

  Blocks off(LI2, 0x07, 0x08);
  const ConfigBlock offBefore = off.io;
  StoreLineAssignment(off.Io(), LoadLineAssignment(off.Channel(), off.Io()));
  EXPECT_EQ(Diff(offBefore, off.io), (Changes{{114, 0x00}}));
}

// ---- Ethernet addresses

TEST(AddressRule, RecipientsFollowCarriedGroupsAndReserveRowsTheOnePlusOneModes) {
  // TPE1 1-8 and 9-16, TPE2 17-24 carried; 1+1 on groups 1-8 and 17-24.
  Blocks b(LI1 | LI2, 0x03, 0x20, 0x01 | 0x20);
  const auto enabled = [&](int row, int g) { return RecipientEnabled(b.Channel(), b.Io(), row, g); };
  const bool expected[4][3] = {
      {true, true, false},    // TPE1: groups 1-8, 9-16 carried
      {false, false, true},   // TPE2 17-24
      {true, false, false},   // TPE1*: carried and in 1+1
      {false, false, true},   // TPE2*
  };
  for (int row = 0; row < 4; ++row)
    for (int g = 0; g < 3; ++g) EXPECT_EQ(enabled(row, g), expected[row][g]) << row << g;
}

TEST(AddressRule, UnusedFieldsAreClearedAndTheRestKept) {
  ConfigBlock a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<BYTE>(0x80 | (i & 0x3F));
  const ConfigBlock before = a;
  ClearUnusedAddressFields(AddressConfig<>(a.data()));
  Changes expected;
  for (int column4 : {12, 28, 44, 60})
    for (int k = 0; k < 4; ++k) expected[column4 + k] = 0;
  for (int k = 0; k < 8; ++k) expected[100 + k] = expected[132 + k] = 0;
  EXPECT_EQ(Diff(before, a), expected);
}

// ---- time server

TEST(TimeZoneRule, ListItemsAndTheStoredHours) {
  EXPECT_EQ(TimeZoneText(0), CString("-12"));
  EXPECT_EQ(TimeZoneText(12), CString("+0"));
  EXPECT_EQ(TimeZoneText(15), CString("+3"));
  EXPECT_EQ(TimeZoneText(24), CString("+12"));
  struct Case {
    int stored, item;
  } cases[] = {{3, 15}, {-12, 0}, {12, 24}, {0, 12}, {13, -1}, {-13, -1}, {-128, -1}};
  for (const Case& c : cases) EXPECT_EQ(TimeZoneItem(c.stored), c.item) << c.stored;
  EXPECT_EQ(TimeZoneToStore(24, 3), 12);
  EXPECT_EQ(TimeZoneToStore(-1, 20), 20);  // no item chosen: the stored byte stays
}

TEST(TimeZoneRule, ServersAreFixedOnlyWithPtp) {
  for (BYTE source : {0x00, 0x01, 0x02, 0x03, 0x04, 0xFA}) {
    ConfigBlock m{};
    m[18] = source;
    EXPECT_EQ(TimeServersEditable(ModuleConfig<const BYTE>(m.data())), (source & 0x07) != SYNC_PTP) << int{source};
  }
}

}  // namespace
