// The ".zeb" document file: a raw image of the document's device data in a
// fixed order, 188,196 bytes, closed by a 32-bit additive checksum. No magic
// number and no version field. This library only turns the document's buffers
// into bytes and back; the document drives it (CDALVCDoc::Serialize) and shows
// the message boxes it returns.
//
// Layout (all multi-byte integers little-endian):
//        0    4  header bytes (carried from load to save, not verified)
//        4  228  configuration block R0        232  228  R1        460  228  R2
//      688 1596  reserve block                2284  228  status page 0
//     2512 34100 operational journal (3,100 records of 11 bytes)
//    36612 34100 command journal             70712 34100 technological journal
//   104812 80600 access archive (3,100 records of 26 bytes)
//   185412  448  command counters
//   185860    6  read flags: status, counters, operational, command,
//                technological, access archive (one byte each)
//   185866   16  record counts, signed 32-bit: operational, command,
//                technological, access archive
//   185882   30  read times (6 bytes each): operational, configuration,
//                command, technological, access archive
//   185912 1824  configuration blocks R3 .. R10
//   187736  220  counter page 3              187956  228  status page 1
//   188184    8  data origins                188192    4  checksum
//
// Checksum: the 32-bit sum (wrapping) of every byte at 0 .. 185,865 and
// 185,882 .. 188,191 as an unsigned value, plus the four stored counts each
// as a signed 32-bit value.
//
// Loading reads each section on its own. A section the file ends inside is
// filled as far as the file goes (the rest of its target keeps what it held)
// and adds the string id of its message box to the result; loading goes on
// with the next section. Counts load as the low 16 bits of the stored value.
// Readers of the journals and the archive bound the count by the table's size
// (RecordsInTable): a loaded count may be negative or larger than the table.
#pragma once
#include "config_layout.h"
#include "wintypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace DocFile {

inline constexpr std::size_t JOURNAL_RECORDS = 3100;
inline constexpr std::size_t EVENT_RECORD_BYTES = 11;
inline constexpr std::size_t ACCESS_RECORD_BYTES = 26;
inline constexpr std::size_t JOURNAL_BYTES = JOURNAL_RECORDS * EVENT_RECORD_BYTES;   // 34,100
inline constexpr std::size_t ARCHIVE_BYTES = JOURNAL_RECORDS * ACCESS_RECORD_BYTES;  // 80,600
inline constexpr std::size_t HEADER_BYTES = 4;
inline constexpr std::size_t STATUS_PAGE_BYTES = 228;
inline constexpr std::size_t COMMAND_COUNTERS_BYTES = 448;
inline constexpr std::size_t COUNTER_PAGE3_BYTES = 220;
inline constexpr std::size_t ORIGIN_BYTES = 8;
inline constexpr std::size_t READ_TIME_BYTES = 6;

// Journals in the order of the file.
inline constexpr int JOURNAL_OPERATIONAL = 0;
inline constexpr int JOURNAL_COMMAND = 1;
inline constexpr int JOURNAL_TECHNOLOGICAL = 2;
inline constexpr int JOURNAL_COUNT = 3;

// Read flags in the order of the file.
inline constexpr int FLAG_STATUS = 0;
inline constexpr int FLAG_COUNTERS = 1;
inline constexpr int FLAG_OPERATIONAL = 2;
inline constexpr int FLAG_COMMAND = 3;
inline constexpr int FLAG_TECHNOLOGICAL = 4;
inline constexpr int FLAG_ACCESS_ARCHIVE = 5;
inline constexpr int FLAG_COUNT = 6;

// Record counts in the order of the file.
inline constexpr int COUNT_OPERATIONAL = 0;
inline constexpr int COUNT_COMMAND = 1;
inline constexpr int COUNT_TECHNOLOGICAL = 2;
inline constexpr int COUNT_ACCESS_ARCHIVE = 3;
inline constexpr int COUNT_COUNT = 4;

// Read times in the order of the file.
inline constexpr int TIME_OPERATIONAL = 0;
inline constexpr int TIME_CONFIGURATION = 1;
inline constexpr int TIME_COMMAND = 2;
inline constexpr int TIME_TECHNOLOGICAL = 3;
inline constexpr int TIME_ACCESS_ARCHIVE = 4;
inline constexpr int TIME_COUNT = 5;

// Offsets of the sections.
inline constexpr std::size_t OFFSET_R0 = 4;
inline constexpr std::size_t OFFSET_RESERVE = OFFSET_R0 + 3 * CONFIG_BLOCK_SIZE;                 // 688
inline constexpr std::size_t OFFSET_STATUS0 = OFFSET_RESERVE + RESERVE_BLOCK_SIZE;                // 2,284
inline constexpr std::size_t OFFSET_JOURNALS = OFFSET_STATUS0 + STATUS_PAGE_BYTES;                // 2,512
inline constexpr std::size_t OFFSET_ARCHIVE = OFFSET_JOURNALS + JOURNAL_COUNT * JOURNAL_BYTES;   // 104,812
inline constexpr std::size_t OFFSET_COMMAND_COUNTERS = OFFSET_ARCHIVE + ARCHIVE_BYTES;            // 185,412
inline constexpr std::size_t OFFSET_FLAGS = OFFSET_COMMAND_COUNTERS + COMMAND_COUNTERS_BYTES;     // 185,860
inline constexpr std::size_t OFFSET_COUNTS = OFFSET_FLAGS + FLAG_COUNT;                           // 185,866
inline constexpr std::size_t OFFSET_READ_TIMES = OFFSET_COUNTS + 4 * COUNT_COUNT;                 // 185,882
inline constexpr std::size_t OFFSET_R3 = OFFSET_READ_TIMES + TIME_COUNT * READ_TIME_BYTES;        // 185,912
inline constexpr std::size_t OFFSET_COUNTER_PAGE3 = OFFSET_R3 + 8 * CONFIG_BLOCK_SIZE;            // 187,736
inline constexpr std::size_t OFFSET_STATUS1 = OFFSET_COUNTER_PAGE3 + COUNTER_PAGE3_BYTES;         // 187,956
inline constexpr std::size_t OFFSET_ORIGIN = OFFSET_STATUS1 + STATUS_PAGE_BYTES;                  // 188,184
inline constexpr std::size_t OFFSET_CHECKSUM = OFFSET_ORIGIN + ORIGIN_BYTES;                      // 188,192
inline constexpr std::size_t FILE_SIZE = OFFSET_CHECKSUM + 4;                                      // 188,196
static_assert(OFFSET_RESERVE == 688 && OFFSET_STATUS0 == 2284 && OFFSET_JOURNALS == 2512);
static_assert(OFFSET_ARCHIVE == 104812 && OFFSET_COMMAND_COUNTERS == 185412 && OFFSET_FLAGS == 185860);
static_assert(OFFSET_READ_TIMES == 185882 && OFFSET_R3 == 185912 && OFFSET_COUNTER_PAGE3 == 187736);
static_assert(OFFSET_STATUS1 == 187956 && OFFSET_ORIGIN == 188184 && FILE_SIZE == 188196);

// String ids of the message boxes of a load.
inline constexpr UINT IDS_BLOCK_R0_MISSING = 934;
inline constexpr UINT IDS_BLOCK_R1_MISSING = 935;
inline constexpr UINT IDS_BLOCK_R2_MISSING = 936;
inline constexpr UINT IDS_RESERVE_BLOCK_MISSING = 937;
inline constexpr UINT IDS_BLOCK_R3_MISSING = 938;
inline constexpr UINT IDS_BLOCK_R4_MISSING = 939;
inline constexpr UINT IDS_STATUS_LOAD_ERROR = 940;
inline constexpr UINT IDS_BLOCK_R5_MISSING = 941;
inline constexpr UINT IDS_BLOCK_R6_MISSING = 942;
inline constexpr UINT IDS_EVENTS_MISSING = 943;
inline constexpr UINT IDS_COUNTERS_LOAD_ERROR = 944;
inline constexpr UINT IDS_READ_FLAGS_LOAD_ERROR = 945;
inline constexpr UINT IDS_FILE_CHANGED = 953;
inline constexpr UINT IDS_BLOCK_R7_MISSING = 1298;
inline constexpr UINT IDS_BLOCK_R8_MISSING = 1299;
inline constexpr UINT IDS_BLOCK_R9_MISSING = 1300;
inline constexpr UINT IDS_BLOCK_R10_MISSING = 1301;
inline constexpr UINT IDS_COUNTER_PAGE3_MISSING = 1302;

// The document's data as the file sees it. The buffers stay the caller's
// (each of the size the layout gives it; none may be null); the small values
// are copied in and out by value, so the caller decides under which locks it
// reads and publishes them.
struct DocumentImage {
  std::array<BYTE, HEADER_BYTES> header{};
  std::array<BYTE*, CONFIG_BLOCK_COUNT> config{};
  BYTE* reserveBlock = nullptr;
  BYTE* statusPage0 = nullptr;
  BYTE* statusPage1 = nullptr;
  std::array<BYTE*, JOURNAL_COUNT> journals{};  // JOURNAL_BYTES each
  BYTE* accessArchive = nullptr;                // ARCHIVE_BYTES
  BYTE* commandCounters = nullptr;
  BYTE* counterPage3 = nullptr;
  BYTE* origin = nullptr;
  // On save the low byte of each flag is stored; a load sets each flag it
  // reads to the byte read, and the access-archive flag always to 0.
  std::array<DWORD, FLAG_COUNT> flags{};
  std::array<std::int16_t, COUNT_COUNT> counts{};
  // Second, minute, hour, day, month, year within the century.
  std::array<std::array<BYTE, READ_TIME_BYTES>, TIME_COUNT> readTimes{};
};

struct LoadResult {
  // False when the file holds fewer than the 4 header bytes: nothing was
  // loaded and the file cannot be opened as a document.
  bool opened = false;
  // String ids of the messages to show, in order, one per section the file
  // ends inside (the same id again for each such section).
  std::vector<UINT> boxes;
  // The configuration read time was read completely.
  bool configReadTimeValid = false;
  // The file holds its checksum; when it does not, nothing was checked.
  bool checksumPresent = false;
  // The stored checksum differs from the data: box IDS_FILE_CHANGED is the
  // last entry of `boxes`, the read flags are cleared and configReadTimeValid
  // is false; the caller applies the default configuration.
  bool checksumMismatch = false;
  DWORD computedSum = 0;
  DWORD storedSum = 0;
};

// Writes the FILE_SIZE bytes of the file into `out` (resized).
void SaveImage(const DocumentImage& image, std::vector<BYTE>& out);
// Same, into a buffer of exactly FILE_SIZE bytes.
void SaveImage(const DocumentImage& image, std::span<BYTE, FILE_SIZE> out);

// Loads `file` (the bytes the file holds; bytes after FILE_SIZE are ignored).
LoadResult LoadImage(std::span<const BYTE> file, DocumentImage& image);

// The checksum of the first OFFSET_CHECKSUM bytes of a file image.
DWORD ComputeChecksum(std::span<const BYTE, OFFSET_CHECKSUM> file);

// The number of records a reader may take from a table of `tableSize`
// records whose stored count is `count`: 0 for a negative count, at most
// the table's size.
constexpr std::size_t RecordsInTable(int count, std::size_t tableSize = JOURNAL_RECORDS) {
  if (count <= 0) return 0;
  return static_cast<std::size_t>(count) < tableSize ? static_cast<std::size_t>(count) : tableSize;
}

}  // namespace DocFile
