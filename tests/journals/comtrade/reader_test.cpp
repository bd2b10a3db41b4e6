// The written sets read back by the independent 1991 reader: for each kind,
// with and without an interval, on the five-record journal and on a full one,
// the files are what the layout requires and every sample carries the states
// and times this test works out from the journal itself.
#include "comtrade_fixture.h"
#include "own_folders.h"
#include "comtrade_reader.h"
#include "comtrade_save.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ComtradeTest::Journal;

constexpr int kAll = 0, kSystem = 1, kCommand = 2;

// The channel of an event code in a set, as the code groups define the sets.
int ChannelOf(int code, int kind) {
  const bool device = code >= 25 && code <= 57, groups = code >= 60 && code <= 107, io = code >= 120 && code <= 215;
  if (kind == kCommand) return io ? code - 119 : 0;
  if (device) return code - 24;
  if (groups) return code - 26;
  if (io && kind == kAll) return code - 38;
  return 0;
}

bool OfKind(int code, int kind) {
  if (kind == kSystem) return code >= 25 && code <= 107;
  if (kind == kCommand) return code >= 120 && code <= 215;
  return true;
}

int ChannelCountOf(int kind) { return kind == kAll ? 177 : kind == kSystem ? 81 : 96; }

// Milliseconds since 1 January 2000 of a record's stamp.
long long Millis(const DeviceTime& t) {
  using namespace std::chrono;
  const sys_days day = year_month_day{year{2000 + t.year}, month{t.month}, std::chrono::day{t.day}};
  return duration_cast<milliseconds>(day.time_since_epoch()).count() + (t.hour * 60LL + t.minute) * 60000LL +
         t.milliseconds.Get();
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Reader1991::DateTime StampOf(const DeviceTime& t) {
  Reader1991::DateTime d;
  d.month = t.month;
  d.day = t.day;
  d.year = t.year;
  d.hour = t.hour;
  d.minute = t.minute;
  d.second = t.milliseconds.Get() / 1000;
  char ms[4];
  std::snprintf(ms, sizeof ms, "%03d", t.milliseconds.Get() % 1000);
  d.fraction = ms;
  return d;
}

class ReadBack : public testing::Test {
 protected:
  void SetUp() override {
    m_dir = TestFolders::NewTempDir("hmizeb_comtrade");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Records in the order they happened (position 0 the oldest).
  static const EventRecord& At(const Journal& j, int position) {
    return j.Table()[j.count - 1 - position];
  }
  static bool UniqueStamp(const Journal& j, int p) {
    auto same = [&](int a, int b) { return std::memcmp(&At(j, a).time, &At(j, b).time, sizeof(DeviceTime)) == 0; };
    return (p == 0 || !same(p, p - 1)) && (p == j.count - 1 || !same(p, p + 1));
  }
  static Lib_Comtrade::IntervalRow RowOf(const DeviceTime& t) {
    return {t.day, t.month, 2000 + t.year, t.hour, t.minute, t.milliseconds.Get() / 1000, t.milliseconds.Get() % 1000};
  }

  void Check(const Journal& j, int kind, bool interval) {
    for (const auto& e : fs::directory_iterator(m_dir)) fs::remove_all(e.path());
    SCOPED_TRACE("kind " + std::to_string(kind) + (interval ? " with an interval" : " whole journal") + ", " +
                 std::to_string(j.count) + " records");
    // The records the set must carry, in time order: with an interval from a
    // record of the kind a third into the journal to one two thirds into it.
    int first = 0, last = j.count - 1;
    if (interval) {
      first = j.count / 3;
      while (!(OfKind(At(j, first).code, kind) && UniqueStamp(j, first))) ++first;
      last = 2 * j.count / 3;
      while (!(OfKind(At(j, last).code, kind) && UniqueStamp(j, last))) --last;
    }
    std::vector<int> exported;
    for (int p = first; p <= last; ++p)
      if (OfKind(At(j, p).code, kind)) exported.push_back(p);
    ASSERT_FALSE(exported.empty());

    Lib_Comtrade::ExportOptions o;
    o.folder = CString(m_dir.string() + "/");
    o.setName = L"set";
    o.stationName = L"ПС 1";
    o.exportAll = kind == kAll;
    o.exportSystem = kind == kSystem;
    o.exportCommand = kind == kCommand;
    o.useInterval = interval;
    o.interval = {RowOf(At(j, first).time), RowOf(At(j, last).time)};
    ComtradeTest::Boxes boxes;
    CComtradeFolder folder;
    const Lib_Comtrade::Date today{2026, 3, 5};
    ASSERT_EQ(Lib_Comtrade::ExportFileSets(j.View(), o, folder, boxes.Sink(), [&] { return today; }, {}), 1)
        << (boxes.shown.empty() ? std::string() : boxes.shown.back().text.ToUtf8());
    const std::string base = m_dir.string() + "/" + (kind == kAll ? "set" : kind == kSystem ? "2635s1" : "2635c1");

    const int d = ChannelCountOf(kind);
    const Reader1991::Configuration cfg = Reader1991::ReadConfiguration(ReadFile(base + ".cfg"));
    EXPECT_EQ(cfg.total, d);
    EXPECT_EQ(cfg.analog, 0);
    EXPECT_EQ(cfg.status, d);
    ASSERT_EQ(cfg.channels.size(), static_cast<size_t>(d));
    for (int n = 1; n <= d; ++n) {
      EXPECT_EQ(cfg.channels[static_cast<size_t>(n - 1)].number, n);
      EXPECT_EQ(cfg.channels[static_cast<size_t>(n - 1)].normalState, 0);
      EXPECT_FALSE(cfg.channels[static_cast<size_t>(n - 1)].name.empty());
    }
    EXPECT_EQ(cfg.lineFrequency, 50.0);
    ASSERT_EQ(cfg.rates.size(), 1u);
    EXPECT_EQ(cfg.rates[0].first, 1000.0);
    EXPECT_EQ(cfg.rates[0].second, static_cast<long>(exported.size()));
    const Reader1991::DateTime start = StampOf(At(j, exported.front()).time);
    EXPECT_EQ(cfg.firstSample, start);
    EXPECT_EQ(cfg.trigger, start);
    EXPECT_EQ(cfg.fileType, "ASCII");

    const std::vector<Reader1991::Sample> samples = Reader1991::ReadData(ReadFile(base + ".dat"), cfg);
    ASSERT_EQ(samples.size(), exported.size());
    // States: the journal's oldest record (all events) or the start record
    // first, then each exported record in turn; channel 24 of the full and
    // the system set is on when its record's state is 0.
    std::vector<int> states(static_cast<size_t>(d), 0);
    auto apply = [&](const EventRecord& r) {
      const int ch = ChannelOf(r.code, kind);
      ASSERT_GT(ch, 0) << r.code;
      const bool inverted = kind != kCommand && r.code == 48;
      states[static_cast<size_t>(ch - 1)] = inverted ? r.state == 0 : r.state != 0;
    };
    apply(At(j, kind == kAll ? 0 : exported.front()));
    const long long t0 = Millis(At(j, exported.front()).time);
    unsigned long long previous = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const EventRecord& r = At(j, exported[i]);
      apply(r);
      EXPECT_EQ(samples[i].number, static_cast<long>(i + 1));
      EXPECT_EQ(samples[i].time, static_cast<unsigned long long>(Millis(r.time) - t0)) << i;
      EXPECT_GE(samples[i].time, previous) << i;
      previous = samples[i].time;
      ASSERT_EQ(samples[i].status, states) << "sample " << i + 1;
    }
  }

  fs::path m_dir;
};

TEST_F(ReadBack, EveryKindOfTheFiveRecordJournal) {
  const Journal j = ComtradeTest::FiveRecords();
  for (int kind : {kAll, kSystem, kCommand})
    for (bool interval : {false, true}) Check(j, kind, interval);
}

TEST_F(ReadBack, EveryKindOfAFullJournal) {
  const Journal j = ComtradeTest::FullJournal();
  for (int kind : {kAll, kSystem, kCommand})
    for (bool interval : {false, true}) Check(j, kind, interval);
}

TEST(Reader1991Rules, RefuseWhatTheLayoutDoesNotAllow) {
  const std::string tail = "50\r\n1\r\n1000,1\r\n01/02/24,10:00:00.000\r\n01/02/24,10:00:00.000\r\nASCII\r\n";
  const std::string good = "PS,0\r\n1,0A,1D\r\n1,x,0\r\n" + tail;
  const std::string broken[] = {
      "PS, bay 5,0\r\n1,0A,1D\r\n1,x,0\r\n" + tail,  // a comma in the station name adds a field
      "PS,0\r\n2,0A,1D\r\n1,x,0\r\n" + tail,         // TT is not ##A + ##D
      "PS,0\r\n1,0A,1D\r\n1,x,0\n" + tail,            // a bare line feed
      "PS,0\r\n1,0A,1D\r\n1,x,0\r\n50\r\n1\r\n1000,1\r\n13/02/24,10:00:00.000\r\n01/02/24,10:00:00.000\r\n"
      "ASCII\r\n",  // month 13
  };
  EXPECT_NO_THROW(Reader1991::ReadConfiguration(good));
  for (const std::string& bad : broken) EXPECT_THROW(Reader1991::ReadConfiguration(bad), std::runtime_error) << bad;
  const Reader1991::Configuration cfg = Reader1991::ReadConfiguration(good);
  EXPECT_NO_THROW(Reader1991::ReadData("1,0,1\r\n", cfg));
  EXPECT_THROW(Reader1991::ReadData("1,0,2\r\n", cfg), std::runtime_error);
  EXPECT_THROW(Reader1991::ReadData("1,0,1,0\r\n", cfg), std::runtime_error);
}

}  // namespace
