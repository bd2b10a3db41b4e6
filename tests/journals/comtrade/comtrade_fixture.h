// Fixtures of the COMTRADE tests: journals written oldest record first in
// readable time stamps, a folder held in memory (with failures on demand),
// the boxes the export showed, and the expected text as Windows-1251 bytes.
#pragma once
#include "comtrade_export.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// GoogleTest prints a CString as its text (the window layer's test seams do
// it where they are in reach).
#if __has_include("testing/seams.h")
#include "testing/seams.h"
#else
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
#endif

namespace ComtradeTest {

// One record: event code, state byte and "dd.mm.yy hh:mm:ss.mmm".
struct Ev {
  WORD code;
  BYTE state;
  const char* stamp;
};

// The journal table (3,100 records) with index 0 the newest. `oldestFirst`
// lists the records in the order they happened.
class Journal {
 public:
  Journal() : m_table(3100) {}
  explicit Journal(const std::vector<Ev>& oldestFirst);
  // Raw time fields, for stamps no text can carry (month 0, hour 24, ...).
  static DeviceTime Time(int day, int month, int year, int hour, int minute, int milliseconds);
  static DeviceTime Parse(const char* stamp);

  Lib_Comtrade::JournalView View() const { return Lib_Comtrade::JournalView(m_table.data(), count); }
  EventRecord& operator[](int index) { return m_table[static_cast<size_t>(index)]; }
  const EventRecord* Table() const { return m_table.data(); }

  int count = 0;

 private:
  std::vector<EventRecord> m_table;
};

// The five-record journal the byte-level expectations are worked out on:
// an event-counter reset (inverted channel) at 31.12.23 23:59:59.900, then
// input 1 on, power on, command-control input 16 on across the minute, and
// input 1 off an hour later.
Journal FiveRecords();

// A full journal of 3,100 records, one every 1.5 seconds from 01.06.26,
// cycling through every code that has a channel in the full set.
Journal FullJournal();

// Text as the files carry it.
std::string Cp1251(const CString& text);
std::string Cp1251(const wchar_t* text);

// Every box the export showed.
struct Box {
  CString text;
  Lib_Comtrade::BoxIcon icon;
};
class Boxes {
 public:
  Lib_Comtrade::ShowBox Sink() {
    return [this](const CString& text, Lib_Comtrade::BoxIcon icon) { shown.push_back({text, icon}); };
  }
  std::vector<Box> shown;
};

// The questions the export asked, each answered `answer`.
class Questions {
 public:
  Lib_Comtrade::AskYesNo Sink() {
    return [this](const CString& question) {
      asked.push_back(question);
      return answer;
    };
  }
  std::vector<CString> asked;
  bool answer = true;
};

// A folder in memory: files by path, with places refused, stand-ins, writes,
// flushes and each step of putting a set in place that fail on demand. A
// stand-in is named after its target with "~" and a number added, the second
// name of a file kept aside with "~old".
class MemoryFolder : public Lib_Comtrade::SetFileSystem {
 public:
  CString Target(const CString& path, CString& target) override;
  std::unique_ptr<Lib_Comtrade::OutputFile> CreateBeside(const CString& path, const CString& target, CString& temp,
                                                         CString& reason) override;
  CString KeepAside(const CString& path, const CString& target, const CString& temp, CString& kept,
                    bool& lost) override;
  CString Replace(const CString& path, const CString& target, const CString& temp) override;
  void Withdraw(const CString& target, const CString& temp) override;
  CString PutBack(const CString& target, const CString& kept) override;
  void Discard(const CString& temp) override;
  void RemoveAside(const CString& kept) override;
  CString Restore(const CString& target, const CString& kept) override;
  bool HoldsFile(const CString& path) override { return files.count(path.ToUtf8()) > 0; }
  bool Exists(const CString& path) override { return files.count(path.ToUtf8()) > 0 || present.count(path.ToUtf8()) > 0; }

  // Contents by path (UTF-8), stand-ins and files moved aside included.
  std::map<std::string, std::string> files;
  // Paths that exist without being files of this folder (probes only).
  std::set<std::string> present;
  // Places refused before anything is made, with the reason.
  std::map<std::string, std::wstring> refuse;
  // Stand-ins of these paths cannot be made, for the reason.
  std::map<std::string, std::wstring> failOpen;
  // Writes to the stand-ins of these paths fail once they hold this many
  // bytes or more (the reason: "диск переполнен").
  std::map<std::string, std::size_t> failWriteAfter;
  // The stand-ins of these paths cannot be flushed ("диск переполнен").
  std::set<std::string> failFlush;
  // The files at these paths cannot be kept aside, for the reason.
  std::map<std::string, std::wstring> failKeepAside;
  // A file system without second names: no file is kept aside.
  bool noSecondNames = false;
  // These paths cannot take their stand-ins' places, for the reason.
  std::map<std::string, std::wstring> failReplace;
  // The files kept aside from these paths cannot return, for the reason.
  std::map<std::string, std::wstring> failPutBack;
  // What was done, in order: "make", "close", "aside" (a file was there and
  // got a second name), "replace", "withdraw", "back" and the path, "discard"
  // and the name of a stand-in that took no place, "remove" and the second
  // name of a file kept aside. A place that failed keeps its old file, which
  // Restore finds there.
  std::vector<std::string> log;
  // The entries of the log that begin with `verb` and a blank.
  std::vector<std::string> Logged(const std::string& verb) const;

 private:
  CString Step(const std::string& verb, const CString& path, const std::map<std::string, std::wstring>& failures,
               const CString& from, const CString& to);
};

// The rows of a data file, split at CR LF.
std::vector<std::string> Lines(const std::string& bytes);

// A data row's states: C values "0"/"1" joined by commas, channels `on` set.
std::string States(int channels, std::initializer_list<int> on);

}  // namespace ComtradeTest
