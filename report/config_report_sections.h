// Inside the configuration report: the writer the sections share and the
// section groups, each in its own source file, called in report order by
// AppendConfigurationReport.
#pragma once
#include "config_blocks.h"
#include "config_derived.h"
#include "cstring.h"
#include "report_frame.h"
#include "wintypes.h"

namespace Lib_Report::ConfigReport {

// What every section reads and where it writes.
struct Writer {
  DeviceConfiguration<const BYTE> config;
  ConfigDerived derived;
  CStringArray& lines;

  ChannelConfig<const BYTE> Channel() const { return config.Channel(); }
  ModuleConfig<const BYTE> Module() const { return config.Module(); }
  IoConfig<const BYTE> Io() const { return config.Io(); }
  AddressConfig<const BYTE> Address() const { return config.Address(); }
  TimeConfig<const BYTE> Time() const { return config.Time(); }

  void Line(const CString& line) { lines.Add(line); }
  // String `id` as it stands (headings, fixed lines).
  void Heading(UINT id) { lines.Add(Str(id)); }
  // A blank line: string 143, one space.
  void Blank() { lines.Add(Str(Ids::kBlank)); }
  // String `id` with its positional inserts filled.
  template <class A0, class... A>
  void Line(UINT id, const A0& first, const A&... rest) {
    lines.Add(Msg(id, first, rest...));
  }
  template <class... A>
  static CString Msg(UINT id, const A&... inserts) {
    CString s;
    s.FormatMessage(Str(id), inserts...);
    return s;
  }
  // A line whose last four inserts are the octets of an IPv4 address, after `first...`.
  template <class... A>
  void LineIpv4(UINT id, DWORD address, const A&... first) {
    Line(id, first..., int{Ipv4Octet(address, 0)}, int{Ipv4Octet(address, 1)}, int{Ipv4Octet(address, 2)},
         int{Ipv4Octet(address, 3)});
  }
};

// "Включен" / "Выключен".
CString OnOffText(bool on);

// Sections 3 and 4: identification, communication channel (with the Ethernet settings).
void WriteIdentification(Writer& w);
void WriteCommunicationChannel(Writer& w);
// Sections 5 to 12: addressing, directions on the line interfaces, channel type,
// receive/transmit modes, 1+1 mode, path protection, loop test, time synchronisation.
void WriteAddressing(Writer& w);
void WriteLineAssignment(Writer& w);
void WriteChannelType(Writer& w);
void WriteCommandModes(Writer& w);
void WriteReserveMode(Writer& w);
void WritePathProtection(Writer& w);
void WriteLoopTest(Writer& w);
void WriteTimeSync(Writer& w);
// Sections 13 to 15: cross-connection matrices, logical combination, time slots.
void WriteMatrices(Writer& w);
void WriteLogicalCombination(Writer& w);
void WriteTimeSlots(Writer& w);
// Sections 16 to 19: inputs, outputs, channel commands of the rows, alarm signalling.
void WriteInputs(Writer& w);
void WriteOutputs(Writer& w);
void WriteRowCommands(Writer& w);
void WriteAlarmSignalling(Writer& w);
// Sections 20 to 26: network, SNMP, IEC 61850 module, the four text descriptions.
void WriteNetwork(Writer& w);
void WriteSnmp(Writer& w);
void WriteMc61850(Writer& w);
void WriteTextDescriptions(Writer& w);

}  // namespace Lib_Report::ConfigReport
