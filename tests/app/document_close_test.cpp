// Destroying a connected document: whatever is still queued on its
// connection (a journal read writing its buffers, its logout carrying its
// callback) runs to its end before the document's buffers go.
#include "doc_test_support.h"

#include "connections/link_connections.h"
#include "fake_device.h"
#include "fake_server.h"
#include "platform.h"
#include "ports/net_port.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class ConnectedDocument : public DocFrameTest {
 protected:
  void SetUp() override {
    DocFrameTest::SetUp();
    std::string error;
    ASSERT_TRUE(m_server.ListenTcp("127.0.0.1", 0, &error)) << error;
    m_server.Start();
  }
  void TearDown() override {
    m_server.Stop();
    DocFrameTest::TearDown();
  }

  // A document logged in over TCP to the fake converter.
  std::unique_ptr<CDALVCDoc> Connected() {
    auto doc = std::make_unique<CDALVCDoc>();
    // The port waits for the fake as long as it does for real: every reply
    // comes in time however busy the machine.
    auto port = std::make_unique<Lib_Ports::T_NETPort>();
    port->SetConnectTimeoutMs(2000);
    ConnectionContext& c = doc->m_context;
    c.connection = std::make_shared<Lib_Connections::T_NETConnection>(std::move(port));
    c.protocol = std::make_unique<T_Protocol_DALVConv>(&c);
    c.netParams = std::make_shared<Lib_Connections::T_NETConnectionParams>(
        CString("127.0.0.1"), m_server.TcpPort(), 2, 1, 0, Lib_Connections::ConnectProcedure{});
    doc->m_connectionKind = CONNECTION_NET;
    const CString name("Admin"), password("FlintFlint47?");
    std::atomic<int> answered{0};
    EXPECT_EQ(c.protocol->ConnectViaNET(&name, &password, &doc->m_accessLevel, 1, 254, c.netParams,
                                        [&answered](int, void*) { ++answered; }),
              1);
    c.connection->WaitIdle();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(c.connection->IsConnected(), 1);
    return doc;
  }

  Lib_Platform::ScopedSleepHook m_pauses{[](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }};
  FakeConv::FakeDevice m_device{FakeConv::FakeOptions{{{"Admin", "FlintFlint47?", 4}}, "ЗЕБ ДАЛВ v3", 7}};
  FakeConv::FakeServer m_server{m_device};
};

TEST_F(ConnectedDocument, ClosingOneThatIsNotActiveWaitsForWhatIsQueuedOnItsConnection) {
  int refreshed = 0;
  SetRefreshStatusHook([&](CWnd*) { ++refreshed; });
  CDALVCDoc* active = NewDoc();  // offline, active: the current context is its own
  ASSERT_NE(active, nullptr);
  m_app->m_pActiveContext = &active->m_context;

  std::unique_ptr<CDALVCDoc> closing = Connected();
  ASSERT_EQ(closing->m_accessLevel, 4);
  m_device.ClearLog();

  // A journal read still running on the closing document's connection...
  std::atomic<bool> journalWritten{false};
  EventRecord* journal = closing->m_pOperationalJournal;
  ASSERT_EQ(closing->m_context.connection->Exchange(
                [journal, &journalWritten](Lib_Connections::OpenFn, Lib_Connections::TransferFn,
                                           Lib_Connections::TransferFn, Lib_Connections::CloseFn) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  for (std::size_t i = 0; i < JOURNAL_RECORD_COUNT; ++i) journal[i].state = 1;
                  journalWritten = true;
                  return 1;
                }),
            1);
  // ...and its logout behind it, carrying the document's own callback.
  ASSERT_EQ(closing->m_context.protocol->Disconnect(closing->m_notifyCallback), 1);

  closing.reset();

  EXPECT_TRUE(journalWritten.load());
  ASSERT_TRUE(m_device.WaitForFrames(1));
  bool logoutSeen = false;
  for (const auto& f : m_device.Log()) logoutSeen |= f.frame.data == std::vector<BYTE>{2, 2, 0, 0};
  EXPECT_TRUE(logoutSeen);
  // The logout's answer reaches the active document as the answer command.
  EXPECT_TRUE(Lib_Test::PumpUntil([&] { return refreshed > 0; }, 5000));
  EXPECT_EQ(m_app->m_pActiveContext, &active->m_context);
}

TEST_F(ConnectedDocument, DestroyingTheCurrentOneLogsOutAndClearsTheCurrentContext) {
  std::unique_ptr<CDALVCDoc> doc = Connected();
  m_app->m_pActiveContext = &doc->m_context;
  m_device.ClearLog();
  doc.reset();
  EXPECT_EQ(m_app->m_pActiveContext, nullptr);
  ASSERT_TRUE(m_device.WaitForFrames(1));
  EXPECT_EQ(m_device.Log().back().frame.data, (std::vector<BYTE>{2, 2, 0, 0}));
}

}  // namespace
