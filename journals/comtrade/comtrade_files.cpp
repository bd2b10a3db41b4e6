#include "comtrade_files.h"

#include "comtrade_channels.h"
#include "comtrade_strings.h"
#include "cp1251.h"

#include <charconv>
#include <vector>

namespace Lib_Comtrade {

namespace {

constexpr const char* kCrLf = "\r\n";
// The data step hands the file this much at a time.
constexpr std::size_t kWriteChunk = 64 * 1024;
// Event code 48 (the event-counter reset, channel 24 of the full and the
// system set) is written inverted: a record with state 0 sets the channel.
constexpr WORD kInvertedCode = 48;

// (v / 10) x 16 + v mod 10, printed in hexadecimal: the two decimal digits of v.
int Bcd(int v) { return (v / 10) * 16 + v % 10; }

std::string CountLine(int kind) {
  const std::string n = std::to_string(ChannelCount(kind));
  return n + ",0A," + n + "D" + kCrLf;
}

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

template <class T>
void AppendNumber(std::string& out, T value) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, r.ptr);
}

// Rows collected and handed to the file in chunks; what was collected before
// a stop still reaches the file.
class RowSink {
 public:
  explicit RowSink(OutputFile& out) : m_out(out) { m_buffer.reserve(kWriteChunk + 1024); }
  std::string& Buffer() { return m_buffer; }
  bool MaybeWrite() { return m_buffer.size() < kWriteChunk || WriteAll(); }
  bool WriteAll() {
    const bool ok = m_buffer.empty() || m_out.Write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return ok;
  }

 private:
  OutputFile& m_out;
  std::string m_buffer;
};

// The state of every channel as it appears in a row: "s1,s2,...,sC", each
// 0 or 1; channel n is the character at 2(n - 1).
class StateList {
 public:
  explicit StateList(int channels) : m_text(channels > 0 ? static_cast<std::size_t>(2 * channels - 1) : 0, ',') {
    for (std::size_t i = 0; i < m_text.size(); i += 2) m_text[i] = '0';
  }
  void Set(int channel, bool on) { m_text[static_cast<std::size_t>(2 * (channel - 1))] = on ? '1' : '0'; }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

CString BadEventText(int index, WORD code) {
  CString s;
  s.FormatMessage(IDS_BAD_EVENT, static_cast<unsigned>(index), 0, static_cast<int>(code));
  return s;
}

CString BadTimeText(const Moment& m) {
  CString s;
  s.FormatMessage(IDS_BAD_TIME, m.year, m.month, m.day, m.hour, m.minute, m.second);
  return s;
}

// The start record's fields checked one by one (all failing lines in one
// text), then as a calendar time; empty when it can serve as the reference.
CString ReferenceTimeFaults(const Moment& m) {
  CString text;
  auto add = [&text](UINT id, int value) {
    CString line;
    line.FormatMessage(id, value);
    text += line;
  };
  if (m.year < 2000 || m.year > 2088) add(IDS_BAD_YEAR, m.year);
  if (m.month < 1 || m.month > 12) add(IDS_BAD_MONTH, m.month);
  if (m.day < 0 || m.day > 31) add(IDS_BAD_DAY, m.day);
  if (m.hour > 23) add(IDS_BAD_HOUR, m.hour);
  if (m.minute > 59) add(IDS_BAD_MINUTE, m.minute);
  if (m.second > 59) add(IDS_BAD_SECOND, m.second);
  if (text.IsEmpty() && !IsValidMoment(m)) text = BadTimeText(m);
  return text;
}

}  // namespace

std::string EncodeText(const CString& text) {
  std::string out;
  if (Lib_Text::ToCp1251(text, out)) return out;
  out.clear();
  for (int i = 0; i < text.GetLength(); ++i) {
    std::string one;
    out += Lib_Text::ToCp1251(CString(text.GetAt(i)), one) ? one : std::string("?");
  }
  return out;
}

CString StationField(const CString& station) {
  CString s = station;
  for (int i = 0; i < s.GetLength(); ++i)
    if (s.GetAt(i) == L',' || IsControl(s.GetAt(i))) s.SetAt(i, L' ');
  return s;
}

std::string HeaderBytes(const CString& description) { return EncodeText(description) + kCrLf; }

std::string ConfigHeadBytes(const CString& station, int kind) {
  return EncodeText(StationField(station)) + ",0" + kCrLf + CountLine(kind) + EncodeText(ChannelBlock(kind)) + "50" +
         kCrLf + "1" + kCrLf;
}

std::string TimeLine(const DeviceTime& t) {
  CString line;
  line.FormatMessage(IDS_TIME_LINE, Bcd(t.month), Bcd(t.day), Bcd(t.year), Bcd(t.hour), Bcd(t.minute),
                     static_cast<int>(t.Seconds()), static_cast<int>(t.Millis()));
  return EncodeText(line);
}

std::string ConfigTailBytes(int recordCount, const DeviceTime& start) {
  CString rate;
  rate.FormatMessage(IDS_RATE_LINE, recordCount);
  const std::string time = TimeLine(start);
  return EncodeText(rate) + time + time + "ASCII" + kCrLf;
}

DataOutcome WriteDataRows(const JournalView& journal, int kind, const ExportRange& range, OutputFile& out) {
  DataOutcome outcome;
  const int channels = ChannelCount(kind);
  const bool inverts = kind != COMTRADE_KIND_COMMAND;

  // Initial states: the journal's oldest record for all events (also with an
  // interval), the start record for the other kinds.
  const int first = kind == COMTRADE_KIND_ALL ? journal.Count() - 1 : range.start;
  StateList states(channels);
  {
    const EventRecord& r = journal[first];
    const WORD code = r.code.Get();
    const int ch = ComtradeChannel(code, kind);
    if (ch < 1) {
      outcome.detail = BadEventText(first, code);
      return outcome;
    }
    states.Set(ch, inverts && code == kInvertedCode ? r.state == 0 : r.state != 0);
  }

  // The time reference: the start record.
  const DeviceTime& ref = journal[range.start].time;
  const Moment refMoment = RecordMoment(ref);
  outcome.detail = ReferenceTimeFaults(refMoment);
  if (!outcome.detail.IsEmpty()) return outcome;
  const std::int64_t refSeconds = SecondsOf(refMoment);
  const std::int64_t refMillis = ref.Millis();

  RowSink sink(out);
  std::uint32_t row = 0;
  for (int i = range.start; i >= range.end; --i) {
    const EventRecord& r = journal[i];
    const WORD code = r.code.Get();
    if (!IsOfKind(code, kind)) continue;
    const Moment m = RecordMoment(r.time);
    if (!IsValidMoment(m)) {
      outcome.detail = BadTimeText(m);
      break;
    }
    const std::int64_t offset = (SecondsOf(m) - refSeconds) * 1000 + r.time.Millis() - refMillis;
    if (offset < 0) {
      outcome.detail.Format(IDS_EARLY_STAMP, m.year, m.month, m.day, m.hour, m.minute, m.second,
                            static_cast<double>(offset), i);
      break;
    }
    if (inverts && code == kInvertedCode) {
      states.Set(24, r.state == 0);
    } else {
      const int ch = ComtradeChannel(code, kind);
      if (ch < 1) {
        outcome.detail = BadEventText(i, code);
        break;
      }
      states.Set(ch, r.state != 0);
    }
    std::string& text = sink.Buffer();
    AppendNumber(text, ++row);
    text += ',';
    AppendNumber(text, static_cast<std::uint64_t>(offset));
    text += ',';
    text += states.Text();
    text += kCrLf;
    if (!sink.MaybeWrite()) {
      outcome.writeFailed = true;
      return outcome;
    }
  }
  if (!sink.WriteAll()) outcome.writeFailed = true;
  return outcome;
}

}  // namespace Lib_Comtrade
