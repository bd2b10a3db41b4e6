// Automation dates: a double counting days since 30 December 1899, the time of
// day as the fraction. COleDateTime carries such a value with an explicit
// validity status (the date picker's "no date" is `invalid`). Qt-free.
#pragma once
#include "cstring.h"
#include "wintypes.h"

using DATE = double;

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;  // 0 Sunday
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

// TRUE and the day count when the fields form a valid Gregorian date (years
// 100..9999) and time of day (hour 0..23, minute and second 0..59). The
// milliseconds are ignored. FALSE, leaving *out unchanged, otherwise.
INT_PTR SystemTimeToVariantTime(const SYSTEMTIME* time, double* out);
// TRUE and the calendar fields (to the second, rounded) for a day count inside
// the years 100..9999; FALSE otherwise.
INT_PTR VariantTimeToSystemTime(double value, SYSTEMTIME* out);

namespace Lib_Dates {
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
}  // namespace Lib_Dates

class COleDateTimeSpan {
 public:
  COleDateTimeSpan() = default;
  explicit COleDateTimeSpan(double days) : m_span(days) {}
  COleDateTimeSpan(long days, int hours, int minutes, int seconds)
      : m_span(days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0) {}
  double GetTotalDays() const { return m_span; }
  double GetTotalHours() const { return m_span * 24; }
  double GetTotalMinutes() const { return m_span * 1440; }
  double GetTotalSeconds() const { return m_span * 86400; }
  // Whole seconds, rounded to the nearest, halves away from zero.
  LONGLONG GetWholeSeconds() const;

 private:
  double m_span = 0;
};

class COleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTime() = default;  // day 0 (30 December 1899, midnight), valid
  COleDateTime(DATE value) : m_dt(value) {}
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }
  explicit COleDateTime(const SYSTEMTIME& st);

  // The PC's local date and time now (through the injectable clock).
  static COleDateTime GetCurrentTime();

  // 0 on success; 1 (and status invalid) when the fields form no valid date.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
  int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }
  void SetStatus(DateTimeStatus s) { m_status = s; }
  DateTimeStatus GetStatus() const { return m_status; }
  bool IsValid() const { return m_status == valid; }

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

  // Calendar fields; -1 when the value is not valid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday
  BOOL GetAsSystemTime(SYSTEMTIME& out) const;

  // Formats with the printf-free pattern letters %d %m %Y %y %H %M %S (others copied).
  CString Format(const wchar_t* pattern) const;

  friend COleDateTimeSpan operator-(const COleDateTime& a, const COleDateTime& b) {
    return COleDateTimeSpan(a.m_dt - b.m_dt);
  }
  friend bool operator==(const COleDateTime& a, const COleDateTime& b) {
    return a.m_status == b.m_status && a.m_dt == b.m_dt;
  }
  friend bool operator<(const COleDateTime& a, const COleDateTime& b) { return a.m_dt < b.m_dt; }

 private:
  bool Fields(SYSTEMTIME& st) const;
};
