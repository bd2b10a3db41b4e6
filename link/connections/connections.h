// Connections: the link to one converter. A connection owns one port and one
// worker thread with a first-in first-out request queue; the protocol queues
// procedures on it and the worker runs each with four port operations.
//
// Results: 1 for success or acceptance, 0 for refusal or failure. Nothing is
// thrown.
#pragma once
#include "cstring.h"
#include "ports/ports.h"
#include "wintypes.h"

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Lib_Connections {

// Port operations handed to every procedure, bound to the connection's port.
// OpenFn: opens the port with these parameters; 1 when it is open.
using OpenFn = std::function<int(std::shared_ptr<Lib_Ports::IPortParams> params)>;
// TransferFn (write or read): moves `count` bytes in at most three port calls,
// each continuing where the previous one stopped. Result: the total moved, or
// the port's failure value (0 or Lib_Ports::TRANSFER_FAILED) when nothing
// moved. Compare it for equality with `count`: anything else is a failure.
using TransferFn = std::function<unsigned long(char* buffer, unsigned count, bool useTimeout)>;
// CloseFn: closes the port when it is open (its result), else 1.
using CloseFn = std::function<int()>;

using ConnectProcedure = std::function<int(OpenFn open, TransferFn write, TransferFn read, CloseFn close)>;
using ExchangeProcedure = std::function<int(OpenFn open, TransferFn write, TransferFn read, CloseFn close)>;
using DisconnectProcedure = std::function<int(CloseFn close, TransferFn write, TransferFn read)>;

class RequestOwner;

constexpr int TASK_CONNECT = 0;
constexpr int TASK_DISCONNECT = 1;
constexpr int TASK_EXCHANGE = 2;

// One queued request; only the slot of its kind is filled.
struct ConnectionTask {
  int kind = TASK_EXCHANGE;
  ConnectProcedure connect;
  DisconnectProcedure disconnect;
  ExchangeProcedure exchange;
  // Given when the task is handed in: 1, 2, 3, ... in the order of hand-in,
  // counted over every connection.
  std::uint64_t number = 0;
  // Who handed it in (see RequestOwner); empty: nobody may give it up.
  std::shared_ptr<RequestOwner> owner = nullptr;
  // Answers the request when its owner gives it up before it ran (see
  // AnswerIfGivenUpQueued); empty: it runs when its turn comes.
  std::function<void()> dropped = nullptr;
};

// Who hands requests in: a dialog, or a document operation, that may give
// up waiting for its own requests. Only the owner of a request can end it
// early: no call on a connection ends a request that its caller did not hand
// in, so a Stop in one dialog never cuts short another's write.
class RequestOwner {
 public:
  // Gives up every request of this owner handed in before the call (to any
  // connection): the one running stops waiting on the line (the port's wait
  // under way ends within Lib_Ports::GIVE_UP_SLICE_MS, as its time-out
  // would; later reads fail at once unless their input is already there,
  // and writes send only what the line takes at once). One still queued
  // never runs: it leaves the queue and is answered at once, on the calling
  // thread, as given up (AnswerIfGivenUpQueued); one handed in without such
  // an answer runs as given up when its turn comes. IConnection::TaskGivenUp
  // tells a procedure, which then makes no pause and no further try.
  // Requests the owner hands in later run as usual. Any thread; waits only
  // for the queue's list operations and the answers it makes.
  void GiveUp();
  // Whether the task with this hand-in number (one of this owner's) was
  // given up.
  bool GaveUp(std::uint64_t number) const { return number != 0 && number <= m_givenUpTo.load(); }

 private:
  std::atomic<std::uint64_t> m_givenUpTo{0};
};

// While one lives, the requests that its thread hands to any connection
// belong to `owner`. Scopes nest: the innermost one counts.
class HandedInBy {
 public:
  explicit HandedInBy(std::shared_ptr<RequestOwner> owner);
  ~HandedInBy();
  HandedInBy(const HandedInBy&) = delete;
  HandedInBy& operator=(const HandedInBy&) = delete;

 private:
  std::shared_ptr<RequestOwner> m_outer;
};

// While one lives, a request its thread hands in carries `answer`: should
// its owner give it up while it is still queued, it is taken out of the
// queue and `answer` runs instead of the request, on the thread that gave it
// up (RequestOwner::GiveUp). The answer must touch nothing of the worker's.
class AnswerIfGivenUpQueued {
 public:
  explicit AnswerIfGivenUpQueued(std::function<void()> answer);
  ~AnswerIfGivenUpQueued();
  AnswerIfGivenUpQueued(const AnswerIfGivenUpQueued&) = delete;
  AnswerIfGivenUpQueued& operator=(const AnswerIfGivenUpQueued&) = delete;

 private:
  std::function<void()> m_outer;
};

// Replies owed. Each request frame that went owes one reply until a reply
// comes off the line (the device answers in order). Before the next request
// the link waits for the replies still owed, each at most the link's reply
// time-out from when its frame went (IConnection::ReplyTimeoutMs); then,
// when anything was owed or the line may hold the rest of a broken frame,
// until the line has been quiet LATE_REPLY_QUIET_MS, discarding what comes,
// at most LATE_REPLY_LIMIT_MS. A link in step pays none of this.
constexpr unsigned LATE_REPLY_QUIET_MS = 250;
constexpr unsigned LATE_REPLY_LIMIT_MS = 2000;
// A wait for replies owed that lasts this long is told (IConnection::
// SetOwedWaitWatcher): the window then says what the request waits for.
constexpr unsigned OWED_WAIT_TOLD_MS = 300;
// The port calls one transfer makes at most (TransferFn).
constexpr unsigned TRANSFER_ATTEMPTS = 3;
// The reply time-out of a link whose port reads without a limit.
constexpr unsigned REPLY_TIMEOUT_WITHOUT_LIMIT_MS = 15000;

// Reads one reply frame off the line through the port operations (the
// protocol knows the frame): true when it took a frame, whole or failing its
// checks; false when the line held none (nothing came, or bytes out of
// step). Worker thread.
using ReplyReader = std::function<bool()>;

// What the worker sleeps on: a count of wake-ups, one for each task queued
// and one for the stop (a POSIX semaphore). Posting while the worker runs
// only counts; the kernel is entered only to put the worker to sleep or to
// wake it, and nothing spins.
class WakeCount {
 public:
  WakeCount() { sem_init(&m_count, 0, 0); }
  ~WakeCount() { sem_destroy(&m_count); }
  WakeCount(const WakeCount&) = delete;
  WakeCount& operator=(const WakeCount&) = delete;
  void Post() { sem_post(&m_count); }
  void Wait() {
    while (sem_wait(&m_count) != 0 && errno == EINTR) {
    }
  }

 private:
  sem_t m_count;
};

class IConnectionParams;
class IConnection;
class T_COMConnection;
class T_USBConnection;
class T_NETConnection;

// Common base of the link states of both connection families: every request
// is refused and the link is down. A request's procedure is handed over by
// value and moved into the queue.
class T_ConnectionState {
 public:
  virtual ~T_ConnectionState() = default;
  virtual int Connect(ConnectProcedure) { return 0; }
  virtual int Disconnect(DisconnectProcedure) { return 0; }
  virtual int IsConnected() { return 0; }
  virtual int Exchange(ExchangeProcedure) { return 0; }

 protected:
  // Accepting states hand their request to the connection's queue.
  static int Queue(IConnection& connection, ConnectionTask task);
};

class IConnection {
 public:
  virtual ~IConnection();
  IConnection(const IConnection&) = delete;
  IConnection& operator=(const IConnection&) = delete;

  // Port search on the calling thread, by double dispatch on the parameters.
  virtual int Search(std::shared_ptr<IConnectionParams> params) = 0;
  // Connect with the connect procedure that the parameters of this
  // connection's kind hold; parameters of another kind give 0.
  virtual int Connect(std::shared_ptr<IConnectionParams> params) = 0;
  virtual int Disconnect(DisconnectProcedure procedure);
  virtual int IsConnected();
  virtual int Exchange(ExchangeProcedure procedure);
  // "" when the port's text is empty, else "\n" followed by it.
  virtual CString GetErrorText();
  virtual int SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                          DWORD writeMultiplier, DWORD writeConstant) = 0;
  // Returns as soon as the request queue is empty (the last task has ended
  // and what its procedure held is released).
  virtual void WaitIdle();
  // 1 from the hand-in of a request until the queue is empty again. Never waits.
  virtual int IsBusy();
  // `watcher` is told each time the link becomes idle (IsBusy turns 0), on
  // the thread that empties the queue: the worker, or one that gave up the
  // last requests queued. A request's answer, posted from inside its task,
  // may be handled before that: this lets the window follow. It is called
  // under the queue's mutex, before the queue is seen empty (QueueLength):
  // it must only hand the news on (post it), never wait or call the link.
  // Once this returns, the watcher replaced is called no more. Any thread;
  // empty: nobody is told.
  void SetIdleWatcher(std::function<void()> watcher);
  // Discards what waits in the input: serial links purge the driver's
  // input (what is being sent goes out whole), a TCP link reads and drops
  // what has arrived. Worker thread.
  virtual void ClearBufTxRx() = 0;

  // ---- replies owed (worker thread; see LATE_REPLY_QUIET_MS)
  // Every write that goes whole is a request frame and owes one reply; a
  // transfer that moves less than asked leaves the line unsettled (part of a
  // frame may still come). A new opening of the port starts afresh.
  // The protocol tells the link when a reply (or what began as one) came
  // off the line: the oldest reply owed is paid.
  void ReplyCame();
  // The protocol tells the link that the frame just written awaits no reply
  // (it answers an abandon or a logout, if at all): it owes none, but what
  // the device sends all the same is waited out as stray input.
  void SentWithoutReply();
  // Replies owed now.
  std::size_t RepliesOwed() const { return m_owedSince.size(); }
  // How long a reply may take on this link: as long as a read of it waits
  // (TRANSFER_ATTEMPTS port calls, each as long as the port's read waits).
  unsigned ReplyTimeoutMs() const;
  // Before the first frame of a request: waits for the replies still owed
  // (reading each with `readReply`, which tells the link it came), each at
  // most ReplyTimeoutMs from when its frame went; then, when anything was
  // owed or the line is unsettled, for the line to be quiet; then discards
  // what waits (ClearBufTxRx). So a late or repeated reply never answers the
  // next request. false when the task was given up meanwhile: the request
  // is not to be sent.
  bool PrepareForRequest(const ReplyReader& readReply);
  // Before a request frame is sent again: the replies already waiting are
  // taken in (read and counted with `readReply`), the rest is discarded;
  // nothing is waited for.
  void TakeInWaiting(const ReplyReader& readReply);
  // Whether input comes within `ms` (already waiting included); false also
  // when the task was given up or the line is gone.
  bool InputWithin(unsigned ms);
  // Whether a transfer found the line gone since the port was opened (the
  // device closed the connection, the line hung up: Lib_Ports::IPort::
  // LineGone): nothing sent again can be answered.
  bool LineGone() const { return m_port && m_port->LineGone(); }

  // ---- a wait for replies owed, as the window sees it
  // Whether a request waits for replies owed to earlier ones (the wait of
  // PrepareForRequest once it has lasted OWED_WAIT_TOLD_MS). Any thread.
  bool WaitsForOwedReply() const { return m_waitsForOwed.load(); }
  // `watcher` is told on the worker thread when such a wait has lasted
  // OWED_WAIT_TOLD_MS (true) and when it ends (false): the reply came, its
  // time ran out, or the request was given up. A wait that ends sooner is
  // not told. It is called under a mutex of the link: once this returns,
  // the watcher replaced is called no more; it must only hand the news on
  // (post it), never wait. Any thread; empty: nobody is told.
  void SetOwedWaitWatcher(std::function<void(bool waiting)> watcher);

  // On the worker, while a procedure runs: whether its owner has given it up
  // (RequestOwner::GiveUp).
  bool TaskGivenUp() const;

  // Connect with this procedure (request of kind TASK_CONNECT).
  virtual int Connect(ConnectProcedure procedure);
  // On the worker, from inside a connect procedure that has brought the link
  // up: IsConnected says so from here on, before the procedure returns. It
  // calls this before it answers, so whoever handles its answer finds the
  // link up. Should the procedure still end with 0, the link is down again
  // (and the closed handler told).
  void MarkConnected();
  // On the worker, from inside a disconnect procedure that has taken the
  // link down (closed the port): IsConnected says so from here on, and the
  // closed handler is told, before the procedure answers, so whoever handles
  // its answer finds the link down.
  void MarkDisconnected();

  // Number of tasks in the queue (the running one included). It turns 0
  // only after the idle watcher was told (SetIdleWatcher).
  std::size_t QueueLength() const { return m_queueLength.load(); }

  // Called on the worker thread each time a task takes the link from up to
  // down (a procedure reported it lost, a logout, a login that failed after
  // MarkConnected), once IsConnected says so. It must not wait for anything
  // of the link's. Empty: nobody is told.
  void SetClosedHandler(std::function<void()> handler);

 protected:
  using StateFactory = std::function<std::shared_ptr<T_ConnectionState>(bool connected)>;

  // Takes ownership of the port; the derived constructor then calls Start.
  explicit IConnection(std::unique_ptr<Lib_Ports::IPort> port);
  // Installs the Disconnected state, sets the running flag and starts the worker.
  void Start(StateFactory factory);
  // Refuses further requests, lets the worker run every task still queued,
  // joins it and closes a connected port. Every most-derived destructor
  // calls it first; later calls do nothing.
  void Stop();

  std::shared_ptr<T_ConnectionState> CurrentState();

  std::unique_ptr<Lib_Ports::IPort> m_port;
  std::thread m_worker;
  // Read by anyone; changed only under m_queueMutex, so that a request is
  // never accepted once the stop has begun.
  std::atomic<int> m_running{0};
  std::mutex m_stateMutex;  // guards m_state
  // Set with a task queued and cleared with the queue emptied, both under
  // m_queueMutex; read without a lock.
  std::atomic<int> m_busy{0};

  // Guards m_queue and the count of idle waiters, held only for list
  // operations: the worker runs a task without it, so a request handed in
  // meanwhile is queued at once.
  std::mutex m_queueMutex;
  std::deque<ConnectionTask> m_queue;
  std::atomic<std::size_t> m_queueLength{0};
  WakeCount m_wakeUps;                       // a task was queued, or the stop began
  std::condition_variable m_idleCondition;   // the queue became empty
  int m_idleWaiters = 0;                     // callers wait on m_idleCondition
  std::shared_ptr<T_ConnectionState> m_state;
  // The front task runs (or its procedures were taken to run). Guarded by
  // m_queueMutex.
  bool m_frontRunning = false;
  // Tasks taken out of the queue by a give-up and still being answered on
  // the giving-up thread: they count as queued. Guarded by m_queueMutex.
  std::size_t m_dropping = 0;
  // When each reply owed was asked for (TickMs), oldest first, and whether
  // stray input may still come (see ReplyCame). Worker thread.
  std::deque<std::int64_t> m_owedSince;
  bool m_unsettled = false;
  // See WaitsForOwedReply and SetOwedWaitWatcher.
  std::atomic<bool> m_waitsForOwed{false};
  std::mutex m_owedWatcherMutex;
  std::function<void(bool waiting)> m_owedWatcher;  // guarded by m_owedWatcherMutex
  // The task the worker runs: its number and owner (worker thread only; the
  // owner lives while the task runs).
  std::uint64_t m_runningTask = 0;
  const RequestOwner* m_runningOwner = nullptr;
  // The running connect procedure brought the link up (MarkConnected).
  // Worker thread only.
  bool m_markedConnected = false;

 private:
  friend class T_ConnectionState;
  friend class RequestOwner;
  int Submit(ConnectionTask task);
  int WorkerLoop();
  void RunTask(const ConnectionTask& task);
  // Installs the state of a link up or down, unless it is so already; a
  // change from up to down is told to the closed handler. Whether the link
  // was up before.
  bool ChangeState(bool connected);
  // RequestOwner::GiveUp: takes the owner's queued tasks given up, that have
  // an answer for it, out of the queue (they count as queued until
  // DroppedAnswered).
  std::vector<ConnectionTask> TakeGivenUp(const RequestOwner& owner);
  void DroppedAnswered(std::size_t count);
  // Reads one reply owed with `readReply`; the oldest reply owed is paid.
  // false when the line held no frame.
  bool TakeOneOwed(const ReplyReader& readReply);
  // Waits for input until `deadline` for a reply owed; once the wait has
  // lasted OWED_WAIT_TOLD_MS, `told` is set and the watcher told.
  Lib_Ports::InputWait WaitForOwed(std::int64_t deadline, bool& told);
  void TellOwedWait(bool waiting);
  // Under m_queueMutex: the queue is empty and nothing is being answered.
  bool IdleLocked() const { return m_queue.empty() && m_dropping == 0; }
  // Under m_queueMutex, once a task has left the queue: when it is idle, the
  // busy flag is cleared and the idle watcher told; then its length is
  // published. Whether it is idle.
  bool TaskGoneLocked();

  std::function<void()> m_idleWatcher;  // guarded by m_queueMutex

  StateFactory m_stateFactory;
  bool m_stopped = false;
  std::function<void()> m_closedHandler;  // guarded by m_stateMutex
};

// Link parameters, applied by double dispatch: only the class of the
// connection's own kind answers; every other answer is 0 and does nothing.
class IConnectionParams {
 public:
  virtual ~IConnectionParams() = default;
  virtual int SearchNET(T_NETConnection& connection);
  virtual int SearchUSB(T_USBConnection& connection);
  virtual int SearchCOM(T_COMConnection& connection);
  virtual int ConnectNET(T_NETConnection& connection);
  virtual int ConnectUSB(T_USBConnection& connection);
  virtual int ConnectCOM(T_COMConnection& connection);
};

class T_COMConnectionParams : public IConnectionParams {
 public:
  T_COMConnectionParams(int portNumber, int baudRate, int parity, int byteSize, int stopBits,
                        int flowControl, int overlapped, Lib_Ports::PortList* foundPorts,
                        ConnectProcedure connectProcedure);
  int SearchCOM(T_COMConnection& connection) override;   // EnumeratePorts(foundPorts)
  int ConnectCOM(T_COMConnection& connection) override;  // Connect(connectProcedure)

  int portNumber;
  int baudRate;
  int overlapped;
  int parity;
  int byteSize;
  int stopBits;
  int flowControl;
  ConnectProcedure connectProcedure;
  Lib_Ports::PortList* foundPorts;  // not owned
};

class T_USBConnectionParams : public IConnectionParams {
 public:
  T_USBConnectionParams(int portNumber, int baudRate, int parity, int byteSize, int stopBits,
                        int flowControl, int overlapped, Lib_Ports::PortList* foundPorts,
                        int productId, int vendorId, ConnectProcedure connectProcedure);
  int SearchUSB(T_USBConnection& connection) override;   // FindComPorts(productId, vendorId, foundPorts)
  int ConnectUSB(T_USBConnection& connection) override;  // Connect(connectProcedure)

  int portNumber;
  int baudRate;
  int overlapped;
  int parity;
  int byteSize;
  int stopBits;
  int flowControl;
  ConnectProcedure connectProcedure;
  int productId;
  int vendorId;
  Lib_Ports::PortList* foundPorts;  // not owned
};

class T_NETConnectionParams : public IConnectionParams {
 public:
  T_NETConnectionParams(const CString& address, unsigned short tcpPort,
                        unsigned short addressFamily, int socketType, int protocol,
                        ConnectProcedure connectProcedure);
  int ConnectNET(T_NETConnection& connection) override;  // Connect(connectProcedure)

  CString address;
  unsigned short tcpPort;
  unsigned short addressFamily;
  int socketType;
  int protocol;
  ConnectProcedure connectProcedure;
};

// USB-serial adapter ids of the converter's service interface.
constexpr int FTDI_VID = 0x0403;
constexpr int FTDI_PID = 0x6015;

// Test seam: runs on a connection's worker each time a task has ended (what
// it held released), before the task leaves the queue and the link may turn
// idle; a test holds the idle mark back with it. Empty (nothing runs) in the
// program. Any thread.
void SetTaskEndedHook(std::function<void()> hook);
// Test seam: runs on a connection's worker each time a task is about to
// record the link up (true) or down (false), before IsConnected says so; a
// test pauses the worker there. Empty (nothing runs) in the program. Any
// thread.
void SetStateChangeHook(std::function<void(bool connected)> hook);

// Factories; the callers move the result into shared ownership.
std::unique_ptr<IConnection> CreateCOMConnection();
std::unique_ptr<IConnection> CreateNETConnection();
std::unique_ptr<IConnection> CreateUSBConnection();

}  // namespace Lib_Connections
