// Date and time texts as the Russian interface writes them, whatever the
// machine's locale.
#pragma once
#include "cstring.h"
#include "oledatetime.h"

namespace Lib_Locale {

// Long date without the weekday, e.g. "14 декабря 2026 г.".
CString LongDate(const SYSTEMTIME& t);
// Time of day, e.g. "08:41:54".
CString DefaultTime(const SYSTEMTIME& t);
// Short date, as the date picker shows it ("14.12.2026").
CString ShortDate(const SYSTEMTIME& t);
// The current local date and time (through the injectable clock).
SYSTEMTIME LocalNow();

}  // namespace Lib_Locale
