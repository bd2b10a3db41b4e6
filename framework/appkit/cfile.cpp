#include "cfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Native(const CString& path) { return path.ToUtf8(); }

// "файл в папке был заменён другой программой во время записи"
constexpr UINT IDS_REPLACED_WHILE_WRITTEN = 61720;
// "слишком длинное имя файла"
constexpr UINT IDS_NAME_TOO_LONG = 61721;

}  // namespace

// Several errors share a cause, so the errno is kept beside it in the exception: EISDIR becomes
// accessDenied here, yet GetReasonText still finds the folder wording through m_lOsError.
int CFileException::OsErrorToCause(int err) {
  switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return sharingViolation;
    case ESPIPE: return badSeek;
    case EIO: return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    default: return genericException;
  }
}

// The cause comes from the errno alone; the folder's fault is added separately. When that fault is
// none, GetReasonText falls back to the cause's text.
CFileException CFileException::OfNewFileFor(const CString& file, int err) {
  CFileException e(OsErrorToCause(err), err, file);
  e.m_folderFault = Lib_Files::FolderFaultOfCreateIn(Lib_Files::FolderOf(Native(file)), err);
  return e;
}

// No system call has failed at this point, so EPERM is filled in to agree with accessDenied.
CFileException CFileException::OfFolderFault(const CString& file, Lib_Files::FolderFault fault) {
  CFileException e(accessDenied, EPERM, file);
  e.m_folderFault = fault;
  return e;
}

// kStandInTaken is tested first because OsErrorToCause classifies only errno values.
CFileException CFileException::OfPlacing(const CString& file, int err) {
  if (err != Lib_Files::kStandInTaken) return CFileException(OsErrorToCause(err), err, file);
  CFileException e(sharingViolation, err, file);
  e.m_replacedMeanwhile = true;
  return e;
}

// Goes from the most specific explanation to the most general: the two special errno values, the
// kind, the folder's fault, the replacement, and last the cause. The table is indexed by Cause, so
// its order must match the enum: diskFull is 13 and picks the fourteenth text.
CString CFileException::GetReasonText() const {
  static const wchar_t* const kTexts[] = {
      L"нет ошибки",
      L"ошибка файла",
      L"файл не найден",
      L"неверный путь",
      L"открыто слишком много файлов",
      L"доступ запрещён",
      L"неверный файл",
      L"нельзя удалить текущий каталог",
      L"каталог переполнен",
      L"ошибка позиционирования",
      L"ошибка ввода-вывода",
      L"файл занят другим процессом",
      L"файл заблокирован",
      L"диск переполнен",
      L"достигнут конец файла",
  };
  if (m_lOsError == EISDIR) return Lib_Files::KindWords(Lib_Files::Kind::folder);
  // Its cause, a bad path, would not say what is wrong with it.
  if (m_lOsError == ENAMETOOLONG) return CString::Loaded(IDS_NAME_TOO_LONG);
  if (const wchar_t* words = Lib_Files::KindWords(m_kind)) return words;
  if (m_folderFault != Lib_Files::FolderFault::none) return Lib_Files::FolderFaultWords(m_folderFault);
  if (m_replacedMeanwhile) return CString::Loaded(IDS_REPLACED_WHILE_WRITTEN);
  const int n = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
  // A cause outside the table gets the general file error text.
  return m_cause >= 0 && m_cause < n ? kTexts[m_cause] : kTexts[1];
}

CString CFileException::GetErrorText() const {
  CString text = GetReasonText();
  if (!m_strFileName.IsEmpty()) text = CString(L"Файл \"") + m_strFileName + L"\": " + text;
  return text;
}

CString CException::GetErrorTextAbout(const CString& path) const {
  const CString file = FileName();
  return file.IsEmpty() || file == path ? Reason() : GetErrorText();
}

// Causes other than endOfFile share one text, readOnly and writeOnly included.
CString CArchiveException::Reason() const {
  return CString(m_cause == endOfFile ? L"неожиданный конец файла" : L"ошибка чтения или записи архива");
}

CString CArchiveException::GetErrorText() const {
  CString text = Reason();
  if (!m_strFileName.IsEmpty()) text = CString(L"Файл \"") + m_strFileName + L"\": " + text;
  return text;
}

// Inside the constructor the virtual call reaches CFile::Open, even for a derived class. A failed
// Open leaves no descriptor behind, which matters because the destructor does not run after this
// throw.
CFile::CFile(const CString& path, UINT flags) {
  CFileException e;
  if (!Open(path, flags, &e)) throw e;
}

// Abort rather than Close, since Close can throw. A caller that needs to hear of a close error
// must call Close itself first.
CFile::~CFile() { Abort(); }

namespace {

// The refusal of a name that leads to no regular file.
void RefuseKind(const CString& path, Lib_Files::Kind kind, CFileException* error) {
  if (!error) return;
  error->m_cause = CFileException::accessDenied;
  // EISDIR selects the folder wording in GetReasonText; for the other kinds -1 says that no system
  // error is involved, and m_kind supplies the words.
  error->m_lOsError = kind == Lib_Files::Kind::folder ? EISDIR : -1;
  error->m_strFileName = path;
  error->m_kind = kind;
  error->m_folderFault = Lib_Files::FolderFault::none;
}

}  // namespace

BOOL CFile::CheckKind(const CString& path, CFileException* error) {
  const Lib_Files::Kind kind = Lib_Files::KindOf(Native(path));
  if (kind == Lib_Files::Kind::none || kind == Lib_Files::Kind::regular) return TRUE;
  RefuseKind(path, kind, error);
  return FALSE;
}

BOOL CFile::CheckFolderLetsNamesGo(const CString& path, CFileException* error) {
  using Lib_Files::FolderFault;
  // Only keepsNames refuses here. Other folder faults pass and show up when the new file is
  // created.
  if (Lib_Files::FolderFaultFor(Native(path)) != FolderFault::keepsNames) return TRUE;
  if (error) *error = CFileException::OfFolderFault(path, FolderFault::keepsNames);
  return FALSE;
}

BOOL CFile::Open(const CString& path, UINT flags, CFileException* error) {
  // The file held before is closed even if the new open then fails.
  Abort();
  int oflags = 0;
  switch (flags & 3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
  }
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    // Truncation happens only together with modeCreate; modeNoTruncate without it has no effect.
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  const std::string native = Native(path);
  const Lib_Files::Opened opened = native.empty() ? Lib_Files::Opened{-1, ENOENT, Lib_Files::Kind::none}
                                                  : Lib_Files::OpenFile(native, oflags, 0666);
  int fd = opened.fd;
  int err = opened.error;
  // No descriptor and no error means that OpenFile refused the name for its kind.
  if (fd < 0 && err == 0) {
    RefuseKind(path, opened.kind, error);
    return FALSE;
  }
  if (fd >= 0) {
    // The mask covers the share modes 0x10 to 0x40. shareCompat and shareDenyNone take no lock.
    // flock is advisory: it holds back only programs that also use flock.
    const UINT share = flags & 0x70;
    int lock = 0;
    if (share == shareExclusive || share == shareDenyRead) lock = LOCK_EX;
    else if (share == shareDenyWrite) lock = LOCK_SH;
    // LOCK_NB makes a conflict fail at once as a sharingViolation instead of waiting for the other
    // holder.
    if (lock && ::flock(fd, lock | LOCK_NB) != 0) {
      // Taken before close, which may change errno.
      err = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    if (error) {
      error->m_cause = CFileException::OsErrorToCause(err);
      error->m_lOsError = err;
      error->m_strFileName = path;
      error->m_kind = Lib_Files::Kind::none;
      // A new file whose folder is to blame; a link to nothing leads
      // elsewhere, and what is missing there is the file it names.
      struct stat st {};
      // lstat looks at the name itself without following a final link. A file that was opened but
      // could not be locked exists by now, so its folder is not blamed.
      const bool newName = (oflags & O_CREAT) && !native.empty() && ::lstat(native.c_str(), &st) != 0;
      error->m_folderFault = newName ? Lib_Files::FolderFaultOfCreateIn(Lib_Files::FolderOf(native), err)
                                     : Lib_Files::FolderFault::none;
    }
    return FALSE;
  }
  m_fd = fd;
  m_path = path;
  return TRUE;
}

// The duplicate shares its file position with fd, but each is closed on its own. The close-on-exec
// flag keeps it out of programs started later.
BOOL CFile::OpenDuplicate(int fd, const CString& path, CFileException* error) {
  Abort();
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    const int err = errno;
    if (error) *error = CFileException(CFileException::OsErrorToCause(err), err, path);
    return FALSE;
  }
  m_fd = copy;
  m_path = path;
  return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (m_fd < 0 || count == 0) return 0;
  auto* p = static_cast<char*>(buffer);
  UINT done = 0;
  // One read may deliver less than asked for, so it repeats until count is reached. An error ends
  // the loop as the end of the file does, and the bytes read so far are returned.
  while (done < count) {
    const ssize_t n = ::read(m_fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  // m_path outlives Close, so the error still names the file.
  if (m_fd < 0) throw CFileException(CFileException::invalidFile, EBADF, m_path);
  const auto* p = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowOsError(errno);
    // Treated as a full disk; going on without progress could loop forever.
    if (n == 0) ThrowOsError(ENOSPC);
    done += static_cast<UINT>(n);
  }
}

void CFile::Flush() {
  if (m_fd < 0) return;
  // EINVAL and EROFS are what fsync gives for a file that does not support syncing, so they do not
  // count as failures.
  if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowOsError(errno);
}

void CFile::Close() {
  if (m_fd < 0) return;
  const int fd = m_fd;
  // Cleared before close: if this throws, the destructor will not close the same number again,
  // which may by then belong to another file.
  m_fd = -1;
  if (::close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (m_fd < 0) throw CFileException(CFileException::invalidFile, EBADF, m_path);
  // A value other than current or end counts as begin.
  const int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  // Seek(-1, begin) makes lseek fail with EINVAL, which would classify as badPath; as ESPIPE it
  // becomes badSeek.
  if (pos < 0) ThrowOsError(errno == EINVAL ? ESPIPE : errno);
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const {
  if (m_fd < 0) return 0;
  const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
  return pos < 0 ? 0 : static_cast<ULONGLONG>(pos);
}

// Gives 0 for a closed file or a failed query as well as for an empty file.
ULONGLONG CFile::GetLength() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG length) {
  // The position stays where it was, and a file made longer is filled with zeros. A closed file
  // never reaches ftruncate, so errno says nothing about it and EBADF is given instead.
  if (m_fd < 0 || ::ftruncate(m_fd, static_cast<off_t>(length)) != 0) ThrowOsError(m_fd < 0 ? EBADF : errno);
}

// Accepts both separators and cuts after the last: "/dir/a.txt" gives "a.txt", and a name without
// any is returned whole.
CString CFile::GetFileName() const {
  const int slash = std::max(m_path.ReverseFind(L'/'), m_path.ReverseFind(L'\\'));
  return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

void CFile::Remove(const CString& path) {
  if (::unlink(Native(path).c_str()) != 0) {
    // Copied first, since building the exception may change errno.
    const int err = errno;
    throw CFileException(CFileException::OsErrorToCause(err), err, path);
  }
}

// An existing file at the new name is replaced. A move to another file system fails with EXDEV,
// which becomes genericException. The error names the old path whichever of the two was at fault.
void CFile::Rename(const CString& from, const CString& to) {
  if (::rename(Native(from).c_str(), Native(to).c_str()) != 0) {
    const int err = errno;
    throw CFileException(CFileException::OsErrorToCause(err), err, from);
  }
}

void CFile::ThrowOsError(int err) const {
  throw CFileException(CFileException::OsErrorToCause(err), err, m_path);
}

// ---------------------------------------------------------------- CFileReplacement

CString CFileReplacement::Begin(const CString& path) {
  // Drops an unfinished earlier replacement, so one object can serve several saves in turn.
  Abandon();
  m_path = path;
  // The reason names the file that failed: the one the path leads to when
  // that path is a link.
  if (const int err = Lib_Files::ResolveSaveTarget(path.ToUtf8(), &m_target))
    return CFileException(CFileException::OsErrorToCause(err), err, CString(m_target)).GetErrorTextAbout(path);
  // The checks below look at the end of the links, while the messages are worded about the path
  // the user gave.
  const CString target(m_target);
  CFileException refusal;
  if (!CFile::CheckKind(target, &refusal)) return refusal.GetErrorTextAbout(path);
  // In a folder that keeps every name made in it, the new file could be
  // neither put in place nor removed: none is made there.
  if (!CFile::CheckFolderLetsNamesGo(target, &refusal)) return refusal.GetErrorTextAbout(path);
  // The new file goes into the target's folder, which may be to blame.
  if (const int err = m_standIn.Create(m_target, Lib_Files::TempAccess::asNewFile))
    return CFileException::OfNewFileFor(target, err).GetErrorTextAbout(path);
  // Its failures are told as the target's: the new file's name is one the
  // user never sees.
  if (!m_file.OpenDuplicate(m_standIn.Descriptor(), target, &refusal)) {
    Abandon();
    return refusal.GetErrorTextAbout(path);
  }
  return CString();
}

CString CFileReplacement::Commit() {
  try {
    // The order matters: the data must be on the disk, and late write errors known, before the new
    // file takes the old one's name.
    m_file.Flush();
    m_file.Close();
  } catch (const CException& e) {
    // m_path survives Abandon, so Reason can still compare names.
    Abandon();
    return Reason(e);
  }
  if (const int err = m_standIn.Replace(m_target)) {
    Abandon();
    return CFileException::OfPlacing(CString(m_target), err).GetErrorTextAbout(m_path);
  }
  return CString();
}

// Closes the duplicate first; assigning an empty StandIn then lets go of the one held. Harmless
// when nothing was begun, as at the start of Begin.
void CFileReplacement::Abandon() {
  m_file.Abort();
  m_standIn = Lib_Files::StandIn();
}

// ---------------------------------------------------------------- CArchive

CArchive::CArchive(CFile* file, UINT mode) : m_file(file), m_mode(mode) {}

// Neither flushes nor closes the file, which belongs to the caller and must outlive the archive.
CArchive::~CArchive() = default;

UINT CArchive::Read(void* buffer, UINT count) {
  if (m_mode != load) throw CArchiveException(CArchiveException::writeOnly, m_file ? m_file->GetFilePath() : CString());
  // Without a file this gives 0 bytes, which Need turns into endOfFile.
  return m_file ? m_file->Read(buffer, count) : 0;
}

void CArchive::Write(const void* buffer, UINT count) {
  if (m_mode != store) throw CArchiveException(CArchiveException::readOnly, m_file ? m_file->GetFilePath() : CString());
  if (m_file) m_file->Write(buffer, count);
}

void CArchive::Flush() {
  if (m_file && m_mode == store) m_file->Flush();
}

// The CFile stays open; closing it is left to its owner.
void CArchive::Close() { Flush(); }

// Lowest byte first, whatever the machine's own order: 0x1234 in 2 bytes is written as 34 12. The
// buffer limits bytes to 8.
CArchive& CArchive::PutLe(std::uint64_t v, int bytes) {
  BYTE b[8];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
  Write(b, static_cast<UINT>(bytes));
  return *this;
}

std::uint64_t CArchive::GetLe(int bytes) {
  BYTE b[8] = {};
  Need(b, static_cast<UINT>(bytes));
  std::uint64_t v = 0;
  // Widened before the shift, because a BYTE promotes to int and could not be shifted by 32 or
  // more. The bytes 34 12 give 0x1234 again.
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  return v;
}

// The bytes of an incomplete value are consumed all the same; the position is not put back.
void CArchive::Need(void* p, UINT n) {
  if (Read(p, n) != n)
    throw CArchiveException(CArchiveException::endOfFile, m_file ? m_file->GetFilePath() : CString());
}

// ---------------------------------------------------------------- CFileFind

BOOL CFileFind::FindFile(const CString& path) {
  // Cleared first, so a failed search does not leave the previous result behind.
  m_found.Empty();
  m_isDirectory = FALSE;
  struct stat st {};
  // stat follows links: a link to nothing is not found, and a link to a folder counts as a
  // directory.
  if (path.IsEmpty() || ::stat(Native(path).c_str(), &st) != 0) return FALSE;
  m_found = path;
  m_isDirectory = S_ISDIR(st.st_mode) ? TRUE : FALSE;
  return TRUE;
}
