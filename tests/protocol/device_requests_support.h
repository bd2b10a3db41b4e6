// Helpers of the device-request tests: the fake converter driven directly
// through in-memory port operations (no socket, no thread), a logged-in
// session on it, a real TCP connection to it for the end-to-end cases, and a
// temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "connections/link_connections.h"
#include "fake_device.h"
#include "fake_device_state.h"
#include "fake_server.h"
#include "patient_port.h"
#include "ports/com_numbers.h"
#include "ports/net_port.h"
#include "test_support.h"

namespace ProtocolTest {

inline const std::vector<FakeConv::Account> kFakeAccounts = {
    {"Admin", "FlintFlint47?", 4}, {"operator", "Operator-3", 3}, {"reader", "Reader-1", 1}};

// Polls a condition of the fake converter, which runs on its own thread, for
// at most ten seconds.
inline bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// The device's replies to the requests the fault is added for, each sent the
// given milliseconds late, in turn; later ones at once.
inline FakeConv::Fault LateReplies(std::vector<unsigned> delays) {
  FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
  auto next = std::make_shared<std::size_t>(0);
  f.edit = [delays = std::move(delays), next](FakeConv::Reply&) {
    if (*next < delays.size()) std::this_thread::sleep_for(std::chrono::milliseconds(delays[(*next)++]));
  };
  return f;
}

// The device's reply to the first request the faults are added for comes
// after the tool gave up waiting for it: it goes once the request is asked
// again, however busy the machine. The replies to the next ones go the given
// milliseconds late, in turn; later ones at once.
inline void AnswerOnlyWhenAskedAgain(FakeConv::FakeDevice& device, FakeConv::RequestMatch match,
                                     std::vector<unsigned> laterDelays) {
  device.AddFault(match, FakeConv::Fault::UntilAskedAgain());
  laterDelays.insert(laterDelays.begin(), 0);
  device.AddFault(match, LateReplies(std::move(laterDelays)));
}

// Holds the fake's first reply to the requests it is added for until Open,
// at the latest after a limit, so that a failing test ends. The fake serves
// nothing else meanwhile.
class HeldReply {
 public:
  FakeConv::Fault Hold() {
    FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, 1);
    f.edit = [opened = m_opened, reached = m_reached](FakeConv::Reply&) {
      *reached = true;
      opened.wait_for(std::chrono::seconds(5));
    };
    return f;
  }
  bool WaitReached() const {
    return Eventually([this] { return m_reached->load(); });
  }
  void Open() {
    if (!m_isOpen.exchange(true)) m_promise.set_value();
  }
  ~HeldReply() { Open(); }

 private:
  std::promise<void> m_promise;
  std::shared_future<void> m_opened = m_promise.get_future().share();
  std::shared_ptr<std::atomic<bool>> m_reached = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> m_isOpen{false};
};

// Port operations that hand every written frame to the fake device and make
// its reply readable at once.
class FakePort {
 public:
  explicit FakePort(FakeConv::FakeDevice& device) : m_device(device) {}

  T_Request Request(AnswerFn notify = {}) {
    T_Request rq;
    rq.open = [](std::shared_ptr<Lib_Ports::IPortParams>) { return 1; };
    rq.write = [this](char* b, unsigned n, bool) -> unsigned long {
      Bytes frame(reinterpret_cast<BYTE*>(b), reinterpret_cast<BYTE*>(b) + n);
      m_assembler.Feed(frame.data(), frame.size());
      Bytes whole;
      while (m_assembler.Next(whole)) {
        const FakeConv::Delivery d = m_device.Handle(whole);
        for (const Bytes& piece : d.pieces) m_input.insert(m_input.end(), piece.begin(), piece.end());
      }
      return n;
    };
    rq.read = [this](char* b, unsigned n, bool) -> unsigned long {
      const std::size_t k = std::min<std::size_t>(n, m_input.size());
      std::copy(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(k), reinterpret_cast<BYTE*>(b));
      m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(k));
      return k;
    };
    rq.close = [this]() {
      ++closes;
      m_input.clear();
      m_device.LinkClosed();
      return 1;
    };
    rq.notify = std::move(notify);
    return rq;
  }
  int closes = 0;

 private:
  FakeConv::FakeDevice& m_device;
  FakeConv::FrameAssembler m_assembler;
  Bytes m_input;
};

// A protocol object logged in to a fake converter over FakePort; pauses are
// recorded and take no time.
class DirectFake : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LogIn("Admin", "FlintFlint47?")); }

  bool LogIn(const char* name, const char* password) {
    T_Protocol_DALVConv::LoginRequest login;
    if (!T_Protocol_DALVConv::EncodeLoginField(CString(name), login.name) ||
        !T_Protocol_DALVConv::EncodeLoginField(CString(password), login.secret))
      return false;
    BYTE level = 0;
    login.accessLevel = &level;
    Recorder r;
    const int ok = protocol.DoLogin(port.Request(r.Callback()), login);
    device.ClearLog();
    return ok == 1 && !r.Answers().empty() && r.Answers()[0].result == ToByte(Res::RES_OK);
  }
  T_Request Rq() { return port.Request(rec.Callback()); }
  FakeConv::DeviceState& State() { return device.State(); }
  // Frames the device received since the login.
  std::vector<FakeConv::Frame> Received() {
    std::vector<FakeConv::Frame> out;
    for (const auto& f : device.Log()) out.push_back(f.frame);
    return out;
  }
  // The single answer of a procedure.
  Recorder::Answer OnlyAnswer() {
    const auto a = rec.Answers();
    EXPECT_EQ(a.size(), 1u);
    if (a.empty()) return {-1, 0, 0};
    EXPECT_EQ(a[0].second, 0);
    return a[0];
  }

  PauseRecorder pauses;
  FakeConv::FakeDevice device{FakeConv::FakeOptions{kFakeAccounts, "ЗЕБ ДАЛВ v3", 11}};
  ConnectionContext context;
  T_Protocol_DALVConv protocol{&context};
  FakePort port{device};
  Recorder rec;
};

// Pauses of the link and the protocol, kept short; how long each was to
// last is kept.
class ShortSleep {
 public:
  ShortSleep()
      : m_hook([log = m_log](unsigned ms) {
          {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->asked.push_back(ms);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }) {}
  // The pauses asked for so far, in milliseconds (any thread).
  std::vector<unsigned> Asked() const {
    std::lock_guard<std::mutex> lock(m_log->mutex);
    return m_log->asked;
  }

 private:
  struct Log {
    std::mutex mutex;
    std::vector<unsigned> asked;
  };
  std::shared_ptr<Log> m_log = std::make_shared<Log>();
  Lib_Platform::ScopedSleepHook m_hook;
};

// The document's side of a TCP connection to the fake converter, logged in.
class NetFake : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.ListenTcp("127.0.0.1", 0, &error)) << error;
    server.Start();
    auto port = std::make_unique<Lib_Ports::T_NETPort>();
    port->SetConnectTimeoutMs(2000);
    netPort = port.get();
    m_timeoutMs = TransferTimeoutMs();
    context.connection = std::make_shared<Lib_Connections::T_NETConnection>(std::move(port));
    context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
    context.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
        CString("127.0.0.1"), server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
    ASSERT_TRUE(Connect("Admin", "FlintFlint47?"));
  }
  void TearDown() override {
    context.protocol.reset();
    context.connection.reset();
    server.Stop();
  }
  // The login sets the scene: it waits for the fake as long as the port
  // does for real, however busy the machine. The port then has the test's
  // own time-out again. The link is idle.
  bool Connect(const char* name, const char* password) {
    userName = CString(name);
    this->password = CString(password);
    Recorder r;
    netPort->SetTransferTimeoutMs(Lib_Ports::SOCKET_TIMEOUT_MS);
    const int queued = context.protocol->ConnectViaNET(&userName, &this->password, &level, 1, 254,
                                                       context.netParams, r.Callback());
    context.connection->WaitIdle();
    netPort->SetTransferTimeoutMs(m_timeoutMs);
    const auto a = r.Answers();
    return queued == 1 && a.size() == 1 && a[0].result == ToByte(Res::RES_OK) && context.connection->IsConnected();
  }
  std::vector<Recorder::Answer> Settle() {
    context.connection->WaitIdle();
    return rec.Answers();
  }
  T_Protocol_DALVConv& P() { return *context.protocol; }
  // The port's time-out of one read or write once logged in: as long as the
  // port's own, so that every reply comes in time on a busy machine. A
  // fixture whose tests wait out a device that answers late or not at all
  // makes it short.
  virtual unsigned TransferTimeoutMs() const { return Lib_Ports::SOCKET_TIMEOUT_MS; }
  // From here on, a logged-in link gives a read up after 300 ms (three port
  // calls cost about a second): for a test that waits out a device answering
  // late or not at all, once the scene is set. The link is idle.
  void WaitLittleForTheDevice() {
    m_timeoutMs = kWaitLittleMs;
    netPort->SetTransferTimeoutMs(m_timeoutMs);
  }
  static constexpr unsigned kWaitLittleMs = 300;

  ShortSleep sleep;
  FakeConv::FakeDevice device{FakeConv::FakeOptions{kFakeAccounts, "ЗЕБ ДАЛВ v3", 5}};
  FakeConv::FakeServer server{device};
  ConnectionContext context;
  Lib_Ports::T_NETPort* netPort = nullptr;  // the connection's
  Recorder rec;
  CString userName, password;
  BYTE level = 0;

 private:
  unsigned m_timeoutMs = 0;  // the port's once logged in
};

// The line of a link to the fake converter.
enum class Line { Tcp, Serial };
inline void PrintTo(Line line, std::ostream* os) { *os << (line == Line::Tcp ? "TCP" : "serial line"); }

// One link to the fake converter, over TCP loopback or over a pseudo-terminal
// (COM number kComNumber), logged in as Admin. Either waits for a reply as
// long as a busy machine needs: the TCP port's own time-out, a patient serial
// port (TestPorts::PatientComPort). Fixtures derive from it as well as from
// the test class.
class LineToFake {
 public:
  static constexpr int kComNumber = 201;

  explicit LineToFake(unsigned seed) : device{FakeConv::FakeOptions{kFakeAccounts, "ЗЕБ ДАЛВ v3", seed}} {}
  // The link is made and logged in; a failure is the test's.
  void LogIn(Line line) {
    std::string error;
    if (line == Line::Tcp) {
      ASSERT_TRUE(server.ListenTcp("127.0.0.1", 0, &error)) << error;
      context.connection = std::make_shared<Lib_Connections::T_NETConnection>();
    } else {
      ASSERT_TRUE(server.OpenPty({}, &error)) << error;
      context.connection = TestPorts::PatientComLink();
    }
    server.Start();
    context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
    Recorder r;
    name = CString("Admin");
    password = CString("FlintFlint47?");
    if (line == Line::Tcp) {
      context.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
          CString("127.0.0.1"), server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
      ASSERT_EQ(P().ConnectViaNET(&name, &password, &level, 1, 254, context.netParams, r.Callback()), 1);
    } else {
      context.comParams = std::make_shared<Lib_Connections::T_COMConnectionParams>(
          kComNumber, 115200, 2, 8, 0, 0, 0, nullptr, Lib_Connections::ConnectProcedure{});
      ASSERT_EQ(P().ConnectViaCOM(&name, &password, &level, 1, 254, context.comParams, r.Callback()), 1);
    }
    context.connection->WaitIdle();
    ASSERT_EQ(context.connection->IsConnected(), 1);
  }
  // The protocol object and the link go (a connected one logs out), then the fake.
  void Leave() {
    context.protocol.reset();
    context.connection.reset();
    server.Stop();
  }
  T_Protocol_DALVConv& P() { return *context.protocol; }

  FakeConv::FakeDevice device;
  FakeConv::FakeServer server{device};
  Lib_Ports::ScopedComPathResolver resolver{
      [this](int n) { return n == kComNumber ? server.PtySlavePath() : std::string(); }};
  ConnectionContext context;
  CString name, password;
  BYTE level = 0;
};

// A fresh folder under the system's temporary directory, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hmizeb-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& Path() const { return m_path; }
  std::vector<std::string> Entries(const std::filesystem::path& dir) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path m_path;
};

inline Bytes ReadWhole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteWhole(const std::filesystem::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline Bytes Pattern(std::size_t n, unsigned seed = 7) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
  return b;
}

}  // namespace ProtocolTest
