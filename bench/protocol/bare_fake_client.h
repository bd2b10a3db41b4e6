// A client of the fake converter made of plain socket calls, nothing of the
// tool: it logs in (the fake is told to take any login) and exchanges frames
// encoded beforehand with one send and the recv calls each reply needs,
// checking nothing but the framing. Against it the fake's own cost per
// exchange shows, the part of a protocol benchmark that no change to the tool
// can take away.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "fake_device.h"
#include "fake_frame.h"
#include "fake_server.h"

namespace BenchSupport {

class BareFakeClient {
 public:
  // The fake takes any login from here on.
  static void AcceptAnyLogin(FakeConv::FakeDevice& device) {
    device.SetSessionOpHandler(FakeConv::kOpLogin, [](FakeConv::Session& s, const FakeConv::Frame&) {
      s.loggedIn = true;
      return std::optional<FakeConv::Reply>(FakeConv::Reply{0x47, 0, {3, 1, 4, 0}});
    });
  }

  BareFakeClient() = default;
  BareFakeClient(const BareFakeClient&) = delete;
  BareFakeClient& operator=(const BareFakeClient&) = delete;
  ~BareFakeClient() {
    if (m_fd >= 0) close(m_fd);
  }

  // Connects to the fake on the loopback port and logs in.
  bool Open(unsigned short port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    FakeConv::Frame hello, login;
    hello.command = 0x47;
    hello.data = {1, 1, 0, 0};
    login.command = 0x47;
    login.data.assign(36, 0);
    login.data[0] = 2;
    login.data[1] = 1;
    for (const FakeConv::Frame* f : {&hello, &login}) {
      FakeConv::Frame reply;
      if (!Exchange(Encode(*f)) || !FakeConv::DecodeFrame(m_reply, m_got, reply)) return false;
      m_session = reply.sessionId;
    }
    return true;
  }

  // A request frame with the session id of the login.
  FakeConv::Bytes Encode(FakeConv::Frame request) const {
    request.sessionId = m_session;
    return FakeConv::EncodeFrame(request);
  }

  // One encoded request and its whole reply, left in Reply(); false when the
  // link failed. Only the reply's framing length is looked at.
  bool Exchange(const FakeConv::Bytes& request) {
    send(m_fd, request.data(), request.size(), MSG_NOSIGNAL);
    m_got = 0;
    while (m_got < 4 || m_got < static_cast<std::size_t>(m_reply[1]) + 9u) {
      const ssize_t k = recv(m_fd, m_reply + m_got, sizeof m_reply - m_got, 0);
      if (k <= 0) return false;
      m_got += static_cast<std::size_t>(k);
    }
    return true;
  }
  // The data bytes of the last reply.
  std::size_t ReplyDataSize() const { return m_got - FakeConv::kOverhead; }

 private:
  int m_fd = -1;
  std::uint32_t m_session = 0;
  std::uint8_t m_reply[300] = {};
  std::size_t m_got = 0;
};

// Serves `device` on a loopback port, logs a bare client in and runs
// body(client); a failed login skips the benchmark.
template <class Body>
void WithBareClient(benchmark::State& state, FakeConv::FakeDevice& device, Body body) {
  BareFakeClient::AcceptAnyLogin(device);
  FakeConv::FakeServer server(device);
  server.ListenTcp("127.0.0.1", 0);
  server.Start();
  {
    BareFakeClient client;
    if (client.Open(server.TcpPort()))
      body(client);
    else
      state.SkipWithError("login failed");
  }
  server.Stop();
}

}  // namespace BenchSupport
