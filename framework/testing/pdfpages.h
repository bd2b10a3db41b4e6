// Reading printed output in tests: the text of each page of a PDF file and
// where its words lie (poppler's pdftotext), and a page as a PNG artefact for
// a person to look at (pdftoppm).
#pragma once
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace Lib_Test {

struct PdfWord {
  QString text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points from the page's top-left corner
};

struct PdfPage {
  double width = 0, height = 0;  // points
  QStringList lines;             // the page's non-blank lines, top to bottom, layout kept
  std::vector<PdfWord> words;
};

// The pages of `path`; empty when the file cannot be read.
std::vector<PdfPage> ReadPdfPages(const QString& path);

// The number that starts each line, page by page ("0012 ..." gives 12).
std::vector<std::vector<int>> LeadingNumbersPerPage(const std::vector<PdfPage>& pages);

// Success when the pages hold the lines numbered 1..total, each once, in
// order, no page blank, and every word at least `marginPt` points inside
// the page's edges.
testing::AssertionResult PagesHoldNumberedLines(const std::vector<PdfPage>& pages, int total, double marginPt);

// Page `page` (from 1) of `pdf` as "<working folder>/artefacts/<name>.png";
// the path written, or empty on failure.
QString SavePdfPagePng(const QString& pdf, int page, const QString& name);

}  // namespace Lib_Test
