// Network settings, SNMP, the IEC 61850 module and the text descriptions.
#include "config_report_fixture.h"

#include <string>

namespace ConfigReportTest {
namespace {

// Fills the network, SNMP, IEC 61850 module and name fields, then compares each report section
// line by line with the expected text. The values are picked to expose conversions: rounding of
// timers, signed against unsigned words, byte order of addresses and out-of-range indexes. Values
// that belong to neighbouring fields mostly differ, so a mix-up between them changes the output.
// The SNMP tests also make sure that keys and the community appear only as set or not set.
std::string N(int n) { return std::to_string(n); }

using NetworkSettings = ConfigFixture;

// K and W are signed; the ASDU address is unsigned, as the settings dialog shows it.
TEST_F(NetworkSettings, TimersAddressesAndSignedParameters) {
  // Timeouts are stored in ms and printed in whole seconds, rounded down: 1999 gives 1 and 999
  // gives 0. The largest value, 4294967295 ms, gives 4294967 s and would turn negative if it were
  // read as signed.
  Io().SetIec104Timeout(0, 30000);
  Io().SetIec104Timeout(1, 1999);
  Io().SetIec104Timeout(2, 999);
  Io().SetIec104Timeout(3, 0xFFFFFFFF);
  BYTE* io = Block(BLOCK_IO);
  // The address is printed from the last stored byte to the first, so 0xAB leads the line.
  const BYTE mac[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0xAB};  // as stored, first byte first
  for (int i = 0; i < 6; ++i) io[ConfigLayout::Io::mac.offset + i] = mac[i];
  // The lowest byte comes first in the block: CD 0B A8 C0 reads backwards as 192.168.11.205.
  // Writing the bytes directly checks the stored order, which MakeIpv4 would hide.
  const BYTE ip[4] = {0xCD, 0x0B, 0xA8, 0xC0};
  for (int i = 0; i < 4; ++i) io[ConfigLayout::Io::ipAddress.offset + i] = ip[i];
  Io().SetSubnetMask(MakeIpv4(255, 255, 255, 0));
  Io().SetGateway(MakeIpv4(192, 168, 11, 1));
  // The same bits print differently depending on the field: 0xFFFF is -1 as K but 65535 as the
  // ASDU address, and 0x8000 is -32768 as W.
  Io().SetIec104K(0xFFFF);
  Io().SetIec104W(0x8000);
  Io().SetAsduAddress(0xFFFF);
  Io().SetRs485Speed(8);
  // The gateway line ends with a space, unlike the mask line above it, and the comparison needs
  // it.
  const Lines expected{kNetwork,
                       "\tВремя Таймера T0:\t30 с",
                       "\tВремя Таймера T1:\t1 с",
                       "\tВремя Таймера T2:\t0 с",
                       "\tВремя Таймера T3:\t4294967 с",
                       "\tMAC Адрес Устройства:\tAB 05 04 03 02 01",
                       "\tIp Адрес Устройства:\t192.168.11.205",
                       "\tМаска подсети:\t255.255.255.0",
                       "\tОсновной шлюз:\t192.168.11.1 ",
                       "\tКоэффициент К:\t-1",
                       "\tКоэффициент W:\t-32768",
                       kBlank,
                       "\tСкорость порта RS-485:\t115200 бит/с",
                       kBlank,
                       "\tАдрес ASDU:\t65535",
                       kBlank};
  EXPECT_EQ(Section(Report(), kNetwork, kSnmp), expected);
}

// Index 8 is the highest one tested that has a speed of its own. Indexes 9 and 255 print the index
// itself in place of a speed. The search text includes the unit, so a speed of 9 cannot be
// mistaken for 9600.
TEST_F(NetworkSettings, Rs485SpeedIndexes) {
  struct Case {
    BYTE index;
    const char* speed;
  };
  for (const Case c : {Case{0, "9600"}, Case{1, "2400"}, Case{3, "9600"}, Case{6, "56000"}, Case{8, "115200"},
                       Case{9, "9"}, Case{255, "255"}}) {
    Io().SetRs485Speed(c.index);
    EXPECT_TRUE(Contains(Report(), std::string("\tСкорость порта RS-485:\t") + c.speed + " бит/с")) << int{c.index};
  }
}

// ---- SNMP ------------------------------------------------------------------------

struct SnmpCase {
  // Version 0 prints as 1, 1 as 2c and 2 as 3, and any other tested value falls back to 1. The
  // hash counts only for version 3: 0 is none, 1 is MD5 and 2 is MD5+DES with both key lines.
  // Values 3 and 200 print the MD5+DES name too, but without key lines.
  BYTE version, hash;
  Lines head;  // the lines between the heading and the community line
};

// Versions other than 3 show no hash, key or blank line, whatever the hash byte.
const SnmpCase kSnmpCases[] = {
    {0, 0, {"\tВерсия SNMP:\t1"}},
    {0, 2, {"\tВерсия SNMP:\t1"}},
    {1, 1, {"\tВерсия SNMP:\t2c"}},
    {1, 3, {"\tВерсия SNMP:\t2c"}},
    {7, 1, {"\tВерсия SNMP:\t1"}},
    {255, 2, {"\tВерсия SNMP:\t1"}},
    {2, 0, {"\tВерсия SNMP:\t3", "\tАлгоритм хеширования:\tНет", " "}},
    {2, 1, {"\tВерсия SNMP:\t3", "\tАлгоритм хеширования:\tMD5", "\tКлюч MD5:\tЗадан", " "}},
    {2, 2,
     {"\tВерсия SNMP:\t3", "\tАлгоритм хеширования:\tMD5+DES", "\tКлюч MD5:\tЗадан", "\tКлюч DES:\tНе задан", " "}},
    {2, 3, {"\tВерсия SNMP:\t3", "\tАлгоритм хеширования:\tMD5+DES", " "}},
    {2, 200, {"\tВерсия SNMP:\t3", "\tАлгоритм хеширования:\tMD5+DES", " "}},
};

using SnmpSettings = ConfigFixture;

TEST_F(SnmpSettings, VersionByHash) {
  // Only the MD5 key is set, so the two key lines of hash 2 must differ. The key stays set for
  // every case, which shows that versions 1 and 2c leave it out even when there is one.
  ASSERT_TRUE(Address().SetSnmpMd5Key("secret-md5"));
  for (const SnmpCase& c : kSnmpCases) {
    Io().SetSnmpVersion(c.version);
    Io().SetSnmpHash(c.hash);
    Lines expected{kSnmp};
    // The part that depends on the case goes between the heading and the community line, and the
    // rest of the section is the same for every version.
    expected.insert(expected.end(), c.head.begin(), c.head.end());
    expected.push_back("\tСообщество SNMP:\tНе задан");
    for (int k = 1; k <= 4; ++k) expected.push_back("\tРазрешённый Ip Адрес" + N(k) + ":\t0.0.0.0");
    expected.push_back(kBlank);
    EXPECT_EQ(Section(Report(), kSnmp, kMc61850), expected) << int{c.version} << "/" << int{c.hash};
  }
}

TEST_F(SnmpSettings, SecretsAreShownOnlyAsSetOrNotSet) {
  Io().SetSnmpVersion(SNMP_V3);
  Io().SetSnmpHash(SNMP_HASH_MD5_DES);
  ASSERT_TRUE(Io().SetSnmpCommunity("public-community"));
  // The first 32 bytes of the key stay zero, yet it must read as set. Checking for an empty string
  // would miss this, because the text ends at byte 0.
  Block(BLOCK_ADDRESS)[ConfigLayout::Address::snmpDesKey.offset + 32] = 0x01;  // only the terminator position
  for (int k = 0; k < 4; ++k) Io().SetSnmpAllowedAddress(k, MakeIpv4(10, 0, 0, static_cast<BYTE>(k + 1)));
  const Lines expected{kSnmp,
                       "\tВерсия SNMP:\t3",
                       "\tАлгоритм хеширования:\tMD5+DES",
                       "\tКлюч MD5:\tНе задан",
                       "\tКлюч DES:\tЗадан",
                       kBlank,
                       "\tСообщество SNMP:\tЗадан",
                       "\tРазрешённый Ip Адрес1:\t10.0.0.1",
                       "\tРазрешённый Ip Адрес2:\t10.0.0.2",
                       "\tРазрешённый Ip Адрес3:\t10.0.0.3",
                       "\tРазрешённый Ip Адрес4:\t10.0.0.4",
                       kBlank};
  const Lines lines = Report();
  EXPECT_EQ(Section(lines, kSnmp, kMc61850), expected);
  // The whole report is searched, not just the SNMP section, so the community text may not turn up
  // anywhere else.
  for (const std::string& l : lines) EXPECT_EQ(l.find("public-community"), std::string::npos) << l;
}

// ---- IEC 61850 module and text descriptions ----------------------------------------

using ModuleAndNames = ConfigFixture;

TEST_F(ModuleAndNames, Mc61850PortsAreFollowedDirectlyByTheInputNames) {
  // This address prints in the order it is given, while the device's own MAC address in the
  // network section is printed backwards.
  Time().SetPortAMac({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  Time().SetPortAAddress(MakeIpv4(172, 16, 0, 10));
  Time().SetPortAMask(MakeIpv4(255, 255, 0, 0));
  Time().SetPortAGateway(MakeIpv4(172, 16, 0, 1));
  Time().SetPortBMac({0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA});
  Time().SetPortBAddress(MakeIpv4(172, 17, 0, 10));
  Time().SetPortBMask(MakeIpv4(255, 255, 255, 0));
  Time().SetPortBGateway(MakeIpv4(172, 17, 0, 1));
  // There is a blank line between the two ports but none after port B, so the section ends
  // directly at the heading of the input names.
  const Lines expected{kMc61850,
                       "\tMAC Адрес интерфейса eth0:\t00 1A 2B 3C 4D 5E",
                       "\tIp Адрес Порта А:\t172.16.0.10",
                       "\tМаска подсети Порта А:\t255.255.0.0",
                       "\tШлюз Порта А:\t172.16.0.1",
                       kBlank,
                       "\tMAC Адрес интерфейса eth1:\tFF EE DD CC BB AA",
                       "\tIp Адрес Порта Б:\t172.17.0.10",
                       "\tМаска подсети Порта Б:\t255.255.255.0",
                       "\tШлюз Порта Б:\t172.17.0.1"};
  EXPECT_EQ(Section(Report(), kMc61850, kInputNames), expected);
}

TEST_F(ModuleAndNames, TextDescriptionsTakeEachNameFromItsSlot) {
  // The text fills its 32-byte slot completely. Reading must stop at the slot's width, since no
  // zero byte ends the name there.
  const std::string full = "0123456789ABCDEFGHIJKLMNOPQRSTUV";  // 32 characters, no terminator
  ASSERT_TRUE(Config().SetName(NAME_COMMAND_INPUT + 0, CString(full)));
  // Slot 15 is the last command input and slot 16 the first output, so filling the last input
  // shows a boundary that is off by one. The slots left empty must print an empty name after the
  // tab.
  ASSERT_TRUE(Config().SetName(NAME_COMMAND_INPUT + 15, "AB"));
  ASSERT_TRUE(Config().SetName(NAME_COMMAND_OUTPUT + 6, "Отключение В-110"));  // name 22: block R8
  ASSERT_TRUE(Config().SetName(NAME_ALARM_OUTPUT + 5, "SIGN6 name"));
  ASSERT_TRUE(Config().SetName(NAME_ALARM_INPUT + 0, "Сброс"));
  ASSERT_TRUE(Config().SetName(NAME_ALARM_INPUT + 1, "Вход 2"));
  const Lines lines = Report();

  Lines inputs{kInputNames};
  for (int n = 1; n <= 16; ++n)
    inputs.push_back("\tВход " + N(n) + ":\t" + (n == 1 ? full : n == 16 ? "AB" : ""));
  inputs.push_back(kBlank);
  EXPECT_EQ(Section(lines, kInputNames, kOutputNames), inputs);

  Lines outputs{kOutputNames};
  // Offset 6 counts from 0, so the name belongs to output 7.
  for (int n = 1; n <= 16; ++n) outputs.push_back("\tВыход " + N(n) + ":\t" + (n == 7 ? "Отключение В-110" : ""));
  outputs.push_back(kBlank);
  EXPECT_EQ(Section(lines, kOutputNames, kAlarmInputNames), outputs);

  const Lines alarmInputs{kAlarmInputNames, "\tСигнализация 1:\tСброс", "\tСигнализация 2:\tВход 2", kBlank};
  EXPECT_EQ(Section(lines, kAlarmInputNames, kAlarmOutputNames), alarmInputs);

  Lines alarmOutputs{kAlarmOutputNames};
  for (int n = 1; n <= 6; ++n) alarmOutputs.push_back("\tСигнализация " + N(n) + ":\t" + (n == 6 ? "SIGN6 name" : ""));
  alarmOutputs.push_back(kBlank);
  EXPECT_EQ(Section(lines, kAlarmOutputNames, "(end)"), alarmOutputs);
  EXPECT_EQ(lines.back(), kBlank);
}

}  // namespace
}  // namespace ConfigReportTest
