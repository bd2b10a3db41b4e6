// Automation dates: calendar checks, conversions and whole-second differences.
#include "app_support.h"
#include "localefmt.h"
#include "oledatetime.h"
#include "platform.h"

#include <gtest/gtest.h>

namespace {

// The values go into the WORD fields unchecked, so a month of 13 or a day of 0 reaches the
// conversions as written, which the refusal test relies on. Leaving out the time gives midnight.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  return st;
}

TEST(AutomationDate, KnownDayCounts) {
  struct Case {
    SYSTEMTIME t;
    double value;
  } const cases[] = {
      {Make(1899, 12, 30), 0.0},
      {Make(1900, 1, 1), 2.0},
      {Make(2000, 1, 1), 36526.0},
      {Make(2000, 1, 1, 12), 36526.5},
      {Make(2024, 2, 29, 6), 45351.25},
      {Make(1899, 12, 29, 6), -1.25},
  };
  for (const Case& c : cases) {
    // Starts at a number no case expects, so a conversion that returns true without storing a
    // result still fails.
    double v = 1e9;
    ASSERT_TRUE(SystemTimeToVariantTime(&c.t, &v));
    // Day 0 is 30 December 1899 and the fraction is the time of day. Before day 0 the fraction
    // still counts forward from midnight: 29 December at 06:00 is day -1 plus a quarter, written
    // -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(v, c.value);
    SYSTEMTIME back;
    // Converts the expected value rather than v, so each direction is checked on its own.
    ASSERT_TRUE(VariantTimeToSystemTime(c.value, &back));
    EXPECT_EQ(back.wYear, c.t.wYear);
    EXPECT_EQ(back.wMonth, c.t.wMonth);
    EXPECT_EQ(back.wDay, c.t.wDay);
    EXPECT_EQ(back.wHour, c.t.wHour);
  }
}

TEST(AutomationDate, CalendarCheckRefusesImpossibleTimes) {
  // 2100 divides by 100 but not by 400, so it has no 29 February, while 2000 in the good list
  // does. Hour 24, minute 60 and second 60 are each one past the end of their range.
  const SYSTEMTIME bad[] = {
      Make(2023, 2, 29), Make(2100, 2, 29), Make(2024, 4, 31), Make(2024, 13, 1), Make(2024, 0, 1),
      Make(2024, 1, 0),  Make(2024, 1, 1, 24), Make(2024, 1, 1, 0, 60), Make(2024, 1, 1, 0, 0, 60),
  };
  for (const SYSTEMTIME& t : bad) {
    double v = 7;
    EXPECT_FALSE(SystemTimeToVariantTime(&t, &v)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    // A refused conversion leaves the caller's value as it was.
    EXPECT_EQ(v, 7);
  }
  const SYSTEMTIME good[] = {Make(2000, 2, 29), Make(2255, 12, 31, 23, 59, 59), Make(2024, 2, 29)};
  for (const SYSTEMTIME& t : good) {
    double v = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&t, &v));
  }
}

// A second is 1/86400 of a day, which a double can't hold exactly, so the difference must come
// back as the right whole number despite rounding. The last case spans 32508 days less one second,
// 2808691199, which is more than a signed 32-bit integer holds.
TEST(AutomationDate, WholeSecondDifferencesAreExact) {
  struct Case {
    SYSTEMTIME a, b;
    long long seconds;
  } const cases[] = {
      {Make(2020, 1, 1), Make(2020, 1, 1, 0, 0, 1), 1},
      {Make(2020, 12, 31, 23, 59, 59), Make(2021, 1, 1), 1},
      {Make(2020, 3, 1), Make(2020, 2, 28), -2 * 86400},
      {Make(2000, 1, 1), Make(2088, 12, 31, 23, 59, 59), 2808691199LL},
  };
  for (const Case& c : cases) {
    const COleDateTime a(c.a), b(c.b);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ((b - a).GetWholeSeconds(), c.seconds);
  }
}

TEST(DateValue, HasAnExplicitInvalidState) {
  COleDateTime d;
  // A default date is valid and stands at day 0; it isn't an unset state.
  EXPECT_EQ(d.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(d.m_dt, 0.0);
  // SetDate returns 1 on refusal and marks the object invalid, after which GetYear gives -1. A
  // later good SetDate returns 0 and makes the same object valid again.
  EXPECT_EQ(d.SetDate(2023, 2, 29), 1);
  EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(d.GetYear(), -1);
  EXPECT_EQ(d.SetDate(2024, 5, 17), 0);
  EXPECT_TRUE(d.IsValid());
  EXPECT_EQ(d.GetYear(), 2024);
  EXPECT_EQ(d.GetMonth(), 5);
  EXPECT_EQ(d.GetDay(), 17);
  EXPECT_EQ(d.GetDayOfWeek(), 6);  // Friday
  EXPECT_EQ(d.Format(L"%d.%m.%Y"), CString(L"17.05.2024"));
}

TEST(DateValue, CurrentTimeComesFromTheInjectableClock) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 14;
  tm.tm_hour = 8;
  tm.tm_min = 41;
  tm.tm_sec = 54;
  // A negative value lets mktime work out whether daylight saving time applies to this local time.
  tm.tm_isdst = -1;
  const auto tp = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  Lib_Platform::SetNowHook([tp] { return tp; });
  const COleDateTime now = COleDateTime::GetCurrentTime();
  // Cleared before the checks, so the fixed time doesn't carry over into later tests.
  Lib_Platform::SetNowHook({});
  EXPECT_EQ(now.GetYear(), 2026);
  EXPECT_EQ(now.GetMonth(), 12);
  EXPECT_EQ(now.GetDay(), 14);
  EXPECT_EQ(now.GetSecond(), 54);
}

TEST(LocaleFormats, DatesAndTimesAreRussianWhateverTheMachinesLocale) {
  const SYSTEMTIME t = Make(2026, 12, 14, 8, 41, 54);
  ForEachMachineLocale([&] {
    EXPECT_EQ(Lib_Locale::LongDate(t).ToUtf8(), "14 декабря 2026 г.");
    EXPECT_EQ(Lib_Locale::DefaultTime(t).ToUtf8(), "08:41:54");
    EXPECT_EQ(Lib_Locale::ShortDate(t).ToUtf8(), "14.12.2026");
  });
}

}  // namespace
