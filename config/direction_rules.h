// Rules of the small configuration dialogs that deal with directions, command
// groups and line interfaces: the channel type, the synchronisation channel,
// the line-interface assignment, the Ethernet addresses and the time server.
// They read and write the blocks through their views and know nothing of
// windows; each dialog loads these results into its controls and hands what
// the user set back to a store function here.
//
// Group bits are those of config_blocks.h: bit GroupIndex(direction, group),
// TPE1 groups 1-3 in bits 0-2, TPE2 groups 1-3 in bits 3-5.
#pragma once
#include "config_blocks.h"

#include <array>

namespace ConfigRules {

inline constexpr BYTE kGroupBits = 0x3F;
inline constexpr BYTE kTpe1Groups = 0x07;
inline constexpr BYTE kTpe2Groups = 0x38;

// The working groups carried on a line: li1Groups | li2Groups, bits 0-5.
BYTE CarriedGroups(IoConfig<const BYTE> io);

// ---- channel type: receive and transmit per direction and group ----------

// Which boxes may be edited. A direction is present when a line interface is
// on and one of its groups is carried; inside a present direction a group's
// boxes are editable when the group is carried.
struct ChannelTypeRule {
  bool lineOn = false;
  BYTE carried = 0;

  bool DirectionPresent(int direction) const;
  bool GroupEditable(int direction, int group) const;
  bool SelectAllEnabled() const { return DirectionPresent(DIRECTION_TPE1) || DirectionPresent(DIRECTION_TPE2); }
};
ChannelTypeRule ChannelTypeRuleOf(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io);

// The boxes as shown: per direction the six Rx/Tx bits of its channel-type
// byte (bit 2g Rx, bit 2g+1 Tx). A direction that is not present shows none;
// a group not carried inside a present direction keeps its stored bits.
using ChannelTypeBoxes = std::array<BYTE, DIRECTION_COUNT>;
ChannelTypeBoxes LoadChannelTypes(ChannelConfig<const BYTE> channel, const ChannelTypeRule& rule);
// "Отметить всё": every editable box checked, every other box cleared.
ChannelTypeBoxes SelectAllChannelTypes(const ChannelTypeRule& rule);
// Bits 0-5 of both channel-type bytes from the boxes; bits 6-7 kept.
void StoreChannelTypes(ChannelConfig<BYTE> channel, const ChannelTypeBoxes& boxes);

// ---- synchronisation channel: one of twelve channels ----------------------

inline constexpr int kSyncChannelCount = 12;

// Which channels the dialog offers: the three groups of a present direction,
// and its reserve group when that group is in a 1+1 mode.
struct SyncChannelRule {
  bool tpe1Present = false;
  bool tpe2Present = false;
  std::array<bool, GROUP_COUNT> reserve{};  // group in a 1+1 mode

  // Channel index 0 .. 11 (ModuleConfig::syncChannel order).
  bool ChannelEnabled(int index) const;
  // The four frames in channel order: TPE1, TPE2, TPE1*, TPE2*.
  bool FrameEnabled(int frame) const;
};
// The presence flags page 1 hands over: a direction is present when any of
// its groups is carried (line-interface switches not asked).
SyncChannelRule SyncChannelRuleOf(IoConfig<const BYTE> io, const std::array<bool, GROUP_COUNT>& reserve);

// The radio selected on opening (-1: none). A working or reserve channel of a
// direction that is not present is dropped; a reserve channel of the present
// direction stays selected even when its radio is disabled.
int LoadSyncChoice(BYTE stored, const SyncChannelRule& rule);
// The byte OK stores: the index, 0xFF for no selection.
BYTE StoreSyncChoice(int choice);

// ---- line-interface assignment --------------------------------------------

// The 24 boxes as bit masks (bit = group bit). The reserve boxes only show
// where TPE1* and TPE2* will run; they are always disabled and never stored.
struct LineAssignmentForm {
  BYTE working1 = 0, working2 = 0;    // boxes of line interface 1 / 2
  BYTE enabled1 = 0, enabled2 = 0;    // which working boxes may be clicked
  BYTE reserve1 = 0, reserve2 = 0;    // reserve display on line interface 1 / 2
  bool li1On = false, li2On = false;
};
LineAssignmentForm LoadLineAssignment(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io);
// A working box of line interface `line` (1 or 2) was clicked and is now
// `checked`. While both line interfaces are on, a group of a direction runs
// on one of them only: checking a box clears and disables its partner,
// unchecking enables it again. The reserve display is not recomputed.
void ClickLineAssignment(LineAssignmentForm& form, int line, BYTE bit, bool checked);
// li1Groups and li2Groups from the working boxes; bits 6-7 zero.
void StoreLineAssignment(IoConfig<BYTE> io, const LineAssignmentForm& form);

// ---- Ethernet addresses of the line ---------------------------------------

// Recipient row RECIPIENTS_*, group 0 .. 2: the working rows follow the
// carried groups, the reserve rows also need the group's 1+1 mode.
bool RecipientEnabled(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io, int row, int group);
// Clears what the addresses dialog owns but does not show: the fourth
// recipient column and the two reserved runs of eight bytes.
void ClearUnusedAddressFields(AddressConfig<BYTE> address);

// ---- time server ------------------------------------------------------------

inline constexpr int kTimeZoneMin = -12;
inline constexpr int kTimeZoneMax = 12;
inline constexpr int kTimeZoneItems = kTimeZoneMax - kTimeZoneMin + 1;
// "+3" for item 15.
CString TimeZoneText(int item);
// The list item of a stored time zone, -1 outside -12 .. +12.
int TimeZoneItem(int stored);
// The hours stored for a list item; with no item chosen the stored value stays.
int TimeZoneToStore(int item, int stored);
// With PTP the module takes the time from the PTP master: only the zone is set.
bool TimeServersEditable(ModuleConfig<const BYTE> module);

}  // namespace ConfigRules
