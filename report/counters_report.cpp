/*
 * Turns the counter pages into text from a table: each row gives a heading, a line template, the
 * start of its 32-bit counters and their count. One loop prints the rows in table order, which
 * differs from the order in the pages.
 */
#include "counters_report.h"

#include "report_frame.h"

namespace Lib_Report {

void AppendCountersReport(const std::array<BYTE, COMMAND_COUNTERS_SIZE>& counters,
                          const std::array<BYTE, COUNTER_PAGE3_SIZE>& page3, CStringArray& lines) {
  struct Block {
    UINT heading;
    UINT line;
    const BYTE* first;
    int count;
  };
  const Block blocks[] = {
      {542, 529, counters.data() + CommandCounters::txCommands, 24},
      {728, 730, counters.data() + CommandCounters::discreteInputs, 16},
      {729, 731, counters.data() + CommandCounters::discreteOutputs, 16},
      {1294, 1296, counters.data() + CommandCounters::digitalInputs, 16},
      {1295, 1297, counters.data() + CommandCounters::digitalOutputs, 16},
      {543, 529, counters.data() + CommandCounters::rxCommands, 24},
      {541, 529, page3.data() + CounterPage3::alarmOutputs, 6},
  };
  const CString lineEnd = Str(Ids::kLineEnd);
  for (const Block& b : blocks) {
    lines.Add(Str(b.heading));
    const CString lineTemplate = Str(b.line);
    for (int n = 0; n < b.count; ++n) {
      CString line;
      // Numbers start at 1, offsets at 0: for txCommands at byte 128, n = 2 reads bytes 136-139
      // and prints as 3.
      line.FormatMessage(lineTemplate, n + 1, static_cast<int>(ReadI32(b.first + 4 * n)));
      lines.Add(line);
    }
    lines.Add(lineEnd);
  }
}

}  // namespace Lib_Report
