/*
 * Translates serial line settings between a DCB and a termios, in both directions, and merges the
 * settings of an open into a DCB. Both directions share one baud table, so a rate missing from it
 * can neither be set nor read back. What a termios cannot hold is lost on the way down, which is
 * why the way back accepts the DCB last set. The functions work only on the records passed in;
 * reading and writing the device is left to the caller.
 */
#include "ports/serial_lines.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace Lib_Ports {

namespace {

struct BaudEntry {
  DWORD rate;
  speed_t code;
};

constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Writes code only on a match, so the caller must not use it after false.
bool BaudCode(DWORD rate, speed_t* code) {
  for (const auto& e : kBauds) {
    if (e.rate == rate) {
      *code = e.code;
      return true;
    }
  }
  return false;
}

// A code outside the table gives 0, which is no table rate; a DCB carrying it would be refused by
// DcbToTermios.
DWORD BaudRate(speed_t code) {
  for (const auto& e : kBauds)
    if (e.code == code) return e.rate;
  return 0;
}

}  // namespace

void ApplyOpenSettings(DCB* dcb, int baud, int parity, int byteSize, int stopBits, int flow) {
  DCB& d = *dcb;
  d.BaudRate = static_cast<DWORD>(baud);
  if (parity >= 0 && parity <= 4) d.Parity = static_cast<BYTE>(parity);
  // Not checked here: a size of 9 passes and is refused later by DcbToTermios.
  d.ByteSize = static_cast<BYTE>(byteSize);
  if (stopBits >= 0 && stopBits <= 2) d.StopBits = static_cast<BYTE>(stopBits);
  d.fDsrSensitivity = 0;
  // Each case from 0 to 5 sets the CTS, DSR and XON/XOFF flow flags, also those it does not use,
  // so none of them is left over from the driver's settings.
  switch (flow) {
    case 0:  // none
      d.fOutxCtsFlow = 0;
      d.fOutxDsrFlow = 0;
      d.fOutX = d.fInX = 0;
      break;
    case 1:  // RTS/CTS
      d.fOutxCtsFlow = 1;
      d.fOutxDsrFlow = 0;
      d.fRtsControl = RTS_CONTROL_HANDSHAKE;
      d.fOutX = d.fInX = 0;
      break;
    case 2:  // DTR/CTS
      d.fOutxCtsFlow = 1;
      d.fOutxDsrFlow = 0;
      d.fDtrControl = DTR_CONTROL_HANDSHAKE;
      d.fOutX = d.fInX = 0;
      break;
    case 3:  // RTS/DSR
      d.fOutxCtsFlow = 0;
      d.fOutxDsrFlow = 1;
      d.fRtsControl = RTS_CONTROL_HANDSHAKE;
      d.fOutX = d.fInX = 0;
      break;
    case 4:  // DTR/DSR
      d.fOutxCtsFlow = 0;
      d.fOutxDsrFlow = 1;
      d.fDtrControl = DTR_CONTROL_HANDSHAKE;
      d.fOutX = d.fInX = 0;
      break;
    case 5:  // XON/XOFF
      d.fOutxCtsFlow = 0;
      d.fOutxDsrFlow = 0;
      d.fOutX = d.fInX = 1;
      // The ASCII control characters DC1 and DC3, the usual XON and XOFF.
      d.XonChar = 0x11;
      d.XoffChar = 0x13;
      d.XonLim = 100;
      d.XoffLim = 100;
      break;
    default:
      break;
  }
}

bool DcbToTermios(const DCB& d, termios* out) {
  // Works on a copy that is stored only at the end, so a refused value leaves *out as it was. On
  // entry *out must hold valid settings, because bits not named below pass through.
  termios tio = *out;
  speed_t speed;
  if (!BaudCode(d.BaudRate, &speed)) {
    errno = EINVAL;
    return false;
  }
  tcflag_t size;
  switch (d.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: errno = EINVAL; return false;
  }
  // The tty must not translate, strip or act on bytes: with ICRNL left on, a received 0x0D would
  // arrive as 0x0A. The flow and parity-check bits are cleared too, so that only the DCB decides
  // them below.
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The code below only adds bits, so the old ones must go first; otherwise a former CS8 would
  // survive a change to CS7.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line, so a cable without it does not block the port; CREAD turns
  // the receiver on.
  tio.c_cflag |= CLOCAL | CREAD | size;
  switch (d.Parity) {
    case NOPARITY: break;
    case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: tio.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed, and PARODD selects its value: set for 1 (mark), clear
    // for 0 (space).
    case MARKPARITY: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
    default: errno = EINVAL; return false;
  }
  if (d.fParity && d.Parity != NOPARITY) tio.c_iflag |= INPCK;
  switch (d.StopBits) {
    case ONESTOPBIT: break;
    case ONE5STOPBITS:
    case TWOSTOPBITS: tio.c_cflag |= CSTOPB; break;
    default: errno = EINVAL; return false;
  }
  if (d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
  if (d.fOutX) tio.c_iflag |= IXON;
  if (d.fInX) tio.c_iflag |= IXOFF;
  tio.c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
  tio.c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
  // Both 0 make a non-canonical read return at once with whatever is there, even nothing, so any
  // waiting has to happen outside the read.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  *out = tio;
  return true;
}

DCB TermiosToDcb(const termios& tio, const DCB* shadow, int modemLines) {
  DCB d;
  // The output speed stands for both directions, as DcbToTermios sets them alike.
  d.BaudRate = BaudRate(cfgetospeed(&tio));
  switch (tio.c_cflag & CSIZE) {
    case CS5: d.ByteSize = 5; break;
    case CS6: d.ByteSize = 6; break;
    case CS7: d.ByteSize = 7; break;
    default: d.ByteSize = 8; break;
  }
  if (!(tio.c_cflag & PARENB))
    d.Parity = NOPARITY;
  else if (tio.c_cflag & CMSPAR)
    d.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else
    d.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  d.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
  d.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  const bool rtscts = (tio.c_cflag & CRTSCTS) != 0;
  d.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
  d.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
  d.XonChar = static_cast<char>(tio.c_cc[VSTART]);
  d.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);

  // With a shadow, the flow and modem control fields are taken from it, and neither CRTSCTS nor
  // modemLines is consulted.
  if (shadow) {
    d.fOutxCtsFlow = shadow->fOutxCtsFlow;
    d.fOutxDsrFlow = shadow->fOutxDsrFlow;
    d.fDtrControl = shadow->fDtrControl;
    d.fRtsControl = shadow->fRtsControl;
    d.fDsrSensitivity = shadow->fDsrSensitivity;
    d.fTXContinueOnXoff = shadow->fTXContinueOnXoff;
    d.fErrorChar = shadow->fErrorChar;
    d.fNull = shadow->fNull;
    d.fAbortOnError = shadow->fAbortOnError;
    d.XonLim = shadow->XonLim;
    d.XoffLim = shadow->XoffLim;
    d.ErrorChar = shadow->ErrorChar;
    d.EofChar = shadow->EofChar;
    d.EvtChar = shadow->EvtChar;
    // CSTOPB stands for 1.5 and 2 stop bits alike. The shadow settles which, but only while the
    // line still has CSTOPB; a line since changed to one stop bit reads as one.
    if (d.StopBits == TWOSTOPBITS && shadow->StopBits == ONE5STOPBITS) d.StopBits = ONE5STOPBITS;
  } else {
    const bool dtr = modemLines < 0 || (modemLines & TIOCM_DTR);
    const bool rts = modemLines < 0 || (modemLines & TIOCM_RTS);
    d.fOutxCtsFlow = rtscts ? 1 : 0;
    d.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    // CRTSCTS covers both directions, so a DCB that asked for CTS flow alone reads back without a
    // shadow as CTS flow plus RTS handshake.
    d.fRtsControl = rtscts ? RTS_CONTROL_HANDSHAKE : (rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
  }
  return d;
}

}  // namespace Lib_Ports
