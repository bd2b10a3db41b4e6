// Painting with the GDI vocabulary of the program (device context, fonts, pens,
// brushes, bitmaps, mapping modes, text alignment), drawn with QPainter.
#pragma once
#include "cstring.h"
#include "wingeom.h"

#include <QFont>
#include <QImage>
#include <functional>
#include <memory>

class QPainter;
class QPaintDevice;

// ---- constants
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : UINT {
  TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
  TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
  TA_NOUPDATECP = 0, TA_UPDATECP = 1,
};
enum : int { MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5,
             MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
enum : int { FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
             FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900 };
enum : BYTE { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, RUSSIAN_CHARSET = 204,
              OUT_DEFAULT_PRECIS = 0, OUT_TT_ONLY_PRECIS = 7,
              CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0,
              DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2,
              FF_DONTCARE = 0, FF_ROMAN = 16, FF_SWISS = 32, FF_MODERN = 48 };
enum : int { SYSTEM_FONT = 13, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17, ANSI_FIXED_FONT = 11 };
enum : int { LOGPIXELSX = 88, LOGPIXELSY = 90, HORZRES = 8, VERTRES = 10, HORZSIZE = 4, VERTSIZE = 6,
             PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113,
             TECHNOLOGY = 2 };
enum : int { DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_METAFILE = 5 };
enum : UINT { DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
              DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOPREFIX = 0x800,
              DT_CALCRECT = 0x400 };
constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;   // tenths of a degree, counter-clockwise
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = DEFAULT_CHARSET;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  wchar_t lfFaceName[LF_FACESIZE] = {};
};
void SetFaceName(LOGFONT& lf, const CString& face);  // cut to 31 characters

struct TEXTMETRIC {
  LONG tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0, tmExternalLeading = 0;
  LONG tmAveCharWidth = 0, tmMaxCharWidth = 0;
};

struct BITMAP {
  LONG bmWidth = 0;
  LONG bmHeight = 0;
};

// ---- GDI objects
class CGdiObject {
 public:
  virtual ~CGdiObject() = default;
  bool IsNull() const { return !m_valid; }
  BOOL DeleteObject() { m_valid = false; return TRUE; }
 protected:
  bool m_valid = false;
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* lf);
  BOOL CreatePointFont(int tenthsOfPoint, const CString& face);
  BOOL CreateStockObject(int stock);  // SYSTEM_FONT, SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT, ANSI_FIXED_FONT
  int GetLogFont(LOGFONT* out) const;
  const LOGFONT& Log() const { return m_lf; }
  // The Qt font at the LOGFONT's height in pixels of the logical space: a
  // negative height is the character height, a positive one the cell height
  // (internal leading included), 0 the default of 13.
  QFont ToQFont() const;
  static QFont ToQFont(const LOGFONT& lf);
  static LOGFONT FromQFont(const QFont& f);
 private:
  LOGFONT m_lf;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  int m_style = PS_SOLID;
  int m_width = 0;
  COLORREF m_color = 0;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateNullBrush();
  bool m_null = false;
  COLORREF m_color = RGB(255, 255, 255);
};

class CBitmap : public CGdiObject {
 public:
  // Loads bitmap `id` of the active resource set (see SetBitmapLookup).
  BOOL LoadBitmap(UINT id);
  BOOL FromImage(const QImage& image);
  int GetBitmap(BITMAP* out) const;
  const QImage& Image() const { return m_image; }

  // Installed by the resource layer: the image of bitmap `id`, or a null image.
  using Lookup = std::function<QImage(UINT id)>;
  static void SetBitmapLookup(Lookup lookup);

 private:
  QImage m_image;
};

// ---- device context
class CDC {
 public:
  CDC() = default;
  // Paints on `painter` (not owned) whose device is `device`.
  CDC(QPainter* painter, QPaintDevice* device);
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  void Attach(QPainter* painter, QPaintDevice* device);
  QPainter* Painter() const { return m_painter; }
  QPaintDevice* Device() const { return m_device; }
  bool IsPrinting() const { return m_bPrinting; }
  BOOL m_bPrinting = FALSE;
  // The device whose metrics text layout uses (the printer while previewing).
  void SetAttribDevice(QPaintDevice* device) { m_attrib = device; }

  int GetDeviceCaps(int index) const;

  // Mapping.
  int SetMapMode(int mode);
  int GetMapMode() const { return m_mapMode; }
  CPoint SetViewportOrg(int x, int y);
  CPoint GetViewportOrg() const { return m_vpOrg; }
  CPoint SetWindowOrg(int x, int y);
  CSize SetWindowExt(int cx, int cy);
  CSize SetViewportExt(int cx, int cy);
  CSize GetWindowExt() const { return m_winExt; }
  CSize GetViewportExt() const { return m_vpExt; }
  void LPtoDP(POINT* pts, int count = 1) const;
  void DPtoLP(POINT* pts, int count = 1) const;
  void LPtoDP(RECT* r) const;
  void DPtoLP(RECT* r) const;

  // Objects; each returns the previous one (nullptr for the stock default).
  CFont* SelectObject(CFont* font);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* GetCurrentFont() const { return m_font; }
  int SelectStockObject(int stock);  // NULL_BRUSH (5), WHITE_BRUSH (0), BLACK_PEN (7), NULL_PEN (8)

  COLORREF SetTextColor(COLORREF c) { std::swap(c, m_textColor); return c; }
  COLORREF SetBkColor(COLORREF c) { std::swap(c, m_bkColor); return c; }
  int SetBkMode(int mode) { std::swap(mode, m_bkMode); return mode; }
  UINT SetTextAlign(UINT align) { std::swap(align, m_textAlign); return align; }
  UINT GetTextAlign() const { return m_textAlign; }

  // Drawing (logical coordinates).
  CPoint MoveTo(int x, int y);
  BOOL LineTo(int x, int y);
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL Rectangle(const RECT& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  void FillSolidRect(const RECT& r, COLORREF c);
  void FillRect(const RECT& r, CBrush* brush);
  void FrameRect(const RECT& r, CBrush* brush);
  BOOL Polyline(const POINT* pts, int count);
  BOOL TextOut(int x, int y, const CString& text);
  int DrawText(const CString& text, RECT* rect, UINT format);
  CSize GetTextExtent(const CString& text) const;
  BOOL GetTextMetrics(TEXTMETRIC* tm) const;
  BOOL DrawBitmap(int x, int y, const CBitmap& bitmap);
  BOOL StretchBitmap(const RECT& dest, const CBitmap& bitmap);

  int SaveDC();
  BOOL RestoreDC(int saved);

 protected:
  void ApplyTransform() const;
  QFont CurrentQFont() const;
  double ScaleX() const;
  double ScaleY() const;
  QPaintDevice* AttribDevice() const { return m_attrib ? m_attrib : m_device; }

  QPainter* m_painter = nullptr;
  QPaintDevice* m_device = nullptr;
  QPaintDevice* m_attrib = nullptr;
  int m_mapMode = MM_TEXT;
  CPoint m_winOrg, m_vpOrg;
  CSize m_winExt{1, 1}, m_vpExt{1, 1};
  CFont* m_font = nullptr;
  CPen* m_pen = nullptr;
  CBrush* m_brush = nullptr;
  bool m_nullPen = false;
  bool m_nullBrush = false;
  COLORREF m_textColor = 0;
  COLORREF m_bkColor = RGB(255, 255, 255);
  int m_bkMode = OPAQUE;
  UINT m_textAlign = TA_LEFT | TA_TOP;
  CPoint m_pos;
  struct Saved;
  std::vector<std::shared_ptr<Saved>> m_saved;
};

// A device context that owns its QPainter on a device (a widget, an image).
class CPaintingDC : public CDC {
 public:
  explicit CPaintingDC(QPaintDevice* device);
  ~CPaintingDC() override;
 private:
  std::unique_ptr<QPainter> m_own;
};

namespace Lib_Gdi {
QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);
}  // namespace Lib_Gdi
