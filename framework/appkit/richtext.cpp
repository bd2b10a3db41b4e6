#include "richtext.h"

#include "appkit_private.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cwchar>

namespace Lib_RichText {

std::vector<double> TabPositions(const std::vector<double>& pieces, const LONG* stops, int stopCount,
                                 long defaultTab) {
  std::vector<double> out;
  if (pieces.size() < 2) return out;
  out.reserve(pieces.size() - 1);
  double x = 0;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    x += pieces[i];
    const long reached = std::lround(x);
    double next = static_cast<double>((reached / defaultTab + 1) * defaultTab);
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

struct Document::Layout {
  long width = -1;
  std::vector<std::unique_ptr<QTextLayout>> paras;  // one per paragraph
  std::vector<long> paraStart;
  std::vector<Line> lines;
};

Document::Document() {
  m_cf.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  m_cf.yHeight = 200;
  m_cf.bPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::wcsncpy(m_cf.szFaceName, L"Courier New", LF_FACESIZE - 1);
}

Document::~Document() = default;

void Document::SetText(const CString& text) {
  m_text.clear();
  const std::wstring& s = text.Str();
  m_text.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'\r') {
      if (i + 1 < s.size() && s[i + 1] == L'\n') ++i;
      m_text += L'\n';
    } else {
      m_text += s[i];
    }
  }
  ReleaseCache();
}

CString Document::GetText() const { return GetTextRange(0, GetTextLength()); }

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

void Document::SetCharFormat(const CHARFORMAT& cf) {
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
    m_cf.szFaceName[LF_FACESIZE - 1] = 0;
    m_cf.bPitchAndFamily = cf.bPitchAndFamily;
  }
  for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED}) {
    if (m & bit) m_cf.dwEffects = (m_cf.dwEffects & ~bit) | (cf.dwEffects & bit);
  }
  m_cf.dwMask |= m;
  ReleaseCache();
}

void Document::SetParaFormat(const PARAFORMAT& pf) {
  if (pf.dwMask & PFM_TABSTOPS) {
    m_pf.cTabCount = static_cast<short>(std::clamp<int>(pf.cTabCount, 0, MAX_TAB_STOPS));
    for (int i = 0; i < MAX_TAB_STOPS; ++i) m_pf.rgxTabs[i] = i < m_pf.cTabCount ? pf.rgxTabs[i] : 0;
    m_pf.dwMask |= PFM_TABSTOPS;
  }
  ReleaseCache();
}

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

const Document::Layout& Document::LayoutFor(long widthTwips) const {
  if (m_layout && m_layout->width == widthTwips) return *m_layout;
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
  long e = start + length;
  if (e < static_cast<long>(text.size()) && text[static_cast<size_t>(e)] == L'\n') ++e;
  return e;
}
}  // namespace

long Document::FitPage(long first, long last, long widthTwips, long heightTwips) const {
  const long n = GetTextLength();
  if (last < 0 || last > n) last = n;
  if (first >= last) return last;
  const Layout& lay = LayoutFor(widthTwips);
  long li = LineAt(lay, std::max(0L, first));
  double y = 0;
  long next = first;
  bool placed = false;
  for (; li < static_cast<long>(lay.lines.size()); ++li) {
    const Line& l = lay.lines[static_cast<size_t>(li)];
    if (l.start >= last) break;
    if (placed && y + l.height > heightTwips + 0.01) break;
    y += l.height;
    placed = true;
    next = std::min(last, LineEnd(m_text, l.start, l.length));
  }
  return std::max(next, first + 1 > last ? last : next);
}

void Document::Render(CDC& dc, long first, long end, const RECT& rc) const {
  QPainter* p = dc.Painter();
  if (!p || first >= end) return;
  const long width = rc.right - rc.left;
  const Layout& lay = LayoutFor(width);
  // Drawn at the pixels per inch of the device painted on (a preview paints
  // the printer's pages on a device of its own).
  QPaintDevice* dev = p->device();
  const double sx = (dev ? dev->logicalDpiX() : 96) / 1440.0;
  const double sy = (dev ? dev->logicalDpiY() : 96) / 1440.0;
  // Twips count on the device from the point where the logical origin lies,
  // downwards and to the right, whatever the context's mapping mode (a view
  // prepares a printer in tenths of a millimetre, whose y axis grows upwards).
  POINT origin{0, 0};
  dc.LPtoDP(&origin);
  p->save();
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
      line.draw(p, QPointF(0, y - line.y()));
    }
    y += l.height;
  }
  p->restore();
}

}  // namespace Lib_RichText
