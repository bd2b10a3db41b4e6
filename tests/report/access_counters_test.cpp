// The access archive report (event, login and role texts and their fallbacks)
// and the command counters report (seven blocks, 132 elements).
#include "access_report.h"
#include "counters_report.h"
#include "report_fixtures.h"

namespace {

using namespace ReportTest;

AccessRecord Access(WORD code, const std::string& login, BYTE role) {
  AccessRecord r{};
  r.code.Set(code);
  std::memcpy(r.userName, login.data(), std::min<std::size_t>(login.size(), sizeof r.userName));
  r.role = role;
  // The milliseconds count from the start of the minute and include the seconds: 9250 prints as
  // 09.250.
  r.time.milliseconds.Set(9250);
  r.time.minute = 7;
  r.time.hour = 14;
  r.time.day = 5;
  r.time.month = 3;
  r.time.year = 21;
  return r;
}

class AccessArchive : public ReportTestBase {
 protected:
  std::vector<AccessRecord> table = std::vector<AccessRecord>(JOURNAL_CAPACITY);
  Lib_Report::ReportContext ctx = Context();

  // Builds the report from the table and the context as they are at the call, so a test fills both
  // first.
  std::vector<std::string> Lines() {
    CStringArray lines;
    Lib_Report::AppendAccessArchive(ctx, table.data(), lines);
    return Utf8(lines);
  }
};

TEST_F(AccessArchive, EmptyArchiveReadLocallyOverTheNetwork) {
  ctx.origin[ORIGIN_INDEX_ACCESS_ARCHIVE] = ORIGIN_LOCAL_NET;
  // The order is second, minute, hour, day, month, year, which prints as 05.03.21 14:07:09.
  ctx.accessReadTime = {9, 7, 14, 5, 3, 21};
  ctx.operationalCount = 5;  // another journal's count is not this one's
  EXPECT_EQ(Lines(), (std::vector<std::string>{"События прочитаны:\tлокально по сети",
                                               "Время считывания архива доступа из устройства:\t05.03.21 14:07:09",
                                               "Считано 0 событий", " \r\n"}));
}

TEST_F(AccessArchive, EventTextsAndFallbacks) {
  struct Case {
    int code;
    const char* text;
  };
  const char* unknown = "Неизвестное событие ";
  const Case cases[] = {
      {0, unknown},
      {1, "Успешное Открытие локальной сессии доступа локальным \n\t\t\tПользователем\t"},
      {2, "Успешное Закрытие локальной сессии доступа Пользователем"},
      {43, "Успешное обновление ПО\t   "},
      {44, "Сброс таблицы пользователей по умолчанию           "},
      {45, "Успешное Считывание журнала технологических событий локальным Пользователем"},
      {46, "Успешное Считывание журнала командных событий локальным Пользователем"},
      {47, unknown},
      {48, unknown},
      {49, unknown},
      {50, "Успешное Открытие сессии доступа удаленным Пользователем"},
      {72, "Успешное событие 72                          "},
      {89, "Неуспешное изменение Уровня доступа Пользователю Администратором \n\t\t\tудаленно\t"},
      {90, unknown},
      {65535, unknown},
  };
  // The codes sit on both sides of each gap, such as 46 and 47 or 49 and 50. Trailing spaces, tabs
  // and line breaks belong to the texts and are compared too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Lib_Report::AccessEventText(c.code).ToUtf8(), c.text);
  }
}

TEST_F(AccessArchive, RoleTextsAndFallbacks) {
  const char* expected[] = {"Неизвестный доступ", "Читатель",   "Пользователь",      "Оператор",
                            "Администратор",      "Устройство", "Неизвестный доступ"};
  for (int role = 0; role <= 6; ++role) EXPECT_EQ(Lib_Report::RoleText(role).ToUtf8(), expected[role]) << role;
  EXPECT_EQ(Lib_Report::RoleText(255).ToUtf8(), "Неизвестный доступ");
}

TEST_F(AccessArchive, RecordLines) {
  table[0] = Access(2, "admin", 4);
  table[1] = Access(1, "ABCDEFGHIJKLMNOP", 1);  // 16 characters, no NUL
  table[2] = Access(90, "", 0);
  // The login looks like an insert of the Windows message formatter. It has to come out letter for
  // letter, which fails if the name is ever used as a format string.
  table[3] = Access(9, Cp1251("Иванов%1!s!"), 6);
  ctx.accessCount = 4;
  const auto lines = Lines();
  // Two heading lines, four records and the closing blank line, so record n is at index n + 1.
  ASSERT_EQ(lines.size(), 2u + 4u + 1u);
  EXPECT_EQ(lines[2], "   1:\t05.03.21     14:07:09.250\tУспешное Закрытие локальной сессии доступа Пользователем\t"
                      "admin\tАдминистратор");
  EXPECT_EQ(lines[3], "   2:\t05.03.21     14:07:09.250\tУспешное Открытие локальной сессии доступа локальным "
                      "\n\t\t\tПользователем\t\tABCDEFGHIJKLMNOP\tЧитатель");
  EXPECT_EQ(lines[4], "   3:\t05.03.21     14:07:09.250\tНеизвестное событие \t\tНеизвестный доступ");
  EXPECT_EQ(lines[5], "   4:\t05.03.21     14:07:09.250\tУспешное Изменение пароля Пользователя локально          "
                      "        \tИванов%1!s!\tНеизвестный доступ");
  EXPECT_EQ(lines[6], " \r\n");  // no line holding only a tab
}

TEST_F(AccessArchive, CountsOutsideTheTable) {
  for (auto& r : table) r = Access(2, "u", 2);
  struct Case {
    short count;
    std::size_t records;
  };
  // The number of records listed is held between 0 and 3100, but the heading prints the count as
  // it was given: -5 lists nothing and still reads -5.
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{3101, 3100}, Case{32767, 3100}}) {
    SCOPED_TRACE(c.count);
    ctx.accessCount = c.count;
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2 + c.records + 1);
    EXPECT_EQ(lines[1], "Считано " + std::to_string(c.count) + " событий");
  }
}

TEST(CountersReport, SevenBlocksOf132Elements) {
  Lib_Resource::Install();
  std::array<BYTE, COMMAND_COUNTERS_SIZE> counters{};
  std::array<BYTE, COUNTER_PAGE3_SIZE> page3{};
  // Stores the value low byte first. The cast to unsigned comes before the shift, so a negative
  // value is split by its bit pattern: -1 gives four bytes of 0xFF.
  auto put = [](BYTE* p, std::int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(static_cast<std::uint32_t>(v) >> (8 * i));
  };
  put(&counters[CommandCounters::txCommands], 7);                // TX command 1
  // Counters are four bytes wide and numbered from 1 in the report, so number n is at offset 4 *
  // (n - 1): input 16 is at 60.
  put(&counters[CommandCounters::discreteInputs + 4 * 15], -1);  // discrete input 16: all bits set
  put(&counters[CommandCounters::rxCommands + 4 * 23], 2147483647);
  // The lowest 32-bit value is written as a subtraction because 2147483648 alone does not fit an
  // int. Offset 4 makes it output 2.
  put(&counters[CommandCounters::digitalOutputs + 4], -2147483647 - 1);
  put(&page3[CounterPage3::alarmOutputs], 42);
  page3[0] = 0xFF;  // loop-test results are not counters
  CStringArray out;
  Lib_Report::AppendCountersReport(counters, page3, out);

  std::vector<std::string> expected;
  // Adds a heading, one line for each number from 1 to count, and a blank line. Numbers missing
  // from values are expected as 0.
  auto block = [&](const char* heading, const char* prefix, int count, std::map<int, std::string> values) {
    expected.push_back(heading);
    for (int n = 1; n <= count; ++n) {
      expected.push_back(prefix + std::to_string(n) + ":\t" + (values.count(n) ? values[n] : "0"));
    }
    expected.push_back(" \r\n");
  };
  block("Команды передачи в канал связи:", "\tКоманда ", 24, {{1, "7"}});
  block("Дискретные входы:", " \tДискретный вход ", 16, {{16, "-1"}});
  block("Дискретные выходы:", " \tДискретный выход ", 16, {});
  block("Цифровые входы:", "\tЦифровой вход ", 16, {});
  block("Цифровые выходы:", "\tЦифровой выход ", 16, {{2, "-2147483648"}});
  block("Команды приёма из канала связи:", "\tКоманда ", 24, {{24, "2147483647"}});
  block("Выходные каналы сигнализации:", "\tКоманда ", 6, {{1, "42"}});
  // 118 counter lines (24 + 16 + 16 + 16 + 16 + 24 + 6) plus a heading and a blank line for each
  // of the seven blocks.
  EXPECT_EQ(out.size(), 132u);
  EXPECT_EQ(Utf8(out), expected);
}

}  // namespace
