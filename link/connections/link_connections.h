// The three connection classes (serial COM port, USB-serial adapter, TCP)
// and their link states.
#pragma once
#include "connections/connections.h"

#include <string>

namespace Lib_Connections {

// ---- serial (COM and USB) link states
class T_COMConnection_State : public T_ConnectionState {
 public:
  explicit T_COMConnection_State(T_COMConnection& connection) : m_connection(connection) {}

 protected:
  T_COMConnection& m_connection;
};

class T_COMConnection_State_Disconnected : public T_COMConnection_State {
 public:
  using T_COMConnection_State::T_COMConnection_State;
  int Connect(ConnectProcedure procedure) override;
};

class T_COMConnection_State_Connected : public T_COMConnection_State {
 public:
  using T_COMConnection_State::T_COMConnection_State;
  int Disconnect(DisconnectProcedure procedure) override;
  int IsConnected() override { return 1; }
  int Exchange(ExchangeProcedure procedure) override;
};

// ---- TCP link states
class T_NETConnection_State : public T_ConnectionState {
 public:
  explicit T_NETConnection_State(T_NETConnection& connection) : m_connection(connection) {}

 protected:
  T_NETConnection& m_connection;
};

class T_NETConnection_State_Disconnected : public T_NETConnection_State {
 public:
  using T_NETConnection_State::T_NETConnection_State;
  int Connect(ConnectProcedure procedure) override;
};

class T_NETConnection_State_Connected : public T_NETConnection_State {
 public:
  using T_NETConnection_State::T_NETConnection_State;
  int Disconnect(DisconnectProcedure procedure) override;
  int IsConnected() override { return 1; }
  int Exchange(ExchangeProcedure procedure) override;
};

// ---- connections
class T_COMConnection : public IConnection {
 public:
  // A serial port made by Lib_Ports::CreateCOMPort.
  T_COMConnection();
  // The given port instead (tests use a scripted port).
  explicit T_COMConnection(std::unique_ptr<Lib_Ports::IPort> port);
  ~T_COMConnection() override;

  using IConnection::Connect;
  int Search(std::shared_ptr<IConnectionParams> params) override;
  int Connect(std::shared_ptr<IConnectionParams> params) override;
  int SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                  DWORD writeMultiplier, DWORD writeConstant) override;
  void ClearBufTxRx() override;

  // Appends the COM numbers of the serial ports that can be opened now. 1.
  int EnumeratePorts(Lib_Ports::PortList* found);

 private:
  // Used only by EnumeratePorts.
  std::shared_ptr<Lib_Ports::T_COMPortParams> m_ownPortParams;
};

class T_USBConnection : public T_COMConnection {
 public:
  T_USBConnection() = default;
  explicit T_USBConnection(std::unique_ptr<Lib_Ports::IPort> port)
      : T_COMConnection(std::move(port)) {}
  ~T_USBConnection() override;

  using IConnection::Connect;
  int Search(std::shared_ptr<IConnectionParams> params) override;
  int Connect(std::shared_ptr<IConnectionParams> params) override;

  // Appends the COM numbers of the USB-serial adapters with these ids.
  // 1 when the walk over the tty devices completed, 0 when it could not start.
  int FindComPorts(int productId, int vendorId, Lib_Ports::PortList* found);
};

class T_NETConnection : public IConnection {
 public:
  T_NETConnection();
  explicit T_NETConnection(std::unique_ptr<Lib_Ports::IPort> port);
  ~T_NETConnection() override;

  using IConnection::Connect;
  int Search(std::shared_ptr<IConnectionParams> params) override;  // no search: 0
  int Connect(std::shared_ptr<IConnectionParams> params) override;
  int SetTimeouts(DWORD, DWORD, DWORD, DWORD, DWORD) override { return 0; }
  // The port discards the input already waiting (a late reply), while a
  // failed exchange may have left some; otherwise nothing, no system call.
  void ClearBufTxRx() override;

 private:
  std::shared_ptr<Lib_Ports::T_NETPortParams> m_ownPortParams;
};

// ---- USB-serial discovery over sysfs

// Root of the sysfs tree that the discovery walks ("/sys" unless a test has
// pointed it at a fixture tree). Thread-safe.
void SetSysfsRoot(const std::string& root);
std::string GetSysfsRoot();

// Walks <root>/class/tty: for every tty whose device has a USB ancestor with
// these ids, appends its COM number (Lib_Ports::ComNumberOfTty). A device
// whose ids cannot be read is skipped. Result 1 when the walk completed, 0
// when <root>/class/tty cannot be read.
int FindUsbSerialPorts(const std::string& sysfsRoot, int productId, int vendorId,
                       Lib_Ports::PortList* found);

}  // namespace Lib_Connections
