// Names the user gives that lead to no regular file: told by their kind and
// never opened, so that nothing waits on a pipe.
#include "file_kind.h"
#include "folders_keeping_names.h"
#include "missing_calls.h"
#include "other_user.h"
#include "own_folders.h"
#include "no_regular_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Lib_Files::Kind;

class FileKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.empty());
    std::ofstream(Path("plain")) << "x";
    std::filesystem::create_directory(Path("folder"));
    ASSERT_TRUE(m_pipe.Made());
    std::filesystem::create_symlink(m_pipe.Path(), Path("to-pipe"));
    std::filesystem::create_symlink("/dev/zero", Path("to-zero"));
    std::filesystem::create_symlink(Path("gone"), Path("to-gone"));
    m_socket = MakeSocketFile(Path("sock"));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  std::string Path(const char* name) const { return m_dir + "/" + name; }
  // The names in the folder `name`.
  std::vector<std::string> Entries(const char* name) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(Path(name))) out.push_back(e.path().string());
    return out;
  }

  std::string m_dir = TestFolders::NewTempDir("file_kind");
  WatchedPipe m_pipe{m_dir + "/pipe"};
  bool m_socket = false;
};

struct Named {
  const char* name;
  Kind kind;
};
const Named kNames[] = {
    {"plain", Kind::regular}, {"folder", Kind::folder},  {"pipe", Kind::pipe},  {"to-pipe", Kind::pipe},
    {"to-zero", Kind::device}, {"sock", Kind::socket},   {"missing", Kind::none}, {"to-gone", Kind::none},
};

TEST_F(FileKinds, EachNameIsToldByWhatItLeadsTo) {
  for (const Named& n : kNames) {
    SCOPED_TRACE(n.name);
    if (n.kind == Kind::socket && !m_socket) continue;  // no socket name fits this folder
    EXPECT_EQ(Lib_Files::KindOf(Path(n.name)), n.kind);
  }
  EXPECT_FALSE(m_pipe.Stuck());
}

const int kModes[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT};

// Reading, writing, creating: only a regular file (or a new one) opens, and
// it reads and writes in blocking mode; nothing else is opened at all.
TEST_F(FileKinds, OnlyARegularFileOpensAndNothingWaitsOnAPipe) {
  for (const Named& n : kNames) {
    if (n.kind == Kind::socket && !m_socket) continue;
    for (int flags : kModes) {
      SCOPED_TRACE(std::string(n.name) + " flags " + std::to_string(flags));
      if (n.kind == Kind::none) continue;  // below
      const Lib_Files::Opened opened = Lib_Files::OpenFile(Path(n.name), flags);
      EXPECT_EQ(opened.kind, n.kind);
      if (n.kind == Kind::regular) {
        ASSERT_GE(opened.fd, 0);
        EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
        ::close(opened.fd);
      } else {
        EXPECT_EQ(opened.fd, -1);
        EXPECT_EQ(opened.error, 0) << "refused for its kind";
      }
    }
  }
  EXPECT_FALSE(m_pipe.Stuck()) << "an open waited on the pipe";
  EXPECT_FALSE(m_pipe.Opened()) << "the pipe was opened";

  const Lib_Files::Opened missing = Lib_Files::OpenFile(Path("missing"), O_RDONLY);
  EXPECT_EQ(missing.fd, -1);
  EXPECT_EQ(missing.error, ENOENT);
  const Lib_Files::Opened made = Lib_Files::OpenFile(Path("missing"), O_WRONLY | O_CREAT);
  ASSERT_GE(made.fd, 0);
  EXPECT_EQ(made.kind, Kind::regular);
  ::close(made.fd);
}

// Runs `hook` between the look-up of a name and its open while in scope.
class BeforeOpen {
 public:
  explicit BeforeOpen(std::function<void(const std::string&)> hook) { Lib_Files::SetBeforeOpenHook(std::move(hook)); }
  ~BeforeOpen() { Lib_Files::SetBeforeOpenHook({}); }
  BeforeOpen(const BeforeOpen&) = delete;
  BeforeOpen& operator=(const BeforeOpen&) = delete;
};

// A file that gives way to a pipe after it was looked up: the open does not
// wait on the pipe, and the pipe is refused for its kind, not taken for the
// file.
TEST_F(FileKinds, APipePutInAFilesPlaceAfterTheLookUpIsNeitherWaitedOnNorTaken) {
  for (int flags : kModes) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    std::ofstream(Path("swapped")) << "x";
    std::optional<WatchedPipe> pipe;
    Lib_Files::Opened opened;
    {
      BeforeOpen swap([&pipe](const std::string& path) {
        ::unlink(path.c_str());
        pipe.emplace(path);
      });
      opened = Lib_Files::OpenFile(Path("swapped"), flags);
    }
    ASSERT_TRUE(pipe && pipe->Made());
    if (opened.fd >= 0) ::close(opened.fd);
    EXPECT_EQ(opened.fd, -1);
    EXPECT_EQ(opened.kind, Kind::pipe);
    EXPECT_EQ(opened.error, 0) << "refused for its kind";
    EXPECT_FALSE(pipe->Stuck()) << "the open waited on the pipe";
    pipe.reset();
    ::unlink(Path("swapped").c_str());
  }
}

TEST_F(FileKinds, ARenameReplacesNothingButAFileOrALink) {
  const std::pair<const char*, bool> cases[] = {{"plain", true},  {"missing", true}, {"to-pipe", true},
                                                {"pipe", false},  {"folder", false}, {"sock", false}};
  for (const auto& [name, may] : cases) {
    SCOPED_TRACE(name);
    if (std::string(name) == "sock" && !m_socket) continue;
    EXPECT_EQ(Lib_Files::MayReplace(Path(name)), may);
  }
}

// A rename that must replace nothing, on every file system, with or without
// the rename that refuses by itself and hard links: a free name is taken and
// the first name goes; a taken one (a file, a link to nowhere) stays as it
// was with the first name beside it; and in a shared folder with the sticky
// bit, where the first name is another user's, nothing is renamed and no
// second name of that user's file stays behind. Nothing else is ever left.
TEST_F(FileKinds, ARenameThatReplacesNothingWorksAndLeavesNoNameOnEveryFileSystem) {
  for (const FileSystemRow& fs : kFileSystems) {
    SCOPED_TRACE(fs.name);
    const std::string dir = Path(fs.name);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    MissingCallsScope missing(fs.calls);
    auto entries = [&] {
      std::vector<std::string> out;
      for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
      std::sort(out.begin(), out.end());
      return out;
    };
    auto read = [&](const char* name) {
      std::ifstream in(dir + "/" + name);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(dir + "/from") << "new";
    EXPECT_EQ(Lib_Files::RenameNoReplace(dir + "/from", dir + "/free"), 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"free"});
    EXPECT_EQ(read("free"), "new");

    std::ofstream(dir + "/from") << "new";
    std::ofstream(dir + "/taken") << "theirs";
    std::filesystem::create_symlink("nowhere", dir + "/dangling");
    EXPECT_EQ(Lib_Files::RenameNoReplace(dir + "/from", dir + "/taken"), EEXIST);
    EXPECT_EQ(Lib_Files::RenameNoReplace(dir + "/from", dir + "/dangling"), EEXIST);
    EXPECT_EQ(entries(), (std::vector<std::string>{"dangling", "free", "from", "taken"}));
    EXPECT_EQ(read("taken"), "theirs");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/dangling"));

    if (::geteuid() != 0) {
      std::printf("[  SKIPPED ] sticky row: giving a file to another user needs root\n");
      continue;
    }
    const std::string shared = dir + "/shared";
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::ofstream(shared + "/theirs") << "another user's";
    ASSERT_EQ(::chown((shared + "/theirs").c_str(), OtherUser::kAnother, OtherUser::kAnother), 0);
    ASSERT_EQ(::chmod((shared + "/theirs").c_str(), 0666), 0);
    const std::optional<std::string> err = OtherUser::Run(OtherUser::kNobody, OtherUser::kNobody, shared, [] {
      return std::to_string(Lib_Files::RenameNoReplace("theirs", "mine"));
    });
    ASSERT_TRUE(err) << "could not rename as nobody";
    EXPECT_EQ(*err, std::to_string(EPERM));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(shared)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"theirs"});
  }
}

// A new name is kept out by its folder when the folder is missing, is no
// folder, or makes no files; a folder that takes it is found to, and keeps
// nothing of the finding.
TEST_F(FileKinds, ANewNameIsKeptOutOnlyByAFolderThatCannotTakeIt) {
  using Lib_Files::FolderFault;
  const std::pair<std::string, FolderFault> cases[] = {
      {Path("new"), FolderFault::none},
      {Path("folder/new"), FolderFault::none},
      {Path("nodir/new"), FolderFault::missing},
      {Path("plain/new"), FolderFault::missing},
      {"/proc/hmizeb-new", FolderFault::closed},
  };
  for (const auto& [path, fault] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Lib_Files::FolderFaultFor(path), fault);
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(Path("folder"))) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});

  // A create that failed: the folder is to blame for ENOENT alone.
  EXPECT_EQ(Lib_Files::FolderFaultOfCreateIn(Path("nodir"), ENOENT), FolderFault::missing);
  EXPECT_EQ(Lib_Files::FolderFaultOfCreateIn("/proc", ENOENT), FolderFault::closed);
  EXPECT_EQ(Lib_Files::FolderFaultOfCreateIn(Path("nodir"), EACCES), FolderFault::none);
  EXPECT_EQ(Lib_Files::FolderOf("/proc/x"), "/proc");
  EXPECT_EQ(Lib_Files::FolderOf("/x"), "/");
  EXPECT_EQ(Lib_Files::FolderOf("x"), ".");
}

// A folder that takes new files but keeps every name made in it is told (no
// save can work there: its new file could be neither renamed into place nor
// removed). Where the file system makes unnamed files, finding out makes no
// named file at all; where it makes none, the one empty file whose removal
// was refused is all that stays.
TEST_F(FileKinds, AFolderThatKeepsTheNamesMadeInItIsToldWithoutAFileOfItsOwnWhereUnnamedOnesCanBeMade) {
  using Lib_Files::FolderFault;
  constexpr int kSystems = -1;  // the system's own step
  struct Row {
    const char* what;
    int unnamed;  // what making an unnamed file meets
    int removal;  // what removing the named file meets
    FolderFault fault;
    bool named;  // a named file was made (and its removal tried)
  } const rows[] = {
      {"unnamed files", kSystems, EPERM, FolderFault::none, false},
      {"no unnamed files", EOPNOTSUPP, kSystems, FolderFault::none, true},
      {"no unnamed files, removal refused", EOPNOTSUPP, EPERM, FolderFault::keepsNames, true},
      {"no unnamed files, removal denied", EOPNOTSUPP, EACCES, FolderFault::keepsNames, true},
      {"a system without unnamed files, removal refused", EISDIR, EPERM, FolderFault::keepsNames, true},
      {"unnamed files refused", EACCES, kSystems, FolderFault::closed, false},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = "row" + std::to_string(++n);
    ASSERT_TRUE(std::filesystem::create_directory(Path(folder.c_str())));
    std::vector<std::string> tried;
    Lib_Files::FolderProbeSteps steps;
    if (row.unnamed != kSystems) steps.makeUnnamedFile = [&row](const std::string&) { return row.unnamed; };
    steps.removeName = [&](const std::string& name) {
      tried.push_back(name);
      if (row.removal != kSystems) return row.removal;
      return ::unlink(name.c_str()) == 0 ? 0 : errno;
    };
    Lib_Files::SetFolderProbeSteps(steps);
    const FolderFault fault = Lib_Files::FolderFaultFor(Path((folder + "/new.zeb").c_str()));
    Lib_Files::SetFolderProbeSteps({});
    EXPECT_EQ(fault, row.fault);
    EXPECT_EQ(tried.size(), row.named ? 1u : 0u);
    const bool kept = row.removal != kSystems && row.named;
    EXPECT_EQ(Entries(folder.c_str()), kept ? tried : std::vector<std::string>{});
  }
}

// A real append-only folder (chattr +a): told by its attributes, and nothing
// is left in it, where a file of the probe's own would have stayed for good.
TEST_F(FileKinds, AnAppendOnlyFolderIsToldAndKeepsNothingOfTheFinding) {
  AppendOnlyFolder folder(Path("append-only"));
  if (!folder.Made()) GTEST_SKIP() << folder.Why();
  EXPECT_EQ(Lib_Files::FolderFaultFor(folder.Path() + "/new.zeb"), Lib_Files::FolderFault::keepsNames);
  EXPECT_EQ(Entries("append-only"), std::vector<std::string>{});
}

}  // namespace
