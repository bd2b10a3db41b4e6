// The pieces of the files: time lines, the station line, the data rows and
// the faults that stop the data file.
#include "comtrade_fixture.h"
#include "comtrade_files.h"

namespace {

using namespace Lib_Comtrade;
using ComtradeTest::Ev;
using ComtradeTest::Journal;
using ComtradeTest::Lines;
using ComtradeTest::States;

// An output file in memory that can refuse writes.
class StringFile : public OutputFile {
 public:
  // A refused write keeps nothing in bytes and returns false. An accepted one appends exactly size
  // bytes, so successive writes build up one file image.
  bool Write(const char* data, std::size_t size) override {
    if (refuse) return false;
    bytes.append(data, size);
    return true;
  }
  bool Flush() override { return true; }
  void Close() override {}
  CString FailureReason() const override { return L"диск переполнен"; }
  // Collects the output of successive writes and is not cleared between them, which is why the
  // loops below make a new StringFile for each case.
  std::string bytes;
  bool refuse = false;
};

// The last argument of Journal::Time carries seconds and milliseconds together: 9045 prints as
// 09.045 and 59999 as 59.999. Day and month go in as 5, 3 and come out month first, as 03/05; each
// field is padded with zeros.
TEST(TimeLine, IsMonthDayYearAndTimeToTheMillisecond) {
  struct Case {
    DeviceTime t;
    const char* line;
  } const cases[] = {
      {Journal::Time(5, 3, 23, 14, 7, 9045), "03/05/23,14:07:09.045\r\n"},
      {Journal::Time(31, 12, 24, 23, 59, 59999), "12/31/24,23:59:59.999\r\n"},
      {Journal::Time(1, 1, 0, 0, 0, 0), "01/01/00,00:00:00.000\r\n"},
      {Journal::Time(1, 1, 0, 0, 0, 7), "01/01/00,00:00:00.007\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeLine(c.t), c.line);
}

// Each replaced character gives one blank, so a comma followed by a space, or a CR LF pair, leaves
// two blanks. The comma before the final 0 is the separator and stays, even after an empty name.
TEST(StationLine, CommasAndControlCharactersBecomeBlanks) {
  const struct {
    const wchar_t* station;
    const wchar_t* line;
  } cases[] = {
      {L"ПС Северная", L"ПС Северная,0"},
      {L"ПС 110 кВ, ячейка 5", L"ПС 110 кВ  ячейка 5,0"},
      {L"первая\r\nвторая\tтретья", L"первая  вторая третья,0"},
      {L"", L",0"},
      // longer than the 32 characters of the configuration block: whole
      {L"Подстанция с очень длинным названием 500 кВ", L"Подстанция с очень длинным названием 500 кВ,0"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = Lines(ConfigHeadBytes(c.station, COMTRADE_KIND_COMMAND));
    // One station line, one line of channel totals, 96 channel lines and two closing lines make
    // 100. The assertion ends the test on a mismatch, because the checks below index up to
    // lines[99].
    ASSERT_EQ(lines.size(), 1u + 1u + 96u + 2u);
    EXPECT_EQ(lines[0], ComtradeTest::Cp1251(c.line));
    EXPECT_EQ(lines[1], "96,0A,96D");
    EXPECT_EQ(lines[98], "50");
    EXPECT_EQ(lines[99], "1");
  }
}

struct RowsCase {
  const char* name;
  // Written oldest first, but range indexes count from the newest record: with four records the
  // oldest is index 3 and the newest is 0.
  std::vector<Ev> oldestFirst;
  int kind;
  ExportRange range;
  // Expected rows without their line ends; the final CR LF is checked separately.
  std::vector<std::string> rows;
};

// The walk goes from range.start down to range.end, and a row holds its number, the milliseconds
// since the start record and the channel states so far. From 23:59:59.900 to 00:01:00.000 is
// 60100. Records with equal stamps still get a row each. Any nonzero state byte switches a normal
// channel on, while the inverted channel 24 of the system set is on for 0. Code 120 is channel 82
// among all 177 but channel 1 among the 96 commands, since the 81 system channels come first.
TEST(DataRows, CarryEachChannelsLastStateAndTheTimeSinceTheStartRecord) {
  const RowsCase cases[] = {
      {"one record",
       {{30, 1, "01.01.24 10:00:00.000"}},
       COMTRADE_KIND_ALL,
       {0, 0, 1},
       {"1,0," + States(177, {6})}},
      {"across the year, minute and hour",
       {{25, 1, "31.12.19 23:59:59.900"},
        {26, 1, "01.01.20 00:00:00.100"},
        {27, 1, "01.01.20 00:01:00.000"},
        {28, 1, "01.01.20 01:00:59.900"}},
       COMTRADE_KIND_SYSTEM,
       {3, 0, 4},
       {"1,0," + States(81, {1}), "2,200," + States(81, {1, 2}), "3,60100," + States(81, {1, 2, 3}),
        "4,3660000," + States(81, {1, 2, 3, 4})}},
      {"equal stamps, state bytes 2 and 255, the last channel",
       {{120, 2, "01.01.24 10:15:59.500"}, {215, 255, "01.01.24 10:16:00.500"}, {120, 0, "01.01.24 10:16:00.500"}},
       COMTRADE_KIND_ALL,
       {2, 0, 3},
       {"1,0," + States(177, {82}), "2,1000," + States(177, {82, 177}), "3,1000," + States(177, {177})}},
      {"inverted channel 24 in the system set",
       {{48, 0, "01.01.24 10:00:00.000"}, {48, 1, "01.01.24 10:00:01.000"}},
       COMTRADE_KIND_SYSTEM,
       {1, 0, 2},
       {"1,0," + States(81, {24}), "2,1000," + States(81, {})}},
      {"the command set has no inverted channel; other codes get no row",
       {{143, 0, "01.01.24 10:00:00.000"}, {25, 1, "01.01.24 10:00:01.000"}, {143, 1, "01.01.24 10:00:02.000"},
        {30, 1, "01.01.24 10:00:03.000"}, {120, 1, "01.01.24 10:00:04.000"}},
       COMTRADE_KIND_COMMAND,
       {4, 0, 3},
       {"1,0," + States(96, {}), "2,2000," + States(96, {24}), "3,4000," + States(96, {1, 24})}},
      {"all events with an interval start from the journal's oldest record",
       {{25, 1, "01.01.24 10:00:00.000"}, {26, 1, "01.01.24 10:00:01.000"}, {27, 1, "01.01.24 10:00:02.000"}},
       COMTRADE_KIND_ALL,
       {1, 0, 2},
       {"1,0," + States(177, {1, 2}), "2,1000," + States(177, {1, 2, 3})}},
      {"a range that starts below its end writes nothing",
       {{25, 1, "01.01.24 10:00:00.000"}, {26, 1, "01.01.24 10:00:01.000"}},
       COMTRADE_KIND_ALL,
       {0, 1, 0},
       {}},
  };
  for (const RowsCase& c : cases) {
    const Journal j(c.oldestFirst);
    StringFile file;
    const DataOutcome outcome = WriteDataRows(j.View(), c.kind, c.range, file);
    EXPECT_FALSE(outcome.writeFailed) << c.name;
    EXPECT_EQ(outcome.detail, CString()) << c.name;
    EXPECT_EQ(Lines(file.bytes), c.rows) << c.name;
    // With no rows the size is 0, and size() - 2 would wrap round to a huge position for which
    // substr throws.
    if (!c.rows.empty()) {
      EXPECT_EQ(file.bytes.substr(file.bytes.size() - 2), "\r\n") << c.name;
    }
  }
}

struct FaultCase {
  const char* name;
  Journal journal;
  int kind;
  ExportRange range;
  const wchar_t* detail;
  // Rows already in the file when the fault stops the walk: 0 if the start record or the initial
  // states fail, 1 if the record after the start does.
  size_t rowsBefore;
};

// Builds the journal from valid stamps, then overwrites one time, so a case can hold a date that
// does not exist. The index counts from the newest record.
Journal WithTime(std::vector<Ev> oldestFirst, int index, DeviceTime t) {
  Journal j(oldestFirst);
  j[index].time = t;
  return j;
}

// A bad year, month, hour or second in the start record is reported by field, and several can
// share one message, as month 13 and hour 24 do. Day 0 there, and a bad stamp in a walked record,
// give the message listing the whole date instead. In the last case the walked record is 400 ms
// older than the start record (100 - 500), and that negative difference is printed as the
// milliseconds.
TEST(DataRows, StopOnTheFirstFaultKeepingTheRowsBeforeIt) {
  // Index 1 is the start record and index 0 the walked one, so the index passed to WithTime
  // decides which of the two gets the bad stamp.
  const std::vector<Ev> two = {{25, 1, "01.01.24 10:00:00.000"}, {26, 1, "01.01.24 10:00:01.000"}};
  const FaultCase cases[] = {
      {"a walked code without a channel",
       Journal({{25, 1, "01.01.24 10:00:00.000"}, {20, 1, "01.01.24 10:00:01.000"}}), COMTRADE_KIND_ALL,
       {1, 0, 2}, L"Ошибка обработки события:\nИндекс: 0\nТип события: 20\n", 1},
      {"temperature codes in the system walk",
       Journal({{25, 1, "01.01.24 10:00:00.000"}, {59, 1, "01.01.24 10:00:01.000"}}), COMTRADE_KIND_SYSTEM,
       {1, 0, 2}, L"Ошибка обработки события:\nИндекс: 0\nТип события: 59\n", 1},
      {"the oldest record gives the initial states, even outside the interval",
       Journal({{58, 1, "01.01.24 10:00:00.000"}, {25, 1, "01.01.24 10:00:01.000"}}), COMTRADE_KIND_ALL,
       {0, 0, 1}, L"Ошибка обработки события:\nИндекс: 1\nТип события: 58\n", 0},
      {"start record year 89", WithTime(two, 1, Journal::Time(1, 1, 89, 10, 0, 0)), COMTRADE_KIND_ALL, {1, 0, 2},
       L"Ошибка конвертации года: 2089 \n", 0},
      {"start record month 13 and hour 24", WithTime(two, 1, Journal::Time(1, 13, 24, 24, 0, 0)), COMTRADE_KIND_ALL,
       {1, 0, 2}, L"Ошибка конвертации месяца: 13\nОшибка конвертации часа: 24\n", 0},
      {"start record second 60", WithTime(two, 1, Journal::Time(1, 1, 24, 10, 0, 60000)), COMTRADE_KIND_ALL,
       {1, 0, 2}, L"Ошибка конвертации секунд: 60\n", 0},
      {"start record day 0", WithTime(two, 1, Journal::Time(0, 1, 24, 10, 0, 0)), COMTRADE_KIND_ALL, {1, 0, 2},
       L"Ошибка конвертации времени!\nПараметры: Год= 2024, Месяц= 1, Число= 0, Час = 10, Минута = 0, Секунда = 0 \n",
       0},
      {"a walked record on 29 February 2021", WithTime(two, 0, Journal::Time(29, 2, 21, 10, 0, 0)),
       COMTRADE_KIND_ALL, {1, 0, 2},
       L"Ошибка конвертации времени!\nПараметры: Год= 2021, Месяц= 2, Число= 29, Час = 10, Минута = 0, Секунда = 0 \n",
       1},
      {"a walked record with second 60", WithTime(two, 0, Journal::Time(1, 1, 24, 10, 0, 60500)),
       COMTRADE_KIND_ALL, {1, 0, 2},
       L"Ошибка конвертации времени!\nПараметры: Год= 2024, Месяц= 1, Число= 1, Час = 10, Минута = 0, Секунда = 60 \n",
       1},
      {"a record before the start record",
       Journal({{25, 1, "01.01.24 10:00:00.500"}, {26, 1, "01.01.24 10:00:00.100"}}), COMTRADE_KIND_ALL, {1, 0, 2},
       L"Обнаружена ошибочная метка времени!\nПараметры:\nГод= 2024, Месяц= 1, Число= 1,\nЧас = 10, Минуты = 0, "
       L"Секунды = 0, Миллисекунды = -400\nИндекс= 0\n",
       1},
  };
  for (const FaultCase& c : cases) {
    StringFile file;
    const DataOutcome outcome = WriteDataRows(c.journal.View(), c.kind, c.range, file);
    // The whole text is compared, so wording, spaces and line breaks of the messages are all fixed
    // by this table.
    EXPECT_EQ(outcome.detail, CString(c.detail)) << c.name;
    EXPECT_EQ(Lines(file.bytes).size(), c.rowsBefore) << c.name;
  }
  // 29 February of a leap year is a date.
  StringFile file;
  // Counterpart of the 29 February 2021 case above: the same day and month pass in 2020, so the
  // check must take the year into account.
  const Journal leap({{25, 1, "28.02.20 10:00:00.000"}, {26, 1, "29.02.20 10:00:00.000"}});
  EXPECT_EQ(WriteDataRows(leap.View(), COMTRADE_KIND_ALL, {1, 0, 2}, file).detail, CString());
}

TEST(DataRows, AFailedWriteIsReported) {
  const Journal j = ComtradeTest::FiveRecords();
  StringFile file;
  // Set before the call, so the very first write is refused. The range itself is valid, with five
  // records from index 4 to 0, which leaves the file as the cause of the failure.
  file.refuse = true;
  EXPECT_TRUE(WriteDataRows(j.View(), COMTRADE_KIND_ALL, {4, 0, 5}, file).writeFailed);
}

}  // namespace
