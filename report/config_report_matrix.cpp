// Configuration report: cross-connection matrices, logical combination of the
// output columns and the time slots of the line interfaces.
#include "config_report_sections.h"

namespace Lib_Report::ConfigReport {

namespace {

enum : UINT {
  kLogicalCombination = 416,
  kOr = 418,
  kAnd = 417,
  kError = 422,
  kTimeSlots = 435,
  kLineTimeSlots = 848,
  kTimeSlotLine = 436,
  kSlotNotUsed = 847,
};

constexpr UINT kMatrixHeadings[GROUP_COUNT] = {408, 409, 606};
// Entry text of each of the six matrix blocks (MATRIX_INPUTS_TO_TPE1 ...).
constexpr UINT kMatrixEntries[MATRIX_BLOCK_COUNT] = {410, 411, 412, 413, 414, 415};
// The output columns of the logical combination: local outputs, Tx TPE1, Tx TPE2.
constexpr UINT kOperatorLines[3] = {419, 420, 421};

// Time slots a restricted (NRZ C37.94) line lists: 0 .. 12.
constexpr int kRestrictedSlots = 13;
constexpr int kAllSlots = 32;

// Who may hold a time slot, in the order the report looks them up.
struct SlotCandidate {
  bool reserve;
  int group;  // group bit 0 .. 5, also the index of its mask
  UINT text;
};
constexpr SlotCandidate kSlotCandidates[] = {
    {false, 0, 439}, {false, 3, 441}, {false, 1, 440}, {false, 4, 442}, {false, 2, 607}, {false, 5, 608},
    {true, 0, 443},  {true, 3, 445},  {true, 1, 444},  {true, 4, 446},  {true, 2, 609},  {true, 5, 610},
};

void WriteLineTimeSlots(Writer& w, int line) {
  const ConfigDerived& d = w.derived;
  const ChannelConfig<const BYTE> c = w.Channel();
  w.Line(kLineTimeSlots, line);
  const int count = d.IsRestricted(line) ? kRestrictedSlots : kAllSlots;
  for (int slot = 0; slot < count; ++slot) {
    UINT text = kSlotNotUsed;
    if (slot != 0) {  // time slot 0 carries the frame alignment and is never assigned
      for (const SlotCandidate& k : kSlotCandidates) {
        const bool onLine = k.reserve ? d.ReserveOn(line, k.group) : d.WorkingOn(line, k.group);
        const DWORD mask = k.reserve ? c.ReserveSlots(k.group) : c.WorkingSlots(k.group);
        if (onLine && HasTimeSlot(mask, slot)) {
          text = k.text;  // several claimants: the first one is named
          break;
        }
      }
    }
    w.Line(kTimeSlotLine, slot, Str(text));
  }
}

}  // namespace

void WriteMatrices(Writer& w) {
  // Blocks in pairs, row by row within a pair: inputs to TPE1/TPE2, then
  // receive TPE1 to outputs/TPE2, then receive TPE2 to outputs/TPE1.
  static constexpr int kPairs[3][2] = {{MATRIX_INPUTS_TO_TPE1, MATRIX_INPUTS_TO_TPE2},
                                       {MATRIX_TPE1_TO_OUTPUTS, MATRIX_TPE1_TO_TPE2},
                                       {MATRIX_TPE2_TO_OUTPUTS, MATRIX_TPE2_TO_TPE1}};
  const ChannelConfig<const BYTE> c = w.Channel();
  for (int group = 0; group < GROUP_COUNT; ++group) {
    const int first = COMMANDS_PER_GROUP * group + 1;
    w.Heading(kMatrixHeadings[group]);
    CString text;  // one element; each entry ends with its own line break
    for (const auto& pair : kPairs) {
      for (int source = 0; source < COMMANDS_PER_GROUP; ++source) {
        for (int block : pair) {
          const BYTE row = c.MatrixRow(group, block, source);
          for (int destination = 0; destination < COMMANDS_PER_GROUP; ++destination)
            if (row >> destination & 1)
              text += Writer::Msg(kMatrixEntries[block], first + source, first + destination);
        }
      }
    }
    w.Line(text);
  }
}

void WriteLogicalCombination(Writer& w) {
  const ModuleConfig<const BYTE> m = w.Module();
  w.Heading(kLogicalCombination);
  for (int group = 0; group < GROUP_COUNT; ++group) {
    for (int column = 0; column < 3; ++column) {
      for (int command = 0; command < COMMANDS_PER_GROUP; ++command) {
        const BYTE op = m.Operator(group, OperatorIndex(column, command));
        const UINT text = op == OPERATOR_OR ? kOr : op == OPERATOR_AND ? kAnd : kError;
        w.Line(kOperatorLines[column], COMMANDS_PER_GROUP * group + command + 1, Str(text));
      }
    }
  }
  w.Blank();
}

void WriteTimeSlots(Writer& w) {
  const ConfigDerived& d = w.derived;
  w.Heading(kTimeSlots);
  if (d.li1On) WriteLineTimeSlots(w, LINE_INTERFACE_1);
  if (d.li2On) {
    w.Blank();
    WriteLineTimeSlots(w, LINE_INTERFACE_2);
  }
  w.Blank();
}

}  // namespace Lib_Report::ConfigReport
