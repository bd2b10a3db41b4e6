#include "loop_test_dlg.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "journal_dialog_support.h"
#include "msgbox.h"

#include <cstring>

namespace {

constexpr UINT IDS_ERROR = 422;
constexpr UINT IDS_NOT_READ = 530;      // "Ошибка чтения петлевого теста"
constexpr UINT IDS_NOT_STARTED = 1177;

// Posted by the poll watch once the connection has run the poll (WPARAM: the
// display it belongs to): it comes after any answer the poll posted itself.
constexpr UINT WM_LOOPTEST_POLL_RAN = WM_APP + 1001;

using Lib_Journals::Outcome;

// A failed test, by result: link failures set the pane first, the device's
// refusals show their box first; any other result only the pane.
Outcome LoopTestFailure(BYTE result) {
  switch (static_cast<Res>(result)) {
    case Res::RES_TXRX_ERROR:
    case Res::RES_FRAME_ERROR:
    case Res::RES_TIMEOUT: {
      const UINT text = Lib_Ops::OwnAnswerTextId(result);
      return Outcome{text, true, text};
    }
    case Res::RES_NOT_OK: return Outcome{IDS_NOT_READ, true, IDS_NOT_READ, MB_ICONERROR, true};
    default: break;
  }
  if (const UINT status = Lib_Journals::DeviceStatusTextId(result)) return Outcome{status, true, status, MB_ICONERROR, true};
  return Outcome{IDS_ERROR, true, 0};
}

// The document's results page as it is now (the connection has run what
// writes it).
Lib_LoopTest::Page PageOf(const CDALVCDoc& doc) {
  Lib_LoopTest::Page page;
  std::memcpy(page.data(), doc.m_counterPage3, page.size());
  return page;
}

}  // namespace

// The display under way: its steps, and the document and connection context
// of the test (the dialog is modal: both stay while it runs).
struct CLoopTestDialog::Showing {
  Lib_LoopTest::Display display;
  CDALVCDoc* doc;
  ConnectionContext* context;
  WPARAM number;  // of the dialog's displays
};

CLoopTestDialog::CLoopTestDialog(const Lib_LoopTest::Layout& layout, CWnd* parent)
    : C_DLG(layout.templateId, parent), m_layout(layout) {
  for (const Lib_LoopTest::StartButton& button : Lib_LoopTest::StartButtons(layout))
    MapCommand(static_cast<UINT>(button.id), [this, button] { OnBnClickedTest(button); });
  MapMessage(WM_LOOPTEST_POLL_RAN, &CLoopTestDialog::OnPollRan);
}

CLoopTestDialog::~CLoopTestDialog() = default;

void CLoopTestDialog::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  for (int r = 0; r < Lib_LoopTest::RESULT_COUNT; ++r)
    DDX_Text(pDX, Lib_LoopTest::ResultStatic(m_layout, r), m_resultText[r]);
}

void CLoopTestDialog::SetControlsEnabled(BOOL buttons, BOOL closeItem) {
  GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (closeItem ? MF_ENABLED : MF_DISABLED));
  for (int id : Lib_LoopTest::SwitchedControls(m_layout)) GetDlgItem(id)->EnableWindow(buttons);
  UpdateData(FALSE);
}

// The Close item stays: Esc and the close box give the start up (OnCancel).
void CLoopTestDialog::DisableControls() { SetControlsEnabled(FALSE, TRUE); }
void CLoopTestDialog::EnableControls() { SetControlsEnabled(TRUE, TRUE); }

void CLoopTestDialog::OnBnClickedTest(const Lib_LoopTest::StartButton& button) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  m_displayGroup = button.displayGroup;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return;
  const BYTE code = button.code;
  const int queued = context->protocol ? m_own.HandIn([&] {
    return context->protocol->StartLoopTest(&code, doc->m_counterPage3, m_notifyCallback);
  })
                                       : 0;
  DisableControls();
  if (queued) {
    m_starting = true;
    Lib_Ops::ShowBusyStatus();
    return;
  }
  EnableControls();
  MessageBox(CString::Loaded(IDS_NOT_STARTED), CString(), MB_OK | MB_ICONERROR);
}

BOOL CLoopTestDialog::OnInitDialog() {
  m_gaveUp = m_starting = m_polling = false;
  return C_DLG::OnInitDialog();
}

LRESULT CLoopTestDialog::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  // The answer of a start given up as the dialog ends (handed over while its
  // window goes) is no news: the panes follow the link once it has ended.
  if (m_gaveUp) return 0;
  Lib_Ops::UpdateConnectionStatus();
  const int code = static_cast<int>(wParam);
  if (code == ANS_LOOP_TEST || code == ANS_COUNTERS_BLOCK3) {
    if (code == ANS_LOOP_TEST) m_starting = false;
    // A results poll answers only when its request could not be written.
    const BYTE result = code == ANS_COUNTERS_BLOCK3 ? ToByte(Res::RES_TXRX_ERROR) : Lib_Ops::ResultOf(lParam);
    if (result == ToByte(Res::RES_OK) || result == ToByte(Res::RES_NOT_SETTLED)) {
      ShowResults(m_displayGroup);
    } else if (IsNotSent(result)) {
      // The link closed before the start's turn: nothing went.
      StopDisplay();
      Lib_Ops::TellNotSent();
      EnableControls();
    } else {
      // Nothing more is polled while the box is open.
      StopDisplay();
      Lib_Journals::ShowFailure(LoopTestFailure(result), this);
      EnableControls();
    }
  }
  Lib_Ops::ShowBusyStatus();
  return 0;
}

// ---------------------------------------------------------------- the results display

int CLoopTestDialog::ShowResults(BYTE displayGroup) {
  StopDisplay();
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  Lib_LoopTest::Display display(m_layout.mode, displayGroup,
                                doc ? Lib_LoopTest::GroupSlotsOf(doc->m_pConfig[BLOCK_CHANNEL], m_layout.mode)
                                    : Lib_LoopTest::GroupSlots{});
  if (!doc || !display.Valid()) {
    EnableControls();
    return 0;
  }
  if (display.Begin(PageOf(*doc), m_resultText) == Lib_LoopTest::Display::Next::Done) {
    EnableControls();
    return 1;
  }
  m_display = std::make_unique<Showing>(Showing{display, doc, Lib_Ops::CurrentContext(), ++m_displays});
  // The buttons stay off; Esc and the title-bar close end the display.
  SetControlsEnabled(FALSE, TRUE);
  SetTimer(TIMER_DISPLAY_PAUSE, display.PauseMs());
  return 1;
}

void CLoopTestDialog::OnTimer(UINT_PTR id) {
  if (id == TIMER_DISPLAY_PAUSE) {
    KillTimer(TIMER_DISPLAY_PAUSE);
    if (m_display) PollAfterPause();
    return;
  }
  if (id == TIMER_POLL_WATCH) {
    if (!m_display) {
      KillTimer(TIMER_POLL_WATCH);
      return;
    }
    const ConnectionContext* context = m_display->context;
    if (context && context->connection && context->connection->IsBusy()) return;
    KillTimer(TIMER_POLL_WATCH);
    PostMessage(WM_LOOPTEST_POLL_RAN, m_display->number);
    return;
  }
  C_DLG::OnTimer(id);
}

void CLoopTestDialog::PollAfterPause() {
  ConnectionContext* context = m_display->context;
  if (!context || !context->protocol ||
      !m_own.HandIn([&] { return context->protocol->PollLoopTestResults(m_display->doc->m_counterPage3); })) {
    EndDisplayLinkLost();
    return;
  }
  m_polling = true;
  Lib_Ops::ShowBusyStatus();
  SetTimer(TIMER_POLL_WATCH, POLL_WATCH_MS);
}

LRESULT CLoopTestDialog::OnPollRan(WPARAM number, LPARAM) {
  // Ended meanwhile: the poll's own answer (it could not be written) came first.
  if (!m_display || m_display->number != number) return 0;
  m_polling = false;
  const ConnectionContext* context = m_display->context;
  if (!context || !context->connection || !context->connection->IsConnected()) {
    EndDisplayLinkLost();
    return 0;
  }
  const Lib_LoopTest::Display::Next next = m_display->display.AfterPoll(PageOf(*m_display->doc), m_resultText);
  UpdateData(FALSE);
  if (next == Lib_LoopTest::Display::Next::Done) {
    EndDisplay();
    return 0;
  }
  SetTimer(TIMER_DISPLAY_PAUSE, m_display->display.PauseMs());
  return 0;
}

void CLoopTestDialog::StopDisplay() {
  if (!m_display) return;
  m_polling = false;
  m_display.reset();
  KillTimer(TIMER_DISPLAY_PAUSE);
  KillTimer(TIMER_POLL_WATCH);
}

void CLoopTestDialog::EndDisplay() {
  StopDisplay();
  EnableControls();
  Lib_Ops::ShowBusyStatus();
}

// A poll failed on the line (the protocol dropped the link) or was refused:
// "Ошибка чтения петлевого теста" in the pane, and in the box with what went
// wrong in words and that the link was closed.
void CLoopTestDialog::EndDisplayLinkLost() {
  StopDisplay();
  const CString text = CString::Loaded(IDS_NOT_READ);
  Lib_Ops::SetFailureMessage(text);
  Lib_Ops::ShowDisconnectedPanes();
  MessageBox(Lib_Ops::WithLinkClosed(Lib_Ops::WithPortFailure(text)), CString(), MB_OK | MB_ICONERROR);
  EnableControls();
  Lib_Ops::ShowBusyStatus();
}

void CLoopTestDialog::GiveUp() {
  const bool waiting = m_starting || m_polling;
  m_starting = m_polling = false;
  StopDisplay();
  if (!waiting) return;
  m_gaveUp = true;
  // The start or poll under way ends at once and keeps the link; the panes
  // follow the link once it has ended.
  m_own.GiveUp();
  Lib_Ops::RefreshPanesOnceGivenUpRequestsEnd();
}

void CLoopTestDialog::OnCancel() {
  // Esc or the title-bar close, whenever: no further poll, and the dialog ends.
  GiveUp();
  C_DLG::OnCancel();
}

void CLoopTestDialog::OnDestroy() {
  GiveUp();
  C_DLG::OnDestroy();
}

// ---------------------------------------------------------------- the two dialogs

CLoopTest::CLoopTest(CWnd* parent) : CLoopTestDialog(Lib_LoopTest::NormalLayout(), parent) {
  MapCommand(static_cast<UINT>(Layout().onePlusOneButton), &CLoopTest::OnBnClickedLoopTest1P1);
}

void CLoopTest::OnBnClickedLoopTest1P1() {
  if (!Lib_Ops::RequireActiveDoc()) return;
  CLoopTest_1P1 dlg(nullptr);
  dlg.DoModal();
}

CLoopTest_1P1::CLoopTest_1P1(CWnd* parent) : CLoopTestDialog(Lib_LoopTest::OnePlusOneLayout(), parent) {}
