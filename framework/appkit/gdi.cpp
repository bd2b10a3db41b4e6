/*
 * Draws GDI-style lines, shapes, text and bitmaps through a QPainter. Fonts, pens and brushes hold
 * only plain descriptions; the device context keeps pointers to the selected ones and turns them
 * into Qt objects at each drawing call. Map mode, origins and extents together form the mapping
 * from logical to device coordinates, which drawing methods push to the painter before they draw.
 * With no painter attached nothing is drawn, but state changes, coordinate conversion and text
 * measurement still work. Two statics are shared by the whole process: the bitmap lookup, which
 * has to be set before bitmaps can be loaded by id, and a cache of font proportions behind a
 * mutex.
 */
#include "gdi.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <cmath>
#include <cwchar>
#include <mutex>

namespace {

// The static lives inside the function so that it is constructed on first use, even if a lookup is
// set while other globals are still being initialized.
CBitmap::Lookup& BitmapLookup() {
  static CBitmap::Lookup lookup;
  return lookup;
}

// Logical units per inch of the fixed mapping modes (0 for the others).
int UnitsPerInch(int mode) {
  // One inch is 25.4 mm, so steps of 0.1 mm give 254 and steps of 0.01 mm give 2540; a twip is
  // 1/1440 inch. SetMapMode takes 0 to mean that the mode has no fixed scale.
  switch (mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}

// The largest pixel size (em height) at which `font`'s face has a cell no
// higher than `cell`, the way a positive LOGFONT height picks the size: from
// the face's design ascent and descent, measured once unhinted at a large size.
int PixelSizeForCell(const QFont& font, LONG cell) {
  constexpr int kProbe = 1000;
  QFont probe(font);
  probe.setPixelSize(kProbe);
  probe.setHintingPreference(QFont::PreferNoHinting);
  // The probe always has the same pixel size, so the requested height does not enter the key and
  // one measurement serves every height of a face.
  const QString key = probe.key();
  static std::mutex mutex;
  static QHash<QString, double> cellPerEm;
  double ratio = 0;
  {
    // The lock covers both the search and the insertion, because the hash is shared by all callers
    // and an insertion may move its entries. The ratio is copied out before the lock is released.
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = cellPerEm.constFind(key);
    if (it == cellPerEm.constEnd()) {
      const QFontMetricsF fm(probe);
      it = cellPerEm.insert(key, (fm.ascent() + fm.descent()) / kProbe);
    }
    ratio = *it;
  }
  // A face without usable metrics would lead to a division by zero; the cell height itself then
  // serves as the pixel size.
  if (ratio <= 0) return static_cast<int>(cell);
  // Rounding down keeps the cell within the request: with a ratio of 1.25, a cell of 16 gives 12.8
  // and so 12 pixels. The tiny addend stops an exact quotient, such as 20 / 1.25 = 16, from
  // dropping to 15 through floating-point error.
  return std::max(1, static_cast<int>(std::floor(static_cast<double>(cell) / ratio + 1e-9)));
}

}  // namespace

namespace Lib_Gdi {
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// COLORREF has no alpha channel, so the transparency of a QColor is lost here.
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
}  // namespace Lib_Gdi

void SetFaceName(LOGFONT& lf, const CString& face) {
  // Clearing the whole array and copying at most LF_FACESIZE - 1 characters leaves the name
  // terminated; a longer name is cut.
  std::wmemset(lf.lfFaceName, 0, LF_FACESIZE);
  const int n = std::min(face.GetLength(), LF_FACESIZE - 1);
  for (int i = 0; i < n; ++i) lf.lfFaceName[i] = face.GetAt(i);
}

// ------------------------------------------------------------------ objects

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
  // The description is copied, so the caller's LOGFONT may go away afterwards. On null the font
  // keeps its earlier state.
  if (!lf) return FALSE;
  m_lf = *lf;
  m_valid = true;
  return TRUE;
}

// The size comes in tenths of a point: 120 is 12 pt, 12 * 96 / 72 = 16, so lfHeight becomes -16.
// The negative sign makes ToQFont use it as the character height, not the cell height.
BOOL CFont::CreatePointFont(int tenthsOfPoint, const CString& face) {
  LOGFONT lf;
  // Points at the screen's 96 pixels per inch.
  lf.lfHeight = -static_cast<LONG>(std::lround(tenthsOfPoint / 10.0 * 96.0 / 72.0));
  SetFaceName(lf, face);
  return CreateFontIndirect(&lf);
}

BOOL CFont::CreateStockObject(int stock) {
  LOGFONT lf;
  switch (stock) {
    case SYSTEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
      lf.lfHeight = 16;
      lf.lfWeight = FW_NORMAL;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      lf.lfCharSet = RUSSIAN_CHARSET;
      SetFaceName(lf, L"Courier New");
      break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
      lf.lfHeight = 16;
      lf.lfWeight = stock == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      lf.lfCharSet = RUSSIAN_CHARSET;
      SetFaceName(lf, L"MS Shell Dlg");
      break;
    default:
      // An unsupported stock id leaves the font as it was.
      return FALSE;
  }
  return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* out) const {
  if (!out || !m_valid) return 0;
  *out = m_lf;
  return static_cast<int>(sizeof(LOGFONT));
}

QFont CFont::ToQFont() const { return ToQFont(m_lf); }

QFont CFont::ToQFont(const LOGFONT& lf) {
  QFont f;
  const QString face = QString::fromWCharArray(lf.lfFaceName);
  if (!face.isEmpty()) f.setFamily(face);
  // The high four bits hold the family and the low two the pitch, which is why they are masked
  // separately. The face name is examined as well, so a Courier or Times font gets a fitting
  // fallback hint even when those bits are unset.
  const BYTE family = lf.lfPitchAndFamily & 0xF0;
  const QString lower = face.toLower();
  if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN || lower.contains(QLatin1String("courier"))) {
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
  } else if (family == FF_ROMAN || lower.contains(QLatin1String("times"))) {
    f.setStyleHint(QFont::Serif);
  } else {
    f.setStyleHint(QFont::SansSerif);
  }
  // A negative height is the character height (Qt's pixel size); a positive
  // one the cell height, ascent plus descent, which includes the internal leading.
  if (lf.lfHeight < 0) f.setPixelSize(static_cast<int>(-lf.lfHeight));
  else if (lf.lfHeight > 0) f.setPixelSize(PixelSizeForCell(f, lf.lfHeight));
  else f.setPixelSize(13);
  // A weight of 0 means "don't care" in a LOGFONT and becomes normal; other values are held to the
  // range 100 to 900 before the cast to Qt's weight.
  const int w = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 900);
  f.setWeight(static_cast<QFont::Weight>(w));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  return f;
}

LOGFONT CFont::FromQFont(const QFont& f) {
  LOGFONT lf;
  // pixelSize() is -1 for a font that was set in points, so the point size is converted at 96
  // pixels per inch: 9 pt gives -12. The height is negative so that ToQFont reads it back as the
  // same pixel size.
  lf.lfHeight = -(f.pixelSize() > 0 ? f.pixelSize() : std::lround(f.pointSizeF() * 96.0 / 72.0));
  lf.lfWeight = f.weight();
  lf.lfItalic = f.italic();
  lf.lfUnderline = f.underline();
  lf.lfStrikeOut = f.strikeOut();
  SetFaceName(lf, CString(f.family().toStdWString()));
  return lf;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  m_style = style;
  m_width = width;
  m_color = color;
  m_valid = true;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  m_color = color;
  // Clearing the flag lets an object that was a null brush be reused as a solid one.
  m_null = false;
  m_valid = true;
  return TRUE;
}

BOOL CBrush::CreateNullBrush() {
  m_null = true;
  m_valid = true;
  return TRUE;
}

BOOL CBitmap::LoadBitmap(UINT id) {
  QImage img;
  // With no lookup set the image stays null, so FromImage returns FALSE. A failed load also
  // replaces any image held before.
  if (BitmapLookup()) img = BitmapLookup()(id);
  return FromImage(img);
}

BOOL CBitmap::FromImage(const QImage& image) {
  m_image = image;
  m_valid = !image.isNull();
  return m_valid ? TRUE : FALSE;
}

int CBitmap::GetBitmap(BITMAP* out) const {
  if (!out || !m_valid) return 0;
  // Only the width and height are written; the caller must not rely on this call for other fields.
  out->bmWidth = m_image.width();
  out->bmHeight = m_image.height();
  return static_cast<int>(sizeof(BITMAP));
}

void CBitmap::SetBitmapLookup(Lookup lookup) { BitmapLookup() = std::move(lookup); }

// ------------------------------------------------------------------ CDC

struct CDC::Saved {
  // SaveDC fills this struct by position, and neighbouring fields share a type, so a changed order
  // here must be repeated there. A new field also needs a line in RestoreDC. The font, pen and
  // brush are plain pointers: the objects must still exist when the state is restored.
  int mapMode;
  CPoint winOrg, vpOrg;
  CSize winExt, vpExt;
  CFont* font;
  CPen* pen;
  CBrush* brush;
  bool nullPen, nullBrush;
  COLORREF textColor, bkColor;
  int bkMode;
  UINT textAlign;
};

CDC::CDC(QPainter* painter, QPaintDevice* device) { Attach(painter, device); }

CDC::~CDC() = default;

void CDC::Attach(QPainter* painter, QPaintDevice* device) {
  // The mapping is not pushed to the new painter here; the drawing methods do that themselves.
  m_painter = painter;
  m_device = device;
}

int CDC::GetDeviceCaps(int index) const {
  QPaintDevice* dev = AttribDevice();
  if (!dev) return 0;
  // The cast tells page-based devices, such as printers and PDF writers, from screens and images.
  // Only the former have a paper size and margins; for the others the physical size equals the
  // drawable size and the offsets are 0.
  auto* paged = dynamic_cast<QPagedPaintDevice*>(dev);
  const int dpiX = dev->logicalDpiX(), dpiY = dev->logicalDpiY();
  switch (index) {
    case LOGPIXELSX: return dpiX;
    case LOGPIXELSY: return dpiY;
    case HORZRES: return dev->width();
    case VERTRES: return dev->height();
    case HORZSIZE: return dev->widthMM();
    case VERTSIZE: return dev->heightMM();
    case PHYSICALWIDTH:
      return paged ? paged->pageLayout().fullRectPixels(dpiX).width() : dev->width();
    case PHYSICALHEIGHT:
      return paged ? paged->pageLayout().fullRectPixels(dpiY).height() : dev->height();
    case PHYSICALOFFSETX:
      return paged ? paged->pageLayout().paintRectPixels(dpiX).left() : 0;
    case PHYSICALOFFSETY:
      return paged ? paged->pageLayout().paintRectPixels(dpiY).top() : 0;
    case TECHNOLOGY: return paged ? DT_RASPRINTER : DT_RASDISPLAY;
    default: return 0;
  }
}

int CDC::SetMapMode(int mode) {
  const int old = m_mapMode;
  m_mapMode = mode;
  // For MM_LOMETRIC at 96 dpi the extents become 254 and (96, -96): 254 logical units span 96
  // pixels, and a positive y goes up. Modes without a fixed scale keep the present extents until
  // SetWindowExt and SetViewportExt change them. The origins are kept in every mode.
  const int upi = UnitsPerInch(mode);
  if (mode == MM_TEXT) {
    m_winExt = CSize(1, 1);
    m_vpExt = CSize(1, 1);
  } else if (upi) {
    QPaintDevice* dev = AttribDevice();
    const int dpiX = dev ? dev->logicalDpiX() : 96, dpiY = dev ? dev->logicalDpiY() : 96;
    m_winExt = CSize(upi, upi);
    m_vpExt = CSize(dpiX, -dpiY);  // y grows upwards
  }
  ApplyTransform();
  return old;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  CPoint old = m_vpOrg;
  m_vpOrg = CPoint(x, y);
  ApplyTransform();
  return old;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  CPoint old = m_winOrg;
  m_winOrg = CPoint(x, y);
  ApplyTransform();
  return old;
}

CSize CDC::SetWindowExt(int cx, int cy) {
  CSize old = m_winExt;
  // The fixed modes own their extents, so the call changes nothing there. Zero is refused because
  // ScaleX and ScaleY divide by the window extent. The old extent is returned in either case.
  if ((m_mapMode == MM_ISOTROPIC || m_mapMode == MM_ANISOTROPIC) && cx && cy) m_winExt = CSize(cx, cy);
  ApplyTransform();
  return old;
}

CSize CDC::SetViewportExt(int cx, int cy) {
  CSize old = m_vpExt;
  // A zero viewport extent would make the scale 0, and DPtoLP divides by the scale.
  if ((m_mapMode == MM_ISOTROPIC || m_mapMode == MM_ANISOTROPIC) && cx && cy) m_vpExt = CSize(cx, cy);
  ApplyTransform();
  return old;
}

double CDC::ScaleX() const { return static_cast<double>(m_vpExt.cx) / m_winExt.cx; }
double CDC::ScaleY() const { return static_cast<double>(m_vpExt.cy) / m_winExt.cy; }

void CDC::LPtoDP(POINT* pts, int count) const {
  for (int i = 0; i < count; ++i) {
    // Rounds to the nearest pixel, so a round trip can shift a point: at 254 units to 96 pixels, x
    // = 100 maps to 37.8, so 38, and DPtoLP turns 38 into 100.5, so 101.
    pts[i].x = static_cast<LONG>(std::lround((pts[i].x - m_winOrg.x) * ScaleX() + m_vpOrg.x));
    pts[i].y = static_cast<LONG>(std::lround((pts[i].y - m_winOrg.y) * ScaleY() + m_vpOrg.y));
  }
}

void CDC::DPtoLP(POINT* pts, int count) const {
  for (int i = 0; i < count; ++i) {
    pts[i].x = static_cast<LONG>(std::lround((pts[i].x - m_vpOrg.x) / ScaleX() + m_winOrg.x));
    pts[i].y = static_cast<LONG>(std::lround((pts[i].y - m_vpOrg.y) / ScaleY() + m_winOrg.y));
  }
}

void CDC::LPtoDP(RECT* r) const {
  // The corners are mapped one by one and not put in order afterwards. Where y grows upwards, a
  // rectangle with top 0 and bottom 254 comes out with bottom -96, above its top.
  POINT p[2] = {CPoint(r->left, r->top), CPoint(r->right, r->bottom)};
  LPtoDP(p, 2);
  *r = CRect(p[0].x, p[0].y, p[1].x, p[1].y);
}

void CDC::DPtoLP(RECT* r) const {
  POINT p[2] = {CPoint(r->left, r->top), CPoint(r->right, r->bottom)};
  DPtoLP(p, 2);
  *r = CRect(p[0].x, p[0].y, p[1].x, p[1].y);
}

void CDC::ApplyTransform() const {
  if (!m_painter) return;
  const double sx = ScaleX(), sy = ScaleY();
  // This is the LPtoDP formula without rounding, with the origins gathered into the offset: scale
  // 2, window origin 10 and viewport origin 5 give an offset of -15, so x = 10 lands on 5. It
  // replaces whatever transform the painter had.
  m_painter->setTransform(QTransform(sx, 0, 0, sy, m_vpOrg.x - m_winOrg.x * sx, m_vpOrg.y - m_winOrg.y * sy));
}

// Returns the font selected before, which is null if there was none; passing null back selects the
// default again. The pointer is not owned, so the font must outlive its selection.
CFont* CDC::SelectObject(CFont* font) { std::swap(font, m_font); return font; }

CPen* CDC::SelectObject(CPen* pen) {
  // A pen selected explicitly ends the effect of NULL_PEN; otherwise MakePen would go on drawing
  // no outline.
  m_nullPen = false;
  std::swap(pen, m_pen);
  return pen;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  m_nullBrush = false;
  std::swap(brush, m_brush);
  return brush;
}

int CDC::SelectStockObject(int stock) {
  // White brush and black pen are represented by a null pointer with the flag cleared, which
  // Rectangle and MakePen read as those defaults. The result is 1 or 0 and not the previous
  // object, so callers who need that one back must use SaveDC.
  switch (stock) {
    case 5: m_nullBrush = true; m_brush = nullptr; break;   // NULL_BRUSH
    case 0: m_nullBrush = false; m_brush = nullptr; break;  // WHITE_BRUSH
    case 7: m_nullPen = false; m_pen = nullptr; break;      // BLACK_PEN
    case 8: m_nullPen = true; m_pen = nullptr; break;       // NULL_PEN
    default: return 0;
  }
  return 1;
}

QFont CDC::CurrentQFont() const {
  // A font object that was never created counts as no font, and the system font stands in.
  if (m_font && !m_font->IsNull()) return m_font->ToQFont();
  CFont sys;
  sys.CreateStockObject(SYSTEM_FONT);
  return sys.ToQFont();
}

namespace {

QPen MakePen(const CPen* pen, bool nullPen) {
  if (nullPen || (pen && pen->m_style == PS_NULL)) return QPen(Qt::NoPen);
  QPen p(pen ? Lib_Gdi::ToQColor(pen->m_color) : QColor(Qt::black));
  const int w = pen ? pen->m_width : 0;
  // Width 0 means one device pixel at any scale, hence the cosmetic pen. Other widths are logical
  // units and scale with the mapping: 10 units of 0.1 mm are about 3.8 pixels at 96 dpi.
  if (w <= 0) {
    p.setWidth(0);
    p.setCosmetic(true);
  } else {
    p.setWidth(w);
  }
  if (pen) {
    switch (pen->m_style) {
      case PS_DASH: p.setStyle(Qt::DashLine); break;
      case PS_DOT: p.setStyle(Qt::DotLine); break;
      case PS_DASHDOT: p.setStyle(Qt::DashDotLine); break;
      case PS_DASHDOTDOT: p.setStyle(Qt::DashDotDotLine); break;
      default: break;
    }
  }
  return p;
}

}  // namespace

CPoint CDC::MoveTo(int x, int y) {
  CPoint old = m_pos;
  m_pos = CPoint(x, y);
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  if (m_painter) {
    ApplyTransform();
    m_painter->setPen(MakePen(m_pen, m_nullPen));
    m_painter->drawLine(QPointF(m_pos.x, m_pos.y), QPointF(x, y));
  }
  // The current position moves even without a painter, so a chain of LineTo calls keeps its place.
  m_pos = CPoint(x, y);
  return TRUE;
}

BOOL CDC::Polyline(const POINT* pts, int count) {
  // Fewer than two points is not an error, only a negative count is. The current position is
  // neither used nor changed.
  if (!m_painter || count < 2) return count >= 0;
  ApplyTransform();
  m_painter->setPen(MakePen(m_pen, m_nullPen));
  for (int i = 1; i < count; ++i)
    m_painter->drawLine(QPointF(pts[i - 1].x, pts[i - 1].y), QPointF(pts[i].x, pts[i].y));
  return TRUE;
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
  if (!m_painter) return FALSE;
  ApplyTransform();
  m_painter->setPen(MakePen(m_pen, m_nullPen));
  if (m_nullBrush || (m_brush && m_brush->m_null)) m_painter->setBrush(Qt::NoBrush);
  else m_painter->setBrush(Lib_Gdi::ToQColor(m_brush ? m_brush->m_color : RGB(255, 255, 255)));
  // The outline lies inside the rectangle: right and bottom are exclusive.
  m_painter->drawRect(QRectF(l, t, r - l - 1, b - t - 1));
  return TRUE;
}

void CDC::FillSolidRect(const RECT& r, COLORREF c) {
  if (!m_painter) return;
  ApplyTransform();
  // The full width and height are used, without the one-unit reduction of Rectangle, because a
  // fill has no outline to keep inside the exclusive edges.
  m_painter->fillRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), Lib_Gdi::ToQColor(c));
}

void CDC::FillRect(const RECT& r, CBrush* brush) {
  if (brush && !brush->m_null) FillSolidRect(r, brush->m_color);
}

void CDC::FrameRect(const RECT& r, CBrush* brush) {
  if (!m_painter || !brush || brush->m_null) return;
  ApplyTransform();
  // The frame takes its colour from the brush and ignores the selected pen. The painter's pen may
  // be overwritten freely, since each drawing method sets the one it needs.
  QPen p(Lib_Gdi::ToQColor(brush->m_color));
  p.setWidth(0);
  p.setCosmetic(true);
  m_painter->setPen(p);
  m_painter->setBrush(Qt::NoBrush);
  m_painter->drawRect(QRectF(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

CSize CDC::GetTextExtent(const CString& text) const {
  const QFontMetricsF fm(CurrentQFont());
  const QString s = QString::fromStdWString(text.Str());
  // The font's pixel size counts as logical units, so the extent is logical too and needs no
  // mapping. Rounding up keeps the text from being wider than reported.
  return CSize(static_cast<int>(std::ceil(fm.horizontalAdvance(s))), static_cast<int>(std::ceil(fm.height())));
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (!tm) return FALSE;
  const QFontMetricsF fm(CurrentQFont());
  tm->tmAscent = static_cast<LONG>(std::ceil(fm.ascent()));
  tm->tmDescent = static_cast<LONG>(std::ceil(fm.descent()));
  // The height is the sum of the rounded parts, so that ascent and descent add up to it exactly.
  // It can exceed the height from GetTextExtent: 12.4 and 3.3 give 13 + 4 = 17 here, but 16 there.
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmExternalLeading = static_cast<LONG>(std::lround(fm.leading()));
  tm->tmAveCharWidth = static_cast<LONG>(std::lround(fm.averageCharWidth()));
  tm->tmMaxCharWidth = static_cast<LONG>(std::lround(fm.maxWidth()));
  return TRUE;
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
  // With TA_UPDATECP the text starts at the current position and the x and y arguments are
  // ignored.
  if (m_textAlign & TA_UPDATECP) {
    x = m_pos.x;
    y = m_pos.y;
  }
  const QFont font = CurrentQFont();
  const QFontMetricsF fm(font);
  const QString s = QString::fromStdWString(text.Str());
  const double w = fm.horizontalAdvance(s);
  // The position advances before the painter check, so successive calls line up even when nothing
  // is drawn. The start point is already in x and y and is not affected.
  if (m_textAlign & TA_UPDATECP) m_pos.x += static_cast<LONG>(std::lround(w));
  if (!m_painter) return FALSE;
  // Text stays upright whatever the direction of the logical y axis: draw it in a
  // frame at the mapped point, scaled by the magnitude of the mapping.
  POINT p{x, y};
  LPtoDP(&p);
  // Escapement is in tenths of a degree counter-clockwise, while Qt rotates clockwise on screen,
  // hence the minus below: 900 becomes rotate(-90) and the text runs upwards.
  const double esc = m_font ? m_font->Log().lfEscapement / 10.0 : 0.0;
  QTransform t;
  t.translate(p.x, p.y);
  t.scale(std::fabs(ScaleX()), std::fabs(ScaleY()));
  if (esc != 0.0) t.rotate(-esc);
  m_painter->setTransform(t);
  double dx = 0;
  // TA_CENTER contains the TA_RIGHT bit, so the masked value has to be compared as a whole;
  // testing the single bit would take centred text for right-aligned. TA_BASELINE and TA_BOTTOM
  // overlap in the same way below.
  const UINT h = m_textAlign & (TA_CENTER | TA_RIGHT);
  if (h == TA_CENTER) dx = -w / 2;
  else if (h == TA_RIGHT) dx = -w;
  double baseline = fm.ascent();  // top alignment: the baseline lies one ascent below
  const UINT v = m_textAlign & TA_BASELINE;
  if (v == TA_BASELINE) baseline = 0;
  else if (v == TA_BOTTOM) baseline = -fm.descent();
  m_painter->setFont(font);
  // The background goes first so that it lies under the glyphs. It uses the same rotated frame and
  // offsets, so it follows the text's alignment and angle.
  if (m_bkMode == OPAQUE)
    m_painter->fillRect(QRectF(dx, baseline - fm.ascent(), w, fm.height()), Lib_Gdi::ToQColor(m_bkColor));
  m_painter->setPen(Lib_Gdi::ToQColor(m_textColor));
  m_painter->drawText(QPointF(dx, baseline), s);
  // Puts the logical mapping back in place of the temporary text frame.
  ApplyTransform();
  return TRUE;
}

int CDC::DrawText(const CString& text, RECT* rect, UINT format) {
  if (!rect) return 0;
  const QFont font = CurrentQFont();
  QString s = QString::fromStdWString(text.Str());
  if (!(format & DT_NOPREFIX)) {
    // "&x" marks a mnemonic and "&&" shows one ampersand.
    QString out;
    for (int i = 0; i < s.size(); ++i) {
      // Skips the marker and copies the character after it: "&File" becomes "File" and "A&&B"
      // becomes "A&B". A lone "&" at the end has nothing to mark and is kept.
      if (s[i] == QLatin1Char('&') && i + 1 < s.size()) ++i;
      out += s[i];
    }
    s = out;
  }
  int flags = 0;
  flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  // Vertical centring and bottom alignment apply only together with DT_SINGLELINE; other text
  // starts at the top.
  if (format & DT_SINGLELINE)
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  else
    flags |= Qt::AlignTop;
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
  if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
  const QRectF r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  const QFontMetricsF fm(font);
  const QRectF bound = fm.boundingRect(r, flags, s);
  // Measuring only: left and top stay, right and bottom move to fit the text, and nothing is
  // drawn.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + static_cast<LONG>(std::ceil(bound.width()));
    rect->bottom = rect->top + static_cast<LONG>(std::ceil(bound.height()));
    return static_cast<int>(std::ceil(bound.height()));
  }
  if (m_painter) {
    ApplyTransform();
    m_painter->setFont(font);
    // Only the area of the aligned text is filled, not the caller's whole rectangle.
    if (m_bkMode == OPAQUE) m_painter->fillRect(bound, Lib_Gdi::ToQColor(m_bkColor));
    m_painter->setPen(Lib_Gdi::ToQColor(m_textColor));
    m_painter->drawText(r, flags, s);
  }
  return static_cast<int>(std::ceil(bound.height()));
}

BOOL CDC::DrawBitmap(int x, int y, const CBitmap& bitmap) {
  if (!m_painter || bitmap.IsNull()) return FALSE;
  ApplyTransform();
  // The image size counts in logical units, so the mapping scales the bitmap as well.
  m_painter->drawImage(QPointF(x, y), bitmap.Image());
  return TRUE;
}

BOOL CDC::StretchBitmap(const RECT& dest, const CBitmap& bitmap) {
  if (!m_painter || bitmap.IsNull()) return FALSE;
  ApplyTransform();
  m_painter->drawImage(QRectF(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top), bitmap.Image());
  return TRUE;
}

int CDC::SaveDC() {
  auto s = std::make_shared<Saved>(Saved{m_mapMode, m_winOrg, m_vpOrg, m_winExt, m_vpExt, m_font, m_pen, m_brush,
                                         m_nullPen, m_nullBrush, m_textColor, m_bkColor, m_bkMode, m_textAlign});
  m_saved.push_back(s);
  // The result is the depth of the stack, starting at 1, and can be handed to RestoreDC.
  return static_cast<int>(m_saved.size());
}

BOOL CDC::RestoreDC(int saved) {
  const int n = static_cast<int>(m_saved.size());
  // Negative values count back from the newest state, positive ones are results of SaveDC. With
  // three saved states, -1 picks index 2, and 2 picks index 1. Zero gives index -1 and is refused.
  const int index = saved < 0 ? n + saved : saved - 1;
  if (index < 0 || index >= n) return FALSE;
  // The copy is needed because the resize below destroys this entry along with every later one.
  const Saved s = *m_saved[static_cast<size_t>(index)];
  m_saved.resize(static_cast<size_t>(index));
  m_mapMode = s.mapMode;
  m_winOrg = s.winOrg;
  m_vpOrg = s.vpOrg;
  m_winExt = s.winExt;
  m_vpExt = s.vpExt;
  m_font = s.font;
  m_pen = s.pen;
  m_brush = s.brush;
  m_nullPen = s.nullPen;
  m_nullBrush = s.nullBrush;
  m_textColor = s.textColor;
  m_bkColor = s.bkColor;
  m_bkMode = s.bkMode;
  m_textAlign = s.textAlign;
  // Only the mapping has to reach the painter now; pens, brushes, fonts and colours are set again
  // at each drawing call.
  ApplyTransform();
  return TRUE;
}

CPaintingDC::CPaintingDC(QPaintDevice* device) : m_own(std::make_unique<QPainter>(device)) {
  Attach(m_own.get(), device);
}

CPaintingDC::~CPaintingDC() {
  // Painting ends here, so the device must still exist at this point. The check skips a painter
  // that never started on its device or was ended earlier.
  if (m_own && m_own->isActive()) m_own->end();
}
