// Work done as an ordinary user, for tests whose refusals come from
// permissions, which never bind root. Root runs it in a child process that
// becomes that user; the child works from the folder it is given (relative
// paths reach it whatever the folders above it let an ordinary user do).
#pragma once
#include <chrono>
#include <csignal>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OtherUser {

// The users the tests hand files to: "nobody", and one more who is neither
// root nor nobody (no entry in the user list is needed).
inline constexpr uid_t kNobody = 65534;
inline constexpr uid_t kAnother = 65533;

// What `work` returns, run in `dir` as `uid` and `gid` with no other groups.
// Empty when it cannot be run (not root), the child could not become that
// user, or it did not end within `bound` (then it is killed).
inline std::optional<std::string> Run(uid_t uid, gid_t gid, const std::string& dir,
                                      const std::function<std::string()>& work,
                                      std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  if (::geteuid() != 0) return std::nullopt;
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(out[0]);
    if (::chdir(dir.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
      ::_exit(3);
    const std::string answer = work();
    std::size_t put = 0;
    while (put < answer.size()) {
      const ssize_t n = ::write(out[1], answer.data() + put, answer.size() - put);
      if (n <= 0) ::_exit(4);
      put += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string answer;
  bool ended = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) {
      ended = true;
      break;
    }
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return answer;
}

}  // namespace OtherUser
