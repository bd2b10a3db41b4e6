// The two 228-byte status pages as the device returns them: byte offsets of
// every field and small read-only views over the bytes. Little-endian, no
// alignment; text fields are Windows-1251, NUL-padded, and a full field has
// no terminator.
//
// Group bits (warning, alarm, cyclic test, in use): bit 0 TPE1 commands 1-8,
// 1 TPE1 9-16, 2 TPE1 17-24, 3 TPE2 1-8, 4 TPE2 9-16, 5 TPE2 17-24; the reserve
// fields use the same bits for TPE1* and TPE2*. In the two- and three-byte
// state fields element n (from 1) is bit (n-1) % 8 of byte (n-1) / 8.
#pragma once
#include "cstring.h"
#include "wintypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Lib_Report {

namespace StatusPage0 {
inline constexpr std::size_t kSize = 228;
inline constexpr std::size_t versionText = 0;             // char[17]
inline constexpr int versionTextWidth = 17;
inline constexpr std::size_t serialNumber = 17;           // char[16]
inline constexpr int serialNumberWidth = 16;
inline constexpr std::size_t productionWeek = 33;         // uint8
inline constexpr std::size_t productionYear = 34;         // uint8, 2000 + value
inline constexpr std::size_t configSaveCount = 35;        // uint16
inline constexpr std::size_t statusReadTime = 37;         // second, minute, hour, day, month, year
inline constexpr std::size_t statusReader = 43;           // char[16]
inline constexpr int loginWidth = 16;
inline constexpr std::size_t commissioningDate = 59;      // day, month, year - 2000
inline constexpr std::size_t commissionedBy = 62;         // char[16]
inline constexpr std::size_t temperature = 78;            // float32, degrees Celsius
inline constexpr std::size_t faultFlags = 82;
inline constexpr std::size_t channelFlags = 83;
inline constexpr std::size_t errorFlags = 84;
inline constexpr std::size_t moduleFlags = 85;
inline constexpr std::size_t powerFlags = 86;
inline constexpr std::size_t buttonFlags = 87;
inline constexpr std::size_t discreteInputStates = 88;    // uint8[2]
inline constexpr std::size_t discreteOutputStates = 90;   // uint8[2]
inline constexpr std::size_t txCommandStates = 92;        // uint8[3]
inline constexpr std::size_t rxCommandStates = 95;        // uint8[3]
inline constexpr std::size_t lineInterfaceFlags = 99;     // b4 line interface 1 on, b5 line interface 2 on
inline constexpr std::size_t warningGroups = 100;
inline constexpr std::size_t reserveWarningGroups = 101;
inline constexpr std::size_t alarmGroups = 102;
inline constexpr std::size_t reserveAlarmGroups = 103;
inline constexpr std::size_t cyclicTestFailedGroups = 104;
inline constexpr std::size_t reserveCyclicTestFailedGroups = 105;
inline constexpr std::size_t cyclicTestTimes = 106;        // int16[6], 1/8 ms
inline constexpr std::size_t reserveCyclicTestTimes = 118; // int16[6], 1/8 ms
inline constexpr std::size_t firmwareUpdateDate = 130;     // day, month, year - 2000
inline constexpr std::size_t ethernetAccess = 133;         // 0 allowed, other forbidden
inline constexpr std::size_t digitalInputStates = 134;     // uint8[2]
inline constexpr std::size_t digitalOutputStates = 136;    // uint8[2]
inline constexpr std::size_t inputControlConfigured = 138; // uint8[2]
inline constexpr std::size_t inputControlStates = 140;     // uint8[2]
inline constexpr std::size_t discreteIoUsed = 150;         // uint8[2]
inline constexpr std::size_t groupsUsed = 152;
inline constexpr std::size_t reserveGroupsUsed = 153;
inline constexpr std::size_t digitalIoUsed = 154;          // uint8[2]
inline constexpr std::size_t commandsUsed = 156;           // uint8[3]
inline constexpr std::size_t alarmIoUsed = 159;            // b0, b1 alarm inputs 1, 2; b2..b7 alarm outputs 1..6

// faultFlags
inline constexpr BYTE FAULT_HARDWARE = 0x01;
inline constexpr BYTE FAULT_TIME_SETTING = 0x02;
inline constexpr BYTE FAULT_CONFIG_READ = 0x04;
inline constexpr BYTE FAULT_IRIGB = 0x40;
inline constexpr BYTE FAULT_LOS_MAIN = 0x80;
// channelFlags
inline constexpr BYTE CHANNEL_LOS_RESERVE = 0x01;
inline constexpr BYTE CHANNEL_AIS_MAIN = 0x02;
inline constexpr BYTE CHANNEL_AIS_RESERVE = 0x04;
inline constexpr BYTE CHANNEL_ALARM_INPUT1 = 0x40;
inline constexpr BYTE CHANNEL_ALARM_INPUT2 = 0x80;
// moduleFlags
inline constexpr BYTE MODULE_IEC61850_TEST = 0x20;
inline constexpr BYTE MODULE_IEC61850_SIMULATION = 0x40;
// powerFlags
inline constexpr BYTE POWER_PRESENT = 0x01;
inline constexpr BYTE POWER_TEMPORARY_CONFIG = 0x20;
// lineInterfaceFlags
inline constexpr BYTE LINE_INTERFACE1_ON = 0x10;
inline constexpr BYTE LINE_INTERFACE2_ON = 0x20;
}  // namespace StatusPage0

namespace StatusPage1 {
inline constexpr std::size_t kSize = 228;
inline constexpr std::size_t cidFileName = 0;  // char[80]
inline constexpr int cidFileNameWidth = 80;
inline constexpr std::size_t moduleVersion = 80;  // char[10]
inline constexpr int moduleVersionWidth = 10;
}  // namespace StatusPage1

// Read-only view of status page 0 (228 bytes).
class StatusPage0View {
 public:
  explicit StatusPage0View(const BYTE* page) : m_p(page) {}
  const BYTE* Data() const { return m_p; }

  BYTE Byte(std::size_t offset) const { return m_p[offset]; }
  bool Bit(std::size_t offset, int bit) const { return (m_p[offset] >> bit & 1) != 0; }
  // Element n (from 1) of a multi-byte state field.
  bool Element(std::size_t offset, int n) const { return Bit(offset + static_cast<std::size_t>((n - 1) / 8), (n - 1) % 8); }
  WORD Word(std::size_t offset) const { return static_cast<WORD>(m_p[offset] | (m_p[offset + 1] << 8)); }
  std::int16_t Int16(std::size_t offset) const { return static_cast<std::int16_t>(Word(offset)); }
  float Float(std::size_t offset) const {
    const std::uint32_t bits = static_cast<std::uint32_t>(m_p[offset]) | (static_cast<std::uint32_t>(m_p[offset + 1]) << 8) |
                               (static_cast<std::uint32_t>(m_p[offset + 2]) << 16) |
                               (static_cast<std::uint32_t>(m_p[offset + 3]) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

  // Cyclic-test time of working / reserve group g (0 .. 5), 1/8 ms.
  std::int16_t CyclicTestTime(int g) const { return Int16(StatusPage0::cyclicTestTimes + 2 * static_cast<std::size_t>(g)); }
  std::int16_t ReserveCyclicTestTime(int g) const {
    return Int16(StatusPage0::reserveCyclicTestTimes + 2 * static_cast<std::size_t>(g));
  }

 private:
  const BYTE* m_p;
};

}  // namespace Lib_Report
