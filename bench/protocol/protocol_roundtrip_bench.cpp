// Round trip of a request without data and its reply through the protocol
// object, the connection's worker thread, TCP loopback and the fake
// converter, beside a bare socket ping-pong of the same bytes.
#include <benchmark/benchmark.h>

#include "answer_waiter.h"
#include "bare_socket.h"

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
  if (waiter.result != 1) {
    state.SkipWithError("login failed");
    return;
  }
  int expected = 1;
  for (auto _ : state) {
    if (!protocol->Ping(waiter.Callback())) {
      state.SkipWithError("request refused");
      break;
    }
    waiter.WaitFor(++expected);
  }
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
  device.SetSessionOpHandler(FakeConv::kOpLogin, [](FakeConv::Session& s, const FakeConv::Frame&) {
    s.loggedIn = true;
    return std::optional<FakeConv::Reply>(FakeConv::Reply{0x47, 0, {3, 1, 4, 0}});
  });
  FakeConv::FakeServer server(device);
  server.ListenTcp("127.0.0.1", 0);
  server.Start();
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(server.TcpPort());
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  const int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto exchange = [&](const FakeConv::Frame& f, FakeConv::Frame& out) {
    const FakeConv::Bytes rq = FakeConv::EncodeFrame(f);
    send(client, rq.data(), rq.size(), MSG_NOSIGNAL);
    std::uint8_t b[300];
    std::size_t at = 0;
    while (at < 4 || at < static_cast<std::size_t>(b[1]) + 9u) {
      const ssize_t k = recv(client, b + at, sizeof b - at, 0);
      if (k <= 0) return false;
      at += static_cast<std::size_t>(k);
    }
    return FakeConv::DecodeFrame(b, at, out);
  };
  FakeConv::Frame hello, login, reply;
  hello.command = 0x47;
  hello.data = {1, 1, 0, 0};
  exchange(hello, reply);
  login.command = 0x47;
  login.sessionId = reply.sessionId;
  login.data.assign(36, 0);
  login.data[0] = 2;
  login.data[1] = 1;
  exchange(login, reply);
  FakeConv::Frame ping;
  ping.command = kCommand;
  ping.sessionId = reply.sessionId;
  for (auto _ : state) {
    if (!exchange(ping, reply)) {
      state.SkipWithError("fake failed");
      break;
    }
  }
  close(client);
  server.Stop();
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
  for (auto _ : state) {
    auto request = protocol.NewQuery();
    auto reply = protocol.NewQuery();
    protocol.FillSettings(kCommand, *request, 0);
    if (!protocol.Transact2(rq, *request, *reply, 3)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  port.Close();
  server.Stop();
}

BENCHMARK(BM_EngineWithoutWorker)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSocketToFake)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSocketRoundTrip)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ProtocolRoundTrip)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
