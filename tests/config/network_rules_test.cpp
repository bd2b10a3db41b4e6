// Rules of the device network and SNMP settings without windows. I/O block
// offsets: +133 RS485, +134 timers T0..T3 (ms), +150 MAC, +156 IP, +160 mask,
// +164 gateway, +168 trap, +172 version, +173 hash, +174 k, +176 w, +178
// allowed addresses, +194 community, +226 ASDU. Address block: +140 MD5 key,
// +173 DES key.
#include "block_bytes.h"
#include "network_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace ConfigRules;
using namespace BlockBytes;

// The network fields of a new document's I/O block.
ConfigBlock DefaultIo() {
  // Value initialisation zeroes the block, so the fields not set below (addresses, hash,
  // community) start as zero. The tests rely on this when they list the bytes that change.
  ConfigBlock io{};
  // The stored code is one more than the item number: 3 is item 2, shown as "9600".
  io[133] = 3;
  Put32(io, 134, 30000);
  Put32(io, 138, 15000);
  Put32(io, 142, 10000);
  Put32(io, 146, 20000);
  Put32(io, 160, 0xFFFFFF00);
  Put16(io, 174, 12);
  Put16(io, 176, 8);
  Put16(io, 226, 1);
  return io;
}

// ---- device network settings

TEST(DeviceNetworkRule, NewDocumentShowsItsDefaults) {
  ConfigBlock io = DefaultIo();
  // Six different bytes, 1 to 6 at +150 to +155, so that the expected text proves the reversed
  // order and not just the content.
  for (int i = 0; i < 6; ++i) io[150 + static_cast<std::size_t>(i)] = static_cast<BYTE>(i + 1);
  const DeviceNetworkValues v = LoadDeviceNetwork(IoConfig<const BYTE>(io.data()));
  EXPECT_EQ(v.timerSeconds, (std::array<UINT, 4>{30, 15, 10, 20}));
  EXPECT_EQ(v.k, 12);
  EXPECT_EQ(v.w, 8);
  EXPECT_EQ(v.asdu, 1);
  EXPECT_EQ(v.subnetMask, 0xFFFFFF00u);
  EXPECT_EQ(Rs485ItemText(v.rs485Item), CString("9600"));
  EXPECT_EQ(v.mac, CString("06 05 04 03 02 01"));  // the byte at +155 is shown first
}

// Codes 1 to 8 map to items 0 to 7 by subtracting one. Codes outside that range, here 0, 9 and
// 255, fall back to item 3, the same item that code 4 stands for.
TEST(DeviceNetworkRule, Rs485ItemsAndTheFallbackFor19200) {
  struct Case {
    int stored, item;
  } cases[] = {{1, 0}, {3, 2}, {8, 7}, {0, 3}, {9, 3}, {255, 3}};
  for (const Case& c : cases) EXPECT_EQ(Rs485Item(static_cast<BYTE>(c.stored)), c.item) << c.stored;
  EXPECT_EQ(Rs485ItemText(0), CString("2400"));
  EXPECT_EQ(Rs485ItemText(3), CString("19200"));
  EXPECT_EQ(Rs485ItemText(7), CString("115200"));
}

// The edit shows whole seconds, so a stored 1500 ms appears as 1. If the entered seconds equal the
// stored value divided by 1000, the stored milliseconds stay, otherwise seconds * 1000 is written.
// Without the comparison, opening and saving would cut 1500 to 1000.
TEST(DeviceNetworkRule, UnchangedTimersKeepTheirMilliseconds) {
  struct Case {
    UINT seconds;
    DWORD stored, expected;
  } cases[] = {
      {1, 1500, 1500},                    // shown as 1, not changed
      {2, 1500, 2000},                    // changed: whole seconds
      {0, 999, 999},
      {0, 1500, 0},
      {kTimerSecondsMax, 0, 4294967000u},  // the largest that fits
      {30, 30000, 30000},
  };
  for (const Case& c : cases) EXPECT_EQ(TimerToStore(c.seconds, c.stored), c.expected) << c.seconds << " " << c.stored;
  // 4294967 * 1000 = 4294967000 still fits in 32 bits; one second more gives 4294968000, beyond
  // the largest DWORD, 4294967295.
  EXPECT_EQ(kTimerSecondsMax, 4294967u);
}

TEST(DeviceNetworkRule, StoreWritesTheEditedFieldsOnly) {
  ConfigBlock io = DefaultIo();
  io[133] = 0;               // unknown speed: shown as 19200
  Put32(io, 138, 1500);      // T1 1.5 s
  for (int i = 0; i < 6; ++i) io[150 + static_cast<std::size_t>(i)] = 0xA0;
  // 40000 - 65536 = -25536: the same 16 bits read as signed. Storing that number again gives the
  // same two bytes.
  Put16(io, 174, 40000);     // k beyond signed 16 bits: shown as -25536, kept
  Put16(io, 226, 50000);     // the ASDU address is unsigned: shown as 50000, kept
  // Both comparisons below are made against this snapshot, so the second one lists the total
  // change and not the step since the first store.
  const ConfigBlock before = io;
  DeviceNetworkValues v = LoadDeviceNetwork(IoConfig<const BYTE>(io.data()));
  EXPECT_EQ(v.k, -25536);
  EXPECT_EQ(v.asdu, 50000);
  StoreDeviceNetwork(IoConfig<>(io.data()), v);
  // A plain load and store is not quite neutral: the unknown speed 0 was loaded as item 3, and
  // item 3 is written as code 4. The 1500 ms of T1 and the out-of-range k remain as they were.
  EXPECT_EQ(Diff(before, io), (Changes{{133, 4}}));

  // T0 becomes 31000 ms = 0x7918, low byte first: 0x18 at +134 and 0x79 at +135. Its upper two
  // bytes were zero before and stay so. T1 is given as 1, which matches the stored 1500 ms, so
  // +138 is missing from the expected changes.
  v.timerSeconds = {31, 1, 10, 20};
  v.ipAddress = MakeIpv4(192, 168, 11, 205);
  v.gateway = MakeIpv4(192, 168, 11, 1);
  v.w = 9;
  v.asdu = 32767;
  v.rs485Item = 7;
  v.mac = "FF FF FF FF FF FF";  // shown only
  StoreDeviceNetwork(IoConfig<>(io.data()), v);
  EXPECT_EQ(Diff(before, io), Bytes(133, {8, 0x18, 0x79}) + Bytes(156, {0xCD, 0x0B, 0xA8, 0xC0}) +
                                  Bytes(164, {0x01, 0x0B, 0xA8, 0xC0}) + Bytes(176, {9}) + Bytes(226, {0xFF, 0x7F}));
}

// ---- SNMP

TEST(SnmpRule, ControlsByVersionAndHash) {
  struct Case {
    int version, hash;
    bool hashGroup, md5, des;
    int hashAfter;
  } cases[] = {
      {SNMP_V1, SNMP_HASH_MD5_DES, false, false, false, SNMP_HASH_NONE},
      {SNMP_V2C, SNMP_HASH_MD5, false, false, false, SNMP_HASH_NONE},
      {SNMP_V3, SNMP_HASH_NONE, true, false, false, SNMP_HASH_NONE},
      {SNMP_V3, SNMP_HASH_MD5, true, true, false, SNMP_HASH_MD5},
      {SNMP_V3, SNMP_HASH_MD5_DES, true, true, true, SNMP_HASH_MD5_DES},
      {SNMP_V3, -1, true, true, true, -1},  // unknown hash: both keys
      {-1, SNMP_HASH_MD5, true, true, false, SNMP_HASH_MD5},  // unknown version: as v3
  };
  // The enabling and the hash that remains are two separate functions. For v1 and v2c the hash
  // group is off and the hash falls to none; for v3 and an unknown version the hash passes through
  // unchanged, even when it is -1.
  for (const Case& c : cases) {
    const SnmpEnabling e = SnmpEnablingOf(c.version, c.hash);
    EXPECT_EQ(e.hashGroup, c.hashGroup) << c.version << "/" << c.hash;
    EXPECT_EQ(e.md5Key, c.md5) << c.version << "/" << c.hash;
    EXPECT_EQ(e.desKey, c.des) << c.version << "/" << c.hash;
    EXPECT_EQ(SnmpHashAfter(c.version, c.hash), c.hashAfter) << c.version << "/" << c.hash;
  }
}

TEST(SnmpRule, CommunityTakesLatinLettersAndDigitsOnly) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"", true},           {"public", true},  {"Abc123XYZ", true}, {"pub lic", false},
               {"pub_lic", false},   {"паблик", false}, {"a-b", false},     {"ä", false}};
  // The empty text passes, so a community may be left blank. Letters outside A-Z and a-z fail even
  // though they are letters in their own alphabets.
  for (const Case& c : cases) EXPECT_EQ(IsCommunityText(CString(c.text)), c.ok) << c.text;
}

// An I/O block and an address block that belong together, since the SNMP settings are split
// between them. Load and Store work on these arrays directly, so a test copies them first and
// compares afterwards. Version and hash are raw bytes, which lets a test store values outside the
// known ones.
struct SnmpBlocks {
  ConfigBlock io{}, address{};
  SnmpBlocks(BYTE version, BYTE hash, const char* md5, const char* des) {
    io[172] = version;
    io[173] = hash;
    Put32(io, 168, 0x0A000001);
    PutText(io, 194, "public");
    PutText(address, 140, md5);
    PutText(address, 173, des);
  }
  SnmpValues Load() { return LoadSnmp(IoConfig<const BYTE>(io.data()), AddressConfig<const BYTE>(address.data())); }
  SnmpRefusal Store(const SnmpValues& v) { return StoreSnmp(IoConfig<>(io.data()), AddressConfig<>(address.data()), v); }
};

// Both keys are stored in each case; what differs is which of them Load returns. An unknown
// version or hash is reported as -1 and leads to showing more rather than less: hash 7 under v3
// shows both keys.
TEST(SnmpRule, OpeningShowsTheKeysTheHashUses) {
  struct Case {
    BYTE version, hash;
    int shownVersion, shownHash;
    const char *md5, *des;
  } cases[] = {
      {SNMP_V2C, SNMP_HASH_MD5_DES, SNMP_V2C, SNMP_HASH_MD5_DES, "", ""},  // keys of v1/v2c never shown
      {SNMP_V3, SNMP_HASH_NONE, SNMP_V3, SNMP_HASH_NONE, "", ""},
      {SNMP_V3, SNMP_HASH_MD5, SNMP_V3, SNMP_HASH_MD5, "md5key", ""},
      {SNMP_V3, SNMP_HASH_MD5_DES, SNMP_V3, SNMP_HASH_MD5_DES, "md5key", "deskey"},
      {SNMP_V3, 7, SNMP_V3, -1, "md5key", "deskey"},
      {9, SNMP_HASH_MD5, -1, SNMP_HASH_MD5, "md5key", ""},
  };
  for (const Case& c : cases) {
    SnmpBlocks b(c.version, c.hash, "md5key", "deskey");
    const SnmpValues v = b.Load();
    // The braces turn the BYTE into an int, as a stream would print an unsigned char as a
    // character.
    EXPECT_EQ(v.version, c.shownVersion) << int{c.version} << "/" << int{c.hash};
    EXPECT_EQ(v.hash, c.shownHash) << int{c.version} << "/" << int{c.hash};
    EXPECT_EQ(v.md5Key, CString(c.md5)) << int{c.version} << "/" << int{c.hash};
    EXPECT_EQ(v.desKey, CString(c.des)) << int{c.version} << "/" << int{c.hash};
    EXPECT_EQ(v.community, CString("public"));
    EXPECT_EQ(v.trapAddress, 0x0A000001u);
  }
}

TEST(SnmpRule, StoreWritesTheKeysTheHashUsesAndZeroesTheOthers) {
  // Builds the expected change of a run of bytes to zero. A count of 2 is enough for the keys "aa"
  // and "bb": the rest of each field was zero already, and Diff lists differing bytes only.
  const auto Zeroed = [](int offset, int count) {
    Changes c;
    for (int i = 0; i < count; ++i) c[offset + i] = 0;
    return c;
  };
  struct Case {
    const char* name;
    int version, hash;
    Changes io, address;
  } cases[] = {
      // A stored v3 block with both keys ("aa", "bb") as loaded, then:
      {"unchanged", SNMP_V3, SNMP_HASH_MD5_DES, {}, {}},
      {"MD5 only: the DES key is zeroed", SNMP_V3, SNMP_HASH_MD5, {{173, SNMP_HASH_MD5}}, Zeroed(173, 2)},
      {"no hash: both keys zeroed", SNMP_V3, SNMP_HASH_NONE, {{173, 0}}, Zeroed(140, 2) + Zeroed(173, 2)},
      {"v2c: hash 0, both keys zeroed", SNMP_V2C, SNMP_HASH_MD5_DES, {{172, SNMP_V2C}, {173, 0}},
       Zeroed(140, 2) + Zeroed(173, 2)},
  };
  for (const Case& c : cases) {
    SnmpBlocks b(SNMP_V3, SNMP_HASH_MD5_DES, "aa", "bb");
    const ConfigBlock io = b.io, address = b.address;
    SnmpValues v = b.Load();
    // The loaded key texts stay in v, so a zeroed key in the result comes from the version and
    // hash and not from an empty text.
    v.version = c.version;
    v.hash = c.hash;
    ASSERT_EQ(b.Store(v), SnmpRefusal::None) << c.name;
    EXPECT_EQ(Diff(io, b.io), c.io) << c.name;
    EXPECT_EQ(Diff(address, b.address), c.address) << c.name;
  }

  // A version and a hash this program does not know stay, with both keys.
  SnmpBlocks unknown(0x05, 0x06, "aa", "bb");
  const ConfigBlock io = unknown.io, address = unknown.address;
  // Version 5 and hash 6 have no item of their own, so the stored bytes have to survive the round
  // trip by themselves.
  ASSERT_EQ(unknown.Store(unknown.Load()), SnmpRefusal::None);
  EXPECT_EQ(unknown.io, io);
  EXPECT_EQ(unknown.address, address);
}

TEST(SnmpRule, NewValuesLandInTheirFieldsAndTheTrapAddressStays) {
  SnmpBlocks b(SNMP_V1, 0, "", "");
  const ConfigBlock io = b.io, address = b.address;
  SnmpValues v = b.Load();
  v.community = "Sixteen16Letters";
  v.allowed = {MakeIpv4(10, 0, 0, 2), 0, 0, MakeIpv4(192, 168, 11, 206)};
  v.version = SNMP_V3;
  v.hash = SNMP_HASH_MD5;
  // The 33 characters take +140 to +172; the DES key begins at +173, so there is no room for a
  // terminator.
  v.md5Key = CString(L'k', 33);  // fills the field, no terminator
  v.desKey = "not used";
  ASSERT_EQ(b.Store(v), SnmpRefusal::None);
  const Changes allowed = {{178, 2}, {181, 10}, {190, 0xCE}, {191, 0x0B}, {192, 0xA8}, {193, 0xC0}};
  Changes community;
  // Each letter differs from the byte it replaces, be it one of "public" or a zero, so all 16
  // positions appear in the difference.
  for (int i = 0; i < 16; ++i) community[194 + i] = static_cast<unsigned char>("Sixteen16Letters"[i]);
  EXPECT_EQ(Diff(io, b.io), Bytes(172, {SNMP_V3, SNMP_HASH_MD5}) + allowed + community);
  Changes key;
  for (int i = 0; i < 33; ++i) key[140 + i] = 'k';
  EXPECT_EQ(Diff(address, b.address), key);

  // A stored community may fill its 32 bytes; it is shown whole.
  SnmpBlocks full(SNMP_V2C, 0, "", "");
  // These characters run from +194 to +225, right up to the ASDU address at +226, so the length
  // comes from the field size and not from a terminator inside it.
  PutText(full.io, 194, "abcdefghijklmnopqrstuvwxyz012345");
  EXPECT_EQ(full.Load().community.GetLength(), 32);
}

// Store must check each field before it writes the first byte, because the values are spread over
// two blocks and a late refusal would leave them half changed. The length limits lie just below
// these cases: 16 for the community and 33 for a key.
TEST(SnmpRule, ARefusedFieldWritesNothing) {
  struct Case {
    const char* name;
    // Wide text carries characters that Windows-1251 lacks. In the MD5 case the Cyrillic letters
    // and the euro sign exist there, and the check mark causes the refusal.
    const wchar_t *community, *md5, *des;
    int hash;
    SnmpRefusal refusal;
  } cases[] = {
      {"community with a blank", L"pub lic", L"", L"", SNMP_HASH_NONE, SnmpRefusal::CommunityCharacters},
      {"community of 17", L"abcdefghijklmnopq", L"", L"", SNMP_HASH_NONE, SnmpRefusal::CommunityTooLong},
      {"MD5 key of 34", L"ok", L"0123456789012345678901234567890123", L"", SNMP_HASH_MD5, SnmpRefusal::Md5KeyTooLong},
      {"MD5 key outside Windows-1251", L"ok", L"ключ€✓", L"", SNMP_HASH_MD5, SnmpRefusal::Md5KeyCodePage},
      {"DES key outside Windows-1251", L"ok", L"md5", L"日本", SNMP_HASH_MD5_DES, SnmpRefusal::DesKeyCodePage},
      {"DES key of 34", L"ok", L"md5", L"0123456789012345678901234567890123", SNMP_HASH_MD5_DES,
       SnmpRefusal::DesKeyTooLong},
  };
  for (const Case& c : cases) {
    SnmpBlocks b(SNMP_V3, SNMP_HASH_MD5_DES, "old", "old");
    const ConfigBlock io = b.io, address = b.address;
    SnmpValues v = b.Load();
    v.allowed[0] = MakeIpv4(10, 1, 1, 1);  // read before the failing field
    v.community = c.community;
    v.md5Key = c.md5;
    v.desKey = c.des;
    v.hash = c.hash;
    EXPECT_EQ(b.Store(v), c.refusal) << c.name;
    EXPECT_EQ(b.io, io) << c.name;
    EXPECT_EQ(b.address, address) << c.name;
  }
  // A key the hash does not use is neither checked nor written.
  SnmpBlocks b(SNMP_V3, SNMP_HASH_MD5, "old", "");
  SnmpValues v = b.Load();
  // The same text is refused in the table above, where the hash is MD5 and DES.
  v.desKey = L"日本";
  EXPECT_EQ(b.Store(v), SnmpRefusal::None);
}

}  // namespace
