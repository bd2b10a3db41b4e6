// The document view: what it shows per display mode, copying, printing and
// the frame caption.
#include "clipboard.h"
#include "core_test_support.h"

#include <QPrinter>

namespace {

class ViewTest : public AppCoreTest {
 protected:
  void SetUp() override {
    AppCoreTest::SetUp();
    Start();
    m_doc = NewDoc();
    ASSERT_NE(m_doc, nullptr);
    m_view = ViewOf(m_doc);
    ASSERT_NE(m_view, nullptr);
  }
  void Show(int mode, const CString& text) {
    m_doc->m_reportText = text;
    m_doc->m_displayMode = mode;
    m_doc->UpdateAllViews(nullptr);
  }
  static CString Lines(int n) {
    CString text;
    for (int i = 0; i < n; ++i) text.AppendFormat(L"Строка отчёта\t%d\r\n", i);
    return text;
  }
  CDALVCDoc* m_doc = nullptr;
  CDALVCView* m_view = nullptr;
};

TEST_F(ViewTest, NewDocumentShowsTheSplashAndCannotPrint) {
  EXPECT_EQ(m_doc->m_displayMode, DISPLAY_SPLASH);
  EXPECT_FALSE(m_view->TextControl().IsWindowVisible());
  for (UINT id : {57606u, 57607u, 57609u}) EXPECT_FALSE(Frame()->IsMenuItemEnabled(id)) << id;
  Show(DISPLAY_STATUS, L"статус");
  EXPECT_TRUE(m_view->TextControl().IsWindowVisible());
  EXPECT_EQ(m_view->TextControl().GetWindowText(), CString(L"статус"));
  for (UINT id : {57606u, 57607u, 57609u}) EXPECT_TRUE(Frame()->IsMenuItemEnabled(id)) << id;
}

TEST_F(ViewTest, PrintingALongReportGivesThePagesTheViewCounted) {
  Show(DISPLAY_OPERATIONAL_EVENTS, Lines(400));
  const std::string pdf = Path("report.pdf");
  UINT offered = 0;
  Lib_Print::SetPrintDialogHook([&](QPrinter& printer, CPrintInfo& info) {
    offered = info.GetMaxPage();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  EXPECT_TRUE(Frame()->RouteCommand(ID_FILE_PRINT));
  Lib_Print::SetPrintDialogHook({});
  EXPECT_EQ(offered, 54u);
  EXPECT_GT(m_view->LastPageCount(), 1);
  EXPECT_EQ(Lib_Print::CountPdfPages(CString(pdf)), m_view->LastPageCount());
}

TEST_F(ViewTest, ShortReportIsOnePage) {
  Show(DISPLAY_STATUS, Lines(3));
  const std::string pdf = Path("short.pdf");
  Lib_Print::SetPrintDialogHook([&](QPrinter& printer, CPrintInfo&) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  EXPECT_TRUE(Frame()->RouteCommand(ID_FILE_PRINT));
  Lib_Print::SetPrintDialogHook({});
  EXPECT_EQ(m_view->LastPageCount(), 1);
  EXPECT_EQ(Lib_Print::CountPdfPages(CString(pdf)), 1);
}

TEST_F(ViewTest, CopyTakesWhatEachDisplayModeShows) {
  m_doc->m_summaryLines = CStringArray{CString(L"первая"), CString(L"вторая")};
  struct Case {
    int mode;
    bool selectPart;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {DISPLAY_OPERATIONAL_EVENTS, true, L"abcdef"},  // the whole report even with a selection
      {DISPLAY_ACCESS_ARCHIVE, false, L"abcdef"},
      {DISPLAY_COUNTERS, true, L"abcdef"},
      {DISPLAY_STATUS, false, L"abcdef"},  // nothing selected: everything
      {DISPLAY_STATUS, true, L"bc"},       // the selection only
      {DISPLAY_CONFIGURATION, true, L"bc"},
      {DISPLAY_SUMMARY, false, L"первая\r\nвторая"},  // the lines the view draws
  };
  for (const Case& c : cases) {
    Lib_Clipboard::SetText(L"-");
    Show(c.mode, L"abcdef");
    if (c.selectPart) m_view->TextControl().SetSel(1, 3);
    EXPECT_TRUE(Frame()->RouteCommand(ID_EDIT_COPY));
    EXPECT_EQ(Lib_Clipboard::GetText(), CString(c.expected)) << c.mode << " " << c.selectPart;
  }
}

TEST_F(ViewTest, SummaryModePrintsTheSummaryLinesNotTheEarlierReport) {
  Show(DISPLAY_STATUS, Lines(300));
  m_doc->m_summaryLines = CStringArray{CString(L"сводка 1"), CString(L"сводка 2")};
  Show(DISPLAY_SUMMARY, m_doc->m_reportText);
  EXPECT_FALSE(m_view->TextControl().IsWindowVisible());
  EXPECT_EQ(m_view->TextControl().GetWindowText(), CString(L"сводка 1\r\nсводка 2"));
  const std::string pdf = Path("summary.pdf");
  Lib_Print::SetPrintDialogHook([&](QPrinter& printer, CPrintInfo&) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  EXPECT_TRUE(Frame()->RouteCommand(ID_FILE_PRINT));
  Lib_Print::SetPrintDialogHook({});
  EXPECT_EQ(Lib_Print::CountPdfPages(CString(pdf)), 1);
}

TEST_F(ViewTest, KeyboardScrollsInLowMetricStepsWithinTheArea) {
  Show(DISPLAY_SUMMARY, CString());
  m_view->GetParentFrame()->MoveWindow(0, 0, 200, 150);
  m_view->MoveWindow(0, 0, 150, 100);
  Lib_Test::PumpPending();
  if (!m_view->HasVerticalScrollBar()) GTEST_SKIP() << "the view is large enough for its area";
  // Positions are kept in whole pixels: a 50-unit step comes back within a pixel.
  m_view->OnKeyDown(VK_DOWN, 1, 0);
  EXPECT_NEAR(m_view->GetScrollPosition().y, -50, 3);
  m_view->OnKeyDown(VK_UP, 1, 0);
  EXPECT_EQ(m_view->GetScrollPosition().y, 0);
  m_view->OnKeyDown(VK_PRIOR, 1, 0);
  EXPECT_EQ(m_view->GetScrollPosition().y, 0);
  m_view->OnKeyDown(VK_RIGHT, 1, 0);
  EXPECT_NEAR(m_view->GetScrollPosition().x, 50, 3);
  m_view->OnKeyDown(VK_LEFT, 1, 0);
  EXPECT_EQ(m_view->GetScrollPosition().x, 0);
}

TEST_F(ViewTest, CaptionOfADocumentWithoutALinkShowsTheOfflinePrefix) {
  // A first run chooses English; without the English resources the Russian
  // captions stay in use and are recognised as such.
  ASSERT_EQ(Frame()->m_language, 1);
  m_view->UpdateFrameCaption();
  m_view->UpdateFrameCaption();
  EXPECT_EQ(m_view->GetParentFrame()->GetWindowText(), CString(L"Работа без связи с ЗЕБ - "));
}

class ConnectedViewTest : public ConnectedCoreTest {};

TEST_F(ConnectedViewTest, CaptionFollowsItsOwnDocumentsLinkNotTheActiveOne) {
  Start();
  CDALVCDoc* connected = NewDoc();
  ASSERT_NE(connected, nullptr);
  Connect(connected);
  const CString prefix(L"Работа с подключением к ЗЕБ - ");
  connected->m_captionPrefix = prefix;
  CFrameWnd* frame = ViewOf(connected)->GetParentFrame();
  frame->SetWindowText(prefix + connected->GetTitle());
  ASSERT_NE(NewDoc(), nullptr);  // an offline document becomes the active one
  ViewOf(connected)->UpdateFrameCaption();
  EXPECT_EQ(frame->GetWindowText(), prefix + connected->GetTitle());

  // Once its own link is down the caption shows the offline prefix alone.
  connected->OnDisconnect();
  connected->m_context.connection->WaitIdle();
  ViewOf(connected)->UpdateFrameCaption();
  EXPECT_EQ(frame->GetWindowText(), CString(L"Работа без связи с ЗЕБ - "));
}

}  // namespace
