// Ending the program, or closing a document, while changes the user stopped
// waiting for still run on a device: the program asks first, and by default
// waits for them without blocking the window, tells how they ended, then
// ends or closes the document. A change whose document has gone is told in a
// box that names the document: it never goes only to that document's notes.
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "main_frame.h"
#include "msgbox.h"
#include "wnd.h"

#include <algorithm>

namespace {

constexpr UINT IDS_QUIT_WHILE_CHANGING = 60001;
constexpr UINT IDS_CLOSE_WHILE_CHANGING = 60002;
constexpr UINT IDS_DOCUMENT_OUTCOME = 60003;

CString Lines(const std::vector<CString>& outcomes) {
  CString text;
  for (const CString& outcome : outcomes) {
    if (!text.IsEmpty()) text += CString("\n");
    text += outcome;
  }
  return text;
}

void ShowDocumentOutcomes(const CString& documentName, const std::vector<CString>& outcomes) {
  if (outcomes.empty()) return;
  CString text;
  text.FormatMessage(IDS_DOCUMENT_OUTCOME, documentName, Lines(outcomes));
  AfxMessageBox(text, MB_ICONINFORMATION);
}

}  // namespace

CDALVCApp::RunningChanges* CDALVCApp::RunningOn(const LinkNotes* notes) {
  for (RunningChanges& entry : m_running)
    if (entry.notes.get() == notes) return &entry;
  return nullptr;
}

std::vector<CString> CDALVCApp::Forget(RunningChanges* entry) {
  std::vector<CString> outcomes = std::move(entry->outcomes);
  m_running.remove_if([entry](const RunningChanges& e) { return &e == entry; });
  return outcomes;
}

void CDALVCApp::ChangeRunsOn(const std::shared_ptr<LinkNotes>& notes) {
  ++m_changesRunning;
  RunningChanges* entry = RunningOn(notes.get());
  if (!entry) {
    m_running.emplace_back();
    entry = &m_running.back();
    entry->notes = notes;
  }
  ++entry->running;
}

void CDALVCApp::ChangeEnded(const std::shared_ptr<LinkNotes>& notes, const CString& outcome) {
  if (m_changesRunning > 0) --m_changesRunning;
  RunningChanges* entry = RunningOn(notes.get());
  if (entry && entry->running > 0) --entry->running;
  // The document's own box tells it: the document has gone, waits to close
  // once its changes have ended, or its close is being asked about.
  const bool toDocumentBox = entry && (entry->gone || entry->waitsToClose || entry->asking);
  if (!outcome.IsEmpty() && m_pMainWnd) {
    if (notes) notes->ChangeTold(outcome);
    // While another document is active, the pane is its link's.
    if (notes && notes.get() == ActiveLinkNotes()) SetPaneText(outcome, PANE_MESSAGE);
    if (toDocumentBox)
      entry->outcomes.push_back(outcome);
    else if (m_quitWaits)
      m_quitOutcomes.push_back(outcome);
  }
  // The question about the document's close, while it shows, decides itself.
  if (entry && entry->running == 0 && !entry->asking) {
    const bool gone = entry->gone;
    CDALVCDoc* waited = entry->waitsToClose;
    const CString name = gone ? entry->documentName : waited ? waited->GetDisplayName() : CString();
    const std::vector<CString> outcomes = Forget(entry);
    if (m_pMainWnd && (gone || waited)) {
      ShowDocumentOutcomes(name, outcomes);
      if (waited) CloseOnceFree(waited);
    }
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
  const CString text = Lines(m_quitOutcomes);
  m_quitOutcomes.clear();
  if (!text.IsEmpty()) AfxMessageBox(text, MB_ICONINFORMATION);
}

bool CDALVCApp::MayCloseDocument(CDALVCDoc& doc) {
  const std::shared_ptr<LinkNotes> notes = doc.m_linkNotes;
  RunningChanges* entry = RunningOn(notes.get());
  if (!entry || entry->running == 0) return true;
  if (entry->asking) return false;  // the question shows already
  // Asked again: this answer decides.
  entry->waitsToClose = nullptr;
  entry->asking = true;
  CString question;
  question.FormatMessage(IDS_CLOSE_WHILE_CHANGING, doc.GetDisplayName());
  const int answer = Lib_Fw::ShowMessageBoxUntil(
      nullptr, question, CString(), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1,
      [this, notes] { return RunningOn(notes.get())->running == 0; }, IDYES);
  // The entry stays while it is asked about.
  entry->asking = false;
  if (entry->running > 0) {
    if (answer == IDYES) entry->waitsToClose = &doc;  // ChangeEnded closes it
    if (answer != IDNO) entry->outcomes.clear();       // the pane told them
    return answer == IDNO;
  }
  // Every change has ended meanwhile: how, is told before the document closes.
  const std::vector<CString> outcomes = Forget(entry);
  if (answer == IDCANCEL) return false;
  ShowDocumentOutcomes(doc.GetDisplayName(), outcomes);
  return true;
}

void CDALVCApp::DocumentCloses(CDALVCDoc& doc) {
  std::erase(m_closeOnceFree, &doc);
  RunningChanges* entry = RunningOn(doc.m_linkNotes.get());
  if (!entry) return;
  entry->waitsToClose = nullptr;
  if (entry->running == 0) return;
  entry->gone = true;
  entry->documentName = doc.GetDisplayName();
}

void CDALVCApp::CloseOnceFree(CDALVCDoc* doc) {
  if (std::find(m_closeOnceFree.begin(), m_closeOnceFree.end(), doc) == m_closeOnceFree.end())
    m_closeOnceFree.push_back(doc);
  CloseDocumentsThatWaited();
}

void CDALVCApp::CloseDocumentsThatWaited() {
  // A dialog or a box is open: the document may be what it works on.
  while (!m_closeOnceFree.empty() && !IsModalLoopRunning()) {
    CDALVCDoc* doc = m_closeOnceFree.front();
    m_closeOnceFree.erase(m_closeOnceFree.begin());
    doc->CloseAfterWaiting();
  }
  if (auto* frame = GetMainFrame()) frame->LookForDocumentsToClose(!m_closeOnceFree.empty());
}
