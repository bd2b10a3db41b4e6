// The export of the operational journal as COMTRADE file sets, once the save
// dialog has been answered: the free set names of a folder, and for each
// ticked kind the three files of its set, with every message box of the
// export. The folder and the clock come in from the caller.
#pragma once
#include "comtrade_files.h"

#include <memory>

namespace Lib_Comtrade {

// The folder the sets go to, as the file layer sees it. Each file of a set
// is written to a stand-in beside its place, and the three take their places
// only once all three are complete. Reasons come in words, for a line that
// already names the file at `path` (the name the user gave).
class SetFileSystem {
 public:
  virtual ~SetFileSystem() = default;
  // The file the set's file `path` is written as, in `target`: `path` itself
  // or the file its links lead to. Empty when a file may be written there;
  // otherwise why not (a folder, a pipe, a file the user may not write...),
  // found without making or opening anything.
  virtual CString Target(const CString& path, CString& target) = 0;
  // A new, empty file beside `target` that stands in for it, named in
  // `temp`. Null, with the reason, when it could not be made (nothing is left).
  virtual std::unique_ptr<OutputFile> CreateBeside(const CString& path, const CString& target, CString& temp,
                                                   CString& reason) = 0;
  // Puts the complete, closed `temp` in the place of `target` (a file there
  // keeps its permissions). Empty, or the reason.
  virtual CString Replace(const CString& path, const CString& target, const CString& temp) = 0;
  // Removes a stand-in that will not be used.
  virtual void Discard(const CString& temp) = 0;
  // Whether a file or folder of exactly this path exists.
  virtual bool Exists(const CString& path) = 0;
};

// The next free set name for a kind in `folder` (which ends with "/"): year
// - 2000, month and day of `today` without leading zeros (0 prints no digit),
// the kind's letter ("a", "s", "c"; any other kind "c") and the lowest number
// whose configuration file is absent. With numbers 1 to 249 taken, and also
// with every number up to 251 taken, it warns (string 829) and proposes 1;
// with 1 to 250 taken it proposes 251.
CString MakeComtradeName(int kind, const CString& folder, const Date& today, SetFileSystem& files,
                         const ShowBox& showBox);

// What the save dialog gave.
struct ExportOptions {
  CString folder;   // ends with "/"
  CString setName;  // the all-events set's name
  CString stationName;
  CString description;
  bool exportAll = true, exportSystem = false, exportCommand = false;
  bool useInterval = false;
  ExportInterval interval;
};

// Writes one set per ticked kind (all, system, command in this order) and
// shows the export's boxes. 1 when every ticked kind was written, 0 otherwise
// (also when no kind was ticked: then nothing is written or shown). Sets
// finished before a failure stay as written; the set that fails leaves
// nothing of itself, and files of its names that were there stay as they
// were.
int ExportFileSets(const JournalView& journal, const ExportOptions& options, SetFileSystem& files,
                   const ShowBox& showBox, const std::function<Date()>& today);

}  // namespace Lib_Comtrade
