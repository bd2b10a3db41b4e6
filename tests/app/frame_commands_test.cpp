// The main frame's status panes, the document commands' enabling rules,
// logout and closing, and the language switch.
#include "app_startup.h"
#include "core_test_support.h"
#include "operation_dialogs.h"
#include "profile.h"
#include "report_frame.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

// ---------------------------------------------------------------- panes

TEST_F(AppCoreTest, StatusMessageNeedsAnActiveDocumentButPaneTextDoesNot) {
  // With no document open yet, SetPaneText still reaches the pane, while SetStatusMessage raises
  // one message box and leaves the message pane alone. The same call is repeated after NewDoc, so
  // the difference can come only from the new document.
  Start();
  m_app->SetPaneText(L"x", PANE_USER);
  EXPECT_EQ(Pane(PANE_USER), CString(L"x"));
  m_app->SetStatusMessage(L"сообщение");
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(L"Ошибка"));
  EXPECT_NE(Pane(PANE_MESSAGE), CString(L"сообщение"));
  ASSERT_NE(NewDoc(), nullptr);
  m_app->SetStatusMessage(L"сообщение");
  EXPECT_EQ(Pane(PANE_MESSAGE), CString(L"сообщение"));
}

// "old" is put in the user pane first, so the blank found afterwards proves that activating the
// document overwrote it. A blanked pane holds one space, not an empty string, and the comparison
// is exact.
TEST_F(AppCoreTest, ActivatingAnOfflineDocumentShowsNoConnectionAndBlanksPanes) {
  Start();
  m_app->SetPaneText(L"old", PANE_USER);
  ASSERT_NE(NewDoc(), nullptr);
  EXPECT_EQ(Pane(PANE_CONNECTION_MODE), CString(L"Без подключения"));
  EXPECT_EQ(Pane(PANE_CONNECTION), CString(L"Отключен"));
  EXPECT_EQ(Pane(PANE_USER), CString(L" "));
}

// At the main window's default size the message pane shows whole what it
// says while a request runs, waits for a reply owed or a document closes,
// and the usual outcomes; the fixed panes their usual texts.
TEST_F(AppCoreTest, AtTheDefaultSizeThePanesShowTheirUsualTextsWhole) {
  Start();
  ASSERT_NE(NewDoc(), nullptr);
  CStatusBar& bar = Frame()->m_wndStatusBar;
  // The numbered texts are loaded from the program's string resources, so a longer wording there
  // can make this test fail without any change to the layout code.
  const struct {
    int pane;
    CString text;
  } cases[] = {
      {PANE_MESSAGE, CString::Loaded(60010)},
      {PANE_MESSAGE, CString::Loaded(1034)},
      {PANE_MESSAGE, CString::Loaded(180)},
      {PANE_MESSAGE, CString(L"Конфигурация ЗЕБ сохранена")},
      {PANE_MESSAGE, CString(L"Статус ЗЕБ прочитан")},
      {PANE_CONNECTION, CString::Loaded(207)},
      {PANE_DEVICE, CString::Loaded(231)},
      {PANE_ACCESS_LEVEL, CString::Loaded(1068)},
      {PANE_CONNECTION_MODE, CString(L"Сеть, 255.255.255.255")},
  };
  // The text is compared as the pane shows it, not as it was stored, so a shortened text fails.
  // Pending events are run before reading, to let the bar lay itself out and paint with the new
  // text.
  for (const auto& c : cases) {
    bar.SetPaneText(c.pane, c.text, TRUE);
    Lib_Test::PumpPending();
    EXPECT_EQ(bar.GetPaneShownText(c.pane), c.text) << "pane " << c.pane;
  }
}

TEST_F(ConnectedCoreTest, ConnectionModeFollowsTheKindAndTheLinkState) {
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  ConnectionContext& ctx = doc->m_context;
  // Rows without a connection object.
  struct Row {
    // Copied to m_connectionKind. In these tables 0 is no connection, 1 USB, 2 network and 3 COM;
    // 9 is a kind without a text of its own.
    int kind;
    const wchar_t* connection;  // null: unchanged
    const wchar_t* mode;
  };
  // Kinds 0 and 9 must leave the connection pane untouched, which a null in the second column
  // says. Kind 9 still writes the mode pane, with an empty text.
  const Row offline[] = {{0, nullptr, L"Без подключения"}, {1, L"Отключен", L"USB"}, {2, L"Отключен", L"Сеть"},
                         {3, L"Отключен", L"COM"},         {9, nullptr, L""}};
  for (const Row& r : offline) {
    // The "?" is a marker that ShowConnectionMode does not write itself. Seeing it afterwards
    // means the pane was skipped; without resetting it for each row, a text left by the row before
    // could pass for a fresh one.
    m_app->SetPaneText(L"?", PANE_CONNECTION);
    m_app->m_connectionKind = r.kind;
    m_app->ShowConnectionMode();
    EXPECT_EQ(Pane(PANE_CONNECTION), CString(r.connection ? r.connection : L"?")) << r.kind;
    EXPECT_EQ(Pane(PANE_CONNECTION_MODE), CString(r.mode)) << r.kind;
  }
  // Connected: the texts carry the port or the address of the link parameters.
  Connect(doc);
  // The first argument is the port number the mode pane has to show: 7 here gives "USB, COM7", and
  // 4 below gives "COM4". The two differ so that mixing up the parameter sets would be noticed.
  ctx.usbParams = std::make_shared<Lib_Connections::T_USBConnectionParams>(7, 115200, 2, 8, 0, 0, 0, nullptr, 0, 0,
                                                                           Lib_Connections::ConnectProcedure{});
  ctx.comParams = std::make_shared<Lib_Connections::T_COMConnectionParams>(4, 9600, 2, 8, 0, 0, 0, nullptr,
                                                                           Lib_Connections::ConnectProcedure{});
  // The network row has no parameters set up in this test: its address comes from the link that
  // Connect made.
  const Row connected[] = {{1, L"Подключен", L"USB, COM7"}, {2, L"Подключен", L"Сеть, 127.0.0.1"},
                           {3, L"Подключен", L"COM4"}};
  for (const Row& r : connected) {
    m_app->SetPaneText(L"?", PANE_CONNECTION);
    m_app->m_connectionKind = r.kind;
    m_app->ShowConnectionMode();
    EXPECT_EQ(Pane(PANE_CONNECTION), CString(r.connection)) << r.kind;
    EXPECT_EQ(Pane(PANE_CONNECTION_MODE), CString(r.mode)) << r.kind;
  }
  // Without COM parameters the mode falls back to the bare "COM", with no comma or port, although
  // the document is still connected.
  ctx.comParams.reset();
  m_app->m_connectionKind = 3;
  m_app->ShowConnectionMode();
  EXPECT_EQ(Pane(PANE_CONNECTION_MODE), CString(L"COM"));
}

// A document without a link blanks the device, user and role panes while it
// is active; the logged-in document, activated again, shows them again.
TEST_F(ConnectedCoreTest, ALoggedInDocumentActivatedAfterOneWithoutALinkShowsItsDeviceUserAndRole) {
  Start();
  CDALVCDoc* online = NewDoc();
  ASSERT_NE(online, nullptr);
  Connect(online);
  CDALVCDoc* offline = NewDoc();
  ASSERT_NE(offline, nullptr);
  // MDIActivate needs the child frame, which is reached from the document through its view; the
  // cast is there because GetParentFrame returns the general frame type.
  auto childOf = [&](CDALVCDoc* doc) { return dynamic_cast<CMDIChildWnd*>(ViewOf(doc)->GetParentFrame()); };
  // The second round repeats the change in both directions, so panes filled just once, at login,
  // or blanked just once would not pass.
  for (int round = 0; round < 2; ++round) {
    Frame()->MDIActivate(childOf(offline));
    ASSERT_EQ(GetActiveDoc(), offline);
    for (int pane : {PANE_DEVICE, PANE_USER, PANE_ACCESS_LEVEL}) EXPECT_EQ(Pane(pane), CString(L" ")) << pane;
    Frame()->MDIActivate(childOf(online));
    ASSERT_EQ(GetActiveDoc(), online);
    EXPECT_EQ(Pane(PANE_CONNECTION), CString(L"Подключен")) << round;
    EXPECT_EQ(Pane(PANE_DEVICE), CString(L"ЗЕБ")) << round;
    EXPECT_EQ(Pane(PANE_USER), CString(L"Admin")) << round;
    EXPECT_EQ(Pane(PANE_ACCESS_LEVEL), CString(L"Администратор")) << round;
  }
}

// The logout's answer refreshes the panes: the link is down by then, also
// when its worker is slow to record that (a pause just before it does).
class LogoutPanes : public ConnectedCoreTest, public testing::WithParamInterface<int> {};

// The parameter is the pause in milliseconds before the link's state change to disconnected goes
// on. With 0 the worker is quick; with 300 a refresh that came too early would still find the link
// up and show "Подключен".
TEST_P(LogoutPanes, RefreshShowsRoleAndUserAndLogoutBlanksThem) {
  const int pauseMs = GetParam();
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  Connect(doc);
  Frame()->RefreshStatus();
  EXPECT_EQ(Pane(PANE_CONNECTION), CString(L"Подключен"));
  EXPECT_EQ(Pane(PANE_ACCESS_LEVEL), CString(L"Администратор"));
  EXPECT_EQ(Pane(PANE_USER), CString(L"Admin"));
  // Level 7 has no role name, so the pane becomes an empty string. That is not the same as the
  // single space which the logout leaves below.
  doc->m_accessLevel = 7;
  Frame()->RefreshStatus();
  EXPECT_EQ(Pane(PANE_ACCESS_LEVEL), CString());

  // Logout: its answer comes back as the document's command and refreshes the panes.
  Lib_Connections::SetStateChangeHook([pauseMs](bool connected) {
    // The hook is told of both directions, but just the change to disconnected is delayed.
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  });
  // The connection is held here so that the wait below can ask for its queue length without going
  // through the document.
  auto link = doc->m_context.connection;
  EXPECT_TRUE(Frame()->RouteCommand(32799));
  // The wait has to pump events, because the logout's answer comes back as a command of the
  // document and is handled on this thread. A plain sleep would block it. The limit is ten
  // seconds.
  const bool ended = Lib_Test::PumpUntil([&] { return link->QueueLength() == 0; }, 10000);
  // The hook is removed before the assertion: a failed ASSERT returns at once, and the hook would
  // then stay in force for later tests.
  Lib_Connections::SetStateChangeHook({});
  ASSERT_TRUE(ended);
  // An empty queue shows that the worker is done, not that its answer has been handled, so what is
  // still pending is run before the panes are read.
  Lib_Test::PumpPending();
  EXPECT_EQ(Pane(PANE_CONNECTION), CString(L"Отключен"));
  for (int pane : {PANE_MESSAGE, PANE_DEVICE, PANE_USER, PANE_ACCESS_LEVEL, PANE_CONNECTION_MODE})
    EXPECT_EQ(Pane(pane), CString(L" ")) << pane;
}

// The suffix makes the test names readable, for example paused_300_ms.
INSTANTIATE_TEST_SUITE_P(WorkerPause, LogoutPanes, testing::Values(0, 300),
                         [](const testing::TestParamInfo<int>& info) {
                           return "paused_" + std::to_string(info.param) + "_ms";
                         });

// ---------------------------------------------------------------- commands

struct EnablingCase {
  const char* name;
  bool connect;  // logged in to the fake converter
  int kind;      // the application's connection kind
  int level;
  // eventsRead sets the operational, command and technological event flags together, so no row
  // tells these three apart.
  bool statusRead, eventsRead, countersRead, archiveRead;
  // At most 17 bytes of it are copied to the start of the zeroed status page, without a terminator
  // of their own.
  const char* firmware;  // status page text
  int displayMode;
  // An id of kCommands that is missing here is expected to be disabled. An id outside kCommands is
  // never looked at, so a new command has to be added there too.
  std::set<UINT> enabled;  // of the ruled commands
};

// Commands whose rules are checked, and which of them can run at all yet.
const UINT kCommands[] = {32771, 32772, 32773, 32774, 32775, 32776, 32777, 32778, 32779, 32794, 32799, 32800,
                          32805, 32806, 32807, 32808, 32811, 32813, 32815, 32817, 32823, 32824, 57606, 57607, 57609};
// An id listed here keeps its rule checked, while its menu item is expected to stay disabled. With
// the set empty, rule and menu item must agree for each command.
const std::set<UINT> kNotYetAvailable = {};

class CommandEnabling : public ConnectedCoreTest, public testing::WithParamInterface<EnablingCase> {};

// The level and the read flags are set after Connect, so that the row's values, not those left by
// the login, are in force when the rules are asked.
TEST_P(CommandEnabling, FollowsTheConnectionLevelReadFlagsAndDisplayMode) {
  const EnablingCase& c = GetParam();
  InstallOperationDialogs();
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  if (c.connect) Connect(doc);
  m_app->m_connectionKind = c.kind;
  doc->m_accessLevel = static_cast<BYTE>(c.level);
  doc->m_statusRead = c.statusRead;
  doc->m_operationalEventsRead = doc->m_commandEventsRead = doc->m_technologicalEventsRead = c.eventsRead;
  doc->m_countersRead = c.countersRead;
  doc->m_accessArchiveRead = c.archiveRead;
  // The page is cleared first so that nothing the login may have read remains behind the row's
  // firmware text.
  std::memset(doc->m_statusPage0, 0, sizeof doc->m_statusPage0);
  std::memcpy(doc->m_statusPage0, c.firmware, std::min(std::strlen(c.firmware), std::size_t{17}));
  doc->m_displayMode = c.displayMode;
  for (UINT id : kCommands) {
    const bool ruled = c.enabled.count(id) > 0;
    // The rule is asked directly from the document and then through the frame's menu, so a failure
    // tells a wrong rule from a command that is not routed to it.
    EXPECT_EQ(doc->CommandRule(id), ruled) << c.name << " rule of " << id;
    EXPECT_EQ(Frame()->IsMenuItemEnabled(id), ruled && !kNotYetAvailable.count(id)) << c.name << " command " << id;
  }
}

const std::set<UINT> kAlways = {32771, 32775, 32777, 32823};

// The base is taken by value, so kAlways itself stays as it is for the next row.
std::set<UINT> With(std::set<UINT> base, std::initializer_list<UINT> more) {
  base.insert(more);
  return base;
}

// Comparing rows shows what drives a command. 32778 is enabled in the rows with statusRead, 32774
// in the two offline ones, and 57606, 57607 and 57609 in those whose display mode is not
// DISPLAY_SPLASH. 32817 needs a link, but is missing over the network (kind 2). Tests are named by
// index, since the descriptions hold blanks and commas, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandEnabling,
    testing::Values(
        EnablingCase{"new offline document", false, 0, 0, false, false, false, false, "", DISPLAY_SPLASH,
                     With(kAlways, {32774})},
        EnablingCase{"offline with reads and a report", false, 0, 4, true, true, true, true, "ZEB V2.02 x",
                     DISPLAY_STATUS, With(kAlways, {32774, 32778, 32779, 32794, 32805, 32806, 32824, 57606, 57607, 57609})},
        EnablingCase{"administrator over the network", true, 2, 4, true, false, false, true, "ZEB V2.02 x",
                     DISPLAY_SPLASH, With(kAlways, {32772, 32773, 32776, 32778, 32799, 32800, 32807, 32808, 32811, 32813})},
        EnablingCase{"operator over COM, old firmware", true, 3, 3, true, false, false, false, "ZEB V2.01 x",
                     DISPLAY_CONFIGURATION,
                     With(kAlways, {32772, 32773, 32776, 32778, 32799, 32808, 32813, 32815, 32817, 57606, 57607, 57609})},
        EnablingCase{"reader over USB, no version", true, 1, 1, true, false, false, true, "no version here",
                     DISPLAY_SPLASH, With(kAlways, {32772, 32773, 32776, 32778, 32799, 32817})},
        EnablingCase{"user over COM, status not read", true, 3, 2, false, false, false, true, "", DISPLAY_SPLASH,
                     With(kAlways, {32772, 32773, 32776, 32799, 32813, 32817})}),
    [](const testing::TestParamInfo<EnablingCase>& info) { return std::to_string(info.index); });

TEST_F(AppCoreTest, TheFileMenuCarriesTheComtradeExportAfterSaveAsOnceTheJournalWasRead) {
  InstallOperationDialogs();
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  CFrameMenu* file = Frame()->GetMenu()->GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  // -1 stands for an item not found. The assertion on saveAs is needed for it: with Save As
  // missing and the export at position 0, the check exportItem == saveAs + 1 would hold by
  // accident.
  int saveAs = -1, exportItem = -1;
  for (int i = 0; i < file->GetMenuItemCount(); ++i) {
    if (file->GetMenuItemID(i) == 57604) saveAs = i;
    if (file->GetMenuItemID(i) == 32794) exportItem = i;
  }
  ASSERT_GE(saveAs, 0);
  EXPECT_EQ(exportItem, saveAs + 1);
  EXPECT_EQ(file->GetMenuString(32794, MF_BYCOMMAND), CString(L"&Экспорт событий в COMTRADE..."));
  EXPECT_FALSE(Frame()->IsMenuItemEnabled(32794));
  // One of the three event flags is enough, and no refresh is called in between: the item's state
  // is worked out when it is asked for.
  doc->m_operationalEventsRead = TRUE;
  EXPECT_TRUE(Frame()->IsMenuItemEnabled(32794));
}

// ---------------------------------------------------------------- logout and close

TEST_F(ConnectedCoreTest, LogoutOfADocumentUsesItsOwnConnectionNotTheActiveOne) {
  Start();
  CDALVCDoc* connected = NewDoc();
  ASSERT_NE(connected, nullptr);
  Connect(connected);
  CDALVCDoc* offline = NewDoc();  // now the active document and the current context
  ASSERT_EQ(m_app->m_pActiveContext, &offline->m_context);
  // Clearing the log drops the frames of the login, so the frame waited for below belongs to the
  // logout.
  m_device.ClearLog();
  connected->OnDisconnect();
  // OnDisconnect leaves the work to the connection's queue, so the test waits for it to run empty
  // before looking at the device and the link state.
  connected->m_context.connection->WaitIdle();
  ASSERT_TRUE(m_device.WaitForFrames(1));
  EXPECT_EQ(m_device.Log().back().frame.data, (std::vector<BYTE>{2, 2, 0, 0}));
  EXPECT_EQ(connected->m_context.connection->IsConnected(), 0);
}

TEST_F(ConnectedCoreTest, ClosingAConnectedDocumentLogsOutAndTheWindowGoesOn) {
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  Connect(doc);
  m_device.ClearLog();
  doc->OnCloseDocument();
  EXPECT_TRUE(m_app->DocTemplates().front()->Documents().empty());
  // The document is already gone here and must not be used again; the logout is seen from the
  // device's side, by the first frame since the log was cleared.
  ASSERT_TRUE(m_device.WaitForFrames(1));
  EXPECT_EQ(m_device.Log().front().frame.data, (std::vector<BYTE>{2, 2, 0, 0}));
  EXPECT_EQ(Pane(PANE_CONNECTION), CString(L"Отключен"));
  // The active context is a member of its document, so a pointer kept after the close would point
  // into a destroyed object.
  EXPECT_EQ(m_app->m_pActiveContext, nullptr);
}

// Closing a document, by its window's close box: once the close has ended,
// the message pane no longer says the document is closing; it shows what
// the document active by then last told (nothing when none is left), and a
// close cancelled at the save question leaves that document's own.
enum class Other { None, Offline, LoggedIn };  // the second document, which stays open
struct CloseRow {
  const char* name;
  Other another;
  int saveAnswer;      // to the save question; 0: nothing to save, no question
  bool closes;
  const wchar_t* pane;  // the message pane afterwards ("": nothing)
};
// googletest finds this function by its name and the argument's type, and prints the row's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const CloseRow& r, std::ostream* os) { *os << r.name; }

// The two messages differ, so the pane's text tells whose it is: this one belongs to the document
// being closed, the next to the one that stays open.
constexpr const wchar_t* kClosingOnesOwn = L"Конфигурация ЗЕБ сохранена";
constexpr const wchar_t* kTheOthersOwn = L"Статус ЗЕБ прочитан";

class ClosingADocument : public ConnectedCoreTest, public testing::WithParamInterface<CloseRow> {};

TEST_P(ClosingADocument, ThePaneShowsTheActiveDocumentsOwnOnceTheCloseHasEnded) {
  const CloseRow& row = GetParam();
  Start();
  // The order matters: an outcome message goes to the document active at the time. The other
  // document therefore gets its message before the closing one is made and becomes active with its
  // own.
  if (row.another != Other::None) {
    CDALVCDoc* other = NewDoc();
    ASSERT_NE(other, nullptr);
    if (row.another == Other::LoggedIn) Connect(other);
    m_app->SetOutcomeMessage(kTheOthersOwn);
  }
  CDALVCDoc* closing = NewDoc();
  ASSERT_NE(closing, nullptr);
  m_app->SetOutcomeMessage(kClosingOnesOwn);
  // The modified flag is what brings up the save question, so a row with answer 0 expects no
  // message box at all, and the handler's answer is not used.
  closing->SetModifiedFlag(row.saveAnswer != 0);
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) { return row.saveAnswer; });
  // The message is sent to the frame window, as its close box does, so the save question and a
  // cancel are part of the path; calling OnCloseDocument directly would close without asking.
  ViewOf(closing)->GetParentFrame()->SendMessage(WM_CLOSE);
  Lib_Test::PumpPending();
  EXPECT_EQ(m_boxes.Count(), row.saveAnswer ? 1u : 0u);
  // The other document counts if there is one, and the closing one if the close was cancelled:
  // beside a logged-in document, IDCANCEL gives 1 + 1 = 2 and IDNO gives 1 + 0 = 1.
  EXPECT_EQ(m_app->DocTemplates().front()->Documents().size(), (row.another != Other::None ? 1u : 0u) + (row.closes ? 0u : 1u));
  CString pane = Pane(PANE_MESSAGE);
  pane.Trim();  // the blank of a document without a link is nothing too
  EXPECT_EQ(pane, CString(row.pane));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingADocument,
    testing::Values(
        CloseRow{"the_last_one", Other::None, 0, true, L""},
        CloseRow{"beside_one_logged_in", Other::LoggedIn, 0, true, kTheOthersOwn},
        CloseRow{"beside_one_without_a_link", Other::Offline, 0, true, kTheOthersOwn},
        CloseRow{"changes_not_saved_beside_one_logged_in", Other::LoggedIn, IDNO, true, kTheOthersOwn},
        CloseRow{"cancelled_at_the_save_question", Other::LoggedIn, IDCANCEL, false, kClosingOnesOwn},
        CloseRow{"the_last_one_cancelled_at_the_save_question", Other::None, IDCANCEL, false, kClosingOnesOwn}),
    [](const testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- language

class LanguageSwitch : public AppCoreTest {
 protected:
  // Writes a small resource script, as plain text despite the file's extension, into the test's
  // folder. It has to be called before Start, after which the tests expect m_englishAvailable to
  // be settled.
  void WriteEnglishFile() {
    m_languageFile = m_dir + "/ENLangV3.dll";
    std::ofstream out(m_languageFile, std::ios::binary | std::ios::trunc);
    out << R"(STRINGTABLE
BEGIN
  1013 "&Language"
  1014 "&Settings"
END
MENU 128
BEGIN
  POPUP "&File" BEGIN MENUITEM "&New", 57600 END
  POPUP "&Settings" BEGIN POPUP "&Language" BEGIN MENUITEM "&Russian", 32802 MENUITEM "&English", 32803 END END
  POPUP "&?" BEGIN MENUITEM "&About HMIZEB...", 57664 END
END
MENU 132
BEGIN
  POPUP "&File" BEGIN MENUITEM "&Close", 57602 END
  POPUP "&Window" BEGIN MENUITEM "&Cascade", 57650 END
END
ACCELERATORS 128 BEGIN "N", 57600, CONTROL END
)";
  }
  // The menu is fetched anew on each call, since a language switch may replace it. The text keeps
  // its "&".
  CString TopMenu(int pos) const { return Frame()->GetMenu()->GetMenuString(static_cast<UINT>(pos), MF_BYPOSITION); }
  bool LanguageSubmenuPresent() const {
    CFrameMenu* menu = Frame()->GetMenu();
    // Settings is the last menu but one: with File, Settings and ? the count is 3, which gives
    // position 1. The language submenu is looked for as its last entry and by its Russian name, so
    // this works while the Russian menus are shown.
    CFrameMenu* settings = menu->GetSubMenu(menu->GetMenuItemCount() - 2);
    return settings && settings->GetMenuItemCount() > 0 &&
           settings->GetMenuString(static_cast<UINT>(settings->GetMenuItemCount() - 1), MF_BYPOSITION).Find(L"Язык") >= 0;
  }
  // Asks the command's handler for its state, as a menu does before it opens, and returns the
  // check mark it set: 1 for the language in use, 0 for the other.
  int Check(UINT id) const {
    CCmdUI ui;
    ui.m_nID = id;
    Frame()->UpdateCommandUI(id, ui);
    return ui.Check();
  }
  std::string m_languageFile;
};

TEST_F(LanguageSwitch, WithoutTheEnglishFileTheSubmenuIsRemovedAndEnglishKeepsRussianTexts) {
  Start();
  EXPECT_FALSE(Frame()->m_englishAvailable);
  EXPECT_FALSE(LanguageSubmenuPresent());
  // The choice is recorded even though there are no English texts: the check mark, the profile and
  // the report language move to 1, while the menus stay Russian.
  Frame()->SetLanguage(1);
  EXPECT_EQ(TopMenu(0), CString(L"&Файл"));
  EXPECT_EQ(Check(32803), 1);
  EXPECT_EQ(Check(32802), 0);
  // The default of -1 tells a value never written from a stored 0 or 1.
  EXPECT_EQ(AfxGetProfile().GetProfileInt(L"Options\\NLS", L"Language", -1), 1u);
  EXPECT_EQ(Lib_Report::InterfaceLanguage(), 1);
  // An unknown language is refused and the one in use, 1, stays.
  EXPECT_FALSE(Frame()->ApplyLanguage(5));
  EXPECT_EQ(Frame()->m_language, 1);
}

TEST_F(LanguageSwitch, WithTheEnglishFileTheMenusChangeBothWays) {
  WriteEnglishFile();
  // The profile is filled before Start, so the program comes up with Russian (0) as the stored
  // language and the first switch is a real change.
  AfxGetProfile().WriteProfileInt(L"Options", L"saved", 1);
  AfxGetProfile().WriteProfileInt(L"Options\\NLS", L"Language", 0);
  Start();
  EXPECT_TRUE(Frame()->m_englishAvailable);
  EXPECT_EQ(m_app->m_languageFiles.GetSize(), 1);
  // Checked before the switch, because the helper searches for the Russian caption.
  EXPECT_TRUE(LanguageSubmenuPresent());
  EXPECT_TRUE(Frame()->RouteCommand(32803));
  EXPECT_EQ(TopMenu(0), CString(L"&File"));
  EXPECT_EQ(Frame()->m_language, 1);
  EXPECT_TRUE(Frame()->RouteCommand(32802));
  EXPECT_EQ(TopMenu(0), CString(L"&Файл"));
  EXPECT_EQ(AfxGetProfile().GetProfileInt(L"Options\\NLS", L"Language", -1), 0u);
  EXPECT_EQ(Lib_Report::InterfaceLanguage(), 0);
  // Neither switch may raise a message box, for instance about a text that could not be loaded.
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(AppCoreTest, HelpPointsToTheUserManual) {
  Start();
  EXPECT_TRUE(Frame()->RouteCommand(ID_HELP_FINDER));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(L"Обратитесь к руководству пользователя"));
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONINFORMATION));
}

}  // namespace

namespace {

TEST_F(AppCoreTest, ToolbarAndAcceleratorsIssueTheFrameCommands) {
  Start();
  // A 0 is a separator, which the bar counts as an item of its own, so moving a group changes the
  // positions of all that follow.
  const UINT expected[] = {57600, 57601, 57603, 0,     57635, 57634, 57637, 0,     57607, 0,
                           32771, 32772, 32773, 0,     32774, 32799, 0,     32777, 32778, 0,
                           32779, 32805, 32806, 0,     32807, 0,     32800, 0,     57669};
  CToolBar& bar = Frame()->m_wndToolBar;
  // An assertion, not an expectation, because the loop below runs to the bar's count and would
  // read past the end of the table if the bar were longer.
  ASSERT_EQ(bar.GetCount(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < bar.GetCount(); ++i) EXPECT_EQ(bar.GetItemID(i), expected[i]) << i;
  // The Help key answers with the pointer to the manual.
  EXPECT_TRUE(Frame()->PressKeys(L"Help"));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(L"Обратитесь к руководству пользователя"));
  EXPECT_EQ(Frame()->m_wndStatusBar.GetCount(), 9);
}

}  // namespace
