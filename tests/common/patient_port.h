// A serial port for the tests whose device is a fake converter on a
// pseudo-terminal: it waits for the fake as long as a busy machine needs.
#pragma once
#include <algorithm>
#include <memory>

#include "connections/link_connections.h"
#include "ports/ports.h"

namespace TestPorts {

// The program's serial port, but the read and write time-outs set on it (the
// login sets half a second, as a converter answers at once) wait at least
// PatientComPort::kWaitMs: a fake that a loaded machine leaves without the
// processor for a while still answers in time, and a test whose device does
// answer waits no longer for it. A time-out of 0 (none) and a read that
// returns at once stay as they are. Everything else is the real port's.
class PatientComPort : public Lib_Ports::IPort {
 public:
  static constexpr DWORD kWaitMs = 5000;

  int GetState(Lib_Ports::DCB* dcb) override { return m_port->GetState(dcb); }
  int GetTimeouts(Lib_Ports::COMMTIMEOUTS* timeouts) override { return m_port->GetTimeouts(timeouts); }
  Lib_Ports::T_PortSettings GetSettings() const override { return m_port->GetSettings(); }
  int SetState(const Lib_Ports::DCB* dcb) override { return m_port->SetState(dcb); }
  int SetTimeouts(const Lib_Ports::COMMTIMEOUTS* timeouts) override {
    if (!timeouts) return m_port->SetTimeouts(timeouts);
    Lib_Ports::COMMTIMEOUTS t = *timeouts;
    t.ReadIntervalTimeout = Patient(t.ReadIntervalTimeout);
    t.ReadTotalTimeoutConstant = Patient(t.ReadTotalTimeoutConstant);
    t.WriteTotalTimeoutConstant = Patient(t.WriteTotalTimeoutConstant);
    return m_port->SetTimeouts(&t);
  }
  int SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant, DWORD writeMultiplier,
                  DWORD writeConstant) override {
    return m_port->SetTimeouts(Patient(readInterval), readMultiplier, Patient(readConstant), writeMultiplier,
                               Patient(writeConstant));
  }
  int Search(std::shared_ptr<Lib_Ports::IPortParams> params) override { return m_port->Search(std::move(params)); }
  int Open(std::shared_ptr<Lib_Ports::IPortParams> params) override { return m_port->Open(std::move(params)); }
  int Close() override { return m_port->Close(); }
  int IsOpen() override { return m_port->IsOpen(); }
  unsigned long Read(char* buffer, unsigned count, bool useTimeout) override {
    return m_port->Read(buffer, count, useTimeout);
  }
  unsigned long Write(const char* buffer, unsigned count, bool useTimeout) override {
    return m_port->Write(buffer, count, useTimeout);
  }
  void ClearAllErrors() override { m_port->ClearAllErrors(); }
  CString GetErrorText() const override { return m_port->GetErrorText(); }
  void ClearBufTxRx() override { m_port->ClearBufTxRx(); }
  void DiscardUntilQuiet(unsigned quietMs, unsigned limitMs) override { m_port->DiscardUntilQuiet(quietMs, limitMs); }
  Lib_Ports::InputWait WaitForInput(std::int64_t deadlineMs) override { return m_port->WaitForInput(deadlineMs); }
  unsigned ReadWaitMs() const override { return m_port->ReadWaitMs(); }
  void SetGiveUpCheck(Lib_Ports::GiveUpCheck check) override { m_port->SetGiveUpCheck(std::move(check)); }
  bool LineGone() const override { return m_port->LineGone(); }

 private:
  static DWORD Patient(DWORD ms) { return ms == 0 || ms == Lib_Ports::MAXDWORD ? ms : std::max(ms, kWaitMs); }

  std::unique_ptr<Lib_Ports::IPort> m_port = Lib_Ports::CreateCOMPort();
};

// A serial link on a PatientComPort.
inline std::shared_ptr<Lib_Connections::T_COMConnection> PatientComLink() {
  return std::make_shared<Lib_Connections::T_COMConnection>(std::make_unique<PatientComPort>());
}

}  // namespace TestPorts
