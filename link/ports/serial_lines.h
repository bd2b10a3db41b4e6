// How the serial line settings (DCB) map onto a Linux tty (termios).
#pragma once
#include "ports/commtypes.h"

#include <termios.h>

namespace Lib_Ports {

// The changes an open makes to the line settings the driver reported:
// baud rate and byte size always; parity 0 to 4 and stop bits 0 to 2 when in
// range (other values keep the driver's); DSR sensitivity off; then the flow
// control table (0 none, 1 RTS/CTS, 2 DTR/CTS, 3 RTS/DSR, 4 DTR/DSR,
// 5 XON/XOFF; other values change nothing).
void ApplyOpenSettings(DCB* dcb, int baud, int parity, int byteSize, int stopBits, int flow);

// DCB -> termios, always raw. Mapping:
//  - parity mark and space use CMSPAR; one and a half stop bits become the
//    UART's long stop (CSTOPB: 1.5 bits with 5 data bits, else 2);
//  - CTS output flow or RTS handshake both switch on CRTSCTS (the kernel
//    couples the two directions);
//  - DSR output flow, DSR sensitivity and the DTR handshake have no Linux
//    equivalent: they are kept beside the line and read back, the line itself
//    is not watched (a DTR handshake simply keeps DTR raised);
//  - RTS toggle has no equivalent either and keeps RTS raised;
//  - XON/XOFF maps to IXON/IXOFF with VSTART/VSTOP; the kernel chooses its
//    own thresholds, so XonLim/XoffLim are only kept.
// false with errno EINVAL for a baud rate, byte size, parity or stop-bits
// value the tty cannot take.
bool DcbToTermios(const DCB& dcb, termios* tio);

// termios -> DCB. Fields a tty cannot hold come from `shadow` (what was last
// set) when given, else from the modem lines (`modemLines` as TIOCMGET gives
// them, or -1 when the device has none: DTR and RTS then count as raised).
DCB TermiosToDcb(const termios& tio, const DCB* shadow, int modemLines);

}  // namespace Lib_Ports
