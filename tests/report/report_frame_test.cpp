// The report frame and dispatch: header, heading, line ends, summary titles,
// the "no active document" box, unknown kinds, and the shared line formats.
#include "build_report.h"
#include "localefmt.h"
#include "platform.h"
#include "report_fixtures.h"
#include "report_frame.h"
#include "testing/seams.h"

#include <QLocale>

#include <ctime>

namespace {

using namespace ReportTest;
using Lib_Report::BuildReport;
using Lib_Report::ReportInputs;
using Lib_Report::ReportOutput;

// kDate and kTime are pointers set by constant initialisation, so they already hold their texts
// when this string is built at start-up.
const std::string kHeader = std::string(" \r\nДАЛВ ВН53 МОДУЛЬ ЗЕБ \r\nТекущее время:\t") + kDate + " " + kTime + " \r\n";

// The body must bring its own line ends; the last " \r\n" is the closing line. An empty body
// therefore leaves two bare line ends after the heading's own.
std::string Framed(const std::string& heading, const std::string& body) {
  return kHeader + " \r\n" + heading + " \r\n \r\n" + body + " \r\n";
}

// The inputs hold raw pointers into the buffers declared here, so those buffers must live as long
// as `in` is used. The buffers start zeroed, and gtest builds a new fixture for each test, so
// changes to them do not carry over.
class ReportFrame : public ReportTestBase {
 protected:
  ReportInputs in;
  ReportOutput out;
  Page page0, page1;
  Bytes<448> counters;
  Bytes<220> page3;
  std::array<EventRecord, JOURNAL_CAPACITY> journal{};
  std::array<AccessRecord, JOURNAL_CAPACITY> archive{};
  std::array<Block, 11> blocks;

  void SetUp() override {
    ReportTestBase::SetUp();
    in.context = Context();
    for (int i = 0; i < 11; ++i) in.config[i] = blocks[i].data();
    in.statusPage0 = page0.data();
    in.statusPage1 = page1.data();
    // One zeroed buffer serves as all three event journals, because these tests look at the frame
    // and not at the records.
    in.operationalJournal = in.commandJournal = in.technologicalJournal = journal.data();
    in.accessArchive = archive.data();
    in.commandCounters = counters.data();
    in.counterPage3 = page3.data();
  }
};

// std::tm counts years from 1900 and months from 0, hence 126 and 11 for December 2026. mktime
// reads the fields as local time, and tm_isdst = -1 lets it decide about daylight saving. The hour
// is expected as "09" here, unlike the "9" in kTime, which comes from the fixture's clock and is
// not formatted.
TEST_F(ReportFrame, HeaderTakesDateAndTimeFromTheClockInRussianWhateverTheMachinesLocale) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 14;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  const auto instant = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  Lib_Platform::SetNowHook([instant] { return instant; });
  const QLocale machines[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                              QLocale(QLocale::Russian, QLocale::Russia)};
  for (const QLocale& machine : machines) {
    QLocale::setDefault(machine);
    Lib_Report::ReportContext ctx;  // no clock of its own: the header formats the PC's time
    EXPECT_EQ(Lib_Report::GenerateHeader(ctx).ToUtf8(),
              " \r\nДАЛВ ВН53 МОДУЛЬ ЗЕБ \r\nТекущее время:\t14 декабря 2026 г. 09:05:07 \r\n")
        << machine.name().toStdString();
  }
  // The default locale is shared by the whole process and the loop leaves it Russian, so it goes
  // back to C for the tests that follow. The hook is likewise replaced by an empty function.
  QLocale::setDefault(QLocale::c());
  Lib_Platform::SetNowHook({});
}

// The summary is absent from the table because it fills summaryLines and leaves the text empty.
TEST_F(ReportFrame, EveryFramedKindHasHeaderHeadingAndClosingLineAndSetsItsDisplayMode) {
  struct Case {
    int kind;
    const char* heading;
    int mode;
  };
  const Case cases[] = {
      {REPORT_CONFIGURATION, "КОНФИГУРАЦИЯ ОБОРУДОВАНИЯ", 0x2000},
      {REPORT_STATUS, "СТАТУС ОБОРУДОВАНИЯ", 4},
      {REPORT_ACCESS_ARCHIVE, "ЖУРНАЛ СОБЫТИЙ АРХИВА ДОСТУПА", 0x10},
      {REPORT_OPERATIONAL_EVENTS, "СПИСОК ОПЕРАТИВНЫХ СОБЫТИЙ", 0x100},
      {REPORT_COMMAND_EVENTS, "СПИСОК КОМАНДНЫХ СОБЫТИЙ", 0x200},
      {REPORT_TECHNOLOGICAL_EVENTS, "СПИСОК ТЕХНОЛОГИЧЕСКИХ СОБЫТИЙ", 0x400},
      {REPORT_COUNTERS, "СЧЁТЧИКИ КОМАНД", 0x800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    // Reset before each build, so that the mode set by the previous case cannot pass for this
    // one's.
    out.displayMode = DISPLAY_SPLASH;
    BuildReport(c.kind, in, out);
    const std::string text = out.reportText.ToUtf8();
    const std::string opening = kHeader + " \r\n" + c.heading + " \r\n \r\n";
    // The 6 is the length of two " \r\n" endings. Stopping here on a short text keeps size() - 6
    // from wrapping below zero and substr from throwing.
    ASSERT_GE(text.size(), opening.size() + 6);
    EXPECT_EQ(text.substr(0, opening.size()), opening);
    // The last line of the body and the closing line, each " \r\n"-ended.
    EXPECT_EQ(text.substr(text.size() - 6), " \r\n \r\n");
    EXPECT_EQ(out.displayMode, c.mode);
  }
}

// Each element gets an ending even if it already holds one: "a" gives "a \r\n", while " \r\n"
// gives " \r\n \r\n". "H" has no break of its own, so no blank line separates it from the heading,
// as happens with the real header.
TEST_F(ReportFrame, EveryLineEndsWithABlankAndTheBreak) {
  const CString text = Lib_Report::FrameReport(CString("H"), Lib_Report::Ids::kHeadingStatus,
                                               CStringArray{CString("a"), CString(" \r\n"), CString("\t")});
  EXPECT_EQ(text.ToUtf8(), "H \r\nСТАТУС ОБОРУДОВАНИЯ \r\n \r\na \r\n \r\n \r\n\t \r\n \r\n");
}

TEST_F(ReportFrame, WithoutActiveDocumentBox422AndAnEmptyFrame) {
  struct Case {
    int kind;
    const char* heading;
    bool noMainWindowOnly;
  };
  const Case cases[] = {
      {REPORT_STATUS, "СТАТУС ОБОРУДОВАНИЯ", false},
      {REPORT_STATUS, "СТАТУС ОБОРУДОВАНИЯ", true},
      {REPORT_ACCESS_ARCHIVE, "ЖУРНАЛ СОБЫТИЙ АРХИВА ДОСТУПА", false},
      {REPORT_OPERATIONAL_EVENTS, "СПИСОК ОПЕРАТИВНЫХ СОБЫТИЙ", false},
      {REPORT_COMMAND_EVENTS, "СПИСОК КОМАНДНЫХ СОБЫТИЙ", false},
      {REPORT_TECHNOLOGICAL_EVENTS, "СПИСОК ТЕХНОЛОГИЧЕСКИХ СОБЫТИЙ", false},
      {REPORT_COUNTERS, "СЧЁТЧИКИ КОМАНД", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.heading) + (c.noMainWindowOnly ? " (no main window)" : ""));
    Lib_Test::MessageBoxSink boxes;
    // Exactly one of the two flags is false in each case, which shows that a missing document and
    // a missing main window each lead to the same box and the same empty frame.
    in.context.hasDocument = c.noMainWindowOnly;
    in.context.hasMainWindow = !c.noMainWindowOnly;
    BuildReport(c.kind, in, out);
    EXPECT_EQ(out.reportText.ToUtf8(), Framed(c.heading, ""));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text.ToUtf8(), "Ошибка");
    EXPECT_EQ(boxes.Last().caption.ToUtf8(), "HMIZEB");
    EXPECT_EQ(boxes.Last().icon, UINT{MB_ICONINFORMATION});
    EXPECT_EQ(boxes.Last().owner, nullptr);
  }
}

TEST_F(ReportFrame, SummaryAndConfigurationNeedNoActiveDocument) {
  Lib_Test::MessageBoxSink boxes;
  in.context.hasDocument = false;
  in.context.hasMainWindow = false;
  BuildReport(REPORT_SUMMARY, in, out);
  // Three title lines, then the 14 lines of the table: column headings, six working rows, a
  // separator and six reserve rows. A valid configuration read time would add one more.
  EXPECT_EQ(out.summaryLines.GetSize(), 3 + 14);
  BuildReport(REPORT_CONFIGURATION, in, out);
  EXPECT_GT(out.reportText.GetLength(), 0);
  EXPECT_EQ(boxes.Count(), 0u);
}

// All three outputs are filled beforehand, so that emptying one and keeping the others can be told
// apart. 0x2000 is the display mode of the configuration report, yet as a report kind it is
// unknown.
TEST_F(ReportFrame, UnknownKindEmptiesTheTextAndKeepsModeAndSummary) {
  for (int kind : {1, 3, 0, 0x2000, -4}) {
    SCOPED_TRACE(kind);
    out.reportText = CString("old text");
    out.displayMode = DISPLAY_OPERATIONAL_EVENTS;
    out.summaryLines = CStringArray{CString("old summary")};
    BuildReport(kind, in, out);
    EXPECT_TRUE(out.reportText.IsEmpty());
    EXPECT_EQ(out.displayMode, DISPLAY_OPERATIONAL_EVENTS);
    EXPECT_EQ(Utf8(out.summaryLines), std::vector<std::string>{"old summary"});
  }
}

TEST_F(ReportFrame, SummaryEmptiesTheTextAndReplacesTheSummaryLinesWhichLaterReportsKeep) {
  out.reportText = CString("old text");
  out.summaryLines = CStringArray{CString("old summary")};
  BuildReport(REPORT_SUMMARY, in, out);
  EXPECT_TRUE(out.reportText.IsEmpty());
  EXPECT_EQ(out.displayMode, DISPLAY_SUMMARY);
  const auto lines = Utf8(out.summaryLines);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "СВОДКА");
  EXPECT_EQ(lines[1], "ДАЛВ ВН53 МОДУЛЬ ЗЕБ");
  // Four blanks follow the tab here, unlike the time line in the header of the framed reports.
  EXPECT_EQ(lines[2], std::string("Текущее время:\t    ") + kDate + " " + kTime);

  // A framed report writes its text and mode but leaves the summary lines as the previous summary
  // built them.
  BuildReport(REPORT_STATUS, in, out);
  EXPECT_EQ(Utf8(out.summaryLines), lines);
  EXPECT_EQ(out.displayMode, DISPLAY_STATUS);
}

// Origin 0 adds no line at all, which the nullptr marks. Origin 7 lies past the six named sources
// and still adds the label, with nothing after the tab.
TEST_F(ReportFrame, ReadSourceLineForEveryOriginByte) {
  const char* expected[] = {nullptr,
                            "События прочитаны:\tлокально по USB",
                            "События прочитаны:\tлокально по сети",
                            "События прочитаны:\tлокально по COM",
                            "События прочитаны:\tудалённо по USB",
                            "События прочитаны:\tудалённо по сети",
                            "События прочитаны:\tудалённо по COM",
                            "События прочитаны:\t"};
  for (int origin = 0; origin <= 7; ++origin) {
    SCOPED_TRACE(origin);
    CStringArray lines;
    Lib_Report::AppendReadSourceLine(Lib_Report::Ids::kEventsReadSource, static_cast<BYTE>(origin), lines);
    if (!expected[origin]) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(Utf8(lines), std::vector<std::string>{expected[origin]});
    }
  }
}

// The stamp runs from seconds up to the year, so {9, 7, 14, 5, 3, 21} prints as 05.03.21 14:07:09.
// An all-zero stamp is printed like any other, not left out. The blank before the tab in text 976
// belongs to the expected bytes; the other two texts have none.
TEST_F(ReportFrame, ReadTimeLinePrintsTwoDigitsInEveryField) {
  EXPECT_EQ(Lib_Report::ReadTimeLine(1063, {}).ToUtf8(), "Время считывания событий из устройства:\t00.00.00 00:00:00");
  const Lib_Report::ReportStamp stamp{9, 7, 14, 5, 3, 21};
  EXPECT_EQ(Lib_Report::ReadTimeLine(976, stamp).ToUtf8(),
            "Время считывания конфигурации из устройства: \t05.03.21 14:07:09");
  EXPECT_EQ(Lib_Report::ReadTimeLine(1233, stamp).ToUtf8(),
            "Время считывания архива доступа из устройства:\t05.03.21 14:07:09");
}

// The number is right-aligned to four columns. The milliseconds word carries the seconds too: 9250
// splits into 9250 / 1000 = 09 and 9250 % 1000 = 250. Values past a minute are not clamped, so
// 65535 prints as 65.535.
TEST_F(ReportFrame, RecordPrefixPadsTheNumberAndSplitsTheMilliseconds) {
  struct Case {
    int number;
    WORD ms;
    const char* expected;
  };
  const Case cases[] = {
      {7, 59999, "   7:\t31.12.99     23:59:59.999"},
      {1, 9250, "   1:\t31.12.99     23:59:09.250"},
      {1000, 0, "1000:\t31.12.99     23:59:00.000"},
      {3100, 65535, "3100:\t31.12.99     23:59:65.535"},
  };
  for (const Case& c : cases) {
    const EventRecord r = Event(0, 0, c.ms, 59, 23, 31, 12, 99);
    // The function takes the raw bytes of the time field, so the result depends on the byte layout
    // of the record as well as on its values.
    EXPECT_EQ(Lib_Report::RecordPrefix(c.number, reinterpret_cast<const BYTE*>(&r.time)).ToUtf8(), c.expected);
  }
}

// A Russian locale would write a decimal comma. The argument counts eighths of a millisecond, so
// 100 gives 100 / 8 = 12.500, and the trailing blank is part of the result. -5.25 is exact in
// binary, a true tie, and is expected to round to the even digit, -5.2.
TEST_F(ReportFrame, NumbersPrintWithAPointWhateverTheLocale) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  EXPECT_EQ(Lib_Report::FormatEighthsMs(40).ToUtf8(), "5.000 ");
  EXPECT_EQ(Lib_Report::FormatEighthsMs(100).ToUtf8(), "12.500 ");
  EXPECT_EQ(Lib_Report::FormatEighthsMs(1).ToUtf8(), "0.125 ");
  EXPECT_EQ(Lib_Report::FormatEighthsMs(32767).ToUtf8(), "4095.875 ");
  EXPECT_EQ(Lib_Report::FormatOneDecimal(0.0).ToUtf8(), "0.0");
  EXPECT_EQ(Lib_Report::FormatOneDecimal(36.6f).ToUtf8(), "36.6");
  EXPECT_EQ(Lib_Report::FormatOneDecimal(-5.25).ToUtf8(), "-5.2");
  QLocale::setDefault(QLocale::c());
}

}  // namespace

namespace {

using namespace ReportTest;

// Runs without the fixture, so it has to install the string resources itself before any text is
// built.
TEST(ReportFrameWhole, OperationalJournalReportByteForByte) {
  Lib_Resource::Install();
  std::vector<EventRecord> journal(JOURNAL_CAPACITY);
  journal[0] = Event(26, 1, 9250, 7, 14, 5, 3, 21);
  Lib_Report::ReportInputs in;
  in.context = Context();
  in.context.origin[ORIGIN_INDEX_OPERATIONAL] = ORIGIN_REMOTE_USB;
  // The count decides how many records are printed; the zeroed rest of the journal does not
  // appear.
  in.context.operationalCount = 1;
  in.context.operationalReadTime = {1, 2, 3, 4, 5, 6};
  in.operationalJournal = journal.data();
  Lib_Report::ReportOutput out;
  Lib_Report::BuildReport(REPORT_OPERATIONAL_EVENTS, in, out);
  // The read time {1, 2, 3, 4, 5, 6} comes out as 04.05.06 03:02:01, and the record's 9250 ms as
  // 09.250. After the record follow a tab line, two bare line ends and the closing line of the
  // frame.
  EXPECT_EQ(out.reportText.ToUtf8(),
            " \r\nДАЛВ ВН53 МОДУЛЬ ЗЕБ \r\nТекущее время:\t14 декабря 2026 г. 9:05:07 \r\n"
            " \r\nСПИСОК ОПЕРАТИВНЫХ СОБЫТИЙ \r\n \r\n"
            "События прочитаны:\tудалённо по USB \r\n"
            "Время считывания событий из устройства:\t04.05.06 03:02:01 \r\n"
            "Считано 1 событий \r\n"
            "   1:\t05.03.21     14:07:09.250\t Пропадание / восстановление питания \tвкл. \r\n"
            "\t \r\n"
            " \r\n \r\n"
            " \r\n");
  EXPECT_EQ(out.displayMode, DISPLAY_OPERATIONAL_EVENTS);
}

}  // namespace
