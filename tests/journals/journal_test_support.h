// Shared pieces of the journal dialog tests: the application with a network
// document (the operations tests' fixture), answers posted as the protocol
// posts them, a stub link, the fake converter logged in, and a gate that
// holds one of the fake's replies.
#pragma once
#include "ops_test_support.h"

#include "fake_journals.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>

namespace JournalTest {

using OpsTest::Str;

constexpr int kLongWaitMs = 10000;

// The box of a request that failed and so closed the link: its own words
// `text`, a blank line, and that the link is closed.
CString ClosedBox(const char* text);

// What the user saw at each message box: its record and the message pane.
struct SeenBox {
  Lib_Test::MessageBoxRecord box;
  CString pane;
};

class DialogFixture : public OpsTest::AppFixture {
 protected:
  void SetUp() override;

  // Runs `dlg` modally with `body` as the user; closes it afterwards when the
  // body left it open.
  INT_PTR Run(CDialog& dlg, UINT templateId, std::function<void(Lib_Test::DialogDriver&)> body);
  std::shared_ptr<OpsTest::StubLink> UseStubLink(bool connected, const CString& errorText = CString(),
                                                 bool takesRequests = false);
  // Posts an answer as the protocol would and lets `dlg` handle it.
  void Answer(CWnd& dlg, int code, BYTE result);
  // Sets the connection panes to texts of the test's own.
  void MarkPanes();
  bool PanesReset() const;
  // The boxes seen are the one error box `text`, owned by `owner`, with
  // `paneAtBox` in the message pane while it was open; none when `text` is null.
  // The one box of a failed request: its own words `text` (null: no box
  // at all) and, since every failure closed the link, that it is closed.
  void ExpectFailureBox(const char* text, const CString& paneAtBox, const CWnd* owner);

  CDALVCDoc* m_doc = nullptr;
  std::vector<SeenBox> m_seen;
  std::deque<std::array<BYTE, 2>> m_results;  // result slots of posted answers, kept in place
};

class ReplyGate;

// The device dialogs the journal tests open by kind.
enum class Dialog { Events, AccessArchive, LoopTest, Clock, EthernetAccess };
// A new dialog of that kind, with its template in `templateId`.
std::unique_ptr<CDialog> MakeDialog(Dialog dialog, UINT& templateId);

// The same, logged in to the fake converter as Admin.
class DeviceFixture : public DialogFixture {
 protected:
  void SetUp() override;
  FakeConv::FakeJournals& Journals() { return m_device.device.Journals(); }
  // Each of the three journals and the access archive gets `records` records.
  void FillEveryJournal(unsigned records);
  // Lets the link run everything queued and the dialog handle the answers.
  void Settle();
  // `button` of `dlg` starts a read whose reply `gate` holds; once it is held
  // the window is ended from outside and `release` lets the dialog go. Whether
  // the read then ended while its reply was still held (the gate is opened
  // afterwards).
  bool ReadEndsWhileHeldOnceTheWindowIsEnded(CDialog& dlg, UINT templateId, int button, ReplyGate& gate,
                                              const std::function<void()>& release);

  OpsTest::LoopbackDevice m_device;
};

// Holds the fake's reply to one request (a block of a journal) until opened,
// at the latest after a generous limit, so that a failing test cannot hang.
class ReplyGate {
 public:
  // Holds the reply to `command` with sub-code `subCode`.
  FakeConv::Fault Fault(BYTE command, BYTE subCode);
  // True once the fake waits at the gate.
  bool Reached() const { return m_reached->load(); }
  void Open();
  ~ReplyGate() { Open(); }

 private:
  std::promise<void> m_promise;
  std::shared_future<void> m_opened = m_promise.get_future().share();
  std::shared_ptr<std::atomic<bool>> m_reached = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> m_isOpen{false};
};

}  // namespace JournalTest
