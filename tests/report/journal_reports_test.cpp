// The event journal reports: event texts at the edges of every code range,
// state texts, the lines around the records, and counts outside the table.
#include "journal_reports.h"
#include "report_fixtures.h"

namespace {

using namespace ReportTest;
using Lib_Report::Journal;

// Checks the journal reports at three levels: the text of an event code, the text of its state and
// the complete list of lines for a journal. The fixture stores a few names in the name blocks and
// points the context at them, so event texts that include a name can be compared. All three
// journals read the same record table, while origin, read time and count come from separate
// context fields. Tests therefore set the context first and then call Lines, which collects the
// report as UTF-8 strings.
class JournalReports : public ReportTestBase {
 protected:
  // The context keeps pointers into these blocks, so they must stay in place as long as ctx is
  // used.
  std::array<Block, 6> names;
  std::vector<EventRecord> table = std::vector<EventRecord>(JOURNAL_CAPACITY);  // on the heap: overruns are caught
  Lib_Report::ReportContext ctx = Context();

  void SetUp() override {
    ReportTestBase::SetUp();
    // Names 0-15 belong to command inputs, 16-31 to command outputs, 32-37 to alarm outputs and
    // 38-39 to alarm inputs. The first and last of a range are filled in so that an index off by
    // one picks up a wrong or empty name.
    const std::pair<int, const char*> named[] = {{0, "in1"},   {1, "in2"},   {15, "in16"}, {16, "out1"},
                                                 {31, "out16"}, {32, "sig1"}, {35, "sig4"}, {37, "sig6"},
                                                 {38, "ain1"},  {39, "ain2"}};
    // A block holds seven names of 32 bytes. Name 16 goes to block 16 / 7 = 2 at byte 32 * (16 %
    // 7) = 64, and name 39 to block 5 at byte 128.
    for (const auto& [n, text] : named) names[n / 7].Text(32 * (n % 7), text);
    for (int k = 0; k < 6; ++k) ctx.nameBlocks[k] = names[k].data();
  }

  // The number of records is not passed in: the report takes it from the context, so a test that
  // wants records must set the journal's count.
  std::vector<std::string> Lines(Journal journal) {
    CStringArray lines;
    Lib_Report::AppendEventJournal(journal, ctx, table.data(), lines);
    return Utf8(lines);
  }
};

// Command codes run in ranges: 120-135 inputs, 136-151 outputs, 152-175 Tx, 176-199 Rx, 200-215
// input control, 220-235 GOOSE inputs and 236-251 GOOSE outputs. Code 136 is 16 past 120 and so
// takes name 16, out1. GOOSE rows share the names of the discrete ones, so code 236 also shows
// out1. The gap 216-219 and the codes just outside the ranges are unknown.
TEST_F(JournalReports, EventTextAtTheEdgesOfEveryCodeRange) {
  struct Case {
    Journal journal;
    int code;
    const char* text;
  };
  const char* unknown = "Неизвестное событие ";
  // A code means something only within its journal: 26 is a power event in the operational one and
  // unknown in the other two. In the technological journal the alarm outputs are split, 32-34 for
  // 1-3 and 43-45 for 4-6, and alarm input 2 (42) comes before input 1 (46). From 60 to 107 there
  // are four runs of twelve codes, each in the order TPE1, TPE2, TPE1*, TPE2* with three command
  // groups apiece: 90 is 84 + 6, so TPE1* 1-8.
  const Case cases[] = {
      {Journal::Operational, 0, unknown},
      {Journal::Operational, 24, unknown},
      {Journal::Operational, 25, "Питание "},
      {Journal::Operational, 26, "Пропадание / восстановление питания "},
      {Journal::Operational, 27, unknown},
      {Journal::Operational, 30, "Сохранение конфигурации в устройство "},
      {Journal::Operational, 41, "Программная перезагрузка устройства"},
      {Journal::Operational, 48, "Сброс счетчика событий"},
      {Journal::Operational, 49, unknown},
      {Journal::Operational, 55, "Временная конфигурация"},
      {Journal::Operational, 120, unknown},
      {Journal::Operational, 65535, unknown},
      {Journal::Command, 119, unknown},
      {Journal::Command, 120, "Д. Вх.1: in1"},
      {Journal::Command, 121, "Д. Вх.2: in2"},
      {Journal::Command, 122, "Д. Вх.3: "},
      {Journal::Command, 135, "Д. Вх.16: in16"},
      {Journal::Command, 136, "Д. Вых.1: out1"},
      {Journal::Command, 151, "Д. Вых.16: out16"},
      {Journal::Command, 152, "Команда Tx 1 (в канал)"},
      {Journal::Command, 175, "Команда Tx 24 (в канал)"},
      {Journal::Command, 176, "Команда Rx 1 (из канала)"},
      {Journal::Command, 199, "Команда Rx 24 (из канала)"},
      {Journal::Command, 200, "Контроль дискретного входа 1"},
      {Journal::Command, 215, "Контроль дискретного входа 16"},
      {Journal::Command, 216, unknown},
      {Journal::Command, 219, unknown},
      {Journal::Command, 220, "GOOSE Вх.1: in1"},
      {Journal::Command, 235, "GOOSE Вх.16: in16"},
      {Journal::Command, 236, "GOOSE Вых.1: out1"},
      {Journal::Command, 251, "GOOSE Вых.16: out16"},
      {Journal::Command, 252, unknown},
      {Journal::Command, 26, unknown},
      {Journal::Technological, 19, unknown},
      {Journal::Technological, 20, "Ошибка конфигурации cid файла"},
      {Journal::Technological, 21, "Режим Тест Субмодуля МЛВС"},
      {Journal::Technological, 24, "Ошибка конфигурации субмодуля МС61850"},
      {Journal::Technological, 25, unknown},
      {Journal::Technological, 26, unknown},
      {Journal::Technological, 27, "Аппаратная авария "},
      {Journal::Technological, 29, "Ошибка считывания конфигурации "},
      {Journal::Technological, 30, unknown},
      {Journal::Technological, 31, "Установка нового адреса устройства"},
      {Journal::Technological, 32, "Вых. Сигн.1: sig1"},
      {Journal::Technological, 34, "Вых. Сигн.3: "},
      {Journal::Technological, 35, "Ошибка IRIG-B "},
      {Journal::Technological, 39, "Авария вх. потока (Y/A) канала ЛИ2"},
      {Journal::Technological, 40, "Предупредительная сигнализация канала связи"},
      {Journal::Technological, 41, unknown},
      {Journal::Technological, 42, "Вх. Сигн.2: ain2"},
      {Journal::Technological, 43, "Вых. Сигн.4: sig4"},
      {Journal::Technological, 45, "Вых. Сигн.6: sig6"},
      {Journal::Technological, 46, "Вх. Сигн.1: ain1"},
      {Journal::Technological, 47, "Местный сброс сигнализации"},
      {Journal::Technological, 48, unknown},
      {Journal::Technological, 49, unknown},
      {Journal::Technological, 50, "Ошибка установки линейного окончания"},
      {Journal::Technological, 55, unknown},
      {Journal::Technological, 56, "Ошибка канального времени"},
      {Journal::Technological, 59, "Температурный режим - Авария"},
      {Journal::Technological, 60, "Предупр. сигнализация команд 1-8 TPE1 "},
      {Journal::Technological, 63, "Предупр. сигнализация команд 1-8 TPE2 "},
      {Journal::Technological, 64, "Предупр. сигнализация команд 9-16 TPE2"},
      {Journal::Technological, 71, "Предупр. сигнализация команд 17-24 TPE2* (1+1)"},
      {Journal::Technological, 72, "Авария команд 1-8 TPE1"},
      {Journal::Technological, 83, "Авария команд 17-24 TPE2* (1+1)"},
      {Journal::Technological, 84, "Запуск цикл. теста команд 1-8 TPE1"},
      {Journal::Technological, 90, "Запуск цикл. теста команд 1-8 TPE1* (1+1)"},
      {Journal::Technological, 95, "Запуск цикл. теста команд 17-24 TPE2* (1+1)"},
      {Journal::Technological, 96, "Цикл. тест команд 1-8 TPE1 "},
      {Journal::Technological, 101, "Цикл. тест команд 17-24 TPE2 "},
      {Journal::Technological, 102, "Цикл. тест команд 1-8 TPE1* (1+1) "},
      {Journal::Technological, 107, "Цикл. тест команд 17-24 TPE2* (1+1) "},
      {Journal::Technological, 108, unknown},
      {Journal::Technological, 120, unknown},
  };
  for (const Case& c : cases) {
    // The journal is printed as its number, which together with the code identifies the failing
    // case.
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.journal) << " code " << c.code);
    EXPECT_EQ(Lib_Report::EventText(c.journal, c.code, ctx).ToUtf8(), c.text);
  }
}

TEST_F(JournalReports, StateTexts) {
  struct Case {
    Journal journal;
    int code;
    BYTE state;
    const char* text;
  };
  // Codes 96-107 of the technological journal are test results, where 0 means passed and 1 failed.
  // Elsewhere 0 is off and any other tested value, such as 7 or 255, is on. The same code 96 in
  // the operational journal keeps the on/off texts.
  const Case cases[] = {
      {Journal::Technological, 95, 0, "выкл."},      {Journal::Technological, 95, 7, "вкл."},
      {Journal::Technological, 96, 0, "пройден"},    {Journal::Technological, 97, 0, "пройден"},
      {Journal::Technological, 107, 1, "не пройден"}, {Journal::Technological, 108, 1, "вкл."},
      {Journal::Operational, 96, 0, "выкл."},       {Journal::Command, 100, 255, "вкл."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Lib_Report::EventStateText(c.journal, c.code, c.state).ToUtf8(), c.text);
  }
}

TEST_F(JournalReports, EmptyJournalReadLocallyOverUsb) {
  ctx.origin[ORIGIN_INDEX_OPERATIONAL] = ORIGIN_LOCAL_USB;
  // An empty journal still has its source, read time, count and the two closing lines.
  EXPECT_EQ(Lines(Journal::Operational),
            (std::vector<std::string>{"События прочитаны:\tлокально по USB",
                                      "Время считывания событий из устройства:\t00.00.00 00:00:00", "Считано 0 событий",
                                      "\t", " \r\n"}));
}

TEST_F(JournalReports, EachJournalTakesItsOwnOriginReadTimeAndCount) {
  ctx.origin[ORIGIN_INDEX_OPERATIONAL] = ORIGIN_LOCAL_USB;
  ctx.origin[ORIGIN_INDEX_COMMAND] = ORIGIN_LOCAL_NET;
  ctx.origin[ORIGIN_INDEX_TECHNOLOGICAL] = ORIGIN_REMOTE_COM;
  // The fields are stored as second, minute, hour, day, month, year, so 1, 2, 3, 4, 5, 6 prints as
  // 04.05.06 03:02:01. The times, origins and counts differ between the journals, so a value taken
  // from another journal's field fails the check.
  ctx.operationalReadTime = {1, 2, 3, 4, 5, 6};
  ctx.commandReadTime = {11, 12, 13, 14, 10, 16};
  ctx.technologicalReadTime = {21, 22, 23, 24, 11, 26};
  ctx.operationalCount = 1;
  ctx.commandCount = 2;
  ctx.technologicalCount = 3;
  struct Case {
    Journal journal;
    const char* source;
    const char* time;
    const char* count;
  };
  const Case cases[] = {
      {Journal::Operational, "События прочитаны:\tлокально по USB",
       "Время считывания событий из устройства:\t04.05.06 03:02:01", "Считано 1 событий"},
      {Journal::Command, "События прочитаны:\tлокально по сети",
       "Время считывания событий из устройства:\t14.10.16 13:12:11", "Считано 2 событий"},
      {Journal::Technological, "События прочитаны:\tудалённо по COM",
       "Время считывания событий из устройства:\t24.11.26 23:22:21", "Считано 3 событий"},
  };
  for (const Case& c : cases) {
    const auto lines = Lines(c.journal);
    // Three lines must exist before they are indexed; the records after them are not looked at
    // here.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.source);
    EXPECT_EQ(lines[1], c.time);
    EXPECT_EQ(lines[2], c.count);
  }
}

TEST_F(JournalReports, NeverReadJournalHasNoSourceLineAndZeroReadTime) {
  const auto lines = Lines(Journal::Technological);
  // With no known origin the source line is left out altogether, so the lines after it move up by
  // one.
  EXPECT_EQ(lines, (std::vector<std::string>{"Время считывания событий из устройства:\t00.00.00 00:00:00",
                                             "Считано 0 событий", "\t", " \r\n"}));
}

TEST_F(JournalReports, RecordLine) {
  // The arguments are code, state, milliseconds within the minute, minute, hour, day, month and
  // year. 9250 ms prints as 09.250 seconds, and 59999 in the next record as 59.999, the end of the
  // minute.
  table[0] = Event(26, 1, 9250, 7, 14, 5, 3, 21);
  table[1] = Event(97, 0, 59999, 59, 23, 31, 12, 99);
  ctx.operationalCount = 1;
  EXPECT_EQ(Lines(Journal::Operational)[2],
            "   1:\t05.03.21     14:07:09.250\t Пропадание / восстановление питания \tвкл.");
  ctx.technologicalCount = 2;
  // Code 97 is a test result, so state 0 reads as passed and not as off.
  EXPECT_EQ(Lines(Journal::Technological)[3], "   2:\t31.12.99     23:59:59.999\t Цикл. тест команд 9-16 TPE1 \tпройден");
}

// A count outside 0 .. 3100 (a damaged file or answer) is printed as it is;
// at most the 3100 records of the table are listed.
TEST_F(JournalReports, CountsOutsideTheTable) {
  // Every record gets a known event, so the last listed line can be compared whatever the count.
  for (int i = 0; i < JOURNAL_CAPACITY; ++i) table[i] = Event(25, 1);
  struct Case {
    short count;
    const char* line;
    std::size_t records;
  };
  // The cases stand on both sides of the limits 0 and 3100, and 32767 is the largest value of a
  // short.
  const Case cases[] = {
      {-5, "Считано -5 событий", 0},
      {0, "Считано 0 событий", 0},
      {3100, "Считано 3100 событий", 3100},
      {3101, "Считано 3101 событий", 3100},
      {32767, "Считано 32767 событий", 3100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ctx.operationalCount = c.count;
    const auto lines = Lines(Journal::Operational);
    // Two lines come before the records, the read time and the count, and two after them.
    ASSERT_EQ(lines.size(), 2 + c.records + 2);
    EXPECT_EQ(lines[1], c.line);
    EXPECT_EQ(lines[lines.size() - 2], "\t");
    // With no records this index would land on the count line. Otherwise it is the last record,
    // and its number 3100 shows that the list stops at the end of the table even for a larger
    // count.
    if (c.records > 0) {
      EXPECT_EQ(lines[lines.size() - 3], "3100:\t00.00.00     00:00:00.000\t Питание \tвкл.");
    }
  }
}

}  // namespace
