// Command counters and loop tests: older-style requests. The procedure writes
// each request itself and Transact reads, checks and resends; the loop-test
// poll reads its single reply without Transact.
#include <cstring>

#include "platform.h"
#include "protocol.h"

using namespace Lib_Aux;

namespace {

bool IsOk(const BYTE* ack) { return ack[0] == 'O' && ack[1] == 'K'; }

}  // namespace

// ---------------------------------------------------------------- shared helpers

bool T_Protocol_DALVConv::WriteRequest(const T_Request& rq, BYTE command, BYTE subCode, const void* data,
                                       unsigned len, int answerCode) {
  // A reply to an earlier request, late or repeated, is no reply to this one.
  if (!ReadyToSend(rq)) {
    AnswerGivenUp(rq);
    return false;
  }
  // Built once the link is in step: a '*' taken in meanwhile renewed the session.
  BYTE out[FRAME_MAX_SIZE + 4] = {};
  const unsigned size = BuildQuery(command, subCode, out, data, len);
  const bool written = rq.write && rq.write(reinterpret_cast<char*>(out), size, true) == size;
  SecureZero(out, sizeof out);
  if (written) return true;
  if (rq.close) rq.close();
  Answer(rq, answerCode, Res::RES_TXRX_ERROR);
  return false;
}

// ---------------------------------------------------------------- entry points

int T_Protocol_DALVConv::ReadCommandCounters(BYTE* counters, BYTE* page3, AnswerFn notify) {
  return QueueRequest(
      std::move(notify),
      [this, counters, page3](const T_Request& rq) { return DoReadCommandCounters(rq, counters, page3); },
      {ANS_COUNTERS_READ, ToByte(Res::RES_TIMEOUT), nullptr, ANS_COUNTERS_READ});
}

int T_Protocol_DALVConv::ResetCommandCounters(AnswerFn notify) {
  return QueueRequest(
      std::move(notify), [this](const T_Request& rq) { return DoResetCommandCounters(rq); },
      {ANS_COUNTERS_RESET, ToByte(Res::RES_TIMEOUT), nullptr, ANS_COUNTERS_RESET});
}

int T_Protocol_DALVConv::StartLoopTest(const BYTE* code, BYTE* page3, AnswerFn notify) {
  if (!notify) return 0;
  std::array<BYTE, REQUEST_DATA_SIZE> requestData{};
  requestData[0] = code ? *code : 0;  // the caller's byte may go out of scope at once
  m_loopTestNotify = notify;
  return QueueRequest(
      std::move(notify),
      [this, requestData, page3](const T_Request& rq) { return DoStartLoopTest(rq, requestData, page3); },
      {ANS_LOOP_TEST, ToByte(Res::RES_NOT_SETTLED), nullptr, ANS_LOOP_TEST});
}

int T_Protocol_DALVConv::PollLoopTestResults(BYTE* page3) {
  // Always a callable forwarder, so the poll is queued even before any start;
  // a failure then answers nobody.
  AnswerFn forward = [notify = m_loopTestNotify](int code, void* data) {
    if (notify) notify(code, data);
  };
  // Given up before it went, or not sent over a link closed meanwhile, it
  // answers nobody, as a poll that went well.
  return QueueRequest(
      std::move(forward), [this, page3](const T_Request& rq) { return DoPollLoopTestResults(rq, page3); },
      {0, 0, nullptr, 0});
}

// ---------------------------------------------------------------- procedures

int T_Protocol_DALVConv::DoReadCommandCounters(const T_Request& rq, BYTE* counters, BYTE* page3) {
  struct Page {
    BYTE subCode;
    BYTE* dest;
    unsigned size;
  };
  const Page pages[] = {{1, counters, COUNTER_PAGE_SIZE},
                        {2, counters ? counters + COUNTER_PAGE_SIZE : nullptr, COUNTER_PAGE_SIZE},
                        {3, page3, COUNTER_PAGE3_SIZE}};
  for (const Page& p : pages) {
    if (!WriteRequest(rq, CMD_READ_COUNTERS, p.subCode, nullptr, 0, ANS_COUNTERS_READ)) return 0;
    // A page whose reply is shorter keeps its old contents; the read goes on.
    if (!Transact(rq, CMD_READ_COUNTERS, p.subCode, ANS_COUNTERS_READ, nullptr, 0, p.dest, p.size)) return 0;
  }
  Answer(rq, ANS_COUNTERS_READ, Res::RES_OK);
  return 1;
}

int T_Protocol_DALVConv::DoResetCommandCounters(const T_Request& rq) {
  BYTE ack[ACK_SIZE] = {};
  if (!WriteRequest(rq, CMD_RESET_COUNTERS, 1, nullptr, 0, ANS_COUNTERS_RESET)) return 0;
  if (!Transact(rq, CMD_RESET_COUNTERS, 1, ANS_COUNTERS_RESET, nullptr, 0, ack, ACK_SIZE)) return 0;
  if (IsOk(ack)) {
    Answer(rq, ANS_COUNTERS_RESET, Res::RES_OK);
    return 1;
  }
  if (rq.close) rq.close();
  Answer(rq, ANS_COUNTERS_RESET, Res::RES_NOT_OK);
  return 0;
}

int T_Protocol_DALVConv::DoStartLoopTest(const T_Request& rq, const std::array<BYTE, REQUEST_DATA_SIZE>& requestData,
                                         BYTE* page3) {
  BYTE ack[ACK_SIZE] = {};
  if (!WriteRequest(rq, CMD_LOOP_TEST, 1, requestData.data(), REQUEST_DATA_SIZE, ANS_LOOP_TEST)) return 0;
  if (!Transact(rq, CMD_LOOP_TEST, 1, ANS_LOOP_TEST, requestData.data(), REQUEST_DATA_SIZE, ack, ACK_SIZE)) return 0;
  if (!IsOk(ack)) {
    if (rq.close) rq.close();
    Answer(rq, ANS_LOOP_TEST, Res::RES_NOT_OK);
    return 0;
  }
  // Page 3 is read until two readings in a row agree; any failed reading ends the test.
  auto readPage3 = [&]() {
    return WriteRequest(rq, CMD_READ_COUNTERS, 3, nullptr, 0, ANS_LOOP_TEST) &&
           Transact(rq, CMD_READ_COUNTERS, 3, ANS_LOOP_TEST, nullptr, 0, page3, COUNTER_PAGE3_SIZE);
  };
  // A test given up (its dialog left) ends at its pause, the link kept: the
  // device did not fail. Its answer goes nowhere.
  auto pauseUnlessGivenUp = [&](unsigned ms) {
    if (!Lib_Platform::Pause(ms, [&] { return rq.GivenUp(); })) return false;
    Answer(rq, ANS_LOOP_TEST, Res::RES_NOT_SETTLED);
    return true;
  };
  if (pauseUnlessGivenUp(LOOPTEST_START_PAUSE_MS)) return 1;
  if (!readPage3()) return 0;
  BYTE previous[COUNTER_PAGE3_SIZE];
  std::memcpy(previous, page3, COUNTER_PAGE3_SIZE);
  if (pauseUnlessGivenUp(LOOPTEST_POLL_PAUSE_MS)) return 1;
  for (int pass = 0;;) {
    if (!readPage3()) return 0;
    if (std::memcmp(previous, page3, COUNTER_PAGE3_SIZE) == 0) {
      Answer(rq, ANS_LOOP_TEST, Res::RES_OK);
      return 1;
    }
    std::memcpy(previous, page3, COUNTER_PAGE3_SIZE);
    if (pauseUnlessGivenUp(LOOPTEST_POLL_PAUSE_MS)) return 1;
    if (++pass >= LOOPTEST_MAX_PASSES) {
      Answer(rq, ANS_LOOP_TEST, Res::RES_NOT_SETTLED);
      return 1;
    }
  }
}

int T_Protocol_DALVConv::DoPollLoopTestResults(const T_Request& rq, BYTE* page3) {
  if (!WriteRequest(rq, CMD_READ_COUNTERS, 3, nullptr, 0, ANS_COUNTERS_BLOCK3)) return 0;
  auto fail = [&]() {
    if (rq.close) rq.close();
    return 0;  // no answer: the caller sees the lost link
  };
  auto store = [&](const T_DALVQuery& r) {
    m_sessionId = r.Settings().sessionId;
    if (page3) r.GetData(page3, COUNTER_PAGE3_SIZE);  // only when it holds all 220 bytes
  };
  // Page 3's own reply; one of another page answered another request, and
  // this one's is still owed (the next request waits for it).
  auto isPage3 = [&](const T_DALVQuery& r) { return r.Settings().subCode == 3; };
  auto reply = NewQuery();
  if (!ReadReply(rq, *reply)) return fail();
  const BYTE command = reply->Settings().command;
  if (command == CMD_READ_COUNTERS) {
    if (isPage3(*reply)) store(*reply);
    return 1;
  }
  if (command == REPLY_NEW_SESSION) {
    m_sessionId = reply->Settings().sessionId;
    TakeInWaiting(rq);
    BYTE out[FRAME_MAX_SIZE] = {};
    const unsigned size = BuildQuery(CMD_READ_COUNTERS, 3, out, nullptr, 0);
    if (!rq.write || rq.write(reinterpret_cast<char*>(out), size, true) != size) return fail();
    // The whole page is awaited (253 bytes), read by its header so that a
    // renewal coming instead is seen and its session taken over.
    constexpr unsigned expected = FRAME_OVERHEAD + COUNTER_PAGE3_SIZE;
    unsigned got = 0;
    if (ReadFrame(rq, *reply, &got) != FrameRead::Whole) return fail();
    if (reply->Settings().command == REPLY_NEW_SESSION) {
      m_sessionId = reply->Settings().sessionId;
      return fail();
    }
    if (got != expected) return fail();
    if (reply->Settings().command != CMD_READ_COUNTERS || isPage3(*reply)) store(*reply);
    return 1;
  }
  return 1;  // another command: nothing stored, the link is kept
}
