#include "localefmt.h"

#include "private/uilocale.h"

#include <QDate>
#include <QTime>

namespace {

QDate ToDate(const SYSTEMTIME& t) { return QDate(t.wYear, t.wMonth, t.wDay); }
QTime ToTime(const SYSTEMTIME& t) { return QTime(t.wHour, t.wMinute, t.wSecond); }
CString FromQ(const QString& s) { return CString(s.toStdWString()); }

// The locale's long date pattern without a leading weekday ("dddd, ").
QString LongDatePattern(const QLocale& loc) {
  QString f = loc.dateFormat(QLocale::LongFormat);
  for (const QString& lead : {QStringLiteral("dddd, "), QStringLiteral("dddd ")}) {
    if (f.startsWith(lead)) return f.mid(lead.size());
  }
  return f;
}

}  // namespace

namespace Lib_Locale {

CString LongDate(const SYSTEMTIME& t) {
  const QLocale loc = Lib_Fw::InterfaceLocale();
  return FromQ(loc.toString(ToDate(t), LongDatePattern(loc)));
}

CString DefaultTime(const SYSTEMTIME& t) {
  const QLocale loc = Lib_Fw::InterfaceLocale();
  QString f = loc.timeFormat(QLocale::LongFormat);
  // Keep hours, minutes and seconds only: drop a time-zone part the long format may carry.
  f.remove(QLatin1String(" t")).remove(QLatin1String("t"));
  return FromQ(loc.toString(ToTime(t), f.trimmed()));
}

CString ShortDate(const SYSTEMTIME& t) {
  const QLocale loc = Lib_Fw::InterfaceLocale();
  return FromQ(loc.toString(ToDate(t), QLocale::ShortFormat));
}

SYSTEMTIME LocalNow() {
  SYSTEMTIME st;
  COleDateTime::GetCurrentTime().GetAsSystemTime(st);
  return st;
}

}  // namespace Lib_Locale
