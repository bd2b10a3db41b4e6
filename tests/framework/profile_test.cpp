// The application profile kept in a file: values survive a new start, which
// reads the file anew; writes reach the file once each, and only when they
// change it.
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Each test points the application profile at a file in its own temporary directory and puts the
// previous file back afterwards, because the file in use is shared by the whole process. Values
// are written through profile objects and then checked either by reading them back, after UseFile
// has loaded the file again, or by looking at the file itself. Batches hold writes back, and
// directory events show whether a write touched the disk.
class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before the assertion, because TearDown runs even when SetUp fails and needs a valid
    // name to restore.
    m_previous = CAppProfile::FileInUse();
    ASSERT_TRUE(m_dir.isValid());
    CAppProfile::UseFile(m_dir.filePath(QStringLiteral("profile.ini")).toStdString());
  }
  // Runs before m_dir is destroyed and its directory removed, so the profile is no longer using a
  // file there.
  void TearDown() override { CAppProfile::UseFile(m_previous); }
  QTemporaryDir m_dir;
  std::string m_previous;
};

TEST_F(ProfileTest, ValuesRoundTripThroughTheFile) {
  {
    // A separate object from the one AfxGetProfile returns below, so the values can only pass
    // between them through what the two share.
    CAppProfile writer;
    EXPECT_TRUE(writer.WriteProfileInt(L"Options\\Communications\\Com", L"Speed", 115200));
    EXPECT_TRUE(writer.WriteProfileInt(L"Options\\Communications\\Com", L"Data Bits", 8));
    EXPECT_TRUE(writer.WriteProfileInt(L"Options", L"saved", -1));
    EXPECT_TRUE(writer.WriteProfileString(L"Options\\TextViewFont", L"FaceName", L"Courier New, жирный"));
    // An empty string is a stored value, not a missing one: reading it back must give "" and not
    // the default "x".
    EXPECT_TRUE(writer.WriteProfileString(L"Options\\NLS", L"Language", L""));
    // Starts with a zero byte and holds values above 0x7F, so it survives only if stored by length
    // and not as text.
    const BYTE blob[] = {0, 1, 0xFF, 0x80, 7};
    EXPECT_TRUE(writer.WriteProfileBinary(L"Options", L"Placement", blob, sizeof blob));
  }
  CAppProfile::UseFile(m_dir.filePath(QStringLiteral("profile.ini")).toStdString());  // a new start
  CAppProfile& reader = AfxGetProfile();
  EXPECT_EQ(reader.GetProfileInt(L"Options\\Communications\\Com", L"Speed", 9600), 115200u);
  EXPECT_EQ(reader.GetProfileInt(L"Options\\Communications\\Com", L"Data Bits", 7), 8u);
  // The value comes back unsigned, so -1 needs the cast to compare equal.
  EXPECT_EQ(static_cast<int>(reader.GetProfileInt(L"Options", L"saved", 0)), -1);
  EXPECT_EQ(reader.GetProfileInt(L"Options\\Communications\\Com", L"Parity", 2), 2u);  // absent
  EXPECT_EQ(reader.GetProfileString(L"Options\\TextViewFont", L"FaceName"), CString("Courier New, жирный"));
  EXPECT_EQ(reader.GetProfileString(L"Options\\NLS", L"Language", L"x"), CString(""));
  EXPECT_EQ(reader.GetProfileString(L"Options\\NLS", L"Missing", L"по умолчанию"), CString("по умолчанию"));
  EXPECT_EQ(reader.GetProfileInt(L"Options\\TextViewFont", L"FaceName", 5), 5u);  // not a number

  std::vector<BYTE> data;
  EXPECT_TRUE(reader.GetProfileBinary(L"Options", L"Placement", data));
  EXPECT_EQ(data, (std::vector<BYTE>{0, 1, 0xFF, 0x80, 7}));
  BYTE* raw = nullptr;
  UINT n = 0;
  EXPECT_TRUE(reader.GetProfileBinary(L"Options", L"Placement", &raw, &n));
  // Fatal on purpose: raw[2] must not be read from a shorter block.
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(raw[2], 0xFF);
  // This form allocates the buffer and leaves it to the caller to free with delete[].
  delete[] raw;
  EXPECT_FALSE(reader.GetProfileBinary(L"Options", L"None", data));
  // The failed read also cleared the five bytes left from the earlier one.
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("profile.ini"))));
}

TEST_F(ProfileTest, WritesOfABatchReachTheFileTogetherWhenTheOutermostEnds) {
  const QString path = m_dir.filePath(QStringLiteral("profile.ini"));
  // Reads the file directly, past the profile, so it shows what is on the disk and not what is
  // held in memory.
  auto onDisk = [&path]() {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  CAppProfile& profile = AfxGetProfile();
  EXPECT_TRUE(profile.WriteProfileInt(L"Options", L"saved", 1));  // alone: on the disk at once
  EXPECT_TRUE(onDisk().contains(QStringLiteral("saved=1")));
  {
    CProfileWriteBatch outer;
    EXPECT_TRUE(profile.WriteProfileInt(L"Options\\Communications\\Com", L"Speed", 115200));
    {
      CProfileWriteBatch inner;
      EXPECT_TRUE(profile.WriteProfileString(L"Options\\TextViewFont", L"FaceName", L"Courier New"));
    }
    // Written after the inner batch has closed but still held back, since only the end of the
    // outer one lets the writes through.
    EXPECT_TRUE(profile.WriteProfileInt(L"Options", L"saved", 2));
    // Read back while the batch is open, not yet on the disk.
    EXPECT_EQ(profile.GetProfileInt(L"Options\\Communications\\Com", L"Speed", 0), 115200u);
    EXPECT_EQ(profile.GetProfileString(L"Options\\TextViewFont", L"FaceName"), CString("Courier New"));
    const QString during = onDisk();
    EXPECT_FALSE(during.contains(QStringLiteral("115200")));
    EXPECT_FALSE(during.contains(QStringLiteral("Courier")));
    // The disk keeps the old value although 2 has been written to the profile.
    EXPECT_TRUE(during.contains(QStringLiteral("saved=1")));
  }
  const QString after = onDisk();
  EXPECT_TRUE(after.contains(QStringLiteral("Speed=115200")));
  EXPECT_TRUE(after.contains(QStringLiteral("FaceName=Courier New")));
  EXPECT_TRUE(after.contains(QStringLiteral("saved=2")));
}

TEST_F(ProfileTest, WritingTheValueTheFileHoldsLeavesItButAnotherWritersValueIsReplaced) {
  const QString path = m_dir.filePath(QStringLiteral("profile.ini"));
  CAppProfile& profile = AfxGetProfile();
  EXPECT_TRUE(profile.WriteProfileInt(L"Options\\NLS", L"Language", 1));
  EXPECT_TRUE(profile.WriteProfileString(L"Options\\TextViewFont", L"FaceName", L"Courier New"));
  // Non-blocking, so that the read below returns at once with -1 when there are no events, instead
  // of hanging.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The directory is watched and not the file, since a file replaced by a rename would escape a
  // watch on the old one. The watch starts after the first two writes, so those raise no events.
  ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(m_dir.path()).constData(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
  // The language applied at every start stores the language it read.
  EXPECT_TRUE(profile.WriteProfileInt(L"Options\\NLS", L"Language", 1));
  EXPECT_TRUE(profile.WriteProfileString(L"Options\\TextViewFont", L"FaceName", L"Courier New"));
  {
    // A batch that changes nothing must not write at its end either.
    CProfileWriteBatch batch;
    EXPECT_TRUE(profile.WriteProfileInt(L"Options\\NLS", L"Language", 1));
  }
  alignas(inotify_event) char events[4096];
  EXPECT_LE(read(watch, events, sizeof events), 0) << "the file was written";
  close(watch);

  // Another program stores its language meanwhile (a new file in its
  // place); ours is written all the same.
  {
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll().replace("Language=1", "Language=0");
    QFile out(path + QStringLiteral(".other"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    // Closing flushes the text, so the rename puts a complete file in place.
    out.close();
    ASSERT_EQ(::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(path).constData()), 0);
  }
  // The value equals the one this profile last wrote, but the file now holds 0; comparing with the
  // remembered value alone would skip the write.
  EXPECT_TRUE(profile.WriteProfileInt(L"Options\\NLS", L"Language", 1));
  CAppProfile::UseFile(path.toStdString());
  // After the reload the 1 can only come from the disk; a missing key would give the default -1.
  EXPECT_EQ(profile.GetProfileInt(L"Options\\NLS", L"Language", -1), 1u);
}

}  // namespace
