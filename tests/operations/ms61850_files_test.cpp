// The IEC 61850 files dialog: a .cid file written into the device and read
// back into a folder through the fake converter; a read over a file of the
// device's name, which asks first; local files that cannot be read or
// written; the checks before a write; what each answer shows; "Стоп" while a
// transfer is held; the window going while a transfer is held.
#include "ms61850_files.h"
#include "file_kind.h"
#include "cp1251.h"
#include "file_size_limit.h"
#include "folder_attributes.h"
#include "folders_keeping_names.h"
#include "long_names.h"
#include "missing_calls.h"
#include "other_user.h"
#include "own_folders.h"
#include "stand_in.h"
#include "no_regular_files.h"

#include "ops_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr int kWrite = 2198, kRead = 2197, kChooseFile = 2201, kChooseFolder = 2282, kStop = 2280;
constexpr int kFilePath = 2202, kFolder = 2203;

FakeConv::Bytes Contents(std::size_t size) {
  FakeConv::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return bytes;
}

class CidFiles : public OpsTest::DeviceDialogTest {
 protected:
  void SetUp() override {
    DeviceDialogTest::SetUp();
    m_dir = TestFolders::NewTempDir("hmizeb_cid");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override {
    DeviceDialogTest::TearDown();
    std::filesystem::remove_all(m_dir);
  }
  std::string WriteLocalFile(const std::string& name, const FakeConv::Bytes& bytes) {
    const std::string path = m_dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  FakeConv::Bytes ReadLocalFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return FakeConv::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  int FramesOf(const OpsTest::LoopbackDevice& device, BYTE command) const {
    int n = 0;
    for (const auto& f : device.device.Log()) n += f.frame.command == command ? 1 : 0;
    return n;
  }

  std::string m_dir;
  Lib_Test::FileChooserScript m_files;
  CConfigMS61850 m_dlg;
};

// ---------------------------------------------------------------- through the fake converter

TEST_F(CidFiles, AFileWrittenIntoTheDeviceComesBackIntoTheChosenFolder) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  const FakeConv::Bytes contents = Contents(1000);
  const std::string local = WriteLocalFile("station.cid", contents);
  const std::string target = m_dir + "/back";
  std::filesystem::create_directories(target);
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetText(kFilePath), CString("Не выбран"));
    m_files.Answer(CString(local));
    ASSERT_TRUE(d.Click(kChooseFile));
    EXPECT_EQ(d.GetText(kFilePath), CString(local));
    ASSERT_TRUE(d.Click(kWrite));
    EXPECT_TRUE(d.IsEnabled(kStop));
    EXPECT_TRUE(m_dlg.IsRequestPending());
    Settle();
    EXPECT_FALSE(d.IsEnabled(kStop));
    EXPECT_TRUE(d.IsEnabled(kWrite));
    // The bar shows the whole file at once, and the timer ended with the transfer.
    EXPECT_EQ(m_dlg.m_progress.GetPos(), 100);
    EXPECT_FALSE(m_dlg.KillTimer(CConfigMS61850::TIMER_CID_PROGRESS));

    m_files.Answer(CString(target));
    ASSERT_TRUE(d.Click(kChooseFolder));
    EXPECT_EQ(d.GetText(kFolder), CString(target));
    ASSERT_TRUE(d.Click(kRead));
    Settle();
  });
  EXPECT_EQ(device.state->CidFileName(), "station.cid");
  EXPECT_EQ(device.state->CidFileContents(), contents);
  EXPECT_EQ(ReadLocalFile(target + "/station.cid"), contents);
  EXPECT_EQ(BoxTexts(), (std::vector<CString>{OpsTest::Str(900), CString("Файл прочитан успешно!\nАдрес файла: " +
                                                                          target + "/station.cid")}));
  EXPECT_EQ(m_boxes.Records().at(0).icon, UINT(MB_ICONINFORMATION));
  // The folder browser was asked with its title.
  ASSERT_EQ(m_files.Requests().size(), 2u);
  EXPECT_EQ(m_files.Requests().at(1).title, CString("Выберите папку для сохранения файлов:"));
}

// A read into a folder that holds a file of the device's file name, the
// user's own: the read asks before it replaces it ("Нет" by default), "Нет"
// keeps it as it was with nothing of the read beside it, and the file changes
// only after "Да"; so too where the file is made there only just before the
// read would take its place. The box of a read that ended well names the
// file written. notAsked: no file of that name is there.
enum class Answered { notAsked, no, byDefault, yes, yesOverAPipeMadeWhileAsked };

struct ReplaceRow {
  const char* name;
  Answered answered;
  bool madeJustBefore = false;  // the user's file is made just before the read takes the place
  Lib_Files::MissingCalls missing = {};  // the file system lacks these calls
};
void PrintTo(const ReplaceRow& r, std::ostream* os) { *os << r.name; }

class CidReadOverAFile : public CidFiles, public testing::WithParamInterface<ReplaceRow> {};

TEST_P(CidReadOverAFile, AFileOfTheDevicesNameIsReplacedOnlyAfterYes) {
  const ReplaceRow& row = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  const FakeConv::Bytes fromDevice = Contents(700), own(300, 0x42);
  device.state->SetCidFile("big.cid", fromDevice);
  ASSERT_TRUE(Login());
  const std::string folder = m_dir + "/folder", target = folder + "/big.cid";
  std::filesystem::create_directories(folder);
  MissingCallsScope missing(row.missing);
  // The user's file, which a read after "Да" replaces keeping its
  // permissions, owner and group (root gives them all).
  const bool root = ::geteuid() == 0;
  if (row.answered != Answered::notAsked && !row.madeJustBefore) {
    WriteLocalFile("folder/big.cid", own);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), OtherUser::kNobody, OtherUser::kAnother), 0);
    }
  }
  if (row.madeJustBefore) {
    CidStandIn::SetBeforeFreePlaceHook(
        [&](const std::string& name) { EXPECT_EQ(WriteLocalFile("folder/big.cid", own), name); });
  }
  std::optional<WatchedPipe> pipe;
  if (row.answered == Answered::no) m_boxes.QueueAnswer(IDNO);
  if (row.answered == Answered::yes) m_boxes.QueueAnswer(IDYES);
  if (row.answered == Answered::yesOverAPipeMadeWhileAsked) {
    m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& box) {
      if (box.buttons != MB_YESNO) return IDOK;
      std::filesystem::remove(target);
      pipe.emplace(target);
      return IDYES;
    });
  }
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    m_files.Answer(CString(folder));
    ASSERT_TRUE(d.Click(kChooseFolder));
    ASSERT_TRUE(d.Click(kRead));
    Settle();
    EXPECT_TRUE(d.IsEnabled(kRead));
  });
  CidStandIn::SetBeforeFreePlaceHook({});

  const CString question = CString("Файл \"big.cid\" уже есть в папке " + folder + ". Заменить его?");
  const CString done = CString("Файл прочитан успешно!\nАдрес файла: " + target);
  std::vector<CString> boxes;
  if (row.answered != Answered::notAsked) boxes.push_back(question);
  const bool replaced = row.answered == Answered::notAsked || row.answered == Answered::yes;
  if (replaced) boxes.push_back(done);
  if (pipe) boxes.push_back(CString("Файл \"" + target + "\": это именованный канал, а не файл"));
  ASSERT_EQ(BoxTexts(), boxes);
  if (row.answered != Answered::notAsked) {
    const Lib_Test::MessageBoxRecord& asked = m_boxes.Records().at(0);
    EXPECT_EQ(asked.buttons, UINT(MB_YESNO));
    EXPECT_EQ(asked.icon, UINT(MB_ICONQUESTION));
    EXPECT_EQ(asked.type & MB_DEFMASK, UINT(MB_DEFBUTTON2)) << "\"Нет\" by default";
  }
  EXPECT_EQ(m_boxes.Last().icon, UINT(pipe ? MB_ICONERROR : replaced ? MB_ICONINFORMATION : MB_ICONQUESTION));
  // Nothing of the read stays beside the file.
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"big.cid"});
  if (pipe) {
    EXPECT_EQ(Lib_Files::KindOf(target), Lib_Files::Kind::pipe);
    EXPECT_FALSE(pipe->Stuck());
  } else {
    EXPECT_EQ(ReadLocalFile(target), replaced ? fromDevice : own);
  }
  if (row.answered != Answered::notAsked && !row.madeJustBefore && !pipe) {
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(st.st_uid, OtherUser::kNobody);
      EXPECT_EQ(st.st_gid, OtherUser::kAnother);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CidReadOverAFile,
    testing::Values(ReplaceRow{"no_file_there", Answered::notAsked}, ReplaceRow{"no", Answered::no},
                    ReplaceRow{"the_default", Answered::byDefault}, ReplaceRow{"yes", Answered::yes},
                    ReplaceRow{"yes_over_a_pipe_made_while_asked", Answered::yesOverAPipeMadeWhileAsked},
                    ReplaceRow{"no_to_a_file_made_just_before_the_read_took_its_place", Answered::no, true},
                    // NFS, FUSE mounts without rename flags; the FAT family; many FUSE mounts.
                    ReplaceRow{"no_file_there_without_the_replace_nothing_rename", Answered::notAsked, false,
                               {EINVAL, 0, 0}},
                    ReplaceRow{"no_file_there_without_hard_links", Answered::notAsked, false, {0, EPERM, 0}},
                    ReplaceRow{"no_file_there_without_either", Answered::notAsked, false, {EINVAL, ENOSYS, 0}},
                    ReplaceRow{"yes_without_either", Answered::yes, false, {EINVAL, ENOSYS, 0}},
                    ReplaceRow{"no_to_a_file_made_just_before_without_either", Answered::no, true,
                               {EINVAL, ENOSYS, 0}}),
    [](const testing::TestParamInfo<ReplaceRow>& info) { return std::string(info.param.name); });

// After "Да", the read's file swapped for a link in the moment before the
// rename that puts it in place (what another user can do where the file has
// no folder of its own; played here): the box says that the file in the
// folder was replaced by another program while it was being written, not
// that the read succeeded, and the link's file was never written.
TEST_F(CidFiles, AReadTakenJustBeforeItsRenameSaysTheFileWasReplacedMeanwhile) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  device.state->SetCidFile("big.cid", Contents(700));
  ASSERT_TRUE(Login());
  const std::string folder = m_dir + "/folder", target = folder + "/big.cid";
  std::filesystem::create_directories(folder);
  WriteLocalFile("folder/big.cid", FakeConv::Bytes(300, 0x42));
  const std::string victim = WriteLocalFile("victim", FakeConv::Bytes(3, 0x37));
  m_boxes.QueueAnswer(IDYES);
  Lib_Files::SetBeforePlaceHook([&](const std::string& standIn, const std::string&) {
    std::filesystem::remove(standIn);
    std::filesystem::create_symlink(victim, standIn);
  });
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    m_files.Answer(CString(folder));
    ASSERT_TRUE(d.Click(kChooseFolder));
    ASSERT_TRUE(d.Click(kRead));
    Settle();
  });
  Lib_Files::SetBeforePlaceHook({});
  ASSERT_EQ(BoxTexts(), (std::vector<CString>{
                            CString("Файл \"big.cid\" уже есть в папке " + folder + ". Заменить его?"),
                            CString("Файл \"" + target + "\": файл в папке был заменён другой программой во время записи"),
                        }));
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  EXPECT_EQ(ReadLocalFile(victim), FakeConv::Bytes(3, 0x37));
}

// The window going while a read over a file of the device's name is held:
// the read ends after the dialog is gone, and nothing of it stays in the
// folder, where the user's file is as it was.
TEST_F(CidFiles, AReadEndingAfterTheWindowWentLeavesTheFileOfItsNameAsItWas) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  device.state->SetCidFile("big.cid", Contents(700));
  ASSERT_TRUE(Login());
  const FakeConv::Bytes own(300, 0x42);
  WriteLocalFile("big.cid", own);
  OpsTest::ReplyGate gate;
  device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_FILE), gate.Fault());
  {
    CConfigMS61850 dlg;
    Run(dlg, [&](Lib_Test::DialogDriver& d) {
      m_files.Answer(CString(m_dir));
      ASSERT_TRUE(d.Click(kChooseFolder));
      ASSERT_TRUE(d.Click(kRead));
      d.EndDialog(IDCANCEL);
    });
  }
  gate.Open();
  Settle();
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(FramesOf(device, CMD_READ_FILE), 2 + 1 + 14 + 1) << "the read ran to its end";
  EXPECT_EQ(BoxTexts(), std::vector<CString>{});
  EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"big.cid"});
  EXPECT_EQ(ReadLocalFile(m_dir + "/big.cid"), own);
}

// A folder that takes new files but keeps every name made in it: a read's
// file could be neither put in place there nor removed again. Chosen, it is
// refused in a box that says why and the folder before stays; a read into
// it (it came to keep names after it was chosen) makes nothing there, asks
// the device for nothing after the headers, and says why in its box; the
// user's file of the device's name stays byte for byte. A real append-only
// folder where one can be made, and a folder the probe finds keeping its
// file's name.
TEST_F(CidFiles, AFolderThatKeepsTheNamesMadeInItIsRefusedWhenChosenAndGetsNothingOfARead) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  device.state->SetCidFile("station.cid", Contents(100));
  ASSERT_TRUE(Login());
  const FakeConv::Bytes own(30, 0x42);
  const std::string why = "папка не позволяет удалять и переименовывать файлы";
  for (const bool real : {true, false}) {
    const std::string name = real ? "append-only" : "played";
    KeepingNamesRow kept(real, m_dir + "/" + name, [&](const std::string&) { WriteLocalFile(name + "/station.cid", own); });
    SCOPED_TRACE(kept.Name());
    if (!kept.Missing().empty()) {
      std::printf("[  SKIPPED ] row \"%s\": %s\n", kept.Name(), kept.Missing().c_str());
      continue;
    }
    m_boxes.Clear();
    m_paneAtBox.clear();
    device.device.ClearLog();
    CConfigMS61850 chooser;
    const CString before = chooser.m_folder;
    Run(chooser, [&](Lib_Test::DialogDriver& d) {
      m_files.Answer(CString(kept.Path()));
      ASSERT_TRUE(d.Click(kChooseFolder));
      EXPECT_EQ(d.GetText(kFolder), before);
    });
    ASSERT_EQ(BoxTexts(), std::vector<CString>{CString("Нельзя сохранить в \"" + kept.Path() + "\": " + why + ".")});
    EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONEXCLAMATION));

    m_boxes.Clear();
    CConfigMS61850 reader;
    reader.m_folder = CString(kept.Path());
    Run(reader, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kRead));
      Settle();
      EXPECT_TRUE(d.IsEnabled(kRead));
    });
    const CString refused = CString("Файл \"" + kept.Path() + "/station.cid\": " + why);
    ASSERT_EQ(BoxTexts(), std::vector<CString>{refused});
    EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
    EXPECT_EQ(m_paneAtBox.back(), refused);
    EXPECT_EQ(FramesOf(device, CMD_READ_FILE), 2) << "nothing is asked after the headers";
    EXPECT_EQ(Entries(kept.Path()), std::vector<std::string>{"station.cid"});
    EXPECT_EQ(ReadLocalFile(kept.Path() + "/station.cid"), own);
    EXPECT_TRUE(kept.ProbeRefused());
  }
}

// The device's file of a name as long as the file system takes (255 bytes
// for one name here): its name carries at most 108 characters, so only
// letters that take two or three bytes in UTF-8 ("я", "№") make it that
// long. Read into a folder where no file has its name, and over a file of
// its name after "Да": the file read is in its place, and nothing else is
// in the folder. A name one byte longer is told as too long, and nothing is
// asked after the headers, nor made; so is one that a file system (a FUSE
// mount, say) tells too long only when the file read takes its place.
TEST_F(CidFiles, AFileOfANameAsLongAsTheFileSystemTakesIsReadAndALongerOneIsToldTooLong) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  const FakeConv::Bytes fromDevice = Contents(700), own(300, 0x42);
  struct Row {
    const char* name;
    std::size_t bytes;
    const char* letters;
    bool toldWhenPlaced = false;  // the file system takes the name until the file read takes its place
  } const rows[] = {{"numero_signs_250_bytes", 250, "№"},
                    {"numero_signs_255_bytes", 255, "№"},
                    {"cyrillic_250_bytes", 250, "я№"},
                    {"cyrillic_255_bytes", 255, "я№"},
                    {"too_long", kTooLong, "№"},
                    {"too_long_when_placed", 255, "№", true}};
  for (const Row& row : rows) {
    const bool tooLong = row.bytes == kTooLong || row.toldWhenPlaced;
    for (const bool fileThere : {false, true}) {
      if (tooLong && fileThere) continue;  // no file has such a name
      MissingCallsScope missing({row.toldWhenPlaced ? ENAMETOOLONG : 0, 0, 0});
      SCOPED_TRACE(std::string(row.name) + (fileThere ? ", over a file after \"Да\"" : ", a new file"));
      const std::string name = NameOfBytes(row.bytes, row.letters, ".cid");
      std::string onTheWire;
      ASSERT_TRUE(Lib_Text::ToCp1251(CString(name), onTheWire));
      ASSERT_LE(onTheWire.size(), 108u);
      device.state->SetCidFile(onTheWire, fromDevice);
      const std::string folder = m_dir + "/" + row.name + (fileThere ? "-over" : "-new"), target = folder + "/" + name;
      std::filesystem::create_directories(folder);
      m_boxes.Clear();
      device.device.ClearLog();
      if (fileThere) {
        WriteLocalFile(folder.substr(m_dir.size() + 1) + "/" + name, own);
        m_boxes.QueueAnswer(IDYES);
      }
      CConfigMS61850 dlg;
      dlg.m_folder = CString(folder);
      Run(dlg, [&](Lib_Test::DialogDriver& d) {
        ASSERT_TRUE(d.Click(kRead));
        Settle();
        EXPECT_TRUE(d.IsEnabled(kRead));
      });
      if (tooLong) {
        ASSERT_EQ(BoxTexts(), std::vector<CString>{CString("Файл \"" + target + "\": слишком длинное имя файла")});
        EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
        if (!row.toldWhenPlaced) {
          EXPECT_EQ(FramesOf(device, CMD_READ_FILE), 2) << "nothing is asked after the headers";
        }
        EXPECT_EQ(Entries(folder), std::vector<std::string>{});
        continue;
      }
      std::vector<CString> boxes;
      if (fileThere) boxes.push_back(CString("Файл \"" + name + "\" уже есть в папке " + folder + ". Заменить его?"));
      boxes.push_back(CString("Файл прочитан успешно!\nАдрес файла: " + target));
      EXPECT_EQ(BoxTexts(), boxes);
      EXPECT_EQ(Entries(folder), std::vector<std::string>{name});
      EXPECT_EQ(ReadLocalFile(target), fromDevice);
    }
  }
}

// What becomes of the local side once chosen: the file or folder goes, the
// folder gets a pipe or a folder of the device's file name, or the disk has
// no room left for the file read; or the folder chosen is one the user may
// not write in. Where the read could not save its file, the box says why
// after the folder, in the words of a failed save, and nothing is left in
// the folder.
enum class LocalChange { gone, pipe, folder, readOnly, diskFull };

struct LocalFileRow {
  const char* name;
  bool write;  // else read
  LocalChange change;
};
void PrintTo(const LocalFileRow& r, std::ostream* os) { *os << r.name; }

class CidLocalFiles : public CidFiles, public testing::WithParamInterface<LocalFileRow> {};

TEST_P(CidLocalFiles, ALocalFileThatCannotBeUsedIsNamedInTheMessage) {
  const LocalFileRow& row = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  device.state->SetCidFile("station.cid", Contents(100));
  ASSERT_TRUE(Login());
  const std::string local = WriteLocalFile("gone.cid", Contents(10));
  const std::string folder = m_dir + "/gone";
  std::filesystem::create_directories(folder);
  const std::string inPlace = folder + "/station.cid";  // where the read puts the device's file
  std::unique_ptr<WatchedPipe> pipe;
  if (row.change == LocalChange::pipe) {
    pipe = std::make_unique<WatchedPipe>(inPlace);
    ASSERT_TRUE(pipe->Made());
  } else if (row.change == LocalChange::folder) {
    std::filesystem::create_directories(inPlace);
  }
  std::optional<ReadOnlyFolder> readOnly;
  if (row.change == LocalChange::readOnly) {
    readOnly.emplace(folder);
    if (!readOnly->Made()) {
      std::printf("[  SKIPPED ] %s\n", readOnly->Why().c_str());
      return;
    }
  }
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    m_files.Answer(CString(row.write ? local : folder));
    ASSERT_TRUE(d.Click(row.write ? kChooseFile : kChooseFolder));
    if (row.change == LocalChange::gone) std::filesystem::remove_all(row.write ? local : folder);
    // Room for one chunk of the file read, not for the next.
    std::optional<FileSizeLimit> full;
    if (row.change == LocalChange::diskFull) {
      ASSERT_TRUE(full.emplace(60).Set());
    }
    ASSERT_TRUE(d.Click(row.write ? kWrite : kRead));
    Settle();
    EXPECT_TRUE(d.IsEnabled(kWrite));
  });
  std::string expected;
  switch (row.change) {
    case LocalChange::gone:
      expected = row.write ? "Не удалось прочитать файл " + local
                           : "Не удалось сохранить файл в каталог " + folder + ": папка не существует.";
      break;
    case LocalChange::pipe: expected = "Файл \"" + inPlace + "\": это именованный канал, а не файл"; break;
    case LocalChange::folder: expected = "Файл \"" + inPlace + "\": это папка, а не файл"; break;
    case LocalChange::readOnly: expected = "Не удалось сохранить файл в каталог " + folder + ": доступ запрещён."; break;
    case LocalChange::diskFull: expected = "Не удалось сохранить файл в каталог " + folder + ": диск переполнен."; break;
  }
  ASSERT_EQ(BoxTexts(), std::vector<CString>{CString(expected)});
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  EXPECT_EQ(m_paneAtBox.at(0), CString(expected));
  readOnly.reset();
  if (row.change == LocalChange::readOnly || row.change == LocalChange::diskFull) {
    EXPECT_EQ(Entries(folder), std::vector<std::string>{});
  } else if (row.change != LocalChange::gone) {
    // What stands there stays, and nothing is left beside it.
    EXPECT_EQ(Lib_Files::KindOf(inPlace), row.change == LocalChange::pipe ? Lib_Files::Kind::pipe : Lib_Files::Kind::folder);
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder)) entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"station.cid"});
  }
  if (pipe) {
    EXPECT_FALSE(pipe->Stuck());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, CidLocalFiles,
                         testing::Values(LocalFileRow{"write_of_a_file_gone", true, LocalChange::gone},
                                         LocalFileRow{"read_into_a_folder_gone", false, LocalChange::gone},
                                         LocalFileRow{"read_into_a_read_only_folder", false, LocalChange::readOnly},
                                         LocalFileRow{"read_onto_a_full_disk", false, LocalChange::diskFull},
                                         LocalFileRow{"read_over_a_pipe", false, LocalChange::pipe},
                                         LocalFileRow{"read_over_a_folder", false, LocalChange::folder}),
                         [](const testing::TestParamInfo<LocalFileRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- before a write

struct CheckRow {
  const char* name;
  const char* fileName;  // null: none chosen
  const char* box;       // null: the file goes
};
void PrintTo(const CheckRow& r, std::ostream* os) { *os << r.name; }

class CidWriteChecks : public CidFiles, public testing::WithParamInterface<CheckRow> {};

TEST_P(CidWriteChecks, EachRefusalIsOneBoxAndNothingIsSent) {
  const CheckRow& row = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    if (row.fileName) {
      m_files.Answer(CString(WriteLocalFile(row.fileName, Contents(60))));
      ASSERT_TRUE(d.Click(kChooseFile));
    }
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    EXPECT_TRUE(d.IsEnabled(kWrite));
  });
  if (row.box) {
    EXPECT_EQ(BoxTexts(), std::vector<CString>{CString(row.box)});
    EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
    EXPECT_EQ(FramesOf(device, CMD_WRITE_FILE), 0);
  } else {
    EXPECT_EQ(BoxTexts(), std::vector<CString>{OpsTest::Str(900)});
    EXPECT_EQ(device.state->CidFileName(), row.fileName);
  }
}

const std::string kName80 = std::string(76, 'n') + ".cid";
const std::string kName81 = std::string(77, 'n') + ".cid";

INSTANTIATE_TEST_SUITE_P(
    Checks, CidWriteChecks,
    testing::Values(CheckRow{"no_file_chosen", nullptr, "Cid файл не выбран"},
                    CheckRow{"name_of_80_characters", kName80.c_str(), nullptr},
                    CheckRow{"name_of_81_characters", kName81.c_str(),
                             "Длина имени cid файла вместе с расширением не должна превышать 80 символов!"},
                    CheckRow{"name_windows_1251_cannot_hold", "станция✓.cid",
                             "Имя cid файла содержит недопустимые символы!"}),
    [](const testing::TestParamInfo<CheckRow>& info) { return std::string(info.param.name); });

// A pipe chosen as the file to write (reading it would keep the transfer
// waiting for a writer): refused in words before anything is sent.
TEST_F(CidFiles, APipeIsNoFileToWriteAndNothingIsSent) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  WatchedPipe pipe(m_dir + "/station.cid");
  ASSERT_TRUE(pipe.Made());
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    m_files.Answer(CString(pipe.Path()));
    ASSERT_TRUE(d.Click(kChooseFile));
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    EXPECT_TRUE(d.IsEnabled(kWrite));
  });
  const CString expected = CString("Файл \"") + CString(pipe.Path()) + L"\": это именованный канал, а не файл";
  ASSERT_EQ(BoxTexts(), std::vector<CString>{expected});
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  EXPECT_EQ(m_paneAtBox.at(0), expected);
  EXPECT_EQ(FramesOf(device, CMD_WRITE_FILE), 0);
  EXPECT_FALSE(pipe.Stuck());
}

// ---------------------------------------------------------------- one answer each

struct AnswerRow {
  const char* name;
  int code;
  BYTE result;
  const char* box;  // null: none
  UINT icon;
  bool toPane;
  const char* pane = nullptr;  // the pane's text where it is not the box's
};
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class CidAnswers : public CidFiles, public testing::WithParamInterface<AnswerRow> {};

TEST_P(CidAnswers, EachResultShowsItsMessageAndEndsTheTransfer) {
  const AnswerRow& row = GetParam();
  UseStubLink(true);
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    m_dlg.DisableControls();
    m_app->SetStatusMessage(CString("stale"));
    Answer(m_dlg, row.code, row.result);
    for (int id : {kWrite, kRead, kChooseFile, kChooseFolder, int(IDOK)}) EXPECT_TRUE(d.IsEnabled(id)) << id;
    EXPECT_FALSE(d.IsEnabled(kStop));
    EXPECT_FALSE(m_dlg.IsRequestPending());
  });
  ExpectOnlyBox(row.box, row.icon);
  if (row.box && row.toPane) {
    EXPECT_EQ(m_paneAtBox.at(0), CString(row.pane ? row.pane : row.box));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CidAnswers,
    testing::Values(
        AnswerRow{"write_stopped", ANS_FILE_WRITE, 2, "Остановлено пользователем", MB_ICONINFORMATION, true},
        AnswerRow{"write_refused", ANS_FILE_WRITE, 4, "Устройство вернуло ошибку", MB_ICONERROR, true},
        AnswerRow{"write_offset", ANS_FILE_WRITE, 5, "Ошибка передачи пакета!", MB_ICONERROR, true},
        AnswerRow{"write_crc", ANS_FILE_WRITE, 6, "Ошибка передачи файла (неверный CRC)", MB_ICONERROR, true},
        AnswerRow{"write_timeout", ANS_FILE_WRITE, 7, "Таймаут", MB_ICONERROR, true},
        AnswerRow{"write_sequence", ANS_FILE_WRITE, 8,
                  "Ошибка передачи данных. Нарушена последовательность пакетов.", MB_ICONERROR, true},
        AnswerRow{"write_other", ANS_FILE_WRITE, 9, nullptr, 0, false},
        AnswerRow{"read_device_error", ANS_FILE_READ, 4, "Устройство вернуло ошибку", MB_ICONERROR, true},
        AnswerRow{"read_no_file", ANS_FILE_READ, 5, "Cid  файл не найден!", MB_ICONERROR, true},
        AnswerRow{"read_timeout", ANS_FILE_READ, 6, "Таймаут", MB_ICONERROR, true},
        AnswerRow{"read_chunks", ANS_FILE_READ, 7, "Ошибка передачи файла, попробуйте ещё раз!", MB_ICONERROR, true},
        AnswerRow{"read_check", ANS_FILE_READ, 8, "Ошибка при проверке переданного файла!", MB_ICONERROR, true},
        AnswerRow{"read_sequence", ANS_FILE_READ, 9, "Ошибка передачи данных. Нарушена последовательность пакетов.",
                  MB_ICONERROR, true},
        AnswerRow{"read_0103", ANS_FILE_READ, 13, "Ошибка 0103: Отказано в доступе из-за нехватки места!\n",
                  MB_ICONERROR, false},
        AnswerRow{"read_other", ANS_FILE_READ, 10, nullptr, 0, false},
        // The transfer closed the link: the box says so.
        AnswerRow{"link_no_answer", ANS_LINK_ERROR, 6,
                  "Соединение: устройство не отвечает.\n\nСоединение с устройством закрыто. Чтобы продолжить работу, "
                  "подключитесь и войдите снова.",
                  MB_ICONERROR, true, "Соединение: устройство не отвечает.\n"}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- stop

// "Стоп" ends a transfer at once, also while the device keeps a step
// waiting: the read answers itself as stopped before the held reply comes.
TEST_F(CidFiles, StopEndsAHeldReadAtOnceWhichAnswersItselfAndTheDialogWaitsForIt) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  device.state->SetCidFile("station.cid", Contents(5000));
  ASSERT_TRUE(Login());
  OpsTest::ReplyGate gate;
  device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_FILE), gate.Fault());
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    m_files.Answer(CString(m_dir));
    ASSERT_TRUE(d.Click(kChooseFolder));
    ASSERT_TRUE(d.Click(kRead));
    d.PressEscape();
    EXPECT_TRUE(m_dlg.IsWindowVisible());
    ASSERT_TRUE(d.Click(kStop));
    EXPECT_FALSE(d.IsEnabled(kRead));
    Settle();
    EXPECT_TRUE(d.IsEnabled(kRead));
    // The transfer cleared the stop flag when it stopped; the progress timer
    // ended with it all the same.
    EXPECT_EQ(m_dlg.m_stopFlag.load(), 0);
    EXPECT_FALSE(m_dlg.KillTimer(CConfigMS61850::TIMER_CID_PROGRESS));
    gate.Open();
  });
  EXPECT_FALSE(gate.TimedOut()) << "the read did not wait for the held reply";
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString("Остановлено пользователем")});
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/station.cid"));
  EXPECT_TRUE(m_doc->m_context.connection->IsConnected());
}

// The window going while the device holds a transfer (the program taking it
// down) does not wait for the link: the transfer keeps its progress and stop
// flag, ends on its own after the dialog object is gone, and its answer is
// dropped.
TEST_F(CidFiles, TheWindowGoesWithoutWaitingForAHeldTransfer) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  const FakeConv::Bytes contents = Contents(2000);
  const std::string local = WriteLocalFile("station.cid", contents);
  OpsTest::ReplyGate gate;
  device.device.AddFault(FakeConv::RequestMatch::Command(CMD_WRITE_FILE), gate.Fault());
  auto link = m_doc->m_context.connection;
  bool heldWhenGone = false;
  {
    CConfigMS61850 dlg;
    Run(dlg, [&](Lib_Test::DialogDriver& d) {
      m_files.Answer(CString(local));
      ASSERT_TRUE(d.Click(kChooseFile));
      ASSERT_TRUE(d.Click(kWrite));
      d.EndDialog(IDCANCEL);
      heldWhenGone = link->IsBusy() != 0;
    });
  }
  EXPECT_TRUE(heldWhenGone);
  gate.Open();
  Settle();
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(BoxTexts(), std::vector<CString>{});
  EXPECT_EQ(device.state->CidFileContents(), contents) << "the transfer ran to its end";
}

}  // namespace
