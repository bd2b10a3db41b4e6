/*
 * Turns a record's stored time into a calendar moment, checks it and reduces it to a count of
 * seconds; also sorts event codes into kinds. RecordMoment checks nothing and neither does
 * SecondsOf, so IsValidMoment has to pass in between.
 */
#include "comtrade_journal.h"

namespace Lib_Comtrade {

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1 January 2000 to the date (proleptic Gregorian calendar).
std::int64_t DaysFrom2000(int year, int month, int day) {
  // Counted from 1 March of year 0, so that the leap day ends a year.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero; taking off 399 first rounds negative years down, keeping yoe
  // within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Months count from March = 0, so April gives (153 + 2) / 5 = 31, the days of March.
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 730425;  // 730425: 1 March 0 to 1 January 2000
}

}  // namespace

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsOfKind(WORD code, int kind) {
  switch (kind) {
    case COMTRADE_KIND_SYSTEM: return code >= 25 && code <= 107;
    case COMTRADE_KIND_COMMAND: return code >= 120 && code <= 215;
    // An unknown kind also accepts every code.
    default: return true;
  }
}

Moment RecordMoment(const DeviceTime& t) {
  return Moment{2000 + t.year, t.month, t.day, t.hour, t.minute, static_cast<int>(t.Seconds())};
}

bool IsValidMoment(const Moment& m) {
  return m.month >= 1 && m.month <= 12 && m.day >= 1 && m.day <= DaysInMonth(m.year, m.month) && m.hour >= 0 &&
         m.hour <= 23 && m.minute >= 0 && m.minute <= 59 && m.second >= 0 && m.second <= 59;
}

std::int64_t SecondsOf(const Moment& m) {
  return DaysFrom2000(m.year, m.month, m.day) * 86400 + m.hour * 3600 + m.minute * 60 + m.second;
}

}  // namespace Lib_Comtrade
