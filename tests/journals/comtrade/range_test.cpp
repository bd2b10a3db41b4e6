// The export range of each kind, with and without the interval.
#include "comtrade_fixture.h"
#include "comtrade_range.h"

namespace {

using namespace Lib_Comtrade;
using ComtradeTest::Boxes;
using ComtradeTest::Journal;

struct Expected {
  RangeOutcome outcome;
  int start, end, count;
};

void ExpectRange(const Journal& j, int kind, const ExportInterval* interval, const Expected& e, const char* name) {
  Boxes boxes;
  ExportRange r;
  EXPECT_EQ(FixExportRange(j.View(), kind, interval, boxes.Sink(), r), e.outcome) << name << " kind " << kind;
  if (e.outcome != RangeOutcome::Found) return;
  EXPECT_EQ(r.start, e.start) << name << " kind " << kind;
  EXPECT_EQ(r.end, e.end) << name << " kind " << kind;
  EXPECT_EQ(r.count, e.count) << name << " kind " << kind;
}

ExportInterval Interval(const char* from, const char* to) {
  auto row = [](const char* stamp) {
    const DeviceTime t = Journal::Parse(stamp);
    return IntervalRow{t.day, t.month, 2000 + t.year, t.hour, t.minute, static_cast<int>(t.Seconds()),
                       static_cast<int>(t.Millis())};
  };
  return ExportInterval{row(from), row(to)};
}

TEST(ExportRange, WithoutIntervalEachKindSpansTheJournalFromItsOldestRecord) {
  // oldest first: command, system, system (58 counts), command, system
  const Journal j({{120, 1, "10.03.24 10:00:00.000"},
                   {25, 1, "10.03.24 10:01:00.000"},
                   {58, 1, "10.03.24 10:02:00.000"},
                   {200, 1, "10.03.24 10:03:00.000"},
                   {30, 1, "10.03.24 10:04:00.000"}});
  ExpectRange(j, COMTRADE_KIND_ALL, nullptr, {RangeOutcome::Found, 4, 0, 5}, "mixed");
  ExpectRange(j, COMTRADE_KIND_SYSTEM, nullptr, {RangeOutcome::Found, 3, 0, 3}, "mixed");
  ExpectRange(j, COMTRADE_KIND_COMMAND, nullptr, {RangeOutcome::Found, 4, 0, 2}, "mixed");

  const Journal one({{25, 1, "10.03.24 10:00:00.000"}});
  ExpectRange(one, COMTRADE_KIND_ALL, nullptr, {RangeOutcome::Found, 0, 0, 1}, "one record");
  ExpectRange(one, COMTRADE_KIND_COMMAND, nullptr, {RangeOutcome::NothingToExport, 0, 0, 0}, "one record");
}

TEST(ExportRange, AnEmptyJournalOrAMissingKindHasNothingToExport) {
  const Journal empty;
  const Journal systemOnly({{25, 1, "10.03.24 10:00:00.000"}, {26, 1, "10.03.24 10:01:00.000"}});
  const ExportInterval any = Interval("10.03.24 10:00:00.000", "10.03.24 10:01:00.000");
  const Expected nothing{RangeOutcome::NothingToExport, 0, 0, 0}, notFound{RangeOutcome::NotFound, 0, 0, 0};
  ExpectRange(empty, COMTRADE_KIND_ALL, nullptr, nothing, "empty");
  ExpectRange(empty, COMTRADE_KIND_ALL, &any, nothing, "empty");
  ExpectRange(empty, COMTRADE_KIND_SYSTEM, nullptr, nothing, "empty");
  ExpectRange(empty, COMTRADE_KIND_SYSTEM, &any, notFound, "empty");  // the start search finds nothing
  ExpectRange(empty, COMTRADE_KIND_COMMAND, &any, nothing, "empty");
  ExpectRange(systemOnly, COMTRADE_KIND_COMMAND, &any, nothing, "system records only");
}

TEST(ExportRange, IntervalEndsTakeInTheRunOfEqualStampsOfTheKind) {
  // oldest first; X, Y and Z share one stamp
  const Journal j({{120, 1, "10.03.24 10:00:00.000"},
                   {121, 1, "10.03.24 10:00:10.000"},   // X, command
                   {25, 1, "10.03.24 10:00:10.000"},    // Y, system
                   {122, 1, "10.03.24 10:00:10.000"},   // Z, command
                   {123, 1, "10.03.24 10:00:30.000"}});
  const ExportInterval interval = Interval("10.03.24 10:00:00.000", "10.03.24 10:00:15.000");
  // The end search finds X; all events take the run up to Z.
  ExpectRange(j, COMTRADE_KIND_ALL, &interval, {RangeOutcome::Found, 4, 1, 4}, "run");
  // Commands: X, then the newest command of its run.
  ExpectRange(j, COMTRADE_KIND_COMMAND, &interval, {RangeOutcome::Found, 4, 1, 3}, "run");
  // System: the end walk goes from X toward older records only, so it never
  // meets Y: no end is found.
  ExpectRange(j, COMTRADE_KIND_SYSTEM, &interval, {RangeOutcome::NotFound, 0, 0, 0}, "run");
}

TEST(ExportRange, CommandsWithAnIntervalStartOnTheFirstCommandRecord) {
  // The start lands on a system record in the middle of the journal; the
  // command range begins at the next command record toward newer ones.
  const Journal j({{120, 1, "10.03.24 10:00:00.000"},
                   {25, 0, "10.03.24 10:01:00.000"},
                   {26, 0, "10.03.24 10:02:00.000"},
                   {121, 1, "10.03.24 10:03:00.000"},
                   {122, 0, "10.03.24 10:04:00.000"},
                   {27, 1, "10.03.24 10:05:00.000"}});
  const ExportInterval interval = Interval("10.03.24 10:01:00.000", "10.03.24 10:04:30.000");
  ExpectRange(j, COMTRADE_KIND_COMMAND, &interval, {RangeOutcome::Found, 2, 1, 2}, "commands");
  ExpectRange(j, COMTRADE_KIND_SYSTEM, &interval, {RangeOutcome::Found, 4, 3, 2}, "commands");
  ExpectRange(j, COMTRADE_KIND_ALL, &interval, {RangeOutcome::Found, 4, 1, 4}, "commands");
}

TEST(ExportRange, FailedSearchesAndEmptyRanges) {
  const Journal j({{25, 1, "10.03.24 10:00:00.000"}, {26, 1, "10.03.24 10:00:10.000"}, {120, 1, "10.03.24 10:00:20.000"}});
  // The end walk meets no command record toward the oldest one.
  const ExportInterval toSystem = Interval("10.03.24 10:00:00.000", "10.03.24 10:00:10.000");
  ExpectRange(j, COMTRADE_KIND_COMMAND, &toSystem, {RangeOutcome::NotFound, 0, 0, 0}, "walk");
  // An invalid target: its box, then not found.
  ExportInterval invalid = toSystem;
  invalid.start.day = 31;
  invalid.start.month = 4;
  Boxes boxes;
  ExportRange r;
  EXPECT_EQ(FixExportRange(j.View(), COMTRADE_KIND_ALL, &invalid, boxes.Sink(), r), RangeOutcome::NotFound);
  EXPECT_EQ(boxes.shown.size(), 1u);  // the end search did not run
  // A start row after the end row: an empty range.
  const ExportInterval reversed = Interval("10.03.24 10:00:10.000", "10.03.24 10:00:00.000");
  ExpectRange(j, COMTRADE_KIND_ALL, &reversed, {RangeOutcome::Found, 1, 2, 0}, "reversed");
  ExpectRange(j, COMTRADE_KIND_COMMAND, &reversed, {RangeOutcome::Found, 0, 2, 0}, "reversed");
  ExpectRange(j, COMTRADE_KIND_SYSTEM, &reversed, {RangeOutcome::NothingToExport, 0, 0, 0}, "reversed");
  // No system record from the start on: not found.
  const ExportInterval late = Interval("10.03.24 10:00:20.000", "10.03.24 10:00:20.000");
  ExpectRange(j, COMTRADE_KIND_SYSTEM, &late, {RangeOutcome::NotFound, 0, 0, 0}, "late");
}

TEST(ExportRange, AnAnnouncedCountAboveTheTableIsCutToIt) {
  Journal j = ComtradeTest::FullJournal();
  j.count = 32767;
  ExpectRange(j, COMTRADE_KIND_ALL, nullptr, {RangeOutcome::Found, 3099, 0, 3100}, "announced");
  j.count = -5;
  ExpectRange(j, COMTRADE_KIND_ALL, nullptr, {RangeOutcome::NothingToExport, 0, 0, 0}, "negative");
}

}  // namespace
