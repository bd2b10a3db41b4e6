// The protocol object of one converter connection: entry points on the
// user-interface thread queue procedures on the connection's worker thread;
// each procedure exchanges frames and ends with exactly one answer (an answer
// code and a pointer to its result byte) delivered to the caller's callback.
//
// Every entry point captures its arguments (buffers, request data, callback)
// in the procedure it queues, so requests queued back to back are independent
// of each other. The result byte handed to a callback belongs to that answer:
// it stays valid after the callback returns, while the message the callback
// posts is handled (see ResultSlot).
#pragma once
#include "cstring.h"
#include "wintypes.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "connections/connections.h"
#include "protocol_codes.h"
#include "query.h"

class T_Protocol_DALVConv;

// One device connection with its login (the document holds one).
struct ConnectionContext {
  std::shared_ptr<Lib_Connections::IConnection> connection;
  std::unique_ptr<T_Protocol_DALVConv> protocol;
  std::shared_ptr<Lib_Connections::T_NETConnectionParams> netParams;
  std::shared_ptr<Lib_Connections::T_USBConnectionParams> usbParams;
  std::shared_ptr<Lib_Connections::T_COMConnectionParams> comParams;
  std::shared_ptr<Lib_Ports::IPortParams> portParams;
  // The login challenge; written and read only by the protocol's procedures
  // on the worker thread.
  std::array<BYTE, Lib_Aux::zQSETTINGS::kChallengeSize> challenge{};
  CString userName;
};

// The answer callback: answer code and a pointer to the result (at least two
// bytes, the second zero).
using AnswerFn = std::function<void(int answerCode, void* data)>;

// The port operations of one running procedure and the callback of its request.
struct T_Request {
  Lib_Connections::OpenFn open;
  Lib_Connections::TransferFn write;
  Lib_Connections::TransferFn read;
  Lib_Connections::CloseFn close;
  AnswerFn notify;
};

// Time-outs the login sets: read interval, read multiplier, read constant,
// write multiplier, write constant (ms).
struct LinkTimeouts {
  DWORD readInterval, readMultiplier, readConstant, writeMultiplier, writeConstant;
};
inline constexpr LinkTimeouts LINK_TIMEOUTS{500, 2, 500, 1, 500};

constexpr unsigned LOGIN_FIELD_SIZE = 16;  // login name and password, Windows-1251 bytes
constexpr unsigned IDENTIFY_REPLY_SIZE = 53;
constexpr unsigned TRANSACT2_PAUSE_MS = 500;
constexpr int TRANSACT2_MAX_RENEWALS = 3;  // consecutive '*' replies within one try
constexpr WORD FIXED_LINK_ADDRESS = 1;
constexpr WORD FIXED_PC_ADDRESS = 254;

class T_Protocol_DALVConv {
 public:
  using T_DALVQuery = Lib_Aux::T_DALVQuery;
  using zQHEADER = Lib_Aux::zQHEADER;
  using zQSETTINGS = Lib_Aux::zQSETTINGS;
  using zQCRC32 = Lib_Aux::zQCRC32;
  using zQTAIL = Lib_Aux::zQTAIL;
  using HeaderFiller = T_DALVQuery::HeaderFiller;
  using FrameCheck = T_DALVQuery::FrameCheck;

  explicit T_Protocol_DALVConv(ConnectionContext* context);
  virtual ~T_Protocol_DALVConv();
  T_Protocol_DALVConv(const T_Protocol_DALVConv&) = delete;
  T_Protocol_DALVConv& operator=(const T_Protocol_DALVConv&) = delete;

  // ---- frames
  static void MakeHeader(zQHEADER& header, BYTE settingsSize, BYTE dataSize, BYTE crcSize, BYTE tailSize);
  static bool CheckFrame(const zQHEADER& header, const zQSETTINGS& settings, const zQCRC32& crc,
                         const zQTAIL& tail);
  // A fresh frame object with a CRC-32 and this protocol's header filler and check.
  std::unique_ptr<T_DALVQuery> NewQuery() const;
  // One request frame into out (33 + len bytes, len <= 228) with the stored
  // addresses; returns 33 + len. Worker thread.
  unsigned BuildQuery(BYTE command, BYTE subCode, BYTE* out, const void* data, unsigned len);
  // Settings of a newer-style request: addresses 1 and 254. Worker thread.
  void FillSettings(BYTE command, T_DALVQuery& query, BYTE subCode);

  // ---- entry points (user-interface thread)
  // Connect and log in. 0 when the callback is empty, a text is longer than
  // 16 bytes in Windows-1251 or holds a character it cannot hold, or the
  // connection refused the request; 1 when the login was queued.
  int ConnectViaCOM(const CString* loginName, const CString* password, BYTE* accessLevel, WORD linkAddress,
                    WORD pcAddress, std::shared_ptr<Lib_Connections::T_COMConnectionParams> params, AnswerFn notify);
  int ConnectViaNET(const CString* loginName, const CString* password, BYTE* accessLevel, WORD linkAddress,
                    WORD pcAddress, std::shared_ptr<Lib_Connections::T_NETConnectionParams> params, AnswerFn notify);
  int ConnectViaUSB(const CString* loginName, const CString* password, BYTE* accessLevel, WORD linkAddress,
                    WORD pcAddress, std::shared_ptr<Lib_Connections::T_USBConnectionParams> params, AnswerFn notify);
  // Log out; an empty callback is allowed (the logout then answers nobody).
  int Disconnect(AnswerFn notify);

  // ---- engines (worker thread)
  // Older style: the request was already written. 1 when a reply was accepted
  // (session id taken over, n data bytes copied to dest when it holds them);
  // 0 when it failed: port closed, result set, answered with answerCode.
  int Transact(const T_Request& rq, BYTE command, BYTE subCode, int answerCode, const void* data, unsigned len,
               void* dest, unsigned n);
  // Newer style: sends the request in each try. true when reply holds an
  // accepted reply of the request's command; false when it failed: result set
  // and ANS_LINK_ERROR answered. Never closes the port.
  bool Transact2(const T_Request& rq, T_DALVQuery& request, T_DALVQuery& reply, int tries);

  // ---- answers (worker thread)
  // Stores the result and calls the request's callback with (code, result slot).
  void Answer(const T_Request& rq, int answerCode, BYTE result);
  void Answer(const T_Request& rq, int answerCode, Res result) { Answer(rq, answerCode, ToByte(result)); }
  void ReportResult(const T_Request& rq, int answerCode, Res result) { Answer(rq, answerCode, result); }
  void ReportLinkError(const T_Request& rq, Res2 result) { Answer(rq, ANS_LINK_ERROR, ToByte(result)); }

  // The result of the last procedure (any thread).
  BYTE Result() const { return m_result.load(); }
  // Session id (worker thread, or any thread while the connection is idle).
  DWORD SessionId() const { return m_sessionId; }
  void SetSessionId(DWORD id) { m_sessionId = id; }
  WORD LinkAddress() const { return m_linkAddress; }
  WORD PcAddress() const { return m_pcAddress; }
  void SetAddresses(WORD linkAddress, WORD pcAddress) {
    m_linkAddress = linkAddress;
    m_pcAddress = pcAddress;
  }
  // Pause after each resend of the older-style engine; set before any request runs.
  unsigned RetryPause() const { return m_retryPause; }
  void SetRetryPause(unsigned ms) { m_retryPause = ms; }
  ConnectionContext* Context() const { return m_context; }

  // Login data captured by a connect entry point; the password bytes are
  // wiped once the response is computed, and when the request is dropped.
  struct LoginRequest {
    std::array<BYTE, LOGIN_FIELD_SIZE> name{};
    std::array<BYTE, LOGIN_FIELD_SIZE> secret{};
    BYTE* accessLevel = nullptr;
    WORD linkAddress = 1;
    WORD pcAddress = 254;
    std::shared_ptr<Lib_Ports::IPortParams> portParams;
    AnswerFn notify;
    void Wipe();
    ~LoginRequest() { Wipe(); }
  };
  // Encodes a login name or password into a 16-byte field: false (field
  // untouched) when it is longer than 16 bytes in Windows-1251 or holds a
  // character Windows-1251 cannot hold.
  static bool EncodeLoginField(const CString& text, std::array<BYTE, LOGIN_FIELD_SIZE>& field);
  // r0..r3 of the challenge-response for a challenge and a 16-byte secret.
  static std::array<DWORD, 4> LoginResponse(const std::array<BYTE, zQSETTINGS::kChallengeSize>& challenge,
                                            const std::array<BYTE, LOGIN_FIELD_SIZE>& secret);

  // ---- procedures (worker thread)
  int DoLogin(const T_Request& rq, LoginRequest& login);
  int DoLogout(const T_Request& rq);

 protected:
  // Queues an exchange procedure that captures its own arguments:
  // `procedure` is int(const T_Request&). 0 when the callback is empty or the
  // connection refused it; otherwise the connection's acceptance. An entry
  // point copies its request data into the lambda and keeps only the caller's
  // buffer pointers, e.g.
  //   int ReadStatus(BYTE* page0, BYTE* page1, AnswerFn notify) {
  //     return QueueRequest(std::move(notify), [this, page0, page1](const T_Request& rq) {
  //       return DoReadStatus(rq, page0, page1);
  //     });
  //   }
  // and the procedure answers through Answer/ReportResult(rq, ...).
  template <class F>
  int QueueRequest(AnswerFn notify, F procedure) {
    if (!notify) return 0;
    auto connection = m_context ? m_context->connection : nullptr;
    if (!connection) return 0;
    m_currentRequest = [notify = std::move(notify), procedure = std::move(procedure)](
                           Lib_Connections::OpenFn open, Lib_Connections::TransferFn write,
                           Lib_Connections::TransferFn read, Lib_Connections::CloseFn close) mutable {
      T_Request rq{std::move(open), std::move(write), std::move(read), std::move(close), notify};
      return procedure(rq);
    };
    return connection->Exchange(m_currentRequest);
  }

 private:
  template <class Params>
  int Connect(const CString* loginName, const CString* password, BYTE* accessLevel, WORD linkAddress,
              WORD pcAddress, const std::shared_ptr<Params>& params,
              std::shared_ptr<Lib_Ports::IPortParams> portParams, AnswerFn notify);
  // Writes a whole buffer; true when every byte went.
  static bool WriteAll(const T_Request& rq, BYTE* buffer, unsigned count);
  static bool ReadAll(const T_Request& rq, BYTE* buffer, unsigned count);
  // Fails the login: close (unless told not to), result, ANS_CONNECT, 0.
  int FailLogin(const T_Request& rq, Res result, bool closePort = true);

  // One result per answer, kept in a ring: a slot is written again only
  // after kResultSlots further answers, long after its message was handled.
  struct alignas(4) ResultSlot {
    BYTE bytes[4];
  };
  static constexpr std::size_t kResultSlots = 1024;

  HeaderFiller m_makeHeader;
  FrameCheck m_checkFrame;
  ConnectionContext* m_context;
  std::atomic<BYTE> m_result{0};
  std::array<ResultSlot, kResultSlots> m_resultSlots{};
  std::size_t m_nextSlot = 0;  // worker thread
  Lib_Connections::ExchangeProcedure m_currentRequest;  // user-interface thread
  DWORD m_sessionId = 0;       // worker thread
  WORD m_linkAddress = 1;      // worker thread (taken from the login request)
  WORD m_pcAddress = 254;
  unsigned m_retryPause = 1500;
};

