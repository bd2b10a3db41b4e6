// Status pages and the device clock.
#include <cstring>

#include "requests_common.h"

using namespace RequestSteps;

// A null page is refused with 0 before anything is queued, so notify is not used in that case. The
// queued lambda holds the raw page pointers, so both buffers must stay valid until DoReadStatus
// has run.
int T_Protocol_DALVConv::ReadStatus(BYTE* page0, BYTE* page1, AnswerFn notify) {
  if (!page0 || !page1) return 0;
  return QueueRequest(std::move(notify),
                      [this, page0, page1](const T_Request& rq) { return DoReadStatus(rq, page0, page1); });
}

int T_Protocol_DALVConv::DoReadStatus(const T_Request& rq, BYTE* page0, BYTE* page1) {
  Frames f(*this);
  BYTE* const pages[2] = {page0, page1};
  // sub is both the sub-code sent and the index of the page filled. The reply must carry the same
  // sub-code before its data is copied. If the second pass fails, page0 may already hold new data
  // while page1 does not.
  for (BYTE sub = 0; sub < 2; ++sub) {
    if (!Step(*this, rq, f, CMD_READ_STATUS, sub)) return LinkLost(*this, rq);
    if (!SubCodeIs(f, sub)) {
      Answer(rq, ANS_STATUS2, Res::RES_SEQUENCE_ERROR);
      return 1;
    }
    // A short page leaves the caller's page as it was.
    f.reply->GetData(pages[sub], kStatusPageSize);
    f.Reset();
  }
  Answer(rq, ANS_STATUS2, Res::RES_OK);
  return 1;
}

int T_Protocol_DALVConv::ReadDeviceClock(BYTE* clock, AnswerFn notify) {
  if (!clock) return 0;
  return QueueRequest(std::move(notify), [this, clock](const T_Request& rq) { return DoReadDeviceClock(rq, clock); });
}

int T_Protocol_DALVConv::SetDeviceClock(const BYTE* request12, AnswerFn notify) {
  if (!request12) return 0;
  // The lambda captures this array by value, so the caller may reuse or free request12 as soon as
  // this call returns.
  std::array<BYTE, kClockRequestSize> request{};
  std::memcpy(request.data(), request12, request.size());
  return QueueRequest(std::move(notify),
                      [this, request](const T_Request& rq) { return DoSetDeviceClock(rq, request.data()); });
}

int T_Protocol_DALVConv::DoReadDeviceClock(const T_Request& rq, BYTE* clock) {
  Frames f(*this);
  if (!Step(*this, rq, f, CMD_READ_CLOCK, 1)) return LinkLost(*this, rq);
  if (!SubCodeIs(f, 1)) {
    Answer(rq, ANS_CLOCK_READ, Res::RES_SEQUENCE_ERROR);
    return 1;
  }
  // The outcome is kept in a local because the frames are reset before the answer goes out. A
  // short reply is answered with RES_NOT_OK but still returns 1.
  const bool full = f.reply->GetData(clock, kClockSize);
  f.Reset();
  Answer(rq, ANS_CLOCK_READ, full ? Res::RES_OK : Res::RES_NOT_OK);
  return 1;
}

int T_Protocol_DALVConv::DoSetDeviceClock(const T_Request& rq, const BYTE* request12) {
  Frames f(*this);
  BYTE ack[8] = {};
  if (!Step(*this, rq, f, CMD_SET_CLOCK, 0, request12, kClockRequestSize)) return LinkLost(*this, rq);
  if (!SubCodeIs(f, 0)) {
    Answer(rq, ANS_CLOCK_SET, Res::RES_SEQUENCE_ERROR);
    return 1;
  }
  const bool full = f.reply->GetData(ack, sizeof ack);
  f.Reset();
  if (!full) {
    Answer(rq, ANS_CLOCK_SET, Res::RES_NOT_OK);
    return 1;
  }
  // Only the first two bytes are compared, yet all eight must have arrived: a reply too short to
  // fill ack has already been answered above, with the link kept.
  if (ack[0] == 'O' && ack[1] == 'K') {
    Answer(rq, ANS_CLOCK_SET, Res::RES_OK);
    return 1;
  }
  // A full acknowledgement that is not "OK": the link is dropped.
  if (rq.close) rq.close();
  Answer(rq, ANS_CLOCK_SET, Res::RES_NOT_OK);
  return 0;
}
