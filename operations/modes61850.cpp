/*
 * Shows the device's IEC 61850 Test and Simulation flags as two check boxes and sends a changed
 * pair to the device. A click puts the choice into the document's request bytes and hands over two
 * page buffers with the request. The outcome arrives in OnDeviceNotify, which copies the buffers
 * into the document only on success and redraws the boxes from it. Between the two, m_pages holds
 * the buffers, and the set button and OK are disabled.
 */
#include "modes61850.h"

#include "device_request.h"
#include "msgbox.h"

#include <cstring>

namespace {

constexpr int IDC_TEST = 2287, IDC_SIMULATION = 2288, IDC_SET_MODE = 2289;
// Status page 0 byte 85: bit 5 Test, bit 6 Simulation.
constexpr std::size_t kModesByte = 85;
constexpr BYTE kTestBit = 0x20, kSimulationBit = 0x40;
constexpr UINT IDS_MODE_SET = 1355, IDS_MODE_NOT_SET = 1356;

}  // namespace

CModes61850::CModes61850(CWnd* parent) : CDeviceDialog(IDD, parent) {
  MapCommand(IDC_SET_MODE, &CModes61850::OnBnClickedSetMode);
}

void CModes61850::DoDataExchange(CDataExchange* pDX) {
  CDeviceDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_TEST, m_test);
  DDX_Check(pDX, IDC_SIMULATION, m_simulation);
}

void CModes61850::ShowModesOf(const CDALVCDoc& doc) {
  // Each mask picks one bit: a byte of 0x60 ticks both boxes, 0x20 only Test.
  m_test = (doc.m_statusPage0[kModesByte] & kTestBit) ? 1 : 0;
  m_simulation = (doc.m_statusPage0[kModesByte] & kSimulationBit) ? 1 : 0;
  UpdateData(FALSE);
}

BOOL CModes61850::OnInitDialog() {
  CDeviceDialog::OnInitDialog();
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return FALSE;
  ShowModesOf(*doc);
  return TRUE;
}

void CModes61850::EnableControls() {
  GetDlgItem(IDC_SET_MODE)->EnableWindow(TRUE);
  GetDlgItem(IDOK)->EnableWindow(TRUE);
  // Puts the members back into the boxes, so a tick changed while the request ran is lost.
  UpdateData(FALSE);
}

void CModes61850::OnBnClickedSetMode() {
  if (!Lib_Ops::RequireActiveDoc()) return;
  UpdateData(TRUE);
  CDALVCDoc* doc = nullptr;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return;
  // The request takes a whole byte per flag, unlike the status bits: Test alone goes out as 1, 0.
  doc->m_modes61850Request[0] = static_cast<BYTE>(m_test);
  doc->m_modes61850Request[1] = static_cast<BYTE>(m_simulation);
  GetDlgItem(IDC_SET_MODE)->EnableWindow(FALSE);
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  UpdateData(FALSE);
  // A page the device sends short keeps what the document held.
  auto pages = std::make_shared<StatusPages>();
  std::memcpy((*pages)[0].data(), doc->m_statusPage0, STATUS_PAGE_SIZE);
  std::memcpy((*pages)[1].data(), doc->m_statusPage1, STATUS_PAGE_SIZE);
  T_Protocol_DALVConv& protocol = *context->protocol;
  if (!WriteRequest(
          [&](AnswerFn cb) {
            return protocol.Set61850Mode(doc->m_modes61850Request, (*pages)[0].data(), (*pages)[1].data(), cb);
          },
          Lib_Ops::OutcomeById(ANS_61850_MODE, IDS_MODE_SET, IDS_MODE_NOT_SET), pages)) {
    AfxMessageBox(CString::Loaded(IDS_MODE_NOT_SET), MB_ICONINFORMATION);
    EnableControls();
    return;
  }
  // Set61850Mode was given raw pointers into these buffers, so they must outlive this call.
  m_pages = std::move(pages);
}

LRESULT CModes61850::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  Lib_Ops::UpdateConnectionStatus();
  const BYTE result = Lib_Ops::ResultOf(lParam);
  const int code = static_cast<int>(wParam);
  // The pages of the request this answer ends.
  std::shared_ptr<StatusPages> pages;
  // Moving leaves m_pages empty whatever the result; on a failure the buffers go unused and the
  // document keeps its old status.
  if (code == ANS_61850_MODE || code == ANS_LINK_ERROR) pages = std::move(m_pages);
  switch (code) {
    case ANS_61850_MODE:
      if (result == ToByte(Res::RES_OK)) {
        if (pages) {
          std::memcpy(doc->m_statusPage0, (*pages)[0].data(), STATUS_PAGE_SIZE);
          std::memcpy(doc->m_statusPage1, (*pages)[1].data(), STATUS_PAGE_SIZE);
        }
        // The pages are copied before the box opens: its message loop may let the document go,
        // hence the second lookup below.
        const CString text = CString::Loaded(IDS_MODE_SET);
        Lib_Ops::SetStatusMessage(text);
        AfxMessageBox(text, MB_ICONINFORMATION);
        EnableControls();
        // What the device reports, which may differ from what was sent.
        if (CDALVCDoc* shown = Lib_Ops::RequireActiveDoc()) ShowModesOf(*shown);
      } else if (result == ToByte(Res::RES_NOT_OK)) {
        const CString text = CString::Loaded(IDS_MODE_NOT_SET);
        AfxMessageBox(text, MB_ICONINFORMATION);
        Lib_Ops::SetStatusMessage(text);
        EnableControls();
      } else if (result == ToByte(Res::RES_SEQUENCE_ERROR)) {
        EnableControls();
        Lib_Ops::ShowTableMessage(CString::Loaded(Lib_Ops::IDS_SEQUENCE_ERROR), false);
      } else {
        // Other result codes only give the buttons back, with no text from here.
        EnableControls();
      }
      break;
    case ANS_LINK_ERROR:
      EnableControls();
      Lib_Ops::ShowLinkLost(result);
      break;
    default:
      break;
  }
  Lib_Ops::ShowBusyStatus();
  return 0;
}
