#include "fake_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace FakeConv {
namespace {

// The longest the device waits for the tool to read what it sent before it
// hangs the line up.
constexpr unsigned kReadByTheToolMs = 5000;

void SetError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
}

}  // namespace

FakeServer::FakeServer(FakeDevice& device) : m_device(device) {
  if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
  if (pipe2(m_kick, O_CLOEXEC | O_NONBLOCK) != 0) m_kick[0] = m_kick[1] = -1;
}

FakeServer::~FakeServer() {
  Stop();
  for (Link& l : m_links)
    if (!l.pty && l.fd >= 0) close(l.fd);
  if (m_listenFd >= 0) close(m_listenFd);
  if (m_ptyFd >= 0) close(m_ptyFd);
  if (!m_linkPath.empty()) unlink(m_linkPath.c_str());
  for (int fd : {m_wake[0], m_wake[1], m_kick[0], m_kick[1]})
    if (fd >= 0) close(fd);
}

bool FakeServer::ListenTcp(const std::string& address, std::uint16_t port, std::string* error) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
    if (error) *error = "not an IPv4 address: " + address;
    return false;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetError(error, "socket");
    return false;
  }
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0) {
    SetError(error, "bind/listen " + address + ":" + std::to_string(port));
    close(fd);
    return false;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  m_tcpPort = ntohs(sa.sin_port);
  m_listenFd = fd;
  return true;
}

int FakeServer::NewPty(std::string& name) {
  int master = -1, slave = -1;
  char path[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, path, &raw, nullptr) != 0) return -1;
  // No echo of what the fake writes; the slave is opened by the tool itself.
  tcsetattr(master, TCSANOW, &raw);
  close(slave);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  name = path;
  return master;
}

bool FakeServer::LinkTo(const std::string& slave, std::string* error) {
  if (m_linkPath.empty()) return true;
  struct stat st{};
  if (lstat(m_linkPath.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      if (error) *error = m_linkPath + " exists and is not a symlink";
      return false;
    }
    unlink(m_linkPath.c_str());
  }
  if (symlink(slave.c_str(), m_linkPath.c_str()) != 0) {
    SetError(error, "symlink " + m_linkPath);
    return false;
  }
  return true;
}

bool FakeServer::OpenPty(const std::string& linkPath, std::string* error) {
  std::string name;
  const int master = NewPty(name);
  if (master < 0) {
    SetError(error, "openpty");
    return false;
  }
  m_ptyFd = master;
  {
    std::lock_guard<std::mutex> lock(m_pathMutex);
    m_slavePath = name;
  }
  m_linkPath = linkPath;
  if (!LinkTo(name, error)) {
    m_linkPath.clear();
    return false;
  }
  return true;
}

std::string FakeServer::PtySlavePath() const {
  std::lock_guard<std::mutex> lock(m_pathMutex);
  return m_slavePath;
}

void FakeServer::HangUp(Link& link) {
  std::string name;
  const int master = NewPty(name);
  close(link.fd);
  link.fd = m_ptyFd = master;
  if (master < 0) return;  // nothing more is served on the line
  {
    std::lock_guard<std::mutex> lock(m_pathMutex);
    m_slavePath = name;
  }
  LinkTo(name, nullptr);
}

void FakeServer::WaitUntilReadByTheTool(unsigned limitMs) {
  // A second descriptor of the slave, which reads nothing: it is readable
  // while the line holds input that the tool has not read (a poll also takes
  // in what is still on its way from the master).
  const int watch = open(PtySlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (watch < 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!m_stop && std::chrono::steady_clock::now() < until) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 0) >= 0 && !(p.revents & POLLIN)) break;
    PauseMs(1);
  }
  close(watch);
}

void FakeServer::Start() {
  if (m_thread.joinable()) return;
  m_stop = false;
  if (m_ptyFd >= 0) {
    Link l;
    l.fd = m_ptyFd;
    l.pty = true;
    m_links.push_back(std::move(l));
  }
  m_thread = std::thread([this] { Run(); });
}

void FakeServer::Stop() {
  if (!m_thread.joinable()) return;
  m_stop = true;
  if (m_wake[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(m_wake[1], &c, 1);
  }
  m_thread.join();
}

// A wait for input that ends with no link readable, and that began after
// the call, shows that what the links had sent by then was read and
// answered: each link is served in full before the next wait. The second
// such wait after the call began after it.
bool FakeServer::WaitUntilServed(unsigned timeoutMs) {
  const int first = m_quietWaits.load();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_quietWaits.load() < first + 2) {
    if (std::chrono::steady_clock::now() > until) return false;
    if (m_kick[1] >= 0) {
      const char c = 1;
      [[maybe_unused]] ssize_t n = write(m_kick[1], &c, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void FakeServer::PauseMs(unsigned ms) {
  // The device's own timing (a reply sent in pieces), not a wait of the tool.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!m_stop && std::chrono::steady_clock::now() < until) {
    pollfd p{m_wake[0], POLLIN, 0};
    poll(&p, 1, 5);
  }
}

void FakeServer::WaitForMoreFrom(const Link& link, unsigned limitMs) {
  // What the tool sent next may have been read already, behind the frame answered.
  if (link.assembler.Holds()) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!m_stop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p[2] = {{link.fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(p, 2, static_cast<int>(left.count())) > 0 && p[0].revents) return;
  }
}

bool FakeServer::WriteAll(const Link& link, const Bytes& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = link.pty ? write(link.fd, bytes.data() + at, bytes.size() - at)
                               : send(link.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{link.fd, POLLOUT, 0};
      poll(&p, 1, 100);
      if (m_stop) return false;
      continue;
    }
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool FakeServer::Deliver(Link& link, const Delivery& delivery) {
  if (!delivery.pieces.empty() && delivery.untilAskedAgainMs) WaitForMoreFrom(link, delivery.untilAskedAgainMs);
  if (!delivery.pieces.empty() && delivery.delayMs) PauseMs(delivery.delayMs);
  // Counted as it goes on the line, before the tool can have read it: a test
  // that reads the count once the tool has its answer counts this reply.
  if (!delivery.pieces.empty()) ++m_replies;
  for (std::size_t i = 0; i < delivery.pieces.size(); ++i) {
    if (i > 0 && delivery.pauseMs) PauseMs(delivery.pauseMs);
    if (!WriteAll(link, delivery.pieces[i])) return false;
  }
  for (unsigned k = 0; !delivery.again.empty() && k < delivery.againTimes && !m_stop; ++k) {
    if (delivery.againAfterMs) PauseMs(delivery.againAfterMs);
    if (k == 0 && delivery.beforeAgain) delivery.beforeAgain();
    ++m_replies;
    for (const Bytes& piece : delivery.again)
      if (!WriteAll(link, piece)) return false;
  }
  if (!delivery.closeLink) return true;
  if (link.pty) {
    // The device closes after what it sent, not in the middle of the tool's
    // reading of it (a reply it cuts off is cut where it stops sending).
    WaitUntilReadByTheTool(kReadByTheToolMs);
    HangUp(link);
  }
  return false;
}

bool FakeServer::Serve(Link& link) {
  std::uint8_t buf[512];
  const ssize_t n = read(link.fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // Serving one client: another link's bytes are taken and dropped, and its
  // closing is no news to the device.
  const bool other = m_oneClient && !link.pty && m_served >= 0 && m_served != link.fd;
  if (n <= 0) {
    // TCP: the peer closed. Pseudo-terminal: the slave was closed (EIO).
    link.assembler.Clear();
    if (other) return false;
    if (link.fd == m_served) m_served = -1;
    m_device.LinkClosed();
    return false;
  }
  if (other) return true;
  if (m_oneClient && !link.pty) m_served = link.fd;
  link.assembler.Feed(buf, static_cast<std::size_t>(n));
  Bytes frame;
  while (link.assembler.Next(frame)) {
    if (!Deliver(link, m_device.Handle(frame))) {
      link.assembler.Clear();
      if (link.fd == m_served) m_served = -1;
      m_device.LinkClosed();
      return false;
    }
  }
  return true;
}

void FakeServer::Run() {
  bool ptyIdle = false;  // no slave open: the master reports hang-up until one is
  while (!m_stop) {
    std::vector<pollfd> fds;
    fds.push_back({m_wake[0], POLLIN, 0});
    fds.push_back({m_kick[0], POLLIN, 0});
    const std::size_t listen = fds.size();
    if (m_listenFd >= 0) fds.push_back({m_listenFd, POLLIN, 0});
    const std::size_t firstLink = fds.size();
    // An idle pseudo-terminal is left out (a negative fd is ignored), else it
    // would report its hang-up at once; it is looked at again after 20 ms.
    for (const Link& l : m_links) fds.push_back({l.pty && ptyIdle ? -1 : l.fd, POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), ptyIdle ? 20 : 500);
    if (ready < 0 && errno != EINTR) break;
    if (m_stop) break;
    ptyIdle = false;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(m_kick[0], drain, sizeof drain) > 0) {
      }
    }
    bool quiet = ready >= 0;
    for (std::size_t i = firstLink; i < fds.size(); ++i) quiet = quiet && !fds[i].revents;
    if (m_listenFd >= 0 && (fds[listen].revents & POLLIN)) {
      const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Link l;
        l.fd = fd;
        m_links.push_back(std::move(l));
        ++m_accepted;
      }
    }
    for (std::size_t i = 0; i < m_links.size() && firstLink + i < fds.size(); ++i) {
      Link& l = m_links[i];
      const short ev = fds[firstLink + i].revents;
      if (!ev) continue;
      bool keep = true;
      if (ev & POLLIN) keep = Serve(l);
      else if (ev & (POLLHUP | POLLERR)) keep = false;
      if (!keep) {
        if (l.pty) {
          ptyIdle = true;  // wait for the next open of the slave
          l.assembler.Clear();
        } else {
          close(l.fd);
          l.fd = -1;
        }
      }
    }
    std::erase_if(m_links, [](const Link& l) { return l.fd < 0; });
    if (quiet) ++m_quietWaits;
  }
}

}  // namespace FakeConv
