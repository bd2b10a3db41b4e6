/*
 * Ties parameter objects to the ports that use them. The constructors only store their values;
 * when a port later passes itself to a Search or Open question, the class that answers it hands
 * those values to the port's own Open or EnumeratePorts and returns that call's result. A pairing
 * that does not match falls through to the base class and leaves the port untouched. The default
 * network settings and the port factories are defined here too.
 */
#include "ports/com_port.h"
#include "ports/net_port.h"
#include "ports/ports.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace Lib_Ports {

T_PortSettings::T_PortSettings() { ResetNet(); }

// htons puts the port into socketAddress in network byte order, while tcpPort keeps the same
// number in host order; a change to the default must reach both.
void T_PortSettings::ResetNet() {
  wsaData = WSADATA{};
  socketAddress = sockaddr_in{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(DEFAULT_NET_PORT);
  socketAddress.sin_addr.s_addr = 0;
  socketType = SOCK_STREAM;
  protocol = 0;
  address = "127.0.0.1";
  tcpPort = DEFAULT_NET_PORT;
}

// Every question that a class does not answer is 0.
int IPortParams::SearchNET(T_NETPort&) { return 0; }
int IPortParams::SearchUSB(T_COMPort&) { return 0; }
int IPortParams::SearchCOM(T_COMPort&) { return 0; }
int IPortParams::OpenNET(T_NETPort&) { return 0; }
int IPortParams::OpenUSB(T_COMPort&) { return 0; }
int IPortParams::OpenCOM(T_COMPort&) { return 0; }

// Nothing is checked here. The list pointer is kept as given, so the list must outlive each search
// made with this object.
T_COMPortParams::T_COMPortParams(int portNumber, int baudRate, int parity, int byteSize,
                                 int stopBits, int flowControl, int overlapped,
                                 PortList* foundPorts)
    : portNumber(portNumber),
      baudRate(baudRate),
      parity(parity),
      byteSize(byteSize),
      stopBits(stopBits),
      flowControl(flowControl),
      overlapped(overlapped),
      foundPorts(foundPorts) {}

int T_COMPortParams::SearchCOM(T_COMPort& port) { return port.EnumeratePorts(foundPorts); }

int T_COMPortParams::OpenCOM(T_COMPort& port) {
  return port.Open(portNumber, baudRate, parity, byteSize, stopBits, flowControl, overlapped);
}

T_USBPortParams::T_USBPortParams(int portNumber, int baudRate, int parity, int byteSize,
                                 int stopBits, int flowControl, int overlapped,
                                 PortList* foundPorts, int productId, int vendorId)
    : portNumber(portNumber),
      baudRate(baudRate),
      parity(parity),
      byteSize(byteSize),
      stopBits(stopBits),
      flowControl(flowControl),
      overlapped(overlapped),
      foundPorts(foundPorts),
      productId(productId),
      vendorId(vendorId) {}

int T_USBPortParams::OpenCOM(T_COMPort& port) {
  return port.Open(portNumber, baudRate, parity, byteSize, stopBits, flowControl, overlapped);
}

// Goes through the virtual OpenCOM, so both questions open with the same seven values and an
// override of OpenCOM changes both.
int T_USBPortParams::OpenUSB(T_COMPort& port) { return OpenCOM(port); }

T_NETPortParams::T_NETPortParams(const CString& address, unsigned short tcpPort,
                                 unsigned short addressFamily, int socketType, int protocol)
    : address(address),
      tcpPort(tcpPort),
      addressFamily(addressFamily),
      socketType(socketType),
      protocol(protocol) {}

// Five arguments select the port's direct Open, not the virtual one that takes a parameter object.
int T_NETPortParams::OpenNET(T_NETPort& port) {
  return port.Open(address, tcpPort, addressFamily, socketType, protocol);
}

// The caller owns the port; deleting it through IPort reaches the concrete class because that
// destructor is virtual.
std::unique_ptr<IPort> CreateCOMPort() { return std::make_unique<T_COMPort>(); }
std::unique_ptr<IPort> CreateNETPort() { return std::make_unique<T_NETPort>(); }

}  // namespace Lib_Ports
