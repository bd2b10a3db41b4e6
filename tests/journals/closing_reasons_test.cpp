// However a request of a device dialog fails in a way that takes the link
// down (the device refuses it at a block, refuses a change, or the user
// stopped waiting for a change the device then refused), the next request
// finds the link closed and its box says why, in the words the failed
// request's answer showed. A logout after a refusal that kept the link
// leaves no reason behind. A device that closed the connection is told so
// in the first box already.
#include "access_archive_dlg.h"
#include "clock_dlg.h"
#include "device_settings.h"
#include "events_dlg.h"
#include "journal_test_support.h"
#include "loop_test_dlg.h"
#include "main_ops.h"

#include <memory>

namespace {

using FakeConv::Fault;
using FakeConv::RequestMatch;

// The device acknowledges with "ER" where it would say "OK", 8 bytes in all
// (`size`: fewer, an acknowledgement cut short).
Fault Acknowledged(std::size_t size = 8) {
  Fault f = Fault::Of(FakeConv::FaultKind::Custom);
  f.edit = [size](FakeConv::Reply& r) {
    r.data = {'E', 'R', 0, 0, 0, 0, 0, 0};
    r.data.resize(size);
  };
  return f;
}

using JournalTest::Dialog;

// What the user does once the request is sent.
enum class Then {
  Waits,         // waits for its answer
  StopsWaiting,  // leaves the dialog while the device holds the answer (Esc, "Да")
  LogsOut,       // waits, then logs out
};

struct ReasonRow {
  const char* name;
  RequestMatch match;  // what the device does wrong, and to which requests
  Fault fault;
  Dialog dialog;
  int button;           // the button that sends the request
  Then then;
  const char* reason;   // the next box's reason; null: the box without one
};
void PrintTo(const ReasonRow& r, std::ostream* os) { *os << r.name; }

class ClosingReasons : public JournalTest::DeviceFixture, public testing::WithParamInterface<ReasonRow> {};

TEST_P(ClosingReasons, TheNextRequestSaysWhyTheLinkClosed) {
  const ReasonRow& row = GetParam();
  // Journals long enough to have the blocks the faults name.
  for (FakeConv::Journal journal : {FakeConv::Journal::Operational, FakeConv::Journal::Technological,
                                    FakeConv::Journal::Access})
    Journals().FillJournal(journal, 30);
  Journals().SetRecordsPerBlock(5);
  m_device.device.AddFault(row.match, row.fault);
  JournalTest::ReplyGate gate;
  if (row.then == Then::StopsWaiting) {
    m_device.device.AddFault(row.match, gate.Fault(static_cast<BYTE>(row.match.command), 0));
    m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord& box) {
      m_seen.push_back({box, Pane(PANE_MESSAGE)});
      return box.buttons == MB_YESNO ? IDYES : IDOK;  // stop waiting
    });
  }
  UINT templateId = 0;
  std::unique_ptr<CDialog> dlg = JournalTest::MakeDialog(row.dialog, templateId);
  Run(*dlg, templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    if (row.then == Then::StopsWaiting) {
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
      d.PressEscape();
      EXPECT_FALSE(dlg->IsWindowVisible());
      return;
    }
    Settle();
  });
  gate.Open();
  Settle();
  if (row.then == Then::StopsWaiting) {
    // Its outcome is told once it has come.
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return Pane(PANE_MESSAGE) == CString(row.reason); },
                                    JournalTest::kLongWaitMs));
  }
  if (row.then == Then::LogsOut) {
    m_doc->OnDisconnect();
    Settle();
  }
  ASSERT_EQ(m_doc->m_context.connection->IsConnected(), 0);

  m_seen.clear();
  CMainOps next;
  Run(next, CMainOps::IDD, [&](Lib_Test::DialogDriver& d) { ASSERT_TRUE(d.Click(1015)); });
  ASSERT_EQ(m_seen.size(), 1u);
  const CString box = row.reason ? CString("Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и "
                                           "войдите снова.\n\nСоединение было закрыто во время предыдущего обмена с "
                                           "устройством. Причина:\n") +
                                       CString(row.reason)
                                 : CString("Нет соединения с устройством. Подключитесь и войдите снова.");
  EXPECT_EQ(m_seen[0].box.text, box);
}

constexpr int kReadOperational = 1018, kReadTechnological = 1024, kReadCounters = 1021, kResetCounters = 1022;
constexpr int kReadArchive = 1995, kSetClock = 1010, kSetEthernetAccess = 2122;

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingReasons,
    testing::Values(
        ReasonRow{"journal_denied_at_a_block", RequestMatch::Blocks(CMD_READ_EVENTS_TECHNOLOGICAL, 3),
                  Fault::StatusPair(3, 2), Dialog::Events, kReadTechnological, Then::Waits,
                  "Ошибка чтения технологических событий. События не прочитаны!\nОшибка 0302: В доступе отказано!"},
        // The device sends block 2 and closes the link: what the port found
        // on the line says why.
        ReasonRow{"journal_read_when_the_device_closed_the_link", RequestMatch::Blocks(CMD_READ_EVENTS_OPERATIONAL, 2),
                  Fault::Of(FakeConv::FaultKind::CloseLink), Dialog::Events, kReadOperational, Then::Waits,
                  "Устройство закрыло соединение."},
        ReasonRow{"counters_read_refused", RequestMatch::Command(CMD_READ_COUNTERS), Fault::StatusPair(3, 5),
                  Dialog::Events, kReadCounters, Then::Waits,
                  "Ошибка 0305: В доступе отказано: недостаточно полномочий!"},
        ReasonRow{"counters_reset_refused", RequestMatch::Command(CMD_RESET_COUNTERS), Acknowledged(), Dialog::Events,
                  kResetCounters, Then::Waits, "Ошибка сброса счётчиков команд!"},
        ReasonRow{"access_archive_blocked_at_a_block", RequestMatch::Blocks(CMD_READ_ACCESS_ARCHIVE, 2),
                  Fault::StatusPair(1, 4), Dialog::AccessArchive, kReadArchive, Then::Waits,
                  "Ошибка 0104: Общий доступ заблокирован!"},
        ReasonRow{"loop_test_start_refused", RequestMatch::Command(CMD_LOOP_TEST), Acknowledged(), Dialog::LoopTest,
                  Lib_LoopTest::NormalLayout().bothButton, Then::Waits, "Ошибка чтения петлевого теста"},
        ReasonRow{"clock_set_refused", RequestMatch::Command(CMD_SET_CLOCK), Acknowledged(), Dialog::Clock, kSetClock,
                  Then::Waits, "Время не установлено!"},
        ReasonRow{"ethernet_access_refused", RequestMatch::Command(CMD_SET_ETH_ACCESS), Acknowledged(),
                  Dialog::EthernetAccess, kSetEthernetAccess, Then::Waits, "Ошибка установки режима доступа по сети!"},
        ReasonRow{"clock_set_nobody_waited_for_refused", RequestMatch::Command(CMD_SET_CLOCK), Acknowledged(),
                  Dialog::Clock, kSetClock, Then::StopsWaiting, "Время не установлено!"},
        // A short acknowledgement fails the set but keeps the link; the
        // logout then closes it, for no failure.
        ReasonRow{"logout_after_a_refusal_that_kept_the_link", RequestMatch::Command(CMD_SET_CLOCK), Acknowledged(4),
                  Dialog::Clock, kSetClock, Then::LogsOut, nullptr}),
    [](const testing::TestParamInfo<ReasonRow>& info) { return std::string(info.param.name); });

// The device closes the connection in place of its answer to a request of
// a journal, counter or access-archive read (at its first request, or in
// the middle of a read), or right after it: the first box of the request
// says so, and that the link is closed, as the main operations, clock and
// IEC 61850 dialogs say it, not that a message could not be passed or that
// the device did not answer in time; the message pane says what the box
// says. The read ends at the read that found the close: nothing is asked
// again, and no retry pause is waited first.
struct ClosedRow {
  const char* name;
  RequestMatch match;  // the request the device closes the link at
  bool inPlaceOfTheReply;  // else right after its reply
  Dialog dialog;
  int button;
  const char* pane;  // the message pane while the box shows
};
void PrintTo(const ClosedRow& r, std::ostream* os) { *os << r.name; }

class ClosedConnection : public JournalTest::DeviceFixture, public testing::WithParamInterface<ClosedRow> {};

TEST_P(ClosedConnection, TheFirstBoxSaysTheDeviceClosedTheConnection) {
  const ClosedRow& row = GetParam();
  FillEveryJournal(30);
  Journals().SetRecordsPerBlock(5);
  if (row.inPlaceOfTheReply) m_device.device.AddFault(row.match, Fault::Of(FakeConv::FaultKind::Silence));
  m_device.device.AddFault(row.match, Fault::Of(FakeConv::FaultKind::CloseLink));
  const std::size_t pausesBefore = m_pauses.Asked().size();
  std::unique_ptr<CDialog> dlg;
  UINT templateId = 0;
  if (row.dialog == Dialog::Events) {
    dlg = std::make_unique<CEvents>();
    templateId = CEvents::IDD;
  } else {
    dlg = std::make_unique<CEventsAccLog>();
    templateId = CEventsAccLog::IDD;
  }
  Run(*dlg, templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    Settle();
  });
  ASSERT_EQ(m_doc->m_context.connection->IsConnected(), 0);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, CString("Устройство закрыло соединение.\n\nСоединение с устройством закрыто. Чтобы "
                                        "продолжить работу, подключитесь и войдите снова."));
  EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONERROR));
  EXPECT_EQ(m_seen[0].pane, CString(row.pane));
  EXPECT_EQ(m_pauses.Asked().size(), pausesBefore) << "a retry pause over the closed connection";
}

constexpr int kReadCommand = 1023;
constexpr const char* kClosed = "Устройство закрыло соединение.";

INSTANTIATE_TEST_SUITE_P(
    Reads, ClosedConnection,
    testing::Values(
        ClosedRow{"operational_journal", RequestMatch::Command(CMD_READ_EVENTS_OPERATIONAL), true, Dialog::Events,
                  kReadOperational, kClosed},
        ClosedRow{"operational_journal_in_the_middle", RequestMatch::Blocks(CMD_READ_EVENTS_OPERATIONAL, 3), true,
                  Dialog::Events, kReadOperational, kClosed},
        ClosedRow{"command_journal", RequestMatch::Command(CMD_READ_EVENTS_COMMAND), true, Dialog::Events,
                  kReadCommand, kClosed},
        ClosedRow{"command_journal_after_block_5", RequestMatch::Blocks(CMD_READ_EVENTS_COMMAND, 5), false,
                  Dialog::Events, kReadCommand, kClosed},
        ClosedRow{"technological_journal", RequestMatch::Blocks(CMD_READ_EVENTS_TECHNOLOGICAL, 2), true,
                  Dialog::Events, kReadTechnological, kClosed},
        ClosedRow{"technological_journal_after_block_5", RequestMatch::Blocks(CMD_READ_EVENTS_TECHNOLOGICAL, 5),
                  false, Dialog::Events, kReadTechnological, kClosed},
        ClosedRow{"counters", RequestMatch::Command(CMD_READ_COUNTERS), true, Dialog::Events, kReadCounters, kClosed},
        ClosedRow{"counters_reset", RequestMatch::Command(CMD_RESET_COUNTERS), true, Dialog::Events, kResetCounters,
                  kClosed},
        ClosedRow{"access_archive", RequestMatch::Command(CMD_READ_ACCESS_ARCHIVE), true, Dialog::AccessArchive,
                  kReadArchive, kClosed},
        ClosedRow{"access_archive_in_the_middle", RequestMatch::Blocks(CMD_READ_ACCESS_ARCHIVE, 2), true,
                  Dialog::AccessArchive, kReadArchive, kClosed}),
    [](const testing::TestParamInfo<ClosedRow>& info) { return std::string(info.param.name); });

}  // namespace

