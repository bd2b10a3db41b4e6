// The application profile on QSettings.
#include "private/qtwnd.h"

#include "profile.h"

#include <QSettings>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

std::mutex g_fileMutex;
std::string g_file;

std::unique_ptr<QSettings> Open() {
  std::string file;
  {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    file = g_file;
  }
  if (file.empty()) return std::make_unique<QSettings>(QStringLiteral("Tavrix"), QStringLiteral("HMIZEB"));
  return std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
}

// "Options\Communications\Com" + "Speed" → "Options/Communications/Com/Speed".
QString Key(const CString& section, const CString& entry) {
  QString s = Lib_Fw::ToQ(section);
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString e = Lib_Fw::ToQ(entry);
  e.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return s.isEmpty() ? e : s + QLatin1Char('/') + e;
}

}  // namespace

UINT CAppProfile::GetProfileInt(const CString& section, const CString& entry, int defaultValue) const {
  auto s = Open();
  QVariant v = s->value(Key(section, entry));
  if (!v.isValid()) return static_cast<UINT>(defaultValue);
  bool ok = false;
  qlonglong n = v.toLongLong(&ok);
  return ok ? static_cast<UINT>(n) : static_cast<UINT>(defaultValue);
}

BOOL CAppProfile::WriteProfileInt(const CString& section, const CString& entry, int value) {
  auto s = Open();
  s->setValue(Key(section, entry), value);
  s->sync();
  return s->status() == QSettings::NoError ? TRUE : FALSE;
}

CString CAppProfile::GetProfileString(const CString& section, const CString& entry, const CString& defaultValue) const {
  auto s = Open();
  QVariant v = s->value(Key(section, entry));
  if (!v.isValid()) return defaultValue;
  return Lib_Fw::FromQ(v.toString());
}

BOOL CAppProfile::WriteProfileString(const CString& section, const CString& entry, const CString& value) {
  auto s = Open();
  s->setValue(Key(section, entry), Lib_Fw::ToQ(value));
  s->sync();
  return s->status() == QSettings::NoError ? TRUE : FALSE;
}

BOOL CAppProfile::GetProfileBinary(const CString& section, const CString& entry, std::vector<BYTE>& data) const {
  data.clear();
  auto s = Open();
  QVariant v = s->value(Key(section, entry));
  if (!v.isValid()) return FALSE;
  QByteArray bytes = v.toByteArray();
  data.assign(bytes.begin(), bytes.end());
  return TRUE;
}

BOOL CAppProfile::GetProfileBinary(const CString& section, const CString& entry, BYTE** data, UINT* bytes) const {
  if (!data || !bytes) return FALSE;
  *data = nullptr;
  *bytes = 0;
  std::vector<BYTE> v;
  if (!GetProfileBinary(section, entry, v)) return FALSE;
  *data = new BYTE[v.empty() ? 1 : v.size()];
  if (!v.empty()) std::memcpy(*data, v.data(), v.size());
  *bytes = static_cast<UINT>(v.size());
  return TRUE;
}

BOOL CAppProfile::WriteProfileBinary(const CString& section, const CString& entry, const BYTE* data, UINT bytes) {
  auto s = Open();
  s->setValue(Key(section, entry), QByteArray(reinterpret_cast<const char*>(data), data ? static_cast<int>(bytes) : 0));
  s->sync();
  return s->status() == QSettings::NoError ? TRUE : FALSE;
}

void CAppProfile::UseFile(const std::string& iniFile) {
  std::lock_guard<std::mutex> lock(g_fileMutex);
  g_file = iniFile;
}

std::string CAppProfile::FileInUse() {
  std::lock_guard<std::mutex> lock(g_fileMutex);
  return g_file;
}

CAppProfile& AfxGetProfile() {
  static CAppProfile profile;
  return profile;
}
