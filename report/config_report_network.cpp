// Configuration report: the device's network, IEC 60870-5-104 and RS-485
// settings, SNMP, the IEC 61850 module's ports and the text descriptions.
#include "config_report_sections.h"

namespace Lib_Report::ConfigReport {

namespace {

enum : UINT {
  kNetwork = 986,
  kTimer = 987,
  kMac = 991,
  kAddress = 992,
  kMask = 993,
  kGateway = 994,
  kIec104K = 988,
  kIec104W = 989,
  kRs485 = 996,
  kAsdu = 1117,
  kSnmp = 997,
  kSnmpVersion = 745,
  kVersion2c = 746,
  kHash = 749,
  kHashNone = 750,
  kHashMd5 = 751,
  kHashMd5Des = 752,
  kMd5Key = 506,
  kDesKey = 507,
  kCommunity = 999,
  kAllowedAddress = 998,
  kSet = 748,
  kNotSet = 747,
  kMc61850 = 1313,
  kPortMac = 1312,
  kPortAAddress = 1321,
  kPortAMask = 1322,
  kPortAGateway = 1323,
  kPortBAddress = 1324,
  kPortBMask = 1325,
  kPortBGateway = 1326,
};

// RS-485 speed in bit/s: index 0 is the default 9600, 1 .. 8 the table, any
// larger index prints as itself.
unsigned Rs485Speed(BYTE index) {
  if (index == 0) return 9600;
  const DWORD speed = Rs485BitsPerSecond(index);
  return speed != 0 ? static_cast<unsigned>(speed) : unsigned{index};
}

// "Задан" when any byte of the field is non-zero. Keys and the community are
// secrets: the report tells only whether they are set, never their text.
CString SetOrNotSet(const BYTE* block, const ConfigLayout::ConfigField& field) {
  for (std::size_t i = 0; i < field.Size(); ++i)
    if (block[field.offset + i] != 0) return Str(kSet);
  return Str(kNotSet);
}

// The IEC 104 parameters K and W print as signed 16-bit numbers; the common
// address of the ASDU is 0..65535.
int Signed16(WORD v) { return static_cast<short>(v); }

}  // namespace

void WriteNetwork(Writer& w) {
  const IoConfig<const BYTE> io = w.Io();
  w.Heading(kNetwork);
  for (int k = 0; k < 4; ++k) w.Line(kTimer, k, static_cast<unsigned>(io.Iec104Timeout(k) / 1000));
  w.Line(kMac, FormatMac(io.Mac()));
  w.LineIpv4(kAddress, io.IpAddress());
  w.LineIpv4(kMask, io.SubnetMask());
  w.LineIpv4(kGateway, io.Gateway());
  w.Line(kIec104K, Signed16(io.Iec104K()));
  w.Line(kIec104W, Signed16(io.Iec104W()));
  w.Blank();
  w.Line(kRs485, Rs485Speed(io.Rs485Speed()));
  w.Blank();
  w.Line(kAsdu, static_cast<int>(io.AsduAddress()));
  w.Blank();
}

void WriteSnmp(Writer& w) {
  const IoConfig<const BYTE> io = w.Io();
  const BYTE version = io.SnmpVersion();
  w.Heading(kSnmp);
  w.Line(kSnmpVersion, version == SNMP_V3 ? CString("3") : version == SNMP_V2C ? Str(kVersion2c) : CString("1"));
  if (version == SNMP_V3) {
    const BYTE hash = io.SnmpHash();
    w.Line(kHash, Str(hash == SNMP_HASH_NONE ? kHashNone : hash == SNMP_HASH_MD5 ? kHashMd5 : kHashMd5Des));
    const BYTE* address = w.Address().Data();
    if (hash == SNMP_HASH_MD5 || hash == SNMP_HASH_MD5_DES)
      w.Line(kMd5Key, SetOrNotSet(address, ConfigLayout::Address::snmpMd5Key));
    if (hash == SNMP_HASH_MD5_DES) w.Line(kDesKey, SetOrNotSet(address, ConfigLayout::Address::snmpDesKey));
    w.Blank();
  }
  w.Line(kCommunity, SetOrNotSet(io.Data(), ConfigLayout::Io::snmpCommunity));
  for (int k = 1; k <= 4; ++k) w.LineIpv4(kAllowedAddress, io.SnmpAllowedAddress(k - 1), k);
  w.Blank();
}

void WriteMc61850(Writer& w) {
  const TimeConfig<const BYTE> t = w.Time();
  w.Heading(kMc61850);
  w.Line(kPortMac, 0, FormatMac(t.PortAMac()));
  w.LineIpv4(kPortAAddress, t.PortAAddress());
  w.LineIpv4(kPortAMask, t.PortAMask());
  w.LineIpv4(kPortAGateway, t.PortAGateway());
  w.Blank();
  w.Line(kPortMac, 1, FormatMac(t.PortBMac()));
  w.LineIpv4(kPortBAddress, t.PortBAddress());
  w.LineIpv4(kPortBMask, t.PortBMask());
  w.LineIpv4(kPortBGateway, t.PortBGateway());
  // No blank line: the text descriptions follow at once.
}

void WriteTextDescriptions(Writer& w) {
  struct Section {
    UINT heading;
    UINT line;
    int count;
    int firstName;
  };
  static constexpr Section kSections[] = {
      {585, 739, COMMAND_IO_COUNT, NAME_COMMAND_INPUT},
      {592, 740, COMMAND_IO_COUNT, NAME_COMMAND_OUTPUT},
      {736, 1347, 2, NAME_ALARM_INPUT},
      {737, 744, ALARM_OUTPUT_COUNT, NAME_ALARM_OUTPUT},
  };
  for (const Section& s : kSections) {
    w.Heading(s.heading);
    for (int n = 1; n <= s.count; ++n) w.Line(s.line, n, w.config.Name(s.firstName + n - 1));
    w.Blank();
  }
}

}  // namespace Lib_Report::ConfigReport
