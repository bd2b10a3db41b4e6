// Ending the program, or closing a document, while changes the user stopped
// waiting for still run on a device: the program asks first, and by default
// waits for them without blocking the window, tells how they ended, then
// ends or closes the document. A question stays until the user answers it.
// Once the user has been asked, how a change ended is told in a box, naming
// its document: it never goes only to the notes of a document that has
// gone, nor to a pane the user is leaving, nor to the pane of a document
// the user never looked at again. What waits (a box, a close, the end) is
// kept by the ClosingKeeper and done only while nothing is open, one act at
// a time, from the main frame's timer: never inside a question.
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "main_frame.h"
#include "msgbox.h"
#include "platform.h"
#include "wnd.h"

namespace {

constexpr UINT IDS_QUIT_WHILE_CHANGING = 60001;
constexpr UINT IDS_CLOSE_WHILE_CHANGING = 60002;
constexpr UINT IDS_DOCUMENT_OUTCOME = 60003;
constexpr UINT IDS_CLOSE_CHANGE_ENDED = 60004;
constexpr UINT IDS_QUIT_CHANGE_ENDED = 60005;

using Reply = ClosingKeeper::Reply;

Reply ReplyOf(int answer) { return answer == IDYES ? Reply::Wait : answer == IDNO ? Reply::Now : Reply::Keep; }

}  // namespace

CDALVCDoc* CDALVCApp::DocumentOf(const LinkNotes* notes) const {
  if (!notes) return nullptr;
  for (const auto& docTemplate : DocTemplates())
    for (const auto& document : docTemplate->Documents())
      if (auto* doc = dynamic_cast<CDALVCDoc*>(document.get()); doc && doc->m_linkNotes.get() == notes) return doc;
  return nullptr;
}

std::optional<CString> CDALVCApp::NameOf(const LinkNotes* notes) const {
  if (const CDALVCDoc* doc = DocumentOf(notes)) return doc->GetNameApart();
  return std::nullopt;
}

void CDALVCApp::Tell(const ClosingKeeper::Boxes& boxes) {
  for (const ClosingKeeper::Box& box : boxes) {
    if (box.outcomes.empty()) continue;
    CString lines;
    for (const CString& outcome : box.outcomes) {
      if (!lines.IsEmpty()) lines += CString("\n");
      lines += outcome;
    }
    CString text = lines;
    if (!box.document.IsEmpty()) text.FormatMessage(IDS_DOCUMENT_OUTCOME, box.document, lines);
    AfxMessageBox(text, MB_ICONINFORMATION);
  }
}

void CDALVCApp::FollowWhatWaits() {
  if (auto* frame = GetMainFrame())
    frame->LookForWhatWaits(m_pMainWnd && (m_closing.AnyDue() || m_closing.AnyUnread()));
}

void CDALVCApp::PaneRead(HWND window) {
  if (!m_closing.AnyUnread() || !m_pMainWnd || window != m_pMainWnd->GetSafeHwnd()) return;
  m_closing.Read();
  FollowWhatWaits();
}

bool CDALVCApp::PaneInSight() const {
  return m_pMainWnd && !IsModalOrPopupOpen() && !m_pMainWnd->IsIconic() && CWnd::GetActiveWindow() == m_pMainWnd;
}

ClosingKeeper::Change CDALVCApp::ChangeRunsOn(const std::shared_ptr<LinkNotes>& notes) { return m_closing.Runs(notes); }

void CDALVCApp::ChangeEnded(ClosingKeeper::Change change, const std::shared_ptr<LinkNotes>& notes,
                            const CString& outcome) {
  const bool tells = !outcome.IsEmpty() && m_pMainWnd;
  // While another document is active, the pane is its link's. Under a
  // question, a box or a dialog the user looks at that, and what it does
  // may well change the pane before they look at the window again.
  const bool active = tells && notes && notes.get() == ActiveLinkNotes();
  using Pane = ClosingKeeper::Pane;
  const Pane pane = !active ? Pane::Hidden : IsModalOrPopupOpen() ? Pane::Covered : Pane::Shown;
  if (!m_closing.Ended(change, tells ? outcome : CString(), pane, NameOf(notes.get()).value_or(CString()))) return;
  if (tells && notes) notes->ChangeTold(outcome);
  if (active) SetPaneText(outcome, PANE_MESSAGE);
  FollowWhatWaits();
}

void CDALVCApp::RunWhatWaited() {
  m_closing.Looked(PaneInSight(), Lib_Platform::TickMs(), Lib_Platform::TimerPeriod(ClosingKeeper::kReadAfterMs));
  // One act at a time, each judged as it comes, and only while nothing is
  // open: a box, a question or a dialog shown from here (or by anything
  // else) runs a loop of its own, in which the timer finds it open.
  while (m_pMainWnd && !IsModalOrPopupOpen()) {
    const ClosingKeeper::Act act = m_closing.NextDue([this](const LinkNotes* notes) { return NameOf(notes); });
    switch (act.kind) {
      case ClosingKeeper::Act::Kind::None:
        break;
      case ClosingKeeper::Act::Kind::Tell:
        Tell(act.boxes);
        continue;
      case ClosingKeeper::Act::Kind::Close:
        // Closed as the user would close it now: should a change of its own
        // run again, the question comes first.
        if (CDALVCDoc* doc = DocumentOf(act.notes.get())) CloseDocument(*doc, [doc] { doc->CloseAfterWaiting(); });
        continue;
      case ClosingKeeper::Act::Kind::Quit:
        // The end goes the usual way (the questions about unsaved documents).
        m_pMainWnd->SendMessage(WM_CLOSE);
        continue;
    }
    break;
  }
  FollowWhatWaits();
}

bool CDALVCApp::MayQuit() {
  if (!m_closing.AsksAtQuit()) return true;
  const int answer = Lib_Fw::ShowQuestionWhile(
      nullptr, CString::Loaded(IDS_QUIT_WHILE_CHANGING), CString(), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1,
      [this] { return m_closing.Running() == 0; }, CString::Loaded(IDS_QUIT_CHANGE_ENDED));
  ClosingKeeper::Boxes tell;
  const bool ends = m_closing.QuitAnswered(ReplyOf(answer), tell);
  Tell(tell);
  FollowWhatWaits();
  return ends;
}

bool CDALVCApp::SaveBeforeQuitting() {
  const ClosingKeeper::NameOf nameOf = [this](const LinkNotes* notes) { return NameOf(notes); };
  // What the user has not been told comes before the documents are asked about.
  Tell(m_closing.OwedAtQuit(nameOf));
  const bool leaving = SaveAllModified() != FALSE;
  Tell(m_closing.QuitDecided(leaving, nameOf));
  FollowWhatWaits();
  return leaving;
}

bool CDALVCApp::MayCloseDocument(CDALVCDoc& doc) {
  const std::shared_ptr<LinkNotes> notes = doc.m_linkNotes;
  bool underWay = false;
  if (!m_closing.AsksAtClose(notes.get(), underWay)) return !underWay;
  m_closing.CloseAsked(notes.get());
  const CString name = doc.GetNameApart();
  CString question, ended;
  question.FormatMessage(IDS_CLOSE_WHILE_CHANGING, name);
  ended.FormatMessage(IDS_CLOSE_CHANGE_ENDED, name);
  const int answer = Lib_Fw::ShowQuestionWhile(
      nullptr, question, CString(), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1,
      [this, notes] { return !m_closing.Runs(notes.get()); }, ended);
  std::vector<CString> tell;
  const bool goesOn = m_closing.CloseAnswered(notes.get(), ReplyOf(answer), tell);
  // Found again: the question ran a loop of its own.
  const CDALVCDoc* open = DocumentOf(notes.get());
  Tell({{open ? open->GetNameApart() : name, tell}});
  FollowWhatWaits();
  return goesOn;
}

void CDALVCApp::CloseDocument(CDALVCDoc& doc, const std::function<void()>& close) {
  const std::shared_ptr<LinkNotes> notes = doc.m_linkNotes;
  if (!MayCloseDocument(doc)) return;
  close();  // `doc` may be gone from here on
  // The document stayed after all (its unsaved changes kept): what came
  // meanwhile is told now; what comes later goes to its pane.
  const std::vector<CString> kept = m_closing.CloseEnded(notes.get());
  if (const CDALVCDoc* open = DocumentOf(notes.get())) {
    Tell({{open->GetNameApart(), kept}});
    // Kept while the program waits to end: it stays, or its end would ask
    // about this document again.
    Tell(m_closing.QuitKept());
  }
  FollowWhatWaits();
}

void CDALVCApp::DocumentCloses(CDALVCDoc& doc) {
  m_closing.Gone(doc.m_linkNotes.get(), doc.GetNameApart());
  FollowWhatWaits();
}

void CDALVCApp::DocumentMadeActive() {
  m_closing.MadeActive(ActiveLinkNotes());
  FollowWhatWaits();
}
