// ReadTime: when something was read from the device, as the device's clock
// gave it: second, minute, hour, day, month and year within the century, one
// byte each. The application keeps one per journal, one for the access archive
// and one for the configuration; journal headers and the document file carry it.
#pragma once
#include "wintypes.h"

struct ReadTime {
  BYTE second = 0;
  BYTE minute = 0;
  BYTE hour = 0;
  BYTE day = 0;
  BYTE month = 0;
  BYTE year = 0;  // within the century
  friend bool operator==(const ReadTime&, const ReadTime&) = default;
};
static_assert(sizeof(ReadTime) == 6 && alignof(ReadTime) == 1);
