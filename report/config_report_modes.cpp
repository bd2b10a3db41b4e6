// Configuration report: addressing, directions on the line interfaces, channel
// type, receive/transmit modes, 1+1 mode, path protection, loop test and time
// synchronisation.
#include "config_report_sections.h"

namespace Lib_Report::ConfigReport {

namespace {

// String ids for Str and the Writer. Ids noted as followed by others are the base of a run: the
// code adds a group or channel number to them, so the strings of a run must stay consecutive.
enum : UINT {
  kAddressing = 379,
  kLineAssignment = 849,
  kNoGroups = 850,
  kLineInterfaceGroups = 851,
  kInterfaceOff = 852,
  kChannelType = 809,
  kChannelTypeLine = 841,
  kGroupName1 = 836,  // "1-8  ", "9-16 ", "17-24" follow
  kRx = 839,
  kTx = 840,
  kCommandModes = 384,
  kSecurity = 382,
  kDependability = 383,
  kReserveMode = 394,
  kReserveUse = 388,
  kNotUsed = 389,
  kReserveAddressing = 789,
  kPathProtection = 404,
  kPathProtectionGroup1 = 843,  // 844, 845 follow
  kNormal = 405,
  kOnePlusOne = 333,
  kOnePlusOneReversible = 334,
  kLoopTest = 406,
  kLoopTestState = 802,
  kCyclicTestMax = 803,
  kTimeSync = 431,
  kTimeSyncSource = 433,
  kIrigB = 432,
  kInternalClock = 434,
  kPtp = 487,
  kSntp = 490,
  kSntpEth = 933,
  kSyncChannel0 = 853,  // 853 .. 864: channels 0 .. 11
  kPrimaryServer = 1314,
  kReserveServer = 1335,
  kTimeZone = 1334,
  kRecordTime = 732,
  kSaveTime = 733,
  kUndefined = 952,
};

// Addresses of one direction: TX and RX of each group, string ids per group.
struct AddressLine {
  UINT tx, rx;
};
// The ids have to be listed because the third group breaks the pattern: its two TX strings, 602
// and 603, come before its two RX strings, 604 and 605.
constexpr AddressLine kTpe1Addresses[GROUP_COUNT] = {{371, 372}, {373, 374}, {602, 604}};
constexpr AddressLine kTpe2Addresses[GROUP_COUNT] = {{375, 376}, {377, 378}, {603, 605}};

// Group order of the lists and of the time-slot table: 1-8 of TPE1 and TPE2,
// then 9-16, then 17-24.
constexpr int kListOrder[GROUP_INDEX_COUNT] = {0, 3, 1, 4, 2, 5};

// Bits 0-2 of each mask are the TPE1 groups and bits 3-5 the TPE2 groups, but the output follows
// kListOrder: working = 0x0A (bits 1 and 3) lists TPE2 1-8 before TPE1 9-16. Working groups all
// come before the starred reserve ones. Each entry ends with a line break and three tabs, so the
// result is one report element spanning several lines.
CString GroupList(BYTE working, BYTE reserve) {
  static const char* const kWorking[GROUP_INDEX_COUNT] = {"TPE1 1-8\n\t\t\t",  "TPE1 9-16\n\t\t\t",
                                                          "TPE1 17-24\n\t\t\t", "TPE2 1-8\n\t\t\t",
                                                          "TPE2 9-16\n\t\t\t",  "TPE2 17-24\n\t\t\t"};
  static const char* const kReserve[GROUP_INDEX_COUNT] = {"TPE1* 1-8\n\t\t\t",  "TPE1* 9-16\n\t\t\t",
                                                          "TPE1* 17-24\n\t\t\t", "TPE2* 1-8\n\t\t\t",
                                                          "TPE2* 9-16\n\t\t\t",  "TPE2* 17-24\n\t\t\t"};
  CString list;
  for (int g : kListOrder)
    if (working >> g & 1) list += kWorking[g];
  for (int g : kListOrder)
    if (reserve >> g & 1) list += kReserve[g];
  // Bits 6 and 7 are not looked at, so a mask holding only those also gives the "no groups" text.
  return list.IsEmpty() ? Str(kNoGroups) : list;
}

// Each group has two bits, group 0 lowest: 0x24 gives 0 for group 0, 1 for group 1 and 2 for group
// 2.
BYTE ReserveField(BYTE reserveModes, int group) { return static_cast<BYTE>(reserveModes >> (2 * group) & 0x03); }

CString StampText(const ReadTime& t) {
  // A stamp equal to a default-constructed ReadTime counts as never set and prints as undefined
  // instead of as a date.
  if (t == ReadTime{}) return Str(kUndefined);
  CString s;
  // The precision sets a minimum of two digits: 5 prints as 05, while a four-digit year prints in
  // full.
  s.Format("%00.2d.%00.2d.%0000.2d %00.2d:%00.2d:%00.2d", int{t.day}, int{t.month}, int{t.year}, int{t.hour},
           int{t.minute}, int{t.second});
  return s;
}

}  // namespace

void WriteAddressing(Writer& w) {
  const ConfigDerived& d = w.derived;
  // With neither direction present the section vanishes entirely, heading and closing blank line
  // included.
  if (!d.tpe1Present && !d.tpe2Present) return;
  const ChannelConfig<const BYTE> c = w.Channel();
  w.Heading(kAddressing);
  if (d.tpe1Present) {
    for (int group = 0; group < GROUP_COUNT; ++group) {
      w.Line(kTpe1Addresses[group].tx, int{c.Address(group, ADDRESS_TPE1_TX)});
      w.Line(kTpe1Addresses[group].rx, int{c.Address(group, ADDRESS_TPE1_RX)});
    }
  }
  if (d.tpe2Present) {
    for (int group = 0; group < GROUP_COUNT; ++group) {
      w.Line(kTpe2Addresses[group].tx, int{c.Address(group, ADDRESS_TPE2_TX)});
      w.Line(kTpe2Addresses[group].rx, int{c.Address(group, ADDRESS_TPE2_RX)});
    }
  }
  w.Blank();
}

void WriteLineAssignment(Writer& w) {
  const ConfigDerived& d = w.derived;
  // The heading follows its own rule: the groups of line interface 2 bring it
  // even with both line interfaces off (it then stands alone), while two lines
  // of empty lists below may stand without it.
  const bool heading = ((d.li1On || d.li2On) && (d.li1Groups != 0 || d.li1ReserveGroups != 0)) ||
                       d.li2Groups != 0 || d.li2ReserveGroups != 0;
  if (heading) w.Heading(kLineAssignment);
  // With both interfaces off, li2Groups = 1 has already produced the heading above, and nothing
  // follows it.
  if (!d.li1On && !d.li2On) return;
  // The interface state wins over the masks: an interface that is off prints the "off" text even
  // when groups are still assigned to it.
  w.Line(kLineInterfaceGroups, LINE_INTERFACE_1,
         d.li1On ? GroupList(d.li1Groups, d.li1ReserveGroups) : Str(kInterfaceOff));
  w.Line(kLineInterfaceGroups, LINE_INTERFACE_2,
         d.li2On ? GroupList(d.li2Groups, d.li2ReserveGroups) : Str(kInterfaceOff));
}

void WriteChannelType(Writer& w) {
  const ConfigDerived& d = w.derived;
  const ChannelConfig<const BYTE> c = w.Channel();
  // The heading is written on the first direction present, and the same flag decides on the
  // closing blank line, so an absent section leaves no trace.
  bool heading = false;
  for (int direction = DIRECTION_TPE1; direction < DIRECTION_COUNT; ++direction) {
    if (!(direction == DIRECTION_TPE1 ? d.tpe1Present : d.tpe2Present)) continue;
    if (!heading) w.Heading(kChannelType);
    heading = true;
    for (int group = 0; group < GROUP_COUNT; ++group) {
      // Gives 836 to 838. The next id, 839, is already kRx, so a fourth group would print the
      // wrong text.
      const CString groupName = Str(kGroupName1 + static_cast<UINT>(group));
      w.Line(kChannelTypeLine, direction + 1, groupName, Str(kRx), OnOffText(c.IsRxUsed(direction, group)));
      w.Line(kChannelTypeLine, direction + 1, groupName, Str(kTx), OnOffText(c.IsTxUsed(direction, group)));
    }
  }
  if (heading) w.Blank();
}

void WriteCommandModes(Writer& w) {
  // Ids per group, listed because 402 does not continue 386 and 387.
  static constexpr UINT kGroupLines[GROUP_COUNT] = {386, 387, 402};
  const ConfigDerived& d = w.derived;
  if (!d.tpe1Present && !d.tpe2Present) return;
  const ChannelConfig<const BYTE> c = w.Channel();
  w.Heading(kCommandModes);
  for (int direction = DIRECTION_TPE1; direction < DIRECTION_COUNT; ++direction) {
    if (!(direction == DIRECTION_TPE1 ? d.tpe1Present : d.tpe2Present)) continue;
    for (int group = 0; group < GROUP_COUNT; ++group)
      w.Line(kGroupLines[group], direction + 1,
             Str(c.IsSecurityMode(direction, group) ? kSecurity : kDependability));
  }
  w.Blank();
}

void WriteReserveMode(Writer& w) {
  static constexpr UINT kUseTexts[GROUP_COUNT] = {390, 392, 403};
  const ConfigDerived& d = w.derived;
  const ChannelConfig<const BYTE> c = w.Channel();
  const IoConfig<const BYTE> io = w.Io();
  // The whole byte decides between "not used" and the list, so bits 6-7 alone
  // give an empty list and an address heading with nothing under it.
  const BYTE modes = c.ReserveModes();

  w.Heading(kReserveMode);
  CString use;
  if (modes == 0) {
    use = Str(kNotUsed);
  } else {
    // The texts are joined with nothing between them, so any separator has to be part of the
    // strings themselves.
    for (int group = 0; group < GROUP_COUNT; ++group)
      if (ReserveField(modes, group) != RESERVE_NONE) use += Str(kUseTexts[group]);
  }
  w.Line(kReserveUse, use);

  if (modes != 0) {
    w.Heading(kReserveAddressing);
    for (int group = 0; group < GROUP_COUNT; ++group) {
      if (ReserveField(modes, group) == RESERVE_NONE) continue;
      // Four ids per group: group 2 starts at 798 and ends at 801, just below kLoopTestState. An
      // absent direction drops its two lines without shifting the ids of the other.
      const UINT first = 790 + 4 * static_cast<UINT>(group);  // TPE1* TX, TPE1* RX, TPE2* TX, TPE2* RX
      if (d.tpe1Present) {
        w.Line(first, int{io.ReserveAddress(group, ADDRESS_TPE1_TX)});
        w.Line(first + 1, int{io.ReserveAddress(group, ADDRESS_TPE1_RX)});
      }
      if (d.tpe2Present) {
        w.Line(first + 2, int{io.ReserveAddress(group, ADDRESS_TPE2_TX)});
        w.Line(first + 3, int{io.ReserveAddress(group, ADDRESS_TPE2_RX)});
      }
    }
  }
  w.Blank();
}

void WritePathProtection(Writer& w) {
  const BYTE modes = w.Channel().ReserveModes();
  w.Heading(kPathProtection);
  for (int group = 0; group < GROUP_COUNT; ++group) {
    const BYTE field = ReserveField(modes, group);
    // Every group gets a line here, unlike in WriteReserveMode. Any field value other than the two
    // tested prints as reversible 1+1.
    const UINT text = field == RESERVE_NONE ? kNormal : field == RESERVE_1P1 ? kOnePlusOne : kOnePlusOneReversible;
    w.Line(kPathProtectionGroup1 + static_cast<UINT>(group), Str(text));
  }
  w.Blank();
}

void WriteLoopTest(Writer& w) {
  const bool on = (w.Channel().LineFlags() & LINE_FLAG_LOOPTEST) != 0;
  w.Heading(kLoopTest);
  w.Line(kLoopTestState, OnOffText(on));
  // The maximum time comes from the I/O block and is shown only while the test is enabled in the
  // channel block's flags.
  if (on) w.Line(kCyclicTestMax, unsigned{w.Io().CyclicTestMaxTime()});
  w.Blank();
}

void WriteTimeSync(Writer& w) {
  const ModuleConfig<const BYTE> m = w.Module();
  const TimeConfig<const BYTE> t = w.Time();
  const BYTE source = m.SyncSource();  // the low three bits

  CString sourceText;
  // The IRIG-B flag sits in the channel block and overrides the source number of the module block,
  // which then no longer affects the source text.
  if (w.Channel().LineFlags() & LINE_FLAG_IRIGB) {
    sourceText = Str(kIrigB);
  } else {
    switch (source) {
      case SYNC_CHANNEL: {
        const BYTE channel = m.SyncChannel();
        // Channel 11 maps to string 864, the last of the run. A larger number leaves the text
        // empty, and the source line is still written.
        if (channel <= 11) sourceText = Str(kSyncChannel0 + channel);
        break;
      }
      case SYNC_PTP: sourceText = Str(kPtp); break;
      case SYNC_SNTP: sourceText = Str(kSntp); break;
      case SYNC_SNTP_ETH: sourceText = Str(kSntpEth); break;
      default: sourceText = Str(kInternalClock); break;
    }
  }

  w.Heading(kTimeSync);
  w.Line(kTimeSyncSource, sourceText);
  // The server and time-zone lines follow the source number alone: also under
  // IRIG-B, and for the values 5 to 7 that print as the internal clock.
  if (source >= SYNC_SNTP) {
    w.LineIpv4(kPrimaryServer, t.SntpPrimary());
    w.LineIpv4(kReserveServer, t.SntpReserve());
  }
  // Both comparisons rely on the numeric order of the SYNC_ constants, so renumbering them changes
  // which lines appear.
  if (source >= SYNC_PTP) {
    CString zone;
    // The sign is always printed: 3 becomes +3 and 0 becomes +0.
    zone.Format("%+d", t.TimeZone());
    w.Line(kTimeZone, zone);
  }
  w.Blank();
  // Both stamps are written whatever the source is.
  w.Line(kRecordTime, StampText(m.RecordTime()));
  w.Line(kSaveTime, StampText(m.SaveTime()));
  w.Blank();
}

}  // namespace Lib_Report::ConfigReport
