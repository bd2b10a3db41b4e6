// The module configuration: eleven 228-byte blocks the caller owns, read and
// written field by field through the descriptors of config_layout.h.
//
// Each block type is a small view over a block's bytes: `ChannelConfig c(p)`
// on a `BYTE*` gives a view that reads and writes, on a `const BYTE*` one that
// only reads (the setters are then not there). A view never copies the block
// and never touches a byte outside the field it writes, so bits and bytes that
// carry nothing here travel as they came from the device or the file.
//
// Encodings used in the blocks:
// - integers of 2 and 4 bytes are little-endian;
// - an IPv4 address is a 32-bit value with the first octet in the most
//   significant byte (192.168.11.205 = 0xC0A80BCD, stored CD 0B A8 C0);
// - a MAC address is stored last octet first; `MacAddress` holds the octets in
//   the order they are shown;
// - a text is Windows-1251, NUL-padded, and may fill its field with no NUL;
//   a text that Windows-1251 cannot hold is refused (the setter returns false
//   and leaves the field as it was), a longer one is cut at the field's width;
// - a time-slot mask has bit k set for time slot TS k (k = 1 .. 31);
// - direction x group bits: bit 3 * direction + group (TPE1 groups 1-3 in
//   bits 0-2, TPE2 groups 1-3 in bits 3-5).
//
// An element index past the end of its field reads as 0 and is not written.
#pragma once
#include "config_layout.h"
#include "cstring.h"
#include "read_time.h"
#include "wintypes.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <type_traits>

// ---- values of the fields ---------------------------------------------------

// Directions and command groups (group 0 = commands 1-8, 1 = 9-16, 2 = 17-24).
inline constexpr int DIRECTION_TPE1 = 0;
inline constexpr int DIRECTION_TPE2 = 1;
inline constexpr int DIRECTION_COUNT = 2;
inline constexpr int GROUP_COUNT = 3;
inline constexpr int COMMANDS_PER_GROUP = 8;
// Working or reserve group index 0 .. 5 (TPE1 groups 1-3, TPE2 groups 1-3): the
// bit of direction x group fields and the index of the time-slot mask arrays.
constexpr int GroupIndex(int direction, int group) { return GROUP_COUNT * direction + group; }
constexpr BYTE GroupBit(int direction, int group) {
  return static_cast<BYTE>(1u << GroupIndex(direction, group));
}
inline constexpr int GROUP_INDEX_COUNT = DIRECTION_COUNT * GROUP_COUNT;

// tpe1ChannelType / tpe2ChannelType: receive and transmit used, per group.
constexpr BYTE ChannelTypeRxBit(int group) { return static_cast<BYTE>(1u << (2 * group)); }
constexpr BYTE ChannelTypeTxBit(int group) { return static_cast<BYTE>(1u << (2 * group + 1)); }

// Order of the four addresses of a group (addresses1..3; reserveAddresses for TPE1*, TPE2*).
inline constexpr int ADDRESS_TPE1_TX = 0;
inline constexpr int ADDRESS_TPE2_TX = 1;
inline constexpr int ADDRESS_TPE1_RX = 2;
inline constexpr int ADDRESS_TPE2_RX = 3;
inline constexpr int ADDRESSES_PER_GROUP = 4;

// The six 8-byte blocks of a group's cross-connection matrix, in stored order.
inline constexpr int MATRIX_INPUTS_TO_TPE1 = 0;   // local inputs -> transmit TPE1
inline constexpr int MATRIX_INPUTS_TO_TPE2 = 1;   // local inputs -> transmit TPE2
inline constexpr int MATRIX_TPE1_TO_OUTPUTS = 2;  // receive TPE1 -> local outputs
inline constexpr int MATRIX_TPE1_TO_TPE2 = 3;     // receive TPE1 -> transmit TPE2
inline constexpr int MATRIX_TPE2_TO_OUTPUTS = 4;  // receive TPE2 -> local outputs
inline constexpr int MATRIX_TPE2_TO_TPE1 = 5;     // receive TPE2 -> transmit TPE1
inline constexpr int MATRIX_BLOCK_COUNT = 6;

// reserveModes, one 2-bit field per group.
inline constexpr BYTE RESERVE_NONE = 0;
inline constexpr BYTE RESERVE_1P1 = 1;
inline constexpr BYTE RESERVE_1P1_REVERSIBLE = 2;

// lineFlags
inline constexpr BYTE LINE_FLAG_IRIGB = 0x08;
inline constexpr BYTE LINE_FLAG_LOOPTEST = 0x10;
inline constexpr BYTE LINE_FLAG_LI2_ON = 0x20;
inline constexpr BYTE LINE_FLAG_LI1_ON = 0x40;

// lineMode
inline constexpr BYTE LINE_MODE_OPTICAL = 0x01;
inline constexpr BYTE LINE_MODE_LI2_MASTER = 0x02;
inline constexpr BYTE LINE_MODE_LI1_MASTER = 0x04;
inline constexpr BYTE LINE_MODE_LI2_CMI = 0x08;
inline constexpr BYTE LINE_MODE_LI1_CMI = 0x10;
inline constexpr BYTE LINE_MODE_ELOPT = 0x20;
inline constexpr BYTE LINE_MODE_ETHERNET = 0x40;

// Time-slot masks: bit k = TS k of the E1 frame, k = 1 .. 31.
inline constexpr int TIME_SLOT_FIRST = 1;
inline constexpr int TIME_SLOT_LAST = 31;
constexpr DWORD TimeSlotBit(int slot) {
  return slot >= 0 && slot <= 31 ? DWORD{1} << slot : DWORD{0};
}
constexpr bool HasTimeSlot(DWORD mask, int slot) { return (mask & TimeSlotBit(slot)) != 0; }

// modules
inline constexpr BYTE MODULE_TSLI = 0x01;
inline constexpr BYTE MODULE_MC61850 = 0x02;

// Matrix output operators (ModuleConfig::operators), 2 bits each.
inline constexpr BYTE OPERATOR_OR = 0;
inline constexpr BYTE OPERATOR_AND = 1;
inline constexpr BYTE OPERATOR_NOT_SET = 3;
// The three rows of eight operators of a group: above the local outputs, above
// transmit TPE1, above transmit TPE2. Operator j = 8 * column + command (0 .. 7).
inline constexpr int OPERATORS_LOCAL_OUTPUTS = 0;
inline constexpr int OPERATORS_TX_TPE1 = 1;
inline constexpr int OPERATORS_TX_TPE2 = 2;
inline constexpr int OPERATORS_PER_GROUP = 24;
constexpr int OperatorIndex(int column, int command) { return COMMANDS_PER_GROUP * column + command; }

// syncSource (bits 0-2; bits 3-7 are kept)
inline constexpr BYTE SYNC_SOURCE_MASK = 0x07;
inline constexpr BYTE SYNC_INTERNAL = 0;
inline constexpr BYTE SYNC_CHANNEL = 1;
inline constexpr BYTE SYNC_PTP = 2;
inline constexpr BYTE SYNC_SNTP = 3;
inline constexpr BYTE SYNC_SNTP_ETH = 4;
// syncChannel: 0 .. 11 = TPE1 groups 1-3, TPE2 groups 1-3, TPE1* groups 1-3, TPE2* groups 1-3.
inline constexpr BYTE SYNC_CHANNEL_NONE = 0xFF;

// AlarmOutputConfig::source values that combine the events of the two masks.
inline constexpr BYTE ALARM_SOURCE_LOGIC_OR = 13;
inline constexpr BYTE ALARM_SOURCE_LOGIC_AND = 14;

// CommandIoEntry::inputFlags and ioKind
inline constexpr BYTE INPUT_DEBOUNCE_MASK = 0x1F;
inline constexpr BYTE INPUT_CONTROL = 0x20;
inline constexpr int OUTPUT_TYPE_SHIFT = 6;
inline constexpr BYTE OUTPUT_AS_IS = 0;
inline constexpr BYTE OUTPUT_FIXED = 1;
inline constexpr BYTE OUTPUT_EXTEND = 2;
inline constexpr BYTE IO_KIND_DISCRETE = 0x01;
inline constexpr BYTE IO_KIND_GOOSE = 0x02;
inline constexpr int COMMAND_IO_COUNT = 16;
inline constexpr int ALARM_OUTPUT_COUNT = 6;

// alarmFlags bit 0: alarm relays 2-6 reset by themselves after 15 s.
inline constexpr BYTE ALARM_FLAG_AUTO_RESET = 0x01;

// rs485Speed index 1 .. 8 and its speed in bit/s (0 for an index out of range).
constexpr DWORD Rs485BitsPerSecond(int index) {
  constexpr DWORD kSpeeds[8] = {2400, 4800, 9600, 19200, 38400, 56000, 64000, 115200};
  return index >= 1 && index <= 8 ? kSpeeds[index - 1] : 0;
}

// snmpVersion, snmpHash
inline constexpr BYTE SNMP_V1 = 0;
inline constexpr BYTE SNMP_V2C = 1;
inline constexpr BYTE SNMP_V3 = 2;
inline constexpr BYTE SNMP_HASH_NONE = 0;
inline constexpr BYTE SNMP_HASH_MD5 = 1;
inline constexpr BYTE SNMP_HASH_MD5_DES = 2;

// Rows of AddressConfig::recipients (columns: groups 1-3, a fourth kept at 0).
inline constexpr int RECIPIENTS_TPE1 = 0;
inline constexpr int RECIPIENTS_TPE2 = 1;
inline constexpr int RECIPIENTS_TPE1_RESERVE = 2;
inline constexpr int RECIPIENTS_TPE2_RESERVE = 3;
inline constexpr int RECIPIENT_COLUMNS = 4;

// TimeConfig::moduleSyncMode
inline constexpr BYTE MODULE_SYNC_OTHER = 0;
inline constexpr BYTE MODULE_SYNC_PTP = 1;
inline constexpr BYTE MODULE_SYNC_SNTP = 2;

// The 40 names of blocks R5 .. R10: name n lies in block R(5 + n / 7), slot n % 7.
inline constexpr int NAME_COUNT = 40;
inline constexpr int NAME_COMMAND_INPUT = 0;    // 0 .. 15: command inputs 1 .. 16
inline constexpr int NAME_COMMAND_OUTPUT = 16;  // 16 .. 31: command outputs 1 .. 16
inline constexpr int NAME_ALARM_OUTPUT = 32;    // 32 .. 37: alarm outputs SIGN 1 .. 6
inline constexpr int NAME_ALARM_INPUT = 38;     // 38, 39: alarm inputs 1 and 2
inline constexpr int NAMES_PER_BLOCK = static_cast<int>(ConfigLayout::Name::kPerBlock);
constexpr int NameBlockIndex(int n) { return BLOCK_FIRST_NAME + n / NAMES_PER_BLOCK; }
constexpr int NameSlot(int n) { return n % NAMES_PER_BLOCK; }
static_assert(NameBlockIndex(NAME_COUNT - 1) == static_cast<int>(CONFIG_BLOCK_COUNT) - 1);

// The byte the reserve block is filled with by the defaults.
inline constexpr BYTE RESERVE_BLOCK_FILL = 3;

// ---- small value types --------------------------------------------------------

// Octets in the order they are shown (the block stores them the other way round).
using MacAddress = std::array<BYTE, 6>;

constexpr DWORD MakeIpv4(BYTE a, BYTE b, BYTE c, BYTE d) {
  return (DWORD{a} << 24) | (DWORD{b} << 16) | (DWORD{c} << 8) | DWORD{d};
}
// Octet i (0 = the first one written, the most significant).
constexpr BYTE Ipv4Octet(DWORD address, int i) {
  return static_cast<BYTE>(address >> (8 * (3 - i)));
}

// A date and time the device or the program records: one byte each.

// One alarm output SIGN 1 .. 6 (IoConfig::alarmOutputs).
struct AlarmOutputConfig {
  BYTE source = 0;
  BYTE logicMask1 = 0;
  BYTE logicMask2 = 0;
  friend bool operator==(const AlarmOutputConfig&, const AlarmOutputConfig&) = default;
};

// One command input/output row 1 .. 16 (IoConfig::commandIo).
struct CommandIoEntry {
  BYTE inputFlags = 0;
  WORD outputTime = 0;
  BYTE channelCommand = 0;  // 1 .. 24, 0 = off
  BYTE ioKind = 0;

  int Debounce() const { return inputFlags & INPUT_DEBOUNCE_MASK; }
  bool InputControl() const { return (inputFlags & INPUT_CONTROL) != 0; }
  BYTE OutputType() const { return static_cast<BYTE>(inputFlags >> OUTPUT_TYPE_SHIFT); }
  static constexpr BYTE MakeInputFlags(int debounceMs, bool inputControl, BYTE outputType) {
    return static_cast<BYTE>((debounceMs & INPUT_DEBOUNCE_MASK) | (inputControl ? INPUT_CONTROL : 0) |
                             ((outputType & 0x03) << OUTPUT_TYPE_SHIFT));
  }
  friend bool operator==(const CommandIoEntry&, const CommandIoEntry&) = default;
};

// "192.168.11.205"
CString FormatIpv4(DWORD address);
// "00 1A 2B 3C 4D 5E": the octets as shown, upper-case hexadecimal, single blanks.
CString FormatMac(const MacAddress& mac);
// "dd/mm/yy hh:mm:ss"
CString FormatReadTime(const ReadTime& time);

// Owned storage for a working copy of the configuration (the editor's copies).
using ConfigBlock = std::array<BYTE, CONFIG_BLOCK_SIZE>;
using ConfigBlockSet = std::array<ConfigBlock, CONFIG_BLOCK_COUNT>;

// ---- field access -----------------------------------------------------------

namespace ConfigLayout {

// Text fields go through the Windows-1251 codec (config_blocks.cpp).
CString ReadTextField(const BYTE* field, std::size_t width);
bool WriteTextField(BYTE* field, std::size_t width, const CString& text);

// Access to the fields of one block by descriptor. Derived views give the
// fields their names; these members serve them and any code that walks the
// descriptor tables.
template <typename Byte>
class ConfigBlockView {
  static_assert(std::is_same_v<std::remove_const_t<Byte>, BYTE>, "a view over configuration bytes");

 public:
  static constexpr bool kWritable = !std::is_const_v<Byte>;

  explicit ConfigBlockView(Byte* block) : m_block(block) {}
  Byte* Data() const { return m_block; }

  // Element `index` of an integer field (1, 2 or 4 bytes, little-endian).
  DWORD Get(const ConfigField& f, std::size_t index = 0) const {
    if (index >= f.count) return 0;
    const Byte* p = m_block + f.offset + index * f.elementSize;
    DWORD v = 0;
    for (std::size_t i = f.elementSize < 4 ? f.elementSize : 4; i-- > 0;) v = (v << 8) | p[i];
    return v;
  }
  void Set(const ConfigField& f, std::size_t index, DWORD value)
    requires kWritable
  {
    if (index >= f.count) return;
    Byte* p = m_block + f.offset + index * f.elementSize;
    for (std::size_t i = 0; i < f.elementSize && i < 4; ++i, value >>= 8) p[i] = static_cast<BYTE>(value);
  }
  void Set(const ConfigField& f, DWORD value)
    requires kWritable
  {
    Set(f, 0, value);
  }
  // Bits under `mask` of byte element `index`; the other bits are kept on write.
  BYTE GetBits(const ConfigField& f, std::size_t index, BYTE mask) const {
    return static_cast<BYTE>(Get(f, index) & mask);
  }
  void SetBits(const ConfigField& f, std::size_t index, BYTE mask, BYTE value)
    requires kWritable
  {
    Set(f, index, static_cast<BYTE>((Get(f, index) & ~mask) | (value & mask)));
  }

  // Element `index` of a text field (the names hold seven of them).
  CString GetText(const ConfigField& f, std::size_t index = 0) const {
    if (index >= f.count) return CString();
    return ReadTextField(m_block + f.offset + index * f.elementSize, f.elementSize);
  }
  bool SetText(const ConfigField& f, std::size_t index, const CString& text)
    requires kWritable
  {
    if (index >= f.count) return false;
    return WriteTextField(m_block + f.offset + index * f.elementSize, f.elementSize, text);
  }
  bool SetText(const ConfigField& f, const CString& text)
    requires kWritable
  {
    return SetText(f, 0, text);
  }

  MacAddress GetMac(const ConfigField& f) const {
    MacAddress mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) mac[i] = m_block[f.offset + mac.size() - 1 - i];
    return mac;
  }
  void SetMac(const ConfigField& f, const MacAddress& mac)
    requires kWritable
  {
    for (std::size_t i = 0; i < mac.size(); ++i) m_block[f.offset + mac.size() - 1 - i] = mac[i];
  }

  ReadTime GetStamp(const ConfigField& f) const {
    const Byte* p = m_block + f.offset;
    return ReadTime{p[0], p[1], p[2], p[3], p[4], p[5]};
  }
  void SetStamp(const ConfigField& f, const ReadTime& t)
    requires kWritable
  {
    Byte* p = m_block + f.offset;
    p[0] = t.second;
    p[1] = t.minute;
    p[2] = t.hour;
    p[3] = t.day;
    p[4] = t.month;
    p[5] = t.year;
  }

  // Member `member` of record `index` of a record array field.
  DWORD GetMember(const ConfigField& array, std::size_t index, const ConfigField& member) const {
    if (index >= array.count) return 0;
    return Get(Shifted(array, index, member));
  }
  void SetMember(const ConfigField& array, std::size_t index, const ConfigField& member, DWORD value)
    requires kWritable
  {
    if (index >= array.count) return;
    Set(Shifted(array, index, member), value);
  }

  // Writes zeros over a whole field (the reserved fields some writers clear).
  void Zero(const ConfigField& f)
    requires kWritable
  {
    for (std::size_t i = 0; i < f.Size(); ++i) m_block[f.offset + i] = 0;
  }

 protected:
  static constexpr ConfigField Shifted(const ConfigField& array, std::size_t index, const ConfigField& member) {
    ConfigField f = member;
    f.offset += array.offset + index * array.elementSize;
    return f;
  }

  Byte* m_block;
};

}  // namespace ConfigLayout

// Common constructors of the block views: from a pointer to the block's 228
// bytes, from a span, and from a writable view for a read-only one.
#define HMIZEB_CONFIG_VIEW_CONSTRUCTORS(Type)                                                  \
  explicit Type(Byte* block) : Base(block) {}                                                  \
  explicit Type(std::span<Byte, CONFIG_BLOCK_SIZE> block) : Base(block.data()) {}             \
  template <typename B>                                                                        \
    requires(std::is_const_v<Byte> && std::is_same_v<B, BYTE>)                                 \
  Type(const Type<B>& other) : Base(other.Data()) {}

// R0: channel types, addresses and matrices of the three groups, modes,
// line-interface settings, time-slot masks.
template <typename Byte = BYTE>
class ChannelConfig : public ConfigLayout::ConfigBlockView<Byte> {
  using Base = ConfigLayout::ConfigBlockView<Byte>;
  using Base::kWritable;

 public:
  HMIZEB_CONFIG_VIEW_CONSTRUCTORS(ChannelConfig)

  // tpe1ChannelType (direction 0) / tpe2ChannelType (direction 1), the whole byte.
  BYTE ChannelType(int direction) const { return static_cast<BYTE>(this->Get(ChannelTypeField(direction))); }
  void SetChannelType(int direction, BYTE value) requires kWritable { this->Set(ChannelTypeField(direction), value); }
  bool IsRxUsed(int direction, int group) const { return (ChannelType(direction) & ChannelTypeRxBit(group)) != 0; }
  bool IsTxUsed(int direction, int group) const { return (ChannelType(direction) & ChannelTypeTxBit(group)) != 0; }
  void SetRxUsed(int direction, int group, bool on) requires kWritable {
    this->SetBits(ChannelTypeField(direction), 0, ChannelTypeRxBit(group), on ? 0xFF : 0);
  }
  void SetTxUsed(int direction, int group, bool on) requires kWritable {
    this->SetBits(ChannelTypeField(direction), 0, ChannelTypeTxBit(group), on ? 0xFF : 0);
  }

  // addresses1..3: `which` is ADDRESS_TPE1_TX .. ADDRESS_TPE2_RX.
  BYTE Address(int group, int which) const { return static_cast<BYTE>(this->Get(AddressField(group), Index(which))); }
  void SetAddress(int group, int which, BYTE value) requires kWritable {
    this->Set(AddressField(group), Index(which), value);
  }

  // matrix1..3: byte `source` (0 .. 7) of 8-byte block `block` (MATRIX_*); bit
  // `destination` (0 .. 7) of it routes source command source+1 to destination+1.
  BYTE MatrixRow(int group, int block, int source) const {
    return static_cast<BYTE>(this->Get(MatrixField(group), MatrixIndex(block, source)));
  }
  void SetMatrixRow(int group, int block, int source, BYTE value) requires kWritable {
    this->Set(MatrixField(group), MatrixIndex(block, source), value);
  }
  bool IsRouted(int group, int block, int source, int destination) const {
    return ValidBit(destination) && (MatrixRow(group, block, source) >> destination & 1) != 0;
  }
  void SetRouted(int group, int block, int source, int destination, bool on) requires kWritable {
    if (!ValidBit(destination)) return;
    this->SetBits(MatrixField(group), MatrixIndex(block, source), static_cast<BYTE>(1u << destination),
                  on ? 0xFF : 0);
  }
  // The whole matrix of a group as 48 bytes, byte by byte (index 0 .. 47).
  BYTE MatrixByte(int group, int index) const { return static_cast<BYTE>(this->Get(MatrixField(group), Index(index))); }
  void SetMatrixByte(int group, int index, BYTE value) requires kWritable {
    this->Set(MatrixField(group), Index(index), value);
  }

  // securityModes: set = "Безопасность", clear = "Надёжность"; bits 6-7 kept.
  BYTE SecurityModes() const { return static_cast<BYTE>(this->Get(L::securityModes)); }
  void SetSecurityModes(BYTE value) requires kWritable { this->Set(L::securityModes, value); }
  bool IsSecurityMode(int direction, int group) const { return (SecurityModes() & GroupBit(direction, group)) != 0; }
  void SetSecurityMode(int direction, int group, bool on) requires kWritable {
    this->SetBits(L::securityModes, 0, GroupBit(direction, group), on ? 0xFF : 0);
  }

  // reserveModes: the whole byte, or the 2-bit field of one group (others kept).
  BYTE ReserveModes() const { return static_cast<BYTE>(this->Get(L::reserveModes)); }
  void SetReserveModes(BYTE value) requires kWritable { this->Set(L::reserveModes, value); }
  BYTE ReserveMode(int group) const {
    return ValidGroup(group) ? static_cast<BYTE>(ReserveModes() >> (2 * group) & 0x03) : RESERVE_NONE;
  }
  void SetReserveMode(int group, BYTE mode) requires kWritable {
    if (!ValidGroup(group)) return;
    this->SetBits(L::reserveModes, 0, static_cast<BYTE>(0x03 << (2 * group)), static_cast<BYTE>(mode << (2 * group)));
  }

  BYTE LineFlags() const { return static_cast<BYTE>(this->Get(L::lineFlags)); }
  void SetLineFlags(BYTE value) requires kWritable { this->Set(L::lineFlags, value); }
  BYTE LineMode() const { return static_cast<BYTE>(this->Get(L::lineMode)); }
  void SetLineMode(BYTE value) requires kWritable { this->Set(L::lineMode, value); }

  // Time-slot masks, index GroupIndex(direction, group) (0 .. 5).
  DWORD WorkingSlots(int index) const { return this->Get(L::workingSlots, Index(index)); }
  void SetWorkingSlots(int index, DWORD mask) requires kWritable { this->Set(L::workingSlots, Index(index), mask); }
  DWORD ReserveSlots(int index) const { return this->Get(L::reserveSlots, Index(index)); }
  void SetReserveSlots(int index, DWORD mask) requires kWritable { this->Set(L::reserveSlots, Index(index), mask); }

  BYTE Modules() const { return static_cast<BYTE>(this->Get(L::modules)); }
  void SetModules(BYTE value) requires kWritable { this->Set(L::modules, value); }

  // converterRows: bit i = input/output row i + 1 (entry index i, 0 .. 15).
  WORD ConverterRows() const { return static_cast<WORD>(this->Get(L::converterRows)); }
  void SetConverterRows(WORD value) requires kWritable { this->Set(L::converterRows, value); }
  bool IsConverterRow(int entry) const {
    return entry >= 0 && entry < COMMAND_IO_COUNT && (ConverterRows() >> entry & 1) != 0;
  }

 private:
  using L = ConfigLayout::Channel;
  static std::size_t Index(int i) { return i < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(i); }
  static bool ValidGroup(int g) { return g >= 0 && g < GROUP_COUNT; }
  static bool ValidBit(int b) { return b >= 0 && b < 8; }
  static constexpr ConfigLayout::ConfigField kNone{0, 1, 0, ConfigLayout::FieldKind::Unused, "none"};
  static const ConfigLayout::ConfigField& ChannelTypeField(int direction) {
    return direction == DIRECTION_TPE1 ? L::tpe1ChannelType : direction == DIRECTION_TPE2 ? L::tpe2ChannelType : kNone;
  }
  static const ConfigLayout::ConfigField& AddressField(int group) {
    return group == 0 ? L::addresses1 : group == 1 ? L::addresses2 : group == 2 ? L::addresses3 : kNone;
  }
  static const ConfigLayout::ConfigField& MatrixField(int group) {
    return group == 0 ? L::matrix1 : group == 1 ? L::matrix2 : group == 2 ? L::matrix3 : kNone;
  }
  static std::size_t MatrixIndex(int block, int source) {
    if (block < 0 || block >= MATRIX_BLOCK_COUNT || source < 0 || source >= COMMANDS_PER_GROUP)
      return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(COMMANDS_PER_GROUP * block + source);
  }
};

// Tag for ModuleConfig's constructor that makes a new block: all 228 bytes zero.
struct NewBlockTag {
  explicit NewBlockTag() = default;
};
inline constexpr NewBlockTag NEW_BLOCK{};

// R1: matrix output operators, time synchronisation, module identification.
template <typename Byte = BYTE>
class ModuleConfig : public ConfigLayout::ConfigBlockView<Byte> {
  using Base = ConfigLayout::ConfigBlockView<Byte>;
  using Base::kWritable;

 public:
  HMIZEB_CONFIG_VIEW_CONSTRUCTORS(ModuleConfig)
  // Constructs block R1 in place in `block` (228 bytes): every byte zero.
  ModuleConfig(Byte* block, NewBlockTag)
    requires(!std::is_const_v<Byte>)
      : Base(block) {
    for (std::size_t i = 0; i < CONFIG_BLOCK_SIZE; ++i) block[i] = 0;
  }

  // Operator j (0 .. 23, see OperatorIndex) of group g: 2 bits of byte 6g + j/4.
  BYTE Operator(int group, int j) const {
    if (!Valid(group, j)) return OPERATOR_OR;
    return static_cast<BYTE>(this->Get(L::operators, ByteOf(group, j)) >> Shift(j) & 0x03);
  }
  void SetOperator(int group, int j, BYTE value) requires kWritable {
    if (!Valid(group, j)) return;
    this->SetBits(L::operators, ByteOf(group, j), static_cast<BYTE>(0x03 << Shift(j)),
                  static_cast<BYTE>(value << Shift(j)));
  }

  // syncSource: the source in bits 0-2; the setter keeps bits 3-7.
  BYTE SyncSource() const { return this->GetBits(L::syncSource, 0, SYNC_SOURCE_MASK); }
  void SetSyncSource(BYTE source) requires kWritable { this->SetBits(L::syncSource, 0, SYNC_SOURCE_MASK, source); }
  BYTE SyncChannel() const { return static_cast<BYTE>(this->Get(L::syncChannel)); }
  void SetSyncChannel(BYTE channel) requires kWritable { this->Set(L::syncChannel, channel); }

  CString Substation() const { return this->GetText(L::substation); }
  bool SetSubstation(const CString& t) requires kWritable { return this->SetText(L::substation, t); }
  CString ProjectNumber() const { return this->GetText(L::projectNumber); }
  bool SetProjectNumber(const CString& t) requires kWritable { return this->SetText(L::projectNumber, t); }
  CString CabinetNumber() const { return this->GetText(L::cabinetNumber); }
  bool SetCabinetNumber(const CString& t) requires kWritable { return this->SetText(L::cabinetNumber, t); }
  CString ChannelName() const { return this->GetText(L::channelName); }
  bool SetChannelName(const CString& t) requires kWritable { return this->SetText(L::channelName, t); }
  // Written by the device; this program only shows them.
  CString SerialNumber() const { return this->GetText(L::serialNumber); }
  ReadTime RecordTime() const { return this->GetStamp(L::recordTime); }
  ReadTime SaveTime() const { return this->GetStamp(L::saveTime); }

 private:
  using L = ConfigLayout::Module;
  static bool Valid(int g, int j) { return g >= 0 && g < GROUP_COUNT && j >= 0 && j < OPERATORS_PER_GROUP; }
  static std::size_t ByteOf(int g, int j) { return static_cast<std::size_t>(6 * g + j / 4); }
  static int Shift(int j) { return 2 * (j % 4); }
};

// R2: alarm outputs and inputs, command inputs/outputs, reserve addresses,
// line-interface groups, Ethernet, IEC 60870-5-104, RS485 and SNMP settings.
template <typename Byte = BYTE>
class IoConfig : public ConfigLayout::ConfigBlockView<Byte> {
  using Base = ConfigLayout::ConfigBlockView<Byte>;
  using Base::kWritable;

 public:
  HMIZEB_CONFIG_VIEW_CONSTRUCTORS(IoConfig)

  // Alarm output SIGN n + 1 (n = 0 .. 5).
  AlarmOutputConfig AlarmOutput(int n) const {
    using A = ConfigLayout::AlarmOutput;
    const std::size_t i = Index(n);
    return AlarmOutputConfig{static_cast<BYTE>(this->GetMember(L::alarmOutputs, i, A::source)),
                             static_cast<BYTE>(this->GetMember(L::alarmOutputs, i, A::logicMask1)),
                             static_cast<BYTE>(this->GetMember(L::alarmOutputs, i, A::logicMask2))};
  }
  void SetAlarmOutput(int n, const AlarmOutputConfig& v) requires kWritable {
    using A = ConfigLayout::AlarmOutput;
    const std::size_t i = Index(n);
    this->SetMember(L::alarmOutputs, i, A::source, v.source);
    this->SetMember(L::alarmOutputs, i, A::logicMask1, v.logicMask1);
    this->SetMember(L::alarmOutputs, i, A::logicMask2, v.logicMask2);
  }

  // Command input/output row i + 1 (i = 0 .. 15).
  CommandIoEntry CommandIo(int i) const {
    using C = ConfigLayout::CommandIo;
    const std::size_t k = Index(i);
    return CommandIoEntry{static_cast<BYTE>(this->GetMember(L::commandIo, k, C::inputFlags)),
                          static_cast<WORD>(this->GetMember(L::commandIo, k, C::outputTime)),
                          static_cast<BYTE>(this->GetMember(L::commandIo, k, C::channelCommand)),
                          static_cast<BYTE>(this->GetMember(L::commandIo, k, C::ioKind))};
  }
  void SetCommandIo(int i, const CommandIoEntry& e) requires kWritable {
    using C = ConfigLayout::CommandIo;
    const std::size_t k = Index(i);
    this->SetMember(L::commandIo, k, C::inputFlags, e.inputFlags);
    this->SetMember(L::commandIo, k, C::outputTime, e.outputTime);
    this->SetMember(L::commandIo, k, C::channelCommand, e.channelCommand);
    this->SetMember(L::commandIo, k, C::ioKind, e.ioKind);
  }

  BYTE AlarmInput1Source() const { return static_cast<BYTE>(this->Get(L::alarmInput1Source)); }
  void SetAlarmInput1Source(BYTE v) requires kWritable { this->Set(L::alarmInput1Source, v); }
  BYTE AlarmInput2Source() const { return static_cast<BYTE>(this->Get(L::alarmInput2Source)); }
  void SetAlarmInput2Source(BYTE v) requires kWritable { this->Set(L::alarmInput2Source, v); }

  // Addresses of the reserve directions: `which` is ADDRESS_TPE1_TX .. ADDRESS_TPE2_RX,
  // read as TPE1* TX, TPE2* TX, TPE1* RX, TPE2* RX.
  BYTE ReserveAddress(int group, int which) const {
    return static_cast<BYTE>(this->Get(L::reserveAddresses, AddressIndex(group, which)));
  }
  void SetReserveAddress(int group, int which, BYTE v) requires kWritable {
    this->Set(L::reserveAddresses, AddressIndex(group, which), v);
  }

  WORD CyclicTestMaxTime() const { return static_cast<WORD>(this->Get(L::cyclicTestMaxTime)); }
  void SetCyclicTestMaxTime(WORD ms) requires kWritable { this->Set(L::cyclicTestMaxTime, ms); }

  // Direction x group bits of the working groups carried on each line interface.
  BYTE Li1Groups() const { return static_cast<BYTE>(this->Get(L::li1Groups)); }
  void SetLi1Groups(BYTE v) requires kWritable { this->Set(L::li1Groups, v); }
  BYTE Li2Groups() const { return static_cast<BYTE>(this->Get(L::li2Groups)); }
  void SetLi2Groups(BYTE v) requires kWritable { this->Set(L::li2Groups, v); }

  BYTE AlarmFlags() const { return static_cast<BYTE>(this->Get(L::alarmFlags)); }
  void SetAlarmFlags(BYTE v) requires kWritable { this->Set(L::alarmFlags, v); }
  bool IsAlarmAutoReset() const { return (AlarmFlags() & ALARM_FLAG_AUTO_RESET) != 0; }
  void SetAlarmAutoReset(bool on) requires kWritable {
    this->SetBits(L::alarmFlags, 0, ALARM_FLAG_AUTO_RESET, on ? 0xFF : 0);
  }

  WORD AlarmInput1Delay() const { return static_cast<WORD>(this->Get(L::alarmInput1Delay)); }
  void SetAlarmInput1Delay(WORD ms) requires kWritable { this->Set(L::alarmInput1Delay, ms); }
  WORD AlarmInput2Delay() const { return static_cast<WORD>(this->Get(L::alarmInput2Delay)); }
  void SetAlarmInput2Delay(WORD ms) requires kWritable { this->Set(L::alarmInput2Delay, ms); }
  // Delay of alarm output SIGN n + 1 (n = 0 .. 5).
  WORD AlarmOutputDelay(int n) const { return static_cast<WORD>(this->Get(L::alarmOutputDelays, Index(n))); }
  void SetAlarmOutputDelay(int n, WORD ms) requires kWritable { this->Set(L::alarmOutputDelays, Index(n), ms); }

  BYTE Rs485Speed() const { return static_cast<BYTE>(this->Get(L::rs485Speed)); }
  void SetRs485Speed(BYTE index) requires kWritable { this->Set(L::rs485Speed, index); }

  // T0 .. T3 (k = 0 .. 3) in ms.
  DWORD Iec104Timeout(int k) const { return this->Get(L::iec104Timeouts, Index(k)); }
  void SetIec104Timeout(int k, DWORD ms) requires kWritable { this->Set(L::iec104Timeouts, Index(k), ms); }
  WORD Iec104K() const { return static_cast<WORD>(this->Get(L::iec104K)); }
  void SetIec104K(WORD v) requires kWritable { this->Set(L::iec104K, v); }
  WORD Iec104W() const { return static_cast<WORD>(this->Get(L::iec104W)); }
  void SetIec104W(WORD v) requires kWritable { this->Set(L::iec104W, v); }
  WORD AsduAddress() const { return static_cast<WORD>(this->Get(L::asduAddress)); }
  void SetAsduAddress(WORD v) requires kWritable { this->Set(L::asduAddress, v); }

  // Written by the device.
  MacAddress Mac() const { return this->GetMac(L::mac); }
  void SetMac(const MacAddress& mac) requires kWritable { Base::SetMac(L::mac, mac); }

  DWORD IpAddress() const { return this->Get(L::ipAddress); }
  void SetIpAddress(DWORD v) requires kWritable { this->Set(L::ipAddress, v); }
  DWORD SubnetMask() const { return this->Get(L::subnetMask); }
  void SetSubnetMask(DWORD v) requires kWritable { this->Set(L::subnetMask, v); }
  DWORD Gateway() const { return this->Get(L::gateway); }
  void SetGateway(DWORD v) requires kWritable { this->Set(L::gateway, v); }
  DWORD SnmpTrapAddress() const { return this->Get(L::snmpTrapAddress); }
  void SetSnmpTrapAddress(DWORD v) requires kWritable { this->Set(L::snmpTrapAddress, v); }
  // k = 0 .. 3
  DWORD SnmpAllowedAddress(int k) const { return this->Get(L::snmpAllowedAddresses, Index(k)); }
  void SetSnmpAllowedAddress(int k, DWORD v) requires kWritable { this->Set(L::snmpAllowedAddresses, Index(k), v); }

  BYTE SnmpVersion() const { return static_cast<BYTE>(this->Get(L::snmpVersion)); }
  void SetSnmpVersion(BYTE v) requires kWritable { this->Set(L::snmpVersion, v); }
  BYTE SnmpHash() const { return static_cast<BYTE>(this->Get(L::snmpHash)); }
  void SetSnmpHash(BYTE v) requires kWritable { this->Set(L::snmpHash, v); }
  CString SnmpCommunity() const { return this->GetText(L::snmpCommunity); }
  bool SetSnmpCommunity(const CString& t) requires kWritable { return this->SetText(L::snmpCommunity, t); }

 private:
  using L = ConfigLayout::Io;
  static std::size_t Index(int i) { return i < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(i); }
  static std::size_t AddressIndex(int group, int which) {
    if (group < 0 || group >= GROUP_COUNT || which < 0 || which >= ADDRESSES_PER_GROUP)
      return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(ADDRESSES_PER_GROUP * group + which);
  }
};

// R3: recipient addresses, line-interface Ethernet settings, SNMPv3 keys.
template <typename Byte = BYTE>
class AddressConfig : public ConfigLayout::ConfigBlockView<Byte> {
  using Base = ConfigLayout::ConfigBlockView<Byte>;
  using Base::kWritable;

 public:
  HMIZEB_CONFIG_VIEW_CONSTRUCTORS(AddressConfig)

  // Row RECIPIENTS_*, column = group (0 .. 2; column 3 carries nothing).
  DWORD Recipient(int row, int column) const { return this->Get(L::recipients, Cell(row, column)); }
  void SetRecipient(int row, int column, DWORD v) requires kWritable { this->Set(L::recipients, Cell(row, column), v); }

  // Written by the device.
  MacAddress Li1Mac() const { return this->GetMac(L::li1Mac); }
  void SetLi1Mac(const MacAddress& m) requires kWritable { this->SetMac(L::li1Mac, m); }
  MacAddress Li2Mac() const { return this->GetMac(L::li2Mac); }
  void SetLi2Mac(const MacAddress& m) requires kWritable { this->SetMac(L::li2Mac, m); }

  DWORD Li1Address() const { return this->Get(L::li1Address); }
  void SetLi1Address(DWORD v) requires kWritable { this->Set(L::li1Address, v); }
  DWORD Li1Mask() const { return this->Get(L::li1Mask); }
  void SetLi1Mask(DWORD v) requires kWritable { this->Set(L::li1Mask, v); }
  DWORD Li1Gateway() const { return this->Get(L::li1Gateway); }
  void SetLi1Gateway(DWORD v) requires kWritable { this->Set(L::li1Gateway, v); }
  DWORD Li2Address() const { return this->Get(L::li2Address); }
  void SetLi2Address(DWORD v) requires kWritable { this->Set(L::li2Address, v); }
  DWORD Li2Mask() const { return this->Get(L::li2Mask); }
  void SetLi2Mask(DWORD v) requires kWritable { this->Set(L::li2Mask, v); }
  DWORD Li2Gateway() const { return this->Get(L::li2Gateway); }
  void SetLi2Gateway(DWORD v) requires kWritable { this->Set(L::li2Gateway, v); }

  CString SnmpMd5Key() const { return this->GetText(L::snmpMd5Key); }
  bool SetSnmpMd5Key(const CString& t) requires kWritable { return this->SetText(L::snmpMd5Key, t); }
  CString SnmpDesKey() const { return this->GetText(L::snmpDesKey); }
  bool SetSnmpDesKey(const CString& t) requires kWritable { return this->SetText(L::snmpDesKey, t); }

 private:
  using L = ConfigLayout::Address;
  static std::size_t Cell(int row, int column) {
    if (row < 0 || row >= 4 || column < 0 || column >= RECIPIENT_COLUMNS) return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(RECIPIENT_COLUMNS * row + column);
  }
};

// R4: time zone, SNTP servers, ports A and B of the IEC 61850 module.
template <typename Byte = BYTE>
class TimeConfig : public ConfigLayout::ConfigBlockView<Byte> {
  using Base = ConfigLayout::ConfigBlockView<Byte>;
  using Base::kWritable;

 public:
  HMIZEB_CONFIG_VIEW_CONSTRUCTORS(TimeConfig)

  // Hours, -12 .. +12 (a signed byte).
  int TimeZone() const { return static_cast<signed char>(static_cast<BYTE>(this->Get(L::timeZone))); }
  void SetTimeZone(int hours) requires kWritable { this->Set(L::timeZone, static_cast<BYTE>(hours)); }
  BYTE ModuleSyncMode() const { return static_cast<BYTE>(this->Get(L::moduleSyncMode)); }
  void SetModuleSyncMode(BYTE v) requires kWritable { this->Set(L::moduleSyncMode, v); }

  DWORD SntpPrimary() const { return this->Get(L::sntpPrimary); }
  void SetSntpPrimary(DWORD v) requires kWritable { this->Set(L::sntpPrimary, v); }
  DWORD SntpReserve() const { return this->Get(L::sntpReserve); }
  void SetSntpReserve(DWORD v) requires kWritable { this->Set(L::sntpReserve, v); }

  // Written by the device.
  MacAddress PortAMac() const { return this->GetMac(L::portAMac); }
  void SetPortAMac(const MacAddress& m) requires kWritable { this->SetMac(L::portAMac, m); }
  MacAddress PortBMac() const { return this->GetMac(L::portBMac); }
  void SetPortBMac(const MacAddress& m) requires kWritable { this->SetMac(L::portBMac, m); }

  DWORD PortAAddress() const { return this->Get(L::portAAddress); }
  void SetPortAAddress(DWORD v) requires kWritable { this->Set(L::portAAddress, v); }
  DWORD PortAMask() const { return this->Get(L::portAMask); }
  void SetPortAMask(DWORD v) requires kWritable { this->Set(L::portAMask, v); }
  DWORD PortAGateway() const { return this->Get(L::portAGateway); }
  void SetPortAGateway(DWORD v) requires kWritable { this->Set(L::portAGateway, v); }
  DWORD PortBAddress() const { return this->Get(L::portBAddress); }
  void SetPortBAddress(DWORD v) requires kWritable { this->Set(L::portBAddress, v); }
  DWORD PortBMask() const { return this->Get(L::portBMask); }
  void SetPortBMask(DWORD v) requires kWritable { this->Set(L::portBMask, v); }
  DWORD PortBGateway() const { return this->Get(L::portBGateway); }
  void SetPortBGateway(DWORD v) requires kWritable { this->Set(L::portBGateway, v); }

 private:
  using L = ConfigLayout::Time;
};

// R5 .. R10: seven 32-character names per block.
template <typename Byte = BYTE>
class NameConfig : public ConfigLayout::ConfigBlockView<Byte> {
  using Base = ConfigLayout::ConfigBlockView<Byte>;
  using Base::kWritable;

 public:
  HMIZEB_CONFIG_VIEW_CONSTRUCTORS(NameConfig)

  // Slot 0 .. 6 of this block.
  CString Name(int slot) const { return this->GetText(L::name, Index(slot)); }
  bool SetName(int slot, const CString& text) requires kWritable { return this->SetText(L::name, Index(slot), text); }

 private:
  using L = ConfigLayout::Name;
  static std::size_t Index(int i) { return i < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(i); }
};

#undef HMIZEB_CONFIG_VIEW_CONSTRUCTORS

// The eleven blocks together, as the document keeps them: eleven separate
// buffers of CONFIG_BLOCK_SIZE bytes the caller owns.
template <typename Byte = BYTE>
class DeviceConfiguration {
  using Set = std::conditional_t<std::is_const_v<Byte>, const ConfigBlockSet, ConfigBlockSet>;

 public:
  static constexpr bool kWritable = !std::is_const_v<Byte>;

  explicit DeviceConfiguration(const std::array<Byte*, CONFIG_BLOCK_COUNT>& blocks) : m_blocks(blocks) {}
  // The document's `m_pConfig`: eleven pointers in block order.
  explicit DeviceConfiguration(BYTE* const (&blocks)[CONFIG_BLOCK_COUNT]) {
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) m_blocks[i] = blocks[i];
  }
  template <typename B>
    requires(std::is_const_v<Byte> && std::is_same_v<B, BYTE>)
  DeviceConfiguration(const DeviceConfiguration<B>& other) {
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) m_blocks[i] = other.Block(static_cast<int>(i));
  }
  explicit DeviceConfiguration(Set& set) {
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) m_blocks[i] = set[i].data();
  }

  // Block R`index` (0 .. 10), or null.
  Byte* Block(int index) const {
    return index >= 0 && index < static_cast<int>(CONFIG_BLOCK_COUNT) ? m_blocks[static_cast<std::size_t>(index)]
                                                                      : nullptr;
  }
  ChannelConfig<Byte> Channel() const { return ChannelConfig<Byte>(m_blocks[BLOCK_CHANNEL]); }
  ModuleConfig<Byte> Module() const { return ModuleConfig<Byte>(m_blocks[BLOCK_MODULE]); }
  IoConfig<Byte> Io() const { return IoConfig<Byte>(m_blocks[BLOCK_IO]); }
  AddressConfig<Byte> Address() const { return AddressConfig<Byte>(m_blocks[BLOCK_ADDRESS]); }
  TimeConfig<Byte> Time() const { return TimeConfig<Byte>(m_blocks[BLOCK_TIME]); }
  // Name block k (0 .. 5) = R(5 + k).
  NameConfig<Byte> Names(int k) const {
    assert(k >= 0 && k < NAME_BLOCK_COUNT);
    return NameConfig<Byte>(m_blocks[static_cast<std::size_t>(BLOCK_FIRST_NAME + k)]);
  }

  // Name n (0 .. 39, NAME_*); empty for n out of range.
  CString Name(int n) const {
    if (n < 0 || n >= NAME_COUNT) return CString();
    return NameConfig<Byte>(m_blocks[static_cast<std::size_t>(NameBlockIndex(n))]).Name(NameSlot(n));
  }
  bool SetName(int n, const CString& text) const
    requires kWritable
  {
    if (n < 0 || n >= NAME_COUNT) return false;
    return NameConfig<Byte>(m_blocks[static_cast<std::size_t>(NameBlockIndex(n))]).SetName(NameSlot(n), text);
  }

 private:
  std::array<Byte*, CONFIG_BLOCK_COUNT> m_blocks{};
};

DeviceConfiguration(BYTE* const (&)[CONFIG_BLOCK_COUNT]) -> DeviceConfiguration<BYTE>;
DeviceConfiguration(ConfigBlockSet&) -> DeviceConfiguration<BYTE>;
DeviceConfiguration(const ConfigBlockSet&) -> DeviceConfiguration<const BYTE>;

// The default configuration of a new document: zeroes the eleven blocks, then
// sets the group and reserve addresses, the modules, the command input/output
// rows, the delays, the network, IEC 60870-5-104 and RS485 settings and the
// time settings to their defaults. Every other byte ends up 0.
void WriteDefaultConfiguration(const DeviceConfiguration<BYTE>& config);
// Fills the RESERVE_BLOCK_SIZE bytes of the reserve block with RESERVE_BLOCK_FILL.
void WriteDefaultReserveBlock(BYTE* reserveBlock);
