/*
 * Moves IPv4 addresses between the address block copy and the dialog's address controls, through
 * two member arrays laid out like the id tables. OnInitDialog fills and shows them, then enables
 * the controls by the channel and I/O settings; OnOK reads the controls back and writes every
 * field. SetConfig must come before DoModal, because the block views start on null pointers.
 */
#include "line_addresses_dlg.h"

#include "customctrls.h"
#include "direction_rules.h"

namespace {

using A = ConfigLayout::Address;

constexpr int kRecipientIds[4][GROUP_COUNT] = {
    {2136, 2137, 2138}, {2148, 2149, 2150}, {2160, 2161, 2162}, {2172, 2173, 2174}};
// The columns must keep the order of kLineInterfaceFields: address, mask, gateway. The address ids
// lie apart from the other two, so no formula yields them.
constexpr int kLineInterfaceIds[2][3] = {{2188, 2184, 2185}, {2189, 2186, 2187}};
const ConfigLayout::ConfigField* const kLineInterfaceFields[2][3] = {
    {&A::li1Address, &A::li1Mask, &A::li1Gateway}, {&A::li2Address, &A::li2Mask, &A::li2Gateway}};

}  // namespace

CConfigZEB12::CConfigZEB12(CWnd* parent) : CDialogEx(IDD, parent) {}

void CConfigZEB12::SetConfig(ChannelConfig<const BYTE> channel, IoConfig<const BYTE> io, AddressConfig<> address) {
  m_channel = channel;
  m_io = io;
  m_address = address;
}

void CConfigZEB12::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  for (int row = 0; row < 4; ++row) {
    for (int g = 0; g < GROUP_COUNT; ++g) DDX_IPAddress(pDX, kRecipientIds[row][g], m_recipients[row][g]);
  }
  for (int li = 0; li < 2; ++li) {
    for (int f = 0; f < 3; ++f) DDX_IPAddress(pDX, kLineInterfaceIds[li][f], m_lineInterface[li][f]);
  }
}

BOOL CConfigZEB12::OnInitDialog() {
  CDialogEx::OnInitDialog();
  for (int row = 0; row < 4; ++row) {
    for (int g = 0; g < GROUP_COUNT; ++g) m_recipients[row][g] = m_address.Recipient(row, g);
  }
  for (int li = 0; li < 2; ++li) {
    for (int f = 0; f < 3; ++f) m_lineInterface[li][f] = m_address.Get(*kLineInterfaceFields[li][f]);
  }
  // The flags say "on" and the members say "off", so a cleared bit gives TRUE.
  m_li1Off = (m_channel.LineFlags() & LINE_FLAG_LI1_ON) == 0;
  m_li2Off = (m_channel.LineFlags() & LINE_FLAG_LI2_ON) == 0;
  UpdateData(FALSE);

  for (int row = 0; row < 4; ++row) {
    for (int g = 0; g < GROUP_COUNT; ++g) {
      if (CWnd* w = GetDlgItem(kRecipientIds[row][g]))
        w->EnableWindow(ConfigRules::RecipientEnabled(m_channel, m_io, row, g));
    }
  }
  for (int li = 0; li < 2; ++li) {
    const BOOL off = li == 0 ? m_li1Off : m_li2Off;
    for (int id : kLineInterfaceIds[li]) {
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!off);
    }
  }
  UpdateData(FALSE);
  return TRUE;
}

void CConfigZEB12::OnOK() {
  // An address with a number left blank keeps the dialog open, naming it.
  if (!UpdateData(TRUE)) return;
  for (int row = 0; row < 4; ++row) {
    for (int g = 0; g < GROUP_COUNT; ++g) m_address.SetRecipient(row, g, m_recipients[row][g]);
  }
  // Disabled controls are written too; they still hold the values loaded from the block.
  for (int li = 0; li < 2; ++li) {
    for (int f = 0; f < 3; ++f) m_address.Set(*kLineInterfaceFields[li][f], m_lineInterface[li][f]);
  }
  // Has to follow the Set calls, which would otherwise overwrite what it changes in the block.
  ConfigRules::ClearUnusedAddressFields(m_address);
  CDialogEx::OnOK();
}
