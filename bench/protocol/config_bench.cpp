// A full configuration read (11 blocks and the clock: 12 exchanges) and a
// full configuration write (11 exchanges) through the protocol object, the
// connection's worker thread, TCP loopback and the fake converter, beside a
// bare socket ping-pong of the same frame sizes in the same run.
#include <benchmark/benchmark.h>

#include "answer_waiter.h"
#include "bare_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "connections/link_connections.h"
#include "fake_device.h"
#include "fake_server.h"
#include "protocol.h"

namespace {

constexpr unsigned kBlocks = T_Protocol_DALVConv::kConfigBlockCount;
constexpr unsigned kBlockSize = T_Protocol_DALVConv::kConfigBlockSize;

using BenchSupport::Waiter;

// A logged-in connection to the fake converter.
class Session {
 public:
  Session() : m_device(Options()), m_server(m_device) {}
  bool Open(std::string& error) {
    if (!m_server.ListenTcp("127.0.0.1", 0, &error)) return false;
    m_server.Start();
    m_context.connection = std::make_shared<Lib_Connections::T_NETConnection>();
    m_context.protocol = std::make_unique<T_Protocol_DALVConv>(&m_context);
    m_context.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
        CString("127.0.0.1"), m_server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
    m_context.protocol->ConnectViaNET(&m_name, &m_password, &m_level, 1, 254, m_context.netParams,
                                      waiter.Callback());
    if (waiter.WaitFor(++answers) != 1) {
      error = "login failed";
      return false;
    }
    // The answer comes from inside the login procedure; the connection takes
    // requests once that procedure has returned.
    m_context.connection->WaitIdle();
    return true;
  }
  ~Session() {
    m_context.protocol.reset();
    m_context.connection.reset();
    m_server.Stop();
  }
  T_Protocol_DALVConv& Protocol() { return *m_context.protocol; }

  Waiter waiter;
  int answers = 0;

 private:
  static FakeConv::FakeOptions Options() {
    FakeConv::FakeOptions o;
    o.accounts = {{"Admin", "bench-password", 4}};
    o.keepLog = false;
    return o;
  }
  FakeConv::FakeDevice m_device;
  FakeConv::FakeServer m_server;
  ConnectionContext m_context;
  CString m_name{"Admin"}, m_password{"bench-password"};
  BYTE m_level = 0;
};

void Counters(benchmark::State& state, int exchanges) {
  state.counters["exchanges/s"] =
      benchmark::Counter(exchanges, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["s/exchange"] = benchmark::Counter(
      exchanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConfigurationRead(benchmark::State& state) {
  Session s;
  std::string error;
  if (!s.Open(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::array<std::array<BYTE, kBlockSize>, kBlocks> blocks{};
  T_Protocol_DALVConv::ConfigBlocks pointers;
  for (unsigned i = 0; i < kBlocks; ++i) pointers[i] = blocks[i].data();
  std::array<BYTE, 8> clock{};
  for (auto _ : state) {
    if (!s.Protocol().ReadConfiguration(pointers, clock.data(), s.waiter.Callback()) ||
        s.waiter.WaitFor(++s.answers) != 1) {
      state.SkipWithError("read failed");
      break;
    }
  }
  Counters(state, kBlocks + 1);
}

void BM_ConfigurationWrite(benchmark::State& state) {
  Session s;
  std::string error;
  if (!s.Open(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::array<std::array<BYTE, kBlockSize>, kBlocks> blocks{};
  T_Protocol_DALVConv::ConfigBlocks pointers;
  for (unsigned i = 0; i < kBlocks; ++i) {
    blocks[i].fill(static_cast<BYTE>(i));
    pointers[i] = blocks[i].data();
  }
  for (auto _ : state) {
    if (!s.Protocol().WriteConfiguration(pointers, s.waiter.Callback()) || s.waiter.WaitFor(++s.answers) != 1) {
      state.SkipWithError("write failed");
      break;
    }
  }
  Counters(state, kBlocks);
}

// Baseline: `request` bytes one way, `reply` bytes back, between two plain
// sockets; nothing is parsed. Arguments: request size, reply size.
void BM_BareSocketPingPong(benchmark::State& state) {
  const std::vector<std::uint8_t> request(static_cast<std::size_t>(state.range(0)), 0x68);
  const std::vector<std::uint8_t> reply(static_cast<std::size_t>(state.range(1)), 0x68);
  BenchSupport::RunBareSocketExchange(state, request, reply);
}

// Frame sizes: a read request 33 bytes, a block reply 261; a write request
// 261 bytes, its acknowledgement 41.
BENCHMARK(BM_BareSocketPingPong)->Args({33, 261})->Args({261, 41})->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConfigurationRead)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConfigurationWrite)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
