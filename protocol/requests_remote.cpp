// Reads of the remote device at the other end of a direction: every request
// carries the direction parameter (code, 0, 0, 0) and goes through the
// newer-style engine; every reply must echo the step's sub-code.
#include <cstring>

#include "journal_run.h"
#include "protocol.h"

using namespace Lib_Aux;
using ProtocolJournals::JournalRun;
using ProtocolJournals::NextBlock;

// Queues reads of configuration blocks, status pages and event journals, and carries each out as a
// fixed sequence of steps. An entry point checks its pointers, copies the direction byte and
// queues a lambda that calls the matching procedure, which sends one request at a time through
// RemoteSteps. Configuration and status replies go straight into the caller's buffers, while
// journal records are staged in a JournalRun and copied out by Finish. The buffers are captured as
// plain pointers, so they must outlive the queued request. Each outcome of a step also tells who
// answers: the engine has done so for LinkFailed and GivenUp, the procedure must for the rest.
const T_Protocol_DALVConv::JournalKind T_Protocol_DALVConv::REMOTE_OPERATIONAL_JOURNAL{
    CMD_REMOTE_READ_EVENTS_OPERATIONAL, EVENT_RECORD_SIZE, JOURNAL_BUFFER_SIZE, JOURNAL_END_MARK,
    ANS_REMOTE_EVENTS_OPERATIONAL};
const T_Protocol_DALVConv::JournalKind T_Protocol_DALVConv::REMOTE_COMMAND_JOURNAL{
    CMD_REMOTE_READ_EVENTS_COMMAND, EVENT_RECORD_SIZE, JOURNAL_BUFFER_SIZE, JOURNAL_END_MARK,
    ANS_REMOTE_EVENTS_COMMAND};
const T_Protocol_DALVConv::JournalKind T_Protocol_DALVConv::REMOTE_TECHNOLOGICAL_JOURNAL{
    CMD_REMOTE_READ_EVENTS_TECHNOLOGICAL, EVENT_RECORD_SIZE, JOURNAL_BUFFER_SIZE, JOURNAL_END_MARK,
    ANS_REMOTE_EVENTS_TECHNOLOGICAL};

namespace {

// One remote step through Transact2.
class RemoteSteps {
 public:
  // Stopped: a stop was asked while the step's tries failed (nothing answered).
  // GivenUp: the step was cut short because the user gave the read up
  // (the engine has answered); the device did not fail, so the link stays.
  enum class Outcome { Ok, LinkFailed, WrongSubCode, Stopped, GivenUp };

  // With a stop flag (journals), a stop ends a step whose tries fail.
  RemoteSteps(T_Protocol_DALVConv& protocol, const T_Request& rq, BYTE direction, std::atomic<int>* stop = nullptr)
      : m_protocol(protocol), m_rq(rq), m_request(protocol.NewQuery()), m_reply(protocol.NewQuery()) {
    // The other bytes stay zero from the member's initializer, so direction 2 goes out as 2, 0, 0,
    // 0 in each step.
    m_data[0] = direction;
    // A procedure that passes a flag must handle Stopped and answer by itself. The configuration
    // and status reads pass none and have no branch for it.
    m_stop.flag = stop;
  }

  // Both queries are reused from step to step, so what Reply() returned must be read before the
  // next Exchange resets it.
  Outcome Exchange(BYTE command, BYTE subCode) {
    m_request->Reset();
    m_reply->Reset();
    m_protocol.FillSettings(command, *m_request, subCode);
    m_request->SetData(m_data.data(), REQUEST_DATA_SIZE);
    if (!m_protocol.Transact2(m_rq, *m_request, *m_reply, 3, &m_stop)) {
      // Stop is looked at before GivenUp because nothing has been answered for a stop: were both
      // set and GivenUp returned, the procedure would end without an answer.
      if (m_stop.stopped) return Outcome::Stopped;
      return m_rq.GivenUp() ? Outcome::GivenUp : Outcome::LinkFailed;
    }
    return m_reply->Settings().subCode == subCode ? Outcome::Ok : Outcome::WrongSubCode;
  }
  const T_Protocol_DALVConv::T_DALVQuery& Reply() const { return *m_reply; }

  // After a failure of the engine, which has answered: the link is lost.
  int LinkLost() {
    // The session ends with the connection, so its id is dropped too. In this file's procedures 0
    // comes only from here; the other ends return 1 and leave the link open.
    m_protocol.SetSessionId(0);
    if (m_rq.close) m_rq.close();
    return 0;
  }

 private:
  T_Protocol_DALVConv& m_protocol;
  // Held by reference: the request must outlive this object, also when it is a local copy as in
  // the journal read.
  const T_Request& m_rq;
  std::unique_ptr<T_Protocol_DALVConv::T_DALVQuery> m_request;
  std::unique_ptr<T_Protocol_DALVConv::T_DALVQuery> m_reply;
  std::array<BYTE, REQUEST_DATA_SIZE> m_data{};
  StopCheck m_stop;
};

}  // namespace

// ---------------------------------------------------------------- entry points

int T_Protocol_DALVConv::RemoteReadConfiguration(const ConfigBlocks& blocks, BYTE* clock,
                                                 const BYTE* direction, AnswerFn notify) {
  // The direction is read now, not when the request runs, so the caller's byte may change or go
  // once this returns. A null clock is accepted and its reply dropped.
  if (!notify || !direction) return 0;
  return QueueRequest(std::move(notify), [this, blocks, clock, code = *direction](const T_Request& rq) {
    return DoRemoteReadConfiguration(rq, blocks, clock, code);
  });
}

int T_Protocol_DALVConv::RemoteReadStatus(BYTE* page0, BYTE* page1, const BYTE* direction, AnswerFn notify) {
  if (!notify || !direction) return 0;
  return QueueRequest(std::move(notify), [this, page0, page1, code = *direction](const T_Request& rq) {
    return DoRemoteReadStatus(rq, page0, page1, code);
  });
}

// The kind is captured by reference and must still exist when the request runs, which the static
// journal constants do. The target is copied, but the table, read time, progress and stop flag it
// points to remain the caller's. Only the stop flag may be null.
int T_Protocol_DALVConv::QueueRemoteJournal(const JournalKind& kind, const JournalTarget& target,
                                            const BYTE* direction, AnswerFn notify) {
  if (!notify || !direction) return 0;
  if (!target.table || !target.readTime || !target.progress) return 0;
  // Given up before it went, it answers as a read stopped before its first record.
  return QueueRequest(
      std::move(notify),
      [this, &kind, target, code = *direction](const T_Request& rq) {
        return DoRemoteReadJournal(rq, kind, target, code);
      },
      {kind.answerCode, ToByte(Res::RES_NO_ANSWER)});
}

// The table must have room for JOURNAL_BUFFER_SIZE bytes however few records come: Finish copies
// the whole staging buffer, with zeros after the last record.
int T_Protocol_DALVConv::RemoteReadOperationalEvents(EventRecord* journal, ReadTime* readTime,
                                                     JournalProgress* progress, std::atomic<int>* stop,
                                                     const BYTE* direction, AnswerFn notify) {
  return QueueRemoteJournal(REMOTE_OPERATIONAL_JOURNAL, {reinterpret_cast<BYTE*>(journal), readTime, progress, stop},
                            direction, std::move(notify));
}

int T_Protocol_DALVConv::RemoteReadCommandEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                                                 std::atomic<int>* stop, const BYTE* direction, AnswerFn notify) {
  return QueueRemoteJournal(REMOTE_COMMAND_JOURNAL, {reinterpret_cast<BYTE*>(journal), readTime, progress, stop},
                            direction, std::move(notify));
}

int T_Protocol_DALVConv::RemoteReadTechnologicalEvents(EventRecord* journal, ReadTime* readTime,
                                                       JournalProgress* progress, std::atomic<int>* stop,
                                                       const BYTE* direction, AnswerFn notify) {
  return QueueRemoteJournal(REMOTE_TECHNOLOGICAL_JOURNAL,
                            {reinterpret_cast<BYTE*>(journal), readTime, progress, stop}, direction,
                            std::move(notify));
}

// ---------------------------------------------------------------- procedures

int T_Protocol_DALVConv::DoRemoteReadConfiguration(const T_Request& rq, const ConfigBlocks& blocks,
                                                   BYTE* clock, BYTE direction) {
  RemoteSteps steps(*this, rq, direction);
  // Blocks 1..11, then the clock; each stored when its reply is long enough,
  // straight into the caller's buffers.
  for (BYTE step = 1; step <= 12; ++step) {
    const bool isClock = step == 12;
    // The sub-code of a block is its step number: step 3 asks for sub-code 3 and fills blocks[2].
    // Step 12 switches to the clock command with sub-code 1.
    const auto outcome = steps.Exchange(isClock ? CMD_READ_CLOCK : CMD_REMOTE_READ_CONFIG, isClock ? 1 : step);
    if (outcome == RemoteSteps::Outcome::GivenUp) return 1;
    if (outcome == RemoteSteps::Outcome::LinkFailed) return steps.LinkLost();
    // Blocks taken in by earlier steps are already in the caller's buffers and stay there, so
    // after a failure the configuration may be a mix of new and old.
    if (outcome == RemoteSteps::Outcome::WrongSubCode) {
      ReportResult(rq, ANS_REMOTE_CONFIG, Res::RES_SEQUENCE_ERROR);
      return 1;
    }
    BYTE* dest = isClock ? clock : blocks[step - 1u];
    if (dest) steps.Reply().GetData(dest, isClock ? kClockSize : kConfigBlockSize);
  }
  ReportResult(rq, ANS_REMOTE_CONFIG, Res::RES_OK);
  return 1;
}

int T_Protocol_DALVConv::DoRemoteReadStatus(const T_Request& rq, BYTE* page0, BYTE* page1, BYTE direction) {
  RemoteSteps steps(*this, rq, direction);
  BYTE* pages[2] = {page0, page1};
  for (BYTE page = 0; page < 2; ++page) {
    // The page number is both the sub-code sent and the index of the buffer, so page 0 must be
    // echoed as sub-code 0.
    const auto outcome = steps.Exchange(CMD_REMOTE_READ_STATUS, page);
    if (outcome == RemoteSteps::Outcome::GivenUp) return 1;
    if (outcome == RemoteSteps::Outcome::LinkFailed) return steps.LinkLost();
    if (outcome == RemoteSteps::Outcome::WrongSubCode) {
      ReportResult(rq, ANS_REMOTE_STATUS, Res::RES_SEQUENCE_ERROR);
      return 1;
    }
    if (pages[page]) steps.Reply().GetData(pages[page], kStatusPageSize);
  }
  ReportResult(rq, ANS_REMOTE_STATUS, Res::RES_OK);
  return 1;
}

// Runs at once on a request already being served, without the queueing entry's null checks;
// JournalRun skips a null table, read time or progress.
int T_Protocol_DALVConv::DoRemoteReadOperationalEvents(const T_Request& rq, const JournalTarget& target,
                                                       BYTE direction) {
  return DoRemoteReadJournal(rq, REMOTE_OPERATIONAL_JOURNAL, target, direction);
}
int T_Protocol_DALVConv::DoRemoteReadCommandEvents(const T_Request& rq, const JournalTarget& target, BYTE direction) {
  return DoRemoteReadJournal(rq, REMOTE_COMMAND_JOURNAL, target, direction);
}
int T_Protocol_DALVConv::DoRemoteReadTechnologicalEvents(const T_Request& rq, const JournalTarget& target,
                                                         BYTE direction) {
  return DoRemoteReadJournal(rq, REMOTE_TECHNOLOGICAL_JOURNAL, target, direction);
}

int T_Protocol_DALVConv::DoRemoteReadJournal(const T_Request& rq, const JournalKind& kind, const JournalTarget& target,
                                             BYTE direction) {
  RemoteSteps steps(*this, rq, direction, target.stop);
  JournalRun run(kind, target);
  // Ended normally or stopped (also while the tries of a step failed): the
  // records so far go to the caller.
  auto end = [&]() {
    // Finish reads the stop flag itself, so a stop asked just as the end mark arrives still
    // reports RES_NO_ANSWER, with the stored records copied out.
    ReportResult(rq, kind.answerCode, run.Finish());
    return 1;
  };

  BYTE header[JOURNAL_HEADER_SIZE] = {};  // a short header announces nothing
  // Sub-code 0 asks for the header, and blocks count from 1. Until Begin runs the caller's count
  // is untouched, so the failures below need no run.Fail().
  auto outcome = steps.Exchange(kind.command, 0);
  if (outcome == RemoteSteps::Outcome::Stopped) return end();
  if (outcome == RemoteSteps::Outcome::GivenUp) return 1;
  if (outcome == RemoteSteps::Outcome::LinkFailed) return steps.LinkLost();
  if (outcome == RemoteSteps::Outcome::WrongSubCode) {
    ReportResult(rq, kind.answerCode, Res::RES_SEQUENCE_ERROR);
    return 1;
  }
  steps.Reply().GetData(header, JOURNAL_HEADER_SIZE);
  // Publishes the announced count to the caller's progress; from here on a failure has to put the
  // old one back.
  run.Begin(header);

  // The engine answers its own failures: the caller's count is restored
  // before that answer goes out.
  T_Request blockRq = rq;
  // Holds run by reference, so run must be declared before this request and outlive it. A
  // successful end reports through rq instead, as this wrapper would undo the count Finish leaves.
  blockRq.notify = [&run, notify = rq.notify](int code, void* data) {
    run.Fail();
    if (notify) notify(code, data);
  };
  // The first RemoteSteps is bound to rq, so the wrapped request needs its own.
  RemoteSteps blockSteps(*this, blockRq, direction, target.stop);
  for (BYTE block = 1;;) {
    outcome = blockSteps.Exchange(kind.command, block);
    if (outcome == RemoteSteps::Outcome::Stopped) return end();
    if (outcome == RemoteSteps::Outcome::GivenUp) return 1;
    if (outcome == RemoteSteps::Outcome::LinkFailed) return blockSteps.LinkLost();
    if (outcome == RemoteSteps::Outcome::WrongSubCode) {
      // The engine took this reply as good and answered nothing, so the wrapper has not run: the
      // count is restored here, before the caller is told.
      run.Fail();
      ReportResult(rq, kind.answerCode, Res::RES_SEQUENCE_ERROR);
      return 1;
    }
    // With room for 2 records and a reply of 5, 2 are stored and the outcome is still Stored; the
    // next reply then ends the read as End or Full.
    const bool finished =
        run.Block(blockSteps.Reply().Data(), blockSteps.Reply().DataSize()) != JournalRun::BlockOutcome::Stored;
    if (!finished) block = NextBlock(block);
    // Checked after the block is stored, so a stop keeps the records that have just come. The
    // block number wraps in NextBlock and does not bound the loop.
    if (run.StopAsked() || finished) return end();
  }
}
