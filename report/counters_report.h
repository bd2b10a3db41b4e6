// The command counters report: seven blocks of counters (commands sent to the
// channel, discrete inputs and outputs, digital inputs and outputs, commands
// received from the channel, alarm outputs), each a heading, one line per
// counter and a blank element.
#pragma once
#include "cstring.h"
#include "report_context.h"
#include "wintypes.h"

#include <array>
#include <cstddef>

namespace Lib_Report {

// Counter pages 1 and 2 (448 bytes): 112 signed 32-bit little-endian counters.
namespace CommandCounters {
inline constexpr std::size_t discreteInputs = 0;    // int32[16]
inline constexpr std::size_t digitalInputs = 64;    // int32[16]
inline constexpr std::size_t txCommands = 128;      // int32[24]
inline constexpr std::size_t rxCommands = 224;      // int32[24]
inline constexpr std::size_t discreteOutputs = 320; // int32[16]
inline constexpr std::size_t digitalOutputs = 384;  // int32[16]
}  // namespace CommandCounters

// Counter page 3 (220 bytes): loop-test results, then the alarm-output counters.
namespace CounterPage3 {
inline constexpr std::size_t alarmOutputs = 192;  // int32[6]
}  // namespace CounterPage3

void AppendCountersReport(const std::array<BYTE, COMMAND_COUNTERS_SIZE>& counters,
                          const std::array<BYTE, COUNTER_PAGE3_SIZE>& page3, CStringArray& lines);

}  // namespace Lib_Report
