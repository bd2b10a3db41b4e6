#include "protocol.h"

#include <array>
#include <cstring>
#include <thread>

#include "cp1251.h"
#include "platform.h"

using namespace Lib_Aux;

namespace {

// Receive buffer of the engines: header, the largest length byte and the rest.
constexpr unsigned kReceiveBuffer = 265;

zQSTATUS StatusOf(const T_DALVQuery& reply) {
  zQSTATUS st;
  BYTE b[4] = {};
  if (reply.GetData(b, 4)) {
    st.statusClass = b[0];
    st.statusCode = b[1];
    st.value = b[2];
    st.reserved = b[3];
  }
  return st;
}

bool HeaderGood(const BYTE* h) { return h[0] == h[3] && h[1] == h[2] && h[0] == FRAME_START; }

}  // namespace

void T_Protocol_DALVConv::LoginRequest::Wipe() {
  SecureZero(secret.data(), secret.size());
}

T_Protocol_DALVConv::T_Protocol_DALVConv(ConnectionContext* context)
    : m_makeHeader(&T_Protocol_DALVConv::MakeHeader), m_checkFrame(&T_Protocol_DALVConv::CheckFrame), m_context(context) {}

T_Protocol_DALVConv::~T_Protocol_DALVConv() {
  if (m_linkEndsElsewhere) return;
  auto connection = m_context ? m_context->connection : nullptr;
  if (!connection) return;
  // The closing logout answers nobody.
  if (connection->IsConnected()) Disconnect(AnswerFn{});
  connection->WaitIdle();
}

void ReplaceConnection(ConnectionContext& context, std::shared_ptr<Lib_Connections::IConnection> connection) {
  // The logout goes while the context still names the old link.
  if (context.protocol && context.connection && context.connection->IsConnected())
    context.protocol->Disconnect(AnswerFn{});
  std::shared_ptr<T_Protocol_DALVConv> oldProtocol = std::move(context.protocol);
  std::shared_ptr<Lib_Connections::IConnection> oldLink = std::move(context.connection);
  context.connection = std::move(connection);
  context.protocol = std::make_unique<T_Protocol_DALVConv>(&context);
  if (!oldLink || !oldLink->IsBusy()) {
    // Nothing of the old link runs any more.
    if (oldProtocol) oldProtocol->m_linkEndsElsewhere = true;
    return;
  }
  if (oldProtocol) oldProtocol->m_linkEndsElsewhere = true;
  auto endOld = [oldProtocol, oldLink](Lib_Connections::OpenFn, Lib_Connections::TransferFn,
                                       Lib_Connections::TransferFn, Lib_Connections::CloseFn) mutable {
    oldLink->WaitIdle();
    oldProtocol.reset();
    oldLink.reset();
    return 0;  // the new link stays as it was: not connected
  };
  if (context.connection && context.connection->Connect(Lib_Connections::ConnectProcedure(endOld))) return;
  // No new link to wait on: the old one ends on a thread of its own.
  std::thread([end = std::move(endOld)]() mutable { end({}, {}, {}, {}); }).detach();
}

// ---------------------------------------------------------------- frames

void T_Protocol_DALVConv::MakeHeader(zQHEADER& header, BYTE settingsSize, BYTE dataSize, BYTE, BYTE) {
  header.start = FRAME_START;
  header.length = static_cast<BYTE>(settingsSize + dataSize);
  header.lengthRepeated = header.length;
  header.startRepeated = FRAME_START;
}

bool T_Protocol_DALVConv::CheckFrame(const zQHEADER& header, const zQSETTINGS&, const zQCRC32&, const zQTAIL& tail) {
  return header.start == FRAME_START && header.startRepeated == FRAME_START && tail.tail == FRAME_END &&
         header.length == header.lengthRepeated;
}

std::unique_ptr<T_DALVQuery> T_Protocol_DALVConv::NewQuery() const {
  return std::make_unique<T_DALVQuery>(m_makeHeader, m_checkFrame,
                                       Lib_Algorithms::CRC::CreateCRC(Lib_Algorithms::CRC::CRC_TYPE_CRC32));
}

unsigned T_Protocol_DALVConv::BuildQuery(BYTE command, BYTE subCode, BYTE* out, const void* data, unsigned len) {
  auto query = NewQuery();
  zQSETTINGS& s = query->Settings();
  s.subCode = subCode;
  s.command = command == 1 ? static_cast<BYTE>(CMD_SESSION) : command;
  s.sessionId = m_sessionId;
  s.linkAddress = m_linkAddress;
  s.pcAddress = m_pcAddress;
  if (m_context) s.challenge = m_context->challenge;
  query->SetData(data, len);
  query->ToBuffer(out);
  return query->FrameSize();
}

void T_Protocol_DALVConv::FillSettings(BYTE command, T_DALVQuery& query, BYTE subCode) {
  zQSETTINGS& s = query.Settings();
  s.sessionId = m_sessionId;
  s.command = command == 1 ? static_cast<BYTE>(CMD_SESSION) : command;
  s.linkAddress = FIXED_LINK_ADDRESS;
  s.pcAddress = FIXED_PC_ADDRESS;
  s.subCode = subCode;
  if (m_context) s.challenge = m_context->challenge;
}

// ---------------------------------------------------------------- answers

void T_Protocol_DALVConv::Answer(const T_Request& rq, int answerCode, BYTE result) {
  m_result.store(result);
  ResultSlot& slot = m_resultSlots[m_nextSlot];
  m_nextSlot = (m_nextSlot + 1) % kResultSlots;
  slot.bytes[0] = result;
  slot.bytes[1] = slot.bytes[2] = slot.bytes[3] = 0;
  if (rq.notify) rq.notify(answerCode, slot.bytes);
}

bool T_Protocol_DALVConv::WriteAll(const T_Request& rq, BYTE* buffer, unsigned count) {
  return rq.write && rq.write(reinterpret_cast<char*>(buffer), count, true) == count;
}

bool T_Protocol_DALVConv::ReadAll(const T_Request& rq, BYTE* buffer, unsigned count) {
  return rq.read && rq.read(reinterpret_cast<char*>(buffer), count, true) == count;
}

// ---------------------------------------------------------------- engines

bool T_Protocol_DALVConv::StopsHere(const T_Request& rq, StopCheck* stop) {
  if (!stop || !stop->Asked()) return false;
  stop->stopped = true;
  // The reply still owed, should it come after all, is waited for by the
  // next request.
  if (rq.connection) rq.connection->ClearBufTxRx();
  return true;
}

// ---------------------------------------------------------------- keeping step

unsigned long T_Protocol_DALVConv::ReadReplyBytes(const T_Request& rq, BYTE* buffer, unsigned count) {
  const unsigned long got = rq.read ? rq.read(reinterpret_cast<char*>(buffer), count, true) : 0;
  if (got > 0 && got <= count) rq.ReplyCame();
  return got;
}

Lib_Connections::ReplyReader T_Protocol_DALVConv::OwedReplyReader(const T_Request& rq) {
  return [this, &rq] {
    auto late = NewQuery();
    const FrameRead got = ReadFrame(rq, *late);
    // The device's session from now on, whoever it answered.
    if (got == FrameRead::Whole && late->Settings().command == REPLY_NEW_SESSION)
      m_sessionId = late->Settings().sessionId;
    return got != FrameRead::BadHeader && got != FrameRead::Nothing && got != FrameRead::Closed;
  };
}

bool T_Protocol_DALVConv::ReadyToSend(const T_Request& rq) {
  if (!rq.connection) return true;
  return rq.connection->PrepareForRequest(OwedReplyReader(rq));
}

void T_Protocol_DALVConv::TakeInWaiting(const T_Request& rq) {
  if (rq.connection) rq.connection->TakeInWaiting(OwedReplyReader(rq));
}

void T_Protocol_DALVConv::AnswerGivenUp(const T_Request& rq) {
  if (rq.givenUp.stopToClear) rq.givenUp.stopToClear->store(0);
  if (rq.givenUp.code != 0) Answer(rq, rq.givenUp.code, rq.givenUp.result);
}

void T_Protocol_DALVConv::AnswerNotSent(const T_Request& rq) {
  if (rq.givenUp.stopToClear) rq.givenUp.stopToClear->store(0);
  if (rq.givenUp.failureCode != 0) Answer(rq, rq.givenUp.failureCode, ToByte(Res::RES_NOT_SENT));
}

void T_Protocol_DALVConv::AnswerGivenUpQueued(const AnswerFn& notify, const GivenUpAnswer& answer) {
  // One constant slot per result value: read by the receiver whenever it
  // handles the answer, written by nobody.
  static const std::array<ResultSlot, 256> kSlots = [] {
    std::array<ResultSlot, 256> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i].bytes[0] = static_cast<BYTE>(i);
    return slots;
  }();
  if (answer.stopToClear) answer.stopToClear->store(0);
  if (answer.code != 0 && notify) notify(answer.code, const_cast<BYTE*>(kSlots[answer.result].bytes));
}

bool T_Protocol_DALVConv::PassOverStray(const T_Request& rq, int& strays) {
  if (strays >= MAX_STRAY_REPLIES || !rq.connection ||
      !rq.connection->InputWithin(Lib_Connections::LATE_REPLY_QUIET_MS))
    return false;
  ++strays;
  return true;
}

bool T_Protocol_DALVConv::PauseUnlessStopped(const T_Request& rq, StopCheck* stop, unsigned ms) {
  if (StopsHere(rq, stop)) return true;
  if (!rq.GivenUp() && !rq.LineGone())
    Lib_Platform::Pause(ms, [&] { return (stop && stop->Asked()) || rq.GivenUp(); });
  return StopsHere(rq, stop);
}

T_Protocol_DALVConv::FrameRead T_Protocol_DALVConv::ReadFrame(const T_Request& rq, T_DALVQuery& reply,
                                                              unsigned* size) {
  BYTE buf[kReceiveBuffer] = {};
  // A frame cut short by the line's close is no damaged reply: the rest of
  // it will never come.
  auto cut = [&] { return rq.LineGone() ? FrameRead::Closed : FrameRead::BadHeader; };
  const unsigned long head = ReadReplyBytes(rq, buf, FRAME_HEADER_SIZE);
  if (head == 0 || head > FRAME_HEADER_SIZE) return FrameRead::Nothing;
  if (head != FRAME_HEADER_SIZE) return cut();
  if (!HeaderGood(buf)) return FrameRead::BadHeader;
  const unsigned rest = buf[1] + 5u;
  if (!ReadAll(rq, buf + FRAME_HEADER_SIZE, rest)) return cut();
  if (buf[FRAME_HEADER_SIZE + rest - 1] != FRAME_END) return FrameRead::BadTail;
  reply.Reset();
  if (!reply.FromBuffer(buf, FRAME_HEADER_SIZE + rest)) return FrameRead::Unparsed;
  if (size) *size = FRAME_HEADER_SIZE + rest;
  return FrameRead::Whole;
}

int T_Protocol_DALVConv::Transact(const T_Request& rq, BYTE command, BYTE subCode, int answerCode, const void* data,
                                  unsigned len, void* dest, unsigned n, StopCheck* stop, int firstSubCode) {
  auto reply = NewQuery();
  int headerFailures = 0;
  int parseFailures = 0;

  int strays = 0;
  bool lastWasAnotherCommand = false;

  auto fail = [&](Res r) {
    if (rq.close) rq.close();
    Answer(rq, answerCode, r);
    return 0;
  };
  auto resend = [&]() {
    TakeInWaiting(rq);
    BYTE out[FRAME_MAX_SIZE];
    const unsigned size = BuildQuery(command, subCode, out, data, len);
    WriteAll(rq, out, size);  // a short resend shows as the next failed read
    SecureZero(out, sizeof out);
  };
  // A reply echoes the sub-code of the frame it answers: the first one or a resend.
  auto echoesOurs = [&](const T_DALVQuery& r) {
    const BYTE echoed = r.Settings().subCode;
    return echoed == subCode || (firstSubCode >= 0 && echoed == static_cast<BYTE>(firstSubCode));
  };
  // The six device error pairs end the request.
  auto refusal = [&](const T_DALVQuery& r) -> Res {
    if (r.Settings().command != REPLY_STATUS) return Res::RES_NONE;
    const zQSTATUS st = StatusOf(r);
    return ErrorPairResult({st.statusClass, st.statusCode});
  };
  // This request's reply: its command or a status, echoing one of its frames.
  auto ours = [&](const T_DALVQuery& r) {
    const BYTE c = r.Settings().command;
    return (c == command || c == REPLY_STATUS) && echoesOurs(r);
  };

  for (;;) {
    const FrameRead got = ReadFrame(rq, *reply);
    int* failures = nullptr;
    if (got == FrameRead::Nothing || got == FrameRead::BadHeader || got == FrameRead::BadTail ||
        got == FrameRead::Closed) {
      failures = &headerFailures;
    } else if (got == FrameRead::Unparsed) {
      failures = &parseFailures;
    } else if (reply->Settings().command != REPLY_NEW_SESSION && refusal(*reply) == Res::RES_NONE &&
               !ours(*reply)) {
      // Another request's reply (a late or a repeated one): it came, so
      // nothing more is owed for it. Passed over while this request's own
      // follows; else asked again like a reply that failed its checks.
      lastWasAnotherCommand = reply->Settings().command != command && reply->Settings().command != REPLY_STATUS;
      if (PassOverStray(rq, strays)) continue;
      failures = &parseFailures;
    }
    if (!failures) break;
    // A stop is honoured before the resend and during its pause; a request
    // given up is not sent again.
    if (StopsHere(rq, stop)) return 0;
    if (rq.GivenUp()) return fail(Res::RES_TIMEOUT);
    // Nothing sent again over a line gone can be answered.
    if (rq.LineGone()) return fail(Res::RES_TXRX_ERROR);
    resend();
    if (PauseUnlessStopped(rq, stop, m_retryPause)) return 0;
    if (rq.GivenUp()) return fail(Res::RES_TIMEOUT);
    // Out of resends: the last reply decides. One that came but could not be
    // read is no silence of the device.
    if (++*failures >= 3) {
      if (lastWasAnotherCommand) return fail(Res::RES_WRONG_REPLY);
      return fail(Damaged(got) ? Res::RES_FRAME_ERROR : Res::RES_TIMEOUT);
    }
    lastWasAnotherCommand = false;
  }

  if (reply->Settings().command == REPLY_NEW_SESSION) {
    // The device opened a new session: the request goes again with its id,
    // and the whole expected reply (n + 33 bytes) is awaited. It is read by
    // its header, so that a renewal coming instead is seen, and its session
    // taken over, whatever the exchange becomes.
    m_sessionId = reply->Settings().sessionId;
    TakeInWaiting(rq);
    BYTE out[FRAME_MAX_SIZE];
    const unsigned size = BuildQuery(command, subCode, out, data, len);
    const bool written = WriteAll(rq, out, size);
    SecureZero(out, sizeof out);
    if (!written) return fail(Res::RES_TXRX_ERROR);
    const unsigned expected = n + FRAME_OVERHEAD;
    // A failed read of it ends as a stop when one was asked.
    auto readFailed = [&](Res r) { return StopsHere(rq, stop) ? 0 : fail(r); };
    unsigned got = 0;
    const FrameRead second = ReadFrame(rq, *reply, &got);
    if (second == FrameRead::Nothing || second == FrameRead::BadHeader || second == FrameRead::Closed)
      return readFailed(Res::RES_TXRX_ERROR);
    if (second != FrameRead::Whole) return readFailed(Res::RES_FRAME_ERROR);
    // A renewal coming instead: its session is the device's now.
    const bool renewedAgain = reply->Settings().command == REPLY_NEW_SESSION;
    if (renewedAgain) m_sessionId = reply->Settings().sessionId;
    if (got < expected) return readFailed(Res::RES_TXRX_ERROR);
    if (got > expected) return readFailed(Res::RES_FRAME_ERROR);
    // A second renewal in a row is not accepted.
    if (renewedAgain) return readFailed(Res::RES_WRONG_REPLY);
    // Checked like any reply; one of another request does not answer this one.
    if (refusal(*reply) == Res::RES_NONE && !ours(*reply)) return fail(Res::RES_WRONG_REPLY);
  }

  const Res refused = refusal(*reply);
  if (refused != Res::RES_NONE) return fail(refused);

  m_sessionId = reply->Settings().sessionId;
  if (n > 0 && dest) reply->GetData(dest, n);
  return 1;
}

bool T_Protocol_DALVConv::Transact2(const T_Request& rq, T_DALVQuery& request, T_DALVQuery& reply, int tries,
                                    StopCheck* stop) {
  // A failed try: the pause before the next one, which a stop or a give-up
  // ends early. What its frame still owes, the next frame's sending takes in.
  auto failedTry = [&]() {
    if (!rq.GivenUp() && !rq.LineGone())
      Lib_Platform::Pause(TRANSACT2_PAUSE_MS, [&] { return (stop && stop->Asked()) || rq.GivenUp(); });
  };
  int strays = 0;  // replies of other requests passed over (PassOverStray)
  // The last failed try's reply came, but failed its checks.
  bool damaged = false;
  const BYTE command = request.Settings().command;
  const BYTE subCode = request.Settings().subCode;

  for (int t = 0;;) {
    int renewals = 0;
    for (;;) {  // one try; '*' replies resend within it
      reply.Reset();
      // The request's first frame goes once the replies the link still owes
      // have come; every other frame once those already waiting are taken in.
      if (t == 0 && renewals == 0) {
        if (!ReadyToSend(rq)) {
          // Given up while the link waited: a stop ends the exchange as a
          // stop (a long transfer keeps what it has), else its give-up answer.
          if (StopsHere(rq, stop)) return false;
          AnswerGivenUp(rq);
          return false;
        }
        request.Settings().sessionId = m_sessionId;  // a '*' taken in meanwhile
      } else {
        TakeInWaiting(rq);
      }
      BYTE out[FRAME_MAX_SIZE] = {};
      const unsigned size = request.FrameSize();
      request.ToBuffer(out);
      if (!WriteAll(rq, out, size)) {
        damaged = false;
        failedTry();
        break;
      }
      FrameRead got;
      do {
        got = ReadFrame(rq, reply);
        if (got != FrameRead::Whole) break;
        const zQSETTINGS& rs = reply.Settings();
        if (rs.command == REPLY_NEW_SESSION || rs.command == REPLY_STATUS) break;
        if (rs.command == command && rs.subCode == subCode) break;
      } while (PassOverStray(rq, strays));
      damaged = Damaged(got);
      if (got != FrameRead::Whole) {
        failedTry();
        break;
      }
      const zQSETTINGS& rs = reply.Settings();
      if (rs.command == REPLY_NEW_SESSION) {
        // The device's session from now on, whatever becomes of this exchange.
        request.Settings().sessionId = rs.sessionId;
        m_sessionId = rs.sessionId;
        if (++renewals > MAX_RENEWALS) {
          // A device that only ever renews does not keep the worker forever.
          failedTry();
          break;
        }
        continue;
      }
      if (rs.command == REPLY_STATUS) {
        const zQSTATUS st = StatusOf(reply);
        Res2 r;
        if (ErrorPairResult2({st.statusClass, st.statusCode}, r)) {
          ReportLinkError(rq, r);
          return false;
        }
      }
      request.Settings().sessionId = rs.sessionId;
      // Another command with nothing behind it: most likely the reply to an
      // earlier request, and this one's is still to come; the next try
      // follows at once.
      if (rs.command != command) break;
      // This request's reply; or one of another sub-code with nothing behind
      // it, which the caller tells as a sequence error.
      m_sessionId = rs.sessionId;
      return true;
    }
    // A failed try, after its pause: a stop ends the exchange here.
    if (StopsHere(rq, stop)) return false;
    if (++t < tries && !rq.GivenUp() && !rq.LineGone()) continue;
    // A reply that came but could not be read is no silence of the device.
    const BYTE last = reply.Settings().command;
    Res2 failure = Res2::RES_NO_ANSWER;
    if (damaged)
      failure = Res2::RES_DAMAGED_REPLY;
    else if (last != 0 && last != command)
      failure = Res2::RES_WRONG_COMMAND;
    ReportLinkError(rq, failure);
    return false;
  }
}

// ---------------------------------------------------------------- login

bool T_Protocol_DALVConv::EncodeLoginField(const CString& text, std::array<BYTE, LOGIN_FIELD_SIZE>& field) {
  std::string bytes;
  const bool ok = Lib_Text::ToCp1251(text, bytes) && bytes.size() <= LOGIN_FIELD_SIZE;
  if (ok) {
    field.fill(0);
    std::memcpy(field.data(), bytes.data(), bytes.size());
  }
  SecureZero(bytes.data(), bytes.size());
  return ok;
}

std::array<DWORD, 4> T_Protocol_DALVConv::LoginResponse(const std::array<BYTE, zQSETTINGS::kChallengeSize>& challenge,
                                                        const std::array<BYTE, LOGIN_FIELD_SIZE>& secret) {
  BYTE block[12] = {};
  std::memcpy(block, challenge.data(), challenge.size());
  DWORD c = 0xFFFFFFFFu;
  for (int i = 0; i < 3; ++i) c = Lib_Algorithms::CRC::T_CRC32::Step(c, ReadLE32(block + 4 * i));
  std::array<DWORD, 4> r{};
  for (int i = 0; i < 4; ++i) {
    c = Lib_Algorithms::CRC::T_CRC32::Step(c, ReadLE32(secret.data() + 4 * i));
    r[static_cast<std::size_t>(i)] = c;
  }
  return r;
}

int T_Protocol_DALVConv::FailLogin(const T_Request& rq, Res result, bool closePort) {
  if (closePort && rq.close) rq.close();
  Answer(rq, ANS_CONNECT, result);
  return 0;
}

template <class Params>
int T_Protocol_DALVConv::Connect(const CString* loginName, const CString* password, BYTE* accessLevel,
                                 WORD linkAddress, WORD pcAddress, const std::shared_ptr<Params>& params,
                                 std::shared_ptr<Lib_Ports::IPortParams> portParams, AnswerFn notify) {
  auto connection = m_context->connection;
  auto login = std::make_shared<LoginRequest>();
  if (!EncodeLoginField(*loginName, login->name) || !EncodeLoginField(*password, login->secret)) return 0;
  login->accessLevel = accessLevel;
  login->linkAddress = linkAddress;
  login->pcAddress = pcAddress;
  login->portParams = portParams;
  login->notify = std::move(notify);
  m_context->portParams = std::move(portParams);

  params->connectProcedure = [this, login, link = connection.get()](
                                 Lib_Connections::OpenFn open, Lib_Connections::TransferFn write,
                                 Lib_Connections::TransferFn read, Lib_Connections::CloseFn close) {
    // A login is never given up: it answers for itself.
    T_Request rq{std::move(open), std::move(write), std::move(read), std::move(close), login->notify, link,
                 GivenUpAnswer{}};
    return DoLogin(rq, *login);
  };
  const int accepted = connection->Connect(std::static_pointer_cast<Lib_Connections::IConnectionParams>(params));
  // The queued task holds its own copy; the parameters keep no login data.
  params->connectProcedure = nullptr;
  if (!accepted) login->Wipe();
  return accepted ? 1 : 0;
}

int T_Protocol_DALVConv::ConnectViaCOM(const CString* loginName, const CString* password, BYTE* accessLevel,
                                       WORD linkAddress, WORD pcAddress,
                                       std::shared_ptr<Lib_Connections::T_COMConnectionParams> params,
                                       AnswerFn notify) {
  if (!notify) return 0;
  if (!loginName || !password || !accessLevel || !params || !m_context || !m_context->connection) return 0;
  auto portParams = std::make_shared<Lib_Ports::T_COMPortParams>(params->portNumber, params->baudRate, params->parity,
                                                                 params->byteSize, params->stopBits,
                                                                 params->flowControl, params->overlapped, nullptr);
  return Connect(loginName, password, accessLevel, linkAddress, pcAddress, params, portParams, std::move(notify));
}

int T_Protocol_DALVConv::ConnectViaNET(const CString* loginName, const CString* password, BYTE* accessLevel,
                                       WORD linkAddress, WORD pcAddress,
                                       std::shared_ptr<Lib_Connections::T_NETConnectionParams> params,
                                       AnswerFn notify) {
  if (!notify) return 0;
  if (!loginName || !password || !accessLevel || !params || !m_context || !m_context->connection) return 0;
  auto portParams = std::make_shared<Lib_Ports::T_NETPortParams>(params->address, params->tcpPort,
                                                                 params->addressFamily, params->socketType,
                                                                 params->protocol);
  return Connect(loginName, password, accessLevel, linkAddress, pcAddress, params, portParams, std::move(notify));
}

int T_Protocol_DALVConv::ConnectViaUSB(const CString* loginName, const CString* password, BYTE* accessLevel,
                                       WORD linkAddress, WORD pcAddress,
                                       std::shared_ptr<Lib_Connections::T_USBConnectionParams> params,
                                       AnswerFn notify) {
  if (!notify) return 0;
  if (!loginName || !password || !accessLevel || !params || !m_context || !m_context->connection) return 0;
  auto portParams = std::make_shared<Lib_Ports::T_USBPortParams>(
      params->portNumber, params->baudRate, params->parity, params->byteSize, params->stopBits, params->flowControl,
      params->overlapped, nullptr, Lib_Connections::FTDI_PID, Lib_Connections::FTDI_VID);
  return Connect(loginName, password, accessLevel, linkAddress, pcAddress, params, portParams, std::move(notify));
}

int T_Protocol_DALVConv::Disconnect(AnswerFn notify) {
  auto connection = m_context ? m_context->connection : nullptr;
  if (!connection) return 0;
  return connection->Disconnect([this, notify = std::move(notify), link = connection.get()](
                                    Lib_Connections::CloseFn close, Lib_Connections::TransferFn write,
                                    Lib_Connections::TransferFn read) {
    T_Request rq{{}, std::move(write), std::move(read), std::move(close), notify, link, GivenUpAnswer{}};
    return DoLogout(rq);
  });
}

int T_Protocol_DALVConv::DoLogin(const T_Request& rq, LoginRequest& login) {
  m_linkAddress = login.linkAddress;
  m_pcAddress = login.pcAddress;
  if (!rq.open || !rq.open(login.portParams)) {
    login.Wipe();
    return FailLogin(rq, Res::RES_PORT_OPEN_FAILED, false);
  }
  if (rq.connection) {
    rq.connection->SetTimeouts(LINK_TIMEOUTS.readInterval, LINK_TIMEOUTS.readMultiplier, LINK_TIMEOUTS.readConstant,
                               LINK_TIMEOUTS.writeMultiplier, LINK_TIMEOUTS.writeConstant);
  }
  m_sessionId = 0;
  std::array<BYTE, zQSETTINGS::kChallengeSize> challenge{};
  if (m_context) m_context->challenge = challenge;

  auto fail = [&](Res r) {
    login.Wipe();
    return FailLogin(rq, r);
  };

  // Hello: a session and its challenge.
  static const BYTE hello[4] = {OP_HELLO.b0, OP_HELLO.b1, 0, 0};
  BYTE out[FRAME_MAX_SIZE];
  unsigned size = BuildQuery(CMD_SESSION, 1, out, hello, sizeof hello);
  if (!WriteAll(rq, out, size)) return fail(Res::RES_TXRX_ERROR);

  BYTE buf[kReceiveBuffer] = {};
  // Not a byte came: the device did not answer, which is no damaged reply.
  const unsigned long head = ReadReplyBytes(rq, buf, FRAME_HEADER_SIZE);
  if (head == 0 || head > FRAME_HEADER_SIZE) return fail(Res::RES_NO_ANSWER);
  // A header the line's close cut short failed in its transfer, as a rest
  // cut short does: it is no damaged reply.
  if (head != FRAME_HEADER_SIZE && rq.LineGone()) return fail(Res::RES_TXRX_ERROR);
  if (head != FRAME_HEADER_SIZE || !HeaderGood(buf)) return fail(Res::RES_FRAME_ERROR);
  const unsigned rest = buf[1] + 5u;
  if (!ReadAll(rq, buf + FRAME_HEADER_SIZE, rest)) return fail(Res::RES_TXRX_ERROR);
  if (buf[FRAME_HEADER_SIZE + rest - 1] != FRAME_END) return fail(Res::RES_FRAME_ERROR);
  auto reply = NewQuery();
  if (!reply->FromBuffer(buf, rest + FRAME_HEADER_SIZE)) return fail(Res::RES_FRAME_ERROR);

  const BYTE helloCommand = reply->Settings().command;
  bool checkStatus = false;
  if (helloCommand == REPLY_NEW_SESSION) {
    m_sessionId = reply->Settings().sessionId;
    constexpr unsigned helloReply = FRAME_OVERHEAD + 4;
    bool full = false;
    for (int send = 0; send < 3 && !full; ++send) {
      size = BuildQuery(CMD_SESSION, 1, out, hello, sizeof hello);
      if (!WriteAll(rq, out, size)) return fail(Res::RES_TXRX_ERROR);
      std::memset(buf, 0, sizeof buf);
      full = ReadReplyBytes(rq, buf, helloReply) == helloReply;
    }
    if (!full) return fail(Res::RES_UNEXPECTED);
    reply->Reset();
    if (!reply->FromBuffer(buf, helloReply)) return fail(Res::RES_FRAME_ERROR);
    m_sessionId = reply->Settings().sessionId;
    checkStatus = true;
  } else if (helloCommand == REPLY_STATUS) {
    m_sessionId = reply->Settings().sessionId;
    checkStatus = true;
  }
  if (checkStatus) {
    const zQSTATUS st = StatusOf(*reply);
    const StatusPair pair{st.statusClass, st.statusCode};
    if (pair == STATUS_HELLO_OK) {
      challenge = reply->Settings().challenge;
      if (m_context) m_context->challenge = challenge;
    } else if (pair == STATUS_ERR_0103) {
      return fail(Res::RES_ERR_0103);
    } else if (pair == STATUS_ERR_0104) {
      return fail(Res::RES_ERR_0104);
    } else {
      return fail(Res::RES_UNEXPECTED);
    }
  }

  // Login: the response proves the password without sending it.
  const std::array<DWORD, 4> r = LoginResponse(challenge, login.secret);
  login.Wipe();
  BYTE data[36] = {};
  data[0] = OP_LOGIN.b0;
  data[1] = OP_LOGIN.b1;
  std::memcpy(data + 2, login.name.data(), LOGIN_FIELD_SIZE);
  for (int i = 0; i < 4; ++i) WriteLE32(data + 18 + 4 * i, r[static_cast<std::size_t>(i)]);
  size = BuildQuery(CMD_SESSION, 0, out, data, sizeof data);
  if (!WriteAll(rq, out, size)) return fail(Res::RES_TXRX_ERROR);
  BYTE status[4] = {};
  const int accepted = Transact(rq, CMD_SESSION, 0, ANS_CONNECT, data, sizeof data, status, sizeof status);
  SecureZero(data, sizeof data);
  SecureZero(out, sizeof out);
  if (!accepted) return 0;

  const StatusPair pair{status[0], status[1]};
  if (pair == STATUS_LOGIN_OK) {
    if (login.accessLevel) *login.accessLevel = status[2];
  } else {
    Res failure = ErrorPairResult(pair);
    return fail(failure == Res::RES_NONE ? Res::RES_UNEXPECTED : failure);
  }

  // Identification: the device must be a ZEB module.
  size = BuildQuery(CMD_IDENTIFY, 1, out, nullptr, 0);
  if (!WriteAll(rq, out, size)) return fail(Res::RES_TXRX_ERROR);
  std::memset(buf, 0, sizeof buf);
  if (ReadReplyBytes(rq, buf, IDENTIFY_REPLY_SIZE) != IDENTIFY_REPLY_SIZE) return fail(Res::RES_UNEXPECTED);
  reply->Reset();
  if (!reply->FromBuffer(buf, IDENTIFY_REPLY_SIZE)) return fail(Res::RES_FRAME_ERROR);
  m_sessionId = reply->Settings().sessionId;
  const CString text = Lib_Text::FromCp1251Field(reply->Data(), 17);
  if (text.Find(CString(L"ЗЕБ")) < 0) return fail(Res::RES_UNEXPECTED);
  // Logged in: the link is up before anyone hears of it, so the window that
  // handles the answer finds it connected.
  if (rq.connection) rq.connection->MarkConnected();
  Answer(rq, ANS_CONNECT, Res::RES_OK);
  return 1;
}

int T_Protocol_DALVConv::DoLogout(const T_Request& rq) {
  static const BYTE logout[4] = {OP_LOGOUT.b0, OP_LOGOUT.b1, 0, 0};
  BYTE out[FRAME_MAX_SIZE];
  const unsigned size = BuildQuery(1, 1, out, logout, sizeof logout);
  if (WriteAll(rq, out, size) && rq.connection) rq.connection->SentWithoutReply();  // no reply is read
  if (rq.close) rq.close();
  // Logged out: the link is down before anyone hears of it, so the window
  // that handles the answer finds it closed.
  if (rq.connection) rq.connection->MarkDisconnected();
  Answer(rq, ANS_DISCONNECT, Res::RES_OK);
  return 1;
}
