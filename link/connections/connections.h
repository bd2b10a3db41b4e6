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
  // and writes send only what the line takes at once), and one still queued
  // runs that way when its turn comes. IConnection::TaskGivenUp tells a
  // procedure, which then makes no pause and no further try. Requests the
  // owner hands in later run as usual. Any thread; never waits.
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

// A reply still owed to an earlier request (one that was asked again, broke
// off, was answered by another request's reply or was given up) may come
// late. Before the next request the link waits until the line has been
// quiet this long, discarding what comes, at most LATE_REPLY_LIMIT_MS in all.
constexpr unsigned LATE_REPLY_QUIET_MS = 250;
constexpr unsigned LATE_REPLY_LIMIT_MS = 2000;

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
  // Discards what waits in the input: serial links purge both driver
  // buffers, a TCP link reads and drops what has arrived. Worker thread.
  virtual void ClearBufTxRx() = 0;

  // Told by the protocol's engines on the worker thread: a request went
  // whose reply was not taken as its own (it was asked again, its reply broke
  // off, failed its checks or was another request's, or it was given up), so
  // that reply may still come. A read or write that moves less than asked
  // counts by itself; a new opening of the port starts afresh.
  void ReplyMayStillCome() { m_replyOwed = true; }
  // Before the first frame of a request (worker thread): when a reply may
  // still come, waits for the line to be quiet (LATE_REPLY_QUIET_MS, at most
  // LATE_REPLY_LIMIT_MS, ended early when the task is given up) discarding
  // what comes; then discards what waits (ClearBufTxRx). So a late or
  // duplicated reply never answers the next request.
  void PrepareForRequest();

  // On the worker, while a procedure runs: whether its owner has given it up
  // (RequestOwner::GiveUp).
  bool TaskGivenUp() const;

  // Connect with this procedure (request of kind TASK_CONNECT).
  virtual int Connect(ConnectProcedure procedure);

  // Number of tasks in the queue (the running one included).
  std::size_t QueueLength() const { return m_queueLength.load(); }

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
  // A reply may still come (ReplyMayStillCome). Worker thread, and any
  // thread while the connection is idle.
  std::atomic<bool> m_replyOwed{false};
  // The task the worker runs: its number and owner (worker thread only; the
  // owner lives while the task runs).
  std::uint64_t m_runningTask = 0;
  const RequestOwner* m_runningOwner = nullptr;

 private:
  friend class T_ConnectionState;
  int Submit(ConnectionTask task);
  int WorkerLoop();
  void RunTask(const ConnectionTask& task);

  StateFactory m_stateFactory;
  bool m_stopped = false;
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

// Factories; the callers move the result into shared ownership.
std::unique_ptr<IConnection> CreateCOMConnection();
std::unique_ptr<IConnection> CreateNETConnection();
std::unique_ptr<IConnection> CreateUSBConnection();

}  // namespace Lib_Connections
