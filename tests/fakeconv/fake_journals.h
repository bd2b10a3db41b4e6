// The fake converter's command counters, loop test (page 3), event journals,
// access archive and the remote devices behind its twelve directions, with
// the handlers of the requests that read and change them and of the device
// control requests. State lives across requests; tests change it through
// this class while the transport thread serves the tool.
//
// Thread-safe: one mutex of its own, taken by the handlers (which the
// FakeDevice calls under its own mutex) and by the setters below.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_frame.h"

namespace FakeConv {

class FakeDevice;
struct Reply;
struct Session;

enum class Journal { Operational, Command, Technological, Access };

constexpr std::size_t kEventRecordSize = 11;
constexpr std::size_t kAccessRecordSize = 26;
constexpr std::size_t kCounterPageSize = 224;
constexpr std::size_t kPage3Size = 220;
constexpr std::size_t kRemoteBlockSize = 228;
constexpr std::size_t kRemoteStatusSize = 228;
constexpr std::uint8_t kDirections = 12;

// One journal as the device serves it.
struct JournalContent {
  std::vector<Bytes> records;       // each of the journal's record size
  int announced = -1;               // header count; negative: the number of records
  std::array<std::uint8_t, 6> readTime{30, 15, 10, 14, 12, 26};  // s, min, h, day, month, year
};

// Deterministic record i of a journal (code i + 1, alternating state, a time stamp).
Bytes MakeRecord(Journal journal, unsigned i);

class FakeJournals {
 public:
  FakeJournals();

  // ---- journals of the device itself
  void SetJournal(Journal journal, JournalContent content);
  // `count` generated records (MakeRecord) announced as such.
  void FillJournal(Journal journal, unsigned count);
  JournalContent GetJournal(Journal journal) const;
  // Records per block reply (1..20 for the event journals; the access
  // archive sends at most 8, whatever is set). Default 20.
  void SetRecordsPerBlock(unsigned n);
  // The next `times` block requests of the journal that ask for a new block
  // are answered with the previous block's reply (its sub-code and records).
  void AddStaleBlockReplies(Journal journal, int times);

  // ---- remote devices (directions 1..12); each has its own contents
  void SetRemoteJournal(std::uint8_t direction, Journal journal, JournalContent content);
  void FillRemoteJournal(std::uint8_t direction, Journal journal, unsigned count);
  JournalContent GetRemoteJournal(std::uint8_t direction, Journal journal) const;
  void SetRemoteConfigBlock(std::uint8_t direction, unsigned block /*1..11*/, Bytes bytes);
  Bytes RemoteConfigBlock(std::uint8_t direction, unsigned block) const;
  void SetRemoteStatusPage(std::uint8_t direction, unsigned page /*0..1*/, Bytes bytes);
  Bytes RemoteStatusPage(std::uint8_t direction, unsigned page) const;
  // A direction whose remote device is unreachable answers 'G' (3, 4).
  void SetRemoteReachable(std::uint8_t direction, bool reachable);
  // A silent direction: the device never answers a request for it, as one
  // waiting for a remote device that is not there.
  void SetRemoteSilent(std::uint8_t direction, bool silent);

  // ---- counters and loop test
  // Counter pages 1 and 2 as 56 counters each; page 3 as its 220 bytes.
  void SetCounters(const std::array<std::uint32_t, 56>& page1, const std::array<std::uint32_t, 56>& page2);
  Bytes CounterPage(unsigned page /*1..3*/) const;
  // After a loop-test start, the tested commands' results on page 3 read "no
  // answer yet" (values above 7500, a new one at each reading) for this many
  // readings and then settle; negative: they never settle. Default 2.
  void SetLoopTestSettling(int readings);
  // The value a tested command settles at: `base` + `step` x its entry (0-95:
  // normal TPE1 1-24, TPE2 1-24, then the same for 1+1). Default 1 ("disabled").
  void SetLoopTestResult(std::int16_t base, std::int16_t step = 0);
  // Page 3's group bits of the normal and the 1+1 test (bytes 216, 217).
  // Default 0x3F each: every command group takes part.
  void SetLoopTestGroupsInUse(std::uint8_t normal, std::uint8_t onePlusOne);
  std::uint8_t LastLoopTestCode() const;
  int LoopTestStarts() const;

  // ---- device control (what the control requests did)
  int SaveCount() const;
  int RestartCount() const;
  // (The commissioning date, modes and Ethernet access go to the status
  // page of DeviceState, fake_device_state.h.)

  // The request handlers, registered on a device (done by FakeDevice itself).
  void Register(FakeDevice& device);

 private:
  struct Served {
    int lastSub = -1;  // sub-code of the last block served (-1: none since the header)
    std::size_t cursor = 0;  // first record of the last block served
    std::size_t count = 0;   // records in it
    Bytes lastData;
    int stale = 0;
  };
  struct JournalState {
    JournalContent content;
    Served served;
  };
  struct Remote {
    bool reachable = true;
    bool silent = false;
    std::array<Bytes, 11> blocks;
    std::array<Bytes, 2> status;
    std::array<JournalState, 3> journals;
  };

  std::optional<Reply> OnJournal(JournalState& state, Journal kind, const Frame& rq);
  std::optional<Reply> OnCounters(const Frame& rq);
  std::optional<Reply> OnResetCounters(const Frame& rq);
  std::optional<Reply> OnLoopTest(const Frame& rq);
  std::optional<Reply> OnRemote(const Frame& rq);
  std::optional<Reply> OnControl(FakeDevice& device, const Frame& rq);
  Remote& RemoteOf(std::uint8_t direction);
  const Remote& RemoteOf(std::uint8_t direction) const;
  Bytes Page3() const;

  mutable std::mutex m_mutex;
  std::array<JournalState, 4> m_journals;
  std::array<Remote, kDirections> m_remotes;
  unsigned m_recordsPerBlock = 20;
  std::array<std::uint32_t, 56> m_page1{}, m_page2{};
  std::array<std::uint16_t, 96> m_loopResults{};
  std::array<std::uint32_t, 6> m_alarmCounters{};
  int m_settling = 2;
  std::int16_t m_settledBase = 1;
  std::int16_t m_settledStep = 0;
  std::array<std::uint8_t, 2> m_groupsInUse{0x3F, 0x3F};
  int m_changesLeft = 0;
  std::uint16_t m_tick = 0;
  std::uint8_t m_loopCode = 0;
  int m_loopStarts = 0;
  int m_saves = 0;
  int m_restarts = 0;
};

// Adds the handlers of counters, loop test, device control, journals and
// remote devices to the device; the state they share is returned.
std::shared_ptr<FakeJournals> RegisterJournalRequests(FakeDevice& device);

}  // namespace FakeConv
