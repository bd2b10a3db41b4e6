// The direction and address dialogs that page 1 opens, driven offscreen on
// block copies built here: what opening shows and enables, the bytes OK
// writes (golden diffs) and that cancelling writes nothing.
#include "channel_type_dlg.h"
#include "line_addresses_dlg.h"
#include "line_interfaces_dlg.h"
#include "module_ports_dlg.h"
#include "subdialog_test_support.h"
#include "sync_channel_dlg.h"
#include "time_server_dlg.h"

#include <functional>

namespace {

using namespace BlockBytes;
using ConfigTest::GetIp;
using ConfigTest::SetIp;
using Driver = Lib_Test::DialogDriver;

// The tests share one path: fill block copies, hand views of them to a dialog through SetConfig,
// register a script for the dialog's template, then call DoModal. The script runs while DoModal is
// modal, so it has to be registered first, and what it captures by reference must live until
// DoModal returns. OK writes through the views into the same copies, which are then compared with
// a snapshot taken after the setup and before the dialog. A control id has a meaning only within
// one dialog: 2265 is a time server in one and a module port address in another.
constexpr BYTE LI1 = LINE_FLAG_LI1_ON, LI2 = LINE_FLAG_LI2_ON;

// Five zeroed blocks that own the bytes the dialogs edit, so an instance must outlive the dialog
// it is passed to. Bytes not named in a test stay 0.
struct Copies {
  ConfigBlock channel{}, module{}, io{}, address{}, time{};
  // In the group masks bits 0 to 2 are TPE1 1-8, 9-16 and 17-24, and bits 3 to 5 the same groups
  // of TPE2: 0x05 is TPE1 1-8 and 17-24. reserveModes has two bits per group instead, so 0x15 puts
  // all three groups in 1+1.
  Copies(BYTE lineFlags, BYTE li1Groups, BYTE li2Groups, BYTE reserveModes = 0) {
    // Literal offsets keep the setup independent of the config accessors, so an accessor that
    // reads another byte fails the tests.
    channel[161] = lineFlags;
    channel[160] = reserveModes;
    io[114] = li1Groups;
    io[113] = li2Groups;
  }
};

using DirectionDialogs = ConfigTest::DialogTest;

// ---- channel type

TEST_F(DirectionDialogs, ChannelTypeEditsTheCarriedGroupsAndKeepsBitsSixAndSeven) {
  Copies c(LI1, 0x05, 0);  // TPE1 groups 1-8 and 17-24 on line 1
  c.channel[0] = 0xC4;     // bits 6-7, Rx of 9-16 (not carried: kept)
  c.channel[53] = 0x01;    // TPE2 absent: cleared on OK
  const ConfigBlock before = c.channel;
  CConfigZEB9 dlg;
  // The channel block is passed writable and the I/O block as const: the carried groups decide
  // what can be edited here but are not changed.
  dlg.SetConfig(ChannelConfig<>(c.channel.data()), IoConfig<const BYTE>(c.io.data()));
  m_scripts.On(CConfigZEB9::IDD, [](Driver& d) {
    EXPECT_TRUE(d.IsEnabled(1793));
    EXPECT_FALSE(d.IsEnabled(1794));
    // Boxes go in Rx/Tx pairs per group: 1801/1802 for TPE1 1-8, 1803/1804 for 9-16, 1805/1806 for
    // 17-24, then 1807 to 1812 for TPE2. Mask 0x05 therefore enables the first and third pair.
    for (int id : {1801, 1802, 1805, 1806}) EXPECT_TRUE(d.IsEnabled(id)) << id;
    for (int id : {1797, 1803, 1804, 1807, 1808, 1809, 1810, 1811, 1812}) EXPECT_FALSE(d.IsEnabled(id)) << id;
    EXPECT_EQ(d.GetCheck(1803), 1);  // kept in its disabled box
    // Byte 53 holds 0x01, yet the box is empty: an absent direction shows nothing, unlike a group
    // that is merely not carried.
    EXPECT_EQ(d.GetCheck(1807), 0);
    EXPECT_TRUE(d.Click(1802));      // Tx 1-8
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // Tx 1-8 is bit 1, so 0xC4 | 0x02 = 0xC6, with bits 6-7 and the disabled Rx 9-16 box (0x04)
  // still in place.
  EXPECT_EQ(Diff(before, c.channel), (Changes{{0, 0xC6}, {53, 0x00}}));
}

TEST_F(DirectionDialogs, ChannelTypeSelectAllChecksEveryEditableBoxOnly) {
  Copies c(LI1, 0x05, 0);
  c.channel[0] = 0xCC;
  CConfigZEB9 dlg;
  dlg.SetConfig(ChannelConfig<>(c.channel.data()), IoConfig<const BYTE>(c.io.data()));
  m_scripts.On(CConfigZEB9::IDD, [](Driver& d) {
    EXPECT_TRUE(d.Click(1819));
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // Select all replaces the whole set of boxes: 0x03 for 1-8 and 0x30 for 17-24 give 0x33, and the
  // 0x0C of the group not carried is gone. A plain OK would have kept it.
  EXPECT_EQ(c.channel[0], 0xF3);  // 0x33 with bits 6-7 kept
  EXPECT_EQ(c.channel[53], 0x00);

  Copies off(0, 0x3F, 0x3F);  // no line on: nothing to select, nothing kept
  // All six boxes of both directions are stored as set, so the zeros checked below can come only
  // from OK. The full group masks do not count while both line flags are off.
  off.channel[0] = off.channel[53] = 0x3F;
  CConfigZEB9 second;
  second.SetConfig(ChannelConfig<>(off.channel.data()), IoConfig<const BYTE>(off.io.data()));
  m_scripts.On(CConfigZEB9::IDD, [](Driver& d) {
    EXPECT_FALSE(d.IsEnabled(1819));
    EXPECT_FALSE(d.IsEnabled(1793));
    EXPECT_FALSE(d.IsEnabled(1794));
    d.PressEnter();
  });
  ASSERT_EQ(second.DoModal(), IDOK);
  EXPECT_EQ(off.channel[0], 0);
  EXPECT_EQ(off.channel[53], 0);
}

// ---- every dialog: cancelling writes nothing

TEST_F(DirectionDialogs, CancellingAnyDialogLeavesItsBlocksAlone) {
  Copies c(LI1 | LI2, 0x07, 0x38, 0x15);
  c.channel[0] = c.channel[53] = 0x3F;
  c.module[19] = 2;
  // i | 1 is odd even after the cast to BYTE, so no byte is 0 and a field cleared by mistake would
  // show in the comparison.
  for (std::size_t i = 0; i < c.address.size(); ++i) c.address[i] = static_cast<BYTE>(i | 1);
  for (std::size_t i = 0; i < c.time.size(); ++i) c.time[i] = static_cast<BYTE>(i | 1);
  const Copies before = c;
  const auto changeSomething = [](Driver& d) {
    // The results of Click are ignored on purpose: the same list serves six dialogs, and an id may
    // be missing or disabled in the one now open.
    for (int id : {1801, 1811, 1829, 1830, 1835}) d.Click(id);  // boxes and radios where they exist
    if (d.Exists(2136)) SetIp(d, 2136, 0x0A000001);
    if (d.Exists(2265)) SetIp(d, 2265, 0x0A000002);
    if (d.Exists(2264)) SetIp(d, 2264, 0x0A000003);
  };
  // run builds a new dialog at every call, so the second way of cancelling does not start from the
  // edits of the first.
  struct Run {
    UINT idd;
    std::function<INT_PTR()> run;
  } runs[] = {
      {CConfigZEB9::IDD, [&] { CConfigZEB9 dlg; dlg.SetConfig(ChannelConfig<>(c.channel.data()), IoConfig<const BYTE>(c.io.data())); return dlg.DoModal(); }},
      {CConfigZEB10::IDD, [&] { CConfigZEB10 dlg; dlg.SetConfig(ChannelConfig<>(c.channel.data()), ModuleConfig<>(c.module.data()), 1, 1, 1, 1, 1); return dlg.DoModal(); }},
      {CConfigZEB11::IDD, [&] { CConfigZEB11 dlg; dlg.SetConfig(ChannelConfig<>(c.channel.data()), ModuleConfig<>(c.module.data()), IoConfig<>(c.io.data())); return dlg.DoModal(); }},
      {CConfigZEB12::IDD, [&] { CConfigZEB12 dlg; dlg.SetConfig(ChannelConfig<const BYTE>(c.channel.data()), IoConfig<const BYTE>(c.io.data()), AddressConfig<>(c.address.data())); return dlg.DoModal(); }},
      {CConfigZEB13::IDD, [&] { CConfigZEB13 dlg; dlg.SetConfig(ModuleConfig<const BYTE>(c.module.data()), TimeConfig<>(c.time.data())); return dlg.DoModal(); }},
      {CConfigZEB14::IDD, [&] { CConfigZEB14 dlg; dlg.SetConfig(TimeConfig<>(c.time.data())); return dlg.DoModal(); }},
  };
  for (const Run& r : runs) {
    // Way 0 is Escape and way 1 the close box; both have to end in IDCANCEL.
    for (int way = 0; way < 2; ++way) {
      m_scripts.On(r.idd, [&](Driver& d) {
        changeSomething(d);
        if (way == 0) d.PressEscape();
        else d.CloseBox();
      });
      EXPECT_EQ(r.run(), IDCANCEL) << r.idd;
      // All five blocks are compared after each dialog, including those it was not given or got as
      // const.
      EXPECT_EQ(c.channel, before.channel) << r.idd;
      EXPECT_EQ(c.module, before.module) << r.idd;
      EXPECT_EQ(c.io, before.io) << r.idd;
      EXPECT_EQ(c.address, before.address) << r.idd;
      EXPECT_EQ(c.time, before.time) << r.idd;
    }
  }
}

// ---- synchronisation channel

TEST_F(DirectionDialogs, SyncChannelShowsTheStoredChannelAndStoresTheChoice) {
  // tpe1 and tpe2 say which directions are present, r1 to r3 which groups are in 1+1. written is
  // both the expected byte and, when nothing is clicked, the index of the radio checked on
  // opening; 0xFF matches no radio, so none may be checked.
  struct Case {
    const char* name;
    int tpe1, tpe2, r1, r2, r3;
    BYTE stored;
    int click;  // 0: none
    int written;
  } cases[] = {
      {"both present, 9-16 under TPE2 kept", 1, 1, 0, 0, 0, 4, 0, 4},
      {"TPE1 absent: its channel is dropped", 0, 1, 0, 0, 0, 1, 0, 0xFF},
      {"TPE2 absent: likewise", 1, 0, 0, 0, 0, 3, 0, 0xFF},
      {"none stored, 17-24 under TPE1* chosen", 1, 0, 0, 0, 1, 0xFF, 1832, 8},
      {"TPE2* of the present direction stays", 0, 1, 0, 0, 0, 9, 0, 9},
  };
  for (const Case& c : cases) {
    // The group masks can stay 0: this dialog gets no I/O block and learns the present directions
    // from the SetConfig arguments.
    Copies b(LI1 | LI2, 0, 0);
    b.module[19] = c.stored;
    const ConfigBlock before = b.module;
    CConfigZEB10 dlg;
    dlg.SetConfig(ChannelConfig<>(b.channel.data()), ModuleConfig<>(b.module.data()), c.tpe1, c.tpe2, c.r1, c.r2, c.r3);
    m_scripts.On(CConfigZEB10::IDD, [&](Driver& d) {
      // The position in this table is the stored channel number: 0 to 2 TPE1, 3 to 5 TPE2, 6 to 8
      // TPE1*, 9 to 11 TPE2*. The ids have gaps, so the number cannot be computed from them; 1832
      // is at index 8, the value its click stores.
      const int radios[12] = {1811, 1824, 1825, 1827, 1828, 1829, 1830, 1831, 1832, 1833, 1834, 1835};
      for (int i = 0; i < 12; ++i) EXPECT_EQ(d.GetCheck(radios[i]), i == c.written && c.click == 0) << c.name << i;
      if (c.click) {
        EXPECT_TRUE(d.Click(c.click)) << c.name;
      }
      d.Click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK) << c.name;
    // Diff lists changed bytes only, so writing the stored value again must give an empty result;
    // stored 1 dropped to 0xFF gives {19, 255}.
    const Changes expected = c.written == c.stored ? Changes{} : Changes{{19, c.written}};
    EXPECT_EQ(Diff(before, b.module), expected) << c.name;
  }
}

TEST_F(DirectionDialogs, SyncChannelEnablesPresentDirectionsAndReserveGroupsInOnePlusOne) {
  Copies b(LI1 | LI2, 0, 0);
  CConfigZEB10 dlg;
  // TPE1 present, TPE2 absent, 1+1 on 9-16 only. That leaves channels 0 to 2 (1811, 1824, 1825)
  // and channel 7, TPE1* 9-16 (1831).
  dlg.SetConfig(ChannelConfig<>(b.channel.data()), ModuleConfig<>(b.module.data()), 1, 0, 0, 1, 0);
  m_scripts.On(CConfigZEB10::IDD, [](Driver& d) {
    for (int id : {1804, 1811, 1824, 1825, 1643, 1831}) EXPECT_TRUE(d.IsEnabled(id)) << id;
    for (int id : {1826, 1827, 1828, 1829, 1830, 1832, 1644, 1833, 1834, 1835}) EXPECT_FALSE(d.IsEnabled(id)) << id;
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// ---- line-interface assignment

TEST_F(DirectionDialogs, LineInterfacesShowPartnersAndReservesAndStoreTheMasks) {
  // TPE1 1-8 on line 1, TPE2 1-8 on line 2, every group in 1+1.
  Copies c(LI1 | LI2, 0xC1, 0x08, 0x15);
  const ConfigBlock before = c.io;
  CConfigZEB11 dlg;
  dlg.SetConfig(ChannelConfig<>(c.channel.data()), ModuleConfig<>(c.module.data()), IoConfig<>(c.io.data()));
  m_scripts.On(CConfigZEB11::IDD, [](Driver& d) {
    EXPECT_EQ(d.GetCheck(1829), 1);
    EXPECT_FALSE(d.IsEnabled(1832));
    EXPECT_EQ(d.GetCheck(1838), 1);
    EXPECT_FALSE(d.IsEnabled(1835));
    EXPECT_EQ(d.GetCheck(1844), 1);  // TPE1* 1-8 shown on line 2
    EXPECT_EQ(d.GetCheck(1847), 1);  // TPE2* 1-8 shown on line 1
    // The reserve boxes only display where a 1+1 reserve runs, on the line opposite the working
    // group, so they are never enabled.
    for (int id = 1841; id <= 1852; ++id) EXPECT_FALSE(d.IsEnabled(id)) << id;
    EXPECT_TRUE(d.Click(1833));      // TPE1 9-16 on line 2: its line-1 partner goes
    EXPECT_FALSE(d.IsEnabled(1830));
    EXPECT_TRUE(d.Click(1833));      // and back
    EXPECT_TRUE(d.IsEnabled(1830));
    EXPECT_TRUE(d.Click(1831));      // TPE1 17-24 on line 1
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // 0xC1 becomes 0x05: 1-8 (0x01) and the new 17-24 (0x04). Bits 6-7 are not kept here, in
  // contrast to the channel type bytes. Byte 113 stays 0x08 because 9-16 was switched on and off
  // again.
  EXPECT_EQ(Diff(before, c.io), (Changes{{114, 0x05}}));
}

TEST_F(DirectionDialogs, LineInterfacesOfASwitchedOffLineAreClearedOnOk) {
  Copies c(LI2, 0x07, 0x08);
  const ConfigBlock before = c.io;
  CConfigZEB11 dlg;
  dlg.SetConfig(ChannelConfig<>(c.channel.data()), ModuleConfig<>(c.module.data()), IoConfig<>(c.io.data()));
  m_scripts.On(CConfigZEB11::IDD, [](Driver& d) {
    EXPECT_FALSE(d.IsEnabled(1853));
    EXPECT_TRUE(d.IsEnabled(1854));
    for (int id : {1829, 1830, 1831, 1835, 1836, 1837}) EXPECT_FALSE(d.IsEnabled(id)) << id;
    EXPECT_TRUE(d.Click(1839));  // no partner rule with one line on
    EXPECT_TRUE(d.IsEnabled(1838));
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Diff(before, c.io), (Changes{{113, 0x18}, {114, 0x00}}));
}

// ---- Ethernet addresses

TEST_F(DirectionDialogs, AddressesRoundTripAndClearTheUnusedFields) {
  Copies c(LI1, 0x3F, 0, 0x01 | 0x20);  // line 2 off, group 9-16 without 1+1
  Put32(c.address, 76, 0xC0A80BCD);     // line 1: 192.168.11.205
  Put32(c.address, 88, 0x0A000001);     // line 2: kept though disabled
  // Recipient addresses lie in rows of 16 bytes (TPE1, TPE2, TPE1*, TPE2*) with 4 bytes per group:
  // row 2, column 1 is 2 * 16 + 4 = 36.
  Put32(c.address, 36, 0x0A000024);     // TPE1* 9-16: kept though disabled
  Put32(c.address, 12, 0xFFFFFFFF);     // fourth column: carries nothing
  // First byte of one cleared range and last byte of the other (100-107 and 132-139). The key byte
  // at 140 directly follows, so clearing one byte too many would show.
  c.address[100] = c.address[139] = 0x55;
  c.address[140] = 'k';                 // MD5 key: not this dialog's
  const ConfigBlock before = c.address;
  CConfigZEB12 dlg;
  dlg.SetConfig(ChannelConfig<const BYTE>(c.channel.data()), IoConfig<const BYTE>(c.io.data()),
                AddressConfig<>(c.address.data()));
  m_scripts.On(CConfigZEB12::IDD, [](Driver& d) {
    EXPECT_EQ(GetIp(d, 2188), 0xC0A80BCDu);
    EXPECT_TRUE(d.IsEnabled(2188));
    for (int id : {2189, 2186, 2187, 2161, 2173}) EXPECT_FALSE(d.IsEnabled(id)) << id;
    EXPECT_EQ(GetIp(d, 2189), 0x0A000001u);
    EXPECT_EQ(GetIp(d, 2161), 0x0A000024u);
    for (int id : {2136, 2150, 2160, 2162, 2172, 2174}) EXPECT_TRUE(d.IsEnabled(id)) << id;
    SetIp(d, 2136, 0x0A141E28);  // 10.20.30.40
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  const Changes expected =
      Bytes(0, {0x28, 0x1E, 0x14, 0x0A}) + Bytes(12, {0, 0, 0, 0}) + Changes{{100, 0}, {139, 0}};
  EXPECT_EQ(Diff(before, c.address), expected);
}

// ---- time server and module ports

TEST_F(DirectionDialogs, TimeServerRoundTripsItsBytes) {
  Copies c(0, 0, 0);
  c.time[0] = 3;
  Put32(c.time, 2, 0xC0A80BCD);    // 192.168.11.205
  Put32(c.time, 203, 0xC0A80BCE);  // 192.168.11.206
  const ConfigBlock before = c.time;
  CConfigZEB13 dlg;
  dlg.SetConfig(ModuleConfig<const BYTE>(c.module.data()), TimeConfig<>(c.time.data()));
  m_scripts.On(CConfigZEB13::IDD, [&](Driver& d) {
    // The list runs from -12 to +12, which makes 25 items; the item index is the stored hour plus
    // 12.
    EXPECT_EQ(dlg.m_timeZone.GetCount(), 25);
    EXPECT_EQ(dlg.m_timeZone.GetLBText(dlg.m_timeZone.GetCurSel()), CString("+3"));
    EXPECT_EQ(GetIp(d, 2264), 0xC0A80BCDu);
    EXPECT_EQ(GetIp(d, 2265), 0xC0A80BCEu);
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Diff(before, c.time), Changes{});
  EXPECT_EQ(c.time[0], 0x03);
  // The empty diff shows only that loading and storing agree. These literals also fix the byte
  // order: 205 (0xCD), the last number of the address, comes first.
  EXPECT_EQ((std::vector<int>{c.time[2], c.time[3], c.time[4], c.time[5]}), (std::vector<int>{0xCD, 0x0B, 0xA8, 0xC0}));
  EXPECT_EQ((std::vector<int>{c.time[203], c.time[204], c.time[205], c.time[206]}),
            (std::vector<int>{0xCE, 0x0B, 0xA8, 0xC0}));
}

TEST_F(DirectionDialogs, TimeZoneChoicesAndTheFixedServersOfPtp) {
  struct Case {
    const char* name;
    // The zone byte is signed: 0xF4 is -12 and shows as item 0. 20 lies outside -12 to 12, so no
    // item is selected and OK without a choice leaves the byte as it was.
    BYTE stored, syncSource;
    int shown;   // the item selected on opening, -1: none
    int select;  // -1: no choice
    bool servers;
    Changes written;
  } cases[] = {
      {"-12 shows first, +12 chosen", 0xF4, 0, 0, 24, true, {{0, 12}}},
      // PTP in the low bits of the source (the upper bits carry nothing here).
      {"PTP: servers fixed, zone chosen", 3, 0x2A, 15, 17, false, {{0, 5}}},
      {"out of range and nothing chosen: kept", 20, 0, -1, -1, true, {}},
  };
  for (const Case& c : cases) {
    Copies b(0, 0, 0);
    b.time[0] = c.stored;
    b.module[18] = c.syncSource;
    // A server address other than 0 makes the PTP case meaningful: had OK cleared the disabled
    // server fields, the diff would list bytes 2 to 5.
    Put32(b.time, 2, 0x01020304);
    const ConfigBlock before = b.time;
    CConfigZEB13 dlg;
    dlg.SetConfig(ModuleConfig<const BYTE>(b.module.data()), TimeConfig<>(b.time.data()));
    m_scripts.On(CConfigZEB13::IDD, [&](Driver& d) {
      EXPECT_EQ(d.IsEnabled(2264), c.servers) << c.name;
      EXPECT_EQ(d.IsEnabled(2265), c.servers) << c.name;
      EXPECT_EQ(dlg.m_timeZone.GetCurSel(), c.shown) << c.name;
      if (c.select >= 0) {
        EXPECT_TRUE(d.Select(1835, c.select)) << c.name;
      }
      d.Click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK) << c.name;
    EXPECT_EQ(Diff(before, b.time), c.written) << c.name;
  }
}

// An address pasted whole is stored; a paste the field cannot take whole is
// refused in words and the field keeps its address; an address with a
// number left blank keeps the dialog open at OK (clicked, or Return in the
// address) with a box naming the field, and nothing is written: the number
// typed after the box fills the blank one, and OK then stores the address
// whole; a blank address is 0.0.0.0.
TEST_F(DirectionDialogs, AnAddressIsStoredOnlyAsTheFieldShowsItWhole) {
  enum Dialog { Ports, Servers, Lines };
  // One attempt to enter an address. Either pasted or typed is set; closes tells whether the
  // dialog finally ends with OK, and stored is the address expected in the block in either case.
  struct Case {
    const char* name;
    Dialog dialog;
    int id;
    const char* pasted;  // else typed over the blanked field
    const char* typed;
    const char* box;     // the start of the box shown; null: none
    bool closes;
    std::size_t at;      // where the address is stored in its block
    DWORD stored;        // ... what is there after
    const char* after = nullptr;  // typed after the box, then OK clicked
    bool byReturn = false;        // OK by Return in the address, not by a click
  };
  constexpr DWORD kBefore = 0xC0A80BCD;  // 192.168.11.205 in the field
  const Case cases[] = {
      {"port gateway pasted whole", Ports, 2270, "192.168.0.1", nullptr, nullptr, true, 199, 0xC0A80001},
      {"port gateway pasted with a port", Ports, 2270, "192.168.0.1:502", nullptr, "Нельзя вставить «192.168.0.1:502»",
       true, 199, kBefore},
      {"port gateway with its last number blank", Ports, 2270, nullptr, "192.168.0.",
       "В поле «Адрес порта Б: Шлюз» введены не все числа адреса.", false, 199, kBefore},
      {"port gateway blank", Ports, 2270, nullptr, "", nullptr, true, 199, 0},
      {"time server with a number blank", Servers, 2265, nullptr, "10.1.",
       "В поле «Резервный: SNTP IP адрес» введены не все числа адреса.", false, 203, kBefore},
      {"line interface address with a number blank", Lines, 2188, nullptr, "10.1.2.",
       "В поле «ЛИ1: Ip адрес» введены не все числа адреса.", false, 76, kBefore},
      {"time server with its last number blank, OK clicked, the number typed after the box", Servers, 2265, nullptr,
       "10.61.85.", "В поле «Резервный: SNTP IP адрес» введены не все числа адреса.", true, 203, 0x0A3D55F8, "248"},
      {"port gateway with its last number blank, Return, the number typed after the box", Ports, 2270, nullptr,
       "192.168.0.", "В поле «Адрес порта Б: Шлюз» введены не все числа адреса.", true, 199, 0xC0A80001, "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Copies b(LI1, 0x3F, 0);
    Put32(c.dialog == Lines ? b.address : b.time, c.at, kBefore);
    // Boxes add up over the cases, and the count below is meant for this case alone.
    m_boxes.Clear();
    bool stayed = false;
    auto script = [&](Driver& d) {
      auto* ip = dynamic_cast<CIPAddressCtrl*>(d.Dialog().GetDlgItem(c.id));
      ASSERT_NE(ip, nullptr);
      ASSERT_TRUE(d.IsEnabled(c.id));
      if (c.pasted) {
        // The paste starts in the second number, yet the whole address must be replaced, not just
        // the part from there on.
        ip->SetFieldFocus(1);
        ASSERT_TRUE(d.Paste(c.id, CString(c.pasted)));
      } else {
        // Typing starts from four blank numbers with the first one focused; a dot moves on to the
        // next. "192.168.0." thus leaves the fourth blank, and an empty text leaves all four
        // blank, which counts as 0.0.0.0.
        ip->ClearAddress();
        ip->SetFieldFocus(0);
        d.Type(CString(c.typed));
      }
      if (c.byReturn) {
        d.PressEnter();
      } else {
        d.Click(IDOK);
      }
      // Still visible after OK means the address was refused. Once the dialog has closed, the
      // script must leave its controls alone.
      stayed = d.Dialog().IsWindowVisible();
      if (!stayed) return;
      // Focus has to return to the incomplete address, since the number typed next goes wherever
      // the focus is: "248" completes 10.61.85. to 0x0A3D55F8.
      EXPECT_EQ(d.FocusId(), c.id);
      if (c.after) {
        // The user types once the dialog is back in front.
        ASSERT_TRUE(Lib_Test::PumpUntil([&] { return d.IsActive(); }, 10000));
        d.Type(CString(c.after));
        d.Click(IDOK);
      }
      // A dialog that is still open here has to be cancelled, or DoModal would not return; this is
      // where the IDCANCEL of the refused cases comes from.
      if (d.Dialog().IsWindowVisible()) d.PressEscape();
    };
    int result = 0;
    ConfigBlock* block = &b.time;
    switch (c.dialog) {
      case Ports: {
        CConfigZEB14 dlg;
        dlg.SetConfig(TimeConfig<>(b.time.data()));
        m_scripts.On(CConfigZEB14::IDD, script);
        result = dlg.DoModal();
        break;
      }
      case Servers: {
        CConfigZEB13 dlg;
        dlg.SetConfig(ModuleConfig<const BYTE>(b.module.data()), TimeConfig<>(b.time.data()));
        m_scripts.On(CConfigZEB13::IDD, script);
        result = dlg.DoModal();
        break;
      }
      case Lines: {
        block = &b.address;
        CConfigZEB12 dlg;
        dlg.SetConfig(ChannelConfig<const BYTE>(b.channel.data()), IoConfig<const BYTE>(b.io.data()),
                      AddressConfig<>(b.address.data()));
        m_scripts.On(CConfigZEB12::IDD, script);
        result = dlg.DoModal();
        break;
      }
    }
    // The dialog stays open after the first OK both when it is never completed and when the
    // missing number is typed later; the latter still ends in IDOK.
    EXPECT_EQ(stayed, !c.closes || c.after);
    EXPECT_EQ(result, c.closes ? IDOK : IDCANCEL);
    if (c.box) {
      // Exactly one box: neither the second OK nor the cancel may add another.
      ASSERT_EQ(m_boxes.Count(), 1u);
      const CString start(c.box);
      EXPECT_EQ(m_boxes.Last().text.Left(start.GetLength()), start) << m_boxes.Last().text.ToUtf8();
    } else {
      EXPECT_EQ(m_boxes.Count(), 0u);
    }
    const BYTE* at = block->data() + c.at;
    // The value is put together by hand, lowest byte first, so the check does not depend on the
    // accessors the dialog writes with.
    const DWORD stored = DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24;
    EXPECT_EQ(stored, c.stored) << std::hex << stored;
  }
}

TEST_F(DirectionDialogs, ModulePortsAreIndependent) {
  Copies c(0, 0, 0);
  // Bytes 173 to 202 hold their own offset, so an address read back names its source: 0xB0AFAEAD
  // is bytes 176 down to 173, and 0xCAC9C8C7 is 202 down to 199.
  for (std::size_t i = 173; i < 203; ++i) c.time[i] = static_cast<BYTE>(i);
  const ConfigBlock before = c.time;
  CConfigZEB14 dlg;
  dlg.SetConfig(TimeConfig<>(c.time.data()));
  m_scripts.On(CConfigZEB14::IDD, [](Driver& d) {
    EXPECT_EQ(GetIp(d, 2265), 0xB0AFAEADu);  // bytes 173..176 little-endian
    EXPECT_EQ(GetIp(d, 2270), 0xCAC9C8C7u);
    SetIp(d, 2270, 0xC0A80001);              // port B gateway 192.168.0.1
    d.Click(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // Only the four gateway bytes of port B may change; the other bytes, port A included, keep their
  // offset values.
  EXPECT_EQ(Diff(before, c.time), Bytes(199, {0x01, 0x00, 0xA8, 0xC0}));
}

}  // namespace
