// The events and counters dialog: what each answer does to the panes, the
// boxes and the document; journal and counter reads against the fake
// converter; Stop during a long journal and Esc during a read; closing while
// the link is still busy, without waiting for it; the progress bar; the
// buttons by role, around a read and with the link down; refused requests;
// the menu command that opens it.
#include "events_dlg.h"

#include "dialog_hooks.h"
#include "journal_test_support.h"
#include "main_frame.h"
#include "main_ops.h"
#include "operation_dialogs.h"

#include <algorithm>
#include <cstring>

namespace {

using JournalTest::ClosedBox;
using JournalTest::Str;

constexpr int kReadCounters = 1021, kResetCounters = 1022, kLoopTest = 1017, kModes = 2286, kReadOperational = 1018,
              kReadCommand = 1023, kReadTechnological = 1024, kStop = 1642;
// The buttons a request switches off until its answer.
constexpr int kRequestButtons[] = {kReadCounters, kResetCounters, kLoopTest, kReadOperational, kReadCommand,
                                   kReadTechnological, IDOK};

void ExpectIdle(Lib_Test::DialogDriver& d, CEvents& dlg) {
  for (int id : kRequestButtons) EXPECT_TRUE(d.IsEnabled(id)) << id;
  EXPECT_FALSE(d.IsEnabled(kStop));
  EXPECT_FALSE(dlg.IsRequestPending());
}
// Waiting for an answer: of the buttons only Stop usable; Esc and the close
// box stay the way out (they stop a read).
void ExpectWaiting(Lib_Test::DialogDriver& d, CEvents& dlg) {
  for (int id : kRequestButtons) EXPECT_FALSE(d.IsEnabled(id)) << id;
  EXPECT_TRUE(d.IsEnabled(kStop));
  EXPECT_FALSE(dlg.IsRequestPending());
}

class Events : public JournalTest::DialogFixture {
 protected:
  void TearDown() override {
    m_dlg.reset();
    DialogFixture::TearDown();
  }
  INT_PTR Run(std::function<void(Lib_Test::DialogDriver&)> body) { return DialogFixture::Run(*m_dlg, CEvents::IDD, body); }
  int Bar() const { return m_dlg->m_progress.GetPos(); }
  void Tick() { m_dlg->OnTimer(CEvents::TIMER_EVENTS_PROGRESS); }
  void ExpectIdle(Lib_Test::DialogDriver& d) { ::ExpectIdle(d, *m_dlg); }
  void ExpectWaiting(Lib_Test::DialogDriver& d) { ::ExpectWaiting(d, *m_dlg); }

  std::unique_ptr<CEvents> m_dlg = std::make_unique<CEvents>();
};

// ---------------------------------------------------------------- one answer each

enum Data { kOperational, kCommand, kTechnological, kCounters, kNone };

struct AnswerRow {
  const char* name;
  int code;
  BYTE result;
  const char* box;        // null: none
  UINT icon;
  const char* paneAtBox;  // the message pane while the box shows
  bool panesReset;
  Data data;              // whose read flag, origin and report the answer sets
  int flag;               // the read flag: 1 set (with its report), -1 left as it was
  bool origin;            // the origin set to the network
  bool bar100;
  const char* paneAfter = nullptr;  // the message pane once handled; null: the pane at the box
};
struct DataOf {
  BOOL* flag;
  int origin;
  int display;
};
DataOf Of(CDALVCDoc* doc, Data data) {
  switch (data) {
    case kOperational: return {&doc->m_operationalEventsRead, ORIGIN_INDEX_OPERATIONAL, DISPLAY_OPERATIONAL_EVENTS};
    case kCommand: return {&doc->m_commandEventsRead, ORIGIN_INDEX_COMMAND, DISPLAY_COMMAND_EVENTS};
    case kTechnological: return {&doc->m_technologicalEventsRead, ORIGIN_INDEX_TECHNOLOGICAL, DISPLAY_TECHNOLOGICAL_EVENTS};
    case kCounters: return {&doc->m_countersRead, ORIGIN_INDEX_COUNTERS, DISPLAY_COUNTERS};
    case kNone: break;
  }
  return {nullptr, 0, 0};
}


constexpr UINT kError = MB_ICONERROR, kInfo = MB_ICONINFORMATION;
constexpr const char* kOnline = "Подключен";
constexpr const char* kOpFailed = "Ошибка чтения оперативных событий. События не прочитаны!";
constexpr const char* kCmdFailed = "Ошибка чтения командных событий. События не прочитаны!";
constexpr const char* kTechFailed = "Ошибка чтения технологических событий. События не прочитаны!";
constexpr const char* kLinkFailed = "Произошла ошибка связи. События не прочитаны!";
constexpr const char* kStopped = "Чтение событий прервано пользователем!";
constexpr const char* kTxRx = "Ошибка приёма /передачи сообщения";
constexpr const char* kFrame = "Ошибка фрейма";
constexpr const char* kTimeout = "Таймаут";
constexpr const char* k0104 = "Ошибка 0104: Общий доступ заблокирован!\n";
constexpr const char* k0302 = "Ошибка 0302: В доступе отказано!\n";
constexpr const char* k0305 = "Ошибка 0305: В доступе отказано: недостаточно полномочий!\n";
constexpr const char* kNotReset = "Ошибка сброса счётчиков команд!";
constexpr const char* kNotRead = "Произошла ошибка при считывании счётчиков!";

// Every failure closed the link: its box says so after its own words.
bool Failed(BYTE result) { return result != ToByte(Res::RES_OK) && result != ToByte(Res::RES_NO_ANSWER); }

const AnswerRow kAnswerRows[] = {
        // success and stop, alike for the three journals
        AnswerRow{"operational_ok", 12, 1, nullptr, 0, "", false, kOperational, 1, true, true,
                  "Оперативные события успешно прочитаны"},
        AnswerRow{"command_ok", 13, 1, nullptr, 0, "", false, kCommand, 1, true, true,
                  "Командные события успешно прочитаны"},
        AnswerRow{"technological_ok", 14, 1, nullptr, 0, "", false, kTechnological, 1, true, true,
                  "Технологические события успешно прочитаны"},
        // stopped before any record came: the journal as it was
        AnswerRow{"operational_stopped_before_any_record", 12, 6, kStopped, kInfo, kOnline, false, kOperational, -1,
                  false, false, kStopped},
        AnswerRow{"technological_stopped_before_any_record", 14, 6, kStopped, kInfo, kOnline, false, kTechnological,
                  -1, false, false, kStopped},
        // operational failures: the journal as it was, read flag included
        AnswerRow{"operational_txrx", 12, 3, kTxRx, kError, kTxRx, false, kOperational, -1, false, false},
        AnswerRow{"operational_frame", 12, 4, kFrame, kError, kFrame, false, kOperational, -1, false, false},
        AnswerRow{"operational_timeout", 12, 7, kTimeout, kError, kTimeout, false, kOperational, -1, false, false},
        AnswerRow{"operational_0104", 12, 14, k0104, kError, kOnline, true, kOperational, -1, false, false, k0104},
        AnswerRow{"operational_0302", 12, 32, k0302, kError, kOnline, true, kOperational, -1, false, false, k0302},
        AnswerRow{"operational_other", 12, 38, kLinkFailed, kError, kOpFailed, false, kOperational, -1, false, false},
        // command failures
        AnswerRow{"command_txrx", 13, 3, kTxRx, kError, kCmdFailed, true, kCommand, -1, false, false},
        AnswerRow{"command_frame", 13, 4, kFrame, kError, kFrame, true, kCommand, -1, false, false},
        AnswerRow{"command_timeout", 13, 7, kTimeout, kError, kTimeout, true, kCommand, -1, false, false},
        AnswerRow{"command_0104", 13, 14, k0104, kError, k0104, true, kCommand, -1, false, false},
        AnswerRow{"command_0305", 13, 35, k0305, kError, kCmdFailed, true, kCommand, -1, false, false},
        AnswerRow{"command_0103_is_other", 13, 13, kLinkFailed, kError, kCmdFailed, true, kCommand, -1, false, false},
        // technological failures
        AnswerRow{"technological_txrx", 14, 3, kTxRx, kError, kTechFailed, false, kTechnological, -1, false, false},
        AnswerRow{"technological_frame", 14, 4, kFrame, kError, kFrame, true, kTechnological, -1, false, false},
        AnswerRow{"technological_timeout", 14, 7, kTimeout, kError, kTimeout, true, kTechnological, -1, false,
                  false},
        AnswerRow{"technological_0104", 14, 14, k0104, kError, kTechFailed, true, kTechnological, -1, false, false},
        AnswerRow{"technological_0302", 14, 32, k0302, kError, kTechFailed, true, kTechnological, -1, false, false},
        AnswerRow{"technological_other", 14, 2, kLinkFailed, kError, kTechFailed, true, kTechnological, -1, false,
                  false},
        // counters reset: stores nothing
        AnswerRow{"reset_ok", 5, 1, "Сброс счётчиков команд выполнен", kInfo, "Сброс счётчиков команд выполнен", false,
                  kNone, -1, false, false},
        AnswerRow{"reset_txrx", 5, 3, kTxRx, kError, kTxRx, false, kNone, -1, false, false},
        AnswerRow{"reset_frame", 5, 4, kFrame, kError, kFrame, true, kNone, -1, false, false},
        AnswerRow{"reset_timeout", 5, 7, kTimeout, kError, kTimeout, true, kNone, -1, false, false},
        AnswerRow{"reset_0104", 5, 14, k0104, kError, kOnline, true, kNone, -1, false, false, k0104},
        AnswerRow{"reset_0302", 5, 32, k0302, kError, kOnline, true, kNone, -1, false, false, k0302},
        AnswerRow{"reset_not_ok", 5, 12, kNotReset, kInfo, kNotReset, false, kNone, -1, false, false},
        // counters read
        AnswerRow{"read_ok", 6, 1, nullptr, 0, "", false, kCounters, 1, true, false, "Счётчики прочитаны успешно!"},
        AnswerRow{"read_txrx", 6, 3, kTxRx, kError, kTxRx, false, kCounters, -1, false, false},
        AnswerRow{"read_frame", 6, 4, kFrame, kError, kFrame, true, kCounters, -1, false, false},
        AnswerRow{"read_timeout", 6, 7, kTimeout, kError, kTimeout, true, kCounters, -1, false, false},
        AnswerRow{"read_0104", 6, 14, k0104, kError, kOnline, true, kCounters, -1, false, false, k0104},
        AnswerRow{"read_0305", 6, 35, k0305, kError, kOnline, true, kCounters, -1, false, false, k0305},
        AnswerRow{"read_second_answer_after_a_failed_page", 6, 10, kNotRead, kError, kOnline, true, kCounters, -1,
                  false, false, kNotRead}};

TEST_F(Events, EachAnswerShowsItsTextsAndSetsTheDocument) {
  UseStubLink(true, CString(), true);
  Run([&](Lib_Test::DialogDriver& d) {
    for (const AnswerRow& row : kAnswerRows) {
      SCOPED_TRACE(row.name);
      // Every flag starts the other way round from where the answer should leave it.
      for (BOOL* flag : {&m_doc->m_operationalEventsRead, &m_doc->m_commandEventsRead,
                         &m_doc->m_technologicalEventsRead, &m_doc->m_countersRead})
        *flag = row.flag == 1 ? FALSE : TRUE;
      for (BYTE& o : m_doc->m_origin) o = ORIGIN_REMOTE_COM;
      m_doc->m_displayMode = DISPLAY_SPLASH;
      m_doc->SetModifiedFlag(FALSE);
      m_seen.clear();
      m_dlg->m_progress.SetPos(40);
      // Waiting, as after a click; a counters read fills pages of its own,
      // which its answer brings into the document.
      if (row.code == ANS_COUNTERS_READ)
        ASSERT_TRUE(d.Click(kReadCounters));
      else
        m_dlg->DisableControls();
      MarkPanes();
      Answer(*m_dlg, row.code, row.result);
      ExpectIdle(d);
      EXPECT_EQ(m_dlg->m_readState, CEvents::READ_STATE_FINISHED);
      EXPECT_EQ(Bar(), row.bar100 ? 100 : 40);
      if (row.box) {
        ASSERT_EQ(m_seen.size(), 1u);
        EXPECT_EQ(m_seen[0].box.text, Failed(row.result) ? ClosedBox(row.box) : CString(row.box));
        EXPECT_EQ(m_seen[0].box.icon, row.icon);
        EXPECT_EQ(m_seen[0].box.caption, CString("HMIZEB"));
        EXPECT_EQ(m_seen[0].pane, CString(row.paneAtBox));
      } else {
        EXPECT_TRUE(m_seen.empty()) << m_seen[0].box.text.ToUtf8();
      }
      EXPECT_EQ(PanesReset(), row.panesReset);
      // The busy pane, written last, leaves the answer's words.
      EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.paneAfter ? row.paneAfter : row.paneAtBox));
      const DataOf data = Of(m_doc, row.data);
      if (data.flag) {
        EXPECT_EQ(*data.flag, row.flag == 0 ? FALSE : TRUE);
        EXPECT_EQ(m_doc->m_origin[data.origin], row.origin ? ORIGIN_LOCAL_NET : ORIGIN_REMOTE_COM);
      }
      const bool report = row.flag == 1;
      EXPECT_EQ(m_doc->m_displayMode, report ? data.display : DISPLAY_SPLASH);
      EXPECT_EQ(m_doc->IsModified(), report);
      // No answer touches another kind's data.
      for (Data other : {kOperational, kCommand, kTechnological, kCounters}) {
        if (other == row.data) continue;
        const DataOf o = Of(m_doc, other);
        EXPECT_EQ(*o.flag, row.flag == 1 ? FALSE : TRUE) << other;
        EXPECT_EQ(m_doc->m_origin[o.origin], ORIGIN_REMOTE_COM) << other;
      }
    }
  });
}

// An answer of another code touches nothing but the panes.
TEST_F(Events, AnAnswerOfAnotherCodeOnlyRefreshesThePanes) {
  UseStubLink(false);
  Run([&](Lib_Test::DialogDriver& d) {
    m_dlg->DisableControls();
    m_app->SetStatusMessage(CString("stale"));
    Answer(*m_dlg, ANS_LOOP_TEST, 1);
    ExpectWaiting(d);
    EXPECT_EQ(m_dlg->m_readState, CEvents::READ_STATE_IDLE);
  });
  EXPECT_TRUE(m_seen.empty());
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(208));
  EXPECT_EQ(Pane(PANE_MESSAGE), CString());
}

// ---------------------------------------------------------------- buttons by role and state

struct RoleRow {
  const char* name;
  BYTE role;
  bool statusRead;
  bool loopTestShown, loopTestUsable, resetUsable;
};
void PrintTo(const RoleRow& r, std::ostream* os) { *os << r.name; }

class EventsRoles : public Events, public testing::WithParamInterface<RoleRow> {};

// Installs a modes dialog for the life of the object, leaving the other dialogs as they were.
class ModesDialogInstalled {
 public:
  ModesDialogInstalled() : m_before(Lib_AppDialogs::Installed()) {
    Lib_AppDialogs::Dialogs dialogs = m_before;
    dialogs.modes61850 = [] {};
    Lib_AppDialogs::Install(std::move(dialogs));
  }
  ~ModesDialogInstalled() { Lib_AppDialogs::Install(m_before); }

 private:
  Lib_AppDialogs::Dialogs m_before;
};

TEST_P(EventsRoles, TheLoopTestTheResetAndTheModesFollowTheRoleAndTheStatusRead) {
  const RoleRow row = GetParam();
  ModesDialogInstalled modes;
  UseStubLink(true);
  m_doc->m_accessLevel = row.role;
  m_doc->m_statusRead = row.statusRead;
  Run([&](Lib_Test::DialogDriver& d) {
    auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(d.IsVisible(kLoopTest), row.loopTestShown);
      EXPECT_EQ(d.IsEnabled(kLoopTest), row.loopTestUsable);
      EXPECT_EQ(d.IsEnabled(kResetCounters), row.resetUsable);
      EXPECT_EQ(d.IsEnabled(kModes), row.statusRead);
      for (int id : {kReadCounters, kReadOperational, kReadCommand, kReadTechnological, int(IDOK)})
        EXPECT_TRUE(d.IsEnabled(id)) << id;
    };
    check("at opening");
    m_dlg->DisableControls();
    Answer(*m_dlg, ANS_COUNTERS_READ, 1);
    check("after an answer");
  });
}

TEST_F(Events, TheModesButtonStaysOffWhileTheProgramHasNoModesDialog) {
  Lib_AppDialogs::Dialogs before = Lib_AppDialogs::Installed();
  Lib_AppDialogs::Dialogs without = before;
  without.modes61850 = nullptr;
  Lib_AppDialogs::Install(without);
  UseStubLink(true);
  m_doc->m_accessLevel = ROLE_ADMINISTRATOR;
  m_doc->m_statusRead = TRUE;
  Run([&](Lib_Test::DialogDriver& d) { EXPECT_FALSE(d.IsEnabled(kModes)); });
  Lib_AppDialogs::Install(before);
}

INSTANTIATE_TEST_SUITE_P(Roles, EventsRoles,
                         testing::Values(RoleRow{"reader", ROLE_READER, true, false, false, false},
                                         RoleRow{"user_status_not_read", ROLE_USER, false, true, false, true},
                                         RoleRow{"operator", ROLE_OPERATOR, true, true, true, true},
                                         RoleRow{"administrator", ROLE_ADMINISTRATOR, true, true, true, true}),
                         [](const testing::TestParamInfo<RoleRow>& info) { return std::string(info.param.name); });

struct LinkDownRow {
  const char* name;
  const char* errorText;
  const char* box;
};
void PrintTo(const LinkDownRow& r, std::ostream* os) { *os << r.name; }

class EventsLinkDown : public Events, public testing::WithParamInterface<LinkDownRow> {};

TEST_P(EventsLinkDown, EveryRequestShowsTheConnectionErrorAndSendsNothing) {
  const LinkDownRow row = GetParam();
  auto link = UseStubLink(false, CString(row.errorText));
  m_doc->m_commandProgress.SetCount(100);
  m_doc->m_commandProgress.SetProgress(29);
  Run([&](Lib_Test::DialogDriver& d) {
    // At opening with the link down the operational read is off, the others
    // on; nothing can change the device: the reset is off.
    EXPECT_FALSE(d.IsEnabled(kReadOperational));
    EXPECT_FALSE(d.IsEnabled(kResetCounters));
    for (int id : {kReadCounters, kReadCommand, kReadTechnological}) EXPECT_TRUE(d.IsEnabled(id)) << id;
    for (int button : {kReadCounters, kReadCommand}) {
      SCOPED_TRACE(button);
      const std::size_t before = m_seen.size();
      ASSERT_TRUE(d.Click(button));
      ASSERT_EQ(m_seen.size(), before + 1);
      EXPECT_EQ(m_seen.back().box.text, CString(row.box));
      EXPECT_EQ(m_seen.back().box.icon, UINT(MB_ICONERROR));
      EXPECT_FALSE(m_dlg->IsRequestPending());
      EXPECT_TRUE(d.IsEnabled(button));
      EXPECT_FALSE(d.IsEnabled(kResetCounters));
    }
    // The bar now follows the command journal: what its last read left.
    EXPECT_EQ(m_dlg->m_readState, CEvents::READ_STATE_COMMAND);
    Tick();
    EXPECT_EQ(Bar(), 28);
  });
  EXPECT_EQ(link->exchanges.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ErrorTexts, EventsLinkDown,
    testing::Values(LinkDownRow{"without_error_text", "", "Нет соединения с устройством. Подключитесь и войдите снова."},
                    // A failure closed the link: said in words, never in the port's own text.
                    LinkDownRow{"with_error_text", "\nсоединение разорвано",
                                "Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."},
                    LinkDownRow{"with_a_port_failure",
                                "\nNetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), Failed in call to recv(), "
                                "Error:104\n",
                                "Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."
                                "\n\nСоединение было закрыто во время предыдущего обмена с устройством. Причина:"
                                "\nУстройство закрыло соединение."},
                    // The ports' own texts of a close: the device's over TCP, a hang-up of the serial line
                    // (after the line report, which has no words of its own).
                    LinkDownRow{"after_the_device_closed_the_connection",
                                "\nNetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), The peer closed the "
                                "connection, Error:32\n",
                                "Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."
                                "\n\nСоединение было закрыто во время предыдущего обмена с устройством. Причина:"
                                "\nУстройство закрыло соединение."},
                    LinkDownRow{"after_the_serial_line_hung_up",
                                "\nComConnectionError: ClearAllErrors(), Failed in call to ClearError(), Error:0\n\n"
                                "ComPortError: Lib_Ports::T_COMPort_State_Opened::Read(), The line hung up, Error:5\n",
                                "Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."
                                "\n\nСоединение было закрыто во время предыдущего обмена с устройством. Причина:"
                                "\nУстройство закрыло соединение."}),
    [](const testing::TestParamInfo<LinkDownRow>& info) { return std::string(info.param.name); });

// A read that gave up on a silent device, or on replies that came damaged,
// closed the link: its box says so (with the words of the box of any
// request that closed it), the message pane says what the box says, while
// the box shows and after it, and the buttons follow the closed link,
// whether it is seen down when the answer is handled or only just after:
// the reads stay, to say why it closed, and the reset goes.
struct TimedOutRow {
  const char* name;
  int button;
  int code;
  bool linkDownFirst;  // the link is seen down before the answer is handled
  Res result = Res::RES_TIMEOUT;
  const char* words = kTimeout;  // of the box and the message pane
};
void PrintTo(const TimedOutRow& r, std::ostream* os) { *os << r.name; }

class EventsTimedOut : public Events, public testing::WithParamInterface<TimedOutRow> {};

TEST_P(EventsTimedOut, TheBoxSaysTheLinkClosedAndTheResetGoesWithIt) {
  const TimedOutRow& row = GetParam();
  UseStubLink(true, CString(), true);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    ExpectWaiting(d);
    if (row.linkDownFirst) UseStubLink(false);
    Answer(*m_dlg, row.code, ToByte(row.result));
    if (!row.linkDownFirst) {
      UseStubLink(false);
      Lib_Aux::UpdateOpenDialogs();  // as when the window follows a link that closed
    }
    for (int id : {kReadCounters, kReadOperational, kReadCommand, kReadTechnological, int(IDOK)})
      EXPECT_TRUE(d.IsEnabled(id)) << id;
    EXPECT_FALSE(d.IsEnabled(kResetCounters));
    EXPECT_FALSE(d.IsEnabled(kStop));
    EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.words));
  });
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, ClosedBox(row.words));
  EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONERROR));
  EXPECT_EQ(m_seen[0].pane, CString(row.words));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, EventsTimedOut,
    testing::Values(TimedOutRow{"operational", kReadOperational, ANS_EVENTS_OPERATIONAL, false},
                    TimedOutRow{"command", kReadCommand, ANS_EVENTS_COMMAND, true},
                    TimedOutRow{"technological", kReadTechnological, ANS_EVENTS_TECHNOLOGICAL, false},
                    TimedOutRow{"counters", kReadCounters, ANS_COUNTERS_READ, true},
                    TimedOutRow{"command_damaged", kReadCommand, ANS_EVENTS_COMMAND, false, Res::RES_FRAME_ERROR,
                                kFrame},
                    TimedOutRow{"technological_damaged", kReadTechnological, ANS_EVENTS_TECHNOLOGICAL, true,
                                Res::RES_FRAME_ERROR, kFrame},
                    TimedOutRow{"counters_damaged", kReadCounters, ANS_COUNTERS_READ, false, Res::RES_FRAME_ERROR,
                                kFrame}),
    [](const testing::TestParamInfo<TimedOutRow>& info) { return std::string(info.param.name); });

struct RefusalRow {
  int button;
  const char* box;
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.button; }

class EventsRefusals : public Events, public testing::WithParamInterface<RefusalRow> {};

TEST_P(EventsRefusals, ARefusedRequestShowsItsTextAndGivesTheButtonsBack) {
  const RefusalRow row = GetParam();
  auto link = UseStubLink(true);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    ExpectIdle(d);
  });
  EXPECT_EQ(link->exchanges.load(), 1);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, CString(row.box));
  EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONERROR));
}

INSTANTIATE_TEST_SUITE_P(Buttons, EventsRefusals,
                         testing::Values(RefusalRow{kReadOperational, kOpFailed}, RefusalRow{kReadCommand, kCmdFailed},
                                         RefusalRow{kReadTechnological, kTechFailed},
                                         RefusalRow{kReadCounters, kNotRead}, RefusalRow{kResetCounters, kNotReset}));

TEST_F(Events, InAnOfflineDocumentTheButtonsDoNothing) {
  m_doc->m_context.connection.reset();
  Run([&](Lib_Test::DialogDriver& d) {
    for (int button : {kReadCounters, kResetCounters, kReadCommand, kReadTechnological}) {
      ASSERT_TRUE(d.Click(button));
      EXPECT_TRUE(d.IsEnabled(button));
      EXPECT_FALSE(m_dlg->IsRequestPending());
    }
  });
  EXPECT_TRUE(m_seen.empty());
}

// ---------------------------------------------------------------- against the fake converter

class EventsOnDevice : public JournalTest::DeviceFixture {
 protected:
  void TearDown() override {
    m_dlg.reset();
    DeviceFixture::TearDown();
  }
  INT_PTR Run(std::function<void(Lib_Test::DialogDriver&)> body) { return DialogFixture::Run(*m_dlg, CEvents::IDD, body); }
  void Tick() { m_dlg->OnTimer(CEvents::TIMER_EVENTS_PROGRESS); }
  // A journal of `records` served one record a block; `gate` holds the reply to block `held`.
  void HoldBlock(FakeConv::Journal journal, BYTE command, int records, BYTE held, JournalTest::ReplyGate& gate) {
    Journals().FillJournal(journal, records);
    Journals().SetRecordsPerBlock(1);
    m_device.device.AddFault(FakeConv::RequestMatch::Command(command), gate.Fault(command, held));
  }

  std::unique_ptr<CEvents> m_dlg = std::make_unique<CEvents>();
};

struct JournalRow {
  const char* name;
  int button;
  FakeConv::Journal journal;
  EventRecord* CDALVCDoc::*table;
  JournalProgress CDALVCDoc::*progress;
  BOOL CDALVCDoc::*flag;
  int origin;
  int display;
  BYTE command;
  const char* readText;  // what the message pane keeps after a read
};
void PrintTo(const JournalRow& r, std::ostream* os) { *os << r.name; }

const JournalRow kJournalRows[] = {
    {"operational", kReadOperational, FakeConv::Journal::Operational, &CDALVCDoc::m_pOperationalJournal,
     &CDALVCDoc::m_operationalProgress, &CDALVCDoc::m_operationalEventsRead, ORIGIN_INDEX_OPERATIONAL,
     DISPLAY_OPERATIONAL_EVENTS, CMD_READ_EVENTS_OPERATIONAL, "Оперативные события успешно прочитаны"},
    {"command", kReadCommand, FakeConv::Journal::Command, &CDALVCDoc::m_pCommandJournal, &CDALVCDoc::m_commandProgress,
     &CDALVCDoc::m_commandEventsRead, ORIGIN_INDEX_COMMAND, DISPLAY_COMMAND_EVENTS, CMD_READ_EVENTS_COMMAND,
     "Командные события успешно прочитаны"},
    {"technological", kReadTechnological, FakeConv::Journal::Technological, &CDALVCDoc::m_pTechnologicalJournal,
     &CDALVCDoc::m_technologicalProgress, &CDALVCDoc::m_technologicalEventsRead, ORIGIN_INDEX_TECHNOLOGICAL,
     DISPLAY_TECHNOLOGICAL_EVENTS, CMD_READ_EVENTS_TECHNOLOGICAL, "Технологические события успешно прочитаны"},
};

// The first `count` records of the document's table are the device's.
testing::AssertionResult HoldsDeviceRecords(const EventRecord* table, FakeConv::Journal journal, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const FakeConv::Bytes expected = FakeConv::MakeRecord(journal, i);
    if (std::memcmp(&table[i], expected.data(), sizeof(EventRecord)) != 0)
      return testing::AssertionFailure() << "record " << i << " differs";
  }
  return testing::AssertionSuccess();
}

// The journal of `row` holds the device's first `count` records and counts
// as read, with its report shown and the document marked modified.
void ExpectJournalInDocument(CDALVCDoc* doc, const JournalRow& row, unsigned count, BYTE origin) {
  EXPECT_EQ((doc->*row.progress).count.load(), static_cast<std::int16_t>(count));
  EXPECT_TRUE(HoldsDeviceRecords(doc->*row.table, row.journal, count));
  EXPECT_TRUE(doc->*row.flag);
  EXPECT_EQ(doc->m_origin[row.origin], origin);
  EXPECT_EQ(doc->m_displayMode, row.display);
  EXPECT_TRUE(doc->IsModified());
}

class EventsJournalOnDevice : public EventsOnDevice, public testing::WithParamInterface<JournalRow> {};

TEST_P(EventsJournalOnDevice, AReadBringsTheJournalAndItsReport) {
  const JournalRow& row = GetParam();
  Journals().FillJournal(row.journal, 45);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    ExpectWaiting(d, *m_dlg);
    Settle();
    EXPECT_EQ(m_dlg->m_progress.GetPos(), 100);
    ExpectIdle(d, *m_dlg);
  });
  EXPECT_TRUE(m_seen.empty());
  ExpectJournalInDocument(m_doc, row, 45, ORIGIN_LOCAL_NET);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.readText));
}

INSTANTIATE_TEST_SUITE_P(Journals, EventsJournalOnDevice, testing::ValuesIn(kJournalRows),
                         [](const testing::TestParamInfo<JournalRow>& info) { return std::string(info.param.name); });

// Stop ends a long read at once: the reply awaited (held by the device) is
// not waited for, the records received before it are kept, and that reply,
// coming late, answers nothing that follows.
TEST_F(EventsOnDevice, StopEndsALongReadAtOnceWithTheRecordsSoFar) {
  const JournalRow& row = kJournalRows[1];
  JournalTest::ReplyGate gate;
  HoldBlock(row.journal, row.command, 400, 6, gate);
  m_doc->m_origin[row.origin] = ORIGIN_REMOTE_USB;
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
    Tick();
    EXPECT_EQ(m_dlg->m_progress.GetPos(), 1);  // 5 of 400
    const int replies = m_device.server.RepliesSent();
    ASSERT_TRUE(d.Click(kStop));
    Settle();
    EXPECT_EQ(m_device.server.RepliesSent(), replies) << "ended while block 6's reply was held";
    ExpectIdle(d, *m_dlg);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].box.text, CString(kStopped));
    EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONINFORMATION));
    ExpectJournalInDocument(m_doc, row, 5, ORIGIN_REMOTE_USB);
    EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);

    // The held reply comes late; the next read gets the device's own.
    gate.Open();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_device.server.RepliesSent() > replies; }, JournalTest::kLongWaitMs));
    ASSERT_TRUE(d.Click(row.button));
    Settle();
    ExpectIdle(d, *m_dlg);
  });
  EXPECT_EQ(m_seen.size(), 1u) << "the second read ended well";
  ExpectJournalInDocument(m_doc, row, 400, ORIGIN_LOCAL_NET);
}

// Esc or the close box while the device holds a journal reply: the read
// ends at once as a stop, and the dialog ends once its answer has brought
// the records so far into the document.
TEST_F(EventsOnDevice, EscOrTheCloseBoxStopsTheReadAndEndsTheDialogOnceItsRecordsAreIn) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Esc");
    m_dlg = std::make_unique<CEvents>();
    const JournalRow& row = kJournalRows[0];
    JournalTest::ReplyGate gate;
    HoldBlock(row.journal, row.command, 30, 3, gate);
    m_seen.clear();
    const INT_PTR result = Run([&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(row.button));
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
      if (closeBox)
        d.CloseBox();
      else
        d.PressEscape();
      // Ended while the device still holds block 3's reply.
      EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !m_dlg->IsWindowVisible(); }, JournalTest::kLongWaitMs));
      gate.Open();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(m_seen.empty()) << "no box on the way out";
    ExpectJournalInDocument(m_doc, row, 2, m_doc->m_origin[row.origin]);
    Settle();
    m_device.device.ClearFaults();
  }
}

// Stop, or Esc, on a read that still waits behind another dialog's request
// (the device holds that one's reply): the read is given up before it went,
// so it answers at once and never reaches the device; the dialog comes back
// (Stop) or ends (Esc) at once, and the other dialog's request runs to its end.
TEST_F(EventsOnDevice, AReadStoppedWhileQueuedBehindAnotherDialogsRequestAnswersAtOnce) {
  const JournalRow& row = kJournalRows[0];
  Journals().FillJournal(row.journal, 5);
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Esc" : "Stop");
    m_dlg = std::make_unique<CEvents>();
    JournalTest::ReplyGate gate;
    m_device.device.ClearFaults();
    // The device holds the reply to a clock read that another dialog handed
    // in before the journal read.
    m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_CLOCK), gate.Fault(CMD_READ_CLOCK, 1));
    m_device.device.ClearLog();
    m_seen.clear();
    std::array<BYTE, 8> clock{};
    std::atomic<int> clockAnswers{0};
    const INT_PTR result = Run([&](Lib_Test::DialogDriver& d) {
      ASSERT_EQ(m_doc->m_context.protocol->ReadDeviceClock(clock.data(), [&](int, void*) { ++clockAnswers; }), 1);
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
      ASSERT_TRUE(d.Click(row.button));
      ExpectWaiting(d, *m_dlg);
      if (escape) {
        d.PressEscape();
        EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !m_dlg->IsWindowVisible(); }, JournalTest::kLongWaitMs));
      } else {
        ASSERT_TRUE(d.Click(kStop));
        EXPECT_TRUE(Lib_Test::PumpUntil([&] { return d.IsEnabled(row.button); }, JournalTest::kLongWaitMs));
        ExpectIdle(d, *m_dlg);
      }
      EXPECT_EQ(clockAnswers.load(), 0) << "answered while the other request still waits for the device";
      gate.Open();
      if (!escape) d.EndDialog(IDOK);
    });
    EXPECT_EQ(result, escape ? IDCANCEL : IDOK);
    Settle();
    EXPECT_EQ(clockAnswers.load(), 1) << "the other dialog's request ran to its end";
    for (const FakeConv::ReceivedFrame& f : m_device.device.Log())
      EXPECT_NE(f.frame.command, row.command) << "the read never reached the device";
    if (!escape) {
      ASSERT_EQ(m_seen.size(), 1u);
      EXPECT_EQ(m_seen[0].box.text, CString("Чтение событий прервано пользователем!"));
    }
    EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);
  }
}

// Block requests of a journal the device received.
int BlockRequests(const FakeConv::FakeDevice& device, BYTE command) {
  int n = 0;
  for (const FakeConv::ReceivedFrame& f : device.Log())
    if (f.frame.command == command && f.frame.subCode >= 1) ++n;
  return n;
}

TEST_F(EventsOnDevice, OkClosesAtOnceWhileTheLinkStillRunsARequestOfAnotherDialog) {
  JournalTest::ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_COUNTERS), gate.Fault(CMD_READ_COUNTERS, 3));
  auto link = m_doc->m_context.connection;
  Run([&](Lib_Test::DialogDriver& d) {
    // A loop-test poll left behind by a dialog that has gone.
    ASSERT_TRUE(m_doc->m_context.protocol->PollLoopTestResults(m_doc->m_counterPage3));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
    ASSERT_TRUE(d.Click(IDOK));
  });
  EXPECT_EQ(link->IsBusy(), 1);
  gate.Open();
  Settle();
  EXPECT_TRUE(m_seen.empty());
}

// No button ends the dialog while its read runs; ended from outside, the
// window goes at once and the read, still holding the stop flag, is stopped
// at once, while the reply it awaits is still held.
TEST_F(EventsOnDevice, AWindowEndedWhileItsReadRunsStopsTheReadWhichKeepsItsStopFlag) {
  const JournalRow& row = kJournalRows[2];
  JournalTest::ReplyGate gate;
  HoldBlock(row.journal, row.command, 30, 3, gate);
  auto link = m_doc->m_context.connection;
  EXPECT_TRUE(ReadEndsWhileHeldOnceTheWindowIsEnded(*m_dlg, CEvents::IDD, row.button, gate, [&] { m_dlg.reset(); }));
  EXPECT_EQ(BlockRequests(m_device.device, row.command), 3);
  EXPECT_EQ(link->IsConnected(), 1);
  EXPECT_TRUE(m_seen.empty());
  EXPECT_EQ(Pane(PANE_MESSAGE), CString("Чтение технологических событий прервано: в документе прежний журнал."));
}

TEST_F(EventsOnDevice, CountersAreReadIntoTheDocumentAndResetInTheDevice) {
  std::array<std::uint32_t, 56> page1{}, page2{};
  for (std::size_t i = 0; i < page1.size(); ++i) page1[i] = static_cast<std::uint32_t>(1000 + i), page2[i] = 7;
  Journals().SetCounters(page1, page2);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadCounters));
    Settle();
    ASSERT_TRUE(d.Click(kResetCounters));
    Settle();
    ExpectIdle(d, *m_dlg);
  });
  const FakeConv::Bytes p1 = FakeConv::Bytes(m_doc->m_commandCounters, m_doc->m_commandCounters + 224);
  std::array<std::uint32_t, 56> read{};
  std::memcpy(read.data(), p1.data(), p1.size());
  EXPECT_EQ(read, page1);
  EXPECT_TRUE(m_doc->m_countersRead);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_COUNTERS], ORIGIN_LOCAL_NET);
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_COUNTERS);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, CString("Сброс счётчиков команд выполнен"));
  EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONINFORMATION));
  EXPECT_EQ(Journals().CounterPage(1), FakeConv::Bytes(224, 0));
  // The reset stores nothing: the document keeps what was read.
  std::memcpy(read.data(), m_doc->m_commandCounters, 224);
  EXPECT_EQ(read, page1);
}

// A device that holds the counters' reply: Stop, Esc or the close box end
// the read at once; the counters shown stay as they were, and the link stays
// up.
TEST_F(EventsOnDevice, AStoppedCountersReadLeavesTheCountersAsTheyWereAndTheLink) {
  enum class Way { Stop, Escape, CloseBox };
  for (Way way : {Way::Stop, Way::Escape, Way::CloseBox}) {
    SCOPED_TRACE(static_cast<int>(way));
    m_dlg = std::make_unique<CEvents>();
    std::memset(m_doc->m_commandCounters, 0x5A, sizeof m_doc->m_commandCounters);
    std::memset(m_doc->m_counterPage3, 0x5B, sizeof m_doc->m_counterPage3);
    m_doc->m_countersRead = FALSE;
    m_device.device.ClearFaults();
    // Let go once the read has ended: the next read waits for the reply the
    // link still owes.
    JournalTest::ReplyGate gate;
    m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_COUNTERS), gate.Fault(CMD_READ_COUNTERS, 1));
    m_device.device.ClearLog();
    m_seen.clear();
    const INT_PTR result = Run([&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kReadCounters));
      ExpectWaiting(d, *m_dlg);
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
      switch (way) {
        case Way::Stop:
          ASSERT_TRUE(d.Click(kStop));
          // The read answers long before the device's time-outs would end it.
          ASSERT_TRUE(Lib_Test::PumpUntil([&] { return d.IsEnabled(kReadCounters); }, JournalTest::kLongWaitMs));
          ExpectIdle(d, *m_dlg);
          d.EndDialog(IDOK);
          break;
        case Way::Escape: d.PressEscape(); break;
        case Way::CloseBox: d.CloseBox(); break;
      }
      if (way != Way::Stop) {
        EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !m_dlg->IsWindowVisible(); }, JournalTest::kLongWaitMs));
      }
    });
    EXPECT_EQ(result, way == Way::Stop ? IDOK : IDCANCEL);
    EXPECT_TRUE(std::all_of(std::begin(m_doc->m_commandCounters), std::end(m_doc->m_commandCounters),
                            [](BYTE b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(std::begin(m_doc->m_counterPage3), std::end(m_doc->m_counterPage3),
                            [](BYTE b) { return b == 0x5B; }));
    EXPECT_FALSE(m_doc->m_countersRead);
    EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);
    gate.Open();
    if (way == Way::Stop) {
      ASSERT_EQ(m_seen.size(), 1u);
      EXPECT_EQ(m_seen[0].box.text, CString("Чтение счётчиков прервано пользователем!"));
      EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONINFORMATION));
    } else {
      EXPECT_TRUE(m_seen.empty());
    }
    Settle();
  }
  // The next read is answered by its own replies.
  m_device.device.ClearFaults();
  m_dlg = std::make_unique<CEvents>();
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadCounters));
    Settle();
    ExpectIdle(d, *m_dlg);
  });
  EXPECT_TRUE(m_doc->m_countersRead);
  EXPECT_EQ(FakeConv::Bytes(m_doc->m_commandCounters, m_doc->m_commandCounters + 224), Journals().CounterPage(1));
}

// A configuration write the user stopped waiting for, to a slow device; a
// journal read waits behind it and its Stop comes while the write runs. The
// Stop ends only the journal read: the device stores all eleven blocks, and
// once everything has answered the message pane still tells the write's
// outcome.
TEST_F(EventsOnDevice, AStopEndsOnlyItsOwnReadAndTheWriteAheadOfItIsToldInTheMessagePane) {
  m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord& r) {
    m_seen.push_back({r, Pane(PANE_MESSAGE)});
    return r.buttons == MB_YESNO ? IDYES : IDOK;  // stop waiting for the write
  });
  JournalTest::ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3), gate.Fault(CMD_WRITE_CONFIG, 3));
  Journals().FillJournal(FakeConv::Journal::Operational, 30);
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i)
    for (std::size_t k = 0; k < CONFIG_BLOCK_SIZE; ++k) m_doc->m_pConfig[i][k] = static_cast<BYTE>(i * 5 + k);
  CMainOps ops;
  DialogFixture::Run(ops, CMainOps::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(1018));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
    d.PressEscape();  // and stop waiting
    EXPECT_FALSE(ops.IsWindowVisible());
  });
  m_seen.clear();
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadOperational));
    ASSERT_TRUE(d.Click(kStop));
    gate.Open();
    Settle();
    ExpectIdle(d, *m_dlg);
  });
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    const auto stored = m_device.state->GetBlock(i);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), m_doc->m_pConfig[i])) << "block " << i + 1;
  }
  EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, Str(781)) << "the read was stopped";
  EXPECT_EQ(Pane(PANE_MESSAGE), CString("Конфигурация ЗЕБ записана"));
}

// ---------------------------------------------------------------- the way in and out

TEST_F(Events, TheMenuCommandRunsTheDialogAndEmptiesTheMessagePaneAfterIt) {
  UseStubLink(true);
  InstallOperationDialogs();
  m_doc->m_statusRead = TRUE;
  bool loopTestOpened = false;
  m_scripts.On(CEvents::IDD, [&](Lib_Test::DialogDriver& d) {
    m_app->SetStatusMessage(CString("during"));
    m_scripts.On(161, [&](Lib_Test::DialogDriver& loop) {
      loopTestOpened = true;
      loop.EndDialog(IDOK);
    });
    EXPECT_TRUE(d.Click(kLoopTest));
    d.EndDialog(IDOK);
  });
  ASSERT_TRUE(GetMainFrame()->RouteCommand(32773));
  EXPECT_EQ(m_scripts.OpenCount(CEvents::IDD), 1);
  EXPECT_TRUE(loopTestOpened);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString());
}

// Esc or the close box while a read runs, the dialog opened from its menu
// command: the read is stopped, the dialog closes once it has answered, and
// the message pane then says that the read was stopped, although closing
// the dialog empties it of any other answer's words; the document keeps
// what the read brought.
struct LeftRow {
  const char* name;
  int button;
  bool closeBox;
  const char* pane;
};
void PrintTo(const LeftRow& r, std::ostream* os) { *os << r.name; }

class EventsLeftDuringARead : public EventsOnDevice, public testing::WithParamInterface<LeftRow> {};

TEST_P(EventsLeftDuringARead, ThePaneSaysTheReadWasStoppedAlsoOnceTheDialogHasClosed) {
  const LeftRow& row = GetParam();
  InstallOperationDialogs();
  const JournalRow& journal = kJournalRows[0];
  JournalTest::ReplyGate gate;
  HoldBlock(journal.journal, journal.command, 30, 3, gate);
  m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_COUNTERS), gate.Fault(CMD_READ_COUNTERS, 1));
  std::memset(m_doc->m_commandCounters, 0x5A, sizeof m_doc->m_commandCounters);
  const BYTE origin = m_doc->m_origin[journal.origin];
  m_scripts.On(CEvents::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
    if (row.closeBox)
      d.CloseBox();
    else
      d.PressEscape();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !d.IsVisible(IDOK); }, JournalTest::kLongWaitMs));
    if (d.IsVisible(IDOK)) d.EndDialog(IDCANCEL);
  });
  ASSERT_TRUE(GetMainFrame()->RouteCommand(32773));
  EXPECT_EQ(m_scripts.OpenCount(CEvents::IDD), 1);
  gate.Open();
  Settle();
  EXPECT_TRUE(m_seen.empty()) << "no box on the way out";
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.pane));
  if (row.button == kReadCounters) {
    EXPECT_TRUE(std::all_of(std::begin(m_doc->m_commandCounters), std::end(m_doc->m_commandCounters),
                            [](BYTE b) { return b == 0x5A; }));
  } else {
    ExpectJournalInDocument(m_doc, journal, 2, origin);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, EventsLeftDuringARead,
    testing::Values(LeftRow{"journal_by_esc", kReadOperational, false, "Чтение событий прервано пользователем!"},
                    LeftRow{"journal_by_the_close_box", kReadOperational, true,
                            "Чтение событий прервано пользователем!"},
                    LeftRow{"counters_by_esc", kReadCounters, false, "Чтение счётчиков прервано пользователем!"}),
    [](const testing::TestParamInfo<LeftRow>& info) { return std::string(info.param.name); });

// What the message pane said of a read in the dialog goes with the dialog
// for good: the document, made active again after another one, shows
// nothing, not the outcome from before the close.
TEST_F(EventsOnDevice, TheMessagePaneEmptiedAtTheCloseStaysEmptyForTheDocument) {
  InstallOperationDialogs();
  m_scripts.On(CEvents::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadCounters));
    Settle();
    EXPECT_EQ(Pane(PANE_MESSAGE), CString("Счётчики прочитаны успешно!"));
    ASSERT_TRUE(d.Click(IDOK));
  });
  ASSERT_TRUE(GetMainFrame()->RouteCommand(32773));
  EXPECT_EQ(m_scripts.OpenCount(CEvents::IDD), 1);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString());
  ASSERT_TRUE(NewDoc());
  EXPECT_EQ(Pane(PANE_MESSAGE), CString());
  Activate(m_doc);
  ASSERT_EQ(GetActiveDoc(), m_doc);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString()) << "the outcome from before the close came back";
}

}  // namespace
