// Saving a file without losing the previous one: what each kind of file the
// user names (new, replaced, a symbolic link, a chain of links, a link to no
// file, a file or folder the user may not write, a named pipe) holds after a
// save, and what a refused save leaves behind.

#include "file_replace.h"
#include "missing_calls.h"
#include "other_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One thing in the test's folder: a file with its mode and content, a folder
// with its mode, a symbolic link with the text it holds, or a named pipe. "@" at the start
// of a link's text stands for the folder itself (an absolute link).
struct Entry {
  enum Kind { File, Folder, Link, Pipe } kind;
  const char* path;
  const char* text;  // a file's content or a link's text
  unsigned mode;     // a file's or a folder's
};

Entry File(const char* path, const char* content, unsigned mode) { return {Entry::File, path, content, mode}; }
Entry Folder(const char* path, unsigned mode) { return {Entry::Folder, path, "", mode}; }
Entry Link(const char* path, const char* text) { return {Entry::Link, path, text, 0}; }
Entry Pipe(const char* path) { return {Entry::Pipe, path, "", 0600}; }

struct Case {
  const char* name;
  std::vector<Entry> before;
  const char* saved;   // the path the user saves to, within the folder
  int error;           // 0 or the system error of the refusal
  const char* failed;  // on a refusal: the path it names
  std::vector<Entry> after;  // everything the folder holds afterwards
  bool asUser;         // needs a user whom permissions bind (not root)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A save as the document makes it: the content goes to a temporary file
// beside the target, which then replaces the target.
int Save(const std::string& path, const std::string& content, std::string* failed) {
  std::string target;
  if (const int err = DocFile::ResolveSaveTarget(path, &target)) {
    *failed = target;
    return err;
  }
  DocFile::StandIn standIn;
  int err = standIn.Create(target);
  if (err == 0 && ::write(standIn.Descriptor(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    err = EIO;
  if (err == 0) err = standIn.Replace(target);
  if (err != 0) *failed = target;
  return err;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using OtherUser::kNobody;

// The characters a hidden name ends in.
constexpr const char* kRandomCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

class FileReplace : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hmizeb-replace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(m_dir, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec)) ::chmod(e.path().c_str(), 0700);
    fs::remove_all(m_dir, ec);
  }

  std::string LinkText(const char* text) const {
    return text[0] == '@' ? m_dir.string() + (text + 1) : std::string(text);
  }

  void Make(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      const fs::path p = m_dir / e.path;
      switch (e.kind) {
        case Entry::File:
          std::ofstream(p, std::ios::binary) << e.text;
          ASSERT_EQ(::chmod(p.c_str(), e.mode), 0) << e.path;
          break;
        case Entry::Folder: ASSERT_EQ(::mkdir(p.c_str(), 0700), 0) << e.path; break;
        case Entry::Link: ASSERT_EQ(::symlink(LinkText(e.text).c_str(), p.c_str()), 0) << e.path; break;
        case Entry::Pipe: ASSERT_EQ(::mkfifo(p.c_str(), e.mode), 0) << e.path; break;
      }
    }
    // Folders get their modes last, once what they hold is in them.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      if (e->kind == Entry::Folder) {
        ASSERT_EQ(::chmod((m_dir / e->path).c_str(), e->mode), 0) << e->path;
      }
    }
  }

  // Everything in the folder, as entries, sorted by path.
  std::vector<std::string> Listing() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_dir, ec); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = it->path().lexically_relative(m_dir).string();
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) {
        out.push_back(rel + " (gone)");
        continue;
      }
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
      if (S_ISLNK(st.st_mode)) {
        std::string text(PATH_MAX, '\0');
        const ssize_t n = ::readlink(it->path().c_str(), text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        out.push_back(rel + " -> " + text);
      } else if (S_ISDIR(st.st_mode)) {
        out.push_back(rel + "/ " + mode);
      } else if (S_ISFIFO(st.st_mode)) {
        out.push_back(rel + " | " + mode);  // never read: that would wait for a writer
      } else {
        out.push_back(rel + " " + mode + " \"" + ReadFile(it->path()) + "\"");
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::string> Expected(const std::vector<Entry>& entries) const {
    std::vector<std::string> out;
    for (const Entry& e : entries) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", e.mode);
      switch (e.kind) {
        case Entry::File: out.push_back(std::string(e.path) + " " + mode + " \"" + e.text + "\""); break;
        case Entry::Folder: out.push_back(std::string(e.path) + "/ " + mode); break;
        case Entry::Link: out.push_back(std::string(e.path) + " -> " + LinkText(e.text)); break;
        case Entry::Pipe: out.push_back(std::string(e.path) + " | " + mode); break;
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Saves `saved` (a path inside the folder) from within the folder. Root
  // may write anything: for a case whose refusal comes from permissions, a
  // root run hands the folder to an ordinary user and saves as that user in
  // a child process.
  int SaveInFolder(const Case& c, std::string* failed) {
    if (!c.asUser || ::geteuid() != 0) {
      const fs::path back = fs::current_path();
      fs::current_path(m_dir);
      const int err = Save(c.saved, "new", failed);
      fs::current_path(back);
      return err;
    }
    for (const auto& e : fs::recursive_directory_iterator(m_dir)) ::lchown(e.path().c_str(), kNobody, kNobody);
    ::lchown(m_dir.c_str(), kNobody, kNobody);
    const std::optional<std::string> answer = OtherUser::Run(kNobody, kNobody, m_dir.string(), [&] {
      std::string path;
      const int err = Save(c.saved, "new", &path);
      return std::to_string(err) + " " + path;
    });
    if (!answer) return -2;
    const std::string& report = *answer;
    const std::size_t blank = report.find(' ');
    if (blank == std::string::npos) return -3;
    *failed = report.substr(blank + 1);
    return std::stoi(report.substr(0, blank));
  }

  fs::path m_dir;
};

// Each case where the stand-in gets a folder of its own, and where the
// file system makes no folders (the stand-in goes beside the target).
TEST_P(FileReplace, SaveWritesTheFileThePathLeadsToOrRefusesAndKeepsEverything) {
  const Case& c = GetParam();
  for (const bool folders : {true, false}) {
    SCOPED_TRACE(folders ? "a folder of its own" : "no folders");
    TearDown();
    SetUp();
    Make(c.before);
    if (HasFatalFailure()) return;
    MissingCallsScope missing({0, 0, folders ? 0 : EPERM});
    std::string failed;
    const int err = SaveInFolder(c, &failed);
    ASSERT_NE(err, -2) << "could not save as an ordinary user";
    EXPECT_EQ(err, c.error) << std::strerror(err);
    if (c.error != 0) {
      EXPECT_EQ(failed, c.failed);
    }
    // What the user finds: the new content where the path leads, links as
    // they were, nothing left behind (the stand-in's folder neither), and on
    // a refusal everything as it was.
    EXPECT_EQ(Listing(), Expected(c.after));
  }
}

// clang-format off
const Case kCases[] = {
    {"NewFileIsTheOwnersAlone", {}, "doc.zeb", 0, "", {File("doc.zeb", "new", 0600)}, false},
    {"ReplacedFileKeepsWhoMayReadIt", {File("doc.zeb", "old", 0644)}, "doc.zeb", 0, "",
     {File("doc.zeb", "new", 0644)}, false},
    {"ReplacedPrivateFileStaysPrivate", {File("doc.zeb", "old", 0600)}, "doc.zeb", 0, "",
     {File("doc.zeb", "new", 0600)}, false},
    {"ReplacedGroupFileKeepsItsGroupRights", {File("doc.zeb", "old", 0640)}, "doc.zeb", 0, "",
     {File("doc.zeb", "new", 0640)}, false},
    {"LinkSavesTheFileItPointsToAndStays",
     {File("real.zeb", "old", 0640), Link("link.zeb", "real.zeb")}, "link.zeb", 0, "",
     {File("real.zeb", "new", 0640), Link("link.zeb", "real.zeb")}, false},
    {"AbsoluteLinkSavesIntoTheFolderOfItsFile",
     {Folder("other", 0755), File("other/real.zeb", "old", 0644), Link("link.zeb", "@/other/real.zeb")},
     "link.zeb", 0, "",
     {Folder("other", 0755), File("other/real.zeb", "new", 0644), Link("link.zeb", "@/other/real.zeb")}, false},
    {"ChainOfRelativeLinksEachTakenFromItsOwnFolder",
     {Folder("sub", 0755), Folder("real", 0755), File("real/doc.zeb", "old", 0600), Link("a.zeb", "b.zeb"),
      Link("b.zeb", "sub/c.zeb"), Link("sub/c.zeb", "../real/doc.zeb")},
     "a.zeb", 0, "",
     {Folder("sub", 0755), Folder("real", 0755), File("real/doc.zeb", "new", 0600), Link("a.zeb", "b.zeb"),
      Link("b.zeb", "sub/c.zeb"), Link("sub/c.zeb", "../real/doc.zeb")}, false},
    {"LinkSavedThroughAFolderLink",
     {Folder("real", 0755), File("real/doc.zeb", "old", 0644), Link("dir", "real"), Link("link.zeb", "dir/doc.zeb")},
     "link.zeb", 0, "",
     {Folder("real", 0755), File("real/doc.zeb", "new", 0644), Link("dir", "real"), Link("link.zeb", "dir/doc.zeb")},
     false},
    {"LinkToNoFileIsRefusedAndMakesNothing", {Link("link.zeb", "gone.zeb")}, "link.zeb", ENOENT, "gone.zeb",
     {Link("link.zeb", "gone.zeb")}, false},
    {"LinkIntoAMissingFolderIsRefused", {Link("link.zeb", "nowhere/doc.zeb")}, "link.zeb", ENOENT,
     "nowhere/doc.zeb", {Link("link.zeb", "nowhere/doc.zeb")}, false},
    {"LinksInACircleAreRefused", {Link("a.zeb", "b.zeb"), Link("b.zeb", "a.zeb")}, "a.zeb", ELOOP, "a.zeb",
     {Link("a.zeb", "b.zeb"), Link("b.zeb", "a.zeb")}, false},
    {"LinkIntoAFolderTheUserCannotWriteIsRefused",
     {Folder("locked", 0555), File("locked/doc.zeb", "old", 0644), Link("link.zeb", "locked/doc.zeb")},
     "link.zeb", EACCES, "locked/doc.zeb",
     {Folder("locked", 0555), File("locked/doc.zeb", "old", 0644), Link("link.zeb", "locked/doc.zeb")}, true},
    {"FileInAFolderTheUserCannotWriteIsRefused", {Folder("locked", 0555), File("locked/doc.zeb", "old", 0644)},
     "locked/doc.zeb", EACCES, "locked/doc.zeb", {Folder("locked", 0555), File("locked/doc.zeb", "old", 0644)},
     true},
    {"ReadOnlyFileIsNotReplaced", {File("doc.zeb", "old", 0444)}, "doc.zeb", EACCES, "doc.zeb",
     {File("doc.zeb", "old", 0444)}, true},
    {"PipeIsNotReplaced", {Pipe("doc.zeb")}, "doc.zeb", EPERM, "doc.zeb", {Pipe("doc.zeb")}, false},
    {"LinkToAPipeLeavesThePipe", {Pipe("real.zeb"), Link("link.zeb", "real.zeb")}, "link.zeb", EPERM, "real.zeb",
     {Pipe("real.zeb"), Link("link.zeb", "real.zeb")}, false},
    {"LinkToAReadOnlyFileIsRefused", {File("real.zeb", "old", 0444), Link("link.zeb", "real.zeb")}, "link.zeb",
     EACCES, "real.zeb", {File("real.zeb", "old", 0444), Link("link.zeb", "real.zeb")}, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, FileReplace, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A stand-in asked for as its owner's alone is so whatever the umask; one
// asked for as a new file gets what any new file of the user gets, and one
// asked for as readable 0644 less the umask. It is "new" in a hidden folder
// of its own beside the target that no one else may enter, named ".hmizeb-"
// and ten random letters and digits; where no folder can be made, it is a
// hidden file of such a name beside the target. Either is gone with its
// object, folder and all.
TEST(StandIn, HasThePermissionsAskedForInAFolderOfItsOwn) {
  std::string dir = (fs::temp_directory_path() / "hmizeb-temp-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const struct {
    mode_t umask;
    DocFile::TempAccess access;
    unsigned mode;
  } cases[] = {{022, DocFile::TempAccess::ownerOnly, 0600}, {0277, DocFile::TempAccess::ownerOnly, 0600},
               {022, DocFile::TempAccess::asNewFile, 0644}, {007, DocFile::TempAccess::asNewFile, 0660},
               {0, DocFile::TempAccess::asNewFile, 0666},   {022, DocFile::TempAccess::readable, 0644},
               {027, DocFile::TempAccess::readable, 0640},  {0, DocFile::TempAccess::readable, 0644}};
  for (const bool folders : {true, false}) {
    MissingCallsScope missing({0, 0, folders ? 0 : EPERM});
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(folders ? "own folder, " : "no folders, ") + std::to_string(c.mode));
      const mode_t saved = ::umask(c.umask);
      DocFile::StandIn standIn;
      const int err = standIn.Create(dir + "/set.cfg", c.access);
      ::umask(saved);
      ASSERT_EQ(err, 0) << std::strerror(err);
      const std::string temp = standIn.Path();
      const std::string hidden = temp.substr(dir.size(), 19);  // "/.hmizeb-" and ten characters
      EXPECT_EQ(hidden.substr(0, 9), "/.hmizeb-");
      EXPECT_EQ(hidden.find_first_not_of(kRandomCharacters, 9), std::string::npos) << hidden;
      struct stat st {};
      if (folders) {
        EXPECT_EQ(temp.substr(dir.size() + 19), "/new");
        ASSERT_EQ(::stat((dir + hidden).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u) << "no one else may enter it";
      } else {
        EXPECT_EQ(temp, dir + hidden);
      }
      ASSERT_EQ(::stat(temp.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
      EXPECT_EQ(st.st_size, 0);
    }
  }
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

class StandInFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "hmizeb-standin-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    m_dir = dir;
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string Path(const char* name) const { return (m_dir / name).string(); }
  fs::path m_dir;
};

// A file system that gives every folder one owner gives the user no folder
// of their own: the folder made for a stand-in goes again at once, the
// stand-in is a hidden file beside the target, and a save leaves nothing but
// the file saved.
TEST_F(StandInFolder, AFolderThatIsNotTheUsersOwnGoesAndTheStandInGoesBesideTheTarget) {
  std::ofstream(Path("doc.zeb")) << "old";
  ForeignFoldersScope foreign;
  {
    DocFile::StandIn standIn;
    ASSERT_EQ(standIn.Create(Path("doc.zeb")), 0);
    EXPECT_EQ(fs::path(standIn.Path()).parent_path(), m_dir);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir)) {
      EXPECT_FALSE(e.is_directory()) << e.path();
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names.size(), 2u) << "the file and its stand-in";
  }
  std::string failed;
  ASSERT_EQ(Save(Path("doc.zeb"), "new", &failed), 0) << failed;
  EXPECT_EQ(ReadFile(Path("doc.zeb")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

// While it lives, the process may open one more file, and no more.
class OneDescriptorLeft {
 public:
  OneDescriptorLeft() {
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest number free
    if (lowest < 0 || ::getrlimit(RLIMIT_NOFILE, &m_before) != 0) return;
    ::close(lowest);
    rlimit limit = m_before;
    limit.rlim_cur = static_cast<rlim_t>(lowest) + 1;
    m_set = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }
  ~OneDescriptorLeft() {
    if (m_set) ::setrlimit(RLIMIT_NOFILE, &m_before);
  }
  OneDescriptorLeft(const OneDescriptorLeft&) = delete;
  OneDescriptorLeft& operator=(const OneDescriptorLeft&) = delete;
  bool Set() const { return m_set; }

 private:
  rlimit m_before {};
  bool m_set = false;
};

// A stand-in that cannot be made in the folder made for it (the process has
// no descriptor left for it, as it may have no room left on a full disk):
// the folder goes with it at once, and the error is told.
TEST_F(StandInFolder, AStandInThatCannotBeMadeInItsFolderTakesTheFolderWithIt) {
  {
    DocFile::StandIn first;  // the random names are seeded before the limit
    ASSERT_EQ(first.Create(Path("doc.zeb")), 0);
  }
  DocFile::StandIn standIn;
  int err = 0;
  {
    OneDescriptorLeft limit;
    ASSERT_TRUE(limit.Set());
    err = standIn.Create(Path("doc.zeb"));
  }
  EXPECT_EQ(err, EMFILE) << std::strerror(err);
  EXPECT_EQ(standIn.Descriptor(), -1);
  EXPECT_EQ(standIn.Path(), "");
  EXPECT_TRUE(fs::is_empty(m_dir)) << "the folder made for it is gone";
}

// Another user who may write in the folder swaps the stand-in, once written,
// for a link to a file of the user's: the link does not take the target's
// place, nothing is written into its file, and the link stays theirs.
TEST_F(StandInFolder, AStandInSwappedForALinkDoesNotTakeThePlace) {
  std::ofstream(Path("doc.zeb")) << "old";
  std::ofstream(Path("victim")) << "the user's own";
  DocFile::StandIn standIn;
  ASSERT_EQ(standIn.Create(Path("doc.zeb")), 0);
  ASSERT_EQ(::write(standIn.Descriptor(), "new", 3), 3);
  const std::string name = standIn.Path();
  ASSERT_EQ(::unlink(name.c_str()), 0);
  ASSERT_EQ(::symlink(Path("victim").c_str(), name.c_str()), 0);
  EXPECT_EQ(standIn.Replace(Path("doc.zeb")), DocFile::kStandInTaken);
  EXPECT_FALSE(fs::is_symlink(Path("doc.zeb")));
  EXPECT_EQ(ReadFile(Path("doc.zeb")), "old");
  EXPECT_EQ(ReadFile(Path("victim")), "the user's own");
  standIn = DocFile::StandIn();
  EXPECT_TRUE(fs::is_symlink(name));
}

// Another user who may write in the folder (no sticky bit) goes for the
// stand-in's name in the moment between its last look and the rename that
// puts it in place (as a watcher on the folder can): renames a link to a file
// over that name, or renames the stand-in's folder away and puts a folder of
// their own there with such a link in it. A save that says it succeeded has
// its own content under the user's name, and the file the link leads to is
// never written. With a folder of its own the stand-in is out of their
// reach and the save succeeds; where no folder can be made, the save says
// that its file was replaced meanwhile.
TEST_F(StandInFolder, AStandInTakenJustBeforeItsRenameIsNeverTakenForTheSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root";
  std::ofstream(Path("victim")) << "the user's own";
  for (const bool folders : {true, false}) {
    SCOPED_TRACE(folders ? "a folder of its own" : "no folders");
    const fs::path shared = m_dir / (folders ? "own-folder" : "no-folders");
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string doc = (shared / "doc.zeb").string();
    std::ofstream(doc) << "old";
    MissingCallsScope missing({0, 0, folders ? 0 : EPERM});
    std::string tried;
    DocFile::SetBeforePlaceHook([&](const std::string& standIn, const std::string&) {
      const std::string name = standIn.substr(shared.string().size() + 1);
      const std::string victim = Path("victim");
      tried = OtherUser::Run(kNobody, kNobody, shared.string(), [&] {
                std::string done;
                const std::size_t slash = name.find('/');
                if (::symlink(victim.c_str(), "link") == 0 && ::rename("link", name.c_str()) == 0) done += "link ";
                if (slash != std::string::npos) {
                  const std::string folder = name.substr(0, slash);
                  if (::rename(folder.c_str(), "moved") == 0 && ::mkdir(folder.c_str(), 0777) == 0 &&
                      ::symlink(victim.c_str(), name.c_str()) == 0)
                    done += "folder ";
                }
                return done;
              }).value_or("could not run");
    });
    std::string failed;
    const int err = Save(doc, "new", &failed);
    DocFile::SetBeforePlaceHook({});
    // They may rename the stand-in's folder, never touch what is in it.
    EXPECT_EQ(tried, folders ? "folder " : "link ") << "what the other user could do";
    EXPECT_EQ(ReadFile(Path("victim")), "the user's own");
    if (folders) {
      EXPECT_EQ(err, 0) << std::strerror(err);
    } else {
      EXPECT_EQ(err, DocFile::kStandInTaken);
    }
    if (err == 0) {
      EXPECT_FALSE(fs::is_symlink(doc));
      EXPECT_EQ(ReadFile(doc), "new");
    }
  }
}

// Running as root, a file saved over a user's file stays theirs: owner,
// group and mode. Where the user may not give the owner, the group stays
// where the user may give it (the table above).
TEST_F(StandInFolder, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string doc = Path("doc.zeb");
  std::ofstream(doc) << "old";
  ASSERT_EQ(::chown(doc.c_str(), kNobody, kNobody - 1), 0);
  ASSERT_EQ(::chmod(doc.c_str(), 0640), 0);
  std::string failed;
  ASSERT_EQ(Save(doc, "new", &failed), 0) << failed;
  struct stat st {};
  ASSERT_EQ(::lstat(doc.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody - 1);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(doc), "new");
}

// A file kept aside keeps its name, gets a hidden second name of its own
// beside it, and comes back whole over what took its place; where nothing is,
// nothing is kept. A file system without hard links gives none, and nothing
// is made.
TEST_F(StandInFolder, AFileKeptAsideComesBack) {
  std::string kept = "x";
  EXPECT_EQ(DocFile::KeepAside(Path("none"), &kept), 0);
  EXPECT_EQ(kept, "");
  std::ofstream(Path("set.cfg")) << "old";
  ASSERT_EQ(DocFile::KeepAside(Path("set.cfg"), &kept), 0);
  EXPECT_EQ(kept.substr(0, m_dir.string().size() + 13), m_dir.string() + "/.hmizeb-old-");
  EXPECT_EQ(kept.size(), m_dir.string().size() + 23);
  EXPECT_EQ(kept.find_first_not_of(kRandomCharacters, m_dir.string().size() + 13), std::string::npos) << kept;
  EXPECT_EQ(ReadFile(Path("set.cfg")), "old");
  std::ofstream(Path("set.tmp")) << "new";
  ASSERT_EQ(::rename(Path("set.tmp").c_str(), Path("set.cfg").c_str()), 0);
  ASSERT_EQ(DocFile::PutBack(kept, Path("set.cfg")), 0);
  EXPECT_EQ(ReadFile(Path("set.cfg")), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);

  for (const int error : {EPERM, ENOSYS}) {
    MissingCallsScope missing({0, error, 0});
    kept = "x";
    EXPECT_EQ(DocFile::KeepAside(Path("set.cfg"), &kept), DocFile::kNoSecondName);
    EXPECT_EQ(kept, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
  }
}

// In a shared folder with the sticky bit, another user's file can be neither
// replaced nor have a second name removed again: none is made, on every file
// system.
TEST_F(StandInFolder, AnotherUsersFileInAStickyFolderGetsNoSecondName) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(::chmod(m_dir.c_str(), 01777), 0);
  std::ofstream(Path("set.cfg")) << "theirs";
  ASSERT_EQ(::chown(Path("set.cfg").c_str(), OtherUser::kAnother, OtherUser::kAnother), 0);
  ASSERT_EQ(::chmod(Path("set.cfg").c_str(), 0666), 0);
  for (const FileSystemRow& row : kFileSystems) {
    SCOPED_TRACE(row.name);
    MissingCallsScope missing(row.calls);
    const std::optional<std::string> answer = OtherUser::Run(kNobody, kNobody, m_dir.string(), [] {
      std::string kept;
      return std::to_string(DocFile::KeepAside("set.cfg", &kept)) + " " + kept;
    });
    ASSERT_TRUE(answer) << "could not run as nobody";
    EXPECT_EQ(*answer, std::to_string(EPERM) + " ");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
  }
}

}  // namespace
