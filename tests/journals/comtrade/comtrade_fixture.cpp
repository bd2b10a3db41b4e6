#include "comtrade_fixture.h"

#include "cp1251.h"
#include "resource.h"

#include <cstdio>

namespace ComtradeTest {

namespace {

class MemoryFile : public Lib_Comtrade::OutputFile {
 public:
  MemoryFile(MemoryFolder& folder, std::string path, std::string temp)
      : m_folder(folder), m_path(std::move(path)), m_temp(std::move(temp)) {}
  ~MemoryFile() override { Close(); }
  bool Write(const char* data, std::size_t size) override {
    std::string& content = m_folder.files[m_temp];
    const auto limit = m_folder.failWriteAfter.find(m_path);
    // The limit is checked before anything is appended, so a write is taken whole or refused
    // whole: with 8 bytes held and a limit of 10, 2 more bytes pass and 3 fail.
    if (limit != m_folder.failWriteAfter.end() && content.size() + size > limit->second) return false;
    content.append(data, size);
    return true;
  }
  bool Flush() override { return m_folder.failFlush.count(m_path) == 0; }
  void Close() override {
    // Only the first Close is logged. The destructor closes again, and without the flag one file
    // would count twice against its single "make".
    if (m_open) m_folder.log.push_back("close " + m_path);
    m_open = false;
  }
  CString FailureReason() const override { return L"диск переполнен"; }

 private:
  MemoryFolder& m_folder;
  std::string m_path, m_temp;
  bool m_open = true;
};

// The order of the codes that have a channel in the full set.
std::vector<WORD> ChannelCodes() {
  // These are 33 + 48 + 96 = 177 codes in channel order: codes[k] sets channel k + 1, so codes[33]
  // is 60 and belongs to channel 34.
  std::vector<WORD> codes;
  for (WORD c = 25; c <= 57; ++c) codes.push_back(c);
  for (WORD c = 60; c <= 107; ++c) codes.push_back(c);
  for (WORD c = 120; c <= 215; ++c) codes.push_back(c);
  return codes;
}

}  // namespace

DeviceTime Journal::Time(int day, int month, int year, int hour, int minute, int milliseconds) {
  DeviceTime t{};
  t.milliseconds.Set(static_cast<WORD>(milliseconds));
  t.minute = static_cast<BYTE>(minute);
  t.hour = static_cast<BYTE>(hour);
  t.day = static_cast<BYTE>(day);
  t.month = static_cast<BYTE>(month);
  t.year = static_cast<BYTE>(year);
  return t;
}

DeviceTime Journal::Parse(const char* stamp) {
  int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0, ms = 0;
  EXPECT_EQ(std::sscanf(stamp, "%d.%d.%d %d:%d:%d.%d", &d, &mo, &y, &h, &mi, &s, &ms), 7) << stamp;
  // The record holds milliseconds within the minute, so 59.900 becomes 59900. The fraction is read
  // as a whole number and needs its three digits: ".1" would mean 1 ms.
  return Time(d, mo, y, h, mi, s * 1000 + ms);
}

Journal::Journal(const std::vector<Ev>& oldestFirst) : Journal() {
  count = static_cast<int>(oldestFirst.size());
  for (int i = 0; i < count; ++i) {
    const Ev& e = oldestFirst[static_cast<size_t>(i)];
    // The list is turned round: of five records the oldest lands at index 4 and the newest at 0.
    // It may hold no more than the table's 3,100 records.
    EventRecord& r = m_table[static_cast<size_t>(count - 1 - i)];
    r.code.Set(e.code);
    r.reserved = 0xA0;
    r.state = e.state;
    r.time = Parse(e.stamp);
  }
}

Journal FiveRecords() {
  return Journal({{48, 0, "31.12.23 23:59:59.900"},
                  {120, 1, "01.01.24 00:00:00.100"},
                  {25, 1, "01.01.24 00:00:59.999"},
                  {215, 255, "01.01.24 00:01:00.000"},
                  {120, 0, "01.01.24 01:00:00.000"}});
}

Journal FullJournal() {
  const std::vector<WORD> codes = ChannelCodes();
  Journal j;
  j.count = 3100;
  for (int i = 0; i < j.count; ++i) {
    // Every tenth record shares the stamp of the one before it.
    const long long ms = static_cast<long long>(i - (i % 10 == 9 ? 1 : 0)) * 1500;
    // The last record, i = 3099, uses 3098 * 1500 = 4,647,000 ms, which is 01:17:27, so the day
    // never has to advance.
    const long long minutes = ms / 60000;
    EventRecord& r = j[j.count - 1 - i];
    r.code.Set(codes[static_cast<size_t>(i) % codes.size()]);
    // States run 1, 2, 3, 0, 0, 0 and repeat. A code comes back after 177 records, which is 59
    // groups of three, so its state alternates between nonzero and zero.
    r.state = static_cast<BYTE>((i / 3) % 2 ? 0 : 1 + i % 3);
    r.time = Journal::Time(1, 6, 26, static_cast<int>(minutes / 60), static_cast<int>(minutes % 60),
                           static_cast<int>(ms % 60000));
  }
  return j;
}

std::string Cp1251(const CString& text) {
  std::string out;
  EXPECT_TRUE(Lib_Text::ToCp1251(text, out)) << text.ToUtf8();
  return out;
}

std::string Cp1251(const wchar_t* text) { return Cp1251(CString(text)); }

CString MemoryFolder::Target(const CString& path, CString& target) {
  target = path;
  const auto refusal = refuse.find(path.ToUtf8());
  return refusal == refuse.end() ? CString() : CString(refusal->second);
}

std::unique_ptr<Lib_Comtrade::OutputFile> MemoryFolder::CreateBeside(const CString& path, const CString& target,
                                                                     CString& temp, CString& reason) {
  const std::string key = path.ToUtf8();
  EXPECT_EQ(target, path);
  const auto failure = failOpen.find(key);
  if (failure != failOpen.end()) {
    reason = CString(failure->second);
    return nullptr;
  }
  const std::string name = key + "~" + std::to_string(log.size());
  log.push_back("make " + key);
  files[name].clear();
  temp = CString(name);
  return std::make_unique<MemoryFile>(*this, key, name);
}

CString MemoryFolder::KeepAside(const CString& path, const CString& target, const CString&, CString& kept,
                                bool& lost) {
  EXPECT_EQ(target, path);
  const auto failure = failKeepAside.find(path.ToUtf8());
  if (failure != failKeepAside.end()) return CString(failure->second);
  kept.Empty();
  const auto there = files.find(target.ToUtf8());
  // An empty `kept` has two meanings that `lost` tells apart: nothing was at the target, or an old
  // file is there that cannot get a second name. Otherwise the old file is copied and also stays
  // at its own name until Replace.
  lost = there != files.end() && noSecondNames;
  if (there == files.end() || lost) return CString();
  kept = CString(there->first + "~old");
  files[kept.ToUtf8()] = there->second;
  log.push_back("aside " + path.ToUtf8());
  return CString();
}

// The step `verb` moves the file at `from` over `to`, unless `failures`
// names `path`: then the reason.
CString MemoryFolder::Step(const std::string& verb, const CString& path, const std::map<std::string, std::wstring>& failures,
                           const CString& from, const CString& to) {
  const auto failure = failures.find(path.ToUtf8());
  if (failure != failures.end()) return CString(failure->second);
  // The failure check comes before the entry is taken out, so a refused step leaves both files as
  // they were. A completed one overwrites whatever `to` held.
  const auto node = files.extract(from.ToUtf8());
  EXPECT_FALSE(node.empty()) << from.ToUtf8();
  if (!node.empty()) files[to.ToUtf8()] = node.mapped();
  log.push_back(verb + " " + path.ToUtf8());
  return CString();
}

CString MemoryFolder::Replace(const CString& path, const CString& target, const CString& temp) {
  EXPECT_EQ(target, path);
  return Step("replace", path, failReplace, temp, target);
}

void MemoryFolder::Withdraw(const CString& target, const CString&) {
  EXPECT_EQ(files.erase(target.ToUtf8()), 1u) << target.ToUtf8();
  log.push_back("withdraw " + target.ToUtf8());
}

CString MemoryFolder::PutBack(const CString& target, const CString& kept) {
  return Step("back", target, failPutBack, kept, target);
}

void MemoryFolder::Discard(const CString& temp) {
  if (files.erase(temp.ToUtf8()) == 1) log.push_back("discard " + temp.ToUtf8());
}

void MemoryFolder::RemoveAside(const CString& kept) {
  EXPECT_EQ(files.erase(kept.ToUtf8()), 1u) << kept.ToUtf8();
  log.push_back("remove " + kept.ToUtf8());
}

CString MemoryFolder::Restore(const CString& target, const CString& kept) {
  const auto there = files.find(target.ToUtf8());
  // Equal bytes mean the target was not replaced, so only the second name has to go. A target that
  // is missing or differs gets the kept file back, and a refused return leaves that file under its
  // second name.
  if (there != files.end() && there->second == files[kept.ToUtf8()]) {
    RemoveAside(kept);
    return CString();
  }
  return PutBack(target, kept);
}

std::vector<std::string> MemoryFolder::Logged(const std::string& verb) const {
  std::vector<std::string> entries;
  for (const std::string& e : log)
    if (e.compare(0, verb.size() + 1, verb + " ") == 0) entries.push_back(e);
  return entries;
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(from));
      break;
    }
    lines.push_back(bytes.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

std::string States(int channels, std::initializer_list<int> on) {
  std::string s;
  for (int n = 1; n <= channels; ++n) {
    if (n > 1) s += ',';
    bool set = false;
    for (int c : on) set = set || c == n;
    s += set ? '1' : '0';
  }
  return s;
}

}  // namespace ComtradeTest

namespace {

// The texts of the export come from the built-in string table.
class ResourceEnvironment : public testing::Environment {
 public:
  void SetUp() override { Lib_Resource::Install(); }
};
// The initializer registers the environment before main runs the tests, and GoogleTest takes
// ownership of the object, so nothing here deletes it.
testing::Environment* const kResources = testing::AddGlobalTestEnvironment(new ResourceEnvironment);

}  // namespace
