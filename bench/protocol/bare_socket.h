// The baseline of the protocol benchmarks: `request` bytes one way and `reply`
// bytes back between two plain loopback sockets, nothing parsed: what the
// loopback itself costs per exchange.
#pragma once
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace BenchSupport {

inline bool ReadAll(int fd, std::uint8_t* b, std::size_t n) {
  std::size_t at = 0;
  while (at < n) {
    const ssize_t k = recv(fd, b + at, n - at, 0);
    if (k <= 0) return false;
    at += static_cast<std::size_t>(k);
  }
  return true;
}

inline void RunBareSocketExchange(benchmark::State& state, const std::vector<std::uint8_t>& request,
                                  const std::vector<std::uint8_t>& reply) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(listener, 1);
  socklen_t len = sizeof sa;
  getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  std::thread echo([&] {
    const int fd = accept(listener, nullptr, nullptr);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<std::uint8_t> b(request.size());
    while (ReadAll(fd, b.data(), b.size())) send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(fd);
  });
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  const int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<std::uint8_t> b(reply.size());
  for (auto _ : state) {
    send(client, request.data(), request.size(), MSG_NOSIGNAL);
    if (!ReadAll(client, b.data(), b.size())) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  shutdown(client, SHUT_RDWR);
  close(client);
  echo.join();
  close(listener);
}

}  // namespace BenchSupport
