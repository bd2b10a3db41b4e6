// The document's report command: what it hands the report dispatch and what
// it keeps of the result.
#include "../app/doc_test_support.h"
#include "report_context.h"

#include <algorithm>

namespace {

// Builds reports through the document and checks what it keeps: the text, the display mode and the
// summary lines. Without an active document an error box appears, but the empty frame of the
// counters report is still stored. With one, the test builds several reports in a row on the same
// document, so each step also shows what the previous report left behind.
TEST(DocumentReportWithoutActiveDocument, ShowsBox422AndKeepsTheFrame) {
  Lib_Test::MessageBoxSink boxes;
  CDALVCDoc doc;  // no main frame, no active child
  doc.BuildReport(REPORT_COUNTERS);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Last().text.ToUtf8(), "Ошибка");
  const std::string text = doc.m_reportText.ToUtf8();
  EXPECT_NE(text.find(" \r\nСЧЁТЧИКИ КОМАНД \r\n \r\n \r\n"), std::string::npos);
  EXPECT_EQ(doc.m_displayMode, DISPLAY_COUNTERS);
}

TEST_F(DocFrameTest, ReportsOfTheActiveDocument) {
  CDALVCDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(GetActiveDoc(), doc);
  doc->m_origin[3] = 2;  // operational events read locally over the network
  doc->m_operationalProgress.SetCount(1);
  doc->m_pOperationalJournal[0].code.Set(25);
  doc->m_pOperationalJournal[0].state = 1;
  doc->BuildReport(REPORT_OPERATIONAL_EVENTS);
  const std::string text = doc->m_reportText.ToUtf8();
  EXPECT_NE(text.find("События прочитаны:\tлокально по сети \r\n"), std::string::npos);
  EXPECT_NE(text.find("Считано 1 событий \r\n   1:\t00.00.00     00:00:00.000\t Питание \tвкл. \r\n\t \r\n"),
            std::string::npos);
  EXPECT_EQ(doc->m_displayMode, DISPLAY_OPERATIONAL_EVENTS);

  // The summary goes into a list of lines instead of the text, so the operational events text
  // stored before must be cleared.
  doc->BuildReport(REPORT_SUMMARY);
  EXPECT_TRUE(doc->m_reportText.IsEmpty());
  EXPECT_EQ(doc->m_displayMode, DISPLAY_SUMMARY);
  ASSERT_EQ(doc->m_summaryLines.GetSize(), 3 + 14);
  EXPECT_EQ(doc->m_summaryLines[0].ToUtf8(), "СВОДКА");

  // Kind 1 leaves the text empty and the mode at summary, and the count still being 17 shows that
  // the summary lines were not appended a second time.
  doc->BuildReport(1);
  EXPECT_TRUE(doc->m_reportText.IsEmpty());
  EXPECT_EQ(doc->m_displayMode, DISPLAY_SUMMARY);
  EXPECT_EQ(doc->m_summaryLines.GetSize(), 3 + 14);

  doc->BuildReport(REPORT_CONFIGURATION);
  EXPECT_EQ(doc->m_displayMode, DISPLAY_CONFIGURATION);
  EXPECT_NE(doc->m_reportText.ToUtf8().find("КОНФИГУРАЦИЯ ОБОРУДОВАНИЯ"), std::string::npos);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

}  // namespace
