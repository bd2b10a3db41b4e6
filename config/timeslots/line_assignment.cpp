// The line assignment and what entering the time-slot page does to the masks.
#include "timeslot_rules.h"

namespace {

// With a last slot of 12 this is (1 << 13) - 1 = 0x1FFF. A mask of 0x6006 becomes 0x0006: TS13 and
// TS14 go, TS1 and TS2 stay.
constexpr DWORD kRestrictedSlots = (DWORD{1} << (RESTRICTED_LAST_SLOT + 1)) - 1;  // TS0..TS12

int Bit(BYTE byte, int bit) { return (byte >> bit) & 1; }

// The command group (0 .. 2) of group index g.
int CommandGroup(int g) { return g % GROUP_COUNT; }

// Working and reserve masks are tested separately, because a group's reserve may ride a different
// line from the group itself.
void TrimLine(ChannelConfig<BYTE> channel, const LineAssignment& lines, int line) {
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    if (lines.Working(line)[g]) channel.SetWorkingSlots(g, channel.WorkingSlots(g) & kRestrictedSlots);
    if (lines.Reserve(line)[g]) channel.SetReserveSlots(g, channel.ReserveSlots(g) & kRestrictedSlots);
  }
}

}  // namespace

bool LineAssignment::CarriesDirection(int direction) const {
  for (int group = 0; group < GROUP_COUNT; ++group) {
    const int g = GroupIndex(direction, group);
    if (line1Working[g] || line2Working[g]) return true;
  }
  return false;
}

LineAssignment DeriveLineAssignment(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io) {
  LineAssignment a;
  const BYTE flags = channel.LineFlags();
  const BYTE mode = channel.LineMode();
  a.line1On = (flags & LINE_FLAG_LI1_ON) ? 1 : 0;
  a.line2On = (flags & LINE_FLAG_LI2_ON) ? 1 : 0;
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    // The group flags are copied even for a line that is off, so code that needs a live line has
    // to test the on flag too.
    a.line1Working[g] = Bit(io.Li1Groups(), g);
    a.line2Working[g] = Bit(io.Li2Groups(), g);
  }
  // Restricted means the optical bit is set and this line's CMI bit is clear. The on flag is part
  // of the condition, so a line that is off is never restricted.
  a.line1Restricted = a.line1On && (mode & (LINE_MODE_OPTICAL | LINE_MODE_LI1_CMI)) == LINE_MODE_OPTICAL;
  a.line2Restricted = a.line2On && (mode & (LINE_MODE_OPTICAL | LINE_MODE_LI2_CMI)) == LINE_MODE_OPTICAL;
  // This needs the optical bit clear while line2Restricted needs it set, so the two are never set
  // together.
  a.line2ExtraRestricted =
      a.line2On && (mode & LINE_MODE_ELOPT) && !(mode & LINE_MODE_OPTICAL) && !(mode & LINE_MODE_LI2_CMI);

  // A reserve rides the other line than its working group when both lines are
  // on (line 1 for a group on both), the working group's line when one is on.
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    // One mode covers a command group in both directions: command group 1 decides for g = 1 and g
    // = 4.
    if (channel.ReserveMode(CommandGroup(g)) == RESERVE_NONE) continue;
    if (a.line1On && a.line2On) {
      a.line1Reserve[g] = a.line2Working[g];
      a.line2Reserve[g] = a.line1Working[g] && !a.line2Working[g];
    } else if (a.line1On) {
      a.line1Reserve[g] = a.line1Working[g];
    } else if (a.line2On) {
      a.line2Reserve[g] = a.line2Working[g];
    }
  }
  return a;
}

bool AnyReserveMode(ChannelConfig<const BYTE> channel) {
  for (int group = 0; group < GROUP_COUNT; ++group) {
    if (channel.ReserveMode(group) != RESERVE_NONE) return true;
  }
  return false;
}

bool DirectionOnAnyLine(IoConfig<const BYTE> io, int direction) {
  // The three group bits of a direction sit together: 0x07 for TPE1, and shifted by three, 0x38,
  // for TPE2. Whether the line is on plays no part here.
  const BYTE bits = static_cast<BYTE>(0x07 << (GROUP_COUNT * direction));
  return ((io.Li1Groups() | io.Li2Groups()) & bits) != 0;
}

void ClearAllMasks(ChannelConfig<BYTE> channel) {
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    channel.SetWorkingSlots(g, 0);
    channel.SetReserveSlots(g, 0);
  }
}

void PrepareMasksOnEntry(ChannelConfig<BYTE> channel, const LineAssignment& lines) {
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    if (channel.ReserveMode(CommandGroup(g)) == RESERVE_NONE) channel.SetReserveSlots(g, 0);
  }
  // With no line on, everything is zeroed and the steps below have nothing left to do.
  if (!lines.AnyLineOn()) {
    ClearAllMasks(channel);
    return;
  }
  for (int direction = 0; direction < DIRECTION_COUNT; ++direction) {
    // CarriesDirection ignores the on flags, so a direction assigned only to a line that is off
    // keeps its masks here.
    if (lines.CarriesDirection(direction)) continue;
    for (int group = 0; group < GROUP_COUNT; ++group) {
      channel.SetWorkingSlots(GroupIndex(direction, group), 0);
      channel.SetReserveSlots(GroupIndex(direction, group), 0);
    }
  }
  // Both lines are tried, so a working group flagged on both loses TS13 and above as soon as
  // either line is restricted. There is one mask per group, so the cut applies to its slots on the
  // other line too.
  if (lines.OffersTs12Only(LINE_1)) TrimLine(channel, lines, LINE_1);
  if (lines.OffersTs12Only(LINE_2)) TrimLine(channel, lines, LINE_2);
}

std::vector<UINT> LineTextIds(const LineAssignment& lines, int line) {
  constexpr UINT kNothingCarried = 905;
  constexpr UINT kLineOff = 906;
  constexpr UINT kFirstWorking = 907;  // 907..912 working, 913..918 reserve, in visit order
  constexpr UINT kFirstReserve = 913;
  if (!lines.AnyLineOn()) return {};
  if (!lines.IsOn(line)) return {kLineOff};
  std::vector<UINT> ids;
  for (int i = 0; i < GROUP_INDEX_COUNT; ++i) {
    // The id follows the position in the visit order, not the group index: position 1 is group 3
    // (TPE2 1-8) and gives 908, or 914 for its reserve.
    if (lines.Working(line)[kSlotVisitOrder[i]]) ids.push_back(kFirstWorking + i);
  }
  for (int i = 0; i < GROUP_INDEX_COUNT; ++i) {
    if (lines.Reserve(line)[kSlotVisitOrder[i]]) ids.push_back(kFirstReserve + i);
  }
  // Reached only for a line that is on but has no group flagged.
  if (ids.empty()) ids.push_back(kNothingCarried);
  return ids;
}
