// The document view: what it shows per display mode, copying, printing and
// the frame caption.
#include "clipboard.h"
#include "core_test_support.h"
#include "testing/pdfpages.h"

#include "private/qtwnd.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <ostream>
#include <string>
#include <utility>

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
  // What a print dialog showed as it came.
  struct DialogShown {
    UINT lastPage = 0;      // the last page it offered
    bool allPages = false;  // "all pages" chosen
  };
  // Prints the view with the print command into the PDF file `name`; its path.
  // The print dialog is left as it came, or pages `range` are chosen in it,
  // as a user sets them there; `shown` receives what it showed.
  std::string PrintTo(const char* name, DialogShown* shown = nullptr, std::pair<int, int> range = {0, 0}) {
    const std::string pdf = Path(name);
    Lib_Print::SetPrintDialogHook([&](QPrinter& printer, CPrintInfo& info) {
      if (shown) *shown = DialogShown{info.GetMaxPage(), printer.printRange() == QPrinter::AllPages};
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf));
      if (range.first > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(range.first, range.second);
      }
      return true;
    });
    EXPECT_TRUE(Frame()->RouteCommand(ID_FILE_PRINT));
    Lib_Print::SetPrintDialogHook({});
    return pdf;
  }
  // Prints the view into `name`; the pages as read back.
  std::vector<Lib_Test::PdfPage> PrintedPages(const char* name, DialogShown* shown = nullptr) {
    const QString path = QString::fromStdString(PrintTo(name, shown));
    const QString artefact = QString::fromUtf8(name).section(QLatin1Char('.'), 0, 0);
    Lib_Test::SavePdfPagePng(path, 1, artefact + QStringLiteral("_page1"));
    return Lib_Test::ReadPdfPages(path);
  }
  // The pages the preview command shows, as read back.
  std::vector<Lib_Test::PdfPage> PreviewedPages(const char* name) {
    std::vector<Lib_Test::PdfPage> pages;
    const QString artefact = QString::fromUtf8(name).section(QLatin1Char('.'), 0, 0);
    Lib_Print::SetPreviewHook([&](int, const CString& pdf) {
      const QString path = QString::fromStdWString(pdf.Str());
      Lib_Test::SavePdfPagePng(path, 1, artefact + QStringLiteral("_preview_page1"));
      pages = Lib_Test::ReadPdfPages(path);
    });
    EXPECT_TRUE(Frame()->RouteCommand(ID_FILE_PRINT_PREVIEW));
    Lib_Print::SetPreviewHook({});
    return pages;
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
  const std::string pdf = PrintTo("report.pdf");
  EXPECT_GT(m_view->LastPageCount(), 1);
  EXPECT_EQ(Lib_Print::CountPdfPages(CString(pdf)), m_view->LastPageCount());
}

// A report of `pages` pages of numbered lines ("0001 ..."), and the number of
// the first line of page `page`.
class PagedReport {
 public:
  PagedReport(const Lib_RichText::Document& model, int pages) {
    m_perPage = static_cast<int>((297.0 / 25.4 * 1440 - 1440) / model.LineHeightTwips() + 0.01);
    m_lines = pages == 1 ? 3 : (pages - 1) * m_perPage + m_perPage / 2;
  }
  CString Text() const {
    CString text;
    for (int i = 1; i <= m_lines; ++i) text.AppendFormat(L"%04d Строка отчёта\tзначение %d\r\n", i, i);
    return text;
  }
  int Lines() const { return m_lines; }
  int FirstLineOf(int page) const { return (page - 1) * m_perPage + 1; }

 private:
  int m_perPage = 0;
  int m_lines = 0;
};

// A print job and a preview of a journal of 93 pages lay the report out once
// and measure where each page starts once: drawing page 93 costs what
// drawing page 1 costs. The pages hold every line, in order, inside the margins.
TEST_F(ViewTest, APrintJobLaysTheReportOutOnceAndMeasuresEachPageOnce) {
  const PagedReport report(m_view->TextControl().Model(), 93);
  Show(DISPLAY_OPERATIONAL_EVENTS, report.Text());
  const Lib_RichText::Document& model = m_view->TextControl().Model();
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "print");
    const long layouts = model.LayoutPasses();
    const long measured = model.PagesMeasured();
    const auto pages = preview ? PreviewedPages("journal_93.pdf") : PrintedPages("journal_93.pdf");
    ASSERT_EQ(pages.size(), 93u);
    EXPECT_EQ(model.LayoutPasses() - layouts, 1);
    EXPECT_EQ(model.PagesMeasured() - measured, 2 * 93);  // each page once as counted, once as drawn
    EXPECT_TRUE(Lib_Test::PagesHoldNumberedLines(pages, report.Lines(), 36));
  }
}

// Each print prints what its dialog shows: the report's real number of
// pages is offered, and the whole report is printed unless a range is chosen
// in that very dialog, whatever an earlier print chose; a range past the last
// page is told.
using PageRange = std::pair<int, int>;
constexpr PageRange kNoRange{0, 0};
struct PrintCase {
  const char* name;
  int mode;
  int pages;          // the report's length
  PageRange earlier;  // the range an earlier print of it chose
  PageRange chosen;   // the range chosen in this print's dialog
  PageRange printed;
  const wchar_t* box;  // what a box says after the print, if any
};
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class EachPrint : public ViewTest, public testing::WithParamInterface<PrintCase> {};

TEST_P(EachPrint, PrintsThePagesItsDialogShows) {
  const PrintCase& c = GetParam();
  const PagedReport report(m_view->TextControl().Model(), c.pages);
  Show(c.mode, report.Text());
  if (c.earlier != kNoRange) PrintTo("earlier.pdf", nullptr, c.earlier);
  m_boxes.Clear();
  DialogShown shown;
  const std::string pdf = PrintTo("report.pdf", &shown, c.chosen);
  EXPECT_EQ(shown.lastPage, static_cast<UINT>(c.pages));
  EXPECT_TRUE(shown.allPages);
  const auto numbers = Lib_Test::LeadingNumbersPerPage(Lib_Test::ReadPdfPages(QString::fromStdString(pdf)));
  ASSERT_EQ(static_cast<int>(numbers.size()), c.printed.second - c.printed.first + 1);
  ASSERT_FALSE(numbers.front().empty());
  EXPECT_EQ(numbers.front().front(), report.FirstLineOf(c.printed.first));
  EXPECT_EQ(numbers.back().back(), std::min(report.Lines(), report.FirstLineOf(c.printed.second + 1) - 1));
  if (c.box) {
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, CString(c.box));
  } else {
    EXPECT_EQ(m_boxes.Count(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, EachPrint,
    testing::Values(
        PrintCase{"journal_of_93_pages", DISPLAY_OPERATIONAL_EVENTS, 93, kNoRange, kNoRange, {1, 93}, nullptr},
        PrintCase{"journal_of_70_pages_after_a_range", DISPLAY_COMMAND_EVENTS, 70, {2, 3}, kNoRange, {1, 70},
                  nullptr},
        PrintCase{"journal_of_93_pages_after_a_range", DISPLAY_TECHNOLOGICAL_EVENTS, 93, {60, 61}, kNoRange,
                  {1, 93}, nullptr},
        PrintCase{"archive_pages_past_54", DISPLAY_ACCESS_ARCHIVE, 65, kNoRange, {55, 65}, {55, 65}, nullptr},
        PrintCase{"one_page_report_after_a_range", DISPLAY_STATUS, 1, {2, 3}, kNoRange, {1, 1}, nullptr},
        PrintCase{"last_of_three_counter_pages", DISPLAY_COUNTERS, 3, kNoRange, {3, 3}, {3, 3}, nullptr},
        PrintCase{"configuration_of_7_pages", DISPLAY_CONFIGURATION, 7, kNoRange, kNoRange, {1, 7}, nullptr},
        PrintCase{"range_past_the_last_page", DISPLAY_OPERATIONAL_EVENTS, 3, kNoRange, {2, 9}, {2, 3},
                  L"В отчёте 3 стр.: страниц с 4 по 9 в нём нет."}),
    [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

// The print dialog of each report the document builds offers the pages
// the report prints, and the preview shows as many.
TEST_F(ViewTest, EachReportsPrintDialogOffersThePagesItPrints) {
  const std::pair<int, const char*> kinds[] = {{REPORT_STATUS, "status"},
                                               {REPORT_COUNTERS, "counters"},
                                               {REPORT_CONFIGURATION, "configuration"},
                                               {REPORT_SUMMARY, "summary"}};
  for (const auto& [kind, trace] : kinds) {
    SCOPED_TRACE(trace);
    m_doc->BuildReport(kind);
    DialogShown shown;
    const std::string pdf = PrintTo("report.pdf", &shown);
    const int printed = Lib_Print::CountPdfPages(CString(pdf));
    EXPECT_EQ(shown.lastPage, static_cast<UINT>(printed));
    EXPECT_EQ(static_cast<int>(PreviewedPages("report.pdf").size()), printed);
  }
}

// A print still running after its first second shows its page in a window
// whose Stop ends it: the pages so far are printed and a box says so; a
// stopped preview shows no more pages.
TEST_F(ViewTest, AStoppedPrintEndsAtItsPageAndSaysSo) {
  const PagedReport report(m_view->TextControl().Model(), 93);
  Show(DISPLAY_OPERATIONAL_EVENTS, report.Text());
  struct ProgressAtOnce {
    ProgressAtOnce() { Lib_Print::SetProgressDelay(0); }
    ~ProgressAtOnce() { Lib_Print::SetProgressDelay(1000); }
  } const atOnce;
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "print");
    m_boxes.Clear();
    // A user who presses Stop once the window says page 5.
    QString seen;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<QProgressDialog*>(w);
        if (!progress || !progress->isVisible()) continue;
        seen = progress->labelText();
        if (seen.contains(QStringLiteral("страница 5 из 93"))) {
          for (auto* button : progress->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Стоп")) button->click();
        }
      }
    });
    user.start(0);
    const auto pages = preview ? PreviewedPages("stopped.pdf") : PrintedPages("stopped.pdf");
    user.stop();
    EXPECT_EQ(seen, preview ? QStringLiteral("Подготовка предварительного просмотра: страница 5 из 93...")
                            : QStringLiteral("Печать: страница 5 из 93..."));
    EXPECT_EQ(pages.size(), 4u);
    if (preview) {
      EXPECT_EQ(m_boxes.Count(), 0u);
    } else {
      ASSERT_EQ(m_boxes.Count(), 1u);
      EXPECT_EQ(m_boxes.Last().text, CString(L"Печать остановлена: напечатано страниц 4 из 93."));
    }
  }
}

TEST_F(ViewTest, EachViewKindPrintsItsLinesOnEveryPageInsideTheMargins) {
  struct Case {
    const char* name;
    int mode;
    int lines;
  };
  const Case cases[] = {
      {"status.pdf", DISPLAY_STATUS, 150},
      {"configuration.pdf", DISPLAY_CONFIGURATION, 150},  // with its own print tab stops
      {"counters.pdf", DISPLAY_COUNTERS, 40},
      {"operational_events.pdf", DISPLAY_OPERATIONAL_EVENTS, 150},
      {"access_archive.pdf", DISPLAY_ACCESS_ARCHIVE, 5},
      {"summary.pdf", DISPLAY_SUMMARY, 100},  // the lines the view draws, wider than the page: smaller, unbroken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CString text;
    CStringArray summary;
    for (int i = 1; i <= c.lines; ++i) {
      CString line;
      line.Format(L"%04d Строка отчёта\tзначение %d", i, i);
      text += line + L"\r\n";
      summary.Add(line + CString(L' ', 120) + L"последняя колонка");
    }
    m_doc->m_summaryLines = summary;
    Show(c.mode, c.mode == DISPLAY_SUMMARY ? CString(L"9999 прежний отчёт") : text);
    DialogShown shown;
    const auto pages = PrintedPages(c.name, &shown);
    EXPECT_EQ(static_cast<int>(pages.size()), m_view->LastPageCount());
    EXPECT_EQ(shown.lastPage, pages.size());
    EXPECT_TRUE(Lib_Test::PagesHoldNumberedLines(pages, c.lines, 36));
    EXPECT_EQ(Lib_Test::LeadingNumbersPerPage(PreviewedPages(c.name)), Lib_Test::LeadingNumbersPerPage(pages));
  }
}

// A summary wider than the page prints smaller; its print dialog cancelled
// leaves the report text at its own size.
TEST_F(ViewTest, ACancelledPrintLeavesTheTextAtItsOwnSize) {
  CHARFORMAT own;
  m_view->TextControl().GetDefaultCharFormat(own);
  CStringArray summary;
  for (int i = 1; i <= 100; ++i) summary.Add(CString(L"сводка ") + CString(L' ', 160) + L"последняя колонка");
  m_doc->m_summaryLines = summary;
  Show(DISPLAY_SUMMARY, CString());
  bool asked = false;
  Lib_Print::SetPrintDialogHook([&](QPrinter&, CPrintInfo&) {
    asked = true;
    return false;  // cancelled
  });
  EXPECT_TRUE(Frame()->RouteCommand(ID_FILE_PRINT));
  Lib_Print::SetPrintDialogHook({});
  ASSERT_TRUE(asked);
  Show(DISPLAY_STATUS, Lines(3));
  CHARFORMAT after;
  m_view->TextControl().GetDefaultCharFormat(after);
  EXPECT_EQ(after.yHeight, own.yHeight);
}

TEST_F(ViewTest, ConfigurationReportPrintsEachLabelApartFromItsValue) {
  m_doc->BuildReport(REPORT_CONFIGURATION);
  ASSERT_EQ(m_doc->m_displayMode, DISPLAY_CONFIGURATION);
  const auto pages = PrintedPages("configuration_report.pdf");
  ASSERT_FALSE(pages.empty());
  // Labels that end on a tab stop of the printed page keep a gap before their value.
  int labels = 0;
  for (const auto& page : pages) {
    for (size_t i = 0; i < page.words.size(); ++i) {
      const QString& word = page.words[i].text;
      if (word.contains(QLatin1Char(':')) && !word.endsWith(QLatin1Char(':')) && !word[0].isDigit())
        ADD_FAILURE() << "a label runs into its value: " << word.toStdString();
      if (word.endsWith(QLatin1Char(':'))) ++labels;
    }
  }
  EXPECT_GT(labels, 20);
}

TEST_F(ViewTest, ShortReportIsOnePage) {
  Show(DISPLAY_STATUS, Lines(3));
  const std::string pdf = PrintTo("short.pdf");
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
  const std::string pdf = PrintTo("summary_only.pdf");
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

TEST_F(ViewTest, SummaryScrollsBothWaysToItsLastColumnAndLine) {
  // The summary's own header and 40 rows: wider and longer than a view in a
  // frame 1000 pixels wide.
  CStringArray lines;
  const CString header = CString::Loaded(1367);
  ASSERT_NE(header.Find(L"Время ЦТ"), -1);
  lines.Add(header);
  for (int i = 0; i < 40; ++i) lines.Add(header);
  m_doc->m_summaryLines = lines;
  Show(DISPLAY_SUMMARY, CString());
  m_view->GetParentFrame()->MoveWindow(0, 0, 900, 400);
  Lib_Test::PumpPending();
  ASSERT_TRUE(m_view->HasHorizontalScrollBar());
  ASSERT_TRUE(m_view->HasVerticalScrollBar());

  // The keys reach the far right and the bottom: there the last column and
  // the last line are inside the view.
  auto* area = qobject_cast<QAbstractScrollArea*>(Lib_Fw::WidgetOf(m_view));
  ASSERT_NE(area, nullptr);
  CFont font;
  LOGFONT lf;
  SetFaceName(lf, L"Courier New");
  lf.lfHeight = 16;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  font.CreateFontIndirect(&lf);
  CDC measure;
  measure.SelectObject(&font);
  const int textWidth = measure.GetTextExtent(header).cx;
  const int textHeight = 41 * 21;
  for (int i = 0; i < 100; ++i) m_view->OnKeyDown(VK_RIGHT, 1, 0);
  for (int i = 0; i < 100; ++i) m_view->OnKeyDown(VK_DOWN, 1, 0);
  const int dpi = area->logicalDpiX();
  const CPoint pos = m_view->GetScrollPosition();
  EXPECT_GE(pos.x * dpi / 254 + area->viewport()->width() + 2, textWidth);
  EXPECT_GE(-pos.y * dpi / 254 + area->viewport()->height() + 2, textHeight);
  m_view->OnKeyDown(VK_LEFT, 1, 0);
  EXPECT_LT(m_view->GetScrollPosition().x, pos.x);
  m_view->OnKeyDown(VK_UP, 1, 0);
  EXPECT_GT(m_view->GetScrollPosition().y, pos.y);
}

TEST_F(ViewTest, CaptionOfADocumentWithoutALinkShowsTheOfflinePrefix) {
  // A first run chooses English; without the English resources the Russian
  // captions stay in use and are recognised as such.
  ASSERT_EQ(Frame()->m_language, 1);
  m_view->UpdateFrameCaption();
  m_view->UpdateFrameCaption();
  EXPECT_EQ(m_view->GetParentFrame()->GetWindowText(),
            CString(L"Работа без связи с ЗЕБ - ") + m_view->GetDocument()->GetTitle());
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

  // Once its own link is down the caption shows the offline prefix; the
  // document's title stays, so that documents are told apart.
  connected->OnDisconnect();
  connected->m_context.connection->WaitIdle();
  ViewOf(connected)->UpdateFrameCaption();
  EXPECT_EQ(frame->GetWindowText(), CString(L"Работа без связи с ЗЕБ - ") + connected->GetTitle());
}

}  // namespace
