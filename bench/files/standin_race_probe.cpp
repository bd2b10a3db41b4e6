// Saves a file over and over in a folder where another user may write (mode
// 0777, no sticky bit), while that user, in a process of their own, watches
// the folder (inotify: names made, attributes changed) and
// goes for each stand-in the moment it shows: renames a link to a file of
// theirs over the stand-in's name, and where the stand-in has a folder of its
// own, renames that folder away and puts a folder of their own with such a
// link in its place. Each save is the document's: a stand-in made, written
// through its descriptor, then put in place (Lib_Files::StandIn).
//
//   hmizeb_standin_race_probe [SAVES] [--no-folders]
//
// --no-folders plays a file system that makes no folders (the stand-in goes
// beside the target). Prints, for the saves: how many said they succeeded
// with the file's own content in its place, how many said they succeeded
// while the name led elsewhere (none may), how many told the file replaced
// meanwhile or failed otherwise; what the other user managed; and whether
// the file the link leads to was ever written. Needs root (the other user is
// "nobody"); works in a fresh folder under TMPDIR, which it removes.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "file_kind.h"
#include "stand_in.h"

namespace {

constexpr uid_t kNobody = 65534;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The other user: reacts to every stand-in name that shows in `folder` until
// killed; on SIGTERM writes what it managed to `report`.
volatile sig_atomic_t g_stop = 0;

[[noreturn]] void Attack(const std::string& folder, const std::string& victim, int report) {
  if (::chdir(folder.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
      ::setuid(kNobody) != 0)
    ::_exit(3);
  ::signal(SIGTERM, [](int) { g_stop = 1; });
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, ".", IN_CREATE | IN_ATTRIB) < 0) ::_exit(4);
  long seen = 0, renamed = 0, swapped = 0;
  unsigned n = 0;
  std::set<std::string> own;  // folders of their own, put in a stand-in's folder's place
  // A link ready before each event, so that one call takes the name.
  std::string link = "link0";
  if (::symlink(victim.c_str(), link.c_str()) != 0) ::_exit(5);
  alignas(inotify_event) char buf[64 * 1024];
  while (!g_stop) {
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t got = ::read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->len == 0 || std::strncmp(e->name, ".hmizeb-", 8) != 0 || own.count(e->name)) continue;
      ++seen;
      const std::string name = e->name;
      bool used = false;
      if ((e->mask & IN_ISDIR) == 0) {
        used = ::rename(link.c_str(), name.c_str()) == 0;
        renamed += used ? 1 : 0;
      } else if (::rename(link.c_str(), (name + "/new").c_str()) == 0) {
        used = true;
        ++renamed;
      } else if (::rename(name.c_str(), ("moved" + std::to_string(++n)).c_str()) == 0 &&
                 ::mkdir(name.c_str(), 0777) == 0) {
        own.insert(name);
        used = ::rename(link.c_str(), (name + "/new").c_str()) == 0;
        swapped += used ? 1 : 0;
      }
      if (used) {
        link = "link" + std::to_string(++n);
        if (::symlink(victim.c_str(), link.c_str()) != 0) ::_exit(5);
      }
    }
  }
  const std::string text = std::to_string(seen) + " " + std::to_string(renamed) + " " + std::to_string(swapped);
  if (::write(report, text.data(), text.size()) < 0) ::_exit(5);
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  long saves = 3000;
  bool folders = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-folders") folders = false;
    else saves = std::atol(argv[i]);
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "needs root: the other user is \"nobody\"\n");
    return 2;
  }
  if (!folders) Lib_Files::SetMissingCalls({0, 0, EPERM});
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/hmizeb-race-XXXXXX";
  if (!::mkdtemp(root.data())) return 2;
  ::chmod(root.c_str(), 0755);
  const std::string folder = root + "/shared", victim = root + "/theirs", doc = folder + "/doc.zeb";
  ::mkdir(folder.c_str(), 0777);
  ::chmod(folder.c_str(), 0777);
  std::ofstream(victim) << "their own file";
  if (::chown(victim.c_str(), kNobody, kNobody) != 0) return 2;

  int pipe[2];
  if (::pipe(pipe) != 0) return 2;
  const pid_t other = ::fork();
  if (other == 0) {
    ::close(pipe[0]);
    Attack(folder, victim, pipe[1]);
  }
  ::close(pipe[1]);
  ::usleep(200 * 1000);  // the watch is set

  long own = 0, falseSuccess = 0, told = 0, failed = 0;
  for (long i = 0; i < saves; ++i) {
    std::string content = "save " + std::to_string(i);
    content.resize(188196, 'x');  // a document file's size
    Lib_Files::StandIn standIn;
    int err = standIn.Create(doc);
    if (err == 0 && ::write(standIn.Descriptor(), content.data(), content.size()) !=
                        static_cast<ssize_t>(content.size()))
      err = EIO;
    if (err == 0 && ::fsync(standIn.Descriptor()) != 0) err = errno;  // as the save flushes it
    if (err == 0) err = standIn.Replace(doc);
    struct stat st {};
    const bool ours = ::lstat(doc.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ReadFile(doc) == content;
    if (err == 0 && ours) ++own;
    else if (err == 0) ++falseSuccess;
    else if (err == Lib_Files::kStandInTaken) ++told;
    else ++failed;
    if (!ours) ::unlink(doc.c_str());  // the next save starts from the user's own file
  }
  ::kill(other, SIGTERM);
  char report[128] = {};
  ssize_t got = 0;
  for (ssize_t n; (n = ::read(pipe[0], report + got, sizeof report - 1 - static_cast<std::size_t>(got))) > 0;) got += n;
  ::waitpid(other, nullptr, 0);
  long seen = 0, renamed = 0, swapped = 0;
  std::sscanf(report, "%ld %ld %ld", &seen, &renamed, &swapped);
  const bool victimKept = ReadFile(victim) == "their own file";
  std::printf("%s: %ld saves\n", folders ? "stand-ins in folders of their own" : "no folders (stand-ins beside)",
              saves);
  std::printf("  succeeded, own content in place:      %ld\n", own);
  std::printf("  succeeded, name leading elsewhere:    %ld\n", falseSuccess);
  std::printf("  told \"replaced by another program\":  %ld\n", told);
  std::printf("  failed otherwise:                     %ld\n", failed);
  std::printf("  other user: stand-in names seen %ld, a link renamed onto one %ld, its folder swapped %ld\n", seen,
              renamed, swapped);
  std::printf("  the file the links lead to: %s\n", victimKept ? "never written" : "WRITTEN");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return falseSuccess == 0 && victimKept ? 0 : 1;
}
