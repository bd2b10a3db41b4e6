/*
 * Parses COMTRADE configuration and ASCII data strictly, stopping at the first fault with an
 * exception that names the line. Both readers split the bytes into lines first and then each line
 * into fields, whose number must be exact. The configuration is read in order with one cursor,
 * because its counts decide how many channel and rate lines follow. Its channel counts then fix
 * the width of each data row, so it has to be read before the data.
 */
#include "comtrade_reader.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace Reader1991 {

namespace {

[[noreturn]] void Fail(size_t line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line + 1) + ": " + what);
}

// Lines ended by CR LF; a last line without its end is a fault.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    const size_t cr = bytes.find('\r', from);
    // A carriage return alone is refused here as well. The search looks only for CR, so a lone
    // line feed would stay inside the line and needs its own check below.
    if (cr == std::string::npos || cr + 1 >= bytes.size() || bytes[cr + 1] != '\n')
      Fail(lines.size(), "line not ended by CR LF");
    const std::string line = bytes.substr(from, cr - from);
    if (line.find('\n') != std::string::npos) Fail(lines.size(), "bare line feed");
    lines.push_back(line);
    from = cr + 2;
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t comma = line.find(',', from);
    // There is always one field more than commas: an empty line gives one empty field and "a,,b,"
    // gives four. Nothing is quoted, so a comma inside a name shows up as a wrong field count.
    out.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

long Integer(const std::string& s, size_t line) {
  // strtol alone would accept leading blanks, a sign or trailing letters, reading "12x" as 12.
  // Checking for digits first refuses all of these and the empty field.
  if (!AllDigits(s)) Fail(line, "not a whole number: '" + s + "'");
  return std::strtol(s.c_str(), nullptr, 10);
}

// "12A" / "12D": the count before its letter.
long Counted(const std::string& s, char letter, size_t line) {
  if (s.size() < 2 || s.back() != letter) Fail(line, std::string("count without its '") + letter + "'");
  return Integer(s.substr(0, s.size() - 1), line);
}

int TwoDigits(const std::string& s, size_t at, size_t line) {
  if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
      !std::isdigit(static_cast<unsigned char>(s[at + 1])))
    Fail(line, "date or time field is not two digits");
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// mm/dd/yy,hh:mm:ss.fraction
DateTime ReadDateTime(const std::string& s, size_t line) {
  // The length is tested first, so the fixed positions after it can be indexed. 19 characters
  // reach up to the first digit of the fraction, at index 18.
  if (s.size() < 19 || s[2] != '/' || s[5] != '/' || s[8] != ',' || s[11] != ':' || s[14] != ':' || s[17] != '.')
    Fail(line, "not mm/dd/yy,hh:mm:ss.ssssss: '" + s + "'");
  DateTime t;
  t.month = TwoDigits(s, 0, line);
  t.day = TwoDigits(s, 3, line);
  t.year = TwoDigits(s, 6, line);
  t.hour = TwoDigits(s, 9, line);
  t.minute = TwoDigits(s, 12, line);
  t.second = TwoDigits(s, 15, line);
  t.fraction = s.substr(18);
  if (!AllDigits(t.fraction)) Fail(line, "fraction of the seconds");
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
    Fail(line, "date or time out of range");
  return t;
}

}  // namespace

Configuration ReadConfiguration(const std::string& bytes) {
  const std::vector<std::string> lines = SplitLines(bytes);
  Configuration c;
  size_t n = 0;
  // Returns the fields of the current line and moves on, so a fault the caller then finds in them
  // belongs to line n - 1.
  auto next = [&](size_t fields) {
    if (n >= lines.size()) Fail(n, "file ends early");
    std::vector<std::string> f = Fields(lines[n]);
    if (f.size() != fields) Fail(n, std::to_string(f.size()) + " fields instead of " + std::to_string(fields));
    ++n;
    return f;
  };

  auto f = next(2);
  c.stationName = f[0];
  c.deviceId = f[1];
  f = next(3);
  c.total = Integer(f[0], n - 1);
  c.analog = Counted(f[1], 'A', n - 1);
  c.status = Counted(f[2], 'D', n - 1);
  if (c.total != c.analog + c.status) Fail(n - 1, "TT is not ##A + ##D");
  for (long i = 0; i < c.analog; ++i) next(10);
  for (long i = 0; i < c.status; ++i) {
    f = next(3);
    StatusChannel ch;
    ch.number = Integer(f[0], n - 1);
    ch.name = f[1];
    ch.normalState = static_cast<int>(Integer(f[2], n - 1));
    // Integer has already refused a minus sign, so testing the upper bound is enough.
    if (ch.normalState > 1) Fail(n - 1, "normal state is not 0 or 1");
    c.channels.push_back(ch);
  }
  f = next(1);
  c.lineFrequency = std::strtod(f[0].c_str(), nullptr);
  f = next(1);
  const long rates = Integer(f[0], n - 1);
  for (long i = 0; i < rates; ++i) {
    f = next(2);
    c.rates.emplace_back(std::strtod(f[0].c_str(), nullptr), Integer(f[1], n - 1));
  }
  if (n >= lines.size()) Fail(n, "no start date");
  // The date lines bypass `next` because their own comma would split them into two fields.
  c.firstSample = ReadDateTime(lines[n], n);
  ++n;
  if (n >= lines.size()) Fail(n, "no trigger date");
  c.trigger = ReadDateTime(lines[n], n);
  ++n;
  f = next(1);
  c.fileType = f[0];
  if (c.fileType != "ASCII" && c.fileType != "BINARY") Fail(n - 1, "file type");
  if (n != lines.size()) Fail(n, "lines after the file type");
  return c;
}

std::vector<Sample> ReadData(const std::string& bytes, const Configuration& configuration) {
  const std::vector<std::string> lines = SplitLines(bytes);
  std::vector<Sample> samples;
  // Sample number and time come before the channels, so a file with 0 analog and 177 status
  // channels has 179 fields per row. Analog values are counted here but not looked at.
  const size_t fields = static_cast<size_t>(2 + configuration.analog + configuration.status);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> f = Fields(lines[n]);
    if (f.size() != fields) Fail(n, std::to_string(f.size()) + " fields instead of " + std::to_string(fields));
    Sample s;
    s.number = Integer(f[0], n);
    s.time = static_cast<unsigned long long>(Integer(f[1], n));
    for (size_t i = static_cast<size_t>(2 + configuration.analog); i < f.size(); ++i) {
      if (f[i] != "0" && f[i] != "1") Fail(n, "status value '" + f[i] + "'");
      s.status.push_back(f[i] == "1");
    }
    samples.push_back(std::move(s));
  }
  return samples;
}

}  // namespace Reader1991
