// The configuration blocks: defaults byte for byte, the encodings, and that
// every writer touches its own bytes only. Offsets are written out here as
// numbers on purpose, so that a slip in the layout table shows up.
#include "config_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <ostream>
#include <vector>

// Readable failure messages for texts.
void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

// Low byte first: 100 is stored as 64 00. These helpers work on the raw array, so the expected
// image does not depend on the accessors under test.
void Put16(ConfigBlock& b, std::size_t off, unsigned v) {
  b[off] = static_cast<BYTE>(v);
  b[off + 1] = static_cast<BYTE>(v >> 8);
}
// Low byte first as well: 0xC0A80BCD becomes CD 0B A8 C0.
void Put32(ConfigBlock& b, std::size_t off, DWORD v) {
  for (int i = 0; i < 4; ++i) b[off + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

// A block of varied non-zero bytes.
ConfigBlock Patterned(unsigned seed = 1) {
  // The seed shifts the whole pattern, so blocks with different seeds hold different leftovers.
  // With seed 1 the first bytes are 7 + 11 = 18 and 7 + 48 = 55.
  ConfigBlock b{};
  // Values 7 .. 196: never 0, 1 .. 6 or 200, which the writers below store.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<BYTE>(7 + (i * 37 + seed * 11) % 190);
  return b;
}

// Bytes at which two blocks differ.
std::vector<std::size_t> Differences(const ConfigBlock& a, const ConfigBlock& b) {
  // Offsets come out in ascending order, so a test can compare them directly with a list built by
  // counting upwards, and a failure prints the offsets concerned.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

// ---- default configuration ------------------------------------------------------

// The default image, built from the documented steps with literal offsets.
ConfigBlockSet ExpectedDefaults() {
  ConfigBlockSet s{};  // step 1: all eleven blocks zero
  ConfigBlock& r0 = s[0];
  // Each group takes four consecutive addresses with the middle two swapped: group g holds 4g + 1,
  // 4g + 3, 4g + 2, 4g + 4. The last slot of the third group is therefore 12, which the accessor
  // test below reads as its TPE2 receive address.
  const BYTE addresses[3][4] = {{1, 3, 2, 4}, {5, 7, 6, 8}, {9, 11, 10, 12}};
  const std::size_t addressOffsets[3] = {1, 54, 107};
  for (int g = 0; g < 3; ++g)
    for (int k = 0; k < 4; ++k) r0[addressOffsets[g] + static_cast<std::size_t>(k)] = addresses[g][k];
  r0[160] = 0;     // reserveModes
  r0[211] = 0x03;  // modules: TSLI | MC61850

  ConfigBlock& r2 = s[2];
  // The reserve addresses go on from 13 to 24 but are interleaved across groups: group g holds 13
  // + g, 19 + g, 16 + g, 22 + g. Unlike the working addresses in R0, the three groups lie next to
  // each other here, four bytes each from offset 99.
  const BYTE reserve[12] = {13, 19, 16, 22, 14, 20, 17, 23, 15, 21, 18, 24};
  for (std::size_t k = 0; k < 12; ++k) r2[99 + k] = reserve[k];
  Put16(r2, 111, 10);  // cyclicTestMaxTime
  Put16(r2, 116, 50);  // alarm input delays
  Put16(r2, 118, 50);
  for (std::size_t n = 0; n < 6; ++n) Put16(r2, 120 + 2 * n, 50);
  // Sixteen command rows of five bytes: flags, a 16-bit value, a number counted from 1 and the
  // kind. Row 15 starts at 18 + 75 = 93 and ends at 97, just before the alarm input source at 98.
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t e = 18 + 5 * i;
    r2[e] = 5;
    Put16(r2, e + 1, 100);
    r2[e + 3] = static_cast<BYTE>(i + 1);
    r2[e + 4] = 0x01;
  }
  Put32(r2, 160, 0xFFFFFF00);  // subnet mask
  // Four 32-bit timeouts in a row, read back by index 0 to 3; the one at 146 is index 3, hence
  // 20000 in the accessor test.
  Put32(r2, 134, 30000);
  Put32(r2, 138, 15000);
  Put32(r2, 142, 10000);
  Put32(r2, 146, 20000);
  Put16(r2, 174, 12);  // k
  Put16(r2, 176, 8);   // w
  r2[133] = 3;         // RS485 9600
  Put16(r2, 226, 1);   // ASDU

  ConfigBlock& r4 = s[4];
  r4[0] = 3;
  Put32(r4, 2, 0xC0A80BCD);
  Put32(r4, 203, 0xC0A80BCE);
  return s;
}

// Starts from non-zero leftovers, so a byte that the defaults should clear but do not touch shows
// up as a difference. On zeroed blocks such an omission would pass unnoticed.
TEST(DefaultConfiguration, MatchesTheDocumentedImageByteForByte) {
  ConfigBlockSet blocks;
  for (unsigned i = 0; i < blocks.size(); ++i) blocks[i] = Patterned(i + 1);  // leftovers of an older image
  // The configuration object is only a view: what is written through this temporary lands in the
  // blocks passed to it, which are compared afterwards.
  WriteDefaultConfiguration(DeviceConfiguration(blocks));

  const ConfigBlockSet expected = ExpectedDefaults();
  for (std::size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) {
    EXPECT_EQ(Differences(blocks[b], expected[b]), std::vector<std::size_t>{}) << "block R" << b;
  }
}

// Repeats a few bytes as plain literals, independent of the image builder above, so a mistake
// shared by the builder and its helpers cannot hide.
TEST(DefaultConfiguration, HoldsTheKnownBytesOfANewDocument) {
  ConfigBlockSet blocks{};
  WriteDefaultConfiguration(DeviceConfiguration(blocks));

  EXPECT_EQ(std::vector<BYTE>(blocks[0].begin() + 1, blocks[0].begin() + 5), (std::vector<BYTE>{1, 3, 2, 4}));
  EXPECT_EQ(blocks[0][211], 0x03);
  // The first command row: flags 5, then 100 as 64 00, number 1 and kind 1.
  EXPECT_EQ(std::vector<BYTE>(blocks[2].begin() + 18, blocks[2].begin() + 23),
            (std::vector<BYTE>{0x05, 0x64, 0x00, 0x01, 0x01}));
  EXPECT_EQ(std::vector<BYTE>(blocks[2].begin() + 160, blocks[2].begin() + 164),
            (std::vector<BYTE>{0x00, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<BYTE>(blocks[4].begin() + 2, blocks[4].begin() + 6),
            (std::vector<BYTE>{0xCD, 0x0B, 0xA8, 0xC0}));
}

TEST(DefaultConfiguration, ReadsBackThroughTheAccessors) {
  ConfigBlockSet blocks{};
  WriteDefaultConfiguration(DeviceConfiguration(blocks));
  // Passing the set as const builds the view from blocks that cannot be written, so the readers
  // are exercised without write access.
  const DeviceConfiguration config(static_cast<const ConfigBlockSet&>(blocks));

  const auto channel = config.Channel();
  EXPECT_EQ(channel.Address(2, ADDRESS_TPE2_RX), 12);
  EXPECT_EQ(channel.Modules(), MODULE_TSLI | MODULE_MC61850);
  EXPECT_EQ(channel.LineMode(), 0);  // G.703, both slaves
  EXPECT_EQ(channel.ReserveMode(1), RESERVE_NONE);

  const auto module = config.Module();
  EXPECT_EQ(module.SyncSource(), SYNC_INTERNAL);
  EXPECT_EQ(module.SyncChannel(), 0);
  EXPECT_EQ(module.Substation(), CString());

  const auto io = config.Io();
  // Group 1 holds 14, 20, 17, 23 in the image, so 20 means that the TPE2 transmit address is the
  // second of the four slots.
  EXPECT_EQ(io.ReserveAddress(1, ADDRESS_TPE2_TX), 20);
  EXPECT_EQ(io.CommandIo(15), (CommandIoEntry{5, 100, 16, IO_KIND_DISCRETE}));
  EXPECT_EQ(io.CommandIo(15).Debounce(), 5);
  EXPECT_FALSE(io.CommandIo(15).InputControl());
  EXPECT_EQ(io.CommandIo(15).OutputType(), OUTPUT_AS_IS);
  EXPECT_EQ(io.Iec104Timeout(3), 20000u);
  // The block stores the speed as the code 3, not as a number of bits per second; the lookup turns
  // the code into 9600.
  EXPECT_EQ(Rs485BitsPerSecond(io.Rs485Speed()), 9600u);
  EXPECT_EQ(FormatIpv4(io.SubnetMask()), CString("255.255.255.0"));
  EXPECT_EQ(io.SnmpVersion(), SNMP_V1);

  const auto time = config.Time();
  EXPECT_EQ(time.TimeZone(), 3);
  EXPECT_EQ(FormatIpv4(time.SntpReserve()), CString("192.168.11.206"));

  for (int n = 0; n < NAME_COUNT; ++n) EXPECT_TRUE(config.Name(n).IsEmpty()) << n;
}

// The reserve block is not one of the eleven configuration blocks. The writer gets a bare pointer
// and no length, so the guard bytes before and after show that it fills exactly RESERVE_BLOCK_SIZE
// bytes.
TEST(DefaultConfiguration, FillsTheReserveBlockWithThrees) {
  std::vector<BYTE> reserve(RESERVE_BLOCK_SIZE + 2, 0x77);  // one guard byte each side
  WriteDefaultReserveBlock(reserve.data() + 1);
  EXPECT_EQ(reserve.front(), 0x77);
  EXPECT_EQ(reserve.back(), 0x77);
  for (std::size_t i = 1; i <= RESERVE_BLOCK_SIZE; ++i) ASSERT_EQ(reserve[i], 3) << i;
}

// The two ways to construct a view differ in effect: with a pointer alone the existing bytes stay,
// with NEW_BLOCK the whole block is cleared. Passing the tag for a loaded block would wipe its
// settings.
TEST(NewModuleBlock, IsAllZeroWhileAViewLeavesTheBytesAlone) {
  ConfigBlock block = Patterned();
  const ConfigBlock before = block;
  ModuleConfig view(block.data());
  EXPECT_EQ(view.SyncChannel(), before[19]);
  EXPECT_EQ(block, before);

  ModuleConfig fresh(block.data(), NEW_BLOCK);
  EXPECT_EQ(block, ConfigBlock{});
  EXPECT_EQ(fresh.RecordTime(), ReadTime{});
}

// ---- encodings ------------------------------------------------------------------

struct Ipv4Case {
  // One address in its four forms: octets as typed, the 32-bit value with the first octet on top,
  // the bytes as stored, and the text. Since the value is stored low byte first, the stored bytes
  // are the octets in reverse.
  BYTE octets[4];
  DWORD value;
  BYTE stored[4];
  const char* text;
};
const Ipv4Case kIpv4Cases[] = {
    {{192, 168, 11, 205}, 0xC0A80BCD, {0xCD, 0x0B, 0xA8, 0xC0}, "192.168.11.205"},
    {{255, 255, 255, 0}, 0xFFFFFF00, {0x00, 0xFF, 0xFF, 0xFF}, "255.255.255.0"},
    {{10, 0, 0, 1}, 0x0A000001, {0x01, 0x00, 0x00, 0x0A}, "10.0.0.1"},
    {{0, 0, 0, 0}, 0, {0, 0, 0, 0}, "0.0.0.0"},
    {{255, 255, 255, 255}, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, "255.255.255.255"},
    {{1, 2, 3, 4}, 0x01020304, {4, 3, 2, 1}, "1.2.3.4"},
};

TEST(Ipv4Encoding, PutsTheFirstOctetInTheMostSignificantByte) {
  for (const Ipv4Case& c : kIpv4Cases) {
    SCOPED_TRACE(c.text);
    const DWORD value = MakeIpv4(c.octets[0], c.octets[1], c.octets[2], c.octets[3]);
    EXPECT_EQ(value, c.value);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Ipv4Octet(value, i), c.octets[i]);
    EXPECT_EQ(FormatIpv4(value), CString(c.text));

    // The same value goes through three different view classes to show that they share one byte
    // order. Recipients form rows of four addresses, 16 bytes per row, so this row starts at 48
    // and column 2 lies 8 bytes further, at 56.
    ConfigBlock io{}, address{}, time{};
    IoConfig(io.data()).SetIpAddress(value);
    AddressConfig(address.data()).SetRecipient(RECIPIENTS_TPE2_RESERVE, 2, value);
    TimeConfig(time.data()).SetPortBGateway(value);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(io[156 + i], c.stored[i]);
      EXPECT_EQ(address[48 + 8 + i], c.stored[i]);
      EXPECT_EQ(time[199 + i], c.stored[i]);
    }
    EXPECT_EQ(IoConfig(io.data()).IpAddress(), c.value);
    EXPECT_EQ(AddressConfig(address.data()).Recipient(RECIPIENTS_TPE2_RESERVE, 2), c.value);
    EXPECT_EQ(TimeConfig(time.data()).PortBGateway(), c.value);
  }
}

// The stored bytes run opposite to the address as shown. Both orders are spelled out, so the
// expected value is not produced by the same reversal that is being tested.
struct MacCase {
  BYTE stored[6];
  MacAddress shown;
  const char* text;
};
const MacCase kMacCases[] = {
    {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, {0x06, 0x05, 0x04, 0x03, 0x02, 0x01}, "06 05 04 03 02 01"},
    {{0x5E, 0x4D, 0x3C, 0x2B, 0x1A, 0x00}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "00 1A 2B 3C 4D 5E"},
    {{0xFF, 0x0A, 0xB0, 0x00, 0x00, 0xC0}, {0xC0, 0x00, 0x00, 0xB0, 0x0A, 0xFF}, "C0 00 00 B0 0A FF"},
};

// Checks reading and writing separately against fixed bytes. A round trip alone would still pass
// if both directions used the same wrong order.
TEST(MacEncoding, StoresTheLastOctetFirst) {
  // (block, offset) of every MAC field, reached through its own accessors.
  struct Where {
    int block;
    std::size_t offset;
    // The accessors take a raw block pointer and build their view inside, which lets fields of
    // three different view classes share one table.
    std::function<MacAddress(BYTE*)> get;
    std::function<void(BYTE*, const MacAddress&)> set;
  };
  const Where where[] = {
      {2, 150, [](BYTE* p) { return IoConfig(p).Mac(); }, [](BYTE* p, const MacAddress& m) { IoConfig(p).SetMac(m); }},
      {3, 64, [](BYTE* p) { return AddressConfig(p).Li1Mac(); },
       [](BYTE* p, const MacAddress& m) { AddressConfig(p).SetLi1Mac(m); }},
      {3, 70, [](BYTE* p) { return AddressConfig(p).Li2Mac(); },
       [](BYTE* p, const MacAddress& m) { AddressConfig(p).SetLi2Mac(m); }},
      {4, 167, [](BYTE* p) { return TimeConfig(p).PortAMac(); },
       [](BYTE* p, const MacAddress& m) { TimeConfig(p).SetPortAMac(m); }},
      {4, 185, [](BYTE* p) { return TimeConfig(p).PortBMac(); },
       [](BYTE* p, const MacAddress& m) { TimeConfig(p).SetPortBMac(m); }},
  };
  for (const MacCase& c : kMacCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatMac(c.shown), CString(c.text));
    for (const Where& w : where) {
      SCOPED_TRACE(w.offset);
      ConfigBlock block{};
      std::memcpy(block.data() + w.offset, c.stored, 6);
      EXPECT_EQ(w.get(block.data()), c.shown);

      ConfigBlock written{};
      w.set(written.data(), c.shown);
      // Comparing whole blocks also proves that the setter left the bytes around the six
      // untouched, since both blocks started as zeros.
      EXPECT_EQ(written, block);
    }
  }
}

// The zone is one signed byte in two's complement: 12 is stored as 0x0C and -12 as 256 - 12 =
// 0xF4. The reader has to restore the sign, otherwise -12 would come back as 244.
TEST(SignedTimeZone, RoundTripsTheWholeRange) {
  ConfigBlock block{};
  TimeConfig time(block.data());
  for (int hours = -12; hours <= 12; ++hours) {
    time.SetTimeZone(hours);
    EXPECT_EQ(block[0], static_cast<BYTE>(static_cast<signed char>(hours)));
    EXPECT_EQ(time.TimeZone(), hours);
  }
  // The loop ended at 12, so the block still holds that last value here.
  EXPECT_EQ(block[0], 0x0C);
  time.SetTimeZone(-12);
  EXPECT_EQ(block[0], 0xF4);
}

// The six bytes run from the smallest unit up: seconds, minutes, hours, day, month, year. The text
// puts the date first and pads each part to two digits, so 1, 2, 3, 4, 5, 6 prints as 04/05/06
// 03:02:01.
TEST(ReadTimeText, PrintsDayMonthYearThenTime) {
  EXPECT_EQ(FormatReadTime(ReadTime{1, 2, 3, 4, 5, 6}), CString("04/05/06 03:02:01"));
  EXPECT_EQ(FormatReadTime(ReadTime{59, 59, 23, 31, 12, 99}), CString("31/12/99 23:59:59"));

  ConfigBlock block{};
  const BYTE stamp[6] = {7, 8, 9, 10, 11, 24};
  std::memcpy(block.data() + 145, stamp, 6);
  std::memcpy(block.data() + 151, stamp, 6);
  // Only the seconds of the second stamp differ, 30 instead of 7, which is enough to tell whether
  // the two readers pick their own field.
  block[151] = 30;
  ModuleConfig<const BYTE> module(block.data());
  EXPECT_EQ(module.RecordTime(), (ReadTime{7, 8, 9, 10, 11, 24}));
  EXPECT_EQ(module.SaveTime(), (ReadTime{30, 8, 9, 10, 11, 24}));
}

// ---- texts ----------------------------------------------------------------------

struct TextField {
  // Describes one text field for the shared tests below: where it lies, how many bytes it has, and
  // its reader and writer. The writer returns false when it refuses a text, and the block then
  // stays as it was.
  const char* what;
  int block;
  std::size_t offset;
  std::size_t width;
  std::function<CString(const BYTE*)> get;
  std::function<bool(BYTE*, const CString&)> set;
};
// The name entry uses slot 6, the last one: it starts at 6 * 32 = 192 and ends at 223, so running
// over would hit the four unused bytes at the end of the block.
std::vector<TextField> AllTextFields() {
  return {
      {"substation", 1, 22, 32, [](const BYTE* p) { return ModuleConfig(p).Substation(); },
       [](BYTE* p, const CString& t) { return ModuleConfig(p).SetSubstation(t); }},
      {"projectNumber", 1, 54, 8, [](const BYTE* p) { return ModuleConfig(p).ProjectNumber(); },
       [](BYTE* p, const CString& t) { return ModuleConfig(p).SetProjectNumber(t); }},
      {"cabinetNumber", 1, 62, 16, [](const BYTE* p) { return ModuleConfig(p).CabinetNumber(); },
       [](BYTE* p, const CString& t) { return ModuleConfig(p).SetCabinetNumber(t); }},
      {"channelName", 1, 78, 32, [](const BYTE* p) { return ModuleConfig(p).ChannelName(); },
       [](BYTE* p, const CString& t) { return ModuleConfig(p).SetChannelName(t); }},
      {"snmpCommunity", 2, 194, 32, [](const BYTE* p) { return IoConfig(p).SnmpCommunity(); },
       [](BYTE* p, const CString& t) { return IoConfig(p).SetSnmpCommunity(t); }},
      {"snmpMd5Key", 3, 140, 33, [](const BYTE* p) { return AddressConfig(p).SnmpMd5Key(); },
       [](BYTE* p, const CString& t) { return AddressConfig(p).SetSnmpMd5Key(t); }},
      {"snmpDesKey", 3, 173, 33, [](const BYTE* p) { return AddressConfig(p).SnmpDesKey(); },
       [](BYTE* p, const CString& t) { return AddressConfig(p).SetSnmpDesKey(t); }},
      {"name slot 6", 5, 192, 32, [](const BYTE* p) { return NameConfig(p).Name(6); },
       [](BYTE* p, const CString& t) { return NameConfig(p).SetName(6, t); }},
  };
}

// "Ж" repeated: a Cyrillic text of any length, 0xC6 in Windows-1251.
CString Cyrillic(std::size_t n) { return CString(std::wstring(n, L'Ж')); }

// The reader has to stop at the field width, because a text that fills the field leaves no room
// for a NUL. One that looks for a terminator would run on into the next field.
TEST(TextFields, AFullWidthTextHasNoTerminatorAndReadsBackWhole) {
  for (const TextField& f : AllTextFields()) {
    SCOPED_TRACE(f.what);
    // The varied block supplies non-zero bytes after the field. On a zeroed block the next byte
    // would act as a terminator and hide a reader that runs too far.
    ConfigBlock block = Patterned();
    const ConfigBlock before = block;
    ASSERT_TRUE(f.set(block.data(), Cyrillic(f.width)));
    for (std::size_t i = 0; i < f.width; ++i) EXPECT_EQ(block[f.offset + i], 0xC6) << i;
    EXPECT_EQ(f.get(block.data()), Cyrillic(f.width));
    // Nothing beyond the field is touched; the byte after it is not a NUL.
    for (std::size_t i : Differences(block, before)) EXPECT_TRUE(i >= f.offset && i < f.offset + f.width) << i;
  }
}

// The rest of the field must be cleared on each write. If only three characters and one NUL were
// stored, bytes of the old text would remain in the block behind the new one.
TEST(TextFields, AShorterTextIsPaddedWithNulsOverTheOldText) {
  for (const TextField& f : AllTextFields()) {
    SCOPED_TRACE(f.what);
    ConfigBlock block{};
    ASSERT_TRUE(f.set(block.data(), Cyrillic(f.width)));
    ASSERT_TRUE(f.set(block.data(), CString("Ab1")));
    EXPECT_EQ(block[f.offset], 'A');
    EXPECT_EQ(block[f.offset + 1], 'b');
    EXPECT_EQ(block[f.offset + 2], '1');
    for (std::size_t i = 3; i < f.width; ++i) EXPECT_EQ(block[f.offset + i], 0) << i;
    EXPECT_EQ(f.get(block.data()), CString("Ab1"));

    // An empty text is accepted and clears the field; it does not count as a refused one.
    ASSERT_TRUE(f.set(block.data(), CString()));
    EXPECT_TRUE(f.get(block.data()).IsEmpty());
  }
}

// Cutting counts as success: the writer returns true although five characters are lost, so a
// caller that must not lose text has to check the length beforehand.
TEST(TextFields, ALongerTextIsCutAtTheFieldWidth) {
  for (const TextField& f : AllTextFields()) {
    SCOPED_TRACE(f.what);
    ConfigBlock block = Patterned();
    const ConfigBlock before = block;
    ASSERT_TRUE(f.set(block.data(), Cyrillic(f.width + 5)));
    EXPECT_EQ(f.get(block.data()), Cyrillic(f.width));
    for (std::size_t i : Differences(block, before)) EXPECT_TRUE(i >= f.offset && i < f.offset + f.width) << i;
  }
}

TEST(TextFields, RefuseATextWindows1251CannotHoldAndKeepTheOldOne) {
  // The last text starts with letters that can be encoded and fails only at its final character.
  // The field must still keep its old content, so the whole text has to be converted before the
  // first byte is stored.
  const CString unencodable[] = {CString(L"Ω"), CString(L"abc\u4e2d"), CString(L"Подстанция ☺")};
  for (const TextField& f : AllTextFields()) {
    SCOPED_TRACE(f.what);
    ConfigBlock block{};
    ASSERT_TRUE(f.set(block.data(), CString(L"Щит №1")));
    const ConfigBlock before = block;
    for (const CString& text : unencodable) {
      EXPECT_FALSE(f.set(block.data(), text));
      EXPECT_EQ(block, before);
    }
    EXPECT_EQ(f.get(block.data()), CString(L"Щит №1"));
  }
}

// The serial number fills its 16 bytes from 110 to 125 without a terminator. The Q at 126 would
// appear at the end of the text if the reader went past the width.
TEST(TextFields, ReadTheDeviceWrittenSerialNumber) {
  ConfigBlock block{};
  const char serial[16] = {'Z', 'E', 'B', '-', '0', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'X'};
  std::memcpy(block.data() + 110, serial, 16);
  block[126] = 'Q';  // the next field, not part of the text
  EXPECT_EQ(ModuleConfig(block.data()).SerialNumber(), CString("ZEB-00123456789X"));
}

// Seven names of 32 bytes share a block, starting at R5: name n lies in block 5 + n / 7 at offset
// 32 * (n % 7). For n = 34 that is block 9, offset 192, and for n = 35 block 10, offset 0.
TEST(Names, LieInTheirBlockAndSlot) {
  struct Case {
    int n;
    int block;
    std::size_t offset;
  };
  const Case cases[] = {
      {0, 5, 0},    {6, 5, 192},  {7, 6, 0},    {14, 7, 0},   {15, 7, 32},  {16, 7, 64},  {20, 7, 192},
      {21, 8, 0},   {27, 8, 192}, {28, 9, 0},   {31, 9, 96},  {32, 9, 128}, {34, 9, 192}, {35, 10, 0},
      {37, 10, 64}, {38, 10, 96}, {39, 10, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ConfigBlockSet blocks{};
    DeviceConfiguration config(blocks);
    const CString name = CString(L"Вход ") + CString(std::to_string(c.n));
    ASSERT_TRUE(config.SetName(c.n, name));
    EXPECT_EQ(NameBlockIndex(c.n), c.block);
    EXPECT_EQ(blocks[static_cast<std::size_t>(c.block)][c.offset], 0xC2);  // "В"
    EXPECT_EQ(config.Name(c.n), name);
    for (std::size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b) {
      if (static_cast<int>(b) != c.block) {
        EXPECT_EQ(blocks[b], ConfigBlock{}) << b;
      }
    }
  }
  ConfigBlockSet blocks{};
  DeviceConfiguration config(blocks);
  // Name 40 would still fit physically, in block 10 at offset 160, but the names end at 39. The
  // limit is therefore the count of names, not the space in the block.
  EXPECT_FALSE(config.SetName(40, CString("x")));
  EXPECT_FALSE(config.SetName(-1, CString("x")));
  EXPECT_TRUE(config.Name(40).IsEmpty());
}

// ---- masks, bits and packing -------------------------------------------------------

TEST(TimeSlotMasks, SitAtTheirGroupOffsetsWithBitKForSlotK) {
  // Slots 1, 8 and 31 give 0x80000102, stored low byte first as 02 01 00 80. The slots fall into
  // three different bytes, so a wrong byte order cannot go unnoticed.
  const DWORD mask = TimeSlotBit(1) | TimeSlotBit(8) | TimeSlotBit(31);
  const BYTE stored[4] = {0x02, 0x01, 0x00, 0x80};
  for (int direction = 0; direction < DIRECTION_COUNT; ++direction)
    for (int group = 0; group < GROUP_COUNT; ++group) {
      const int index = GroupIndex(direction, group);
      SCOPED_TRACE(index);
      for (bool reserve : {false, true}) {
        ConfigBlock block{};
        ChannelConfig channel(block.data());
        reserve ? channel.SetReserveSlots(index, mask) : channel.SetWorkingSlots(index, mask);
        // Six working masks of four bytes start at 163 and six reserve masks at 187. Index 5 of
        // the working ones covers 183 to 186, directly before the first reserve mask.
        const std::size_t offset = (reserve ? 187u : 163u) + 4u * static_cast<std::size_t>(index);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(block[offset + i], stored[i]);
        // One of the four stored bytes is zero, so only three differ from an empty block.
        EXPECT_EQ(Differences(block, ConfigBlock{}).size(), 3u);
        const DWORD back = reserve ? channel.ReserveSlots(index) : channel.WorkingSlots(index);
        EXPECT_EQ(back, mask);
        EXPECT_TRUE(HasTimeSlot(back, 31));
        EXPECT_FALSE(HasTimeSlot(back, 0));
        EXPECT_FALSE(HasTimeSlot(back, 2));
      }
    }
  // Slots outside 0 to 31 give an empty mask. The range has to be checked before shifting, because
  // C++ leaves a shift of a 32-bit value by 32 or by a negative count undefined.
  EXPECT_EQ(TimeSlotBit(32), 0u);
  EXPECT_EQ(TimeSlotBit(-1), 0u);
}

// The bit number is the group for TPE1 and the group plus 3 for TPE2, so the last TPE2 group is
// bit 5, 0x20.
TEST(DirectionGroupBits, NumberTpe1GroupsThenTpe2Groups) {
  struct Case {
    int direction, group;
    BYTE bit;
  };
  const Case cases[] = {{DIRECTION_TPE1, 0, 0x01}, {DIRECTION_TPE1, 1, 0x02}, {DIRECTION_TPE1, 2, 0x04},
                        {DIRECTION_TPE2, 0, 0x08}, {DIRECTION_TPE2, 1, 0x10}, {DIRECTION_TPE2, 2, 0x20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    EXPECT_EQ(GroupBit(c.direction, c.group), c.bit);
    ConfigBlock block{};
    block[159] = 0xC0;  // bits 6-7 carry nothing and stay
    ChannelConfig channel(block.data());
    channel.SetSecurityMode(c.direction, c.group, true);
    EXPECT_EQ(block[159], 0xC0 | c.bit);
    EXPECT_TRUE(channel.IsSecurityMode(c.direction, c.group));
    channel.SetSecurityMode(c.direction, c.group, false);
    EXPECT_EQ(block[159], 0xC0);
  }
  ConfigBlock io{};
  // The two bytes lie in reverse order: LI2 at 113 comes before LI1 at 114. Distinct values make a
  // swap visible.
  IoConfig(io.data()).SetLi1Groups(GroupBit(DIRECTION_TPE2, 2));
  IoConfig(io.data()).SetLi2Groups(GroupBit(DIRECTION_TPE1, 0));
  EXPECT_EQ(io[114], 0x20);
  EXPECT_EQ(io[113], 0x01);
}

// Each direction has one byte, at 0 for TPE1 and 53 for TPE2, with two bits per group. For group 2
// the byte goes from 0x10 with receive set to 0x30 with both, then to 0x20 once receive is
// cleared, so each setter must keep the other's bit.
TEST(ChannelTypes, UseBit2gForReceiveAnd2gPlus1ForTransmit) {
  for (int direction = 0; direction < DIRECTION_COUNT; ++direction)
    for (int group = 0; group < GROUP_COUNT; ++group) {
      ConfigBlock block{};
      ChannelConfig channel(block.data());
      const std::size_t offset = direction == DIRECTION_TPE1 ? 0 : 53;
      channel.SetRxUsed(direction, group, true);
      EXPECT_EQ(block[offset], static_cast<BYTE>(1u << (2 * group)));
      channel.SetTxUsed(direction, group, true);
      EXPECT_EQ(block[offset], static_cast<BYTE>(3u << (2 * group)));
      EXPECT_TRUE(channel.IsRxUsed(direction, group));
      channel.SetRxUsed(direction, group, false);
      EXPECT_EQ(block[offset], static_cast<BYTE>(2u << (2 * group)));
      EXPECT_FALSE(channel.IsRxUsed(direction, group));
      EXPECT_TRUE(channel.IsTxUsed(direction, group));
    }
}

// Two bits per group, the first group lowest. The old value must be cleared before the new one is
// stored: putting mode 1 over mode 2 with a plain OR would give 3. The byte goes from 0xE6 to
// 0xE2, 0xE1 and 0xC1, with the top two bits kept throughout.
TEST(ReserveModes, SetOneGroupAndKeepTheOthers) {
  ConfigBlock block{};
  block[160] = 0b11'10'01'10;  // bits 6-7 set, group 3 = 2, group 2 = 1, group 1 = 2
  ChannelConfig channel(block.data());
  EXPECT_EQ(channel.ReserveMode(0), RESERVE_1P1_REVERSIBLE);
  EXPECT_EQ(channel.ReserveMode(1), RESERVE_1P1);
  EXPECT_EQ(channel.ReserveMode(2), RESERVE_1P1_REVERSIBLE);
  channel.SetReserveMode(1, RESERVE_NONE);
  EXPECT_EQ(block[160], 0b11'10'00'10);
  channel.SetReserveMode(0, RESERVE_1P1);
  EXPECT_EQ(block[160], 0b11'10'00'01);
  channel.SetReserveMode(2, RESERVE_NONE);
  EXPECT_EQ(block[160], 0b11'00'00'01);
}

// The source takes the low three bits. 0xA8 is 10101 000 in binary, so the five upper bits are
// mixed and those three free; the reader must mask the upper bits off and the writer must put them
// back.
TEST(SyncSource, KeepsTheUpperFiveBits) {
  ConfigBlock block{};
  block[18] = 0xA8 | SYNC_SNTP;
  ModuleConfig module(block.data());
  EXPECT_EQ(module.SyncSource(), SYNC_SNTP);
  module.SetSyncSource(SYNC_SNTP_ETH);
  EXPECT_EQ(block[18], 0xA8 | SYNC_SNTP_ETH);
  module.SetSyncSource(SYNC_INTERNAL);
  EXPECT_EQ(block[18], 0xA8);
  module.SetSyncChannel(SYNC_CHANNEL_NONE);
  EXPECT_EQ(block[19], 0xFF);
}

// A group's matrix has six blocks of eight source bytes, with one bit per destination. The offset
// is the matrix start (5, 58 or 111) plus 8 * block plus source: the TPE2 to TPE1 block is number
// 5, so source 7 in the third group lies at 111 + 40 + 7 = 158.
TEST(CrossConnectionMatrix, RoutesSourceByteAndDestinationBit) {
  struct Case {
    int group, block, source, destination;
    std::size_t offset;
    BYTE bit;
  };
  const Case cases[] = {
      {0, MATRIX_INPUTS_TO_TPE1, 0, 0, 5, 0x01},       {0, MATRIX_INPUTS_TO_TPE2, 0, 7, 13, 0x80},
      {0, MATRIX_TPE2_TO_TPE1, 7, 3, 5 + 47, 0x08},    {1, MATRIX_TPE1_TO_OUTPUTS, 2, 1, 58 + 16 + 2, 0x02},
      {1, MATRIX_TPE1_TO_TPE2, 5, 6, 58 + 24 + 5, 0x40}, {2, MATRIX_TPE2_TO_OUTPUTS, 4, 4, 111 + 32 + 4, 0x10},
      {2, MATRIX_TPE2_TO_TPE1, 7, 7, 158, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    ConfigBlock block{};
    ChannelConfig channel(block.data());
    channel.SetRouted(c.group, c.block, c.source, c.destination, true);
    EXPECT_EQ(Differences(block, ConfigBlock{}), std::vector<std::size_t>{c.offset});
    EXPECT_EQ(block[c.offset], c.bit);
    EXPECT_TRUE(channel.IsRouted(c.group, c.block, c.source, c.destination));
    EXPECT_EQ(channel.MatrixRow(c.group, c.block, c.source), c.bit);
    EXPECT_EQ(channel.MatrixByte(c.group, 8 * c.block + c.source), c.bit);
    // Starting from all ones shows that removing a route clears that single bit and leaves the
    // other seven destinations of the source connected.
    block[c.offset] = 0xFF;
    channel.SetRouted(c.group, c.block, c.source, c.destination, false);
    EXPECT_EQ(block[c.offset], static_cast<BYTE>(~c.bit));
  }
}

// A group has 3 columns of 8 commands, 24 fields in 6 bytes. With j = 8 * column + command, the
// byte is 6 * group + j / 4 and the shift 2 * (j % 4). For group 1, column 1, command 2, j is 10:
// byte 6 + 2 = 8, shift 4.
TEST(OutputOperators, PackFourTwoBitFieldsPerByte) {
  struct Case {
    int group, column, command;
    std::size_t byte;
    int shift;
  };
  const Case cases[] = {
      {0, OPERATORS_LOCAL_OUTPUTS, 0, 0, 0}, {0, OPERATORS_LOCAL_OUTPUTS, 3, 0, 6}, {0, OPERATORS_LOCAL_OUTPUTS, 4, 1, 0},
      {0, OPERATORS_TX_TPE1, 0, 2, 0},       {0, OPERATORS_TX_TPE2, 7, 5, 6},       {1, OPERATORS_LOCAL_OUTPUTS, 5, 7, 2},
      {1, OPERATORS_TX_TPE1, 2, 8, 4},       {2, OPERATORS_TX_TPE2, 1, 16, 2},      {2, OPERATORS_TX_TPE2, 7, 17, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    const int j = OperatorIndex(c.column, c.command);
    for (BYTE value : {OPERATOR_AND, OPERATOR_NOT_SET}) {
      ConfigBlock block = Patterned();
      const ConfigBlock before = block;
      ModuleConfig module(block.data());
      module.SetOperator(c.group, j, value);
      EXPECT_EQ(module.Operator(c.group, j), value);
      const BYTE expected = static_cast<BYTE>((before[c.byte] & ~(3 << c.shift)) | (value << c.shift));
      EXPECT_EQ(block[c.byte], expected);
      // The byte may already hold the wanted two bits, in which case nothing differs. The loop
      // therefore allows an empty list and only forbids changes elsewhere.
      for (std::size_t i : Differences(block, before)) EXPECT_EQ(i, c.byte);
    }
  }
}

// Six alarm records of three bytes fill 0 to 17, and the sixteen command rows of five bytes follow
// from 18 to 97. A wrong stride in one table would run into its neighbour.
TEST(IoRecords, AlarmOutputsAndCommandRowsSitAtTheirStride) {
  for (int n = 0; n < ALARM_OUTPUT_COUNT; ++n) {
    ConfigBlock block{};
    IoConfig io(block.data());
    io.SetAlarmOutput(n, AlarmOutputConfig{ALARM_SOURCE_LOGIC_AND, 0x81, 0x3F});
    const std::size_t at = 3 * static_cast<std::size_t>(n);
    EXPECT_EQ(block[at], 14);
    EXPECT_EQ(block[at + 1], 0x81);
    EXPECT_EQ(block[at + 2], 0x3F);
    EXPECT_EQ(Differences(block, ConfigBlock{}).size(), 3u);
    EXPECT_EQ(io.AlarmOutput(n), (AlarmOutputConfig{14, 0x81, 0x3F}));
  }
  for (int i = 0; i < COMMAND_IO_COUNT; ++i) {
    ConfigBlock block{};
    IoConfig io(block.data());
    // The values are chosen so that none of the five stored bytes is zero, which makes the count
    // of differing bytes equal the row size. 60000 also exceeds a signed 16-bit number, so it has
    // to be read back unsigned.
    const CommandIoEntry entry{CommandIoEntry::MakeInputFlags(20, true, OUTPUT_EXTEND), 60000, 24, IO_KIND_GOOSE};
    io.SetCommandIo(i, entry);
    const std::size_t at = 18 + 5 * static_cast<std::size_t>(i);
    // The debounce value 20 keeps its place in the low bits while the input control and output
    // type set bits above it, giving 0xB4.
    EXPECT_EQ(block[at], 0x80 | 0x20 | 20);
    EXPECT_EQ(block[at + 1], 0x60);  // 60000 = 0xEA60
    EXPECT_EQ(block[at + 2], 0xEA);
    EXPECT_EQ(block[at + 3], 24);
    EXPECT_EQ(block[at + 4], 0x02);
    EXPECT_EQ(Differences(block, ConfigBlock{}).size(), 5u);
    EXPECT_EQ(io.CommandIo(i), entry);
    EXPECT_EQ(io.CommandIo(i).OutputType(), OUTPUT_EXTEND);
  }
}

// The 16-bit mask is stored low byte first, so rows 0 and 15 land in different bytes, 212 and 213.
// Index 16 lies past the mask and reads as not set.
TEST(ConverterRows, BitIMarksRowIPlusOne) {
  ConfigBlock block{};
  ChannelConfig channel(block.data());
  channel.SetConverterRows(0x8001);
  EXPECT_EQ(block[212], 0x01);
  EXPECT_EQ(block[213], 0x80);
  EXPECT_TRUE(channel.IsConverterRow(0));
  EXPECT_TRUE(channel.IsConverterRow(15));
  EXPECT_FALSE(channel.IsConverterRow(1));
  EXPECT_FALSE(channel.IsConverterRow(16));
}

// ---- every writer touches its own bytes only ---------------------------------------

struct Write {
  // One entry per field or array of fields: its name for failure messages, its block, its byte
  // range, and an action that overwrites the whole range through the public setters.
  const char* what;
  int block;
  std::size_t offset;
  std::size_t size;
  std::function<void(BYTE*)> write;
};

// A new setter needs an entry here with its offset and size as literals, otherwise the tests below
// do not cover it. Arrays are written element by element, so that the entry's range spans the
// complete array.
std::vector<Write> AllWrites() {
  const MacAddress mac{1, 2, 3, 4, 5, 6};
  return {
      {"tpe1ChannelType", 0, 0, 1, [](BYTE* p) { ChannelConfig(p).SetChannelType(DIRECTION_TPE1, 0x3F); }},
      {"addresses1", 0, 1, 4, [](BYTE* p) { for (int k = 0; k < 4; ++k) ChannelConfig(p).SetAddress(0, k, 200); }},
      {"matrix1", 0, 5, 48, [](BYTE* p) { for (int k = 0; k < 48; ++k) ChannelConfig(p).SetMatrixByte(0, k, 0); }},
      {"tpe2ChannelType", 0, 53, 1, [](BYTE* p) { ChannelConfig(p).SetChannelType(DIRECTION_TPE2, 0x3F); }},
      {"addresses2", 0, 54, 4, [](BYTE* p) { for (int k = 0; k < 4; ++k) ChannelConfig(p).SetAddress(1, k, 200); }},
      {"matrix2", 0, 58, 48, [](BYTE* p) { for (int k = 0; k < 48; ++k) ChannelConfig(p).SetMatrixByte(1, k, 0); }},
      {"addresses3", 0, 107, 4, [](BYTE* p) { for (int k = 0; k < 4; ++k) ChannelConfig(p).SetAddress(2, k, 200); }},
      {"matrix3", 0, 111, 48, [](BYTE* p) { for (int k = 0; k < 48; ++k) ChannelConfig(p).SetMatrixByte(2, k, 0); }},
      {"securityModes", 0, 159, 1, [](BYTE* p) { ChannelConfig(p).SetSecurityModes(0); }},
      {"reserveModes", 0, 160, 1, [](BYTE* p) { ChannelConfig(p).SetReserveModes(0); }},
      {"lineFlags", 0, 161, 1, [](BYTE* p) { ChannelConfig(p).SetLineFlags(0); }},
      {"lineMode", 0, 162, 1, [](BYTE* p) { ChannelConfig(p).SetLineMode(0); }},
      {"workingSlots", 0, 163, 24, [](BYTE* p) { for (int k = 0; k < 6; ++k) ChannelConfig(p).SetWorkingSlots(k, 0); }},
      {"reserveSlots", 0, 187, 24, [](BYTE* p) { for (int k = 0; k < 6; ++k) ChannelConfig(p).SetReserveSlots(k, 0); }},
      {"modules", 0, 211, 1, [](BYTE* p) { ChannelConfig(p).SetModules(0); }},
      {"converterRows", 0, 212, 2, [](BYTE* p) { ChannelConfig(p).SetConverterRows(0); }},

      {"operators", 1, 0, 18,
       [](BYTE* p) { for (int g = 0; g < 3; ++g) for (int j = 0; j < 24; ++j) ModuleConfig(p).SetOperator(g, j, 0); }},
      {"syncSource", 1, 18, 1, [](BYTE* p) { ModuleConfig(p).SetSyncSource(0); }},
      {"syncChannel", 1, 19, 1, [](BYTE* p) { ModuleConfig(p).SetSyncChannel(0); }},
      {"substation", 1, 22, 32, [](BYTE* p) { ModuleConfig(p).SetSubstation(CString()); }},
      {"projectNumber", 1, 54, 8, [](BYTE* p) { ModuleConfig(p).SetProjectNumber(CString()); }},
      {"cabinetNumber", 1, 62, 16, [](BYTE* p) { ModuleConfig(p).SetCabinetNumber(CString()); }},
      {"channelName", 1, 78, 32, [](BYTE* p) { ModuleConfig(p).SetChannelName(CString()); }},

      {"alarmOutputs", 2, 0, 18, [](BYTE* p) { for (int n = 0; n < 6; ++n) IoConfig(p).SetAlarmOutput(n, {}); }},
      {"commandIo", 2, 18, 80, [](BYTE* p) { for (int i = 0; i < 16; ++i) IoConfig(p).SetCommandIo(i, {}); }},
      {"alarmInput1Source", 2, 98, 1, [](BYTE* p) { IoConfig(p).SetAlarmInput1Source(0); }},
      {"reserveAddresses", 2, 99, 12,
       [](BYTE* p) { for (int g = 0; g < 3; ++g) for (int k = 0; k < 4; ++k) IoConfig(p).SetReserveAddress(g, k, 0); }},
      {"cyclicTestMaxTime", 2, 111, 2, [](BYTE* p) { IoConfig(p).SetCyclicTestMaxTime(0); }},
      {"li2Groups", 2, 113, 1, [](BYTE* p) { IoConfig(p).SetLi2Groups(0); }},
      {"li1Groups", 2, 114, 1, [](BYTE* p) { IoConfig(p).SetLi1Groups(0); }},
      {"alarmFlags", 2, 115, 1, [](BYTE* p) { IoConfig(p).SetAlarmFlags(0); }},
      {"alarmInput1Delay", 2, 116, 2, [](BYTE* p) { IoConfig(p).SetAlarmInput1Delay(0); }},
      {"alarmInput2Delay", 2, 118, 2, [](BYTE* p) { IoConfig(p).SetAlarmInput2Delay(0); }},
      {"alarmOutputDelays", 2, 120, 12, [](BYTE* p) { for (int n = 0; n < 6; ++n) IoConfig(p).SetAlarmOutputDelay(n, 0); }},
      {"alarmInput2Source", 2, 132, 1, [](BYTE* p) { IoConfig(p).SetAlarmInput2Source(0); }},
      {"rs485Speed", 2, 133, 1, [](BYTE* p) { IoConfig(p).SetRs485Speed(0); }},
      {"iec104Timeouts", 2, 134, 16, [](BYTE* p) { for (int k = 0; k < 4; ++k) IoConfig(p).SetIec104Timeout(k, 0); }},
      {"mac", 2, 150, 6, [mac](BYTE* p) { IoConfig(p).SetMac(mac); }},
      {"ipAddress", 2, 156, 4, [](BYTE* p) { IoConfig(p).SetIpAddress(0); }},
      {"subnetMask", 2, 160, 4, [](BYTE* p) { IoConfig(p).SetSubnetMask(0); }},
      {"gateway", 2, 164, 4, [](BYTE* p) { IoConfig(p).SetGateway(0); }},
      {"snmpTrapAddress", 2, 168, 4, [](BYTE* p) { IoConfig(p).SetSnmpTrapAddress(0); }},
      {"snmpVersion", 2, 172, 1, [](BYTE* p) { IoConfig(p).SetSnmpVersion(0); }},
      {"snmpHash", 2, 173, 1, [](BYTE* p) { IoConfig(p).SetSnmpHash(0); }},
      {"iec104K", 2, 174, 2, [](BYTE* p) { IoConfig(p).SetIec104K(0); }},
      {"iec104W", 2, 176, 2, [](BYTE* p) { IoConfig(p).SetIec104W(0); }},
      {"snmpAllowedAddresses", 2, 178, 16,
       [](BYTE* p) { for (int k = 0; k < 4; ++k) IoConfig(p).SetSnmpAllowedAddress(k, 0); }},
      {"snmpCommunity", 2, 194, 32, [](BYTE* p) { IoConfig(p).SetSnmpCommunity(CString()); }},
      {"asduAddress", 2, 226, 2, [](BYTE* p) { IoConfig(p).SetAsduAddress(0); }},

      {"recipients", 3, 0, 64,
       [](BYTE* p) { for (int r = 0; r < 4; ++r) for (int c = 0; c < 4; ++c) AddressConfig(p).SetRecipient(r, c, 0); }},
      {"li1Mac", 3, 64, 6, [mac](BYTE* p) { AddressConfig(p).SetLi1Mac(mac); }},
      {"li2Mac", 3, 70, 6, [mac](BYTE* p) { AddressConfig(p).SetLi2Mac(mac); }},
      {"li1Address", 3, 76, 4, [](BYTE* p) { AddressConfig(p).SetLi1Address(0); }},
      {"li1Mask", 3, 80, 4, [](BYTE* p) { AddressConfig(p).SetLi1Mask(0); }},
      {"li1Gateway", 3, 84, 4, [](BYTE* p) { AddressConfig(p).SetLi1Gateway(0); }},
      {"li2Address", 3, 88, 4, [](BYTE* p) { AddressConfig(p).SetLi2Address(0); }},
      {"li2Mask", 3, 92, 4, [](BYTE* p) { AddressConfig(p).SetLi2Mask(0); }},
      {"li2Gateway", 3, 96, 4, [](BYTE* p) { AddressConfig(p).SetLi2Gateway(0); }},
      {"snmpMd5Key", 3, 140, 33, [](BYTE* p) { AddressConfig(p).SetSnmpMd5Key(CString()); }},
      {"snmpDesKey", 3, 173, 33, [](BYTE* p) { AddressConfig(p).SetSnmpDesKey(CString()); }},

      {"timeZone", 4, 0, 1, [](BYTE* p) { TimeConfig(p).SetTimeZone(0); }},
      {"moduleSyncMode", 4, 1, 1, [](BYTE* p) { TimeConfig(p).SetModuleSyncMode(0); }},
      {"sntpPrimary", 4, 2, 4, [](BYTE* p) { TimeConfig(p).SetSntpPrimary(0); }},
      {"portAMac", 4, 167, 6, [mac](BYTE* p) { TimeConfig(p).SetPortAMac(mac); }},
      {"portAAddress", 4, 173, 4, [](BYTE* p) { TimeConfig(p).SetPortAAddress(0); }},
      {"portAMask", 4, 177, 4, [](BYTE* p) { TimeConfig(p).SetPortAMask(0); }},
      {"portAGateway", 4, 181, 4, [](BYTE* p) { TimeConfig(p).SetPortAGateway(0); }},
      {"portBMac", 4, 185, 6, [mac](BYTE* p) { TimeConfig(p).SetPortBMac(mac); }},
      {"portBAddress", 4, 191, 4, [](BYTE* p) { TimeConfig(p).SetPortBAddress(0); }},
      {"portBMask", 4, 195, 4, [](BYTE* p) { TimeConfig(p).SetPortBMask(0); }},
      {"portBGateway", 4, 199, 4, [](BYTE* p) { TimeConfig(p).SetPortBGateway(0); }},
      {"sntpReserve", 4, 203, 4, [](BYTE* p) { TimeConfig(p).SetSntpReserve(0); }},

      {"names", 5, 0, 224, [](BYTE* p) { for (int s = 0; s < 7; ++s) NameConfig(p).SetName(s, CString()); }},
  };
}

// Compares the list of changed offsets with the exact range, so it catches both a stray write
// outside the field and a byte inside it that was left alone.
TEST(Writers, ChangeEveryByteOfTheirFieldAndNothingElse) {
  for (const Write& w : AllWrites()) {
    SCOPED_TRACE(w.what);
    // The seed follows the offset, and that matters for the channel types: their value 0x3F, 63,
    // lies within the range of the pattern. The bytes there come out as 7 at offset 0 and 81 at
    // offset 53, so both writes show as changes.
    ConfigBlock block = Patterned(static_cast<unsigned>(w.offset));
    const ConfigBlock before = block;
    w.write(block.data());
    // The pattern has no zero byte, and every write above stores a value that differs
    // from it in each byte of its field (zeros, or 200 and the MAC 01..06 on a pattern
    // that holds none of them at those places).
    std::vector<std::size_t> expected;
    for (std::size_t i = w.offset; i < w.offset + w.size; ++i) expected.push_back(i);
    EXPECT_EQ(Differences(block, before), expected);
  }
}

TEST(Writers, LeaveTheUnusedBytesOfEveryBlockAlone) {
  // Unused ranges per block (all else is covered by some writer above).
  const std::vector<std::pair<int, std::vector<std::pair<std::size_t, std::size_t>>>> unused = {
      {0, {{106, 1}, {214, 14}}},
      {1, {{20, 2}, {110, 16}, {126, 19}, {145, 12}, {157, 56}, {213, 15}}},
      {3, {{100, 8}, {108, 24}, {132, 8}, {206, 22}}},
      {4, {{6, 1}, {7, 80}, {87, 80}, {207, 21}}},
      {5, {{224, 4}}},
  };
  // R2 has no entry because the writers cover it fully. The ranges in R1 include the serial number
  // at 110 and the two time stamps at 145, which have readers but no writer in the table.
  for (const auto& [blockIndex, ranges] : unused) {
    SCOPED_TRACE(blockIndex);
    // All writers of a block run one after another on the same copy, so the check covers their
    // combined effect.
    ConfigBlock block = Patterned(7);
    const ConfigBlock before = block;
    for (const Write& w : AllWrites())
      if (w.block == blockIndex) w.write(block.data());
    for (const auto& [offset, size] : ranges)
      for (std::size_t i = offset; i < offset + size; ++i) EXPECT_EQ(block[i], before[i]) << i;
  }
}

TEST(Writers, ZeroAReservedFieldExactly) {
  namespace L = ConfigLayout;
  struct Case {
    const L::ConfigField& field;
    std::size_t offset, size;
  };
  const Case cases[] = {{L::Channel::reserved214, 214, 14}, {L::Module::reserved213, 213, 15},
                        {L::Address::reserved100, 100, 8},  {L::Address::reserved132, 132, 8},
                        {L::Time::reserved6, 6, 1},         {L::Time::reserved87, 87, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.name);
    ConfigBlock block = Patterned();
    const ConfigBlock before = block;
    // The same view class serves fields of other blocks too: clearing depends only on the offset
    // and size in the field description, so the caller must pair a field with the right block.
    ChannelConfig(block.data()).Zero(c.field);
    std::vector<std::size_t> expected;
    for (std::size_t i = c.offset; i < c.offset + c.size; ++i) expected.push_back(i);
    EXPECT_EQ(Differences(block, before), expected);
    for (std::size_t i : expected) EXPECT_EQ(block[i], 0);
  }
}

// A bad index must be dropped, not turned into an offset, since the result would often lie inside
// the block. Working mask 6 would start at 163 + 24 = 187, the first reserve mask, and alarm
// output 6 at 18, the first command row.
TEST(Writers, IgnoreAnIndexPastTheField) {
  ConfigBlock block = Patterned();
  const ConfigBlock before = block;
  ChannelConfig channel(block.data());
  channel.SetWorkingSlots(6, 0);
  channel.SetReserveSlots(-1, 0);
  channel.SetAddress(3, 0, 0);
  channel.SetAddress(0, 4, 0);
  channel.SetRouted(0, MATRIX_BLOCK_COUNT, 0, 0, false);
  channel.SetRouted(0, 0, 8, 0, false);
  channel.SetRouted(0, 0, 0, 8, false);
  channel.SetReserveMode(3, 0);
  channel.SetChannelType(2, 0);
  ModuleConfig module(block.data());
  module.SetOperator(3, 0, 0);
  module.SetOperator(0, 24, 0);
  IoConfig io(block.data());
  io.SetCommandIo(16, {});
  io.SetAlarmOutput(6, {});
  io.SetIec104Timeout(4, 0);
  io.SetReserveAddress(0, 4, 0);
  AddressConfig(block.data()).SetRecipient(4, 0, 0);
  EXPECT_FALSE(NameConfig(block.data()).SetName(7, CString()));
  EXPECT_EQ(block, before);
  // Readers given a bad index return a zero or empty value, so a caller cannot tell it from a
  // field that really is empty.
  EXPECT_EQ(channel.WorkingSlots(6), 0u);
  EXPECT_EQ(io.CommandIo(16), CommandIoEntry{});
}

// A view over const bytes offers the readers only.
template <typename View>
concept HasWriters = requires(View v) { v.SetLineFlags(BYTE{0}); };
// Checked while compiling: one setter stands for the writers, and asking for it on a const view
// must fail to match instead of breaking the build.
static_assert(HasWriters<ChannelConfig<BYTE>>);
static_assert(!HasWriters<ChannelConfig<const BYTE>>);

TEST(ReadOnlyViews, ReadConstBlocksAndComeFromWritableViews) {
  ConfigBlockSet blocks{};
  WriteDefaultConfiguration(DeviceConfiguration(blocks));
  // The view can also be built from separate block pointers, so the blocks need not lie in one
  // array. They stay owned by the caller and have to outlive the view.
  BYTE* pointers[CONFIG_BLOCK_COUNT];
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) pointers[i] = blocks[i].data();

  const DeviceConfiguration<const BYTE> readOnly(pointers);
  EXPECT_EQ(readOnly.Io().AsduAddress(), 1);
  // A writable view converts to a read-only one. The configuration object is a temporary, but the
  // channel view stays usable because it refers to the block's bytes and not to that object.
  const ChannelConfig<const BYTE> channel = DeviceConfiguration(pointers).Channel();
  EXPECT_EQ(channel.Modules(), 0x03);
  // Index 11 is one past the last block, R10, and gives a null pointer that the caller has to
  // check for.
  EXPECT_EQ(readOnly.Block(11), nullptr);
  EXPECT_EQ(readOnly.Block(10), blocks[10].data());
}

}  // namespace
