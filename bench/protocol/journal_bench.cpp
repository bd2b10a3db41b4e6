// A full operational journal (3,100 records, 20 a block) read through the
// protocol object, the connection's worker thread, TCP loopback and the fake
// converter, beside a bare socket ping-pong of the same frame sizes and a
// bare client reading the same journal from the fake (the fake's own share).
// The time the same exchange needs on a serial line at 115,200 bit/s 8E1 is
// computed from the bytes on the line and reported as counters.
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

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "connections/link_connections.h"
#include "fake_device.h"
#include "fake_journals.h"
#include "fake_server.h"
#include "ports/net_port.h"
#include "protocol.h"

namespace {

constexpr unsigned kRecords = 3100;
constexpr unsigned kPerBlock = 20;
constexpr unsigned kBlocks = (kRecords + kPerBlock - 1) / kPerBlock;  // 155
// Header exchange, the blocks and the end mark.
constexpr unsigned kExchanges = 1 + kBlocks + 1;

// Bytes on the line for the whole journal: every request is 33 bytes; the
// replies carry 8 header bytes, 220 bytes per full block and 4 for the end mark.
constexpr unsigned kLineBytes = kExchanges * 33u + (33u + 8u) + kBlocks * (33u + kPerBlock * 11u) + (33u + 4u);
// 8E1: start bit, 8 data bits, parity, stop bit.
constexpr double kSerialSeconds = kLineBytes * 11.0 / 115200.0;

using BenchSupport::Waiter;

void BM_OperationalJournal3100(benchmark::State& state) {
  FakeConv::FakeOptions options;
  options.accounts = {{"Admin", "bench-password", 4}};
  options.keepLog = false;
  FakeConv::FakeDevice device(options);
  device.Journals().FillJournal(FakeConv::Journal::Operational, kRecords);
  device.Journals().SetRecordsPerBlock(kPerBlock);
  FakeConv::FakeServer server(device);
  std::string error;
  if (!server.ListenTcp("127.0.0.1", 0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  server.Start();
  ConnectionContext context;
  context.connection = std::make_shared<Lib_Connections::T_NETConnection>();
  context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
  context.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
      CString("127.0.0.1"), server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
  CString name("Admin"), password("bench-password");
  BYTE level = 0;
  Waiter waiter;
  context.protocol->ConnectViaNET(&name, &password, &level, 1, 254, context.netParams, waiter.Callback());
  waiter.WaitFor(1);
  context.connection->WaitIdle();  // the answer comes before the connection counts as connected
  if (waiter.Result() != 1) {
    state.SkipWithError("login failed");
    return;
  }
  std::vector<EventRecord> journal(JOURNAL_RECORDS);
  ReadTime readTime{};
  JournalProgress progress;
  std::atomic<int> stop{0};
  int expected = 1;
  const auto start = std::chrono::steady_clock::now();
  const BenchSupport::SwitchCounter switches;
  for (auto _ : state) {
    if (!context.protocol->ReadOperationalEvents(journal.data(), &readTime, &progress, &stop, waiter.Callback())) {
      state.SkipWithError("request refused");
      break;
    }
    waiter.WaitFor(++expected);
    if (waiter.Result() != 1 || progress.Read().count != static_cast<std::int16_t>(kRecords)) {
      state.SkipWithError("journal incomplete");
      break;
    }
  }
  switches.Report(state);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
  const double elapsedUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (state.iterations() > 0)
    state.counters["exchange_us"] = elapsedUs / (static_cast<double>(state.iterations()) * kExchanges);
  state.counters["line_bytes"] = kLineBytes;
  state.counters["serial_115200_8E1_s"] = kSerialSeconds;
  context.protocol.reset();
  context.connection.reset();
  server.Stop();
}

// The same journal from the same fake, read by plain socket calls: the
// header request, the block requests and the end mark, encoded beforehand,
// nothing checked but the framing and the record count. The floor that the
// fake's own work sets.
void BM_BareClientJournalFromFake(benchmark::State& state) {
  FakeConv::FakeOptions options;
  options.keepLog = false;
  FakeConv::FakeDevice device(options);
  device.Journals().FillJournal(FakeConv::Journal::Operational, kRecords);
  device.Journals().SetRecordsPerBlock(kPerBlock);
  BenchSupport::WithBareClient(state, device, [&](BenchSupport::BareFakeClient& client) {
    // The header request (sub-code 0) and the block requests 1 to 156.
    std::vector<FakeConv::Bytes> requests;
    for (unsigned sub = 0; sub < kExchanges; ++sub) {
      FakeConv::Frame request;
      request.command = CMD_READ_EVENTS_OPERATIONAL;
      request.subCode = static_cast<std::uint8_t>(sub);
      requests.push_back(client.Encode(request));
    }
    const BenchSupport::SwitchCounter switches;
    for (auto _ : state) {
      unsigned records = 0;
      bool ok = client.Exchange(requests[0]);
      for (unsigned block = 1; ok && block < kExchanges; ++block) {
        ok = client.Exchange(requests[block]);
        if (client.ReplyDataSize() < EVENT_RECORD_SIZE) break;  // the end mark
        records += static_cast<unsigned>(client.ReplyDataSize() / EVENT_RECORD_SIZE);
      }
      if (!ok || records != kRecords) {
        state.SkipWithError("journal incomplete");
        break;
      }
    }
    switches.Report(state);
  });
}

// A 33-byte request and a 253-byte reply (a full block) between two plain
// sockets, nothing parsed: what the loopback itself costs per exchange.
void BM_BareSocketBlockExchange(benchmark::State& state) {
  FakeConv::Frame rqFrame, replyFrame;
  rqFrame.command = 0x18;
  replyFrame.command = 0x18;
  replyFrame.data.assign(kPerBlock * 11, 0x5A);
  const FakeConv::Bytes request = FakeConv::EncodeFrame(rqFrame);
  const FakeConv::Bytes reply = FakeConv::EncodeFrame(replyFrame);
  BenchSupport::RunBareSocketExchange(state, {request.begin(), request.end()}, {reply.begin(), reply.end()});
}

}  // namespace

BENCHMARK(BM_OperationalJournal3100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareClientJournalFromFake)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSocketBlockExchange)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
