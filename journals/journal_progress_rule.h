// The progress bar of a journal read: the share of the announced records that
// has arrived, as a whole percentage within 0..100.
#pragma once
#include <cstdint>

namespace Lib_Journals {

// Records the document's event journals hold, and the access-archive entries
// a read can deliver.
inline constexpr int JOURNAL_CAPACITY = 3100;
inline constexpr int ARCHIVE_CAPACITY = 2115;

// progress / count x 100, computed in double precision and truncated, with
// the count taken as at most `capacity` (a read stops there); 0 when the count
// is 0 or below (a count above 32,767 arrives negative), at most 100.
int ProgressPercent(std::int16_t count, std::uint32_t progress, int capacity);

}  // namespace Lib_Journals
