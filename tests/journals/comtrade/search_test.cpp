// The time search over the journal: BCD decoding, the start and end
// searches, their error boxes and the edges of runs of equal time stamps.
#include "comtrade_fixture.h"
#include "comtrade_search.h"

namespace {

using namespace Lib_Comtrade;
using ComtradeTest::Boxes;
using ComtradeTest::Journal;

IntervalRow Row(int day, int month, int year, int hour, int minute, int second, int ms) {
  return IntervalRow{day, month, year, hour, minute, second, ms};
}

TEST(BcdToDecimal, ReadsTheLeadingDecimalDigitsOfTheHexText) {
  const std::pair<BYTE, int> cases[] = {{0x00, 0}, {0x07, 7}, {0x59, 59}, {0x99, 99},
                                        {0x5A, 5}, {0xA5, 0}, {0x0A, 0}, {0xFF, 0}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(BcdToDecimal(value), expected) << int(value);
}

// Records oldest first, one a minute apart unless noted.
Journal Minutes() {
  return Journal({{25, 1, "10.03.24 10:00:00.000"},
                  {26, 1, "10.03.24 10:01:00.000"},
                  {27, 1, "10.03.24 10:02:00.000"},
                  {28, 1, "10.03.24 10:03:00.000"}});
}

TEST(IntervalSearch, FindsTheNearestRecordInWholeSeconds) {
  const Journal j = Minutes();  // index 3 oldest (10:00) .. index 0 newest (10:03)
  Boxes boxes;
  struct Case {
    const char* name;
    IntervalRow target;
    int start, end;
  } const cases[] = {
      {"on a record", Row(10, 3, 2024, 10, 1, 0, 0), 2, 2},
      {"before the oldest", Row(1, 1, 2024, 0, 0, 0, 0), 3, 3},
      {"after the newest", Row(1, 1, 2025, 0, 0, 0, 0), 0, 0},
      // 10:01:20 is nearer 10:01, so both searches find it; the end keeps
      // the newest record before the target.
      {"between, nearer the older", Row(10, 3, 2024, 10, 1, 20, 0), 2, 2},
      // 10:01:30 is as far from 10:01 as from 10:02: the older one wins.
      {"half way", Row(10, 3, 2024, 10, 1, 30, 0), 2, 2},
      // nearest 10:02, which lies after the target: the end is that record,
      // the start the earlier of it and its newer neighbour.
      {"between, nearer the newer", Row(10, 3, 2024, 10, 1, 50, 0), 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindIntervalStart(j.View(), KeyFromRow(c.target), boxes.Sink()), c.start) << c.name;
    EXPECT_EQ(FindIntervalEnd(j.View(), KeyFromRow(c.target), boxes.Sink()), c.end) << c.name;
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(IntervalSearch, WithinOneSecondTheMillisecondsDecide) {
  Boxes boxes;
  // Three records in the target's second, 300 ms and 100 ms before it and on it.
  const Journal j({{25, 1, "10.03.24 10:00:00.000"},
                   {26, 1, "10.03.24 10:00:05.200"},
                   {27, 1, "10.03.24 10:00:05.400"},
                   {28, 1, "10.03.24 10:00:05.500"},
                   {29, 1, "10.03.24 10:01:02.000"}});
  const SearchKey target = KeyFromRow(Row(10, 3, 2024, 10, 0, 5, 500));
  // The end: the newest record strictly before the target.
  EXPECT_EQ(FindIntervalEnd(j.View(), target, boxes.Sink()), 2);
  // The start: the oldest record of the second ends the scan, then the first
  // record toward newer ones that reaches 5.500.
  EXPECT_EQ(FindIntervalStart(j.View(), target, boxes.Sink()), 1);
  // Earlier in the nearest record's second (Q < 0): the nearest record is the end.
  EXPECT_EQ(FindIntervalEnd(j.View(), KeyFromRow(Row(10, 3, 2024, 10, 0, 5, 100)), boxes.Sink()), 3);
  // No newer record's millisecond field reaches the target's second and
  // milliseconds (the newest lies a minute later, but only the field counts):
  // the nearest one.
  EXPECT_EQ(FindIntervalStart(j.View(), KeyFromRow(Row(10, 3, 2024, 10, 0, 5, 900)), boxes.Sink()), 3);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(IntervalSearch, OneRecordOrNoneAnswersWithoutBoxes) {
  Boxes boxes;
  const Journal one({{25, 1, "10.03.24 10:00:00.000"}}), none;
  for (const IntervalRow& r : {Row(1, 1, 2020, 0, 0, 0, 0), Row(10, 3, 2024, 10, 0, 0, 0), Row(1, 1, 2030, 0, 0, 0, 0)}) {
    EXPECT_EQ(FindIntervalStart(one.View(), KeyFromRow(r), boxes.Sink()), 0);
    EXPECT_EQ(FindIntervalEnd(one.View(), KeyFromRow(r), boxes.Sink()), 0);
    EXPECT_EQ(FindIntervalStart(none.View(), KeyFromRow(r), boxes.Sink()), -1);
    EXPECT_EQ(FindIntervalEnd(none.View(), KeyFromRow(r), boxes.Sink()), -1);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(IntervalSearch, AnInvalidTargetOrOldestRecordShowsWhatIsWrong) {
  Journal badOldest = Minutes();
  badOldest[3].time.month = 0;
  Journal badNeighbour = Minutes();
  badNeighbour[1].time.hour = 24;  // the newer neighbour of the found record 2
  struct Case {
    const char* name;
    const Journal* journal;
    IntervalRow target;
    const wchar_t* text;
  } const cases[] = {
      // a day past the month's end names the day
      {"30 February", nullptr, Row(30, 2, 2021, 0, 0, 0, 0), L"Ошибка конвертации дня: 30\n"},
      {"31 April", nullptr, Row(31, 4, 2021, 0, 0, 0, 0), L"Ошибка конвертации дня: 31\n"},
      // a year before 2000 no record carries
      {"1995", nullptr, Row(1, 1, 1995, 0, 0, 0, 0), L"Ошибка конвертации года: 1995 \n"},
      {"oldest record with month 0", &badOldest, Row(10, 3, 2024, 10, 1, 0, 0), L"Ошибка обработки дат событий"},
  };
  const Journal plain = Minutes();
  for (const Case& c : cases) {
    const Journal& j = c.journal ? *c.journal : plain;
    for (bool start : {true, false}) {
      Boxes boxes;
      const SearchKey key = KeyFromRow(c.target);
      const int r = start ? FindIntervalStart(j.View(), key, boxes.Sink()) : FindIntervalEnd(j.View(), key, boxes.Sink());
      EXPECT_EQ(r, -2) << c.name;
      ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
      EXPECT_EQ(boxes.shown[0].text, CString(c.text)) << c.name;
      EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Error);
    }
  }
  // The start search reads the found record's newer neighbour: its faults and row number.
  Boxes boxes;
  EXPECT_EQ(FindIntervalStart(badNeighbour.View(), KeyFromRow(Row(10, 3, 2024, 10, 1, 0, 0)), boxes.Sink()), -2);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, CString(L"Ошибка конвертации часа: 24\nНомер строки: 2"));
}

TEST(IntervalSearch, RecordsWithInvalidStampsAreSkippedQuietly) {
  Journal j = Minutes();
  j[2].time.day = 31;
  j[2].time.month = 4;  // 31 April
  Boxes boxes;
  EXPECT_EQ(FindIntervalEnd(j.View(), KeyFromRow(Row(10, 3, 2024, 10, 1, 0, 0)), boxes.Sink()), 3);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(KindIntervalStart, StepsTowardNewerRecordsToTheFirstOfTheKind) {
  // oldest first: command, system, system, command, system
  const Journal j({{120, 1, "10.03.24 10:00:00.000"},
                   {25, 1, "10.03.24 10:01:00.000"},
                   {26, 1, "10.03.24 10:02:00.000"},
                   {121, 1, "10.03.24 10:03:00.000"},
                   {27, 1, "10.03.24 10:04:00.000"}});
  Boxes boxes;
  const SearchKey at1001 = KeyFromRow(Row(10, 3, 2024, 10, 1, 0, 0));
  // The state bytes say nothing about the kind: the codes do.
  EXPECT_EQ(FindKindIntervalStart(j.View(), at1001, COMTRADE_KIND_COMMAND, boxes.Sink()), 1);
  EXPECT_EQ(FindKindIntervalStart(j.View(), at1001, COMTRADE_KIND_SYSTEM, boxes.Sink()), 3);
  // Found on the oldest or the newest record, it steps all the same: a set
  // never starts on a record of another kind.
  const SearchKey early = KeyFromRow(Row(1, 1, 2024, 0, 0, 0, 0)), late = KeyFromRow(Row(1, 1, 2025, 0, 0, 0, 0));
  EXPECT_EQ(FindKindIntervalStart(j.View(), early, COMTRADE_KIND_SYSTEM, boxes.Sink()), 3);
  EXPECT_EQ(FindKindIntervalStart(j.View(), early, COMTRADE_KIND_COMMAND, boxes.Sink()), 4);
  EXPECT_EQ(FindKindIntervalStart(j.View(), late, COMTRADE_KIND_COMMAND, boxes.Sink()), -1);
  EXPECT_EQ(FindKindIntervalStart(j.View(), late, COMTRADE_KIND_SYSTEM, boxes.Sink()), 0);
  // No record of the kind toward the newest one.
  const Journal noCommand({{120, 1, "10.03.24 10:00:00.000"},
                           {25, 1, "10.03.24 10:01:00.000"},
                           {26, 1, "10.03.24 10:02:00.000"}});
  EXPECT_EQ(FindKindIntervalStart(noCommand.View(), at1001, COMTRADE_KIND_COMMAND, boxes.Sink()), -1);
  // A failed start search comes back as -1 after its box.
  EXPECT_EQ(FindKindIntervalStart(j.View(), KeyFromRow(Row(31, 4, 2024, 0, 0, 0, 0)), COMTRADE_KIND_SYSTEM,
                                  boxes.Sink()),
            -1);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(SameStampRuns, ReachTheirEdges) {
  // oldest first: A A A B B
  const Journal j({{25, 1, "10.03.24 10:00:00.000"},
                   {26, 1, "10.03.24 10:00:00.000"},
                   {27, 1, "10.03.24 10:00:00.000"},
                   {28, 1, "10.03.24 10:00:01.000"},
                   {29, 1, "10.03.24 10:00:01.000"}});
  const std::tuple<int, int, int> cases[] = {
      // index, oldest with its stamp, newest with its stamp
      {-1, -1, -1}, {0, 0, 0}, {1, 1, 0}, {2, 4, 2}, {3, 4, 2}, {4, 4, 2}, {5, -1, -1},
  };
  for (const auto& [index, oldest, newest] : cases) {
    EXPECT_EQ(OldestWithSameStamp(j.View(), index), oldest) << index;
    EXPECT_EQ(NewestWithSameStamp(j.View(), index), newest) << index;
  }
}

}  // namespace
