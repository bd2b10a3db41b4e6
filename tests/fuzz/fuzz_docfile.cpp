// Fuzz target: loading document files. Each input is loaded twice: as a file
// by itself, and as edits of a complete saved document (a length, then
// offset/value pairs), so that every section, the counts and the checksum
// are reached. Loading never reads or writes outside the document's buffers
// (each buffer has its exact size), a reader bounded by the table's size
// never leaves the table whatever count was loaded, and what a complete
// file loads saves back to the same bytes but the access-archive flag.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "document_file.h"

namespace {

struct Buffers {
  std::array<std::unique_ptr<BYTE[]>, CONFIG_BLOCK_COUNT> config;
  std::unique_ptr<BYTE[]> reserve, status0, status1, archive, counters, page3, origin;
  std::array<std::unique_ptr<BYTE[]>, DocFile::JOURNAL_COUNT> journals;
  DocFile::DocumentImage image;

  Buffers() {
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) image.config[i] = Make(config[i], CONFIG_BLOCK_SIZE);
    image.reserveBlock = Make(reserve, RESERVE_BLOCK_SIZE);
    image.statusPage0 = Make(status0, DocFile::STATUS_PAGE_BYTES);
    image.statusPage1 = Make(status1, DocFile::STATUS_PAGE_BYTES);
    for (int j = 0; j < DocFile::JOURNAL_COUNT; ++j) image.journals[j] = Make(journals[j], DocFile::JOURNAL_BYTES);
    image.accessArchive = Make(archive, DocFile::ARCHIVE_BYTES);
    image.commandCounters = Make(counters, DocFile::COMMAND_COUNTERS_BYTES);
    image.counterPage3 = Make(page3, DocFile::COUNTER_PAGE3_BYTES);
    image.origin = Make(origin, DocFile::ORIGIN_BYTES);
  }
  static BYTE* Make(std::unique_ptr<BYTE[]>& p, std::size_t n) {
    p = std::make_unique<BYTE[]>(n);  // heap, exact size: ASan sees every overrun
    return p.get();
  }
};

// What the readers of the journals and the archive do with a loaded count.
unsigned WalkTables(const DocFile::DocumentImage& image) {
  unsigned sum = 0;
  for (int j = 0; j < DocFile::JOURNAL_COUNT; ++j) {
    const std::size_t n = DocFile::RecordsInTable(image.counts[j]);
    for (std::size_t r = 0; r < n; ++r) sum += image.journals[j][r * DocFile::EVENT_RECORD_BYTES + 10];
  }
  const std::size_t n = DocFile::RecordsInTable(image.counts[DocFile::COUNT_ACCESS_ARCHIVE]);
  for (std::size_t r = 0; r < n; ++r) sum += image.accessArchive[r * DocFile::ACCESS_RECORD_BYTES + 25];
  return sum;
}

void LoadAndCheck(const std::vector<BYTE>& file) {
  Buffers doc;
  const DocFile::LoadResult result = DocFile::LoadImage(file, doc.image);
  if (!result.opened) {
    if (file.size() >= DocFile::HEADER_BYTES) std::abort();
    return;
  }
  if (doc.image.flags[DocFile::FLAG_ACCESS_ARCHIVE] != 0) std::abort();
  volatile unsigned sink = WalkTables(doc.image);
  (void)sink;
  if (file.size() < DocFile::FILE_SIZE) {
    if (result.checksumPresent) std::abort();
    return;
  }
  if (result.checksumMismatch || result.boxes.size() != 0) return;
  // A complete, accepted file saves back to itself, but for the counts, which
  // come back sign-extended, and the access-archive flag, cleared on load.
  std::vector<BYTE> again;
  DocFile::SaveImage(doc.image, again);
  for (std::size_t i = 0; i < DocFile::OFFSET_FLAGS + DocFile::FLAG_ACCESS_ARCHIVE; ++i)
    if (again[i] != file[i]) std::abort();
  for (std::size_t i = DocFile::OFFSET_READ_TIMES; i < DocFile::OFFSET_CHECKSUM; ++i)
    if (again[i] != file[i]) std::abort();
}

const std::vector<BYTE>& BaseFile() {
  static const std::vector<BYTE> base = [] {
    Buffers doc;
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i)
      std::memset(doc.image.config[i], static_cast<int>(i + 1), CONFIG_BLOCK_SIZE);
    doc.image.counts = {3100, 5, -1, 40};
    doc.image.flags = {1, 1, 1, 1, 1, 1};
    std::vector<BYTE> out;
    DocFile::SaveImage(doc.image, out);
    return out;
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LoadAndCheck(std::vector<BYTE>(data, data + size));

  if (size < 3) return 0;
  std::vector<BYTE> file = BaseFile();
  const std::size_t length = (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8) |
                              (static_cast<std::size_t>(data[2]) << 16)) %
                             (DocFile::FILE_SIZE + 16);
  if (length > DocFile::FILE_SIZE) file.resize(length, 0xA5);  // a longer file: extra bytes are ignored
  for (std::size_t i = 3; i + 4 <= size; i += 4) {
    const std::size_t at = (static_cast<std::size_t>(data[i]) | (static_cast<std::size_t>(data[i + 1]) << 8) |
                            (static_cast<std::size_t>(data[i + 2]) << 16)) %
                           file.size();
    file[at] = data[i + 3];
  }
  if (length < file.size()) file.resize(length);
  LoadAndCheck(file);
  return 0;
}
