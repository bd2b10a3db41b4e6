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
#include "file_kind.h"
#include "protocol_codes.h"
#include "query.h"
#include "journal_progress.h"  // counters, loop test, device control, journals, remote device
#include "records.h"

class CidKeptRead;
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

// Puts `connection` with a new protocol object on it into the context,
// without waiting for the old link. The old link logs out when it is
// connected, behind what it still has queued. When it has nothing queued, the
// old objects go at once; otherwise the new link's first task waits until the
// old link has run everything, then releases the old protocol object and the
// old connection (its last owner stops its worker): nothing of the new link
// runs while a request of the old one may still use the context.
// User-interface thread.
void ReplaceConnection(ConnectionContext& context, std::shared_ptr<Lib_Connections::IConnection> connection);

// The answer callback: answer code and a pointer to the result (at least two
// bytes, the second zero).
using AnswerFn = std::function<void(int answerCode, void* data)>;

// What a request answers when its owner gives it up before any frame of it
// went (still queued, or while the link waited for replies owed): the answer
// its dialog takes as a stop or a give-up. Code 0: it answers nobody.
struct GivenUpAnswer {
  int code = ANS_LINK_ERROR;
  BYTE result = ToByte(Res2::RES_NO_ANSWER);
  // A long transfer's stop flag, set back to 0 as a stopped transfer does.
  std::atomic<int>* stopToClear = nullptr;
  // The code its failures come with (ANS_LINK_ERROR from the newer-style
  // engine, the request's own code from the older style); with RES_NOT_SENT
  // it answers a request that found the link already closed when its turn
  // came, and so sent nothing. 0: it answers nobody.
  int failureCode = ANS_LINK_ERROR;
};

// The port operations of one running procedure, the callback of its request
// and the connection that runs it: a procedure reaches its link only through
// these, never through the context, whose connection the user-interface
// thread may replace.
struct T_Request {
  Lib_Connections::OpenFn open;
  Lib_Connections::TransferFn write;
  Lib_Connections::TransferFn read;
  Lib_Connections::CloseFn close;
  AnswerFn notify;
  // Outlives the procedure: a connection runs every queued task before it ends.
  Lib_Connections::IConnection* connection = nullptr;

  // Its owner gave this request up (a Stop, a dialog left): it waits for
  // nothing more, so the engines make no pause and no further try, and it
  // ends without taking the link down, since the device did not fail.
  bool GivenUp() const { return connection && connection->TaskGivenUp(); }
  // The device closed the connection, or the line hung up: no reply can come
  // any more, so the engines make no pause and no further try, and end the
  // request at once as failed (the link goes down).
  bool LineGone() const { return connection && connection->LineGone(); }
  // A reply, or what began as one, came off the line: the link owes one
  // reply less (Lib_Connections::IConnection::ReplyCame).
  void ReplyCame() const {
    if (connection) connection->ReplyCame();
  }
  GivenUpAnswer givenUp;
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
// Consecutive '*' replies accepted to one request (a try of the newer-style
// engine, a journal block request); the next one counts as a failed reply.
constexpr int MAX_RENEWALS = 3;
// Replies of other requests (late or repeated ones) an exchange passes over
// while its own reply follows within Lib_Connections::LATE_REPLY_QUIET_MS;
// one more, or one with nothing behind it, counts as the engine's failure.
constexpr int MAX_STRAY_REPLIES = 3;
constexpr WORD FIXED_LINK_ADDRESS = 1;
constexpr WORD FIXED_PC_ADDRESS = 254;

// A long transfer's stop flag as the engines see it. Set when an exchange
// fails, it ends the exchange there instead of a resend: no answer, the port
// stays open and what waits in its input is discarded; `stopped` tells the
// caller, which then ends the transfer as any stop does. A reply already
// accepted is never discarded for it.
struct StopCheck {
  const std::atomic<int>* flag = nullptr;
  bool stopped = false;
  bool Asked() const { return flag && flag->load() != 0; }
};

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
  // A request given up (T_Request::GivenUp) fails at its first failed read,
  // without a pause or a further try, unless its stop check ends it as a
  // stop. Pauses end early for a stop or a give-up. A transfer that finds
  // the line gone (T_Request::LineGone) ends the exchange as failed at once,
  // after a stop check as above: no pause, no frame sent again; the older
  // style then answers RES_TXRX_ERROR, the newer RES_NO_ANSWER (the port's
  // text says why), also when the close cut a reply off (never told as a
  // damaged reply). The session id of every
  // '*' the device sends is taken over, however the exchange then ends.
  // A reply of another request (another command, or another sub-code than
  // the request's frames carry) is passed over while the request's own
  // follows at once (MAX_STRAY_REPLIES); otherwise it counts as a failed read
  // (older style) or a failed try (newer style).
  // Older style: the request was already written (WriteRequest); its resends
  // carry `subCode`, its first frame `firstSubCode` when that differs (-1:
  // the same). 1 when a reply was accepted (session id taken over, n data
  // bytes copied to dest when it holds them); 0 when it failed: port closed,
  // result set, answered with answerCode (out of resends: RES_WRONG_REPLY
  // when the last reply was of another command, RES_FRAME_ERROR when it came
  // but failed its checks, else RES_TIMEOUT); or, with a stop check, 0 with
  // `stop->stopped` set (nothing answered).
  int Transact(const T_Request& rq, BYTE command, BYTE subCode, int answerCode, const void* data, unsigned len,
               void* dest, unsigned n, StopCheck* stop = nullptr, int firstSubCode = -1);
  // Newer style: sends the request in each try, its first frame once the
  // link is in step (ReadyToSend). true when reply holds an accepted reply
  // of the request's command: its own sub-code, or another one with no
  // reply behind it (the caller tells the sequence error); false when it
  // failed: result set and ANS_LINK_ERROR answered (or the request's give-up
  // answer when it was given up before it went; RES_DAMAGED_REPLY when the
  // last try's reply came but failed its checks); or, with a stop check,
  // false with `stop->stopped` set (nothing answered). Never closes the port.
  bool Transact2(const T_Request& rq, T_DALVQuery& request, T_DALVQuery& reply, int tries,
                 StopCheck* stop = nullptr);

  // Writes the first frame of one older-style request once the link is in
  // step (ReadyToSend); false when it did not go whole (port closed,
  // answered) or the request was given up meanwhile (its give-up answer).
  // The frame's bytes are wiped afterwards (they may carry a password).
  bool WriteRequest(const T_Request& rq, BYTE command, BYTE subCode, const void* data, unsigned len, int answerCode);

  // ---- keeping step with the device (worker thread)
  // Before the first frame of a request: waits for the replies the link
  // still owes and discards them (IConnection::PrepareForRequest). false
  // when the request was given up meanwhile: it is not to be sent.
  bool ReadyToSend(const T_Request& rq);
  // Before a frame is sent again: takes in the replies already waiting and
  // discards the rest (IConnection::TakeInWaiting).
  void TakeInWaiting(const T_Request& rq);
  // Answers a request given up before it went, with its GivenUpAnswer.
  void AnswerGivenUp(const T_Request& rq);
  // Answers a request that found the link closed when its turn came
  // (RES_NOT_SENT with its failure code); nothing of it went.
  void AnswerNotSent(const T_Request& rq);
  // The same for a request taken out of the queue, on the thread that gave
  // it up: nothing of the worker's is touched (the result lies in a constant
  // slot of its own).
  static void AnswerGivenUpQueued(const AnswerFn& notify, const GivenUpAnswer& answer);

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

  // ---- accounts, configuration, files, status, clock
  static constexpr unsigned kConfigBlockCount = 11;
  static constexpr unsigned kConfigBlockSize = 228;
  static constexpr unsigned kClockSize = 8;          // DeviceTime and one byte nothing reads
  static constexpr unsigned kClockRequestSize = 12;  // 3 zero bytes, DeviceTime, 2 zero bytes
  static constexpr unsigned kStatusPageSize = 228;
  static constexpr unsigned kUserRecordSize = 36;    // password change, new account
  static constexpr unsigned kUserShortRecordSize = 20;  // delete, rename, access level
  static constexpr unsigned kUserPageSize = 196;
  static constexpr unsigned kCidNamePart1Max = 52;
  static constexpr unsigned kCidNamePart2Max = 56;
  static constexpr unsigned kCidChunkMax = 53;
  static constexpr int kCidBadChunksMax = 10;
  static constexpr int kCidEmptyChunksMax = 5;
  static constexpr int kCidOffsetExchanges = 4;
  using ConfigBlocks = std::array<BYTE*, kConfigBlockCount>;
  using UserRecord36 = std::array<BYTE, kUserRecordSize>;
  using UserRecord20 = std::array<BYTE, kUserShortRecordSize>;

  // The two texts of an IEC 61850 file transfer. Read: the folder to save
  // into and a file name (the device's own name replaces it). Write: the
  // local file's path and the name the device stores it under.
  struct CidFileNames {
    CString location;
    CString fileName;
    // Read: cleared when the read starts; a read that ends for what stands
    // at the file's name in the folder (a folder, pipe, device or socket,
    // which it never replaces), for the folder itself (folderFault), for
    // the name (nameError), or for a step on its file that failed
    // (fileError), puts that full name there before it answers. May be
    // null.
    CString* refused = nullptr;
    // Read: where the read that ends well leaves its file (null: nowhere),
    // which it puts in place itself, in a step that replaces nothing, unless
    // a file of the device's name is in the folder by then; that file it
    // then leaves as it is, for the caller to ask before it is replaced.
    CidKeptRead* keep = nullptr;
    // Read: cleared (none) when the read starts; a read refused for its
    // folder's sake before it made anything there puts the fault there before
    // it answers: keepsNames, a folder that keeps every name made in it,
    // where the download could be neither put in place nor removed. May be
    // null.
    Lib_Files::FolderFault* folderFault = nullptr;
    // Read: cleared (0) when the read starts; a read that ends for a file
    // name longer than the file system takes puts ENAMETOOLONG there, and
    // the name in `refused`, before it answers. May be null.
    int* nameError = nullptr;
    // Read: cleared (0) when the read starts; a read that ends because its
    // file could not be made, written, read back or put in place puts the
    // system error there (or Lib_Files::kStandInTaken), and the name in
    // `refused`, before it answers. May be null.
    int* fileError = nullptr;
  };

  // Account requests. The records are the bytes the device expects (the
  // leading operation bytes included) and are copied when the entry point
  // is called; the password records are wiped once sent.
  int ReadUserList(UserRecord* table, int* count, AnswerFn notify);  // table of USER_SLOTS records
  int CreateUser(const BYTE* record36, AnswerFn notify);
  int RenameUser(const BYTE* record20, AnswerFn notify);
  int ChangeUserRights(const BYTE* record20, AnswerFn notify);
  int DeleteUser(const BYTE* record20, AnswerFn notify);
  int ChangePassword(const BYTE* record36, AnswerFn notify);
  int DoReadUserList(const T_Request& rq, UserRecord* table, int* count);
  // One of the five single-change requests; `record` holds len bytes.
  int DoCreateUser(const T_Request& rq, const BYTE* record);
  int DoRenameUser(const T_Request& rq, const BYTE* record);
  int DoChangeUserRights(const T_Request& rq, const BYTE* record);
  int DoDeleteUser(const T_Request& rq, const BYTE* record);
  int DoChangePassword(const T_Request& rq, const BYTE* record);

  // Configuration: eleven 228-byte blocks (block 1 first) and the 8-byte clock.
  // A write given `acknowledged` counts there the blocks the device has
  // acknowledged so far (0 when it starts, 11 once all went), so that its
  // answer, whatever ended it, can tell how much of the configuration the
  // device took; the caller reads it once the answer came, and keeps it
  // valid until then, as its buffers.
  int ReadConfiguration(const ConfigBlocks& blocks, BYTE* clock, AnswerFn notify);
  int WriteConfiguration(const ConfigBlocks& blocks, AnswerFn notify, std::atomic<int>* acknowledged = nullptr);
  int DoReadConfiguration(const T_Request& rq, const ConfigBlocks& blocks, BYTE* clock);
  int DoWriteConfiguration(const T_Request& rq, const ConfigBlocks& blocks, std::atomic<int>* acknowledged = nullptr);

  // IEC 61850 file. progress receives 0..100; a non-zero stop asks the
  // transfer to stop, and the transfer sets it back to 0 when it stops.
  int ReadCidFile(CidFileNames names, std::atomic<int>* progress, std::atomic<int>* stop, AnswerFn notify);
  int WriteCidFile(CidFileNames names, std::atomic<int>* progress, std::atomic<int>* stop, AnswerFn notify);
  int DoReadCidFile(const T_Request& rq, const CidFileNames& names, std::atomic<int>* progress,
                    std::atomic<int>* stop);
  int DoWriteCidFile(const T_Request& rq, const CidFileNames& names, std::atomic<int>* progress,
                     std::atomic<int>* stop);
  // true when a name the device sent (already decoded) is a plain file name
  // that stays inside the chosen folder.
  static bool IsPlainFileName(const CString& name);
  // received x 100 / size, at most 100; 100 for an empty file.
  static int CidPercent(unsigned long long received, unsigned long long size);

  // Status pages 0 and 1 (228 bytes each).
  int ReadStatus(BYTE* page0, BYTE* page1, AnswerFn notify);
  int DoReadStatus(const T_Request& rq, BYTE* page0, BYTE* page1);

  // Device clock: read into 8 bytes; set from a 12-byte request (copied).
  int ReadDeviceClock(BYTE* clock, AnswerFn notify);
  int SetDeviceClock(const BYTE* request12, AnswerFn notify);
  int DoReadDeviceClock(const T_Request& rq, BYTE* clock);
  int DoSetDeviceClock(const T_Request& rq, const BYTE* request12);
  // ---- end of accounts, configuration, files, status, clock

  // ---- counters, loop test, device control, journals, remote device
  // Entry points (user-interface thread). Each returns 0 when the callback is
  // empty (nothing queued) and otherwise the connection's acceptance. Request
  // data (loop-test code, date, access value, modes, direction) is copied at
  // the call; the buffers stay the caller's and must stay valid until the
  // answer. Stop flags are read by the worker while the caller may set them.
  int ReadCommandCounters(BYTE* counters, BYTE* page3, AnswerFn notify);  // 448 and 220 bytes
  int ResetCommandCounters(AnswerFn notify);
  int StartLoopTest(const BYTE* code, BYTE* page3, AnswerFn notify);
  // No callback of its own: a failed request write is answered
  // (ANS_COUNTERS_BLOCK3) through the callback of the last StartLoopTest.
  int PollLoopTestResults(BYTE* page3);
  int SaveConfiguration(AnswerFn notify);
  int RestartDevice(AnswerFn notify);
  int SetDeploymentDate(const BYTE* date, AnswerFn notify);      // 4 bytes
  int SetEthernetAccess(const BYTE* access, AnswerFn notify);    // 4 bytes
  int Set61850Mode(const BYTE* mode, BYTE* page0, BYTE* page1, AnswerFn notify);
  int ReadOperationalEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                            std::atomic<int>* stop, AnswerFn notify);
  int ReadCommandEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                        std::atomic<int>* stop, AnswerFn notify);
  int ReadTechnologicalEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                              std::atomic<int>* stop, AnswerFn notify);
  // The table holds at least ARCHIVE_BUFFER_SIZE bytes.
  int ReadAccessArchive(AccessRecord* archive, ReadTime* readTime, JournalProgress* progress,
                        std::atomic<int>* stop, AnswerFn notify);
  int RemoteReadConfiguration(const ConfigBlocks& blocks, BYTE* clock, const BYTE* direction,
                              AnswerFn notify);
  int RemoteReadStatus(BYTE* page0, BYTE* page1, const BYTE* direction, AnswerFn notify);
  int RemoteReadOperationalEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                                  std::atomic<int>* stop, const BYTE* direction, AnswerFn notify);
  int RemoteReadCommandEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                              std::atomic<int>* stop, const BYTE* direction, AnswerFn notify);
  int RemoteReadTechnologicalEvents(EventRecord* journal, ReadTime* readTime, JournalProgress* progress,
                                    std::atomic<int>* stop, const BYTE* direction, AnswerFn notify);

  // One journal transfer's constants.
  struct JournalKind {
    BYTE command;
    unsigned recordSize;
    unsigned stagingSize;  // bytes; whole records fit in stagingSize / recordSize
    BYTE endMark;
    int answerCode;
  };
  static const JournalKind OPERATIONAL_JOURNAL, COMMAND_JOURNAL, TECHNOLOGICAL_JOURNAL, ACCESS_ARCHIVE;
  static const JournalKind REMOTE_OPERATIONAL_JOURNAL, REMOTE_COMMAND_JOURNAL, REMOTE_TECHNOLOGICAL_JOURNAL;
  // Where a journal read puts its outcome.
  struct JournalTarget {
    BYTE* table;
    ReadTime* readTime;
    JournalProgress* progress;
    std::atomic<int>* stop;
  };

  // Procedures (worker thread): 1 when the link is still usable, 0 when lost.
  int DoReadCommandCounters(const T_Request& rq, BYTE* counters, BYTE* page3);
  int DoResetCommandCounters(const T_Request& rq);
  int DoStartLoopTest(const T_Request& rq, const std::array<BYTE, REQUEST_DATA_SIZE>& requestData, BYTE* page3);
  int DoPollLoopTestResults(const T_Request& rq, BYTE* page3);
  int DoSaveConfiguration(const T_Request& rq);
  int DoRestartDevice(const T_Request& rq);
  int DoSetDeploymentDate(const T_Request& rq, const std::array<BYTE, REQUEST_DATA_SIZE>& date);
  int DoSetEthernetAccess(const T_Request& rq, const std::array<BYTE, REQUEST_DATA_SIZE>& access);
  int DoSet61850Mode(const T_Request& rq, const std::array<BYTE, REQUEST_DATA_SIZE>& mode, BYTE* page0, BYTE* page1);
  int DoReadOperationalEvents(const T_Request& rq, const JournalTarget& target);
  int DoReadCommandEvents(const T_Request& rq, const JournalTarget& target);
  int DoReadTechnologicalEvents(const T_Request& rq, const JournalTarget& target);
  int DoReadAccessArchive(const T_Request& rq, const JournalTarget& target);
  int DoReadJournal(const T_Request& rq, const JournalKind& kind, const JournalTarget& target);
  int DoRemoteReadConfiguration(const T_Request& rq, const ConfigBlocks& blocks, BYTE* clock, BYTE direction);
  int DoRemoteReadStatus(const T_Request& rq, BYTE* page0, BYTE* page1, BYTE direction);
  int DoRemoteReadOperationalEvents(const T_Request& rq, const JournalTarget& target, BYTE direction);
  int DoRemoteReadCommandEvents(const T_Request& rq, const JournalTarget& target, BYTE direction);
  int DoRemoteReadTechnologicalEvents(const T_Request& rq, const JournalTarget& target, BYTE direction);
  int DoRemoteReadJournal(const T_Request& rq, const JournalKind& kind, const JournalTarget& target, BYTE direction);

 private:
  // The older-style acknowledged request (date, Ethernet access).
  int DoAcknowledgedRequest(const T_Request& rq, BYTE command, int answerCode,
                            const std::array<BYTE, REQUEST_DATA_SIZE>& data);
 public:
  // How reading one reply frame went.
  // Not a byte came: Nothing; a bad header, or a header or rest that came
  // short: BadHeader; the rest read but not ended by 0x16: BadTail; a whole
  // frame that does not parse (CRC): Unparsed; a header or rest that came
  // short because the line went meanwhile (T_Request::LineGone: the device
  // closed the connection, the line hung up, whose hang-up also discards
  // what the line still held): Closed. BadHeader, BadTail and Unparsed are
  // damaged replies.
  enum class FrameRead { Whole, Nothing, BadHeader, BadTail, Unparsed, Closed };
  // A reply came, but failed its checks: told as a damaged reply, not as
  // the device's silence. One the line's close cut off is told as the close.
  static constexpr bool Damaged(FrameRead got) {
    return got == FrameRead::BadHeader || got == FrameRead::BadTail || got == FrameRead::Unparsed;
  }
  // Reads one reply frame: the header, then the rest by its length, parsed
  // into `reply`; `size` receives the frame's length when it was read whole.
  FrameRead ReadFrame(const T_Request& rq, T_DALVQuery& reply, unsigned* size = nullptr);
 private:
  // Reads one whole reply frame; false when it failed the checks.
  bool ReadReply(const T_Request& rq, T_DALVQuery& reply) { return ReadFrame(rq, reply) == FrameRead::Whole; }
  // Reads `count` bytes of a reply; the link owes a reply less when any came.
  static unsigned long ReadReplyBytes(const T_Request& rq, BYTE* buffer, unsigned count);
  // What the link reads while it waits for replies owed: one frame, whose
  // session is taken over when it is a '*'.
  Lib_Connections::ReplyReader OwedReplyReader(const T_Request& rq);
  // A reply of another request (late or repeated) came: true when it is
  // passed over because more follows at once, at most MAX_STRAY_REPLIES
  // times per exchange (`strays` counts them).
  static bool PassOverStray(const T_Request& rq, int& strays);
  // After a failed exchange: true when the stop flag is set, which then ends
  // the exchange (input discarded, `stopped` set).
  static bool StopsHere(const T_Request& rq, StopCheck* stop);
  // The pause after a failed exchange, ended early by a stop or a give-up,
  // and not made over a line gone. true when a stop (asked before or during
  // it) ends the exchange instead (StopsHere).
  static bool PauseUnlessStopped(const T_Request& rq, StopCheck* stop, unsigned ms);
  int QueueJournal(const JournalKind& kind, const JournalTarget& target, AnswerFn notify);
  int QueueRemoteJournal(const JournalKind& kind, const JournalTarget& target, const BYTE* direction,
                         AnswerFn notify);
  AnswerFn m_loopTestNotify;  // user-interface thread: the callback of the last StartLoopTest
  friend void ReplaceConnection(ConnectionContext&, std::shared_ptr<Lib_Connections::IConnection>);
  // Set when the object's link ends elsewhere (ReplaceConnection): the
  // destructor then leaves the context's link alone.
  bool m_linkEndsElsewhere = false;

 public:
  // ---- end of counters, loop test, device control, journals, remote device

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
  // `givenUp` is what the request answers when its owner gives it up
  // before any frame of it went (the default: a newer-style request's).
  template <class F>
  int QueueRequest(AnswerFn notify, F procedure, GivenUpAnswer givenUp = {}) {
    if (!notify) return 0;
    auto connection = m_context ? m_context->connection : nullptr;
    if (!connection) return 0;
    m_currentRequest = [this, notify, procedure = std::move(procedure), link = connection.get(), givenUp](
                           Lib_Connections::OpenFn open, Lib_Connections::TransferFn write,
                           Lib_Connections::TransferFn read, Lib_Connections::CloseFn close) mutable {
      // A request given up ends without taking the link down: the device did
      // not fail, its owner stopped waiting. It neither closes the port nor
      // counts the link as lost.
      Lib_Connections::CloseFn closeUnlessGivenUp = [link, close = std::move(close)]() {
        return link->TaskGivenUp() ? 1 : close();
      };
      T_Request rq{std::move(open), std::move(write), std::move(read), std::move(closeUnlessGivenUp), notify, link,
                   givenUp};
      // An earlier request closed the link after this one was handed in:
      // nothing of it goes, and it says so, never that the device failed it.
      // The link stays as it is.
      if (!link->IsConnected()) {
        AnswerNotSent(rq);
        return 1;
      }
      const int kept = procedure(rq);
      return kept == 0 && rq.GivenUp() ? 1 : kept;
    };
    // Given up while still queued, it never runs: it is answered at once.
    Lib_Connections::AnswerIfGivenUpQueued ifGivenUpQueued(
        [notify = std::move(notify), givenUp] { AnswerGivenUpQueued(notify, givenUp); });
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

