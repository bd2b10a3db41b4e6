// The two loop-test dialogs: every start button's code and display group
// through the dialog against the fake converter; what each answer shows; the
// results display's passes, polls and pauses with a device whose results
// settle after n readings or never; the buttons before the first answer, with
// the link down and after a refused start; the 1+1 dialog opened from the
// normal one.
#include "loop_test_dlg.h"

#include "config_blocks.h"
#include "journal_test_support.h"

#include <mutex>
#include <thread>

namespace {

using JournalTest::Str;
using Lib_LoopTest::Layout;

const Layout* const kLayouts[] = {&Lib_LoopTest::NormalLayout(), &Lib_LoopTest::OnePlusOneLayout()};

std::unique_ptr<CLoopTestDialog> Make(const Layout& layout) {
  if (layout.mode == Lib_LoopTest::Mode::Normal) return std::make_unique<CLoopTest>();
  return std::make_unique<CLoopTest_1P1>();
}

std::string NameOf(const Layout& layout) { return layout.mode == Lib_LoopTest::Mode::Normal ? "normal" : "one_plus_one"; }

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
    {"other_result_no_box", 16, 38, nullptr, "", true, true, false},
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
      Answer(*m_dlg, row.code, row.result);
      for (int id : Lib_LoopTest::SwitchedControls(layout)) EXPECT_EQ(d.IsEnabled(id), row.handled) << id;
      EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(layout, 7)), row.results ? time : CString());
      EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(layout, 8)), CString());  // outside the display group
      if (row.box) {
        ASSERT_EQ(m_seen.size(), 1u);
        EXPECT_EQ(m_seen[0].box.text, CString(row.box));
        EXPECT_EQ(m_seen[0].box.icon, UINT(MB_ICONERROR));
        EXPECT_EQ(m_seen[0].pane, CString(row.paneAtBox));
        EXPECT_EQ(m_seen[0].box.owner, m_dlg.get());
      } else {
        EXPECT_TRUE(m_seen.empty());
      }
      EXPECT_EQ(PanesReset(), row.panesReset);
      EXPECT_EQ(Pane(PANE_MESSAGE), CString());
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Dialogs, LoopTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<const Layout*>& info) { return NameOf(*info.param); });

// ---------------------------------------------------------------- against the fake converter

// Counts the results display's pauses (made on the user-interface thread);
// every other wait takes a millisecond.
class PauseCounter {
 public:
  explicit PauseCounter(unsigned pauseMs)
      : m_ui(std::this_thread::get_id()),
        m_hook([this, pauseMs](unsigned ms) {
          if (ms == pauseMs && std::this_thread::get_id() == m_ui) {
            ++m_pauses;
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }) {}
  int Pauses() const { return m_pauses.load(); }

 private:
  std::thread::id m_ui;
  std::atomic<int> m_pauses{0};
  Lib_Platform::ScopedSleepHook m_hook;
};

class LoopTestOnDevice : public JournalTest::DeviceFixture {
 protected:
  // Page-3 readings the device served.
  int Page3Readings() const {
    int n = 0;
    for (const FakeConv::ReceivedFrame& f : m_device.device.Log())
      if (f.frame.command == CMD_READ_COUNTERS && f.frame.subCode == 3) ++n;
    return n;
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
  PauseCounter pauses(normal ? 600 : 400);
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
    Settle();
    EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(*row.layout, 0)), CString(row.shown));
    EXPECT_EQ(d.GetText(Lib_LoopTest::ResultStatic(*row.layout, 8)), CString());  // another group: untouched
    EXPECT_TRUE(d.IsEnabled(row.layout->commandButtons[0][0]));
  });
  EXPECT_TRUE(m_seen.empty());
  EXPECT_EQ(Page3Readings(), row.startReadings + row.polls);
  EXPECT_EQ(pauses.Pauses(), row.polls);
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
