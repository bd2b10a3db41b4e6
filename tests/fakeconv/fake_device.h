// The device side of the converter protocol, for tests and for trying the
// tool without a converter: sessions (hello with a fresh session id and
// challenge, challenge-response login against an account table, logout),
// identification, one handler per request in a table, faults scripted per
// request, and a log of every frame received.
//
// Thread-safe: the transport calls Handle() on its own thread while a test
// scripts faults and reads the log.
#pragma once
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fake_frame.h"

namespace FakeConv {

// Commands and session operations the fake knows of itself; more handlers
// are added through SetHandler/SetSessionOpHandler.
constexpr std::uint8_t kCmdSession = 0x47;   // 'G', also the status reply
constexpr std::uint8_t kCmdIdentify = 0x1D;
constexpr std::uint8_t kReplyNewSession = 0x2A;  // '*'
constexpr std::uint16_t kOpHello = 0x0101;
constexpr std::uint16_t kOpLogin = 0x0201;
constexpr std::uint16_t kOpLogout = 0x0202;

struct Account {
  std::string login;     // UTF-8; compared as Windows-1251 bytes
  std::string password;  // UTF-8; test data
  std::uint8_t level = 4;
};

struct FakeOptions {
  std::vector<Account> accounts;
  // Identification text (UTF-8), sent as Windows-1251 in 20 bytes.
  std::string identification = "ЗЕБ ДАЛВ v3";
  // 0 gives a random seed; any other value makes session ids and challenges repeatable.
  std::uint32_t seed = 0;
  // Keep every received frame (tests); a long-running benchmark turns it off.
  bool keepLog = true;
};

struct Session {
  std::uint32_t sessionId = 0;
  std::array<std::uint8_t, 10> challenge{};
  bool helloDone = false;
  bool loggedIn = false;
  std::uint8_t level = 0;
  std::string login;  // Windows-1251 bytes of the logged-in account
};

// What a handler answers: the fake fills session id, addresses and challenge.
struct Reply {
  std::uint8_t command = 0;
  std::uint8_t subCode = 0;
  Bytes data;
  bool closeLink = false;  // the device closes the link after this reply (restart)
};

// A request as received: the parsed frame (the log keeps the raw bytes).
using Handler = std::function<std::optional<Reply>(Session& session, const Frame& request)>;

// Which requests a fault applies to: a command (any when negative) and, for
// session requests, the operation (data bytes 0 and 1; any when negative).
struct RequestMatch {
  int command = -1;
  int op = -1;
  int minSubCode = 0;  // requests whose sub-code is at least this
  int maxSubCode = 255;  // and at most this
  static RequestMatch Any() { return {}; }
  static RequestMatch Command(std::uint8_t c) { return {c, -1}; }
  // One step of a request: command `c` with sub-code `sub` (a status page, a block).
  static RequestMatch Step(std::uint8_t c, std::uint8_t sub) { return {c, -1, sub, sub}; }
  // The block requests of a journal or the archive (sub-code 1 and up, or
  // from block `first` on), not its header.
  static RequestMatch Blocks(std::uint8_t c, int first = 1) { return {c, -1, first}; }
  static RequestMatch SessionOp(std::uint16_t op) { return {kCmdSession, op}; }
  static RequestMatch Hello() { return SessionOp(kOpHello); }
  static RequestMatch Login() { return SessionOp(kOpLogin); }
  static RequestMatch Identify() { return Command(kCmdIdentify); }
};

enum class FaultKind {
  RenewSession,  // answer '*' with a new session id instead of processing
  Status,        // answer 'G' with a status pair instead of processing
  EchoCommand,   // the reply carries another command
  WrongSubCode,  // the reply's sub-code is the request's plus one
  BadCrc,        // one CRC byte flipped
  BadTail,       // tail byte 0x00 instead of 0x16
  BadStart,      // the header's first start byte 0x00 instead of 0x68
  LengthsDisagree,  // the header's repeated length one more than its length
  ShortReply,    // the last `cut` bytes are not sent
  SplitReply,    // sent in pieces of the given sizes with pauses between
  Silence,       // the request is dropped: no processing, no reply
  LostReply,     // the request is processed (a block written is stored), but its reply never comes
  CloseLink,     // the link is closed after the reply (with ShortReply: what was sent of it), or in its place
                 // with Silence; a pseudo-terminal hangs up once the tool has read what was sent
  Custom,        // `edit` changes the handler's reply (requests added later)
  Delay,         // the whole reply is sent `pauseMs` late (a device slower than the time-out)
  Duplicate,     // the reply is sent again `copies` times: in one write, or each copy `pauseMs` after the last
  UntilAskedAgain,  // the reply goes once the tool has sent more (it gave up and asked again), at most `pauseMs` late
};

struct Fault {
  FaultKind kind = FaultKind::Silence;
  int times = 1;  // matching requests it applies to; negative: every one
  int skip = 0;   // matching requests it lets pass first (AfterSkipping)
  std::uint8_t statusClass = 0, statusCode = 0, value = 0;  // Status
  std::uint8_t command = 0;                                 // EchoCommand
  unsigned cut = 1;                                         // ShortReply
  std::vector<unsigned> pieces;                             // SplitReply: sizes; the rest goes last
  unsigned pauseMs = 30;                                    // SplitReply, Delay, Duplicate
  std::function<void(Reply&)> edit;                         // Custom
  std::function<void()> beforeCopy;                         // Duplicate: runs before the first copy goes
  unsigned copies = 1;                                      // Duplicate

  static Fault Renew(int times = 1) { Fault f; f.kind = FaultKind::RenewSession; f.times = times; return f; }
  static Fault StatusPair(std::uint8_t cls, std::uint8_t code, std::uint8_t value = 0, int times = 1) {
    Fault f; f.kind = FaultKind::Status; f.statusClass = cls; f.statusCode = code; f.value = value; f.times = times;
    return f;
  }
  static Fault Echo(std::uint8_t command, int times = 1) {
    Fault f; f.kind = FaultKind::EchoCommand; f.command = command; f.times = times; return f;
  }
  static Fault Of(FaultKind kind, int times = 1) { Fault f; f.kind = kind; f.times = times; return f; }
  static Fault Short(unsigned cut, int times = 1) { Fault f; f.kind = FaultKind::ShortReply; f.cut = cut; f.times = times; return f; }
  static Fault Delayed(unsigned ms, int times = 1) {
    Fault f; f.kind = FaultKind::Delay; f.pauseMs = ms; f.times = times; return f;
  }
  // The reply once more, `afterMs` after it (0 and no `beforeCopy`: both in
  // one write, so the copy is on the line as soon as the reply is).
  static Fault Twice(unsigned afterMs = 0, int times = 1) {
    Fault f; f.kind = FaultKind::Duplicate; f.pauseMs = afterMs; f.times = times; return f;
  }
  // The reply `copies` times more, each `everyMs` after the one before: a
  // device that keeps repeating a reply.
  static Fault Repeated(unsigned everyMs, unsigned copies, int times = 1) {
    Fault f = Twice(everyMs, times); f.copies = copies; return f;
  }
  // A reply later than the tool waits for it: it goes once the tool has
  // given up and sent its next frame (the request asked again), or after
  // `limitMs` when nothing comes.
  static Fault UntilAskedAgain(unsigned limitMs = 10000, int times = 1) {
    Fault f; f.kind = FaultKind::UntilAskedAgain; f.pauseMs = limitMs; f.times = times; return f;
  }
  static Fault Split(std::vector<unsigned> pieces, unsigned pauseMs, int times = 1) {
    Fault f; f.kind = FaultKind::SplitReply; f.pieces = std::move(pieces); f.pauseMs = pauseMs; f.times = times;
    return f;
  }
  // This fault, once `requests` matching requests have gone by without it
  // (the first request and its resends look alike: a fault for a resend).
  Fault AfterSkipping(int requests) const { Fault f = *this; f.skip = requests; return f; }
};

// A frame as the fake received it.
struct ReceivedFrame {
  Bytes raw;
  bool valid = false;  // framing and CRC correct
  Frame frame;         // parsed fields when the framing was readable
};

// What the transport does with one request.
struct Delivery {
  std::vector<Bytes> pieces;  // written in order with pauseMs between; empty: no reply
  unsigned pauseMs = 0;
  bool closeLink = false;
  unsigned delayMs = 0;  // before the first piece
  // Not 0: the first piece waits until the tool has sent more, at most this long.
  unsigned untilAskedAgainMs = 0;
  // Written `againTimes` times more, each `againAfterMs` after the one
  // before, the first once `beforeAgain` has returned (a repeated reply);
  // each counted as a reply sent.
  std::vector<Bytes> again;
  unsigned againAfterMs = 0;
  unsigned againTimes = 1;
  std::function<void()> beforeAgain;
};

class DeviceState;
class FakeJournals;

class FakeDevice {
 public:
  explicit FakeDevice(FakeOptions options);

  // Accounts, configuration, status, clock and IEC 61850 file (fake_device_state.h).
  DeviceState& State() { return *m_deviceState; }
  // Counters, loop test, journals, access archive, remote devices (fake_journals.h).
  FakeJournals& Journals() { return *m_journals; }
  // The table the login checks. Only for handlers, which run under the device's lock.
  std::vector<Account>& AccountsForHandlers() { return m_options.accounts; }

  void SetHandler(std::uint8_t command, Handler handler);
  void SetSessionOpHandler(std::uint16_t op, Handler handler);

  void AddFault(RequestMatch match, Fault fault);
  void ClearFaults();

  void SetIdentification(const std::string& utf8);
  void SetAccounts(std::vector<Account> accounts);

  // Handles one frame taken from the line.
  Delivery Handle(const Bytes& raw);
  // The link went down: the session ends.
  void LinkClosed();

  // Called for every frame received (on the transport's thread).
  void SetObserver(std::function<void(const ReceivedFrame&)> observer);

  std::vector<ReceivedFrame> Log() const;
  void ClearLog();
  // Waits until the log holds at least `count` frames (the transport runs on
  // its own thread); false after `timeoutMs`.
  bool WaitForFrames(std::size_t count, unsigned timeoutMs = 5000) const;
  Session CurrentSession() const;

  // The response a client must send for this challenge and password, r0..r3.
  static std::array<std::uint32_t, 4> LoginResponse(const std::array<std::uint8_t, 10>& challenge,
                                                    const std::string& password1251);

 private:
  std::optional<Reply> Dispatch(const Frame& request);
  std::optional<Reply> OnHello(Session& s, const Frame& rq);
  std::optional<Reply> OnLogin(Session& s, const Frame& rq);
  std::optional<Reply> OnLogout(Session& s, const Frame& rq);
  std::optional<Reply> OnIdentify(Session& s, const Frame& rq);
  static Reply StatusReply(const Frame& rq, std::uint8_t cls, std::uint8_t code, std::uint8_t value = 0);
  std::uint32_t NewSessionId();

  struct ScriptedFault {
    RequestMatch match;
    Fault fault;
  };

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_logged;
  FakeOptions m_options;
  std::mt19937 m_random;
  Session m_session;
  std::map<std::uint8_t, Handler> m_handlers;
  std::map<std::uint16_t, Handler> m_sessionOps;
  std::vector<ScriptedFault> m_faults;
  std::vector<ReceivedFrame> m_log;
  std::function<void(const ReceivedFrame&)> m_observer;
  std::shared_ptr<DeviceState> m_deviceState;
  std::shared_ptr<FakeJournals> m_journals;
};

}  // namespace FakeConv
