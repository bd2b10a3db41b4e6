// Helpers of the counter, control, journal and remote request tests: a
// protocol object without a connection driven through scripted port
// operations, and the frames the tool wrote, parsed.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "test_support.h"

namespace ProtocolTest {

// One procedure run against a scripted device.
class ScriptedRun : public ::testing::Test {
 protected:
  // Builds the port with these replies (one released per request written).
  ScriptedPort& Port(std::vector<Bytes> replies) {
    port = std::make_unique<ScriptedPort>(std::move(replies));
    return *port;
  }
  T_Request Request() { return port->Request(rec.Callback()); }
  // The frames the procedure wrote.
  std::vector<FakeConv::Frame> Sent() const {
    std::vector<FakeConv::Frame> out;
    for (const Bytes& w : port->written) {
      FakeConv::Frame f;
      bool crcOk = false;
      EXPECT_TRUE(FakeConv::DecodeFrame(w.data(), w.size(), f, &crcOk) && crcOk);
      out.push_back(f);
    }
    return out;
  }
  // The one answer the run gave.
  Recorder::Answer OnlyAnswer() {
    const auto answers = rec.Answers();
    EXPECT_EQ(answers.size(), 1u);
    if (answers.empty()) return {-1, 0, 0};
    EXPECT_EQ(answers[0].second, 0);
    return answers[0];
  }

  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol{&context};
  std::unique_ptr<ScriptedPort> port;
  Recorder rec;
};

// Data bytes 0..n-1 with a seed, for pages and blocks.
inline std::vector<BYTE> Pattern(std::size_t n, unsigned seed) {
  std::vector<BYTE> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(seed * 13u + i * 3u + 1u);
  return b;
}

inline Bytes Ack(BYTE command, bool ok, std::size_t size = 8, BYTE subCode = 1) {
  std::vector<BYTE> d(size, 0);
  if (size >= 2) {
    d[0] = ok ? 'O' : 'N';
    d[1] = ok ? 'K' : 'O';
  }
  return ReplyFrame(command, d, 0x11223344, subCode);
}

}  // namespace ProtocolTest
