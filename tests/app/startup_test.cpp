// Start-up of the program: the profile settings, the command line, the start
// sequence and the About box.
#include "app_startup.h"
#include "core_test_support.h"
#include "operation_dialogs.h"
#include "profile.h"
#include "propsheet.h"
#include "no_regular_files.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

namespace {

// Checks what the program reads and stores in its profile, what the command line selects, and how
// the start, connect and About dialogs behave. Tests seed the profile or script dialogs before the
// step that uses them, then inspect the application, the frame and the recorded boxes; values
// stored on leaving are read after Stop(). Dialog 195 is the start dialog and 131 the connect
// dialog. An empty command line or a lone "--open" brings up the start dialog, while a bare file
// name or "--open" with a file skips it.
constexpr wchar_t kFont[] = L"Options\\TextViewFont";

// Every read passes a fallback that differs from the expected value, so a key that was not stored
// cannot pass by accident.
TEST_F(AppCoreTest, FirstRunStoresEveryDefaultWithCharsetOneAndEnglish) {
  Start();
  const CAppProfile& p = AfxGetProfile();
  EXPECT_EQ(p.GetProfileInt(L"Options", L"saved", 0), 1u);
  EXPECT_EQ(p.GetProfileInt(kFont, L"CharSet", -1), 1u);
  EXPECT_EQ(p.GetProfileInt(L"Options\\NLS", L"Language", -1), 1u);
  EXPECT_EQ(p.GetProfileInt(kFont, L"Height", -1), 200u);
  EXPECT_EQ(p.GetProfileInt(kFont, L"Mask", 0), 0xE800000Fu);
  EXPECT_EQ(p.GetProfileString(kFont, L"FaceName"), CString(L"Courier New"));
  EXPECT_EQ(p.GetProfileInt(L"Options\\Communications\\Com", L"Speed", -1), 9u);
  EXPECT_EQ(p.GetProfileInt(L"Options\\Communications\\Protocol", L"PC Address", -1), 254u);
  EXPECT_EQ(p.GetProfileInt(L"Options\\Communications\\Protocol", L"CoT", -1), 3u);
  EXPECT_EQ(Frame()->m_language, 1);
}

TEST_F(AppCoreTest, SavedProfileIsReadBackAndMissingCharsetMeansCyrillic) {
  CAppProfile& p = AfxGetProfile();
  // Marks the profile as already stored, so the run reads it instead of filling in defaults.
  // CharSet is left out on purpose: it then reads as 204, not the 1 that a first run stores.
  p.WriteProfileInt(L"Options", L"saved", 1);
  p.WriteProfileInt(L"Options\\Communications\\Com", L"Speed", 5);
  p.WriteProfileInt(L"Options\\Communications\\Protocol", L"Link Address", 17);
  p.WriteProfileInt(L"Options\\NLS", L"Language", 0);
  // The face name field holds 32 characters with its terminator, so the 31 checked below is the
  // longest name that fits.
  p.WriteProfileString(kFont, L"FaceName", L"A face name longer than thirty-one characters");
  Start();
  EXPECT_EQ(m_app->m_comSpeed, 5);
  EXPECT_EQ(m_app->m_linkAddress, 17);
  EXPECT_EQ(m_app->m_textFont.bCharSet, 204);
  EXPECT_EQ(CString(m_app->m_textFont.szFaceName).GetLength(), 31);
  EXPECT_EQ(Frame()->m_language, 0);
  // Leaving the program stores the values (all but the language).
  m_app->m_comSpeed = 7;
  Stop();
  EXPECT_EQ(p.GetProfileInt(L"Options\\Communications\\Com", L"Speed", -1), 7u);
}

TEST_F(AppCoreTest, LeavingTheProgramRewritesTheProfileOnce) {
  // Each rewrite of the profile file waits for the disk; one per value kept
  // the end of the program waiting for seconds on a busy disk.
  Start();
  m_app->m_comSpeed = 7;
  // Opened after Start() so that writes made while starting are not counted. Non-blocking mode
  // lets the read loop end with -1 once the queue is empty; a blocking read would hang there.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Watches the folder, not the file, because a file replaced by renaming is a new one that a
  // watch on the old file would miss.
  ASSERT_GE(inotify_add_watch(watch, m_dir.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  Stop();
  int rewrites = 0;
  alignas(inotify_event) char events[16384];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      // The name is padded with zero bytes, so it is compared as a C string; events for other
      // names, such as a temporary file, are not counted.
      if (e->len > 0 && std::string(e->name) == "profile.ini") ++rewrites;
      // Records vary in size: a 16-byte header and "profile.ini" padded to 16 bytes make a step of
      // 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(watch);
  EXPECT_EQ(rewrites, 1);
  EXPECT_EQ(AfxGetProfile().GetProfileInt(L"Options\\Communications\\Com", L"Speed", -1), 7u);
}

TEST_F(AppCoreTest, StartingAgainLeavesTheProfileFileAsItIs) {
  // Applying the stored language stored it again: every start rewrote the
  // file and waited for the disk.
  Start();
  Stop();
  CAppProfile::UseFile(m_dir + "/profile.ini");  // the next start reads the file anew
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_MODIFY also catches writing in place. The watch comes after Stop(), which keeps the first
  // run's own writes out of it.
  ASSERT_GE(inotify_add_watch(watch, m_dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
  Start();
  alignas(inotify_event) char events[4096];
  // With no event queued the non-blocking read gives -1. Any event in the folder fails the test,
  // whatever file it names.
  EXPECT_LE(read(watch, events, sizeof events), 0) << "the profile was written";
  close(watch);
  EXPECT_EQ(m_app->m_pcAddress, 254);
  EXPECT_EQ(Frame()->m_language, 1);
}

// A bare file name is enough to skip the start dialog, but only "--open" makes the program open a
// file.
TEST_F(AppCoreTest, CommandLineSkipsTheStartSequenceAndOpensNoFile) {
  InstallOperationDialogs();
  Start({CString(Path("some.zeb"))});
  EXPECT_EQ(m_scripts.OpenCount(195), 0);
  EXPECT_TRUE(m_app->DocTemplates().front()->Documents().empty());
  EXPECT_TRUE(Frame()->IsWindowVisible());
}

TEST_F(AppCoreTest, OpenOptionOpensTheFileWithoutTheStartSequence) {
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  const CString file(Path("saved.zeb"));
  ASSERT_TRUE(doc->OnSaveDocument(file));
  Stop();

  InstallOperationDialogs();
  Start({CString("--open"), file});
  EXPECT_EQ(m_scripts.OpenCount(195), 0);
  ASSERT_EQ(m_app->DocTemplates().front()->Documents().size(), 1u);
  EXPECT_EQ(GetActiveDoc()->GetPathName(), file);
}

// "--open" with a pipe (an open for reading would wait for a writer) or a
// link to a device: the main window comes up with a box that says what the
// name is, and no document; no document window was made for it either, not
// even one gone again by the time the box shows.
TEST_F(AppCoreTest, OpenOptionWithAPipeOrADeviceOpensNothingAndSaysWhatItIs) {
  WatchedPipe pipe(Path("pipe.zeb"));
  ASSERT_TRUE(pipe.Made());
  ASSERT_EQ(symlink("/dev/zero", Path("zero.zeb").c_str()), 0);
  const std::pair<const char*, const wchar_t*> cases[] = {{"pipe.zeb", L"это именованный канал, а не файл"},
                                                          {"zero.zeb", L"это устройство, а не файл"}};
  for (const auto& [name, what] : cases) {
    SCOPED_TRACE(name);
    InstallOperationDialogs();
    m_boxes.Clear();
    // Document windows and documents there as each box shows.
    auto atTheBox = std::make_shared<std::pair<std::size_t, std::size_t>>();
    // Called while the box is up, inside Start(), when the frame or application may not be there
    // yet, hence the null checks. The counts are added up, so a window seen at one box is not
    // hidden by a later box without any.
    m_boxes.SetHandler([this, atTheBox](const Lib_Test::MessageBoxRecord&) {
      if (Frame()) atTheBox->first += Frame()->GetChildFrames().size();
      if (m_app) atTheBox->second += m_app->DocTemplates().front()->Documents().size();
      return IDOK;
    });
    Start({CString("--open"), CString(Path(name))});
    EXPECT_EQ(m_scripts.OpenCount(195), 0);
    EXPECT_TRUE(m_app->DocTemplates().front()->Documents().empty());
    EXPECT_TRUE(Frame()->GetChildFrames().empty());
    EXPECT_TRUE(Frame()->IsWindowVisible());
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(atTheBox->first, 0u) << "a window was made for it";
    EXPECT_EQ(atTheBox->second, 0u) << "a document was made for it";
    EXPECT_EQ(m_boxes.Last().text,
              CString(L"Не удаётся открыть документ \"") + CString(Path(name)) + L"\": " + what + L".");
    Stop();
  }
  // Asked after both cases, when any open of the pipe has had its chance to block.
  EXPECT_FALSE(pipe.Stuck()) << "the open waited on the pipe";
}

TEST_F(AppCoreTest, StartDialogCancelledAtStartCreatesNothing) {
  InstallOperationDialogs();
  m_scripts.On(195, [](Lib_Test::DialogDriver& d) { d.PressEscape(); });
  Start({});
  EXPECT_EQ(m_scripts.OpenCount(195), 1);
  EXPECT_EQ(m_scripts.OpenCount(131), 0);
  EXPECT_TRUE(m_app->DocTemplates().front()->Documents().empty());
}

TEST_F(AppCoreTest, OpenOptionWithoutAFileRunsTheStartSequence) {
  InstallOperationDialogs();
  m_scripts.On(195, [](Lib_Test::DialogDriver& d) { d.PressEscape(); });
  Start({CString("--open")});
  EXPECT_EQ(m_scripts.OpenCount(195), 1);
}

// The configuration wizard comes up in place of the connect dialog, and the document is left
// showing a report that has already been built.
TEST_F(AppCoreTest, CreateConfigurationOpensAnOfflineDocumentWithItsReport) {
  InstallOperationDialogs();
  m_scripts.On(195, [](Lib_Test::DialogDriver& d) { EXPECT_TRUE(d.Click(32771)); });
  Start({});
  EXPECT_EQ(m_scripts.OpenCount(131), 0);
  EXPECT_EQ(m_scripts.OpenCount(IDD_FW_PROPSHEET), 1);  // the configuration wizard
  CDALVCDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_connectionKind, CONNECTION_NONE);
  EXPECT_EQ(doc->m_displayMode, DISPLAY_CONFIGURATION);
  EXPECT_FALSE(doc->m_reportText.IsEmpty());
  EXPECT_EQ(Pane(PANE_CONNECTION_MODE), CString(L"Без подключения"));
}

TEST_F(AppCoreTest, NetworkChoiceMakesAConnectionDocumentAndShowsTheConnectDialog) {
  InstallOperationDialogs();
  m_scripts.On(195, [](Lib_Test::DialogDriver& d) {
    EXPECT_TRUE(d.Click(2012));
    // Has to be checked before Enter closes the dialog: choosing the network disables creating an
    // offline configuration.
    EXPECT_FALSE(d.IsEnabled(32771));
    d.PressEnter();
  });
  CString label;
  m_scripts.On(131, [&label](Lib_Test::DialogDriver& d) {
    label = d.GetText(1985);
    // Cancelling the connect dialog does not undo the choice: the document stays, with its
    // connection objects made but the link down.
    d.PressEscape();
  });
  Start({});
  EXPECT_EQ(m_scripts.OpenCount(131), 1);
  EXPECT_EQ(label, CString(L"ЗЕБ"));
  CDALVCDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_connectionKind, CONNECTION_NET);
  // An ASSERT, since the next line dereferences netParams.
  ASSERT_TRUE(doc->m_context.connection && doc->m_context.protocol && doc->m_context.netParams);
  EXPECT_EQ(doc->m_context.netParams->tcpPort, 48666);
  EXPECT_EQ(Pane(PANE_CONNECTION_MODE), CString(L"Сеть"));
  EXPECT_EQ(Pane(PANE_CONNECTION), CString(L"Отключен"));
}

TEST_F(AppCoreTest, ConnectInAnOfflineDocumentCancelledCreatesNothing) {
  InstallOperationDialogs();
  Start();
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // Starts as false, so the test also fails if the dialog does not open at all.
  bool offlineButtonsDisabled = false;
  m_scripts.On(195, [&](Lib_Test::DialogDriver& d) {
    // The same dialog, opened by command over an existing document, offers neither creating a
    // configuration nor opening a file.
    offlineButtonsDisabled = !d.IsEnabled(32771) && !d.IsEnabled(32772);
    d.PressEscape();
  });
  EXPECT_TRUE(Frame()->RouteCommand(32774));
  EXPECT_TRUE(offlineButtonsDisabled);
  EXPECT_EQ(m_scripts.OpenCount(131), 0);
  EXPECT_FALSE(doc->m_context.connection);
}

TEST_F(AppCoreTest, SocketStartupFailureEndsTheProgramWithItsBox) {
  Lib_AppStartup::SetSocketStartup([] { return false; });
  // Builds the application by hand and calls InitInstance() itself, because here the call is
  // expected to return false.
  m_app = std::make_unique<CDALVCApp>();
  m_app->m_args = {CString("-n")};
  EXPECT_FALSE(m_app->InitInstance());
  // Put back before the first ASSERT, so a failure cannot leave the failing socket start-up in
  // place for later tests.
  Lib_AppStartup::SetSocketStartup({});
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(L"Ошика инициализации сокетов"));
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(m_app->m_pMainWnd, nullptr);
}

TEST_F(AppCoreTest, AboutBoxShowsTheVersion) {
  Start();
  CString version;
  // The handler runs inside RouteCommand(), so the version is filled in by the time that call
  // returns.
  m_scripts.On(100, [&version](Lib_Test::DialogDriver& d) {
    version = d.GetText(1001);
    d.PressEnter();
  });
  EXPECT_TRUE(Frame()->RouteCommand(ID_APP_ABOUT));
  EXPECT_EQ(version, CString(L"HMIZEB Версия 3.0.0.R"));
}

TEST_F(AppCoreTest, FileNewWithoutMainWindowShowsTheErrorBox) {
  // InitInstance() is not called, so this application has no main window when OnFileNew() runs.
  CDALVCApp app;
  app.OnFileNew();
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(L"Ошибка"));
}

}  // namespace
