// What every rule of the COMTRADE export works on: the operational journal
// as a table and its count, the three kinds of file set, the calendar moment
// of a record and the one way the rules talk to the user (a message box that
// the windowed caller shows and a test records). Qt-free.
#pragma once
#include "cstring.h"
#include "records.h"
#include "wintypes.h"

#include <cstdint>
#include <functional>

namespace Lib_Comtrade {

// The kind of one file set.
inline constexpr int COMTRADE_KIND_ALL = 0;      // every event, 177 channels, letter "a"
inline constexpr int COMTRADE_KIND_SYSTEM = 1;   // device and command-group events, 81 channels, "s"
inline constexpr int COMTRADE_KIND_COMMAND = 2;  // inputs, outputs and commands, 96 channels, "c"

// The journal table's capacity: a device may announce more records than it holds.
inline constexpr int kJournalCapacity = 3100;

// The operational journal: index 0 the newest record, count - 1 the oldest.
// The count is clamped to 0..3,100, so no rule reads past the table.
class JournalView {
 public:
  JournalView(const EventRecord* records, int announcedCount)
      : m_records(records),
        m_count(records == nullptr || announcedCount < 0 ? 0
                : announcedCount > kJournalCapacity ? kJournalCapacity
                                                     : announcedCount) {}
  int Count() const { return m_count; }
  const EventRecord& operator[](int index) const { return m_records[index]; }
  WORD Code(int index) const { return m_records[index].code.Get(); }

 private:
  const EventRecord* m_records;
  int m_count;
};

// Whether an event code belongs to a kind: system 25..107, command 120..215,
// every code for all events.
bool IsOfKind(WORD code, int kind);

// A calendar time to the second.
struct Moment {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// A record's moment: year 2000 + the stored year, the second from the
// millisecond field (its remainder is not part of the moment).
Moment RecordMoment(const DeviceTime& t);
// The length of a month in the Gregorian calendar, 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// An existing Gregorian date (day 1 to the month's length) and a time of day.
bool IsValidMoment(const Moment& m);
// Seconds since 1 January 2000, 00:00:00 (exact for valid moments).
std::int64_t SecondsOf(const Moment& m);

// The icons of the export's boxes.
enum class BoxIcon { Error, Information, Warning };
// Shows one message box (caption "HMIZEB", button OK, no owner window) and
// returns once the user closed it.
using ShowBox = std::function<void(const CString& text, BoxIcon icon)>;

// A calendar date of the PC ("today"); -1 in every field when the clock
// cannot be turned into a date.
struct Date {
  int year = -1, month = -1, day = -1;
};

}  // namespace Lib_Comtrade
