// The device's user accounts: list, create, delete, rename the
// administrator, change an access level, change the password. Older-style
// session requests exchanged by Transact.
#include <cstring>
#include <memory>

#include "requests_common.h"

namespace {

// A record copied at call time; records that carry passwords are wiped when
// the request is done with (or dropped).
template <std::size_t N>
struct CopiedRecord {
  std::array<BYTE, N> bytes{};
  bool secret = false;
  void Done() {
    if (secret) Lib_Aux::SecureZero(bytes.data(), bytes.size());
  }
  ~CopiedRecord() { Done(); }
};

struct SingleChange {
  BYTE firstSubCode;
  int answerCode;
  StatusPair success;
  // The procedure's own refusal pairs and their results.
  struct Refusal {
    StatusPair pair;
    Res result;
  };
  Refusal refusals[2];
  int refusalCount;
  Res fallback;
};

constexpr SingleChange kChangePassword{0, ANS_PASSWORD_CHANGE, STATUS_PASSWORD_CHANGED,
                                       {{STATUS_PASSWORD_REFUSED, Res::RES_PASSWORD_REFUSED}, {}}, 1,
                                       Res::RES_UNEXPECTED};
constexpr SingleChange kCreateUser{1, ANS_USER_NEW, STATUS_USER_CREATED,
                                   {{STATUS_USER_CREATE_REFUSED, Res::RES2_ERR_0302},
                                    {STATUS_USER_EXISTS, Res::RES_REFUSED}},
                                   2, Res::RES_UNEXPECTED};
constexpr SingleChange kDeleteUser{0, ANS_USER_DELETE, STATUS_USER_DELETED, {{}, {}}, 0, Res::RES_UNEXPECTED};
constexpr SingleChange kRenameUser{0, ANS_USER_RENAME, STATUS_USER_RENAMED, {{}, {}}, 0, Res::RES_REFUSED};
constexpr SingleChange kChangeRights{0, ANS_USER_RIGHTS, STATUS_RIGHTS_CHANGED,
                                     {{STATUS_RIGHTS_REFUSED, Res::RES2_ERR_0103}, {}}, 1, Res::RES_UNEXPECTED};

// The result of a status that is neither the success pair nor a refusal of
// the request's own.
Res FailureOf(StatusPair pair, Res fallback) {
  const Res r = ErrorPairResult(pair);
  return r == Res::RES_NONE ? fallback : r;
}

}  // namespace

// ---------------------------------------------------------------- entry points

int T_Protocol_DALVConv::ReadUserList(UserRecord* table, int* count, AnswerFn notify) {
  if (!table || !count) return 0;
  return QueueRequest(
      std::move(notify), [this, table, count](const T_Request& rq) { return DoReadUserList(rq, table, count); },
      {ANS_USER_LIST, ToByte(Res::RES_TIMEOUT), nullptr, ANS_USER_LIST});
}

namespace {
template <std::size_t N>
std::shared_ptr<CopiedRecord<N>> CopyRecord(const BYTE* record, bool secret) {
  auto copy = std::make_shared<CopiedRecord<N>>();
  copy->secret = secret;
  std::memcpy(copy->bytes.data(), record, N);
  return copy;
}
}  // namespace

// The queued procedure outlives its run (the connection keeps the last one),
// so a password record is wiped once sent, or at once when refused.
#define HMIZEB_SINGLE_CHANGE_ENTRY(Name, Size, Secret, Change)                            \
  int T_Protocol_DALVConv::Name(const BYTE* record, AnswerFn notify) {                  \
    if (!record || !notify) return 0;                                                   \
    auto copy = CopyRecord<Size>(record, Secret);                                       \
    const int queued = QueueRequest(                                                    \
        std::move(notify),                                                              \
        [this, copy](const T_Request& rq) {                                             \
          const int r = Do##Name(rq, copy->bytes.data());                               \
          copy->Done();                                                                 \
          return r;                                                                     \
        },                                                                              \
        {Change.answerCode, ToByte(Res::RES_TIMEOUT), nullptr, Change.answerCode});     \
    if (!queued) copy->Done();                                                          \
    return queued;                                                                      \
  }

HMIZEB_SINGLE_CHANGE_ENTRY(CreateUser, kUserRecordSize, true, kCreateUser)
HMIZEB_SINGLE_CHANGE_ENTRY(ChangePassword, kUserRecordSize, true, kChangePassword)
HMIZEB_SINGLE_CHANGE_ENTRY(RenameUser, kUserShortRecordSize, false, kRenameUser)
HMIZEB_SINGLE_CHANGE_ENTRY(ChangeUserRights, kUserShortRecordSize, false, kChangeRights)
HMIZEB_SINGLE_CHANGE_ENTRY(DeleteUser, kUserShortRecordSize, false, kDeleteUser)
#undef HMIZEB_SINGLE_CHANGE_ENTRY

// ---------------------------------------------------------------- procedures

namespace {

int SingleChangeProcedure(T_Protocol_DALVConv& p, const T_Request& rq, const SingleChange& c, const BYTE* record,
                          unsigned len) {
  BYTE status[4] = {};
  if (!p.WriteRequest(rq, CMD_SESSION, c.firstSubCode, record, len, c.answerCode)) return 0;
  if (!p.Transact(rq, CMD_SESSION, 1, c.answerCode, record, len, status, sizeof status, nullptr, c.firstSubCode))
    return 0;
  const StatusPair pair{status[0], status[1]};
  if (pair == c.success) {
    p.Answer(rq, c.answerCode, Res::RES_OK);
    return 1;
  }
  Res result = FailureOf(pair, c.fallback);
  for (int i = 0; i < c.refusalCount; ++i)
    if (pair == c.refusals[i].pair) result = c.refusals[i].result;
  if (rq.close) rq.close();
  p.Answer(rq, c.answerCode, result);
  return 0;
}

}  // namespace

int T_Protocol_DALVConv::DoChangePassword(const T_Request& rq, const BYTE* record) {
  return SingleChangeProcedure(*this, rq, kChangePassword, record, kUserRecordSize);
}
int T_Protocol_DALVConv::DoCreateUser(const T_Request& rq, const BYTE* record) {
  return SingleChangeProcedure(*this, rq, kCreateUser, record, kUserRecordSize);
}
int T_Protocol_DALVConv::DoDeleteUser(const T_Request& rq, const BYTE* record) {
  return SingleChangeProcedure(*this, rq, kDeleteUser, record, kUserShortRecordSize);
}
int T_Protocol_DALVConv::DoRenameUser(const T_Request& rq, const BYTE* record) {
  return SingleChangeProcedure(*this, rq, kRenameUser, record, kUserShortRecordSize);
}
int T_Protocol_DALVConv::DoChangeUserRights(const T_Request& rq, const BYTE* record) {
  return SingleChangeProcedure(*this, rq, kChangeRights, record, kUserShortRecordSize);
}

int T_Protocol_DALVConv::DoReadUserList(const T_Request& rq, UserRecord* table, int* count) {
  auto fail = [&](Res r) {
    if (rq.close) rq.close();
    Answer(rq, ANS_USER_LIST, r);
    return 0;
  };
  const BYTE countRequest[4] = {OP_USER_COUNT.b0, OP_USER_COUNT.b1, 0, 0};
  if (!WriteRequest(rq, CMD_SESSION, 1, countRequest, 4, ANS_USER_LIST)) return 0;
  BYTE status[4] = {};
  if (!Transact(rq, CMD_SESSION, 1, ANS_USER_LIST, countRequest, 4, status, sizeof status)) return 0;
  const StatusPair countPair{status[0], status[1]};
  if (!(countPair == STATUS_USER_COUNT) || status[2] == 0) return fail(FailureOf(countPair, Res::RES_UNEXPECTED));

  // All four pages are read whatever the count said.
  constexpr unsigned kPages = USER_SLOTS / 5;
  for (unsigned p = 1; p <= kPages; ++p) {
    BYTE page[kUserPageSize] = {};
    const BYTE pageRequest[4] = {OP_USER_PAGE.b0, OP_USER_PAGE.b1, static_cast<BYTE>(p), 0};
    if (!WriteRequest(rq, CMD_SESSION, 0, pageRequest, 4, ANS_USER_LIST)) return 0;
    if (!Transact(rq, CMD_SESSION, 0, ANS_USER_LIST, pageRequest, 4, page, sizeof page)) return 0;
    // Every page echoes sub-code 0; its number tells which request it
    // answers. A page asked for before (a late or repeated reply) is passed
    // over, and the read goes on for this one.
    for (int strays = 0; page[3] == 1 && page[2] >= 1 && page[2] < p && strays < MAX_STRAY_REPLIES; ++strays) {
      std::memset(page, 0, sizeof page);
      if (!Transact(rq, CMD_SESSION, 0, ANS_USER_LIST, pageRequest, 4, page, sizeof page)) return 0;
    }
    if (page[2] != p || page[3] != 1) {
      // A short page was not copied and reads as status (0, 0).
      const Res r = FailureOf({page[0], page[1]}, p == 2 ? Res::RES_TIMEOUT : Res::RES_UNEXPECTED);
      return fail(r);
    }
    std::memcpy(table + 5 * (p - 1), page + 4, 5 * sizeof(UserRecord));
  }
  int used = 0;
  for (std::size_t i = 0; i < USER_SLOTS; ++i)
    if (table[i].IsUsed()) ++used;
  *count = used;
  Answer(rq, ANS_USER_LIST, Res::RES_OK);
  return 1;
}
