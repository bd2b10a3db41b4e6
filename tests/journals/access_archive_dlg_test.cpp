// The access archive dialog: each answer's texts and document changes; a read
// against the fake converter, Stop and Esc during a long read; the progress
// bar; the link down and a refused read; the menu command that opens it.
#include "access_archive_dlg.h"

#include "journal_test_support.h"
#include "main_frame.h"
#include "operation_dialogs.h"

#include <cstring>

namespace {

using JournalTest::ClosedBox;
using JournalTest::Str;

constexpr int kStop = 1994, kRead = 1995;

// Runs the dialog against a stub link, so no device is needed. Answers and timer ticks are fed to
// it by direct calls, which fixes their order.
class Archive : public JournalTest::DialogFixture {
 protected:
  // The dialog goes before the base fixture tears down. Left to the member's own destructor, it
  // would outlive that step, because members are destroyed only after TearDown has returned.
  void TearDown() override {
    m_dlg.reset();
    DialogFixture::TearDown();
  }
  INT_PTR Run(std::function<void(Lib_Test::DialogDriver&)> body) {
    return DialogFixture::Run(*m_dlg, CEventsAccLog::IDD, body);
  }
  // Calls the timer handler directly, so a test refreshes the bar at a chosen moment instead of
  // waiting for a real timer.
  void Tick() { m_dlg->OnTimer(CEventsAccLog::TIMER_ACCESS_LOG_PROGRESS); }
  // The state between reads: reading and leaving are possible, there is nothing to stop, and no
  // request is pending.
  void ExpectIdle(Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.IsEnabled(kRead));
    EXPECT_TRUE(d.IsEnabled(IDOK));
    EXPECT_FALSE(d.IsEnabled(kStop));
    EXPECT_FALSE(m_dlg->IsRequestPending());
  }

  std::unique_ptr<CEventsAccLog> m_dlg = std::make_unique<CEventsAccLog>();
};

struct AnswerRow {
  const char* name;
  BYTE result;
  const char* box;  // null: none
  UINT icon;
  const char* paneAtBox;
  bool read;        // the archive counts as read (flag set, report built); else it is as it was
  // True expects the origin to become ORIGIN_LOCAL_NET; false expects the ORIGIN_REMOTE_COM set
  // before the answer to survive.
  bool origin;
  // True expects the bar at 100; false expects it to stay at the 40 set before the answer.
  bool bar100;
  const char* paneAfter = nullptr;  // the message pane once handled; null: the pane at the box
};
constexpr UINT kError = MB_ICONERROR;
constexpr const char* kOnline = "Подключен";
constexpr const char* kTxRx = "Ошибка приёма /передачи сообщения";
constexpr const char* kFrame = "Ошибка фрейма";
constexpr const char* k0103 = "Ошибка 0103: Отказано в доступе из-за нехватки места!\n";
constexpr const char* k0304 = "Ошибка 0304: В доступе отказано: неверный запрос!\n";

const AnswerRow kAnswerRows[] = {
                    AnswerRow{"ok", 1, nullptr, 0, "", true, true, true, "События архива доступа успешно прочитаны"},
                    AnswerRow{"stopped_before_any_entry", 6, "Чтение событий прервано пользователем!",
                              MB_ICONINFORMATION, kOnline, false, false, false,
                              "Чтение событий прервано пользователем!"},
                    AnswerRow{"txrx", 3, kTxRx, kError, kTxRx, false, false, false},
                    AnswerRow{"frame", 4, kFrame, kError, kFrame, false, false, false},
                    AnswerRow{"timeout", 7, "Таймаут", kError, "Таймаут", false, false, false},
                    AnswerRow{"status_0103", 13, k0103, kError, kOnline, false, false, false, k0103},
                    AnswerRow{"status_0304", 34, k0304, kError, kOnline, false, false, false, k0304},
                    AnswerRow{"other", 9, "Произошла ошибка связи. События не прочитаны!", kError,
                              "Ошибка чтения событий архива доступа. События не прочитаны!", false, false, false}};

// One dialog stays open for all the rows, so each pass first puts back everything that the
// previous answer may have changed.
TEST_F(Archive, EachResultShowsItsTextsAndSetsTheDocument) {
  UseStubLink(true);
  Run([&](Lib_Test::DialogDriver& d) {
    for (const AnswerRow& row : kAnswerRows) {
      SCOPED_TRACE(row.name);
      // Starts as the opposite of what the row reads. For "ok" it is FALSE and the answer must set
      // it; for the other rows it is TRUE and the answer must not clear it. Either way TRUE is
      // expected afterwards.
      m_doc->m_accessArchiveRead = row.read ? FALSE : TRUE;
      m_doc->m_origin[ORIGIN_INDEX_ACCESS_ARCHIVE] = ORIGIN_REMOTE_COM;
      m_doc->m_displayMode = DISPLAY_SPLASH;
      m_doc->SetModifiedFlag(FALSE);
      m_seen.clear();
      // 40 is neither empty nor full, so both a reset and a fill of the bar would show.
      m_dlg->m_progress.SetPos(40);
      // Puts the buttons in the state of a running read; otherwise the idle check below would pass
      // even if the answer gave nothing back.
      m_dlg->DisableControls();
      MarkPanes();
      Answer(*m_dlg, ANS_ACCESS_ARCHIVE, row.result);
      ExpectIdle(d);
      EXPECT_EQ(m_dlg->m_readState, CEventsAccLog::READ_STATE_FINISHED);
      EXPECT_EQ(m_dlg->m_progress.GetPos(), row.bar100 ? 100 : 40);
      if (row.box) {
        // Must be an ASSERT, since the lines below index the first box. Inside the lambda it
        // leaves only the lambda, which also skips the remaining rows.
        ASSERT_EQ(m_seen.size(), 1u);
        // Every failure closed the link: its box says so after its own words.
        const bool failed = row.result != ToByte(Res::RES_OK) && row.result != ToByte(Res::RES_NO_ANSWER);
        EXPECT_EQ(m_seen[0].box.text, failed ? ClosedBox(row.box) : CString(row.box));
        EXPECT_EQ(m_seen[0].box.icon, row.icon);
        EXPECT_EQ(m_seen[0].pane, CString(row.paneAtBox));
      } else {
        EXPECT_TRUE(m_seen.empty());
      }
      EXPECT_FALSE(PanesReset());
      // The busy pane, written last, leaves the answer's words.
      EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.paneAfter ? row.paneAfter : row.paneAtBox));
      EXPECT_EQ(m_doc->m_accessArchiveRead, TRUE) << "set, or as it was";
      EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_ACCESS_ARCHIVE], row.origin ? ORIGIN_LOCAL_NET : ORIGIN_REMOTE_COM);
      EXPECT_EQ(m_doc->m_displayMode, row.read ? DISPLAY_ACCESS_ARCHIVE : DISPLAY_SPLASH);
      EXPECT_EQ(m_doc->IsModified(), row.read);
    }
  });
}

TEST_F(Archive, TheLinkDownShowsItsErrorAndTheBarThenShowsTheLastRead) {
  auto link = UseStubLink(false, CString("\nнет связи"));
  // As a signed 16-bit number, 65,531 reads as -5. The bar must then stay at 0, whatever the
  // progress is.
  m_doc->m_accessProgress.SetCount(-5);  // a count the device sent above 32,767
  m_doc->m_accessProgress.SetProgress(12);
  Run([&](Lib_Test::DialogDriver& d) {
    EXPECT_FALSE(d.IsEnabled(kStop));
    Tick();
    EXPECT_EQ(m_dlg->m_progress.GetPos(), 0);
    ASSERT_TRUE(d.Click(kRead));
    ExpectIdle(d);
    // Moves the bar off 0, so that the tick has something to correct: the refused click left the
    // negative count in place.
    m_dlg->m_progress.SetPos(50);
    Tick();
    EXPECT_EQ(m_dlg->m_progress.GetPos(), 0);
    // With a count of 100 one entry is one percent, so the bar's step behind the progress is
    // visible: 29 gives 28.
    m_doc->m_accessProgress.SetCount(100);
    m_doc->m_accessProgress.SetProgress(29);
    Tick();
    EXPECT_EQ(m_dlg->m_progress.GetPos(), 28);
  });
  // The click is turned down before anything is sent, unlike the refused read in the next test,
  // which makes one exchange.
  EXPECT_EQ(link->exchanges.load(), 0);
  ASSERT_EQ(m_seen.size(), 1u);
  // The box has the general words about the closed link; the stub's own error text does not appear
  // in it.
  EXPECT_EQ(m_seen[0].box.text, CString("Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."));
}

TEST_F(Archive, ARefusedReadShowsItsTextAndGivesTheButtonsBack) {
  auto link = UseStubLink(true);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRead));
    // Checked straight after the click with no pumping between, so the refusal has to be handled
    // within the click itself.
    ExpectIdle(d);
  });
  EXPECT_EQ(link->exchanges.load(), 1);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, CString("Ошибка чтения событий архива доступа. События не прочитаны!"));
}

TEST_F(Archive, TheMenuCommandRunsTheDialogForAnOperatorOnly) {
  UseStubLink(true);
  InstallOperationDialogs();
  // The script closes the dialog as soon as it opens. The count at the end is 1 because the first
  // command, sent as a plain user, must not open it.
  m_scripts.Always(CEventsAccLog::IDD, [](Lib_Test::DialogDriver& d) { d.EndDialog(IDOK); });
  m_doc->m_accessLevel = ROLE_USER;
  EXPECT_FALSE(GetMainFrame()->RouteCommand(32808));
  m_doc->m_accessLevel = ROLE_OPERATOR;
  EXPECT_TRUE(GetMainFrame()->RouteCommand(32808));
  EXPECT_EQ(m_scripts.OpenCount(CEventsAccLog::IDD), 1);
}

// ---------------------------------------------------------------- against the fake converter

class ArchiveOnDevice : public JournalTest::DeviceFixture {
 protected:
  void TearDown() override {
    m_dlg.reset();
    DeviceFixture::TearDown();
  }
  INT_PTR Run(std::function<void(Lib_Test::DialogDriver&)> body) {
    return DialogFixture::Run(*m_dlg, CEventsAccLog::IDD, body);
  }
  // Rebuilds each entry with the fake's own generator and compares it byte for byte, stopping at
  // the first difference. Entries past the count are not looked at.
  testing::AssertionResult HoldsDeviceEntries(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      const FakeConv::Bytes expected = FakeConv::MakeRecord(FakeConv::Journal::Access, i);
      if (std::memcmp(&m_doc->m_pAccessArchive[i], expected.data(), sizeof(AccessRecord)) != 0)
        return testing::AssertionFailure() << "entry " << i << " differs";
    }
    return testing::AssertionSuccess();
  }

  std::unique_ptr<CEventsAccLog> m_dlg = std::make_unique<CEventsAccLog>();
};

TEST_F(ArchiveOnDevice, AReadBringsTheArchiveAndItsReport) {
  Journals().FillJournal(FakeConv::Journal::Access, 20);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRead));
    // The click only starts the read; its outcome is there after Settle.
    EXPECT_TRUE(m_dlg->IsRequestPending());
    Settle();
    EXPECT_EQ(m_dlg->m_progress.GetPos(), 100);
    EXPECT_TRUE(d.IsEnabled(kRead));
  });
  EXPECT_TRUE(m_seen.empty());
  EXPECT_EQ(m_doc->m_accessProgress.count.load(), 20);
  EXPECT_TRUE(HoldsDeviceEntries(20));
  EXPECT_TRUE(m_doc->m_accessArchiveRead);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_ACCESS_ARCHIVE], ORIGIN_LOCAL_NET);
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_ACCESS_ARCHIVE);
}

// Esc and the close box wait for the read; Stop ends it at once, while the
// reply it awaits is still held by the device, with the entries so far.
TEST_F(ArchiveOnDevice, StopEndsTheReadAtOnceWithTheEntriesSoFarAndEscWaitsForIt) {
  Journals().FillJournal(FakeConv::Journal::Access, 300);
  // One entry per block makes the numbers exact: with the reply to block 5 held, blocks 1 to 4
  // have brought 4 entries, the count expected at the end.
  Journals().SetRecordsPerBlock(1);
  JournalTest::ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_ACCESS_ARCHIVE),
                           gate.Fault(CMD_READ_ACCESS_ARCHIVE, 5));
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRead));
    // Stop must not be pressed before the gate is reached, or fewer than four entries might have
    // arrived.
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
    d.PressEscape();
    d.CloseBox();
    EXPECT_TRUE(m_dlg->IsWindowVisible());
    // Taken while the reply is held. The same number after Settle shows that the read ended
    // without waiting for that reply.
    const int replies = m_device.server.RepliesSent();
    ASSERT_TRUE(d.Click(kStop));
    // Progress ticks after Stop must not enable the buttons early; only the read's answer may do
    // that.
    for (int i = 0; i < 3; ++i) m_dlg->OnTimer(CEventsAccLog::TIMER_ACCESS_LOG_PROGRESS);
    EXPECT_FALSE(d.IsEnabled(kRead)) << "given back by the read's own answer";
    EXPECT_FALSE(d.IsEnabled(IDOK));
    Settle();
    EXPECT_EQ(m_device.server.RepliesSent(), replies) << "ended while block 5's reply was held";
    EXPECT_TRUE(d.IsEnabled(kRead));
    // Opened only after the checks, as a released reply would change the number compared above.
    gate.Open();
  });
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONINFORMATION));
  EXPECT_EQ(m_doc->m_accessProgress.count.load(), 4);
  EXPECT_TRUE(HoldsDeviceEntries(4));
  EXPECT_TRUE(m_doc->m_accessArchiveRead);
  // A partial archive counts as read and is displayed, but its origin is ORIGIN_NONE, where a
  // complete read sets ORIGIN_LOCAL_NET.
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_ACCESS_ARCHIVE], ORIGIN_NONE);
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_ACCESS_ARCHIVE);
  EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);
}

// Ended from outside while its read runs, the window goes at once and the
// read is stopped at once, while the reply it awaits is still held; the
// message pane says that the read was given up.
TEST_F(ArchiveOnDevice, AWindowEndedWhileItsReadRunsStopsTheRead) {
  Journals().FillJournal(FakeConv::Journal::Access, 30);
  Journals().SetRecordsPerBlock(1);
  JournalTest::ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_ACCESS_ARCHIVE),
                           gate.Fault(CMD_READ_ACCESS_ARCHIVE, 3));
  // The callback destroys the dialog while block 3 is held. TearDown then resets an already empty
  // pointer, which does nothing.
  EXPECT_TRUE(
      ReadEndsWhileHeldOnceTheWindowIsEnded(*m_dlg, CEventsAccLog::IDD, kRead, gate, [&] { m_dlg.reset(); }));
  EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);
  EXPECT_TRUE(m_seen.empty());
  // Unlike Stop, which keeps the entries so far, this ending leaves the earlier archive in the
  // document. With the window gone no box is shown, so the pane alone tells the user.
  EXPECT_EQ(Pane(PANE_MESSAGE), CString("Чтение архива доступа прервано: в документе прежний архив."));
}

}  // namespace
