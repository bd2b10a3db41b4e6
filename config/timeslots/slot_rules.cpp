// The two availability rules: the working groups of the time-slot page and the
// reserve groups of the 1+1 dialog. Both walk the boxes the same way; they
// differ in the flags that place a box on a line and in what the other side's
// masks take away.
#include "timeslot_rules.h"

#include <functional>

namespace {

using Flags = LineAssignment::Flags;

// The line a box of group g is decided on: line 1 when it is on and the group
// is flagged there, else line 2 likewise, else none. A group flagged on both
// lines is decided on line 1 but still takes its slots on line 2.
int LineOfBox(const LineAssignment& lines, const Flags& line1, const Flags& line2, int g) {
  if (lines.line1On && line1[g]) return LINE_1;
  if (lines.line2On && line2[g]) return LINE_2;
  return LINE_NONE;
}

void Grey(SlotGrid& grid, int g, int k) {
  grid.enabled[g][k] = false;
  grid.ticks[g][k] = 0;
}

// `own` gives the flags of the rule's own groups for a line; `takenByOtherSide`
// says whether the masks of the other kind of group take slot k on a line.
void ApplySlotRule(SlotGrid& grid, const LineAssignment& lines, const std::function<const Flags&(int line)>& own,
                   const std::function<bool(int line, int k)>& takenByOtherSide) {
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    for (int k = 1; k < TIME_SLOT_COUNT; ++k) {
      if (grid.ticks[g][k]) grid.enabled[g][k] = true;
    }
    Grey(grid, g, 0);
  }
  if (!lines.AnyLineOn()) {
    for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
      for (int k = 0; k < TIME_SLOT_COUNT; ++k) Grey(grid, g, k);
    }
    return;
  }
  for (int k = 1; k < TIME_SLOT_COUNT; ++k) {
    for (int g : kSlotVisitOrder) {
      const int line = LineOfBox(lines, own(LINE_1), own(LINE_2), g);
      bool taken = line == LINE_NONE || (k > RESTRICTED_LAST_SLOT && lines.OffersTs12Only(line));
      for (int v = 0; v < GROUP_INDEX_COUNT && !taken; ++v) {
        taken = v != g && own(line)[v] && grid.ticks[v][k];
      }
      if (!taken) taken = takenByOtherSide(line, k);
      if (taken) {
        Grey(grid, g, k);
      } else {
        grid.enabled[g][k] = true;
      }
    }
  }
}

}  // namespace

void ApplyWorkingSlotRule(SlotGrid& grid, const LineAssignment& lines, ChannelConfig<const BYTE> channel) {
  const bool bothOn = lines.line1On && lines.line2On;
  ApplySlotRule(
      grid, lines, [&](int line) -> const Flags& { return lines.Working(line); },
      [&](int line, int k) {
        for (int r = 0; r < GROUP_INDEX_COUNT; ++r) {
          // With one line on, every reserve mask counts on it.
          if (HasTimeSlot(channel.ReserveSlots(r), k) && (!bothOn || lines.Reserve(line)[r])) return true;
        }
        return false;
      });
}

void ApplyReserveSlotRule(SlotGrid& grid, const LineAssignment& lines, ChannelConfig<const BYTE> channel) {
  ApplySlotRule(
      grid, lines, [&](int line) -> const Flags& { return lines.Reserve(line); },
      [&](int line, int k) {
        for (int w = 0; w < GROUP_INDEX_COUNT; ++w) {
          if (lines.Working(line)[w] && HasTimeSlot(channel.WorkingSlots(w), k)) return true;
        }
        return false;
      });
}
