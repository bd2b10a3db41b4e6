// Helpers of the protocol tests: a scripted device behind in-memory port
// operations, reply frames made with the fake converter's own codec, and a
// recorder of answers and pauses.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "fake_frame.h"
#include "platform.h"
#include "protocol.h"

namespace ProtocolTest {

using FakeConv::Bytes;

// A device on in-memory port operations: each write releases the next
// scripted reply into the input (an empty reply is silence); each read takes
// what is there, up to the count asked (a read on empty input returns 0, as a
// port does at its time-out).
class ScriptedPort {
 public:
  explicit ScriptedPort(std::vector<Bytes> replies, bool firstReplyAlreadyDue = false)
      : m_replies(replies.begin(), replies.end()) {
    if (firstReplyAlreadyDue) Release();
  }

  T_Request Request(AnswerFn notify = {}) {
    T_Request rq;
    rq.open = [this](std::shared_ptr<Lib_Ports::IPortParams>) { ++opens; return openResult; };
    rq.write = [this](char* b, unsigned n, bool) -> unsigned long {
      written.emplace_back(reinterpret_cast<BYTE*>(b), reinterpret_cast<BYTE*>(b) + n);
      if (shortWriteAt >= 0 && static_cast<int>(written.size()) - 1 == shortWriteAt) return n - 1;
      Release();
      return n;
    };
    rq.read = [this](char* b, unsigned n, bool) -> unsigned long {
      const std::size_t k = std::min<std::size_t>(n, m_input.size());
      for (std::size_t i = 0; i < k; ++i) b[i] = static_cast<char>(m_input[i]);
      m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(k));
      return k;
    };
    rq.close = [this]() { ++closes; return 1; };
    rq.notify = std::move(notify);
    return rq;
  }

  std::vector<Bytes> written;
  int closes = 0;
  int opens = 0;
  int openResult = 1;
  int shortWriteAt = -1;  // index of a write that moves one byte less

 private:
  void Release() {
    if (m_replies.empty()) return;
    const Bytes& r = m_replies.front();
    m_input.insert(m_input.end(), r.begin(), r.end());
    m_replies.pop_front();
  }
  std::deque<Bytes> m_replies;
  Bytes m_input;
};

// Answers and pauses seen by a test. Thread-safe (answers arrive on a worker).
struct Recorder {
  struct Answer {
    int code;
    BYTE result;
    BYTE second;  // the byte after the result: must be 0
  };
  AnswerFn Callback() {
    return [this](int code, void* data) {
      const BYTE* p = static_cast<const BYTE*>(data);
      std::lock_guard<std::mutex> lock(mutex);
      answers.push_back({code, p[0], p[1]});
    };
  }
  std::vector<Answer> Answers() {
    std::lock_guard<std::mutex> lock(mutex);
    return answers;
  }
  std::mutex mutex;
  std::vector<Answer> answers;
};

// Collects the pauses requested through the injectable sleep; they take no time.
class PauseRecorder {
 public:
  PauseRecorder()
      : m_hook([this](unsigned ms) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_pauses.push_back(ms);
        }) {}
  std::vector<unsigned> Pauses() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pauses;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pauses.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<unsigned> m_pauses;
  Lib_Platform::ScopedSleepHook m_hook;
};

inline Bytes ReplyFrame(BYTE command, std::vector<BYTE> data = {}, DWORD session = 0x11223344, BYTE subCode = 0,
                        std::array<BYTE, 10> challenge = {}) {
  FakeConv::Frame f;
  f.sessionId = session;
  f.command = command;
  f.subCode = subCode;
  f.challenge = challenge;
  f.data = std::move(data);
  return FakeConv::EncodeFrame(f);
}

inline Bytes StatusFrame(BYTE cls, BYTE code, BYTE value = 0, DWORD session = 0x11223344, BYTE subCode = 0) {
  return ReplyFrame(REPLY_STATUS, {cls, code, value, 0}, session, subCode);
}

// The bytes without the last `n` (erased rather than resized: g++ cannot tell
// that a smaller size never grows the vector, and warns of a fill past any size).
inline Bytes Cut(Bytes b, std::size_t n) {
  b.erase(b.end() - static_cast<std::ptrdiff_t>(n), b.end());
  return b;
}

inline Bytes WithBadCrc(Bytes b) {
  b[b.size() - 5] ^= 0x01;
  return b;
}
inline Bytes WithBadTail(Bytes b) {
  b.back() = 0;
  return b;
}
// A garbled header: its first start byte wrong, or its two lengths that disagree.
inline Bytes WithBadStart(Bytes b) {
  b[0] = 0;
  return b;
}
inline Bytes WithLengthsDisagreeing(Bytes b) {
  b[2] = static_cast<BYTE>(b[2] + 1);
  return b;
}

}  // namespace ProtocolTest
