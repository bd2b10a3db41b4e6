// Round trip of a request without data and its reply through the protocol
// object, the connection's worker thread, TCP loopback and the fake
// converter, beside a bare socket ping-pong of the same bytes.
#include <benchmark/benchmark.h>

#include "answer_waiter.h"
#include "bare_fake_client.h"
#include "bare_socket.h"
#include "switch_counter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "connections/link_connections.h"
#include "ports/net_port.h"
#include "fake_device.h"
#include "fake_server.h"
#include "protocol.h"

namespace {

constexpr std::uint8_t kCommand = 0x19;  // answered with its echo and no data

// One request kind for the measurement, queued like every request.
class BenchProtocol : public T_Protocol_DALVConv {
 public:
  using T_Protocol_DALVConv::T_Protocol_DALVConv;
  int Ping(AnswerFn notify) {
    return QueueRequest(std::move(notify), [this](const T_Request& rq) {
      auto request = NewQuery();
      auto reply = NewQuery();
      FillSettings(kCommand, *request, 0);
      if (!Transact2(rq, *request, *reply, 3)) return 0;
      Answer(rq, kCommand, Res::RES_OK);
      return 1;
    });
  }
};

using BenchSupport::Waiter;

void BM_ProtocolRoundTrip(benchmark::State& state) {
  FakeConv::FakeOptions options;
  options.accounts = {{"Admin", "bench-password", 4}};
  options.keepLog = false;
  FakeConv::FakeDevice device(options);
  device.SetHandler(kCommand, [](FakeConv::Session&, const FakeConv::Frame& rq) {
    return std::optional<FakeConv::Reply>(FakeConv::Reply{kCommand, rq.subCode, {}});
  });
  FakeConv::FakeServer server(device);
  std::string error;
  if (!server.ListenTcp("127.0.0.1", 0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  server.Start();
  ConnectionContext context;
  context.connection = std::make_shared<Lib_Connections::T_NETConnection>();
  auto* protocol = new BenchProtocol(&context);
  context.protocol.reset(protocol);
  context.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
      CString("127.0.0.1"), server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
  CString name("Admin"), password("bench-password");
  BYTE level = 0;
  Waiter waiter;
  protocol->ConnectViaNET(&name, &password, &level, 1, 254, context.netParams, waiter.Callback());
  waiter.WaitFor(1);
  // The answer comes from inside the login procedure; the connection counts
  // as connected once that procedure has returned.
  context.connection->WaitIdle();
  if (waiter.Result() != 1) {
    state.SkipWithError("login failed");
    return;
  }
  int expected = 1;
  const BenchSupport::SwitchCounter switches;
  for (auto _ : state) {
    if (!protocol->Ping(waiter.Callback())) {
      state.SkipWithError("request refused");
      break;
    }
    waiter.WaitFor(++expected);
  }
  switches.Report(state);
  context.protocol.reset();
  context.connection.reset();
  server.Stop();
}

// The same 33 bytes each way between two plain sockets, nothing parsed.
void BM_BareSocketRoundTrip(benchmark::State& state) {
  FakeConv::Frame f;
  f.command = kCommand;
  const FakeConv::Bytes frame = FakeConv::EncodeFrame(f);
  BenchSupport::RunBareSocketExchange(state, {frame.begin(), frame.end()}, {frame.begin(), frame.end()});
}

// The same, each exchange handed to a second thread and back with two
// semaphores: what one worker thread costs at the least, beside the bare
// round trip as the protocol round trip is beside the engine.
void BM_BareSocketRoundTripThroughASecondThread(benchmark::State& state) {
  FakeConv::Frame f;
  f.command = kCommand;
  const FakeConv::Bytes frame = FakeConv::EncodeFrame(f);
  BenchSupport::RunBareSocketExchange(state, {frame.begin(), frame.end()}, {frame.begin(), frame.end()},
                                      BenchSupport::HandOver::ThroughASecondThread);
}

// Breakdown: the same bare client against the fake converter (the fake's own
// cost), and the engine on the calling thread without the worker (the cost of
// the hand-over to the worker and back).
void BM_BareSocketToFake(benchmark::State& state) {
  FakeConv::FakeOptions options;
  options.keepLog = false;
  FakeConv::FakeDevice device(options);
  device.SetHandler(kCommand, [](FakeConv::Session&, const FakeConv::Frame& rq) {
    return std::optional<FakeConv::Reply>(FakeConv::Reply{kCommand, rq.subCode, {}});
  });
  BenchSupport::WithBareClient(state, device, [&](BenchSupport::BareFakeClient& client) {
    FakeConv::Frame ping;
    ping.command = kCommand;
    const FakeConv::Bytes request = client.Encode(ping);
    const BenchSupport::SwitchCounter switches;
    for (auto _ : state) {
      if (!client.Exchange(request)) {
        state.SkipWithError("fake failed");
        break;
      }
    }
    switches.Report(state);
  });
}

void BM_EngineWithoutWorker(benchmark::State& state) {
  FakeConv::FakeOptions options;
  options.accounts = {{"Admin", "bench-password", 4}};
  options.keepLog = false;
  FakeConv::FakeDevice device(options);
  device.SetHandler(kCommand, [](FakeConv::Session&, const FakeConv::Frame& rq) {
    return std::optional<FakeConv::Reply>(FakeConv::Reply{kCommand, rq.subCode, {}});
  });
  FakeConv::FakeServer server(device);
  server.ListenTcp("127.0.0.1", 0);
  server.Start();
  ConnectionContext context;
  BenchProtocol protocol(&context);
  Lib_Ports::T_NETPort port;
  T_Request rq;
  rq.open = [&](std::shared_ptr<Lib_Ports::IPortParams> p) { return port.Open(p); };
  rq.write = [&](char* b, unsigned n, bool t) { return port.Write(b, n, t); };
  rq.read = [&](char* b, unsigned n, bool t) { return port.Read(b, n, t); };
  rq.close = [&] { return port.Close(); };
  T_Protocol_DALVConv::LoginRequest login;
  T_Protocol_DALVConv::EncodeLoginField(CString("Admin"), login.name);
  T_Protocol_DALVConv::EncodeLoginField(CString("bench-password"), login.secret);
  BYTE level = 0;
  login.accessLevel = &level;
  login.portParams = std::make_shared<Lib_Ports::T_NETPortParams>(CString("127.0.0.1"), server.TcpPort(), 2, 1, 0);
  if (!protocol.DoLogin(rq, login)) {
    state.SkipWithError("login failed");
    return;
  }
  const BenchSupport::SwitchCounter switches;
  for (auto _ : state) {
    auto request = protocol.NewQuery();
    auto reply = protocol.NewQuery();
    protocol.FillSettings(kCommand, *request, 0);
    if (!protocol.Transact2(rq, *request, *reply, 3)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  switches.Report(state);
  port.Close();
  server.Stop();
}

BENCHMARK(BM_EngineWithoutWorker)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSocketToFake)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSocketRoundTrip)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSocketRoundTripThroughASecondThread)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ProtocolRoundTrip)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
