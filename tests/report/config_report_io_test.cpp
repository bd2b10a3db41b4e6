// Command inputs and outputs, the channel command of each row and the alarm
// signalling.
#include "config_report_fixture.h"

#include <string>

namespace ConfigReportTest {
namespace {

// Writes command rows, alarm sources and delays into the configuration through the fixture's
// setters, builds the whole report and compares the lines between two headings with lists put
// together by hand. The comparisons are exact, so tabs, units and blank lines in an expected list
// all count. One set of rows is checked in three successive sections, because the input, output
// and row-command parts print different fields of the same row. The alarm tests run through tables
// of cases and overwrite the same setting on each pass.
std::string N(int n) { return std::to_string(n); }

using InputsAndOutputs = ConfigFixture;

TEST_F(InputsAndOutputs, RowStatesAndTheirDetailLines) {
  // Row 1: nothing. Row 2: converter row. Row 3: discrete command 5. Row 4: GOOSE
  // command 24. Row 5: both kinds (discrete wins), output type 3. Row 6: a command
  // with no kind bit. Rows 7-16: nothing.
  Channel().SetConverterRows(0x0002);
  Io().SetCommandIo(1, {CommandIoEntry::MakeInputFlags(5, true, OUTPUT_FIXED), 300, 0, 0});
  // The raw flag byte packs three fields: bits 0-4 are the debounce time in ms, bit 5 the input
  // control and bits 6-7 the output type. 0x25 is 32 + 5, so 5 ms, control on and type 0, whose
  // section shows no duration even though 100 is stored.
  Io().SetCommandIo(2, {0x25, 100, 5, IO_KIND_DISCRETE});
  // 31 is the largest debounce time that fits five bits, and 65535 the largest 16-bit duration.
  Io().SetCommandIo(3, {CommandIoEntry::MakeInputFlags(31, false, OUTPUT_EXTEND), 65535, 24, IO_KIND_GOOSE});
  Io().SetCommandIo(4, {0xC0, 7, 7, IO_KIND_DISCRETE | IO_KIND_GOOSE});
  // 0x41 is type 1 with 1 ms of debounce. Without a kind bit the state reads as off, yet the
  // detail lines are still expected, unlike in rows 7-16, which have a state line alone.
  Io().SetCommandIo(5, {0x41, 20, 9, 0});

  const Lines lines = Report();
  Lines inputs{kInputs,
               "Вход 1",
               "\tСостояние:\tОтключен",
               "Вход 2",
               "\tСостояние:\tДискретный вход / GOOSE",
               "\tАнтидребезг:\t5 мс",
               "\tКонтроль входа:\t5 сек.",
               "Вход 3",
               "\tСостояние:\tДискретный вход 5",
               "\tАнтидребезг:\t5 мс",
               "\tКонтроль входа:\t5 сек.",
               "Вход 4",
               "\tСостояние:\tGOOSE вход 24",
               "\tАнтидребезг:\t31 мс",
               "\tКонтроль входа:\tОтключен",
               "Вход 5",
               "\tСостояние:\tДискретный вход 7",
               "\tАнтидребезг:\t0 мс",
               "\tКонтроль входа:\tОтключен",
               "Вход 6",
               "\tСостояние:\tОтключен",
               "\tАнтидребезг:\t1 мс",
               "\tКонтроль входа:\tОтключен"};
  for (int n = 7; n <= 16; ++n) {
    inputs.push_back("Вход " + N(n));
    inputs.push_back("\tСостояние:\tОтключен");
  }
  inputs.push_back(kBlank);
  EXPECT_EQ(Section(lines, kInputs, kOutputs), inputs);

  // The output type decides the details: type 1 adds a duration, type 2 an extension time, type 0
  // only the type line, and type 3, set by 0xC0 in row 5, nothing after the state.
  Lines outputs{kOutputs,
                "Выход дискретный 1",
                "\tСостояние:\tОтключен",
                "Выход дискретный 2",
                "\tСостояние:\tGOOSE / Дискретный выход",
                "\tТип команды:\tФикс. длительность",
                "\tДлительность:\t300 мс",
                "Выход дискретный 3",
                "\tСостояние:\tДискретный выход 5",
                "\tТип команды:\t\"Как есть\" в канале",
                "Выход дискретный 4",
                "\tСостояние:\tGOOSE выход 24",
                "\tТип команды:\tУдлинение",
                "\tУдлинение:\t65535 мс",
                "Выход дискретный 5",
                "\tСостояние:\tДискретный выход 7",
                "Выход дискретный 6",
                "\tСостояние:\tОтключен",
                "\tТип команды:\tФикс. длительность",
                "\tДлительность:\t20 мс"};
  for (int n = 7; n <= 16; ++n) {
    outputs.push_back("Выход дискретный " + N(n));
    outputs.push_back("\tСостояние:\tОтключен");
  }
  outputs.push_back(kBlank);
  EXPECT_EQ(Section(lines, kOutputs, kRowCommands), outputs);

  Lines rows{kRowCommands};
  // Six values are given and the other ten are zero. Row 2 is a converter row with command number
  // 0, so it reads as off here, while row 6 shows its command 9 although it has no kind bit.
  const int commands[16] = {0, 0, 5, 24, 7, 9};
  for (int n = 1; n <= 16; ++n) {
    const int c = commands[n - 1];
    // A row with a command is one list entry with a line break inside it, not two entries.
    rows.push_back(c != 0 ? "Вход / выход " + N(n) + ":\r\n\tСоответствует команде приёма\\передачи:\t" + N(c)
                          : "Вход / выход " + N(n) + ":\tОтключен");
    rows.push_back(kBlank);
  }
  // Each row brings its own blank line and this one closes the section, which makes 1 + 2 * 16 + 1
  // = 34 entries.
  rows.push_back(kBlank);
  EXPECT_EQ(Section(lines, kRowCommands, kAlarms), rows);
}

// ---- alarm signalling ----------------------------------------------------------

struct SourceCase {
  BYTE source;
  const char* text;
  const char* logic;  // line under the source line, masks TX_ACK and WRK
};

// Sources 16 and 200 stand for values past the last known one: they print the error text but still
// get a logic line, joined with & as for source 14. Only source 13 joins with +. The other sources
// leave an empty line, so an output takes two lines whatever its source.
const SourceCase kSourceCases[] = {
    {0, "Не используется", ""},
    {1, "Подтверждение передачи команды 1-16", ""},
    {2, "Подтверждение приёма команды 1-16", ""},
    {3, "Срабатывание устройства", ""},
    {4, "Авария приёма ЛИ1", ""},
    {5, "Авария приёма ЛИ2", ""},
    {6, "LOS канала связи ЛИ1", ""},
    {7, "LOS канала связи ЛИ2", ""},
    {8, "Yellow alarm/A канала связи ЛИ1", ""},
    {9, "Yellow alarm/A канала связи ЛИ2", ""},
    {10, "Ошибка конфигурации", ""},
    {11, "Ошибка установки времени", ""},
    {12, "Контроль дискретных входов", ""},
    {13, "Логика объединения событий \"ИЛИ\"", "\tL2 = TX_ACK+WRK"},
    {14, "Логика объединения событий \"И\"", "\tL2 = TX_ACK&WRK"},
    {15, "Аппаратная авария", ""},
    {16, "Ошибка", "\tL2 = TX_ACK&WRK"},
    {200, "Ошибка", "\tL2 = TX_ACK&WRK"},
};

using AlarmSignalling = ConfigFixture;

TEST_F(AlarmSignalling, EachSourceTextAndTheLineUnderIt) {
  for (const SourceCase& c : kSourceCases) {
    Io().SetAlarmOutput(1, {c.source, 0x05, 0x00});  // SIGN2
    // Output index 1 is SIGN2, and the section ends at a SIGN3 line that has no source. Giving
    // output index 2 a source in this test would take that end line away.
    const Lines s = Section(Report(), "\tКоммутация выхода для SIGN2:\t" + std::string(c.text),
                            "\tКоммутация выхода для SIGN3:\tНе используется");
    const Lines expected{"\tКоммутация выхода для SIGN2:\t" + std::string(c.text), c.logic};
    EXPECT_EQ(s, expected) << int{c.source};
  }
}

struct LogicCase {
  const char* what;
  AlarmOutputConfig output;
  const char* line;
};

// Event names follow the bits of the first mask from bit 0 (TX_ACK) to bit 7 (YA_Li1), then bits
// 0-5 of the second (YA_Li2 to WA_1P1). For 0x88 and 0x11 that is bits 3 and 7, then bits 0 and 4:
// AK_Li1, YA_Li1, YA_Li2, HWA.
const LogicCase kLogicCases[] = {
    {"OR, no event", {13, 0x00, 0x00}, "\t\t\t\tЛогика SIGN1 не задана!"},
    {"AND, no event", {14, 0x00, 0x00}, "\t\t\t\tЛогика SIGN1 не задана!"},
    {"bits 6-7 of the second mask are no event", {13, 0x00, 0xC0}, "\t\t\t\tЛогика SIGN1 не задана!"},
    {"one event", {13, 0x00, 0x20}, "\tL1 = WA_1P1"},
    {"every event, AND", {14, 0xFF, 0xFF},
     "\tL1 = TX_ACK&RX_ACK&WRK&AK_Li1&AK_Li2&LOS_Li1&LOS_Li2&YA_Li1&YA_Li2&CFG_ERR&T_ERR&CDI&HWA&WA_1P1"},
    {"events of both masks, OR", {13, 0x88, 0x11}, "\tL1 = AK_Li1+YA_Li1+YA_Li2+HWA"},
};

TEST_F(AlarmSignalling, LogicLines) {
  for (const LogicCase& c : kLogicCases) {
    Io().SetAlarmOutput(0, c.output);
    const Lines lines = Report();
    const Lines s = Section(lines, kAlarms, "\tКоммутация выхода для SIGN2:\tНе используется");
    // The six lines are the heading, the two input functions, a blank line, the SIGN1 source and
    // its logic line. The size must hold before s[5] is read.
    ASSERT_EQ(s.size(), 6u) << c.what;
    EXPECT_EQ(s[5], c.line) << c.what;
  }
}

TEST_F(AlarmSignalling, InputFunctionsDelaysAndAutomaticReset) {
  struct Case {
    BYTE value;
    const char* text;
  };
  const Case cases[] = {{0, "Не используется"},
                        {1, "Внешний сброс сигнализаций"},
                        {2, "Вывод входов команд"},
                        {3, "Вывод выходов команд"},
                        {4, "Вывод входов и выходов команд"},
                        {5, "Ошибка"},
                        {255, "Ошибка"}};
  for (const Case& c : cases) {
    Io().SetAlarmInput1Source(c.value);
    // Input 2 gets the mirrored value, so a report that swaps the inputs fails: value 1 pairs with
    // 3, and 5 or 255 pair with 4. Only value 2 pairs with itself. The first five cases sit at the
    // index equal to their value, which lets the check below look the text up directly.
    Io().SetAlarmInput2Source(static_cast<BYTE>(4 - (c.value > 4 ? 0 : c.value)));
    const Lines s = Section(Report(), kAlarms, kBlank);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1], "\tНазначение входа сигнализации 1:\t" + std::string(c.text)) << int{c.value};
    EXPECT_EQ(s[2], "\tНазначение входа сигнализации 2:\t" + std::string(cases[4 - (c.value > 4 ? 0 : c.value)].text));
  }

  Io().SetAlarmInput1Delay(65535);
  Io().SetAlarmInput2Delay(0);
  // The delays 1, 1001, ... 5001 all differ, so a delay printed beside the wrong output shows up.
  for (int n = 0; n < 6; ++n) Io().SetAlarmOutputDelay(n, static_cast<WORD>(1000 * n + 1));
  Io().SetAlarmAutoReset(true);
  const Lines s = Section(Report(), "Задержка на срабатывание входа сигнализации 1:\t65535 мс", kNetwork);
  Lines expected{"Задержка на срабатывание входа сигнализации 1:\t65535 мс",
                 "Задержка на срабатывание входа сигнализации 2:\t0 мс"};
  for (int n = 1; n <= 6; ++n)
    expected.push_back("Задержка на срабатывание выхода SIGN" + N(n) + ":\t" + N(1000 * (n - 1) + 1) + " мс");
  expected.push_back("Автоматический сброс реле сигнализаций 2-6:\tВключен");
  expected.push_back(kBlank);
  EXPECT_EQ(s, expected);
}

}  // namespace
}  // namespace ConfigReportTest
