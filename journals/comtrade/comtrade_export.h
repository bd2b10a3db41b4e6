// The export of the operational journal as COMTRADE file sets, once the save
// dialog has been answered: the free set names of a folder, and for each
// ticked kind the three files of its set, with every message box of the
// export. The folder and the clock come in from the caller.
#pragma once
#include "comtrade_files.h"

#include <memory>

namespace Lib_Comtrade {

// The folder the sets go to, as the file layer sees it. Each file of a set
// is written to a stand-in made for its place; once all three are complete,
// the files of the set that are there are kept under second names of their
// own, each stand-in takes its place in one step that replaces the old file,
// and the second names go: at every moment each name of the set leads to a
// whole file, old or new. Should any step fail, the old files return by their
// second names and what took a place where nothing was leaves it: the set is
// whole or as it was. Reasons come in words, for a line that already names
// the file at `path` (the name the user gave).
class SetFileSystem {
 public:
  virtual ~SetFileSystem() = default;
  // The file the set's file `path` is written as, in `target`: `path` itself
  // or the file its links lead to. Empty when a file may be written there;
  // otherwise why not (a folder, a pipe, a file the user may not write, a
  // folder that keeps every name made in it, where a stand-in could neither
  // take its place nor go...), found before anything is made or opened
  // there (but the folder probe's own try, Lib_Files::FolderFaultFor).
  virtual CString Target(const CString& path, CString& target) = 0;
  // A new, empty file that stands in for `target`, named in `temp`. Null,
  // with the reason, when it could not be made (nothing is left).
  virtual std::unique_ptr<OutputFile> CreateBeside(const CString& path, const CString& target, CString& temp,
                                                   CString& reason) = 0;
  // Gives the stand-in `temp` the permissions, owner and group of the file at
  // `target` (as far as the user may give them), then keeps that file under
  // a second name of its own beside it, in `kept`, that takes the place of
  // nothing; `kept` is empty when nothing is there, and also when the file
  // system gives the file no second name: then `lost` is true, and once
  // replaced the file cannot return. Empty, or the reason (nothing was made).
  virtual CString KeepAside(const CString& path, const CString& target, const CString& temp, CString& kept,
                            bool& lost) = 0;
  // Puts the complete, closed `temp` in the place of `target`, in one step
  // that replaces what is there. Empty, or the reason.
  virtual CString Replace(const CString& path, const CString& target, const CString& temp) = 0;
  // Takes `temp` out of the place of `target` that it took.
  virtual void Withdraw(const CString& target, const CString& temp) = 0;
  // Puts a file kept aside back in the place of `target`, over what is
  // there, in one step. Empty, or the reason.
  virtual CString PutBack(const CString& target, const CString& kept) = 0;
  // Done with a stand-in: removed, unless it took its place.
  virtual void Discard(const CString& temp) = 0;
  // Removes the second name of a file kept aside once it is no longer wanted.
  virtual void RemoveAside(const CString& kept) = 0;
  // After a stand-in failed to take the place of `target`: where the place no
  // longer leads to the file kept aside as `kept` (the step replaced it after
  // all, and another program's file came with it), that file returns over
  // what is there; its second name goes either way. Empty, or the reason it
  // could not return (the second name stays).
  virtual CString Restore(const CString& target, const CString& kept) = 0;
  // Whether a file (links followed) is at `path`: no folder, pipe or the like.
  virtual bool HoldsFile(const CString& path) = 0;
  // Whether a file or folder of exactly this path exists.
  virtual bool Exists(const CString& path) = 0;
};

// Asks a question with "Да" and "Нет" ("Нет" the default); true for "Да".
using AskYesNo = std::function<bool(const CString& question)>;

// Whether writing the set `name` in `folder` replaces files the user has not
// been asked about: any of its three files is there. A proposal whose
// configuration file is there is the first set again after warning 829,
// which said so.
bool SetReplacesFiles(const CString& folder, const CString& name, bool proposed, SetFileSystem& files);
// The question before such a set is written (string 61011).
CString ReplaceQuestion(const CString& folder, const CString& name);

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
// finished before a failure stay as written, and the failure's box names
// them; the set that fails leaves nothing of itself, and files of its names
// that were there stay as they were. The all-events set's name is the
// dialog's, which asked before it was taken; a system or command set that
// would replace files asks `ask` first, and "Нет" (or no `ask`) ends the
// export there.
int ExportFileSets(const JournalView& journal, const ExportOptions& options, SetFileSystem& files,
                   const ShowBox& showBox, const std::function<Date()>& today, const AskYesNo& ask);

}  // namespace Lib_Comtrade
