// Byte-stream ports (serial and TCP), their parameter objects and factories.
//
// A port is used by one thread at a time (the connection's worker), except
// GetErrorText and GetSettings, which any thread may call: every port guards
// its error text and settings record with a small lock of its own that is
// never held during I/O.
#pragma once
#include "ports/commtypes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Lib_Ports {

class IPortParams;
class T_COMPort;
class T_NETPort;

// Whether a port is to give up waiting on the line (see IPort::SetGiveUpCheck).
using GiveUpCheck = std::function<bool()>;
// The longest a port waits on the line before it asks its give-up check again.
constexpr unsigned GIVE_UP_SLICE_MS = 100;

// How a wait for input ended (IPort::WaitForInput): input can be read; the
// deadline came first; the wait was given up (SetGiveUpCheck); the line is
// gone (the peer closed, the line hung up, a failure).
enum class InputWait { Ready, TimedOut, GivenUp, Gone };
// IPort::ReadWaitMs of a port whose reads wait for input without a limit.
constexpr unsigned READ_WAIT_WITHOUT_LIMIT = ~0u;

class IPort {
 public:
  virtual ~IPort() = default;
  virtual int GetState(DCB* dcb) = 0;
  virtual int GetTimeouts(COMMTIMEOUTS* timeouts) = 0;
  virtual T_PortSettings GetSettings() const = 0;
  virtual int SetState(const DCB* dcb) = 0;
  virtual int SetTimeouts(const COMMTIMEOUTS* timeouts) = 0;
  virtual int SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                          DWORD writeMultiplier, DWORD writeConstant) = 0;
  virtual int Search(std::shared_ptr<IPortParams> params) = 0;
  virtual int Open(std::shared_ptr<IPortParams> params) = 0;
  virtual int Close() = 0;
  virtual int IsOpen() = 0;
  // Number of bytes moved; 0 when nothing moved or the port is closed;
  // TRANSFER_FAILED (all bits set) when a TCP port's call failed.
  virtual unsigned long Read(char* buffer, unsigned count, bool useTimeout) = 0;
  virtual unsigned long Write(const char* buffer, unsigned count, bool useTimeout) = 0;
  virtual void ClearAllErrors() = 0;
  // The failure of the port's last open, read or write (each begins by
  // clearing it), so a message never shows an older failure; empty when
  // that operation did not fail or failed without a text of its own.
  virtual CString GetErrorText() const = 0;
  virtual void ClearBufTxRx() = 0;
  // Discards input as it comes until the line has been quiet for `quietMs`,
  // at most `limitMs` in all; a wait given up (SetGiveUpCheck), a peer gone
  // or a failure ends it (the next transfer meets that). Every port makes
  // this wait: without it a late reply would answer the next request.
  virtual void DiscardUntilQuiet(unsigned quietMs, unsigned limitMs) = 0;
  // Waits until input can be read (input the port already holds counts),
  // at the latest until the monotonic time `deadlineMs` (Lib_Platform::TickMs;
  // a deadline already past still looks once). Nothing is read.
  virtual InputWait WaitForInput(std::int64_t deadlineMs) = 0;
  // The longest one Read waits for input to begin when none comes, with the
  // time-outs in force (READ_WAIT_WITHOUT_LIMIT: as long as it takes).
  virtual unsigned ReadWaitMs() const = 0;
  // What the port asks while it waits on the line (for input, for room to
  // send, for the peer to accept), once before each slice of at most
  // GIVE_UP_SLICE_MS: while it says true, nothing waits. A wait under way
  // ends as its time-out would, and a later open or transfer moves only what
  // the line holds or takes at once. Time-outs, counts and results are
  // otherwise those of the port. Set before the port is used; the check runs
  // on the thread that uses the port. A port that never waits ignores it.
  virtual void SetGiveUpCheck(GiveUpCheck check) { (void)check; }
  // Whether a transfer since the port was opened found the line gone: the
  // peer closed or reset the connection, the serial line hung up. Nothing
  // more comes or goes until the port is opened again, so nothing is to be
  // asked again; the error text of that transfer says so. Open and close
  // clear it. The thread that uses the port.
  virtual bool LineGone() const { return false; }
};

// Port parameters, applied by double dispatch: a port asks the question of
// its own kind and only the matching parameter class answers by calling the
// port back; every other answer is 0 and does nothing.
class IPortParams {
 public:
  virtual ~IPortParams() = default;
  virtual int SearchNET(T_NETPort& port);
  virtual int SearchUSB(T_COMPort& port);
  virtual int SearchCOM(T_COMPort& port);
  virtual int OpenNET(T_NETPort& port);
  virtual int OpenUSB(T_COMPort& port);
  virtual int OpenCOM(T_COMPort& port);
};

// Serial port parameters. Codes: parity 0 none, 1 odd, 2 even, 3 mark,
// 4 space; stop bits 0 one, 1 one and a half, 2 two; flow control 0 to 5
// (none, RTS/CTS, DTR/CTS, RTS/DSR, DTR/DSR, XON/XOFF).
class T_COMPortParams : public IPortParams {
 public:
  T_COMPortParams(int portNumber, int baudRate, int parity, int byteSize, int stopBits,
                  int flowControl, int overlapped, PortList* foundPorts);
  int SearchCOM(T_COMPort& port) override;  // port.EnumeratePorts(foundPorts)
  int OpenCOM(T_COMPort& port) override;    // port.Open(the seven values)

  int portNumber;
  int baudRate;
  int parity;
  int byteSize;
  int stopBits;
  int flowControl;
  int overlapped;
  PortList* foundPorts;  // not owned; may be null
};

// USB-serial adapter parameters: a serial port; product and vendor id play no
// part in opening.
class T_USBPortParams : public IPortParams {
 public:
  T_USBPortParams(int portNumber, int baudRate, int parity, int byteSize, int stopBits,
                  int flowControl, int overlapped, PortList* foundPorts, int productId,
                  int vendorId);
  int OpenCOM(T_COMPort& port) override;
  int OpenUSB(T_COMPort& port) override;

  int portNumber;
  int baudRate;
  int parity;
  int byteSize;
  int stopBits;
  int flowControl;
  int overlapped;
  PortList* foundPorts;
  int productId;
  int vendorId;
};

class T_NETPortParams : public IPortParams {
 public:
  T_NETPortParams(const CString& address, unsigned short tcpPort, unsigned short addressFamily,
                  int socketType, int protocol);
  int OpenNET(T_NETPort& port) override;  // port.Open(address, port, family, type, protocol)

  CString address;
  unsigned short tcpPort;
  unsigned short addressFamily;
  int socketType;
  int protocol;
};

// Factories: a new port in state Closed.
std::unique_ptr<IPort> CreateCOMPort();
std::unique_ptr<IPort> CreateNETPort();

}  // namespace Lib_Ports
