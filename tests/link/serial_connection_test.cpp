// A serial connection end to end: its worker, a real serial port and a
// pseudo-terminal playing the device.
#include "connections/link_connections.h"
#include "platform.h"
#include "ports/com_numbers.h"
#include "ports/com_port.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace Lib_Connections;
using Lib_Ports::PortList;
using Lib_Ports::T_COMPortParams;

namespace {

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt. ptsname may return a static buffer,
    // so the name is copied at once; if a step fails the path stays empty.
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_ = ptsname(master_);
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& SlavePath() const { return slave_; }
  int Master() const { return master_; }

 private:
  int master_ = -1;
  std::string slave_;
};

// A device that answers every 4-byte request with its bytes reversed.
class EchoDevice {
 public:
  // The descriptor is borrowed: the Pty must outlive the device.
  explicit EchoDevice(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~EchoDevice() {
    // Must come before the join, as Run ends only on this flag.
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    std::string pending;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit bounds how long a silent line can delay the destructor.
      if (::poll(&p, 1, 20) != 1) continue;
      char buf[64];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      // On Linux a read of the master fails while no one has the slave open; the device carries
      // on, so it can be started before the port is opened.
      if (n <= 0) continue;
      pending.append(buf, size_t(n));
      // Requests may arrive split or joined: of 6 bytes, 4 are answered and 2 wait for the rest.
      while (pending.size() >= 4) {
        // Reverses the first four bytes, not the last: with "abcdef" the start skips 2 from the
        // back and lands on 'd', giving "dcba".
        std::string reply(pending.rbegin() + (pending.size() - 4), pending.rend());
        pending.erase(0, 4);
        (void)!::write(fd_, reply.data(), reply.size());
      }
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  // Declared last so that fd_ and stop_ are initialised before the thread starts using them.
  std::thread thread_;
};

class SerialConnectionTest : public ::testing::Test {
 protected:
  Pty pty_;
  // Only number 3 leads to the pseudo-terminal; any other, such as the 40 used below, stands for a
  // missing device.
  Lib_Ports::ScopedComPathResolver resolver_{[this](int n) { return n == 3 ? pty_.SlavePath() : std::string(); }};
  // Sleeps made through the platform hook last 1 ms whatever was asked, yet still give other
  // threads a turn.
  Lib_Platform::ScopedSleepHook fastSleep_{
      [](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }};
};

std::shared_ptr<T_COMPortParams> Com(int number) {
  return std::make_shared<T_COMPortParams>(number, 115200, 2, 8, 0, 0, 0, nullptr);
}

}  // namespace

TEST_F(SerialConnectionTest, LoginExchangeAndDestructionOverAPseudoTerminal) {
  EchoDevice device(pty_.Master());
  auto connection = std::make_unique<T_COMConnection>();
  T_COMConnection* c = connection.get();
  std::string loginReply, exchangeReply;
  auto params = std::make_shared<T_COMConnectionParams>(
      3, 115200, 2, 8, 0, 0, 0, nullptr, [&, c](OpenFn open, TransferFn write, TransferFn read, CloseFn close) {
        if (open(Com(3)) != 1) return 0;
        // Time-outs of the login's kind, long enough for a busy machine.
        c->SetTimeouts(5000, 2, 5000, 1, 5000);
        char req[4] = {'a', 'b', 'c', 'd'};
        char rep[4] = {};
        if (write(req, 4, true) != 4 || read(rep, 4, true) != 4) {
          close();
          return 0;
        }
        loginReply.assign(rep, 4);
        // Success leaves the port open, and the exchange below transfers over it without opening
        // again.
        return 1;
      });
  ASSERT_EQ(c->Connect(params), 1);
  // The 1 from Connect does not yet tell how the login went. The worker writes loginReply, so it
  // is read only once the worker is idle.
  c->WaitIdle();
  ASSERT_EQ(c->IsConnected(), 1) << c->GetErrorText().ToUtf8();
  EXPECT_EQ(loginReply, "dcba");

  ASSERT_EQ(c->Exchange([&, c](OpenFn, TransferFn write, TransferFn read, CloseFn) {
    c->ClearBufTxRx();
    char req[4] = {'1', '2', '3', '4'};
    char rep[4] = {};
    if (write(req, 4, true) != 4 || read(rep, 4, true) != 4) return 0;
    exchangeReply.assign(rep, 4);
    return 1;
  }), 1);
  c->WaitIdle();
  EXPECT_EQ(exchangeReply, "4321");
  EXPECT_EQ(c->GetErrorText(), CString(""));

  Lib_Ports::T_COMPort other;
  EXPECT_EQ(other.Open(3, 9600, 0, 8, 0, 0, 0), 0) << "the connection holds the device";
  // From here c dangles; the remaining check uses only the other port.
  connection.reset();
  EXPECT_EQ(other.Open(3, 9600, 0, 8, 0, 0, 0), 1) << "destroying the connected connection closed its port";
}

TEST_F(SerialConnectionTest, FailedOpenLeavesTheTextForTheDialogs) {
  T_USBConnection c;
  ASSERT_EQ(c.Connect(ConnectProcedure([](OpenFn open, TransferFn, TransferFn, CloseFn) {
    return open(std::make_shared<Lib_Ports::T_USBPortParams>(40, 115200, 2, 8, 0, 0, 0, nullptr, FTDI_PID, FTDI_VID));
  })), 1);
  c.WaitIdle();
  // Connect gave 1 although the open failed: the outcome shows here and in the error text.
  EXPECT_EQ(c.IsConnected(), 0);
  EXPECT_EQ(c.GetErrorText(), CString("\nComPortError: CreateFile(), Failed to open the comms port, Error:2\n"));
}

TEST_F(SerialConnectionTest, ErrorTextAndSettingsCanBeReadWhileTheWorkerWritesThem) {
  T_COMConnection c;
  std::atomic<bool> reading{false}, done{false};
  ASSERT_EQ(c.Connect(ConnectProcedure([&](OpenFn open, TransferFn, TransferFn, CloseFn close) {
    // The writes start once the reads have (on one core the worker could
    // otherwise be through before the test thread reads once).
    for (int wait = 0; !reading && wait < 5000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 300; ++i) {
      open(Com(i % 2 ? 3 : 40));  // alternately opens the device and fails on a missing one
      close();
    }
    done = true;
    return 0;
  })), 1);
  int reads = 0;
  do {
    const CString text = c.GetErrorText();
    // Each text must be empty or start with the whole 14-character prefix, newline included, so a
    // half-written one would show.
    EXPECT_TRUE(text.IsEmpty() || text.Left(14) == CString("\nComPortError:")) << text.ToUtf8();
    ++reads;
    // Set after the first read, which releases the worker's loop; testing done at the end
    // guarantees at least one read.
    reading = true;
  } while (!done);
  // The procedure refers to reading and done, which are destroyed before c, so it must have
  // finished before the test returns.
  c.WaitIdle();
  EXPECT_GT(reads, 0);
}

TEST_F(SerialConnectionTest, PortSearchListsTheFreeDevice) {
  T_COMConnection c;
  // The entry put in beforehand must survive the search, which adds 3. The list is filled through
  // a pointer and checked without WaitIdle, so the test relies on Search having finished when it
  // returns.
  PortList found{1};
  auto params = std::make_shared<T_COMConnectionParams>(1, 9600, 2, 8, 0, 0, 0, &found, ConnectProcedure{});
  EXPECT_EQ(c.Search(params), 1);
  EXPECT_EQ(found, (PortList{1, 3}));
}
