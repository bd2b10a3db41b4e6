// Rules of the device's own network settings and of its SNMP agent settings:
// what the two dialogs show of block R2 (IoConfig) and R3 (AddressConfig),
// which SNMP controls apply, and the store, which checks every field before
// it writes any. Windows-free.
#pragma once
#include "config_blocks.h"

#include <array>

namespace ConfigRules {

// ---- device network settings ------------------------------------------------

inline constexpr int kIec104TimerCount = 4;
// Timers are shown in whole seconds and stored in ms in a 32-bit field.
inline constexpr UINT kTimerSecondsMax = 0xFFFFFFFFu / 1000u;  // 4294967

// The RS485 speeds in list order (stored index = item + 1).
inline constexpr int kRs485Items = 8;
CString Rs485ItemText(int item);
// A stored index outside 1 .. 8 shows as "19200".
int Rs485Item(BYTE stored);

struct DeviceNetworkValues {
  std::array<UINT, kIec104TimerCount> timerSeconds{30, 15, 10, 20};
  // k and w travel as signed 16-bit values; the common address of the ASDU
  // is 0 .. 65535.
  short k = 12;
  short w = 8;
  WORD asdu = 0;
  DWORD ipAddress = 0;
  DWORD subnetMask = MakeIpv4(255, 255, 255, 0);
  DWORD gateway = 0;
  int rs485Item = 0;
  CString mac;
};
DeviceNetworkValues LoadDeviceNetwork(IoConfig<const BYTE> io);
// A timer's ms to store: the stored value while the seconds shown for it are
// unchanged (1500 ms shows as 1 and stays 1500), else seconds x 1000.
DWORD TimerToStore(UINT seconds, DWORD storedMs);
// Writes the edited fields (never the MAC address). The values have passed
// the dialog's checks: timers up to kTimerSecondsMax, item 0 .. 7.
void StoreDeviceNetwork(IoConfig<BYTE> io, const DeviceNetworkValues& values);

// ---- SNMP ---------------------------------------------------------------------

inline constexpr int kCommunityMaxChars = 16;
inline constexpr int kSnmpKeyMaxChars = 33;

// The version and hash are radio indexes; -1 (none chosen) stands for a
// stored value the dialog does not know, which the store keeps.
struct SnmpValues {
  CString community;
  std::array<DWORD, 4> allowed{};
  DWORD trapAddress = 0;
  int version = SNMP_V1;
  int hash = SNMP_HASH_NONE;
  CString md5Key;
  CString desKey;
};
SnmpValues LoadSnmp(IoConfig<const BYTE> io, AddressConfig<const BYTE> address);

// Which controls apply for a version and a hash (v1 and v2c: no hash, no keys).
struct SnmpEnabling {
  bool hashGroup = false;
  bool md5Key = false;
  bool desKey = false;
};
SnmpEnabling SnmpEnablingOf(int version, int hash);
// The hash after a click: v1 and v2c set it to "Нет".
int SnmpHashAfter(int version, int hash);

// Only Latin letters and digits (an empty community passes).
bool IsCommunityText(const CString& community);

// The first field the store refuses, in the order of the dialog.
enum class SnmpRefusal {
  None,
  CommunityTooLong,
  CommunityCharacters,
  Md5KeyTooLong,
  Md5KeyCodePage,
  DesKeyTooLong,
  DesKeyCodePage,
};
// Checks every field that the store will write and, only when all pass,
// writes them. A key that the hash does not use is neither checked nor kept.
SnmpRefusal StoreSnmp(IoConfig<BYTE> io, AddressConfig<BYTE> address, const SnmpValues& values);

}  // namespace ConfigRules
