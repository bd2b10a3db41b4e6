// The bytes of a file set: the header file (the description), the
// configuration file in the 1991 layout (status channels only, 1000 samples
// a second, 50 Hz) and the ASCII data file, one row per exported record.
// Text is Windows-1251 with CR LF line ends.
#pragma once
#include "comtrade_range.h"

#include <cstddef>
#include <string>

namespace Lib_Comtrade {

// A file of a set, open for writing. Write and Flush return false when the
// file layer failed; Close never fails (a file closed twice stays closed).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
  virtual bool Flush() = 0;
  virtual void Close() = 0;
  // Why the last Write or Flush failed, in words.
  virtual CString FailureReason() const = 0;
};

// Windows-1251 bytes of a text; a character the code page cannot hold becomes "?".
std::string EncodeText(const CString& text);

// The station name as line 1 of the configuration file carries it: commas
// and control characters (which would add fields or lines) become blanks.
CString StationField(const CString& station);

// The header file: the description unchanged, then CR LF.
std::string HeaderBytes(const CString& description);

// The configuration file up to the sampling-rate count "1\r\n": station line,
// channel counts, the kind's channel lines, "50", "1".
std::string ConfigHeadBytes(const CString& station, int kind);
// The rest: "1000,n", the start record's time line twice, "ASCII".
std::string ConfigTailBytes(int recordCount, const DeviceTime& start);
// mm/dd/yy,hh:mm:ss.mmm and CR LF.
std::string TimeLine(const DeviceTime& t);

// How the data step ended.
struct DataOutcome {
  bool writeFailed = false;  // the file layer refused a write
  CString detail;            // not empty: stopped on a record (the rows before it were written)
};

// Writes one row per record of the kind from range.start down to range.end:
// sample number, milliseconds since the start record, the state of every
// channel of the set.
DataOutcome WriteDataRows(const JournalView& journal, int kind, const ExportRange& range, OutputFile& out);

}  // namespace Lib_Comtrade
