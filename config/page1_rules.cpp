/*
 * Holds the logic of the wizard's first page: it turns block copies into control values and back,
 * and decides after each click which controls are usable and which values must change. Load comes
 * first and PageEntry after it, since PageEntry completes values that the blocks do not hold, such
 * as the HDB3 coding. Each click then has its own function working on the same Page1Values, and
 * Store writes the result. The carried command groups live in the io block, not in Page1Values, so
 * the rules read them there and LineRadio clears them there at once. In ControlStates a later call
 * overrides an earlier one, which makes the order of the rules significant.
 */
#include "page1_rules.h"

namespace Page1 {

namespace {

// Zero-value questions: working TX of group g is 813 + g, RX 816 + g; the
// reserve ones 819 + g and 822 + g; the cyclic time 825.
constexpr UINT IDS_ZERO_TX = 813;
constexpr UINT IDS_ZERO_RX = 816;
constexpr UINT IDS_ZERO_RESERVE_TX = 819;
constexpr UINT IDS_ZERO_RESERVE_RX = 822;
constexpr UINT IDS_ZERO_CYCLIC_TIME = 825;

constexpr WORD kDefaultCyclicTime = 10;
// G.703 has no bit of its own: it is the state with all three clear.
constexpr BYTE kEndTypeBits = LINE_MODE_OPTICAL | LINE_MODE_ELOPT | LINE_MODE_ETHERNET;
constexpr BYTE kMasterBit[2] = {LINE_MODE_LI1_MASTER, LINE_MODE_LI2_MASTER};
constexpr BYTE kCmiBit[2] = {LINE_MODE_LI1_CMI, LINE_MODE_LI2_CMI};
constexpr BYTE kLineOnFlag[2] = {LINE_FLAG_LI1_ON, LINE_FLAG_LI2_ON};
// Command group g of both directions (the matrix buttons' pairs).
constexpr BYTE GroupPair(int g) { return static_cast<BYTE>(GroupBit(DIRECTION_TPE1, g) | GroupBit(DIRECTION_TPE2, g)); }

// The address slot (ADDRESS_*) of direction d, TX or RX.
constexpr int AddressSlot(int d, int txRx) {
  return txRx == TX ? (d == DIRECTION_TPE1 ? ADDRESS_TPE1_TX : ADDRESS_TPE2_TX)
                    : (d == DIRECTION_TPE1 ? ADDRESS_TPE1_RX : ADDRESS_TPE2_RX);
}

// Groups carried by at least one line, one bit for each direction and group, tested with GroupBit.
BYTE Carried(IoConfig<BYTE> io) { return static_cast<BYTE>(io.Li1Groups() | io.Li2Groups()); }

bool AddressInRange(int value) { return value >= ADDRESS_MIN && value <= ADDRESS_MAX; }

// The two sources that need the 61850 module; they are dropped when its check is off.
bool ModuleSyncOnBus(int sync) { return sync == SYNC_R_PTP || sync == SYNC_R_SNTP; }
bool NetworkSync(int sync) { return sync == SYNC_R_SNTP_ETH || ModuleSyncOnBus(sync); }

// The message shows directions counted from 1, so index 0 reads as 1.
CString Question(UINT id, int direction) {
  CString text;
  text.FormatMessage(id, direction + 1);
  return text;
}

// Asks about one zero address; `value` and `stored` become 1 on Yes.
template <typename Write>
void AskZero(UINT questionId, int direction, int& value, BYTE stored, const ZeroQuestion& ask, Write write) {
  // A nonzero byte is taken as it is, even outside 1 .. 254; Store later leaves such a byte alone.
  if (stored != 0) {
    value = stored;
  } else if (ask(Question(questionId, direction))) {
    value = 1;
    write();
  }
}

void EnableAll(ControlStates& c, std::initializer_list<int> ids, bool on) {
  for (int id : ids) c.Enable(id, on);
}
void EnableEndTypes(ControlStates& c, bool on) {
  for (int id : IDC_END_TYPE) c.Enable(id, on);
}
// The table holds only the first radio of each pair; the second has the next id, for example 1105
// and 1106.
void EnableSecurity(ControlStates& c, int d, int g, bool on) {
  c.Enable(IDC_SECURITY[d][g], on);
  c.Enable(IDC_SECURITY[d][g] + 1, on);
}

// The five line-interface controls of line n as with "G.703" (on: HDB3,
// Master, Slave usable) or as with "Оптическое" (on: NRZ, CMI, Master, Slave).
void ElectricalControls(ControlStates& c, int n, bool on) {
  EnableAll(c, {IDC_CODING[n][CODING_NRZ], IDC_CODING[n][CODING_CMI]}, false);
  EnableAll(c, {IDC_CODING[n][CODING_HDB3], IDC_MASTER[n], IDC_SLAVE[n]}, on);
}
void OpticalControls(ControlStates& c, int n, bool on) {
  EnableAll(c, {IDC_CODING[n][CODING_NRZ], IDC_CODING[n][CODING_CMI], IDC_MASTER[n], IDC_SLAVE[n]}, on);
  c.Enable(IDC_CODING[n][CODING_HDB3], false);
}
void NoLineControls(ControlStates& c, int n) {
  EnableAll(c, {IDC_CODING[n][CODING_NRZ], IDC_CODING[n][CODING_CMI], IDC_CODING[n][CODING_HDB3], IDC_MASTER[n],
                IDC_SLAVE[n]},
            false);
}

// The line-interface settings of line n by end type: which of its five
// controls are usable and the codings that follow from the end type.
void LineSettings(int n, Page1Values& v, ControlStates& c) {
  const bool on = v.LineOn(n);
  // With the mixed end type, line index 0 is electrical and index 1 is optical.
  const bool optical = v.endType == END_OPTICAL || (v.endType == END_ELOPT && n == 1);
  if (v.endType == END_ETHERNET) {
    NoLineControls(c, n);
  } else if (optical) {
    OpticalControls(c, n, on);
    // HDB3 is not offered on an optical line, so it becomes CMI; a chosen NRZ or CMI stays. A line
    // that is off keeps its coding.
    if (on && v.coding[n] == CODING_HDB3) v.coding[n] = CODING_CMI;
  } else if (v.endType == END_ELOPT) {  // line 1 electrical
    ElectricalControls(c, n, on);
    if (on) v.coding[n] = CODING_HDB3;
  } else {  // G.703: both lines electrical
    ElectricalControls(c, n, on);
    // G.703 forces HDB3 on both lines, whichever line n is and whether or not it is on.
    v.coding[0] = v.coding[1] = CODING_HDB3;
  }
}

// What depends on the lines and the carried groups: security radios, working
// addresses, loop test, 1+1 checks, the "По каналу" synchronisation and the
// matrix buttons. On page entry the Ethernet security values are reset and
// the address edits follow the carried groups alone; after a line radio the
// security values stay and both lines off disable every address edit.
void LineDependentRules(bool pageEntry, Page1Values& v, IoConfig<BYTE> io, ControlStates& c) {
  // Read from the block at this point, so a caller that clears the groups of a line has to do so
  // before calling.
  const BYTE carried = Carried(io);
  const bool ethernet = v.endType == END_ETHERNET;
  const bool anyLine = v.AnyLineOn();
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    for (int g = 0; g < GROUP_COUNT; ++g) {
      const bool isCarried = (carried & GroupBit(d, g)) != 0;
      EnableSecurity(c, d, g, isCarried && !ethernet);
      if (pageEntry && isCarried && ethernet) v.security[d][g] = RELIABILITY;
      const bool addresses = isCarried && (pageEntry || anyLine);
      EnableAll(c, {IDC_TX[d][g], IDC_RX[d][g]}, addresses);
    }
  }
  EnableAll(c, {IDC_LOOP_ON, IDC_LOOP_OFF}, anyLine);
  // The time edit needs both a line that is on and a running loop test.
  c.Enable(IDC_CYCLIC_TIME, anyLine && v.loopTest == LOOP_ON);
  for (int id : IDC_RESERVE_CHECK) c.Enable(id, anyLine);
  if (!anyLine) {
    // Synchronisation over the channel cannot work without a line, so the choice falls back to
    // internal.
    if (v.sync == SYNC_R_CHANNEL) v.sync = SYNC_R_INTERNAL;
    EnableAll(c, {IDC_SYNC[SYNC_R_CHANNEL], IDC_SYNC_CHANNEL}, false);
  } else {
    // The PTP and SNTP radios are left out because they depend on the 61850 module, not on the
    // lines.
    EnableAll(c, {IDC_SYNC[SYNC_R_INTERNAL], IDC_SYNC[SYNC_R_IRIGB], IDC_SYNC[SYNC_R_CHANNEL], IDC_SYNC[SYNC_R_SNTP_ETH]},
              true);
    c.Enable(IDC_SYNC_CHANNEL, v.sync == SYNC_R_CHANNEL);
  }
  for (int g = 0; g < GROUP_COUNT; ++g) {
    // A matrix button needs a line that is both on and carrying the group in at least one
    // direction; groups of a line that is off do not count.
    const bool onLine1 = v.LineOn(0) && (io.Li1Groups() & GroupPair(g)) != 0;
    const bool onLine2 = v.LineOn(1) && (io.Li2Groups() & GroupPair(g)) != 0;
    c.Enable(IDC_MATRIX[g], onLine1 || onLine2);
  }
}

void AllReserveChecks(Page1Values& v, IoConfig<BYTE> io, ControlStates& c) {
  for (int g = 0; g < GROUP_COUNT; ++g) ReserveCheck(g, v, io, c);
}

}  // namespace

// ================================================================= load, store

void Load(const Page1Blocks& blocks, Page1Values& v, const ZeroQuestion& ask) {
  ChannelConfig<BYTE> channel(blocks.channel);
  ModuleConfig<BYTE> module(blocks.module);
  IoConfig<BYTE> io(blocks.io);
  const BYTE mode = channel.LineMode();
  const BYTE flags = channel.LineFlags();

  // Several bits may be set at once: Ethernet wins over the mixed type, and the mixed type over
  // optical.
  if (mode & (LINE_MODE_ETHERNET | LINE_MODE_ELOPT)) {
    v.endType = (mode & LINE_MODE_ETHERNET) ? END_ETHERNET : END_ELOPT;
  } else {
    v.endType = (mode & LINE_MODE_OPTICAL) ? END_OPTICAL : END_G703;
  }
  for (int n = 0; n < 2; ++n) {
    v.master[n] = (mode & kMasterBit[n]) ? MASTER : SLAVE;
    // HDB3 has no bit and loads as NRZ. The line rules run by PageEntry then put HDB3 on both
    // G.703 lines, and on the electrical line of the mixed type if it is on.
    v.coding[n] = (mode & kCmiBit[n]) ? CODING_CMI : CODING_NRZ;
  }

  // IRIG-B is kept in the line flags and takes priority over the module's source byte, which is
  // not looked at then.
  if (flags & LINE_FLAG_IRIGB) {
    v.sync = SYNC_R_IRIGB;
  } else {
    switch (module.SyncSource()) {
      case SYNC_CHANNEL: v.sync = SYNC_R_CHANNEL; break;
      case SYNC_PTP: v.sync = SYNC_R_PTP; break;
      case SYNC_SNTP: v.sync = SYNC_R_SNTP; break;
      case SYNC_SNTP_ETH: v.sync = SYNC_R_SNTP_ETH; break;
      // An unknown source shows as internal, and Store then writes it as internal.
      default: v.sync = SYNC_R_INTERNAL; break;
    }
  }

  for (int g = 0; g < GROUP_COUNT; ++g) {
    // Combo items count from 0 and modes from 1, so item = mode - 1; Store adds the 1 back.
    const BYTE reserveMode = channel.ReserveMode(g);
    v.reserveCheck[g] = reserveMode == RESERVE_NONE ? 0 : 1;
    // A mode that no item names (3) shows the check on and no item.
    v.reserveCombo[g] = reserveMode == RESERVE_1P1 || reserveMode == RESERVE_1P1_REVERSIBLE ? reserveMode - 1
                        : reserveMode == RESERVE_NONE                                      ? 0
                                                                                           : -1;
  }

  // All working addresses are asked about before the reserve ones. The message id follows the
  // group and the inserted number the direction: a zero RX address of group index 2 in direction
  // index 1 asks message 816 + 2 = 818 with number 2.
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    for (int txRx : {TX, RX}) {
      for (int g = 0; g < GROUP_COUNT; ++g) {
        const int slot = AddressSlot(d, txRx);
        AskZero(static_cast<UINT>((txRx == TX ? IDS_ZERO_TX : IDS_ZERO_RX) + g), d, v.address[d][g][txRx],
                channel.Address(g, slot), ask, [&] { channel.SetAddress(g, slot, 1); });
      }
    }
  }
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    for (int txRx : {TX, RX}) {
      for (int g = 0; g < GROUP_COUNT; ++g) {
        const int slot = AddressSlot(d, txRx);
        AskZero(static_cast<UINT>((txRx == TX ? IDS_ZERO_RESERVE_TX : IDS_ZERO_RESERVE_RX) + g), d,
                v.reserveAddress[d][g][txRx], io.ReserveAddress(g, slot), ask,
                [&] { io.SetReserveAddress(g, slot, 1); });
      }
    }
  }

  if (flags & LINE_FLAG_LOOPTEST) {
    v.loopTest = LOOP_ON;
    // Only a running loop test makes a zero time worth a question.
    if (const WORD time = io.CyclicTestMaxTime()) {
      v.cyclicTime = time;
    } else if (ask(CString::Loaded(IDS_ZERO_CYCLIC_TIME))) {
      v.cyclicTime = kDefaultCyclicTime;
      io.SetCyclicTestMaxTime(kDefaultCyclicTime);
    }
  } else {
    // With the test off the time becomes 10 in the value and in the copy without a question, so
    // loading may change the io block even if the user answers nothing.
    v.loopTest = LOOP_OFF;
    v.cyclicTime = kDefaultCyclicTime;
    io.SetCyclicTestMaxTime(kDefaultCyclicTime);
  }

  for (int n = 0; n < 2; ++n) v.line[n] = (flags & kLineOnFlag[n]) ? LINE_ON : LINE_OFF;
  for (int d = 0; d < DIRECTION_COUNT; ++d)
    for (int g = 0; g < GROUP_COUNT; ++g) v.security[d][g] = channel.IsSecurityMode(d, g) ? SECURITY : RELIABILITY;
  v.tsli = (channel.Modules() & MODULE_TSLI) ? 1 : 0;
  v.mc61850 = (channel.Modules() & MODULE_MC61850) ? 1 : 0;
  v.recordTime = FormatReadTime(module.RecordTime());
  v.saveTime = FormatReadTime(module.SaveTime());
}

// Writes the values field by field, starting from the stored mode and flag bytes so that bits
// without a control on this page survive. It expects values that the enabling rules have already
// brought into line with each other, and does not run those rules itself.
void Store(const Page1Values& v, const Page1Blocks& blocks) {
  ChannelConfig<BYTE> channel(blocks.channel);
  ModuleConfig<BYTE> module(blocks.module);
  IoConfig<BYTE> io(blocks.io);
  TimeConfig<BYTE> time(blocks.time);

  // The old end type has to be cleared first; otherwise changing Ethernet to optical would leave
  // both bits set, and Load would read Ethernet again.
  BYTE mode = static_cast<BYTE>(channel.LineMode() & ~kEndTypeBits);
  if (v.endType == END_OPTICAL) mode |= LINE_MODE_OPTICAL;
  if (v.endType == END_ELOPT) mode |= LINE_MODE_ELOPT;
  if (v.endType == END_ETHERNET) mode |= LINE_MODE_ETHERNET;
  for (int n = 0; n < 2; ++n) {
    mode = static_cast<BYTE>(v.master[n] == MASTER ? mode | kMasterBit[n] : mode & ~kMasterBit[n]);
    // HDB3 matches neither test, so the stored CMI bit stays as it was; Load and the line rules
    // derive HDB3 from the end type.
    if (v.coding[n] == CODING_NRZ) mode = static_cast<BYTE>(mode & ~kCmiBit[n]);
    if (v.coding[n] == CODING_CMI) mode |= kCmiBit[n];
  }
  channel.SetLineMode(mode);

  // Internal and IRIG-B both leave these defaults. Only the IRIG-B line flag set below tells them
  // apart.
  BYTE source = SYNC_INTERNAL;
  BYTE moduleSync = MODULE_SYNC_OTHER;
  switch (v.sync) {
    case SYNC_R_CHANNEL: source = SYNC_CHANNEL; break;
    case SYNC_R_SNTP_ETH: source = SYNC_SNTP_ETH; break;
    case SYNC_R_PTP:
      source = SYNC_PTP;
      moduleSync = MODULE_SYNC_PTP;
      break;
    case SYNC_R_SNTP:
      source = SYNC_SNTP;
      moduleSync = MODULE_SYNC_SNTP;
      break;
    default: break;
  }
  module.SetSyncSource(source);
  time.SetModuleSyncMode(moduleSync);

  // Just the four flags that this page shows are cleared and rebuilt; the rest pass through.
  BYTE flags = static_cast<BYTE>(channel.LineFlags() & ~(LINE_FLAG_IRIGB | LINE_FLAG_LOOPTEST | LINE_FLAG_LI1_ON |
                                                           LINE_FLAG_LI2_ON));
  if (v.sync == SYNC_R_IRIGB) flags |= LINE_FLAG_IRIGB;
  if (v.loopTest == LOOP_ON) flags |= LINE_FLAG_LOOPTEST;
  for (int n = 0; n < 2; ++n)
    if (v.LineOn(n)) flags |= kLineOnFlag[n];
  channel.SetLineFlags(flags);
  if (v.cyclicTime >= CYCLIC_TIME_MIN && v.cyclicTime <= CYCLIC_TIME_MAX)
    io.SetCyclicTestMaxTime(static_cast<WORD>(v.cyclicTime));

  for (int g = 0; g < GROUP_COUNT; ++g) {
    if (v.reserveCheck[g]) {
      // With no item selected the mode that no item names is kept.
      channel.SetReserveMode(g, v.reserveCombo[g] >= 0 ? static_cast<BYTE>(v.reserveCombo[g] + 1) : 3);
      for (int d = 0; d < DIRECTION_COUNT; ++d)
        for (int txRx : {TX, RX})
          if (AddressInRange(v.reserveAddress[d][g][txRx]))
            io.SetReserveAddress(g, AddressSlot(d, txRx), static_cast<BYTE>(v.reserveAddress[d][g][txRx]));
    } else {
      // Switching 1+1 off also clears the reserve slots of the group in both directions, but
      // leaves its reserve addresses in the io block.
      channel.SetReserveMode(g, RESERVE_NONE);
      for (int d = 0; d < DIRECTION_COUNT; ++d) channel.SetReserveSlots(GroupIndex(d, g), 0);
    }
  }
  for (int d = 0; d < DIRECTION_COUNT; ++d)
    for (int g = 0; g < GROUP_COUNT; ++g)
      for (int txRx : {TX, RX})
        if (AddressInRange(v.address[d][g][txRx]))
          channel.SetAddress(g, AddressSlot(d, txRx), static_cast<BYTE>(v.address[d][g][txRx]));

  for (int d = 0; d < DIRECTION_COUNT; ++d)
    for (int g = 0; g < GROUP_COUNT; ++g) channel.SetSecurityMode(d, g, v.security[d][g] == SECURITY);
  // The byte is built from the two checks alone, so other module bits that were stored are not
  // carried over.
  channel.SetModules(static_cast<BYTE>((v.tsli ? MODULE_TSLI : 0) | (v.mc61850 ? MODULE_MC61850 : 0)));

  // The page owns these bytes without showing them: they go out cleared.
  channel.SetChannelType(DIRECTION_TPE1, static_cast<BYTE>(channel.ChannelType(DIRECTION_TPE1) & 0x3F));
  channel.Zero(ConfigLayout::Channel::reserved214);
  time.Zero(ConfigLayout::Time::reserved6);
  time.Zero(ConfigLayout::Time::reserved87);
}

// ================================================================= enabling rules

void PageEntry(Page1Values& v, IoConfig<BYTE> io, ControlStates& c) {
  // Starts with the buttons on, then narrows them down; later calls override these.
  EnableAll(c, {IDC_IO_COMMANDS, IDC_CHANNEL_TYPE, IDC_DIRECTIONS}, true);
  c.Enable(IDC_IP_ADDRESSES, v.endType == END_ETHERNET);
  if (v.mc61850) {
    EnableAll(c, {IDC_SYNC[SYNC_R_PTP], IDC_SYNC[SYNC_R_SNTP], IDC_IO_COMMANDS}, true);
  } else {
    // The fallback must come before the two button rules below, which follow the final source.
    if (ModuleSyncOnBus(v.sync)) v.sync = SYNC_R_INTERNAL;
    EnableAll(c, {IDC_SYNC[SYNC_R_PTP], IDC_SYNC[SYNC_R_SNTP], IDC_NETWORK_SETTINGS}, false);
  }
  c.Enable(IDC_SYNC_CHANNEL, v.sync == SYNC_R_CHANNEL);
  // Placed after the module branch, so the button stays usable for SNTP over Ethernet even without
  // the 61850 module.
  c.Enable(IDC_NETWORK_SETTINGS, NetworkSync(v.sync));
  if (!v.AnyLineOn()) {
    EnableEndTypes(c, false);
    // The command button needs a line or the 61850 module; with either one it stays enabled.
    if (!v.mc61850) c.Enable(IDC_IO_COMMANDS, false);
  } else {
    EnableEndTypes(c, true);
    c.Enable(IDC_IO_COMMANDS, true);
  }
  LineSettings(0, v, c);
  LineSettings(1, v, c);
  LineDependentRules(true, v, io, c);
  // Has to follow the line rules: they enable every 1+1 check when a line is on, and this call
  // disables those of groups that no line carries.
  AllReserveChecks(v, io, c);
}

// Expects v.line[n] to hold the new state already. It settles the controls shared by both lines,
// then line n, and last whatever depends on the carried groups.
void LineRadio(int n, Page1Values& v, IoConfig<BYTE> io, ControlStates& c) {
  if (!v.AnyLineOn()) {
    EnableEndTypes(c, false);
    if (!v.mc61850) c.Enable(IDC_IO_COMMANDS, false);
    c.Enable(IDC_IP_ADDRESSES, false);
    io.SetLi1Groups(0);
    io.SetLi2Groups(0);
  } else {
    EnableEndTypes(c, true);
    c.Enable(IDC_IO_COMMANDS, true);
    c.Enable(IDC_IP_ADDRESSES, v.endType == END_ETHERNET);
  }
  LineSettings(n, v, c);
  // LineSettings leaves the coding alone for Ethernet, so an HDB3 left from an electrical end type
  // is replaced here.
  if (v.endType == END_ETHERNET && v.LineOn(n) && v.coding[n] == CODING_HDB3) v.coding[n] = CODING_CMI;
  // Clears the group byte before the rules below read it. Switching the line on again does not
  // bring the groups back; they have to be assigned anew.
  if (!v.LineOn(n)) (n == 0 ? io.SetLi1Groups(0) : io.SetLi2Groups(0));
  LineDependentRules(false, v, io, c);
  AllReserveChecks(v, io, c);
  // Runs last to reapply the module's hold on the PTP and SNTP radios and on the command button.
  Module61850Check(v, c);
}

// Works on both lines, as the end type is common to them. A line that is off keeps its coding, and
// its controls are touched only for Ethernet.
void EndTypeRadio(Page1Values& v, ControlStates& c) {
  const bool ethernet = v.endType == END_ETHERNET;
  c.Enable(IDC_IP_ADDRESSES, ethernet);
  for (int n = 0; n < 2; ++n) {
    if (ethernet) {
      NoLineControls(c, n);
    } else if (v.LineOn(n)) {
      const bool optical = v.endType == END_OPTICAL || (v.endType == END_ELOPT && n == 1);
      if (optical) {
        OpticalControls(c, n, true);
        // A click always starts an optical line at CMI, even if NRZ was chosen before;
        // LineSettings would have kept NRZ.
        v.coding[n] = CODING_CMI;
      } else {
        ElectricalControls(c, n, true);
        v.coding[n] = CODING_HDB3;
      }
    }
  }
  for (int d = 0; d < DIRECTION_COUNT; ++d) {
    for (int g = 0; g < GROUP_COUNT; ++g) {
      EnableSecurity(c, d, g, !ethernet);
      // The choice is overwritten, so going back from Ethernet leaves every group on reliability.
      if (ethernet) v.security[d][g] = RELIABILITY;
    }
  }
}

// Changes button states only, never a value. The channel button and the network button exclude
// each other, and internal or IRIG-B disables both.
bool SyncRadio(const Page1Values& v, ControlStates& c) {
  bool openChannelDialog = false;
  if (v.sync == SYNC_R_CHANNEL) {
    // Without a line there is no channel to choose, so the dialog is not opened.
    openChannelDialog = v.AnyLineOn();
    c.Enable(IDC_SYNC_CHANNEL, openChannelDialog);
    c.Enable(IDC_NETWORK_SETTINGS, false);
  } else if (NetworkSync(v.sync)) {
    c.Enable(IDC_NETWORK_SETTINGS, true);
    c.Enable(IDC_SYNC_CHANNEL, false);
  } else {
    EnableAll(c, {IDC_SYNC_CHANNEL, IDC_NETWORK_SETTINGS}, false);
  }
  return openChannelDialog;
}

// Switching the module on only makes controls usable and keeps the chosen source. Switching it off
// may also change that source.
void Module61850Check(Page1Values& v, ControlStates& c) {
  if (v.mc61850) {
    EnableAll(c, {IDC_SYNC[SYNC_R_PTP], IDC_SYNC[SYNC_R_SNTP], IDC_IO_COMMANDS}, true);
    return;
  }
  if (ModuleSyncOnBus(v.sync)) v.sync = SYNC_R_INTERNAL;
  EnableAll(c, {IDC_SYNC[SYNC_R_PTP], IDC_SYNC[SYNC_R_SNTP], IDC_NETWORK_SETTINGS}, false);
  // The command button stays usable without the module as long as a line is on.
  if (!v.AnyLineOn()) c.Enable(IDC_IO_COMMANDS, false);
}

// Clearing this check switches both lines off, so the LineRadio calls also zero the group bytes of
// both. Setting it only makes the line radios usable; the lines keep their values.
void TsliCheck(Page1Values& v, IoConfig<BYTE> io, ControlStates& c) {
  if (!v.tsli) v.line[0] = v.line[1] = LINE_OFF;
  for (int n = 0; n < 2; ++n) EnableAll(c, {IDC_LINE_ON[n], IDC_LINE_OFF[n]}, v.tsli != 0);
  // LineRadio settles the interface controls of one line at a time, hence the two calls.
  LineRadio(0, v, io, c);
  LineRadio(1, v, io, c);
  Module61850Check(v, c);
}

// A group that no line carries loses its 1+1 check, and the rest of the function then treats it as
// switched off. This function never enables the check itself; that is left to the line rules,
// which have to run first.
void ReserveCheck(int g, Page1Values& v, IoConfig<BYTE> io, ControlStates& c) {
  const BYTE carried = Carried(io);
  const bool tpe1 = (carried & GroupBit(DIRECTION_TPE1, g)) != 0;
  const bool tpe2 = (carried & GroupBit(DIRECTION_TPE2, g)) != 0;
  if (!tpe1 && !tpe2) {
    v.reserveCheck[g] = 0;
    c.Enable(IDC_RESERVE_CHECK[g], false);
  }
  const bool on = v.reserveCheck[g] != 0;
  // The combo and the label take turns: the combo appears with 1+1 on, the label with it off.
  c.Enable(IDC_RESERVE_COMBO[g], on);
  c.Show(IDC_RESERVE_COMBO[g], on);
  c.Enable(IDC_RESERVE_LABEL[g], !on);
  c.Show(IDC_RESERVE_LABEL[g], !on);
  const bool lines = v.AnyLineOn();
  // Each direction follows its own carried bit: a group carried only in TPE1 gets the TPE1 reserve
  // edits and no TPE2 ones.
  EnableAll(c, {IDC_RESERVE_TX[DIRECTION_TPE1][g], IDC_RESERVE_RX[DIRECTION_TPE1][g]}, on && lines && tpe1);
  EnableAll(c, {IDC_RESERVE_TX[DIRECTION_TPE2][g], IDC_RESERVE_RX[DIRECTION_TPE2][g]}, on && lines && tpe2);
}

void LoopTestRadio(Page1Values& v, ControlStates& c) {
  c.Enable(IDC_CYCLIC_TIME, v.loopTest == LOOP_ON);
  // Only the value goes back to 10 here; the block copy follows when Store runs.
  if (v.loopTest == LOOP_OFF) v.cyclicTime = kDefaultCyclicTime;
}

}  // namespace Page1
