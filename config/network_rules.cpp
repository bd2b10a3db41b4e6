/*
 * Converts the device network and SNMP settings between the stored block fields and the plain
 * values that the dialogs show. Each group has a load function and a store function, and stored
 * values that the dialog cannot show exactly are either kept or replaced by a fixed fallback. The
 * SNMP predicates on version and hash are shared by load, enabling and store, so all three agree
 * on which keys apply.
 */
#include "network_rules.h"

#include "cp1251.h"

namespace ConfigRules {

// ---- device network settings

CString Rs485ItemText(int item) {
  CString s;
  s.Format("%u", static_cast<unsigned>(Rs485BitsPerSecond(item + 1)));
  return s;
}

int Rs485Item(BYTE stored) {
  constexpr int kFallback19200 = 3;
  // Stored 1 gives item 0 and stored 8 gives item 7; 0 or 9 gives item 3. Saving that fallback
  // item writes index 4 over the unknown one.
  return stored >= 1 && stored <= kRs485Items ? stored - 1 : kFallback19200;
}

DeviceNetworkValues LoadDeviceNetwork(IoConfig<const BYTE> io) {
  DeviceNetworkValues v;
  for (int i = 0; i < kIec104TimerCount; ++i) v.timerSeconds[i] = io.Iec104Timeout(i) / 1000u;
  // A stored value above 32767 shows as negative, 40000 as -25536; the cast back to WORD on store
  // restores the same bits.
  v.k = static_cast<short>(io.Iec104K());
  v.w = static_cast<short>(io.Iec104W());
  v.asdu = io.AsduAddress();
  v.ipAddress = io.IpAddress();
  v.subnetMask = io.SubnetMask();
  v.gateway = io.Gateway();
  v.rs485Item = Rs485Item(io.Rs485Speed());
  v.mac = FormatMac(io.Mac());
  return v;
}

DWORD TimerToStore(UINT seconds, DWORD storedMs) {
  // With 1500 stored, 1 second keeps 1500 and 2 seconds gives 2000. The product fits 32 bits only
  // up to kTimerSecondsMax.
  return seconds == storedMs / 1000u ? storedMs : static_cast<DWORD>(seconds) * 1000u;
}

void StoreDeviceNetwork(IoConfig<BYTE> io, const DeviceNetworkValues& values) {
  // The old timeout is read from the same field before it is overwritten, because TimerToStore
  // needs it.
  for (int i = 0; i < kIec104TimerCount; ++i)
    io.SetIec104Timeout(i, TimerToStore(values.timerSeconds[i], io.Iec104Timeout(i)));
  io.SetIpAddress(values.ipAddress);
  io.SetSubnetMask(values.subnetMask);
  io.SetGateway(values.gateway);
  io.SetIec104K(static_cast<WORD>(values.k));
  io.SetIec104W(static_cast<WORD>(values.w));
  io.SetAsduAddress(values.asdu);
  io.SetRs485Speed(static_cast<BYTE>(values.rs485Item + 1));
}

// ---- SNMP

namespace {

constexpr bool KnownVersion(int v) { return v == SNMP_V1 || v == SNMP_V2C || v == SNMP_V3; }
constexpr bool KnownHash(int h) { return h == SNMP_HASH_NONE || h == SNMP_HASH_MD5 || h == SNMP_HASH_MD5_DES; }
// v3 and a version this program does not know carry a hash and keys.
constexpr bool UsesKeys(int version) { return version != SNMP_V1 && version != SNMP_V2C; }
constexpr bool UsesMd5Key(int hash) { return hash != SNMP_HASH_NONE; }
// An unknown hash, -1 included, counts as using both keys, so its keys are loaded and written
// back.
constexpr bool UsesDesKey(int hash) { return hash != SNMP_HASH_NONE && hash != SNMP_HASH_MD5; }

}  // namespace

SnmpValues LoadSnmp(IoConfig<const BYTE> io, AddressConfig<const BYTE> address) {
  SnmpValues v;
  v.community = io.SnmpCommunity();
  for (int k = 0; k < 4; ++k) v.allowed[k] = io.SnmpAllowedAddress(k);
  v.trapAddress = io.SnmpTrapAddress();
  v.version = KnownVersion(io.SnmpVersion()) ? io.SnmpVersion() : -1;
  v.hash = KnownHash(io.SnmpHash()) ? io.SnmpHash() : -1;
  // For v1 and v2c the key values stay empty, whatever the block holds.
  if (UsesKeys(v.version)) {
    if (UsesMd5Key(v.hash)) v.md5Key = address.SnmpMd5Key();
    if (UsesDesKey(v.hash)) v.desKey = address.SnmpDesKey();
  }
  return v;
}

SnmpEnabling SnmpEnablingOf(int version, int hash) {
  SnmpEnabling e;
  if (!UsesKeys(version)) return e;
  e.hashGroup = true;
  e.md5Key = UsesMd5Key(hash);
  e.desKey = UsesDesKey(hash);
  return e;
}

int SnmpHashAfter(int version, int hash) { return UsesKeys(version) ? hash : SNMP_HASH_NONE; }

bool IsCommunityText(const CString& community) {
  for (wchar_t c : community.Str()) {
    const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    const bool digit = c >= L'0' && c <= L'9';
    if (!letter && !digit) return false;
  }
  return true;
}

SnmpRefusal StoreSnmp(IoConfig<BYTE> io, AddressConfig<BYTE> address, const SnmpValues& values) {
  // A radio index of -1 takes the byte already stored, so a version or hash unknown to the dialog
  // survives OK. v1 and v2c force the hash to none.
  const BYTE version = values.version >= 0 ? static_cast<BYTE>(values.version) : io.SnmpVersion();
  const BYTE hash = !UsesKeys(version)  ? SNMP_HASH_NONE
                    : values.hash >= 0 ? static_cast<BYTE>(values.hash)
                                       : io.SnmpHash();
  const bool md5 = UsesKeys(version) && UsesMd5Key(hash);
  const bool des = UsesKeys(version) && UsesDesKey(hash);

  // All refusals return before the first setter below, so a refused store leaves both blocks
  // unchanged. Keys are checked only if they will be written.
  if (values.community.GetLength() > kCommunityMaxChars) return SnmpRefusal::CommunityTooLong;
  if (!IsCommunityText(values.community)) return SnmpRefusal::CommunityCharacters;
  if (md5 && values.md5Key.GetLength() > kSnmpKeyMaxChars) return SnmpRefusal::Md5KeyTooLong;
  if (md5 && !Lib_Text::CanEncodeCp1251(values.md5Key)) return SnmpRefusal::Md5KeyCodePage;
  if (des && values.desKey.GetLength() > kSnmpKeyMaxChars) return SnmpRefusal::DesKeyTooLong;
  if (des && !Lib_Text::CanEncodeCp1251(values.desKey)) return SnmpRefusal::DesKeyCodePage;

  io.SetSnmpCommunity(values.community);
  for (int k = 0; k < 4; ++k) io.SetSnmpAllowedAddress(k, values.allowed[k]);
  io.SetSnmpTrapAddress(values.trapAddress);
  io.SetSnmpVersion(version);
  io.SetSnmpHash(hash);
  // Both keys are cleared first, so going from MD5 with DES to MD5 alone, or to v1, leaves no old
  // key behind.
  address.Zero(ConfigLayout::Address::snmpMd5Key);
  address.Zero(ConfigLayout::Address::snmpDesKey);
  if (md5) address.SetSnmpMd5Key(values.md5Key);
  if (des) address.SetSnmpDesKey(values.desKey);
  return SnmpRefusal::None;
}

}  // namespace ConfigRules
