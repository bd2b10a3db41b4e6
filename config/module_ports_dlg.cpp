/*
 * Shows and stores the address, mask and gateway of ports A and B in the time block copy. The same
 * [port][field] index runs through the id table, the field table and m_ports, so all three must
 * keep one layout.
 */
#include "module_ports_dlg.h"

#include "customctrls.h"

namespace {

using T = ConfigLayout::Time;

// Ids alternate between the ports: address 2265 and 2266, mask 2267 and 2268, gateway 2269 and
// 2270.
constexpr int kPortIds[2][3] = {{2265, 2267, 2269}, {2266, 2268, 2270}};
const ConfigLayout::ConfigField* const kPortFields[2][3] = {
    {&T::portAAddress, &T::portAMask, &T::portAGateway}, {&T::portBAddress, &T::portBMask, &T::portBGateway}};

}  // namespace

CConfigZEB14::CConfigZEB14(CWnd* parent) : C_DLG(IDD, parent) {}

void CConfigZEB14::SetConfig(TimeConfig<> time) { m_time = time; }

void CConfigZEB14::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  for (int p = 0; p < 2; ++p) {
    for (int f = 0; f < 3; ++f) DDX_IPAddress(pDX, kPortIds[p][f], m_ports[p][f]);
  }
}

BOOL CConfigZEB14::OnInitDialog() {
  C_DLG::OnInitDialog();
  for (int p = 0; p < 2; ++p) {
    for (int f = 0; f < 3; ++f) m_ports[p][f] = m_time.Get(*kPortFields[p][f]);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CConfigZEB14::OnOK() {
  // An address with a number left blank keeps the dialog open, naming it.
  if (!UpdateData(TRUE)) return;
  for (int p = 0; p < 2; ++p) {
    for (int f = 0; f < 3; ++f) m_time.Set(*kPortFields[p][f], m_ports[p][f]);
  }
  C_DLG::OnOK();
}
