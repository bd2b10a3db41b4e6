// Ending the program while changes the user stopped waiting for still run on
// a device: the program asks first, and by default waits for them without
// blocking the window, tells how they ended, then ends.
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "msgbox.h"
#include "wnd.h"

namespace {

constexpr UINT IDS_QUIT_WHILE_CHANGING = 60001;

}  // namespace

void CDALVCApp::ChangeRunsOn() { ++m_changesRunning; }

void CDALVCApp::ChangeEnded(LinkNotes* notes, const CString& outcome) {
  if (m_changesRunning > 0) --m_changesRunning;
  if (!outcome.IsEmpty() && m_pMainWnd) {
    if (notes) notes->ChangeTold(outcome);
    // While another document is active, the pane is its link's.
    if (notes && notes == ActiveLinkNotes()) SetPaneText(outcome, PANE_MESSAGE);
    if (m_quitWaits) m_quitOutcomes.push_back(outcome);
  }
  // While the question shows, it ends itself and decides.
  if (!m_quitWaits || m_changesRunning > 0 || m_askingToQuit) return;
  m_quitWaits = false;
  if (!m_pMainWnd || IsModalLoopRunning()) {
    // The user went on working meanwhile: the program stays.
    m_quitOutcomes.clear();
    return;
  }
  ShowQuitOutcomes();
  // The close goes the usual way (the questions about unsaved documents).
  ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_CLOSE, 0, 0);
}

bool CDALVCApp::MayQuit() {
  if (m_changesRunning == 0) {
    m_quitWaits = false;
    m_quitOutcomes.clear();
    return true;
  }
  m_quitWaits = true;
  m_askingToQuit = true;
  const int answer = Lib_Fw::ShowMessageBoxUntil(nullptr, CString::Loaded(IDS_QUIT_WHILE_CHANGING), CString(),
                                                 MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1,
                                                 [this] { return m_changesRunning == 0; }, IDYES);
  m_askingToQuit = false;
  if (answer == IDYES && m_changesRunning > 0) return false;  // waits on: ChangeEnded ends the program
  m_quitWaits = false;
  if (answer == IDYES) ShowQuitOutcomes();
  m_quitOutcomes.clear();
  return answer != IDCANCEL;
}

void CDALVCApp::ShowQuitOutcomes() {
  CString text;
  for (const CString& outcome : m_quitOutcomes) {
    if (!text.IsEmpty()) text += CString("\n");
    text += outcome;
  }
  m_quitOutcomes.clear();
  if (!text.IsEmpty()) AfxMessageBox(text, MB_ICONINFORMATION);
}
