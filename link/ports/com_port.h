// Serial port over a Linux tty (termios, poll, flock).
#pragma once
#include "ports/ports.h"

#include <memory>
#include <mutex>

namespace Lib_Ports {

class T_COMPort;

// Line status beside the error mask of ClearAllErrors.
struct COMSTAT {
  bool fCtsHold = false;
  bool fDsrHold = false;
  bool fRlsdHold = false;
  bool fXoffHold = false;
  bool fXoffSent = false;
  bool fEof = false;
  bool fTxim = false;
  DWORD cbInQue = 0;
  DWORD cbOutQue = 0;
};

// The error text that ClearAllErrors leaves: the error mask (CE_* bits) in
// decimal, then one Russian sentence per line error and per line condition.
CString FormatLineErrorReport(DWORD errors, const COMSTAT& status);

// Port states. Every operation of the base state refuses (0 / nothing).
class T_COMPort_State {
 public:
  explicit T_COMPort_State(T_COMPort& port) : m_port(port) {}
  virtual ~T_COMPort_State() = default;
  virtual int IsOpen() { return 0; }
  virtual int Open(int, int, int, int, int, int, int) { return 0; }
  virtual int Close() { return 0; }
  virtual unsigned long Read(char*, unsigned) { return 0; }
  virtual unsigned long Write(const char*, unsigned) { return 0; }
  virtual int GetState(DCB*) { return 0; }
  virtual int GetTimeouts(COMMTIMEOUTS*) { return 0; }
  virtual int SetState(const DCB*) { return 0; }
  virtual int SetTimeouts(const COMMTIMEOUTS*) { return 0; }
  virtual int SetTimeouts(DWORD, DWORD, DWORD, DWORD, DWORD) { return 0; }
  virtual void ClearBufTxRx() {}

 protected:
  T_COMPort& m_port;
};

class T_COMPort_State_Closed : public T_COMPort_State {
 public:
  using T_COMPort_State::T_COMPort_State;
  int Open(int port, int baud, int parity, int byteSize, int stopBits, int flow,
           int overlapped) override;
};

class T_COMPort_State_Opened : public T_COMPort_State {
 public:
  using T_COMPort_State::T_COMPort_State;
  int IsOpen() override { return 1; }
  int Close() override;
  unsigned long Read(char* buffer, unsigned count) override;
  unsigned long Write(const char* buffer, unsigned count) override;
  int GetState(DCB* dcb) override;
  int GetTimeouts(COMMTIMEOUTS* timeouts) override;
  int SetState(const DCB* dcb) override;
  int SetTimeouts(const COMMTIMEOUTS* timeouts) override;
  int SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                  DWORD writeMultiplier, DWORD writeConstant) override;
  void ClearBufTxRx() override;
};

class T_COMPort : public IPort {
 public:
  static constexpr int INVALID_HANDLE_VALUE = -1;

  T_COMPort();
  ~T_COMPort() override;
  T_COMPort(const T_COMPort&) = delete;
  T_COMPort& operator=(const T_COMPort&) = delete;

  int GetState(DCB* dcb) override;
  int GetTimeouts(COMMTIMEOUTS* timeouts) override;
  T_PortSettings GetSettings() const override;
  int SetState(const DCB* dcb) override;
  int SetTimeouts(const COMMTIMEOUTS* timeouts) override;
  int SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                  DWORD writeMultiplier, DWORD writeConstant) override;
  int Search(std::shared_ptr<IPortParams> params) override;
  int Open(std::shared_ptr<IPortParams> params) override;
  int Close() override;
  int IsOpen() override;
  // useTimeout is not used: the COMMTIMEOUTS bound every serial transfer.
  // A transfer whose wait is given up (SetGiveUpCheck) ends as at its
  // time-out: the count moved so far, no error.
  unsigned long Read(char* buffer, unsigned count, bool useTimeout) override;
  unsigned long Write(const char* buffer, unsigned count, bool useTimeout) override;
  void ClearAllErrors() override;
  CString GetErrorText() const override;
  // Discards the input the driver holds; what is being sent goes on.
  void ClearBufTxRx() override;
  void DiscardUntilQuiet(unsigned quietMs, unsigned limitMs) override;
  InputWait WaitForInput(std::int64_t deadlineMs) override;
  // The read total time-out for one byte (constant and multiplier), as the
  // COMMTIMEOUTS in force bound a read.
  unsigned ReadWaitMs() const override;
  void SetGiveUpCheck(GiveUpCheck check) override { m_giveUp = std::move(check); }
  // A transfer met the line's hang-up (the other end of a pseudo-terminal
  // closed, an adapter went): its error text ends with a line that says so.
  bool LineGone() const override { return m_gone; }

  // Probes COM numbers 0 to 254 through the COM-number table and appends each
  // one that can be opened and locked right now. Never blocks. Result 1.
  int EnumeratePorts(PortList* found);
  int Open(int port, int baud, int parity, int byteSize, int stopBits, int flow, int overlapped);

  // The open descriptor, INVALID_HANDLE_VALUE while closed.
  int GetHandle() const { return m_handle; }

 private:
  friend class T_COMPort_State_Closed;
  friend class T_COMPort_State_Opened;

  void SetErrorText(const CString& text);
  // ClearAllErrors; after a failed read only the input is purged, so that a
  // frame being sent goes out whole.
  void ReportLineErrors(bool purgeOutput);
  // After the report of a transfer that met the hang-up: the line is gone,
  // and a line naming `method` and `error` ends the text.
  void ReportLineGone(const char* method, int error);
  template <class... A>
  void SetErrorFormat(const char* fmt, const A&... a) {
    CString t;
    t.Format(fmt, a...);
    SetErrorText(t);
  }
  void StoreSettings(int port, int baud, int parity, int stopBits, int flow, int byteSize,
                     int overlapped);

  int m_handle = INVALID_HANDLE_VALUE;
  mutable std::mutex m_textMutex;  // guards m_settings and m_errorText only
  T_PortSettings m_settings;
  CString m_errorText;
  std::unique_ptr<T_COMPort_State> m_state;
  GiveUpCheck m_giveUp;
  bool m_gone = false;  // see LineGone

  // Kept beside the line: time-outs in force, DCB fields the tty cannot hold,
  // and the kernel's error counters at the last ClearAllErrors.
  COMMTIMEOUTS m_timeouts{};
  DCB m_shadow{};
  bool m_haveShadow = false;
  struct Counters {
    int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
  } m_counters;
};

}  // namespace Lib_Ports
