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

// The settings object of the running write batch, and how many batches are open.
std::unique_ptr<QSettings> g_batch;
int g_batchDepth = 0;

std::unique_ptr<QSettings> Open() {
  std::string file;
  {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    file = g_file;
  }
  if (file.empty()) return std::make_unique<QSettings>(QStringLiteral("Tavrix"), QStringLiteral("HMIZEB"));
  return std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
}

// Runs f on the batch's settings, or on a settings object of its own that is
// written out at once (f's writes only; a read leaves the file alone).
template <class F>
auto WithSettings(F f) {
  if (g_batch) return f(*g_batch);
  auto s = Open();
  return f(*s);
}

// Written out now unless a batch collects it; a batch's status is known when it ends.
BOOL Commit(QSettings& s) {
  if (&s == g_batch.get()) return TRUE;
  s.sync();
  return s.status() == QSettings::NoError ? TRUE : FALSE;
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
  QVariant v = WithSettings([&](QSettings& s) { return s.value(Key(section, entry)); });
  if (!v.isValid()) return static_cast<UINT>(defaultValue);
  bool ok = false;
  qlonglong n = v.toLongLong(&ok);
  return ok ? static_cast<UINT>(n) : static_cast<UINT>(defaultValue);
}

BOOL CAppProfile::WriteProfileInt(const CString& section, const CString& entry, int value) {
  return WithSettings([&](QSettings& s) {
    s.setValue(Key(section, entry), value);
    return Commit(s);
  });
}

CString CAppProfile::GetProfileString(const CString& section, const CString& entry, const CString& defaultValue) const {
  QVariant v = WithSettings([&](QSettings& s) { return s.value(Key(section, entry)); });
  if (!v.isValid()) return defaultValue;
  return Lib_Fw::FromQ(v.toString());
}

BOOL CAppProfile::WriteProfileString(const CString& section, const CString& entry, const CString& value) {
  return WithSettings([&](QSettings& s) {
    s.setValue(Key(section, entry), Lib_Fw::ToQ(value));
    return Commit(s);
  });
}

BOOL CAppProfile::GetProfileBinary(const CString& section, const CString& entry, std::vector<BYTE>& data) const {
  data.clear();
  QVariant v = WithSettings([&](QSettings& s) { return s.value(Key(section, entry)); });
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
  return WithSettings([&](QSettings& s) {
    s.setValue(Key(section, entry),
               QByteArray(reinterpret_cast<const char*>(data), data ? static_cast<int>(bytes) : 0));
    return Commit(s);
  });
}

void CAppProfile::UseFile(const std::string& iniFile) {
  std::lock_guard<std::mutex> lock(g_fileMutex);
  g_file = iniFile;
}

std::string CAppProfile::FileInUse() {
  std::lock_guard<std::mutex> lock(g_fileMutex);
  return g_file;
}

CProfileWriteBatch::CProfileWriteBatch() {
  if (g_batchDepth++ == 0) g_batch = Open();
}

CProfileWriteBatch::~CProfileWriteBatch() {
  if (--g_batchDepth != 0) return;
  g_batch->sync();  // one rewrite of the file for every write of the batch
  g_batch.reset();
}

CAppProfile& AfxGetProfile() {
  static CAppProfile profile;
  return profile;
}
