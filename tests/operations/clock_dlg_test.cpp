// The device clock dialog: the time it sets comes from the PC clock shown
// (at once when it opens, then at every tick); reading the device clock;
// what each answer does; the buttons by role and link state.
#include "clock_dlg.h"

#include "ops_test_support.h"

#include <ctime>

namespace {

// kSet and kRead are the buttons the tests click; the other ids are texts read back from the
// dialog.
constexpr int kSet = 1010, kRead = 1011;
constexpr int kSetResult = 1012, kPcDate = 1013, kPcTime = 1014, kReadResult = 1015, kDeviceDate = 1016,
              kDeviceTime = 1017;

// A local time of the PC.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 1 March 2024 is stored as year 124, month
  // 2, day 1.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets mktime work out whether summer time applies on that date. A fixed 0 or 1
  // could shift the hour by one in some time zones, and the tests compare the hour exactly.
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Fixture whose PC clock is m_now: a test moves the time by assigning to it, and nothing depends
// on when the test runs.
class ClockDialog : public OpsTest::DeviceDialogTest {
 protected:
  void SetUp() override {
    DeviceDialogTest::SetUp();
    // The hook reads m_now at each call instead of copying it, so a later assignment takes effect
    // at the next reading.
    Lib_Platform::SetNowHook([this] { return m_now; });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it has to go before the fixture is destroyed;
    // otherwise a later reading of the clock would use a dead object.
    Lib_Platform::SetNowHook({});
    DeviceDialogTest::TearDown();
  }
  // Day, month, hour, minute and second are all single digits, so the expected "01.03.24" and
  // "09:05:07" also check the leading zeros.
  std::chrono::system_clock::time_point m_now = LocalTime(2024, 3, 1, 9, 5, 7);
  // Constructed before SetUp installs the hook, so the time the tests expect has to be read later,
  // when the dialog opens or a tick comes.
  CTimeOptions m_dlg;
};

// ---------------------------------------------------------------- setting the clock

struct SetRow {
  const char* name;
  bool tickFirst;  // a tick at 23:59:58 on 31 December 2025 comes before the click
  // Milliseconds within the minute, low byte first, then minute, hour, day, month and two-digit
  // year. For 09:05:07, 7 s is 7000 = 0x1B58, giving 0x58, 0x1B, 5, 9, 1, 3, 24.
  FakeConv::DeviceTime7 sent;
};
void PrintTo(const SetRow& r, std::ostream* os) { *os << r.name; }

class ClockSet : public ClockDialog, public testing::WithParamInterface<SetRow> {};

TEST_P(ClockSet, TheDeviceGetsThePcTimeShownToTheSecond) {
  const SetRow& row = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  ASSERT_TRUE(Login());
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetText(kPcDate), CString("01.03.24"));
    EXPECT_EQ(d.GetText(kPcTime), CString("09:05:07"));
    if (row.tickFirst) {
      // The time moves before OnTimer is called by hand, since the tick is what brings the new
      // time into the dialog. The click must then send 23:59:58, not the time shown at opening.
      m_now = LocalTime(2025, 12, 31, 23, 59, 58);
      m_dlg.OnTimer(CTimeOptions::TIMER_PC_CLOCK);
    }
    ASSERT_TRUE(d.Click(kSet));
    Settle();
    EXPECT_EQ(d.GetText(kSetResult), CString("Успешно"));
    EXPECT_TRUE(d.IsEnabled(kSet));
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{});
  EXPECT_EQ(device.state->Clock(), row.sent);
  const BYTE* request = m_doc->m_clockSetRequest;
  // The seven time bytes sit between three leading zeros and two trailing ones. Comparing whole
  // vectors also fixes CLOCK_SET_REQUEST_SIZE at 12.
  EXPECT_EQ(std::vector<BYTE>(request, request + CLOCK_SET_REQUEST_SIZE),
            std::vector<BYTE>({0, 0, 0, row.sent[0], row.sent[1], row.sent[2], row.sent[3], row.sent[4], row.sent[5],
                               row.sent[6], 0, 0}));
  // After a successful set the document's own clock image holds the same seven bytes as the
  // device.
  EXPECT_EQ(std::vector<BYTE>(m_doc->m_deviceClock, m_doc->m_deviceClock + 7),
            std::vector<BYTE>(row.sent.begin(), row.sent.end()));
}

// The second row changes every field, and its 58000 ms (0xE290) does not fit a signed 16-bit
// number, so a signed reading of the two bytes would show up here.
INSTANTIATE_TEST_SUITE_P(
    Times, ClockSet,
    testing::Values(SetRow{"click_before_any_tick", false, {0x58, 0x1B, 5, 9, 1, 3, 24}},  // 7000 ms
                    SetRow{"after_a_tick", true, {0x90, 0xE2, 59, 23, 31, 12, 25}}),     // 58000 ms
    [](const testing::TestParamInfo<SetRow>& info) { return std::string(info.param.name); });

TEST_F(ClockDialog, ReadingShowsTheDeviceClockToTheSecond) {
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  // 0x32C7 is 12999 ms. The expected "13:34:12" means that the fraction is dropped; rounding would
  // show 13 seconds.
  device.state->SetClock({0xC7, 0x32, 34, 13, 28, 2, 24});  // 12.999 s
  ASSERT_TRUE(Login());
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRead));
    Settle();
    EXPECT_EQ(d.GetText(kDeviceDate), CString("28.02.24"));
    EXPECT_EQ(d.GetText(kDeviceTime), CString("13:34:12"));
    EXPECT_EQ(d.GetText(kReadResult), CString("Успешно"));
    EXPECT_TRUE(d.IsEnabled(kRead));
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{});
}

// While the device has not answered, the message pane says the request is
// under way.
class ClockWaits : public ClockDialog, public testing::WithParamInterface<int> {};

TEST_P(ClockWaits, WhileTheDeviceAnswersThePaneSaysSo) {
  const int button = GetParam();
  OpsTest::LoopbackDevice device;
  ASSERT_TRUE(device.listening);
  OpsTest::ReplyGate gate;
  // The fault matches only the command of the button under test, so the login that follows is not
  // held up by the gate.
  device.device.AddFault(FakeConv::RequestMatch::Command(button == kRead ? CMD_READ_CLOCK : CMD_SET_CLOCK),
                         gate.Fault());
  ASSERT_TRUE(Login());
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(button));
    Lib_Test::PumpPending();
    // This has to be checked before the gate opens, because the held reply is what ends the
    // waiting.
    EXPECT_EQ(Pane(PANE_MESSAGE), OpsTest::Str(1034));
    gate.Open();
    Settle();
    EXPECT_FALSE(gate.TimedOut());
    EXPECT_EQ(d.GetText(button == kRead ? kReadResult : kSetResult), CString("Успешно"));
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{});
}

INSTANTIATE_TEST_SUITE_P(Buttons, ClockWaits, testing::Values(kRead, kSet),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == kRead ? "read" : "set");
                         });

// ---------------------------------------------------------------- one answer each

struct AnswerRow {
  const char* name;
  int code;
  BYTE result;
  const char* readResult;
  const char* setResult;
  // Not consulted for a successful read, where the time shown comes from the document's clock
  // image.
  bool deviceTimeKept;
  const char* box;  // null: none
  // True where the device pane must end with string 143 in place of the text the test put there.
  bool blanksPanes;
};
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class ClockAnswers : public ClockDialog, public testing::WithParamInterface<AnswerRow> {};

TEST_P(ClockAnswers, EachAnswerSetsTheResultsTheDeviceTimeAndTheBox) {
  const AnswerRow& row = GetParam();
  // The link's text is a marker: no expected box contains " (link)", so a box that added it would
  // fail the comparison.
  UseStubLink(true, CString(" (link)"));
  // 13:34:12 on 28.02.24 in the document's clock image
  const BYTE clock[DEVICE_CLOCK_SIZE] = {0xC7, 0x32, 34, 13, 28, 2, 24, 0};
  std::memcpy(m_doc->m_deviceClock, clock, sizeof clock);
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    // Stale values go in first, so an empty text afterwards proves that the answer cleared it, and
    // an old one that the answer left it alone.
    m_dlg.m_readResult = m_dlg.m_setResult = CString("old");
    m_dlg.m_deviceDate = CString("01.01.01");
    m_dlg.m_deviceTime = CString("01:01:01");
    // With the controls off beforehand, finding the buttons enabled at the end is the work of the
    // answer.
    m_dlg.DisableControls();
    m_app->SetPaneText(CString("device"), PANE_DEVICE);
    Answer(m_dlg, row.code, row.result);
    EXPECT_EQ(d.GetText(kReadResult), CString(row.readResult));
    EXPECT_EQ(d.GetText(kSetResult), CString(row.setResult));
    if (row.code == ANS_CLOCK_READ && row.result == 1) {
      EXPECT_EQ(d.GetText(kDeviceTime), CString("13:34:12"));
    } else {
      EXPECT_EQ(d.GetText(kDeviceTime), row.deviceTimeKept ? CString("01:01:01") : CString());
      EXPECT_EQ(d.GetText(kDeviceDate), row.deviceTimeKept ? CString("01.01.01") : CString());
    }
    for (int id : {kSet, kRead, int(IDOK)}) EXPECT_TRUE(d.IsEnabled(id)) << id;
    EXPECT_FALSE(m_dlg.IsRequestPending());
  });
  ExpectOnlyBox(row.box, MB_ICONERROR);
  EXPECT_EQ(Pane(PANE_DEVICE), row.blanksPanes ? OpsTest::Str(143) : CString("device"));
}

// The result byte matters per command. For a read, 12 and 36 both give "Ошибка" without a box,
// while 7 counts as a timeout with a box and a blanked pane. For a set, 36 clears the device time
// but 12 keeps it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClockAnswers,
    testing::Values(
        AnswerRow{"read_ok", ANS_CLOCK_READ, 1, "Успешно", "", true, nullptr, false},
        AnswerRow{"read_refused_by_the_device", ANS_CLOCK_READ, 12, "Ошибка", "", false, nullptr, false},
        AnswerRow{"read_sequence", ANS_CLOCK_READ, 36, "Ошибка", "", false, nullptr, false},
        AnswerRow{"read_other_is_a_timeout", ANS_CLOCK_READ, 7, "Время не прочитано!", "", false, "Таймаут", true},
        AnswerRow{"set_ok", ANS_CLOCK_SET, 1, "", "Успешно", true, nullptr, false},
        AnswerRow{"set_sequence", ANS_CLOCK_SET, 36, "", "Ошибка", false, nullptr, false},
        AnswerRow{"set_other", ANS_CLOCK_SET, 12, "", "Ошибка", true, nullptr, false},
        // The link is closed: the box says so in words, not in the port's text.
        AnswerRow{"link_no_answer_says_the_link_is_closed", ANS_LINK_ERROR, 6, "", "", false,
                  "Соединение: устройство не отвечает.\n\nСоединение с устройством закрыто. Чтобы продолжить "
                  "работу, подключитесь и войдите снова.",
                  true},
        AnswerRow{"link_device_refusal_without_the_ports_text", ANS_LINK_ERROR, 11, "", "", false,
                  "Ошибка 0302: В доступе отказано!\n\nСоединение с устройством закрыто. Чтобы продолжить работу, "
                  "подключитесь и войдите снова.",
                  true},
        AnswerRow{"link_other", ANS_LINK_ERROR, 7, "", "", false,
                  "Ошибка\n\nСоединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова.",
                  true}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- buttons

TEST_F(ClockDialog, AReaderMayReadButNeverSet) {
  UseStubLink(true);
  m_doc->m_accessLevel = ROLE_READER;
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.IsEnabled(kRead));
    EXPECT_FALSE(d.IsEnabled(kSet));
    // The buttons are switched off and an answer delivered because re-enabling is a second place
    // where the role counts: it must bring back reading without turning setting on.
    m_dlg.DisableControls();
    Answer(m_dlg, ANS_CLOCK_READ, 1);
    EXPECT_TRUE(d.IsEnabled(kRead));
    EXPECT_FALSE(d.IsEnabled(kSet));
  });
}

TEST_F(ClockDialog, WithTheLinkDownBothDeviceButtonsAreOffAndThePcClockStillShows) {
  UseStubLink(false);
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    EXPECT_FALSE(d.IsEnabled(kRead));
    EXPECT_FALSE(d.IsEnabled(kSet));
    // One second past the opening time, so "09:05:08" can only come from the tick.
    m_now = LocalTime(2024, 3, 1, 9, 5, 8);
    m_dlg.OnTimer(CTimeOptions::TIMER_PC_CLOCK);
    EXPECT_EQ(d.GetText(kPcTime), CString("09:05:08"));
  });
}

TEST_F(ClockDialog, ARefusedSetShowsItsBoxAndKeepsThePcTimeInTheDocument) {
  auto link = UseStubLink(true);
  Run(m_dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kSet));
    // Checked straight after the click, with no Settle: a refused request leaves no answer to wait
    // for, so the button must already be usable again.
    EXPECT_TRUE(d.IsEnabled(kSet));
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString("Время не установлено!")});
  // One attempt only: the refused request is not repeated.
  EXPECT_EQ(link->exchanges, 1);
  // Index 3 is the hour, after two bytes of milliseconds and the minute. The 9 from 09:05:07 is
  // there although the set failed, so the image is filled whether or not the request goes out.
  EXPECT_EQ(m_doc->m_deviceClock[3], 9);  // the hour of the PC time
}

}  // namespace
