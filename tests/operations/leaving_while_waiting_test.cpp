// Leaving a device dialog while the device keeps its request waiting: Esc or
// the close box ends the dialog at once, whatever the request. A read is
// given up: it ends at once, while the device still holds its reply, the
// document stays as it was, the message pane says which read was given up,
// and the panes follow the link once the read has ended. A change may
// already have reached
// the device: the dialog asks once whether to stop waiting; on Yes it ends,
// and the change's outcome comes to the message pane when the device answers
// (and the account list reads the device again after a creation). A question
// that outlives the change it asks about goes away by itself.
#include "accounts.h"
#include "clock_dlg.h"
#include "connections/link_connections.h"
#include "device_settings.h"
#include "doc_closer.h"
#include "main_frame.h"
#include "main_ops.h"
#include "modes61850.h"
#include "ops_test_support.h"
#include "window_system.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace {

using OpsTest::Str;

using Key = Lib_Test::DialogDriver::Key;

constexpr UINT kStopWaiting = 60150;
constexpr UINT kStopWaitingAnswered = 60156;

struct LeaveRow {
  const char* name;
  std::function<std::unique_ptr<CDeviceDialog>()> make;
  // Starts the request the device then holds (`settle` lets earlier ones end).
  std::function<void(Lib_Test::DialogDriver&, const std::function<void()>& settle)> start;
  BYTE heldCommand;
  bool closeBox;        // the title-bar close, else Esc
  const char* outcome;  // a change: the message pane once it answered; null: a read
  const char* givenUp = nullptr;  // a read: the message pane once it was given up
};
void PrintTo(const LeaveRow& r, std::ostream* os) { *os << r.name; }

template <class Dialog>
std::function<std::unique_ptr<CDeviceDialog>()> Make(int slot = -1) {
  return [slot] {
    auto dlg = std::make_unique<Dialog>();
    if constexpr (requires(Dialog& x) { x.m_slot; })
      dlg->m_slot = slot;
    else
      (void)slot;
    return dlg;
  };
}

auto Clicks(std::initializer_list<int> ids) {
  return [ids = std::vector<int>(ids)](Lib_Test::DialogDriver& d, const std::function<void()>&) {
    for (int id : ids) ASSERT_TRUE(d.Click(id)) << id;
  };
}
auto Typed(std::vector<std::pair<int, const char*>> texts, int button) {
  return [texts, button](Lib_Test::DialogDriver& d, const std::function<void()>&) {
    for (const auto& [id, text] : texts) ASSERT_TRUE(d.SetText(id, CString(text))) << id;
    ASSERT_TRUE(d.Click(button));
  };
}

class WaitingDialogs : public OpsTest::DeviceDialogTest {
 protected:
  // The main operations dialog's buttons and the save's result.
  static constexpr int kReadStatus = 1015, kWrite = 1018, kSave = 1020, kSaveResult = 1024;

  void SetUp() override {
    DeviceDialogTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_device.listening);
    ASSERT_TRUE(Login());
    // The account the role and deletion dialogs work on.
    std::memcpy(m_doc->m_users[1].login, "user", 4);
    m_doc->m_users[1].role = ROLE_USER;
    m_boxes.SetHandler([this](const Lib_Test::MessageBoxRecord& r) {
      return r.buttons == MB_YESNO ? m_yesNo : IDOK;
    });
  }

  // The document's device image, in one row of bytes.
  std::vector<BYTE> Image() const {
    std::vector<BYTE> bytes;
    for (const BYTE* b : m_doc->m_pConfig) bytes.insert(bytes.end(), b, b + CONFIG_BLOCK_SIZE);
    auto add = [&bytes](const void* p, std::size_t n) {
      bytes.insert(bytes.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    };
    add(m_doc->m_deviceClock, sizeof m_doc->m_deviceClock);
    add(m_doc->m_statusPage0, sizeof m_doc->m_statusPage0);
    add(m_doc->m_statusPage1, sizeof m_doc->m_statusPage1);
    add(m_doc->m_users, sizeof m_doc->m_users);
    add(&m_doc->m_statusRead, sizeof m_doc->m_statusRead);
    return bytes;
  }
  std::vector<CString> Questions() const {
    std::vector<CString> asked;
    for (const auto& r : m_boxes.Records())
      if (r.text == Str(kStopWaiting)) asked.push_back(r.text);
    return asked;
  }

  // A second document, logged in to a device of its own, made the active one.
  CDALVCDoc* OpenSecondDocument() {
    m_secondDevice = std::make_unique<OpsTest::LoopbackDevice>(1);
    if (!m_secondDevice->listening) return nullptr;
    CDALVCDoc* doc = NewNetDoc();
    if (!doc || !LoginDirect(doc, OpsTest::TestAddress(1), "Admin", "FlintFlint47?")) return nullptr;
    return doc;
  }
  // A configuration write of the active document, to `device`, which holds
  // the reply to block 3 until `gate` opens: the user leaves the dialog
  // meanwhile and stops waiting.
  void LeaveAWriteHeldAtBlock3(OpsTest::LoopbackDevice& device, const OpsTest::ReplyGate& gate,
                               const std::function<void()>& beforeLeaving = {}) {
    // The write goes over the current link: it must be the one to `device`
    // (a mix-up would show only as a write that never reaches it).
    const ConnectionContext* current = m_app->m_pActiveContext;
    ASSERT_TRUE(current && current->connection && current->connection->IsConnected() && current->netParams);
    ASSERT_EQ(current->netParams->address, CString(device.address.c_str()));
    device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3), gate.Fault());
    // The observer stays: changing it would wait while the device holds the
    // reply.
    auto block3 = std::make_shared<std::atomic<bool>>(false);
    device.device.SetObserver([block3](const FakeConv::ReceivedFrame& f) {
      if (f.frame.command == CMD_WRITE_CONFIG && f.frame.subCode == 3) *block3 = true;
    });
    CMainOps left;
    Run(left, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kWrite));
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return block3->load(); }, 10000));
      if (beforeLeaving) beforeLeaving();
      d.PressEscape();  // and stop waiting
      EXPECT_FALSE(left.IsWindowVisible());
    });
  }
  // A configuration write of the active document `doc`, waited for in the
  // main operations dialog, which succeeds and offers the save; then the
  // save, when `save`.
  void WriteWaitedFor(CDALVCDoc* doc, bool save) {
    CMainOps ops;
    Run(ops, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kWrite));
      SettleOn(doc);
      ASSERT_TRUE(d.IsEnabled(kSave));
      if (!save) return;
      ASSERT_TRUE(d.Click(kSave));
      SettleOn(doc);
      EXPECT_EQ(d.GetText(kSaveResult), Str(182));
    });
  }
  // The active document's link closes while `other` is the active one: a
  // clock set the user stopped waiting for, which the device refuses (with
  // "ER") only then.
  void CloseTheLinkWhileActive(CDALVCDoc* other) {
    static constexpr int kSetClock = 1010;
    OpsTest::ReplyGate gate;
    FakeConv::Fault refused = FakeConv::Fault::Of(FakeConv::FaultKind::Custom);
    refused.edit = [held = gate.Fault().edit](FakeConv::Reply& r) {
      held(r);
      r.data = {'E', 'R', 0, 0, 0, 0, 0, 0};
    };
    m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_SET_CLOCK), refused);
    auto link = m_doc->m_context.connection;
    CTimeOptions clock;
    Run(clock, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kSetClock));
      d.PressEscape();  // and stop waiting
      EXPECT_FALSE(clock.IsWindowVisible());
    });
    Activate(other);
    gate.Open();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0 && !link->IsConnected(); }, 10000));
    Lib_Test::PumpPending();
    EXPECT_FALSE(gate.TimedOut());
    ASSERT_EQ(GetActiveDoc(), other) << "the link closed while the other document was the active one";
  }
  // Settle() for `doc`'s link.
  static void SettleOn(CDALVCDoc* doc) {
    auto link = doc->m_context.connection;
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, 10000));
    Lib_Test::PumpPending();
  }

  OpsTest::LoopbackDevice m_device;
  std::unique_ptr<OpsTest::LoopbackDevice> m_secondDevice;  // OpenSecondDocument's
  int m_yesNo = IDYES;
};

class LeavingWhileWaiting : public WaitingDialogs, public testing::WithParamInterface<LeaveRow> {};

TEST_P(LeavingWhileWaiting, TheDialogEndsAtOnceAndThePaneSaysWhatBecameOfTheRequest) {
  const LeaveRow& row = GetParam();
  OpsTest::ReplyGate gate;
  auto link = m_doc->m_context.connection;
  std::unique_ptr<CDeviceDialog> dlg = row.make();
  std::vector<BYTE> image;
  bool heldWhenEnded = false;
  m_device.device.AddFault(FakeConv::RequestMatch::Command(row.heldCommand), gate.Fault());
  Run(*dlg, [&](Lib_Test::DialogDriver& d) {
    row.start(d, [this] { Settle(); });
    image = Image();
    EXPECT_TRUE(dlg->IsWaiting());
    m_boxes.Clear();
    if (row.closeBox)
      d.CloseBox();
    else
      d.PressEscape();
    EXPECT_FALSE(dlg->IsWindowVisible()) << "the dialog ended";
    heldWhenEnded = link->IsBusy() != 0;
    // A change still runs until its outcome comes; a read given up says so.
    EXPECT_EQ(Pane(PANE_MESSAGE), row.outcome ? Str(1034) : CString(row.givenUp));
  });
  if (row.outcome) {
    EXPECT_TRUE(heldWhenEnded) << "ended while the device still held the change";
  } else {
    // The read itself ends at once, long before the device's reply would
    // come: the next request does not wait behind it.
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, 10000));
    EXPECT_FALSE(gate.TimedOut()) << "the read waited for the device";
    EXPECT_EQ(link->IsConnected(), 1) << "the device did not fail: the link stays";
  }
  EXPECT_EQ(Questions().size(), row.outcome ? 1u : 0u) << "a change asks once, a read not at all";
  EXPECT_EQ(m_boxes.Count(), Questions().size());

  gate.Open();
  Settle();
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(m_boxes.Count(), Questions().size()) << "nothing more is shown in a box";
  EXPECT_TRUE(Image() == image) << "the document is left as it was";
  // The panes follow the link, and the message pane tells a change's outcome.
  EXPECT_EQ(Pane(PANE_CONNECTION), Str(link->IsConnected() ? 207 : 208));
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.outcome ? row.outcome : row.givenUp));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, LeavingWhileWaiting,
    testing::Values(
        // Reads.
        // (both reads of one click are still coming: the pane names both)
        LeaveRow{"configuration_and_status", Make<CMainOps>(), Clicks({1014}), CMD_READ_STATUS, false, nullptr,
                 "Чтение статуса прервано: в документе прежний статус. Чтение конфигурации прервано: в документе "
                 "прежняя конфигурация."},
        LeaveRow{"status", Make<CMainOps>(), Clicks({1015}), CMD_READ_STATUS, true, nullptr,
                 "Чтение статуса прервано: в документе прежний статус."},
        LeaveRow{"clock_read", Make<CTimeOptions>(), Clicks({1011}), CMD_READ_CLOCK, false, nullptr,
                 "Чтение времени устройства прервано."},
        LeaveRow{"account_list", Make<CSettingsUsers>(), Clicks({}), FakeConv::kCmdSession, true, nullptr,
                 "Чтение списка пользователей прервано: в документе прежний список."},
        // Changes.
        LeaveRow{"configuration_write", Make<CMainOps>(), Clicks({1018}), CMD_WRITE_CONFIG, false,
                 "Конфигурация ЗЕБ записана"},
        LeaveRow{"configuration_save", Make<CMainOps>(),
                 [](Lib_Test::DialogDriver& d, const std::function<void()>& settle) {
                   ASSERT_TRUE(d.Click(1018));
                   settle();
                   ASSERT_TRUE(d.Click(1020));
                 },
                 CMD_SAVE_CONFIG, true, "Конфигурация ЗЕБ сохранена"},
        LeaveRow{"restart", Make<CMainOps>(), Clicks({1021}), CMD_RESTART, false,
                 "Команда перезагрузки принята устройством"},
        LeaveRow{"clock_set", Make<CTimeOptions>(), Clicks({1010}), CMD_SET_CLOCK, true, "Время записано успешно"},
        LeaveRow{"modes", Make<CModes61850>(), Clicks({2287, 2289}), CMD_SET_61850_MODE, false,
                 "Режим успешно установлен"},
        LeaveRow{"ethernet_access", Make<CSettingsEtAccess>(), Clicks({2122}), CMD_SET_ETH_ACCESS, true,
                 "Режим доступа по сети УСПЕШНО установлен!"},
        LeaveRow{"commissioning_date", Make<CSettingsSetDelpoyDate>(), Clicks({2118}), CMD_SET_DEPLOY_DATE, false,
                 "Дата ввода в эксплуатацию УСПЕШНО установлена."},
        LeaveRow{"role", Make<CSettingsChRights>(1), Clicks({2111, IDOK}), FakeConv::kCmdSession, true,
                 "Уровень доступа успешно изменён."},
        LeaveRow{"deletion", Make<CSettingsUser>(1), Clicks({2104}), FakeConv::kCmdSession, false,
                 "Пользователь успешно удалён"},
        LeaveRow{"rename", Make<CSettingsRename>(), Typed({{2107, "Chief-Admin1"}}, IDOK), FakeConv::kCmdSession,
                 true, "Пользователь успешно переименован!"},
        LeaveRow{"password", Make<CSettingsChPass>(),
                 Typed({{2112, "FlintFlint47?"}, {2113, "Ab1!cdefg"}, {2114, "Ab1!cdefg"}}, IDOK),
                 FakeConv::kCmdSession, false, "Пароль успешно изменён!"},
        LeaveRow{"new_account", Make<CSettingsNew>(),
                 Typed({{2114, "newbie"}, {2115, "Ab1!cdefg"}, {2116, "Ab1!cdefg"}}, IDOK), FakeConv::kCmdSession,
                 true, "Пользователь успешно добавлен!"},
        // A refusal closes the link: the panes say so, and the outcome still stands.
        LeaveRow{"new_account_that_exists", Make<CSettingsNew>(),
                 Typed({{2114, "user"}, {2115, "Ab1!cdefg"}, {2116, "Ab1!cdefg"}}, IDOK), FakeConv::kCmdSession,
                 false, "Ошибка добавления пользователя. Пользователь с указанным логином УЖЕ СУЩЕСТВУЕТ!"}),
    [](const testing::TestParamInfo<LeaveRow>& info) { return std::string(info.param.name); });

// Asked whether to stop waiting for a change, the user may wait on: the
// dialog stays, and handles the answer as ever once it comes.
TEST_F(WaitingDialogs, NoKeepsTheDialogWaitingForTheChangesAnswer) {
  m_yesNo = IDNO;
  OpsTest::ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_SET_CLOCK), gate.Fault());
  CTimeOptions dlg;
  const INT_PTR ended = Run(dlg, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(1010));
    d.PressEscape();
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.IsWaiting());
    gate.Open();
    Settle();
    EXPECT_EQ(d.GetText(1012), Str(182)) << "the dialog's own result";
    EXPECT_TRUE(d.IsEnabled(IDOK));
    d.PressEscape();  // nothing pending: Esc ends it without a question
    EXPECT_FALSE(dlg.IsWindowVisible());
  });
  EXPECT_EQ(ended, IDCANCEL);
  EXPECT_EQ(BoxTexts(), std::vector<CString>{Str(kStopWaiting)}) << "asked once, nothing after";
}

// An account creation the user stopped waiting for may still have been done:
// the account list reads the device's table again, behind it.
TEST_F(WaitingDialogs, TheListFollowsACreationTheUserStoppedWaitingFor) {
  OpsTest::ReplyGate gate;
  m_scripts.On(CSettingsNew::IDD, [&](Lib_Test::DialogDriver& d) {
    m_device.device.AddFault(FakeConv::RequestMatch::Command(FakeConv::kCmdSession), gate.Fault());
    ASSERT_TRUE(d.SetText(2114, CString("newbie")));
    ASSERT_TRUE(d.SetText(2115, CString("Ab1!cdefg")));
    ASSERT_TRUE(d.SetText(2116, CString("Ab1!cdefg")));
    ASSERT_TRUE(d.Click(IDOK));
    d.PressEscape();
  });
  CSettingsUsers list;
  Run(list, [&](Lib_Test::DialogDriver& d) {
    Settle();
    ASSERT_TRUE(d.Click(2014));
    gate.Open();
    Settle();
    EXPECT_NE(std::find(list.m_login.begin(), list.m_login.end(), CString("newbie")), list.m_login.end());
  });
  EXPECT_EQ(Questions().size(), 1u);
}

// Esc during a write, and the device answers while the question whether to
// stop waiting is still up: the question stays until the user answers it,
// saying in place that the device has answered, and the answer waits for
// it: nothing changes in the dialog behind, nor opens over the question.
// "Нет" (Esc) keeps the dialog, which then tells how the write ended (its
// result, and the box of a failed block); "Да" (Return) ends it, and the
// message pane tells the outcome.
struct OutlivedRow {
  const char* name;
  int failAtBlock;   // 0: the write succeeds
  Key key;           // answers the question
  UINT result;       // beside the write button, once the dialog stays
  const char* told;  // the dialog's box of a failed block, or the pane once it ended
};
void PrintTo(const OutlivedRow& r, std::ostream* os) { *os << r.name; }

class QuestionOutlived : public WaitingDialogs, public testing::WithParamInterface<OutlivedRow> {};

TEST_P(QuestionOutlived, TheQuestionStaysUntilAnsweredAndTheAnswerActsAsItSays) {
  const OutlivedRow& row = GetParam();
  const bool stays = row.key == Key::Escape;
  OpsTest::ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3), gate.Fault());
  m_device.state->FailWriteAtBlock(row.failAtBlock);
  CMainOps ops;
  bool saidInPlace = false;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text != Str(kStopWaiting)) return IDOK;
    const std::size_t asked = m_boxes.Count() - 1;
    // The user does not answer; the device acknowledges the rest meanwhile.
    gate.Open();
    saidInPlace = Lib_Test::PumpUntil(
        [&] { return m_boxes.Records().at(asked).changedTo == Str(kStopWaitingAnswered); }, 10000);
    EXPECT_EQ(m_boxes.Count(), asked + 1) << "a box opened over the question";
    EXPECT_TRUE(ops.IsWaiting()) << "the answer reached the dialog behind the question";
    EXPECT_FALSE(Lib_Test::PressKeyInTopModal(row.key).IsEmpty());
    return IDOK;  // the key answered
  });
  Run(ops, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kWrite));
    d.PressEscape();
    EXPECT_EQ(ops.IsWindowVisible(), stays);
    if (!stays) return;
    Settle();
    EXPECT_FALSE(ops.IsWaiting());
    EXPECT_EQ(d.GetText(1022), Str(row.result));
    d.PressEscape();  // nothing pending: Esc ends it without a question
    EXPECT_FALSE(ops.IsWindowVisible());
  });
  EXPECT_TRUE(saidInPlace) << "the question did not say that the device had answered";
  Settle();
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(Questions().size(), 1u);
  std::vector<CString> others;
  for (const CString& text : BoxTexts())
    if (text != Str(kStopWaiting)) others.push_back(text);
  if (stays) {
    EXPECT_EQ(others, row.failAtBlock ? std::vector<CString>{CString(row.told)} : std::vector<CString>{});
  } else {
    EXPECT_TRUE(others.empty()) << "the dialog that ended shows nothing more";
    EXPECT_EQ(Pane(PANE_MESSAGE), CString(row.told));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, QuestionOutlived,
    testing::Values(OutlivedRow{"written_no", 0, Key::Escape, 182, nullptr},
                    OutlivedRow{"refused_at_block_6_no", 6, Key::Escape, 183,
                                "Ошибка загрузки 6 блока конфигурации! Конфигурация ЗЕБ не загружена!\nЗаписаны блоки "
                                "1–5 из 11: в устройстве часть новой конфигурации.\n\nСоединение с устройством "
                                "закрыто. Чтобы продолжить работу, подключитесь и войдите снова."},
                    OutlivedRow{"written_yes", 0, Key::Enter, 0, "Конфигурация ЗЕБ записана"},
                    OutlivedRow{"refused_at_block_6_yes", 6, Key::Enter, 0,
                                "Ошибка загрузки 6 блока конфигурации! Конфигурация ЗЕБ не загружена! Записаны "
                                "блоки 1–5 из 11: в устройстве часть новой конфигурации."}),
    [](const testing::TestParamInfo<OutlivedRow>& info) { return std::string(info.param.name); });

// A configuration write the user stopped waiting for goes on: when it
// succeeds, "Сохранить" is offered once, as after a write waited for, in a
// dialog left open meanwhile or in one opened afterwards; when it fails,
// nothing is offered and no save reaches the device. Nor is it offered once
// the link has closed since, logged in again or not, also when it closed
// while another document was the active one; a second document on a device
// of its own keeps its own offer meanwhile.
enum class LoggedInAgain {
  No,
  Alone,
  BesideASecondDocument,  // which has an offer of its own from a write that succeeded
  // The link closes while that second document is the active one (a change
  // nobody waited for, refused by the device); activated again, the first
  // document logs in.
  AfterItsLinkClosedBehindASecondDocument,
};
struct UnwaitedWriteRow {
  const char* name;
  void (*fault)(OpsTest::LoopbackDevice&);  // null: the write succeeds
  const char* outcome;  // the message pane once it ended
  bool openMeanwhile;   // a dialog is open when the write ends, else one opens afterwards
  LoggedInAgain relogin = LoggedInAgain::No;  // before the dialog opened afterwards: logout, login
};
void PrintTo(const UnwaitedWriteRow& r, std::ostream* os) { *os << r.name; }

class UnwaitedWrite : public WaitingDialogs, public testing::WithParamInterface<UnwaitedWriteRow> {};

TEST_P(UnwaitedWrite, OnlyAWriteThatSucceededOffersTheSaveAndOnlyOnce) {
  const UnwaitedWriteRow& row = GetParam();
  const bool written = row.fault == nullptr;
  const bool offered = written && row.relogin == LoggedInAgain::No;
  OpsTest::ReplyGate gate;
  if (row.fault) row.fault(m_device);
  LeaveAWriteHeldAtBlock3(m_device, gate);
  const CString outcome(row.outcome);
  auto writeEnds = [&] {
    gate.Open();
    Settle();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return Pane(PANE_MESSAGE) == outcome; }, 10000)) << Pane(PANE_MESSAGE).ToUtf8();
  };
  auto offersTheSaveOnce = [&](Lib_Test::DialogDriver& d) {
    ASSERT_EQ(d.IsEnabled(kSave), offered);
    if (!offered) {
      EXPECT_FALSE(d.Click(kSave));
      return;
    }
    ASSERT_TRUE(d.Click(kSave));
    Settle();
    EXPECT_EQ(d.GetText(kSaveResult), Str(182));
    EXPECT_FALSE(d.IsEnabled(kSave));
  };
  if (row.openMeanwhile) {
    CMainOps open;
    Run(open, [&](Lib_Test::DialogDriver& d) {
      EXPECT_FALSE(d.IsEnabled(kSave)) << "the write has not answered yet";
      writeEnds();
      offersTheSaveOnce(d);
    });
  } else {
    writeEnds();
    CDALVCDoc* second = nullptr;
    if (row.relogin == LoggedInAgain::BesideASecondDocument ||
        row.relogin == LoggedInAgain::AfterItsLinkClosedBehindASecondDocument) {
      second = OpenSecondDocument();
      ASSERT_TRUE(second);
      WriteWaitedFor(second, false);
      Activate(m_doc);
    }
    if (row.relogin == LoggedInAgain::AfterItsLinkClosedBehindASecondDocument) {
      CloseTheLinkWhileActive(second);
      Activate(m_doc);
      ASSERT_TRUE(Login());
    } else if (row.relogin != LoggedInAgain::No) {
      auto link = m_doc->m_context.connection;
      ASSERT_TRUE(GetMainFrame()->RouteCommand(32799));  // log out
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0 && !link->IsConnected(); }, 10000));
      Lib_Test::PumpPending();
      ASSERT_TRUE(Login());
    }
    CMainOps afterwards;
    Run(afterwards, offersTheSaveOnce);
    if (second) {
      Activate(second);
      CMainOps its;
      Run(its, [&](Lib_Test::DialogDriver& d) { EXPECT_TRUE(d.IsEnabled(kSave)) << "the second keeps its own"; });
      Activate(m_doc);
    }
  }
  CMainOps later;
  Run(later, [&](Lib_Test::DialogDriver& d) { EXPECT_FALSE(d.IsEnabled(kSave)) << "offered once"; });
  EXPECT_FALSE(gate.TimedOut());
  std::size_t saves = 0;
  for (const auto& f : m_device.device.Log())
    if (f.frame.command == CMD_SAVE_CONFIG) ++saves;
  EXPECT_EQ(saves, offered ? 1u : 0u);
  EXPECT_EQ(m_device.device.Journals().SaveCount(), offered ? 1 : 0);
}

// The device refuses block 6 (the link closes), or answers it for another
// block (the link stays up).
void RefuseBlock6(OpsTest::LoopbackDevice& device) { device.state->FailWriteAtBlock(6); }
void AnswerBlock6OutOfTurn(OpsTest::LoopbackDevice& device) {
  FakeConv::Fault f = FakeConv::Fault::Of(FakeConv::FaultKind::Custom);
  f.edit = [](FakeConv::Reply& r) { r.subCode = 7; };
  device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 6), f);
}
constexpr const char* kWritten = "Конфигурация ЗЕБ записана";
// (a failed write: also which blocks the device took)
constexpr const char* kBlock6Refused =
    "Ошибка загрузки 6 блока конфигурации! Конфигурация ЗЕБ не загружена! Записаны блоки 1–5 из 11: в устройстве "
    "часть новой конфигурации.";
// Block 6 answered out of turn: the device may have taken it.
constexpr const char* kNotWritten =
    "Конфигурация ЗЕБ не записана! Устройство подтвердило блоки 1–5 из 11; блок 6 мог быть записан: в устройстве "
    "часть новой конфигурации.";

INSTANTIATE_TEST_SUITE_P(
    Writes, UnwaitedWrite,
    testing::Values(UnwaitedWriteRow{"written_dialog_open_meanwhile", nullptr, kWritten, true},
                    UnwaitedWriteRow{"written_dialog_opened_afterwards", nullptr, kWritten, false},
                    UnwaitedWriteRow{"refused_at_block_6_dialog_open_meanwhile", RefuseBlock6, kBlock6Refused, true},
                    UnwaitedWriteRow{"out_of_turn_at_block_6_dialog_open_meanwhile", AnswerBlock6OutOfTurn,
                                     kNotWritten, true},
                    UnwaitedWriteRow{"out_of_turn_at_block_6_dialog_opened_afterwards", AnswerBlock6OutOfTurn,
                                     kNotWritten, false},
                    UnwaitedWriteRow{"written_logged_out_and_in_again", nullptr, kWritten, false,
                                     LoggedInAgain::Alone},
                    UnwaitedWriteRow{"written_logged_out_and_in_again_beside_a_second_document", nullptr, kWritten,
                                     false, LoggedInAgain::BesideASecondDocument},
                    UnwaitedWriteRow{"written_link_closed_while_a_second_document_was_active", nullptr, kWritten,
                                     false, LoggedInAgain::AfterItsLinkClosedBehindASecondDocument}),
    [](const testing::TestParamInfo<UnwaitedWriteRow>& info) { return std::string(info.param.name); });

// A read given up while the device still owes its reply: the next request
// waits for that reply before it is sent, and the message pane says so for
// as long as it waits (about the active document's link). The wait ends when
// the reply comes or when the user gives the waiting request up as well; the
// pane then no longer says it.
class WaitForAReplyOwed : public WaitingDialogs {
 protected:
  static constexpr UINT kWaitsForOwed = 60010;
  static constexpr int kRead = 1011, kReadResult = 1015;

  void SetUp() override {
    WaitingDialogs::SetUp();
    if (HasFatalFailure()) return;
    // The device holds its reply to the first clock read, then to the next.
    FakeConv::Fault held = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, 2);
    held.edit = [first = m_gate.Fault().edit, next = m_nextGate.Fault().edit,
                 replies = std::make_shared<int>(0)](FakeConv::Reply& reply) {
      (++*replies == 1 ? first : next)(reply);
    };
    m_device.device.AddFault(FakeConv::RequestMatch::Command(CMD_READ_CLOCK), held);
    m_device.device.SetObserver([this](const FakeConv::ReceivedFrame& f) {
      if (f.frame.command == CMD_READ_CLOCK) ++m_clockReads;
    });
    // The first clock read goes to the device, which holds its reply; Esc.
    CTimeOptions first;
    Run(first, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kRead));
      ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_clockReads.load() == 1; }, 10000));
      d.PressEscape();
    });
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_doc->m_context.connection->QueueLength() == 0; }, 10000));
    ASSERT_NE(Pane(PANE_MESSAGE), Str(kWaitsForOwed)) << "nothing waits yet";
  }
  void TearDown() override {
    m_gate.Open();
    m_nextGate.Open();
    Settle();
    m_device.device.SetObserver({});
    WaitingDialogs::TearDown();
  }
  bool PaneSaysItWaits() const { return Pane(PANE_MESSAGE) == Str(kWaitsForOwed); }
  // The next read: the pane says it waits (bounded), and the read is not sent meanwhile.
  void ReadAgainAndSeeTheWaitTold(Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(kRead));
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return PaneSaysItWaits(); }, 10000)) << "the wait says what it waits for";
    EXPECT_EQ(m_clockReads.load(), 1) << "the read waits for the reply owed before it goes";
  }

  OpsTest::ReplyGate m_gate;      // the reply owed
  OpsTest::ReplyGate m_nextGate;  // the reply to the read that waits for it
  std::atomic<int> m_clockReads{0};
};

TEST_F(WaitForAReplyOwed, EndsWhenTheReplyComesAndTheReadGoesOn) {
  CTimeOptions second;
  Run(second, [&](Lib_Test::DialogDriver& d) {
    ReadAgainAndSeeTheWaitTold(d);
    m_gate.Open();
    // The read itself goes, and the pane says it runs, as for any request.
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_clockReads.load() == 2; }, 10000));
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return Pane(PANE_MESSAGE) == Str(1034); }, 10000))
        << "once the wait ended, the pane says the read runs";
    m_nextGate.Open();
    Settle();
    EXPECT_EQ(d.GetText(kReadResult), Str(182)) << "the read was answered";
    EXPECT_FALSE(PaneSaysItWaits());
  });
  EXPECT_FALSE(m_gate.TimedOut()) << "the reply owed came when the device sent it, not at the gate's limit";
  EXPECT_FALSE(m_nextGate.TimedOut());
  EXPECT_EQ(m_clockReads.load(), 2);
}

TEST_F(WaitForAReplyOwed, EndsWhenTheUserGivesTheWaitingRequestUp) {
  auto link = m_doc->m_context.connection;
  CTimeOptions second;
  Run(second, [&](Lib_Test::DialogDriver& d) {
    ReadAgainAndSeeTheWaitTold(d);
    d.PressEscape();
    EXPECT_FALSE(second.IsWindowVisible());
  });
  EXPECT_FALSE(PaneSaysItWaits()) << "told after the wait ended";
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, 10000));
  Lib_Test::PumpPending();
  EXPECT_FALSE(PaneSaysItWaits());
  EXPECT_FALSE(m_gate.TimedOut()) << "the give-up did not wait for the device";
  EXPECT_EQ(m_clockReads.load(), 1) << "the read given up never went";
  EXPECT_EQ(link->IsConnected(), 1);
}

// Another document made active: the pane speaks of its link, which waits for
// nothing; back to the waiting document's, the pane says it waits again.
TEST_F(WaitForAReplyOwed, ThePaneSpeaksOfTheActiveDocumentsLink) {
  CMainFrame* frame = GetMainFrame();
  ASSERT_TRUE(frame);
  CTimeOptions second;
  Run(second, [&](Lib_Test::DialogDriver& d) {
    ReadAgainAndSeeTheWaitTold(d);
    CMDIChildWnd* waiting = frame->MDIGetActive();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(NewDoc());
    EXPECT_NE(frame->MDIGetActive(), waiting);
    EXPECT_FALSE(PaneSaysItWaits()) << "the active document's link waits for nothing";
    frame->MDIActivate(waiting);
    Lib_Test::PumpPending();
    EXPECT_TRUE(PaneSaysItWaits()) << "the active document's link waits";
    m_gate.Open();
    m_nextGate.Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !PaneSaysItWaits(); }, 10000));
    Settle();
    EXPECT_EQ(d.GetText(kReadResult), Str(182));
  });
}

// Two documents, each logged in to a device of its own: the message pane
// tells what the active document's own link did last, or nothing; an
// outcome never shows beside another document's device, also when it ends
// while that document is active.
class TwoDocuments : public WaitingDialogs {
 protected:
  void SetUp() override {
    WaitingDialogs::SetUp();
    if (HasFatalFailure()) return;
    m_second = OpenSecondDocument();
    ASSERT_TRUE(m_second);
    ASSERT_EQ(GetActiveDoc(), m_second);
  }
  // A status read of the active document's device.
  void ReadStatus(CDALVCDoc* doc) {
    CMainOps ops;
    Run(ops, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(kReadStatus));
      SettleOn(doc);
    });
  }

  CDALVCDoc* m_second = nullptr;
};

constexpr const char* kSaved = "Конфигурация ЗЕБ сохранена";
constexpr const char* kStatusRead = "Статус ЗЕБ прочитан";

TEST_F(TwoDocuments, EachShowsItsOwnLastOutcome) {
  WriteWaitedFor(m_second, true);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kSaved));
  Activate(m_doc);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString()) << "the first document's device saved nothing";
  ReadStatus(m_doc);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kStatusRead));
  Activate(m_second);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kSaved)) << "the first document's read took nothing from the second";
  Activate(m_doc);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kStatusRead));
  EXPECT_EQ(m_secondDevice->device.Journals().SaveCount(), 1);
  EXPECT_EQ(m_device.device.Journals().SaveCount(), 0);
}

TEST_F(TwoDocuments, AWriteGivenUpThatEndsWhileTheOtherIsActiveIsToldInItsOwnDocument) {
  OpsTest::ReplyGate gate;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
  EXPECT_EQ(Pane(PANE_MESSAGE), Str(1034));
  Activate(m_doc);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString()) << "the first document's link is idle and was told nothing";
  gate.Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
  SettleOn(m_second);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString()) << "the second document's write is not the first's";
  ReadStatus(m_doc);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kStatusRead));
  const std::size_t before = m_boxes.Count();
  Activate(m_second);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kWritten));
  // It ended out of sight: a box naming the document tells it too, once.
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !m_app->AnythingWaits(); }, 10000));
  CString told;
  told.FormatMessage(60003, m_second->GetTitle(), CString(kWritten));
  EXPECT_EQ(m_boxes.TextsFrom(before), std::vector<CString>{told});
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(Questions().size(), 1u);
}

// Closing a document while a configuration write it sent, which the user
// stopped waiting for, still runs: the program asks, as at the end of the
// program. "Да" keeps the document until the write has ended, the other
// document usable meanwhile, then a box tells how it ended and the document
// closes; "Нет" closes it at once, and the box comes when the device
// answers; "Отмена" keeps it open. A write that ends while the question is
// asked leaves it up, saying so in place, and a box tells the outcome after
// the answer, whatever the answer. Once the user has answered "Нет", until
// the document has gone or stayed (its unsaved changes asked about), the
// outcome is kept for a box too. However it closed, the device holds what
// the box says: the whole new configuration, or blocks 1 to 5 of it when the
// device refused block 6.
enum class WriteEnds {
  AfterTheAnswer,
  WhileAsked,            // while the question at the close shows
  AtTheSaveQuestion,     // while "Сохранить изменения в …?" shows (the document has unsaved changes)
  AtTheFailedSave,       // while the box of a save that failed shows ("Да" there; the folder is gone)
};
struct ClosingRow {
  const char* name;
  int answer;     // to the question at the close, when no key answers it
  bool refused;   // the device refuses block 6
  bool closeBox;  // the close of the document's window (its close box, its keys), else File>Close
  bool closes;    // the document ends closed
  bool told;      // a box tells how the write ended, naming the document
  bool openAtTheBox = false;  // ... while the document is still open
  WriteEnds ends = WriteEnds::AfterTheAnswer;
  std::optional<Key> key = std::nullopt;  // pressed in the question at the close
  int saveAnswer = 0;      // to the question about unsaved changes
};
void PrintTo(const ClosingRow& r, std::ostream* os) { *os << r.name; }

constexpr UINT kCloseQuestion = 60002;
constexpr UINT kDocumentOutcome = 60003;
constexpr UINT kCloseEnded = 60004;
constexpr const char* kRefused6 = "Ошибка загрузки 6 блока конфигурации! Конфигурация ЗЕБ не загружена!";
constexpr const char* kClockSet = "Время записано успешно";
constexpr const char* kTaken5 = "Записаны блоки 1–5 из 11: в устройстве часть новой конфигурации.";

class ClosingDocument : public TwoDocuments {
 protected:
  bool IsOpen(const CDALVCDoc* doc) const {
    for (const auto& open : m_app->DocTemplates().front()->Documents())
      if (open.get() == doc) return true;
    return false;
  }
  // The boxes shown so far with `text`.
  std::size_t Shown(const CString& text) const {
    return static_cast<std::size_t>(std::count_if(m_boxes.Records().begin(), m_boxes.Records().end(),
                                                  [&](const auto& r) { return r.text == text; }));
  }
  // Closes the active document `doc` by its window or File>Close.
  void Close(CDALVCDoc* doc, bool byWindow) {
    if (byWindow)
      doc->Views().front()->GetParentFrame()->SendMessage(WM_CLOSE);
    else
      GetMainFrame()->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  }
  // The question at the second document's close, and the box that tells
  // that its write was written.
  CString Formatted(UINT id, const CString& outcome = CString()) const {
    CString text;
    text.FormatMessage(id, m_second->GetTitle(), outcome);
    return text;
  }
  // Waits at the close, and stops waiting in the dialog; `meanwhile` runs
  // at each box first.
  void AnswerYes(std::function<void(const Lib_Test::MessageBoxRecord&)> meanwhile = {}) {
    m_boxes.SetHandler([meanwhile, question = Formatted(kCloseQuestion)](const Lib_Test::MessageBoxRecord& r) {
      if (meanwhile) meanwhile(r);
      return r.text == question || r.buttons == MB_YESNO ? IDYES : IDOK;
    });
  }
  // From a box handler: the device lets the write go and it ends while the
  // box on top (recorded at `asked`) shows; nothing opens over it.
  void WriteEndsUnder(std::size_t asked, OpsTest::ReplyGate& gate) {
    gate.Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
    NothingOpensOver();
    EXPECT_EQ(m_boxes.Count(), asked + 1) << "a box opened over the question";
  }
  // From a box handler or a dialog's script: what waits until nothing is
  // open (looked for every tenth of a second) stays put off under the box
  // or dialog on top.
  void NothingOpensOver() {
    const std::size_t shown = m_boxes.Count();
    Lib_Test::PumpUntil([] { return false; }, 300);
    m_app->RunWhatWaited();
    EXPECT_EQ(m_boxes.Count(), shown) << "a box opened over the one on top";
  }
  // The second document, the active one, leaves a configuration write held
  // at block 3 until `write` opens, and a clock set behind it held until
  // `clock` opens: the user stopped waiting for both.
  void LeaveAWriteAndAClockSet(const OpsTest::ReplyGate& write, const OpsTest::ReplyGate& clock) {
    // (faults are added before the device holds a reply: it holds them meanwhile)
    m_secondDevice->device.AddFault(FakeConv::RequestMatch::Command(CMD_SET_CLOCK), clock.Fault());
    LeaveAWriteHeldAtBlock3(*m_secondDevice, write);
    CTimeOptions setClock;
    Run(setClock, [&](Lib_Test::DialogDriver& d) {
      ASSERT_TRUE(d.Click(1010));  // behind the write
      d.PressEscape();             // and stop waiting
      EXPECT_FALSE(setClock.IsWindowVisible());
    });
    ASSERT_EQ(m_app->ChangesRunning(), 2);
  }
  // Both documents become files "a.zeb" of two folders, whose whole paths
  // these are.
  void GiveBothOneName(CString& path1, CString& path2) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    path1 = CString((folder / "x" / "a.zeb").string().c_str());
    path2 = CString((folder / "y" / "a.zeb").string().c_str());
    m_doc->SetPathName(path1, FALSE);
    m_second->SetPathName(path2, FALSE);
    ASSERT_EQ(m_doc->GetDisplayName(), m_second->GetDisplayName());
  }
  // The main frame's File menu, opened (null when it did not open).
  static QMenu* OpenFileMenu() {
    auto* main = qobject_cast<QMainWindow*>(GetMainFrame()->FrameWidget());
    if (!main || main->menuBar()->actions().isEmpty()) return nullptr;
    QMenu* file = main->menuBar()->actions().front()->menu();
    if (!file) return nullptr;
    file->popup(main->mapToGlobal(QPoint(0, 0)));
    return Lib_Test::PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }, 10000) ? file : nullptr;
  }
  // Until every change has ended and nothing waits to be told or done.
  bool Settled() const {
    return Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0 && !m_app->AnythingWaits(); }, 10000);
  }
};

class ClosingWhileChanging : public ClosingDocument, public testing::WithParamInterface<ClosingRow> {};

TEST_P(ClosingWhileChanging, TheUserIsAskedAndHowTheWriteEndedIsToldInABox) {
  const ClosingRow& row = GetParam();
  std::array<std::array<BYTE, CONFIG_BLOCK_SIZE>, CONFIG_BLOCK_COUNT> sent{};
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    for (std::size_t k = 0; k < CONFIG_BLOCK_SIZE; ++k) sent[i][k] = static_cast<BYTE>(i * 11 + k + 1);
    std::memcpy(m_second->m_pConfig[i], sent[i].data(), CONFIG_BLOCK_SIZE);
  }
  std::array<std::array<BYTE, CONFIG_BLOCK_SIZE>, CONFIG_BLOCK_COUNT> before{};
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    const auto block = m_secondDevice->state->GetBlock(i);
    std::copy(block.begin(), block.end(), before[i].begin());
  }
  if (row.refused) m_secondDevice->state->FailWriteAtBlock(6);
  if (row.saveAnswer) m_second->SetModifiedFlag(TRUE);
  // Its file's folder has gone: the save fails.
  const CString gone((std::filesystem::temp_directory_path() / "gone" / "HMIZEB2.zeb").string().c_str());
  if (row.ends == WriteEnds::AtTheFailedSave) m_second->SetPathName(gone, FALSE);
  const CString name = m_second->GetDisplayName();
  CString question, ended, told, save;
  question.FormatMessage(kCloseQuestion, name);
  ended.FormatMessage(kCloseEnded, name);
  told.FormatMessage(kDocumentOutcome, name,
                     row.refused ? CString(kRefused6) + CString(" ") + CString(kTaken5) : CString(kWritten));
  save.FormatMessage(L"Сохранить изменения в \"%1\"?", name);
  CString failedSave;
  failedSave.FormatMessage(L"Не удаётся сохранить документ \"%1\": папка не существует.", gone);
  OpsTest::ReplyGate gate;
  bool openAtTheBox = false;
  bool saidInPlace = false;
  std::size_t questionsUp = 0;  // the close question and the save question, while they show
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == Str(kStopWaiting)) return IDYES;
    if (r.text == told) {
      openAtTheBox = IsOpen(m_second);
      EXPECT_EQ(questionsUp, 0u) << "told while a question showed";
    }
    if (r.text == save) {
      ++questionsUp;
      if (row.ends == WriteEnds::AtTheSaveQuestion) WriteEndsUnder(m_boxes.Count() - 1, gate);
      --questionsUp;
      return row.saveAnswer;
    }
    if (r.text == failedSave) {
      ++questionsUp;
      WriteEndsUnder(m_boxes.Count() - 1, gate);
      --questionsUp;
      return IDOK;
    }
    if (r.text != question) return IDOK;
    EXPECT_EQ(r.buttons, UINT(MB_YESNOCANCEL));
    EXPECT_EQ(r.type & MB_DEFMASK, UINT(MB_DEFBUTTON1)) << "waiting is the default";
    ++questionsUp;
    if (row.ends == WriteEnds::WhileAsked) {
      const std::size_t asked = m_boxes.Count() - 1;
      WriteEndsUnder(asked, gate);
      saidInPlace = Lib_Test::PumpUntil([&] { return m_boxes.Records().at(asked).changedTo == ended; }, 10000);
      if (row.key) {
        EXPECT_FALSE(Lib_Test::PressKeyInTopModal(*row.key).IsEmpty());
      }
    }
    --questionsUp;
    return row.answer;
  });

  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
  ASSERT_EQ(GetActiveDoc(), m_second);
  const std::size_t closing = m_boxes.Count();
  Close(m_second, row.closeBox);
  EXPECT_EQ(Shown(question), 1u);
  if (row.ends == WriteEnds::AfterTheAnswer) {
    EXPECT_EQ(IsOpen(m_second), row.answer != IDNO);
    if (row.answer == IDYES) {
      // The window goes on meanwhile, the other document's device too.
      Activate(m_doc);
      ReadStatus(m_doc);
      EXPECT_EQ(Pane(PANE_MESSAGE), CString(kStatusRead));
      EXPECT_TRUE(IsOpen(m_second)) << "closed before its write had ended";
    }
  }
  EXPECT_EQ(saidInPlace, row.ends == WriteEnds::WhileAsked) << "the question said in place that the write ended";
  EXPECT_EQ(Shown(save), row.saveAnswer ? 1u : 0u);
  gate.Open();
  ASSERT_TRUE(Settled());
  // Every box from the question on, each once; the outcome after every question.
  std::vector<CString> wanted{question};
  if (row.saveAnswer) wanted.push_back(save);
  if (row.ends == WriteEnds::AtTheFailedSave) wanted.push_back(failedSave);
  if (row.told) wanted.push_back(told);
  EXPECT_EQ(m_boxes.TextsFrom(closing), wanted);
  if (row.told) {
    EXPECT_EQ(openAtTheBox, row.openAtTheBox) << "told, then closed";
  }
  if (row.closes) {
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !IsOpen(m_second); }, 10000));
  } else {
    ASSERT_TRUE(IsOpen(m_second));
    Activate(m_second);
    // The message pane tells it too, or alone when the user was not asked.
    EXPECT_EQ(Pane(PANE_MESSAGE), told.Mid(told.Find(L'\n') + 1));
  }
  EXPECT_EQ(Shown(question), 1u);
  EXPECT_FALSE(gate.TimedOut());
  // The device holds what the box says.
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return Lib_DocClose::Running() == 0; }, 10000));
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    const auto stored = m_secondDevice->state->GetBlock(i);
    const auto& wanted = row.refused && i >= 5 ? before[i] : sent[i];
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), wanted.begin())) << "block " << i + 1;
  }
  // The other document was told nothing of it.
  EXPECT_TRUE(IsOpen(m_doc));
  EXPECT_EQ(m_doc->m_context.connection->IsConnected(), 1);
}

constexpr WriteEnds kAsked = WriteEnds::WhileAsked;
constexpr WriteEnds kAtSave = WriteEnds::AtTheSaveQuestion;
constexpr WriteEnds kAtFailedSave = WriteEnds::AtTheFailedSave;

INSTANTIATE_TEST_SUITE_P(
    Answers, ClosingWhileChanging,
    testing::Values(
        // name, answer, refused, closeBox, closes, told, openAtTheBox, ends, key, saveAnswer
        ClosingRow{"wait", IDYES, false, false, true, true, true},
        ClosingRow{"wait_refused", IDYES, true, false, true, true, true},
        ClosingRow{"close_now", IDNO, false, false, true, true, false},
        ClosingRow{"close_now_refused", IDNO, true, false, true, true, false},
        ClosingRow{"do_not_close", IDCANCEL, false, false, false, false},
        ClosingRow{"do_not_close_refused", IDCANCEL, true, false, false, false},
        ClosingRow{"window_wait_refused", IDYES, true, true, true, true, true},
        ClosingRow{"window_close_now", IDNO, false, true, true, true, false},
        // The write ends while the question shows: it stays until answered.
        ClosingRow{"ended_while_asked_escape", 0, false, false, false, true, true, kAsked, Key::Escape},
        ClosingRow{"ended_while_asked_no", IDNO, true, false, true, true, true, kAsked},
        ClosingRow{"ended_while_asked_return", 0, false, false, true, true, true, kAsked, Key::Enter},
        ClosingRow{"window_ended_while_asked_escape", 0, true, true, false, true, true, kAsked, Key::Escape},
        // "Нет", and the write ends while the document's unsaved changes are asked about.
        ClosingRow{"close_now_not_saved", IDNO, false, false, true, true, false, kAtSave, std::nullopt, IDNO},
        ClosingRow{"close_now_kept_unsaved", IDNO, true, false, false, true, true, kAtSave, std::nullopt, IDCANCEL},
        ClosingRow{"window_close_now_kept_unsaved", IDNO, false, true, false, true, true, kAtSave, std::nullopt,
                   IDCANCEL},
        // "Нет", "Да" to saving, and the write ends while the box of the failed save shows: the document stays.
        ClosingRow{"close_now_save_failed", IDNO, true, false, false, true, true, kAtFailedSave, std::nullopt, IDYES}),
    [](const testing::TestParamInfo<ClosingRow>& info) { return std::string(info.param.name); });

// A document the user waits to close goes only once no dialog is open: the
// write ends while a dialog of the other document is open; the box tells
// how once that dialog has closed, not over it, and then the document closes.
TEST_F(ClosingDocument, AfterWaitingTheDocumentClosesOnceNoDialogIsOpen) {
  const CString question = Formatted(kCloseQuestion), told = Formatted(kDocumentOutcome, CString(kWritten));
  AnswerYes();
  OpsTest::ReplyGate gate;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
  GetMainFrame()->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  ASSERT_EQ(Shown(question), 1u);
  Activate(m_doc);
  CMainOps ops;
  Run(ops, [&](Lib_Test::DialogDriver&) {
    gate.Open();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
    NothingOpensOver();
    EXPECT_EQ(Shown(told), 0u) << "told over an open dialog";
    EXPECT_TRUE(IsOpen(m_second)) << "closed under an open dialog";
  });
  EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !IsOpen(m_second); }, 10000));
  EXPECT_EQ(GetActiveDoc(), m_doc);
  EXPECT_EQ(Shown(told), 1u);
  EXPECT_FALSE(gate.TimedOut());
}

// The document waits to close ("Да") and its write ends: while the box that
// tells how is up, the user closes the document by its window. The box ends,
// and nothing acts on the document that has gone.
TEST_F(ClosingDocument, ADocumentClosedWhileItsOutcomeIsToldIsLeftAlone) {
  const CString question = Formatted(kCloseQuestion), told = Formatted(kDocumentOutcome, CString(kWritten));
  bool closedUnderTheBox = false;
  AnswerYes([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text != told || !IsOpen(m_second)) return;
    Close(m_second, true);
    closedUnderTheBox = !IsOpen(m_second);
  });
  OpsTest::ReplyGate gate;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
  Close(m_second, false);
  ASSERT_EQ(Shown(question), 1u);
  gate.Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return Shown(told) == 1; }, 10000));
  Lib_Test::PumpPending();
  EXPECT_TRUE(closedUnderTheBox);
  EXPECT_FALSE(IsOpen(m_second));
  EXPECT_EQ(Shown(told), 1u);
  EXPECT_EQ(GetActiveDoc(), m_doc);
  EXPECT_FALSE(gate.TimedOut());
}

// A link that takes no request behind a write left before its answer (it is
// going, or its state turned meanwhile): the write still ends on its own
// document, told once, when its answer comes, also when it had answered
// while the user was asked whether to stop waiting; the document's close
// waits for it and tells it. A write of the other document, still running,
// keeps its own count: that document's close still asks.
class RefusingLink : public Lib_Connections::T_NETConnection {
 public:
  using IConnection::Connect;
  int Connect(std::shared_ptr<Lib_Connections::IConnectionParams>) override { return 0; }
  int Connect(Lib_Connections::ConnectProcedure) override { return 0; }
  int Exchange(Lib_Connections::ExchangeProcedure) override { return 0; }
};

struct RefusingRow {
  const char* name;
  bool answeredFirst;  // the write answers while "Прекратить ожидание?" shows
};
void PrintTo(const RefusingRow& r, std::ostream* os) { *os << r.name; }

class LinkTakesNothingBehind : public ClosingDocument, public testing::WithParamInterface<RefusingRow> {};

TEST_P(LinkTakesNothingBehind, TheWriteEndsOnItsOwnDocumentOnce) {
  const RefusingRow& row = GetParam();
  const CString question = Formatted(kCloseQuestion), told = Formatted(kDocumentOutcome, CString(kWritten));
  // The first document's write runs on meanwhile.
  OpsTest::ReplyGate other;
  Activate(m_doc);
  LeaveAWriteHeldAtBlock3(m_device, other);
  Activate(m_second);
  OpsTest::ReplyGate gate;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == Str(kStopWaiting) && row.answeredFirst) {
      gate.Open();
      const std::size_t asked = m_boxes.Count() - 1;
      EXPECT_TRUE(Lib_Test::PumpUntil(
          [&] { return m_boxes.Records().at(asked).changedTo == Str(kStopWaitingAnswered); }, 10000));
    }
    return r.text == question || r.buttons == MB_YESNO ? IDYES : IDOK;
  });
  std::shared_ptr<Lib_Connections::IConnection> link = m_second->m_context.connection;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate,
                          [&] { m_second->m_context.connection = std::make_shared<RefusingLink>(); });
  m_second->m_context.connection = link;
  if (!row.answeredFirst) {
    EXPECT_EQ(m_app->ChangesRunning(), 2) << "the write ended before its answer";
    Close(m_second, false);
    ASSERT_EQ(Shown(question), 1u) << "the close did not wait for the write";
    ASSERT_TRUE(IsOpen(m_second));
    gate.Open();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !IsOpen(m_second); }, 10000));
    EXPECT_EQ(Shown(told), 1u);
  } else {
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 1; }, 10000)) << "never told";
    Lib_Test::PumpPending();
    EXPECT_EQ(Pane(PANE_MESSAGE), CString(kWritten));
    Close(m_second, false);  // nothing of its own runs: it closes at once, telling nothing again
    EXPECT_FALSE(IsOpen(m_second));
    EXPECT_EQ(Shown(question), 0u);
    EXPECT_EQ(Shown(told), 0u);
  }
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !m_app->AnythingWaits(); }, 10000));
  // The other document's write still runs, and its close asks.
  EXPECT_EQ(m_app->ChangesRunning(), 1);
  EXPECT_EQ(GetActiveDoc(), m_doc);
  const CString otherQuestion = [&] {
    CString text;
    text.FormatMessage(kCloseQuestion, m_doc->GetDisplayName());
    return text;
  }();
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) { return r.text == otherQuestion ? IDCANCEL : IDOK; });
  Close(m_doc, false);
  EXPECT_EQ(Shown(otherQuestion), 1u);
  EXPECT_TRUE(IsOpen(m_doc));
  other.Open();
  EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_FALSE(other.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Answers, LinkTakesNothingBehind,
                         testing::Values(RefusingRow{"after_the_user_stopped_waiting", false},
                                         RefusingRow{"while_the_user_was_asked", true}),
                         [](const testing::TestParamInfo<RefusingRow>& info) { return std::string(info.param.name); });

// A box about a document that has gone never opens over a question about
// another one, nor over the question whether to stop waiting, nor over the
// question at the end of the program: the second document was closed at once
// ("Нет") while its write ran, and the write ends while that question shows.
// The box comes once the question has been answered, once.
enum class OnTop { SaveQuestion, StopWaiting, QuitQuestion };
struct GoneBoxRow {
  const char* name;
  OnTop onTop;
};
void PrintTo(const GoneBoxRow& r, std::ostream* os) { *os << r.name; }

class GoneDocumentsBox : public ClosingDocument, public testing::WithParamInterface<GoneBoxRow> {};

TEST_P(GoneDocumentsBox, WaitsUntilTheQuestionOnTopHasBeenAnswered) {
  const GoneBoxRow& row = GetParam();
  const CString closeQuestion = Formatted(kCloseQuestion), told = Formatted(kDocumentOutcome, CString(kWritten));
  OpsTest::ReplyGate second, first;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, second);
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) { return r.text == closeQuestion ? IDNO : IDYES; });
  Close(m_second, false);
  ASSERT_FALSE(IsOpen(m_second)) << "closed at once";
  ASSERT_EQ(GetActiveDoc(), m_doc);

  CString question;  // the one on top as the write ends
  switch (row.onTop) {
    case OnTop::SaveQuestion:
      m_doc->SetModifiedFlag(TRUE);
      question.FormatMessage(L"Сохранить изменения в \"%1\"?", m_doc->GetDisplayName());
      break;
    case OnTop::StopWaiting: question = Str(kStopWaiting); break;
    case OnTop::QuitQuestion: question = Str(60001); break;
  }
  std::size_t asked = 0;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text != question) return IDOK;
    asked = m_boxes.Count() - 1;
    WriteEndsUnder(asked, second);
    EXPECT_TRUE(m_app->AnythingWaits()) << "the gone document's box waits";
    first.Open();  // the stop question's own write ends too
    // "Нет" keeps the dialog waiting for its write; "Отмена" keeps the
    // document and the program.
    return row.onTop == OnTop::StopWaiting ? IDNO : IDCANCEL;
  });
  const std::size_t before = m_boxes.Count();
  switch (row.onTop) {
    case OnTop::SaveQuestion:
      Close(m_doc, false);
      break;
    case OnTop::StopWaiting: {
      m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3), first.Fault());
      CMainOps ops;
      Run(ops, [&](Lib_Test::DialogDriver& d) {
        ASSERT_TRUE(d.Click(kWrite));
        d.PressEscape();
        ASSERT_TRUE(ops.IsWindowVisible()) << "the dialog waits on";
        SettleOn(m_doc);
        NothingOpensOver();
        d.PressEscape();
      });
      break;
    }
    case OnTop::QuitQuestion:
      GetMainFrame()->SendMessage(WM_CLOSE);
      break;
  }
  ASSERT_TRUE(Settled());
  EXPECT_EQ(m_boxes.TextsFrom(before), (std::vector<CString>{question, told}));
  EXPECT_FALSE(second.TimedOut());
  EXPECT_TRUE(IsOpen(m_doc));
}

INSTANTIATE_TEST_SUITE_P(Questions, GoneDocumentsBox,
                         testing::Values(GoneBoxRow{"save_question", OnTop::SaveQuestion},
                                         GoneBoxRow{"stop_waiting", OnTop::StopWaiting},
                                         GoneBoxRow{"quit_question", OnTop::QuitQuestion}),
                         [](const testing::TestParamInfo<GoneBoxRow>& info) { return std::string(info.param.name); });

// Nor does it open while a menu is open: it comes once the menu has closed.
TEST_F(ClosingDocument, AGoneDocumentsBoxWaitsUntilAnOpenMenuHasClosed) {
  const CString closeQuestion = Formatted(kCloseQuestion), told = Formatted(kDocumentOutcome, CString(kWritten));
  OpsTest::ReplyGate gate;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) { return r.text == closeQuestion ? IDNO : IDOK; });
  Close(m_second, false);
  ASSERT_FALSE(IsOpen(m_second)) << "closed at once";
  QMenu* file = OpenFileMenu();
  ASSERT_NE(file, nullptr);
  const std::size_t before = m_boxes.Count();
  gate.Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
  EXPECT_TRUE(m_app->AnythingWaits()) << "the gone document's box waits";
  NothingOpensOver();
  file->close();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(m_boxes.TextsFrom(before), std::vector<CString>{told});
  EXPECT_FALSE(gate.TimedOut());
}

// An outcome that went only to the pane of a document that was not the
// active one comes in a box naming its document as soon as that document is
// made active, also by the click on its close box that closes it (after the
// question about its unsaved changes), or, should the document go first
// (closed by its window, or as the program ends), before the questions about
// unsaved documents; once. Here the second document's device refuses block 6
// while the first document is the active one. One that its pane showed with
// nothing over the window is told in no box.
enum class Then { Quit, ActivateThenQuit, ActivateByItsCloseBox, QuitKept, CloseByItsWindow, ShownThenQuit };
struct UnseenRow {
  const char* name;
  Then then;
  bool ends;  // the program
};
void PrintTo(const UnseenRow& r, std::ostream* os) { *os << r.name; }

class UnseenOutcome : public ClosingDocument, public testing::WithParamInterface<UnseenRow> {};

TEST_P(UnseenOutcome, IsToldInABoxNamingItsDocumentOnceItIsMadeActiveOrBeforeItGoes) {
  const UnseenRow& row = GetParam();
  const CString refused = CString(kRefused6) + CString(" ") + CString(kTaken5);
  const CString told = Formatted(kDocumentOutcome, refused);
  m_secondDevice->state->FailWriteAtBlock(6);
  OpsTest::ReplyGate gate;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
  if (row.then != Then::ShownThenQuit) Activate(m_doc);
  gate.Open();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Pane(PANE_MESSAGE), row.then == Then::ShownThenQuit ? refused : CString()) << "the active document's pane";
  m_doc->SetModifiedFlag(TRUE);
  m_second->SetModifiedFlag(TRUE);
  auto saveQuestion = [](const CDALVCDoc* doc) {
    CString text;
    text.FormatMessage(L"Сохранить изменения в \"%1\"?", doc->GetDisplayName());
    return text;
  };
  const CString save1 = saveQuestion(m_doc), save2 = saveQuestion(m_second);
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == save1 && row.then == Then::QuitKept) return IDCANCEL;
    return r.text == save1 || r.text == save2 ? IDNO : IDOK;
  });
  const std::size_t before = m_boxes.Count();
  std::vector<CString> wanted;
  switch (row.then) {
    case Then::Quit:
      GetMainFrame()->SendMessage(WM_CLOSE);
      wanted = {told, save1, save2};
      break;
    case Then::ActivateThenQuit:
      Activate(m_second);
      EXPECT_EQ(Pane(PANE_MESSAGE), refused);
      GetMainFrame()->SendMessage(WM_CLOSE);
      wanted = {told, save1, save2};
      break;
    case Then::ActivateByItsCloseBox: {
      // The click on the close box of its window, which lies behind the
      // other's: the window is made active and closes at once.
      auto* child = dynamic_cast<CMDIChildWnd*>(m_second->Views().front()->GetParentFrame());
      ASSERT_NE(child, nullptr);
      GetMainFrame()->MDIActivate(child);
      child->SendMessage(WM_CLOSE);
      wanted = {save2, told};
      break;
    }
    case Then::QuitKept:
      GetMainFrame()->SendMessage(WM_CLOSE);
      ASSERT_TRUE(IsOpen(m_second));
      // Told already: closing the document later tells nothing more.
      Close(m_second, true);
      wanted = {told, save1, save2};
      break;
    case Then::CloseByItsWindow:
      Close(m_second, true);
      wanted = {save2, told};
      break;
    case Then::ShownThenQuit:
      GetMainFrame()->SendMessage(WM_CLOSE);
      wanted = {save1, save2};
      break;
  }
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !m_app->AnythingWaits(); }, 10000));
  EXPECT_EQ(GetMainFrame() == nullptr, row.ends);
  EXPECT_FALSE(IsOpen(m_second));
  EXPECT_EQ(m_boxes.TextsFrom(before), wanted);
  EXPECT_FALSE(gate.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Ways, UnseenOutcome,
                         testing::Values(UnseenRow{"program_ends", Then::Quit, true},
                                         UnseenRow{"made_active_then_program_ends", Then::ActivateThenQuit, true},
                                         UnseenRow{"made_active_by_its_close_box", Then::ActivateByItsCloseBox, false},
                                         UnseenRow{"program_kept_then_closed", Then::QuitKept, false},
                                         UnseenRow{"closed_by_its_window", Then::CloseByItsWindow, false},
                                         UnseenRow{"shown_then_program_ends", Then::ShownThenQuit, true}),
                         [](const testing::TestParamInfo<UnseenRow>& info) { return std::string(info.param.name); });

// Two changes of one document end while the other document is active (a
// configuration write and a clock set, the user stopped waiting for both):
// made active again, its pane shows the last, and one box naming it tells
// both, once; closing it later tells nothing more.
TEST_F(ClosingDocument, BothOutcomesOfADocumentMadeActiveAgainAreTold) {
  OpsTest::ReplyGate write, clock;
  LeaveAWriteAndAClockSet(write, clock);
  if (HasFatalFailure()) return;
  Activate(m_doc);
  write.Open();
  clock.Open();
  ASSERT_TRUE(Settled());
  const std::size_t before = m_boxes.Count();
  Activate(m_second);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kClockSet));
  ASSERT_TRUE(Settled());
  const CString both = Formatted(kDocumentOutcome, CString(kWritten) + CString("\n") + CString(kClockSet));
  EXPECT_EQ(m_boxes.TextsFrom(before), std::vector<CString>{both});
  Activate(m_doc);
  Activate(m_second);
  Close(m_second, false);
  ASSERT_TRUE(Settled());
  EXPECT_FALSE(IsOpen(m_second));
  EXPECT_EQ(m_boxes.TextsFrom(before), std::vector<CString>{both});
  EXPECT_FALSE(write.TimedOut());
  EXPECT_FALSE(clock.TimedOut());
}

// A write the user stopped waiting for ends while a dialog or a menu is open
// over its document, the active one: the pane under it is out of the user's
// sight (and a request from the dialog would take it over), so a box naming
// the document tells the outcome once the dialog or menu has closed, once.
enum class Over { Dialog, Menu };
void PrintTo(Over over, std::ostream* os) { *os << (over == Over::Dialog ? "dialog" : "menu"); }
class OutcomeUnder : public ClosingDocument, public testing::WithParamInterface<Over> {};

TEST_P(OutcomeUnder, AnOutcomeThatEndsUnderADialogOrMenuIsToldOnceItHasClosed) {
  OpsTest::ReplyGate gate;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
  const std::size_t before = m_boxes.Count();
  auto endsUnder = [&] {
    gate.Open();
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
    NothingOpensOver();
    EXPECT_EQ(m_boxes.Count(), before) << "told over the dialog or menu";
  };
  if (GetParam() == Over::Dialog) {
    CMainOps ops;
    Run(ops, [&](Lib_Test::DialogDriver& d) {
      endsUnder();
      d.PressEscape();
    });
  } else {
    QMenu* file = OpenFileMenu();
    ASSERT_NE(file, nullptr);
    endsUnder();
    file->close();
  }
  ASSERT_TRUE(Settled());
  EXPECT_EQ(m_boxes.TextsFrom(before), std::vector<CString>{Formatted(kDocumentOutcome, CString(kWritten))});
  Close(m_second, false);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(m_boxes.Count(), before + 1) << "told again at the close";
  EXPECT_FALSE(gate.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Over, OutcomeUnder, testing::Values(Over::Dialog, Over::Menu),
                         [](const testing::TestParamInfo<Over>& info) {
                           return std::string(info.param == Over::Dialog ? "dialog" : "menu");
                         });

// Two changes of the active document end one after the other, nothing open
// over the window: the first outcome stands in the pane only until the
// second takes its place. Unless the user could read it there first (a key
// pressed or a click in the window, or it stood three seconds in the user's
// sight; the timer seam makes that never, or at once), one box naming the
// document tells both, once. Out of sight (the window minimized, another
// program's window active, a menu open over the pane) the three seconds do
// not count, and they start again when the user comes back; a key pressed in
// another window of the program, or the repeat of a key held down since
// before, is no sign the user read the pane. A configuration write the
// device refuses at block 6 closes the link, so the clock set behind it is
// not sent: the pane says so, and why the link closed.
enum class Between {
  Nothing,
  AKey,
  AClick,
  StoodThreeSeconds,
  Minimized,
  AnotherProgram,
  BackInSight,  // minimized, then restored
  KeyInAnotherWindow,
  HeldKeyRepeat,
  MenuOpen,  // the second ends under it too
};
struct ReplacedRow {
  const char* name;
  bool refused;  // the device refuses block 6 of the write
  Between between;
  bool standsAtOnce;  // three seconds in the user's sight pass at once, else never
  bool bothInABox;
};
void PrintTo(const ReplacedRow& r, std::ostream* os) { *os << r.name; }

class OutcomeReplaced : public ClosingDocument, public testing::WithParamInterface<ReplacedRow> {
 protected:
  static QMainWindow* MainWindow() { return qobject_cast<QMainWindow*>(GetMainFrame()->FrameWidget()); }
  // The timer looks at the pane a few times, and the outcome stays unread.
  void StaysUnread() {
    Lib_Test::PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(m_app->AnyOutcomeUnread());
  }
  static void BackToTheProgram() {
    QMainWindow* main = MainWindow();
    main->showNormal();
    main->activateWindow();
    EXPECT_TRUE(Lib_Test::PumpUntil([main] { return QApplication::activeWindow() == main; }, 10000));
  }
  // What happens in front of the user while the first outcome stands in the
  // pane; `second` lets the second change end.
  void Meanwhile(Between between, const std::function<void()>& second) {
    QMainWindow* main = MainWindow();
    switch (between) {
      case Between::Nothing:
        break;
      case Between::AKey: {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(main, &press);
        QApplication::sendEvent(main, &release);
        break;
      }
      case Between::AClick:
        WindowSystem::Click(main->statusBar());
        break;
      case Between::StoodThreeSeconds:
        EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !m_app->AnyOutcomeUnread(); }, 10000));
        break;
      case Between::Minimized:
        main->showMinimized();
        StaysUnread();
        second();
        BackToTheProgram();
        return;
      case Between::AnotherProgram: {
        WindowSystem::OtherProgram other;
        ASSERT_TRUE(other.TakeTheKeys());
        StaysUnread();
        second();
        BackToTheProgram();
        return;
      }
      case Between::BackInSight:
        main->showMinimized();
        StaysUnread();
        BackToTheProgram();
        EXPECT_TRUE(Lib_Test::PumpUntil([&] { return !m_app->AnyOutcomeUnread(); }, 10000));
        break;
      case Between::KeyInAnotherWindow: {
        QWidget another;
        another.resize(40, 30);
        another.show();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&another, &press);
        another.hide();
        BackToTheProgram();
        break;
      }
      case Between::HeldKeyRepeat: {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), true);
        QApplication::sendEvent(main, &repeat);
        break;
      }
      case Between::MenuOpen: {
        QMenu* file = OpenFileMenu();
        ASSERT_NE(file, nullptr);
        StaysUnread();
        second();
        file->close();
        return;
      }
    }
    second();
  }
};

TEST_P(OutcomeReplaced, BeforeTheUserCouldReadItIsToldInABoxWithTheNext) {
  const ReplacedRow& row = GetParam();
  constexpr unsigned kNever = 24u * 3600u * 1000u;
  // Three seconds: said here in its own words, not taken from the program.
  const Lib_Platform::ScopedTimerHook standing([atOnce = row.standsAtOnce](unsigned ms) {
    return ms != 3000u ? ms : atOnce ? 0u : kNever;
  });
  if (row.refused) m_secondDevice->state->FailWriteAtBlock(6);
  OpsTest::ReplyGate write, clock;
  LeaveAWriteAndAClockSet(write, clock);
  if (HasFatalFailure()) return;
  const std::size_t before = m_boxes.Count();
  write.Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 1 || row.refused; }, 10000));
  const CString refused = CString(kRefused6) + CString(" ") + CString(kTaken5);
  const CString first = row.refused ? refused : CString(kWritten);
  auto second = [&] {
    clock.Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
  };
  if (!row.refused) {
    EXPECT_EQ(Pane(PANE_MESSAGE), first);
    Meanwhile(row.between, second);
    if (HasFatalFailure()) return;
  } else {
    second();
  }
  ASSERT_TRUE(Settled());
  const CString next = row.refused ? CString("Запрос не отправлен: соединение с устройством уже было закрыто. "
                                             "Причина: ") + CString(kRefused6)
                                   : CString(kClockSet);
  EXPECT_EQ(Pane(PANE_MESSAGE), next);
  std::vector<CString> told;
  if (row.bothInABox) told.push_back(Formatted(kDocumentOutcome, first + CString("\n") + next));
  EXPECT_EQ(m_boxes.TextsFrom(before), told);
  // Nothing more at the close.
  Close(m_second, false);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(m_boxes.TextsFrom(before), told);
  EXPECT_FALSE(write.TimedOut());
  EXPECT_FALSE(clock.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OutcomeReplaced,
    testing::Values(ReplacedRow{"refused_then_not_sent", true, Between::Nothing, false, true},
                    ReplacedRow{"written_then_set", false, Between::Nothing, false, true},
                    ReplacedRow{"a_key_between", false, Between::AKey, false, false},
                    ReplacedRow{"a_click_between", false, Between::AClick, false, false},
                    ReplacedRow{"stood_three_seconds_between", false, Between::StoodThreeSeconds, true, false},
                    ReplacedRow{"minimized", false, Between::Minimized, true, true},
                    ReplacedRow{"another_program_active", false, Between::AnotherProgram, true, true},
                    ReplacedRow{"back_in_sight_long_enough", false, Between::BackInSight, true, false},
                    ReplacedRow{"a_key_in_another_window", false, Between::KeyInAnotherWindow, false, true},
                    ReplacedRow{"a_held_keys_repeat", false, Between::HeldKeyRepeat, false, true},
                    ReplacedRow{"under_a_menu", false, Between::MenuOpen, true, true}),
    [](const testing::TestParamInfo<ReplacedRow>& info) { return std::string(info.param.name); });

// Made active while a change of its own still runs (its pane says "В
// процессе..."), the document's box tells what ended out of sight at once;
// what ends later in front of the user is told in its pane alone.
TEST_F(ClosingDocument, AnOutcomeOutOfSightIsToldWhileTheDocumentsLinkIsBusy) {
  OpsTest::ReplyGate write, clock;
  LeaveAWriteAndAClockSet(write, clock);
  if (HasFatalFailure()) return;
  Activate(m_doc);
  write.Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 1; }, 10000));
  const std::size_t before = m_boxes.Count();
  Activate(m_second);
  EXPECT_EQ(Pane(PANE_MESSAGE), Str(1034)) << "the clock set runs";
  const CString first = Formatted(kDocumentOutcome, CString(kWritten));
  EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_boxes.Count() > before; }, 10000));
  EXPECT_EQ(m_boxes.TextsFrom(before), std::vector<CString>{first});
  clock.Open();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(kClockSet));
  Close(m_second, false);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(m_boxes.TextsFrom(before), std::vector<CString>{first});
  EXPECT_FALSE(write.TimedOut());
  EXPECT_FALSE(clock.TimedOut());
}

// While the program waits to end, each document is asked about its unsaved
// changes once. Both documents have unsaved changes and a write the user
// stopped waiting for; the second is closed and waited for ("Да"), then the
// program is left and waited for ("Да"); the first document's write ends,
// and its box comes as it ends; then the second's: its box comes, then its
// save question: "Отмена" keeps the document and the program; "Нет" closes
// it, then the first document's own save question comes, and the program
// ends.
struct WaitedCloseRow {
  const char* name;
  int saveAnswer;  // to the second document's save question
};
void PrintTo(const WaitedCloseRow& r, std::ostream* os) { *os << r.name; }

class QuitWhileADocumentWaitsToClose : public ClosingDocument, public testing::WithParamInterface<WaitedCloseRow> {};

TEST_P(QuitWhileADocumentWaitsToClose, EachDocumentIsAskedOnceAndOtmenaKeepsTheProgram) {
  const WaitedCloseRow& row = GetParam();
  OpsTest::ReplyGate first, second;
  Activate(m_doc);
  LeaveAWriteHeldAtBlock3(m_device, first);
  Activate(m_second);
  LeaveAWriteHeldAtBlock3(*m_secondDevice, second);
  ASSERT_EQ(m_app->ChangesRunning(), 2);
  m_doc->SetModifiedFlag(TRUE);
  m_second->SetModifiedFlag(TRUE);
  auto named = [](UINT id, const CDALVCDoc* doc, const CString& outcome = CString()) {
    CString text;
    text.FormatMessage(id, doc->GetDisplayName(), outcome);
    return text;
  };
  auto saveQuestion = [](const CDALVCDoc* doc) {
    CString text;
    text.FormatMessage(L"Сохранить изменения в \"%1\"?", doc->GetDisplayName());
    return text;
  };
  const CString closeQuestion = named(kCloseQuestion, m_second), quitQuestion = Str(60001);
  const CString save1 = saveQuestion(m_doc), save2 = saveQuestion(m_second);
  const CString told1 = named(kDocumentOutcome, m_doc, CString(kWritten));
  const CString told2 = named(kDocumentOutcome, m_second, CString(kWritten));
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == closeQuestion || r.text == quitQuestion) return IDYES;
    if (r.text == save2) return row.saveAnswer;
    if (r.text == save1) return IDNO;
    return IDOK;
  });
  const std::size_t before = m_boxes.Count();
  Close(m_second, false);
  GetMainFrame()->SendMessage(WM_CLOSE);
  ASSERT_TRUE(GetMainFrame()) << "the program waits";
  // The first document's write ends first, and is told as it ends; then the
  // second's.
  first.Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_boxes.Count() == before + 3; }, 10000));
  second.Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0 && !m_app->AnythingWaits(); }, 20000));
  Lib_Test::PumpPending();
  std::vector<CString> wanted{closeQuestion, quitQuestion, told1, told2, save2};
  if (row.saveAnswer == IDCANCEL) {
    ASSERT_TRUE(GetMainFrame()) << "the program ended after all";
    EXPECT_TRUE(IsOpen(m_doc));
    EXPECT_TRUE(IsOpen(m_second));
  } else {
    EXPECT_EQ(GetMainFrame(), nullptr) << "the program did not end";
    wanted.push_back(save1);
  }
  EXPECT_EQ(m_boxes.TextsFrom(before), wanted);
  EXPECT_FALSE(first.TimedOut());
  EXPECT_FALSE(second.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitWhileADocumentWaitsToClose,
                         testing::Values(WaitedCloseRow{"kept", IDCANCEL}, WaitedCloseRow{"not_saved", IDNO}),
                         [](const testing::TestParamInfo<WaitedCloseRow>& info) {
                           return std::string(info.param.name);
                         });

// The program is left while each document has a write the user stopped
// waiting for, and both end while the question at the end shows: one box a
// document, each naming its own, in the order they ended, whichever
// document is the active one; two files of one name from two folders are
// named by their whole paths.
struct EndBoxesRow {
  const char* name;
  bool oneName;      // both documents are files "a.zeb", in two folders
  bool secondFirst;  // the second document's write ends first
};
void PrintTo(const EndBoxesRow& r, std::ostream* os) { *os << r.name; }

class TheEndsBoxes : public ClosingDocument, public testing::WithParamInterface<EndBoxesRow> {};

TEST_P(TheEndsBoxes, TellEachDocumentsOutcomeInItsOwnBoxNamingIt) {
  const EndBoxesRow& row = GetParam();
  OpsTest::ReplyGate first, second;
  m_secondDevice->state->FailWriteAtBlock(6);
  CString name1 = m_doc->GetDisplayName(), name2 = m_second->GetDisplayName();
  if (row.oneName) {
    GiveBothOneName(name1, name2);
    if (HasFatalFailure()) return;
  }
  Activate(m_doc);
  LeaveAWriteHeldAtBlock3(m_device, first);
  Activate(m_second);
  LeaveAWriteHeldAtBlock3(*m_secondDevice, second);
  const CString quitQuestion = Str(60001);
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text != quitQuestion) return IDOK;
    (row.secondFirst ? second : first).Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 1; }, 10000));
    (row.secondFirst ? first : second).Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
    return IDNO;
  });
  const std::size_t before = m_boxes.Count();
  CString told1, told2;
  told1.FormatMessage(kDocumentOutcome, name1, CString(kWritten));
  told2.FormatMessage(kDocumentOutcome, name2, CString(kRefused6) + CString(" ") + CString(kTaken5));
  GetMainFrame()->SendMessage(WM_CLOSE);
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return GetMainFrame() == nullptr; }, 10000));
  EXPECT_EQ(m_boxes.TextsFrom(before), row.secondFirst ? (std::vector<CString>{quitQuestion, told2, told1})
                                                       : (std::vector<CString>{quitQuestion, told1, told2}));
  EXPECT_FALSE(first.TimedOut());
  EXPECT_FALSE(second.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Names, TheEndsBoxes,
                         testing::Values(EndBoxesRow{"two_names", false, false}, EndBoxesRow{"one_name", true, false},
                                         EndBoxesRow{"second_first", false, true}),
                         [](const testing::TestParamInfo<EndBoxesRow>& info) { return std::string(info.param.name); });

// Two files of one name from two folders, both open: every question and box
// about either names it by its whole path, the save questions as the
// program ends, the question at its close and the box after it, and a box
// that comes after the other has closed names the one it tells of as it did
// while both were open, also where its outcome ended after that close.
enum class Asked { SaveQuestionsAtTheEnd, CloseQuestionKept, BoxAfterTheOtherClosed, EndedAfterTheOtherClosed };
struct OneNameRow {
  const char* name;
  Asked asked;
};
void PrintTo(const OneNameRow& r, std::ostream* os) { *os << r.name; }

class TwoFilesOfOneName : public ClosingDocument, public testing::WithParamInterface<OneNameRow> {};

TEST_P(TwoFilesOfOneName, AreNamedApartWhereverTheUserIsAskedOrTold) {
  const OneNameRow& row = GetParam();
  CString path1, path2;
  GiveBothOneName(path1, path2);
  if (HasFatalFailure()) return;
  auto text = [](const wchar_t* format, const CString& name, const CString& more = CString()) {
    CString t;
    t.FormatMessage(format, name, more);
    return t;
  };
  auto loaded = [](UINT id, const CString& name, const CString& more = CString()) {
    CString t;
    t.FormatMessage(id, name, more);
    return t;
  };
  std::size_t before = m_boxes.Count();
  std::vector<CString> wanted;
  OpsTest::ReplyGate gate;
  switch (row.asked) {
    case Asked::SaveQuestionsAtTheEnd: {
      m_doc->SetModifiedFlag(TRUE);
      m_second->SetModifiedFlag(TRUE);
      m_boxes.SetHandler([](const Lib_Test::MessageBoxRecord&) { return IDNO; });
      GetMainFrame()->SendMessage(WM_CLOSE);
      ASSERT_TRUE(Lib_Test::PumpUntil([] { return GetMainFrame() == nullptr; }, 10000));
      wanted = {text(L"Сохранить изменения в \"%1\"?", path1), text(L"Сохранить изменения в \"%1\"?", path2)};
      break;
    }
    case Asked::CloseQuestionKept: {
      LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
      before = m_boxes.Count();
      const CString question = loaded(kCloseQuestion, path2);
      m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
        if (r.text != question) return IDOK;
        WriteEndsUnder(m_boxes.Count() - 1, gate);
        return IDCANCEL;
      });
      Close(m_second, false);
      ASSERT_TRUE(Settled());
      EXPECT_TRUE(IsOpen(m_second));
      wanted = {question, loaded(kDocumentOutcome, path2, CString(kWritten))};
      break;
    }
    case Asked::BoxAfterTheOtherClosed: {
      LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
      before = m_boxes.Count();
      Activate(m_doc);
      gate.Open();
      ASSERT_TRUE(Settled());
      Close(m_doc, false);
      ASSERT_TRUE(Settled());
      ASSERT_FALSE(IsOpen(m_doc));
      ASSERT_EQ(GetActiveDoc(), m_second);
      wanted = {loaded(kDocumentOutcome, path2, CString(kWritten))};
      break;
    }
    case Asked::EndedAfterTheOtherClosed: {
      // The other closes while the write still runs; it ends under a dialog.
      LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
      before = m_boxes.Count();
      Activate(m_doc);
      Close(m_doc, false);
      ASSERT_FALSE(IsOpen(m_doc));
      ASSERT_EQ(GetActiveDoc(), m_second);
      CMainOps ops;
      Run(ops, [&](Lib_Test::DialogDriver& d) {
        gate.Open();
        ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 0; }, 10000));
        d.PressEscape();
      });
      ASSERT_TRUE(Settled());
      wanted = {loaded(kDocumentOutcome, path2, CString(kWritten))};
      break;
    }
  }
  EXPECT_EQ(m_boxes.TextsFrom(before), wanted);
  EXPECT_FALSE(gate.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Where, TwoFilesOfOneName,
                         testing::Values(OneNameRow{"save_questions_at_the_end", Asked::SaveQuestionsAtTheEnd},
                                         OneNameRow{"close_question_kept", Asked::CloseQuestionKept},
                                         OneNameRow{"box_after_the_other_closed", Asked::BoxAfterTheOtherClosed},
                                         OneNameRow{"ended_after_the_other_closed", Asked::EndedAfterTheOtherClosed}),
                         [](const testing::TestParamInfo<OneNameRow>& info) { return std::string(info.param.name); });

// The program is left while the second document's write runs, and the user
// waits for it ("Да"); the end is then called off: the first document,
// changed and active, is kept at its save question, or the question at the
// end is asked again and answered "Отмена". The write's outcome comes in a
// box as it ends, as the question at the end promised.
enum class CalledOff { KeptAtTheSaveQuestion, AskedAgain };
struct CalledOffRow {
  const char* name;
  CalledOff how;
};
void PrintTo(const CalledOffRow& r, std::ostream* os) { *os << r.name; }

class EndCalledOff : public ClosingDocument, public testing::WithParamInterface<CalledOffRow> {};

TEST_P(EndCalledOff, TheOutcomeTheEndWaitedForIsToldInABox) {
  const CalledOffRow& row = GetParam();
  OpsTest::ReplyGate gate;
  LeaveAWriteHeldAtBlock3(*m_secondDevice, gate);
  Activate(m_doc);
  m_doc->SetModifiedFlag(TRUE);
  CString save;
  save.FormatMessage(L"Сохранить изменения в \"%1\"?", m_doc->GetDisplayName());
  const CString quitQuestion = Str(60001);
  int asked = 0;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == quitQuestion) return ++asked == 1 ? IDYES : IDCANCEL;
    return r.text == save ? IDCANCEL : IDOK;
  });
  const std::size_t before = m_boxes.Count();
  GetMainFrame()->SendMessage(WM_CLOSE);
  std::vector<CString> wanted{quitQuestion};
  if (row.how == CalledOff::KeptAtTheSaveQuestion) {
    Close(m_doc, false);
    ASSERT_TRUE(IsOpen(m_doc));
    wanted.push_back(save);
  } else {
    GetMainFrame()->SendMessage(WM_CLOSE);
    wanted.push_back(quitQuestion);
  }
  ASSERT_EQ(m_app->ChangesRunning(), 1);
  ASSERT_EQ(GetActiveDoc(), m_doc);
  gate.Open();
  ASSERT_TRUE(Settled());
  ASSERT_NE(GetMainFrame(), nullptr) << "the end was called off";
  wanted.push_back(Formatted(kDocumentOutcome, CString(kWritten)));
  EXPECT_EQ(m_boxes.TextsFrom(before), wanted);
  EXPECT_FALSE(gate.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Ways, EndCalledOff,
                         testing::Values(CalledOffRow{"kept_at_the_save_question", CalledOff::KeptAtTheSaveQuestion},
                                         CalledOffRow{"asked_again", CalledOff::AskedAgain}),
                         [](const testing::TestParamInfo<CalledOffRow>& info) { return std::string(info.param.name); });

// The program is left while each document has a write the user stopped
// waiting for, and the user waits for them ("Да"): each is told in a box
// naming its document as it ends, the first while the other still runs
// (the first document's device refuses block 6 and holds half a
// configuration), whichever ends first; the program ends after the last.
struct WaitedEndRow {
  const char* name;
  bool secondFirst;  // the second document's write ends first
};
void PrintTo(const WaitedEndRow& r, std::ostream* os) { *os << r.name; }

class WhileTheProgramWaitsToEnd : public ClosingDocument, public testing::WithParamInterface<WaitedEndRow> {};

TEST_P(WhileTheProgramWaitsToEnd, EachChangeIsToldAsItEnds) {
  const WaitedEndRow& row = GetParam();
  OpsTest::ReplyGate first, second;
  m_device.state->FailWriteAtBlock(6);
  Activate(m_doc);
  LeaveAWriteHeldAtBlock3(m_device, first);
  Activate(m_second);
  LeaveAWriteHeldAtBlock3(*m_secondDevice, second);
  ASSERT_EQ(m_app->ChangesRunning(), 2);
  CString told1, told2;
  told1.FormatMessage(kDocumentOutcome, m_doc->GetDisplayName(), CString(kRefused6) + CString(" ") + CString(kTaken5));
  told2.FormatMessage(kDocumentOutcome, m_second->GetDisplayName(), CString(kWritten));
  const CString quitQuestion = Str(60001);
  std::vector<int> runningAtTheBoxes;
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == quitQuestion) return IDYES;
    runningAtTheBoxes.push_back(m_app->ChangesRunning());
    return IDOK;
  });
  const std::size_t before = m_boxes.Count();
  GetMainFrame()->SendMessage(WM_CLOSE);
  ASSERT_NE(GetMainFrame(), nullptr) << "the program waits";
  (row.secondFirst ? second : first).Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return m_boxes.Count() == before + 2; }, 10000))
      << "the first to end was not told while the other runs";
  EXPECT_NE(GetMainFrame(), nullptr);
  (row.secondFirst ? first : second).Open();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return GetMainFrame() == nullptr; }, 10000));
  EXPECT_EQ(m_boxes.TextsFrom(before), row.secondFirst ? (std::vector<CString>{quitQuestion, told2, told1})
                                                       : (std::vector<CString>{quitQuestion, told1, told2}));
  EXPECT_EQ(runningAtTheBoxes, (std::vector<int>{1, 0}));
  EXPECT_FALSE(first.TimedOut());
  EXPECT_FALSE(second.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Orders, WhileTheProgramWaitsToEnd,
                         testing::Values(WaitedEndRow{"first_document_first", false},
                                         WaitedEndRow{"second_document_first", true}),
                         [](const testing::TestParamInfo<WaitedEndRow>& info) { return std::string(info.param.name); });

// Two changes of one document, the first ended and the second still running
// when the user answers the question at its close: "Отмена" tells the first
// at once and the second goes to the pane alone, and closing the document
// later tells nothing again; "Да" tells both once the second has ended,
// then the document closes; "Нет" closes it at once and tells both then;
// "Нет" with the document kept at the question about its unsaved changes
// tells the first at once, as "Отмена" does.
struct TwoChangesRow {
  const char* name;
  int answer;
  int saveAnswer = 0;  // the document has unsaved changes: the answer to its save question
};
void PrintTo(const TwoChangesRow& r, std::ostream* os) { *os << r.name; }

class TwoChangesAtTheClose : public ClosingDocument, public testing::WithParamInterface<TwoChangesRow> {};

TEST_P(TwoChangesAtTheClose, EachOutcomeIsToldOnceWhereTheAnswerSends) {
  const TwoChangesRow& row = GetParam();
  const CString question = Formatted(kCloseQuestion);
  CString save;
  save.FormatMessage(L"Сохранить изменения в \"%1\"?", m_second->GetDisplayName());
  OpsTest::ReplyGate write, clock;
  LeaveAWriteAndAClockSet(write, clock);
  if (HasFatalFailure()) return;
  if (row.saveAnswer) m_second->SetModifiedFlag(TRUE);
  bool kept = false;  // at the save question
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord& r) {
    if (r.text == save) {
      // Asked again at the later close: it goes.
      const int answer = kept ? IDNO : row.saveAnswer;
      kept = true;
      return answer;
    }
    if (r.text != question) return IDOK;
    write.Open();
    EXPECT_TRUE(Lib_Test::PumpUntil([&] { return m_app->ChangesRunning() == 1; }, 10000));
    NothingOpensOver();
    EXPECT_TRUE(r.changedTo.IsEmpty()) << "the clock set still runs";
    return row.answer;
  });
  const std::size_t before = m_boxes.Count();
  Close(m_second, false);
  const CString first = Formatted(kDocumentOutcome, CString(kWritten));
  const CString both = Formatted(kDocumentOutcome, CString(kWritten) + CString("\n") + CString(kClockSet));
  const bool stays = row.answer == IDCANCEL || row.saveAnswer == IDCANCEL;
  std::vector<CString> atTheAnswer{question};
  if (row.saveAnswer) atTheAnswer.push_back(save);
  if (stays) atTheAnswer.push_back(first);  // told at once
  EXPECT_EQ(m_boxes.TextsFrom(before), atTheAnswer);
  clock.Open();
  ASSERT_TRUE(Settled());
  if (stays) {
    ASSERT_TRUE(IsOpen(m_second));
    EXPECT_EQ(Pane(PANE_MESSAGE), CString(kClockSet));
    Close(m_second, false);  // nothing runs: no question, nothing told again
    ASSERT_TRUE(Settled());
    if (row.saveAnswer) atTheAnswer.push_back(save);
    EXPECT_EQ(m_boxes.TextsFrom(before), atTheAnswer);
  } else {
    atTheAnswer.push_back(both);
    EXPECT_EQ(m_boxes.TextsFrom(before), atTheAnswer);
  }
  EXPECT_FALSE(IsOpen(m_second));
  EXPECT_FALSE(write.TimedOut());
  EXPECT_FALSE(clock.TimedOut());
}

INSTANTIATE_TEST_SUITE_P(Answers, TwoChangesAtTheClose,
                         testing::Values(TwoChangesRow{"keep", IDCANCEL}, TwoChangesRow{"wait", IDYES},
                                         TwoChangesRow{"close_now", IDNO},
                                         TwoChangesRow{"close_now_kept_unsaved", IDNO, IDCANCEL}),
                         [](const testing::TestParamInfo<TwoChangesRow>& info) { return std::string(info.param.name); });

}  // namespace

// A configuration write the user stopped waiting for runs to its end, even
// when another dialog then gives up a read queued behind it: the device
// stores all eleven blocks, and the message pane tells the write's outcome
// and keeps telling it after the read's end.
TEST_F(WaitingDialogs, AReadGivenUpElsewhereNeverCutsAWriteTheUserStoppedWaitingFor) {
  OpsTest::ReplyGate gate;
  m_device.device.AddFault(FakeConv::RequestMatch::Blocks(CMD_WRITE_CONFIG, 3), gate.Fault());
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i)
    for (std::size_t k = 0; k < CONFIG_BLOCK_SIZE; ++k) m_doc->m_pConfig[i][k] = static_cast<BYTE>(i * 7 + k);
  std::atomic<bool> block3{false};  // the device holds block 3's reply
  m_device.device.SetObserver([&block3](const FakeConv::ReceivedFrame& f) {
    if (f.frame.command == CMD_WRITE_CONFIG && f.frame.subCode == 3) block3 = true;
  });
  auto link = m_doc->m_context.connection;
  CMainOps ops;
  Run(ops, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(1018));
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return block3.load(); }, 10000));
    d.PressEscape();  // and stop waiting
    EXPECT_FALSE(ops.IsWindowVisible());
  });
  CTimeOptions clock;
  Run(clock, [&](Lib_Test::DialogDriver& d) {
    ASSERT_TRUE(d.Click(1011));  // the clock read waits behind the write
    d.PressEscape();
    EXPECT_FALSE(clock.IsWindowVisible());
  });
  gate.Open();
  Settle();
  m_device.device.SetObserver({});
  EXPECT_FALSE(gate.TimedOut());
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) {
    const auto stored = m_device.state->GetBlock(i);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), m_doc->m_pConfig[i])) << "block " << i + 1;
  }
  EXPECT_EQ(link->IsConnected(), 1);
  EXPECT_EQ(Pane(PANE_MESSAGE), CString("Конфигурация ЗЕБ записана"));
  EXPECT_EQ(Questions().size(), 1u);
}
