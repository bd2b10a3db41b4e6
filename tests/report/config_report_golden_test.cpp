// The whole configuration report of a new document's default configuration,
// line by line, and the opening lines (read time, read source).
#include "config_report_fixture.h"

#include <string>

namespace ConfigReportTest {
namespace {

std::string N(int n) { return std::to_string(n); }

// The expected text is spelled out here instead of being taken from the generator. Vector
// comparison is by position, so a line added, dropped or moved in the report must be changed here
// at the same place.
Lines DefaultReport() {
  Lines e;
  auto add = [&e](const std::string& s) { e.push_back(s); };
  // identification
  add("Идентификация модуля");
  // The default names are empty, so these lines end right after the tab.
  add("\tНазвание подстанции:\t");
  add("\tНомер проекта:\t");
  add("\tНомер шкафа:\t");
  add("\tКанал:\t");
  add("Серийный номер:\t");
  add(" ");
  // channel, both line interfaces off
  add("Конфигурация канала связи");
  add("\tЛинейный интерфейс 1:\tВыключен");
  add("\tЛинейный интерфейс 2:\tВыключен");
  add(" ");
  add(" ");
  add("\tМодуль ЦЛИ:\tИспользуется");
  add("\tМодуль связи 61850:\tИспользуется");
  add(" ");
  // no direction present: addressing, assignment, channel type and modes are absent
  add("Режим \"1+1\"");
  add("\tИспользование режима \"1+1\":\tНе используется");
  add(" ");
  add("Режим защиты пути");
  add("\t1-8 команды:\tНормальный (без защиты)");
  add("\t9-16 команды:\tНормальный (без защиты)");
  add("\t17-24 команды:\tНормальный (без защиты)");
  add(" ");
  add("Петлевой тест");
  add("\tСостояние петлевого теста:\tВыключен");
  add(" ");
  add("Синхронизация времени");
  add("\tСинхронизация времени:\tОт внутренних часов ЗЕБ");
  add(" ");
  add("\tВремя записи конфигурации:\tНе определено");
  add("\tВремя сохранения конфигурации:\tНе определено");
  add(" ");
  add("Матрица кросс-коммутации для команд с 1 по 8");
  // An empty string, unlike the one-space separators elsewhere; each of the three matrix headings
  // is followed by one.
  add("");
  add("Матрица кросс-коммутации для команд с 9 по 16");
  add("");
  add("Матрица кросс-коммутации для команд с 17 по 24");
  add("");
  add("Режим логического объединения");
  // Each group of eight commands is written output by output: Tx for 1 to 8, then TPE1 for 1 to 8,
  // then TPE2 for 1 to 8, before the next group starts. With g = 2 and k = 8 the number is 8 * 2 +
  // 8 = 24, the last command. The loops add 3 * 3 * 8 = 72 lines.
  for (int g = 0; g < 3; ++g) {
    for (int k = 1; k <= 8; ++k) add("\tTx (выход) для " + N(8 * g + k) + "-ой команды:\tПо схеме \"ИЛИ\" (+)");
    for (int k = 1; k <= 8; ++k) add("\tTx TPE1 для " + N(8 * g + k) + "-ой команды:\tПо схеме \"ИЛИ\" (+)");
    for (int k = 1; k <= 8; ++k) add("\tTx TPE2 для " + N(8 * g + k) + "-ой команды:\tПо схеме \"ИЛИ\" (+)");
  }
  add(" ");
  add("Конфигурация таймслотов");
  add(" ");
  add("Конфигурация входов");
  for (int n = 1; n <= 16; ++n) {
    add("Вход " + N(n));
    add("\tСостояние:\tДискретный вход " + N(n));
    add("\tАнтидребезг:\t5 мс");
    add("\tКонтроль входа:\tОтключен");
  }
  add(" ");
  add("Конфигурация дискретных выходов");
  for (int n = 1; n <= 16; ++n) {
    add("Выход дискретный " + N(n));
    add("\tСостояние:\tДискретный выход " + N(n));
    add("\tТип команды:\t\"Как есть\" в канале");
  }
  add(" ");
  add("Соответствие входов/выходов к командам приёма/передачи по каналу");
  for (int n = 1; n <= 16; ++n) {
    // This is one element with a line break inside it. Splitting it into two add() calls would
    // shift all later positions and fail the comparison.
    add("Вход / выход " + N(n) + ":\r\n\tСоответствует команде приёма\\передачи:\t" + N(n));
    add(" ");
  }
  add(" ");
  add("Коммутация выходов");
  add("\tНазначение входа сигнализации 1:\tНе используется");
  add("\tНазначение входа сигнализации 2:\tНе используется");
  add(" ");
  for (int n = 1; n <= 6; ++n) {
    add("\tКоммутация выхода для SIGN" + N(n) + ":\tНе используется");
    // Each SIGN line has its own empty line after it, so the loop adds twelve lines, and the
    // one-space separator follows them.
    add("");
  }
  add(" ");
  add("Задержка на срабатывание входа сигнализации 1:\t50 мс");
  add("Задержка на срабатывание входа сигнализации 2:\t50 мс");
  for (int n = 1; n <= 6; ++n) add("Задержка на срабатывание выхода SIGN" + N(n) + ":\t50 мс");
  add("Автоматический сброс реле сигнализаций 2-6:\tВыключен");
  add(" ");
  add("Сетевые установки");
  add("\tВремя Таймера T0:\t30 с");
  add("\tВремя Таймера T1:\t15 с");
  add("\tВремя Таймера T2:\t10 с");
  add("\tВремя Таймера T3:\t20 с");
  add("\tMAC Адрес Устройства:\t00 00 00 00 00 00");
  add("\tIp Адрес Устройства:\t0.0.0.0");
  add("\tМаска подсети:\t255.255.255.0");
  // The trailing space belongs to the expected line; the address and mask lines above have none.
  add("\tОсновной шлюз:\t0.0.0.0 ");
  add("\tКоэффициент К:\t12");
  add("\tКоэффициент W:\t8");
  add(" ");
  add("\tСкорость порта RS-485:\t9600 бит/с");
  add(" ");
  add("\tАдрес ASDU:\t1");
  add(" ");
  add("Настройки SNMP");
  add("\tВерсия SNMP:\t1");
  add("\tСообщество SNMP:\tНе задан");
  for (int k = 1; k <= 4; ++k) add("\tРазрешённый Ip Адрес" + N(k) + ":\t0.0.0.0");
  add(" ");
  add("Настройки MC61850");
  add("\tMAC Адрес интерфейса eth0:\t00 00 00 00 00 00");
  add("\tIp Адрес Порта А:\t0.0.0.0");
  add("\tМаска подсети Порта А:\t0.0.0.0");
  add("\tШлюз Порта А:\t0.0.0.0");
  add(" ");
  add("\tMAC Адрес интерфейса eth1:\t00 00 00 00 00 00");
  add("\tIp Адрес Порта Б:\t0.0.0.0");
  add("\tМаска подсети Порта Б:\t0.0.0.0");
  add("\tШлюз Порта Б:\t0.0.0.0");
  // No separator stands between the last gateway line and this heading, unlike the sections before
  // and after it.
  add("Текстовое описание входов команд");
  for (int n = 1; n <= 16; ++n) add("\tВход " + N(n) + ":\t");
  add(" ");
  add("Текстовое описание выходов команд");
  for (int n = 1; n <= 16; ++n) add("\tВыход " + N(n) + ":\t");
  add(" ");
  add("Текстовое описание входов сигнализаций");
  for (int n = 1; n <= 2; ++n) add("\tСигнализация " + N(n) + ":\t");
  add(" ");
  add("Текстовое описание выходов сигнализаций");
  for (int n = 1; n <= 6; ++n) add("\tСигнализация " + N(n) + ":\t");
  add(" ");
  return e;
}

using DefaultConfigurationReport = ConfigFixture;

TEST_F(DefaultConfigurationReport, IsTheWholeExpectedText) {
  Defaults();
  EXPECT_EQ(Report(), DefaultReport());
}

TEST_F(DefaultConfigurationReport, LeavesTheBlocksUnchanged) {
  Defaults();
  // A full copy taken before the run, so the comparison covers the bytes of all the blocks.
  const ConfigBlockSet before = m_blocks;
  Report();
  EXPECT_EQ(m_blocks, before);
}

using ConfigurationReportOpening = ConfigFixture;

TEST_F(ConfigurationReportOpening, ReadTimeAndSourceLinesComeFirst) {
  Defaults();
  Lib_Report::ReportContext ctx;
  ctx.configReadTimeValid = true;
  // All six values differ, so swapped fields would show: day 2, month 1, year 9 print as 02.01.09,
  // and hour 3, minute 4, second 5 as 03:04:05.
  ctx.configReadTime = Lib_Report::ReportStamp{5, 4, 3, 2, 1, 9};  // second .. year
  ctx.origin[ORIGIN_INDEX_CONFIGURATION] = ORIGIN_REMOTE_NET;
  ctx.origin[ORIGIN_INDEX_STATUS] = ORIGIN_LOCAL_USB;  // another kind's byte is not read
  const Lines lines = Report(ctx);
  // ASSERT ends the test here if lines are missing, before the indexing below could run past the
  // end.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Время считывания конфигурации из устройства: \t02.01.09 03:04:05");
  EXPECT_EQ(lines[1], "Конфигурация прочитана:\tудалённо по сети");
  EXPECT_EQ(lines[2], kIdentification);
}

TEST_F(ConfigurationReportOpening, ReadTimeNeedsItsFlagAndOriginZeroWritesNoSourceLine) {
  Defaults();
  Lib_Report::ReportContext ctx;
  // The stamp is filled in but configReadTimeValid is not set, so the flag alone decides whether
  // the time line appears. The origin is left at 0 as well, which makes the first heading the
  // first line.
  ctx.configReadTime = Lib_Report::ReportStamp{5, 4, 3, 2, 1, 9};
  EXPECT_EQ(Report(ctx).front(), kIdentification);
}

TEST_F(ConfigurationReportOpening, OriginAboveTheTableGivesAnEmptyInsert) {
  Defaults();
  Lib_Report::ReportContext ctx;
  // A value outside the table keeps the source line with nothing after the tab, whereas origin 0
  // drops the line altogether.
  ctx.origin[ORIGIN_INDEX_CONFIGURATION] = 7;
  EXPECT_EQ(Report(ctx).front(), "Конфигурация прочитана:\t");
}

TEST_F(ConfigurationReportOpening, WithoutAnActiveDocumentOnlyTheSourceLineIsLeftOut) {
  Defaults();
  Lib_Report::ReportContext ctx;
  ctx.hasDocument = false;
  // A nonzero origin would normally produce a source line, so its absence comes from hasDocument.
  ctx.origin[ORIGIN_INDEX_CONFIGURATION] = ORIGIN_LOCAL_USB;
  ctx.configReadTimeValid = true;
  const Lines lines = Report(ctx);
  // Dropping the read time line must leave exactly the default report, which shows that nothing
  // else depends on hasDocument here. The stamp was never set, hence the zeros in the expected
  // first line.
  Lines rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines.front(), "Время считывания конфигурации из устройства: \t00.00.00 00:00:00");
  EXPECT_EQ(rest, DefaultReport());
}

}  // namespace
}  // namespace ConfigReportTest

namespace ConfigReportTest {
namespace {

using ConfigurationReportInput = ConfigFixture;

TEST_F(ConfigurationReportInput, AMissingBlockGivesNoLines) {
  Defaults();
  Lib_Report::ConfigBlockPointers blocks = Pointers();
  // One null pointer suppresses the whole report, not just the time section. The other ten blocks
  // hold valid defaults, so the null entry is the only reason for the empty result.
  blocks[BLOCK_TIME] = nullptr;
  CStringArray lines;
  Lib_Report::AppendConfigurationReport(blocks, m_context, lines);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace ConfigReportTest
