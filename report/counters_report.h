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
#include <cstdint>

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

// Counter page 3 (220 bytes): the loop-test results of both modes, the
// alarm-output counters, then the command groups each loop test covered.
// Loop-test results are signed 16-bit values in 1/8 ms, TPE1 commands 1-24
// then TPE2 commands 1-24. Group bits: bit 0 TPE1 commands 1-8, 1 TPE1 9-16,
// 2 TPE1 17-24, 3 TPE2 1-8, 4 TPE2 9-16, 5 TPE2 17-24 (bits 6 and 7 unused).
namespace CounterPage3 {
inline constexpr std::size_t kLoopTestResultCount = 48;
inline constexpr std::size_t results = 0;             // int16[48], normal mode
inline constexpr std::size_t results1P1 = 96;         // int16[48], 1+1 mode
inline constexpr std::size_t alarmOutputs = 192;      // int32[6]
inline constexpr std::size_t groupsInUse = 216;       // group bits, normal mode
inline constexpr std::size_t groupsInUse1P1 = 217;    // group bits, 1+1 mode
inline constexpr std::size_t kUsedSize = 218;         // bytes 218 and 219 carry nothing

static_assert(results + 2 * kLoopTestResultCount == results1P1, "the 1+1 results follow the normal ones");
static_assert(results1P1 + 2 * kLoopTestResultCount == alarmOutputs, "the alarm counters follow the results");
static_assert(alarmOutputs + 4 * 6 == groupsInUse, "the group bits follow the alarm counters");
static_assert(groupsInUse + 1 == groupsInUse1P1 && groupsInUse1P1 + 1 == kUsedSize);
static_assert(kUsedSize <= COUNTER_PAGE3_SIZE, "every field lies inside the page");
}  // namespace CounterPage3

// Read-only view of the loop-test part of counter page 3, for either mode.
class LoopTestResults {
 public:
  enum class Mode { Normal, OnePlusOne };
  static constexpr int kCommandGroups = 6;

  explicit LoopTestResults(const BYTE* page3) : m_page(page3) {}
  explicit LoopTestResults(const std::array<BYTE, COUNTER_PAGE3_SIZE>& page3) : m_page(page3.data()) {}

  // Result `index` (0-23 TPE1 commands 1-24, 24-47 TPE2 commands 1-24), 1/8 ms.
  std::int16_t Result(Mode mode, int index) const {
    if (index < 0 || index >= static_cast<int>(CounterPage3::kLoopTestResultCount)) return 0;
    const std::size_t at = (mode == Mode::Normal ? CounterPage3::results : CounterPage3::results1P1) + 2 * index;
    return static_cast<std::int16_t>(m_page[at] | (m_page[at + 1] << 8));
  }
  // Whether command group `group` (0-5) took part in the test of `mode`.
  bool GroupInUse(Mode mode, int group) const {
    if (group < 0 || group >= kCommandGroups) return false;
    const BYTE bits = m_page[mode == Mode::Normal ? CounterPage3::groupsInUse : CounterPage3::groupsInUse1P1];
    return (bits >> group & 1) != 0;
  }

 private:
  const BYTE* m_page;
};

void AppendCountersReport(const std::array<BYTE, COMMAND_COUNTERS_SIZE>& counters,
                          const std::array<BYTE, COUNTER_PAGE3_SIZE>& page3, CStringArray& lines);

}  // namespace Lib_Report
