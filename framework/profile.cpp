// The application profile on QSettings.
#include "private/qtwnd.h"

#include "profile.h"

#include <QFile>
#include <QSettings>

#include <sys/stat.h>

#include <cstring>
#include <mutex>

namespace {

std::mutex g_fileMutex;
std::string g_file;

// The profile as read at its first use in this run (or after UseFile),
// with the writes made since: every value is read through it, so the file
// is read once per start. Kept to the end of the program, not destroyed at
// exit (where Qt's own settings state may already be gone); every write is
// on the disk before then.
QSettings* g_settings = nullptr;

// How many write batches are open, and whether one holds a write not yet on the disk.
int g_batchDepth = 0;
bool g_batchWrote = false;

// Identity, size and modification time of the file as g_settings last read
// or wrote it. While the file is still so, it holds what g_settings holds,
// and a write of the value it already has changes nothing (no rewrite of
// the file). Another program's rewrite changes the stamp; a write then goes
// to the disk whatever the value, so the last writer's value stays.
struct FileStamp {
  bool exists = false;
  ino_t inode = 0;  // a rewrite replaces the file
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};
FileStamp g_seen;

FileStamp StampOf(const QSettings& s) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(QFile::encodeName(s.fileName()).constData(), &st) == 0) {
    stamp.exists = true;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
  }
  return stamp;
}

QSettings& Settings() {
  if (g_settings) return *g_settings;
  std::string file;
  {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    file = g_file;
  }
  g_settings = file.empty() ? new QSettings(QStringLiteral("Tavrix"), QStringLiteral("HMIZEB"))
                            : new QSettings(QString::fromStdString(file), QSettings::IniFormat);
  g_seen = StampOf(*g_settings);
  return *g_settings;
}

BOOL SyncNow(QSettings& s) {
  s.sync();
  g_seen = StampOf(s);
  return s.status() == QSettings::NoError ? TRUE : FALSE;
}

// True when the profile already holds `value` under `key` as the file
// would keep it (numbers and texts alike as text; bytes as bytes).
bool Holds(const QSettings& s, const QString& key, const QVariant& value) {
  if (!s.contains(key)) return false;
  const QVariant old = s.value(key);
  const bool bytes = value.typeId() == QMetaType::QByteArray;
  if (bytes != (old.typeId() == QMetaType::QByteArray)) return false;
  return bytes ? old.toByteArray() == value.toByteArray() : old.toString() == value.toString();
}

// Stores the value: on the disk at once, or when the outermost batch ends.
BOOL Store(const QString& key, const QVariant& value) {
  QSettings& s = Settings();
  if (Holds(s, key, value) && StampOf(s) == g_seen) return TRUE;
  s.setValue(key, value);
  if (g_batchDepth > 0) {
    g_batchWrote = true;
    return TRUE;
  }
  return SyncNow(s);
}

QVariant Read(const QString& key) { return Settings().value(key); }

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
  QVariant v = Read(Key(section, entry));
  if (!v.isValid()) return static_cast<UINT>(defaultValue);
  bool ok = false;
  qlonglong n = v.toLongLong(&ok);
  return ok ? static_cast<UINT>(n) : static_cast<UINT>(defaultValue);
}

BOOL CAppProfile::WriteProfileInt(const CString& section, const CString& entry, int value) {
  return Store(Key(section, entry), value);
}

CString CAppProfile::GetProfileString(const CString& section, const CString& entry, const CString& defaultValue) const {
  QVariant v = Read(Key(section, entry));
  if (!v.isValid()) return defaultValue;
  return Lib_Fw::FromQ(v.toString());
}

BOOL CAppProfile::WriteProfileString(const CString& section, const CString& entry, const CString& value) {
  return Store(Key(section, entry), Lib_Fw::ToQ(value));
}

BOOL CAppProfile::GetProfileBinary(const CString& section, const CString& entry, std::vector<BYTE>& data) const {
  data.clear();
  QVariant v = Read(Key(section, entry));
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
  return Store(Key(section, entry), QByteArray(reinterpret_cast<const char*>(data), data ? static_cast<int>(bytes) : 0));
}

void CAppProfile::UseFile(const std::string& iniFile) {
  {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    g_file = iniFile;
  }
  delete g_settings;  // read anew at the next use
  g_settings = nullptr;
}

std::string CAppProfile::FileInUse() {
  std::lock_guard<std::mutex> lock(g_fileMutex);
  return g_file;
}

CProfileWriteBatch::CProfileWriteBatch() { ++g_batchDepth; }

CProfileWriteBatch::~CProfileWriteBatch() {
  if (--g_batchDepth != 0 || !g_batchWrote) return;
  g_batchWrote = false;
  SyncNow(Settings());  // one rewrite of the file for every write of the batch
}

CAppProfile& AfxGetProfile() {
  static CAppProfile profile;
  return profile;
}
