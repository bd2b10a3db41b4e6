#include "summary_report.h"

#include "config_blocks.h"
#include "config_derived.h"
#include "report_frame.h"
#include "status_pages.h"

namespace Lib_Report {

namespace {

namespace P0 = StatusPage0;

struct GroupFields {
  std::size_t warning, alarm, failed, used;
  bool reserve;
};

constexpr GroupFields kWorking{P0::warningGroups, P0::alarmGroups, P0::cyclicTestFailedGroups, P0::groupsUsed, false};
constexpr GroupFields kReserve{P0::reserveWarningGroups, P0::reserveAlarmGroups, P0::reserveCyclicTestFailedGroups,
                               P0::reserveGroupsUsed, true};

CString Row(UINT templateId, int direction, const std::array<CString, 6>& cells) {
  CString row;
  row.FormatMessage(Str(templateId), direction, cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]);
  return row;
}

}  // namespace

void AppendSummaryReport(const ReportContext& ctx, const std::array<const BYTE*, REPORT_CONFIG_BLOCKS>& config,
                         const BYTE* page0, const BYTE* /*page1*/, CStringArray& lines) {
  if (ctx.configReadTimeValid) lines.Add(ReadTimeLine(Ids::kConfigReadTime, ctx.configReadTime));

  const ChannelConfig<const BYTE> channel(config[BLOCK_CHANNEL]);
  const IoConfig<const BYTE> io(config[BLOCK_IO]);
  const BYTE li1Groups = io.Li1Groups(), li2Groups = io.Li2Groups();
  const ReservePlacement reserve = PlaceReserveGroups(channel, io);
  const StatusPage0View page(page0);

  lines.Add(Str(1367));

  auto rowFor = [&](const GroupFields& f, int g) {
    const bool used = page.Bit(f.used, g);
    const bool failed = page.Bit(f.failed, g);
    const BYTE onLi1 = f.reserve ? reserve.li1 : li1Groups;
    const BYTE onLi2 = f.reserve ? reserve.li2 : li2Groups;
    const DWORD slots = f.reserve ? channel.ReserveSlots(g) : channel.WorkingSlots(g);
    const int t = f.reserve ? page.ReserveCyclicTestTime(g) : page.CyclicTestTime(g);

    std::array<CString, 6> cells;
    cells[0] = Str((onLi1 >> g & 1) ? 1365 : (onLi2 >> g & 1) ? 1366 : 847);
    cells[1] = Str(slots != 0 ? 282 : 283);
    cells[2] = Str(page.Bit(f.warning, g) ? 1373 : used ? 1374 : 847);
    cells[3] = Str(page.Bit(f.alarm, g) ? 1373 : used ? 1374 : 847);
    cells[4] = Str(!used ? 1376 : failed ? 1378 : 1377);
    if (!used) {
      cells[5] = Str(847);
    } else if (failed || t < 1) {
      cells[5] = Str(1378);
    } else {
      cells[5] = FormatEighthsMs(t) + Str(1159);
    }
    return cells;
  };

  static constexpr UINT kWorkingRows[3] = {1364, 1368, 1369};
  static constexpr UINT kReserveRows[3] = {1370, 1371, 1372};
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    const auto cells = rowFor(kWorking, g);
    lines.Add(Row(kWorkingRows[g % 3], g / 3 + 1, cells));
  }
  lines.Add(Str(Ids::kBlank));
  for (int g = 0; g < GROUP_INDEX_COUNT; ++g) {
    const auto cells = rowFor(kReserve, g);
    lines.Add(Row(kReserveRows[g % 3], g / 3 + 1, cells));
  }
}

}  // namespace Lib_Report
