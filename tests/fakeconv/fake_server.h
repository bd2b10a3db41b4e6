// Transports of the fake converter: a TCP listener on a chosen loopback
// address and port, and the master side of a pseudo-terminal (whose slave a
// serial connection opens, by its own path or through a symlink). One thread
// serves every link; each link has its own frame assembler, all share one
// FakeDevice.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_device.h"

namespace FakeConv {

class FakeServer {
 public:
  explicit FakeServer(FakeDevice& device);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Listens on address:port (port 0 picks a free one, see TcpPort()). Call before Start().
  bool ListenTcp(const std::string& address, std::uint16_t port, std::string* error = nullptr);
  // Opens a pseudo-terminal in raw mode; when linkPath is not empty, a symlink
  // there points at its slave (an existing symlink is replaced, nothing else).
  bool OpenPty(const std::string& linkPath = {}, std::string* error = nullptr);

  void Start();
  void Stop();

  std::uint16_t TcpPort() const { return m_tcpPort; }
  // The slave of the pseudo-terminal served now (any thread): a line the
  // device hung up (FaultKind::CloseLink) is replaced by a new one.
  std::string PtySlavePath() const;
  // Links accepted so far (TCP connections).
  int AcceptedCount() const { return m_accepted.load(); }
  // Replies put on the line so far, on every link (counted as each one
  // begins, a repeated one too).
  int RepliesSent() const { return m_replies.load(); }
  // Waits until the fake has read and answered everything its links had sent
  // before the call, replies it holds back included; false after `timeoutMs`.
  bool WaitUntilServed(unsigned timeoutMs = 10000);
  // Serves one TCP client at a time, as the device does: the first link that
  // sends is served until it closes; what other links send meanwhile is read
  // and left unanswered. Before Start().
  void ServeOneClient(bool on) { m_oneClient = on; }

 private:
  struct Link {
    int fd = -1;
    bool pty = false;
    FrameAssembler assembler;
  };
  void Run();
  // false when the link is to be closed.
  bool Serve(Link& link);
  bool Deliver(Link& link, const Delivery& delivery);
  bool WriteAll(const Link& link, const Bytes& bytes);
  void PauseMs(unsigned ms);
  // Until the tool has sent more on this link, at most `limitMs`.
  void WaitForMoreFrom(const Link& link, unsigned limitMs);
  // A new pseudo-terminal in raw mode: its master, or -1; its slave's name in `name`.
  static int NewPty(std::string& name);
  // Points the link path, when there is one, at `slave`.
  bool LinkTo(const std::string& slave, std::string* error);
  // The device hangs the pseudo-terminal's line up: its master closes, which
  // the tool's side of it sees as a hang-up, and a new one (at the same link
  // path) takes its place.
  void HangUp(Link& link);
  // Until the tool has read everything the pseudo-terminal holds for it, at
  // most `limitMs`: a hang-up discards what the line still holds, so the
  // device's last bytes reach the tool before it hangs up, whatever the
  // tool's speed.
  void WaitUntilReadByTheTool(unsigned limitMs);

  FakeDevice& m_device;
  int m_listenFd = -1;
  int m_ptyFd = -1;
  int m_wake[2] = {-1, -1};
  int m_kick[2] = {-1, -1};  // wakes the server's wait for input (WaitUntilServed)
  std::uint16_t m_tcpPort = 0;
  mutable std::mutex m_pathMutex;  // guards m_slavePath
  std::string m_slavePath;
  std::string m_linkPath;
  std::vector<Link> m_links;  // server thread only
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_replies{0};
  // Waits for input that ended with no link having sent anything.
  std::atomic<int> m_quietWaits{0};
  bool m_oneClient = false;
  int m_served = -1;  // the link served while one client is served at a time
};

}  // namespace FakeConv
