/*
 * Turns a PDF into data a test can check, by running poppler's command-line tools and parsing what
 * they print. ReadPdfPages merges two views of the document: word boxes with page sizes, and the
 * text line by line. PagesHoldNumberedLines works on that result, comparing the number at the
 * start of each line with a running count and each word's box with the margins. SavePdfPagePng is
 * separate and renders one page to an image through the same process helper.
 */
#include "pdfpages.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace Lib_Test {
namespace {

// Standard output of a poppler tool, or a null string when it fails.
QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // Waits up to 60 seconds. A tool that cannot be started, times out, crashes or returns a nonzero
  // code gives the null string that callers test with isNull().
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString Unescape(QString s) {
  s.replace(QLatin1String("&lt;"), QLatin1String("<"));
  s.replace(QLatin1String("&gt;"), QLatin1String(">"));
  s.replace(QLatin1String("&quot;"), QLatin1String("\""));
  s.replace(QLatin1String("&#39;"), QLatin1String("'"));
  // Must come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand first would
  // turn it into "<".
  s.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return s;
}

}  // namespace

std::vector<PdfPage> ReadPdfPages(const QString& path) {
  std::vector<PdfPage> pages;
  const QString boxes = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
  const QString layout = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  // An empty result means that a tool failed or that no page was recognised; callers cannot tell
  // the two apart.
  if (boxes.isNull() || layout.isNull()) return pages;
  static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
  static const QRegularExpression wordRe(
      QStringLiteral("<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"));
  for (const QString& chunk : boxes.split(QStringLiteral("</page>"))) {
    const auto pm = pageRe.match(chunk);
    // The piece after the last "</page>" holds only closing markup and is skipped here.
    if (!pm.hasMatch()) continue;
    PdfPage page;
    page.width = pm.captured(1).toDouble();
    page.height = pm.captured(2).toDouble();
    for (auto it = wordRe.globalMatch(chunk); it.hasNext();) {
      const auto wm = it.next();
      page.words.push_back(PdfWord{Unescape(wm.captured(5)), wm.captured(1).toDouble(), wm.captured(2).toDouble(),
                                   wm.captured(3).toDouble(), wm.captured(4).toDouble()});
    }
    pages.push_back(std::move(page));
  }
  // pdftotext ends every page with a form feed.
  const QStringList texts = layout.split(QLatin1Char('\f'));
  // Two pages give three pieces, the last one empty after the final form feed, so the loop is
  // bounded by both counts.
  for (size_t i = 0; i < pages.size() && i < static_cast<size_t>(texts.size()); ++i) {
    for (const QString& line : texts[static_cast<qsizetype>(i)].split(QLatin1Char('\n'))) {
      // Trimming drops the indent that -layout keeps; LeadingNumbersPerPage needs the digits at
      // the very start of the line.
      if (!line.trimmed().isEmpty()) pages[i].lines.append(line.trimmed());
    }
  }
  return pages;
}

// Gives one list per page and one number per line, so indexes match `pages` and `lines`. "12 abc"
// gives 12; a line without leading digits gives 0, which never equals an expected number, as those
// start at 1.
std::vector<std::vector<int>> LeadingNumbersPerPage(const std::vector<PdfPage>& pages) {
  std::vector<std::vector<int>> out;
  static const QRegularExpression number(QStringLiteral("^[0-9]+"));
  for (const PdfPage& page : pages) {
    out.emplace_back();
    for (const QString& line : page.lines) out.back().push_back(number.match(line).captured(0).toInt());
  }
  return out;
}

// Numbering must run from 1 to `total` without gaps or repeats and carry on across pages. A page
// with no lines fails at once.
testing::AssertionResult PagesHoldNumberedLines(const std::vector<PdfPage>& pages, int total, double marginPt) {
  const auto numbers = LeadingNumbersPerPage(pages);
  int expected = 1;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (numbers[p].empty()) return testing::AssertionFailure() << "page " << p + 1 << " is blank";
    for (size_t i = 0; i < numbers[p].size(); ++i) {
      if (numbers[p][i] != expected)
        return testing::AssertionFailure() << "page " << p + 1 << " line " << i + 1 << " is \""
                                           << pages[p].lines[static_cast<qsizetype>(i)].toStdString()
                                           << "\", expected line " << expected;
      ++expected;
    }
    const double slack = 0.5;  // the boxes pdftotext reports are rounded
    for (const PdfWord& w : pages[p].words) {
      // With a margin of 36 on a page 595 wide, a word may start at 35.5 or later and must end by
      // 559.5.
      if (w.xMin < marginPt - slack || w.yMin < marginPt - slack || w.xMax > pages[p].width - marginPt + slack ||
          w.yMax > pages[p].height - marginPt + slack)
        return testing::AssertionFailure() << "page " << p + 1 << ": \"" << w.text.toStdString()
                                           << "\" lies outside the margins at (" << w.xMin << ", " << w.yMin
                                           << ")-(" << w.xMax << ", " << w.yMax << ")";
    }
  }
  // Catches lines missing at the end, which the loop cannot see. With no pages and a total of 5 it
  // reports 0 of 5.
  if (expected != total + 1) return testing::AssertionFailure() << "the last line printed is " << expected - 1
                                                                  << " of " << total;
  return testing::AssertionSuccess();
}

QString SavePdfPagePng(const QString& pdf, int page, const QString& name) {
  QDir dir(QDir::current().filePath(QStringLiteral("artefacts")));
  // Creates the "artefacts" folder itself, under the current directory, and succeeds if it already
  // exists.
  if (!dir.mkpath(QStringLiteral("."))) return QString();
  const QString base = dir.filePath(name);
  const QString n = QString::number(page);
  // The same number for -f and -l selects one page, counted from 1. With -singlefile the tool adds
  // only ".png" to the base name, without a page number, which is why the returned path can be
  // built below.
  if (Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                        QStringLiteral("-singlefile"), QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                        pdf, base})
          .isNull())
    return QString();
  return base + QStringLiteral(".png");
}

}  // namespace Lib_Test
