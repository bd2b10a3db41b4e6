/*
 * Fills the fake converter's memory with predictable contents and lets other threads read or
 * replace it piece by piece. After construction every method locks m_mutex for its whole body, and
 * getters return copies, so a caller holds a snapshot that later requests don't alter. Reading,
 * editing and writing back takes two separate locks, so a change made in between is overwritten.
 * The mutex is not recursive: code that already holds it must use the fields directly, not these
 * methods.
 */
#include "fake_device_state.h"

#include <cstring>

#include "cp1251.h"

namespace FakeConv {

DeviceState::DeviceState() {
  // The pattern wraps at 256 and gives neighbouring blocks different bytes, so a swapped block or
  // offset shows up. Block index 2, byte 10 holds 2 * 37 + 10 * 3 + 1 = 105.
  for (std::size_t b = 0; b < kConfigBlocks; ++b)
    for (std::size_t i = 0; i < kBlockSize; ++i) m_blocks[b][i] = static_cast<std::uint8_t>(b * 37 + i * 3 + 1);
  // Page 0: name and firmware version, commissioning date 15.03.2024,
  // IEC 61850 modes off, Ethernet access allowed.
  std::string name;
  Lib_Text::ToCp1251(CString("ДАЛВ ЗЕБ V3.12 "), name);
  std::memcpy(m_status[0].data(), name.data(), std::min<std::size_t>(17, name.size()));
  // Filler that tells the pages apart: byte 59 is 59 on page 0 and 196 on page 1. Bytes 17 to 19
  // are reached by neither the name nor this loop and stay zero.
  for (std::size_t i = 20; i < kStatusPageSize; ++i) {
    m_status[0][i] = static_cast<std::uint8_t>(i);
    m_status[1][i] = static_cast<std::uint8_t>(0xFF - i);
  }
  // These settings must follow the loop, which has just put each byte's own index there.
  m_status[0][59] = 15;
  m_status[0][60] = 3;
  m_status[0][61] = 24;
  m_status[0][85] = 0;
  m_status[0][100] = 0;
  m_status[0][101] = 0;
  m_status[0][133] = 0;
  // 14.12.26 10:20:30.456
  m_clock = {static_cast<std::uint8_t>(30456 & 0xFF), static_cast<std::uint8_t>(30456 >> 8), 20, 10, 14, 12, 26};
}

std::array<UserSlot, kUserSlots> DeviceState::Users() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_users;
}

void DeviceState::SetUsers(const std::array<UserSlot, kUserSlots>& users) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_users = users;
  m_pushSlots = true;  // handed to the login at the next account request
}

Block DeviceState::GetBlock(std::size_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // at() throws std::out_of_range for an index of 11 or more.
  return m_blocks.at(index);
}

void DeviceState::SetBlock(std::size_t index, const Block& block) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_blocks.at(index) = block;
}

int DeviceState::BlocksWritten() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blocksWritten;
}

// Leaves m_writesStarted as it is, so arming the fault does not restart the count of writes.
void DeviceState::FailWriteAtBlock(int block, int fromWrite) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failWriteAt = block;
  m_failFromWrite = fromWrite;
}

std::array<std::uint8_t, kStatusPageSize> DeviceState::StatusPage(int page) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_status.at(static_cast<std::size_t>(page));
}

void DeviceState::SetStatusPage(int page, const std::array<std::uint8_t, kStatusPageSize>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A negative page becomes a huge index in the cast, so at() throws for it as well. The whole
  // page is replaced, including bytes set earlier through the single-byte setters.
  m_status.at(static_cast<std::size_t>(page)) = bytes;
}

void DeviceState::SetCommissioningDate(std::uint8_t day, std::uint8_t month, std::uint8_t yearMinus2000) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status[0][59] = day;
  m_status[0][60] = month;
  m_status[0][61] = yearMinus2000;
}

void DeviceState::Set61850Mode(std::uint8_t modeByte) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces the whole byte, so test and simulation together need 0x60.
  m_status[0][85] = modeByte;
}

void DeviceState::SetEthernetAccess(std::uint8_t forbidden) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status[0][133] = forbidden;
}

void DeviceState::SetRemoteDisabled(std::uint8_t byte100, std::uint8_t byte101) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status[0][100] = byte100;
  m_status[0][101] = byte101;
}

std::uint8_t DeviceState::StatusByte(int page, std::size_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_status.at(static_cast<std::size_t>(page)).at(index);
}

DeviceTime7 DeviceState::Clock() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // This is the stored time even while the live clock is on.
  return m_clock;
}

void DeviceState::SetLiveClock(bool live) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_liveClock = live;
}

void DeviceState::SetClock(const DeviceTime7& time) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clock = time;
}

void DeviceState::SetCidFile(const std::string& name1251, const Bytes& contents) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The flag, not the size, says that a file exists, so an empty file still counts as present.
  m_hasFile = true;
  m_fileName = name1251;
  m_file = contents;
}

void DeviceState::RemoveCidFile() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hasFile = false;
  m_fileName.clear();
  m_file.clear();
}

bool DeviceState::HasCidFile() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasFile;
}

std::string DeviceState::CidFileName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fileName;
}

Bytes DeviceState::CidFileContents() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_file;
}

void DeviceState::SetFileFaults(const FileFaults& faults) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults = faults;
}

FileFaults DeviceState::GetFileFaults() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_faults;
}

}  // namespace FakeConv
