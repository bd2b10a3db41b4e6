// Small records that the port interface carries: the serial line settings (DCB),
// the serial time-outs (COMMTIMEOUTS), the socket start-up record and the
// settings record every port keeps. Our own definitions with the field names
// the device-link code has always used; nothing here comes from a system header
// except sockaddr_in.
#pragma once
#include "cstring.h"
#include "wintypes.h"

#include <netinet/in.h>

#include <vector>

namespace Lib_Ports {

// List of COM port numbers that a port search appends to.
using PortList = std::vector<int>;

// Count returned by Read/Write of a port that failed outright (the socket
// error value: all bits set). Callers compare a count for equality with the
// count they asked for, so a failure can never pass for a full transfer.
constexpr unsigned long TRANSFER_FAILED = ~0UL;

// Parity codes.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;

// Stop-bit codes.
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

// Two-bit DTR and RTS control fields.
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// Line error bits reported by ClearAllErrors.
constexpr DWORD CE_RXOVER = 0x0001;
constexpr DWORD CE_OVERRUN = 0x0002;
constexpr DWORD CE_RXPARITY = 0x0004;
constexpr DWORD CE_FRAME = 0x0008;
constexpr DWORD CE_BREAK = 0x0010;
constexpr DWORD CE_TXFULL = 0x0100;
constexpr DWORD CE_MODE = 0x8000;

// "No interval limit" value of ReadIntervalTimeout.
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// Serial line settings. Flags are whole fields here (not bit-fields); the
// two-bit control fields hold the *_CONTROL_* values above.
struct DCB {
  DWORD DCBlength = sizeof(DCB);
  DWORD BaudRate = 0;
  DWORD fBinary = 1;
  DWORD fParity = 0;
  DWORD fOutxCtsFlow = 0;
  DWORD fOutxDsrFlow = 0;
  DWORD fDtrControl = DTR_CONTROL_ENABLE;
  DWORD fDsrSensitivity = 0;
  DWORD fTXContinueOnXoff = 0;
  DWORD fOutX = 0;
  DWORD fInX = 0;
  DWORD fErrorChar = 0;
  DWORD fNull = 0;
  DWORD fRtsControl = RTS_CONTROL_ENABLE;
  DWORD fAbortOnError = 0;
  WORD XonLim = 0;
  WORD XoffLim = 0;
  BYTE ByteSize = 8;
  BYTE Parity = NOPARITY;
  BYTE StopBits = ONESTOPBIT;
  char XonChar = 0x11;
  char XoffChar = 0x13;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
};

// Serial time-outs in milliseconds. Read: the gap allowed between two bytes,
// and a total of multiplier x count + constant; write: multiplier x count +
// constant. All zero means "no time-out". A time-out ends the transfer with
// the bytes moved so far and is not an error.
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout = 0;
  DWORD ReadTotalTimeoutMultiplier = 0;
  DWORD ReadTotalTimeoutConstant = 0;
  DWORD WriteTotalTimeoutMultiplier = 0;
  DWORD WriteTotalTimeoutConstant = 0;
};

// Socket library start-up record. Sockets need no start-up here; the record
// is kept so the settings read back as they always did.
struct WSADATA {
  WORD wVersion = 0;
  WORD wHighVersion = 0;
};

constexpr unsigned short DEFAULT_NET_PORT = 48666;

// The settings record every port keeps (serial ports use the first seven
// fields, the TCP port the rest). The initial values are those of a new port.
struct T_PortSettings {
  T_PortSettings();

  int comPort = 1;
  int baudRate = 9600;
  int parity = 0;
  int stopBits = 0;
  int flowControl = 0;
  int byteSize = 8;
  int overlapped = 0;
  WSADATA wsaData{};
  sockaddr_in socketAddress{};  // family AF_INET, port 48666 (network order), address 0
  int socketType = 1;           // SOCK_STREAM
  int protocol = 0;
  CString address = "127.0.0.1";
  unsigned short tcpPort = DEFAULT_NET_PORT;

  // Puts the TCP fields back to their initial values.
  void ResetNet();
};

}  // namespace Lib_Ports
