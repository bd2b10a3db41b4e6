#include "status_report.h"

#include "report_frame.h"
#include "status_pages.h"

#include <functional>

namespace Lib_Report {

namespace {

namespace P0 = StatusPage0;

struct StatusWriter {
  const StatusPage0View page;
  CStringArray& lines;

  void Add(const CString& line) { lines.Add(line); }
  void Blank() { lines.Add(Str(Ids::kLineEnd)); }

  static CString YesNo(bool on) { return Str(on ? 1119 : 1146); }

  void Line(UINT templateId, const CString& insert) {
    CString s;
    s.FormatMessage(Str(templateId), insert);
    Add(s);
  }
  void Line(UINT templateId, int number, const CString& insert) {
    CString s;
    s.FormatMessage(Str(templateId), number, insert);
    Add(s);
  }
  void Flag(UINT templateId, std::size_t offset, int bit) { Line(templateId, YesNo(page.Bit(offset, bit))); }

  // A date of three bytes (day, month, year - 2000): "dd.mm.yyyy г." when the
  // three bytes add up to at least 2, else "не установлено".
  CString DateOrUnset(std::size_t offset) const {
    const int day = page.Byte(offset), month = page.Byte(offset + 1), year = page.Byte(offset + 2);
    if (day + month + year < 2) return Str(1120);
    CString date;
    date.Format(L"%00.2d.%00.2d.%0000.4d", day, month, year + 2000);
    CString text;
    text.FormatMessage(Str(1123), date);
    return text;
  }

  void Identification(const ReportContext& ctx, const BYTE* page1) {
    CString version = FieldText(page.Data() + P0::versionText, P0::versionTextWidth);
    if (ctx.language == 1) {
      const CString russian = L"ДАЛВ ЗЕБ";
      const int at = version.Find(russian);
      if (at >= 0) {
        version.Delete(at, russian.GetLength());
        version.Insert(at, L"DALV ZEB");
      }
    }
    Line(645, version);
    AppendReadSourceLine(Ids::kStatusReadSource, ctx.Origin(ORIGIN_INDEX_STATUS), lines);
    Line(454, FieldText(page.Data() + P0::serialNumber, P0::serialNumberWidth));
    Line(1359, FieldText(page1 + StatusPage1::moduleVersion, StatusPage1::moduleVersionWidth));
    Flag(1118, P0::faultFlags, 0);
    {
      CString s;
      s.FormatMessage(Str(514), static_cast<unsigned>(page.Word(P0::configSaveCount)));
      Add(s);
    }
    // second, minute, hour, day, month, year
    const BYTE* t = page.Data() + P0::statusReadTime;
    if (t[3] != 0 || t[4] != 0 || t[5] != 0) {
      CString when;
      when.Format(L"%00.2d.%00.2d.%0000.2d %00.2d:%00.2d:%00.2d", int{t[3]}, int{t[4]}, int{t[5]}, int{t[2]},
                  int{t[1]}, int{t[0]});
      Line(693, when);
    }
    if (page.Byte(P0::statusReader) != 0) Line(1126, FieldText(page.Data() + P0::statusReader, P0::loginWidth));
    {
      const int week = page.Byte(P0::productionWeek), year = page.Byte(P0::productionYear);
      CString produced;
      if (week + year >= 2) {
        CString yearText;
        yearText.Format(L"20%00.2d", year);
        produced.FormatMessage(Str(1121), week, yearText);
      } else {
        produced = Str(1120);
      }
      Line(1122, produced);
    }
    Line(1128, DateOrUnset(P0::firmwareUpdateDate));
    Line(1124, DateOrUnset(P0::commissioningDate));
    if (page.Byte(P0::commissionedBy) != 0) Line(1125, FieldText(page.Data() + P0::commissionedBy, P0::loginWidth));
    Line(1198, Str(page.Byte(P0::ethernetAccess) == 0 ? 1199 : 1200));
    Blank();
  }

  void CurrentState(const BYTE* page1) {
    Add(Str(985));
    Flag(720, P0::powerFlags, 0);
    Line(1157, 1, Str(page.Bit(P0::lineInterfaceFlags, 4) ? 1167 : 1166));
    Line(1157, 2, Str(page.Bit(P0::lineInterfaceFlags, 5) ? 1167 : 1166));
    Flag(1130, P0::faultFlags, 2);
    Flag(1129, P0::faultFlags, 1);
    Line(1127, FormatOneDecimal(page.Float(P0::temperature)));
    Flag(1131, P0::faultFlags, 6);
    Flag(1132, P0::faultFlags, 7);
    Flag(1133, P0::channelFlags, 0);
    Flag(1134, P0::channelFlags, 1);
    Flag(1135, P0::channelFlags, 2);
    Flag(1136, P0::errorFlags, 0);
    Flag(1137, P0::errorFlags, 1);
    Line(1138, 1, YesNo(page.Bit(P0::errorFlags, 2)));
    Line(1138, 2, YesNo(page.Bit(P0::errorFlags, 3)));
    Flag(1139, P0::errorFlags, 5);
    Flag(1140, P0::errorFlags, 6);
    Flag(1141, P0::errorFlags, 7);
    Flag(1142, P0::moduleFlags, 0);
    Flag(1143, P0::moduleFlags, 1);
    Flag(1144, P0::moduleFlags, 2);
    Flag(482, P0::moduleFlags, 3);
    Flag(484, P0::moduleFlags, 4);
    {
      const bool test = page.Bit(P0::moduleFlags, 5), simulation = page.Bit(P0::moduleFlags, 6);
      const UINT mode = test && simulation ? 1354 : test ? 1352 : simulation ? 1353 : 1351;
      Line(1350, Str(mode));
    }
    Flag(1361, P0::moduleFlags, 7);
    Line(1327, page1[StatusPage1::cidFileName] == 0
                   ? Str(1328)
                   : FieldText(page1 + StatusPage1::cidFileName, StatusPage1::cidFileNameWidth));
    Flag(1145, P0::powerFlags, 5);
  }

  // A blank line, a heading, one line per element: "on" when the state bit is
  // set, else "off" when the use bit is set, else "не используется".
  void StateBlock(UINT heading, UINT lineTemplate, int count, std::size_t stateField, std::size_t useField,
                  UINT onText, UINT offText) {
    Blank();
    Add(Str(heading));
    for (int n = 1; n <= count; ++n) {
      const UINT text = page.Element(stateField, n) ? onText : page.Element(useField, n) ? offText : 340;
      Line(lineTemplate, n, Str(text));
    }
  }

  void AlarmSignals() {
    Blank();
    Add(Str(521));
    struct Signal {
      std::size_t onField;
      int onBit;
      int useBit;
    };
    static constexpr Signal kOutputs[6] = {{P0::faultFlags, 3, 2},   {P0::faultFlags, 4, 3},
                                           {P0::faultFlags, 5, 4},   {P0::channelFlags, 3, 5},
                                           {P0::channelFlags, 4, 6}, {P0::channelFlags, 5, 7}};
    auto state = [&](std::size_t onField, int onBit, int useBit) {
      return Str(page.Bit(onField, onBit) ? 524 : page.Bit(P0::alarmIoUsed, useBit) ? 1166 : 340);
    };
    for (int n = 0; n < 6; ++n) Line(653, n + 1, state(kOutputs[n].onField, kOutputs[n].onBit, kOutputs[n].useBit));
    Line(650, state(P0::channelFlags, 6, 0));
    Line(1005, state(P0::channelFlags, 7, 1));
  }

  void Controls() {
    Blank();
    Add(Str(694));
    Line(526, Str(page.Bit(P0::buttonFlags, 0) ? 524 : 525));
    Line(527, Str(page.Bit(P0::buttonFlags, 1) ? 524 : 525));
  }

  // Six lines, one per group bit g, with the working or reserve templates.
  void GroupBlock(UINT heading, bool reserve, const std::function<CString(int g)>& text) {
    static constexpr UINT kWorking[3] = {697, 698, 699};
    static constexpr UINT kReserve[3] = {700, 701, 702};
    const UINT* templates = reserve ? kReserve : kWorking;
    Blank();
    Add(Str(heading));
    for (int g = 0; g < 6; ++g) Line(templates[g % 3], g / 3 + 1, text(g));
  }

  void GroupBlocks() {
    auto onOff = [&](std::size_t stateField, std::size_t useField) {
      return [=, this](int g) { return Str(page.Bit(stateField, g) ? 524 : page.Bit(useField, g) ? 525 : 340); };
    };
    auto cyclic = [&](std::size_t failedField, std::size_t useField) {
      return [=, this](int g) {
        if (!page.Bit(useField, g)) return Str(1166);
        return Str(page.Bit(failedField, g) ? 710 : 709);
      };
    };
    GroupBlock(695, false, onOff(P0::warningGroups, P0::groupsUsed));
    GroupBlock(696, true, onOff(P0::reserveWarningGroups, P0::reserveGroupsUsed));
    GroupBlock(703, false, onOff(P0::alarmGroups, P0::groupsUsed));
    GroupBlock(704, true, onOff(P0::reserveAlarmGroups, P0::reserveGroupsUsed));
    GroupBlock(711, false, cyclic(P0::cyclicTestFailedGroups, P0::groupsUsed));
    GroupBlock(712, true, cyclic(P0::reserveCyclicTestFailedGroups, P0::reserveGroupsUsed));
  }

  CString CyclicTime(int t, bool failed, bool used) const {
    if (!used) return Str(340);
    if (failed || t < 1) return Str(710);
    return FormatEighthsMs(t) + Str(1159);
  }

  void CyclicTimes() {
    static constexpr UINT kWorking[3] = {1160, 1161, 1162};
    static constexpr UINT kReserve[3] = {1163, 1164, 1165};
    Blank();
    Add(Str(1158));
    for (int g = 0; g < 6; ++g) {
      Line(kWorking[g % 3], g / 3 + 1,
           CyclicTime(page.CyclicTestTime(g), page.Bit(P0::cyclicTestFailedGroups, g), page.Bit(P0::groupsUsed, g)));
    }
    for (int g = 0; g < 6; ++g) {
      Line(kReserve[g % 3], g / 3 + 1,
           CyclicTime(page.ReserveCyclicTestTime(g), page.Bit(P0::reserveCyclicTestFailedGroups, g),
                      page.Bit(P0::reserveGroupsUsed, g)));
    }
  }
};

}  // namespace

void AppendStatusReport(const ReportContext& ctx, const BYTE* page0, const BYTE* page1, CStringArray& lines) {
  StatusWriter w{StatusPage0View(page0), lines};
  w.Identification(ctx, page1);
  w.CurrentState(page1);
  w.StateBlock(515, 519, 16, P0::discreteInputStates, P0::discreteIoUsed, 517, 518);
  w.StateBlock(866, 892, 16, P0::inputControlStates, P0::inputControlConfigured, 1167, 1166);
  w.StateBlock(516, 520, 16, P0::discreteOutputStates, P0::discreteIoUsed, 517, 518);
  w.StateBlock(1290, 1292, 16, P0::digitalInputStates, P0::digitalIoUsed, 517, 518);
  w.StateBlock(1291, 1293, 16, P0::digitalOutputStates, P0::digitalIoUsed, 517, 518);
  w.StateBlock(646, 647, 24, P0::txCommandStates, P0::commandsUsed, 517, 518);
  w.StateBlock(648, 649, 24, P0::rxCommandStates, P0::commandsUsed, 517, 518);
  w.AlarmSignals();
  w.Controls();
  w.GroupBlocks();
  w.CyclicTimes();
}

}  // namespace Lib_Report
