// The rules of the time-slot assignment, free of windows: which line carries
// which working and reserve (1+1) group, what entering the time-slot page does
// to the stored masks, which time-slot boxes may be ticked, and how the ticks
// are stored back with the C37.94 consecutive-slot check.
//
// Groups are numbered in the order of the masks (GroupIndex): TPE1 1-8,
// TPE1 9-16, TPE1 17-24, TPE2 1-8, TPE2 9-16, TPE2 17-24; reserve group g is the
// 1+1 reserve direction (TPE1*, TPE2*) of working group g. Lines are 1 and 2;
// 0 stands for no line.
//
// A restricted line is an optical line in C37.94 (NRZ) coding: it offers TS1 to
// TS12 only. TS0 is never offered.
#pragma once
#include "config_blocks.h"

#include <array>
#include <vector>

inline constexpr int TIME_SLOT_COUNT = 32;
// The last time slot a restricted line offers.
inline constexpr int RESTRICTED_LAST_SLOT = 12;
inline constexpr int LINE_NONE = 0;
inline constexpr int LINE_1 = 1;
inline constexpr int LINE_2 = 2;

// The order in which both rules visit the groups within one time slot:
// TPE1 1-8, TPE2 1-8, TPE1 9-16, TPE2 9-16, TPE1 17-24, TPE2 17-24.
inline constexpr std::array<int, GROUP_INDEX_COUNT> kSlotVisitOrder = {0, 3, 1, 4, 2, 5};

// Which line carries which group, derived from blocks 1 and 3 each time the
// time-slot page becomes active and handed unchanged to the 1+1 dialog. 29
// flags, each 0 or 1, in this order.
struct LineAssignment {
  using Flags = std::array<int, GROUP_INDEX_COUNT>;
  Flags line1Working{};  // working group g is carried on line 1
  Flags line1Reserve{};  // reserve group g rides line 1
  Flags line2Working{};
  Flags line2Reserve{};
  int line1On = 0;
  int line2On = 0;
  int line1Restricted = 0;      // line 1 optical in C37.94 coding
  int line2Restricted = 0;      // line 2 optical in C37.94 coding (both lines optical)
  int line2ExtraRestricted = 0; // line 2 the optical line of the electrical-optical end type, in C37.94

  const Flags& Working(int line) const { return line == LINE_1 ? line1Working : line2Working; }
  const Flags& Reserve(int line) const { return line == LINE_1 ? line1Reserve : line2Reserve; }
  bool IsOn(int line) const { return (line == LINE_1 ? line1On : line == LINE_2 ? line2On : 0) != 0; }
  bool AnyLineOn() const { return line1On || line2On; }
  // The line offers TS1 to TS12 only (what the availability rules honour).
  bool OffersTs12Only(int line) const {
    return line == LINE_1 ? line1Restricted != 0 : line == LINE_2 && (line2Restricted || line2ExtraRestricted);
  }
  // The line's slots must follow on from TS1 (what the stores check).
  bool ChecksSlotOrder(int line) const {
    return (line == LINE_1 ? line1Restricted : line == LINE_2 ? line2Restricted : 0) != 0;
  }
  // Some working group of the direction is carried on a line (on or not).
  bool CarriesDirection(int direction) const;

  friend bool operator==(const LineAssignment&, const LineAssignment&) = default;
};
static_assert(sizeof(LineAssignment) == 29 * sizeof(int), "29 flags, in the order the 1+1 dialog takes them");

LineAssignment DeriveLineAssignment(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io);

// Some command group has a 1+1 mode (any non-zero 2-bit field).
bool AnyReserveMode(ChannelConfig<const BYTE> channel);
// Bits 0-2 (TPE1) or 3-5 (TPE2) of either group byte of block 3.
bool DirectionOnAnyLine(IoConfig<const BYTE> io, int direction);

// What entering the page does to the masks of block 1: the reserve masks of a
// command group without 1+1 mode are zeroed; with no line on every mask is
// zeroed; otherwise the masks of a direction no line carries are zeroed and the
// masks carried on a restricted line lose TS13..TS31 (a working mask by the
// line of its group, a reserve mask by the line its reserve rides; line 2 is
// trimmed also when only its electrical-optical restriction is set).
void PrepareMasksOnEntry(ChannelConfig<BYTE> channel, const LineAssignment& lines);
// Zeroes the six working and the six reserve masks.
void ClearAllMasks(ChannelConfig<BYTE> channel);

// The string ids whose texts, joined, describe what a line carries: empty while
// neither line is on (the texts are hidden then), 906 for a line that is off,
// 905 for a line that carries nothing.
std::vector<UINT> LineTextIds(const LineAssignment& lines, int line);

// ---- the boxes ----------------------------------------------------------------

// One tick (0 = clear, non-zero = ticked) per group and time slot TS0..TS31.
using SlotTicks = std::array<std::array<int, TIME_SLOT_COUNT>, GROUP_INDEX_COUNT>;
// Bits TS0..TS12 of six masks, 0 or 1: what the consecutive-slot check reads.
using LowSlotBits = std::array<std::array<int, RESTRICTED_LAST_SLOT + 1>, GROUP_INDEX_COUNT>;

// The 192 boxes of the page or the dialog: ticks and enabled states.
struct SlotGrid {
  SlotTicks ticks{};
  std::array<std::array<bool, TIME_SLOT_COUNT>, GROUP_INDEX_COUNT> enabled{};
};

SlotTicks WorkingTicks(ChannelConfig<const BYTE> channel);
SlotTicks ReserveTicks(ChannelConfig<const BYTE> channel);
LowSlotBits WorkingLowSlots(ChannelConfig<const BYTE> channel);
LowSlotBits ReserveLowSlots(ChannelConfig<const BYTE> channel);
LowSlotBits LowSlots(const SlotTicks& ticks);

// The availability rules. Each decides every box afresh: TS0 and a box whose
// group rides no line that is on are greyed (disabled and unticked), so is a
// box above TS12 on a restricted line and one whose slot is taken on its line;
// every other box is enabled and keeps its tick. Ticks are tested as they
// stand at that moment, so of several groups holding one slot on a line the
// last in the visit order keeps it. No rule ever ticks a box.
//
// Page 3: the working groups. A slot is taken by another working group flagged
// on the line with that box ticked, or by a reserve mask of block 1: with both
// lines on one whose reserve rides the line, with one line on any.
void ApplyWorkingSlotRule(SlotGrid& grid, const LineAssignment& lines, ChannelConfig<const BYTE> channel);
// The 1+1 dialog: the reserve groups. A slot is taken by another reserve group
// flagged on the line with that box ticked, or by the working mask of block 1
// of a working group flagged on the line.
void ApplyReserveSlotRule(SlotGrid& grid, const LineAssignment& lines, ChannelConfig<const BYTE> channel);

// Which of TS1..TS(slotIndex + 1) are in use on `line` by a working group or a
// reserve group flagged on it: bit t-1 for TS t, TS1..TS8 in `low`, TS9..TS12
// in bits 0-3 of `high`. Nothing for a line other than 1 or 2 or a slot index
// above 11.
struct SlotOccupancy {
  BYTE high = 0;
  BYTE low = 0;
  friend bool operator==(const SlotOccupancy&, const SlotOccupancy&) = default;
};
SlotOccupancy CalcSlotOccupancy(int slotIndex, int line, const LineAssignment& lines, const LowSlotBits& working,
                                const LowSlotBits& reserve);
// Every slot TS1..TS`slot` is in use (slot 1 .. 12).
bool SlotsFollowOn(const SlotOccupancy& occupancy, int slot);

// Writes the six working masks from the page's ticks (all 32 bits; TS0 is
// dropped for a group on a line that checks the slot order) and checks each
// ticked TS1..TS12 of such a group, counting the working ticks and the given
// reserve bits. Returns true when some slot does not follow on from TS1.
bool StoreWorkingSlots(const SlotTicks& ticks, const LineAssignment& lines, const LowSlotBits& reserveBits,
                       ChannelConfig<BYTE> channel);
// Writes the six reserve masks from the dialog's ticks (all 32 bits) and checks
// each ticked TS1..TS12 of a reserve group riding a line that checks the slot
// order, counting the reserve ticks and the given working bits. Returns true
// when some slot does not follow on from TS1.
bool StoreReserveSlots(const SlotTicks& ticks, const LineAssignment& lines, const LowSlotBits& workingBits,
                       ChannelConfig<BYTE> channel);
