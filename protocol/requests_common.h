// Small helpers shared by the request procedures of the newer style.
#pragma once
#include "protocol.h"

namespace RequestSteps {

using Lib_Aux::T_DALVQuery;

// The request and reply frames of one procedure, made once.
struct Frames {
  explicit Frames(const T_Protocol_DALVConv& p) : request(p.NewQuery()), reply(p.NewQuery()) {}
  void Reset() {
    request->Reset();
    reply->Reset();
  }
  std::unique_ptr<T_DALVQuery> request;
  std::unique_ptr<T_DALVQuery> reply;
};

constexpr int kTries = 3;

// One newer-style step: settings, data, exchange. false when the engine gave
// up (it has answered), or when a stop it is given ended the step
// (`stop->stopped`, nothing answered).
inline bool Step(T_Protocol_DALVConv& p, const T_Request& rq, Frames& f, BYTE command, BYTE subCode,
                 const void* data = nullptr, unsigned len = 0, StopCheck* stop = nullptr) {
  f.reply->Reset();
  p.FillSettings(command, *f.request, subCode);
  f.request->SetData(data, len);
  return p.Transact2(rq, *f.request, *f.reply, kTries, stop);
}

// The link is lost after the engine gave up: no further answer. A request
// its owner gave up keeps the session and the link (see QueueRequest).
inline int LinkLost(T_Protocol_DALVConv& p, const T_Request& rq) {
  if (!rq.GivenUp()) p.SetSessionId(0);
  if (rq.close) rq.close();
  return 0;
}

inline bool SubCodeIs(const Frames& f, BYTE subCode) { return f.reply->Settings().subCode == subCode; }

}  // namespace RequestSteps
