// The file class, the archive over it and the exact-path lookup.
#include "cfile.h"
#include "own_folders.h"
#include "no_regular_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test its own new folder and removes it with all its contents afterwards. The aliases
// below let the tests form separately named suites on this one fixture.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = TestFolders::NewTempDir("hmizeb_files");
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // folder path.
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override { fs::remove_all(m_dir); }
  // An absolute name replaces the folder when joined with the / operator, so
  // Path("/proc/hmizeb-x.dat") stays that path, while "a.dat" lands in the test's folder.
  CString Path(const char* name) const { return CString((m_dir / name).string()); }
  fs::path m_dir;
};

using FileOpen = TempDir;

TEST_F(FileOpen, CreateWritesAndTruncatesAnExistingFile) {
  {
    CFile f;
    ASSERT_TRUE(f.Open(Path("a.dat"), CFile::modeCreate | CFile::modeReadWrite));
    f.Write("hello world", 11);
    f.Flush();
    f.Close();
  }
  CFile f;
  // modeCreate without modeNoTruncate empties the file, so the 11 bytes written by the first block
  // are gone and the length is 0.
  ASSERT_TRUE(f.Open(Path("a.dat"), CFile::modeCreate | CFile::modeReadWrite));
  EXPECT_EQ(f.GetLength(), 0u);
  f.Write("xy", 2);
  // The write left the position at 2, behind the data, so reading from there would return nothing.
  f.SeekToBegin();
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 2u);  // a short read at the end, no error
  EXPECT_EQ(std::string(buf), "xy");
}

TEST_F(FileOpen, NoTruncateKeepsTheContents) {
  // The temporary stream is destroyed at the end of this statement, so the three bytes are in the
  // file before CFile opens it.
  std::ofstream(m_dir / "b.dat") << "abc";
  CFile f;
  ASSERT_TRUE(f.Open(Path("b.dat"), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeRead));
  EXPECT_EQ(f.GetLength(), 3u);
}

TEST_F(FileOpen, FailuresReportTheirCause) {
  std::ofstream(m_dir / "ro.dat") << "x";
  ::chmod((m_dir / "ro.dat").c_str(), 0444);
  fs::create_directory(m_dir / "sub");
  std::ofstream(m_dir / "locked.dat") << "x";
  CFile holder;
  // Stays open until the test ends, so the locked.dat case meets an exclusive holder. The conflict
  // must be noticed even between two CFile objects of one process.
  ASSERT_TRUE(holder.Open(Path("locked.dat"), CFile::modeReadWrite | CFile::shareExclusive));
  WatchedPipe pipe((m_dir / "pipe").string());
  ASSERT_TRUE(pipe.Made());
  // The link itself is harmless to open by name; the case expects the message to describe its
  // target, a device.
  fs::create_symlink("/dev/zero", m_dir / "zero");
  fs::create_symlink(m_dir / "nodir" / "y.dat", m_dir / "to-nodir");
  // Creating the socket can fail, so the result is kept and the loop skips that case if there is
  // none.
  const bool socket = MakeSocketFile((m_dir / "socket").string());

  // Each case pairs a path and open flags with the expected cause and message text. One cause can
  // carry several texts: fileNotFound covers a missing file, a missing folder and a folder that
  // takes no new files. In "ro.dat/x" a regular file stands where a folder is needed, which makes
  // the path itself bad.
  struct Case {
    const char* name;
    UINT flags;
    int cause;
    const char* text;  // what a message shows of it, after the file's name
  } const cases[] = {
      {"missing.dat", CFile::modeRead, CFileException::fileNotFound, "файл не найден"},
      // A new file is kept out by its folder: one that is missing, one that makes no files.
      {"nodir/x.dat", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound, "папка не существует"},
      {"/proc/hmizeb-x.dat", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound,
       "папка не принимает новые файлы"},
      // A link to a name in a missing folder: the file it names is missing.
      {"to-nodir", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound, "файл не найден"},
      {"ro.dat/x", CFile::modeCreate | CFile::modeWrite, CFileException::badPath, "неверный путь"},
      {"sub", CFile::modeRead, CFileException::accessDenied, "это папка, а не файл"},
      {"locked.dat", CFile::modeRead | CFile::shareDenyWrite, CFileException::sharingViolation,
       "файл занят другим процессом"},
      // Never opened, for reading nor for writing: nothing waits on the pipe.
      {"pipe", CFile::modeRead, CFileException::accessDenied, "это именованный канал, а не файл"},
      {"pipe", CFile::modeCreate | CFile::modeReadWrite, CFileException::accessDenied,
       "это именованный канал, а не файл"},
      {"zero", CFile::modeRead, CFileException::accessDenied, "это устройство, а не файл"},
      {"socket", CFile::modeCreate | CFile::modeWrite, CFileException::accessDenied, "это сокет, а не файл"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "socket" && !socket) continue;  // no socket name fits this folder
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open(Path(c.name), c.flags, &e));
    EXPECT_EQ(e.m_cause, c.cause);
    // The exception carries the full path that was passed to Open, and the message quotes it
    // before the reason.
    EXPECT_EQ(e.m_strFileName, Path(c.name));
    EXPECT_EQ(e.GetErrorText(), CString(L"Файл \"") + Path(c.name) + L"\": " + CString(c.text));
    EXPECT_FALSE(f.IsOpen());
  }
  // Checked after the loop, when both pipe cases have run.
  EXPECT_FALSE(pipe.Stuck()) << "an open waited on the pipe";
  if (geteuid() != 0) {  // root may write anything
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open(Path("ro.dat"), CFile::modeReadWrite, &e));
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  }
}

TEST_F(FileOpen, WriteToAClosedFileThrows) {
  CFile f;
  // The exception must be thrown by value: EXPECT_THROW with this type wouldn't match a thrown
  // pointer.
  EXPECT_THROW(f.Write("x", 1), CFileException);
}

using Archive = TempDir;

TEST_F(Archive, StoresLittleEndianAndLoadsItBack) {
  {
    CFile f;
    ASSERT_TRUE(f.Open(Path("ar.bin"), CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&f, CArchive::store);
    ar << BYTE(0x11) << WORD(0x2233) << DWORD(0x44556677) << LONG(-1);
    // The archive is closed first, then the block's end closes the file, so all bytes are written
    // before the stream below reads them.
    ar.Close();
  }
  std::ifstream in(m_dir / "ar.bin", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The low byte comes first, so 0x2233 is stored as 33 22. The sizes 1 + 2 + 4 + 4 give 11 bytes:
  // nothing is stored between the values, and LONG takes four bytes.
  EXPECT_EQ(bytes, std::string("\x11\x33\x22\x77\x66\x55\x44\xff\xff\xff\xff", 11));

  CFile f;
  ASSERT_TRUE(f.Open(Path("ar.bin"), CFile::modeRead));
  CArchive ar(&f, CArchive::load);
  BYTE b = 0;
  WORD w = 0;
  DWORD d = 0;
  LONG l = 0;
  // The file holds no type marks, so values must be loaded in the order and with the types they
  // were stored.
  ar >> b >> w >> d >> l;
  EXPECT_EQ(b, 0x11);
  EXPECT_EQ(w, 0x2233);
  EXPECT_EQ(d, 0x44556677u);
  EXPECT_EQ(l, -1);
}

TEST_F(Archive, ShortReadReturnsWhatIsThereAndTypedReadThrowsAtTheEnd) {
  std::ofstream(m_dir / "short.bin", std::ios::binary) << std::string("\x01\x02\x03", 3);
  CFile f;
  ASSERT_TRUE(f.Open(Path("short.bin"), CFile::modeRead));
  CArchive ar(&f, CArchive::load);
  BYTE buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Of the three bytes, the first read takes two, the second gets the one left although it asks
  // for four, and the third gets none.
  EXPECT_EQ(ar.Read(buf, 2), 2u);
  EXPECT_EQ(ar.Read(buf + 2, 4), 1u);  // fewer bytes, no exception
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(buf[3], 9);  // the rest of the target is untouched
  EXPECT_EQ(ar.Read(buf, 4), 0u);
  DWORD d = 0;
  // The typed read needs four bytes and none are left. A try block is used because the cause
  // inside the exception is checked too, not just its type.
  try {
    ar >> d;
    FAIL() << "no exception";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
}

TEST_F(Archive, WritingALoadingArchiveThrows) {
  std::ofstream(m_dir / "x.bin") << "x";
  CFile f;
  ASSERT_TRUE(f.Open(Path("x.bin"), CFile::modeRead));
  CArchive ar(&f, CArchive::load);
  // The archive's direction is fixed when it is made, and storing into a loading one is reported
  // as an archive error, not as a file error.
  EXPECT_THROW(ar << BYTE(1), CArchiveException);
}

using FileFind = TempDir;

TEST_F(FileFind, FindsExactFilesAndDirectoriesButNoPatterns) {
  std::ofstream(m_dir / "set_1.cfg") << "x";
  fs::create_directory(m_dir / "set_2.cfg");
  CFileFind find;
  EXPECT_TRUE(find.FindFile(Path("set_1.cfg")));
  // IsDirectory answers for the latest FindFile, so it must be asked before the next lookup.
  EXPECT_FALSE(find.IsDirectory());
  EXPECT_TRUE(find.FindFile(Path("set_2.cfg")));
  EXPECT_TRUE(find.IsDirectory());
  EXPECT_FALSE(find.FindFile(Path("set_3.cfg")));
  // Read as a pattern, this name would match both entries made above; finding nothing shows that
  // the star is taken literally.
  EXPECT_FALSE(find.FindFile(Path("set_*.cfg")));
  EXPECT_FALSE(find.FindFile(CString()));
}

}  // namespace
