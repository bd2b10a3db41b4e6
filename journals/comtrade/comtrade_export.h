// The export of the operational journal as COMTRADE file sets, once the save
// dialog has been answered: the free set names of a folder, and for each
// ticked kind the three files of its set, with every message box of the
// export. The folder and the clock come in from the caller.
#pragma once
#include "comtrade_files.h"

#include <memory>

namespace Lib_Comtrade {

// The folder the sets go to, as the file layer sees it.
class SetFileSystem {
 public:
  virtual ~SetFileSystem() = default;
  // Opens `path` for writing, created when absent and cut to zero length when
  // present. Null when it failed, with the failure's cause code in `cause`
  // (0 when no cause is known).
  virtual std::unique_ptr<OutputFile> Create(const CString& path, unsigned& cause) = 0;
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
// finished before a failure stay as written.
int ExportFileSets(const JournalView& journal, const ExportOptions& options, SetFileSystem& files,
                   const ShowBox& showBox, const std::function<Date()>& today);

}  // namespace Lib_Comtrade
