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

struct KindStep {
  int kind;
  bool ticked;
  UINT doneText;
};

// The three files of one set while it is written.
class SetWriter {
 public:
  SetWriter(const CString& prefix, SetFileSystem& files, const ShowBox& showBox) : m_showBox(showBox) {
    const UINT extensions[] = {IDS_EXT_HDR, IDS_EXT_CFG, IDS_EXT_DAT};
    const UINT openFailed[] = {IDS_OPEN_HDR_FAILED, IDS_OPEN_CFG_FAILED, IDS_OPEN_DAT_FAILED};
    for (size_t i = 0; i < 3; ++i) {
      m_paths[i] = prefix + CString::Loaded(extensions[i]);
      unsigned cause = 0;
      m_files[i] = files.Create(m_paths[i], cause);
      if (!m_files[i]) {
        CString line;
        line.FormatMessage(openFailed[i], m_paths[i], cause);
        m_openErrors += line;
      }
    }
  }
  ~SetWriter() {
    for (auto& f : m_files)
      if (f) f->Close();
  }
  SetWriter(const SetWriter&) = delete;
  SetWriter& operator=(const SetWriter&) = delete;

  enum File { Header = 0, Config = 1, Data = 2 };

  // Shows the failed opens; false when there were any.
  bool Opened() const {
    if (m_openErrors.IsEmpty()) return true;
    ShowErrors(m_openErrors);
    return false;
  }
  bool Write(File f, const std::string& bytes) {
    return m_files[f]->Write(bytes.data(), bytes.size()) || WriteFailed(f);
  }
  // Flushes and closes; false (after the box) when the flush failed.
  bool Finish(File f) {
    const bool flushed = m_files[f]->Flush();
    m_files[f]->Close();
    return flushed || WriteFailed(f);
  }
  bool WriteFailed(File f) const {
    CString line;
    line.FormatMessage(IDS_WRITE_FAILED, m_paths[f]);
    ShowErrors(line);
    return false;
  }
  void ShowErrors(const CString& lines) const {
    CString text;
    text.FormatMessage(IDS_EXPORT_ERRORS, lines);
    m_showBox(text, BoxIcon::Error);
  }
  OutputFile& operator[](File f) { return *m_files[f]; }

 private:
  const ShowBox& m_showBox;
  std::array<CString, 3> m_paths;
  std::array<std::unique_ptr<OutputFile>, 3> m_files;
  CString m_openErrors;
};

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

int ExportFileSets(const JournalView& journal, const ExportOptions& options, SetFileSystem& files,
                   const ShowBox& showBox, const std::function<Date()>& today) {
  const KindStep steps[] = {{COMTRADE_KIND_ALL, options.exportAll, IDS_ALL_DONE},
                            {COMTRADE_KIND_SYSTEM, options.exportSystem, IDS_SYSTEM_DONE},
                            {COMTRADE_KIND_COMMAND, options.exportCommand, IDS_COMMAND_DONE}};
  bool anyTicked = false;
  CString summary;
  for (const KindStep& step : steps) {
    if (!step.ticked) continue;
    anyTicked = true;
    const CString name = step.kind == COMTRADE_KIND_ALL
                             ? options.setName
                             : MakeComtradeName(step.kind, options.folder, today ? today() : Date{}, files, showBox);
    const CString prefix = options.folder + name;
    SetWriter set(prefix, files, showBox);
    if (!set.Opened()) return 0;
    if (!set.Write(SetWriter::Header, HeaderBytes(options.description)) || !set.Finish(SetWriter::Header)) return 0;
    if (!set.Write(SetWriter::Config, ConfigHeadBytes(options.stationName, step.kind))) return 0;

    ExportRange range;
    const RangeOutcome outcome =
        FixExportRange(journal, step.kind, options.useInterval ? &options.interval : nullptr, showBox, range);
    if (outcome != RangeOutcome::Found) {
      if (!set.Finish(SetWriter::Config)) return 0;
      if (outcome == RangeOutcome::NotFound) {
        showBox(CString::Loaded(IDS_RANGE_NOT_FOUND), BoxIcon::Error);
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
    if (!set.Finish(SetWriter::Data)) return 0;
    CString done;
    done.FormatMessage(step.doneText, prefix);
    summary += done;
  }
  if (!anyTicked) return 0;
  showBox(summary, BoxIcon::Information);
  return 1;
}

}  // namespace Lib_Comtrade
