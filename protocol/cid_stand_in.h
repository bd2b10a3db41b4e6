// The local side of an IEC 61850 file read: the file the chunks go into, a
// stand-in for the file of the device's name (Lib_Files::StandIn, in a
// folder of its own beside it), and where a read leaves a whole, checked
// stand-in for its caller when a file of that name is already in the folder,
// so that the caller asks before that file is replaced. Plain C++ and POSIX.
#pragma once
#include "cstring.h"
#include "stand_in.h"
#include "wintypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A fresh file made for the target with an exclusive create, so that it can
// be neither an existing file nor a link. It is removed when it goes, unless
// it took the target's place. A file it replaces keeps its permissions,
// owner and group, as far as the user may give them; a new one is 0644 less
// the umask.
class CidStandIn {
 public:
  // `target`: the full name it is to take (UTF-8); `shown`: that name as the
  // user is told it.
  CidStandIn(std::string target, CString shown) : m_target(std::move(target)), m_shown(std::move(shown)) {}
  ~CidStandIn();
  CidStandIn(const CidStandIn&) = delete;
  CidStandIn& operator=(const CidStandIn&) = delete;

  // Makes the stand-in. Each step that fails (false) keeps why in Failure().
  bool Create();
  bool WriteAt(const BYTE* bytes, unsigned n, unsigned long long offset);
  // The file's bytes as they are on disk; false when they cannot be read.
  bool ReadBack(std::vector<BYTE>& out);
  // Whether a file the stand-in would replace stands at the target's name
  // (a regular file, or a link, which is replaced, not followed).
  bool TargetIsAFile() const;
  // Puts the stand-in in the target's place, where nothing, a regular file
  // or a link stands (looked at again now); false when it did not take it
  // (Failure() says why).
  bool Commit();
  // Puts the stand-in in the target's place where nothing stands, so that a
  // file made at that name whenever before is never replaced. False when it
  // did not take it (something stands there, or the rename failed).
  bool CommitWhereFree();
  bool InPlace() const { return m_inPlace; }
  // Why the last step failed: the system error (a Commit or CommitWhereFree
  // that did not take the place: also Lib_Files::kStandInTaken, another
  // program put something else in its way); 0 after a Commit or
  // CommitWhereFree that took it.
  int Failure() const { return m_failure; }

  // Test seam: runs with the target's name in CommitWhereFree just before
  // the stand-in takes the place, where a test makes a file of that name.
  // Empty (nothing runs) in the program.
  static void SetBeforeFreePlaceHook(std::function<void(const std::string& target)> hook);

  const std::string& Target() const { return m_target; }
  const CString& Shown() const { return m_shown; }
  // The stand-in's own full name while it has one (empty once committed).
  const std::string& Path() const { return m_standIn.Path(); }

 private:
  bool Close();
  bool Failed(int error);  // keeps `error` as the failure; false
  std::string m_target;
  CString m_shown;
  Lib_Files::StandIn m_standIn;
  int m_fd = -1;  // written through; its close tells what the writes came to
  bool m_inPlace = false;
  int m_failure = 0;
};

// Where a read that ended well leaves its file: in place already where no
// file of the device's name was in the folder; else the stand-in, whole and
// checked, beside that file, and the caller asks, then puts it in place
// (CidStandIn::Commit) or drops it. Shared by the read on the worker and the
// caller's window thread; never waits but for its own lock.
class CidKeptRead {
 public:
  // Worker: keeps `file` for the caller; false, and `file` is removed, when
  // the caller takes nothing more (Close).
  bool Keep(std::unique_ptr<CidStandIn> file);
  // What was kept, taken over (null when nothing is).
  std::unique_ptr<CidStandIn> Take();
  // The caller is gone: what is kept is removed, and so is what comes later.
  void Close();

 private:
  std::mutex m_mutex;
  bool m_closed = false;
  std::unique_ptr<CidStandIn> m_kept;
};
