// Rich-text pagination and printing to PDF: measured pages and printed pages agree.
#include "app_support.h"
#include "file_size_limit.h"
#include "printjob.h"
#include "richtext.h"
#include "no_regular_files.h"
#include "testing/pdfpages.h"
#include "testing/seams.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

CString Lines(int count, const wchar_t* body = L"\tстрока\tтекста отчёта") {
  CString text;
  for (int i = 0; i < count; ++i) {
    CString line;
    line.Format(L"%04d%s\r\n", i + 1, body);
    text += line;
  }
  return text;
}

// Prints a rich-text document page by page the way the report view does:
// count the pages first, then measure up to page n and render it. The context
// comes prepared in `mapMode`, as a view prepares it.
class TextPrinter : public IPrintClient {
 public:
  explicit TextPrinter(Lib_RichText::Document& doc, int mapMode = MM_TEXT) : m_doc(doc), m_mapMode(mapMode) {}
  void OnPrepareDC(CDC* dc, CPrintInfo*) override { dc->SetMapMode(m_mapMode); }
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    info->SetMaxPage(2);
    return Lib_Print::PreparePrinting(info);
  }
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override {
    const CRect rc = TextRect(*dc);
    long first = 0;
    int pages = 0;
    while (first < m_doc.GetTextLength()) {
      first = m_doc.FitPage(first, -1, rc.Width(), rc.Height());
      ++pages;
    }
    m_pages = pages;
    info->SetMaxPage(static_cast<UINT>(pages));
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    const CRect rc = TextRect(*dc);
    long first = 0;
    for (UINT p = 1; p < info->m_nCurPage; ++p) first = m_doc.FitPage(first, -1, rc.Width(), rc.Height());
    const long end = m_doc.FitPage(first, -1, rc.Width(), rc.Height());
    m_doc.Render(*dc, first, end, rc);
    m_printed.push_back(first);
  }
  void OnEndPrinting(CDC*, CPrintInfo*) override { m_doc.ReleaseCache(); }

  // The page in twips less half an inch on each side.
  static CRect TextRect(CDC& dc) {
    const int w = dc.GetDeviceCaps(HORZRES) * 1440 / dc.GetDeviceCaps(LOGPIXELSX);
    const int h = dc.GetDeviceCaps(VERTRES) * 1440 / dc.GetDeviceCaps(LOGPIXELSY);
    CRect rc(0, 0, w, h);
    rc.DeflateRect(720, 720);
    return rc;
  }

  Lib_RichText::Document& m_doc;
  int m_mapMode;
  int m_pages = 0;
  std::vector<long> m_printed;
};

class PrintToPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_pdf = m_dir.filePath(QStringLiteral("out.pdf"));
    Lib_Print::SetPrintDialogHook([this](QPrinter& printer, CPrintInfo&) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(m_pdf);
      return m_accept;
    });
  }
  void TearDown() override {
    Lib_Print::SetPrintDialogHook({});
    Lib_Print::SetPreviewHook({});
  }
  // Lines of one page of A4 less the margins.
  int LinesPerPage(const Lib_RichText::Document& doc) const {
    const double h = 297.0 / 25.4 * 1440 - 1440;
    return static_cast<int>(std::floor(h / doc.LineHeightTwips() + 0.01));
  }
  QTemporaryDir m_dir;
  QString m_pdf;
  bool m_accept = true;
};

TEST_F(PrintToPdf, LongTextGivesTheMeasuredPageCount) {
  Lib_RichText::Document doc;
  doc.SetText(Lines(500));
  const int perPage = LinesPerPage(doc);
  ASSERT_GT(perPage, 20);
  const int expected = (500 + perPage - 1) / perPage;

  TextPrinter printer(doc);
  EXPECT_EQ(Lib_Print::PrintDocument(printer), expected);
  EXPECT_EQ(printer.m_pages, expected);
  EXPECT_EQ(Lib_Print::CountPdfPages(CString(m_pdf.toStdWString())), expected);
  ASSERT_EQ(static_cast<int>(printer.m_printed.size()), expected);
  // Page 2 starts right after the lines of page 1.
  CString second;
  second.Format(L"%04d", perPage + 1);
  EXPECT_EQ(doc.GetTextRange(printer.m_printed[1], printer.m_printed[1] + 4), second);
}

TEST_F(PrintToPdf, ExactlyOnePageOfTextIsOnePage) {
  Lib_RichText::Document doc;
  doc.SetText(Lines(1));
  const int perPage = LinesPerPage(doc);
  // The last line's break belongs to it, so a text of perPage lines fits one page.
  doc.SetText(Lines(perPage));
  TextPrinter printer(doc);
  EXPECT_EQ(Lib_Print::PrintDocument(printer), 1);
  doc.SetText(Lines(perPage + 1));
  TextPrinter printer2(doc);
  EXPECT_EQ(Lib_Print::PrintDocument(printer2), 2);
}

TEST_F(PrintToPdf, CancelledDialogPrintsNothing) {
  m_accept = false;
  Lib_RichText::Document doc;
  doc.SetText(Lines(10));
  TextPrinter printer(doc);
  EXPECT_EQ(Lib_Print::PrintDocument(printer), 0);
  EXPECT_TRUE(printer.m_printed.empty());
}

TEST_F(PrintToPdf, EveryLineLandsOnItsPageInsideTheMarginsInEachMappingMode) {
  // A view prepares the printer in its own mapping mode; the text pages come
  // out the same in each, in print and in preview.
  const int total = 130;
  for (int mode : {MM_TEXT, MM_LOMETRIC, MM_TWIPS}) {
    SCOPED_TRACE(mode);
    Lib_RichText::Document doc;
    doc.SetText(Lines(total));
    TextPrinter printer(doc, mode);
    const int printed = Lib_Print::PrintDocument(printer);
    ASSERT_GT(printed, 1);
    const auto pages = Lib_Test::ReadPdfPages(m_pdf);
    ASSERT_EQ(static_cast<int>(pages.size()), printed);
    EXPECT_TRUE(Lib_Test::PagesHoldNumberedLines(pages, total, 36));
    Lib_Test::SavePdfPagePng(m_pdf, 1, QStringLiteral("rich_text_print_mode%1").arg(mode));

    std::vector<Lib_Test::PdfPage> previewed;
    int shown = -1;
    Lib_Print::SetPreviewHook([&](int n, const CString& pdf) {
      shown = n;
      const QString path = QString::fromStdWString(pdf.Str());
      previewed = Lib_Test::ReadPdfPages(path);
      Lib_Test::SavePdfPagePng(path, 1, QStringLiteral("rich_text_preview_mode%1").arg(mode));
    });
    TextPrinter previewer(doc, mode);
    EXPECT_EQ(Lib_Print::PrintPreview(previewer), printed);
    EXPECT_EQ(shown, printed);
    EXPECT_EQ(Lib_Test::LeadingNumbersPerPage(previewed), Lib_Test::LeadingNumbersPerPage(pages));
  }
}

// A user at the topmost dialog, every 20 ms, until stopped: other modal
// windows first go to `atOther` (true: it took that one); the preview's Print
// button is pressed once (the preview is closed after it, or once 20 s went
// by); a print dialog goes to `atPrintDialog`, with whether 20 s went by.
class PreviewUser {
 public:
  PreviewUser(QPrintPreviewDialog& preview, std::function<void(QPrintDialog&, bool late)> atPrintDialog,
              std::function<bool(QWidget*)> atOther = {}) {
    m_since.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this, &preview, atPrintDialog, atOther] {
      QWidget* modal = QApplication::activeModalWidget();
      const bool late = m_since.elapsed() > 20000;
      if (atOther && atOther(modal)) return;
      if (modal == &preview) {
        if (m_printClicked || late) return preview.reject();
        for (QAction* a : preview.findChildren<QAction*>())
          if (a->text() == QStringLiteral("Print")) QMetaObject::invokeMethod(a, "trigger", Qt::QueuedConnection);
        m_printClicked = true;
        return;
      }
      if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) atPrintDialog(*dialog, late);
    });
    m_timer.start(20);
  }

 private:
  QElapsedTimer m_since;
  QTimer m_timer;
  bool m_printClicked = false;
};

// The preview of `client` over `printer`, set up as the program's printer
// printing to the PDF file `name`, as printing shows it.
class PdfPreview {
 public:
  PdfPreview(QPrinter& printer, IPrintClient& client, const QString& name) : dialog(&AsTheProgramsPdf(printer, name)) {
    Lib_Print::SetUpPrintPreview(dialog);
    m_info.m_bPreview = TRUE;
    Lib_Print::RenderPreviewPages(dialog, client, m_info, shown);
  }

 private:
  static QPrinter& AsTheProgramsPdf(QPrinter& printer, const QString& name) {
    printer.setPageLayout(Lib_Print::AppPrinter().pageLayout());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(name);
    return printer;
  }
  CPrintInfo m_info;

 public:
  int shown = -1;  // the pages of the first rendering
  QPrintPreviewDialog dialog;
};

// The file printed to became a pipe after the print dialog let it pass: the
// job writes nothing and says why, instead of waiting for a reader.
TEST_F(PrintToPdf, AFileThatBecameAPipeIsNotPrintedTo) {
  WatchedPipe pipe(m_pdf.toStdString());
  ASSERT_TRUE(pipe.Made());
  Lib_Test::MessageBoxSink boxes;
  Lib_RichText::Document doc;
  doc.SetText(Lines(10));
  TextPrinter printer(doc);
  EXPECT_EQ(Lib_Print::PrintDocument(printer), 0);
  EXPECT_TRUE(printer.m_printed.empty());
  EXPECT_FALSE(pipe.Stuck()) << "the job waited on the pipe";
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Last().text, CString(L"Не удаётся печатать в файл \"") + CString(m_pdf.toStdWString()) +
                                   L"\": это именованный канал, а не файл.");
}

// Print to a file named like a pipe, in the print dialog as printing shows it
// and as the preview's print button shows it: Qt's own check of the name
// (it opens the file for appending) would wait for a reader. The name is
// refused in a box before that, and the dialog stays open on it. A name typed
// without a folder is refused where it leads to a pipe in the home folder
// (where the printer writes it) or in the current folder (where Qt's check
// opens it).
TEST(PrintDialog, AFileNameThatLeadsToAPipeIsRefusedBeforeQtOpensIt) {
  enum class Typed { wholePath, nameInHome, nameInCurrent };
  const std::pair<Typed, const char*> rows[] = {
      {Typed::wholePath, "the whole path typed"},
      {Typed::nameInHome, "a name typed, a pipe of that name in the home folder"},
      {Typed::nameInCurrent, "a name typed, a pipe of that name in the current folder"}};
  for (const auto& [typed, trace] : rows) {
    for (const bool fromPreview : {false, true}) {
      SCOPED_TRACE(std::string(trace) + (fromPreview ? ", from the preview" : ", printing"));
      QTemporaryDir dir;
      const QString name = QStringLiteral("report.pdf");
      const QString pipePath = typed == Typed::nameInHome ? QDir::home().filePath(name) : dir.filePath(name);
      struct RemovedAtTheEnd {
        QString path;
        ~RemovedAtTheEnd() { QFile::remove(path); }
      } const removed{pipePath};
      WatchedPipe pipe(pipePath.toStdString());
      ASSERT_TRUE(pipe.Made());
      const QString typedName = typed == Typed::wholePath ? pipePath : name;
      const QString currentBefore = QDir::currentPath();
      if (typed == Typed::nameInCurrent) {
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
      }
      const QString earlier = dir.filePath(QStringLiteral("earlier.pdf"));
      QPrinter printer;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(earlier);
      PrintDialogs dialogs(printer);
      QPrintPreviewDialog& preview = dialogs.preview;
      Lib_Test::MessageBoxSink boxes;

      // A user, every 20 ms, at the topmost dialog: the preview's print
      // button, the pipe's name typed and Print, then Cancel once a box came
      // (or 20 s went by). Qt's own boxes are closed with their Escape button.
      bool typedIn = false;
      int qtBoxes = 0;
      auto closeQtBox = [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        ++qtBoxes;
        box->reject();
        return true;
      };
      std::optional<PreviewUser> user;
      user.emplace(preview, [&](QPrintDialog& dialog, bool late) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        if (!edit || !buttons || late || boxes.Count() > 0 || qtBoxes > 0) return dialog.reject();
        if (!typedIn && edit->isEnabled()) {
          edit->setText(typedName);
          QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), "click", Qt::QueuedConnection);
          typedIn = true;
        }
      }, closeQtBox);
      const int result = dialogs.Exec(fromPreview);
      user.reset();
      QDir::setCurrent(currentBefore);
      EXPECT_TRUE(typedIn);
      EXPECT_EQ(result, QDialog::Rejected);
      EXPECT_FALSE(pipe.Stuck()) << "Qt's check waited on the pipe";
      EXPECT_FALSE(pipe.Opened()) << "the pipe was opened";
      EXPECT_EQ(qtBoxes, 0) << "Qt's own check of the name ran";
      EXPECT_EQ(printer.outputFileName().toStdString(), earlier.toStdString());
      ASSERT_EQ(boxes.Count(), 1u);
      const QString named = typed == Typed::nameInCurrent ? name : pipePath;
      EXPECT_EQ(boxes.Last().text, CString(L"Не удаётся печатать в файл \"") + CString(named.toStdWString()) +
                                       L"\": это именованный канал, а не файл.");
      EXPECT_EQ(boxes.Last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
  }
}

// What a folder holds, all the way down, in order: "name" for a file,
// "name/" for a folder, "name -> target" for a link.
std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = std::filesystem::relative(e.path(), folder).string();
    if (e.is_symlink()) name += " -> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_directory()) name += "/";
    entries.push_back(name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The print command, its print dialog choosing the PDF file `name`: the
// pages printed.
int PrintWithTheCommand(IPrintClient& client, const QString& name) {
  Lib_Print::SetPrintDialogHook([&](QPrinter& printer, CPrintInfo&) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(name);
    return true;
  });
  const int printed = Lib_Print::PrintDocument(client);
  Lib_Print::SetPrintDialogHook({});
  return printed;
}

// The preview of `client` on `printer`, and a user at the topmost dialog:
// the preview's print button, the PDF file `name` typed in its print dialog
// and Print, "Yes" where Qt asks whether to replace the file. Whether the
// name was typed.
bool PrintFromThePreview(QPrinter& printer, IPrintClient& client, const QString& name) {
  PdfPreview preview(printer, client, name);
  bool typedIn = false;
  auto answerQt = [](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
      QMetaObject::invokeMethod(yes, "click", Qt::QueuedConnection);
    } else {
      box->reject();
    }
    return true;
  };
  const PreviewUser user(preview.dialog, [&](QPrintDialog& dialog, bool late) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (late || typedIn || !edit || !buttons || !edit->isEnabled()) return dialog.reject();
    edit->setText(name);
    QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), "click", Qt::QueuedConnection);
    typedIn = true;
  }, answerQt);
  preview.dialog.exec();
  return typedIn;
}

// A report printed to a PDF file that cannot be written (a disk with no room
// left, a folder that is gone, a printer the job cannot begin on), from the
// print command and from the preview's print button through the print dialog
// a user sees: a box names the file printed to and says why in the words of a
// failed save, the file that was there keeps its bytes (a link stays a link),
// and nothing new is left in the folder; the printer keeps the name for the
// next dialog. With room, the PDF takes the place of the file there, whole.
TEST(PrintToAFile, AFileThatCouldNotBeWrittenIsToldAndTheFileThatWasThereStays) {
  const std::string kOld = "%PDF-1.4 the report printed before";
  struct Row {
    const char* trace;
    bool fromPreview;     // the preview's print button and its print dialog; else the print command
    const char* named;    // the file printed to, in the row's folder
    const char* old;      // the file there before (behind the link where one is named); null: none
    bool fullDisk;
    const char* failing;  // the file the reason is about where it is another one than the one named
    const wchar_t* reason;  // null: printed
    bool cannotBegin = false;  // the printer cannot open what it is to write, so the job cannot begin
  };
  const Row rows[] = {
      {"a file there, a full disk", false, "report.pdf", "report.pdf", true, nullptr, L"диск переполнен"},
      {"a new name, a full disk", false, "report.pdf", nullptr, true, nullptr, L"диск переполнен"},
      {"a link to a file there, a full disk", false, "link.pdf", "real/report.pdf", true, "real/report.pdf",
       L"диск переполнен"},
      {"a folder that is gone", false, "gone/report.pdf", nullptr, false, nullptr, L"папка не существует"},
      {"a file there, room enough", false, "report.pdf", "report.pdf", false, nullptr, nullptr},
      {"a file there, a printer that cannot begin", false, "report.pdf", "report.pdf", false, nullptr, L"ошибка файла",
       true},
      {"the preview's print button, a file there, a full disk", true, "report.pdf", "report.pdf", true, nullptr,
       L"диск переполнен"},
      {"the preview's print button, a new name, a full disk", true, "report.pdf", nullptr, true, nullptr,
       L"диск переполнен"},
  };
  Lib_RichText::Document doc;
  doc.SetText(Lines(200));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.trace);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string named = folder + "/" + row.named;
    if (row.old) {
      const std::string old = folder + "/" + row.old;
      std::filesystem::create_directories(std::filesystem::path(old).parent_path());
      std::ofstream(old, std::ios::binary) << kOld;
      if (old != named) std::filesystem::create_symlink(row.old, named);
    }
    const std::vector<std::string> before = Tree(folder);
    const QString name = QString::fromStdString(named);
    Lib_Test::MessageBoxSink boxes;
    TextPrinter client(doc);
    std::optional<QPrinter> ofPreview;
    QPrinter* printer = row.fromPreview ? &ofPreview.emplace(QPrinter::HighResolution) : &Lib_Print::AppPrinter();
    int printed = -1;
    {
      std::optional<FileSizeLimit> limit;
      if (row.fullDisk) {
        ASSERT_TRUE(limit.emplace(4096).Set());
      }
      if (row.cannotBegin) {
        Lib_Print::SetPrinterBeginHook(
            [&](QPrinter& p) { p.setOutputFileName(QString::fromStdString(folder + "/gone/report.pdf")); });
      }
      if (row.fromPreview) {
        EXPECT_TRUE(PrintFromThePreview(*printer, client, name));
      } else {
        printed = PrintWithTheCommand(client, name);
      }
      Lib_Print::SetPrinterBeginHook({});
    }
    EXPECT_EQ(printer->outputFileName().toStdString(), named);
    if (!row.reason) {
      EXPECT_EQ(boxes.Count(), 0u);
      EXPECT_GT(printed, 1);
      EXPECT_EQ(Lib_Print::CountPdfPages(CString(named)), printed);
      EXPECT_EQ(Tree(folder), before);
      continue;
    }
    CString expected = CString(L"Не удаётся печатать в файл \"") + CString(named) + L"\": ";
    if (row.failing) expected += CString(L"Файл \"") + CString(folder + "/" + row.failing) + L"\": ";
    expected += CString(row.reason) + L".";
    EXPECT_EQ(boxes.Count(), 1u);
    if (boxes.Count() > 0) {
      EXPECT_EQ(boxes.Last().text, expected);
      EXPECT_EQ(boxes.Last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
    if (!row.fromPreview) {
      EXPECT_EQ(printed, 0);
    }
    EXPECT_EQ(Tree(folder), before);
    if (row.old) {
      const std::string now = ReadAll(folder + "/" + row.old);
      EXPECT_TRUE(now == kOld) << "the file there holds " << now.size() << " other bytes";
    }
  }
}

// A page range whose first page comes after its last, in the print dialog as
// printing shows it and as the preview's print button shows it, the last
// page typed as a user types it (the page box of a 93-page report takes "150"
// as "15"): Print is refused in a box naming both ends, and the report's
// pages where the dialog knows them; the dialog stays open on the first page,
// and the range put right is what the dialog gives.
TEST(PrintDialog, ARangeThatEndsBeforeItStartsIsRefusedInWords) {
  struct Case {
    const char* trace;
    bool fromPreview;
    int from;
    const char* typedTo;
    const wchar_t* box;
  };
  const Case cases[] = {
      {"с 92 по 90", false, 92, "90",
       L"В отчёте 93 стр.: в диапазоне «с 92 по 90» первая страница стоит после последней. "
       L"Укажите страницы по возрастанию."},
      {"по 150, cut to 15", false, 92, "150",
       L"В отчёте 93 стр.: в диапазоне «с 92 по 15» первая страница стоит после последней. "
       L"Укажите страницы по возрастанию."},
      {"from the preview", true, 3, "2",
       L"В диапазоне страниц «с 3 по 2» первая страница стоит после последней. Укажите страницы по возрастанию."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
    PrintDialogs dialogs(printer);
    CPrintInfo info;
    info.SetMaxPage(93);
    Lib_Print::SetUpPrintDialog(dialogs.printing, info);
    Lib_Test::MessageBoxSink boxes;

    // A user at the print dialog: the range typed and Print; once a box came
    // and went, where the dialog stands, then the last page put right and Print.
    int step = 0;
    bool openAfterBox = false, focusOnFirst = false;
    auto atPrintDialog = [&](QPrintDialog& dialog, bool late) {
      auto* range = dialog.findChild<QRadioButton*>(QStringLiteral("printRange"));
      auto* from = dialog.findChild<QSpinBox*>(QStringLiteral("from"));
      auto* to = dialog.findChild<QSpinBox*>(QStringLiteral("to"));
      auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
      if (late || !range || !from || !to || !buttons) return dialog.reject();
      auto print = [&] { QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), "click", Qt::QueuedConnection); };
      if (step == 0) {
        // The page range is among the options the dialog shows on request.
        for (auto* button : dialog.findChildren<QPushButton*>())
          if (!from->isVisible() && button->text().contains(QStringLiteral("Options"))) button->click();
        range->setChecked(true);
        from->setValue(c.from);
        to->selectAll();
        QTest::keyClicks(to, QString::fromLatin1(c.typedTo));
        print();
        step = 1;
      } else if (step == 1 && boxes.Count() > 0 && dialog.findChildren<QMessageBox*>().isEmpty()) {
        openAfterBox = dialog.isVisible();
        QWidget* focus = dialog.focusWidget();
        focusOnFirst = focus && (focus == from || from->isAncestorOf(focus));
        to->setValue(c.from);
        print();
        step = 2;
      }
    };
    if (c.fromPreview) {
      const PreviewUser user(dialogs.preview, atPrintDialog);
      dialogs.Exec(true);
    } else {
      QElapsedTimer since;
      since.start();
      QTimer user;
      QObject::connect(&user, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == &dialogs.printing) atPrintDialog(dialogs.printing, since.elapsed() > 20000);
      });
      user.start(20);
      EXPECT_EQ(dialogs.Exec(false), QDialog::Accepted);
      EXPECT_EQ(printer.printRange(), QPrinter::PageRange);
      EXPECT_EQ(printer.fromPage(), c.from);
      EXPECT_EQ(printer.toPage(), c.from);
    }
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, CString(c.box));
    EXPECT_EQ(boxes.Last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(openAfterBox);
    EXPECT_TRUE(focusOnFirst);
  }
}

// The preview shows every page; the print dialog of its print button offers
// those pages, and the range a user chooses there is what is printed.
TEST_F(PrintToPdf, ThePreviewsPrintButtonPrintsTheRangeItsDialogChose) {
  Lib_RichText::Document doc;
  const int perPage = LinesPerPage(doc);
  doc.SetText(Lines(3 * perPage));
  TextPrinter client(doc);
  QPrinter printer(QPrinter::HighResolution);
  PdfPreview preview(printer, client, m_pdf);

  // A user, every 20 ms, at the topmost dialog: the preview's print button,
  // then pages 2 to 3 and Print (or Cancel once 20 s went by).
  int offered = 0;
  {
    const PreviewUser user(preview.dialog, [&](QPrintDialog& dialog, bool late) {
      auto* range = dialog.findChild<QRadioButton*>(QStringLiteral("printRange"));
      auto* from = dialog.findChild<QSpinBox*>(QStringLiteral("from"));
      auto* to = dialog.findChild<QSpinBox*>(QStringLiteral("to"));
      auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
      if (late || !range || !from || !to || !buttons) return dialog.reject();
      offered = to->value();
      range->setChecked(true);
      from->setValue(2);
      to->setValue(3);
      QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), "click", Qt::QueuedConnection);
    });
    preview.dialog.exec();
  }
  EXPECT_EQ(preview.shown, 3);
  EXPECT_EQ(offered, 3);
  const auto numbers = Lib_Test::LeadingNumbersPerPage(Lib_Test::ReadPdfPages(m_pdf));
  ASSERT_EQ(numbers.size(), 2u);
  ASSERT_FALSE(numbers.front().empty());
  EXPECT_EQ(numbers.front().front(), perPage + 1);
  EXPECT_EQ(numbers.back().back(), 3 * perPage);
}

TEST(RichTextPagination, LongLinesWrapToThePageWidth) {
  Lib_RichText::Document doc;
  CString longLine;
  for (int i = 0; i < 60; ++i) longLine += L"слово ";
  doc.SetText(longLine);
  const long oneLine = doc.FitPage(0, -1, 100000, static_cast<long>(doc.LineHeightTwips()) + 1);
  EXPECT_EQ(oneLine, doc.GetTextLength());
  const long narrow = doc.FitPage(0, -1, 2000, static_cast<long>(doc.LineHeightTwips()) + 1);
  EXPECT_GT(narrow, 0);
  EXPECT_LT(narrow, doc.GetTextLength());
}

TEST(RichTextPagination, EveryMeasureMakesProgressEvenOnATinyPage) {
  Lib_RichText::Document doc;
  doc.SetText(Lines(5));
  long first = 0;
  int pages = 0;
  while (first < doc.GetTextLength() && pages < 100) {
    first = doc.FitPage(first, -1, 5000, 10);  // less than one line high
    ++pages;
  }
  EXPECT_EQ(pages, 5);
}

TEST(RichTextModel, LineBreaksCountAsOneCharacterAndFormatsFollowTheirMask) {
  Lib_RichText::Document doc;
  doc.SetText(L"ab\r\ncd\re\nf");
  EXPECT_EQ(doc.GetTextLength(), 9);
  EXPECT_EQ(doc.GetTextRange(1, 5), CString(L"b\r\ncd"));
  CHARFORMAT cf;
  cf.dwMask = CFM_SIZE | CFM_BOLD;
  cf.yHeight = 240;
  cf.dwEffects = CFE_BOLD | CFE_ITALIC;  // italic is not in the mask
  doc.SetCharFormat(cf);
  EXPECT_EQ(doc.GetCharFormat().yHeight, 240);
  EXPECT_EQ(doc.GetCharFormat().dwEffects & (CFE_BOLD | CFE_ITALIC), static_cast<DWORD>(CFE_BOLD));
  EXPECT_EQ(doc.FontTwips().pixelSize(), 240);
  PARAFORMAT pf;
  pf.dwMask = PFM_TABSTOPS;
  pf.cTabCount = 3;
  pf.rgxTabs[0] = 360;
  pf.rgxTabs[1] = 720;
  pf.rgxTabs[2] = 4680;
  doc.SetParaFormat(pf);
  EXPECT_EQ(doc.GetParaFormat().cTabCount, 3);
  EXPECT_EQ(doc.GetParaFormat().rgxTabs[2], 4680);
}

TEST(RichTextModel, TabStopsInTwipsPlaceTheTextAfterATab) {
  // A tab stop far to the right pushes the text past a narrow page: the line wraps.
  Lib_RichText::Document doc;
  doc.SetText(L"a\tb");
  PARAFORMAT pf;
  pf.dwMask = PFM_TABSTOPS;
  pf.cTabCount = 1;
  pf.rgxTabs[0] = 6000;
  doc.SetParaFormat(pf);
  const long h = static_cast<long>(doc.LineHeightTwips()) + 1;
  EXPECT_EQ(doc.FitPage(0, -1, 9000, h), 3);
  EXPECT_LT(doc.FitPage(0, -1, 4000, h), 3);
}

}  // namespace
