#include "comtrade_export.h"

#include "comtrade_strings.h"

#include <array>

namespace Lib_Comtrade {

namespace {

constexpr int kLastProbe = 251;
constexpr int kWorkingLimit = 249;

// A date field as the set names print it: decimal, no leading zeros, and no
// digit at all for 0.
CString NameField(int value) { return value == 0 ? CString() : CString(std::to_string(value)); }

CString KindLetter(int kind) {
  switch (kind) {
    case COMTRADE_KIND_ALL: return CString(L"a");
    case COMTRADE_KIND_SYSTEM: return CString(L"s");
    default: return CString(L"c");
  }
}

// The extensions of a set's files, in the order they are written.
constexpr UINT kExtensions[] = {IDS_EXT_HDR, IDS_EXT_CFG, IDS_EXT_DAT};

struct KindStep {
  int kind;
  bool ticked;
  UINT doneText;
};

// The three files of one set while it is written. Each goes to a stand-in
// made for its place. Once all three are complete, the old files of the set
// are kept under second names and the stand-ins take their places; a step
// that fails puts everything back. Stand-ins left over are removed: a set
// that does not complete leaves the folder as it was.
class SetWriter {
 public:
  enum File { Header = 0, Config = 1, Data = 2 };

  // `fail` shows a failure's box.
  SetWriter(const CString& prefix, SetFileSystem& files, std::function<void(const CString&)> fail)
      : m_files(files), m_fail(std::move(fail)) {
    for (size_t i = 0; i < 3; ++i) m_paths[i] = prefix + CString::Loaded(kExtensions[i]);
  }
  ~SetWriter() { Release(); }
  SetWriter(const SetWriter&) = delete;
  SetWriter& operator=(const SetWriter&) = delete;

  // Looks up the three places, and when each may take a file, makes the
  // three stand-ins. False, after one box with a line for each file that
  // failed, when any did.
  bool Open() {
    const UINT openFailed[] = {IDS_OPEN_HDR_FAILED_BECAUSE, IDS_OPEN_CFG_FAILED_BECAUSE, IDS_OPEN_DAT_FAILED_BECAUSE};
    CString errors;
    auto failed = [&](size_t i, const CString& reason) {
      CString line;
      line.FormatMessage(openFailed[i], m_paths[i], reason);
      errors += line;
    };
    for (size_t i = 0; i < 3; ++i) {
      const CString refusal = m_files.Target(m_paths[i], m_targets[i]);
      if (!refusal.IsEmpty()) failed(i, refusal);
    }
    if (errors.IsEmpty()) {
      for (size_t i = 0; i < 3; ++i) {
        CString reason;
        m_open[i] = m_files.CreateBeside(m_paths[i], m_targets[i], m_temps[i], reason);
        if (!m_open[i]) failed(i, reason);
      }
    }
    if (errors.IsEmpty()) return true;
    ShowErrors(errors);
    return false;
  }
  bool Write(File f, const std::string& bytes) {
    return m_open[f]->Write(bytes.data(), bytes.size()) || WriteFailed(f);
  }
  // Flushes and closes; false (after the box) when the flush failed.
  bool Finish(File f) {
    const bool flushed = m_open[f]->Flush();
    m_open[f]->Close();
    return flushed || WriteFailed(f);
  }
  // Puts the three finished files in their places; false (after the box)
  // when a file could not be kept aside or take its place: then the old
  // files are back.
  //
  // Each old file is kept under a second name first (a hard link), each
  // stand-in then takes its place in one step that replaces the old file,
  // and the second names go last. So at every moment each name of the set
  // leads to a whole file, old or new, whatever ends the program between
  // two steps (a kill leaves at worst a mixed set and hidden second names).
  // Where the file system has no hard links, the old files are replaced
  // without second names: a kill still leaves every name a whole file, but
  // a step that fails after a file took its place cannot bring that old file
  // back, and the box says which files are new.
  bool Commit() {
    std::array<CString, 3> kept;
    std::array<bool, 3> lost{};
    for (size_t i = 0; i < 3; ++i) {
      const CString reason = m_files.KeepAside(m_paths[i], m_targets[i], m_temps[i], kept[i], lost[i]);
      if (!reason.IsEmpty()) return Undo(kept, lost, static_cast<File>(i), reason);
    }
    for (size_t i = 0; i < 3; ++i) {
      const CString reason = m_files.Replace(m_paths[i], m_targets[i], m_temps[i]);
      if (!reason.IsEmpty()) return Undo(kept, lost, static_cast<File>(i), reason);
      m_placed[i] = true;
    }
    for (const CString& name : kept)
      if (!name.IsEmpty()) m_files.RemoveAside(name);
    return true;
  }
  bool WriteFailed(File f) { return CannotWrite(f, m_open[f]->FailureReason()); }
  // A failure ends the set: its stand-ins are gone before the box shows.
  void ShowErrors(const CString& lines) {
    Release();
    CString text;
    text.FormatMessage(IDS_EXPORT_ERRORS, lines);
    m_fail(text);
  }
  // Done with the set: its files closed, its stand-ins let go (removed where
  // they took no place).
  void Release() {
    for (size_t i = 0; i < 3; ++i) {
      if (m_open[i]) m_open[i]->Close();
      if (!m_temps[i].IsEmpty()) m_files.Discard(m_temps[i]);
      m_temps[i].Empty();
    }
  }
  OutputFile& operator[](File f) { return *m_open[f]; }

 private:
  static CString WriteLine(const CString& path, const CString& reason) {
    CString line;
    line.FormatMessage(IDS_WRITE_FAILED_BECAUSE, path, reason);
    return line;
  }
  bool CannotWrite(File f, const CString& reason) {
    ShowErrors(WriteLine(m_paths[f], reason));
    return false;
  }
  // After `failed` could not be kept aside or take its place: each old file
  // that was replaced (the failed one's too, where its place leads elsewhere
  // now) returns over what is there by its second name, each second name of
  // a file not replaced goes, and new files that took places where nothing
  // was leave them. An old file that cannot return is named where it is, and
  // one that had no second name is told lost.
  bool Undo(const std::array<CString, 3>& kept, const std::array<bool, 3>& lost, File failed,
            const CString& reason) {
    CString lines = WriteLine(m_paths[failed], reason);
    for (size_t i = 0; i < 3; ++i) {
      if (m_placed[i] && !kept[i].IsEmpty()) {
        const CString why = m_files.PutBack(m_targets[i], kept[i]);
        if (!why.IsEmpty()) {
          CString line;
          line.FormatMessage(IDS_OLD_FILE_ASIDE, m_paths[i], kept[i], why);
          lines += line;
        }
      } else if (m_placed[i] && lost[i]) {
        CString line;
        line.FormatMessage(IDS_OLD_FILE_LOST, m_paths[i]);
        lines += line;
      } else if (m_placed[i]) {
        m_files.Withdraw(m_targets[i], m_temps[i]);
      } else if (!kept[i].IsEmpty() && i == static_cast<size_t>(failed)) {
        // The failed step may have replaced the old file before it failed.
        const CString why = m_files.Restore(m_targets[i], kept[i]);
        if (!why.IsEmpty()) {
          CString line;
          line.FormatMessage(IDS_OLD_FILE_ASIDE, m_paths[i], kept[i], why);
          lines += line;
        }
      } else if (!kept[i].IsEmpty()) {
        m_files.RemoveAside(kept[i]);
      }
      m_placed[i] = false;
    }
    ShowErrors(lines);
    return false;
  }

  SetFileSystem& m_files;
  std::function<void(const CString&)> m_fail;
  std::array<CString, 3> m_paths;    // as the user knows them
  std::array<CString, 3> m_targets;  // the files written in their places
  std::array<CString, 3> m_temps;    // the stand-ins
  std::array<bool, 3> m_placed{};    // stand-ins in their places
  std::array<std::unique_ptr<OutputFile>, 3> m_open;
};

// A folder as a sentence names it: without its closing "/" (but "/" itself).
CString FolderText(const CString& folder) {
  return folder.GetLength() > 1 && folder[folder.GetLength() - 1] == L'/' ? folder.Left(folder.GetLength() - 1)
                                                                           : folder;
}

}  // namespace

CString MakeComtradeName(int kind, const CString& folder, const Date& today, SetFileSystem& files,
                         const ShowBox& showBox) {
  const CString stem = NameField(today.year - 2000) + NameField(today.month) + NameField(today.day) + KindLetter(kind);
  const CString extension = CString::Loaded(IDS_EXT_CFG);
  int number = 1;
  while (number <= kLastProbe && files.Exists(folder + stem + CString(std::to_string(number)) + extension)) ++number;
  if (number > kWorkingLimit && number != kLastProbe) {
    // 1..249 (or every number) taken: the first set of the day is written over.
    if (showBox) showBox(CString::Loaded(IDS_NAMES_TAKEN), BoxIcon::Warning);
    number = 1;
  }
  return stem + CString(std::to_string(number));
}

bool SetReplacesFiles(const CString& folder, const CString& name, bool proposed, SetFileSystem& files) {
  bool any = false;
  for (UINT extension : kExtensions) {
    const bool there = files.HoldsFile(folder + name + CString::Loaded(extension));
    if (there && proposed && extension == IDS_EXT_CFG) return false;
    any = any || there;
  }
  return any;
}

CString ReplaceQuestion(const CString& folder, const CString& name) {
  CString question;
  question.FormatMessage(IDS_REPLACE_SET, name, FolderText(folder));
  return question;
}

int ExportFileSets(const JournalView& journal, const ExportOptions& options, SetFileSystem& files,
                   const ShowBox& showBox, const std::function<Date()>& today, const AskYesNo& ask) {
  const KindStep steps[] = {{COMTRADE_KIND_ALL, options.exportAll, IDS_ALL_DONE},
                            {COMTRADE_KIND_SYSTEM, options.exportSystem, IDS_SYSTEM_DONE},
                            {COMTRADE_KIND_COMMAND, options.exportCommand, IDS_COMMAND_DONE}};
  bool anyTicked = false;
  CString summary;
  CString written;  // the sets written whole, a line each
  // A failure's box says which sets were written before it, after a blank
  // line: they stay.
  auto fail = [&](const CString& text) {
    CString shown = text;
    if (!written.IsEmpty()) {
      CString kept;
      kept.FormatMessage(IDS_SETS_KEPT, written);
      shown.TrimRight();
      shown += L"\n\n";
      shown += kept;
    }
    showBox(shown, BoxIcon::Error);
  };
  for (const KindStep& step : steps) {
    if (!step.ticked) continue;
    anyTicked = true;
    const bool named = step.kind == COMTRADE_KIND_ALL;
    const CString name =
        named ? options.setName : MakeComtradeName(step.kind, options.folder, today ? today() : Date{}, files, showBox);
    if (!named && SetReplacesFiles(options.folder, name, true, files) &&
        !(ask && ask(ReplaceQuestion(options.folder, name)))) {
      // "Нет": the files stay, and the sets written so far are told.
      if (!summary.IsEmpty()) showBox(summary, BoxIcon::Information);
      return 0;
    }
    const CString prefix = options.folder + name;
    SetWriter set(prefix, files, fail);
    if (!set.Open()) return 0;
    if (!set.Write(SetWriter::Header, HeaderBytes(options.description)) || !set.Finish(SetWriter::Header)) return 0;
    if (!set.Write(SetWriter::Config, ConfigHeadBytes(options.stationName, step.kind))) return 0;

    ExportRange range;
    const RangeOutcome outcome =
        FixExportRange(journal, step.kind, options.useInterval ? &options.interval : nullptr, showBox, range);
    if (outcome != RangeOutcome::Found) {
      set.Release();
      if (outcome == RangeOutcome::NotFound) {
        fail(CString::Loaded(IDS_RANGE_NOT_FOUND));
      } else if (step.kind == COMTRADE_KIND_ALL) {
        showBox(CString::Loaded(IDS_NO_EVENTS), BoxIcon::Error);
      } else {
        const UINT missing = step.kind == COMTRADE_KIND_SYSTEM ? IDS_NO_SYSTEM_EVENTS : IDS_NO_COMMAND_EVENTS;
        showBox(CString::Loaded(missing), BoxIcon::Error);
        summary += CString::Loaded(missing);
        if (step.kind == COMTRADE_KIND_SYSTEM && options.exportCommand) summary += CString::Loaded(IDS_COMMAND_NOT_RUN);
        showBox(summary, BoxIcon::Information);
      }
      return 0;
    }
    if (!set.Write(SetWriter::Config, ConfigTailBytes(range.count, journal[range.start].time)) ||
        !set.Finish(SetWriter::Config))
      return 0;

    const DataOutcome data = WriteDataRows(journal, step.kind, range, set[SetWriter::Data]);
    if (data.writeFailed || !data.detail.IsEmpty()) {
      if (data.writeFailed) set.WriteFailed(SetWriter::Data);
      else set.ShowErrors(data.detail);
      return 0;
    }
    if (!set.Finish(SetWriter::Data) || !set.Commit()) return 0;
    CString done;
    done.FormatMessage(step.doneText, prefix);
    summary += done;
    written += prefix + L"\n";
  }
  if (!anyTicked) return 0;
  showBox(summary, BoxIcon::Information);
  return 1;
}

}  // namespace Lib_Comtrade
