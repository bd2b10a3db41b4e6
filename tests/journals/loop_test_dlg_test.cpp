// The two loop-test dialogs: every start button's code and display group
// through the dialog against the fake converter; what each answer shows; the
// results display's passes, polls and pauses with a device whose results
// settle after n readings or never, run on the dialog's timers with the
// window live in between (its buttons off, Esc and the close box ending it,
// a failed poll ending it with its message); the buttons before the first
// answer, with the link down and after a refused start; the 1+1 dialog opened
// from the normal one.
#include "loop_test_dlg.h"

#include "config_blocks.h"
#include "journal_test_support.h"

namespace {

using JournalTest::Str;
using Lib_LoopTest::Layout;

const Layout* const kLayouts[] = {&Lib_LoopTest::NormalLayout(), &Lib_LoopTest::OnePlusOneLayout()};

std::unique_ptr<CLoopTestDialog> Make(const Layout& layout) {
  if (layout.mode == Lib_LoopTest::Mode::Normal) return std::make_unique<CLoopTest>();
  return std::make_unique<CLoopTest_1P1>();
}

std::string NameOf(const Layout& layout) { return layout.mode == Lib_LoopTest::Mode::Normal ? "normal" : "one_plus_one"; }

unsigned PauseMsOf(const Layout& layout) { return layout.mode == Lib_LoopTest::Mode::Normal ? 600 : 400; }

// A pause that outlasts any test.
constexpr unsigned kLastingMs = 3600 * 1000;

// The results display's pauses, counted as the dialog asks for them (by
// their length) and run `runMs` long (0: at once). `onPause(n)` runs as the
// n-th is asked for, before the poll that follows it.
class DisplayPauses {
 public:
  explicit DisplayPauses(unsigned pauseMs, unsigned runMs = 0, std::function<void(int)> onPause = {})
      : m_hook([this, pauseMs, runMs, onPause = std::move(onPause)](unsigned ms) {
          if (ms != pauseMs) return ms;
          const int n = ++m_count;
          if (onPause) onPause(n);
          return runMs;
        }) {}
  int Count() const { return m_count; }

 private:
  int m_count = 0;
  Lib_Platform::ScopedTimerHook m_hook;
};

// The buttons that start a test before any answer: group, direction and both.
std::vector<int> FirstButtons(const Layout& layout) {
  std::vector<int> ids(layout.groupButtons.begin(), layout.groupButtons.end());
  ids.insert(ids.end(), layout.directionButtons.begin(), layout.directionButtons.end());
  ids.push_back(layout.bothButton);
  return ids;
}

// ---------------------------------------------------------------- without a device

class LoopTest : public JournalTest::DialogFixture, public testing::WithParamInterface<const Layout*> {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    m_dlg = Make(*GetParam());
  }
  void TearDown() override {
    m_dlg.reset();
    DialogFixture::TearDown();
  }
  INT_PTR Run(std::function<void(Lib_Test::DialogDriver&)> body) {
    return DialogFixture::Run(*m_dlg, GetParam()->templateId, body);
  }
  void ExpectAllEnabled(Lib_Test::DialogDriver& d, bool enabled) {
    for (int id : Lib_LoopTest::SwitchedControls(*GetParam())) EXPECT_EQ(d.IsEnabled(id), enabled) << id;
    EXPECT_EQ(m_dlg->IsRequestPending(), !enabled);
  }

  std::unique_ptr<CLoopTestDialog> m_dlg;
};

TEST_P(LoopTest, OnlyTheGroupDirectionAndBothButtonsStartBeforeTheFirstAnswer) {
  UseStubLink(true);
  Run([&](Lib_Test::DialogDriver& d) {
    const std::vector<int> first = FirstButtons(*GetParam());
    for (const Lib_LoopTest::StartButton& b : Lib_LoopTest::StartButtons(*GetParam())) {
      const bool usable = std::find(first.begin(), first.end(), b.id) != first.end();
      EXPECT_EQ(d.IsEnabled(b.id), usable) << b.id;
    }
    EXPECT_TRUE(d.IsEnabled(IDOK));
    // A refused start gives every button, the command buttons included.
    ASSERT_TRUE(d.Click(GetParam()->bothButton));
    ExpectAllEnabled(d, true);
    EXPECT_EQ(m_dlg->m_displayGroup, 9);
  });
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, CString("Ошибка отправки запроса на проведение петлевого теста!"));
  EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONERROR));
  EXPECT_EQ(m_seen[0].box.owner, m_dlg.get());
}

TEST_P(LoopTest, WithTheLinkDownAStartShowsTheErrorTakesTheGroupAndSendsNothing) {
  auto link = UseStubLink(false);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(GetParam()->directionButtons[1]));
    EXPECT_EQ(m_dlg->m_displayGroup, 8);
    EXPECT_FALSE(m_dlg->IsRequestPending());
    EXPECT_TRUE(d.IsEnabled(GetParam()->bothButton));
  });
  EXPECT_EQ(link->exchanges.load(), 0);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].box.text, CString("Нет соединения с устройством. Подключитесь и войдите снова."));
  EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONERROR));
}

struct AnswerRow {
  const char* name;
  int code;
  BYTE result;
  const char* box;   // null: none
  const char* paneAtBox;
  bool panesReset;
  bool handled;      // the controls come back
  bool results;      // the results were shown
  const char* paneAfter = nullptr;  // the message pane once handled without a box (with one: its text)
};
constexpr const char* kOnline = "Подключен";
const AnswerRow kAnswerRows[] = {
    {"ok", 16, 1, nullptr, "", false, true, true},
    {"not_settled_shows_the_results_too", 16, 8, nullptr, "", false, true, true},
    {"txrx", 16, 3, "Ошибка приёма /передачи сообщения", "Ошибка приёма /передачи сообщения", true, true, false},
    {"frame", 16, 4, "Ошибка фрейма", "Ошибка фрейма", true, true, false},
    {"timeout", 16, 7, "Таймаут", "Таймаут", true, true, false},
    {"not_ok", 16, 12, "Ошибка чтения петлевого теста", kOnline, true, true, false},
    {"status_0103", 16, 13, "Ошибка 0103: Отказано в доступе из-за нехватки места!\n", kOnline, true, true, false},
    {"status_0104", 16, 14, "Ошибка 0104: Общий доступ заблокирован!\n", kOnline, true, true, false},
    {"status_0302", 16, 32, "Ошибка 0302: В доступе отказано!\n", kOnline, true, true, false},
    {"status_0305", 16, 35, "Ошибка 0305: В доступе отказано: недостаточно полномочий!\n", kOnline, true, true,
     false},
    {"other_result_no_box", 16, 38, nullptr, "", true, true, false, "Ошибка"},
    {"poll_not_written", 17, 3, "Ошибка приёма /передачи сообщения", "Ошибка приёма /передачи сообщения", true,
     true, false},
    {"another_code_leaves_the_buttons_off", 5, 1, nullptr, "", false, false, false},
};

TEST_P(LoopTest, EachAnswerShowsItsTextsAndGivesTheButtonsBack) {
  const Layout& layout = *GetParam();
  UseStubLink(true);
  // Results on the page: 12 (1.5 ms) for every command.
  for (int i = 0; i < 96; ++i) m_doc->m_counterPage3[2 * i] = 12, m_doc->m_counterPage3[2 * i + 1] = 0;
  m_doc->m_counterPage3[216] = m_doc->m_counterPage3[217] = 0x3F;
  ChannelConfig<BYTE>(m_doc->m_pConfig[BLOCK_CHANNEL]).SetLineMode(LINE_MODE_ETHERNET);
  const CString time(layout.mode == Lib_LoopTest::Mode::Normal ? "1.500  мс" : "1.500   ");
  Run([&](Lib_Test::DialogDriver& d) {
    for (const AnswerRow& row : kAnswerRows) {
      SCOPED_TRACE(row.name);
      m_dlg->m_resultText.fill(CString());
      m_dlg->m_displayGroup = 1;
      m_dlg->DisableControls();
      MarkPanes();
      m_seen.clear();
      m_doc->m_linkNotes->RequestHandedIn();  // as the click that sent it
      Answer(*m_dlg, row.code, row.result);
      for (int id : Lib_LoopTest::SwitchedControls(layout)) EXPECT_EQ(d.IsEnabled(id), row.handled) << id;
      EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(layout, 7)), row.results ? time : CString());
      EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(layout, 8)), CString());  // outside the display group
      ExpectFailureBox(row.box, CString(row.paneAtBox), m_dlg.get());
      EXPECT_EQ(PanesReset(), row.panesReset);
      // The busy pane, written last, leaves the answer's words.
      EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.box ? row.box : row.paneAfter ? row.paneAfter : ""));
    }
  });
}

enum class WayOut { Escape, CloseBox, PollNotWritten, PauseEndsPollRefused };
struct WayOutRow {
  const char* name;
  WayOut way;
  bool closes;          // the dialog ends
  int pollsTried;       // polls handed to the link
  const char* box;      // null: none
  const char* paneAtBox;
  bool panesReset;
};
const WayOutRow kWayOutRows[] = {
    {"escape_ends_the_dialog", WayOut::Escape, true, 0, nullptr, "", false},
    {"the_close_box_ends_the_dialog", WayOut::CloseBox, true, 0, nullptr, "", false},
    {"a_poll_not_written", WayOut::PollNotWritten, false, 0, "Ошибка приёма /передачи сообщения",
     "Ошибка приёма /передачи сообщения", true},
    {"a_poll_refused", WayOut::PauseEndsPollRefused, false, 1,
     "Ошибка чтения петлевого теста", "Ошибка чтения петлевого теста", true},
};

TEST_P(LoopTest, TheDisplayRunsWithTheButtonsOffAndEachWayOutEndsIt) {
  const Layout& layout = *GetParam();
  auto link = UseStubLink(true);
  // Every result "no answer yet".
  m_doc->m_counterPage3[216] = m_doc->m_counterPage3[217] = 0x3F;
  ChannelConfig<BYTE>(m_doc->m_pConfig[BLOCK_CHANNEL]).SetLineMode(LINE_MODE_ETHERNET);
  for (const WayOutRow& row : kWayOutRows) {
    SCOPED_TRACE(row.name);
    DisplayPauses pauses(PauseMsOf(layout), kLastingMs);
    std::unique_ptr<CLoopTestDialog> dlg = Make(layout);
    link->exchanges = 0;
    m_seen.clear();
    bool endedByWayOut = false;
    DialogFixture::Run(*dlg, layout.templateId, [&](Lib_Test::DialogDriver& d) {
      dlg->m_displayGroup = 1;
      dlg->DisableControls();
      MarkPanes();
      Answer(*dlg, 16, 1);
      // The answer's handler has returned; the display goes on.
      ASSERT_TRUE(dlg->IsDisplaying());
      EXPECT_EQ(pauses.Count(), 1);
      EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(layout, 0)), CString("Нет ответа"));
      for (int id : Lib_LoopTest::SwitchedControls(layout)) EXPECT_FALSE(d.IsEnabled(id)) << id;
      EXPECT_FALSE(dlg->IsRequestPending());  // Esc and the close box are not blocked
      switch (row.way) {
        case WayOut::Escape: d.PressEscape(); break;
        case WayOut::CloseBox: d.CloseBox(); break;
        case WayOut::PollNotWritten: Answer(*dlg, 17, 3); break;
        case WayOut::PauseEndsPollRefused:
          dlg->PostMessage(WM_TIMER, CLoopTestDialog::TIMER_DISPLAY_PAUSE);
          break;
      }
      Lib_Test::PumpPending();
      EXPECT_FALSE(dlg->IsDisplaying());
      endedByWayOut = !dlg->IsWindowVisible();
      if (!endedByWayOut) {
        for (int id : Lib_LoopTest::SwitchedControls(layout)) EXPECT_TRUE(d.IsEnabled(id)) << id;
      }
    });
    EXPECT_EQ(endedByWayOut, row.closes);
    EXPECT_EQ(link->exchanges.load(), row.pollsTried);
    EXPECT_EQ(pauses.Count(), 1);
    ExpectFailureBox(row.box, CString(row.paneAtBox), dlg.get());
    EXPECT_EQ(PanesReset(), row.panesReset);
  }
}

// The start's answer may come just as Esc ends the dialog, before its window
// is gone (a busy machine): it is the answer of a start given up, and shows
// nothing: no box, the panes as they were.
TEST_P(LoopTest, AnAnswerThatComesAsEscEndsTheDialogShowsNothing) {
  UseStubLink(true, CString(), true);
  const BYTE timeout[2] = {ToByte(Res::RES_TIMEOUT), 0};
  MarkPanes();
  const INT_PTR ended = Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(GetParam()->bothButton));
    // As the worker delivers it: queued for the window, not yet handled.
    m_dlg->m_notifyCallback(ANS_LOOP_TEST, const_cast<BYTE*>(timeout));
    d.PressEscape();
    EXPECT_FALSE(m_dlg->IsWindowVisible());
  });
  EXPECT_EQ(ended, IDCANCEL);
  EXPECT_TRUE(m_seen.empty()) << m_seen.front().box.text.ToUtf8();
  EXPECT_FALSE(PanesReset());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, LoopTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<const Layout*>& info) { return NameOf(*info.param); });

// ---------------------------------------------------------------- against the fake converter

class LoopTestOnDevice : public JournalTest::DeviceFixture {
 protected:
  // Page-3 readings the device served.
  int Page3Readings() const {
    int n = 0;
    for (const FakeConv::ReceivedFrame& f : m_device.device.Log())
      if (f.frame.command == CMD_READ_COUNTERS && f.frame.subCode == 3) ++n;
    return n;
  }
  // Every command group shows its results: on an Ethernet line none needs time slots.
  void UseEthernet() { ChannelConfig<BYTE>(m_doc->m_pConfig[BLOCK_CHANNEL]).SetLineMode(LINE_MODE_ETHERNET); }
  // Lets the start run and its results display end.
  void SettleDisplay(const CLoopTestDialog& dlg) {
    Settle();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !dlg.IsDisplaying(); }, JournalTest::kLongWaitMs));
    Settle();
  }
};

class LoopTestButtonsOnDevice : public LoopTestOnDevice, public testing::WithParamInterface<const Layout*> {};

TEST_P(LoopTestButtonsOnDevice, EveryStartButtonSendsItsCodeAndShowsItsDisplayGroup) {
  const Layout& layout = *GetParam();
  std::unique_ptr<CLoopTestDialog> dlg = Make(layout);
  Run(*dlg, layout.templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(layout.bothButton));  // the command buttons come with the first answer
    Settle();
    for (const Lib_LoopTest::StartButton& b : Lib_LoopTest::StartButtons(layout)) {
      SCOPED_TRACE(b.id);
      const int starts = Journals().LoopTestStarts();
      ASSERT_TRUE(d.Click(b.id));
      Settle();
      EXPECT_EQ(Journals().LoopTestStarts(), starts + 1);
      EXPECT_EQ(Journals().LastLoopTestCode(), b.code);
      EXPECT_EQ(dlg->m_displayGroup, b.displayGroup);
    }
  });
  EXPECT_TRUE(m_seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, LoopTestButtonsOnDevice, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<const Layout*>& info) { return NameOf(*info.param); });

struct SettleRow {
  const char* name;
  const Layout* layout;
  int settling;        // readings with "no answer yet"; -1 never settles
  int startReadings;   // page-3 readings of the start itself
  int polls;           // the display's polls, each after a pause
  const char* shown;   // TPE1 command 1 afterwards
  bool pageSettled;    // the document's page holds the settled results
};
void PrintTo(const SettleRow& r, std::ostream* os) { *os << r.name; }

class LoopTestDisplayOnDevice : public LoopTestOnDevice, public testing::WithParamInterface<SettleRow> {};

TEST_P(LoopTestDisplayOnDevice, PollsWhileResultsAreMissingUpToItsPasses) {
  const SettleRow& row = GetParam();
  const bool normal = row.layout->mode == Lib_LoopTest::Mode::Normal;
  DisplayPauses pauses(PauseMsOf(*row.layout));
  Journals().SetLoopTestSettling(row.settling);
  Journals().SetLoopTestResult(80, 1);  // 10 ms, 10.125 ms, ...
  // Working and reserve slots for TPE1 1-8.
  ChannelConfig<BYTE> channel(m_doc->m_pConfig[BLOCK_CHANNEL]);
  channel.SetWorkingSlots(0, 0x2);
  channel.SetReserveSlots(0, 0x4);
  std::unique_ptr<CLoopTestDialog> dlg = Make(*row.layout);
  m_device.device.ClearLog();
  Run(*dlg, row.layout->templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.layout->groupButtons[0]));
    SettleDisplay(*dlg);
    EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(*row.layout, 0)), CString(row.shown));
    EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(*row.layout, 8)), CString());  // another group: untouched
    EXPECT_TRUE(d.IsEnabled(row.layout->commandButtons[0][0]));
  });
  EXPECT_TRUE(m_seen.empty());
  EXPECT_EQ(Page3Readings(), row.startReadings + row.polls);
  EXPECT_EQ(pauses.Count(), row.polls);
  const std::int16_t first = Lib_Report::LoopTestResults(m_doc->m_counterPage3).Result(row.layout->mode, 0);
  EXPECT_EQ(first == 80 + (normal ? 0 : 48), row.pageSettled);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoopTestDisplayOnDevice,
    testing::Values(
        // settled within the start: shown at once, no poll
        SettleRow{"normal_settled_at_the_start", &Lib_LoopTest::NormalLayout(), 2, 4, 0, "10.000  мс", true},
        // the start gives up after six readings; two polls bring the results
        SettleRow{"normal_settles_after_two_polls", &Lib_LoopTest::NormalLayout(), 7, 6, 2, "10.000  мс", true},
        // the last poll lands in the document but is not shown
        SettleRow{"normal_settles_with_the_last_poll", &Lib_LoopTest::NormalLayout(), 16, 6, 11, "Нет ответа", true},
        SettleRow{"normal_never_settles", &Lib_LoopTest::NormalLayout(), -1, 6, 11, "Нет ответа", false},
        SettleRow{"one_plus_one_settles_after_four_polls", &Lib_LoopTest::OnePlusOneLayout(), 9, 6, 4, "16.000   ",
                  true},
        SettleRow{"one_plus_one_never_settles", &Lib_LoopTest::OnePlusOneLayout(), -1, 6, 16, "Нет ответа", false}),
    [](const testing::TestParamInfo<SettleRow>& info) { return std::string(info.param.name); });

// Esc while a poll waits for a device that holds its reply: the dialog ends
// at once and the poll with it, the link kept; the panes then follow the
// link (connected, nothing running), long before the device answers.
TEST_F(LoopTestOnDevice, WhileAPollIsOutTheWindowLivesAndEscEndsTheDialogAndThePoll) {
  const Layout& layout = Lib_LoopTest::NormalLayout();
  Journals().SetLoopTestSettling(-1);
  JournalTest::ReplyGate gate;
  // The first poll's reply waits at the gate.
  DisplayPauses pauses(PauseMsOf(layout), 0, [&](int n) {
    if (n == 1) m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_COUNTERS), gate.Fault(CMD_READ_COUNTERS, 3));
  });
  UseEthernet();
  auto link = m_doc->m_context.connection;
  CLoopTest dlg;
  m_device.device.ClearLog();
  Run(dlg, layout.templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(layout.bothButton));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
    // This runs on the window's thread while the poll is out.
    Lib_Test::PumpPending();
    EXPECT_TRUE(dlg.IsDisplaying());
    EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(layout, 47)), CString("Нет ответа"));
    for (int id : Lib_LoopTest::SwitchedControls(layout)) EXPECT_FALSE(d.IsEnabled(id)) << id;
    d.PressEscape();
  });
  // The poll has ended while the device still holds its reply.
  const int replies = m_device.server.RepliesSent();
  Settle();
  EXPECT_EQ(m_device.server.RepliesSent(), replies) << "ended before the device answered";
  EXPECT_EQ(link->IsConnected(), 1);
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(207));
  EXPECT_EQ(Pane(PANE_MESSAGE), CString()) << "nothing runs any more";
  gate.Open();
  Settle();
  EXPECT_EQ(pauses.Count(), 1);
  EXPECT_EQ(Page3Readings(), 6 + 1);  // the start's readings, then the one poll
  EXPECT_TRUE(m_seen.empty());
  EXPECT_EQ(link->IsConnected(), 1);
}

// Esc or the close box while a start waits for a device that holds its
// acknowledgement: the dialog ends at once, and the start with it, the link
// kept and the panes following it.
TEST_F(LoopTestOnDevice, EscOrTheCloseBoxEndsAStartTheDeviceLeavesUnanswered) {
  const Layout& layout = Lib_LoopTest::NormalLayout();
  auto link = m_doc->m_context.connection;
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Esc");
    m_device.device.ClearFaults();
    // Let go once the start has ended: the next start waits for the
    // acknowledgement the link still owes.
    JournalTest::ReplyGate gate;
    m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_LOOP_TEST), gate.Fault(CMD_LOOP_TEST, 1));
    m_device.device.ClearLog();
    CLoopTest dlg;
    const INT_PTR result = Run(dlg, layout.templateId, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(layout.bothButton));
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return gate.Reached(); }, JournalTest::kLongWaitMs));
      EXPECT_FALSE(dlg.IsRequestPending()) << "Esc and the close box are not blocked";
      if (closeBox)
        d.CloseBox();
      else
        d.PressEscape();
      EXPECT_FALSE(dlg.IsWindowVisible());
    });
    EXPECT_EQ(result, IDCANCEL);
    gate.Open();
    // The start ends long before the device's time-outs would end it.
    Settle();
    EXPECT_EQ(link->IsConnected(), 1);
    EXPECT_EQ(Pane(PANE_CONNECTION), Str(207));
    EXPECT_EQ(Pane(PANE_MESSAGE), CString());
    EXPECT_TRUE(m_seen.empty()) << m_seen.front().box.text.ToUtf8();
  }
}

TEST_F(LoopTestOnDevice, AReplyThatFailsMidDisplayEndsItWithTheLinkLost) {
  const Layout& layout = Lib_LoopTest::OnePlusOneLayout();
  Journals().SetLoopTestSettling(-1);
  // The first poll's reply arrives damaged.
  DisplayPauses pauses(PauseMsOf(layout), 0, [&](int n) {
    if (n == 1)
      m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_COUNTERS),
                               FakeConv::Fault::Of(FakeConv::FaultKind::BadCrc));
  });
  UseEthernet();
  CLoopTest_1P1 dlg;
  m_device.device.ClearLog();
  MarkPanes();
  Run(dlg, layout.templateId, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(layout.groupButtons[3]));
    SettleDisplay(dlg);
    EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(layout, 24)), CString("Нет ответа"));
    for (int id : Lib_LoopTest::SwitchedControls(layout)) EXPECT_TRUE(d.IsEnabled(id)) << id;
  });
  EXPECT_EQ(pauses.Count(), 1);
  EXPECT_EQ(Page3Readings(), 6 + 1);
  EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 0);
  // In words, with the link closed: never the port's own text.
  ExpectFailureBox("Ошибка чтения петлевого теста", CString("Ошибка чтения петлевого теста"), &dlg);
  EXPECT_TRUE(PanesReset());
}

TEST_F(LoopTestOnDevice, TheNormalDialogOpensTheOnePlusOneDialogWithItsOwnResults) {
  Journals().SetLoopTestResult(80, 1);
  ChannelConfig<BYTE> channel(m_doc->m_pConfig[BLOCK_CHANNEL]);
  for (int g = 0; g < 6; ++g) channel.SetWorkingSlots(g, 1u << (g + 1)), channel.SetReserveSlots(g, 1u << (g + 10));
  CLoopTest dlg;
  CString normalText, reserveText;
  m_scripts.On(CLoopTest_1P1::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(1409));  // both directions
    Settle();
    reserveText = d.GetText(1513);  // TPE2 command 24
    d.EndDialog(IDOK);
  });
  const INT_PTR result = Run(dlg, CLoopTest::IDD, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(1407));  // both directions
    Settle();
    normalText = d.GetText(1442);  // TPE2 command 24
    ASSERT_TRUE(d.Click(1408));
    EXPECT_EQ(d.GetText(1442), normalText);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Journals().LastLoopTestCode(), 0xC0);
  EXPECT_EQ(normalText, CString("15.875  мс"));     // entry 47: 80 + 47
  EXPECT_EQ(reserveText, CString("21.875   "));     // entry 95: 80 + 95
  EXPECT_TRUE(m_seen.empty());
}

}  // namespace
