/*
 * Exercises a serial port class and the helpers beneath it: the table of COM numbers, the
 * translation between DCB and termios, and the text of line errors. The port tests open the slave
 * side of a pseudo-terminal while the test plays the device on the master side, so bytes,
 * time-outs, purges and hang-ups pass through a real kernel line. The fixture's resolver turns a
 * COM number into the path a test mapped, so Map has to come before Open. The table, translation
 * and report tests open no port.
 */
#include "ports/com_numbers.h"
#include "ports/com_port.h"
#include "ports/net_port.h"
#include "ports/serial_lines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <map>
#include <memory>
#include <string>

using namespace Lib_Ports;

namespace {

// A pseudo-terminal: the port opens the slave side, the test plays the
// device on the master side.
class Pty {
 public:
  // slave_ stays empty unless the open, the grant and the unlock all succeed, in this order: the
  // slave cannot be opened before the master has unlocked it. A failure is not reported here; it
  // shows when the port's Open fails on the empty path.
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_ = ptsname(master_);
  }
  ~Pty() { CloseMaster(); }
  const std::string& SlavePath() const { return slave_; }
  // A failed ASSERT_EQ returns from Send alone, so the calling test goes on. The macro also needs
  // the function to return void.
  void Send(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Returns fewer than n bytes when 2 s pass with nothing to read or when a read fails, so a
  // caller compares the result with what it expects. The 2 s start anew with each poll.
  std::string Receive(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      char buf[257];
      // In packet mode each read begins with a byte of its own: 0 before
      // data, else the line's report alone.
      const size_t head = packets_ ? 1 : 0;
      // Asks for no more than is still missing, so later bytes stay queued for the next call. With
      // n = 9 and nothing received yet, packet mode asks for 10: one status byte and up to 9 of
      // data. The cap of 256 plus the status byte just fills buf.
      ssize_t got = ::read(master_, buf, std::min(sizeof buf - 1, n - out.size()) + head);
      if (got <= 0) break;
      // A report carries no data: its bits are kept for TakeReports and it does not count towards
      // n.
      if (head && buf[0] != TIOCPKT_DATA) {
        reports_ |= buf[0];
        continue;
      }
      out.append(buf + head, size_t(got) - head);
    }
    return out;
  }
  // Packet mode: the line reports to this end when the port's side throws
  // away its input (TIOCPKT_FLUSHREAD) or its output (TIOCPKT_FLUSHWRITE).
  bool ReportFlushes() {
    int on = 1;
    // Receive has to know whether a status byte precedes the data, so packets_ is set only if the
    // line accepted the mode.
    packets_ = ::ioctl(master_, TIOCPKT, &on) == 0;
    return packets_;
  }
  // The reports since the last call, those still waiting included.
  int TakeReports() {
    // The zero time-out takes only what already waits. Call this in packet mode and after the
    // expected data has been received: a data packet met here ends the loop, and its bytes are
    // dropped.
    for (pollfd p{master_, POLLIN, 0}; ::poll(&p, 1, 0) == 1;) {
      char buf[257];
      const ssize_t got = ::read(master_, buf, sizeof buf);
      if (got <= 0 || buf[0] == TIOCPKT_DATA) break;
      reports_ |= buf[0];
    }
    const int reports = reports_;
    reports_ = 0;
    return reports;
  }
  void CloseMaster() {
    // Closing the master hangs up the slave side. The -1 keeps the destructor, which comes here
    // too, from closing the same descriptor number a second time.
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_;
  bool packets_ = false;
  // Report bits OR-ed together by Receive and TakeReports until TakeReports hands them out and
  // clears them.
  int reports_ = 0;
};

// Waits until the port's descriptor has input, so a purge meets it.
bool InputArrives(const T_COMPort& port) {
  // Bytes written to the master may reach the slave a moment later. A purge or read issued at once
  // could run ahead of them, hence this wait, bounded at 10 s.
  pollfd p{port.GetHandle(), POLLIN, 0};
  return ::poll(&p, 1, 10000) == 1;
}

// The steady clock is not moved by changes of the system time, so the limits checked against it
// hold.
std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// COM numbers point at the test's devices only.
class ComPortTest : public ::testing::Test {
 protected:
  void Map(int number, const std::string& path) { paths_[number] = path; }
  // Declared before resolver_, so it is built first and destroyed last: the lambda reads it
  // through this at each lookup, and paths mapped later count too.
  std::map<int, std::string> paths_;
  // An unmapped number gives an empty path, which keeps the tests away from the machine's own
  // ports; Open then fails with ENOENT.
  ScopedComPathResolver resolver_{[this](int n) {
    auto it = paths_.find(n);
    return it == paths_.end() ? std::string() : it->second;
  }};
};

constexpr const char* kCreateFileText = "ComPortError: CreateFile(), Failed to open the comms port, Error:%d\n";

CString Expected(const char* fmt, int err) {
  CString t;
  t.Format(fmt, err);
  return t;
}

}  // namespace

// The cases sit on the edges of the three ranges: 1 to 32 are ttyS, 33 to 96 ttyUSB, 97 to 160
// ttyACM. The index is the number less the first of its range, so 96 gives 96 - 33 = 63.
TEST(ComNumberTable, MapsRangesBothWays) {
  struct Case {
    int number;
    const char* path;
  } cases[] = {{0, ""},         {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"}, {33, "/dev/ttyUSB0"},
               {96, "/dev/ttyUSB63"}, {97, "/dev/ttyACM0"}, {160, "/dev/ttyACM63"}, {161, ""}, {254, ""}};
  for (const Case& c : cases) EXPECT_EQ(DefaultComDevicePath(c.number), c.path) << c.number;
  for (int n = 0; n <= MAX_COM_NUMBER; ++n) {
    const std::string path = DefaultComDevicePath(n);
    if (!path.empty()) {
      // The way back takes the bare name, so the 5 characters of "/dev/" are cut off.
      EXPECT_EQ(ComNumberOfTty(path.substr(5)), n) << path;
    }
  }
  // Near misses: no index, a leading zero, a trailing letter, an index past its range. Without a
  // range check ttyS32 would become 33, the number of ttyUSB0.
  for (const char* name : {"tty0", "ttyUSB", "ttyS01", "ttyACM64", "ttyS32", "console", "ttyUSB1x"})
    EXPECT_EQ(ComNumberOfTty(name), -1) << name;
}

TEST_F(ComPortTest, NewPortHasInitialSettingsAndRefusesEverything) {
  T_COMPort port;
  const T_PortSettings s = port.GetSettings();
  EXPECT_EQ(s.comPort, 1);
  EXPECT_EQ(s.baudRate, 9600);
  EXPECT_EQ(s.parity, 0);
  EXPECT_EQ(s.stopBits, 0);
  EXPECT_EQ(s.flowControl, 0);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(s.overlapped, 0);
  EXPECT_EQ(s.socketAddress.sin_family, AF_INET);
  // The socket address holds the port in network byte order, hence htons; tcpPort below is the
  // same number in host order.
  EXPECT_EQ(s.socketAddress.sin_port, htons(48666));
  EXPECT_EQ(s.address, CString("127.0.0.1"));
  EXPECT_EQ(s.tcpPort, 48666);
  EXPECT_EQ(s.socketType, 1);

  char buf[4];
  DCB dcb;
  COMMTIMEOUTS t;
  EXPECT_EQ(port.IsOpen(), 0);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Read(buf, 4, true), 0u);
  EXPECT_EQ(port.Write(buf, 4, true), 0u);
  EXPECT_EQ(port.GetState(&dcb), 0);
  EXPECT_EQ(port.SetState(&dcb), 0);
  EXPECT_EQ(port.GetTimeouts(&t), 0);
  EXPECT_EQ(port.SetTimeouts(&t), 0);
  EXPECT_EQ(port.SetTimeouts(1, 2, 3, 4, 5), 0);
  port.ClearBufTxRx();
  // Refusing a call on a closed port is not an error to report, so the text is still empty after
  // all the calls above.
  EXPECT_EQ(port.GetErrorText(), CString(""));
}

TEST_F(ComPortTest, OpenAndCloseFollowTheStateRulesAndTheDeviceIsExclusive) {
  Pty pty;
  Map(5, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(5, 115200, 2, 8, 0, 0, 0), 1) << port.GetErrorText().ToUtf8();
  EXPECT_EQ(port.IsOpen(), 1);
  const T_PortSettings s = port.GetSettings();
  EXPECT_EQ(s.comPort, 5);
  EXPECT_EQ(s.baudRate, 115200);
  EXPECT_EQ(s.parity, 2);
  // The refused call must not touch the settings either: the rate stays at 115200, not 9600.
  EXPECT_EQ(port.Open(5, 9600, 0, 8, 0, 0, 0), 0) << "open while open";
  EXPECT_EQ(port.GetSettings().baudRate, 115200);

  // Both ports live in one process, so the exclusion has to work between two descriptors of the
  // same process; a lock owned by the process as a whole would not stop the second.
  T_COMPort second;
  EXPECT_EQ(second.Open(5, 9600, 0, 8, 0, 0, 0), 0) << "a second open of the device is refused";
  EXPECT_EQ(second.GetErrorText(), Expected(kCreateFileText, EWOULDBLOCK));
  EXPECT_EQ(second.GetSettings().comPort, 1) << "a failed open keeps the initial settings";

  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(port.IsOpen(), 0);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(second.Open(5, 9600, 0, 8, 0, 0, 0), 1) << "free again after the close";
}

TEST_F(ComPortTest, OpenFailuresLeaveTheRightText) {
  Map(4, "/nonexistent/ttyNONE");
  Map(6, "/dev/null");
  // Opens without trouble but is no terminal, so the failure comes one step later, at reading the
  // line's state, with ENOTTY.
  struct Case {
    int number;
    const char* fmt;
    int err;
  } cases[] = {
      {4, kCreateFileText, ENOENT},    // no such device
      {8, kCreateFileText, ENOENT},    // a number outside the table
      {6, "ComPortError: GetCommState(), Failed to open the comms port, Error:%d\n", ENOTTY},
  };
  for (const Case& c : cases) {
    T_COMPort port;
    EXPECT_EQ(port.Open(c.number, 9600, 0, 8, 0, 0, 0), 0);
    EXPECT_EQ(port.GetErrorText(), Expected(c.fmt, c.err)) << c.number;
    EXPECT_EQ(port.IsOpen(), 0);
    // Matters most for number 6, where the device had already been opened when the failure came:
    // no handle may remain.
    EXPECT_EQ(port.GetHandle(), T_COMPort::INVALID_HANDLE_VALUE);
  }
}

TEST_F(ComPortTest, OpenThroughParametersUsesTheSerialValuesOnly) {
  Pty pty;
  Map(9, pty.SlavePath());
  T_COMPort port;
  PortList list;
  // Network parameters are refused and leave the port closed, so the serial open that follows can
  // succeed.
  EXPECT_EQ(port.Open(std::make_shared<T_NETPortParams>(CString("127.0.0.1"), 48666, 2, 1, 0)), 0);
  ASSERT_EQ(port.Open(std::make_shared<T_USBPortParams>(9, 57600, 1, 7, 2, 0, 0, &list, 0x6015, 0x0403)), 1);
  // The settings repeat what was asked for, here 7 bits and odd parity; GetState below asks the
  // line itself.
  const T_PortSettings s = port.GetSettings();
  EXPECT_EQ(s.comPort, 9);
  EXPECT_EQ(s.baudRate, 57600);
  EXPECT_EQ(s.parity, 1);
  EXPECT_EQ(s.byteSize, 7);
  EXPECT_EQ(s.stopBits, 2);
  DCB dcb;
  ASSERT_EQ(port.GetState(&dcb), 1);
  // A pseudo-terminal keeps speed and stop bits (it forces 8 bits, no parity).
  EXPECT_EQ(dcb.BaudRate, 57600u);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  EXPECT_TRUE(list.empty());
}

TEST(SerialLineSettings, OpenChangesFollowParityStopBitsAndFlowTables) {
  DCB driver;  // what a driver might report: every field set to something
  driver.BaudRate = 38400;
  driver.Parity = MARKPARITY;
  driver.ByteSize = 7;
  driver.StopBits = TWOSTOPBITS;
  driver.fOutxCtsFlow = 1;
  driver.fOutxDsrFlow = 1;
  driver.fDtrControl = DTR_CONTROL_DISABLE;
  driver.fRtsControl = RTS_CONTROL_TOGGLE;
  driver.fDsrSensitivity = 1;
  driver.fOutX = driver.fInX = 1;
  driver.XonChar = 'a';
  driver.XoffChar = 'b';
  driver.XonLim = 7;
  driver.XoffLim = 8;
  // Values outside the tables keep what the driver reported: parity 7 leaves MARKPARITY, stop bits
  // 3 leave TWOSTOPBITS, and flow 9 leaves all four flow flags at 1. Flow 0 clears those flags yet
  // leaves the DTR and RTS modes alone. Flows 1 to 4 pair CTS or DSR with a handshake on RTS or
  // DTR.
  struct Case {
    int parity, stopBits, flow;
    BYTE wantParity, wantStop;
    DWORD cts, dsr, dtr, rts, outX, inX;
  } cases[] = {
      {2, 0, 0, EVENPARITY, ONESTOPBIT, 0, 0, DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE, 0, 0},
      {7, 3, 0, MARKPARITY, TWOSTOPBITS, 0, 0, DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE, 0, 0},
      {0, 1, 1, NOPARITY, ONE5STOPBITS, 1, 0, DTR_CONTROL_DISABLE, RTS_CONTROL_HANDSHAKE, 0, 0},
      {1, 2, 2, ODDPARITY, TWOSTOPBITS, 1, 0, DTR_CONTROL_HANDSHAKE, RTS_CONTROL_TOGGLE, 0, 0},
      {3, 0, 3, MARKPARITY, ONESTOPBIT, 0, 1, DTR_CONTROL_DISABLE, RTS_CONTROL_HANDSHAKE, 0, 0},
      {4, 0, 4, SPACEPARITY, ONESTOPBIT, 0, 1, DTR_CONTROL_HANDSHAKE, RTS_CONTROL_TOGGLE, 0, 0},
      {0, 0, 5, NOPARITY, ONESTOPBIT, 0, 0, DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE, 1, 1},
      {-1, -1, 9, MARKPARITY, TWOSTOPBITS, 1, 1, DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE, 1, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // A fresh copy for each row, so a value left by one row cannot pass for the result of the
    // next.
    DCB d = driver;
    ApplyOpenSettings(&d, 9600, c.parity, 8, c.stopBits, c.flow);
    EXPECT_EQ(d.BaudRate, 9600u);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, c.wantParity);
    EXPECT_EQ(d.StopBits, c.wantStop);
    EXPECT_EQ(d.fOutxCtsFlow, c.cts);
    EXPECT_EQ(d.fOutxDsrFlow, c.dsr);
    EXPECT_EQ(d.fDtrControl, c.dtr);
    EXPECT_EQ(d.fRtsControl, c.rts);
    EXPECT_EQ(d.fOutX, c.outX);
    EXPECT_EQ(d.fInX, c.inX);
    // Cleared in every row, even for flow 9, which leaves the other flow flags untouched.
    EXPECT_EQ(d.fDsrSensitivity, 0u);
    // Only flow 5 sets the XON and XOFF characters (0x11 and 0x13) and the limits of 100;
    // otherwise the driver's 'a', 'b', 7 and 8 must survive.
    const bool xon = c.flow == 5;
    EXPECT_EQ(d.XonChar, xon ? 0x11 : 'a');
    EXPECT_EQ(d.XoffChar, xon ? 0x13 : 'b');
    EXPECT_EQ(d.XonLim, xon ? 100 : 7);
    EXPECT_EQ(d.XoffLim, xon ? 100 : 8);
  }
}

TEST(SerialLineSettings, LineSettingsSurviveTheTripThroughTermios) {
  for (BYTE parity : {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY}) {
    for (BYTE size : {5, 6, 7, 8}) {
      // One and a half stop bits are not tried: termios has a single flag, CSTOPB, and can tell
      // only one from two.
      for (BYTE stop : {ONESTOPBIT, TWOSTOPBITS}) {
        DCB d;
        d.BaudRate = 115200;
        d.Parity = parity;
        d.ByteSize = size;
        d.StopBits = stop;
        // Only the output direction is set, so the checks on fOutX and fInX show that the two are
        // carried separately.
        d.fOutX = 1;
        termios tio{};
        ASSERT_TRUE(DcbToTermios(d, &tio));
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw line";
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        const DCB back = TermiosToDcb(tio, nullptr, -1);
        EXPECT_EQ(back.BaudRate, 115200u);
        EXPECT_EQ(back.Parity, parity);
        EXPECT_EQ(back.ByteSize, size);
        EXPECT_EQ(back.StopBits, stop);
        EXPECT_EQ(back.fOutX, 1u);
        EXPECT_EQ(back.fInX, 0u);
      }
    }
  }
  DCB rtscts;
  rtscts.BaudRate = 9600;
  // The RTS handshake alone is enough to set CRTSCTS. That one flag covers both directions, so the
  // way back reports fOutxCtsFlow as well, though it was not set here.
  rtscts.fRtsControl = RTS_CONTROL_HANDSHAKE;
  termios tio{};
  ASSERT_TRUE(DcbToTermios(rtscts, &tio));
  EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
  // The last argument holds the modem line bits: TIOCM_DTR reads back as DTR enabled, and 0
  // further down as DTR and RTS disabled. The handshake comes from CRTSCTS, not from these bits.
  const DCB back = TermiosToDcb(tio, nullptr, TIOCM_DTR);
  EXPECT_EQ(back.fOutxCtsFlow, 1u);
  EXPECT_EQ(back.fRtsControl, RTS_CONTROL_HANDSHAKE);
  EXPECT_EQ(back.fDtrControl, DTR_CONTROL_ENABLE);
  const DCB lowered = TermiosToDcb(termios{}, nullptr, 0);
  EXPECT_EQ(lowered.fDtrControl, DTR_CONTROL_DISABLE);
  EXPECT_EQ(lowered.fRtsControl, RTS_CONTROL_DISABLE);
}

TEST(SerialLineSettings, ValuesTheTtyCannotTakeAreRefused) {
  struct Case {
    DWORD baud;
    BYTE size, parity, stop;
  } cases[] = {{12345, 8, 0, 0}, {9600, 9, 0, 0}, {9600, 4, 0, 0}, {9600, 8, 5, 0}, {9600, 8, 0, 3}};
  for (const Case& c : cases) {
    DCB d;
    d.BaudRate = c.baud;
    d.ByteSize = c.size;
    d.Parity = c.parity;
    d.StopBits = c.stop;
    termios tio{};
    // Cleared so that the EINVAL of the row before cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(DcbToTermios(d, &tio));
    EXPECT_EQ(errno, EINVAL);
  }
}

TEST_F(ComPortTest, FlowControlAndStopBitsReachThePseudoTerminal) {
  Pty pty;
  Map(3, pty.SlavePath());
  {
    // The block ends this port's life before the second open, since the device is exclusive. The
    // line keeps its settings in between because the master stays open.
    T_COMPort port;
    ASSERT_EQ(port.Open(3, 9600, 2, 8, 2, 5, 0), 1) << port.GetErrorText().ToUtf8();
    DCB dcb;
    ASSERT_EQ(port.GetState(&dcb), 1);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    EXPECT_EQ(dcb.fOutX, 1u);
    EXPECT_EQ(dcb.fInX, 1u);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    EXPECT_EQ(dcb.XonLim, 100);
  }
  // Stop bits 3: the line keeps what the last user left.
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 2, 8, 3, 1, 0), 1);
  DCB dcb;
  ASSERT_EQ(port.GetState(&dcb), 1);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
  EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_HANDSHAKE);
  // Flow 1 switches off the XON/XOFF left by the first open, so only the stop bits are carried
  // over.
  EXPECT_EQ(dcb.fOutX, 0u);
}

TEST_F(ComPortTest, ParityOpensAgainAndAgainOnALineWithoutParityHardware) {
  Pty pty;  // a pseudo-terminal always runs 8 bits without parity
  Map(3, pty.SlavePath());
  for (int parity = 0; parity < 5; ++parity) {
    for (int i = 0; i < 4; ++i) {
      // Destroyed at the end of each pass, which frees the device for the next open. The line
      // drops the parity every time, so Open has to accept a line that does not read back as
      // asked.
      T_COMPort port;
      EXPECT_EQ(port.Open(3, 115200, parity, 8, 0, 0, 0), 1) << parity << ": " << port.GetErrorText().ToUtf8();
    }
  }
}

TEST_F(ComPortTest, SetStateRefusesWhatTheLineCannotCarry) {
  Pty pty;
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1);
  DCB dcb;
  ASSERT_EQ(port.GetState(&dcb), 1);
  // The rest of the DCB is as the line gave it, so the speed alone can cause the refusal. The port
  // stays open, and the valid speed below is accepted.
  dcb.BaudRate = 12345;
  EXPECT_EQ(port.SetState(&dcb), 0);
  EXPECT_EQ(port.GetErrorText(),
            Expected("ComPortError: Lib_Ports::T_COMPort_State_Opened::SetState(), Failed in call to "
                     "SetCommState(), Error:%d\n",
                     EINVAL));
  dcb.BaudRate = 19200;
  EXPECT_EQ(port.SetState(&dcb), 1);
  DCB back;
  ASSERT_EQ(port.GetState(&back), 1);
  EXPECT_EQ(back.BaudRate, 19200u);
}

TEST_F(ComPortTest, WrittenBytesReachThePeerAndReadsTakeWhatItSends) {
  Pty pty;
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 115200, 2, 8, 0, 0, 0), 1);
  // Time-outs of the login's kind, long enough for a busy machine.
  ASSERT_EQ(port.SetTimeouts(5000, 2, 5000, 1, 5000), 1);
  // The length is given because the fifth byte is 0; built from the literal alone, the string
  // would end after four bytes.
  const std::string frame("\x68\x04\x04\x68\x00\x0a\x0d\xff\x16", 9);
  EXPECT_EQ(port.Write(frame.data(), unsigned(frame.size()), true), frame.size());
  EXPECT_EQ(pty.Receive(frame.size()), frame) << "raw: no translation of CR, LF or 0xff";

  pty.Send(frame);
  char buf[9] = {};
  EXPECT_EQ(port.Read(buf, 9, true), 9u);
  EXPECT_EQ(std::string(buf, 9), frame);
  EXPECT_EQ(port.GetErrorText(), CString(""));
}

TEST_F(ComPortTest, SilentPeerEndsTheReadAtTheTotalTimeoutWithoutError) {
  Pty pty;
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1);
  ASSERT_EQ(port.SetTimeouts(20, 10, 60, 0, 0), 1);  // total 10 x 4 + 60 = 100 ms
  COMMTIMEOUTS t;
  ASSERT_EQ(port.GetTimeouts(&t), 1);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 60u);
  char buf[4];
  const auto start = std::chrono::steady_clock::now();
  // The 20 ms interval limit does not end this read: it measures the gap between bytes, and none
  // comes.
  EXPECT_EQ(port.Read(buf, 4, true), 0u);
  const auto ms = ElapsedMs(start);
  // The 10 ms below the computed 100 allow for rounding; the upper limit is wide for a busy
  // machine.
  EXPECT_GE(ms, 90) << "waits for the whole total";
  EXPECT_LT(ms, 3000) << "and not forever";
  EXPECT_EQ(port.GetErrorText(), CString("")) << "a time-out is no error";
  EXPECT_FALSE(port.LineGone()) << "nor a hang-up";
}

TEST_F(ComPortTest, AWaitIsGivenUpWhenTheCheckSaysSoAndEndsAsAtItsTimeOut) {
  Pty pty;
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1);
  ASSERT_EQ(port.SetTimeouts(0, 0, 60000, 0, 0), 1);  // a minute in all
  int asks = 0;
  // Turns true at the third question, so the read ends after two slices instead of a minute.
  port.SetGiveUpCheck([&asks] { return ++asks >= 3; });
  char buf[4] = {};
  EXPECT_EQ(port.Read(buf, 4, true), 0u) << "given up after two slices";
  EXPECT_EQ(asks, 3);
  EXPECT_EQ(port.GetErrorText(), CString("")) << "as a time-out: no error";
  // While it says so, what is there still moves, and nothing waits for more.
  pty.Send("ab");
  ASSERT_TRUE(InputArrives(port));
  // asks only grows, so the check still says to give up: the read returns the 2 bytes there
  // instead of waiting for 4.
  EXPECT_EQ(port.Read(buf, 4, true), 2u);
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(port.Write("ping", 4, true), 4u);
  EXPECT_EQ(pty.Receive(4), "ping");
}

TEST_F(ComPortTest, PeerThatStopsAfterTwoBytesGivesThePartialCount) {
  Pty pty;
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1);
  // A long total but a short gap: the gap after the second byte ends the read.
  ASSERT_EQ(port.SetTimeouts(50, 0, 10000, 0, 0), 1);
  pty.Send("ab");
  char buf[4] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buf, 4, true), 2u);
  // The limit lies well between the 50 ms gap and the 10 s total, so it tells which of them ended
  // the read.
  EXPECT_LT(ElapsedMs(start), 5000) << "ended by the gap, not by the total";
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(port.GetErrorText(), CString(""));
}

// A purge discards what was received; a frame still on its way out
// (written, not yet taken by the peer) goes out whole.
TEST_F(ComPortTest, PurgeDiscardsWaitingInput) {
  Pty pty;
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1);
  ASSERT_EQ(port.SetTimeouts(0, 0, 200, 0, 200), 1);
  pty.Send("stale");
  ASSERT_TRUE(InputArrives(port));
  // Written before the purge, so that bytes wait in both directions when it comes.
  ASSERT_EQ(port.Write("frame", 5, true), 5u);
  port.ClearBufTxRx();
  EXPECT_EQ(pty.Receive(5), "frame");
  char buf[5];
  // Waits out the 200 ms total and finds nothing, which shows that "stale" is gone; "fresh" then
  // shows that the line still receives.
  EXPECT_EQ(port.Read(buf, 5, true), 0u);
  pty.Send("fresh");
  ASSERT_TRUE(InputArrives(port));
  EXPECT_EQ(port.Read(buf, 5, true), 5u);
  EXPECT_EQ(std::string(buf, 5), "fresh");
}

// A purge before a request drops what came in, never what is still on its
// way out. The far end here reads nothing until the purge is over: its line
// takes in the first 4 KB of a long frame and the rest is still queued on
// the port's side when the purge comes. The frame arrives whole, and the
// line never reports the port's output thrown away.
TEST_F(ComPortTest, APurgeLetsAFrameBeingSentGoOutWhole) {
  Pty pty;
  ASSERT_TRUE(pty.ReportFlushes());
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1);
  ASSERT_EQ(port.SetTimeouts(0, 0, 200, 0, 2000), 1);
  pty.TakeReports();  // opening and setting the time-outs purge both ways
  // 3 x 4096 + 3 = 12291 bytes, well past the first 4 KB, with an ending that shows the tail
  // arrived.
  const std::string frame = std::string(3 * 4096, 'x') + "end";
  ASSERT_EQ(port.Write(frame.data(), static_cast<unsigned>(frame.size()), true), frame.size());
  port.ClearBufTxRx();
  const std::string got = pty.Receive(frame.size());
  // Compared inside EXPECT_TRUE so that a failure prints two sizes and not two strings of 12 KB.
  EXPECT_TRUE(got == frame) << got.size() << " bytes of the " << frame.size() << " sent arrived";
  const int reports = pty.TakeReports();
  EXPECT_EQ(reports & TIOCPKT_FLUSHWRITE, 0) << "the port's output was thrown away";
  // Guards the check above: had no purge reached the line, the missing output report would prove
  // nothing.
  EXPECT_NE(reports & TIOCPKT_FLUSHREAD, 0) << "no purge reached the line";
}

TEST_F(ComPortTest, HungUpPeerMakesTheReadFailWithTheLineReport) {
  Pty pty;
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1);
  ASSERT_EQ(port.SetTimeouts(0, 0, 20000, 0, 0), 1);
  pty.CloseMaster();
  char buf[4];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buf, 4, true), 0u);
  EXPECT_LT(ElapsedMs(start), 10000) << "a hang-up is no time-out";
  const std::string text = port.GetErrorText().ToUtf8();
  // The text opens with whichever step failed first, clearing the errors or purging, so both
  // beginnings are accepted.
  EXPECT_TRUE(text.rfind("ComConnectionError: ClearAllErrors(), Failed in call to ClearError(), Error:0\n\n", 0) == 0 ||
              text.rfind("ComPortError: ClearAllErrors(), Failed in call to PurgeComm(), Error:", 0) == 0)
      << text;
  // The line is gone, and the text's last line says so.
  EXPECT_TRUE(port.LineGone());
  const std::string hungUp = "\nComPortError: Lib_Ports::T_COMPort_State_Opened::Read(), The line hung up, Error:5\n";
  // Compares the tail only. The size check comes first because the unsigned subtraction would wrap
  // on a shorter text.
  EXPECT_TRUE(text.size() > hungUp.size() && text.compare(text.size() - hungUp.size(), hungUp.size(), hungUp) == 0)
      << text;
  EXPECT_EQ(port.Write("ping", 4, true), 0u);
  EXPECT_TRUE(port.LineGone());
  EXPECT_NE(port.GetErrorText().ToUtf8().find("Write(), The line hung up, Error:"), std::string::npos)
      << port.GetErrorText().ToUtf8();
  ASSERT_EQ(port.Close(), 1);
  // Closing resets the hang-up mark, which the failed read and write had left set.
  EXPECT_FALSE(port.LineGone());
}

TEST_F(ComPortTest, FailedCloseStillReleasesThePort) {
  Pty pty;
  Map(3, pty.SlavePath());
  T_COMPort port;
  ASSERT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1);
  ::close(port.GetHandle());  // the descriptor goes away behind the port's back
  // Nothing may open a descriptor between the two closes: it could get the same number, and this
  // close would then succeed on it.
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.GetErrorText(),
            Expected("CommPortError: CloseHandle(), Failed to close up the comms port, Error:%d\n", EBADF));
  EXPECT_EQ(port.IsOpen(), 0);
  EXPECT_EQ(port.GetHandle(), T_COMPort::INVALID_HANDLE_VALUE);
  EXPECT_EQ(port.Open(3, 9600, 0, 8, 0, 0, 0), 1) << "can be opened again";
  EXPECT_EQ(port.GetErrorText(), CString("")) << "the open began anew: the failed close is no longer news";
}

TEST_F(ComPortTest, ProbeListsFreeSerialDevicesOnly) {
  Pty a, b, held;
  Map(3, a.SlavePath());
  Map(7, b.SlavePath());
  Map(9, held.SlavePath());
  Map(11, "/nonexistent/ttyNONE");
  Map(12, "/dev/null");
  T_COMPort holder;
  ASSERT_EQ(holder.Open(9, 9600, 0, 8, 0, 0, 0), 1);

  T_COMPort probe;
  // The entry already there shows that the probe appends and does not clear the list.
  PortList found{100};
  EXPECT_EQ(probe.EnumeratePorts(&found), 1);
  EXPECT_EQ(found, (PortList{100, 3, 7})) << "appended, held and non-serial devices left out";
  EXPECT_EQ(probe.IsOpen(), 0);
  EXPECT_EQ(probe.Search(std::make_shared<T_COMPortParams>(1, 9600, 0, 8, 0, 0, 0, &found)), 1);
  // A second search appends its finds again, without looking for duplicates.
  EXPECT_EQ(found, (PortList{100, 3, 7, 3, 7}));
  EXPECT_EQ(probe.Search(std::make_shared<T_USBPortParams>(1, 9600, 0, 8, 0, 0, 0, &found, 1, 2)), 0);
}

TEST(LineErrorReport, ListsErrorsThenLineConditionsInOrder) {
  COMSTAT status;
  status.fCtsHold = true;
  // CE_FRAME (8) and CE_RXPARITY (4) add up to the 12 in the text.
  EXPECT_EQ(FormatLineErrorReport(CE_FRAME | CE_RXPARITY, status),
            CString("ComConnectionError: ClearAllErrors(), Failed in call to ClearError(), Error:12\n"
                    "Аппаратура обнаружила ошибку фрейма.Аппаратура обнаружила ошибку четности.\n"
                    "Передатчик ожидает CTS сигнал, возможно оборудование не подключено."));
  COMSTAT all;
  all.fCtsHold = all.fDsrHold = all.fRlsdHold = all.fXoffHold = all.fXoffSent = all.fEof = all.fTxim = true;
  all.cbInQue = 3;
  all.cbOutQue = 1;
  // The flags add up to 16 + 8 + 32768 + 2 + 1 + 4 + 256 = 33055. The sentences follow the order
  // of the names here, not of the bit values, and the queue counts appear only as sentences,
  // without their numbers.
  EXPECT_EQ(FormatLineErrorReport(CE_BREAK | CE_FRAME | CE_MODE | CE_OVERRUN | CE_RXOVER | CE_RXPARITY | CE_TXFULL, all),
            CString("ComConnectionError: ClearAllErrors(), Failed in call to ClearError(), Error:33055\n"
                    "Аппаратура обнаружила SPACE.Аппаратура обнаружила ошибку фрейма."
                    "Запрошенный режим не поддерживается.Перегрузка последовательного порта."
                    "Принимающая очередь переполнена.Аппаратура обнаружила ошибку четности."
                    "Буфер передачи заполнен.\n"
                    "Передатчик ожидает CTS сигнал, возможно оборудование не подключено."
                    "Передатчик ожидает DSR сигнал.RLSD (receive-line-signal-detect) ожидание."
                    "Ожидание передачи, принят XOFF.Ожидание передачи, послан XOFF.передан EOF."
                    "Ожидаются данные для передачи.Неожиданные байты во входном буфере."
                    "Остались байты в выходном буфере."));
  // With nothing to report the heading and both line ends remain; the hang-up test above accepts
  // this same text as a beginning.
  EXPECT_EQ(FormatLineErrorReport(0, COMSTAT{}),
            CString("ComConnectionError: ClearAllErrors(), Failed in call to ClearError(), Error:0\n\n"));
}
