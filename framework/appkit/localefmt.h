// Date and time texts in the formats of the user's default locale (the
// application's default QLocale; tests may set it with QLocale::setDefault).
#pragma once
#include "cstring.h"
#include "oledatetime.h"

namespace Lib_Locale {

// Long date, e.g. "14 декабря 2026 г." in a Russian locale (no weekday).
CString LongDate(const SYSTEMTIME& t);
// Default time format, e.g. "8:41:54" in a Russian locale.
CString DefaultTime(const SYSTEMTIME& t);
// Short date, as the date picker shows it ("14.12.2026").
CString ShortDate(const SYSTEMTIME& t);
// The current local date and time (through the injectable clock).
SYSTEMTIME LocalNow();

}  // namespace Lib_Locale
