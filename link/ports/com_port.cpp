/*
 * Drives a serial port on Linux termios, behind a port class whose error codes, DCB and time-out
 * settings follow the Win32 comm style. T_COMPort passes most calls to its current state object:
 * the closed state opens, locks and sets up the device, the opened state transfers data, and each
 * replaces itself with the other through m_state. The descriptor, time-outs, last accepted DCB and
 * error counters live in the port, so they outlast a change of state. The descriptor is
 * non-blocking: Read and Write try the system call first and wait with WaitOnDescriptor only when
 * it gives nothing. Failures leave a text for GetErrorText, and that text and the stored settings
 * share one mutex.
 */
#include "ports/com_port.h"

#include "platform.h"
#include "ports/com_numbers.h"
#include "ports/port_wait.h"
#include "ports/serial_lines.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>

namespace Lib_Ports {

namespace {

// On failure errno is still the one from tcgetattr, which the callers put in their message.
// Missing modem lines are no failure; the value -1 tells TermiosToDcb that there are none.
bool ReadDcb(int fd, const DCB* shadow, DCB* dcb) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) lines = -1;  // a pseudo-terminal has none
  *dcb = TermiosToDcb(tio, shadow, lines);
  return true;
}

// TIOCMBIS and TIOCMBIC change only the bits given in the mask, so switching DTR leaves RTS as it
// is, and the other way round.
void SetModemLine(int fd, int line, bool on) {
  // Modem lines are best effort: a pseudo-terminal has none.
  (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

// tcsetattr that accepts a line without parity or byte-size hardware. The C
// library reads the settings back and reports EINVAL when parity or byte size
// did not take; a pseudo-terminal has no such hardware (it always runs 8 bits
// without parity), like many virtual serial ports. When everything else was
// applied, the line is taken as set.
bool SetLine(int fd, const termios& want) {
  if (tcsetattr(fd, TCSANOW, &want) == 0) return true;
  if (errno != EINVAL) return false;
  termios got{};
  if (tcgetattr(fd, &got) != 0) {
    // tcgetattr has overwritten errno, so the refusal of the settings is put back as the reason
    // the callers will print.
    errno = EINVAL;
    return false;
  }
  // These control bits may differ without failing the call. Example: 7 bits with parity asked of a
  // pseudo-terminal that stays at 8 bits without parity differs only in CSIZE and PARENB and
  // passes, while an output speed that did not take still ends in EINVAL.
  const tcflag_t lineHardware = CSIZE | PARENB | PARODD | CMSPAR | CREAD;
  if (got.c_iflag == want.c_iflag && got.c_oflag == want.c_oflag && got.c_lflag == want.c_lflag &&
      (got.c_cflag & ~lineHardware) == (want.c_cflag & ~lineHardware) &&
      cfgetospeed(&got) == cfgetospeed(&want))
    return true;
  errno = EINVAL;
  return false;
}

// Starts from the line's current termios and lets DcbToTermios change it. The modem lines come
// last, so a DCB that is refused leaves DTR and RTS untouched.
bool WriteDcb(int fd, const DCB& d) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  if (!DcbToTermios(d, &tio)) return false;
  if (!SetLine(fd, tio)) return false;
  SetModemLine(fd, TIOCM_DTR, d.fDtrControl != DTR_CONTROL_DISABLE);
  // With CRTSCTS the driver moves RTS itself as flow control; setting it by hand would interfere,
  // so it is set only without hardware flow control.
  if (!(tio.c_cflag & CRTSCTS)) SetModemLine(fd, TIOCM_RTS, d.fRtsControl != RTS_CONTROL_DISABLE);
  return true;
}

// Drops unsent output as well as unread input, so it must not be used where a frame may still be
// going out; PurgeInput is for that case.
bool Purge(int fd) { return tcflush(fd, TCIOFLUSH) == 0; }
// A transfer's failure that means the line is gone: a hung-up line, a
// device that went away.
bool LineGoneError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }
// Discards what was received only: a frame still being sent goes out whole.
bool PurgeInput(int fd) { return tcflush(fd, TCIFLUSH) == 0; }

}  // namespace

CString FormatLineErrorReport(DWORD errors, const COMSTAT& status) {
  CString text;
  // Format replaces the whole text, so this line has to come before the additions. It is written
  // even when no error bit is set, and then shows Error:0.
  text.Format("ComConnectionError: ClearAllErrors(), Failed in call to ClearError(), Error:%d\n",
              static_cast<int>(errors));
  if (errors & CE_BREAK) text += "Аппаратура обнаружила SPACE.";
  if (errors & CE_FRAME) text += "Аппаратура обнаружила ошибку фрейма.";
  if (errors & CE_MODE) text += "Запрошенный режим не поддерживается.";
  if (errors & CE_OVERRUN) text += "Перегрузка последовательного порта.";
  if (errors & CE_RXOVER) text += "Принимающая очередь переполнена.";
  if (errors & CE_RXPARITY) text += "Аппаратура обнаружила ошибку четности.";
  if (errors & CE_TXFULL) text += "Буфер передачи заполнен.";
  text += "\n";
  if (status.fCtsHold) text += "Передатчик ожидает CTS сигнал, возможно оборудование не подключено.";
  if (status.fDsrHold) text += "Передатчик ожидает DSR сигнал.";
  if (status.fRlsdHold) text += "RLSD (receive-line-signal-detect) ожидание.";
  if (status.fXoffHold) text += "Ожидание передачи, принят XOFF.";
  if (status.fXoffSent) text += "Ожидание передачи, послан XOFF.";
  if (status.fEof) text += "передан EOF.";
  if (status.fTxim) text += "Ожидаются данные для передачи.";
  if (status.cbInQue != 0) text += "Неожиданные байты во входном буфере.";
  if (status.cbOutQue != 0) text += "Остались байты в выходном буфере.";
  return text;
}

// ---------------------------------------------------------------- Closed

int T_COMPort_State_Closed::Open(int port, int baud, int parity, int byteSize, int stopBits,
                                 int flow, int overlapped) {
  // The work goes through the port and not through this state object, because replacing m_state at
  // the end destroys the state while its method is still running. After that point only locals and
  // the return value may be used.
  T_COMPort& p = m_port;
  // Overlapped I/O has no meaning here: the value is only stored.
  const std::string path = ComDevicePath(port);
  if (path.empty()) {
    p.SetErrorFormat("ComPortError: CreateFile(), Failed to open the comms port, Error:%d\n", ENOENT);
    return 0;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier and makes later transfers answer EAGAIN,
  // which Read and Write depend on to apply their time-outs. O_NOCTTY keeps the line from becoming
  // the controlling terminal, and O_CLOEXEC keeps the descriptor, and the lock tied to it, out of
  // programs started later.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    p.SetErrorFormat("ComPortError: CreateFile(), Failed to open the comms port, Error:%d\n", errno);
    return 0;
  }
  // Exclusive use: a second open of the same device (by anyone, root too) is refused.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close(), which may change errno.
    const int err = errno;
    ::close(fd);
    p.SetErrorFormat("ComPortError: CreateFile(), Failed to open the comms port, Error:%d\n", err);
    return 0;
  }
  // From here on a failure must also reset m_handle, or the port would keep the number of a closed
  // descriptor that the system can hand out again.
  p.m_handle = fd;
  p.m_gone = false;

  DCB dcb;
  if (!ReadDcb(fd, nullptr, &dcb)) {
    const int err = errno;
    ::close(fd);
    p.m_handle = T_COMPort::INVALID_HANDLE_VALUE;
    p.SetErrorFormat("ComPortError: GetCommState(), Failed to open the comms port, Error:%d\n", err);
    return 0;
  }
  ApplyOpenSettings(&dcb, baud, parity, byteSize, stopBits, flow);
  if (!WriteDcb(fd, dcb)) {
    const int err = errno;
    ::close(fd);
    p.m_handle = T_COMPort::INVALID_HANDLE_VALUE;
    p.SetErrorFormat("CommPortError: SetCommState(), Failed to open the comms port, Error:%d\n", err);
    return 0;
  }
  p.m_shadow = dcb;
  p.m_haveShadow = true;
  p.m_timeouts = COMMTIMEOUTS{};  // the driver's: no time-outs
  // The kernel's counters run on across opens, so their present values become the baseline and
  // older errors are not reported as new. The values are listed in the field order of m_counters,
  // as in ReportLineErrors. Without counters the baseline stays zero.
  p.m_counters = {};
  serial_icounter_struct ic{};
  if (ioctl(fd, TIOCGICOUNT, &ic) == 0)
    p.m_counters = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
  // A failed purge leaves a message but does not fail the open, so a result of 1 can come with a
  // non-empty error text.
  if (!Purge(fd))
    p.SetErrorFormat(
        "ComPortError: Lib_Ports::T_COMPort_State_Closed::Open(), Failed in call to PurgeComm(), "
        "Error:%d\n",
        errno);
  // Reached only when the open has succeeded, so GetSettings keeps the previous values after a
  // failed one. The argument order differs from that of Open: byteSize comes after flow, and as
  // they are all int the compiler would not notice a swap.
  p.StoreSettings(port, baud, parity, stopBits, flow, byteSize, overlapped);
  p.m_state = std::make_unique<T_COMPort_State_Opened>(p);  // ends this state object
  return 1;
}

// ---------------------------------------------------------------- Opened

int T_COMPort_State_Opened::Close() {
  T_COMPort& p = m_port;
  const int fd = p.m_handle;
  p.m_handle = T_COMPort::INVALID_HANDLE_VALUE;
  p.m_gone = false;
  const int rc = ::close(fd);  // also releases the lock
  const int err = errno;
  // The descriptor is gone whatever close() said, so the port is Closed and
  // can be opened again; a failure is still reported.
  if (rc != 0)
    p.SetErrorFormat("CommPortError: CloseHandle(), Failed to close up the comms port, Error:%d\n", err);
  p.m_haveShadow = false;
  p.m_state = std::make_unique<T_COMPort_State_Closed>(p);  // ends this state object
  return rc == 0 ? 1 : 0;
}

// Returns the number of bytes stored, which is below count after a time-out, a wait given up or an
// error. Each round reads first and waits only when nothing is there, so bytes already received
// are delivered even if the time limit has passed.
unsigned long T_COMPort_State_Opened::Read(char* buffer, unsigned count) {
  T_COMPort& p = m_port;
  const int fd = p.m_handle;
  const COMMTIMEOUTS t = p.m_timeouts;
  if (count == 0) return 0;
  // An interval of MAXDWORD with both totals zero means no waiting at all: the read takes what has
  // already arrived, possibly nothing.
  const bool returnAtOnce = t.ReadIntervalTimeout == MAXDWORD &&
                            t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
  const bool totalLimit = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
  const bool gapLimit = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
  // Example: multiplier 2, constant 100 and count 50 give 2 * 50 + 100 = 200 ms from now. The cast
  // makes the product 64-bit, so a large multiplier does not wrap. With both totals zero the value
  // is ignored.
  const std::int64_t deadline = Lib_Platform::TickMs() +
                                std::int64_t(t.ReadTotalTimeoutMultiplier) * count +
                                t.ReadTotalTimeoutConstant;
  unsigned long got = 0;
  std::int64_t lastByteAt = 0;
  bool hangup = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + got, count - got);
    if (n > 0) {
      got += static_cast<unsigned long>(n);
      // Data that arrived before a hang-up can still be read, so the line counts as gone only when
      // a read after the hang-up signal brings no more bytes.
      hangup = false;
      if (got == count) return got;
      if (gapLimit) lastByteAt = Lib_Platform::TickMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if ((n < 0 && errno != EAGAIN) || hangup) {
      // errno is picked up before ReportLineErrors makes further system calls. A hang-up seen only
      // through the wait has no errno of its own and is given as EIO.
      const int error = n < 0 && errno != EAGAIN ? errno : EIO;
      p.ReportLineErrors(false);
      // Must follow ReportLineErrors, which replaces the error text; ReportLineGone appends to it.
      // Other read errors get the line report alone and do not mark the port as gone.
      if (hangup || LineGoneError(error)) p.ReportLineGone("Read", error);
      return got;
    }
    // Nothing waiting now.
    if (returnAtOnce) return got;
    // With an interval of MAXDWORD and a total limit, the read waits for the first data only and
    // then returns what it has instead of filling the buffer.
    if (t.ReadIntervalTimeout == MAXDWORD && got > 0) return got;
    std::int64_t until = totalLimit ? deadline : -1;
    if (got > 0 && gapLimit) {
      // The gap between bytes is timed only once something has arrived. Example: last byte at
      // 1000, interval 20 and deadline 1500 give a wait until 1020; with a deadline of 1010 the
      // total limit wins.
      const std::int64_t gapEnd = lastByteAt + t.ReadIntervalTimeout;
      until = until < 0 ? gapEnd : std::min(until, gapEnd);
    }
    short revents = 0;
    const PortWait wait = WaitOnDescriptor(fd, POLLIN, until, p.m_giveUp, &revents);
    // A time-out, or a wait given up: the partial count, no error.
    if (wait == PortWait::TimedOut || wait == PortWait::GivenUp) return got;
    if (wait == PortWait::Failed) {
      p.ReportLineErrors(false);
      return got;
    }
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) hangup = true;  // the next read decides
  }
}

// Returns the number of bytes handed to the driver, which may still be in its output queue and not
// yet on the line. The total limit is worked out as in Read; with both write totals zero there is
// no limit.
unsigned long T_COMPort_State_Opened::Write(const char* buffer, unsigned count) {
  T_COMPort& p = m_port;
  const int fd = p.m_handle;
  const COMMTIMEOUTS t = p.m_timeouts;
  if (count == 0) return 0;
  const bool totalLimit = t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0;
  const std::int64_t deadline = Lib_Platform::TickMs() +
                                std::int64_t(t.WriteTotalTimeoutMultiplier) * count +
                                t.WriteTotalTimeoutConstant;
  unsigned long done = 0;
  for (;;) {
    const ssize_t n = ::write(fd, buffer + done, count - done);
    if (n > 0) {
      done += static_cast<unsigned long>(n);
      if (done == count) return done;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      const int error = errno;
      // Discards both directions, so the part of the frame still queued is dropped too. It comes
      // before ReportLineGone because it replaces the error text.
      p.ClearAllErrors();
      if (LineGoneError(error)) p.ReportLineGone("Write", error);
      return done;
    }
    short revents = 0;
    const PortWait wait = WaitOnDescriptor(fd, POLLOUT, totalLimit ? deadline : -1, p.m_giveUp, &revents);
    if (wait == PortWait::TimedOut || wait == PortWait::GivenUp) return done;
    // Unlike Read, a hang-up signal ends the transfer at once, since there is no remaining data to
    // collect. A wait that itself failed says nothing about the line, so it does not mark the port
    // as gone.
    if (wait == PortWait::Failed || (revents & (POLLERR | POLLHUP | POLLNVAL))) {
      p.ClearAllErrors();
      if (wait != PortWait::Failed) p.ReportLineGone("Write", EIO);
      return done;
    }
  }
}

int T_COMPort_State_Opened::GetState(DCB* dcb) {
  T_COMPort& p = m_port;
  // The DCB last accepted is handed to ReadDcb along with the live settings. For a null pointer no
  // system call runs, so the message uses EINVAL and not a leftover errno.
  if (!dcb || !ReadDcb(p.m_handle, p.m_haveShadow ? &p.m_shadow : nullptr, dcb)) {
    p.SetErrorFormat(
        "CommPortError: Lib_Ports::T_COMPort_State_Opened::GetState(), Failed in call to "
        "GetCommState(), Error:%d\n",
        dcb ? errno : EINVAL);
    return 0;
  }
  return 1;
}

int T_COMPort_State_Opened::GetTimeouts(COMMTIMEOUTS* timeouts) {
  T_COMPort& p = m_port;
  // The time-outs exist only in m_timeouts, not in the driver. The fcntl call just checks that the
  // descriptor is still valid.
  if (!timeouts || fcntl(p.m_handle, F_GETFL) < 0) {
    p.SetErrorFormat(
        "ComPortError: Lib_Ports::T_COMPort_State_Opened::GetTimeouts(), Failed in call to "
        "GetCommTimeouts(), Error:%d\n",
        timeouts ? errno : EINVAL);
    return 0;
  }
  *timeouts = p.m_timeouts;
  return 1;
}

int T_COMPort_State_Opened::SetState(const DCB* dcb) {
  T_COMPort& p = m_port;
  if (!dcb || !WriteDcb(p.m_handle, *dcb)) {
    p.SetErrorFormat(
        "ComPortError: Lib_Ports::T_COMPort_State_Opened::SetState(), Failed in call to "
        "SetCommState(), Error:%d\n",
        dcb ? errno : EINVAL);
    return 0;
  }
  // Updated only after the line has taken the settings, so a refused DCB does not replace the last
  // accepted one.
  p.m_shadow = *dcb;
  p.m_haveShadow = true;
  return 1;
}

int T_COMPort_State_Opened::SetTimeouts(const COMMTIMEOUTS* timeouts) {
  T_COMPort& p = m_port;
  if (!timeouts || fcntl(p.m_handle, F_GETFL) < 0) {
    p.SetErrorFormat(
        "ComPortError: Lib_Ports::T_COMPort_State_Opened::SetTimeouts(), Failed in call to "
        "SetCommTimeouts(), Error:%d\n",
        timeouts ? errno : EINVAL);
    return 0;
  }
  p.m_timeouts = *timeouts;
  // Changing the time-outs also discards waiting input and unsent output, so it belongs between
  // exchanges and not inside one. A failed purge is reported, but the new time-outs stay in force
  // and the result is still 1.
  if (!Purge(p.m_handle))
    p.SetErrorFormat(
        "ComPortError: Lib_Ports::T_COMPort_State_Opened::SetTimeouts(), Failed in call to "
        "PurgeComm(), Error:%d\n",
        errno);
  return 1;
}

int T_COMPort_State_Opened::SetTimeouts(DWORD readInterval, DWORD readMultiplier,
                                        DWORD readConstant, DWORD writeMultiplier,
                                        DWORD writeConstant) {
  COMMTIMEOUTS t;
  t.ReadIntervalTimeout = readInterval;
  t.ReadTotalTimeoutMultiplier = readMultiplier;
  t.ReadTotalTimeoutConstant = readConstant;
  t.WriteTotalTimeoutMultiplier = writeMultiplier;
  t.WriteTotalTimeoutConstant = writeConstant;
  return SetTimeouts(&t);
}

void T_COMPort_State_Opened::ClearBufTxRx() {
  T_COMPort& p = m_port;
  if (!PurgeInput(p.m_handle))
    p.SetErrorFormat("ComPortError: ClearBufTxRx(), Failed in call to PurgeComm(), Error:%d\n", errno);
}

// ---------------------------------------------------------------- T_COMPort

T_COMPort::T_COMPort() : m_state(std::make_unique<T_COMPort_State_Closed>(*this)) {}

// Closing through the state gives back the descriptor and its lock. A port that is already closed
// is left alone.
T_COMPort::~T_COMPort() {
  if (m_state->IsOpen()) m_state->Close();
}

int T_COMPort::GetState(DCB* dcb) { return m_state->GetState(dcb); }
int T_COMPort::GetTimeouts(COMMTIMEOUTS* timeouts) { return m_state->GetTimeouts(timeouts); }
int T_COMPort::SetState(const DCB* dcb) { return m_state->SetState(dcb); }
int T_COMPort::SetTimeouts(const COMMTIMEOUTS* timeouts) { return m_state->SetTimeouts(timeouts); }
int T_COMPort::SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                           DWORD writeMultiplier, DWORD writeConstant) {
  return m_state->SetTimeouts(readInterval, readMultiplier, readConstant, writeMultiplier,
                              writeConstant);
}
int T_COMPort::Close() { return m_state->Close(); }
int T_COMPort::IsOpen() { return m_state->IsOpen(); }
unsigned long T_COMPort::Read(char* buffer, unsigned count, bool) {
  // Cleared first, so that a text found after the call belongs to this transfer and not to an
  // earlier one. The last parameter is not used.
  SetErrorText(CString());
  return m_state->Read(buffer, count);
}
unsigned long T_COMPort::Write(const char* buffer, unsigned count, bool) {
  SetErrorText(CString());
  return m_state->Write(buffer, count);
}
void T_COMPort::ClearBufTxRx() { m_state->ClearBufTxRx(); }

void T_COMPort::DiscardUntilQuiet(unsigned quietMs, unsigned limitMs) {
  if (!m_state->IsOpen()) return;
  // The namespace is needed: inside the class the bare name would find this method and not the
  // free function. The callback empties the input through the state, so output in progress is left
  // to finish.
  Lib_Ports::DiscardUntilQuiet(m_handle, quietMs, limitMs, m_giveUp, [this] {
    m_state->ClearBufTxRx();
    return true;
  });
}

InputWait T_COMPort::WaitForInput(std::int64_t deadlineMs) {
  // A closed port has no descriptor to wait on and is answered as Gone at once.
  if (!m_state->IsOpen()) return InputWait::Gone;
  return WaitForInputOn(m_handle, deadlineMs, m_giveUp);
}

// The longest a read of one byte can wait: multiplier 2 and constant 100 give 102 ms. A limit on
// the gap alone does not count, because Read applies it only after the first byte, so such a port
// yields READ_WAIT_WITHOUT_LIMIT.
unsigned T_COMPort::ReadWaitMs() const {
  const COMMTIMEOUTS& t = m_timeouts;
  if (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0)
    return t.ReadTotalTimeoutMultiplier + t.ReadTotalTimeoutConstant;
  if (t.ReadIntervalTimeout == MAXDWORD) return 0;  // a read returns at once
  return READ_WAIT_WITHOUT_LIMIT;
}

int T_COMPort::Open(int port, int baud, int parity, int byteSize, int stopBits, int flow,
                    int overlapped) {
  SetErrorText(CString());
  return m_state->Open(port, baud, parity, byteSize, stopBits, flow, overlapped);
}

// The parameter object picks the matching call for a COM port, so the caller need not know its
// concrete type. A null pointer gives 0 and leaves the error text as it was.
int T_COMPort::Open(std::shared_ptr<IPortParams> params) {
  return params ? params->OpenCOM(*this) : 0;
}

int T_COMPort::Search(std::shared_ptr<IPortParams> params) {
  return params ? params->SearchCOM(*this) : 0;
}

T_PortSettings T_COMPort::GetSettings() const {
  // The copy is made under the lock, so a reader in another thread never sees half-stored
  // settings.
  std::lock_guard<std::mutex> lock(m_textMutex);
  return m_settings;
}

CString T_COMPort::GetErrorText() const {
  std::lock_guard<std::mutex> lock(m_textMutex);
  return m_errorText;
}

void T_COMPort::SetErrorText(const CString& text) {
  std::lock_guard<std::mutex> lock(m_textMutex);
  m_errorText = text;
}

void T_COMPort::StoreSettings(int port, int baud, int parity, int stopBits, int flow,
                              int byteSize, int overlapped) {
  std::lock_guard<std::mutex> lock(m_textMutex);
  m_settings.comPort = port;
  m_settings.baudRate = baud;
  m_settings.parity = parity;
  m_settings.stopBits = stopBits;
  m_settings.flowControl = flow;
  m_settings.byteSize = byteSize;
  m_settings.overlapped = overlapped;
}

void T_COMPort::ClearAllErrors() { ReportLineErrors(true); }

void T_COMPort::ReportLineErrors(bool purgeOutput) {
  // Line errors since the last look, from the kernel's counters; a device
  // without counters (a pseudo-terminal) reports none.
  DWORD errors = 0;
  serial_icounter_struct ic{};
  if (m_handle >= 0 && ioctl(m_handle, TIOCGICOUNT, &ic) == 0) {
    // Any difference from the baseline counts, so a counter that wraps around is still noticed.
    // Example: frame was 3 and is now 5, so CE_FRAME is set; the baseline then becomes 5 and the
    // next look reports nothing unless it moves again.
    if (ic.frame != m_counters.frame) errors |= CE_FRAME;
    if (ic.parity != m_counters.parity) errors |= CE_RXPARITY;
    if (ic.overrun != m_counters.overrun) errors |= CE_OVERRUN;
    if (ic.brk != m_counters.brk) errors |= CE_BREAK;
    if (ic.buf_overrun != m_counters.bufOverrun) errors |= CE_RXOVER;
    m_counters = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
  }
  COMSTAT status;
  if (m_handle >= 0) {
    termios tio{};
    int lines = 0;
    // A low CTS holds the transmitter back only under hardware flow control, so the line is not
    // looked at without CRTSCTS.
    if (tcgetattr(m_handle, &tio) == 0 && (tio.c_cflag & CRTSCTS) &&
        ioctl(m_handle, TIOCMGET, &lines) == 0)
      status.fCtsHold = (lines & TIOCM_CTS) == 0;
    int queued = 0;
    // The queue lengths have to be read before the purge below, which empties the queues.
    if (ioctl(m_handle, TIOCINQ, &queued) == 0 && queued > 0) status.cbInQue = static_cast<DWORD>(queued);
    queued = 0;
    if (ioctl(m_handle, TIOCOUTQ, &queued) == 0 && queued > 0)
      status.cbOutQue = static_cast<DWORD>(queued);
  }
  CString text = FormatLineErrorReport(errors, status);
  // If the purge fails, its message replaces the whole report, because Format overwrites the text.
  // errno is used here before another call can change it.
  if (!(purgeOutput ? Purge(m_handle) : PurgeInput(m_handle)))
    text.Format("ComPortError: ClearAllErrors(), Failed in call to PurgeComm(), Error:%d\n", errno);
  SetErrorText(text);
}

void T_COMPort::ReportLineGone(const char* method, int error) {
  // Stays set until the port is closed or opened again.
  m_gone = true;
  CString line;
  line.Format("ComPortError: Lib_Ports::T_COMPort_State_Opened::%s(), The line hung up, Error:%d\n", method, error);
  std::lock_guard<std::mutex> lock(m_textMutex);
  // Puts the new line on a row of its own when the report before it does not end with a line
  // break. The text is changed directly under the lock; calling SetErrorText here would lock the
  // same non-recursive mutex twice.
  if (!m_errorText.IsEmpty() && m_errorText[m_errorText.GetLength() - 1] != L'\n') m_errorText += CString("\n");
  m_errorText += line;
}

// Appends to the list in ascending order and does not clear it first. Without a list nothing is
// probed, and the result is 1 all the same.
int T_COMPort::EnumeratePorts(PortList* found) {
  if (!found) return 1;
  for (int n = 0; n <= MAX_COM_NUMBER; ++n) {
    const std::string path = ComDevicePath(n);
    if (path.empty()) continue;
    // O_NONBLOCK: the probe never waits for a carrier; EIO/ENXIO (no such
    // hardware) and every other failure count as not present.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    termios tio{};
    // A port that is open elsewhere, even in this same program, already holds the lock and is left
    // out. The tcgetattr call drops paths that open but do not behave as a terminal. Closing the
    // descriptor releases the probe's own lock.
    const bool usable = flock(fd, LOCK_EX | LOCK_NB) == 0 && tcgetattr(fd, &tio) == 0;
    ::close(fd);
    if (usable) found->push_back(n);
  }
  return 1;
}

}  // namespace Lib_Ports
