#include "comtrade_search.h"

#include "comtrade_strings.h"

#include <cstdlib>
#include <cstring>

namespace Lib_Comtrade {

namespace {

bool SameStamp(const EventRecord& a, const EventRecord& b) { return std::memcmp(&a.time, &b.time, sizeof a.time) == 0; }

CString Line(UINT id, int value) {
  CString s;
  s.FormatMessage(id, value);
  return s;
}

// The search target and the journal's moments, with what both date
// searches share.
class Search {
 public:
  Search(const JournalView& journal, const SearchKey& key, const ShowBox& showBox)
      : m_journal(journal), m_key(key), m_showBox(showBox) {
    m_target = Moment{key.century + BcdToDecimal(key.year), BcdToDecimal(key.month),  BcdToDecimal(key.day),
                      BcdToDecimal(key.hour),               BcdToDecimal(key.minute), BcdToDecimal(key.second)};
  }

  // The index of the record nearest to the target in whole seconds (the
  // oldest of equals; the first record in the target's own second ends the
  // scan), -1 for an empty journal, -2 after a box.
  int NearestRecord() {
    if (m_target.year < 2000 || !IsValidMoment(m_target)) {
      Show(InvalidMomentLines(m_target));
      return -2;
    }
    const int count = m_journal.Count();
    if (count == 0) return -1;
    if (!Valid(count - 1)) {
      Show(CString::Loaded(IDS_BAD_OLDEST_DATE));
      return -2;
    }
    std::int64_t best = Distance(count - 1);
    int r = count - 1;
    for (int i = count - 1; i >= 0; --i) {
      if (!Valid(i)) continue;
      const std::int64_t d = Distance(i);
      if (d == 0) return i;
      if (d < best) {
        best = d;
        r = i;
      }
    }
    return r;
  }

  bool Valid(int i) const { return IsValidMoment(MomentOf(i)); }
  Moment MomentOf(int i) const { return RecordMoment(m_journal[i].time); }
  std::int64_t ToTarget(int i) const { return SecondsOf(m_target) - SecondsOf(MomentOf(i)); }
  std::int64_t Distance(int i) const { return std::llabs(ToTarget(i)); }
  // Milliseconds from record i to the target; positive when the record lies before it.
  std::int64_t MsToTarget(int i) const {
    return 1000 * ToTarget(i) + m_key.milliseconds - static_cast<std::int64_t>(m_journal[i].time.Millis());
  }
  void Show(const CString& text) const {
    if (m_showBox) m_showBox(text, BoxIcon::Error);
  }
  const JournalView& Journal() const { return m_journal; }
  const SearchKey& Key() const { return m_key; }

 private:
  const JournalView& m_journal;
  const SearchKey& m_key;
  const ShowBox& m_showBox;
  Moment m_target;
};

}  // namespace

BYTE ToBcd(int value) { return static_cast<BYTE>((value / 10) * 16 + value % 10); }

int BcdToDecimal(BYTE value) {
  // The hexadecimal digits up to the first one above 9.
  const int high = value >> 4, low = value & 0x0F;
  if (high == 0) return low <= 9 ? low : 0;
  if (high > 9) return 0;
  return low <= 9 ? high * 10 + low : high;
}

SearchKey KeyFromRow(const IntervalRow& row) {
  SearchKey key;
  key.century = row.year < 2000 ? 1900 : 2000;
  key.day = ToBcd(row.day);
  key.month = ToBcd(row.month);
  key.year = ToBcd(row.year - key.century);
  key.hour = ToBcd(row.hour);
  key.minute = ToBcd(row.minute);
  key.second = ToBcd(row.second);
  key.milliseconds = row.millisecond;
  return key;
}

CString InvalidMomentLines(const Moment& m) {
  CString text;
  if (m.year <= 2000 || m.year > 2088) text += Line(IDS_BAD_YEAR, m.year);
  const bool monthValid = m.month >= 1 && m.month <= 12;
  if (!monthValid) text += Line(IDS_BAD_MONTH, m.month);
  if (m.day < 1 || m.day > 31 || (monthValid && m.day > DaysInMonth(m.year, m.month))) text += Line(IDS_BAD_DAY, m.day);
  if (m.hour > 23) text += Line(IDS_BAD_HOUR, m.hour);
  if (m.minute > 59) text += Line(IDS_BAD_MINUTE, m.minute);
  if (m.second > 59) text += Line(IDS_BAD_SECOND, m.second);
  return text;
}

int FindIntervalEnd(const JournalView& journal, const SearchKey& key, const ShowBox& showBox) {
  Search search(journal, key, showBox);
  int r = search.NearestRecord();
  if (r < 0) return r;
  const std::int64_t q = search.MsToTarget(r);
  if (q <= 0 || r == 0) return r;
  // The newest record met that lies strictly before the target.
  std::int64_t bestQ = q;
  for (int j = r - 1; j >= 0; --j) {
    if (!search.Valid(j)) continue;
    const std::int64_t qj = search.MsToTarget(j);
    if (qj <= 0) break;
    if (qj < bestQ) {
      bestQ = qj;
      r = j;
    }
  }
  return r;
}

int FindIntervalStart(const JournalView& journal, const SearchKey& key, const ShowBox& showBox) {
  Search search(journal, key, showBox);
  const int r = search.NearestRecord();
  if (r < 0) return r;
  std::int64_t c;
  if (r >= 1) {
    if (!search.Valid(r - 1)) {
      CString text = InvalidMomentLines(search.MomentOf(r - 1));
      text += Line(IDS_ROW_NUMBER, r);
      search.Show(text);
      return -2;
    }
    c = SecondsOf(search.MomentOf(r - 1)) - SecondsOf(search.MomentOf(r));
  } else {
    c = search.Distance(0);
  }
  if (c == 0) {
    // The nearest record shares its second with its newer neighbour: the
    // first record from it toward newer ones that reaches the target's
    // second and milliseconds.
    const int m = BcdToDecimal(key.second) * 1000 + key.milliseconds;
    for (int j = r; j >= 0; --j)
      if (static_cast<int>(journal[j].time.milliseconds.Get()) >= m) return j;
    return r;
  }
  if (r == 0) return 0;
  // Of the nearest record and its newer neighbour, the earlier one.
  const std::int64_t a = -search.ToTarget(r - 1), b = -search.ToTarget(r);
  return b > a ? r - 1 : r;
}

int FindKindIntervalStart(const JournalView& journal, const SearchKey& key, int kind, const ShowBox& showBox) {
  // The oldest and the newest record step like any other: a set whose
  // first record is of another kind would have no channel for its initial
  // states.
  const int n = FindIntervalStart(journal, key, showBox);
  if (n < 0) return -1;
  for (int j = n; j >= 0; --j)
    if (IsOfKind(journal.Code(j), kind)) return j;
  return -1;
}

int OldestWithSameStamp(const JournalView& journal, int index) {
  const int count = journal.Count();
  if (index < 0 || index >= count) return -1;
  if (index == 0) return 0;
  for (int j = index; j < count - 1; ++j)
    if (!SameStamp(journal[j], journal[j + 1])) return j;
  return count - 1;
}

int NewestWithSameStamp(const JournalView& journal, int index) {
  if (index < 0 || index >= journal.Count()) return -1;
  for (int j = index; j >= 1; --j)
    if (!SameStamp(journal[j], journal[j - 1])) return j;
  return 0;
}

}  // namespace Lib_Comtrade
