// The rules of the journal and loop-test dialogs without windows: the
// progress bar of a read, the result texts, one pass over a results page, the
// results display's pauses and polls, the start codes and display groups of
// every loop-test button, and the loop-test templates of the resource set as
// the tables make them.
#include "journal_progress_rule.h"
#include "loop_test_layout.h"
#include "loop_test_rules.h"
#include "config_blocks.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

namespace {

using Lib_LoopTest::Mode;

// Install runs once before the first test of a suite, not before every test. The fixtures that
// compare displayed texts derive from this class; the button and template tests further down do
// not use it.
class Strings : public testing::Test {
 protected:
  static void SetUpTestSuite() { Lib_Resource::Install(); }
};

// ---------------------------------------------------------------- progress bar

struct ProgressRow {
  const char* name;
  // Narrowed to a signed 16-bit value at the call, so an announced count of 33,536 would reach the
  // rule as -32,000.
  int count;
  std::uint32_t progress;
  int capacity;
  int percent;
};
// GoogleTest finds PrintTo through the row's type and prints the name in a failure message instead
// of the raw bytes.
void PrintTo(const ProgressRow& r, std::ostream* os) { *os << r.name; }

class ProgressBar : public testing::TestWithParam<ProgressRow> {};

TEST_P(ProgressBar, ShowsTheTruncatedShareWithinZeroToHundred) {
  const ProgressRow& r = GetParam();
  EXPECT_EQ(Lib_Journals::ProgressPercent(static_cast<std::int16_t>(r.count), r.progress, r.capacity), r.percent);
}

// The first row pins the arithmetic: 0.29 * 100 in double is 28.999999999999996, which truncates
// to 28, while integer 29 * 100 / 100 would give 29. The divisor is the smaller of count and
// capacity, so 1,550 received of 5,000 announced with room for 3,100 is 50 percent. A zero or
// negative count gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressBar,
    testing::Values(ProgressRow{"29_of_100_truncates_to_28", 100, 29, 3100, 28},
                    ProgressRow{"all_received", 100, 100, 3100, 100},
                    ProgressRow{"more_than_announced_stays_at_100", 100, 250, 3100, 100},
                    ProgressRow{"nothing_announced", 0, 12, 3100, 0},
                    // a count above 32,767 arrives negative
                    ProgressRow{"negative_count", -32000, 12, 3100, 0},
                    // the read stops at the table's end: 3,100 of 5,000 is all there is
                    ProgressRow{"count_above_the_table", 5000, 3100, 3100, 100},
                    ProgressRow{"half_of_the_table", 5000, 1550, 3100, 50},
                    ProgressRow{"archive_stops_at_2115", 3000, 2115, 2115, 100}),
    [](const testing::TestParamInfo<ProgressRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- result texts

struct TextRow {
  // A raw result counts eighths of a millisecond: 12 is 1.500 and -8 is -1.000. The values 0 and
  // 1, those above 7500 and those below -31000 show words instead of a time.
  std::int16_t value;
  const char* normal;
  const char* onePlusOne;
  // Whether this value lets the display stop polling. "Отключен" counts as final although it is no
  // time; a failed test, like a missing answer, does not.
  bool final;
};
void PrintTo(const TextRow& r, std::ostream* os) { *os << r.value; }

// Strings already brings in testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ResultTexts : public Strings, public testing::WithParamInterface<TextRow> {};

TEST_P(ResultTexts, EachDisplayWritesTheValueItsOwnWay) {
  const TextRow& r = GetParam();
  EXPECT_EQ(Lib_LoopTest::ResultText(Mode::Normal, r.value), CString(r.normal));
  EXPECT_EQ(Lib_LoopTest::ResultText(Mode::OnePlusOne, r.value), CString(r.onePlusOne));
  EXPECT_EQ(Lib_LoopTest::IsFinal(Lib_LoopTest::KindOf(r.value)), r.final);
}

// The limits are inclusive and tested from both sides: 7500 and -31000 still show a time, 7501 and
// -31001 do not.
INSTANTIATE_TEST_SUITE_P(Values, ResultTexts,
                         testing::Values(TextRow{1, "Отключен", "Отключен", true},
                                         TextRow{0, "Нет ответа", "Нет ответа", false},
                                         TextRow{2, "0.250  мс", "0.250   ", true},
                                         TextRow{12, "1.500  мс", "1.500   ", true},
                                         TextRow{-8, "-1.000  мс", "-1.000   ", true},
                                         TextRow{7500, "937.500  мс", "937.500   ", true},
                                         TextRow{7501, "Нет ответа", "Нет ответа", false},
                                         TextRow{-31000, "-3875.000  мс", "-3875.000   ", true},
                                         TextRow{-31001, "Тест не пройден", "Тест не пройден", false}),
                         [](const testing::TestParamInfo<TextRow>& info) {
                           // Test names may not contain a minus sign, so -8 becomes "minus_8".
                           // Widening to int first keeps the negation in range.
                           const int v = info.param.value;
                           return v < 0 ? "minus_" + std::to_string(-v) : std::to_string(v);
                         });

// ---------------------------------------------------------------- one pass

// A results page with `value` for every result of both modes and the given group bits.
Lib_LoopTest::Page PageOf(std::int16_t value, BYTE normalGroups, BYTE onePlusOneGroups) {
  Lib_LoopTest::Page page{};
  // 96 results, 48 for each mode, fill bytes 0 to 191 with the low byte first: -31001 is 0x86E7
  // and is stored as E7, 86. Apart from the two group bytes, the rest of the page stays zero.
  for (int i = 0; i < 96; ++i) {
    page[2 * i] = static_cast<BYTE>(value);
    page[2 * i + 1] = static_cast<BYTE>(static_cast<std::uint16_t>(value) >> 8);
  }
  page[216] = normalGroups;
  page[217] = onePlusOneGroups;
  return page;
}

// Bit g of groupBits, slotGroups and notUsed stands for command group g, which owns results 8g to
// 8g + 7. The displayGroup is a selector from 1 to 9, not a bit mask.
struct PassRow {
  const char* name;
  Mode mode;
  BYTE displayGroup;
  BYTE groupBits;          // of the tested mode; the other mode's bits are the complement
  unsigned slotGroups;     // command groups with time slots (of the tested mode's kind)
  bool ethernet;
  std::int16_t value;
  const char* shown;       // the text of the results in use
  unsigned notUsed;        // command groups shown "Не используется"
  bool allFinal;
};
void PrintTo(const PassRow& r, std::ostream* os) { *os << r.name; }

class OnePass : public Strings, public testing::WithParamInterface<PassRow> {};

TEST_P(OnePass, ShowsTheGroupsInUseAndTellsWhetherEveryResultIsIn) {
  const PassRow& r = GetParam();
  // The other mode gets the opposite groups, cut to six bits: 0x21 leaves 0x1E. A pass that read
  // the wrong mode's byte would then mark the wrong groups as unused.
  const BYTE other = static_cast<BYTE>(~r.groupBits & 0x3F);
  const Lib_LoopTest::Page page = r.mode == Mode::Normal ? PageOf(r.value, r.groupBits, other)
                                                         : PageOf(r.value, other, r.groupBits);
  Lib_LoopTest::GroupSlots slots;
  slots.ethernet = r.ethernet;
  for (int g = 0; g < 6; ++g) slots.hasSlots[g] = (r.slotGroups >> g & 1) != 0;
  Lib_LoopTest::ResultTexts texts;
  // The filler shows which texts the pass left alone; an empty text could not be told from one
  // that was cleared.
  texts.fill(CString("old"));
  EXPECT_EQ(Lib_LoopTest::EvaluatePass(r.mode, page, slots, r.displayGroup, texts), r.allFinal);
  const unsigned covered = Lib_LoopTest::CommandGroupsOf(r.displayGroup);
  for (int i = 0; i < 48; ++i) {
    const int g = i / 8;
    // The order of the choices matters: a group outside the display keeps its old text even when
    // it is also unused. With notUsed 0x38, results 24 to 47 read "Не используется".
    const CString expected = !(covered >> g & 1) ? CString("old")
                             : (r.notUsed >> g & 1) ? CString("Не используется")
                                                    : CString(r.shown);
    EXPECT_EQ(texts[i], expected) << "result " << i;
  }
}

// A command group is in use when its bit is set on the page and it has time slots, or the line is
// Ethernet. Bits 0x3F with slots 0x0F leave 0x30 unused; bits 0x21 with slots 0x01 leave 0x3E.
// Unused groups count as final. In the rows for display groups 0 and 10 the value 0 is not final,
// so a true result means no group was looked at.
INSTANTIATE_TEST_SUITE_P(
    Rows, OnePass,
    testing::Values(
        PassRow{"normal_group_1_all_in", Mode::Normal, 1, 0x3F, 0x3F, false, 12, "1.500  мс", 0, true},
        PassRow{"normal_group_1_waiting", Mode::Normal, 1, 0x3F, 0x3F, false, 0, "Нет ответа", 0, false},
        // a group the test did not cover never keeps the passes going
        PassRow{"group_not_in_the_test", Mode::Normal, 7, 0x05, 0x3F, false, 0, "Нет ответа", 0x02, false},
        PassRow{"no_group_of_the_display_in_the_test", Mode::Normal, 8, 0x07, 0x3F, false, 0, "", 0x38, true},
        PassRow{"no_slots_no_results", Mode::Normal, 9, 0x3F, 0x0F, false, -31001, "Тест не пройден", 0x30, false},
        PassRow{"ethernet_needs_no_slots", Mode::Normal, 9, 0x3F, 0x00, true, 1, "Отключен", 0, true},
        PassRow{"group_4_after_nothing_else", Mode::Normal, 4, 0x3F, 0x3F, false, 7500, "937.500  мс", 0, true},
        PassRow{"one_plus_one_uses_its_own_bits_and_slots", Mode::OnePlusOne, 9, 0x21, 0x01, false, 2, "0.250   ",
                0x3E, true},
        PassRow{"one_plus_one_waiting", Mode::OnePlusOne, 8, 0x3F, 0x3F, false, 7501, "Нет ответа", 0, false},
        PassRow{"display_group_0_changes_nothing", Mode::Normal, 0, 0x3F, 0x3F, false, 0, "", 0, true},
        PassRow{"display_group_10_changes_nothing", Mode::OnePlusOne, 10, 0x3F, 0x3F, false, 0, "", 0, true}),
    [](const testing::TestParamInfo<PassRow>& info) { return std::string(info.param.name); });

TEST_F(Strings, TheConfigurationGivesWorkingSlotsToTheNormalTestAndReserveSlotsToOnePlusOne) {
  std::array<BYTE, CONFIG_BLOCK_SIZE> block{};
  ChannelConfig<BYTE> channel(block.data());
  channel.SetWorkingSlots(1, 0x10);
  // The highest of the 32 bits is set, so a check that treated the slot mask as a signed number
  // and asked for more than zero would miss this group.
  channel.SetReserveSlots(4, 0x80000000u);
  const Lib_LoopTest::GroupSlots normal = Lib_LoopTest::GroupSlotsOf(block.data(), Mode::Normal);
  const Lib_LoopTest::GroupSlots reserve = Lib_LoopTest::GroupSlotsOf(block.data(), Mode::OnePlusOne);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // separate macro arguments.
  EXPECT_EQ(normal.hasSlots, (std::array<bool, 6>{false, true, false, false, false, false}));
  EXPECT_EQ(reserve.hasSlots, (std::array<bool, 6>{false, false, false, false, true, false}));
  EXPECT_FALSE(normal.ethernet);
  // Ethernet is combined with another flag, so the rule has to test the bit rather than compare
  // the whole line mode. The channel writes into the block itself, which the next call reads
  // again.
  channel.SetLineMode(LINE_MODE_ETHERNET | LINE_MODE_OPTICAL);
  EXPECT_TRUE(Lib_LoopTest::GroupSlotsOf(block.data(), Mode::OnePlusOne).ethernet);
}

// ---------------------------------------------------------------- the display's steps

struct DisplayRow {
  const char* name;
  Mode mode;
  BYTE displayGroup;
  BYTE groupBits;     // of the tested mode
  // Poll 0 is the page handed to Begin, so 0 means the results are in before any pause.
  int settlesAfter;   // polls after which the results are in; -1: never
  int polls;          // each after one pause of the mode
  const char* shown;  // TPE1 command 1 at the end ("" untouched)
};
void PrintTo(const DisplayRow& r, std::ostream* os) { *os << r.name; }

class DisplaySteps : public Strings, public testing::WithParamInterface<DisplayRow> {};

TEST_P(DisplaySteps, PausesAndPollsWhileResultsAreMissingUpToTheModesPasses) {
  const DisplayRow& r = GetParam();
  const bool normal = r.mode == Mode::Normal;
  // The device's page after `polls` polls.
  auto pageAfter = [&](int polls) {
    const bool in = r.settlesAfter >= 0 && polls >= r.settlesAfter;
    // The mode not under test gets no groups at all, so reading its byte by mistake would show "Не
    // используется".
    return normal ? PageOf(in ? 12 : 0, r.groupBits, 0) : PageOf(in ? 12 : 0, 0, r.groupBits);
  };
  Lib_LoopTest::GroupSlots slots;
  // With slots everywhere, the group bits of the page alone decide which groups are in use.
  slots.hasSlots.fill(true);
  Lib_LoopTest::Display display(r.mode, r.displayGroup, slots);
  Lib_LoopTest::ResultTexts texts;
  int polls = 0;
  std::vector<unsigned> pauses;
  // Begin evaluates the starting page and may end the display at once. Otherwise each round notes
  // the pause first and then hands over the page of the next poll, the order a caller has to keep.
  for (auto next = display.Begin(pageAfter(0), texts); next == Lib_LoopTest::Display::Next::PauseThenPoll;) {
    // Stops a display that never ends; the longest row needs 16 polls.
    ASSERT_LT(polls, 100) << "the display does not end";
    pauses.push_back(display.PauseMs());
    next = display.AfterPoll(pageAfter(++polls), texts);
  }
  EXPECT_EQ(polls, r.polls);
  EXPECT_EQ(display.Polls(), r.polls);
  // Compares the number of pauses and the length of each one. A normal display that never settles
  // pauses 11 times 600 ms, 6.6 s in all; a 1+1 display pauses 16 times 400 ms, 6.4 s.
  EXPECT_EQ(pauses, std::vector<unsigned>(r.polls, normal ? 600u : 400u));
  EXPECT_EQ(texts[0], CString(r.shown));
}

// A normal display evaluates the starting page and those of polls 1 to 10, then makes an eleventh
// poll that it does not evaluate. The 1+1 display does the same with 15 evaluated polls and a
// sixteenth.
INSTANTIATE_TEST_SUITE_P(
    Rows, DisplaySteps,
    testing::Values(
        DisplayRow{"in_at_the_start_no_pause_no_poll", Mode::Normal, 1, 0x3F, 0, 0, "1.500  мс"},
        DisplayRow{"in_after_two_polls", Mode::Normal, 7, 0x3F, 2, 2, "1.500  мс"},
        DisplayRow{"in_with_the_tenth_poll_is_shown", Mode::Normal, 9, 0x3F, 10, 10, "1.500  мс"},
        // the eleventh poll is the last: it runs, but nothing shows it
        DisplayRow{"in_with_the_last_poll_is_not_shown", Mode::Normal, 1, 0x3F, 11, 11, "Нет ответа"},
        DisplayRow{"never_in", Mode::Normal, 1, 0x3F, -1, 11, "Нет ответа"},
        DisplayRow{"one_plus_one_in_with_the_fifteenth_poll", Mode::OnePlusOne, 9, 0x3F, 15, 15, "1.500   "},
        DisplayRow{"one_plus_one_never_in", Mode::OnePlusOne, 1, 0x3F, -1, 16, "Нет ответа"},
        // a command group outside the test keeps nothing going
        DisplayRow{"group_not_in_the_test", Mode::Normal, 1, 0x3E, -1, 0, "Не используется"},
        DisplayRow{"display_group_10_shows_nothing", Mode::OnePlusOne, 10, 0x3F, -1, 0, ""}),
    [](const testing::TestParamInfo<DisplayRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- buttons

// A run of buttons: consecutive ids (or the ids listed), consecutive codes, one display group.
struct ButtonRun {
  // The order counts: the button at index i sends firstCode + i.
  std::vector<int> ids;
  BYTE firstCode;
  BYTE displayGroup;
};
std::vector<int> Ids(int first, int count) {
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) ids.push_back(first + i);
  return ids;
}

// The second run lists its ids because they jump from 1345 to 1355, while its codes run on from
// 0x09 to 0x10. A braced single id makes a vector of one element, not a vector of that size.
const std::vector<ButtonRun> kNormalButtons = {
    {Ids(1337, 8), 0x01, 1}, {{1345, 1355, 1356, 1357, 1358, 1359, 1360, 1361}, 0x09, 2}, {Ids(1409, 8), 0x11, 3},
    {{1346}, 0x19, 1},       {{1362}, 0x1A, 2},  {{1417}, 0x1B, 3},  {{1371}, 0x1C, 7},
    {Ids(1372, 8), 0x21, 4}, {Ids(1389, 8), 0x29, 5}, {Ids(1426, 8), 0x31, 6},
    {{1380}, 0x39, 4},       {{1397}, 0x3A, 5},  {{1434}, 0x3B, 6},  {{1406}, 0x3C, 8},
    {{1407}, 0x40, 9}};
// Run for run, the codes are the normal ones plus 0x80 and the display groups are the same. Ids
// overlap between the dialogs: 1409 sends 0x11 in the normal one and 0xC0 here, so the two tables
// cannot be merged.
const std::vector<ButtonRun> kOnePlusOneButtons = {
    {Ids(1416, 8), 0x81, 1}, {Ids(1424, 8), 0x89, 2}, {Ids(1480, 8), 0x91, 3},
    {{1415}, 0x99, 1},       {{1414}, 0x9A, 2},       {{1488}, 0x9B, 3}, {{1411}, 0x9C, 7},
    {Ids(1432, 8), 0xA1, 4}, {Ids(1440, 8), 0xA9, 5}, {Ids(1497, 8), 0xB1, 6},
    {{1413}, 0xB9, 4},       {{1412}, 0xBA, 5},       {{1505}, 0xBB, 6}, {{1410}, 0xBC, 8},
    {{1409}, 0xC0, 9}};

struct Expected {
  BYTE code;
  BYTE displayGroup;
  // Needed by the comparison of whole maps in the button test.
  bool operator==(const Expected&) const = default;
};
void PrintTo(const Expected& e, std::ostream* os) {
  *os << "code 0x" << std::hex << int(e.code) << std::dec << ", group " << int(e.displayGroup);
}

// An id listed twice would silently keep its last entry here, so ids within one table must be
// unique.
std::map<int, Expected> ExpectedOf(const std::vector<ButtonRun>& runs) {
  std::map<int, Expected> out;
  for (const ButtonRun& run : runs)
    for (std::size_t i = 0; i < run.ids.size(); ++i)
      out[run.ids[i]] = {static_cast<BYTE>(run.firstCode + i), run.displayGroup};
  return out;
}

TEST(LoopTestButtons, EveryStartButtonOfBothDialogsSendsItsCodeAndShowsItsGroup) {
  for (const auto& [layout, runs] : {std::pair{&Lib_LoopTest::NormalLayout(), &kNormalButtons},
                                     std::pair{&Lib_LoopTest::OnePlusOneLayout(), &kOnePlusOneButtons}}) {
    SCOPED_TRACE(layout->templateId);
    // A refused emplace reports an id that occurs twice; plain assignment would hide it. The 57
    // buttons are 48 commands, 6 groups, 2 directions and 1 for both.
    std::map<int, Expected> made;
    for (const Lib_LoopTest::StartButton& b : Lib_LoopTest::StartButtons(*layout))
      EXPECT_TRUE(made.emplace(b.id, Expected{b.code, b.displayGroup}).second) << "button " << b.id << " twice";
    EXPECT_EQ(made.size(), 57u);
    EXPECT_EQ(made, ExpectedOf(*runs));
  }
}

// ---------------------------------------------------------------- templates

TEST(LoopTestTemplates, TheResourceSetHoldsTheTemplatesTheTablesMake) {
  for (const Lib_LoopTest::Layout* layout : {&Lib_LoopTest::NormalLayout(), &Lib_LoopTest::OnePlusOneLayout()}) {
    SCOPED_TRACE(layout->templateId);
    // The generated text goes through the resource parser first, so both sides are compared as
    // parsed templates and differences in layout of the text do not matter.
    Lib_Resource::ResourceSet made;
    CString error;
    ASSERT_TRUE(Lib_Resource::ParseResourceText(Lib_LoopTest::TemplateText(*layout), "tables", made, error))
        << error.ToUtf8();
    const Lib_Resource::DialogTemplate* expected = made.Dialog(layout->templateId);
    const Lib_Resource::DialogTemplate* built = Lib_Resource::BuiltIn()->Dialog(layout->templateId);
    ASSERT_TRUE(expected && built);
    EXPECT_EQ(built->caption, expected->caption);
    EXPECT_EQ(built->cx, expected->cx);
    EXPECT_EQ(built->cy, expected->cy);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(built->controls.size(), expected->controls.size())
        << "res/journals_looptest.rc differs from the tables: run hmizeb-looptest-templates";
    // Controls are compared position by position, so a changed order fails too; in a dialog
    // template the order also sets the tab order.
    for (std::size_t i = 0; i < expected->controls.size(); ++i) {
      const auto &b = built->controls[i], &e = expected->controls[i];
      EXPECT_TRUE(b.kind == e.kind && b.id == e.id && b.text == e.text && b.style == e.style && b.rect == e.rect)
          << "control " << i << " (id " << e.id << ") differs: run hmizeb-looptest-templates";
    }
  }
}

}  // namespace
