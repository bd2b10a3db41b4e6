// Ticks from and to the masks of block 1, and the C37.94 consecutive-slot check.
#include "timeslot_rules.h"

namespace {

// Taking the mask getter as a parameter lets the working and reserve masks share one loop.
template <typename MaskOf>
SlotTicks TicksOf(MaskOf maskOf) {
  SlotTicks ticks{};
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    for (int k = 0; k < TIME_SLOT_COUNT; ++k) ticks[g][k] = HasTimeSlot(maskOf(g), k) ? 1 : 0;
  }
  return ticks;
}

DWORD MaskOf(const std::array<int, TIME_SLOT_COUNT>& ticks) {
  DWORD mask = 0;
  for (int k = 0; k < TIME_SLOT_COUNT; ++k) {
    if (ticks[k]) mask |= TimeSlotBit(k);
  }
  return mask;
}

// The line a group's ticked TS1..TS12 are checked on: none unless the group is
// flagged on a line that checks the slot order; then line 1 when the group is
// flagged there, else line 2.
int CheckedLine(int onLine1, int onLine2, const LineAssignment& lines) {
  if (!(onLine1 && lines.ChecksSlotOrder(LINE_1)) && !(onLine2 && lines.ChecksSlotOrder(LINE_2))) return LINE_NONE;
  return onLine1 ? LINE_1 : LINE_2;
}

// Some ticked TS1..TS12 of one group checked on `line` has a free slot below it.
bool BreaksSlotOrder(const std::array<int, TIME_SLOT_COUNT>& ticks, int line, const LineAssignment& lines,
                     const LowSlotBits& working, const LowSlotBits& reserve) {
  // This exit is needed: for no line the occupancy would come back empty, and each ticked slot
  // would look like a gap.
  if (line == LINE_NONE) return false;
  for (int k = 1; k <= RESTRICTED_LAST_SLOT; ++k) {
    // Slot index k - 1 asks for TS1..TSk. With TS1 and TS3 used and TS2 free, k = 3 gives the bits
    // 101 against the needed 111, which is a gap.
    if (ticks[k] && !SlotsFollowOn(CalcSlotOccupancy(k - 1, line, lines, working, reserve), k)) return true;
  }
  return false;
}

}  // namespace

SlotTicks WorkingTicks(ChannelConfig<const BYTE> channel) {
  return TicksOf([&](int g) { return channel.WorkingSlots(g); });
}

SlotTicks ReserveTicks(ChannelConfig<const BYTE> channel) {
  return TicksOf([&](int g) { return channel.ReserveSlots(g); });
}

LowSlotBits LowSlots(const SlotTicks& ticks) {
  LowSlotBits bits{};
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    for (int k = 0; k <= RESTRICTED_LAST_SLOT; ++k) bits[g][k] = ticks[g][k] ? 1 : 0;
  }
  return bits;
}

LowSlotBits WorkingLowSlots(ChannelConfig<const BYTE> channel) { return LowSlots(WorkingTicks(channel)); }

LowSlotBits ReserveLowSlots(ChannelConfig<const BYTE> channel) { return LowSlots(ReserveTicks(channel)); }

SlotOccupancy CalcSlotOccupancy(int slotIndex, int line, const LineAssignment& lines, const LowSlotBits& working,
                                const LowSlotBits& reserve) {
  SlotOccupancy occupancy;
  // Valid indexes are 0 to 11. The loop below reaches TS(slotIndex + 1), so 11 ends at TS12, the
  // last entry of the low-slot arrays.
  if ((line != LINE_1 && line != LINE_2) || slotIndex < 0 || slotIndex >= RESTRICTED_LAST_SLOT) return occupancy;
  for (int t = 1; t <= slotIndex + 1; ++t) {
    bool used = false;
    for (int g = 0; g < GROUP_INDEX_COUNT && !used; ++g) {
      // A bit counts only when its group is flagged on this line, so a slot used on the other line
      // does not fill a gap here.
      used = (lines.Reserve(line)[g] && reserve[g][t]) || (lines.Working(line)[g] && working[g][t]);
    }
    if (!used) continue;
    if (t <= 8) {
      occupancy.low = static_cast<BYTE>(occupancy.low | (1u << (t - 1)));
    } else {
      // TS9 lands in bit 0 and TS12 in bit 3.
      occupancy.high = static_cast<BYTE>(occupancy.high | (1u << (t - 9)));
    }
  }
  return occupancy;
}

bool SlotsFollowOn(const SlotOccupancy& occupancy, int slot) {
  // A slot outside the checked range cannot break the order, so it passes.
  if (slot < 1 || slot > RESTRICTED_LAST_SLOT) return true;
  // Joins the two bytes so that TS t is bit t - 1 throughout. For slot 10 the needed value is
  // 0x3FF, met by low = 0xFF with the two lowest bits of high set.
  const unsigned value = unsigned{occupancy.low} | (unsigned{occupancy.high} << 8);
  const unsigned needed = (1u << slot) - 1;  // TS1..TS`slot`
  return (value & needed) == needed;
}

bool StoreWorkingSlots(const SlotTicks& ticks, const LineAssignment& lines, const LowSlotBits& reserveBits,
                       ChannelConfig<BYTE> channel) {
  // Built from all six groups before the loop, because a slot below a tick may be filled by any
  // group on the same line, not just the group being checked.
  const LowSlotBits workingBits = LowSlots(ticks);
  bool violation = false;
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    const int line = CheckedLine(lines.line1Working[g], lines.line2Working[g], lines);
    DWORD mask = MaskOf(ticks[g]);
    // Only the stored mask loses TS0; the order check starts at TS1 and does not look at it.
    if (line != LINE_NONE) mask &= ~TimeSlotBit(0);
    // The violation is remembered instead of ending the loop, so all six masks are written
    // whatever the result.
    if (BreaksSlotOrder(ticks[g], line, lines, workingBits, reserveBits)) violation = true;
    channel.SetWorkingSlots(g, mask);
  }
  return violation;
}

bool StoreReserveSlots(const SlotTicks& ticks, const LineAssignment& lines, const LowSlotBits& workingBits,
                       ChannelConfig<BYTE> channel) {
  // The fresh ticks stand in for the reserve masks still in the block, so the check sees what is
  // about to be stored.
  const LowSlotBits reserveBits = LowSlots(ticks);
  bool violation = false;
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    const int line = CheckedLine(lines.line1Reserve[g], lines.line2Reserve[g], lines);
    if (BreaksSlotOrder(ticks[g], line, lines, workingBits, reserveBits)) violation = true;
    // Unlike the working store, TS0 is not masked out here; it stays clear because the reserve
    // rule unticks it on each run.
    channel.SetReserveSlots(g, MaskOf(ticks[g]));
  }
  return violation;
}
