/*
 * Turns a read's two raw counters into a whole bar position.
 */
#include "journal_progress_rule.h"

#include <algorithm>

namespace Lib_Journals {

int ProgressPercent(std::int16_t count, std::uint32_t progress, int capacity) {
  if (count <= 0 || capacity <= 0) return 0;
  // With count 5000 and capacity 3100, progress 1550 gives 50, not 31.
  const int records = std::min<int>(count, capacity);
  const double percent = static_cast<double>(progress) / records * 100.0;
  return percent >= 100.0 ? 100 : static_cast<int>(percent);
}

}  // namespace Lib_Journals
