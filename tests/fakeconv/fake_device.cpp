/*
 * Simulates the device end of a framed request protocol, turning each raw frame into a Delivery
 * that tells the transport what to send and when. Handle decodes and logs the frame, selects the
 * scripted faults that match it, gets a reply from Dispatch unless a fault replaces it, then
 * encodes that reply and damages or splits the bytes. Dispatch requires a hello before anything
 * else, and a login before commands other than identification. One mutex guards the session,
 * handler tables, faults and log, and it stays held while handlers and the observer run, so those
 * must not call the locking methods.
 */
#include "fake_device.h"

#include <algorithm>
#include <cstring>

#include "algorithms/crc.h"
#include "cp1251.h"
#include "fake_device_state.h"
#include "fake_journals.h"

namespace FakeConv {
namespace {

// Returns an empty string when the conversion fails, which OnLogin treats as an account that
// cannot match.
std::string To1251(const std::string& utf8) {
  std::string out;
  if (!Lib_Text::ToCp1251(CString(utf8), out)) return {};
  return out;
}

std::uint32_t Word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Both sub-code bounds are inclusive. The operation is read high byte first, so data 02 01 matches
// 0x0201, and a frame with fewer than two data bytes never matches a rule that names an operation.
bool Matches(const RequestMatch& m, const Frame& f) {
  if (m.command >= 0 && m.command != f.command) return false;
  if (f.subCode < m.minSubCode || f.subCode > m.maxSubCode) return false;
  if (m.op >= 0) {
    if (f.data.size() < 2) return false;
    if (((f.data[0] << 8) | f.data[1]) != m.op) return false;
  }
  return true;
}

}  // namespace

FakeDevice::FakeDevice(FakeOptions options) : m_options(std::move(options)) {
  m_random.seed(m_options.seed ? m_options.seed : std::random_device{}());
  // The lambdas keep a raw this; the mutex member makes the class non-copyable and non-movable, so
  // the pointer stays good for as long as the device lives.
  m_sessionOps[kOpHello] = [this](Session& s, const Frame& f) { return OnHello(s, f); };
  m_sessionOps[kOpLogin] = [this](Session& s, const Frame& f) { return OnLogin(s, f); };
  m_sessionOps[kOpLogout] = [this](Session& s, const Frame& f) { return OnLogout(s, f); };
  m_handlers[kCmdIdentify] = [this](Session& s, const Frame& f) { return OnIdentify(s, f); };
  m_deviceState = RegisterDeviceRequests(*this);
  m_journals = RegisterJournalRequests(*this);
}

void FakeDevice::SetHandler(std::uint8_t command, Handler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handlers[command] = std::move(handler);
}

void FakeDevice::SetSessionOpHandler(std::uint16_t op, Handler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sessionOps[op] = std::move(handler);
}

// Faults are kept in the order added, and Handle scans them in that order, so earlier ones win
// where only one can apply.
void FakeDevice::AddFault(RequestMatch match, Fault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.push_back({match, std::move(fault)});
}

void FakeDevice::ClearFaults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.clear();
}

void FakeDevice::SetIdentification(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_options.identification = utf8;
}

void FakeDevice::SetAccounts(std::vector<Account> accounts) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_options.accounts = std::move(accounts);
}

void FakeDevice::SetObserver(std::function<void(const ReceivedFrame&)> observer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_observer = std::move(observer);
}

std::vector<ReceivedFrame> FakeDevice::Log() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_log;
}

// Counts the frames in the log, not frames received since the call: ClearLog lowers the count, and
// with keepLog off any count above zero runs into the time-out.
bool FakeDevice::WaitForFrames(std::size_t count, unsigned timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_logged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_log.size() >= count; });
}

void FakeDevice::ClearLog() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.clear();
}

Session FakeDevice::CurrentSession() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_session;
}

// Only the session is reset; the log and the remaining faults carry over to the next connection.
void FakeDevice::LinkClosed() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_session = Session{};
}

// Zero is the id of an empty Session, so it is never handed out; nor is the id currently in
// m_session.
std::uint32_t FakeDevice::NewSessionId() {
  std::uint32_t id = 0;
  while (id == 0 || id == m_session.sessionId) id = static_cast<std::uint32_t>(m_random());
  return id;
}

// Runs one CRC over seven little-endian words: three from the challenge, zero-padded from 10 to 12
// bytes, then four from the password, zero-padded or cut to 16. Each result is the running value
// after a password word, so it depends on all the words before it. Password "AB" gives 0x00004241
// as its first word.
std::array<std::uint32_t, 4> FakeDevice::LoginResponse(const std::array<std::uint8_t, 10>& challenge,
                                                       const std::string& password1251) {
  std::uint8_t block[12] = {};
  std::memcpy(block, challenge.data(), 10);
  std::uint8_t secret[16] = {};
  std::memcpy(secret, password1251.data(), std::min<std::size_t>(16, password1251.size()));
  std::uint32_t c = 0xFFFFFFFFu;
  for (int i = 0; i < 3; ++i) c = Lib_Algorithms::CRC::T_CRC32::Step(c, Word(block + 4 * i));
  std::array<std::uint32_t, 4> r{};
  for (int i = 0; i < 4; ++i) {
    c = Lib_Algorithms::CRC::T_CRC32::Step(c, Word(secret + 4 * i));
    r[static_cast<std::size_t>(i)] = c;
  }
  return r;
}

Reply FakeDevice::StatusReply(const Frame& rq, std::uint8_t cls, std::uint8_t code, std::uint8_t value) {
  Reply r;
  r.command = kCmdSession;
  r.subCode = rq.subCode;
  r.data = {cls, code, value, 0};
  return r;
}

std::optional<Reply> FakeDevice::OnHello(Session& s, const Frame& rq) {
  s = Session{};
  s.sessionId = NewSessionId();
  for (auto& b : s.challenge) b = static_cast<std::uint8_t>(m_random());
  s.helloDone = true;
  return StatusReply(rq, 1, 2);
}

std::optional<Reply> FakeDevice::OnLogin(Session& s, const Frame& rq) {
  // The data holds the operation in bytes 0-1, the login in 2-17 and the four response words in
  // 18-33; bytes 34-35 are required but not read.
  if (!s.helloDone || rq.data.size() < 36) return StatusReply(rq, 3, 4);
  std::string login(reinterpret_cast<const char*>(rq.data.data() + 2), 16);
  // Cuts the zero padding; a login filling all 16 bytes has none and stays whole.
  login.resize(std::strlen(login.c_str()));
  std::array<std::uint32_t, 4> got{};
  for (int i = 0; i < 4; ++i) got[static_cast<std::size_t>(i)] = Word(rq.data.data() + 18 + 4 * i);
  for (const Account& a : m_options.accounts) {
    const std::string name = To1251(a.login);
    if (name.empty() || name != login) continue;
    const std::string secret = To1251(a.password);
    // The first account with this login decides, so a later duplicate is not tried. A refusal
    // leaves the session and its challenge unchanged.
    if (secret.size() > 16 || LoginResponse(s.challenge, secret) != got) break;
    s.loggedIn = true;
    s.level = a.level;
    s.login = name;
    return StatusReply(rq, 3, 1, a.level);
  }
  return StatusReply(rq, 3, 2);
}

std::optional<Reply> FakeDevice::OnLogout(Session& s, const Frame&) {
  s = Session{};
  return std::nullopt;  // the tool reads no reply
}

std::optional<Reply> FakeDevice::OnIdentify(Session&, const Frame& rq) {
  Reply r;
  r.command = kCmdIdentify;
  r.subCode = rq.subCode;
  r.data.assign(20, 0);
  std::string text;
  Lib_Text::ToCp1251(CString(m_options.identification), text);
  // Longer text is cut at 20 bytes, shorter text keeps the zero padding.
  std::memcpy(r.data.data(), text.data(), std::min<std::size_t>(20, text.size()));
  return r;
}

std::optional<Reply> FakeDevice::Dispatch(const Frame& rq) {
  const bool isHello = rq.command == kCmdSession && rq.data.size() >= 2 && ((rq.data[0] << 8) | rq.data[1]) == kOpHello;
  // Hello is exempt because it is what creates the session id that other requests must carry.
  if (!isHello && (!m_session.helloDone || rq.sessionId != m_session.sessionId)) {
    return StatusReply(rq, 3, 4);  // not in this session
  }
  if (rq.command == kCmdSession) {
    const std::uint16_t op = rq.data.size() >= 2 ? static_cast<std::uint16_t>((rq.data[0] << 8) | rq.data[1]) : 0;
    auto it = m_sessionOps.find(op);
    if (it == m_sessionOps.end()) return StatusReply(rq, 3, 4);
    return it->second(m_session, rq);
  }
  if (rq.command != kCmdIdentify && !m_session.loggedIn) return StatusReply(rq, 3, 5);
  auto it = m_handlers.find(rq.command);
  if (it == m_handlers.end()) return StatusReply(rq, 3, 4);
  return it->second(m_session, rq);
}

Delivery FakeDevice::Handle(const Bytes& raw) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ReceivedFrame rec;
  rec.raw = raw;
  bool crcOk = false;
  const bool framed = DecodeFrame(raw.data(), raw.size(), rec.frame, &crcOk);
  rec.valid = framed && crcOk;
  // Logged before the validity check, so damaged frames show up in the log too.
  if (m_options.keepLog) m_log.push_back(rec);
  if (m_observer) m_observer(rec);
  m_logged.notify_all();
  Delivery out;
  if (!rec.valid) return out;  // a damaged request gets no answer
  const Frame& rq = rec.frame;

  // Faults that apply to this request, each used up once.
  // At most one fault that replaces the answer (renewal, status, silence) per
  // request, the first in script order; every matching modifier applies.
  std::vector<Fault> active;
  bool replaced = false;
  for (auto& f : m_faults) {
    if (f.fault.times == 0 || !Matches(f.match, rq)) continue;
    // Counted down only by matching requests: with skip 1 and times 1 the first passes, the second
    // gets the fault and the third finds it used up.
    if (f.fault.skip > 0) {
      --f.fault.skip;
      continue;
    }
    const FaultKind k = f.fault.kind;
    const bool replaces = k == FaultKind::RenewSession || k == FaultKind::Status || k == FaultKind::Silence;
    // Passed over without using up a turn, so two Status faults added together answer two
    // successive requests.
    if (replaces && replaced) continue;
    replaced = replaced || replaces;
    if (f.fault.times > 0) --f.fault.times;
    active.push_back(f.fault);
  }
  // Returns the first active fault of a kind, so when two Delay faults match, both are used up but
  // only the first one's pause counts.
  auto find = [&](FaultKind k) -> const Fault* {
    for (const Fault& f : active)
      if (f.kind == k) return &f;
    return nullptr;
  };

  if (find(FaultKind::Silence)) {
    // With CloseLink too: the device closes the link instead of answering.
    out.closeLink = find(FaultKind::CloseLink) != nullptr;
    return out;
  }
  std::optional<Reply> reply;
  if (find(FaultKind::RenewSession)) {
    // Only the id changes: login state and challenge survive, and the reply frame below carries
    // the new id to the client.
    m_session.sessionId = NewSessionId();
    reply = Reply{kReplyNewSession, rq.subCode, {}};
  } else if (const Fault* st = find(FaultKind::Status)) {
    reply = StatusReply(rq, st->statusClass, st->statusCode, st->value);
  } else {
    reply = Dispatch(rq);
  }
  out.closeLink = find(FaultKind::CloseLink) != nullptr;
  if (!reply) return out;
  out.closeLink = out.closeLink || reply->closeLink;
  // Done, but the reply is lost on the way.
  if (find(FaultKind::LostReply)) return out;
  for (const Fault& f : active)
    if (f.kind == FaultKind::Custom && f.edit) f.edit(*reply);
  if (const Fault* e = find(FaultKind::EchoCommand)) reply->command = e->command;
  if (find(FaultKind::WrongSubCode)) reply->subCode = static_cast<std::uint8_t>(reply->subCode + 1);

  Frame f;
  // Read after dispatch, so a hello reply already carries the new id and challenge.
  f.sessionId = m_session.sessionId;
  f.command = reply->command;
  f.linkAddress = rq.linkAddress;
  f.pcAddress = rq.pcAddress;
  f.subCode = reply->subCode;
  f.challenge = m_session.challenge;
  f.data = reply->data;
  Bytes bytes = EncodeFrame(f);
  // Damage is applied after encoding, so the CRC is not recomputed to fit it.
  if (find(FaultKind::BadCrc)) bytes[bytes.size() - 5] ^= 0x5A;
  if (find(FaultKind::BadTail)) bytes.back() = 0x00;
  if (find(FaultKind::BadStart)) bytes[0] = 0x00;
  if (find(FaultKind::LengthsDisagree)) bytes[2] = static_cast<std::uint8_t>(bytes[2] + 1);
  // Shortening comes before splitting: 30 bytes with cut 3 and pieces {10, 10} go out as 10, 10
  // and 7.
  if (const Fault* s = find(FaultKind::ShortReply)) bytes.resize(bytes.size() - std::min<std::size_t>(s->cut, bytes.size()));
  if (const Fault* sp = find(FaultKind::SplitReply)) {
    std::size_t at = 0;
    for (unsigned size : sp->pieces) {
      const std::size_t n = std::min<std::size_t>(size, bytes.size() - at);
      // Reached when the bytes run out or a listed size is zero; whatever is left then goes as one
      // last piece.
      if (n == 0) break;
      out.pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
    if (at < bytes.size()) out.pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    out.pauseMs = sp->pauseMs;
  } else {
    out.pieces.push_back(std::move(bytes));
  }
  if (const Fault* d = find(FaultKind::Delay)) out.delayMs = d->pauseMs;
  if (const Fault* late = find(FaultKind::UntilAskedAgain)) out.untilAskedAgainMs = late->pauseMs;
  if (const Fault* twice = find(FaultKind::Duplicate)) {
    // A single write needs one buffer, so the pieces are joined and a split requested for the same
    // reply is lost.
    if (twice->pauseMs == 0 && !twice->beforeCopy) {
      Bytes both;
      for (const Bytes& piece : out.pieces) both.insert(both.end(), piece.begin(), piece.end());
      const std::size_t once = both.size();
      for (unsigned k = 0; k < twice->copies; ++k)
        both.insert(both.end(), both.begin(), both.begin() + static_cast<std::ptrdiff_t>(once));
      out.pieces = {std::move(both)};
    } else {
      // The callback is only handed over here, not run, and the copies repeat the same damaged or
      // split pieces.
      out.again = out.pieces;
      out.againAfterMs = twice->pauseMs;
      out.againTimes = twice->copies;
      out.beforeAgain = twice->beforeCopy;
    }
  }
  return out;
}

}  // namespace FakeConv
