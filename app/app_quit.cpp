// Ending the program, or closing a document, while changes the user stopped
// waiting for still run on a device: the program asks first, and by default
// waits for them without blocking the window, tells how they ended, then
// ends or closes the document. A question stays until the user answers it.
// Once the user has been asked, how a change ended is told in a box, naming
// its document when the question was that document's: it never goes only to
// the notes of a document that has gone, nor to a pane the user is leaving.
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "main_frame.h"
#include "msgbox.h"
#include "wnd.h"

#include <algorithm>
#include <utility>

namespace {

constexpr UINT IDS_QUIT_WHILE_CHANGING = 60001;
constexpr UINT IDS_CLOSE_WHILE_CHANGING = 60002;
constexpr UINT IDS_DOCUMENT_OUTCOME = 60003;
constexpr UINT IDS_CLOSE_CHANGE_ENDED = 60004;
constexpr UINT IDS_QUIT_CHANGE_ENDED = 60005;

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

// Holds back the boxes of outcomes while it lives.
class HoldingBoxes {
 public:
  explicit HoldingBoxes(int& count) : m_count(count) { ++m_count; }
  ~HoldingBoxes() { --m_count; }
  HoldingBoxes(const HoldingBoxes&) = delete;
  HoldingBoxes& operator=(const HoldingBoxes&) = delete;

 private:
  int& m_count;
};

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

std::vector<CString> CDALVCApp::TakeKept(RunningChanges* entry) {
  if (!entry) return {};
  if (entry->running == 0) return Forget(entry);
  entry->fate = Fate::Stays;
  return std::exchange(entry->outcomes, {});
}

CDALVCDoc* CDALVCApp::DocumentOf(const LinkNotes* notes) const {
  if (!notes) return nullptr;
  for (const auto& docTemplate : DocTemplates())
    for (const auto& document : docTemplate->Documents())
      if (auto* doc = dynamic_cast<CDALVCDoc*>(document.get()); doc && doc->m_linkNotes.get() == notes) return doc;
  return nullptr;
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
  if (!outcome.IsEmpty() && m_pMainWnd) {
    if (notes) notes->ChangeTold(outcome);
    // While another document is active, the pane is its link's.
    if (notes && notes.get() == ActiveLinkNotes()) SetPaneText(outcome, PANE_MESSAGE);
    // The user was asked about the document's close: its own box tells it.
    if (entry && entry->fate != Fate::Stays)
      entry->outcomes.push_back(outcome);
    else if (m_quit != Quit::No)
      m_quitOutcomes.push_back(outcome);
  }
  if (entry && entry->running == 0 && entry->fate == Fate::Stays) Forget(entry);
  SettleChanges();
}

void CDALVCApp::SettleChanges() {
  if (m_settling) return;  // the loop below, in a box of its own, goes on once it closes
  m_settling = true;
  while (m_pMainWnd && m_holdingBoxes == 0) {
    // A document closed, or waiting to close, whose changes have all ended.
    auto due = std::find_if(m_running.begin(), m_running.end(), [](const RunningChanges& e) {
      return e.running == 0 && (e.fate == Fate::Gone || e.fate == Fate::WaitsToClose);
    });
    if (due != m_running.end()) {
      const std::shared_ptr<LinkNotes> notes = due->notes;
      const CDALVCDoc* open = due->fate == Fate::WaitsToClose ? DocumentOf(notes.get()) : nullptr;
      const CString name = open ? open->GetDisplayName() : due->documentName;
      const std::vector<CString> outcomes = Forget(&*due);
      // The box runs a loop of its own: the document is found again after it.
      ShowDocumentOutcomes(name, outcomes);
      if (open) m_closeOnceFree.push_back(notes);
      continue;
    }
    if (m_quit == Quit::Waits && m_changesRunning == 0) {
      m_quit = Quit::No;
      ShowQuitOutcomes();
      m_quitOnceFree = true;
      continue;
    }
    // A dialog or a box is open: a document may be what it works on.
    if (IsModalLoopRunning()) break;
    if (!m_closeOnceFree.empty()) {
      const std::shared_ptr<LinkNotes> notes = m_closeOnceFree.front();
      m_closeOnceFree.erase(m_closeOnceFree.begin());
      if (CDALVCDoc* doc = DocumentOf(notes.get())) {
        HoldingBoxes holding(m_holdingBoxes);
        doc->CloseAfterWaiting();
      }
      continue;
    }
    if (m_quitOnceFree) {
      m_quitOnceFree = false;
      // The end goes the usual way (the questions about unsaved documents).
      ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    break;
  }
  m_settling = false;
  if (auto* frame = GetMainFrame())
    frame->LookForDocumentsToClose(m_pMainWnd && (!m_closeOnceFree.empty() || m_quitOnceFree));
}

void CDALVCApp::CloseDocumentsThatWaited() { SettleChanges(); }

bool CDALVCApp::MayQuit() {
  if (m_changesRunning == 0) {
    m_quit = Quit::No;
    m_quitOutcomes.clear();
    return true;
  }
  // Asked again while it waits: this answer decides.
  m_quit = Quit::Asked;
  int answer = IDCANCEL;
  {
    HoldingBoxes holding(m_holdingBoxes);
    answer = Lib_Fw::ShowQuestionWhile(nullptr, CString::Loaded(IDS_QUIT_WHILE_CHANGING), CString(),
                                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1,
                                       [this] { return m_changesRunning == 0; }, CString::Loaded(IDS_QUIT_CHANGE_ENDED));
  }
  if (answer == IDYES && m_changesRunning > 0) {
    m_quit = Quit::Waits;  // the last change's end ends the program
    SettleChanges();
    return false;
  }
  // What has ended is told now: before the program ends, or as it stays.
  m_quit = answer == IDCANCEL ? Quit::No : Quit::Leaving;
  ShowQuitOutcomes();
  SettleChanges();
  return answer != IDCANCEL;
}

bool CDALVCApp::SaveBeforeQuitting() {
  bool leaving = false;
  {
    HoldingBoxes holding(m_holdingBoxes);
    leaving = SaveAllModified() != FALSE;
  }
  m_quit = Quit::No;
  ShowQuitOutcomes();
  SettleChanges();
  return leaving;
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
  if (entry->fate == Fate::Asked || entry->fate == Fate::Closing) return false;  // under way already
  // Asked again while it waits to close: this answer decides.
  entry->fate = Fate::Asked;
  const CString name = doc.GetDisplayName();
  CString question, ended;
  question.FormatMessage(IDS_CLOSE_WHILE_CHANGING, name);
  ended.FormatMessage(IDS_CLOSE_CHANGE_ENDED, name);
  int answer = IDCANCEL;
  {
    HoldingBoxes holding(m_holdingBoxes);
    answer = Lib_Fw::ShowQuestionWhile(
        nullptr, question, CString(), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1,
        [this, notes] {
          const RunningChanges* asked = RunningOn(notes.get());
          return !asked || asked->running == 0;
        },
        ended);
  }
  // Found again: the question ran a loop of its own.
  entry = RunningOn(notes.get());
  const bool running = entry && entry->running > 0;
  if (running && answer != IDCANCEL) {
    // "Да": closes once they have ended; "Нет": closes now, and what comes is
    // kept for a box until the document has gone or stayed.
    entry->fate = answer == IDYES ? Fate::WaitsToClose : Fate::Closing;
    if (answer == IDYES) SettleChanges();
    return answer == IDNO;
  }
  // Kept ("Отмена"), or every change has ended meanwhile: what has ended is
  // told now, before the document closes.
  ShowDocumentOutcomes(name, TakeKept(entry));
  SettleChanges();
  return answer != IDCANCEL;
}

void CDALVCApp::CloseDocument(CDALVCDoc& doc, const std::function<void()>& close) {
  const std::shared_ptr<LinkNotes> notes = doc.m_linkNotes;
  if (!MayCloseDocument(doc)) return;
  const RunningChanges* entry = RunningOn(notes.get());
  if (!entry || entry->fate != Fate::Closing) {
    close();
    return;
  }
  {
    HoldingBoxes holding(m_holdingBoxes);
    close();  // `doc` may be gone from here on
  }
  if (RunningChanges* kept = RunningOn(notes.get()); kept && kept->fate == Fate::Closing) {
    // The document stayed after all (its unsaved changes kept): what came
    // meanwhile is told now; what comes later goes to its pane.
    const std::vector<CString> outcomes = TakeKept(kept);
    if (const CDALVCDoc* open = DocumentOf(notes.get())) ShowDocumentOutcomes(open->GetDisplayName(), outcomes);
  }
  // A document gone meanwhile whose changes have all ended is told now.
  SettleChanges();
}

void CDALVCApp::DocumentCloses(CDALVCDoc& doc) {
  std::erase(m_closeOnceFree, doc.m_linkNotes);
  RunningChanges* entry = RunningOn(doc.m_linkNotes.get());
  if (!entry) return;
  if (entry->running == 0 && entry->outcomes.empty()) {
    Forget(entry);
    return;
  }
  entry->fate = Fate::Gone;
  entry->documentName = doc.GetDisplayName();
}
