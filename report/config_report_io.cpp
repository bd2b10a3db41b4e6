// Configuration report: command inputs and outputs, the channel command of each
// input/output row, and the alarm signalling.
#include "config_report_sections.h"

#include <iterator>

namespace Lib_Report::ConfigReport {

namespace {

enum : UINT {
  kInputs = 462,
  kInput = 464,
  kDiscreteInput = 1381,
  kGooseInput = 1380,
  kConverterInput = 1382,
  kOff = 600,
  kState = 1336,
  kDebounce = 463,
  kInputControl = 613,
  kInputControlOn = 614,
  kOutputs = 611,
  kOutput = 655,
  kDiscreteOutput = 1385,
  kGooseOutput = 1384,
  kConverterOutput = 1383,
  kCommandType = 465,
  kAsIs = 466,
  kFixed = 468,
  kExtend = 467,
  kDuration = 469,
  kExtension = 470,
  kRowCommands = 615,
  kRowCommand = 616,
  kRowOff = 471,
  kAlarms = 455,
  kAlarmInput1 = 644,
  kAlarmInput2 = 1004,
  kAlarmOutput = 456,
  kNoLogic = 627,
  kLogicPrefix = 639,
  kAlarmInputDelay = 982,
  kAlarmOutputDelay = 983,
  kAutoReset = 984,
  kError = 422,
};

// Function of an alarm input, values 0 .. 4.
constexpr UINT kAlarmInputFunctions[] = {457, 640, 641, 642, 643};
// Source of an alarm output, values 0 .. 15.
constexpr UINT kAlarmSources[] = {457, 458, 459, 460, 344, 617, 618, 619, 620, 621, 622, 623, 760, 624, 625, 967};
constexpr BYTE kLastAlarmSource = 15;
// Events of the logic: logicMask1 bits 0-7, then logicMask2 bits 0-5 (bits 6-7 carry none).
constexpr UINT kEventMnemonics[] = {628, 629, 638, 630, 631, 632, 633, 634, 635, 636, 637, 762, 968, 1003};
constexpr int kEventCount = 14;
static_assert(std::size(kEventMnemonics) == kEventCount);

// A row is in use when it carries a channel command or is a converter row.
struct Row {
  CommandIoEntry e;
  bool converter;
  bool InUse() const { return e.channelCommand != 0 || converter; }
};

Row RowOf(const Writer& w, int i) { return Row{w.Io().CommandIo(i), w.Channel().IsConverterRow(i)}; }

// The state text of a row: a discrete or GOOSE channel command (discrete wins
// when both kind bits are set), else the converter text, else "Отключен".
CString RowState(const Row& r, UINT discreteId, UINT gooseId, UINT converterId) {
  if (r.e.channelCommand != 0 && (r.e.ioKind & IO_KIND_DISCRETE)) return Writer::Msg(discreteId, int{r.e.channelCommand});
  if (r.e.channelCommand != 0 && (r.e.ioKind & IO_KIND_GOOSE)) return Writer::Msg(gooseId, int{r.e.channelCommand});
  return Str(r.converter ? converterId : kOff);
}

CString AlarmInputFunction(BYTE value) {
  return Str(value < std::size(kAlarmInputFunctions) ? kAlarmInputFunctions[value] : kError);
}

CString AlarmSource(BYTE value) { return Str(value <= kLastAlarmSource ? kAlarmSources[value] : kError); }

// The logic line under an alarm output: for the two logic sources and for every
// value above the table (which joins with "&" like AND); empty otherwise.
CString LogicLine(int n, const AlarmOutputConfig& a) {
  if (a.source != ALARM_SOURCE_LOGIC_OR && a.source != ALARM_SOURCE_LOGIC_AND && a.source <= kLastAlarmSource)
    return CString();
  const unsigned events = a.logicMask1 | (unsigned{a.logicMask2} & 0x3Fu) << 8;
  if (events == 0) return CString("\t\t\t\t") + Writer::Msg(kNoLogic, n);
  const CString separator = a.source == ALARM_SOURCE_LOGIC_OR ? "+" : "&";
  CString line = CString("\t") + Writer::Msg(kLogicPrefix, n);
  bool first = true;
  for (int bit = 0; bit < kEventCount; ++bit) {
    if ((events >> bit & 1u) == 0) continue;
    if (!first) line += separator;
    first = false;
    line += Str(kEventMnemonics[bit]);
  }
  return line;
}

}  // namespace

void WriteInputs(Writer& w) {
  w.Heading(kInputs);
  for (int i = 0; i < COMMAND_IO_COUNT; ++i) {
    const Row r = RowOf(w, i);
    w.Line(kInput, i + 1);
    w.Line(kState, RowState(r, kDiscreteInput, kGooseInput, kConverterInput));
    if (r.InUse()) {
      w.Line(kDebounce, r.e.Debounce());
      w.Line(kInputControl, Str(r.e.InputControl() ? kInputControlOn : kOff));
    }
  }
  w.Blank();
}

void WriteOutputs(Writer& w) {
  w.Heading(kOutputs);
  for (int i = 0; i < COMMAND_IO_COUNT; ++i) {
    const Row r = RowOf(w, i);
    w.Line(kOutput, i + 1);
    w.Line(kState, RowState(r, kDiscreteOutput, kGooseOutput, kConverterOutput));
    if (!r.InUse()) continue;
    switch (r.e.OutputType()) {
      case OUTPUT_AS_IS:
        w.Line(kCommandType, Str(kAsIs));
        break;
      case OUTPUT_FIXED:
        w.Line(kCommandType, Str(kFixed));
        w.Line(kDuration, unsigned{r.e.outputTime});
        break;
      case OUTPUT_EXTEND:
        w.Line(kCommandType, Str(kExtend));
        w.Line(kExtension, unsigned{r.e.outputTime});
        break;
      default:  // type 3 has no text
        break;
    }
  }
  w.Blank();
}

void WriteRowCommands(Writer& w) {
  w.Heading(kRowCommands);
  for (int i = 0; i < COMMAND_IO_COUNT; ++i) {
    const BYTE command = w.Io().CommandIo(i).channelCommand;
    if (command != 0)
      w.Line(kRowCommand, i + 1, int{command});
    else
      w.Line(kRowOff, i + 1);
    w.Blank();
  }
  w.Blank();
}

void WriteAlarmSignalling(Writer& w) {
  const IoConfig<const BYTE> io = w.Io();
  w.Heading(kAlarms);
  w.Line(kAlarmInput1, AlarmInputFunction(io.AlarmInput1Source()));
  w.Line(kAlarmInput2, AlarmInputFunction(io.AlarmInput2Source()));
  w.Blank();
  for (int n = 1; n <= ALARM_OUTPUT_COUNT; ++n) {
    const AlarmOutputConfig a = io.AlarmOutput(n - 1);
    w.Line(kAlarmOutput, n, AlarmSource(a.source));
    w.Line(LogicLine(n, a));
  }
  w.Blank();
  w.Line(kAlarmInputDelay, 1, unsigned{io.AlarmInput1Delay()});
  w.Line(kAlarmInputDelay, 2, unsigned{io.AlarmInput2Delay()});
  for (int n = 1; n <= ALARM_OUTPUT_COUNT; ++n) w.Line(kAlarmOutputDelay, n, unsigned{io.AlarmOutputDelay(n - 1)});
  w.Line(kAutoReset, OnOffText(io.IsAlarmAutoReset()));
  w.Blank();
}

}  // namespace Lib_Report::ConfigReport
