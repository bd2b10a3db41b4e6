// Byte layout of the eleven configuration blocks of the module configuration.
//
// This header is the only place that names an offset inside a block: every
// accessor in config_blocks.h reads and writes through these descriptors. The
// compile-time checks at the end prove that each block's fields tile its 228
// bytes exactly (no gap, no overlap, nothing past the end) and that the two
// records kept in arrays (alarm outputs, command input/output rows) match the
// element size of their arrays.
#pragma once
#include "wintypes.h"

#include <array>
#include <cstddef>

// Sizes shared by the document, the transfers and the document file.
inline constexpr std::size_t CONFIG_BLOCK_SIZE = 228;
// Five single blocks (indexes 0 to 4) and NAME_BLOCK_COUNT name blocks make up the eleven. Adding
// a block means changing this count and the index constants below together.
inline constexpr std::size_t CONFIG_BLOCK_COUNT = 11;
// The separate reserve block: seven block sizes, carrying no fields.
inline constexpr std::size_t RESERVE_BLOCK_SIZE = 7 * CONFIG_BLOCK_SIZE;
// Pins the product 7 * 228 as a plain number, so a change to the block size stops the build here
// instead of silently resizing the reserve block.
static_assert(RESERVE_BLOCK_SIZE == 1596);

// Index of each block among the eleven (R0 .. R10; transfer sub-code = index + 1).
inline constexpr int BLOCK_CHANNEL = 0;     // ChannelConfig
inline constexpr int BLOCK_MODULE = 1;      // ModuleConfig
inline constexpr int BLOCK_IO = 2;          // IoConfig
inline constexpr int BLOCK_ADDRESS = 3;     // AddressConfig
inline constexpr int BLOCK_TIME = 4;        // TimeConfig
// The name blocks take indexes BLOCK_FIRST_NAME + 0 to + 5, that is 5 to 10, so this value plus
// NAME_BLOCK_COUNT has to equal CONFIG_BLOCK_COUNT.
inline constexpr int BLOCK_FIRST_NAME = 5;  // NameConfig blocks R5 .. R10
inline constexpr int NAME_BLOCK_COUNT = 6;

namespace ConfigLayout {

// The kind decides how elementSize and count are to be read and which widths WidthsAreConsistent
// accepts. A new kind needs its own case in that function, or its fields pass with no width check.
enum class FieldKind : BYTE {
  Unsigned,  // little-endian unsigned integer of elementSize bytes (1, 2 or 4)
  Signed,    // one signed byte
  Bytes,     // raw bytes (arrays, bit sets, MAC addresses)
  // Here elementSize is the width of one whole string and count the number of strings, unlike
  // Bytes, where elementSize is 1 and count is the length. A reader must stop at the width, since
  // a full field has no NUL.
  Text,      // Windows-1251, NUL-padded, may fill the field without a terminator
  Stamp,     // ReadTime: second, minute, hour, day, month, year
  // elementSize is the size of one record; the offsets of the fields inside it count from the
  // start of that record, not of the block.
  Record,    // an array of small records laid out below
  // Such ranges still need a descriptor, because TilesExactly rejects a block with bytes that no
  // field covers.
  Unused,    // carries nothing in this program; stored and moved as it is
};

// One field of a block: `count` elements of `elementSize` bytes from `offset`.
struct ConfigField {
  // Counted from the start of the block, or from the start of the record for the fields of
  // AlarmOutput and CommandIo.
  std::size_t offset;
  std::size_t elementSize;
  std::size_t count;
  FieldKind kind;
  // Only the pointer is kept. The descriptors here pass string literals, which live as long as the
  // program.
  const char* name;

  // Size in bytes over all elements: commandIo has 16 records of 5 bytes, so 80.
  constexpr std::size_t Size() const { return elementSize * count; }
  // The first byte after the field, which is where the next one must start: commandIo gives 18 +
  // 80 = 98, the offset of alarmInput1Source.
  constexpr std::size_t End() const { return offset + Size(); }
};

// The optional count comes last, after the name, whereas Raw, Text and Unused take their size
// before the name. U8(1, "addresses1", 4) covers bytes 1 to 4.
constexpr ConfigField U8(std::size_t off, const char* n, std::size_t count = 1) {
  return {off, 1, count, FieldKind::Unsigned, n};
}
// The count is in elements, not bytes: U16(120, "alarmOutputDelays", 6) takes 12 bytes and ends at
// 132.
constexpr ConfigField U16(std::size_t off, const char* n, std::size_t count = 1) {
  return {off, 2, count, FieldKind::Unsigned, n};
}
constexpr ConfigField U32(std::size_t off, const char* n, std::size_t count = 1) {
  return {off, 4, count, FieldKind::Unsigned, n};
}
// The length goes into count and elementSize stays 1, as WidthsAreConsistent requires for Bytes.
constexpr ConfigField Raw(std::size_t off, std::size_t size, const char* n) {
  return {off, 1, size, FieldKind::Bytes, n};
}
// Makes a single string, with the width in elementSize and a count of 1. An array of strings, such
// as Name::name, has to be written out with braces.
constexpr ConfigField Text(std::size_t off, std::size_t width, const char* n) {
  return {off, width, 1, FieldKind::Text, n};
}
constexpr ConfigField Unused(std::size_t off, std::size_t size, const char* n) {
  return {off, 1, size, FieldKind::Unused, n};
}

// ---- R0, ChannelConfig ----------------------------------------------------
struct Channel {
// The block opens with three groups of 1 + 4 + 48 = 53 bytes, starting at 0, 53 and 106. In the
// third group the leading byte is unused, so it has no channel type field.
static constexpr ConfigField tpe1ChannelType = U8(0, "tpe1ChannelType");
static constexpr ConfigField addresses1 = U8(1, "addresses1", 4);
static constexpr ConfigField matrix1 = Raw(5, 48, "matrix1");
static constexpr ConfigField tpe2ChannelType = U8(53, "tpe2ChannelType");
static constexpr ConfigField addresses2 = U8(54, "addresses2", 4);
static constexpr ConfigField matrix2 = Raw(58, 48, "matrix2");
static constexpr ConfigField reserved106 = Unused(106, 1, "reserved106");
static constexpr ConfigField addresses3 = U8(107, "addresses3", 4);
static constexpr ConfigField matrix3 = Raw(111, 48, "matrix3");
static constexpr ConfigField securityModes = U8(159, "securityModes");
static constexpr ConfigField reserveModes = U8(160, "reserveModes");
static constexpr ConfigField lineFlags = U8(161, "lineFlags");
static constexpr ConfigField lineMode = U8(162, "lineMode");
// Six 32-bit values from byte 163, which is not a multiple of 4. An ordinary aligned struct cannot
// be laid over these bytes; they have to be reached by offset.
static constexpr ConfigField workingSlots = U32(163, "workingSlots", 6);
static constexpr ConfigField reserveSlots = U32(187, "reserveSlots", 6);
static constexpr ConfigField modules = U8(211, "modules");
static constexpr ConfigField converterRows = U16(212, "converterRows");
static constexpr ConfigField reserved214 = Unused(214, 14, "reserved214");

// The array length is deduced from the list. The order does not matter, as TilesExactly sorts a
// copy, but a descriptor left out shows up there as a gap or a short block. The descriptors must
// be declared above this line to be usable in it.
static constexpr std::array kFields = {
    tpe1ChannelType, addresses1,  matrix1,       tpe2ChannelType, addresses2,   matrix2,
    reserved106,     addresses3,  matrix3,       securityModes,   reserveModes, lineFlags,
    lineMode,        workingSlots, reserveSlots, modules,         converterRows, reserved214};
};

// ---- R1, ModuleConfig -----------------------------------------------------
struct Module {
static constexpr ConfigField operators = Raw(0, 18, "operators");
static constexpr ConfigField syncSource = U8(18, "syncSource");
static constexpr ConfigField syncChannel = U8(19, "syncChannel");
static constexpr ConfigField reserved20 = Unused(20, 2, "reserved20");
// Five strings follow one another without padding: 22 + 32 = 54, + 8 = 62, + 16 = 78, + 32 = 110,
// + 16 = 126. Widening one moves the offsets of all those after it.
static constexpr ConfigField substation = Text(22, 32, "substation");
static constexpr ConfigField projectNumber = Text(54, 8, "projectNumber");
static constexpr ConfigField cabinetNumber = Text(62, 16, "cabinetNumber");
static constexpr ConfigField channelName = Text(78, 32, "channelName");
static constexpr ConfigField serialNumber = Text(110, 16, "serialNumber");
static constexpr ConfigField reserved126 = Unused(126, 19, "reserved126");
// There is no helper for stamps, so the descriptor is written out: one element of six bytes, the
// only shape WidthsAreConsistent accepts for this kind.
static constexpr ConfigField recordTime = {145, 6, 1, FieldKind::Stamp, "recordTime"};
static constexpr ConfigField saveTime = {151, 6, 1, FieldKind::Stamp, "saveTime"};
static constexpr ConfigField reserved157 = Unused(157, 56, "reserved157");
static constexpr ConfigField reserved213 = Unused(213, 15, "reserved213");

static constexpr std::array kFields = {
    operators,    syncSource,  syncChannel, reserved20, substation,  projectNumber, cabinetNumber,
    channelName,  serialNumber, reserved126, recordTime, saveTime,   reserved157,   reserved213};
};

// Records kept in arrays of IoConfig.
struct AlarmOutput {  // AlarmOutputConfig, 3 bytes
// Serves both as the element size of Io::alarmOutputs and as the length its own fields must tile,
// so the array and the record cannot drift apart.
static constexpr std::size_t kSize = 3;
static constexpr ConfigField source = U8(0, "source");
static constexpr ConfigField logicMask1 = U8(1, "logicMask1");
static constexpr ConfigField logicMask2 = U8(2, "logicMask2");
static constexpr std::array kFields = {source, logicMask1, logicMask2};
};

struct CommandIo {  // CommandIoEntry, 5 bytes
static constexpr std::size_t kSize = 5;
static constexpr ConfigField inputFlags = U8(0, "inputFlags");
// Its alignment changes from record to record: with records starting at 18, 23 and 28, this value
// lies at bytes 19, 24 and 29 of the block.
static constexpr ConfigField outputTime = U16(1, "outputTime");
static constexpr ConfigField channelCommand = U8(3, "channelCommand");
static constexpr ConfigField ioKind = U8(4, "ioKind");
static constexpr std::array kFields = {inputFlags, outputTime, channelCommand, ioKind};
};

// ---- R2, IoConfig ---------------------------------------------------------
struct Io {
// Record i starts at i * 3, so the six records fill bytes 0 to 17.
static constexpr ConfigField alarmOutputs = {0, AlarmOutput::kSize, 6, FieldKind::Record, "alarmOutputs"};
// Record i starts at 18 + i * 5; the last one, i = 15, starts at 93 and ends just before byte 98.
static constexpr ConfigField commandIo = {18, CommandIo::kSize, 16, FieldKind::Record, "commandIo"};
static constexpr ConfigField alarmInput1Source = U8(98, "alarmInput1Source");
static constexpr ConfigField reserveAddresses = U8(99, "reserveAddresses", 12);
static constexpr ConfigField cyclicTestMaxTime = U16(111, "cyclicTestMaxTime");
// The li2 byte comes before the li1 byte here, the reverse of the order in AddressConfig, so the
// two must not be treated as an array indexed from li1.
static constexpr ConfigField li2Groups = U8(113, "li2Groups");
static constexpr ConfigField li1Groups = U8(114, "li1Groups");
static constexpr ConfigField alarmFlags = U8(115, "alarmFlags");
static constexpr ConfigField alarmInput1Delay = U16(116, "alarmInput1Delay");
static constexpr ConfigField alarmInput2Delay = U16(118, "alarmInput2Delay");
// Holds six elements, the same number as alarmOutputs, but apart from those records: the delays
// are not part of the 3-byte record.
static constexpr ConfigField alarmOutputDelays = U16(120, "alarmOutputDelays", 6);
// Lies at 132, far from alarmInput1Source at 98, so one cannot be reached from the other by a
// fixed step of one byte.
static constexpr ConfigField alarmInput2Source = U8(132, "alarmInput2Source");
static constexpr ConfigField rs485Speed = U8(133, "rs485Speed");
static constexpr ConfigField iec104Timeouts = U32(134, "iec104Timeouts", 4);
static constexpr ConfigField mac = Raw(150, 6, "mac");
// As an Unsigned field this is little-endian, so the byte at 156 is the lowest of the number: the
// bytes C0 A8 00 01 read as 0x0100A8C0.
static constexpr ConfigField ipAddress = U32(156, "ipAddress");
static constexpr ConfigField subnetMask = U32(160, "subnetMask");
static constexpr ConfigField gateway = U32(164, "gateway");
static constexpr ConfigField snmpTrapAddress = U32(168, "snmpTrapAddress");
static constexpr ConfigField snmpVersion = U8(172, "snmpVersion");
static constexpr ConfigField snmpHash = U8(173, "snmpHash");
static constexpr ConfigField iec104K = U16(174, "iec104K");
static constexpr ConfigField iec104W = U16(176, "iec104W");
static constexpr ConfigField snmpAllowedAddresses = U32(178, "snmpAllowedAddresses", 4);
static constexpr ConfigField snmpCommunity = Text(194, 32, "snmpCommunity");
// The last two bytes, 226 and 227. IoConfig has no unused range, so a new field here can only come
// from reshaping an existing one.
static constexpr ConfigField asduAddress = U16(226, "asduAddress");

static constexpr std::array kFields = {
    alarmOutputs,     commandIo,         alarmInput1Source, reserveAddresses,    cyclicTestMaxTime,
    li2Groups,        li1Groups,         alarmFlags,        alarmInput1Delay,    alarmInput2Delay,
    alarmOutputDelays, alarmInput2Source, rs485Speed,       iec104Timeouts,      mac,
    ipAddress,        subnetMask,        gateway,           snmpTrapAddress,     snmpVersion,
    snmpHash,         iec104K,           iec104W,           snmpAllowedAddresses, snmpCommunity,
    asduAddress};
};

// ---- R3, AddressConfig ----------------------------------------------------
struct Address {
// Sixteen values of four bytes fill bytes 0 to 63; the count is for the whole table, not for one
// row.
static constexpr ConfigField recipients = U32(0, "recipients", 16);  // 4 rows x 4 columns
static constexpr ConfigField li1Mac = Raw(64, 6, "li1Mac");
static constexpr ConfigField li2Mac = Raw(70, 6, "li2Mac");
static constexpr ConfigField li1Address = U32(76, "li1Address");
static constexpr ConfigField li1Mask = U32(80, "li1Mask");
static constexpr ConfigField li1Gateway = U32(84, "li1Gateway");
static constexpr ConfigField li2Address = U32(88, "li2Address");
static constexpr ConfigField li2Mask = U32(92, "li2Mask");
static constexpr ConfigField li2Gateway = U32(96, "li2Gateway");
// Three unused ranges of 8, 24 and 8 bytes follow one another, covering bytes 100 to 139 up to the
// first key.
static constexpr ConfigField reserved100 = Unused(100, 8, "reserved100");
static constexpr ConfigField reserved108 = Unused(108, 24, "reserved108");
static constexpr ConfigField reserved132 = Unused(132, 8, "reserved132");
// The width is 33, not 32 as for most longer strings here, so both key fields must be read and
// written with their own width: 140 + 33 = 173, + 33 = 206.
static constexpr ConfigField snmpMd5Key = Text(140, 33, "snmpMd5Key");
static constexpr ConfigField snmpDesKey = Text(173, 33, "snmpDesKey");
static constexpr ConfigField reserved206 = Unused(206, 22, "reserved206");

static constexpr std::array kFields = {
    recipients, li1Mac,     li2Mac,      li1Address,  li1Mask,     li1Gateway, li2Address, li2Mask,
    li2Gateway, reserved100, reserved108, reserved132, snmpMd5Key, snmpDesKey, reserved206};
};

// ---- R4, TimeConfig -------------------------------------------------------
struct Time {
// Must be read as signed: the byte 0xFD is -3, while an unsigned read would give 253.
static constexpr ConfigField timeZone = {0, 1, 1, FieldKind::Signed, "timeZone"};
static constexpr ConfigField moduleSyncMode = U8(1, "moduleSyncMode");
static constexpr ConfigField sntpPrimary = U32(2, "sntpPrimary");
static constexpr ConfigField reserved6 = Unused(6, 1, "reserved6");
static constexpr ConfigField reserved7 = Unused(7, 80, "reserved7");
static constexpr ConfigField reserved87 = Unused(87, 80, "reserved87");
// Port A takes 6 + 4 + 4 + 4 = 18 bytes from 167, and port B repeats the same layout 18 bytes
// further on, from 185 to 202.
static constexpr ConfigField portAMac = Raw(167, 6, "portAMac");
static constexpr ConfigField portAAddress = U32(173, "portAAddress");
static constexpr ConfigField portAMask = U32(177, "portAMask");
static constexpr ConfigField portAGateway = U32(181, "portAGateway");
static constexpr ConfigField portBMac = Raw(185, 6, "portBMac");
static constexpr ConfigField portBAddress = U32(191, "portBAddress");
static constexpr ConfigField portBMask = U32(195, "portBMask");
static constexpr ConfigField portBGateway = U32(199, "portBGateway");
// Kept apart from sntpPrimary, which lies at byte 2, so the two servers do not form an array.
static constexpr ConfigField sntpReserve = U32(203, "sntpReserve");
static constexpr ConfigField reserved207 = Unused(207, 21, "reserved207");

static constexpr std::array kFields = {
    timeZone,     moduleSyncMode, sntpPrimary,  reserved6,    reserved7,    reserved87,
    portAMac,     portAAddress,   portAMask,    portAGateway, portBMac,     portBAddress,
    portBMask,    portBGateway,   sntpReserve,  reserved207};
};

// ---- R5 .. R10, NameConfig ------------------------------------------------
struct Name {
static constexpr std::size_t kWidth = 32;
// Seven names of 32 bytes take 224 of the 228 bytes; an eighth would end at 256, past the block.
static constexpr std::size_t kPerBlock = 7;
// Name i of a block starts at i * kWidth, so the last one, i = 6, fills bytes 192 to 223.
static constexpr ConfigField name = {0, kWidth, kPerBlock, FieldKind::Text, "name"};
static constexpr ConfigField reserved224 = Unused(224, 4, "reserved224");
static constexpr std::array kFields = {name, reserved224};
};

// ---- compile-time checks ----------------------------------------------------

// True when the fields, sorted by offset, follow one another without a gap or
// an overlap from byte 0 to byte `size`, and every field has a size.
template <std::size_t N>
constexpr bool TilesExactly(std::array<ConfigField, N> fields, std::size_t size) {
  // The array is taken by value, so sorting leaves kFields as declared. The sort is written out
  // because std::sort can run in constant expressions only from C++20 on.
  for (std::size_t i = 1; i < N; ++i)  // insertion sort by offset
    for (std::size_t j = i; j > 0 && fields[j - 1].offset > fields[j].offset; --j) {
      ConfigField t = fields[j - 1];
      fields[j - 1] = fields[j];
      fields[j] = t;
    }
  // The first byte not yet covered by the fields already visited.
  std::size_t next = 0;
  for (const ConfigField& f : fields) {
    // One comparison finds both faults: an offset above next is a gap, one below it an overlap. If
    // addresses1 started at 2, next would still be 1 after tpe1ChannelType and the check would
    // fail. An empty field is refused separately, because it would not move next and could go
    // unnoticed.
    if (f.elementSize == 0 || f.count == 0 || f.offset != next) return false;
    next = f.End();
  }
  // Catches a block that ends early or runs over: with reserved214 one byte shorter, next would
  // stop at 227 instead of 228.
  return next == size;
}

// Integer fields are 1, 2 or 4 bytes wide; a signed field is one byte; a stamp is six.
template <std::size_t N>
constexpr bool WidthsAreConsistent(const std::array<ConfigField, N>& fields) {
  for (const ConfigField& f : fields) {
    // There is no default case, so a kind not listed here is accepted whatever its width.
    switch (f.kind) {
      case FieldKind::Unsigned:
        if (f.elementSize != 1 && f.elementSize != 2 && f.elementSize != 4) return false;
        break;
      case FieldKind::Signed:
        if (f.elementSize != 1 || f.count != 1) return false;
        break;
      case FieldKind::Stamp:
        if (f.elementSize != 6 || f.count != 1) return false;
        break;
      case FieldKind::Bytes:
      case FieldKind::Unused:
        if (f.elementSize != 1) return false;
        break;
      // Any width is allowed: strings differ in length, and record sizes come from kSize, which
      // the tiling checks below cover.
      case FieldKind::Text:
      case FieldKind::Record:
        break;
    }
  }
  return true;
}

static_assert(TilesExactly(Channel::kFields, CONFIG_BLOCK_SIZE), "ChannelConfig layout");
static_assert(TilesExactly(Module::kFields, CONFIG_BLOCK_SIZE), "ModuleConfig layout");
static_assert(TilesExactly(Io::kFields, CONFIG_BLOCK_SIZE), "IoConfig layout");
static_assert(TilesExactly(Address::kFields, CONFIG_BLOCK_SIZE), "AddressConfig layout");
static_assert(TilesExactly(Time::kFields, CONFIG_BLOCK_SIZE), "TimeConfig layout");
static_assert(TilesExactly(Name::kFields, CONFIG_BLOCK_SIZE), "NameConfig layout");
// Records are tiled against their own size, not the block size; the block check sees only the
// array as a whole.
static_assert(TilesExactly(AlarmOutput::kFields, AlarmOutput::kSize), "AlarmOutputConfig layout");
static_assert(TilesExactly(CommandIo::kFields, CommandIo::kSize), "CommandIoEntry layout");

static_assert(WidthsAreConsistent(Channel::kFields) && WidthsAreConsistent(Module::kFields) &&
              WidthsAreConsistent(Io::kFields) && WidthsAreConsistent(Address::kFields) &&
              WidthsAreConsistent(Time::kFields) && WidthsAreConsistent(Name::kFields) &&
              WidthsAreConsistent(AlarmOutput::kFields) && WidthsAreConsistent(CommandIo::kFields));

// The shapes the accessors rely on.
static_assert(Channel::matrix1.Size() == 48 && Channel::matrix2.Size() == 48 && Channel::matrix3.Size() == 48);
// The two slot tables must touch: 163 + 6 * 4 = 187. Anything placed between them breaks the build
// even if the block still tiles.
static_assert(Channel::workingSlots.End() == Channel::reserveSlots.offset);
// Fixes the 18 raw bytes as 3 times 6. The tiling check alone would accept another length if the
// neighbouring fields moved to match.
static_assert(Module::operators.Size() == 3 * 6);
static_assert(Io::reserveAddresses.Size() == 3 * 4);
// A MAC address is six bytes, so all five fields must keep that size for code that copies them
// alike.
static_assert(Io::mac.Size() == 6 && Address::li1Mac.Size() == 6 && Address::li2Mac.Size() == 6 &&
              Time::portAMac.Size() == 6 && Time::portBMac.Size() == 6);
static_assert(Name::name.Size() == 224);

}  // namespace ConfigLayout
