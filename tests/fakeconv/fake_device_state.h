// State of the fake converter that lives across requests: the account
// table, the eleven configuration blocks, the two status pages, the clock
// and the IEC 61850 file. Handlers change it (fake_requests_device.cpp);
// tests set it up and look at it.
//
// Thread-safe: its own mutex. Handlers run under the device's lock and take
// this one inside it; tests take only this one.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_frame.h"

namespace FakeConv {

class FakeDevice;
struct Account;

constexpr std::size_t kUserSlots = 20;
constexpr std::size_t kConfigBlocks = 11;
constexpr std::size_t kBlockSize = 228;
constexpr std::size_t kStatusPageSize = 228;

using Block = std::array<std::uint8_t, kBlockSize>;
using DeviceTime7 = std::array<std::uint8_t, 7>;  // ms within the minute (LE16), min, hour, day, month, year

struct UserSlot {
  std::string login;     // Windows-1251 bytes; empty: slot free
  std::string password;  // Windows-1251 bytes (test data)
  std::uint8_t role = 0;
  DeviceTime7 userChanged{}, passwordChanged{}, roleChanged{};
};

// Faults of the IEC 61850 file transfer, each used up as it applies.
struct FileFaults {
  int wrongOffsetReplies = 0;  // chunk replies (either direction) naming another offset
  bool zeroCrc = false;        // the device's CRC reply is 0
  bool wrongCrc = false;       // the device's CRC of a received file is off by one
  int failStep = -1;           // write step whose status is non-zero: 0, 1, 3 (every chunk), 4, 6 (final)
  std::uint32_t failStatus = 1;
  int shortStatusStep = -1;    // write step whose reply is too short: no data (a chunk: the status alone)
  bool answerAbandon = false;  // an abandoned transfer (sub-code 5, either direction) is answered with status 0
};

class DeviceState {
 public:
  DeviceState();

  // ---- accounts (slot 0 is the built-in administrator)
  std::array<UserSlot, kUserSlots> Users() const;
  void SetUsers(const std::array<UserSlot, kUserSlots>& users);

  // ---- configuration blocks (index 0 = block 1)
  Block GetBlock(std::size_t index) const;
  void SetBlock(std::size_t index, const Block& block);
  int BlocksWritten() const;  // blocks stored by write requests so far
  // Every write of block `block` (1..11; 0: none) is refused ("ER"): the
  // block and those after it keep what they held, as a device that fails a
  // write part-way. With `fromWrite` 2 or more, the writes before that one
  // (counted by their block 1) succeed.
  void FailWriteAtBlock(int block, int fromWrite = 1);

  // ---- status pages
  std::array<std::uint8_t, kStatusPageSize> StatusPage(int page) const;
  void SetStatusPage(int page, const std::array<std::uint8_t, kStatusPageSize>& bytes);
  // The bytes the control requests change (page 0).
  void SetCommissioningDate(std::uint8_t day, std::uint8_t month, std::uint8_t yearMinus2000);
  void Set61850Mode(std::uint8_t modeByte);     // byte 85: bit 5 test, bit 6 simulation
  void SetEthernetAccess(std::uint8_t forbidden);  // byte 133
  // Fixture settings: remote-device commands disabled per direction (100), reserve directions (101).
  void SetRemoteDisabled(std::uint8_t byte100, std::uint8_t byte101);
  std::uint8_t StatusByte(int page, std::size_t index) const;

  // ---- clock
  DeviceTime7 Clock() const;
  void SetClock(const DeviceTime7& time);
  // The clock reads the computer's local time when each read is handled
  // (setting it changes nothing then), so that each reply tells when its
  // request was served.
  void SetLiveClock(bool live);

  // ---- IEC 61850 file held by the module
  void SetCidFile(const std::string& name1251, const Bytes& contents);
  void RemoveCidFile();
  bool HasCidFile() const;
  std::string CidFileName() const;
  Bytes CidFileContents() const;
  void SetFileFaults(const FileFaults& faults);
  FileFaults GetFileFaults() const;

 private:
  friend struct DeviceRequests;
  mutable std::mutex m_mutex;
  std::array<UserSlot, kUserSlots> m_users{};
  std::array<Block, kConfigBlocks> m_blocks{};
  int m_blocksWritten = 0;
  int m_failWriteAt = 0;
  int m_failFromWrite = 1;
  int m_writesStarted = 0;  // writes of block 1 so far
  std::array<std::array<std::uint8_t, kStatusPageSize>, 2> m_status{};
  DeviceTime7 m_clock{};
  bool m_liveClock = false;
  bool m_hasFile = false;
  std::string m_fileName;
  Bytes m_file;
  FileFaults m_faults;
  // A write in progress.
  struct Incoming {
    bool started = false;
    unsigned length = 0;
    std::uint32_t size = 0;
    std::string name;
    Bytes bytes;
    bool crcReported = false;
    bool verified = false;
  } m_incoming;
  // Accounts last handed to the login, to notice a table replaced by the test.
  std::vector<std::pair<std::string, std::string>> m_lastAccounts;
  bool m_pushSlots = false;  // SetUsers: the slots replace the login's table
};

// Adds the handlers of accounts, configuration, status, clock and the
// IEC 61850 file to the device; the state they share is returned.
std::shared_ptr<DeviceState> RegisterDeviceRequests(FakeDevice& device);

}  // namespace FakeConv
