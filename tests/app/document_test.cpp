// The document's device image, its firmware-version parse, the lookup of the
// active document, the current connection context and the answer command.
#include "doc_test_support.h"

#include "msgbox.h"

#include <thread>

namespace {

// Copies a raw range into a vector so that a failed EXPECT_EQ compares by value and prints the
// bytes.
std::vector<BYTE> Bytes(const BYTE* p, std::size_t n) { return std::vector<BYTE>(p, p + n); }

bool AllZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const BYTE*>(p);
  return std::all_of(b, b + n, [](BYTE v) { return v == 0; });
}

TEST(NewDocument, StartsEmptyWithTheDefaultConfiguration) {
  CDALVCDoc doc;
  EXPECT_EQ(doc.m_displayMode, DISPLAY_SPLASH);
  EXPECT_EQ(doc.m_connectionKind, CONNECTION_NONE);
  EXPECT_EQ(doc.m_accessLevel, 0);
  for (BOOL flag : {doc.m_statusRead, doc.m_countersRead, doc.m_operationalEventsRead, doc.m_commandEventsRead,
                    doc.m_technologicalEventsRead, doc.m_accessArchiveRead})
    EXPECT_FALSE(flag);
  // Pointers, unlike the flags above, so that Read runs on the document's own progress objects and
  // not on copies.
  for (JournalProgress* p : {&doc.m_operationalProgress, &doc.m_commandProgress, &doc.m_technologicalProgress,
                             &doc.m_accessProgress}) {
    EXPECT_EQ(p->Read().count, 0);
    EXPECT_EQ(p->Read().progress, 0u);
  }
  EXPECT_FALSE(doc.m_context.connection);
  EXPECT_FALSE(doc.m_context.protocol);
  EXPECT_TRUE(doc.m_notifyCallback);
  EXPECT_TRUE(doc.m_reportText.IsEmpty());
  EXPECT_TRUE(doc.m_captionPrefix.IsEmpty());

  // Group addresses and modules in block 1, the first command row in block 3.
  EXPECT_EQ(Bytes(doc.m_pConfig[0] + 1, 4), (std::vector<BYTE>{1, 3, 2, 4}));
  // Blocks are counted from 1 in the comments but indexed from 0 here: block 1 is m_pConfig[0] and
  // block 3 is m_pConfig[2].
  EXPECT_EQ(doc.m_pConfig[0][211], 0x03);
  EXPECT_EQ(Bytes(doc.m_pConfig[2] + 18, 5), (std::vector<BYTE>{0x05, 0x64, 0x00, 0x01, 0x01}));
  EXPECT_EQ(Bytes(doc.m_pConfig[2] + 160, 4), (std::vector<BYTE>{0x00, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(doc.m_pConfig[4] + 2, 4), (std::vector<BYTE>{0xCD, 0x0B, 0xA8, 0xC0}));
  // The name blocks are empty; the reserve block is all 3.
  for (int b = 5; b < 11; ++b) EXPECT_TRUE(AllZero(doc.m_pConfig[b], CONFIG_BLOCK_SIZE)) << "block " << b;
  EXPECT_TRUE(std::all_of(doc.m_pReserveBlock, doc.m_pReserveBlock + RESERVE_BLOCK_SIZE, [](BYTE v) { return v == 3; }));
  EXPECT_TRUE(AllZero(doc.m_pOperationalJournal, JOURNAL_RECORD_COUNT * sizeof(EventRecord)));
  EXPECT_TRUE(AllZero(doc.m_pAccessArchive, JOURNAL_RECORD_COUNT * sizeof(AccessRecord)));
  EXPECT_TRUE(AllZero(doc.m_users, sizeof doc.m_users));
  EXPECT_TRUE(AllZero(doc.m_statusPage0, sizeof doc.m_statusPage0));
}

// Dirties one spot in each of several buffers, restores the defaults and checks which marks are
// gone. The last two marks, in status page 1 and in the origins, must survive, so a reset that
// simply cleared the whole document would fail here.
TEST(NewDocument, DefaultsClearTheDeviceImageButNotStatusPageOneOrOrigins) {
  CDALVCDoc doc;
  std::memset(doc.m_pConfig[10], 0x55, CONFIG_BLOCK_SIZE);
  std::memset(doc.m_pReserveBlock, 0x77, RESERVE_BLOCK_SIZE);
  doc.m_pCommandJournal[3099].state = 1;
  doc.m_pAccessArchive[0].role = 4;
  doc.m_statusPage0[0] = 'Z';
  doc.m_statusPage1[0] = 'Y';
  doc.m_commandCounters[447] = 9;
  doc.m_counterPage3[0] = 9;
  doc.m_clockSetRequest[5] = 9;
  doc.m_origin[0] = ORIGIN_LOCAL_NET;

  doc.SetDefaultConfiguration();

  // A newly built document is the reference, so this test needs no default values of its own; the
  // test above pins many of them.
  const CDALVCDoc fresh;
  for (std::size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b)
    EXPECT_EQ(Bytes(doc.m_pConfig[b], CONFIG_BLOCK_SIZE), Bytes(fresh.m_pConfig[b], CONFIG_BLOCK_SIZE)) << b;
  EXPECT_EQ(Bytes(doc.m_pReserveBlock, RESERVE_BLOCK_SIZE), Bytes(fresh.m_pReserveBlock, RESERVE_BLOCK_SIZE));
  EXPECT_EQ(doc.m_pCommandJournal[3099].state, 0);
  EXPECT_EQ(doc.m_pAccessArchive[0].role, 0);
  EXPECT_EQ(doc.m_statusPage0[0], 0);
  EXPECT_EQ(doc.m_commandCounters[447], 0);
  EXPECT_EQ(doc.m_counterPage3[0], 0);
  EXPECT_EQ(doc.m_clockSetRequest[5], 0);
  EXPECT_EQ(doc.m_statusPage1[0], 'Y');
  EXPECT_EQ(doc.m_origin[0], ORIGIN_LOCAL_NET);
}

// ---------------------------------------------------------------- firmware version

struct VersionCase {
  const char* text;  // the first bytes of status page 0
  int version;
};

class FirmwareVersion : public testing::TestWithParam<VersionCase> {};

// The text is copied without its terminator. The bytes behind it are still zero from construction,
// and a zero byte ends the text for the parser.
TEST_P(FirmwareVersion, IsParsedFromTheStatusText) {
  CDALVCDoc doc;
  doc.m_statusRead = TRUE;
  const std::string text = GetParam().text;
  std::memcpy(doc.m_statusPage0, text.data(), text.size());
  EXPECT_EQ(doc.GetFirmwareVersion(), GetParam().version) << text;
}

// The result is major * 100 + minor, with the minor part read as a number: "2.05" and "2.5" both
// give 2 * 100 + 5 = 205, and "10.12" gives 1012. For the 17-byte limit, "ZEB DALV MO V2.0 " has
// its closing blank at index 16, the last one inside, while "ZEB DALV MODU V2.01 " has it at index
// 19 and is refused with -1.
INSTANTIATE_TEST_SUITE_P(
    StatusTexts, FirmwareVersion,
    testing::Values(VersionCase{"ZEB V2.05 DALV", 205}, VersionCase{"ZEB V2.5 DALV", 205},
                    VersionCase{"ZEB V10.12 DALV", 1012}, VersionCase{"ZEB V2.03 ", 203},
                    VersionCase{"ZEBV2.02 x", 202}, VersionCase{"V10.12 ", 1012},
                    // the text ends at 17 bytes: the blank after the dot must be inside them
                    VersionCase{"ZEB DALV MO V2.0 ", 200}, VersionCase{"ZEB DALV MODU V2.01 ", -1},
                    VersionCase{"ZEB V205 DALV", -1},      // no dot
                    VersionCase{"ZEB V2.05", -1},          // no blank after the dot
                    VersionCase{".05 V2.x ", -1},          // dot at index 0
                    VersionCase{"V.05 ", -1},              // dot at index 1
                    VersionCase{"V2.05 ", -1},             // dot at index 2
                    VersionCase{"ZEB X2.05 DALX", -1},     // no V from three before the dot on
                    VersionCase{"VZEB2.05 DALX", -1},      // the V stands too far before the dot
                    VersionCase{"ABC.05 V", 5},            // a V after the dot: major 0
                    VersionCase{"ZEB V.05 ", 5},           // empty major
                    VersionCase{"ZEB Vx.y ", 0},           // non-numeric parts count 0
                    VersionCase{"ZE V2.9999999999 ", 2147483647}),  // saturates
    [](const testing::TestParamInfo<VersionCase>& i) { return "case" + std::to_string(i.index); });

// The text alone would parse as 205, but m_statusRead is still FALSE. The result -100 keeps "no
// status read" apart from -1, "status read but not parsable".
TEST(FirmwareVersionWithoutStatus, IsMinusHundred) {
  CDALVCDoc doc;
  std::memcpy(doc.m_statusPage0, "ZEB V2.05 ", 10);
  EXPECT_EQ(doc.GetFirmwareVersion(), -100);
}

TEST(FirmwareVersionWithoutStatus, ZeroByteEndsTheText) {
  CDALVCDoc doc;
  doc.m_statusRead = TRUE;
  // The zero byte stands at index 9, right after "2.05", and a blank follows at index 10. The
  // parser must not look past the zero, so it finds no blank after the dot; once index 9 itself
  // becomes a blank, the same page gives 205.
  const char page[] = "ZEB V2.05\0 x";
  std::memcpy(doc.m_statusPage0, page, sizeof page);
  EXPECT_EQ(doc.GetFirmwareVersion(), -1);
  doc.m_statusPage0[9] = ' ';
  EXPECT_EQ(doc.GetFirmwareVersion(), 205);
}

TEST(FirmwareVersionWithoutStatus, ToleratesAFullPageWithoutTerminator) {
  CDALVCDoc doc;
  doc.m_statusRead = TRUE;
  // No zero byte is left in the page, so the parser has to stop by length. There is no dot either,
  // hence -1.
  std::memset(doc.m_statusPage0, 'V', sizeof doc.m_statusPage0);
  EXPECT_EQ(doc.GetFirmwareVersion(), -1);
}

// ---------------------------------------------------------------- current context

TEST(CurrentContext, IsClearedWhenItsDocumentIsDestroyed) {
  // Declared before the documents and so destroyed after them: a document's destruction changes
  // the application's m_pActiveContext, which must still exist then.
  CDALVCApp app;
  auto owner = std::make_unique<CDALVCDoc>();
  auto other = std::make_unique<CDALVCDoc>();
  app.m_pActiveContext = &owner->m_context;
  // Destroying a document that does not own the current context must leave the pointer alone; only
  // the owner's end clears it.
  other.reset();
  EXPECT_EQ(app.m_pActiveContext, &owner->m_context);
  owner.reset();
  EXPECT_EQ(app.m_pActiveContext, nullptr);
}

// ---------------------------------------------------------------- frames

TEST_F(DocFrameTest, ActiveDocumentIsTheActiveChildsDocumentOfThisClass) {
  EXPECT_EQ(GetActiveDoc(), nullptr);  // no child frame
  CDALVCDoc* first = NewDoc();
  ASSERT_NE(first, nullptr);
  CDALVCDoc* second = NewDoc();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The second document was created last, so activating the first child shows that the lookup
  // follows activation and not creation order.
  m_app->frame->MDIActivate(m_app->frame->GetChildFrames().front());
  EXPECT_EQ(GetActiveDoc(), first);

  // The second template opens a document of another class in a child that becomes active. The
  // lookup then gives null and does not fall back to an open CDALVCDoc.
  ASSERT_NE(m_app->DocTemplates()[1]->OpenDocumentFile(CString()), nullptr);
  EXPECT_EQ(GetActiveDoc(), nullptr);  // the active child shows another kind of document
}

TEST_F(DocFrameTest, AnswerFromTheWorkerRefreshesTheStatusThroughTheActiveDocument) {
  std::vector<CWnd*> refreshed;
  SetRefreshStatusHook([&](CWnd* main) { refreshed.push_back(main); });
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  AnswerFn callback = doc->m_notifyCallback;  // a copy, as a request keeps it
  // The callback runs on a thread other than the one that owns the windows. Joining first means
  // the call has finished before the main thread pumps messages, and the refresh is awaited there
  // for up to 5000 ms.
  std::thread worker([callback] { callback(7, nullptr); });
  worker.join();
  ASSERT_TRUE(Lib_Test::PumpUntil([&] { return !refreshed.empty(); }, 5000));
  // Comparing the whole vector also proves that there was exactly one refresh and that it received
  // the main frame.
  EXPECT_EQ(refreshed, std::vector<CWnd*>{m_app->frame.get()});
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(DocFrameTest, AnswerPostedAfterTheMainWindowIsGoneHasNoEffect) {
  int refreshed = 0;
  SetRefreshStatusHook([&](CWnd*) { ++refreshed; });
  CDALVCDoc doc;
  // Taken while the main window still exists, as by a request whose answer arrives only after the
  // window has closed.
  AnswerFn callback = doc.m_notifyCallback;
  m_app->CloseMainFrame();
  callback(0, nullptr);
  // Without this pump a message still waiting in the queue would go unnoticed, and the zero count
  // would prove nothing.
  Lib_Test::PumpPending();
  EXPECT_EQ(refreshed, 0);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST(DeviceNotifyCommand, WithoutMainWindowShowsTheErrorBox) {
  Lib_Test::MessageBoxSink boxes;
  CDALVCApp app;
  int refreshed = 0;
  SetRefreshStatusHook([&](CWnd*) { ++refreshed; });
  CDALVCDoc doc;
  // Called directly on the document because there is no frame to route the command. Without a main
  // window the handler shows one message box and does not reach the refresh hook.
  doc.OnCmdMsg(ID_DEVICE_NOTIFY, nullptr);
  // The hook holds a reference to the local counter, so it is removed before that counter goes out
  // of scope.
  SetRefreshStatusHook({});
  EXPECT_EQ(refreshed, 0);
  // Fatal, because the checks below read the last box and need one to exist.
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Last().text, CString(L"Ошибка"));
  EXPECT_EQ(boxes.Last().caption, CString(L"HMIZEB"));
  EXPECT_EQ(boxes.Last().icon, static_cast<UINT>(MB_ICONINFORMATION));
}

}  // namespace
