#include "loop_test_dlg.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "device_request.h"
#include "msgbox.h"

#include <cstring>

namespace {

constexpr UINT IDS_ERROR = 422;
constexpr UINT IDS_NOT_READ = 530;      // "Ошибка чтения петлевого теста"
constexpr UINT IDS_NOT_STARTED = 1177;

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

}  // namespace

CLoopTestDialog::CLoopTestDialog(const Lib_LoopTest::Layout& layout, CWnd* parent)
    : C_DLG(layout.templateId, parent), m_layout(layout) {
  for (const Lib_LoopTest::StartButton& button : Lib_LoopTest::StartButtons(layout))
    MapCommand(static_cast<UINT>(button.id), [this, button] { OnBnClickedTest(button); });
}

CLoopTestDialog::~CLoopTestDialog() = default;

void CLoopTestDialog::DoDataExchange(CDataExchange* pDX) {
  C_DLG::DoDataExchange(pDX);
  for (int r = 0; r < Lib_LoopTest::RESULT_COUNT; ++r)
    DDX_Text(pDX, Lib_LoopTest::ResultStatic(m_layout, r), m_resultText[r]);
}

void CLoopTestDialog::SetControlsEnabled(BOOL enable) {
  GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_DISABLED));
  for (int id : Lib_LoopTest::SwitchedControls(m_layout)) GetDlgItem(id)->EnableWindow(enable);
  UpdateData(FALSE);
}

void CLoopTestDialog::DisableControls() { SetControlsEnabled(FALSE); }
void CLoopTestDialog::EnableControls() { SetControlsEnabled(TRUE); }

void CLoopTestDialog::OnBnClickedTest(const Lib_LoopTest::StartButton& button) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return;
  m_displayGroup = button.displayGroup;
  ConnectionContext* context = nullptr;
  if (Lib_Ops::CheckBeforeRequest(doc, context) != Lib_Ops::LinkCheck::Ready) return;
  const BYTE code = button.code;
  const int queued =
      context->protocol ? context->protocol->StartLoopTest(&code, doc->m_counterPage3, m_notifyCallback) : 0;
  DisableControls();
  if (queued) {
    m_used.Note(context);
    Lib_Ops::ShowBusyStatus();
    return;
  }
  EnableControls();
  MessageBox(CString::Loaded(IDS_NOT_STARTED), CString(), MB_OK | MB_ICONERROR);
}

LRESULT CLoopTestDialog::OnDeviceNotify(WPARAM wParam, LPARAM lParam) {
  Lib_Ops::UpdateConnectionStatus();
  const int code = static_cast<int>(wParam);
  if (code == ANS_LOOP_TEST || code == ANS_COUNTERS_BLOCK3) {
    // A results poll answers only when its request could not be written.
    const BYTE result = code == ANS_COUNTERS_BLOCK3 ? ToByte(Res::RES_TXRX_ERROR) : Lib_Ops::ResultOf(lParam);
    if (result == ToByte(Res::RES_OK) || result == ToByte(Res::RES_NOT_SETTLED))
      ShowResults(m_displayGroup);
    else
      Lib_Journals::ShowOutcome(LoopTestFailure(result), this);
    EnableControls();
  }
  Lib_Ops::ShowBusyStatus();
  return 0;
}

int CLoopTestDialog::ShowResults(BYTE displayGroup) {
  CDALVCDoc* doc = Lib_Ops::RequireActiveDoc();
  if (!doc) return 0;
  const Lib_LoopTest::GroupSlots groupSlots = Lib_LoopTest::GroupSlotsOf(doc->m_pConfig[BLOCK_CHANNEL], m_layout.mode);
  ConnectionContext* context = Lib_Ops::CurrentContext();
  Lib_LoopTest::DisplayHooks hooks;
  hooks.copyPage = [doc](Lib_LoopTest::Page& page) { std::memcpy(page.data(), doc->m_counterPage3, page.size()); };
  hooks.poll = [this, context, doc] {
    if (!context || !context->protocol) return;
    if (context->protocol->PollLoopTestResults(doc->m_counterPage3)) m_used.Note(context);
  };
  hooks.waitIdle = [context] {
    if (context && context->connection) context->connection->WaitIdle();
  };
  return Lib_LoopTest::ShowResults(m_layout.mode, displayGroup, groupSlots, hooks, m_resultText);
}

void CLoopTestDialog::OnDestroy() {
  C_DLG::OnDestroy();
  // The start and the polls hold copies of the callback.
  m_used.WaitIdle();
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
