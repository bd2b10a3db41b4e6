// The baseline of the protocol benchmarks: `request` bytes one way and `reply`
// bytes back between two plain loopback sockets, nothing parsed: what the
// loopback itself costs per exchange. Handed through a second thread (two
// semaphores, nothing else), it is the floor of any design that runs the
// exchanges on one worker thread for the caller.
#pragma once
#include <benchmark/benchmark.h>

#include "connections/connections.h"
#include "switch_counter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

enum class HandOver { None, ThroughASecondThread };

inline void RunBareSocketExchange(benchmark::State& state, const std::vector<std::uint8_t>& request,
                                  const std::vector<std::uint8_t>& reply, HandOver handOver = HandOver::None) {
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
  auto exchange = [&] {
    send(client, request.data(), request.size(), MSG_NOSIGNAL);
    return ReadAll(client, b.data(), b.size());
  };

  // The second thread waits for a hand-over, makes the exchange and hands back.
  Lib_Connections::WakeCount go, done;
  std::atomic<bool> ok{true}, stop{false};
  std::thread second;
  if (handOver == HandOver::ThroughASecondThread) {
    second = std::thread([&] {
      for (;;) {
        go.Wait();
        if (stop.load()) return;
        if (!exchange()) ok = false;
        done.Post();
      }
    });
  }

  const SwitchCounter switches;
  for (auto _ : state) {
    if (handOver == HandOver::ThroughASecondThread) {
      go.Post();
      done.Wait();
    } else if (!exchange()) {
      ok = false;
    }
    if (!ok.load()) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  switches.Report(state);
  if (second.joinable()) {
    stop = true;
    go.Post();
    second.join();
  }
  shutdown(client, SHUT_RDWR);
  close(client);
  echo.join();
  close(listener);
}

}  // namespace BenchSupport
