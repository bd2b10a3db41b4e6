// The summary rows: line interface, time slots, warning, alarm and cyclic-test
// cells of the working and reserve groups.
#include "report_fixtures.h"
#include "status_pages.h"
#include "summary_report.h"

namespace {

using namespace ReportTest;

// These offsets lie in the channel block. Each slot table holds six 4-byte masks, one per row, so
// the working table at 163 ends where the reserve table begins: 163 + 6 * 4 = 187.
constexpr std::size_t kReserveModes = 160, kLineFlags = 161, kWorkingSlots = 163, kReserveSlots = 187;
// These offsets lie in the io block, with one bit per working group: bit 0 is TPE1 commands 1-8
// and bit 3 is TPE2 commands 1-8.
constexpr std::size_t kLi2Groups = 113, kLi1Groups = 114;
constexpr BYTE kLi1On = 0x40, kLi2On = 0x20;

// The interface cells and the "not used" text are all 15 characters wide, which keeps the later
// columns aligned. The width counts characters, not UTF-8 bytes.
const char* const kLi1 = "       ЛИ1     ";
const char* const kLi2 = "       ЛИ2     ";
const char* const kUnused = "Не используется";

// The row of a group as the fixed-pitch view shows it; `label` holds the
// direction and its padding up to the first cell.
std::string Row(const std::string& label, const std::string& li, const std::string& ts, const std::string& warning,
                const std::string& alarm, const std::string& cyclic, const std::string& time) {
  return label + li + "      " + ts + "     " + warning + "     " + alarm + "     " + cyclic + "    " + time;
}

// Indexes 0 to 5 are the working rows and 6 to 11 the reserve rows, so a reserve label is found at
// g + 6. Each label is padded to 27 characters.
const char* const kLabels[12] = {
    "TPE1 Команды 1-8:          ",       "TPE1 Команды 9-16:         ",       "TPE1 Команды 17-24:        ",
    "TPE2 Команды 1-8:          ",       "TPE2 Команды 9-16:         ",       "TPE2 Команды 17-24:        ",
    "TPE1 (1+1) Команды 1-8:    ",       "TPE1 (1+1) Команды 9-16:   ",       "TPE1 (1+1) Команды 17-24:  ",
    "TPE2 (1+1) Команды 1-8:    ",       "TPE2 (1+1) Команды 9-16:   ",       "TPE2 (1+1) Команды 17-24:  ",
};

class SummaryReport : public ReportTestBase {
 protected:
  std::array<Block, 11> blocks;
  Page page0, page1;
  Lib_Report::ReportContext ctx = Context();

  Block& channel() { return blocks[0]; }
  Block& io() { return blocks[2]; }

  // Builds the whole table afresh from the current buffers, so a test can change bytes between
  // calls and read the new rows.
  std::vector<std::string> Lines() {
    std::array<const BYTE*, 11> config;
    for (int i = 0; i < 11; ++i) config[i] = blocks[i].data();
    CStringArray lines;
    Lib_Report::AppendSummaryReport(ctx, config, page0.data(), page1.data(), lines);
    return Utf8(lines);
  }
  // Working row g (0 .. 5) or reserve row g, without a read-time line.
  std::string WorkingRow(int g) { return Lines().at(1 + g); }
  // Eight lines come first: the column headings, six working rows and the separator. A read-time
  // line would shift both helpers by one row.
  std::string ReserveRow(int g) { return Lines().at(8 + g); }
};

TEST_F(SummaryReport, AllZeroConfigurationAndPage) {
  std::vector<std::string> expected = {
      "Направление                       ЛИ            ТС       Пред. авария           Авария             ЦТ       "
      "    Время ЦТ"};
  for (int row = 0; row < 12; ++row) {
    if (row == 6) expected.push_back(" ");
    expected.push_back(Row(kLabels[row], kUnused, "Нет", kUnused, kUnused, "Выключен", kUnused));
  }
  EXPECT_EQ(Lines(), expected);
}

// Filling in the stamp alone adds nothing; the valid flag decides whether the line appears.
TEST_F(SummaryReport, ConfigurationReadTimeComesFirstWhenValid) {
  ctx.configReadTime = {9, 7, 14, 5, 3, 21};
  EXPECT_EQ(Lines().size(), 14u);
  ctx.configReadTimeValid = true;
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "Время считывания конфигурации из устройства: \t05.03.21 14:07:09");
}

TEST_F(SummaryReport, LineInterfaceOfWorkingAndReserveGroups) {
  struct Case {
    const char* what;
    BYTE lineFlags, li1Groups, li2Groups, reserveModes;
    const char* working;  // TPE1 1-8
    const char* reserve;  // TPE1* 1-8
  };
  // With both interfaces on, the reserve takes the one its working group does not use; if the
  // working group has both bits, both cells show the first. With one interface on, both groups
  // share it. With neither on, the working cell still follows its group bits while the reserve is
  // unused. Mode 0x3C has zero in its two lowest bits, the field of commands 1-8, so there is no
  // reserve either.
  const Case cases[] = {
      {"both on, working on 1", kLi1On | kLi2On, 0x01, 0x00, 0x01, kLi1, kLi2},
      {"both on, working on 2", kLi1On | kLi2On, 0x00, 0x01, 0x02, kLi2, kLi1},
      {"both on, working on both", kLi1On | kLi2On, 0x01, 0x01, 0x01, kLi1, kLi1},
      {"only 1 on", kLi1On, 0x01, 0x00, 0x01, kLi1, kLi1},
      {"only 2 on", kLi2On, 0x00, 0x01, 0x01, kLi2, kLi2},
      {"neither on", 0x00, 0x01, 0x01, 0x01, kLi1, kUnused},
      {"no 1+1 for commands 1-8", kLi1On | kLi2On, 0x01, 0x00, 0x3C, kLi1, kUnused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    channel().Set(kLineFlags, c.lineFlags).Set(kReserveModes, c.reserveModes);
    io().Set(kLi1Groups, c.li1Groups).Set(kLi2Groups, c.li2Groups);
    EXPECT_EQ(WorkingRow(0), Row(kLabels[0], c.working, "Нет", kUnused, kUnused, "Выключен", kUnused));
    EXPECT_EQ(ReserveRow(0), Row(kLabels[6], c.reserve, "Нет", kUnused, kUnused, "Выключен", kUnused));
  }
}

TEST_F(SummaryReport, ReserveOfTpe2UsesTheCommandGroupsOneToOneField) {
  // Bit 3 (TPE2 1-8) takes the 1+1 field of commands 1-8.
  channel().Set(kLineFlags, kLi1On).Set(kReserveModes, 0x01);
  io().Set(kLi1Groups, 0x08);
  // One interface is on, so the reserve shares it with the working group.
  EXPECT_EQ(ReserveRow(3), Row(kLabels[9], kLi1, "Нет", kUnused, kUnused, "Выключен", kUnused));
}

// Bits 31 and 1 show that any bit of the 32 may count, not just the low byte. The last check makes
// sure that the reserve mask of row 1 does not reach the working row 1. "Да " carries a blank to
// match the width of "Нет".
TEST_F(SummaryReport, TimeSlotCellTestsTheWholeMask) {
  channel().Dword(kWorkingSlots + 4 * 5, 0x80000000u).Dword(kReserveSlots + 4 * 1, 0x00000002u);
  EXPECT_EQ(WorkingRow(5), Row(kLabels[5], kUnused, "Да ", kUnused, kUnused, "Выключен", kUnused));
  EXPECT_EQ(ReserveRow(1), Row(kLabels[7], kUnused, "Да ", kUnused, kUnused, "Выключен", kUnused));
  EXPECT_EQ(WorkingRow(1), Row(kLabels[1], kUnused, "Нет", kUnused, kUnused, "Выключен", kUnused));
}

TEST_F(SummaryReport, StateCellsOfAGroup) {
  struct Case {
    const char* what;
    BYTE warning, alarm, failed, used;
    short time;
    std::string expected;
  };
  // The failed bit wins over a stored time, and a time of 0 reads as not passed in the time cell
  // even though the test cell says passed. In a group not in use the test is shown as off whatever
  // its bits, but warning and alarm bits are still displayed. The time counts eighths: 100 / 8 =
  // 12.500.
  const Case cases[] = {
      {"in use, passed, 100", 0, 0, 0, 1, 100,
       Row(kLabels[0], kUnused, "Нет", "   Выключена   ", "   Выключена   ", "Пройден     ", "12.500 мс")},
      {"in use, time 0", 0, 0, 0, 1, 0,
       Row(kLabels[0], kUnused, "Нет", "   Выключена   ", "   Выключена   ", "Пройден     ", "Не пройден  ")},
      {"in use, failed", 1, 1, 1, 1, 100,
       Row(kLabels[0], kUnused, "Нет", "   Включена    ", "   Включена    ", "Не пройден  ", "Не пройден  ")},
      {"not in use, failed", 0, 0, 1, 0, 100,
       Row(kLabels[0], kUnused, "Нет", kUnused, kUnused, "Выключен", kUnused)},
      {"not in use, warning and alarm", 1, 1, 0, 0, 100,
       Row(kLabels[0], kUnused, "Нет", "   Включена    ", "   Включена    ", "Выключен", kUnused)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The working row of TPE1 1-8 and the reserve row of TPE1* 1-8 from the same values.
    page0 = Page();
    page0.Set(StatusPage0::warningGroups, c.warning)
        .Set(StatusPage0::alarmGroups, c.alarm)
        .Set(StatusPage0::cyclicTestFailedGroups, c.failed)
        .Set(StatusPage0::groupsUsed, c.used)
        .Word(StatusPage0::cyclicTestTimes, static_cast<WORD>(c.time))
        .Set(StatusPage0::reserveWarningGroups, c.warning)
        .Set(StatusPage0::reserveAlarmGroups, c.alarm)
        .Set(StatusPage0::reserveCyclicTestFailedGroups, c.failed)
        .Set(StatusPage0::reserveGroupsUsed, c.used)
        .Word(StatusPage0::reserveCyclicTestTimes, static_cast<WORD>(c.time));
    EXPECT_EQ(WorkingRow(0), c.expected);
    // Both rows get the same values from their own fields, so the expected texts differ in the
    // label alone.
    std::string reserve = c.expected;
    reserve.replace(0, std::string(kLabels[0]).size(), kLabels[6]);
    EXPECT_EQ(ReserveRow(0), reserve);
  }
}

}  // namespace
