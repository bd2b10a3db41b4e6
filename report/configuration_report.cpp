// The configuration report: entry, the opening lines, identification and the
// communication channel. The later sections live in config_report_*.cpp.
#include "configuration_report.h"

#include "config_report_sections.h"

namespace Lib_Report {
namespace ConfigReport {

namespace {

// String ids of this file.
enum : UINT {
  kIdentification = 448,
  kSubstation = 450,
  kProjectNumber = 451,
  kCabinetNumber = 452,
  kChannelName = 453,
  kSerialNumber = 454,
  kChannelHeading = 396,
  kEndType = 395,
  kEndEthernet = 229,
  kEndElectricalOptical = 214,
  kEndOptical = 398,
  kEndElectrical = 397,
  kLineInterfaceState = 842,
  kOn = 651,
  kOff = 652,
  kNetworkSubsection = 492,
  kLiMac = 502,
  kLiAddress = 503,
  kLiGateway = 504,
  kLiMask = 505,
  kRecipientsOf = 1306,
  kRecipientGroup1 = 1303,  // 1304, 1305 follow
  kReserveRecipientsOf = 1311,
  kReserveRecipientGroup1 = 1308,  // 1309, 1310 follow
  kTerminalMode = 399,
  kMaster = 400,
  kSlave = 401,
  kCoding = 427,
  kNrz = 428,
  kCmi = 429,
  kHdb3 = 430,
  kTsliModule = 230,
  kMc61850Module = 306,
  kUsed = 330,
  kNotUsed = 389,
};

CString EndTypeText(BYTE lineMode) {
  if (lineMode & LINE_MODE_ETHERNET) return Str(kEndEthernet);
  if (lineMode & LINE_MODE_ELOPT) return Str(kEndElectricalOptical);
  if (lineMode & LINE_MODE_OPTICAL) return Str(kEndOptical);
  return Str(kEndElectrical);
}

CString Li1CodingText(BYTE lineMode) {
  if (lineMode & LINE_MODE_ELOPT) return Str(kHdb3);  // line interface 1 of electrical-optical is G.703
  if (lineMode & LINE_MODE_OPTICAL) return Str((lineMode & LINE_MODE_LI1_CMI) ? kCmi : kNrz);
  if (lineMode & LINE_MODE_ETHERNET) return CString();
  return Str(kHdb3);
}

CString Li2CodingText(BYTE lineMode) {
  if (lineMode & (LINE_MODE_ELOPT | LINE_MODE_OPTICAL)) return Str((lineMode & LINE_MODE_LI2_CMI) ? kCmi : kNrz);
  if (lineMode & LINE_MODE_ETHERNET) return CString();
  return Str(kHdb3);
}

// The four Ethernet lines of line interface n, then a blank line.
void WriteLineInterfaceNetwork(Writer& w, int n) {
  const AddressConfig<const BYTE> a = w.Address();
  const bool first = n == LINE_INTERFACE_1;
  w.Line(kLiMac, n, FormatMac(first ? a.Li1Mac() : a.Li2Mac()));
  w.LineIpv4(kLiAddress, first ? a.Li1Address() : a.Li2Address(), n);
  w.LineIpv4(kLiMask, first ? a.Li1Mask() : a.Li2Mask(), n);
  w.LineIpv4(kLiGateway, first ? a.Li1Gateway() : a.Li2Gateway(), n);
  w.Blank();
}

// Recipient addresses of one direction's three groups (bits 3d .. 3d+2 of `groups`)
// under the heading `headingId`; returns true when any was written.
bool WriteRecipients(Writer& w, int direction, BYTE groups, int row, UINT headingId, UINT firstGroupId) {
  const int directionNumber = direction + 1;
  bool any = false;
  for (int group = 0; group < GROUP_COUNT; ++group) {
    if ((groups & GroupBit(direction, group)) == 0) continue;
    if (!any) w.Line(headingId, directionNumber);
    any = true;
    w.LineIpv4(firstGroupId + static_cast<UINT>(group), w.Address().Recipient(row, group), directionNumber);
  }
  return any;
}

void WriteEthernetSettings(Writer& w) {
  const ConfigDerived& d = w.derived;
  w.Heading(kNetworkSubsection);
  if (d.li1On) WriteLineInterfaceNetwork(w, LINE_INTERFACE_1);
  if (d.li2On) WriteLineInterfaceNetwork(w, LINE_INTERFACE_2);

  // A direction's heading stands exactly when one of its groups runs on a line
  // interface (that is what "present" means), so the heading and the group lines
  // come and go together.
  const BYTE working = d.li1Groups | d.li2Groups;
  if (WriteRecipients(w, DIRECTION_TPE1, working, RECIPIENTS_TPE1, kRecipientsOf, kRecipientGroup1)) w.Blank();
  if (WriteRecipients(w, DIRECTION_TPE2, working, RECIPIENTS_TPE2, kRecipientsOf, kRecipientGroup1)) w.Blank();
  const BYTE reserve = d.li1ReserveGroups | d.li2ReserveGroups;
  if (WriteRecipients(w, DIRECTION_TPE1, reserve, RECIPIENTS_TPE1_RESERVE, kReserveRecipientsOf,
                      kReserveRecipientGroup1))
    w.Blank();
  // TPE2* closes with no blank line of its own: the section's blank line follows.
  WriteRecipients(w, DIRECTION_TPE2, reserve, RECIPIENTS_TPE2_RESERVE, kReserveRecipientsOf,
                  kReserveRecipientGroup1);
}

}  // namespace

CString OnOffText(bool on) { return Str(on ? kOn : kOff); }

void WriteIdentification(Writer& w) {
  const ModuleConfig<const BYTE> m = w.Module();
  w.Heading(kIdentification);
  w.Line(kSubstation, m.Substation());
  w.Line(kProjectNumber, m.ProjectNumber());
  w.Line(kCabinetNumber, m.CabinetNumber());
  w.Line(kChannelName, m.ChannelName());
  w.Line(kSerialNumber, m.SerialNumber());
  w.Blank();
}

void WriteCommunicationChannel(Writer& w) {
  const ConfigDerived& d = w.derived;
  const ChannelConfig<const BYTE> c = w.Channel();
  const BYTE lineMode = c.LineMode();
  const bool anyOn = d.li1On || d.li2On;

  w.Heading(kChannelHeading);
  if (anyOn) {
    w.Line(kEndType, EndTypeText(lineMode));
    w.Blank();
  }
  w.Line(kLineInterfaceState, LINE_INTERFACE_1, OnOffText(d.li1On));
  w.Line(kLineInterfaceState, LINE_INTERFACE_2, OnOffText(d.li2On));
  w.Blank();
  if (anyOn && (lineMode & LINE_MODE_ETHERNET)) WriteEthernetSettings(w);
  w.Blank();

  if (d.li1On) {
    w.Line(kTerminalMode, LINE_INTERFACE_1, Str((lineMode & LINE_MODE_LI1_MASTER) ? kMaster : kSlave));
    w.Line(kCoding, LINE_INTERFACE_1, Li1CodingText(lineMode));
    w.Blank();
  }
  if (d.li2On) {
    w.Line(kTerminalMode, LINE_INTERFACE_2, Str((lineMode & LINE_MODE_LI2_MASTER) ? kMaster : kSlave));
    w.Line(kCoding, LINE_INTERFACE_2, Li2CodingText(lineMode));
    w.Blank();
  }

  const BYTE modules = c.Modules();
  w.Line(kTsliModule, Str((modules & MODULE_TSLI) ? kUsed : kNotUsed));
  w.Line(kMc61850Module, Str((modules & MODULE_MC61850) ? kUsed : kNotUsed));
  w.Blank();
}

}  // namespace ConfigReport

void AppendConfigurationReport(const ConfigBlockPointers& blocks, const ReportContext& context, CStringArray& lines) {
  using namespace ConfigReport;
  for (const BYTE* block : blocks)
    if (block == nullptr) return;  // a document always has all eleven; nothing to read otherwise
  const DeviceConfiguration<const BYTE> config(blocks);
  Writer w{config, DeriveConfig(config.Channel(), config.Io()), lines};

  if (context.configReadTimeValid) w.Line(ReadTimeLine(Ids::kConfigReadTime, context.configReadTime));
  // Without an active document there is no origin to tell: no line, no message.
  if (context.hasDocument)
    AppendReadSourceLine(Ids::kConfigReadSource, context.Origin(ORIGIN_INDEX_CONFIGURATION), lines);

  WriteIdentification(w);
  WriteCommunicationChannel(w);
  WriteAddressing(w);
  WriteLineAssignment(w);
  WriteChannelType(w);
  WriteCommandModes(w);
  WriteReserveMode(w);
  WritePathProtection(w);
  WriteLoopTest(w);
  WriteTimeSync(w);
  WriteMatrices(w);
  WriteLogicalCombination(w);
  if ((config.Channel().LineMode() & LINE_MODE_ETHERNET) == 0) WriteTimeSlots(w);
  WriteInputs(w);
  WriteOutputs(w);
  WriteRowCommands(w);
  WriteAlarmSignalling(w);
  WriteNetwork(w);
  WriteSnmp(w);
  WriteMc61850(w);
  WriteTextDescriptions(w);
}

}  // namespace Lib_Report
