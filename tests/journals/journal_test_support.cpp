/*
 * Runs a dialog modally inside the test application while a test body plays the user, and records
 * each message box together with the message pane at that moment. DialogFixture supplies the
 * document, the box handler and posted answers; DeviceFixture adds a login to the fake converter.
 * The base SetUp has to succeed first, since later steps use its document. ReplyGate holds a reply
 * on the fake's side so that a test can act while a request is still out.
 */
#include "journal_test_support.h"

#include "access_archive_dlg.h"
#include "clock_dlg.h"
#include "device_settings.h"
#include "dialog_base.h"
#include "events_dlg.h"
#include "loop_test_dlg.h"
#include "main_frame.h"

namespace JournalTest {

// Also hands back the template id, which Run needs to attach its script; a value outside the enum
// gives null.
std::unique_ptr<CDialog> MakeDialog(Dialog dialog, UINT& templateId) {
  switch (dialog) {
    case Dialog::Events: templateId = CEvents::IDD; return std::make_unique<CEvents>();
    case Dialog::AccessArchive: templateId = CEventsAccLog::IDD; return std::make_unique<CEventsAccLog>();
    case Dialog::LoopTest: templateId = Lib_LoopTest::NormalLayout().templateId; return std::make_unique<CLoopTest>();
    case Dialog::Clock: templateId = CTimeOptions::IDD; return std::make_unique<CTimeOptions>();
    case Dialog::EthernetAccess: templateId = CSettingsEtAccess::IDD; return std::make_unique<CSettingsEtAccess>();
  }
  return nullptr;
}

void DialogFixture::SetUp() {
  AppFixture::SetUp();
  // A failed ASSERT leaves only the function it stands in, so a failure in the base SetUp has to
  // be checked for here.
  if (HasFatalFailure()) return;
  m_doc = NewNetDoc();
  ASSERT_TRUE(m_doc);
  m_doc->m_accessLevel = ROLE_ADMINISTRATOR;
  m_doc->m_statusRead = TRUE;
  // The pane is read while the box is open, because later steps may overwrite it. Returning IDOK
  // answers the box.
  m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord& box) {
    m_seen.push_back({box, Pane(PANE_MESSAGE)});
    return IDOK;
  });
}

INT_PTR DialogFixture::Run(CDialog& dlg, UINT templateId, std::function<void(Lib_Test::DialogDriver&)> body) {
  // Registered before DoModal, which blocks until the dialog ends; a body that leaves the window
  // open is therefore followed by a cancel.
  m_scripts.On(templateId, [&dlg, body](Lib_Test::DialogDriver& d) {
    body(d);
    if (dlg.IsWindowVisible()) d.EndDialog(IDCANCEL);
  });
  return dlg.DoModal();
}

std::shared_ptr<OpsTest::StubLink> DialogFixture::UseStubLink(bool connected, const CString& errorText,
                                                              bool takesRequests) {
  auto link = std::make_shared<OpsTest::StubLink>(connected, errorText, takesRequests);
  m_doc->m_context.connection = link;
  return link;
}

void DialogFixture::Answer(CWnd& dlg, int code, BYTE result) {
  // The message carries a pointer to this slot, and a deque does not move its elements when it
  // grows at the end.
  m_results.push_back({result, 0});
  dlg.PostMessage(WM_DEVICE_NOTIFY, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(m_results.back().data()));
  Lib_Test::PumpPending();
}

void DialogFixture::MarkPanes() {
  m_app->SetPaneText(CString("device"), PANE_DEVICE);
  m_app->SetPaneText(CString("user"), PANE_USER);
}

// Meaningful only after MarkPanes; it looks at the device pane alone.
bool DialogFixture::PanesReset() const { return Pane(PANE_DEVICE) != CString("device"); }

CString ClosedBox(const char* text) {
  CString own(text);
  // Some texts end in a newline; trimming it keeps exactly one blank line before the closing
  // sentence.
  own.TrimRight(L'\n');
  return own + CString("\n\nСоединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова.");
}

void DialogFixture::ExpectFailureBox(const char* text, const CString& paneAtBox, const CWnd* owner) {
  if (!text) {
    EXPECT_TRUE(m_seen.empty());
    return;
  }
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, ClosedBox(text));
  EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONERROR));
  EXPECT_EQ(m_seen[0].pane, paneAtBox);
  EXPECT_EQ(m_seen[0].box.owner, owner);
}

void DeviceFixture::SetUp() {
  DialogFixture::SetUp();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(m_device.listening);
  ASSERT_TRUE(LoginDirect(m_doc, OpsTest::TestAddress(), "Admin", "FlintFlint47?"));
  m_doc->m_accessLevel = ROLE_ADMINISTRATOR;
}

void DeviceFixture::FillEveryJournal(unsigned records) {
  for (FakeConv::Journal journal : {FakeConv::Journal::Operational, FakeConv::Journal::Command,
                                    FakeConv::Journal::Technological, FakeConv::Journal::Access})
    Journals().FillJournal(journal, records);
}

void DeviceFixture::Settle() {
  auto link = m_doc->m_context.connection;
  // The queue must drain before the messages are pumped, or the last answers could stay unhandled.
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, kLongWaitMs));
  Lib_Test::PumpPending();
}

bool DeviceFixture::ReadEndsWhileHeldOnceTheWindowIsEnded(CDialog& dlg, UINT templateId, int button, ReplyGate& gate,
                                                          const std::function<void()>& release) {
  // Stays -1 if an ASSERT leaves the body early, which makes the result false. Otherwise an
  // unchanged reply count after Settle shows that the read ended without its reply.
  int replies = -1;
  Run(dlg, templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(button));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, kLongWaitMs));
    replies = m_device.server.RepliesSent();
    d.EndDialog(IDCANCEL);
  });
  release();
  Settle();
  const bool ended = replies >= 0 && m_device.server.RepliesSent() == replies;
  gate.Open();
  return ended;
}

FakeConv::Fault ReplyGate::Fault(BYTE command, BYTE subCode) {
  FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
  // The shared state is captured by value, so it outlives the gate. The exchange lets only the
  // first matching reply wait, for at most four seconds.
  f.edit = [command, subCode, opened = m_opened, reached = m_reached](FakeConv::Reply& r) {
    if (r.command != command || r.subCode != subCode || reached->exchange(true)) return;
    opened.wait_for(std::chrono::seconds(4));
  };
  return f;
}

void ReplyGate::Open() {
  // Setting a promise twice throws, and the destructor calls Open again, so only the first call
  // sets it.
  if (!m_isOpen.exchange(true)) m_promise.set_value();
}

}  // namespace JournalTest
