// Files: CFile with the open modes and failure causes the program's code expects,
// CFileException / CArchiveException, CArchive over a file, and CFileFind for the
// exact-path existence test, and CFileReplacement, which writes a file beside
// the one it replaces. Qt-free (POSIX underneath).
//
// Only regular files are opened: a name that leads to a folder, a named pipe, a
// device or a socket is refused without waiting on it (file_kind.h).
//
// Errors: Open() reports a failed open through its CFileException* argument and
// returns FALSE. Read() returns the bytes read (fewer at the end of the file; it
// never throws). Write(), Flush() and Seek() throw CFileException on failure: a
// command that writes files is ended by it and the command dispatcher reports it.
#pragma once
#include "cstring.h"
#include "file_kind.h"
#include "stand_in.h"
#include "wintypes.h"

#include <cstdint>
#include <string>

// Base of the exceptions the framework throws (thrown by value, caught by reference).
class CException {
 public:
  virtual ~CException() = default;
  // A readable text for the message box of the command dispatcher.
  virtual CString GetErrorText() const = 0;
  // That text for a message that already names `path`: the file the
  // exception is about is named only when it is another one (the file a link
  // leads to, say).
  CString GetErrorTextAbout(const CString& path) const;

 protected:
  // The file the exception is about; empty when it names none.
  virtual CString FileName() const { return CString(); }
  // The text without the file's name.
  virtual CString Reason() const { return GetErrorText(); }
};

class CFileException : public CException {
 public:
  enum Cause {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };
  CFileException() = default;
  CFileException(int cause, long osError, const CString& fileName)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

  // Classifies an errno value of a failed file call into a cause.
  static int OsErrorToCause(int err);
  // A new file for `file` could not be made in its folder (system error
  // `err`): about `file`, with the folder's part in it (FolderFault).
  static CFileException OfNewFileFor(const CString& file, int err);
  // `file` cannot be saved for its folder's sake (`fault`, not none): about
  // `file`, the fault's words its reason.
  static CFileException OfFolderFault(const CString& file, Lib_Files::FolderFault fault);
  // The file written for `file` could not take its place: the system error
  // `err`, or Lib_Files::kStandInTaken (another program put something else
  // in its way while it was being written). About `file`.
  static CFileException OfPlacing(const CString& file, int err);
  // "Файл \"name\": " and the reason; the reason alone without a file name.
  CString GetErrorText() const override;
  CString GetReasonText() const;

  int m_cause = none;
  long m_lOsError = -1;
  CString m_strFileName;
  // What the name leads to when it was refused for being no regular file
  // (cause accessDenied); none otherwise.
  Lib_Files::Kind m_kind = Lib_Files::Kind::none;
  // Where a file could not be made or saved for its folder's sake (the
  // folder is missing, takes no new files, or keeps every name made in it):
  // that fault; none otherwise.
  Lib_Files::FolderFault m_folderFault = Lib_Files::FolderFault::none;
  // Another program replaced the file in the folder while it was being
  // written (OfPlacing).
  bool m_replacedMeanwhile = false;

 protected:
  CString FileName() const override { return m_strFileName; }
  CString Reason() const override { return GetReasonText(); }
};

class CArchiveException : public CException {
 public:
  enum Cause { none = 0, genericException = 1, readOnly = 2, endOfFile = 3, writeOnly = 4, badIndex = 5 };
  explicit CArchiveException(int cause = none, const CString& fileName = CString())
      : m_cause(cause), m_strFileName(fileName) {}
  CString GetErrorText() const override;
  int m_cause;
  CString m_strFileName;

 protected:
  CString FileName() const override { return m_strFileName; }
  CString Reason() const override;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens at once; throws CFileException when the open fails.
  CFile(const CString& path, UINT flags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE on failure, with the cause in *error when given.
  virtual BOOL Open(const CString& path, UINT flags, CFileException* error = nullptr);
  // Reads and writes through a duplicate of `fd`, a file the caller opened
  // and keeps open: the file written is that one, whatever its name leads to
  // meanwhile. `path` names it in the errors. FALSE, with the cause in
  // *error when given, when no duplicate can be had.
  BOOL OpenDuplicate(int fd, const CString& path, CFileException* error = nullptr);
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual void Flush();
  virtual void Close();
  // Closes without throwing (for clean-up paths).
  virtual void Abort();

  ULONGLONG Seek(LONGLONG offset, UINT from);
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG GetPosition() const;
  ULONGLONG GetLength() const;
  void SetLength(ULONGLONG length);

  bool IsOpen() const { return m_fd >= 0; }
  CString GetFilePath() const { return m_path; }
  CString GetFileName() const;

  // FALSE, with the refusal in *error, when `path` leads to something that is
  // neither a regular file nor nothing yet (a folder, pipe, device, socket);
  // looked up without opening it.
  static BOOL CheckKind(const CString& path, CFileException* error = nullptr);
  // FALSE, with the refusal in *error, when the folder of `path` keeps every
  // name made in it, so that a new file beside `path` could neither take its
  // place nor go again.
  static BOOL CheckFolderLetsNamesGo(const CString& path, CFileException* error = nullptr);

  static void Remove(const CString& path);  // throws CFileException
  static void Rename(const CString& from, const CString& to);

 private:
  [[noreturn]] void ThrowOsError(int err) const;
  int m_fd = -1;
  CString m_path;
};

// A file written without ever losing the one it replaces (stand_in.h): what
// goes to File() is written into a new file beside the file the name leads
// to (through its links, which stay as they are), and Commit puts it in that
// file's place once it is whole. A new file is made as any new file of the
// user (0666 less the umask); a file that is replaced keeps its permissions,
// owner and group. Each step gives the reason it failed in words about the
// name it was given (the file itself named in them only where it is another
// one, the end of a link), empty when it did not fail; a step that fails
// leaves nothing beside the file, and neither does an Abandon or the end of
// the object before a Commit.
class CFileReplacement {
 public:
  CFileReplacement() = default;
  CFileReplacement(const CFileReplacement&) = delete;
  CFileReplacement& operator=(const CFileReplacement&) = delete;

  // Looks at what `path` leads to (a folder, pipe, device or socket is never
  // replaced; a folder that keeps every name made in it gets no new file)
  // and makes the new file, open in File().
  CString Begin(const CString& path);
  // The new file after a Begin that succeeded, written through the
  // descriptor it was made with; its errors name the file it is to replace.
  CFile& File() { return m_file; }
  // A failure of File() in words about the name given to Begin.
  CString Reason(const CException& e) const { return e.GetErrorTextAbout(m_path); }
  // Flushes the new file to the disk and puts it in place.
  CString Commit();
  // Drops the new file: the one it was to replace stays as it was.
  void Abandon();

 private:
  CString m_path;
  std::string m_target;
  Lib_Files::StandIn m_standIn;
  CFile m_file;
};

// Typed, binary serialisation over an open file, as the document uses it.
// Read() returns fewer bytes at the end of the file and never throws; the
// extraction operators need the whole value and throw CArchiveException
// (endOfFile) when the file ends first.
class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* file, UINT mode);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return m_mode == load; }
  BOOL IsStoring() const { return m_mode == store; }
  CFile* GetFile() const { return m_file; }

  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  void Flush();
  void Close();

  CArchive& operator<<(BYTE v) { return Put(&v, 1); }
  CArchive& operator<<(char v) { return Put(&v, 1); }
  CArchive& operator<<(WORD v) { return PutLe(v, 2); }
  CArchive& operator<<(short v) { return PutLe(static_cast<std::uint16_t>(v), 2); }
  CArchive& operator<<(DWORD v) { return PutLe(v, 4); }
  CArchive& operator<<(LONG v) { return PutLe(static_cast<std::uint32_t>(v), 4); }
  CArchive& operator<<(ULONGLONG v) { return PutLe(v, 8); }
  CArchive& operator<<(LONGLONG v) { return PutLe(static_cast<std::uint64_t>(v), 8); }

  CArchive& operator>>(BYTE& v) { Need(&v, 1); return *this; }
  CArchive& operator>>(char& v) { Need(&v, 1); return *this; }
  CArchive& operator>>(WORD& v) { v = static_cast<WORD>(GetLe(2)); return *this; }
  CArchive& operator>>(short& v) { v = static_cast<short>(GetLe(2)); return *this; }
  CArchive& operator>>(DWORD& v) { v = static_cast<DWORD>(GetLe(4)); return *this; }
  CArchive& operator>>(LONG& v) { v = static_cast<LONG>(GetLe(4)); return *this; }
  CArchive& operator>>(ULONGLONG& v) { v = GetLe(8); return *this; }
  CArchive& operator>>(LONGLONG& v) { v = static_cast<LONGLONG>(GetLe(8)); return *this; }

 private:
  CArchive& Put(const void* p, UINT n) { Write(p, n); return *this; }
  CArchive& PutLe(std::uint64_t v, int bytes);
  std::uint64_t GetLe(int bytes);
  void Need(void* p, UINT n);
  CFile* m_file;
  UINT m_mode;
};

// Exact-path lookup: FindFile(path) is TRUE when a file or directory of that
// name exists. Wildcards are not interpreted (the program only probes names).
class CFileFind {
 public:
  BOOL FindFile(const CString& path);
  BOOL FindNextFile() { return FALSE; }
  CString GetFilePath() const { return m_found; }
  BOOL IsDirectory() const { return m_isDirectory; }
  void Close() { m_found.Empty(); }

 private:
  CString m_found;
  BOOL m_isDirectory = FALSE;
};
