// ".zeb" files told apart only by their four header bytes and their five
// read times, and the lines in which the reports show such a time.
#pragma once
#include "document_file.h"
#include "own_folders.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace StampedFile {

// Second, minute, hour, day, month, year within the century.
using Stamp = std::array<BYTE, DocFile::READ_TIME_BYTES>;

struct Stamps {
  std::array<BYTE, DocFile::HEADER_BYTES> header{};
  std::array<Stamp, DocFile::TIME_COUNT> times{};  // in the order of the file (DocFile::TIME_...)
};

// Two files that differ in nothing else. Times in the order of the file:
// operational, configuration, command, technological, access archive.
inline const Stamps kFirst{{0x5A, 0x45, 0x42, 0x01},
                           {{{1, 2, 3, 4, 5, 21}, {11, 12, 13, 14, 6, 22}, {21, 22, 23, 24, 7, 23},
                             {31, 32, 1, 25, 8, 24}, {41, 42, 2, 26, 9, 25}}}};
inline const Stamps kSecond{{0x07, 0x08, 0x09, 0x0A},
                            {{{51, 52, 4, 1, 10, 26}, {53, 54, 5, 2, 11, 26}, {55, 56, 6, 3, 12, 26},
                              {57, 58, 7, 5, 1, 27}, {59, 0, 8, 6, 2, 27}}}};

// A whole file whose checksum holds: zero bytes but for `stamps` and the
// read flags of the three event journals, so that their reports can be shown.
inline std::vector<BYTE> Image(const Stamps& stamps) {
  std::vector<BYTE> file(DocFile::FILE_SIZE, 0);
  std::copy(stamps.header.begin(), stamps.header.end(), file.begin());
  for (int f : {DocFile::FLAG_OPERATIONAL, DocFile::FLAG_COMMAND, DocFile::FLAG_TECHNOLOGICAL})
    file[DocFile::OFFSET_FLAGS + f] = 1;
  for (int t = 0; t < DocFile::TIME_COUNT; ++t)
    std::copy(stamps.times[t].begin(), stamps.times[t].end(),
              file.begin() + static_cast<long>(DocFile::OFFSET_READ_TIMES + t * DocFile::READ_TIME_BYTES));
  const DWORD sum = DocFile::ComputeChecksum(std::span<const BYTE, DocFile::OFFSET_CHECKSUM>(file.data(), DocFile::OFFSET_CHECKSUM));
  for (int i = 0; i < 4; ++i) file[DocFile::OFFSET_CHECKSUM + i] = static_cast<BYTE>(sum >> (8 * i));
  return file;
}

// A folder of the test's own for such files, removed with it.
class Folder {
 public:
  Folder() : m_path(TestFolders::NewTempDir("hmizeb_stamped")) {}
  ~Folder() {
    if (!m_path.empty()) std::filesystem::remove_all(m_path);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  bool Made() const { return !m_path.empty(); }
  std::string Path(const char* name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline bool Write(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::vector<BYTE> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The header bytes and read times a file image holds.
inline Stamps Of(const std::vector<BYTE>& file) {
  Stamps s;
  if (file.size() < DocFile::FILE_SIZE) return s;
  std::copy(file.begin(), file.begin() + DocFile::HEADER_BYTES, s.header.begin());
  for (int t = 0; t < DocFile::TIME_COUNT; ++t) {
    const auto at = file.begin() + static_cast<long>(DocFile::OFFSET_READ_TIMES + t * DocFile::READ_TIME_BYTES);
    std::copy(at, at + DocFile::READ_TIME_BYTES, s.times[t].begin());
  }
  return s;
}

inline bool operator==(const Stamps& a, const Stamps& b) { return a.header == b.header && a.times == b.times; }

// "dd.mm.yy hh:mm:ss", as a report's read-time line shows `t`.
inline std::string Shown(const Stamp& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d:%02d", t[3], t[4], t[5], t[2], t[1], t[0]);
  return text;
}

inline void PrintTo(const Stamps& s, std::ostream* os) {
  *os << "header";
  for (BYTE b : s.header) *os << ' ' << int(b);
  for (const Stamp& t : s.times) *os << ", " << Shown(t);
}

}  // namespace StampedFile
