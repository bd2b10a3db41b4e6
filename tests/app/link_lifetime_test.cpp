// A document's link over its life: a link replaced in a context logs out of
// the old peer first; once the current document is gone, its connection kind
// is no longer the current one. Closing a document, or giving its context a
// new link, while the device keeps a request of the old link waiting returns
// at once: the request still writes the document's buffers, the logout still
// goes out after it, and the old link ends off the window's thread; leaving
// the program waits for it a short while only.
#include "app_startup.h"
#include "core_test_support.h"
#include "doc_closer.h"
#include "operation_dialogs.h"

#include <array>
#include <future>

namespace {

constexpr UINT kStartDialog = 195;
constexpr UINT kConnectDialog = 131;
constexpr int kNetworkChoice = 2012;

// Holds the device's first reply to `command` until Open.
class HeldReply {
 public:
  HeldReply(FakeConv::FakeDevice& device, BYTE command) {
    FakeConv::Fault hold = FakeConv::Fault::Of(FakeConv::FaultKind::Custom);
    hold.edit = [opened = m_opened](FakeConv::Reply&) { opened.wait_for(std::chrono::seconds(5)); };
    device.AddFault(FakeConv::RequestMatch::Command(command), hold);
  }
  ~HeldReply() { Open(); }
  void Open() {
    if (!m_isOpen) m_release.set_value();
    m_isOpen = true;
  }

 private:
  std::promise<void> m_release;
  std::shared_future<void> m_opened = m_release.get_future().share();
  bool m_isOpen = false;
};

// Whether the device got a logout, after a status request (its two pages,
// then the logout: three frames, which its transport may still be taking in).
bool LogoutAfterStatus(const FakeConv::FakeDevice& device) {
  if (!device.WaitForFrames(3)) return false;
  bool status = false;
  for (const auto& f : device.Log()) {
    if (f.frame.command == CMD_READ_STATUS) status = true;
    if (f.frame.data == std::vector<BYTE>{2, 2, 0, 0}) return status;
  }
  return false;
}

// A logged-in document whose link has a status read out that the device
// holds (a read given up by its dialog, still writing the document's pages).
class HeldRead : public ConnectedCoreTest {
 protected:
  void SetUp() override {
    ConnectedCoreTest::SetUp();
    if (HasFatalFailure()) return;
    StartConnected(m_doc);
    if (HasFatalFailure()) return;
    m_link = m_doc->m_context.connection;
    m_device.ClearLog();
    m_held = std::make_unique<HeldReply>(m_device, CMD_READ_STATUS);
    ASSERT_EQ(m_doc->m_context.protocol->ReadStatus(m_doc->m_statusPage0, m_doc->m_statusPage1,
                                                     [this](int, void*) { ++m_answers; }),
              1);
  }
  void TearDown() override {
    m_held.reset();
    ConnectedCoreTest::TearDown();
  }

  CDALVCDoc* m_doc = nullptr;
  std::shared_ptr<Lib_Connections::IConnection> m_link;
  std::unique_ptr<HeldReply> m_held;
  std::atomic<int> m_answers{0};
};

TEST_F(HeldRead, ClosingTheDocumentReturnsAtOnceAndTheLogoutFollowsTheRead) {
  m_doc->OnCloseDocument();

  EXPECT_TRUE(m_app->DocTemplates().front()->Documents().empty()) << "the document left the window at once";
  EXPECT_EQ(m_app->m_pActiveContext, nullptr);
  EXPECT_EQ(Pane(PANE_CONNECTION), CString(L"Отключен"));
  EXPECT_EQ(m_link->IsBusy(), 1) << "while the device still held the read";
  EXPECT_EQ(Lib_DocClose::Running(), 1u);
  m_held->Open();
  ASSERT_TRUE(Lib_DocClose::WaitForClosers(std::chrono::seconds(20)));
  EXPECT_EQ(m_answers.load(), 1);
  EXPECT_TRUE(LogoutAfterStatus(m_device));
  EXPECT_EQ(m_link->IsConnected(), 0);
  EXPECT_EQ(m_link.use_count(), 1) << "the document and its protocol object are gone";
}

// Leaving the program gives such a document a short while only: the end of
// the program does not wait for a device that keeps a request waiting.
TEST_F(HeldRead, LeavingTheProgramDoesNotWaitForAHeldLink) {
  m_app->CloseAllDocuments(FALSE);
  m_app->ExitInstance();
  m_app.reset();
  EXPECT_EQ(Lib_DocClose::Running(), 1u) << "the program's end went on while the device held the read";
  m_held->Open();
  ASSERT_TRUE(Lib_DocClose::WaitForClosers(std::chrono::seconds(20)));
  EXPECT_TRUE(LogoutAfterStatus(m_device));
}

TEST_F(HeldRead, ANewLinkReturnsAtOnceAndRunsNothingBeforeTheOldOneHasEnded) {
  m_app->CreateConnectionObjects(m_doc->m_context, CONNECTION_COM);

  auto fresh = m_doc->m_context.connection;
  ASSERT_NE(fresh, m_link);
  EXPECT_EQ(m_link->IsBusy(), 1) << "returned while the device still held the read";
  EXPECT_EQ(fresh->IsBusy(), 1) << "nothing of the new link runs before the old one has ended";
  m_held->Open();
  fresh->WaitIdle();
  EXPECT_EQ(m_answers.load(), 1);
  EXPECT_TRUE(LogoutAfterStatus(m_device));
  EXPECT_EQ(m_link->IsConnected(), 0);
  EXPECT_EQ(m_link.use_count(), 1) << "the old link and its protocol object were let go";
  EXPECT_EQ(fresh->IsConnected(), 0);
}

TEST_F(ConnectedCoreTest, ANewLinkForAContextLogsOutOfTheOldPeerFirst) {
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  Connect(doc);
  auto old = doc->m_context.connection;
  m_device.ClearLog();

  m_app->CreateConnectionObjects(doc->m_context, CONNECTION_NET);

  ASSERT_TRUE(m_device.WaitForFrames(1));
  EXPECT_EQ(m_device.Log().back().frame.data, (std::vector<BYTE>{2, 2, 0, 0})) << "the logout reached the old peer";
  // The old link ends on its own thread once the logout is answered.
  Lib_Test::PumpUntil([&] { return old->IsConnected() == 0; }, 10000);
  EXPECT_EQ(old->IsConnected(), 0);
  ASSERT_NE(doc->m_context.connection, nullptr);
  EXPECT_NE(doc->m_context.connection, old);
  EXPECT_EQ(doc->m_context.connection->IsConnected(), 0);
  ASSERT_NE(doc->m_context.protocol, nullptr);
  EXPECT_EQ(doc->m_context.protocol->Context(), &doc->m_context);
}

TEST_F(AppCoreTest, AfterTheLastConnectionDocumentClosesFileNewCancelledCreatesNothing) {
  InstallOperationDialogs();
  m_scripts.On(kStartDialog, [](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.Click(kNetworkChoice));
    d.PressEnter();
  });
  m_scripts.On(kConnectDialog, [](Lib_Test::DialogDriver& d) { d.PressEscape(); });
  Start({});
  CDALVCDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(m_app->m_connectionKind, CONNECTION_NET);

  doc->OnCloseDocument();
  ASSERT_TRUE(m_app->DocTemplates().front()->Documents().empty());
  EXPECT_EQ(m_app->m_connectionKind, CONNECTION_NONE);

  m_scripts.On(kStartDialog, [](Lib_Test::DialogDriver& d) { d.PressEscape(); });
  m_app->OnFileNew();
  EXPECT_TRUE(m_app->DocTemplates().front()->Documents().empty());
  EXPECT_EQ(m_scripts.OpenCount(kConnectDialog), 1) << "only the first time";
}

}  // namespace
