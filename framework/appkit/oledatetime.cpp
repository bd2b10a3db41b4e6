/*
 * Converts between calendar fields and automation day counts, and builds the date class on that
 * pair of conversions. Both directions pass through a day number relative to 1970, shifted by
 * kEpochOffset to the automation epoch. Setters go through SystemTimeToVariantTime, which
 * validates the fields; a refusal leaves the value 0 with status invalid. The getters and Format
 * go back through Fields, so they check status and range before decoding anything.
 */
#include "oledatetime.h"

#include "platform.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year: January and
  // February belong to the year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here, and (153 * month + 2) / 5 is the number of days before it: April gives
  // 155 / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days; 719468 moves day 0 from 1 March of year 0 to 1970-01-01.
  // 30 December 1899 gives 4 * 146097 + 109511 - 719468 = -25569.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters on an era's final day:
  // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the March-based year for January and February.
  y = static_cast<int>(yy + (m <= 2));
}

const long long kEpochOffset = DaysFromCivil(1899, 12, 30);  // automation day 0, relative to 1970
constexpr double kMinDate = -657434.0;                         // 1 January 100
constexpr double kMaxDate = 2958465.99999999;                  // 31 December 9999

}  // namespace

namespace Lib_Dates {
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}
}  // namespace Lib_Dates

INT_PTR SystemTimeToVariantTime(const SYSTEMTIME* st, double* out) {
  if (!st || !out) return FALSE;
  const int y = st->wYear, mo = st->wMonth, d = st->wDay;
  // DaysInMonth gives 0 for a bad month, so the day test refuses that too.
  if (y < 100 || y > 9999 || d < 1 || d > Lib_Dates::DaysInMonth(y, mo)) return FALSE;
  if (st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59) return FALSE;
  const long long days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kEpochOffset;
  // 06:00 on 29 December 1899 has days -1 and frac 0.25, and is stored as -1.25.
  const double frac = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / 86400.0;
  // Before day 0 the fraction still counts forward from midnight but is stored negatively.
  *out = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
  return TRUE;
}

INT_PTR VariantTimeToSystemTime(double value, SYSTEMTIME* out) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  if (!out || !(value >= kMinDate && value <= kMaxDate)) return FALSE;
  long long days = static_cast<long long>(value);  // toward zero
  double frac = std::fabs(value - static_cast<double>(days));
  // Most times have no exact binary fraction, so cutting instead of rounding could lose a second.
  long long secs = std::llround(frac * 86400.0);
  if (secs >= 86400) {
    secs -= 86400;
    days += value >= 0 ? 1 : -1;
  }
  int y = 0, m = 0, d = 0;
  CivilFromDays(days + kEpochOffset, y, m, d);
  out->wYear = static_cast<WORD>(y);
  out->wMonth = static_cast<WORD>(m);
  out->wDay = static_cast<WORD>(d);
  const long long z = days + kEpochOffset;  // 1970-01-01 was a Thursday
  // The remainder is negative before 1970, hence the + 7: for day -25569 it is -5, and (-5 + 7 +
  // 4) % 7 = 6, a Saturday.
  out->wDayOfWeek = static_cast<WORD>(((z % 7) + 7 + 4) % 7);
  out->wHour = static_cast<WORD>(secs / 3600);
  out->wMinute = static_cast<WORD>(secs / 60 % 60);
  out->wSecond = static_cast<WORD>(secs % 60);
  out->wMilliseconds = 0;
  return TRUE;
}

// Rounding absorbs the tiny error left by subtracting two day counts: 59.9999 seconds count as 60.
LONGLONG COleDateTimeSpan::GetWholeSeconds() const {
  return static_cast<LONGLONG>(std::llround(m_span * 86400.0));  // llround rounds halves away from zero
}

COleDateTime::COleDateTime(const SYSTEMTIME& st) {
  double v = 0;
  if (SystemTimeToVariantTime(&st, &v)) {
    m_dt = v;
    m_status = valid;
  } else {
    m_dt = 0;
    m_status = invalid;
  }
}

COleDateTime COleDateTime::GetCurrentTime() {
  const std::time_t t = std::chrono::system_clock::to_time_t(Lib_Platform::Now());
  std::tm tm {};
  if (!localtime_r(&t, &tm)) {
    COleDateTime bad;
    bad.m_status = invalid;
    return bad;
  }
  // tm counts years from 1900 and months from 0.
  return COleDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME st;
  // Checked before the casts to WORD, which would wrap: month 65537 would pass as January.
  const bool inRange = year >= 0 && year <= 65535 && month >= 0 && month <= 65535 && day >= 0 && day <= 65535 &&
                       hour >= 0 && hour <= 65535 && minute >= 0 && minute <= 65535 && second >= 0 &&
                       second <= 65535;
  if (inRange) {
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
  }
  double v = 0;
  if (inRange && SystemTimeToVariantTime(&st, &v)) {
    m_dt = v;
    m_status = valid;
    return 0;
  }
  m_dt = 0;
  m_status = invalid;
  return 1;
}

// The status alone is not enough, since the DATE constructor stores its number unchecked.
bool COleDateTime::Fields(SYSTEMTIME& st) const {
  return m_status == valid && VariantTimeToSystemTime(m_dt, &st);
}

int COleDateTime::GetYear() const { SYSTEMTIME st; return Fields(st) ? st.wYear : -1; }
int COleDateTime::GetMonth() const { SYSTEMTIME st; return Fields(st) ? st.wMonth : -1; }
int COleDateTime::GetDay() const { SYSTEMTIME st; return Fields(st) ? st.wDay : -1; }
int COleDateTime::GetHour() const { SYSTEMTIME st; return Fields(st) ? st.wHour : -1; }
int COleDateTime::GetMinute() const { SYSTEMTIME st; return Fields(st) ? st.wMinute : -1; }
int COleDateTime::GetSecond() const { SYSTEMTIME st; return Fields(st) ? st.wSecond : -1; }
int COleDateTime::GetDayOfWeek() const { SYSTEMTIME st; return Fields(st) ? st.wDayOfWeek + 1 : -1; }

// On failure `out` keeps its former contents.
BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& out) const { return Fields(out) ? TRUE : FALSE; }

CString COleDateTime::Format(const wchar_t* pattern) const {
  SYSTEMTIME st;
  if (!Fields(st) || !pattern) return CString();
  CString out;
  for (const wchar_t* p = pattern; *p; ++p) {
    // A lone % at the end of the pattern is copied as it is.
    if (*p != L'%' || !p[1]) {
      out += *p;
      continue;
    }
    CString piece;
    switch (*++p) {
      case L'd': piece.Format(L"%02d", st.wDay); break;
      case L'm': piece.Format(L"%02d", st.wMonth); break;
      case L'Y': piece.Format(L"%04d", st.wYear); break;
      case L'y': piece.Format(L"%02d", st.wYear % 100); break;
      case L'H': piece.Format(L"%02d", st.wHour); break;
      case L'M': piece.Format(L"%02d", st.wMinute); break;
      case L'S': piece.Format(L"%02d", st.wSecond); break;
      // The % is dropped and the letter kept, so "%%" writes a single %.
      default: piece = CString(*p); break;
    }
    out += piece;
  }
  return out;
}
