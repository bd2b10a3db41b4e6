// Records the converter sends and receives as raw bytes: the device time
// stamp, account slots, journal and access-archive entries and the journal
// header. Every record is a plain struct of bytes (alignment 1, no padding),
// so its size is its wire size and a buffer of records is the byte stream
// the device sends; copy with std::memcpy (or FromBytes/ToBytes), never by
// casting a pointer into a frame. Multi-byte values are little-endian and are
// reached through LeWord, which reads and writes them as WORD.
#pragma once
#include "wintypes.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// An unsigned 16-bit little-endian value stored as two bytes.
struct LeWord {
  BYTE bytes[2];

  constexpr WORD Get() const { return static_cast<WORD>(bytes[0] | (bytes[1] << 8)); }
  constexpr void Set(WORD v) {
    bytes[0] = static_cast<BYTE>(v & 0xFF);
    bytes[1] = static_cast<BYTE>(v >> 8);
  }
  constexpr operator WORD() const { return Get(); }
  constexpr LeWord& operator=(WORD v) {
    Set(v);
    return *this;
  }
};

// The device's 7-byte time stamp.
struct DeviceTime {
  LeWord milliseconds;  // seconds x 1000 + milliseconds within the minute (0..59,999)
  BYTE minute;
  BYTE hour;
  BYTE day;
  BYTE month;
  BYTE year;  // within the century, two digits

  constexpr unsigned Seconds() const { return milliseconds.Get() / 1000u; }
  constexpr unsigned Millis() const { return milliseconds.Get() % 1000u; }
};

// One account slot of the device (20 in the document, slot 0 the built-in
// administrator). A slot is used when its first byte is not zero.
struct UserRecord {
  BYTE login[16];  // Windows-1251, zero-padded
  BYTE role;       // ROLE_READER .. ROLE_ADMINISTRATOR
  DeviceTime userChanged;
  DeviceTime passwordChanged;
  DeviceTime roleChanged;

  constexpr bool IsUsed() const { return login[0] != 0; }
};

// One entry of the operational, command or technological journal.
struct EventRecord {
  LeWord code;
  BYTE reserved;  // sent by the device, not interpreted
  BYTE state;     // 0: went off, else came on
  DeviceTime time;
};

// One entry of the access archive.
struct AccessRecord {
  LeWord code;
  BYTE userName[16];  // zero-padded text
  BYTE role;          // ROLE_ value 1..5
  DeviceTime time;
};

// The 8 data bytes of a journal header reply.
struct JournalHeader {
  LeWord recordCount;  // records the device announces
  // second, minute, hour, day, month, year within the century (the layout
  // of the application's ReadTime)
  BYTE readTime[6];
};

constexpr std::size_t DEVICE_TIME_SIZE = 7;
constexpr std::size_t USER_RECORD_SIZE = 38;
constexpr std::size_t EVENT_RECORD_SIZE = 11;
constexpr std::size_t ACCESS_RECORD_SIZE = 26;
constexpr std::size_t JOURNAL_HEADER_SIZE = 8;
constexpr std::size_t USER_SLOTS = 20;

static_assert(sizeof(LeWord) == 2 && alignof(LeWord) == 1);
static_assert(sizeof(DeviceTime) == DEVICE_TIME_SIZE && alignof(DeviceTime) == 1);
static_assert(sizeof(UserRecord) == USER_RECORD_SIZE && alignof(UserRecord) == 1);
static_assert(sizeof(EventRecord) == EVENT_RECORD_SIZE && alignof(EventRecord) == 1);
static_assert(sizeof(AccessRecord) == ACCESS_RECORD_SIZE && alignof(AccessRecord) == 1);
static_assert(sizeof(JournalHeader) == JOURNAL_HEADER_SIZE && alignof(JournalHeader) == 1);
static_assert(offsetof(UserRecord, role) == 16 && offsetof(UserRecord, userChanged) == 17 &&
              offsetof(UserRecord, passwordChanged) == 24 && offsetof(UserRecord, roleChanged) == 31);
static_assert(offsetof(EventRecord, state) == 3 && offsetof(EventRecord, time) == 4);
static_assert(offsetof(AccessRecord, userName) == 2 && offsetof(AccessRecord, role) == 18 &&
              offsetof(AccessRecord, time) == 19);
static_assert(std::is_trivially_copyable_v<UserRecord> && std::is_trivially_copyable_v<EventRecord> &&
              std::is_trivially_copyable_v<AccessRecord> && std::is_trivially_copyable_v<JournalHeader>);

// Copies a record from / to raw bytes (sizeof(T) bytes).
template <class T>
inline T FromBytes(const void* bytes) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}
template <class T>
inline void ToBytes(const T& value, void* bytes) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(bytes, &value, sizeof(T));
}
