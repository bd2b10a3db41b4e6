// Values the configuration report and the summary derive from the channel and
// input/output blocks before they write a line: which directions are present,
// which line interfaces are on and limited to 12 time slots (NRZ C37.94), and
// on which line interface each 1+1 reserve group runs.
//
// Group bits everywhere: bit 0 TPE1 1-8, 1 TPE1 9-16, 2 TPE1 17-24,
// 3 TPE2 1-8, 4 TPE2 9-16, 5 TPE2 17-24 (the same bits name TPE1*/TPE2* in the
// reserve sets). The command group of bit g is g % 3.
#pragma once
#include "config_blocks.h"
#include "wintypes.h"

namespace Lib_Report {

// Line interface numbers as the reports print them.
inline constexpr int LINE_INTERFACE_1 = 1;
inline constexpr int LINE_INTERFACE_2 = 2;

// On which line interface each reserve group g (bit g) runs.
struct ReservePlacement {
  BYTE li1 = 0;  // li1ReserveGroups
  BYTE li2 = 0;  // li2ReserveGroups
  friend bool operator==(const ReservePlacement&, const ReservePlacement&) = default;
};

// The reserve placement rule. For every bit g whose command group g % 3 has a
// non-zero 1+1 field in `reserveModes`:
// - both line interfaces on: the reserve goes to the other line interface than
//   its working group (li1 = li2Groups; li2 = li1Groups and not li2Groups), so a
//   working group on both puts its reserve on line interface 1 only;
// - only line interface 1 on: li1 = li1Groups;
// - only line interface 2 on: li2 = li2Groups;
// - neither: nowhere.
// Groups whose 1+1 field is zero are on neither line interface.
ReservePlacement PlaceReserveGroups(BYTE reserveModes, BYTE lineFlags, BYTE li1Groups, BYTE li2Groups);
ReservePlacement PlaceReserveGroups(const ChannelConfig<const BYTE>& channel, const IoConfig<const BYTE>& io);

struct ConfigDerived {
  bool tpe1Present = false;    // li1Groups | li2Groups has any of bits 0-2
  bool tpe2Present = false;    // li1Groups | li2Groups has any of bits 3-5
  bool li1On = false;          // lineFlags has LINE_FLAG_LI1_ON
  bool li2On = false;          // lineFlags has LINE_FLAG_LI2_ON
  bool li1Restricted = false;  // li1On, optical end type, LI1 not CMI
  bool li2Restricted = false;  // li2On, optical or electrical-optical end type, LI2 not CMI
  BYTE li1Groups = 0;          // working groups on line interface 1 (IoConfig::li1Groups as stored)
  BYTE li2Groups = 0;          // working groups on line interface 2 (IoConfig::li2Groups as stored)
  BYTE li1ReserveGroups = 0;   // reserve groups on line interface 1
  BYTE li2ReserveGroups = 0;   // reserve groups on line interface 2

  // `line` is LINE_INTERFACE_1 or LINE_INTERFACE_2 (any other value gives 0 / false).
  BYTE WorkingGroups(int line) const;
  BYTE ReserveGroups(int line) const;
  bool IsLineOn(int line) const;
  bool IsRestricted(int line) const;
  // Bit g (0 .. 5) of the working / reserve groups of `line`.
  bool WorkingOn(int line, int g) const { return g >= 0 && g < 8 && (WorkingGroups(line) >> g & 1) != 0; }
  bool ReserveOn(int line, int g) const { return g >= 0 && g < 8 && (ReserveGroups(line) >> g & 1) != 0; }
};

// Computes every value above from the channel block (R0) and the input/output block (R2).
ConfigDerived DeriveConfig(const ChannelConfig<const BYTE>& channel, const IoConfig<const BYTE>& io);
// The same from the blocks' bytes (228 each).
ConfigDerived DeriveConfig(const BYTE* channelBlock, const BYTE* ioBlock);

}  // namespace Lib_Report
