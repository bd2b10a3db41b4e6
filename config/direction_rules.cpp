/*
 * Computes what the small configuration dialogs may show, enable and store, from block views
 * alone. The channel type, synchronisation and recipient rules all start from CarriedGroups, the
 * union of the groups on both line interfaces. Load functions turn block bytes into masks or list
 * indexes, and store functions turn them back, keeping or clearing the bits a dialog does not
 * show. The rule objects are snapshots: they must be built again when the blocks they came from
 * change.
 */
#include "direction_rules.h"

namespace ConfigRules {

namespace {

constexpr BYTE kChannelTypeBits = 0x3F;

constexpr BYTE DirectionGroups(int direction) { return direction == DIRECTION_TPE1 ? kTpe1Groups : kTpe2Groups; }

}  // namespace

// A group counts as carried whichever line interface has it: 0x01 on line interface 1 and 0x08 on
// line interface 2 give 0x09, group 1 in both directions. Bits 6-7 are masked off.
BYTE CarriedGroups(IoConfig<const BYTE> io) { return static_cast<BYTE>((io.Li1Groups() | io.Li2Groups()) & kGroupBits); }

// ---- channel type

bool ChannelTypeRule::DirectionPresent(int direction) const {
  return lineOn && (carried & DirectionGroups(direction)) != 0;
}

bool ChannelTypeRule::GroupEditable(int direction, int group) const {
  return DirectionPresent(direction) && (carried & GroupBit(direction, group)) != 0;
}

ChannelTypeRule ChannelTypeRuleOf(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io) {
  ChannelTypeRule rule;
  // One switched-on line interface is enough. With both off, no direction is present and no box is
  // editable, whatever groups are stored.
  rule.lineOn = (channel.LineFlags() & (LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON)) != 0;
  rule.carried = CarriedGroups(io);
  return rule;
}

ChannelTypeBoxes LoadChannelTypes(ChannelConfig<const BYTE> channel, const ChannelTypeRule& rule) {
  ChannelTypeBoxes boxes{};
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    // An absent direction keeps the zero from the initialisation. Storing these boxes unchanged
    // therefore clears its six stored bits.
    if (rule.DirectionPresent(d)) boxes[d] = static_cast<BYTE>(channel.ChannelType(d) & kChannelTypeBits);
  }
  return boxes;
}

ChannelTypeBoxes SelectAllChannelTypes(const ChannelTypeRule& rule) {
  ChannelTypeBoxes boxes{};
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    for (int g = 0; g < GROUP_COUNT; ++g) {
      // Group index 1 adds bits 2 and 3, that is 0x0C; three editable groups together give 0x3F.
      if (rule.GroupEditable(d, g)) boxes[d] |= ChannelTypeRxBit(g) | ChannelTypeTxBit(g);
    }
  }
  return boxes;
}

void StoreChannelTypes(ChannelConfig<BYTE> channel, const ChannelTypeBoxes& boxes) {
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    // Takes over the two upper bits from the block: a stored 0xC5 with boxes 0x30 becomes 0xC0 |
    // 0x30 = 0xF0.
    const BYTE kept = static_cast<BYTE>(channel.ChannelType(d) & ~kChannelTypeBits);
    channel.SetChannelType(d, static_cast<BYTE>(kept | (boxes[d] & kChannelTypeBits)));
  }
}

// ---- synchronisation channel

namespace {

// Channel index -> direction (0 TPE1, 1 TPE2), reserve or not, group.
struct SyncChannel {
  int direction;
  bool reserve;
  int group;
};

// Channels run in blocks of three, TPE1, TPE2, TPE1*, TPE2*. Index 10 gives 10 / 3 = 3, and 3 % 2
// = 1, so TPE2; it is not below 6, so reserve; 10 % 3 = 1 is the second group.
constexpr SyncChannel SyncChannelOf(int index) {
  return SyncChannel{(index / GROUP_COUNT) % DIRECTION_COUNT, index >= GROUP_INDEX_COUNT, index % GROUP_COUNT};
}

}  // namespace

bool SyncChannelRule::ChannelEnabled(int index) const {
  // The range test comes first because the group from SyncChannelOf is used as an array index, and
  // a negative index would give a negative remainder.
  if (index < 0 || index >= kSyncChannelCount) return false;
  const SyncChannel c = SyncChannelOf(index);
  const bool present = c.direction == DIRECTION_TPE1 ? tpe1Present : tpe2Present;
  return present && (!c.reserve || reserve[static_cast<size_t>(c.group)]);
}

bool SyncChannelRule::FrameEnabled(int frame) const {
  if (frame < 0 || frame > 3) return false;
  const bool present = frame % DIRECTION_COUNT == DIRECTION_TPE1 ? tpe1Present : tpe2Present;
  if (frame < DIRECTION_COUNT) return present;
  // A reserve frame is enabled as soon as one of the three groups has a reserve; ChannelEnabled
  // then decides for each radio.
  return present && (reserve[0] || reserve[1] || reserve[2]);
}

SyncChannelRule SyncChannelRuleOf(IoConfig<const BYTE> io, const std::array<bool, GROUP_COUNT>& reserve) {
  SyncChannelRule rule;
  const BYTE carried = CarriedGroups(io);
  rule.tpe1Present = (carried & kTpe1Groups) != 0;
  rule.tpe2Present = (carried & kTpe2Groups) != 0;
  rule.reserve = reserve;
  return rule;
}

int LoadSyncChoice(BYTE stored, const SyncChannelRule& rule) {
  const int choice = stored;
  // Also catches the stored 0xFF for no selection.
  if (choice >= kSyncChannelCount) return -1;
  // Working channels of an absent direction and reserve channels in the same
  // positions (TPE1* with TPE1, TPE2* with TPE2) are dropped.
  const int position = choice % GROUP_INDEX_COUNT;
  if (!rule.tpe1Present && position < GROUP_COUNT) return -1;
  if (!rule.tpe2Present && position >= GROUP_COUNT) return -1;
  return choice;
}

BYTE StoreSyncChoice(int choice) {
  return choice < 0 || choice >= kSyncChannelCount ? SYNC_CHANNEL_NONE : static_cast<BYTE>(choice);
}

// ---- line-interface assignment

LineAssignmentForm LoadLineAssignment(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io) {
  LineAssignmentForm f;
  f.li1On = (channel.LineFlags() & LINE_FLAG_LI1_ON) != 0;
  f.li2On = (channel.LineFlags() & LINE_FLAG_LI2_ON) != 0;
  // A line interface that is off shows no groups and has no clickable boxes. Storing the form then
  // writes zero groups for it.
  f.working1 = f.li1On ? static_cast<BYTE>(io.Li1Groups() & kGroupBits) : 0;
  f.working2 = f.li2On ? static_cast<BYTE>(io.Li2Groups() & kGroupBits) : 0;
  f.enabled1 = f.li1On ? kGroupBits : 0;
  f.enabled2 = f.li2On ? kGroupBits : 0;

  BYTE reserved = 0;  // group bits of both directions of the groups in a 1+1 mode
  for (int g = 0; g < GROUP_COUNT; ++g) {
    // The reserve mode is kept per group, not per direction, so group index 0 marks bits 0 and 3,
    // together 0x09.
    if (channel.ReserveMode(g) != RESERVE_NONE) reserved |= GroupBit(DIRECTION_TPE1, g) | GroupBit(DIRECTION_TPE2, g);
  }

  if (f.li1On && f.li2On) {
    // The reserve runs on the other line interface than the working group.
    for (int i = 0; i < GROUP_INDEX_COUNT; ++i) {
      const BYTE bit = static_cast<BYTE>(1u << i);
      if (!(reserved & bit)) continue;
      if (f.working1 & bit) f.reserve1 &= ~bit, f.reserve2 |= bit;
      if (f.working2 & bit) f.reserve1 |= bit, f.reserve2 &= ~bit;
    }
    // One line interface per group and direction; line interface 1 wins.
    for (int i = 0; i < GROUP_INDEX_COUNT; ++i) {
      const BYTE bit = static_cast<BYTE>(1u << i);
      // Replays the stored boxes as clicks to set the enable masks. The second call reads working2
      // after the first may have cleared the bit: with 0x01 on both, the first call removes it
      // from line interface 2, and the second then sees an unchecked box and leaves the box of
      // line interface 1 enabled.
      ClickLineAssignment(f, 1, bit, (f.working1 & bit) != 0);
      ClickLineAssignment(f, 2, bit, (f.working2 & bit) != 0);
    }
  } else if (f.li1On) {
    // With a single line interface on there is no other one to show the reserve on, so it appears
    // beside the working group.
    f.reserve1 = static_cast<BYTE>(f.working1 & reserved);
  } else if (f.li2On) {
    f.reserve2 = static_cast<BYTE>(f.working2 & reserved);
  }
  return f;
}

void ClickLineAssignment(LineAssignmentForm& form, int line, BYTE bit, bool checked) {
  if (!form.li1On || !form.li2On) return;
  BYTE& own = line == 1 ? form.working1 : form.working2;
  BYTE& partner = line == 1 ? form.working2 : form.working1;
  BYTE& partnerEnabled = line == 1 ? form.enabled2 : form.enabled1;
  own = checked ? static_cast<BYTE>(own | bit) : static_cast<BYTE>(own & ~bit);
  if (checked) {
    partner &= static_cast<BYTE>(~bit);
    partnerEnabled &= static_cast<BYTE>(~bit);
  } else {
    partnerEnabled |= bit;
  }
}

void StoreLineAssignment(IoConfig<BYTE> io, const LineAssignmentForm& form) {
  io.SetLi1Groups(static_cast<BYTE>(form.working1 & kGroupBits));
  io.SetLi2Groups(static_cast<BYTE>(form.working2 & kGroupBits));
}

// ---- Ethernet addresses

bool RecipientEnabled(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io, int row, int group) {
  if (group < 0 || group >= GROUP_COUNT || row < RECIPIENTS_TPE1 || row > RECIPIENTS_TPE2_RESERVE) return false;
  // Rows alternate between TPE1 and TPE2, working rows first, so the remainder gives the direction
  // for reserve rows too.
  const int direction = row % DIRECTION_COUNT;
  const bool carried = (CarriedGroups(io) & GroupBit(direction, group)) != 0;
  const bool reserveRow = row >= RECIPIENTS_TPE1_RESERVE;
  return carried && (!reserveRow || channel.ReserveMode(group) != RESERVE_NONE);
}

void ClearUnusedAddressFields(AddressConfig<BYTE> address) {
  for (int row = RECIPIENTS_TPE1; row <= RECIPIENTS_TPE2_RESERVE; ++row) address.SetRecipient(row, 3, 0);
  address.Zero(ConfigLayout::Address::reserved100);
  address.Zero(ConfigLayout::Address::reserved132);
}

// ---- time server

CString TimeZoneText(int item) {
  CString s;
  // The sign is always printed, so item 12, which is zone 0, reads "+0".
  s.Format("%+d", item + kTimeZoneMin);
  return s;
}

int TimeZoneItem(int stored) {
  return stored < kTimeZoneMin || stored > kTimeZoneMax ? -1 : stored - kTimeZoneMin;
}

// Reverses TimeZoneItem. A stored zone outside the list survives an unchanged OK: 20 loads as item
// -1, and -1 returns the stored 20.
int TimeZoneToStore(int item, int stored) {
  return item < 0 || item >= kTimeZoneItems ? stored : item + kTimeZoneMin;
}

bool TimeServersEditable(ModuleConfig<const BYTE> module) { return module.SyncSource() != SYNC_PTP; }

}  // namespace ConfigRules
