// The vocabulary of the converter's wire protocol: command codes, session
// operations, device status pairs, answer codes and result bytes.
//
// Result bytes mean different things depending on which engine produced them
// and which answer code carries them, so each context has its own scoped
// enumeration; a receiver converts the byte it got with the enumeration that
// belongs to the answer code it received.
#pragma once
#include "wintypes.h"

// Command codes (byte 12 of a frame).
enum : BYTE {
  CMD_SESSION = 0x47,  // callers may pass 1; the builders send 0x47
  CMD_READ_CONFIG = 0x16,
  CMD_READ_COUNTERS = 0x17,
  CMD_READ_EVENTS_OPERATIONAL = 0x18,
  CMD_READ_CLOCK = 0x19,
  CMD_READ_STATUS = 0x1C,
  CMD_IDENTIFY = 0x1D,
  CMD_READ_EVENTS_TECHNOLOGICAL = 0x1E,
  CMD_READ_EVENTS_COMMAND = 0x1F,
  CMD_LOOP_TEST = 0x29,
  CMD_READ_ACCESS_ARCHIVE = 0x48,
  CMD_RESET_COUNTERS = 0x6B,
  CMD_SET_CLOCK = 0x6C,
  CMD_WRITE_CONFIG = 0x72,
  CMD_SAVE_CONFIG = 0x73,
  CMD_SET_DEPLOY_DATE = 0x78,
  CMD_SET_ETH_ACCESS = 0x79,
  CMD_SET_61850_MODE = 0x7A,
  CMD_RESTART = 0x8A,
  CMD_REMOTE_READ_CONFIG = 0x8C,
  CMD_REMOTE_READ_STATUS = 0x8D,
  CMD_REMOTE_READ_EVENTS_OPERATIONAL = 0x8E,
  CMD_REMOTE_READ_EVENTS_TECHNOLOGICAL = 0x8F,
  CMD_REMOTE_READ_EVENTS_COMMAND = 0x90,
  CMD_WRITE_FILE = 0xC8,
  CMD_READ_FILE = 0xC9,
  CMD_FILE_FINAL = 0xD1,
};

// Reply commands besides the echo of the request's command.
enum : BYTE {
  REPLY_STATUS = 0x47,       // 'G': data begin with a zQSTATUS
  REPLY_NEW_SESSION = 0x2A,  // '*': new session id, send the request again
};

// Operations of CMD_SESSION requests: data bytes 0 and 1.
struct SessionOp {
  BYTE b0;
  BYTE b1;
};
inline constexpr SessionOp OP_HELLO{0x01, 0x01};
inline constexpr SessionOp OP_LOGIN{0x02, 0x01};
inline constexpr SessionOp OP_LOGOUT{0x02, 0x02};
inline constexpr SessionOp OP_CHANGE_PASSWORD{0x04, 0x01};
inline constexpr SessionOp OP_USER_COUNT{0x05, 0x01};
inline constexpr SessionOp OP_USER_PAGE{0x06, 0x01};
inline constexpr SessionOp OP_DELETE_USER{0x07, 0x01};
inline constexpr SessionOp OP_CREATE_USER{0x08, 0x01};
inline constexpr SessionOp OP_RENAME_USER{0x09, 0x01};
inline constexpr SessionOp OP_SET_RIGHTS{0x0A, 0x01};

// First four data bytes of a 'G' reply.
struct zQSTATUS {
  BYTE statusClass = 0;
  BYTE statusCode = 0;
  BYTE value = 0;
  BYTE reserved = 0;
};

// Device status pairs (class, code) of 'G' replies.
struct StatusPair {
  BYTE statusClass;
  BYTE statusCode;
  friend constexpr bool operator==(StatusPair a, StatusPair b) {
    return a.statusClass == b.statusClass && a.statusCode == b.statusCode;
  }
};
inline constexpr StatusPair STATUS_HELLO_OK{1, 2};
inline constexpr StatusPair STATUS_ERR_0103{1, 3};  // access refused, no room
inline constexpr StatusPair STATUS_ERR_0104{1, 4};  // shared access blocked
inline constexpr StatusPair STATUS_LOGIN_OK{3, 1};  // value = access level
inline constexpr StatusPair STATUS_ERR_0302{3, 2};  // access denied
inline constexpr StatusPair STATUS_ERR_0303{3, 3};  // initialisation procedure failed
inline constexpr StatusPair STATUS_ERR_0304{3, 4};  // invalid request
inline constexpr StatusPair STATUS_ERR_0305{3, 5};  // insufficient rights
inline constexpr StatusPair STATUS_PASSWORD_CHANGED{4, 2};
inline constexpr StatusPair STATUS_PASSWORD_REFUSED{4, 3};
inline constexpr StatusPair STATUS_USER_COUNT{5, 2};
inline constexpr StatusPair STATUS_USER_DELETED{7, 2};
inline constexpr StatusPair STATUS_USER_CREATED{8, 2};
inline constexpr StatusPair STATUS_USER_CREATE_REFUSED{8, 3};
inline constexpr StatusPair STATUS_USER_EXISTS{8, 4};
inline constexpr StatusPair STATUS_USER_RENAMED{9, 3};
inline constexpr StatusPair STATUS_RIGHTS_CHANGED{10, 2};
inline constexpr StatusPair STATUS_RIGHTS_REFUSED{10, 3};

// Access levels granted at login.
enum : BYTE {
  ROLE_READER = 1,
  ROLE_USER = 2,
  ROLE_OPERATOR = 3,
  ROLE_ADMINISTRATOR = 4,
  ROLE_DEVICE = 5,
};

// Answer codes: the int passed first to the answer callback. Two values carry
// two meanings (22 and 25); a receiver knows which request it issued.
enum AnswerCode : int {
  ANS_CONNECT = 1,
  ANS_DISCONNECT = 2,
  ANS_COUNTERS_RESET = 5,
  ANS_COUNTERS_READ = 6,
  ANS_EVENTS_OPERATIONAL = 12,
  ANS_EVENTS_COMMAND = 13,
  ANS_EVENTS_TECHNOLOGICAL = 14,
  ANS_LOOP_TEST = 16,
  ANS_COUNTERS_BLOCK3 = 17,
  ANS_DEPLOY_DATE = 18,
  ANS_ETH_ACCESS = 19,
  ANS_USER_LIST = 20,
  ANS_USER_NEW = 21,
  ANS_USER_RENAME = 22,
  ANS_CONFIG_READ2 = 22,
  ANS_USER_RIGHTS = 23,
  ANS_USER_DELETE = 24,
  ANS_PASSWORD_CHANGE = 25,
  ANS_CLOCK_READ = 25,
  ANS_ACCESS_ARCHIVE = 26,
  ANS_STATUS2 = 28,
  ANS_LINK_ERROR = 71,
  ANS_CLOCK_SET = 108,
  ANS_CONFIG_WRITE2 = 114,
  ANS_CONFIG_SAVE2 = 115,
  ANS_61850_MODE = 122,
  ANS_RESTART2 = 138,
  ANS_REMOTE_CONFIG = 140,
  ANS_REMOTE_STATUS = 141,
  ANS_REMOTE_EVENTS_OPERATIONAL = 142,
  ANS_REMOTE_EVENTS_TECHNOLOGICAL = 143,
  ANS_REMOTE_EVENTS_COMMAND = 144,
  ANS_FILE_WRITE = 200,
  ANS_FILE_READ = 201,
};

// Result bytes of the procedures and of the older-style engine (Transact),
// the login and the account requests: every answer code except
// ANS_LINK_ERROR, ANS_FILE_READ and ANS_FILE_WRITE.
enum class Res : BYTE {
  RES_NONE = 0,  // no procedure has ended yet
  RES_OK = 1,
  RES_PORT_OPEN_FAILED = 2,
  RES_TXRX_ERROR = 3,
  RES_FRAME_ERROR = 4,
  RES_REFUSED = 5,
  RES_NO_ANSWER = 6,  // journal readers: stopped by the user; the login: the hello got no reply
  RES_TIMEOUT = 7,
  RES_NOT_SETTLED = 8,    // with ANS_LOOP_TEST
  RES2_ERR_0103 = 9,      // access-level change refused (10, 3)
  RES_UNEXPECTED = 10,
  RES2_ERR_0302 = 11,     // account creation refused (8, 3)
  RES_NOT_OK = 12,
  RES_ERR_0103 = 13,
  RES_ERR_0104 = 14,
  RES_BLOCK1_NOT_OK = 15,
  RES_BLOCK2_NOT_OK = 16,
  RES_BLOCK3_NOT_OK = 17,
  RES_PASSWORD_REFUSED = 18,
  RES_BLOCK4_NOT_OK = 19,
  RES_BLOCK5_NOT_OK = 20,
  RES_BLOCK6_NOT_OK = 21,
  RES_BLOCK7_NOT_OK = 22,
  RES_BLOCK8_NOT_OK = 23,
  RES_BLOCK9_NOT_OK = 24,
  RES_BLOCK10_NOT_OK = 25,
  RES_BLOCK11_NOT_OK = 26,
  RES_ERR_0302 = 32,
  RES_ERR_0303 = 33,
  RES_ERR_0304 = 34,
  RES_ERR_0305 = 35,
  RES_SEQUENCE_ERROR = 36,
  RES_NOT_OK_SAVE = 37,
  RES_WRONG_REPLY = 38,
  // The request found the link already closed when its turn came: nothing
  // of it went to the device (the same byte with ANS_LINK_ERROR).
  RES_NOT_SENT = 39,
};

// Result bytes that the newer-style engine (Transact2) answers with
// ANS_LINK_ERROR.
enum class Res2 : BYTE {
  RES_NO_ANSWER = 6,
  RES_WRONG_COMMAND = 8,
  RES2_ERR_0103 = 9,
  RES2_ERR_0104 = 10,
  RES2_ERR_0302 = 11,
  RES2_ERR_0303 = 12,
  RES2_ERR_0304 = 13,
  RES2_ERR_0305 = 14,
  // The device answered, but the reply of the last try failed its checks
  // (framing, length, CRC): a damaged reply, not silence.
  RES_DAMAGED_REPLY = 15,
  RES_NOT_SENT = 39,  // as Res::RES_NOT_SENT
};

constexpr BYTE ToByte(Res r) { return static_cast<BYTE>(r); }
constexpr BYTE ToByte(Res2 r) { return static_cast<BYTE>(r); }
static_assert(ToByte(Res::RES_NOT_SENT) == ToByte(Res2::RES_NOT_SENT));

// Whether a result byte says that the request was not sent: the link was
// already closed when its turn came (whatever its answer code).
constexpr bool IsNotSent(BYTE result) { return result == ToByte(Res::RES_NOT_SENT); }

// The older-style result byte of one of the six device error pairs, or
// RES_NONE when the pair is not one of them.
constexpr Res ErrorPairResult(StatusPair p) {
  if (p == STATUS_ERR_0103) return Res::RES_ERR_0103;
  if (p == STATUS_ERR_0104) return Res::RES_ERR_0104;
  if (p == STATUS_ERR_0302) return Res::RES_ERR_0302;
  if (p == STATUS_ERR_0303) return Res::RES_ERR_0303;
  if (p == STATUS_ERR_0304) return Res::RES_ERR_0304;
  if (p == STATUS_ERR_0305) return Res::RES_ERR_0305;
  return Res::RES_NONE;
}

// The newer-style result byte of one of the six device error pairs; false
// when the pair is not one of them.
constexpr bool ErrorPairResult2(StatusPair p, Res2& out) {
  if (p == STATUS_ERR_0103) { out = Res2::RES2_ERR_0103; return true; }
  if (p == STATUS_ERR_0104) { out = Res2::RES2_ERR_0104; return true; }
  if (p == STATUS_ERR_0302) { out = Res2::RES2_ERR_0302; return true; }
  if (p == STATUS_ERR_0303) { out = Res2::RES2_ERR_0303; return true; }
  if (p == STATUS_ERR_0304) { out = Res2::RES2_ERR_0304; return true; }
  if (p == STATUS_ERR_0305) { out = Res2::RES2_ERR_0305; return true; }
  return false;
}


// ---- counters, loop test, journals, remote device: sizes and codes
// Command counters: pages 1 and 2 (224 bytes each) side by side, and page 3
// (loop-test results and alarm-output counters).
constexpr unsigned COUNTER_PAGE_SIZE = 224;
constexpr unsigned COMMAND_COUNTERS_SIZE = 2 * COUNTER_PAGE_SIZE;  // 448
constexpr unsigned COUNTER_PAGE3_SIZE = 220;
constexpr unsigned STATUS_PAGE_SIZE = 228;  // each of the two status pages
constexpr unsigned ACK_SIZE = 8;          // "OK" acknowledgement of the older-style requests
constexpr unsigned RESTART_ACK_SIZE = 4;  // the restart's acknowledgement
constexpr unsigned REQUEST_DATA_SIZE = 4;  // loop-test code, direction parameter, control values

// LoopTestCode: bits 0..4 the selector, then the flags.
enum : BYTE {
  LOOPTEST_GROUP_1_8 = 25,
  LOOPTEST_GROUP_9_16 = 26,
  LOOPTEST_GROUP_17_24 = 27,
  LOOPTEST_ALL_COMMANDS = 28,
  LOOPTEST_SELECTOR_MASK = 0x1F,
  LOOPTEST_TPE2 = 0x20,
  LOOPTEST_BOTH = 0x40,
  LOOPTEST_1P1 = 0x80,
};
constexpr unsigned LOOPTEST_START_PAUSE_MS = 800;  // after the start is acknowledged
constexpr unsigned LOOPTEST_POLL_PAUSE_MS = 700;   // between readings of page 3
constexpr int LOOPTEST_MAX_PASSES = 5;             // readings after the first

// Ethernet access values (bytes 0 and 1 of the request).
constexpr BYTE ETH_ACCESS_ALLOWED = 0x55;
constexpr BYTE ETH_ACCESS_FORBIDDEN = 0xAA;

// Remote-device directions: 1..12.
constexpr BYTE REMOTE_DIRECTION_FIRST = 1;
constexpr BYTE REMOTE_DIRECTION_LAST = 12;

// Journals and the access archive.
constexpr unsigned JOURNAL_RECORDS = 3100;
constexpr unsigned JOURNAL_BUFFER_SIZE = 34100;  // 3,100 event records
constexpr unsigned ARCHIVE_RECORDS = 2115;
constexpr unsigned ARCHIVE_BUFFER_SIZE = 55000;  // 2,115 access records and 10 bytes
constexpr BYTE JOURNAL_END_MARK = 0xFF;          // both end-mark bytes
constexpr BYTE ARCHIVE_END_MARK = 0xAA;
constexpr BYTE JOURNAL_LAST_BLOCK = 254;         // after it the block number goes on with 2
constexpr BYTE JOURNAL_BLOCK_AFTER_WRAP = 2;

// Result bytes of the IEC 61850 file read (with ANS_FILE_READ).
enum class ResCidRead : BYTE {
  RES_OK = 1,
  RES_CIDR_STOPPED = 2,
  RES_CIDR_FILE_ERROR = 3,
  RES_CIDR_DEVICE_ERROR = 4,
  RES_CIDR_NO_FILE = 5,
  RES_CIDR_CHUNK_ERRORS = 7,
  RES_CIDR_CHECK_FAILED = 8,
  RES_CIDR_SEQUENCE_ERROR = 9,
};

// Result bytes of the IEC 61850 file write (with ANS_FILE_WRITE).
enum class ResCidWrite : BYTE {
  RES_OK = 1,
  RES_CIDW_STOPPED = 2,
  RES_CIDW_FILE_ERROR = 3,
  RES_CIDW_REFUSED = 4,
  RES_CIDW_OFFSET_ERROR = 5,
  RES_CIDW_CHECK_FAILED = 6,
  RES_CIDW_SEQUENCE_ERROR = 8,
};

constexpr BYTE ToByte(ResCidRead r) { return static_cast<BYTE>(r); }
constexpr BYTE ToByte(ResCidWrite r) { return static_cast<BYTE>(r); }
