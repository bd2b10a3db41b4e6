/*
 * Holds a plain text with one character format and one set of tab stops, and lays it out twice: in
 * twips for paging and printing, and in pixels for the control on screen. Document owns the text
 * and formats and keeps one cached layout, which a change throws away. FormatRange measures a page
 * with FitPage and then draws it with Render, or leaves the drawing to DisplayBand. On screen,
 * ReportTextLayout reads the same Document by reference for tab stops and the widest line, so a
 * change goes to the Document first and to the widget after it.
 */
#include "richtext.h"

#include "appkit_private.h"
#include "clipboard.h"
#include "stdids.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <optional>

namespace Lib_RichText {

// Gives the position after each tab, from the widths of the texts between tabs; the last piece
// follows the last tab, so its width is not used. With pieces 500, 300 and 0, one stop at 1000 and
// a default of 720, the first tab lands on 1000; the second starts at 1300 and, with no stop
// beyond, goes to the next multiple, 1440. defaultTab must not be zero, since it divides.
std::vector<double> TabPositions(const std::vector<double>& pieces, const LONG* stops, int stopCount,
                                 long defaultTab) {
  std::vector<double> out;
  if (pieces.size() < 2) return out;
  out.reserve(pieces.size() - 1);
  double x = 0;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    x += pieces[i];
    // Rounding to whole twips keeps a text that ends a fraction short of a stop from landing on
    // it: 719.6 counts as 720, and the tab moves on to the next stop.
    const long reached = std::lround(x);
    double next = static_cast<double>((reached / defaultTab + 1) * defaultTab);
    // The first stop beyond the text wins, so the stops have to be in ascending order.
    for (int k = 0; k < stopCount; ++k) {
      if (stops[k] > reached) {
        next = stops[k];
        break;
      }
    }
    out.push_back(next);
    x = next;
  }
  return out;
}

// Chooses the stops from widths in twips even for the screen and scales only the finished
// positions, so that screen and paper agree on the stop each tab goes to. The list holds one left
// tab for each tab character, in order.
QList<QTextOption::Tab> LineTabs(const QString& line, const QFontMetricsF& twips, double unitsPerTwip,
                                 const PARAFORMAT& pf) {
  QList<QTextOption::Tab> tabs;
  if (!line.contains(QLatin1Char('\t'))) return tabs;
  std::vector<double> pieces;
  for (const QString& piece : line.split(QLatin1Char('\t'))) pieces.push_back(twips.horizontalAdvance(piece));
  for (double at : TabPositions(pieces, pf.rgxTabs, pf.cTabCount))
    tabs.append(QTextOption::Tab(at * unitsPerTwip, QTextOption::LeftTab));
  return tabs;
}

// One layout of the whole text for one width in twips. The lines of all paragraphs stand in one
// list ordered by start, which the binary search in LineAt relies on; a line finds its QTextLayout
// through its paragraph number.
struct Document::Layout {
  long width = -1;
  std::vector<std::unique_ptr<QTextLayout>> paras;  // one per paragraph
  std::vector<long> paraStart;
  std::vector<Line> lines;
};

Document::Document() {
  // The mask names the fields that hold a value, and SetCharFormat adds to it. Heights are in
  // twips, twenty to the point, so 200 is a 10 point font.
  m_cf.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  m_cf.yHeight = 200;
  m_cf.bPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::wcsncpy(m_cf.szFaceName, L"Courier New", LF_FACESIZE - 1);
}

// Stands after the definition of Layout, because deleting the cached layout needs the complete
// type.
Document::~Document() = default;

// Stores each line break as a single \n, whether it came as CR LF, a lone CR or a lone LF, so a
// break counts as one character in all offsets. Returns false when the converted text equals the
// present one; revision and layout then stay as they are.
bool Document::SetText(const CString& text) {
  std::wstring plain;
  const std::wstring& s = text.Str();
  plain.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // Without a further CR, find gives npos; cut down to the size, it makes the append take the
    // rest of the text and the loop end.
    const size_t cr = std::min(s.find(L'\r', i), s.size());
    plain.append(s, i, cr - i);
    if (cr == s.size()) break;
    plain += L'\n';
    i = cr + (cr + 1 < s.size() && s[cr + 1] == L'\n' ? 2 : 1);
  }
  if (plain == m_text) return false;
  m_text = std::move(plain);
  Changed();
  return true;
}

// Has to follow every change of text or format: the revision tells ReportTextLayout that its
// measurements are out of date, and the cached page layout no longer fits.
void Document::Changed() {
  ++m_revision;
  ReleaseCache();
}

CString Document::GetText() const { return GetTextRange(0, GetTextLength()); }

// Offsets count a break as one character, but the result spells it as CR LF, so it can be longer
// than last - first: the range 0 to 3 of a, break, b gives four characters. A negative last means
// the end of the text, and a last before first gives an empty string.
CString Document::GetTextRange(long first, long last) const {
  first = std::clamp(first, 0L, GetTextLength());
  last = last < 0 ? GetTextLength() : std::clamp(last, first, GetTextLength());
  std::wstring out;
  for (long i = first; i < last; ++i) {
    if (m_text[static_cast<size_t>(i)] == L'\n') out += L"\r\n";
    else out += m_text[static_cast<size_t>(i)];
  }
  return CString(std::move(out));
}

namespace {
// The mask takes part, so naming a field for the first time counts as a change even when its value
// stays the same. The face name is compared over the whole buffer, including what follows its
// terminator.
bool SameCharFormat(const CHARFORMAT& a, const CHARFORMAT& b) {
  return a.dwMask == b.dwMask && a.dwEffects == b.dwEffects && a.yHeight == b.yHeight && a.yOffset == b.yOffset &&
         a.crTextColor == b.crTextColor && a.bCharSet == b.bCharSet && a.bPitchAndFamily == b.bPitchAndFamily &&
         std::wmemcmp(a.szFaceName, b.szFaceName, LF_FACESIZE) == 0;
}
}  // namespace

// Takes over only the fields named in cf.dwMask and leaves the others: a mask of CFM_BOLD with no
// effects set turns bold off and touches nothing else. The result tells the caller whether the
// widget needs the formats applied again.
bool Document::SetCharFormat(const CHARFORMAT& cf) {
  const CHARFORMAT before = m_cf;
  const DWORD m = cf.dwMask;
  if (m & CFM_SIZE) m_cf.yHeight = cf.yHeight;
  if (m & CFM_OFFSET) m_cf.yOffset = cf.yOffset;
  if (m & CFM_COLOR) {
    m_cf.crTextColor = cf.crTextColor;
    m_cf.dwEffects = (m_cf.dwEffects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
  }
  if (m & CFM_CHARSET) m_cf.bCharSet = cf.bCharSet;
  if (m & CFM_FACE) {
    std::wmemcpy(m_cf.szFaceName, cf.szFaceName, LF_FACESIZE);
    // The caller's buffer may be filled to its last character, so the copy is terminated here.
    m_cf.szFaceName[LF_FACESIZE - 1] = 0;
    m_cf.bPitchAndFamily = cf.bPitchAndFamily;
  }
  // One value serves as mask bit and effect bit, which works because the CFM_ and CFE_ constants
  // of these effects are equal.
  for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED}) {
    if (m & bit) m_cf.dwEffects = (m_cf.dwEffects & ~bit) | (cf.dwEffects & bit);
  }
  m_cf.dwMask |= m;
  if (SameCharFormat(before, m_cf)) return false;
  Changed();
  return true;
}

// Only tab stops are taken over; a format without PFM_TABSTOPS changes nothing and gives false.
// The count is held between 0 and MAX_TAB_STOPS before it is used to read the arrays.
bool Document::SetParaFormat(const PARAFORMAT& pf) {
  if (!(pf.dwMask & PFM_TABSTOPS)) return false;
  const short count = static_cast<short>(std::clamp<int>(pf.cTabCount, 0, MAX_TAB_STOPS));
  // The mask is tested too, so setting an empty list for the first time still counts as a change.
  if ((m_pf.dwMask & PFM_TABSTOPS) && count == m_pf.cTabCount &&
      std::equal(pf.rgxTabs, pf.rgxTabs + count, m_pf.rgxTabs))
    return false;
  m_pf.cTabCount = count;
  for (int i = 0; i < MAX_TAB_STOPS; ++i) m_pf.rgxTabs[i] = i < m_pf.cTabCount ? pf.rgxTabs[i] : 0;
  m_pf.dwMask |= PFM_TABSTOPS;
  Changed();
  return true;
}

// A font in which one unit is one twip, so its metrics can be used as twips directly. A negative
// lfHeight asks for the character height without internal leading. Hinting is off so that widths
// are not fitted to a pixel grid, and kerning is off so that widths of single characters add up to
// the width of the text.
QFont Document::FontTwips() const {
  LOGFONT lf;
  lf.lfHeight = -std::max<LONG>(1, m_cf.yHeight);
  lf.lfWeight = (m_cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (m_cf.dwEffects & CFE_ITALIC) != 0;
  lf.lfUnderline = (m_cf.dwEffects & CFE_UNDERLINE) != 0;
  lf.lfStrikeOut = (m_cf.dwEffects & CFE_STRIKEOUT) != 0;
  lf.lfPitchAndFamily = m_cf.bPitchAndFamily;
  lf.lfCharSet = m_cf.bCharSet;
  std::wmemcpy(lf.lfFaceName, m_cf.szFaceName, LF_FACESIZE);
  QFont f = CFont::ToQFont(lf);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

// The same font sized in points, 200 twips being 10 points, which lets Qt scale it to the screen.
// The point size replaces the height set by FontTwips; kerning stays off.
QFont Document::FontScreen() const {
  QFont f = FontTwips();
  f.setPointSizeF(std::max<LONG>(1, m_cf.yHeight) / 20.0);
  f.setHintingPreference(QFont::PreferDefaultHinting);
  return f;
}

double Document::LineHeightTwips() const {
  const QFontMetricsF fm(FontTwips());
  return fm.height() + std::max(0.0, fm.leading());
}

// Lays the text out at a width no line reaches, so each paragraph stays whole. This replaces the
// cached layout, and the next page measured at its own width is laid out anew.
double Document::WidestParagraphTwips() const {
  constexpr long kUnbounded = 100000000;
  const Layout& lay = LayoutFor(kUnbounded);
  double widest = 0;
  for (const auto& para : lay.paras) {
    for (int i = 0; i < para->lineCount(); ++i) widest = std::max(widest, para->lineAt(i).naturalTextWidth());
  }
  return widest;
}

void Document::ReleaseCache() const { m_layout.reset(); }

// Keeps a single layout, for the width last asked for, so measuring and drawing many pages of one
// width lays the text out once. The reference holds until a call with another width, a change of
// the document or ReleaseCache.
const Document::Layout& Document::LayoutFor(long widthTwips) const {
  if (m_layout && m_layout->width == widthTwips) return *m_layout;
  ++m_layoutPasses;
  auto lay = std::make_unique<Layout>();
  lay->width = widthTwips;
  const QFont font = FontTwips();
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QFontMetricsF fm(font);
  const double lineHeight = LineHeightTwips();
  long start = 0;
  int para = 0;
  const long n = GetTextLength();
  // Runs at least once, so an empty text still has one paragraph and one line. A text that ends in
  // a break gets an empty last paragraph, because the end is tested before start moves past the
  // break.
  while (true) {
    long end = start;
    while (end < n && m_text[static_cast<size_t>(end)] != L'\n') ++end;
    const QString paragraph = QString::fromWCharArray(m_text.data() + start, end - start);
    auto tl = std::make_unique<QTextLayout>(paragraph, font);
    // Each paragraph's tabs get their places as stops of their own.
    opt.setTabs(LineTabs(paragraph, fm, 1.0, m_pf));
    tl->setTextOption(opt);
    tl->setCacheEnabled(true);
    tl->beginLayout();
    int lineNo = 0;
    double y = 0;
    while (true) {
      QTextLine line = tl->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(std::max<long>(1, widthTwips));
      line.setPosition(QPointF(0, y));
      // Lines advance by the common height rather than their own, the same height FitPage adds up.
      y += lineHeight;
      lay->lines.push_back(Line{start + line.textStart(), line.textLength(), para, lineNo++, lineHeight});
    }
    tl->endLayout();
    if (lineNo == 0) lay->lines.push_back(Line{start, 0, para, 0, lineHeight});  // an empty paragraph
    lay->paras.push_back(std::move(tl));
    lay->paraStart.push_back(start);
    ++para;
    if (end >= n) break;
    start = end + 1;
  }
  m_layout = std::move(lay);
  return *m_layout;
}

long Document::LineAt(const Layout& lay, long ch) const {
  // The last line starting at or before ch.
  auto it = std::upper_bound(lay.lines.begin(), lay.lines.end(), ch,
                             [](long c, const Line& l) { return c < l.start; });
  if (it == lay.lines.begin()) return 0;
  return static_cast<long>(it - lay.lines.begin()) - 1;
}

namespace {
// The character after a line: its break, when it ends its paragraph, belongs to it.
long LineEnd(const std::wstring& text, long start, long length) {
  // In ab, break, cd the first line ends at 3, where the second starts. Where a paragraph is
  // merely wrapped no break follows, and nothing is added.
  long e = start + length;
  if (e < static_cast<long>(text.size()) && text[static_cast<size_t>(e)] == L'\n') ++e;
  return e;
}
}  // namespace

// Returns the offset after the last line that fits, which is the first offset of the next page.
// With lines of 240 twips and a height of 1000, four lines fit (960) and a fifth would reach 1200.
// A negative or too large last means the end of the text; an empty range returns last.
long Document::FitPage(long first, long last, long widthTwips, long heightTwips) const {
  const long n = GetTextLength();
  if (last < 0 || last > n) last = n;
  if (first >= last) return last;
  ++m_pagesMeasured;
  const Layout& lay = LayoutFor(widthTwips);
  long li = LineAt(lay, std::max(0L, first));
  double y = 0;
  long next = first;
  bool placed = false;
  for (; li < static_cast<long>(lay.lines.size()); ++li) {
    const Line& l = lay.lines[static_cast<size_t>(li)];
    if (l.start >= last) break;
    // The first line is taken even when it is taller than the page; otherwise the offset would not
    // advance and a loop over the pages would not end. The small allowance absorbs rounding in the
    // summed heights.
    if (placed && y + l.height > heightTwips + 0.01) break;
    y += l.height;
    placed = true;
    next = std::min(last, LineEnd(m_text, l.start, l.length));
  }
  return std::max(next, first + 1 > last ? last : next);
}

// Draws the lines from the one holding first up to end, with rc in twips. The range has to come
// from FitPage with the same width, because the width of rc decides where lines break.
void Document::Render(CDC& dc, long first, long end, const RECT& rc) const {
  QPainter* p = dc.Painter();
  if (!p || first >= end) return;
  const long width = rc.right - rc.left;
  const Layout& lay = LayoutFor(width);
  // Drawn at the pixels per inch of the device painted on (a preview paints
  // the printer's pages on a device of its own).
  QPaintDevice* dev = p->device();
  // An inch has 1440 twips: at 600 pixels per inch, a line of 240 twips takes 100 device pixels.
  const double sx = (dev ? dev->logicalDpiX() : 96) / 1440.0;
  const double sy = (dev ? dev->logicalDpiY() : 96) / 1440.0;
  // Twips count on the device from the point where the logical origin lies,
  // downwards and to the right, whatever the context's mapping mode (a view
  // prepares a printer in tenths of a millimetre, whose y axis grows upwards).
  POINT origin{0, 0};
  dc.LPtoDP(&origin);
  p->save();
  // Replaces the painter's transform instead of adding to it, so that one unit is one twip counted
  // from the corner of rc. The clip below is given in these units and therefore has to come after
  // it.
  p->setTransform(QTransform(sx, 0, 0, sy, origin.x + rc.left * sx, origin.y + rc.top * sy));
  p->setClipRect(QRectF(0, 0, width, rc.bottom - rc.top), Qt::IntersectClip);
  p->setPen(Lib_Gdi::ToQColor(m_cf.crTextColor));
  double y = 0;
  for (long li = LineAt(lay, first); li < static_cast<long>(lay.lines.size()); ++li) {
    const Line& l = lay.lines[static_cast<size_t>(li)];
    if (l.start >= end) break;
    QTextLayout* tl = lay.paras[static_cast<size_t>(l.para)].get();
    if (l.lineInPara < tl->lineCount()) {
      QTextLine line = tl->lineAt(l.lineInPara);
      // QTextLine::draw adds the line's own position in its paragraph. Subtracting it puts a line
      // at its place on the page, also when the paragraph began on an earlier page.
      line.draw(p, QPointF(0, y - line.y()));
    }
    y += l.height;
  }
  p->restore();
}

}  // namespace Lib_RichText

// ================================================================= CRichEditCtrl

namespace Lib_App {
namespace {

// Widths of single characters in one font, each measured once.
class CharWidths {
 public:
  explicit CharWidths(const QFont& font) : m_metrics(font) {}
  // The high byte of the character picks a page and the low byte a slot: 0x2014 is slot 0x14 of
  // page 0x20. Pages are made on first use and filled with -1, which stands for not yet measured.
  double operator()(wchar_t ch) {
    const auto c = static_cast<char32_t>(ch);
    // The table ends at 0xFFFF; characters beyond it are measured at each call and not added to
    // m_seen.
    if (c > 0xFFFF) return m_metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
    auto& page = m_pages[c >> 8];
    if (!page) {
      page = std::make_unique<Page>();
      page->fill(-1);
    }
    double& width = (*page)[c & 0xFF];
    if (width < 0) {
      width = m_metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
      m_seen += QChar(static_cast<char16_t>(c));
    }
    return width;
  }
  // Every character measured so far, once each.
  const QString& Seen() const { return m_seen; }

 private:
  using Page = std::array<double, 256>;
  QFontMetricsF m_metrics;
  std::array<std::unique_ptr<Page>, 256> m_pages;
  QString m_seen;
};

// The layout of the control's text: one line per paragraph, every line the
// same height, so a line's place follows from its number and only the lines
// that are drawn, hit or asked for are laid out (with the tab stops of their
// own text, as the printed page places them). The scroll range comes from
// one pass over the model's text with widths of single characters.
class ReportTextLayout final : public QAbstractTextDocumentLayout {
 public:
  ReportTextLayout(QTextDocument* doc, const Lib_RichText::Document& model)
      : QAbstractTextDocumentLayout(doc), m_model(model) {}

  // The model's tab stops or font, or the screen's resolution, changed: lines
  // are laid out again when next needed.
  void Reformat(double pixelsPerTwip) {
    // The resolution is not part of the model's revision, so a change of it has to make the
    // measurement invalid by hand.
    if (pixelsPerTwip != m_pixelsPerTwip) {
      m_pixelsPerTwip = pixelsPerTwip;
      m_measuredRevision = -1;
    }
    ForgetLines();
    Announce();
  }
  double LineStep() const {
    Measure();
    return m_step;
  }

  void draw(QPainter* painter, const PaintContext& context) override;
  int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
  int pageCount() const override { return 1; }
  QSizeF documentSize() const override;
  QRectF frameBoundingRect(QTextFrame*) const override { return QRectF(QPointF(), documentSize()); }
  QRectF blockBoundingRect(const QTextBlock& block) const override;

 protected:
  // Qt calls this when the document's text changes. The model must already hold the new text by
  // then, because Announce asks for the size and that measures the model.
  void documentChanged(int, int, int) override {
    ForgetLines();
    Announce();
  }

 private:
  static constexpr double kUnbounded = 1e9;  // no wrapping

  void Measure() const;
  QTextLayout* LaidOut(const QTextBlock& block) const;
  void ForgetLines() const;
  void Announce();
  // The width is read from a property on the layout object; when it is not set, the caret is one
  // pixel wide.
  int CursorWidth() const {
    bool ok = false;
    const int width = property("cursorWidth").toInt(&ok);
    return ok ? width : 1;
  }

  const Lib_RichText::Document& m_model;
  double m_pixelsPerTwip = 96.0 / 1440;
  // What Measure found, for the model's revision and the screen font it was measured in.
  mutable long m_measuredRevision = -1;
  mutable QFont m_measuredFont;
  mutable double m_step = 1;
  mutable double m_widest = 0;
  // Empty until the first Measure, because QFontMetricsF has no default constructor; LaidOut calls
  // Measure before using it.
  mutable std::optional<QFontMetricsF> m_twips;
  mutable std::vector<int> m_laidOut;  // numbers of the blocks laid out since the last change
  QSizeF m_announced;
};

// Finds the widest line and the common line height in one pass over the text, without laying out
// its lines. It returns at once while revision and font are unchanged, so the size, drawing and
// hit test methods can call it freely.
void ReportTextLayout::Measure() const {
  const QFont font = document()->defaultFont();
  if (m_measuredRevision == m_model.Revision() && m_measuredFont == font) return;
  m_measuredRevision = m_model.Revision();
  m_measuredFont = font;
  m_twips.emplace(m_model.FontTwips());
  // The widest line: the tabs placed on widths in twips, as the lines are, then
  // the text after the last tab in the screen font; blanks at a line's end take no room.
  CharWidths twips(m_model.FontTwips());
  CharWidths screen(font);
  const PARAFORMAT& pf = m_model.GetParaFormat();
  const std::wstring& text = m_model.Plain();
  std::vector<double> pieces;
  double widest = 0;
  size_t start = 0;
  while (true) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    size_t afterLastTab = start;
    // Starts each line with one piece of width 0 and adds another at each tab. The text after the
    // last tab is left out here: TabPositions ignores the last width, and that text is added below
    // in the screen font.
    pieces.assign(1, 0.0);
    for (size_t k = start; k < end; ++k) {
      if (text[k] != L'\t') continue;
      for (size_t j = afterLastTab; j < k; ++j) pieces.back() += twips(text[j]);
      pieces.push_back(0.0);
      afterLastTab = k + 1;
    }
    // The text after the last tab starts at that tab's position, turned from twips into pixels:
    // 1440 twips are 96 pixels at 96 per inch. A line without tabs starts at 0.
    double x = pieces.size() > 1 ? Lib_RichText::TabPositions(pieces, pf.rgxTabs, pf.cTabCount).back() * m_pixelsPerTwip : 0;
    size_t tail = end;
    while (tail > afterLastTab && text[tail - 1] == L' ') --tail;
    for (size_t j = afterLastTab; j < tail; ++j) x += screen(text[j]);
    widest = std::max(widest, x);
    if (end >= text.size()) break;
    start = end + 1;
  }
  m_widest = widest;
  // One height for every line: that of a line holding every character of the
  // text, so a character drawn from another font never makes its line taller
  // than the others.
  QString sample = screen.Seen() + twips.Seen();
  // A text without characters still needs a line height, so a blank stands in for it.
  if (sample.isEmpty()) sample = QStringLiteral(" ");
  QTextLayout probe(sample, font);
  probe.beginLayout();
  QTextLine line = probe.createLine();
  line.setLeadingIncluded(true);
  line.setLineWidth(kUnbounded);
  probe.endLayout();
  // At least one pixel, because hitTest and draw divide by the step.
  m_step = std::max(1.0, line.height());
}

// Lays a block out on first need and returns it as it is afterwards; having lines is the sign that
// this was done, and ForgetLines takes it back. The unlimited width prevents wrapping.
QTextLayout* ReportTextLayout::LaidOut(const QTextBlock& block) const {
  QTextLayout* tl = block.layout();
  if (tl->lineCount() > 0) return tl;
  Measure();
  QTextDocument* doc = document();
  const QString text = block.text();
  QTextOption option = doc->defaultTextOption();
  option.setTextDirection(block.textDirection());
  option.setTabs(Lib_RichText::LineTabs(text, *m_twips, m_pixelsPerTwip, m_model.GetParaFormat()));
  tl->setTextOption(option);
  tl->beginLayout();
  double y = 0;
  double width = 0;
  for (QTextLine line = tl->createLine(); line.isValid(); line = tl->createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(kUnbounded);
    line.setPosition(QPointF(0, y));
    y += line.height();
    width = std::max(width, line.naturalTextWidth());
  }
  tl->endLayout();
  const int number = block.blockNumber();
  const double margin = doc->documentMargin();
  // The place follows from the block number alone: with a margin of 4 and a step of 15, block 10
  // lies at 154, and no block before it has to be laid out.
  tl->setPosition(QPointF(margin, margin + number * m_step));
  m_laidOut.push_back(number);
  if (width > m_widest) {
    // Wider than the pass over the text found (a font that joins characters):
    // the scroll range grows to it.
    m_widest = width;
    const_cast<ReportTextLayout*>(this)->Announce();
  }
  return tl;
}

// Clears only the blocks listed as laid out, so the cost depends on what was shown, not on the
// length of the text.
void ReportTextLayout::ForgetLines() const {
  QTextDocument* doc = document();
  for (int number : m_laidOut) {
    QTextBlock block = doc->findBlockByNumber(number);
    // After a shorter text has been set, a remembered number may no longer have a block.
    if (block.isValid()) block.clearLayout();
  }
  m_laidOut.clear();
}

// Reports the size only when it differs from the last one reported, but asks for a repaint each
// time, since new tab stops can move text without changing the size.
void ReportTextLayout::Announce() {
  const QSizeF size = documentSize();
  if (size != m_announced) {
    m_announced = size;
    emit documentSizeChanged(size);
  }
  emit update(QRectF(0., -document()->documentMargin(), kUnbounded, kUnbounded));
}

// Needs no laid out lines: 1000 blocks with a step of 15 and a margin of 4 are 15008 high.
QSizeF ReportTextLayout::documentSize() const {
  Measure();
  const double margin = document()->documentMargin();
  return QSizeF(m_widest + 2 * margin, document()->blockCount() * m_step + 2 * margin);
}

QRectF ReportTextLayout::blockBoundingRect(const QTextBlock& block) const {
  if (!block.isValid()) return QRectF();
  const QTextLayout* tl = LaidOut(block);
  QRectF rect = tl->boundingRect();
  rect.moveTopLeft(tl->position());
  return rect;
}

// Divides the height by the step to get the block: with a margin of 4 and a step of 15, y = 50
// lies in block 3. Outside the text an exact hit gives -1, while a fuzzy one gives the nearest end
// of the text or of the line.
int ReportTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
  const QTextDocument* doc = document();
  const double step = LineStep();
  const double y = point.y() - doc->documentMargin();
  const bool exact = accuracy == Qt::ExactHit;
  if (y < 0) return exact ? -1 : 0;  // above the first line: the start
  const int number = static_cast<int>(y / step);
  if (number >= doc->blockCount()) return exact ? -1 : doc->characterCount() - 1;  // below the last: the end
  const QTextBlock block = doc->findBlockByNumber(number);
  const QTextLayout* tl = LaidOut(block);
  const QTextLine line = tl->lineAt(0);
  const double x = point.x() - tl->position().x();
  if (exact && (x < line.naturalTextRect().left() || x > line.naturalTextRect().right())) return -1;
  return block.position() +
         line.xToCursor(x, exact ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
}

void ReportTextLayout::draw(QPainter* painter, const PaintContext& context) {
  QTextDocument* doc = document();
  const double step = LineStep();
  const double margin = doc->documentMargin();
  const int count = doc->blockCount();
  int first = 0;
  int last = count - 1;
  if (context.clip.isValid()) {
    // Only blocks touched by the clip are laid out and drawn: a clip from 150 to 300 with a margin
    // of 4 and a step of 15 covers blocks 9 to 19. Without a valid clip all are drawn.
    first = std::clamp(static_cast<int>(std::floor((context.clip.top() - margin) / step)), 0, count - 1);
    last = std::clamp(static_cast<int>(std::floor((context.clip.bottom() - margin) / step)), 0, count - 1);
  }
  const QPen oldPen = painter->pen();
  int number = first;
  for (QTextBlock block = doc->findBlockByNumber(first); block.isValid() && number <= last;
       block = block.next(), ++number) {
    QTextLayout* tl = LaidOut(block);
    const int position = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection& selection : context.selections) {
      const int from = selection.cursor.selectionStart() - position;
      const int to = selection.cursor.selectionEnd() - position;
      // The offsets are relative to the block, so a selection from 90 to 110 becomes -10 to 10 in
      // a block starting at 100. Selections that are empty or miss the block are left out.
      if (from < length && to > 0 && to > from) {
        QTextLayout::FormatRange range;
        range.start = from;
        range.length = to - from;
        range.format = selection.format;
        selections.append(range);
      }
    }
    painter->setPen(context.palette.color(QPalette::Text));
    tl->draw(painter, QPointF(), selections, context.clip);
    // A negative cursor position falls in no block, and no caret is drawn.
    if (context.cursorPosition >= position && context.cursorPosition < position + length)
      tl->drawCursor(painter, QPointF(), context.cursorPosition - position, CursorWidth());
  }
  painter->setPen(oldPen);
}

class RichTextWidget : public QTextEdit {
 public:
  RichTextWidget(QWidget* parent, const Lib_RichText::Document& model) : QTextEdit(parent) {
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    m_layout = new ReportTextLayout(document(), model);
    document()->setDocumentLayout(m_layout);
  }
  ReportTextLayout& Layout() const { return *m_layout; }

 protected:
  // No context menu (a right click does the default selection handling only).
  void contextMenuEvent(QContextMenuEvent*) override {}

 private:
  ReportTextLayout* m_layout;  // owned by the document
};

// Null while the control has no window, so callers test the result; text and formats live in the
// model and can be read without a widget.
RichTextWidget* RichWidget(const CWnd* w) { return dynamic_cast<RichTextWidget*>(Lib_Fw::WidgetOf(w)); }

}  // namespace
}  // namespace Lib_App

// The model exists before the window does, so formats can be set early; Create puts them on the
// widget through ApplyFormats.
CRichEditCtrl::CRichEditCtrl() : m_doc(std::make_unique<Lib_RichText::Document>()) {}

// The window goes while m_doc still exists, because the widget's layout holds a reference to the
// model.
CRichEditCtrl::~CRichEditCtrl() {
  if (GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*this);
}

BOOL CRichEditCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
  QWidget* host = Lib_App::ClientWidgetOf(parent);
  if (!host || GetSafeHwnd()) return FALSE;
  auto* w = new Lib_App::RichTextWidget(host, *m_doc);
  w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  w->setReadOnly((style & ES_READONLY) != 0);
  // Comes after setReadOnly, which sets interaction flags of its own. With these flags the user
  // can select text but not type, whether or not the style has ES_READONLY.
  w->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  w->setLineWrapMode(QTextEdit::NoWrap);
  w->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  w->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  Lib_Fw::AttachWindow(*this, w, false);
  Lib_Fw::Access::State(*this).ctrlId = static_cast<int>(id);
  // Needs the attached window, since ApplyFormats finds the widget through it.
  ApplyFormats();
  w->setVisible((style & WS_VISIBLE) != 0);
  return TRUE;
}

// Brings font, default tab distance and colour from the model to the widget, setting each only
// when it differs to spare Qt needless work. The lines are reformatted in any case, because
// changed tab stops show in none of these properties.
void CRichEditCtrl::ApplyFormats() {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return;
  const QFont f = m_doc->FontScreen();
  if (w->document()->defaultFont() != f) w->document()->setDefaultFont(f);
  if (w->font() != f) w->setFont(f);
  QTextOption opt = w->document()->defaultTextOption();
  // At 96 pixels per inch a twip is 1/15 pixel, so 720 twips are 48 pixels.
  const double pixelsPerTwip = w->logicalDpiX() / 1440.0;
  const double tabDistance = Lib_RichText::kDefaultTabTwips * pixelsPerTwip;
  if (opt.tabStopDistance() != tabDistance) {
    opt.setTabStopDistance(tabDistance);
    w->document()->setDefaultTextOption(opt);
  }
  const QColor color = Lib_Gdi::ToQColor(m_doc->GetCharFormat().crTextColor);
  if (w->palette().color(QPalette::Text) != color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
  }
  // The lines take their tab stops from the model as they are laid out.
  w->Layout().Reformat(pixelsPerTwip);
}

void CRichEditCtrl::SetWindowText(const CString& text) {
  // The model takes the text first, because setPlainText makes the layout measure the model at
  // once. The widget gets the model's converted text, so positions in both agree.
  const bool changed = m_doc->SetText(text);
  auto* w = Lib_App::RichWidget(this);
  if (!w) return;
  if (changed) {
    w->setPlainText(QString::fromStdWString(m_doc->Plain()));
    return;
  }
  // The same text again: what taking a text does, without laying it out anew
  // (the caret at the start, nothing selected, scrolled to the top left).
  w->moveCursor(QTextCursor::Start);
  w->verticalScrollBar()->setValue(0);
  w->horizontalScrollBar()->setValue(0);
}

CString CRichEditCtrl::GetWindowText() const { return m_doc->GetText(); }

long CRichEditCtrl::GetTextLength() const { return m_doc->GetTextLength(); }

BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) {
  if (m_doc->SetCharFormat(cf)) ApplyFormats();
  return TRUE;
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) {
  // One format for the whole text: the selection's format is the text's.
  return SetDefaultCharFormat(cf);
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const {
  cf = m_doc->GetCharFormat();
  return cf.dwMask;
}

BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf) {
  if (m_doc->SetParaFormat(pf)) ApplyFormats();
  return TRUE;
}

DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const {
  pf = m_doc->GetParaFormat();
  return pf.dwMask;
}

// A negative start drops the selection and leaves the caret where it is; a negative or too large
// end means the end of the text, so 0 and -1 select everything. The first setPosition places the
// anchor, the second moves only the caret.
void CRichEditCtrl::SetSel(long start, long end) {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return;
  QTextCursor c = w->textCursor();
  const long n = GetTextLength();
  if (start < 0) {
    c.clearSelection();
  } else {
    if (end < 0 || end > n) end = n;
    start = std::min(start, n);
    c.setPosition(static_cast<int>(start));
    c.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
  }
  w->setTextCursor(c);
}

// Start is not greater than end, whichever way the selection was made; without a window both are
// 0.
void CRichEditCtrl::GetSel(long& start, long& end) const {
  start = end = 0;
  if (auto* w = Lib_App::RichWidget(this)) {
    const QTextCursor c = w->textCursor();
    start = c.selectionStart();
    end = c.selectionEnd();
  }
}

// Cuts the text from the model by offset, which gives the breaks as CR LF.
CString CRichEditCtrl::GetSelText() const {
  long s = 0, e = 0;
  GetSel(s, e);
  return m_doc->GetTextRange(s, e);
}

// With nothing selected the clipboard keeps its contents.
void CRichEditCtrl::Copy() {
  const CString text = GetSelText();
  if (!text.IsEmpty()) Lib_Clipboard::SetText(text);
}

BOOL CRichEditCtrl::SetReadOnly(BOOL readOnly) {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return FALSE;
  w->setReadOnly(readOnly != FALSE);
  return TRUE;
}

void CRichEditCtrl::HideSelection(BOOL, BOOL) {}

// Moves relative to the present position, negative values going back; the scroll bars hold the
// result within their range.
void CRichEditCtrl::LineScroll(int lines, int chars) {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return;
  const int lh = static_cast<int>(w->Layout().LineStep());
  w->verticalScrollBar()->setValue(w->verticalScrollBar()->value() + lines * lh);
  w->horizontalScrollBar()->setValue(w->horizontalScrollBar()->value() + chars * QFontMetrics(w->font()).averageCharWidth());
}

// Block numbers serve as line numbers because each paragraph is a single unwrapped line.
int CRichEditCtrl::GetFirstVisibleLine() const {
  auto* w = Lib_App::RichWidget(this);
  if (!w) return 0;
  const QTextCursor c = w->cursorForPosition(QPoint(0, 0));
  return c.blockNumber();
}

// Measures one page, with the rectangle in twips, and returns where the next begins; a caller
// passes that as the next cpMin until the end of the text. With display and a device context the
// page is drawn at once, otherwise it is kept for DisplayBand. A null fr ends the run and frees
// the layout.
long CRichEditCtrl::FormatRange(FORMATRANGE* fr, BOOL display) {
  if (!fr) {
    m_doc->ReleaseCache();
    m_pendingEnd = -1;
    return 0;
  }
  const long first = std::max(0L, static_cast<long>(fr->chrg.cpMin));
  const long last = fr->chrg.cpMax < 0 ? m_doc->GetTextLength() : static_cast<long>(fr->chrg.cpMax);
  const long end = m_doc->FitPage(first, last, fr->rc.right - fr->rc.left, fr->rc.bottom - fr->rc.top);
  if (display && fr->hdc) {
    m_doc->Render(*fr->hdc, first, end, fr->rc);
    m_pendingEnd = -1;
  } else {
    // Copies the structure but not the device context it points to, which has to live until
    // DisplayBand has drawn.
    m_pending = *fr;
    m_pendingEnd = end;
  }
  return end;
}

// Draws the page last measured without display, once: the pending end is then reset, and a second
// call gives FALSE. A rect passed in should be as wide as the measured one, because Render breaks
// lines to its width.
BOOL CRichEditCtrl::DisplayBand(RECT* rect) {
  if (m_pendingEnd < 0 || !m_pending.hdc) return FALSE;
  const RECT rc = rect ? *rect : m_pending.rc;
  m_doc->Render(*m_pending.hdc, std::max(0L, static_cast<long>(m_pending.chrg.cpMin)), m_pendingEnd, rc);
  m_pendingEnd = -1;
  return TRUE;
}
