/*
 * Builds the contents that the fake converter serves by default and keeps them behind one mutex,
 * where tests can replace and read them. The constructor fills counters, journals and remote pages
 * with values computed from their position, so a test can work out beforehand what a reply holds.
 * Public methods take the lock and leave the lookup to private helpers that expect it held. New
 * journal contents also reset that journal's serving state, so stale replies have to be ordered
 * after the contents are set.
 */
#include "fake_journals.h"

#include <algorithm>

namespace FakeConv {

namespace {

// The enumerators count from 0, so they index the journal arrays directly.
std::size_t Index(Journal j) { return static_cast<std::size_t>(j); }

// Each byte is 7 above the one before, modulo 256, so no value repeats within a 228-byte block and
// shifted data shows in a comparison. Seed 17 starts with 528 - 512 = 16, then 23, 30.
Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed * 31u + i * 7u + 1u);
  return b;
}

}  // namespace

Bytes MakeRecord(Journal journal, unsigned i) {
  // Time stamp: one event a second from 10:00:00 on 14.12.26.
  const unsigned seconds = i % 60, minute = (i / 60) % 60, hour = 10 + (i / 3600) % 14;
  // Milliseconds within the minute stay below 60000 and so fit 16 bits. For i = 61 they are 1000 +
  // 427 = 1427 = 0x0593, stored low byte first as 93 05, with minute 1 and hour 10.
  const std::uint16_t ms = static_cast<std::uint16_t>(seconds * 1000 + (i * 7) % 1000);
  const std::uint8_t time[7] = {static_cast<std::uint8_t>(ms), static_cast<std::uint8_t>(ms >> 8),
                                static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(hour), 14, 12, 26};
  // Sixteen bits: the code wraps to 0 at i = 65535.
  const std::uint16_t code = static_cast<std::uint16_t>(i + 1);
  if (journal == Journal::Access) {
    Bytes r(kAccessRecordSize, 0);
    r[0] = static_cast<std::uint8_t>(code);
    r[1] = static_cast<std::uint8_t>(code >> 8);
    const std::string login = "user" + std::to_string(i % 20);
    // The names are at most 6 characters long and the record starts zeroed, which leaves the rest
    // up to byte 18 as zero padding.
    std::copy(login.begin(), login.end(), r.begin() + 2);
    r[18] = static_cast<std::uint8_t>(1 + i % 4);
    std::copy(time, time + 7, r.begin() + 19);
    return r;
  }
  Bytes r(kEventRecordSize, 0);
  r[0] = static_cast<std::uint8_t>(code);
  r[1] = static_cast<std::uint8_t>(code >> 8);
  // Marks the journal the record came from: A0, A1 or A2 for the three event journals.
  r[2] = static_cast<std::uint8_t>(0xA0 + Index(journal));
  r[3] = static_cast<std::uint8_t>(i % 2);
  std::copy(time, time + 7, r.begin() + 4);
  return r;
}

// The device's own journals get 5 records each; those of the remote devices stay empty until a
// test fills them.
FakeJournals::FakeJournals() {
  for (std::size_t i = 0; i < 56; ++i) {
    m_page1[i] = static_cast<std::uint32_t>(i + 1);
    m_page2[i] = static_cast<std::uint32_t>(1000 + i);
  }
  for (std::size_t i = 0; i < 6; ++i) m_alarmCounters[i] = static_cast<std::uint32_t>(7 * (i + 1));
  for (std::size_t i = 0; i < m_journals.size(); ++i) {
    for (unsigned r = 0; r < 5; ++r) m_journals[i].content.records.push_back(MakeRecord(static_cast<Journal>(i), r));
  }
  for (std::uint8_t d = 0; d < kDirections; ++d) {
    Remote& remote = m_remotes[d];
    // Direction and block both enter the seed: direction 1 uses 17 to 27, direction 2 uses 33 to
    // 43. No two configuration blocks are alike, so an answer from the wrong one is noticed.
    for (unsigned b = 0; b < 11; ++b) remote.blocks[b] = Pattern(kRemoteBlockSize, (d + 1u) * 16u + b + 1u);
    for (unsigned p = 0; p < 2; ++p) remote.status[p] = Pattern(kRemoteStatusSize, (d + 1u) * 16u + 200u + p);
  }
}

void FakeJournals::SetJournal(Journal journal, JournalContent content) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Assigning the whole state also forgets the last block served and drops stale replies still
  // pending.
  m_journals[Index(journal)] = JournalState{std::move(content), {}};
}

void FakeJournals::FillJournal(Journal journal, unsigned count) {
  JournalContent c;
  for (unsigned i = 0; i < count; ++i) c.records.push_back(MakeRecord(journal, i));
  // The lock is not held here, because SetJournal takes the non-recursive mutex itself.
  SetJournal(journal, std::move(c));
}

JournalContent FakeJournals::GetJournal(Journal journal) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_journals[Index(journal)].content;
}

void FakeJournals::SetRecordsPerBlock(unsigned n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Twenty event records of 11 bytes make 220, within the 228 data bytes of a frame; 21 would need
  // 231.
  m_recordsPerBlock = std::clamp(n, 1u, 20u);
}

void FakeJournals::AddStaleBlockReplies(Journal journal, int times) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Adds to the replies still pending instead of replacing their number.
  m_journals[Index(journal)].served.stale += times;
}

// The caller must hold m_mutex for as long as it uses the reference. Directions out of range go to
// the nearest end, 0 to 1 and 13 to 12, so the index stays inside the array.
FakeJournals::Remote& FakeJournals::RemoteOf(std::uint8_t direction) {
  return m_remotes[static_cast<std::size_t>(std::clamp<int>(direction, 1, kDirections) - 1)];
}
const FakeJournals::Remote& FakeJournals::RemoteOf(std::uint8_t direction) const {
  return m_remotes[static_cast<std::size_t>(std::clamp<int>(direction, 1, kDirections) - 1)];
}

void FakeJournals::SetRemoteJournal(std::uint8_t direction, Journal journal, JournalContent content) {
  if (journal == Journal::Access) return;  // a remote device has no access-archive request
  std::lock_guard<std::mutex> lock(m_mutex);
  RemoteOf(direction).journals[Index(journal)] = JournalState{std::move(content), {}};
}

void FakeJournals::FillRemoteJournal(std::uint8_t direction, Journal journal, unsigned count) {
  JournalContent c;
  for (unsigned i = 0; i < count; ++i) {
    Bytes r = MakeRecord(journal, i);
    // Overwrites the journal's mark, so direction 5 has 0x15 here in whichever event journal is
    // filled.
    r[2] = static_cast<std::uint8_t>(0x10 + direction);  // tells the remote devices apart
    c.records.push_back(std::move(r));
  }
  SetRemoteJournal(direction, journal, std::move(c));
}

JournalContent FakeJournals::GetRemoteJournal(std::uint8_t direction, Journal journal) const {
  if (journal == Journal::Access) return {};
  std::lock_guard<std::mutex> lock(m_mutex);
  return RemoteOf(direction).journals[Index(journal)].content;
}

void FakeJournals::SetRemoteConfigBlock(std::uint8_t direction, unsigned block, Bytes bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Block numbers start at 1 and are clamped before the subtraction, so 0 cannot wrap to a huge
  // index.
  RemoteOf(direction).blocks[std::clamp(block, 1u, 11u) - 1] = std::move(bytes);
}

Bytes FakeJournals::RemoteConfigBlock(std::uint8_t direction, unsigned block) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return RemoteOf(direction).blocks[std::clamp(block, 1u, 11u) - 1];
}

void FakeJournals::SetRemoteStatusPage(std::uint8_t direction, unsigned page, Bytes bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  RemoteOf(direction).status[std::min(page, 1u)] = std::move(bytes);
}

Bytes FakeJournals::RemoteStatusPage(std::uint8_t direction, unsigned page) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return RemoteOf(direction).status[std::min(page, 1u)];
}

void FakeJournals::SetRemoteReachable(std::uint8_t direction, bool reachable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  RemoteOf(direction).reachable = reachable;
}

void FakeJournals::SetRemoteSilent(std::uint8_t direction, bool silent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  RemoteOf(direction).silent = silent;
}

void FakeJournals::SetCounters(const std::array<std::uint32_t, 56>& page1, const std::array<std::uint32_t, 56>& page2) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_page1 = page1;
  m_page2 = page2;
}

// Called with m_mutex held. The 96 results take bytes 0-191, the six alarm counters 192-215 and
// the group bits 216-217; the last two bytes stay zero.
Bytes FakeJournals::Page3() const {
  Bytes b(kPage3Size, 0);
  for (std::size_t i = 0; i < m_loopResults.size(); ++i) {
    b[2 * i] = static_cast<std::uint8_t>(m_loopResults[i]);
    b[2 * i + 1] = static_cast<std::uint8_t>(m_loopResults[i] >> 8);
  }
  for (std::size_t i = 0; i < m_alarmCounters.size(); ++i)
    for (int k = 0; k < 4; ++k) b[192 + 4 * i + k] = static_cast<std::uint8_t>(m_alarmCounters[i] >> (8 * k));
  b[216] = m_groupsInUse[0];
  b[217] = m_groupsInUse[1];
  return b;
}

Bytes FakeJournals::CounterPage(unsigned page) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Reading a page here changes nothing, so a test can look at page 3 without using up a settling
  // reading.
  if (page == 3) return Page3();
  const auto& values = page == 1 ? m_page1 : m_page2;
  Bytes b(kCounterPageSize, 0);
  for (std::size_t i = 0; i < values.size(); ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<std::uint8_t>(values[i] >> (8 * k));
  return b;
}

void FakeJournals::SetLoopTestSettling(int readings) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_settling = readings;
}

void FakeJournals::SetLoopTestResult(std::int16_t base, std::int16_t step) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only stored: the results already on page 3 are not touched here.
  m_settledBase = base;
  m_settledStep = step;
}

void FakeJournals::SetLoopTestGroupsInUse(std::uint8_t normal, std::uint8_t onePlusOne) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_groupsInUse = {normal, onePlusOne};
}

std::uint8_t FakeJournals::LastLoopTestCode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loopCode;
}

int FakeJournals::LoopTestStarts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loopStarts;
}

int FakeJournals::SaveCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_saves;
}

int FakeJournals::RestartCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_restarts;
}

}  // namespace FakeConv
