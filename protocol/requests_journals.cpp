// Event journals and the access archive: a header request (older-style
// engine), then block requests that this file exchanges itself until the
// device sends the end mark. The records are staged and reach the caller's
// table only when the transfer ends or is stopped.
#include <algorithm>
#include <cstring>
#include <vector>

#include "journal_run.h"
#include "platform.h"
#include "protocol.h"

using namespace Lib_Aux;

const T_Protocol_DALVConv::JournalKind T_Protocol_DALVConv::OPERATIONAL_JOURNAL{
    CMD_READ_EVENTS_OPERATIONAL, EVENT_RECORD_SIZE, JOURNAL_BUFFER_SIZE, JOURNAL_END_MARK, ANS_EVENTS_OPERATIONAL};
const T_Protocol_DALVConv::JournalKind T_Protocol_DALVConv::COMMAND_JOURNAL{
    CMD_READ_EVENTS_COMMAND, EVENT_RECORD_SIZE, JOURNAL_BUFFER_SIZE, JOURNAL_END_MARK, ANS_EVENTS_COMMAND};
const T_Protocol_DALVConv::JournalKind T_Protocol_DALVConv::TECHNOLOGICAL_JOURNAL{
    CMD_READ_EVENTS_TECHNOLOGICAL, EVENT_RECORD_SIZE, JOURNAL_BUFFER_SIZE, JOURNAL_END_MARK, ANS_EVENTS_TECHNOLOGICAL};
const T_Protocol_DALVConv::JournalKind T_Protocol_DALVConv::ACCESS_ARCHIVE{
    CMD_READ_ACCESS_ARCHIVE, ACCESS_RECORD_SIZE, ARCHIVE_BUFFER_SIZE, ARCHIVE_END_MARK, ANS_ACCESS_ARCHIVE};

namespace ProtocolJournals {

JournalRun::JournalRun(const T_Protocol_DALVConv::JournalKind& kind, const T_Protocol_DALVConv::JournalTarget& target)
    : m_kind(kind),
      m_target(target),
      m_staging(kind.stagingSize, 0),
      m_capacity(kind.stagingSize / kind.recordSize),
      m_countBefore(target.progress ? target.progress->count.load() : 0) {}

void JournalRun::Begin(const BYTE* header) {
  const JournalHeader h = FromBytes<JournalHeader>(header);
  m_announced = h.recordCount.Get();
  std::memcpy(&m_readTime, h.readTime, sizeof m_readTime);
  if (m_target.progress) {
    m_target.progress->SetCount(static_cast<std::int16_t>(m_announced));
    m_target.progress->SetProgress(0);
  }
}

JournalRun::BlockOutcome JournalRun::Block(const BYTE* data, unsigned size) {
  const unsigned k = size / m_kind.recordSize;
  if (k == 0 && size >= 2 && data[0] == m_kind.endMark && data[1] == m_kind.endMark) return BlockOutcome::End;
  // A device that goes on after the table is full is not asked for more:
  // what the table holds is the journal.
  if (m_stored >= m_capacity) return BlockOutcome::Full;
  // Records beyond the table are dropped; the counts follow what was stored.
  const unsigned take = std::min(k, m_capacity - m_stored);
  if (take > 0) {
    std::memcpy(m_staging.data() + static_cast<std::size_t>(m_stored) * m_kind.recordSize, data,
                static_cast<std::size_t>(take) * m_kind.recordSize);
    m_stored += take;
    if (m_target.progress) m_target.progress->AddProgress(take);
  }
  return BlockOutcome::Stored;
}

bool JournalRun::StopAsked() const { return m_target.stop && m_target.stop->load() != 0; }

Res JournalRun::Finish() {
  const Res result = StopAsked() ? Res::RES_NO_ANSWER : Res::RES_OK;
  if (result == Res::RES_NO_ANSWER && m_stored == 0) {
    // Stopped before any record came (or before the header): nothing was
    // read, so the caller's table, read time and count stay as they were.
    Fail();
    if (m_target.progress) m_target.progress->SetProgress(0);
    return result;
  }
  if (m_target.table) std::memcpy(m_target.table, m_staging.data(), m_staging.size());
  if (m_announced != 0 && m_target.readTime) *m_target.readTime = m_readTime;
  if (m_target.progress) {
    m_target.progress->SetProgress(m_stored);
    m_target.progress->CountReceived();
  }
  return result;
}

void JournalRun::Fail() {
  // The caller's table still holds the records of the last good read.
  if (m_target.progress) m_target.progress->SetCount(m_countBefore);
}

BYTE NextBlock(BYTE block) { return block >= JOURNAL_LAST_BLOCK ? JOURNAL_BLOCK_AFTER_WRAP : BYTE(block + 1); }

}  // namespace ProtocolJournals

using ProtocolJournals::JournalRun;
using ProtocolJournals::NextBlock;

// ---------------------------------------------------------------- entry points

int T_Protocol_DALVConv::QueueJournal(const JournalKind& kind, const JournalTarget& target, AnswerFn notify) {
  if (!notify) return 0;
  if (!target.table || !target.readTime || !target.progress) return 0;
  // Given up before it went, it answers as a read stopped before its first
  // record: the caller's journal stays as it was.
  return QueueRequest(
      std::move(notify), [this, &kind, target](const T_Request& rq) { return DoReadJournal(rq, kind, target); },
      {kind.answerCode, ToByte(Res::RES_NO_ANSWER), nullptr, kind.answerCode});
}

int T_Protocol_DALVConv::ReadOperationalEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                                               std::atomic<int>* stop, AnswerFn notify) {
  return QueueJournal(OPERATIONAL_JOURNAL, {reinterpret_cast<BYTE*>(journal), readTime, progress, stop},
                      std::move(notify));
}

int T_Protocol_DALVConv::ReadCommandEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                                           std::atomic<int>* stop, AnswerFn notify) {
  return QueueJournal(COMMAND_JOURNAL, {reinterpret_cast<BYTE*>(journal), readTime, progress, stop},
                      std::move(notify));
}

int T_Protocol_DALVConv::ReadTechnologicalEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                                                 std::atomic<int>* stop, AnswerFn notify) {
  return QueueJournal(TECHNOLOGICAL_JOURNAL, {reinterpret_cast<BYTE*>(journal), readTime, progress, stop},
                      std::move(notify));
}

int T_Protocol_DALVConv::ReadAccessArchive(AccessRecord* archive, ReadTime* readTime, JournalProgress* progress,
                                           std::atomic<int>* stop, AnswerFn notify) {
  return QueueJournal(ACCESS_ARCHIVE, {reinterpret_cast<BYTE*>(archive), readTime, progress, stop},
                      std::move(notify));
}

// ---------------------------------------------------------------- procedures

int T_Protocol_DALVConv::DoReadOperationalEvents(const T_Request& rq, const JournalTarget& target) {
  return DoReadJournal(rq, OPERATIONAL_JOURNAL, target);
}
int T_Protocol_DALVConv::DoReadCommandEvents(const T_Request& rq, const JournalTarget& target) {
  return DoReadJournal(rq, COMMAND_JOURNAL, target);
}
int T_Protocol_DALVConv::DoReadTechnologicalEvents(const T_Request& rq, const JournalTarget& target) {
  return DoReadJournal(rq, TECHNOLOGICAL_JOURNAL, target);
}
int T_Protocol_DALVConv::DoReadAccessArchive(const T_Request& rq, const JournalTarget& target) {
  return DoReadJournal(rq, ACCESS_ARCHIVE, target);
}

int T_Protocol_DALVConv::DoReadJournal(const T_Request& rq, const JournalKind& kind, const JournalTarget& target) {
  JournalRun run(kind, target);
  // Ended normally or stopped: the records so far go to the caller.
  auto end = [&]() {
    Answer(rq, kind.answerCode, run.Finish());
    return 1;
  };
  // A stop asked while exchanges fail ends the transfer too, not only one
  // asked after a good reply.
  StopCheck stop{target.stop};

  // Header: record count and read time. Zeroed first, so a short reply
  // announces nothing rather than another journal's count.
  BYTE header[JOURNAL_HEADER_SIZE] = {};
  if (!WriteRequest(rq, kind.command, 0, nullptr, 0, kind.answerCode)) return 0;
  if (!Transact(rq, kind.command, 0, kind.answerCode, nullptr, 0, header, JOURNAL_HEADER_SIZE, &stop))
    return stop.stopped ? end() : 0;
  run.Begin(header);

  auto fail = [&](Res r) {
    if (rq.close) rq.close();
    run.Fail();
    Answer(rq, kind.answerCode, r);
    return 0;
  };
  // The pause before a resend. true when a stop, asked before it or during
  // it, ends the transfer instead. A transfer given up makes no pause.
  auto pauseUnlessStopped = [&]() { return PauseUnlessStopped(rq, &stop, m_retryPause); };

  auto reply = NewQuery();
  BYTE block = 1;
  int failedReplies = 0;  // over the whole block phase
  int renewals = 0;       // in a row, to the same block request
  bool askedAgain = false;  // the block is asked for again after a failed reply
  // A block asked for again after a failed reply: the reply to the first
  // request may still come, after the block's reply has been taken. Coming
  // while a later block is asked for, it is passed over once (not counted,
  // nothing sent again). -1: none.
  int lateBlock = -1;
  for (;;) {
    // A reply to an earlier request, late or repeated, is no reply to this
    // one: a new block waits for the replies still owed; a block asked again
    // only takes in those already there (the reply to its first request
    // answers it as well).
    if (askedAgain) {
      TakeInWaiting(rq);
    } else if (!ReadyToSend(rq)) {
      // Given up while the link waited: stopped with the records so far.
      if (run.StopAsked()) return end();
      run.Fail();
      AnswerGivenUp(rq);
      return 0;
    }
    BYTE out[FRAME_MAX_SIZE] = {};
    const unsigned size = BuildQuery(kind.command, block, out, nullptr, 0);
    for (int writes = 0; !(rq.write && rq.write(reinterpret_cast<char*>(out), size, true) == size);) {
      if (pauseUnlessStopped()) return end();
      if (++writes >= 3 || rq.GivenUp() || rq.LineGone()) return fail(Res::RES_TXRX_ERROR);
    }

    // A reply counts only when its framing and CRC are right, it is the
    // block's echo, a status or a session renewal, and whatever it stores or
    // skips echoes the block number (a stale reply to an earlier block fails,
    // but for the late one of a block asked again, which is passed over).
    enum class Got { Failed, Late, Renewal, Denied, Blocked, Block };
    Got got;
    FrameRead frame = FrameRead::Nothing;  // how the last reply read
    do {
      got = Got::Failed;
      frame = ReadFrame(rq, *reply);
      if (frame != FrameRead::Whole) break;
      const zQSETTINGS& s = reply->Settings();
      const BYTE* d = reply->Data();
      const bool status = s.command == REPLY_STATUS && reply->DataSize() >= 4;
      if (s.command == REPLY_NEW_SESSION) {
        got = Got::Renewal;
      } else if (status && StatusPair{d[0], d[1]} == STATUS_ERR_0302) {
        got = Got::Denied;
      } else if (status && StatusPair{d[0], d[1]} == STATUS_ERR_0104) {
        got = Got::Blocked;
      } else if ((s.command == kind.command || s.command == REPLY_STATUS) && s.subCode == block) {
        got = Got::Block;
      } else if ((s.command == kind.command || s.command == REPLY_STATUS) && s.subCode == lateBlock) {
        got = Got::Late;
        lateBlock = -1;
      }
    } while (got == Got::Late);
    // A device that only ever renews the session does not keep the worker:
    // the renewal after the last one allowed counts as a failed reply. Its
    // session is taken over all the same: the resend goes in that session.
    if (got == Got::Renewal) {
      m_sessionId = reply->Settings().sessionId;
      if (++renewals > MAX_RENEWALS) got = Got::Failed;
    }
    if (got != Got::Renewal) renewals = 0;
    if (got == Got::Failed) {
      // Whatever still comes for this request is owed: the next one waits for it.
      lateBlock = block;
      askedAgain = true;
      if (pauseUnlessStopped()) return end();
      // The device closed the connection: no block asked again can come.
      if (rq.LineGone()) return fail(Res::RES_TXRX_ERROR);
      if (rq.GivenUp()) return fail(Res::RES_TIMEOUT);
      // The third failed reply ends the transfer; the last one decides how:
      // one that came but could not be read is no silence of the device.
      if (++failedReplies >= 3) return fail(Damaged(frame) ? Res::RES_FRAME_ERROR : Res::RES_TIMEOUT);
      continue;
    }
    m_sessionId = reply->Settings().sessionId;
    if (got == Got::Denied) return fail(Res::RES_ERR_0302);
    if (got == Got::Blocked) return fail(Res::RES_ERR_0104);

    bool finished = false;
    if (got == Got::Block) {
      if (block != lateBlock) lateBlock = -1;
      askedAgain = false;
      const JournalRun::BlockOutcome outcome = run.Block(reply->Data(), reply->DataSize());
      finished = outcome != JournalRun::BlockOutcome::Stored;
      if (!finished) block = NextBlock(block);
    }
    if (run.StopAsked() || finished) return end();
  }
}
