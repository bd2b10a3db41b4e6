#include "connections/connections.h"

#include "connections/link_connections.h"
#include "platform.h"
#include "ports/ports.h"

#include <utility>

namespace Lib_Connections {

namespace {

// One direction of transfer through the port: at most three calls, each
// continuing with what is still to move, so a reply that arrives in pieces
// lands in place. A call that fails (or reports more than it was asked for)
// moves nothing. Result: the total moved, or the last call's value when
// nothing moved at all (0 or the port's failure value).
unsigned long Transfer(Lib_Ports::IPort* port, bool write, char* buffer, unsigned count,
                       bool useTimeout) {
  unsigned long moved = 0;
  unsigned long last = 0;
  for (unsigned attempt = 0; attempt < TRANSFER_ATTEMPTS && moved < count; ++attempt) {
    const unsigned remaining = count - static_cast<unsigned>(moved);
    const unsigned long r = write ? port->Write(buffer + moved, remaining, useTimeout)
                                  : port->Read(buffer + moved, remaining, useTimeout);
    last = r;
    if (r > remaining) continue;
    moved += r;
  }
  return moved == 0 ? last : moved;
}

// Hand-in numbers over every connection, so that an owner's give-up covers
// its requests on any of them.
std::atomic<std::uint64_t> g_handedIn{0};

// The owner of the requests this thread hands in (HandedInBy), and the
// answer they carry for a give-up while queued (AnswerIfGivenUpQueued).
thread_local std::shared_ptr<RequestOwner> t_owner;
thread_local std::function<void()> t_ifGivenUpQueued;

// Every connection alive, so that a give-up reaches its owner's requests
// queued on any of them. A connection leaves it before it stops.
std::mutex g_linksMutex;
std::vector<IConnection*>& Links() {
  static auto* links = new std::vector<IConnection*>();
  return *links;
}

// The test seams' hooks (SetTaskEndedHook, SetStateChangeHook); empty in the
// program. A hook runs outside the mutex, so it may wait.
std::mutex g_hooksMutex;
std::function<void()> g_taskEnded;
std::function<void(bool connected)> g_stateChange;

template <class Hook, class... Args>
void RunHook(const Hook& installed, Args... args) {
  Hook hook;
  {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    if (!installed) return;
    hook = installed;
  }
  hook(args...);
}

void TaskEnded() { RunHook(g_taskEnded); }

bool IsEmptyProcedure(const ConnectionTask& task) {
  switch (task.kind) {
    case TASK_CONNECT: return !task.connect;
    case TASK_DISCONNECT: return !task.disconnect;
    case TASK_EXCHANGE: return !task.exchange;
    default: return true;
  }
}

}  // namespace

// ---------------------------------------------------------------- owners

void RequestOwner::GiveUp() {
  // Only ever raised: a give-up made meanwhile on another thread with a
  // smaller number does not undo this one.
  const std::uint64_t upTo = g_handedIn.load();
  std::uint64_t before = m_givenUpTo.load();
  while (before < upTo && !m_givenUpTo.compare_exchange_weak(before, upTo)) {
  }
  // The requests still queued leave their queues and are answered here, out
  // of every lock; their connections wait for that before they stop.
  std::vector<std::pair<IConnection*, std::vector<ConnectionTask>>> taken;
  {
    std::lock_guard<std::mutex> lock(g_linksMutex);
    for (IConnection* link : Links()) {
      std::vector<ConnectionTask> tasks = link->TakeGivenUp(*this);
      if (!tasks.empty()) taken.emplace_back(link, std::move(tasks));
    }
  }
  for (auto& [link, tasks] : taken) {
    for (ConnectionTask& task : tasks) task.dropped();
    const std::size_t count = tasks.size();
    tasks.clear();  // what the requests held goes before the link counts them gone
    link->DroppedAnswered(count);
  }
}

HandedInBy::HandedInBy(std::shared_ptr<RequestOwner> owner) : m_outer(std::move(t_owner)) {
  t_owner = std::move(owner);
}

HandedInBy::~HandedInBy() { t_owner = std::move(m_outer); }

AnswerIfGivenUpQueued::AnswerIfGivenUpQueued(std::function<void()> answer) : m_outer(std::move(t_ifGivenUpQueued)) {
  t_ifGivenUpQueued = std::move(answer);
}

AnswerIfGivenUpQueued::~AnswerIfGivenUpQueued() { t_ifGivenUpQueued = std::move(m_outer); }

// ---------------------------------------------------------------- state base

int T_ConnectionState::Queue(IConnection& connection, ConnectionTask task) {
  return connection.Submit(std::move(task));
}

// ---------------------------------------------------------------- IConnection

IConnection::IConnection(std::unique_ptr<Lib_Ports::IPort> port) : m_port(std::move(port)) {}

IConnection::~IConnection() { Stop(); }

void IConnection::Start(StateFactory factory) {
  m_stateFactory = std::move(factory);
  // Before the worker starts, the only thread that uses the port.
  if (m_port) m_port->SetGiveUpCheck([this] { return TaskGivenUp(); });
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = m_stateFactory(false);
  }
  m_running = 1;
  {
    std::lock_guard<std::mutex> lock(g_linksMutex);
    Links().push_back(this);
  }
  m_worker = std::thread([this] { WorkerLoop(); });
}

void IConnection::Stop() {
  if (m_stopped) return;
  m_stopped = true;
  if (!m_worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g_linksMutex);
    std::erase(Links(), this);
  }
  {
    // From here every request is refused; the worker still runs every task
    // already queued (none is discarded) and ends when the queue is empty.
    // Tasks a give-up took out are answered first.
    std::unique_lock<std::mutex> lock(m_queueMutex);
    ++m_idleWaiters;
    m_idleCondition.wait(lock, [this] { return m_dropping == 0; });
    --m_idleWaiters;
    m_running = 0;
  }
  m_wakeUps.Post();  // the wake-up that finds the queue empty
  m_worker.join();
  auto state = CurrentState();
  if (state && state->IsConnected() && m_port) m_port->Close();
}

std::shared_ptr<T_ConnectionState> IConnection::CurrentState() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_state;
}

int IConnection::Submit(ConnectionTask task) {
  if (IsEmptyProcedure(task)) return 0;
  {
    // Only the list operation is waited for: the worker runs its tasks
    // without this mutex. The busy flag is set with the task queued, so the
    // worker, which clears it when it empties the queue, cannot clear it
    // between the two. The running flag is looked at here, where the stop
    // changes it: a task accepted is a task the worker will run.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_running.load() == 0) return 0;
    task.number = ++g_handedIn;
    task.owner = t_owner;
    if (task.kind == TASK_EXCHANGE) task.dropped = t_ifGivenUpQueued;
    m_queue.push_back(std::move(task));
    m_queueLength = m_queue.size() + m_dropping;
    m_busy = 1;
  }
  // After the release, so a woken worker finds the mutex free; a busy worker
  // is not woken, it only finds one more wake-up counted.
  m_wakeUps.Post();
  return 1;
}

int IConnection::WorkerLoop() {
  for (;;) {
    // One wake-up for each task queued (posted after it) and one for the
    // stop (posted after the last task can be queued). A task a give-up took
    // out leaves its wake-up behind: the queue is then found empty while the
    // connection still runs, and the worker sleeps again.
    m_wakeUps.Wait();
    std::unique_lock<std::mutex> lock(m_queueMutex);
    if (m_queue.empty()) {
      if (m_running.load() == 0) return 0;
      continue;
    }
    {
      // The task's place stays queued while it runs (the queue length counts
      // it); its procedures move out, and what they hold is released before
      // the place is given up, so nothing of a task outlives WaitIdle.
      ConnectionTask task = std::move(m_queue.front());
      m_frontRunning = true;
      lock.unlock();
      m_runningTask = task.number;
      m_runningOwner = task.owner.get();
      RunTask(task);
      m_runningOwner = nullptr;
    }
    TaskEnded();
    lock.lock();
    m_queue.pop_front();
    m_frontRunning = false;
    if (TaskGoneLocked() && m_idleWaiters > 0) {
      lock.unlock();
      m_idleCondition.notify_all();
    }
  }
}

bool IConnection::TaskGoneLocked() {
  const bool idle = IdleLocked();
  if (idle) {
    m_busy = 0;
    // Told before the queue is seen empty: whoever waits for that and then
    // handles what was posted finds the news among it.
    if (m_idleWatcher) m_idleWatcher();
  }
  m_queueLength = m_queue.size() + m_dropping;
  return idle;
}

void IConnection::SetIdleWatcher(std::function<void()> watcher) {
  std::function<void()> replaced;  // goes out of the lock
  std::lock_guard<std::mutex> lock(m_queueMutex);
  replaced = std::exchange(m_idleWatcher, std::move(watcher));
}

void SetTaskEndedHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(g_hooksMutex);
  g_taskEnded = std::move(hook);
}

void SetStateChangeHook(std::function<void(bool connected)> hook) {
  std::lock_guard<std::mutex> lock(g_hooksMutex);
  g_stateChange = std::move(hook);
}

void IConnection::RunTask(const ConnectionTask& task) {
  Lib_Ports::IPort* port = m_port.get();
  OpenFn open = [this, port](std::shared_ptr<Lib_Ports::IPortParams> params) {
    const int opened = port->Open(std::move(params));
    if (opened == 1) {
      // A new link: nothing of an earlier one can arrive.
      m_owedSince.clear();
      m_unsettled = false;
    }
    return opened;
  };
  // A request frame that went owes its reply; a transfer that moves part of
  // what was asked leaves the rest of a frame on its way.
  TransferFn write = [this, port](char* buffer, unsigned count, bool useTimeout) {
    const unsigned long moved = Transfer(port, true, buffer, count, useTimeout);
    if (count > 0 && moved == count)
      m_owedSince.push_back(Lib_Platform::TickMs());
    else if (moved > 0 && moved < count)
      m_unsettled = true;
    return moved;
  };
  TransferFn read = [this, port](char* buffer, unsigned count, bool useTimeout) {
    const unsigned long moved = Transfer(port, false, buffer, count, useTimeout);
    if (moved > 0 && moved < count) m_unsettled = true;
    return moved;
  };
  CloseFn close = [port]() { return port->IsOpen() == 1 ? port->Close() : 1; };

  int next = -1;  // -1 unchanged, 0 Disconnected, 1 Connected
  m_markedConnected = false;
  switch (task.kind) {
    case TASK_CONNECT:
      if (task.connect(open, write, read, close) != 0)
        next = 1;
      else if (m_markedConnected)
        next = 0;  // brought up on the way, and failed after all
      break;
    case TASK_DISCONNECT:
      if (task.disconnect(close, write, read) != 0) next = 0;
      break;
    case TASK_EXCHANGE:
      if (task.exchange(open, write, read, close) == 0) next = 0;
      break;
    default:
      break;
  }
  if (next >= 0) ChangeState(next == 1);
}

bool IConnection::ChangeState(bool connected) {
  // Already so (a procedure marked it before it answered): nothing to record.
  // Only the worker changes the state, so it cannot turn meanwhile.
  if (const auto state = CurrentState(); state && (state->IsConnected() != 0) == connected) return connected;
  RunHook(g_stateChange, connected);
  auto state = m_stateFactory(connected);
  std::function<void()> closed;
  bool wasConnected = false;
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    wasConnected = m_state && m_state->IsConnected();
    if (!connected && wasConnected) closed = m_closedHandler;
    m_state = std::move(state);
  }
  if (closed) closed();
  return wasConnected;
}

void IConnection::MarkConnected() {
  if (!m_stateFactory) return;
  if (!ChangeState(true)) m_markedConnected = true;
}

void IConnection::MarkDisconnected() {
  if (m_stateFactory) ChangeState(false);
}

void IConnection::SetClosedHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  m_closedHandler = std::move(handler);
}

int IConnection::Disconnect(DisconnectProcedure procedure) {
  auto state = CurrentState();
  return state ? state->Disconnect(std::move(procedure)) : 0;
}

int IConnection::IsConnected() {
  auto state = CurrentState();
  return state ? state->IsConnected() : 0;
}

int IConnection::Exchange(ExchangeProcedure procedure) {
  auto state = CurrentState();
  return state ? state->Exchange(std::move(procedure)) : 0;
}

int IConnection::Connect(ConnectProcedure procedure) {
  auto state = CurrentState();
  return state ? state->Connect(std::move(procedure)) : 0;
}

CString IConnection::GetErrorText() {
  CString text = m_port ? m_port->GetErrorText() : CString();
  if (text.IsEmpty()) return text;
  return CString("\n") + text;
}

void IConnection::WaitIdle() {
  std::unique_lock<std::mutex> lock(m_queueMutex);
  if (IdleLocked()) return;
  ++m_idleWaiters;
  m_idleCondition.wait(lock, [this] { return IdleLocked(); });
  --m_idleWaiters;
}

int IConnection::IsBusy() { return m_busy.load(); }

std::vector<ConnectionTask> IConnection::TakeGivenUp(const RequestOwner& owner) {
  std::vector<ConnectionTask> taken;
  std::lock_guard<std::mutex> lock(m_queueMutex);
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    const bool running = it == m_queue.begin() && m_frontRunning;
    if (!running && it->dropped && it->owner.get() == &owner && owner.GaveUp(it->number)) {
      taken.push_back(std::move(*it));
      it = m_queue.erase(it);
    } else {
      ++it;
    }
  }
  m_dropping += taken.size();
  m_queueLength = m_queue.size() + m_dropping;
  return taken;
}

void IConnection::DroppedAnswered(std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_dropping -= count;
    TaskGoneLocked();
  }
  m_idleCondition.notify_all();
}

// ---------------------------------------------------------------- replies owed

void IConnection::ReplyCame() {
  if (!m_owedSince.empty()) m_owedSince.pop_front();
}

void IConnection::SentWithoutReply() {
  if (!m_owedSince.empty()) m_owedSince.pop_back();
  m_unsettled = true;
}

unsigned IConnection::ReplyTimeoutMs() const {
  if (!m_port) return 0;
  const unsigned wait = m_port->ReadWaitMs();
  if (wait == Lib_Ports::READ_WAIT_WITHOUT_LIMIT) return REPLY_TIMEOUT_WITHOUT_LIMIT_MS;
  return TRANSFER_ATTEMPTS * wait;
}

bool IConnection::PrepareForRequest(const ReplyReader& readReply) {
  if (!m_port) return !TaskGivenUp();
  const bool settle = m_unsettled || !m_owedSince.empty();
  // Set once the wait has been told: it is told ended however it ends.
  bool told = false;
  while (!m_owedSince.empty()) {
    // Measured from when the frame went: a reply that was due long ago is
    // not waited for again.
    const Lib_Ports::InputWait wait = WaitForOwed(m_owedSince.front() + ReplyTimeoutMs(), told);
    if (wait == Lib_Ports::InputWait::GivenUp) {
      if (told) TellOwedWait(false);
      return false;
    }
    if (wait == Lib_Ports::InputWait::TimedOut) {
      m_owedSince.pop_front();  // taken as lost
      continue;
    }
    if (wait == Lib_Ports::InputWait::Gone || !TakeOneOwed(readReply)) {
      // No frame to count (the line is gone, or out of step): the quiet
      // wait settles it.
      m_owedSince.clear();
      break;
    }
  }
  if (told) TellOwedWait(false);
  if (settle) m_port->DiscardUntilQuiet(LATE_REPLY_QUIET_MS, LATE_REPLY_LIMIT_MS);
  m_unsettled = false;
  ClearBufTxRx();
  return !TaskGivenUp();
}

void IConnection::TakeInWaiting(const ReplyReader& readReply) {
  // Only what is there already: the deadline is now.
  while (m_port && !m_owedSince.empty() &&
         m_port->WaitForInput(Lib_Platform::TickMs()) == Lib_Ports::InputWait::Ready) {
    if (!TakeOneOwed(readReply)) break;
  }
  ClearBufTxRx();
}

Lib_Ports::InputWait IConnection::WaitForOwed(std::int64_t deadline, bool& told) {
  if (!told) {
    // A reply a little late is taken without a word; a longer wait is told
    // once it has lasted a moment.
    const std::int64_t soon = Lib_Platform::TickMs() + OWED_WAIT_TOLD_MS;
    if (deadline <= soon) return m_port->WaitForInput(deadline);
    const Lib_Ports::InputWait early = m_port->WaitForInput(soon);
    if (early != Lib_Ports::InputWait::TimedOut) return early;
    told = true;
    TellOwedWait(true);
  }
  return m_port->WaitForInput(deadline);
}

void IConnection::TellOwedWait(bool waiting) {
  m_waitsForOwed = waiting;
  std::lock_guard<std::mutex> lock(m_owedWatcherMutex);
  if (m_owedWatcher) m_owedWatcher(waiting);
}

void IConnection::SetOwedWaitWatcher(std::function<void(bool waiting)> watcher) {
  std::function<void(bool)> replaced;
  std::lock_guard<std::mutex> lock(m_owedWatcherMutex);
  replaced = std::exchange(m_owedWatcher, std::move(watcher));
}

bool IConnection::TakeOneOwed(const ReplyReader& readReply) {
  const std::size_t owed = m_owedSince.size();
  if (!readReply()) return false;
  // A reader that did not tell the link (ReplyCame) still took a reply.
  if (m_owedSince.size() == owed) m_owedSince.pop_front();
  return true;
}

bool IConnection::InputWithin(unsigned ms) {
  return m_port && m_port->WaitForInput(Lib_Platform::TickMs() + ms) == Lib_Ports::InputWait::Ready;
}

bool IConnection::TaskGivenUp() const { return m_runningOwner && m_runningOwner->GaveUp(m_runningTask); }

// ---------------------------------------------------------------- states

int T_COMConnection_State_Disconnected::Connect(ConnectProcedure procedure) {
  return Queue(m_connection, ConnectionTask{TASK_CONNECT, std::move(procedure), {}, {}});
}
int T_COMConnection_State_Connected::Disconnect(DisconnectProcedure procedure) {
  return Queue(m_connection, ConnectionTask{TASK_DISCONNECT, {}, std::move(procedure), {}});
}
int T_COMConnection_State_Connected::Exchange(ExchangeProcedure procedure) {
  return Queue(m_connection, ConnectionTask{TASK_EXCHANGE, {}, {}, std::move(procedure)});
}

int T_NETConnection_State_Disconnected::Connect(ConnectProcedure procedure) {
  return Queue(m_connection, ConnectionTask{TASK_CONNECT, std::move(procedure), {}, {}});
}
int T_NETConnection_State_Connected::Disconnect(DisconnectProcedure procedure) {
  return Queue(m_connection, ConnectionTask{TASK_DISCONNECT, {}, std::move(procedure), {}});
}
int T_NETConnection_State_Connected::Exchange(ExchangeProcedure procedure) {
  return Queue(m_connection, ConnectionTask{TASK_EXCHANGE, {}, {}, std::move(procedure)});
}

// ---------------------------------------------------------------- COM / USB

T_COMConnection::T_COMConnection() : T_COMConnection(Lib_Ports::CreateCOMPort()) {}

T_COMConnection::T_COMConnection(std::unique_ptr<Lib_Ports::IPort> port)
    : IConnection(std::move(port)) {
  m_ownPortParams = std::make_shared<Lib_Ports::T_COMPortParams>(1, 9600, 0, 8, 0, 0, 0, nullptr);
  Start([this](bool connected) -> std::shared_ptr<T_ConnectionState> {
    if (connected) return std::make_shared<T_COMConnection_State_Connected>(*this);
    return std::make_shared<T_COMConnection_State_Disconnected>(*this);
  });
}

T_COMConnection::~T_COMConnection() { Stop(); }

int T_COMConnection::Search(std::shared_ptr<IConnectionParams> params) {
  return params ? params->SearchCOM(*this) : 0;
}

int T_COMConnection::Connect(std::shared_ptr<IConnectionParams> params) {
  return params ? params->ConnectCOM(*this) : 0;
}

int T_COMConnection::SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                                 DWORD writeMultiplier, DWORD writeConstant) {
  return m_port->SetTimeouts(readInterval, readMultiplier, readConstant, writeMultiplier,
                             writeConstant);
}

void T_COMConnection::ClearBufTxRx() { m_port->ClearBufTxRx(); }

int T_COMConnection::EnumeratePorts(Lib_Ports::PortList* found) {
  m_ownPortParams->foundPorts = found;
  m_port->Search(m_ownPortParams);
  return 1;
}

T_USBConnection::~T_USBConnection() { Stop(); }

int T_USBConnection::Search(std::shared_ptr<IConnectionParams> params) {
  return params ? params->SearchUSB(*this) : 0;
}

int T_USBConnection::Connect(std::shared_ptr<IConnectionParams> params) {
  return params ? params->ConnectUSB(*this) : 0;
}

int T_USBConnection::FindComPorts(int productId, int vendorId, Lib_Ports::PortList* found) {
  return FindUsbSerialPorts(GetSysfsRoot(), productId, vendorId, found);
}

// ---------------------------------------------------------------- TCP

T_NETConnection::T_NETConnection() : T_NETConnection(Lib_Ports::CreateNETPort()) {}

T_NETConnection::T_NETConnection(std::unique_ptr<Lib_Ports::IPort> port)
    : IConnection(std::move(port)) {
  m_ownPortParams = std::make_shared<Lib_Ports::T_NETPortParams>(
      CString("127.0.0.1"), Lib_Ports::DEFAULT_NET_PORT, 2, 1, 0);
  Start([this](bool connected) -> std::shared_ptr<T_ConnectionState> {
    if (connected) return std::make_shared<T_NETConnection_State_Connected>(*this);
    return std::make_shared<T_NETConnection_State_Disconnected>(*this);
  });
}

T_NETConnection::~T_NETConnection() { Stop(); }

int T_NETConnection::Search(std::shared_ptr<IConnectionParams>) { return 0; }

void T_NETConnection::ClearBufTxRx() { m_port->ClearBufTxRx(); }

int T_NETConnection::Connect(std::shared_ptr<IConnectionParams> params) {
  return params ? params->ConnectNET(*this) : 0;
}

// ---------------------------------------------------------------- link parameters

int IConnectionParams::SearchNET(T_NETConnection&) { return 0; }
int IConnectionParams::SearchUSB(T_USBConnection&) { return 0; }
int IConnectionParams::SearchCOM(T_COMConnection&) { return 0; }
int IConnectionParams::ConnectNET(T_NETConnection&) { return 0; }
int IConnectionParams::ConnectUSB(T_USBConnection&) { return 0; }
int IConnectionParams::ConnectCOM(T_COMConnection&) { return 0; }

T_COMConnectionParams::T_COMConnectionParams(int portNumber, int baudRate, int parity,
                                             int byteSize, int stopBits, int flowControl,
                                             int overlapped, Lib_Ports::PortList* foundPorts,
                                             ConnectProcedure connectProcedure)
    : portNumber(portNumber),
      baudRate(baudRate),
      overlapped(overlapped),
      parity(parity),
      byteSize(byteSize),
      stopBits(stopBits),
      flowControl(flowControl),
      connectProcedure(std::move(connectProcedure)),
      foundPorts(foundPorts) {}

int T_COMConnectionParams::SearchCOM(T_COMConnection& connection) {
  return connection.EnumeratePorts(foundPorts);
}

int T_COMConnectionParams::ConnectCOM(T_COMConnection& connection) {
  ConnectProcedure copy = connectProcedure;
  return connection.Connect(std::move(copy));
}

T_USBConnectionParams::T_USBConnectionParams(int portNumber, int baudRate, int parity,
                                             int byteSize, int stopBits, int flowControl,
                                             int overlapped, Lib_Ports::PortList* foundPorts,
                                             int productId, int vendorId,
                                             ConnectProcedure connectProcedure)
    : portNumber(portNumber),
      baudRate(baudRate),
      overlapped(overlapped),
      parity(parity),
      byteSize(byteSize),
      stopBits(stopBits),
      flowControl(flowControl),
      connectProcedure(std::move(connectProcedure)),
      productId(productId),
      vendorId(vendorId),
      foundPorts(foundPorts) {}

int T_USBConnectionParams::SearchUSB(T_USBConnection& connection) {
  return connection.FindComPorts(productId, vendorId, foundPorts);
}

int T_USBConnectionParams::ConnectUSB(T_USBConnection& connection) {
  ConnectProcedure copy = connectProcedure;
  return connection.Connect(std::move(copy));
}

T_NETConnectionParams::T_NETConnectionParams(const CString& address, unsigned short tcpPort,
                                             unsigned short addressFamily, int socketType,
                                             int protocol, ConnectProcedure connectProcedure)
    : address(address),
      tcpPort(tcpPort),
      addressFamily(addressFamily),
      socketType(socketType),
      protocol(protocol),
      connectProcedure(std::move(connectProcedure)) {}

int T_NETConnectionParams::ConnectNET(T_NETConnection& connection) {
  ConnectProcedure copy = connectProcedure;
  return connection.Connect(std::move(copy));
}

// ---------------------------------------------------------------- factories

std::unique_ptr<IConnection> CreateCOMConnection() { return std::make_unique<T_COMConnection>(); }
std::unique_ptr<IConnection> CreateNETConnection() { return std::make_unique<T_NETConnection>(); }
std::unique_ptr<IConnection> CreateUSBConnection() { return std::make_unique<T_USBConnection>(); }

}  // namespace Lib_Connections
