/*
 * Turns a DocumentImage into the fixed-size file image and back. Writer and Reader each keep one
 * position and one running sum, so the order of calls in SaveImage and LoadImage is the layout
 * itself and has to agree between the two. Saving ends by storing the sum; loading compares its
 * own sum with the stored one and clears the read flags when they differ. ComputeChecksum gets the
 * same sum from a finished image by offsets.
 */
#include "document_file.h"

#include "byte_sum.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace DocFile {

namespace {

// Writes the sections in file order and keeps the running sum.
class Writer {
 public:
  explicit Writer(BYTE* out) : m_out(out) {}
  void Bytes(const BYTE* p, std::size_t n) {
    // This call both copies the section and sums it. Nothing here checks the end of the buffer:
    // the fixed section sizes, which add up to FILE_SIZE, keep m_pos inside it.
    m_sum += SumBytes(m_out + m_pos, p, n);
    m_pos += n;
  }
  void Count(std::int16_t count) {
    // A count of -1 is stored as FF FF FF FF and lowers the sum by 1 modulo 2^32; added byte by
    // byte it would raise the sum by 1,020.
    const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(count));  // sign-extended
    for (int i = 0; i < 4; ++i) m_out[m_pos + i] = static_cast<BYTE>(v >> (8 * i));
    m_sum += v;
    m_pos += 4;
  }
  void Sum() {
    // Low byte first: a sum of 0x00012345 is stored as 45 23 01 00. The four bytes do not enter
    // the sum, so this has to be the last call of a save.
    for (int i = 0; i < 4; ++i) m_out[m_pos + i] = static_cast<BYTE>(m_sum >> (8 * i));
    m_pos += 4;
  }
  std::size_t Position() const { return m_pos; }

 private:
  BYTE* m_out;
  std::size_t m_pos = 0;
  DWORD m_sum = 0;
};

// Reads the sections in file order; a section the file ends inside is filled
// as far as the file goes.
class Reader {
 public:
  explicit Reader(std::span<const BYTE> file) : m_file(file) {}
  // Copies up to n bytes to dst, adds them to the sum; the number copied.
  std::size_t Take(BYTE* dst, std::size_t n) {
    // m_pos grows only by what was taken, so it cannot pass the file's size and the subtraction
    // cannot wrap. With 100 bytes left, a 228-byte section gets 100 and later calls get 0.
    const std::size_t got = std::min(n, m_file.size() - m_pos);
    if (got) {
      const BYTE* src = m_file.data() + m_pos;
      m_sum += SumBytes(dst, src, got);
    }
    m_pos += got;
    return got;
  }
  // A section with a message box when it is incomplete.
  void Section(BYTE* dst, std::size_t n, UINT box, std::vector<UINT>& boxes) {
    if (Take(dst, n) != n) boxes.push_back(box);
  }
  // Bytes that do not enter the sum by themselves (the counts).
  std::size_t TakeRaw(BYTE* dst, std::size_t n) {
    // The stored checksum is read this way too, so it does not count toward itself.
    const std::size_t got = std::min(n, m_file.size() - m_pos);
    if (got) std::memcpy(dst, m_file.data() + m_pos, got);
    m_pos += got;
    return got;
  }
  void AddToSum(DWORD v) { m_sum += v; }
  DWORD Sum() const { return m_sum; }

 private:
  std::span<const BYTE> m_file;
  std::size_t m_pos = 0;
  DWORD m_sum = 0;
};

// Indexed by block number minus 3. The ids have gaps (R4 is 939, R5 is 941, R7 is 1298), so they
// cannot be computed from the block number.
constexpr UINT kUpperBlockBoxes[8] = {IDS_BLOCK_R3_MISSING, IDS_BLOCK_R4_MISSING, IDS_BLOCK_R5_MISSING,
                                      IDS_BLOCK_R6_MISSING, IDS_BLOCK_R7_MISSING, IDS_BLOCK_R8_MISSING,
                                      IDS_BLOCK_R9_MISSING, IDS_BLOCK_R10_MISSING};
constexpr UINT kLowerBlockBoxes[3] = {IDS_BLOCK_R0_MISSING, IDS_BLOCK_R1_MISSING, IDS_BLOCK_R2_MISSING};

}  // namespace

void SaveImage(const DocumentImage& image, std::span<BYTE, FILE_SIZE> out) {
  Writer w(out.data());
  w.Bytes(image.header.data(), HEADER_BYTES);
  for (int i = 0; i < 3; ++i) w.Bytes(image.config[i], CONFIG_BLOCK_SIZE);
  w.Bytes(image.reserveBlock, RESERVE_BLOCK_SIZE);
  w.Bytes(image.statusPage0, STATUS_PAGE_BYTES);
  for (BYTE* journal : image.journals) w.Bytes(journal, JOURNAL_BYTES);
  w.Bytes(image.accessArchive, ARCHIVE_BYTES);
  w.Bytes(image.commandCounters, COMMAND_COUNTERS_BYTES);
  BYTE flags[FLAG_COUNT];
  for (int i = 0; i < FLAG_COUNT; ++i) flags[i] = static_cast<BYTE>(image.flags[i]);
  w.Bytes(flags, FLAG_COUNT);
  for (std::int16_t count : image.counts) w.Count(count);
  for (const auto& t : image.readTimes) w.Bytes(t.data(), READ_TIME_BYTES);
  for (std::size_t i = 3; i < CONFIG_BLOCK_COUNT; ++i) w.Bytes(image.config[i], CONFIG_BLOCK_SIZE);
  w.Bytes(image.counterPage3, COUNTER_PAGE3_BYTES);
  w.Bytes(image.statusPage1, STATUS_PAGE_BYTES);
  w.Bytes(image.origin, ORIGIN_BYTES);
  w.Sum();
}

void SaveImage(const DocumentImage& image, std::vector<BYTE>& out) {
  out.resize(FILE_SIZE);
  SaveImage(image, std::span<BYTE, FILE_SIZE>(out.data(), FILE_SIZE));
}

LoadResult LoadImage(std::span<const BYTE> file, DocumentImage& image) {
  LoadResult result;
  if (file.size() > FILE_SIZE) file = file.first(FILE_SIZE);
  if (file.size() < HEADER_BYTES) return result;
  result.opened = true;
  std::vector<UINT>& boxes = result.boxes;
  Reader r(file);
  r.Take(image.header.data(), HEADER_BYTES);
  for (int i = 0; i < 3; ++i) r.Section(image.config[i], CONFIG_BLOCK_SIZE, kLowerBlockBoxes[i], boxes);
  r.Section(image.reserveBlock, RESERVE_BLOCK_SIZE, IDS_RESERVE_BLOCK_MISSING, boxes);
  r.Section(image.statusPage0, STATUS_PAGE_BYTES, IDS_STATUS_LOAD_ERROR, boxes);
  for (BYTE* journal : image.journals) r.Section(journal, JOURNAL_BYTES, IDS_EVENTS_MISSING, boxes);
  r.Section(image.accessArchive, ARCHIVE_BYTES, IDS_EVENTS_MISSING, boxes);
  r.Section(image.commandCounters, COMMAND_COUNTERS_BYTES, IDS_COUNTERS_LOAD_ERROR, boxes);

  // The flags and the counts are one section with one box.
  BYTE flags[FLAG_COUNT];
  const std::size_t flagsRead = r.Take(flags, FLAG_COUNT);
  // A file that ends after two flags replaces just those two; flags 2 to 4 keep what the image
  // held, and the archive flag is still zeroed below.
  for (std::size_t i = 0; i < flagsRead; ++i) image.flags[i] = flags[i];
  bool countsComplete = flagsRead == FLAG_COUNT;
  for (int k = 0; k < COUNT_COUNT && countsComplete; ++k) {
    BYTE bytes[4];
    if (r.TakeRaw(bytes, 4) != 4) {
      countsComplete = false;  // a count cut short keeps what the document held
      break;
    }
    const std::uint32_t stored = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                 (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                 (static_cast<std::uint32_t>(bytes[3]) << 24);
    // A stored 0x0001000A loads as 10, but the sum takes the full 32-bit value. Summing the
    // shortened count instead would report a mismatch for a file whose checksum is right.
    image.counts[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(stored & 0xFFFF));
    r.AddToSum(stored);  // the stored value, as a signed 32-bit value (same bits modulo 2^32)
  }
  if (!countsComplete) boxes.push_back(IDS_READ_FLAGS_LOAD_ERROR);
  image.flags[FLAG_ACCESS_ARCHIVE] = 0;  // the archive is never shown from a file

  for (int t = 0; t < TIME_COUNT; ++t) {
    // An incomplete read time adds no box. Only the configuration time reports through the result
    // whether its six bytes were there.
    const std::size_t got = r.Take(image.readTimes[t].data(), READ_TIME_BYTES);
    if (t == TIME_CONFIGURATION) result.configReadTimeValid = got == READ_TIME_BYTES;
  }
  for (std::size_t i = 3; i < CONFIG_BLOCK_COUNT; ++i)
    r.Section(image.config[i], CONFIG_BLOCK_SIZE, kUpperBlockBoxes[i - 3], boxes);
  r.Section(image.counterPage3, COUNTER_PAGE3_BYTES, IDS_COUNTER_PAGE3_MISSING, boxes);
  r.Section(image.statusPage1, STATUS_PAGE_BYTES, IDS_STATUS_LOAD_ERROR, boxes);
  r.Section(image.origin, ORIGIN_BYTES, IDS_STATUS_LOAD_ERROR, boxes);

  result.computedSum = r.Sum();
  BYTE stored[4];
  if (r.TakeRaw(stored, 4) != 4) return result;  // no checksum: nothing to check
  result.checksumPresent = true;
  result.storedSum = static_cast<DWORD>(stored[0]) | (static_cast<DWORD>(stored[1]) << 8) |
                     (static_cast<DWORD>(stored[2]) << 16) | (static_cast<DWORD>(stored[3]) << 24);
  // The buffers and counts were filled before this test, so after a mismatch they still hold the
  // file's data; the cleared flags are what marks it as not read.
  if (result.storedSum != result.computedSum) {
    result.checksumMismatch = true;
    boxes.push_back(IDS_FILE_CHANGED);
    image.flags.fill(0);
    result.configReadTimeValid = false;
  }
  return result;
}

DWORD ComputeChecksum(std::span<const BYTE, OFFSET_CHECKSUM> file) {
  DWORD sum = SumBytes(nullptr, file.data(), OFFSET_COUNTS);
  for (int k = 0; k < COUNT_COUNT; ++k) {
    const std::size_t at = OFFSET_COUNTS + 4 * static_cast<std::size_t>(k);
    // Each count is added as one 32-bit number, as Writer::Count does: 300 adds 300, while its
    // bytes 2C 01 would add just 45.
    sum += static_cast<DWORD>(file[at]) | (static_cast<DWORD>(file[at + 1]) << 8) |
           (static_cast<DWORD>(file[at + 2]) << 16) | (static_cast<DWORD>(file[at + 3]) << 24);
  }
  sum += SumBytes(nullptr, file.data() + OFFSET_READ_TIMES, OFFSET_CHECKSUM - OFFSET_READ_TIMES);
  return sum;
}

}  // namespace DocFile
