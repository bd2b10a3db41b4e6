// The main operations dialog: what each answer does to the dialog, the panes
// and the document; the two reads of one click against the fake converter;
// a configuration read that fails part-way and must leave the document's
// blocks alone; which buttons are usable by access level, around a write
// and a save, and once the link is closed; a save that never follows a
// write that failed; a device lost during a write; a write broken off
// part-way, which says which blocks the device took, waited for or not; the
// status bar and the next request's box after each way a request closes the
// link; refused requests, a link that is down, an offline document.
// Leaving while a request is under way: leaving_while_waiting_test.cpp.
#include "main_ops.h"

#include "connections/link_connections.h"
#include "fake_journals.h"
#include "main_frame.h"
#include "ops_test_support.h"
#include "ports/net_port.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

using OpsTest::Str;

constexpr int kReadAll = 1014, kReadStatus = 1015, kWrite = 1018, kSave = 1020, kRestart = 1021;
constexpr int kMs61850 = 2281;
constexpr int kReadAllResult = 1016, kStatusResult = 1017, kWriteResult = 1022, kSaveResult = 1024,
              kRestartResult = 1025;
constexpr int kResultTexts[] = {kReadAllResult, kStatusResult, kWriteResult, kSaveResult, kRestartResult};
// The buttons every role may use, and those only writers may use.
constexpr int kReadButtons[] = {kReadAll, kReadStatus, IDOK};
constexpr int kWriteButtons[] = {kWrite, kRestart};

constexpr int kLongWaitMs = 10000;

CString Success() { return Str(182); }
CString Failure() { return Str(183); }

// Installs an IEC 61850 file dialog (so that button 2281 can be enabled at
// all) and removes it again.
struct ScopedMs61850Dialog {
  ScopedMs61850Dialog() {
    CMainOps::SetMs61850DialogRunner([this](CWnd*) { ++runs; });
  }
  ~ScopedMs61850Dialog() { CMainOps::SetMs61850DialogRunner(nullptr); }
  int runs = 0;
};

class MainOps : public OpsTest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    m_doc = NewNetDoc();
    ASSERT_TRUE(m_doc);
    m_doc->m_accessLevel = ROLE_ADMINISTRATOR;
    m_dlg = std::make_unique<CMainOps>();
    // Every box is answered at once; the message pane is noted as it was
    // while the box showed.
    m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord&) {
      m_paneAtBox.push_back(Pane(PANE_MESSAGE));
      return IDOK;
    });
  }
  void TearDown() override {
    m_dlg.reset();
    AppFixture::TearDown();
  }

  // Runs the dialog with `body` as the user; closes it afterwards when the
  // body left it open (also after a failed assertion in the body).
  INT_PTR Run(std::function<void(Lib_Test::DialogDriver&)> body) {
    m_scripts.On(CMainOps::IDD, [this, body](Lib_Test::DialogDriver& d) {
      body(d);
      if (m_dlg->IsWindowVisible()) d.EndDialog(IDCANCEL);
    });
    return m_dlg->DoModal();
  }

  std::shared_ptr<OpsTest::StubLink> UseStubLink(bool connected, const CString& errorText = CString()) {
    auto link = std::make_shared<OpsTest::StubLink>(connected, errorText);
    m_doc->m_context.connection = link;
    return link;
  }

  // Posts an answer as the protocol would and lets the dialog handle it.
  void Answer(int code, BYTE result) {
    m_results.push_back({result, 0});
    m_dlg->PostMessage(WM_DEVICE_NOTIFY, code, reinterpret_cast<LPARAM>(m_results.back().data()));
    Lib_Test::PumpPending();
  }

  void SetAllResultTexts(const CString& text) {
    for (CString* t : {&m_dlg->m_configReadResult, &m_dlg->m_statusReadResult, &m_dlg->m_writeResult,
                       &m_dlg->m_saveResult, &m_dlg->m_restartResult})
      *t = text;
    m_dlg->UpdateData(FALSE);
  }
  // Checks that `which` shows `text` and the other result texts are empty.
  static void ExpectOnlyResult(Lib_Test::DialogDriver& d, int which, const CString& text) {
    for (int id : kResultTexts) EXPECT_EQ(d.GetText(id), id == which ? text : CString()) << "result text " << id;
  }
  // Idle: the reads, the writer's buttons and OK usable, Esc and close work.
  void ExpectIdle(Lib_Test::DialogDriver& d) {
    for (int id : kReadButtons) EXPECT_TRUE(d.IsEnabled(id)) << id;
    for (int id : kWriteButtons) EXPECT_TRUE(d.IsEnabled(id)) << id;
  }
  // Idle on a closed link: the reads (which say so) and OK usable, nothing
  // that would change the device.
  void ExpectIdleLinkClosed(Lib_Test::DialogDriver& d) {
    for (int id : kReadButtons) EXPECT_TRUE(d.IsEnabled(id)) << id;
    for (int id : {kWrite, kSave, kRestart}) EXPECT_FALSE(d.IsEnabled(id)) << id;
  }

  CDALVCDoc* m_doc = nullptr;
  std::unique_ptr<CMainOps> m_dlg;
  std::vector<CString> m_paneAtBox;
  std::deque<std::array<BYTE, 2>> m_results;  // result slots of posted answers, kept in place
};

// ---------------------------------------------------------------- one answer each

struct AnswerRow {
  const char* name;
  int code;
  BYTE result;
  int resultText;       // the result text that shows the outcome; 0: all five left as they were
  bool success;
  const char* box;      // the error box (also the message pane while it shows); null: none
  bool blanksPanes;     // device, user, access-level and mode panes blanked
  int statusRead;       // m_statusRead afterwards; -1: left as it was
  int displayMode;      // after the report rebuilt (and the document marked modified); 0: none
  bool configRead;      // read time valid, configuration origin set
  bool statusOrigin;    // status origin set
  bool endsWait;        // the controls are enabled again
  bool closesLink;      // the answer says the link is closed: write, save and restart stay off
  const char* outcome = nullptr;  // what the message pane keeps without a box (with one: the box's text)
  const char* taken = nullptr;    // a write refused at a block: what the device took, under the box's text
};
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class MainOpsAnswers : public MainOps, public testing::WithParamInterface<AnswerRow> {};

// The lines a box adds once the request has closed the link.
constexpr const char* kLinkClosed =
    "\n\nСоединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова.";

TEST_P(MainOpsAnswers, EachAnswerSetsItsResultBoxPanesAndDocument) {
  const AnswerRow row = GetParam();
  UseStubLink(true);
  m_doc->m_statusRead = row.statusRead == 1 ? FALSE : TRUE;
  m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION] = m_doc->m_origin[ORIGIN_INDEX_STATUS] = ORIGIN_REMOTE_COM;
  m_doc->m_displayMode = DISPLAY_SPLASH;
  m_doc->SetModifiedFlag(FALSE);
  m_doc->m_configReadTimeValid = FALSE;
  Run([&](Lib_Test::DialogDriver& d) {
    SetAllResultTexts(CString("old"));
    m_dlg->DisableControls();  // waiting, as after a click
    m_app->SetPaneText(CString("device"), PANE_DEVICE);
    m_app->SetPaneText(CString("user"), PANE_USER);
    m_app->SetStatusMessage(CString("stale"));
    Answer(row.code, row.result);
    if (row.resultText) {
      ExpectOnlyResult(d, row.resultText, row.success ? Success() : Failure());
    } else {
      for (int id : kResultTexts) EXPECT_EQ(d.GetText(id), CString("old")) << id;
    }
    for (int id : kReadButtons) EXPECT_EQ(d.IsEnabled(id), row.endsWait) << id;
    for (int id : kWriteButtons) EXPECT_EQ(d.IsEnabled(id), row.endsWait && !row.closesLink) << id;
    EXPECT_FALSE(m_dlg->IsRequestPending()) << "the close box stays the way out";
  });

  if (row.box) {
    ASSERT_EQ(m_boxes.Count(), 1u);
    // A link error: the request closed the link, and the box says so under
    // the message (the pane holds the message alone).
    CString box(row.box);
    if (row.taken) box += CString("\n") + CString(row.taken) + CString(kLinkClosed);
    if (row.code == ANS_LINK_ERROR) {
      box.TrimRight(L'\n');
      box += CString(kLinkClosed);
    }
    EXPECT_EQ(m_boxes.Last().text, box);
    EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
    EXPECT_EQ(m_boxes.Last().caption, CString("HMIZEB"));
  } else {
    EXPECT_EQ(m_boxes.Count(), 0u) << (m_boxes.Count() ? m_boxes.Last().text.ToUtf8() : "");
  }
  // The message pane says what the box says, on one line, without the
  // closed link; a refused write, also which blocks the device took.
  CString pane(row.box ? row.box : row.outcome ? row.outcome : "");
  if (row.taken) pane += CString(" ") + CString(row.taken);
  if (row.box) {
    EXPECT_EQ(m_paneAtBox.at(0), pane);
  }
  // The connection panes are refreshed for every answer, and the message
  // pane keeps what the answer said of its request: the busy pane, written
  // last, wipes nothing but its own words.
  EXPECT_EQ(Pane(PANE_MESSAGE), pane);
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(row.blanksPanes ? 208 : 207));
  EXPECT_EQ(Pane(PANE_DEVICE), row.blanksPanes ? Str(143) : CString("device"));
  EXPECT_EQ(Pane(PANE_USER), row.blanksPanes ? Str(143) : CString("user"));

  EXPECT_EQ(m_doc->m_statusRead, row.statusRead == -1 ? TRUE : row.statusRead);
  EXPECT_EQ(m_doc->m_displayMode, row.displayMode ? row.displayMode : DISPLAY_SPLASH);
  EXPECT_EQ(m_doc->IsModified(), row.displayMode != 0);
  EXPECT_EQ(m_doc->m_configReadTimeValid, row.configRead ? TRUE : FALSE);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION], row.configRead ? ORIGIN_LOCAL_NET : ORIGIN_REMOTE_COM);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_STATUS], row.statusOrigin ? ORIGIN_LOCAL_NET : ORIGIN_REMOTE_COM);
}

constexpr const char* kSequence = "Нарушена очерёдность передачи данных";

INSTANTIATE_TEST_SUITE_P(
    Rows, MainOpsAnswers,
    testing::Values(
        // configuration read
        AnswerRow{"config_read_ok", ANS_CONFIG_READ2, 1, kReadAllResult, true, nullptr, false, -1,
                  DISPLAY_CONFIGURATION, true, false, true, false, "Конфигурация ЗЕБ"},
        AnswerRow{"config_read_sequence", ANS_CONFIG_READ2, 36, kReadAllResult, false, kSequence, false, -1, 0, false,
                  false, true, false},
        AnswerRow{"config_read_timeout", ANS_CONFIG_READ2, 7, kReadAllResult, false, nullptr, false, -1, 0, false,
                  false, true, false},
        // status read
        AnswerRow{"status_ok", ANS_STATUS2, 1, kStatusResult, true, nullptr, false, 1, DISPLAY_STATUS, false, true,
                  true, false, "Статус ЗЕБ прочитан"},
        AnswerRow{"status_sequence_keeps_the_flag", ANS_STATUS2, 36, kStatusResult, false, kSequence, false, -1, 0,
                  false, false, true, false},
        AnswerRow{"status_txrx_clears_the_flag", ANS_STATUS2, 3, kStatusResult, false, nullptr, false, 0, 0, false,
                  false, true, false},
        // configuration write: blocks 1-3 come back as 14 + block, 4-11 as 15 + block
        AnswerRow{"write_ok", ANS_CONFIG_WRITE2, 1, kWriteResult, true, nullptr, false, -1, 0, false, false, true, false},
        // (the box says which blocks the device took before, and that the link is closed)
        AnswerRow{"write_block_1", ANS_CONFIG_WRITE2, 15, kWriteResult, false,
                  "Ошибка загрузки 1 блока конфигурации! Конфигурация ЗЕБ не загружена!", false, -1, 0, false, false,
                  true, true, nullptr, "Ни один блок не записан: в устройстве прежняя конфигурация."},
        AnswerRow{"write_block_2", ANS_CONFIG_WRITE2, 16, kWriteResult, false,
                  "Ошибка загрузки 2 блока конфигурации! Конфигурация ЗЕБ не загружена!", false, -1, 0, false, false,
                  true, true, nullptr, "Записан блок 1 из 11: в устройстве часть новой конфигурации."},
        AnswerRow{"write_block_3", ANS_CONFIG_WRITE2, 17, kWriteResult, false,
                  "Ошибка загрузки 3 блока конфигурации! Конфигурация ЗЕБ не загружена!", false, -1, 0, false, false,
                  true, true, nullptr, "Записаны блоки 1–2 из 11: в устройстве часть новой конфигурации."},
        AnswerRow{"write_block_4", ANS_CONFIG_WRITE2, 19, kWriteResult, false,
                  "Ошибка загрузки 4 блока конфигурации! Конфигурация ЗЕБ не загружена!", false, -1, 0, false, false,
                  true, true, nullptr, "Записаны блоки 1–3 из 11: в устройстве часть новой конфигурации."},
        AnswerRow{"write_block_11", ANS_CONFIG_WRITE2, 26, kWriteResult, false,
                  "Ошибка загрузки 11 блока конфигурации! Конфигурация ЗЕБ не загружена!", false, -1, 0, false, false,
                  true, true, nullptr, "Записаны блоки 1–10 из 11: в устройстве часть новой конфигурации."},
        AnswerRow{"write_18_names_no_block", ANS_CONFIG_WRITE2, 18, kWriteResult, false, nullptr, true, -1, 0, false,
                  false, true, true},
        AnswerRow{"write_sequence_keeps_the_panes", ANS_CONFIG_WRITE2, 36, kWriteResult, false, kSequence, false, -1, 0,
                  false, false, true, false},
        // save
        AnswerRow{"save_ok", ANS_CONFIG_SAVE2, 1, kSaveResult, true, nullptr, false, -1, DISPLAY_CONFIGURATION, false,
                  false, true, false, "Конфигурация ЗЕБ сохранена"},
        AnswerRow{"save_not_saved", ANS_CONFIG_SAVE2, 37, kSaveResult, false, "Конфигурация ЗЕБ не сохранена!", false,
                  -1, 0, false, false, true, true},
        AnswerRow{"save_sequence", ANS_CONFIG_SAVE2, 36, kSaveResult, false, kSequence, false, -1, 0, false, false,
                  true, false},
        AnswerRow{"save_other", ANS_CONFIG_SAVE2, 12, kSaveResult, false, nullptr, false, -1, 0, false, false, true, false},
        // restart
        AnswerRow{"restart_ok", ANS_RESTART2, 1, kRestartResult, true, nullptr, false, -1, 0, false, false, true, true},
        AnswerRow{"restart_sequence", ANS_RESTART2, 36, kRestartResult, false, kSequence, false, -1, 0, false, false,
                  true, true},
        AnswerRow{"restart_not_ok", ANS_RESTART2, 12, kRestartResult, false, nullptr, true, -1, 0, false, false, true, true},
        // link errors: the request closed the link; the panes show the link down (no request of the
        // dialog's own waits here, so no result text names one)
        AnswerRow{"link_no_answer", ANS_LINK_ERROR, 6, 0, false, "Соединение: устройство не отвечает.\n", true, -1, 0,
                  false, false, true, true},
        AnswerRow{"link_wrong_command", ANS_LINK_ERROR, 8, 0, false, "Ошибка обмена данными", true, -1, 0, false,
                  false, true, true},
        AnswerRow{"link_0103", ANS_LINK_ERROR, 9, 0, false, "Ошибка 0103: Отказано в доступе из-за нехватки места!\n",
                  true, -1, 0, false, false, true, true},
        AnswerRow{"link_0104", ANS_LINK_ERROR, 10, 0, false, "Ошибка 0104: Общий доступ заблокирован!\n", true, -1, 0,
                  false, false, true, true},
        AnswerRow{"link_0302", ANS_LINK_ERROR, 11, 0, false, "Ошибка 0302: В доступе отказано!\n", true, -1, 0, false,
                  false, true, true},
        AnswerRow{"link_0303", ANS_LINK_ERROR, 12, 0, false,
                  "Ошибка 0303: В доступе отказано: ошибка процедуры инициализации!\n", true, -1, 0, false, false,
                  true, true},
        AnswerRow{"link_0304", ANS_LINK_ERROR, 13, 0, false, "Ошибка 0304: В доступе отказано: неверный запрос!\n",
                  true, -1, 0, false, false, true, true},
        AnswerRow{"link_0305", ANS_LINK_ERROR, 14, 0, false,
                  "Ошибка 0305: В доступе отказано: недостаточно полномочий!\n", true, -1, 0, false, false, true, true},
        AnswerRow{"link_7", ANS_LINK_ERROR, 7, 0, false, "Ошибка", true, -1, 0, false, false, true, true},
        AnswerRow{"link_other", ANS_LINK_ERROR, 36, 0, false, "Ошибка", true, -1, 0, false, false, true, true},
        // answers of other dialogs: only the connection and busy panes change
        AnswerRow{"remote_config_not_ours", ANS_REMOTE_CONFIG, 1, 0, false, nullptr, false, -1, 0, false, false,
                  false, false},
        AnswerRow{"connect_not_ours", ANS_CONNECT, 1, 0, false, nullptr, false, -1, 0, false, false, false, false}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- access levels

struct RoleRow {
  const char* name;
  BYTE role;
  bool writer;
};
void PrintTo(const RoleRow& r, std::ostream* os) { *os << r.name; }

class MainOpsRoles : public MainOps, public testing::WithParamInterface<RoleRow> {};

TEST_P(MainOpsRoles, OnlyWritersGetTheWritingButtonsBeforeAndAfterAnswers) {
  const RoleRow row = GetParam();
  ScopedMs61850Dialog ms61850;
  UseStubLink(true);
  m_doc->m_accessLevel = row.role;
  Run([&](Lib_Test::DialogDriver& d) {
    auto check = [&](const char* when, bool saveUsable) {
      SCOPED_TRACE(when);
      for (int id : kReadButtons) EXPECT_TRUE(d.IsEnabled(id)) << id;
      for (int id : {kWrite, kRestart, kMs61850, kWriteResult}) EXPECT_EQ(d.IsEnabled(id), row.writer) << id;
      EXPECT_EQ(d.IsEnabled(kSave), saveUsable);
    };
    check("at start", false);
    m_dlg->DisableControls();
    Answer(ANS_CONFIG_WRITE2, 1);
    check("after a successful write", row.writer);
    m_dlg->DisableControls();
    Answer(ANS_STATUS2, 1);
    check("after a status read", row.writer);
    m_dlg->DisableControls();
    Answer(ANS_CONFIG_SAVE2, 1);
    check("after a successful save", false);
    EXPECT_EQ(d.Click(kMs61850), row.writer);
  });
  EXPECT_EQ(ms61850.runs, row.writer ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Roles, MainOpsRoles,
                         testing::Values(RoleRow{"reader", ROLE_READER, false}, RoleRow{"user", ROLE_USER, true},
                                         RoleRow{"administrator", ROLE_ADMINISTRATOR, true}),
                         [](const testing::TestParamInfo<RoleRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- before a request

struct RefusalRow {
  const char* name;
  int button;
  const char* box;  // null: none
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

class MainOpsRefusals : public MainOps, public testing::WithParamInterface<RefusalRow> {};

TEST_P(MainOpsRefusals, ARefusedRequestShowsItsTextAndLeavesTheDialogIdle) {
  const RefusalRow row = GetParam();
  auto link = UseStubLink(true);
  Run([&](Lib_Test::DialogDriver& d) {
    m_dlg->DisableControls();
    Answer(ANS_CONFIG_WRITE2, 1);  // makes the save button usable
    ASSERT_TRUE(d.Click(row.button));
    ExpectIdle(d);
    // The save button's own click disabled it, and so did a new write; a
    // refusal does not give it back.
    EXPECT_EQ(d.IsEnabled(kSave), row.button != kSave && row.button != kWrite);
    if (row.button == kRestart)
      ExpectOnlyResult(d, kRestartResult, Failure());
    else if (row.button == kWrite)
      ExpectOnlyResult(d, kWriteResult, CString());  // emptied as the write started
    else
      ExpectOnlyResult(d, kWriteResult, Success());
  });
  // One request tried: a refused status read does not go on to the configuration.
  EXPECT_EQ(link->exchanges.load(), 1);
  if (row.box) {
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, CString(row.box));
    EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  } else {
    EXPECT_EQ(m_boxes.Count(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Buttons, MainOpsRefusals,
                         testing::Values(RefusalRow{"read_all", kReadAll, "Ошибка считывания конфигурации!"},
                                         RefusalRow{"read_status", kReadStatus,
                                                    "Произошла ошибка при считывании статуса!"},
                                         RefusalRow{"write", kWrite, nullptr}, RefusalRow{"save", kSave, nullptr},
                                         RefusalRow{"restart", kRestart, nullptr}),
                         [](const testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

// A result text says how its operation's last request ended: it is emptied
// as a new request of that operation starts, and the others stay.
struct StartRow {
  const char* name;
  int button;
  std::vector<int> emptied;
};
void PrintTo(const StartRow& r, std::ostream* os) { *os << r.name; }

class MainOpsStarts : public MainOps, public testing::WithParamInterface<StartRow> {};

TEST_P(MainOpsStarts, ARequestThatStartsEmptiesItsOwnResultText) {
  const StartRow& row = GetParam();
  // The link takes the requests and never runs them: the dialog keeps waiting.
  m_doc->m_context.connection = std::make_shared<OpsTest::StubLink>(true, CString(), true);
  Run([&](Lib_Test::DialogDriver& d) {
    m_dlg->DisableControls();
    Answer(ANS_CONFIG_WRITE2, 1);  // makes the save button usable
    SetAllResultTexts(CString("old"));
    ASSERT_TRUE(d.Click(row.button));
    for (int id : kResultTexts) {
      const bool emptied = std::find(row.emptied.begin(), row.emptied.end(), id) != row.emptied.end();
      EXPECT_EQ(d.GetText(id), emptied ? CString() : CString("old")) << id;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Buttons, MainOpsStarts,
                         testing::Values(StartRow{"read_all", kReadAll, {kReadAllResult, kStatusResult}},
                                         StartRow{"read_status", kReadStatus, {kStatusResult}},
                                         StartRow{"write", kWrite, {kWriteResult}},
                                         StartRow{"save", kSave, {kSaveResult}},
                                         StartRow{"restart", kRestart, {kRestartResult}}),
                         [](const testing::TestParamInfo<StartRow>& info) { return std::string(info.param.name); });

struct LinkDownRow {
  const char* name;
  const char* errorText;
  const char* box;
};
void PrintTo(const LinkDownRow& r, std::ostream* os) { *os << r.name; }

class MainOpsLinkDown : public MainOps, public testing::WithParamInterface<LinkDownRow> {};

TEST_P(MainOpsLinkDown, EveryButtonShowsTheConnectionErrorAndTouchesNoControl) {
  const LinkDownRow row = GetParam();
  UseStubLink(true);
  std::shared_ptr<OpsTest::StubLink> link;
  Run([&](Lib_Test::DialogDriver& d) {
    m_dlg->DisableControls();
    Answer(ANS_CONFIG_WRITE2, 1);  // makes the save button usable
    link = UseStubLink(false, CString(row.errorText));  // then the link goes down
    m_boxes.Clear();
    for (int button : {kReadAll, kReadStatus, kWrite, kSave, kRestart}) {
      SCOPED_TRACE(button);
      const size_t before = m_boxes.Count();
      ASSERT_TRUE(d.Click(button));
      ASSERT_EQ(m_boxes.Count(), before + 1);
      EXPECT_EQ(m_boxes.Last().text, CString(row.box));
      EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
      ExpectIdle(d);
      EXPECT_TRUE(d.IsEnabled(kSave));
      ExpectOnlyResult(d, kWriteResult, Success());
    }
  });
  EXPECT_EQ(link->exchanges.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ErrorTexts, MainOpsLinkDown,
    testing::Values(LinkDownRow{"without_error_text", "",
                                "Нет соединения с устройством. Подключитесь и войдите снова."},
                    // A failure closed the link: said in words, never in the port's own text.
                    LinkDownRow{"with_error_text", "\nсоединение разорвано",
                                "Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."},
                    // Nothing was sent this time: the link is closed, and it closed earlier, for this reason.
                    LinkDownRow{"with_a_port_failure",
                                "\nNetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), Failed in call to recv(), "
                                "Error:104\n",
                                "Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."
                                "\n\nСоединение было закрыто во время предыдущего обмена с устройством. Причина:"
                                "\nУстройство закрыло соединение."},
                    LinkDownRow{"after_a_device_that_did_not_answer",
                                "\nNetPortError: Lib_Ports::T_NETPort_State_Opened::Read(), Failed in call to poll(), "
                                "Error:110\n",
                                "Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."
                                "\n\nСоединение было закрыто во время предыдущего обмена с устройством. Причина:"
                                "\nУстройство не ответило вовремя."}),
    [](const testing::TestParamInfo<LinkDownRow>& info) { return std::string(info.param.name); });

TEST_F(MainOps, InAnOfflineDocumentTheButtonsDoNothing) {
  m_doc->m_context.connection.reset();
  Run([&](Lib_Test::DialogDriver& d) {
    m_dlg->DisableControls();
    Answer(ANS_CONFIG_WRITE2, 1);  // makes the save button usable
    m_boxes.Clear();
    for (int button : {kReadAll, kReadStatus, kWrite, kSave, kRestart}) {
      SCOPED_TRACE(button);
      ASSERT_TRUE(d.Click(button));
      ExpectIdle(d);
      EXPECT_TRUE(d.IsEnabled(kSave));
      ExpectOnlyResult(d, kWriteResult, Success());
    }
  });
  EXPECT_EQ(m_boxes.Count(), 0u);
}

// ---------------------------------------------------------------- against the fake converter

constexpr std::size_t kBlocks = CONFIG_BLOCK_COUNT;
static_assert(CONFIG_BLOCK_SIZE == FakeConv::kBlockSize && kBlocks == FakeConv::kConfigBlocks);

// Different contents for every block and every byte; `seed` tells the
// device's from the document's.
FakeConv::Block Pattern(std::size_t block, BYTE seed) {
  FakeConv::Block b;
  for (std::size_t j = 0; j < b.size(); ++j) b[j] = static_cast<BYTE>(seed + block * 29 + j * 7);
  return b;
}

// 12.999 s into the minute: the read time must say 12, not 13.
const FakeConv::DeviceTime7 kDeviceClock = {0xC7, 0x32, 34, 13, 28, 2, 24};
const ReadTime kClockAsReadTime{12, 34, 13, 28, 2, 24};

// Changes the device's reply to one block of a command, every time.
void EditReplyToBlock(OpsTest::LoopbackDevice& device, BYTE command, BYTE block,
                    std::function<void(FakeConv::Reply&)> edit) {
  FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
  f.edit = [command, block, edit](FakeConv::Reply& r) {
    if (r.command == command && r.subCode == block) edit(r);
  };
  device.device.AddFault(FakeConv::RequestMatch::Command(command), f);
}

class MainOpsOnDevice : public MainOps {
 protected:
  void SetUp() override {
    MainOps::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_device.listening);
    for (std::size_t i = 0; i < kBlocks; ++i) m_device.state->SetBlock(i, Pattern(i, 0x40));
    m_device.state->SetClock(kDeviceClock);
    ASSERT_TRUE(LoginDirect(m_doc, OpsTest::TestAddress(), "Admin", "FlintFlint47?"));
    ASSERT_EQ(m_doc->m_accessLevel, ROLE_ADMINISTRATOR);
    for (std::size_t i = 0; i < kBlocks; ++i) {
      const FakeConv::Block b = Pattern(i, 0x90);
      std::memcpy(m_doc->m_pConfig[i], b.data(), b.size());
    }
  }

  // Lets the link run everything queued and the dialog handle every answer.
  void Settle() {
    auto link = m_doc->m_context.connection;
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, kLongWaitMs));
    Lib_Test::PumpPending();
  }

  // Blocks of the document that differ from `expected` (1-based numbers).
  std::vector<int> BlocksDifferingFrom(const std::function<FakeConv::Block(std::size_t)>& expected) const {
    std::vector<int> differ;
    for (std::size_t i = 0; i < kBlocks; ++i)
      if (std::memcmp(m_doc->m_pConfig[i], expected(i).data(), CONFIG_BLOCK_SIZE) != 0)
        differ.push_back(static_cast<int>(i) + 1);
    return differ;
  }
  std::vector<int> BlocksNotFromDevice() const {
    return BlocksDifferingFrom([this](std::size_t i) { return m_device.state->GetBlock(i); });
  }

  void EditBlockReply(BYTE command, BYTE block, std::function<void(FakeConv::Reply&)> edit) {
    EditReplyToBlock(m_device, command, block, std::move(edit));
  }

  // The document's link gives a read up after 300 ms once logged in: a
  // device fallen silent costs a request its tries in a few seconds, not the
  // port's usual wait. The login waits as long as the port does for real.
  void UseQuickLink() {
    auto owned = std::make_unique<Lib_Ports::T_NETPort>();
    Lib_Ports::T_NETPort* port = owned.get();
    auto link = std::make_shared<Lib_Connections::T_NETConnection>(std::move(owned));
    ReplaceConnection(m_doc->m_context, link);
    m_app->WatchBusyLink(*link);
    m_app->WatchLink(*link);
    ASSERT_TRUE(LoginDirect(m_doc, OpsTest::TestAddress(), "Admin", "FlintFlint47?"));
    port->SetTransferTimeoutMs(300);  // the link is idle: its next request takes it
  }

  // The commands of the frames the device received.
  std::vector<BYTE> CommandsReceived() const {
    std::vector<BYTE> commands;
    for (const FakeConv::ReceivedFrame& f : m_device.device.Log()) commands.push_back(f.frame.command);
    return commands;
  }

  OpsTest::LoopbackDevice m_device;
};

template <class Row>
class MainOpsOnDeviceRow : public MainOpsOnDevice, public testing::WithParamInterface<Row> {};

// Page 0 comes, page 1 names another page: both pages of the document stay
// as they were (the status stays read: what the document shows is whole).
TEST_F(MainOpsOnDevice, AStatusReadThatFailsAtItsSecondPageLeavesBothPagesAsTheyWere) {
  EditBlockReply(CMD_READ_STATUS, 1, [](FakeConv::Reply& r) { r.subCode = 7; });
  std::memset(m_doc->m_statusPage0, 0x33, STATUS_PAGE_SIZE);
  std::memset(m_doc->m_statusPage1, 0x44, STATUS_PAGE_SIZE);
  m_doc->m_statusRead = TRUE;
  const std::vector<BYTE> pages[] = {{m_doc->m_statusPage0, m_doc->m_statusPage0 + STATUS_PAGE_SIZE},
                                     {m_doc->m_statusPage1, m_doc->m_statusPage1 + STATUS_PAGE_SIZE}};
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadStatus));
    Settle();
    ExpectIdle(d);
  });
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(kSequence));
  EXPECT_EQ(std::vector<BYTE>(m_doc->m_statusPage0, m_doc->m_statusPage0 + STATUS_PAGE_SIZE), pages[0]);
  EXPECT_EQ(std::vector<BYTE>(m_doc->m_statusPage1, m_doc->m_statusPage1 + STATUS_PAGE_SIZE), pages[1]);
  EXPECT_TRUE(m_doc->m_statusRead);
}

TEST_F(MainOpsOnDevice, ReadingConfigurationAndStatusCopiesTheDeviceIntoTheDocument) {
  std::array<std::uint8_t, FakeConv::kStatusPageSize> page1{};
  for (std::size_t j = 0; j < page1.size(); ++j) page1[j] = static_cast<std::uint8_t>(j * 3 + 1);
  m_device.state->SetStatusPage(1, page1);
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadAll));
    Settle();
    ExpectIdle(d);
    ExpectOnlyResult(d, kReadAllResult, Success());
  });
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(BlocksNotFromDevice(), std::vector<int>{});
  EXPECT_EQ(0, std::memcmp(m_doc->m_statusPage1, page1.data(), page1.size()));
  EXPECT_EQ(0, std::memcmp(m_doc->m_deviceClock, kDeviceClock.data(), kDeviceClock.size()));
  EXPECT_TRUE(m_doc->m_configReadTimeValid);
  EXPECT_EQ(m_doc->m_configReadTime, kClockAsReadTime);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION], ORIGIN_LOCAL_NET);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_STATUS], ORIGIN_LOCAL_NET);
  EXPECT_TRUE(m_doc->m_statusRead);
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_CONFIGURATION);
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(Pane(PANE_MESSAGE), CString("Конфигурация ЗЕБ")) << "the last answer's words stay";
}

// By keys: the button pressed with Space or Enter is disabled while its
// request runs and has the focus again once the answer enabled it, so the
// next key needs no Tab first.
TEST_F(MainOpsOnDevice, TheFocusComesBackToThePressedButtonWithTheAnswer) {
  using Key = Lib_Test::DialogDriver::Key;
  struct Row {
    const char* name;
    int tabs;  // from the first button
    bool enter;
    int button;
  };
  for (const Row& r : {Row{"read_all_by_space", 0, false, kReadAll}, Row{"read_status_by_enter", 1, true, kReadStatus},
                       Row{"write_by_space", 2, false, kWrite}}) {
    SCOPED_TRACE(r.name);
    Run([&](Lib_Test::DialogDriver& d) {
      ASSERT_EQ(d.FocusId(), IDOK);  // the dialog opens on OK, not on a request
      d.Press(Key::Tab);
      for (int i = 0; i < r.tabs; ++i) d.Press(Key::Tab);
      ASSERT_EQ(d.FocusId(), r.button);
      if (r.enter)
        d.PressEnter();
      else
        d.Press(Key::Space);
      EXPECT_FALSE(d.IsEnabled(r.button));
      Settle();
      ASSERT_TRUE(d.IsEnabled(r.button));
      EXPECT_EQ(d.FocusId(), r.button);
      d.Press(Key::Tab);  // the keys go on from it
      EXPECT_NE(d.FocusId(), r.button);
    });
  }
  EXPECT_EQ(m_boxes.Count(), 0u);
}

// A configuration read beside a document opened from its file, whichever
// came first: the read's time goes into the reading document alone.
class MainOpsBesideAFile : public MainOpsOnDevice, public testing::WithParamInterface<bool> {};

TEST_P(MainOpsBesideAFile, TheConfigurationReadTimesItsOwnDocumentAlone) {
  const bool fileFirst = GetParam();
  OpsTest::FileBeside file;
  if (fileFirst) {
    ASSERT_NO_FATAL_FAILURE(file.Open(m_doc));
  }
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadAll));
    Settle();
    ExpectOnlyResult(d, kReadAllResult, Success());
  });
  if (!fileFirst) {
    ASSERT_NO_FATAL_FAILURE(file.Open(m_doc));
  }
  EXPECT_EQ(m_boxes.Count(), 0u);
  const ReadTime& t = kClockAsReadTime;
  file.ExpectEachKeepsItsOwn(m_doc, OpsTest::kConfigurationTime, {t.second, t.minute, t.hour, t.day, t.month, t.year});
}

INSTANTIATE_TEST_SUITE_P(Orders, MainOpsBesideAFile, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "file_opened_before_the_read" : "file_opened_after_the_read");
});

struct SplitRow {
  const char* name;
  BYTE failingCommand;  // its first reply carries a wrong sub-code
  bool statusOk;
  bool configOk;
};
void PrintTo(const SplitRow& r, std::ostream* os) { *os << r.name; }

class MainOpsTwoAnswers : public MainOpsOnDevice, public testing::WithParamInterface<SplitRow> {};

TEST_P(MainOpsTwoAnswers, EachAnswerOfOneClickActsOnItsOwnResult) {
  const SplitRow row = GetParam();
  m_device.device.AddFault(FakeConv::RequestMatch::Command(row.failingCommand),
                           FakeConv::Fault::Of(FakeConv::FaultKind::WrongSubCode));
  m_doc->m_statusRead = FALSE;
  // The user takes a moment over the box: the other answer arrives and is
  // handled while it shows.
  m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord&) {
    auto link = m_doc->m_context.connection;
    Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, kLongWaitMs);
    Lib_Test::PumpPending();
    return IDOK;
  });
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadAll));
    Settle();
    ExpectIdle(d);
    // The result beside the button is the configuration's, which answers last.
    ExpectOnlyResult(d, kReadAllResult, row.configOk ? Success() : Failure());
  });
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(kSequence));
  EXPECT_EQ(m_doc->m_statusRead, row.statusOk ? TRUE : FALSE);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_STATUS], row.statusOk ? ORIGIN_LOCAL_NET : ORIGIN_NONE);
  EXPECT_EQ(m_doc->m_configReadTimeValid, row.configOk ? TRUE : FALSE);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION], row.configOk ? ORIGIN_LOCAL_NET : ORIGIN_NONE);
  if (row.configOk)
    EXPECT_EQ(BlocksNotFromDevice(), std::vector<int>{});
  else
    EXPECT_EQ(BlocksNotFromDevice().size(), kBlocks);
}

INSTANTIATE_TEST_SUITE_P(Splits, MainOpsTwoAnswers,
                         testing::Values(SplitRow{"status_fails_configuration_succeeds", CMD_READ_STATUS, false, true},
                                         SplitRow{"status_succeeds_configuration_fails", CMD_READ_CONFIG, true, false}),
                         [](const testing::TestParamInfo<SplitRow>& info) { return std::string(info.param.name); });

using OpsTest::ReplyGate;

// The write and OK alone wait for the configuration: a write queued before
// it came would send the blocks the document held before the read, and OK
// would end the dialog as if the read were done.
TEST_F(MainOpsOnDevice, TheStatusAnswerEnablesTheControlsWhileTheConfigurationIsStillComing) {
  ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_CONFIG), gate.Fault());
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadAll));
    EXPECT_TRUE(m_dlg->IsWaiting());
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return d.GetText(kStatusResult) == Success(); }, kLongWaitMs));
    for (int id : {kReadAll, kReadStatus}) EXPECT_TRUE(d.IsEnabled(id)) << id;
    EXPECT_TRUE(d.IsEnabled(kRestart));
    EXPECT_FALSE(d.IsEnabled(kWrite));
    EXPECT_FALSE(d.IsEnabled(IDOK));
    EXPECT_EQ(d.GetText(kReadAllResult), CString());
    EXPECT_FALSE(m_doc->m_configReadTimeValid);
    EXPECT_EQ(BlocksNotFromDevice().size(), kBlocks);
    // A second click while the configuration reply is still held returns at
    // once; its request runs after the configuration read.
    ASSERT_TRUE(d.Click(kReadStatus));
    EXPECT_EQ(d.GetText(kReadAllResult), CString());
    gate.Open();
    Settle();
    EXPECT_FALSE(gate.TimedOut()) << "the click waited for the held reply";
    ExpectIdle(d);
    ExpectOnlyResult(d, kStatusResult, Success());
    EXPECT_EQ(Pane(PANE_MESSAGE), CString("Статус ЗЕБ прочитан"));
  });
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_TRUE(m_doc->m_configReadTimeValid);
  EXPECT_EQ(BlocksNotFromDevice(), std::vector<int>{});
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_STATUS);
}

// Leaving while the configuration of the combined read is still coming (the
// status came and gave the buttons back): OK does not end the dialog, and
// the read goes on to bring the configuration; Esc and the close box give
// the read up at once, the message pane says so, and the document keeps the
// blocks it held, also once the device's reply has come.
enum class LeaveBy { Ok, Enter, Escape, CloseBox };
struct LeaveRow {
  const char* name;
  LeaveBy by;
};
void PrintTo(const LeaveRow& r, std::ostream* os) { *os << r.name; }

class MainOpsLeavingTheCombinedRead : public MainOpsOnDevice, public testing::WithParamInterface<LeaveRow> {};

TEST_P(MainOpsLeavingTheCombinedRead, OnlyEscAndTheCloseBoxGiveTheConfigurationUpAndSaySo) {
  const LeaveRow row = GetParam();
  const bool givesUp = row.by == LeaveBy::Escape || row.by == LeaveBy::CloseBox;
  ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_CONFIG), gate.Fault());
  auto documentsOwn = [](std::size_t i) { return Pattern(i, 0x90); };
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadAll));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return d.GetText(kStatusResult) == Success(); }, kLongWaitMs));
    switch (row.by) {
      case LeaveBy::Ok: EXPECT_FALSE(d.Click(IDOK)); break;
      case LeaveBy::Enter: d.PressEnter(); break;
      case LeaveBy::Escape: d.PressEscape(); break;
      case LeaveBy::CloseBox: d.CloseBox(); break;
    }
    EXPECT_EQ(m_dlg->IsWindowVisible(), !givesUp);
    if (givesUp) {
      EXPECT_EQ(Pane(PANE_MESSAGE), CString("Чтение конфигурации прервано: в документе прежняя конфигурация."));
      return;
    }
    gate.Open();
    Settle();
    ExpectIdle(d);
    ExpectOnlyResult(d, kReadAllResult, Success());
  });
  gate.Open();
  Settle();
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_TRUE(m_doc->m_statusRead) << "the status came before";
  if (givesUp) {
    EXPECT_EQ(BlocksDifferingFrom(documentsOwn), std::vector<int>{}) << "the document holds what it held";
    EXPECT_FALSE(m_doc->m_configReadTimeValid);
    EXPECT_EQ(Pane(PANE_MESSAGE), CString("Чтение конфигурации прервано: в документе прежняя конфигурация."))
        << "the words stay once the link has settled";
    EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);
  } else {
    EXPECT_EQ(BlocksNotFromDevice(), std::vector<int>{});
    EXPECT_TRUE(m_doc->m_configReadTimeValid);
    EXPECT_EQ(Pane(PANE_MESSAGE), CString("Конфигурация ЗЕБ"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, MainOpsLeavingTheCombinedRead,
                         testing::Values(LeaveRow{"ok", LeaveBy::Ok}, LeaveRow{"enter", LeaveBy::Enter},
                                         LeaveRow{"escape", LeaveBy::Escape},
                                         LeaveRow{"close_box", LeaveBy::CloseBox}),
                         [](const testing::TestParamInfo<LeaveRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a read that fails part-way

struct PartialReadRow {
  const char* name;
  void (*breakBlock6)(FakeConv::Reply&);
  const char* box;
};
void PrintTo(const PartialReadRow& r, std::ostream* os) { *os << r.name; }

class MainOpsPartialRead : public MainOpsOnDevice, public testing::WithParamInterface<PartialReadRow> {};

TEST_P(MainOpsPartialRead, AFailedReadLeavesEveryBlockAsItWasAndTheNextReadCopiesAll) {
  const PartialReadRow row = GetParam();
  EditBlockReply(CMD_READ_CONFIG, 6, row.breakBlock6);
  const BYTE oldClock[DEVICE_CLOCK_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(m_doc->m_deviceClock, oldClock, sizeof oldClock);
  const ReadTime oldReadTime{1, 2, 3, 4, 5, 6};
  m_doc->m_configReadTime = oldReadTime;
  m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION] = ORIGIN_REMOTE_USB;
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadAll));
    Settle();
    if (m_doc->m_context.connection->IsConnected())
      ExpectIdle(d);
    else
      ExpectIdleLinkClosed(d);
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, CString(row.box));
    EXPECT_EQ(BlocksDifferingFrom([](std::size_t i) { return Pattern(i, 0x90); }), std::vector<int>{});
    EXPECT_EQ(0, std::memcmp(m_doc->m_deviceClock, oldClock, sizeof oldClock));
    EXPECT_FALSE(m_doc->m_configReadTimeValid);
    EXPECT_EQ(m_doc->m_configReadTime, oldReadTime);
    EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION], ORIGIN_REMOTE_USB);
    EXPECT_EQ(m_doc->m_displayMode, DISPLAY_STATUS);  // the status's report, not the configuration's

    m_device.device.ClearFaults();
    if (!m_doc->m_context.connection->IsConnected()) {
      ASSERT_TRUE(LoginDirect(m_doc, OpsTest::TestAddress(), "Admin", "FlintFlint47?"));
    }
    ASSERT_TRUE(d.Click(kReadAll));
    Settle();
    ExpectOnlyResult(d, kReadAllResult, Success());
  });
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(BlocksNotFromDevice(), std::vector<int>{});
  EXPECT_TRUE(m_doc->m_configReadTimeValid);
  EXPECT_EQ(m_doc->m_configReadTime, kClockAsReadTime);
  EXPECT_EQ(m_doc->m_origin[ORIGIN_INDEX_CONFIGURATION], ORIGIN_LOCAL_NET);
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_CONFIGURATION);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MainOpsPartialRead,
    testing::Values(PartialReadRow{"block_6_answers_with_another_sub_code",
                                   [](FakeConv::Reply& r) { r.subCode = 7; }, kSequence},
                    PartialReadRow{"device_refuses_block_6",
                                   [](FakeConv::Reply& r) {
                                     r.command = FakeConv::kCmdSession;
                                     r.data = {3, 4, 0, 0};
                                   },
                                   "Ошибка 0304: В доступе отказано: неверный запрос!\n\nСоединение с "
                                   "устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."}),
    [](const testing::TestParamInfo<PartialReadRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- write, save, restart

TEST_F(MainOpsOnDevice, SaveIsUsableOnlyBetweenASuccessfulWriteAndTheSave) {
  // The device holds its answers to the first block of the write and to the
  // save until the test has looked at the dialog waiting for them.
  ReplyGate writing, gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 1), writing.Fault());
  m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_SAVE_CONFIG), gate.Fault());
  Run([&](Lib_Test::DialogDriver& d) {
    EXPECT_FALSE(d.IsEnabled(kSave));
    ASSERT_TRUE(d.Click(kWrite));
    Lib_Test::PumpPending();
    EXPECT_EQ(Pane(PANE_MESSAGE), Str(1034)) << "the write says it waits for the device";
    writing.Open();
    Settle();
    EXPECT_FALSE(writing.TimedOut());
    ExpectOnlyResult(d, kWriteResult, Success());
    EXPECT_TRUE(d.IsEnabled(kSave));
    EXPECT_EQ(m_device.state->BlocksWritten(), static_cast<int>(kBlocks));

    ASSERT_TRUE(d.Click(kSave));
    EXPECT_FALSE(d.IsEnabled(kSave));  // at once, before the answer
    EXPECT_TRUE(m_dlg->IsWaiting());
    Lib_Test::PumpPending();
    EXPECT_EQ(Pane(PANE_MESSAGE), Str(1034)) << "the save says it waits for the device";
    gate.Open();
    Settle();
    EXPECT_FALSE(gate.TimedOut());
    ExpectOnlyResult(d, kSaveResult, Success());
    ExpectIdle(d);
    EXPECT_FALSE(d.IsEnabled(kSave));
    EXPECT_EQ(m_device.device.Journals().SaveCount(), 1);
    EXPECT_EQ(m_doc->m_displayMode, DISPLAY_CONFIGURATION);
  });
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(BlocksDifferingFrom([this](std::size_t i) { return m_device.state->GetBlock(i); }), std::vector<int>{});
}

// A write the device refuses at a block names that block, and the blocks
// it took before it: the device now holds that much of the new
// configuration.
struct RefusedBlockRow {
  int block;
  const char* taken;
};
void PrintTo(const RefusedBlockRow& r, std::ostream* os) { *os << r.block; }

class MainOpsWriteFailure : public MainOpsOnDevice, public testing::WithParamInterface<RefusedBlockRow> {};

TEST_P(MainOpsWriteFailure, AWriteThatStopsAtABlockNamesThatBlockAndWhatTheDeviceTook) {
  const int block = GetParam().block;
  EditBlockReply(CMD_WRITE_CONFIG, static_cast<BYTE>(block),
                 [](FakeConv::Reply& r) { r.data = {'E', 'R', 0, 0, 0, 0, 0, 0}; });
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    // The refused block closed the link: nothing more can change the device.
    ExpectIdleLinkClosed(d);
    ExpectOnlyResult(d, kWriteResult, Failure());
  });
  const std::string text = "Ошибка загрузки " + std::to_string(block) +
                           " блока конфигурации! Конфигурация ЗЕБ не загружена!";
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(text + "\n" + GetParam().taken + kLinkClosed));
  EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
  EXPECT_EQ(m_paneAtBox.at(0), CString(text + " " + GetParam().taken));
  // Nothing was sent after the refused block.
  int lastWritten = 0;
  for (const auto& f : m_device.device.Log())
    if (f.frame.command == CMD_WRITE_CONFIG) lastWritten = f.frame.subCode;
  EXPECT_EQ(lastWritten, block);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MainOpsWriteFailure,
    testing::Values(RefusedBlockRow{1, "Ни один блок не записан: в устройстве прежняя конфигурация."},
                    RefusedBlockRow{2, "Записан блок 1 из 11: в устройстве часть новой конфигурации."},
                    RefusedBlockRow{3, "Записаны блоки 1–2 из 11: в устройстве часть новой конфигурации."},
                    RefusedBlockRow{4, "Записаны блоки 1–3 из 11: в устройстве часть новой конфигурации."},
                    RefusedBlockRow{11, "Записаны блоки 1–10 из 11: в устройстве часть новой конфигурации."}),
    [](const testing::TestParamInfo<RefusedBlockRow>& info) { return "block_" + std::to_string(info.param.block); });

// A second write fails at block 6 after a first one succeeded. The save the
// first write allowed is off from the moment the second starts, stays off
// after its failure, and a click that reaches the dialog all the same
// (during the write or after its box) sends nothing: the device never
// stores a configuration part new, part old.
struct SecondWriteRow {
  const char* name;
  void (*failBlock6)(OpsTest::LoopbackDevice&);
  const char* box;
};
void PrintTo(const SecondWriteRow& r, std::ostream* os) { *os << r.name; }

class MainOpsSecondWrite : public MainOpsOnDevice, public testing::WithParamInterface<SecondWriteRow> {};

TEST_P(MainOpsSecondWrite, NoSaveEverFollowsAWriteThatFailed) {
  const SecondWriteRow row = GetParam();
  std::size_t saves = 0;
  auto savesSent = [&] {
    saves = 0;
    for (const auto& f : m_device.device.Log())
      if (f.frame.command == CMD_SAVE_CONFIG) ++saves;
    return saves;
  };
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    ASSERT_TRUE(d.IsEnabled(kSave)) << "the first write succeeded";

    row.failBlock6(m_device);
    OpsTest::ReplyGate gate;
    m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 6), gate.Fault());
    ASSERT_TRUE(d.Click(kWrite));
    EXPECT_FALSE(d.IsEnabled(kSave)) << "off as the write starts";
    EXPECT_EQ(d.GetText(kWriteResult), CString()) << "the first write's result is no longer shown";
    m_dlg->OnBnClickedSaveConfig();  // a click that got through while the write runs
    gate.Open();
    Settle();
    EXPECT_FALSE(gate.TimedOut());
    ExpectOnlyResult(d, kWriteResult, Failure());
    EXPECT_FALSE(d.IsEnabled(kSave)) << "off after the failure";
    EXPECT_FALSE(d.Click(kSave));
    m_dlg->OnBnClickedSaveConfig();  // and one after the failure box
    Settle();
    EXPECT_FALSE(d.IsEnabled(kSave));
  });
  EXPECT_EQ(savesSent(), 0u) << "no save reached the device";
  EXPECT_EQ(m_device.device.Journals().SaveCount(), 0);
  ASSERT_GE(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Records().front().text, CString(row.box));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, MainOpsSecondWrite,
    testing::Values(
        // The device refuses block 6 of its second write (and the link closes).
        SecondWriteRow{"block_6_refused",
                       [](OpsTest::LoopbackDevice& device) { device.state->FailWriteAtBlock(6, 2); },
                       "Ошибка загрузки 6 блока конфигурации! Конфигурация ЗЕБ не загружена!\nЗаписаны блоки 1–5 из "
                       "11: в устройстве часть новой конфигурации.\n\nСоединение с устройством закрыто. Чтобы "
                       "продолжить работу, подключитесь и войдите снова."},
        // The device answers block 6 for another block (the link stays up).
        SecondWriteRow{"block_6_answered_out_of_turn",
                       [](OpsTest::LoopbackDevice& device) {
                         FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom);
                         f.edit = [](FakeConv::Reply& r) { r.subCode = 7; };
                         device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 6), f);
                       },
                       "Нарушена очерёдность передачи данных\nУстройство подтвердило блоки 1–5 из 11; блок 6 мог "
                       "быть записан: в устройстве часть новой конфигурации."}),
    [](const testing::TestParamInfo<SecondWriteRow>& info) { return std::string(info.param.name); });

// The device is lost during a second write: beside the write, "Ошибка", not
// the first write's "Успешно"; nothing that would change the device stays
// usable on the closed link; and a button then says that the link is
// closed and why it closed, as two facts, without claiming that the device
// did not answer this time.
TEST_F(MainOpsOnDevice, ADeviceLostDuringASecondWriteShowsErrorAndNothingUsableThatChangesIt) {
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    ExpectOnlyResult(d, kWriteResult, Success());
    ASSERT_TRUE(d.IsEnabled(kSave));

    m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3),
                             FakeConv::Fault::Of(FakeConv::FaultKind::CloseLink));
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 0);
    ExpectOnlyResult(d, kWriteResult, Failure());
    ExpectIdleLinkClosed(d);
    // The device closed the connection: the box and the pane say so, as the
    // next box does, not that the device did not answer; and that it had
    // acknowledged blocks 1 to 3, and may hold block 4.
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, CString("Устройство закрыло соединение.\nУстройство подтвердило блоки 1–3 из 11; "
                                           "блок 4 мог быть записан: в устройстве часть новой конфигурации.") +
                                       CString(kLinkClosed));
    EXPECT_EQ(Pane(PANE_MESSAGE), CString("Устройство закрыло соединение. Устройство подтвердило блоки 1–3 из 11; "
                                          "блок 4 мог быть записан: в устройстве часть новой конфигурации."));

    ASSERT_TRUE(d.Click(kReadStatus));
    ASSERT_EQ(m_boxes.Count(), 2u);
    EXPECT_EQ(m_boxes.Last().text,
              CString("Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."
                      "\n\nСоединение было закрыто во время предыдущего обмена с устройством. Причина:"
                      "\nУстройство закрыло соединение."));
    ExpectOnlyResult(d, kWriteResult, Failure());
  });
}

// ---------------------------------------------------------------- a write broken off part-way

// How the device ends a write at a block.
enum class Break {
  Silent,     // it takes the block, but its replies are lost: the tool gives up after its tries
  Closed,     // it closes the connection in place of its reply, without taking the block
  StoredThenClosed,  // it takes the block, then closes the connection (a restart, a failure)
  Garbled,    // it takes the block; its replies come with a bad checksum
  Denied,     // it refuses in its session (the row's pair, 'G' 3, 2 unless it names another)
  OutOfTurn,  // it takes the block, and answers for another one (the link stays up)
  Refused,    // it answers "ER" for "OK"
};

// A refusal in the device's session: its class and code.
struct Pair {
  std::uint8_t cls = 3, code = 2;
};

void BreakWriteAt(OpsTest::LoopbackDevice& device, Break how, int block, Pair denial = {}) {
  using FakeConv::Fault;
  using FakeConv::FaultKind;
  const FakeConv::RequestMatch from = FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, block);
  switch (how) {
    case Break::Silent: device.device.AddFault(from, Fault::Of(FaultKind::LostReply, -1)); break;
    case Break::Closed:
      device.device.AddFault(from, Fault::Of(FaultKind::Silence));
      device.device.AddFault(from, Fault::Of(FaultKind::CloseLink));
      break;
    case Break::StoredThenClosed:
      device.device.AddFault(from, Fault::Of(FaultKind::LostReply));
      device.device.AddFault(from, Fault::Of(FaultKind::CloseLink));
      break;
    case Break::Garbled: device.device.AddFault(from, Fault::Of(FaultKind::BadCrc, -1)); break;
    case Break::Denied: device.device.AddFault(from, Fault::StatusPair(denial.cls, denial.code, 0, -1)); break;
    case Break::OutOfTurn:
      EditReplyToBlock(device, CMD_WRITE_CONFIG, static_cast<BYTE>(block),
                       [](FakeConv::Reply& r) { r.subCode = static_cast<BYTE>(r.subCode + 0x40); });
      break;
    case Break::Refused: device.state->FailWriteAtBlock(block); break;
  }
}

// Holds the link's worker (what is queued behind waits) until released, at
// the latest after a generous limit. Given Lost, a task of no dialog then
// takes the link as lost: the link lost behind the user's back.
class LinkPlug {
 public:
  enum Then { Kept, Lost };
  explicit LinkPlug(Lib_Connections::IConnection& link, Then then = Kept) {
    m_queued = link.Exchange([opened = m_opened, then](Lib_Connections::OpenFn, Lib_Connections::TransferFn,
                                                       Lib_Connections::TransferFn, Lib_Connections::CloseFn) {
      opened.wait_for(std::chrono::seconds(20));
      return then == Kept ? 1 : 0;
    });
  }
  ~LinkPlug() { Release(); }
  bool Queued() const { return m_queued != 0; }
  void Release() {
    if (!m_released.exchange(true)) m_promise.set_value();
  }

 private:
  std::promise<void> m_promise;
  std::shared_future<void> m_opened = m_promise.get_future().share();
  std::atomic<bool> m_released{false};
  int m_queued = 0;
};

// Which blocks the device took. A refusal says that the block it answers is
// not in the device.
constexpr const char* kNoneWritten = "Ни один блок не записан: в устройстве прежняя конфигурация.";
constexpr const char* kTaken5 = "Записаны блоки 1–5 из 11: в устройстве часть новой конфигурации.";
constexpr const char* kTaken10 = "Записаны блоки 1–10 из 11: в устройстве часть новой конфигурации.";
// No reply said whether the device took the block (silence, a closed link, a
// damaged reply, a reply out of turn): it may hold it too; after the last
// block, maybe the whole new configuration.
constexpr const char* kBlock1Maybe = "Ни один блок не подтверждён устройством; блок 1 мог быть записан.";
constexpr const char* kConfirmed5Maybe6 =
    "Устройство подтвердило блоки 1–5 из 11; блок 6 мог быть записан: в устройстве часть новой конфигурации.";
constexpr const char* kConfirmed10Maybe11 =
    "Устройство подтвердило блоки 1–10 из 11; блок 11 мог быть записан: в устройстве новая конфигурация, кроме, "
    "возможно, блока 11.";
// What happened, first in the box and the message pane.
constexpr const char* kClosed = "Устройство закрыло соединение.";
constexpr const char* kSilent = "Устройство не ответило вовремя.";
constexpr const char* kDamaged = "Соединение: ответ устройства повреждён.";
constexpr const char* kDenied = "Ошибка 0302: В доступе отказано!";
constexpr const char* kDenied0103 = "Ошибка 0103: Отказано в доступе из-за нехватки места!";
constexpr const char* kDenied0104 = "Ошибка 0104: Общий доступ заблокирован!";
constexpr const char* kDenied0303 = "Ошибка 0303: В доступе отказано: ошибка процедуры инициализации!";
constexpr const char* kDenied0304 = "Ошибка 0304: В доступе отказано: неверный запрос!";
constexpr const char* kDenied0305 = "Ошибка 0305: В доступе отказано: недостаточно полномочий!";
constexpr const char* kRefused1 = "Ошибка загрузки 1 блока конфигурации! Конфигурация ЗЕБ не загружена!";
constexpr const char* kRefused6 = "Ошибка загрузки 6 блока конфигурации! Конфигурация ЗЕБ не загружена!";
constexpr const char* kRefused11 = "Ошибка загрузки 11 блока конфигурации! Конфигурация ЗЕБ не загружена!";
// A write nobody waited for: the message pane's first words say it failed;
// or, where the device may hold the whole new configuration, only that it
// did not confirm it.
constexpr const char* kNotWritten = "Конфигурация ЗЕБ не записана!";
constexpr const char* kNotConfirmed = "Конфигурация ЗЕБ не подтверждена устройством!";
// The message pane ends the sequence error's words as a sentence ends.
constexpr const char* kSequenceEnded = "Нарушена очерёдность передачи данных.";

struct BrokenWriteRow {
  const char* name;
  Break how;
  int block;
  bool waited;        // else the user left the dialog while the write was queued, and stopped waiting
  const char* told;   // the box's first line (waited), the message pane's first words
  const char* taken;  // which blocks the device took: the box's second line, the pane's last words
  bool closesLink;
  bool blockTaken;    // the device holds the block the write broke off at
  const char* paneTold = nullptr;  // the pane's first words, where they end otherwise than the box's first line
  Pair denial = {};  // Break::Denied: the pair the device refuses with
};
void PrintTo(const BrokenWriteRow& r, std::ostream* os) { *os << r.name; }

using MainOpsBrokenWrite = MainOpsOnDeviceRow<BrokenWriteRow>;

// The device acknowledged the blocks before the break: the device holds them
// now, part of the new configuration; the block the write broke off at is
// known not to be in it only when the device refused it. The box and the
// message pane say so beside what they say of the link, waited for or not;
// the result beside the write says "Ошибка".
TEST_P(MainOpsBrokenWrite, TheBoxAndThePaneSayWhichBlocksTheDeviceTook) {
  const BrokenWriteRow& row = GetParam();
  if (row.how == Break::Silent) {
    ASSERT_NO_FATAL_FAILURE(UseQuickLink());
  }
  BreakWriteAt(m_device, row.how, row.block, row.denial);
  m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord& r) {
    m_paneAtBox.push_back(Pane(PANE_MESSAGE));
    return r.buttons == MB_YESNO ? IDYES : IDOK;  // stop waiting, when asked
  });
  const CString pane = CString(row.paneTold ? row.paneTold : row.told) + CString(" ") + CString(row.taken);
  auto link = m_doc->m_context.connection;
  if (row.waited) {
    Run([&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kWrite));
      Settle();
      ExpectOnlyResult(d, kWriteResult, Failure());
      if (row.closesLink)
        ExpectIdleLinkClosed(d);
      else
        ExpectIdle(d);
    });
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text,
              CString(row.told) + CString("\n") + CString(row.taken) + CString(row.closesLink ? kLinkClosed : ""));
    EXPECT_EQ(m_boxes.Last().icon, UINT(MB_ICONERROR));
    EXPECT_EQ(m_paneAtBox.at(0), pane);
  } else {
    LinkPlug plug(*link);
    ASSERT_TRUE(plug.Queued());
    Run([&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kWrite));
      d.PressEscape();  // and stop waiting
      EXPECT_FALSE(m_dlg->IsWindowVisible());
    });
    plug.Release();
    Settle();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return Pane(PANE_MESSAGE) == pane; }, kLongWaitMs))
        << Pane(PANE_MESSAGE).ToUtf8();
    ASSERT_EQ(m_boxes.Count(), 1u) << "only the question whether to stop waiting";
    EXPECT_EQ(m_boxes.Last().buttons, UINT(MB_YESNO));
  }
  EXPECT_EQ(Pane(PANE_MESSAGE), pane);
  EXPECT_EQ(link->IsConnected() == 0, row.closesLink);
  // What the words say the device took, it holds: the blocks it confirmed,
  // the next one as the words say it may be, none after it.
  for (int n = 1; n <= int(kBlocks); ++n) {
    const bool taken = n < row.block || (n == row.block && row.blockTaken);
    const auto i = static_cast<std::size_t>(n - 1);
    EXPECT_EQ(m_device.state->GetBlock(i), Pattern(i, taken ? 0x90 : 0x40)) << "block " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, MainOpsBrokenWrite,
    testing::Values(
        // The device refuses the block ("ER" for "OK"): it does not hold it.
        BrokenWriteRow{"refused_at_block_1", Break::Refused, 1, true, kRefused1, kNoneWritten, true, false},
        BrokenWriteRow{"refused_at_block_6", Break::Refused, 6, true, kRefused6, kTaken5, true, false},
        BrokenWriteRow{"refused_at_block_11", Break::Refused, 11, true, kRefused11, kTaken10, true, false},
        BrokenWriteRow{"refused_at_block_1_nobody_waited", Break::Refused, 1, false, kRefused1, kNoneWritten, true,
                       false},
        BrokenWriteRow{"refused_at_block_6_nobody_waited", Break::Refused, 6, false, kRefused6, kTaken5, true, false},
        BrokenWriteRow{"refused_at_block_11_nobody_waited", Break::Refused, 11, false, kRefused11, kTaken10, true,
                       false},
        // It refuses in its session: a refusal too.
        BrokenWriteRow{"denied_at_block_1", Break::Denied, 1, true, kDenied, kNoneWritten, true, false},
        BrokenWriteRow{"denied_at_block_6", Break::Denied, 6, true, kDenied, kTaken5, true, false},
        BrokenWriteRow{"denied_at_block_11", Break::Denied, 11, true, kDenied, kTaken10, true, false},
        BrokenWriteRow{"denied_at_block_1_nobody_waited", Break::Denied, 1, false, kNotWritten, kNoneWritten, true,
                       false},
        BrokenWriteRow{"denied_at_block_6_nobody_waited", Break::Denied, 6, false, kNotWritten, kTaken5, true, false},
        BrokenWriteRow{"denied_at_block_11_nobody_waited", Break::Denied, 11, false, kNotWritten, kTaken10, true,
                       false},
        // Each of the other refusals of its session too.
        BrokenWriteRow{"denied_0103_at_block_6", Break::Denied, 6, true, kDenied0103, kTaken5, true, false, nullptr,
                       {1, 3}},
        BrokenWriteRow{"denied_0104_at_block_6", Break::Denied, 6, true, kDenied0104, kTaken5, true, false, nullptr,
                       {1, 4}},
        BrokenWriteRow{"denied_0303_at_block_6", Break::Denied, 6, true, kDenied0303, kTaken5, true, false, nullptr,
                       {3, 3}},
        BrokenWriteRow{"denied_0304_at_block_6", Break::Denied, 6, true, kDenied0304, kTaken5, true, false, nullptr,
                       {3, 4}},
        BrokenWriteRow{"denied_0305_at_block_6", Break::Denied, 6, true, kDenied0305, kTaken5, true, false, nullptr,
                       {3, 5}},
        // It stores the block and closes the connection before its reply: it may hold the block.
        BrokenWriteRow{"closed_at_block_1", Break::StoredThenClosed, 1, true, kClosed, kBlock1Maybe, true, true},
        BrokenWriteRow{"closed_at_block_6", Break::StoredThenClosed, 6, true, kClosed, kConfirmed5Maybe6, true, true},
        BrokenWriteRow{"closed_at_block_11", Break::StoredThenClosed, 11, true, kClosed, kConfirmed10Maybe11, true,
                       true},
        BrokenWriteRow{"closed_at_block_1_nobody_waited", Break::StoredThenClosed, 1, false, kNotWritten,
                       kBlock1Maybe, true, true},
        BrokenWriteRow{"closed_at_block_6_nobody_waited", Break::StoredThenClosed, 6, false, kNotWritten,
                       kConfirmed5Maybe6, true, true},
        BrokenWriteRow{"closed_at_block_11_nobody_waited", Break::StoredThenClosed, 11, false, kNotConfirmed,
                       kConfirmed10Maybe11, true, true},
        // One that closes without storing it says the same: the tool cannot tell the two apart.
        BrokenWriteRow{"closed_unstored_at_block_6", Break::Closed, 6, true, kClosed, kConfirmed5Maybe6, true, false},
        BrokenWriteRow{"closed_unstored_at_block_11_nobody_waited", Break::Closed, 11, false, kNotConfirmed,
                       kConfirmed10Maybe11, true, false},
        // It takes the block and falls silent.
        BrokenWriteRow{"time_out_at_block_1", Break::Silent, 1, true, kSilent, kBlock1Maybe, true, true},
        BrokenWriteRow{"time_out_at_block_6", Break::Silent, 6, true, kSilent, kConfirmed5Maybe6, true, true},
        BrokenWriteRow{"time_out_at_block_11", Break::Silent, 11, true, kSilent, kConfirmed10Maybe11, true, true},
        BrokenWriteRow{"time_out_at_block_1_nobody_waited", Break::Silent, 1, false, kNotWritten, kBlock1Maybe, true,
                       true},
        BrokenWriteRow{"time_out_at_block_6_nobody_waited", Break::Silent, 6, false, kNotWritten, kConfirmed5Maybe6,
                       true, true},
        BrokenWriteRow{"time_out_at_block_11_nobody_waited", Break::Silent, 11, false, kNotConfirmed,
                       kConfirmed10Maybe11, true, true},
        // It takes the block and its replies come damaged: told as damaged, not as silence.
        BrokenWriteRow{"garbled_at_block_1", Break::Garbled, 1, true, kDamaged, kBlock1Maybe, true, true},
        BrokenWriteRow{"garbled_at_block_6", Break::Garbled, 6, true, kDamaged, kConfirmed5Maybe6, true, true},
        BrokenWriteRow{"garbled_at_block_11", Break::Garbled, 11, true, kDamaged, kConfirmed10Maybe11, true, true},
        BrokenWriteRow{"garbled_at_block_1_nobody_waited", Break::Garbled, 1, false, kNotWritten, kBlock1Maybe, true,
                       true},
        BrokenWriteRow{"garbled_at_block_6_nobody_waited", Break::Garbled, 6, false, kNotWritten, kConfirmed5Maybe6,
                       true, true},
        BrokenWriteRow{"garbled_at_block_11_nobody_waited", Break::Garbled, 11, false, kNotConfirmed,
                       kConfirmed10Maybe11, true, true},
        // It takes the block and answers for another one (the link stays up).
        BrokenWriteRow{"out_of_turn_at_block_1", Break::OutOfTurn, 1, true, kSequence, kBlock1Maybe, false, true,
                       kSequenceEnded},
        BrokenWriteRow{"out_of_turn_at_block_6", Break::OutOfTurn, 6, true, kSequence, kConfirmed5Maybe6, false, true,
                       kSequenceEnded},
        BrokenWriteRow{"out_of_turn_at_block_11_nobody_waited", Break::OutOfTurn, 11, false, kNotConfirmed,
                       kConfirmed10Maybe11, false, true}),
    [](const testing::TestParamInfo<BrokenWriteRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a request behind one that closed the link

constexpr const char* kNotDone = "Не выполнено";
bool Holds(const std::vector<BYTE>& commands, BYTE command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The device refuses the first status page: the status read closes the
// link, and the configuration read behind it is never sent. The one box
// names the refusal; nothing claims that the device did not answer; beside
// the configuration read, "Не выполнено".
TEST_F(MainOpsOnDevice, ACombinedReadWhoseStatusIsRefusedTellsTheRefusalAndSendsNoConfigurationRead) {
  m_device.device.AddFault(FakeConv::RequestMatch::Step(CMD_READ_STATUS, 0), FakeConv::Fault::StatusPair(3, 5, 0, -1));
  m_device.device.ClearLog();
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadAll));
    Settle();
    EXPECT_EQ(d.GetText(kStatusResult), Failure());
    EXPECT_EQ(d.GetText(kReadAllResult), CString(kNotDone));
    ExpectIdleLinkClosed(d);
  });
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text,
            CString("Ошибка 0305: В доступе отказано: недостаточно полномочий!") + CString(kLinkClosed));
  EXPECT_EQ(Pane(PANE_MESSAGE), CString("Ошибка 0305: В доступе отказано: недостаточно полномочий!\n"));
  EXPECT_FALSE(Holds(CommandsReceived(), CMD_READ_CONFIG));
  EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 0);
}

// Holds the first pause after a failed try of the newer-style engine until
// released (at the latest after a generous limit): a request that fails
// waits there, still under way, while the test hands in another one.
class HeldFirstPause {
 public:
  HeldFirstPause()
      : m_hook([this](unsigned ms) {
          if (ms == TRANSACT2_PAUSE_MS && !m_reached.exchange(true))
            m_released.wait_for(std::chrono::seconds(20));
          else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }) {}
  ~HeldFirstPause() { Release(); }
  bool Reached() const { return m_reached.load(); }
  void Release() {
    if (!m_done.exchange(true)) m_promise.set_value();
  }

 private:
  std::promise<void> m_promise;
  std::shared_future<void> m_released = m_promise.get_future().share();
  std::atomic<bool> m_reached{false};
  std::atomic<bool> m_done{false};
  Lib_Platform::ScopedSleepHook m_hook;
};

// A restart clicked while the configuration read of a combined read still
// waits for a device fallen silent: the read's time-out closes the link,
// and the restart, never sent, says so beside its button; the one box is the
// read's.
TEST_F(MainOpsOnDevice, ARestartQueuedBehindAReadThatTimesOutIsNotSentAndShowsNoBoxOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(UseQuickLink());
  m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_READ_CONFIG, 5),
                           FakeConv::Fault::Of(FakeConv::FaultKind::Silence, -1));
  m_device.device.ClearLog();
  HeldFirstPause pause;
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadAll));
    // The status has come; the configuration read waits after its first try.
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return pause.Reached() && d.GetText(kStatusResult) == Success(); },
                                    kLongWaitMs));
    ASSERT_TRUE(d.Click(kRestart));
    pause.Release();
    Settle();
    EXPECT_EQ(d.GetText(kReadAllResult), Failure());
    EXPECT_EQ(d.GetText(kRestartResult), CString(kNotDone));
    ExpectIdleLinkClosed(d);
  });
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString("Устройство не ответило вовремя.") + CString(kLinkClosed));
  EXPECT_FALSE(Holds(CommandsReceived(), CMD_RESTART));
}

// The box of a request not sent over a link closed by no dialog's request.
CString NotSentBox() {
  return CString("Запрос не отправлен: соединение с устройством уже было закрыто.\n\n") + Str(Lib_Ops::IDS_NO_LINK);
}

// The link closed behind the user's back (a request of no dialog ended
// it): a read queued behind that finds it closed says in a box of its own
// that it was not sent, and what to do; beside it, "Не выполнено". Two
// requests behind the same closing (the status and the configuration read
// of a combined read) are told in one box.
struct NotSentRow {
  const char* name;
  int button;
  std::vector<int> results;  // beside each request
};
void PrintTo(const NotSentRow& r, std::ostream* os) { *os << r.name; }

using MainOpsNotSent = MainOpsOnDeviceRow<NotSentRow>;

TEST_P(MainOpsNotSent, ARequestThatFindsTheLinkClosedByNoDialogsRequestSaysItWasNotSent) {
  const NotSentRow& row = GetParam();
  LinkPlug loss(*m_doc->m_context.connection, LinkPlug::Lost);
  ASSERT_TRUE(loss.Queued());
  m_device.device.ClearLog();
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    loss.Release();
    Settle();
    for (int result : row.results) EXPECT_EQ(d.GetText(result), CString(kNotDone)) << result;
    ExpectIdleLinkClosed(d);
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{NotSentBox()});
  EXPECT_EQ(Pane(PANE_MESSAGE), CString("Запрос не отправлен: соединение с устройством уже было закрыто."));
  EXPECT_EQ(CommandsReceived(), std::vector<BYTE>{});
}

INSTANTIATE_TEST_SUITE_P(Requests, MainOpsNotSent,
                         testing::Values(NotSentRow{"status_read", kReadStatus, {kStatusResult}},
                                         NotSentRow{"combined_read", kReadAll, {kStatusResult, kReadAllResult}}),
                         [](const testing::TestParamInfo<NotSentRow>& info) { return std::string(info.param.name); });

// The first closing told (a refusal); after a new login the link is lost
// behind the user's back: the read behind that second closing is told as
// not sent in a box of its own, since nothing told the user of that one.
TEST_F(MainOpsOnDevice, ARequestNotSentAfterASecondClosingByNoDialogsRequestIsToldAgain) {
  m_device.device.AddFault(FakeConv::RequestMatch::Step(CMD_READ_STATUS, 0), FakeConv::Fault::StatusPair(3, 5));
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kReadStatus));
    Settle();
    ASSERT_EQ(m_boxes.Count(), 1u);
    ASSERT_TRUE(LoginDirect(m_doc, OpsTest::TestAddress(), "Admin", "FlintFlint47?"));
    LinkPlug loss(*m_doc->m_context.connection, LinkPlug::Lost);
    ASSERT_TRUE(loss.Queued());
    m_device.device.ClearLog();
    ASSERT_TRUE(d.Click(kReadStatus));
    loss.Release();
    Settle();
    EXPECT_EQ(d.GetText(kStatusResult), CString(kNotDone));
  });
  EXPECT_EQ(BoxTexts(), (std::vector<CString>{CString("Ошибка 0305: В доступе отказано: недостаточно полномочий!") +
                                                  CString(kLinkClosed),
                                              NotSentBox()}));
  EXPECT_FALSE(Holds(CommandsReceived(), CMD_READ_STATUS));
}

TEST_F(MainOpsOnDevice, ARefusedSaveLeavesTheSaveButtonDisabled) {
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    ASSERT_TRUE(d.IsEnabled(kSave));
    // The link takes no more requests, though it still says it is up.
    const auto realLink = m_doc->m_context.connection;
    UseStubLink(true);
    ASSERT_TRUE(d.Click(kSave));
    ExpectIdle(d);
    EXPECT_FALSE(d.IsEnabled(kSave));
    m_doc->m_context.connection = realLink;
  });
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(m_device.device.Journals().SaveCount(), 0);
}

// What an answer says of its request stays in the message pane until the
// next request says something else: the refresh of the busy pane that ends
// every answer leaves it.
TEST_F(MainOpsOnDevice, TheMessagePaneKeepsEachOutcomeUntilTheNextRequest) {
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    ASSERT_TRUE(d.Click(kSave));
    Settle();
    EXPECT_EQ(d.GetText(kSaveResult), Success());
    EXPECT_EQ(Pane(PANE_MESSAGE), CString("Конфигурация ЗЕБ сохранена"));
    // A write that succeeds says nothing there: the pane empties.
    ASSERT_TRUE(d.Click(kWrite));
    Settle();
    EXPECT_EQ(Pane(PANE_MESSAGE), CString());
    ASSERT_TRUE(d.Click(kReadStatus));
    Settle();
    EXPECT_EQ(Pane(PANE_MESSAGE), CString("Статус ЗЕБ прочитан"));
  });
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(m_device.device.Journals().SaveCount(), 1);
}

// A request's answer is posted from inside its task: on a loaded machine the
// window may handle it while the link still says it is busy. Once the link
// is idle the pane shows what the last answer said, never "В процессе...".
struct IdleLateRow {
  const char* name;
  std::vector<int> clicks;  // each clicked and let end
  bool deviceClosesDuringLastClick;  // a write: the device closes the connection at block 3
  const char* pane;
};
void PrintTo(const IdleLateRow& r, std::ostream* os) { *os << r.name; }

class MainOpsIdleLate : public MainOpsOnDevice, public testing::WithParamInterface<IdleLateRow> {};

TEST_P(MainOpsIdleLate, ThePaneShowsTheLastOutcomeOnceTheLinkIsIdle) {
  const IdleLateRow& row = GetParam();
  OpsTest::IdleMarkHeldBack held;
  Run([&](Lib_Test::DialogDriver& d) {
    for (std::size_t i = 0; i < row.clicks.size(); ++i) {
      if (row.deviceClosesDuringLastClick && i + 1 == row.clicks.size())
        m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3),
                                 FakeConv::Fault::Of(FakeConv::FaultKind::CloseLink));
      ASSERT_TRUE(d.Click(row.clicks[i]));
      EXPECT_GE(held.RunHeld(*m_doc->m_context.connection), 1) << "its answer came while the link was busy";
      Settle();
    }
    EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.pane));
  });
}

INSTANTIATE_TEST_SUITE_P(
    Requests, MainOpsIdleLate,
    testing::Values(IdleLateRow{"configuration_and_status", {kReadAll}, false, "Конфигурация ЗЕБ"},
                    IdleLateRow{"status", {kReadStatus}, false, "Статус ЗЕБ прочитан"},
                    IdleLateRow{"save", {kWrite, kSave}, false, "Конфигурация ЗЕБ сохранена"},
                    // A write that succeeds says nothing there.
                    IdleLateRow{"write_after_a_save", {kWrite, kSave, kWrite}, false, ""},
                    IdleLateRow{"device_closes_during_a_second_write", {kWrite, kWrite}, true,
                                "Устройство закрыло соединение. Устройство подтвердило блоки 1–3 из 11; блок 4 мог "
                                "быть записан: в устройстве часть новой конфигурации."}),
    [](const testing::TestParamInfo<IdleLateRow>& info) { return std::string(info.param.name); });

// The box of a request that finds the link closed, with the reason it closed.
CString ClosedBecause(const char* reason) {
  return CString("Соединение с устройством закрыто. Чтобы продолжить работу, подключитесь и войдите снова."
                 "\n\nСоединение было закрыто во время предыдущего обмена с устройством. Причина:\n") +
         CString(reason);
}

TEST_F(MainOpsOnDevice, AfterARestartTheNextRequestFindsTheLinkDown) {
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRestart));
    Settle();
    ExpectOnlyResult(d, kRestartResult, Success());
    ExpectIdleLinkClosed(d);
    ASSERT_TRUE(d.Click(kReadStatus));
    ExpectIdleLinkClosed(d);
  });
  EXPECT_EQ(m_device.device.Journals().RestartCount(), 1);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, ClosedBecause("Команда перезагрузки принята устройством"));
}

// The dialog handles each answer before the worker that handed it over goes
// on, as the window thread often does in the program: the answer of a
// request that closes the link comes while the link still says it is up.
class AnswersBeforeTheLinkFollows : public CMainOps {
 public:
  AnswersBeforeTheLinkFollows() {
    m_notifyCallback = [this, post = m_notifyCallback](int code, void* data) {
      const int before = m_handled.load();
      post(code, data);
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_handled.load() > before; });
    };
  }
  LRESULT OnDeviceNotify(WPARAM wParam, LPARAM lParam) override {
    const LRESULT r = CMainOps::OnDeviceNotify(wParam, lParam);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_handled;
    }
    m_changed.notify_all();
    return r;
  }

 private:
  std::atomic<int> m_handled{0};
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

// However a request closes the link, the status bar follows it at once (not
// only at the next request), and the next request's box says why it closed.
struct ClosingRow {
  const char* name;
  void (*fault)(OpsTest::LoopbackDevice&);
  int button;
  const char* reason;
};
void PrintTo(const ClosingRow& r, std::ostream* os) { *os << r.name; }

class MainOpsLinkClosing : public MainOpsOnDevice, public testing::WithParamInterface<ClosingRow> {};

TEST_P(MainOpsLinkClosing, ThePanesFollowTheLinkAndTheNextRequestSaysWhyItClosed) {
  const ClosingRow& row = GetParam();
  row.fault(m_device);
  m_dlg = std::make_unique<AnswersBeforeTheLinkFollows>();
  // The panes as the login left them.
  m_app->ShowConnectionMode();
  m_app->SetPaneText(Str(231), PANE_DEVICE);
  GetMainFrame()->RefreshStatus();
  ASSERT_EQ(Pane(PANE_CONNECTION), Str(207));
  ASSERT_EQ(Pane(PANE_USER), CString("Admin"));
  ASSERT_EQ(Pane(PANE_ACCESS_LEVEL), CString("Администратор"));
  Run([&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(row.button));
    Settle();
    ASSERT_EQ(m_doc->m_context.connection->IsConnected(), 0);
    EXPECT_EQ(Pane(PANE_CONNECTION), Str(208));
    for (int pane : {PANE_DEVICE, PANE_USER, PANE_ACCESS_LEVEL, PANE_CONNECTION_MODE})
      EXPECT_EQ(Pane(pane), Str(143)) << "pane " << pane;
    ExpectIdleLinkClosed(d);
    m_boxes.Clear();
    ASSERT_TRUE(d.Click(kReadStatus));
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, ClosedBecause(row.reason));
  });
}

void NoFault(OpsTest::LoopbackDevice&) {}
void RefuseBlock6WithER(OpsTest::LoopbackDevice& device) { device.state->FailWriteAtBlock(6); }
void RefuseWriteOfBlock6In03_05(OpsTest::LoopbackDevice& device) {
  EditReplyToBlock(device, CMD_WRITE_CONFIG, 6, [](FakeConv::Reply& r) {
    r.command = FakeConv::kCmdSession;
    r.data = {3, 5, 0, 0};
  });
}
void RefuseReadOfBlock6In03_04(OpsTest::LoopbackDevice& device) {
  EditReplyToBlock(device, CMD_READ_CONFIG, 6, [](FakeConv::Reply& r) {
    r.command = FakeConv::kCmdSession;
    r.data = {3, 4, 0, 0};
  });
}
void CloseTheLinkAtBlock3(OpsTest::LoopbackDevice& device) {
  device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3),
                         FakeConv::Fault::Of(FakeConv::FaultKind::CloseLink));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MainOpsLinkClosing,
    testing::Values(
        ClosingRow{"restart", NoFault, kRestart, "Команда перезагрузки принята устройством"},
        ClosingRow{"write_refused_at_block_6", RefuseBlock6WithER, kWrite,
                   "Ошибка загрузки 6 блока конфигурации! Конфигурация ЗЕБ не загружена!"},
        ClosingRow{"write_refused_in_the_session_at_block_6", RefuseWriteOfBlock6In03_05, kWrite,
                   "Ошибка 0305: В доступе отказано: недостаточно полномочий!"},
        ClosingRow{"read_refused_at_block_6", RefuseReadOfBlock6In03_04, kReadAll,
                   "Ошибка 0304: В доступе отказано: неверный запрос!"},
        // What the port found wrong on the line comes before the answer's words.
        ClosingRow{"device_lost_during_a_write", CloseTheLinkAtBlock3, kWrite, "Устройство закрыло соединение."}),
    [](const testing::TestParamInfo<ClosingRow>& info) { return std::string(info.param.name); });

}  // namespace
