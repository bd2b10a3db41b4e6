// A journal read into buffers of its own: the records, the read time and the
// counts the progress bar follows. The request holds them; the document takes
// them over only when the read brought records. A read that fails, or is
// stopped before its first record came (also while it still waited behind
// another request), leaves the document's journal as it was: its records,
// count, read time, read flag, origin and modified mark.
#pragma once
#include "protocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Lib_Ops {

// What a journal read's answer brings into the document.
enum class JournalYield {
  Journal,  // the end mark came: the journal as the device holds it
  SoFar,    // stopped after records came: those records
  Nothing,  // failed, or stopped before any record came
};

// By the read's result and the records it received.
inline JournalYield YieldOf(BYTE result, std::uint32_t received) {
  if (result == ToByte(Res::RES_OK)) return JournalYield::Journal;
  if (result == ToByte(Res::RES_NO_ANSWER) && received > 0) return JournalYield::SoFar;
  return JournalYield::Nothing;
}

template <class Record>
class JournalScratch {
 public:
  // `readTime`: the document's own when the read is handed in, which a read
  // whose device announces no records leaves as it is.
  explicit JournalScratch(const ReadTime& readTime) : m_readTime(readTime) {}

  // What the read is handed.
  Record* Table() { return m_records.data(); }
  ReadTime* Time() { return &m_readTime; }
  // The counts of the read under way (the progress bar follows them).
  JournalProgress& Progress() { return m_progress; }

  JournalYield Yield(BYTE result) { return YieldOf(result, m_progress.Read().progress); }

  // The first `bytes` of the table (what a read delivers of it), the counts
  // and the read time become the document's.
  void TakeOver(Record* table, std::size_t bytes, JournalProgress& progress, ReadTime& readTime) {
    std::memcpy(static_cast<void*>(table), m_records.data(), std::min(bytes, m_records.size() * sizeof(Record)));
    const JournalProgress::Snapshot got = m_progress.Read();
    progress.SetCount(got.count);
    progress.SetProgress(got.progress);
    readTime = m_readTime;
  }

 private:
  std::vector<Record> m_records = std::vector<Record>(JOURNAL_RECORDS);
  ReadTime m_readTime;
  JournalProgress m_progress;
};

// The answer of a read into `read` (null: none was under way), with result
// `result`: when it brought records, they, their counts and the read time
// become the document's. What the read yields.
template <class Record>
JournalYield TakeOverWhatCame(JournalScratch<Record>* read, BYTE result, Record* table, std::size_t bytes,
                              JournalProgress& progress, ReadTime& readTime) {
  const JournalYield yield = read ? read->Yield(result) : YieldOf(result, 0);
  if (read && yield != JournalYield::Nothing) read->TakeOver(table, bytes, progress, readTime);
  return yield;
}

}  // namespace Lib_Ops
