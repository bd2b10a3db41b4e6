// The remote device dialog: which directions can be chosen; what each answer
// does to the dialog, the panes and the document; the progress bar; a
// journal read stopped by the user, with the dialog held until the read's
// own answer; Esc giving up a read the device keeps waiting; reads that fail
// part-way, or close the link, and must leave the document as it was.
#include "remote_ops.h"

#include "config_blocks.h"
#include "fake_journals.h"
#include "ops_test_support.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

using OpsTest::Str;

constexpr int kRadio = 1944;  // + index
constexpr int kReadConfig = 1958, kReadStatus = 1957, kReadOperational = 1956, kReadCommand = 1966,
              kReadTechnological = 1967, kStop = 1962;
constexpr int kReadButtons[] = {kReadConfig, kReadStatus, kReadOperational, kReadCommand, kReadTechnological};
constexpr int kConfigResult = 1959, kStatusResult = 1960, kOperationalResult = 1961, kCommandResult = 1968,
              kTechnologicalResult = 1969;
constexpr int kResultTexts[] = {kConfigResult, kStatusResult, kOperationalResult, kCommandResult,
                                kTechnologicalResult};

using Block = std::array<BYTE, CONFIG_BLOCK_SIZE>;
using Page = std::array<BYTE, STATUS_PAGE_SIZE>;

// ---------------------------------------------------------------- the direction rule

struct DirectionRow {
  const char* name;
  BYTE li1Groups, li2Groups, reserveModes, disabled100, disabled101;
  std::vector<int> usable;  // radio indexes 0..11
};
void PrintTo(const DirectionRow& r, std::ostream* os) { *os << r.name; }

class RemoteDirections : public testing::TestWithParam<DirectionRow> {};

TEST_P(RemoteDirections, FollowTheCarriedGroupsTheReserveModesAndTheDeviceSwitches) {
  const DirectionRow& row = GetParam();
  Block channel{}, io{};
  Page page0{};
  IoConfig(io.data()).SetLi1Groups(row.li1Groups);
  IoConfig(io.data()).SetLi2Groups(row.li2Groups);
  ChannelConfig(channel.data()).SetReserveModes(row.reserveModes);
  page0[100] = row.disabled100;
  page0[101] = row.disabled101;
  const std::array<bool, 12> usable = RemoteDirectionsUsable(channel.data(), io.data(), page0.data());
  std::vector<int> got;
  for (int i = 0; i < 12; ++i)
    if (usable[static_cast<std::size_t>(i)]) got.push_back(i);
  EXPECT_EQ(got, row.usable);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, RemoteDirections,
    testing::Values(
        DirectionRow{"nothing_carried_no_reserve", 0, 0, 0, 0, 0, {}},
        // TPE1 1-8 on the first line, TPE2 9-16 on the second
        DirectionRow{"carried_on_either_line", 0x01, 0x10, 0, 0, 0, {0, 4}},
        DirectionRow{"switched_off_by_the_device", 0x3F, 0, 0, 0x21, 0, {1, 2, 3, 4}},
        // 1+1 on commands 9-16: TPE1* and TPE2* of that group
        DirectionRow{"reserve_of_one_group", 0, 0, 0x04, 0, 0, {7, 10}},
        DirectionRow{"reversible_reserve_counts_too", 0, 0, 0x20, 0, 0, {8, 11}},
        DirectionRow{"reserve_switched_off_for_tpe2_only", 0, 0, 0x04, 0, 0x10, {7}},
        DirectionRow{"working_switches_leave_reserve_alone", 0x01, 0, 0x01, 0x01, 0, {6, 9}}),
    [](const testing::TestParamInfo<DirectionRow>& info) { return std::string(info.param.name); });

TEST(RemoteDirectionsWithoutContext, NoneCanBeChosen) {
  const std::array<bool, 12> usable = RemoteDirectionsUsable(nullptr, nullptr, nullptr);
  for (bool u : usable) EXPECT_FALSE(u);
}

// ---------------------------------------------------------------- the dialog

class RemoteOps : public OpsTest::DeviceDialogTest {
 protected:
  void SetUp() override {
    DeviceDialogTest::SetUp();
    if (HasFatalFailure()) return;
    // Directions 1 and 5 (TPE1 1-8, TPE2 9-16) can be chosen.
    IoConfig io(m_doc->m_pConfig[2]);
    io.SetLi1Groups(0x01);
    io.SetLi2Groups(0x10);
    ChannelConfig(m_doc->m_pConfig[0]).SetReserveModes(0);
    m_doc->m_statusPage0[100] = m_doc->m_statusPage0[101] = 0;
    m_dlg = std::make_unique<CRemoteOps>();
    m_dlg->SetContext(m_doc->m_pConfig[0], m_doc->m_pConfig[2], m_doc->m_statusPage0);
  }
  void TearDown() override {
    m_dlg.reset();
    DeviceDialogTest::TearDown();
  }
  INT_PTR Run(const std::function<void(Lib_Test::DialogDriver&)>& body) { return DeviceDialogTest::Run(*m_dlg, body); }

  // Waiting for a read's answer: no other read, no direction, no OK.
  void ExpectHeld(Lib_Test::DialogDriver& d) {
    for (int id : kReadButtons) EXPECT_FALSE(d.IsEnabled(id)) << id;
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(d.IsEnabled(kRadio + i)) << i;
    EXPECT_FALSE(d.IsEnabled(IDOK));
    EXPECT_TRUE(m_dlg->IsReading());
  }
  void ExpectIdle(Lib_Test::DialogDriver& d) {
    for (int id : kReadButtons) EXPECT_TRUE(d.IsEnabled(id)) << id;
    EXPECT_TRUE(d.IsEnabled(IDOK));
    EXPECT_FALSE(d.IsEnabled(kStop));
    EXPECT_FALSE(m_dlg->IsReading());
    EXPECT_TRUE(d.IsEnabled(kRadio + 0));
    EXPECT_FALSE(d.IsEnabled(kRadio + 1));
    EXPECT_TRUE(d.IsEnabled(kRadio + 4));
  }

  std::unique_ptr<CRemoteOps> m_dlg;
};

TEST_F(RemoteOps, OpensWithTheUsableDirectionsAndNoReadWithoutAny) {
  UseStubLink(true);
  Run([&](Lib_Test::DialogDriver& d) {
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d.IsEnabled(kRadio + i), i == 0 || i == 4) << i;
    for (int id : kReadButtons) EXPECT_TRUE(d.IsEnabled(id)) << id;
    EXPECT_FALSE(d.IsEnabled(kStop));
    EXPECT_EQ(d.GetCheck(kRadio), 1);
  });
  // Nothing carried, no reserve: every read is disabled as well.
  IoConfig(m_doc->m_pConfig[2]).SetLi1Groups(0);
  IoConfig(m_doc->m_pConfig[2]).SetLi2Groups(0);
  CRemoteOps second;
  second.SetContext(m_doc->m_pConfig[0], m_doc->m_pConfig[2], m_doc->m_statusPage0);
  DeviceDialogTest::Run(second, [&](Lib_Test::DialogDriver& d) {
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(d.IsEnabled(kRadio + i)) << i;
    for (int id : kReadButtons) EXPECT_FALSE(d.IsEnabled(id)) << id;
  });
}

// ---------------------------------------------------------------- one answer each

struct AnswerRow {
  const char* name;
  int button;  // the read under way
  int code;
  BYTE result;
  int resultText;            // the result text that changes; 0: all stay
  const char* resultValue;   // its text
  bool operationalKept;      // the operational-events result keeps its text
  const char* box;           // null: no box
  UINT icon;
  bool blanksPanes;
  int handled;               // the dialog leaves its waiting state
  int statusRead;            // -1: as it was
  int readFlag;              // m_operationalEventsRead (or the command/technological flag); -1: as it was
  int displayMode;           // 0: report not rebuilt
  int originIndex;           // -1: no origin changes
};
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class RemoteOpsAnswers : public RemoteOps, public testing::WithParamInterface<AnswerRow> {};

TEST_P(RemoteOpsAnswers, EachAnswerSetsItsResultBoxPanesAndDocument) {
  const AnswerRow row = GetParam();
  // The link keeps the read without running it: the test answers instead.
  UseStubLink(true, CString(" (link)"), true);
  m_doc->m_statusRead = TRUE;
  m_doc->m_operationalEventsRead = m_doc->m_commandEventsRead = m_doc->m_technologicalEventsRead = TRUE;
  m_doc->m_displayMode = DISPLAY_SPLASH;
  m_doc->SetModifiedFlag(FALSE);
  const std::vector<BYTE> origins(m_doc->m_origin, m_doc->m_origin + ORIGIN_SIZE);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    ExpectHeld(d);
    for (CString* t : {&m_dlg->m_configResult, &m_dlg->m_statusResult, &m_dlg->m_operationalResult,
                       &m_dlg->m_commandResult, &m_dlg->m_technologicalResult})
      *t = CString("old");
    m_dlg->UpdateData(FALSE);
    m_app->SetPaneText(CString("device"), PANE_DEVICE);
    Answer(*m_dlg, row.code, row.result);
    for (int id : kResultTexts) {
      CString expected = CString("old");
      if (row.resultText && id == row.resultText) expected = CString(row.resultValue);
      else if (row.resultText && !(row.operationalKept && id == kOperationalResult)) expected = CString();
      EXPECT_EQ(d.GetText(id), expected) << "result text " << id;
    }
    if (row.handled)
      ExpectIdle(d);
    else
      ExpectHeld(d);
  });
  ExpectOnlyBox(row.box, row.icon);
  EXPECT_EQ(Pane(PANE_DEVICE), row.blanksPanes ? Str(143) : CString("device"));
  EXPECT_EQ(m_doc->m_statusRead, row.statusRead == -1 ? TRUE : row.statusRead);
  BOOL flag = m_doc->m_operationalEventsRead;
  if (row.code == ANS_REMOTE_EVENTS_COMMAND) flag = m_doc->m_commandEventsRead;
  if (row.code == ANS_REMOTE_EVENTS_TECHNOLOGICAL) flag = m_doc->m_technologicalEventsRead;
  EXPECT_EQ(flag, row.readFlag == -1 ? TRUE : row.readFlag);
  EXPECT_EQ(m_doc->m_displayMode, row.displayMode ? row.displayMode : DISPLAY_SPLASH);
  EXPECT_EQ(m_doc->IsModified(), row.displayMode != 0);
  for (int i = 0; i < static_cast<int>(ORIGIN_SIZE); ++i)
    EXPECT_EQ(m_doc->m_origin[i], i == row.originIndex ? ORIGIN_REMOTE_NET : origins[static_cast<std::size_t>(i)])
        << "origin " << i;
}

constexpr const char* kSequence = "Нарушена очерёдность передачи данных";
constexpr const char* kOk = "Успешно";
constexpr const char* kFailed = "Ошибка";

// The read's own answer keeps the link up, and the panes say so; a link
// error means the read closed the link, and the box and the panes say that.
INSTANTIATE_TEST_SUITE_P(
    Rows, RemoteOpsAnswers,
    testing::Values(
        AnswerRow{"config_ok", kReadConfig, ANS_REMOTE_CONFIG, 1, kConfigResult, kOk, true, nullptr, 0, false, 1, -1,
                  -1, DISPLAY_CONFIGURATION, ORIGIN_INDEX_CONFIGURATION},
        AnswerRow{"config_timeout", kReadConfig, ANS_REMOTE_CONFIG, 7, kConfigResult, kFailed, false, "Таймаут",
                  MB_ICONERROR, false, 1, -1, -1, 0, -1},
        AnswerRow{"config_sequence", kReadConfig, ANS_REMOTE_CONFIG, 36, kConfigResult, kFailed, false, kSequence,
                  MB_ICONERROR, false, 1, -1, -1, 0, -1},
        AnswerRow{"config_unexpected_link_up", kReadConfig, ANS_REMOTE_CONFIG, 10, kConfigResult, kFailed, false,
                  nullptr, 0, false, 1, -1, -1, 0, -1},
        AnswerRow{"config_other", kReadConfig, ANS_REMOTE_CONFIG, 12, 0, nullptr, false, nullptr, 0, false, 1, -1, -1,
                  0, -1},
        AnswerRow{"status_ok", kReadStatus, ANS_REMOTE_STATUS, 1, kStatusResult, kOk, false, nullptr, 0, false, 1, 1,
                  -1, DISPLAY_STATUS, ORIGIN_INDEX_STATUS},
        // The pages are as they were, so the status stays read.
        AnswerRow{"status_sequence", kReadStatus, ANS_REMOTE_STATUS, 36, kStatusResult, kFailed, false, kSequence,
                  MB_ICONERROR, false, 1, -1, -1, 0, -1},
        AnswerRow{"status_other", kReadStatus, ANS_REMOTE_STATUS, 7, 0, nullptr, false, "Ошибка", MB_ICONERROR, false,
                  1, -1, -1, 0, -1},
        AnswerRow{"operational_ok", kReadOperational, ANS_REMOTE_EVENTS_OPERATIONAL, 1, kOperationalResult, kOk,
                  false, nullptr, 0, false, 1, -1, 1, DISPLAY_OPERATIONAL_EVENTS, ORIGIN_INDEX_OPERATIONAL},
        // Stopped before any record came, or failed: the journal as it was,
        // read flag included.
        AnswerRow{"operational_stopped_before_any_record", kReadOperational, ANS_REMOTE_EVENTS_OPERATIONAL, 6,
                  kOperationalResult, "Прервано", false, "Чтение событий прервано пользователем!", MB_ICONINFORMATION,
                  false, 1, -1, -1, 0, -1},
        AnswerRow{"command_sequence", kReadCommand, ANS_REMOTE_EVENTS_COMMAND, 36, kCommandResult, kFailed, false,
                  kSequence, MB_ICONERROR, false, 1, -1, -1, 0, -1},
        AnswerRow{"technological_other", kReadTechnological, ANS_REMOTE_EVENTS_TECHNOLOGICAL, 4,
                  kTechnologicalResult, kFailed, false, "Ошибка", MB_ICONERROR, false, 1, -1, -1, 0, -1},
        AnswerRow{"link_no_answer_says_the_link_is_closed", kReadStatus, ANS_LINK_ERROR, 6, 0, nullptr, false,
                  "Соединение: устройство не отвечает.\n\nСоединение с устройством закрыто. Чтобы продолжить "
                  "работу, подключитесь и войдите снова.",
                  MB_ICONERROR, true, 1, -1, -1, 0, -1},
        AnswerRow{"link_device_refusal_without_the_ports_text", kReadConfig, ANS_LINK_ERROR, 13, 0, nullptr, false,
                  "Ошибка 0304: В доступе отказано: неверный запрос!\n\nСоединение с устройством закрыто. Чтобы "
                  "продолжить работу, подключитесь и войдите снова.",
                  MB_ICONERROR, true, 1, -1, -1, 0, -1},
        AnswerRow{"link_other_is_closed_too", kReadOperational, ANS_LINK_ERROR, 7, 0, nullptr, false,
                  "Ошибка\n\nСоединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова.",
                  MB_ICONERROR, true, 1, -1, -1, 0, -1},
        AnswerRow{"not_ours", kReadConfig, ANS_CONFIG_READ2, 1, 0, nullptr, false, nullptr, 0, false, 0, -1, -1, 0,
                  -1}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- progress

TEST(RemoteJournalBar, ShowsTheShareOfAnnouncedRecordsNeverMoreThanAll) {
  struct Case {
    std::int16_t count;
    std::uint32_t received;
    int percent;
  } cases[] = {{0, 7, 0}, {200, 50, 25}, {3, 1, 33}, {200, 300, 100}, {-5, 3, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(RemoteJournalPercent(c.count, c.received), c.percent) << c.count << " " << c.received;
}

// ---------------------------------------------------------------- refusals and a link that is down

TEST_F(RemoteOps, ARefusedReadShowsItsTextAndLeavesTheDialogUsable) {
  struct Case {
    int button;
    const char* text;
    UINT icon;
  } cases[] = {
      {kReadConfig, "Ошибка чтения конфигурации", MB_ICONERROR},
      {kReadStatus, "Ошибка чтения статуса", MB_ICONERROR},
      {kReadOperational, "Ошибка чтения оперативных событий. События не прочитаны!", MB_ICONERROR},
      {kReadCommand, "Ошибка чтения командных событий. События не прочитаны!", MB_ICONERROR},
      {kReadTechnological, "Ошибка чтения технологических событий. События не прочитаны!", MB_ICONINFORMATION},
  };
  auto link = UseStubLink(true);
  Run([&](Lib_Test::DialogDriver& d) {
    for (const Case& c : cases) {
      m_boxes.Clear();
      ASSERT_TRUE(d.Click(c.button));
      ASSERT_EQ(m_boxes.Count(), 1u) << c.text;
      EXPECT_EQ(m_boxes.Last().text, CString(c.text));
      EXPECT_EQ(m_boxes.Last().icon, c.icon);
      ExpectIdle(d);
    }
  });
  EXPECT_EQ(link->exchanges, 5);
}

TEST_F(RemoteOps, WithTheLinkDownNothingIsSentAndTheDialogStaysAsItWas) {
  auto link = UseStubLink(false, CString("Socket closed"));
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadStatus));
    ExpectIdle(d);
  });
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString("Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."));
  EXPECT_EQ(link->exchanges, 0);
}

// ---------------------------------------------------------------- against the fake converter

constexpr BYTE kDirection = 5;  // radio index 4, TPE2 9-16

class RemoteOpsOnDevice : public RemoteOps {
 protected:
  void SetUp() override {
    RemoteOps::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_device.listening);
    ASSERT_TRUE(Login());
    FakeConv::FakeJournals& j = m_device.device.Journals();
    for (unsigned b = 1; b <= CONFIG_BLOCK_COUNT; ++b) j.SetRemoteConfigBlock(kDirection, b, Filled(0x40 + b));
    j.SetRemoteStatusPage(kDirection, 0, Filled(0xA0));
    j.SetRemoteStatusPage(kDirection, 1, Filled(0xB0));
    // The document's own image, which failed reads must leave alone.
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) std::memset(m_doc->m_pConfig[i], 0x10 + int(i), 50);
    IoConfig io(m_doc->m_pConfig[2]);
    io.SetLi1Groups(0x01);
    io.SetLi2Groups(0x10);
    ChannelConfig(m_doc->m_pConfig[0]).SetReserveModes(0);
    std::memset(m_doc->m_statusPage0, 0x33, STATUS_PAGE_SIZE);
    m_doc->m_statusPage0[100] = m_doc->m_statusPage0[101] = 0;
    std::memset(m_doc->m_statusPage1, 0x44, STATUS_PAGE_SIZE);
    m_doc->m_statusRead = TRUE;
    m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION] = m_doc->m_origin[ORIGIN_INDEX_STATUS] = ORIGIN_LOCAL_NET;
    m_image = Image();
  }

  static FakeConv::Bytes Filled(int value) { return FakeConv::Bytes(CONFIG_BLOCK_SIZE, static_cast<BYTE>(value)); }

  // Blocks, clock and status pages of the document, in one row of bytes.
  std::vector<BYTE> Image() const {
    std::vector<BYTE> bytes;
    for (const BYTE* b : m_doc->m_pConfig) bytes.insert(bytes.end(), b, b + CONFIG_BLOCK_SIZE);
    bytes.insert(bytes.end(), m_doc->m_deviceClock, m_doc->m_deviceClock + DEVICE_CLOCK_SIZE);
    bytes.insert(bytes.end(), m_doc->m_statusPage0, m_doc->m_statusPage0 + STATUS_PAGE_SIZE);
    bytes.insert(bytes.end(), m_doc->m_statusPage1, m_doc->m_statusPage1 + STATUS_PAGE_SIZE);
    return bytes;
  }

  // Changes the device's reply to one step of a command, every time.
  void EditStepReply(BYTE command, BYTE subCode, std::function<void(FakeConv::Reply&)> edit) {
    FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
    f.edit = [command, subCode, edit](FakeConv::Reply& r) {
      if (r.command == command && r.subCode == subCode) edit(r);
    };
    m_device.device.AddFault(FakeConv::RequestMatch::Command(command), f);
  }

  OpsTest::LoopbackDevice m_device;
  std::vector<BYTE> m_image;
};

TEST_F(RemoteOpsOnDevice, ReadsOfTheChosenDirectionReplaceTheDocumentsImageAndMarkItRemote) {
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRadio + 4));
    ASSERT_TRUE(d.Click(kReadStatus));
    Settle();
    ASSERT_TRUE(d.Click(kReadConfig));
    Settle();
    EXPECT_EQ(d.GetText(kConfigResult), CString(kOk));
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{});
  for (unsigned b = 0; b < CONFIG_BLOCK_COUNT; ++b)
    EXPECT_EQ(FakeConv::Bytes(m_doc->m_pConfig[b], m_doc->m_pConfig[b] + CONFIG_BLOCK_SIZE), Filled(0x41 + int(b)))
        << "block " << b + 1;
  EXPECT_EQ(FakeConv::Bytes(m_doc->m_statusPage0, m_doc->m_statusPage0 + STATUS_PAGE_SIZE), Filled(0xA0));
  EXPECT_EQ(FakeConv::Bytes(m_doc->m_statusPage1, m_doc->m_statusPage1 + STATUS_PAGE_SIZE), Filled(0xB0));
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION], ORIGIN_REMOTE_NET);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_STATUS], ORIGIN_REMOTE_NET);
  // Every remote request named direction 5.
  int remote = 0;
  for (const auto& f : m_device.device.Log())
    if (f.frame.command == CMD_REMOTE_READ_CONFIG || f.frame.command == CMD_REMOTE_READ_STATUS) {
      ++remote;
      EXPECT_EQ(f.frame.data.at(0), kDirection);
    }
  EXPECT_EQ(remote, 13);
}

struct PartialRow {
  const char* name;
  int button;
  BYTE command;
  BYTE failingStep;  // its reply names another step
};
void PrintTo(const PartialRow& r, std::ostream* os) { *os << r.name; }

class RemoteOpsPartialRead : public RemoteOpsOnDevice, public testing::WithParamInterface<PartialRow> {};

TEST_P(RemoteOpsPartialRead, AReadFailingPartWayLeavesTheDocumentByteForByte) {
  const PartialRow row = GetParam();
  EditStepReply(row.command, row.failingStep, [](FakeConv::Reply& r) { r.subCode = 0x55; });
  m_app->SetPaneText(CString("Admin"), PANE_USER);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRadio + 4));
    ASSERT_TRUE(d.Click(row.button));
    Settle();
    ExpectIdle(d);
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString(kSequence)});
  EXPECT_TRUE(Image() == m_image);
  EXPECT_TRUE(m_doc->m_statusRead);
  // The read ended with its own answer: the link is up and the panes say so.
  EXPECT_TRUE(m_doc->m_context.connection->IsConnected());
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(207));
  EXPECT_EQ(Pane(PANE_USER), CString("Admin"));
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION], ORIGIN_LOCAL_NET);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_STATUS], ORIGIN_LOCAL_NET);
  EXPECT_FALSE(m_doc->m_configReadTimeValid);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RemoteOpsPartialRead,
    testing::Values(PartialRow{"configuration_at_block_6", kReadConfig, CMD_REMOTE_READ_CONFIG, 6},
                    PartialRow{"status_at_page_1", kReadStatus, CMD_REMOTE_READ_STATUS, 1}),
    [](const testing::TestParamInfo<PartialRow>& info) { return std::string(info.param.name); });

// "Стоп" ends a long journal read at once, while the reply it awaits is still
// held by the device; its own answer gives the dialog back.
TEST_F(RemoteOpsOnDevice, StopEndsALongJournalAtOnceWithItsOwnAnswerAndHoldsTheDialogUntilThen) {
  FakeConv::FakeJournals& j = m_device.device.Journals();
  j.FillRemoteJournal(kDirection, FakeConv::Journal::Operational, 3000);
  j.SetRecordsPerBlock(20);
  OpsTest::ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_REMOTE_READ_EVENTS_OPERATIONAL, 2), gate.Fault());
  std::atomic<bool> block2Asked{false};
  m_device.device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
    if (f.frame.command == CMD_REMOTE_READ_EVENTS_OPERATIONAL && f.frame.subCode == 2) block2Asked = true;
  });
  m_doc->m_operationalEventsRead = FALSE;
  INT_PTR ended = Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRadio + 4));
    ASSERT_TRUE(d.Click(kReadOperational));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return block2Asked.load(); }, 10000));
    ExpectHeld(d);
    EXPECT_TRUE(d.IsEnabled(kStop));
    ASSERT_TRUE(d.Click(kStop));
    // Ticks after the stop give nothing back: the read answers itself.
    for (int tick = 0; tick < 4; ++tick) m_dlg->OnTimer(CRemoteOps::TIMER_REMOTE_PROGRESS);
    ExpectHeld(d);
    EXPECT_FALSE(d.Click(kReadOperational));  // disabled: no second read of the kind
    Settle();
    ExpectIdle(d);
    EXPECT_EQ(d.GetText(kOperationalResult), CString("Прервано"));
    gate.Open();
    d.PressEscape();
  });
  m_device.device.SetObserver({});
  EXPECT_EQ(ended, IDCANCEL);
  EXPECT_FALSE(gate.TimedOut()) << "the read did not wait for block 2's reply";
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString("Чтение событий прервано пользователем!")});
  // One read only, stopped at its second block; what came is kept and shown.
  int headers = 0;
  for (const auto& f : m_device.device.Log())
    if (f.frame.command == CMD_REMOTE_READ_EVENTS_OPERATIONAL && f.frame.subCode == 0) ++headers;
  EXPECT_EQ(headers, 1);
  EXPECT_TRUE(m_doc->m_operationalEventsRead);
  EXPECT_EQ(m_doc->m_operationalProgress.count.load(), 20);
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_OPERATIONAL_EVENTS);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_OPERATIONAL], ORIGIN_NONE);
  EXPECT_TRUE(m_doc->m_context.connection->IsConnected());
}

// A device that keeps a read waiting (a remote device that is not there):
// Esc gives the read up and closes the dialog at once, and the link cuts the
// read short, so it ends before the device replies, keeping the link (the
// device did not fail: the user left the read).
// What the read brings stays out of the document, which the message pane
// says, and the panes follow the link once the read has ended.
TEST_F(RemoteOpsOnDevice, EscGivesUpAReadTheDeviceKeepsWaitingAndTheDocumentStaysAsItWas) {
  struct Case {
    const char* name;
    int button;
    BYTE command;
    const char* givenUp;  // the message pane
  } cases[] = {{"operational journal", kReadOperational, CMD_REMOTE_READ_EVENTS_OPERATIONAL,
                "Чтение оперативных событий прервано: в документе прежний журнал."},
               {"command journal", kReadCommand, CMD_REMOTE_READ_EVENTS_COMMAND,
                "Чтение командных событий прервано: в документе прежний журнал."},
               {"technological journal", kReadTechnological, CMD_REMOTE_READ_EVENTS_TECHNOLOGICAL,
                "Чтение технологических событий прервано: в документе прежний журнал."},
               {"status", kReadStatus, CMD_REMOTE_READ_STATUS,
                "Чтение статуса прервано: в документе прежний статус."},
               {"configuration", kReadConfig, CMD_REMOTE_READ_CONFIG,
                "Чтение конфигурации прервано: в документе прежняя конфигурация."}};
  const OpsTest::JournalPlace* journals[] = {&OpsTest::kOperationalPlace, &OpsTest::kCommandPlace,
                                             &OpsTest::kTechnologicalPlace};
  for (FakeConv::Journal j : {FakeConv::Journal::Operational, FakeConv::Journal::Command,
                              FakeConv::Journal::Technological})
    m_device.device.Journals().FillRemoteJournal(kDirection, j, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsTest::ReplyGate gate;
    m_device.device.AddFault(FakeConv::RequestMatch::Command(c.command), gate.Fault());
    std::atomic<bool> asked{false};
    m_device.device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
      if (f.frame.command == c.command) asked = true;
    });
    std::vector<std::vector<BYTE>> before;
    for (const OpsTest::JournalPlace* j : journals) {
      m_doc->*j->flag = FALSE;
      const BYTE* table = j->table(*m_doc);
      before.emplace_back(table, table + j->readBytes);
    }
    CRemoteOps dlg;
    dlg.SetContext(m_doc->m_pConfig[0], m_doc->m_pConfig[2], m_doc->m_statusPage0);
    const INT_PTR ended = DeviceDialogTest::Run(dlg, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kRadio + 4));
      ASSERT_TRUE(d.Click(c.button));
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return asked.load(); }, 10000));  // the device keeps it waiting
      EXPECT_TRUE(dlg.IsReading());
      d.PressEscape();
      EXPECT_FALSE(dlg.IsWindowVisible());
    });
    EXPECT_EQ(ended, IDCANCEL);
    Settle();
    gate.Open();
    m_device.device.SetObserver({});  // the device's lock is free once the held reply went
    EXPECT_FALSE(gate.TimedOut()) << "the read did not wait for the held reply";
    EXPECT_EQ(BoxTexts(), std::vector<CString>{});
    EXPECT_TRUE(Image() == m_image);
    for (std::size_t i = 0; i < std::size(journals); ++i) {
      EXPECT_EQ(0, std::memcmp(before[i].data(), journals[i]->table(*m_doc), before[i].size())) << journals[i]->name;
      EXPECT_FALSE(m_doc->*journals[i]->flag) << journals[i]->name;
    }
    EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_STATUS], ORIGIN_LOCAL_NET);
    // Once the read has ended, the panes follow the link.
    EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);
    EXPECT_EQ(Pane(PANE_CONNECTION), OpsTest::Str(207));
    EXPECT_EQ(Pane(PANE_MESSAGE), CString(c.givenUp)) << "no longer under way: given up";
  }
}

// A second read of a remote journal the document already holds: failed at
// its header or at a block, or stopped before its first record came, it
// leaves the document's journal exactly as it was (records, count, read
// flag, read time, origin, modified mark, report shown); stopped after some
// records, it keeps those.
struct RemoteKind {
  const OpsTest::JournalPlace* place;
  FakeConv::Journal journal;
  BYTE command;
  int button;
};
void PrintTo(const RemoteKind& k, std::ostream* os) { *os << k.place->name; }

const RemoteKind kRemoteKinds[] = {
    {&OpsTest::kOperationalPlace, FakeConv::Journal::Operational, CMD_REMOTE_READ_EVENTS_OPERATIONAL, kReadOperational},
    {&OpsTest::kCommandPlace, FakeConv::Journal::Command, CMD_REMOTE_READ_EVENTS_COMMAND, kReadCommand},
    {&OpsTest::kTechnologicalPlace, FakeConv::Journal::Technological, CMD_REMOTE_READ_EVENTS_TECHNOLOGICAL,
     kReadTechnological},
};

class RemoteSecondJournalRead : public RemoteOpsOnDevice,
                                public testing::WithParamInterface<std::tuple<RemoteKind, OpsTest::SecondRead>> {};

TEST_P(RemoteSecondJournalRead, LeavesTheJournalAsItWasUnlessRecordsCame) {
  using OpsTest::SecondRead;
  using FakeConv::Fault;
  using FakeConv::RequestMatch;
  const RemoteKind& kind = std::get<0>(GetParam());
  const OpsTest::SecondRead way = std::get<1>(GetParam());
  const OpsTest::JournalPlace& place = *kind.place;
  FakeConv::FakeJournals& j = m_device.device.Journals();
  j.FillRemoteJournal(kDirection, kind.journal, 30);
  j.SetRecordsPerBlock(OpsTest::kSecondReadRecordsPerBlock);
  OpsTest::ReplyGate gate;
  BYTE awaited = 0;  // the block whose request the stop waits for
  switch (way) {
    case SecondRead::StoppedBeforeTheFirstRecord:
      m_device.device.AddFault(RequestMatch::Blocks(kind.command), Fault::Of(FakeConv::FaultKind::Silence, -1));
      awaited = 1;
      break;
    case SecondRead::FailedAtTheHeader:
      m_device.device.AddFault(RequestMatch::Command(kind.command), Fault::Of(FakeConv::FaultKind::WrongSubCode));
      break;
    case SecondRead::FailedAtABlock:
      m_device.device.AddFault(RequestMatch::Blocks(kind.command, 3), Fault::Of(FakeConv::FaultKind::WrongSubCode));
      break;
    case SecondRead::StoppedAfterSomeRecords:
      m_device.device.AddFault(RequestMatch::Blocks(kind.command, 3), gate.Fault());
      awaited = 3;
      break;
  }
  std::atomic<bool> asked{false};
  m_device.device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
    if (f.frame.command == kind.command && awaited && f.frame.subCode == awaited) asked = true;
  });
  const OpsTest::HeldJournal before = OpsTest::HoldEarlierJournal(*m_doc, place);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRadio + 4));
    ASSERT_TRUE(d.Click(kind.button));
    if (awaited) {
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return asked.load(); }, 10000));
      ASSERT_TRUE(d.Click(kStop));
    }
    Settle();
    ExpectIdle(d);
  });
  gate.Open();
  m_device.device.SetObserver({});
  EXPECT_EQ(m_boxes.Count(), 1u) << "the stop or the failure is told";
  if (way == SecondRead::StoppedAfterSomeRecords)
    OpsTest::ExpectHeld(OpsTest::AfterStopWithRecords(before, place, j.GetRemoteJournal(kDirection, kind.journal),
                                                      OpsTest::kRecordsBeforeBlock3),
                        OpsTest::Held(*m_doc, place));
  else
    OpsTest::ExpectHeld(before, OpsTest::Held(*m_doc, place));
  EXPECT_TRUE(m_doc->m_context.connection->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndWays, RemoteSecondJournalRead,
    testing::Combine(testing::ValuesIn(kRemoteKinds), testing::ValuesIn(OpsTest::kSecondReads)),
    [](const testing::TestParamInfo<std::tuple<RemoteKind, OpsTest::SecondRead>>& info) {
      return std::string(std::get<0>(info.param).place->name) + "_" + OpsTest::NameOf(std::get<1>(info.param));
    });

// A remote read beside a document opened from its file: the read's time goes
// into the reading document alone.
struct RemoteTimeRow {
  const char* name;
  int button;
  const OpsTest::TimeShown* time;
  StampedFile::Stamp expected;  // the device's clock as read with the configuration, or the journal's read time
};
void PrintTo(const RemoteTimeRow& r, std::ostream* os) { *os << r.name; }

const RemoteTimeRow kRemoteTimes[] = {
    {"configuration", kReadConfig, &OpsTest::kConfigurationTime, {10, 5, 6, 7, 8, 25}},
    {"operational_events", kReadOperational, &OpsTest::kOperationalTime, {30, 15, 10, 14, 12, 26}},
};

class RemoteReadBesideAFile : public RemoteOpsOnDevice, public testing::WithParamInterface<RemoteTimeRow> {};

TEST_P(RemoteReadBesideAFile, BringsItsReadTimeIntoItsOwnDocumentAlone) {
  const RemoteTimeRow& row = GetParam();
  m_device.state->SetClock({0x10, 0x27, 5, 6, 7, 8, 25});  // 10,000 ms
  m_device.device.Journals().FillRemoteJournal(kDirection, FakeConv::Journal::Operational, 30);
  OpsTest::FileBeside file;
  ASSERT_NO_FATAL_FAILURE(file.Open(m_doc));
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRadio + 4));
    ASSERT_TRUE(d.Click(row.button));
    Settle();
    EXPECT_FALSE(m_dlg->IsReading()) << "the read has answered";
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{});
  file.ExpectEachKeepsItsOwn(m_doc, *row.time, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, RemoteReadBesideAFile, testing::ValuesIn(kRemoteTimes),
                         [](const testing::TestParamInfo<RemoteTimeRow>& info) { return std::string(info.param.name); });

// A direction the device cannot reach: it refuses the request, the read
// closes the link, and the one box says so in words, with the panes down.
TEST_F(RemoteOpsOnDevice, AnUnreachableDirectionClosesTheLinkAndTheBoxAndPanesSaySo) {
  m_device.device.Journals().SetRemoteReachable(kDirection, false);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRadio + 4));
    ASSERT_TRUE(d.Click(kReadConfig));
    Settle();
    ExpectIdle(d);
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{CString(
                            "Ошибка 0304: В доступе отказано: неверный запрос!\n\nСоединение с устройством закрыто. "
                            "Чтобы продолжить работу, подключитесь и войдите снова.")});
  EXPECT_FALSE(m_doc->m_context.connection->IsConnected());
  EXPECT_EQ(Pane(PANE_CONNECTION), OpsTest::Str(208));
  EXPECT_EQ(Pane(PANE_USER), OpsTest::Str(143));
  EXPECT_TRUE(Image() == m_image);
}

}  // namespace
