/*
 * Derives from the channel and input/output blocks which directions are present, which line
 * interfaces are on or restricted, and where reserve groups run. DeriveConfig gathers the stored
 * values, then hands the line flags and working groups to PlaceReserveGroups and stores the result
 * beside them. The accessors afterwards pick the value for a line number, giving 0 or false for an
 * unknown line.
 */
#include "config_derived.h"

namespace Lib_Report {

ReservePlacement PlaceReserveGroups(BYTE reserveModes, BYTE lineFlags, BYTE li1Groups, BYTE li2Groups) {
  const bool li1On = (lineFlags & LINE_FLAG_LI1_ON) != 0;
  const bool li2On = (lineFlags & LINE_FLAG_LI2_ON) != 0;
  ReservePlacement placement;
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    const int group = g % GROUP_COUNT;
    // Each command group has a two-bit mode, shared by its two group bits. With reserveModes 0x04
    // only group 1 is set, so only bits 1 and 4 can be placed.
    if ((reserveModes >> (2 * group) & 0x03) == RESERVE_NONE) continue;
    const BYTE bit = static_cast<BYTE>(1u << g);
    if (li1On && li2On) {
      // The working groups are crossed over, and li2Groups wins when a group works on both lines.
      // With every mode set, li1Groups 0x03 and li2Groups 0x06 give li1 0x06 and li2 0x01.
      placement.li1 |= li2Groups & bit;
      placement.li2 |= li1Groups & ~li2Groups & bit;
    } else if (li1On) {
      placement.li1 |= li1Groups & bit;
    } else if (li2On) {
      placement.li2 |= li2Groups & bit;
    }
  }
  return placement;
}

ReservePlacement PlaceReserveGroups(const ChannelConfig<const BYTE>& channel, const IoConfig<const BYTE>& io) {
  return PlaceReserveGroups(channel.ReserveModes(), channel.LineFlags(), io.Li1Groups(), io.Li2Groups());
}

BYTE ConfigDerived::WorkingGroups(int line) const {
  return line == LINE_INTERFACE_1 ? li1Groups : line == LINE_INTERFACE_2 ? li2Groups : BYTE{0};
}

BYTE ConfigDerived::ReserveGroups(int line) const {
  return line == LINE_INTERFACE_1 ? li1ReserveGroups : line == LINE_INTERFACE_2 ? li2ReserveGroups : BYTE{0};
}

bool ConfigDerived::IsLineOn(int line) const {
  return line == LINE_INTERFACE_1 ? li1On : line == LINE_INTERFACE_2 ? li2On : false;
}

bool ConfigDerived::IsRestricted(int line) const {
  return line == LINE_INTERFACE_1 ? li1Restricted : line == LINE_INTERFACE_2 ? li2Restricted : false;
}

ConfigDerived DeriveConfig(const ChannelConfig<const BYTE>& channel, const IoConfig<const BYTE>& io) {
  ConfigDerived d;
  d.li1Groups = io.Li1Groups();
  d.li2Groups = io.Li2Groups();
  // A direction counts as present if either line carries one of its groups, even when that line is
  // switched off.
  const BYTE all = d.li1Groups | d.li2Groups;
  d.tpe1Present = (all & 0x07) != 0;
  d.tpe2Present = (all & 0x38) != 0;
  const BYTE flags = channel.LineFlags();
  const BYTE mode = channel.LineMode();
  d.li1On = (flags & LINE_FLAG_LI1_ON) != 0;
  d.li2On = (flags & LINE_FLAG_LI2_ON) != 0;
  d.li1Restricted = d.li1On && (mode & LINE_MODE_OPTICAL) != 0 && (mode & LINE_MODE_LI1_CMI) == 0;
  d.li2Restricted =
      d.li2On && (mode & (LINE_MODE_OPTICAL | LINE_MODE_ELOPT)) != 0 && (mode & LINE_MODE_LI2_CMI) == 0;
  const ReservePlacement reserve = PlaceReserveGroups(channel.ReserveModes(), flags, d.li1Groups, d.li2Groups);
  d.li1ReserveGroups = reserve.li1;
  d.li2ReserveGroups = reserve.li2;
  return d;
}

ConfigDerived DeriveConfig(const BYTE* channelBlock, const BYTE* ioBlock) {
  return DeriveConfig(ChannelConfig<const BYTE>(channelBlock), IoConfig<const BYTE>(ioBlock));
}

}  // namespace Lib_Report
