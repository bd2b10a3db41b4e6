// TCP port over a BSD stream socket (IPv4).
#pragma once
#include "ports/ports.h"

#include <array>
#include <memory>
#include <mutex>

namespace Lib_Ports {

// Receive and send time-out of a transfer made with useTimeout; it stays in
// force for later transfers of the open socket.
constexpr unsigned SOCKET_TIMEOUT_MS = 5000;
// How long an open waits for the peer to accept before it gives up.
constexpr unsigned CONNECT_TIMEOUT_MS = 21000;
// What one recv may take beyond the bytes a read asks for: two whole frames
// (a frame is at most 264 bytes), so a reply that has arrived is taken by the
// read of its header and its rest comes from memory.
constexpr unsigned READ_AHEAD_SIZE = 528;

class T_NETPort;

class T_NETPort_State {
 public:
  explicit T_NETPort_State(T_NETPort& port) : m_port(port) {}
  virtual ~T_NETPort_State() = default;
  virtual int Open(const CString&, unsigned short, unsigned short, int, int) { return 0; }
  virtual int Close() { return 0; }
  virtual int IsOpen() { return 0; }
  virtual unsigned long Read(char*, unsigned, bool) { return 0; }
  virtual unsigned long Write(const char*, unsigned, bool) { return 0; }

 protected:
  T_NETPort& m_port;
};

class T_NETPort_State_Closed : public T_NETPort_State {
 public:
  using T_NETPort_State::T_NETPort_State;
  int Open(const CString& address, unsigned short port, unsigned short family, int type,
           int protocol) override;
};

class T_NETPort_State_Opened : public T_NETPort_State {
 public:
  using T_NETPort_State::T_NETPort_State;
  int Close() override;
  int IsOpen() override { return 1; }
  unsigned long Read(char* buffer, unsigned count, bool useTimeout) override;
  unsigned long Write(const char* buffer, unsigned count, bool useTimeout) override;
};

class T_NETPort : public IPort {
 public:
  static constexpr int INVALID_SOCKET = -1;

  T_NETPort();
  ~T_NETPort() override;
  T_NETPort(const T_NETPort&) = delete;
  T_NETPort& operator=(const T_NETPort&) = delete;

  // No meaning for a socket: 0 / nothing.
  int GetState(DCB*) override { return 0; }
  int GetTimeouts(COMMTIMEOUTS*) override { return 0; }
  int SetState(const DCB*) override { return 0; }
  int SetTimeouts(const COMMTIMEOUTS*) override { return 0; }
  int SetTimeouts(DWORD, DWORD, DWORD, DWORD, DWORD) override { return 0; }
  void ClearAllErrors() override {}
  // Discards whatever input is already waiting (a reply that came after its
  // time-out), read ahead or still in the socket, without waiting for more;
  // nothing is sent. Open port only.
  void ClearBufTxRx() override;
  void DiscardUntilQuiet(unsigned quietMs, unsigned limitMs) override;
  // Input read ahead counts as input waiting.
  InputWait WaitForInput(std::int64_t deadlineMs) override;
  // The receive time-out in force, else the one a read with useTimeout sets.
  unsigned ReadWaitMs() const override { return m_receiveTimeoutMs ? m_receiveTimeoutMs : m_transferTimeoutMs; }

  T_PortSettings GetSettings() const override;
  int Search(std::shared_ptr<IPortParams>) override { return 0; }
  int Open(std::shared_ptr<IPortParams> params) override;
  int Close() override;
  int IsOpen() override;
  // Bytes moved by one call; 0 when the peer has closed (read), with a text
  // that says so; TRANSFER_FAILED on failure, with the error text set.
  // A read takes input read ahead first, without a system call; when there is
  // none it waits for input (the receive time-out bounds the wait) and takes
  // what has arrived in one recv, up to READ_AHEAD_SIZE, keeping what the
  // caller did not ask for. A write waits for room as long as it needs it
  // (the send time-out bounds the whole write).
  // A write starts a new request: input read ahead and not taken before it
  // came before the request and can be no reply to it, so it is dropped.
  // Every wait is made in slices and can be given up (SetGiveUpCheck): a read
  // then fails with its own text, a write with what went (TRANSFER_FAILED
  // and its text when nothing did), an open with 0.
  unsigned long Read(char* buffer, unsigned count, bool useTimeout) override;
  unsigned long Write(const char* buffer, unsigned count, bool useTimeout) override;
  CString GetErrorText() const override;
  void SetGiveUpCheck(GiveUpCheck check) override { m_giveUp = std::move(check); }
  // A read that found the peer's close, or a transfer the socket failed
  // (a reset, a connection timed out): the connection is over.
  bool LineGone() const override { return m_gone; }

  int Open(const CString& address, unsigned short port, unsigned short family, int type,
           int protocol);

  // Time-outs in milliseconds; tests shorten them.
  void SetConnectTimeoutMs(unsigned ms) { m_connectTimeoutMs = ms; }
  void SetTransferTimeoutMs(unsigned ms) { m_transferTimeoutMs = ms; }

 private:
  friend class T_NETPort_State_Closed;
  friend class T_NETPort_State_Opened;

  void SetErrorText(const CString& text);
  void DropReadAhead() { m_aheadBegin = m_aheadEnd = 0; }
  // Drops what waits for the socket; false once the peer has closed or the
  // socket failed.
  bool DiscardWaiting();

  int m_socket = INVALID_SOCKET;
  mutable std::mutex m_textMutex;  // guards m_settings and m_errorText only
  T_PortSettings m_settings;
  CString m_errorText;
  std::unique_ptr<T_NETPort_State> m_state;
  unsigned m_connectTimeoutMs = CONNECT_TIMEOUT_MS;
  unsigned m_transferTimeoutMs = SOCKET_TIMEOUT_MS;
  // Time-outs in force on the open socket (0: none yet, a wait without limit).
  unsigned m_receiveTimeoutMs = 0;
  unsigned m_sendTimeoutMs = 0;
  GiveUpCheck m_giveUp;
  bool m_gone = false;  // see LineGone
  // Input received and not yet read: m_readAhead[m_aheadBegin, m_aheadEnd).
  std::array<char, READ_AHEAD_SIZE> m_readAhead{};
  unsigned m_aheadBegin = 0;
  unsigned m_aheadEnd = 0;
};

}  // namespace Lib_Ports
