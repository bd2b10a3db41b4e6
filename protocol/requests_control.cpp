// Device control: restart, save the configuration, commissioning date,
// Ethernet access and the IEC 61850 modes.
#include <cstring>

#include "protocol.h"

using namespace Lib_Aux;

namespace {

using RequestData = std::array<BYTE, REQUEST_DATA_SIZE>;

// Queued requests run after the entry point has returned, so the lambdas hold this copy and the
// caller's buffer may go away at once. It reads REQUEST_DATA_SIZE bytes from p; a null p gives
// zeros.
RequestData Copy4(const BYTE* p) {
  RequestData d{};
  if (p) std::memcpy(d.data(), p, d.size());
  return d;
}

// Looks at the first two bytes alone. The procedures zero their buffer beforehand, so a reply too
// short to be copied reads as 0, 0 and counts as not acknowledged.
bool IsOk(const BYTE* ack) { return ack[0] == 'O' && ack[1] == 'K'; }

}  // namespace

// ---------------------------------------------------------------- entry points

int T_Protocol_DALVConv::RestartDevice(AnswerFn notify) {
  return QueueRequest(std::move(notify), [this](const T_Request& rq) { return DoRestartDevice(rq); });
}

int T_Protocol_DALVConv::SaveConfiguration(AnswerFn notify) {
  return QueueRequest(std::move(notify), [this](const T_Request& rq) { return DoSaveConfiguration(rq); });
}

int T_Protocol_DALVConv::SetDeploymentDate(const BYTE* date, AnswerFn notify) {
  if (!notify || !date) return 0;
  // The braced values are the answer for a request that ends before its procedure runs: the date's
  // own answer code with RES_TIMEOUT.
  return QueueRequest(
      std::move(notify), [this, data = Copy4(date)](const T_Request& rq) { return DoSetDeploymentDate(rq, data); },
      {ANS_DEPLOY_DATE, ToByte(Res::RES_TIMEOUT), nullptr, ANS_DEPLOY_DATE});
}

int T_Protocol_DALVConv::SetEthernetAccess(const BYTE* access, AnswerFn notify) {
  if (!notify || !access) return 0;
  return QueueRequest(
      std::move(notify), [this, data = Copy4(access)](const T_Request& rq) { return DoSetEthernetAccess(rq, data); },
      {ANS_ETH_ACCESS, ToByte(Res::RES_TIMEOUT), nullptr, ANS_ETH_ACCESS});
}

// The mode bytes are copied, but page0 and page1 are written while the request runs, so they must
// stay valid until the answer comes. Either may be null.
int T_Protocol_DALVConv::Set61850Mode(const BYTE* mode, BYTE* page0, BYTE* page1, AnswerFn notify) {
  if (!notify || !mode) return 0;
  return QueueRequest(std::move(notify), [this, data = Copy4(mode), page0, page1](const T_Request& rq) {
    return DoSet61850Mode(rq, data, page0, page1);
  });
}

// ---------------------------------------------------------------- procedures

int T_Protocol_DALVConv::DoRestartDevice(const T_Request& rq) {
  auto request = NewQuery();
  auto reply = NewQuery();
  FillSettings(CMD_RESTART, *request, 1);
  if (!Transact2(rq, *request, *reply, 3)) {
    // The engine has already answered, so nothing is reported here. The session id is cleared
    // unless the owner gave the request up, which says nothing about the state of the session.
    if (!rq.GivenUp()) m_sessionId = 0;
    if (rq.close) rq.close();
    return 0;
  }
  // Whatever the device answers, the session is over: the user logs in again.
  if (reply->Settings().subCode != 1) {
    // The link is closed before the result goes out, so the notified code finds it already down.
    // Every path of this procedure closes it and returns 0, success included.
    if (rq.close) rq.close();
    ReportResult(rq, ANS_RESTART2, Res::RES_SEQUENCE_ERROR);
    return 0;
  }
  BYTE ack[RESTART_ACK_SIZE] = {};
  reply->GetData(ack, RESTART_ACK_SIZE);
  request->Reset();
  reply->Reset();
  if (rq.close) rq.close();
  ReportResult(rq, ANS_RESTART2, IsOk(ack) ? Res::RES_OK : Res::RES_NOT_OK);
  return 0;
}

int T_Protocol_DALVConv::DoSaveConfiguration(const T_Request& rq) {
  auto request = NewQuery();
  auto reply = NewQuery();
  FillSettings(CMD_SAVE_CONFIG, *request, 1);
  if (!Transact2(rq, *request, *reply, 3)) {
    if (!rq.GivenUp()) m_sessionId = 0;
    if (rq.close) rq.close();
    return 0;
  }
  // A wrong sub-code means the reply belongs to another request. Unlike in the restart, the link
  // and session are kept, hence the 1.
  if (reply->Settings().subCode != 1) {
    ReportResult(rq, ANS_CONFIG_SAVE2, Res::RES_SEQUENCE_ERROR);
    return 1;
  }
  BYTE ack[ACK_SIZE] = {};
  reply->GetData(ack, ACK_SIZE);  // fewer than 8 bytes leave it zero: not acknowledged
  request->Reset();
  reply->Reset();
  if (IsOk(ack)) {
    ReportResult(rq, ANS_CONFIG_SAVE2, Res::RES_OK);
    return 1;
  }
  if (rq.close) rq.close();
  ReportResult(rq, ANS_CONFIG_SAVE2, Res::RES_NOT_OK_SAVE);
  return 0;
}

// Shared body of the date and Ethernet access requests. WriteRequest sends the first copy;
// Transact gets the same command and data again because it resends them itself when needed.
int T_Protocol_DALVConv::DoAcknowledgedRequest(const T_Request& rq, BYTE command, int answerCode,
                                               const std::array<BYTE, REQUEST_DATA_SIZE>& data) {
  BYTE ack[ACK_SIZE] = {};
  if (!WriteRequest(rq, command, 1, data.data(), REQUEST_DATA_SIZE, answerCode)) return 0;
  if (!Transact(rq, command, 1, answerCode, data.data(), REQUEST_DATA_SIZE, ack, ACK_SIZE)) return 0;
  if (IsOk(ack)) {
    Answer(rq, answerCode, Res::RES_OK);
    return 1;
  }
  if (rq.close) rq.close();
  Answer(rq, answerCode, Res::RES_NOT_OK);
  return 0;
}

int T_Protocol_DALVConv::DoSetDeploymentDate(const T_Request& rq, const std::array<BYTE, REQUEST_DATA_SIZE>& date) {
  return DoAcknowledgedRequest(rq, CMD_SET_DEPLOY_DATE, ANS_DEPLOY_DATE, date);
}

int T_Protocol_DALVConv::DoSetEthernetAccess(const T_Request& rq, const std::array<BYTE, REQUEST_DATA_SIZE>& access) {
  return DoAcknowledgedRequest(rq, CMD_SET_ETH_ACCESS, ANS_ETH_ACCESS, access);
}

// Runs three exchanges under one answer: set the mode, then read status pages 0 and 1. A failure
// at page 1 comes after the device has acknowledged the mode and page0 may have been filled.
int T_Protocol_DALVConv::DoSet61850Mode(const T_Request& rq, const std::array<BYTE, REQUEST_DATA_SIZE>& mode,
                                        BYTE* page0, BYTE* page1) {
  auto request = NewQuery();
  auto reply = NewQuery();
  auto linkFailed = [&]() {
    if (!rq.GivenUp()) m_sessionId = 0;
    if (rq.close) rq.close();
    return 0;
  };
  FillSettings(CMD_SET_61850_MODE, *request, 1);
  request->SetData(mode.data(), REQUEST_DATA_SIZE);
  if (!Transact2(rq, *request, *reply, 3)) return linkFailed();
  if (reply->Settings().subCode != 1) {
    ReportResult(rq, ANS_61850_MODE, Res::RES_SEQUENCE_ERROR);
    return 1;
  }
  BYTE ack[ACK_SIZE] = {};
  const bool whole = reply->GetData(ack, ACK_SIZE);
  // Both frames are reused for the status requests, so the mode bytes must be cleared out first.
  request->Reset();
  reply->Reset();
  if (!whole || !IsOk(ack)) {
    ReportResult(rq, ANS_61850_MODE, Res::RES_NOT_OK);
    return 1;  // the link stays up; the status is not read
  }
  BYTE* pages[2] = {page0, page1};
  // The page number doubles as the sub-code, which the reply must echo: 0 for the first pass, 1
  // for the second.
  for (BYTE page = 0; page < 2; ++page) {
    FillSettings(CMD_READ_STATUS, *request, page);
    if (!Transact2(rq, *request, *reply, 3)) return linkFailed();
    if (reply->Settings().subCode != page) {
      ReportResult(rq, ANS_61850_MODE, Res::RES_SEQUENCE_ERROR);
      return 1;
    }
    // A null destination skips just the copy; the page is still requested and its echo checked.
    if (pages[page]) reply->GetData(pages[page], 228);  // a shorter page keeps its old contents
    request->Reset();
    reply->Reset();
  }
  ReportResult(rq, ANS_61850_MODE, Res::RES_OK);
  return 1;
}
