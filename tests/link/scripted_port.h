// A port whose reads and writes follow a script, for connection tests.
#pragma once
#include "ports/ports.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace LinkTest {

// A port that does nothing, for test ports to build on: each says what it
// does beyond that. The quiet wait is left to them, as it is part of every
// port's own contract.
class NothingPort : public Lib_Ports::IPort {
 public:
  int GetState(Lib_Ports::DCB*) override { return 0; }
  int GetTimeouts(Lib_Ports::COMMTIMEOUTS*) override { return 0; }
  Lib_Ports::T_PortSettings GetSettings() const override { return {}; }
  int SetState(const Lib_Ports::DCB*) override { return 0; }
  int SetTimeouts(const Lib_Ports::COMMTIMEOUTS*) override { return 0; }
  int SetTimeouts(DWORD, DWORD, DWORD, DWORD, DWORD) override { return 0; }
  int Search(std::shared_ptr<Lib_Ports::IPortParams>) override { return 0; }
  int Open(std::shared_ptr<Lib_Ports::IPortParams>) override { return 0; }
  int Close() override { return 1; }
  int IsOpen() override { return 0; }
  unsigned long Read(char*, unsigned, bool) override { return 0; }
  unsigned long Write(const char*, unsigned, bool) override { return 0; }
  void ClearAllErrors() override {}
  CString GetErrorText() const override { return {}; }
  void ClearBufTxRx() override {}
  // Answers Gone at once and never looks at the deadline, so code that waits on this port cannot
  // block in a test that did not override it.
  Lib_Ports::InputWait WaitForInput(std::int64_t) override { return Lib_Ports::InputWait::Gone; }
  unsigned ReadWaitMs() const override { return 0; }
};

// One scripted transfer: `bytes` moved (taken from `data` for a read), or
// the failure value.
struct Step {
  // Handed back to the caller as it stands; nothing ties it to the length of data. A step {2,
  // "abcd"} for a read of 4 puts four bytes in the buffer and reports 2.
  unsigned long result;
  std::string data;
};

// Result and bytes agree: Moves("abc") is {3, "abc"}. Used for a write, only the 3 matters, as
// Write never looks at data.
inline Step Moves(const std::string& data) { return {data.size(), data}; }
// For steps where only the size counts: MovesCount(3) is {3, "www"}.
inline Step MovesCount(unsigned long n) { return {n, std::string(n, 'w')}; }
// With no data, a failing read leaves the caller's buffer untouched.
inline Step Fails() { return {Lib_Ports::TRANSFER_FAILED, {}}; }

// Each transfer is logged first, then takes one step off the front of its own queue, reads and
// writes apart. One mutex guards scripts, log and state, so a test can look at them while another
// thread drives the port.
class ScriptedPort : public Lib_Ports::IPort {
 public:
  struct Call {
    std::string op;
    unsigned count = 0;
    // Shows whether a transfer goes on where the last one stopped: after a read of 2 bytes into
    // buf, a read into buf + 2 logs offset 2. DiscardUntilQuiet stores its limit here instead, and
    // its quiet time in count.
    std::ptrdiff_t offset = 0;  // from the first buffer seen by this kind of call
  };

  // Scripts; an exhausted script moves the whole count.
  void ScriptReads(std::vector<Step> steps) {
    std::lock_guard<std::mutex> l(m_);
    // Replaces the steps still waiting instead of adding to them.
    reads_.assign(steps.begin(), steps.end());
  }
  void ScriptWrites(std::vector<Step> steps) {
    std::lock_guard<std::mutex> l(m_);
    writes_.assign(steps.begin(), steps.end());
  }
  void SetErrorText(const CString& t) {
    std::lock_guard<std::mutex> l(m_);
    text_ = t;
  }
  // Changes only what Close reports; the port counts as closed afterwards whatever the value.
  void SetCloseResult(int r) {
    std::lock_guard<std::mutex> l(m_);
    closeResult_ = r;
  }
  // Sets the state without an "Open" or "Close" entry in the log.
  void SetOpen(int open) {
    std::lock_guard<std::mutex> l(m_);
    open_ = open;
  }
  // A copy taken under the lock, so it does not change while the port goes on being used.
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> l(m_);
    return calls_;
  }
  int CountOf(const std::string& op) const {
    std::lock_guard<std::mutex> l(m_);
    int n = 0;
    for (const auto& c : calls_) n += c.op == op;
    return n;
  }
  // Null until the first Open; a Close does not clear it.
  std::shared_ptr<Lib_Ports::IPortParams> LastOpenParams() const {
    std::lock_guard<std::mutex> l(m_);
    return lastParams_;
  }

  int GetState(Lib_Ports::DCB*) override { return Record("GetState", 0); }
  int GetTimeouts(Lib_Ports::COMMTIMEOUTS*) override { return Record("GetTimeouts", 0); }
  Lib_Ports::T_PortSettings GetSettings() const override { return {}; }
  int SetState(const Lib_Ports::DCB*) override { return Record("SetState", 0); }
  // Logged under a name of its own, so that CountOf can tell it from the overload taking five
  // numbers.
  int SetTimeouts(const Lib_Ports::COMMTIMEOUTS*) override { return Record("SetTimeoutsRecord", 1); }
  int SetTimeouts(DWORD, DWORD, DWORD, DWORD, DWORD) override { return Record("SetTimeouts", 1); }
  int Search(std::shared_ptr<Lib_Ports::IPortParams>) override { return Record("Search", 1); }
  int Open(std::shared_ptr<Lib_Ports::IPortParams> params) override {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back({"Open"});
    lastParams_ = params;
    open_ = 1;
    return 1;
  }
  int Close() override {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back({"Close"});
    open_ = 0;
    return closeResult_;
  }
  // Not logged, so state queries do not disturb a test that compares the order of calls.
  int IsOpen() override {
    std::lock_guard<std::mutex> l(m_);
    return open_;
  }
  unsigned long Read(char* buffer, unsigned count, bool) override {
    std::lock_guard<std::mutex> l(m_);
    // Set by the first read and never reset: offsets have a meaning only while later reads go into
    // the same array.
    if (!readBase_) readBase_ = buffer;
    calls_.push_back({"Read", count, buffer - readBase_});
    if (reads_.empty()) {
      for (unsigned i = 0; i < count; ++i) buffer[i] = 'r';
      return count;
    }
    Step s = reads_.front();
    reads_.pop_front();
    // Bounded by count, so a step longer than the request cannot overrun the caller's buffer.
    for (size_t i = 0; i < s.data.size() && i < count; ++i) buffer[i] = s.data[i];
    return s.result;
  }
  unsigned long Write(const char* buffer, unsigned count, bool) override {
    std::lock_guard<std::mutex> l(m_);
    if (!writeBase_) writeBase_ = buffer;
    calls_.push_back({"Write", count, buffer - writeBase_});
    if (writes_.empty()) {
      written_.append(buffer, count);
      return count;
    }
    Step s = writes_.front();
    writes_.pop_front();
    // Only what the step says was taken is kept: result 2 for a write of 4 appends the first two
    // bytes, and a failed step appends nothing.
    if (s.result != Lib_Ports::TRANSFER_FAILED) written_.append(buffer, std::min<size_t>(s.result, count));
    return s.result;
  }
  std::string Written() const {
    std::lock_guard<std::mutex> l(m_);
    return written_;
  }
  void ClearAllErrors() override { Record("ClearAllErrors", 0); }
  CString GetErrorText() const override {
    std::lock_guard<std::mutex> l(m_);
    return text_;
  }
  void ClearBufTxRx() override { Record("ClearBufTxRx", 0); }
  void DiscardUntilQuiet(unsigned quietMs, unsigned limitMs) override {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back({"DiscardUntilQuiet", quietMs, static_cast<std::ptrdiff_t>(limitMs)});
  }
  // Input is there while scripted reads are left (an exhausted script moves
  // whatever is asked): a script of reads stands for replies on the line.
  Lib_Ports::InputWait WaitForInput(std::int64_t) override {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back({"WaitForInput"});
    // Takes no step off the queue, so the answer stays Ready until a Read consumes the last one.
    return reads_.empty() ? Lib_Ports::InputWait::TimedOut : Lib_Ports::InputWait::Ready;
  }
  unsigned ReadWaitMs() const override { return 0; }

 private:
  // Takes the lock itself, so it must not be called with m_ held: std::mutex is not recursive.
  // Methods that also touch other state push their entry directly for that reason.
  int Record(const char* op, int result) {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back({op});
    return result;
  }

  mutable std::mutex m_;
  std::vector<Call> calls_;
  std::deque<Step> reads_, writes_;
  std::string written_;
  const char* readBase_ = nullptr;
  const char* writeBase_ = nullptr;
  CString text_;
  int open_ = 0;
  int closeResult_ = 1;
  std::shared_ptr<Lib_Ports::IPortParams> lastParams_;
};

}  // namespace LinkTest
