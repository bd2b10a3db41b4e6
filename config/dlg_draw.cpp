/*
 * Paints the schematic on a device context. Paint sets up font A, a black pen, an empty brush and
 * transparent text, then wraps the context in a CSchematicDC, through which Lib_Schematic::Draw
 * issues its lines, frames and texts. Font A stays selected between canvas calls: Text and
 * TextWidth switch fonts and put it back.
 */
#include "dlg_draw.h"

namespace {
constexpr int NULL_BRUSH = 5;
}  // namespace

CDlgDraw::~CDlgDraw() { m_font.DeleteObject(); }

void CDlgDraw::OnPaint() {
  CPaintDC dc(this);
  Paint(dc);
}

LOGFONT CDlgDraw::FontA() const {
  LOGFONT lf = GetControlLogFont();
  SetFaceName(lf, L"Arial");
  lf.lfHeight = Lib_Schematic::kFontAHeight;
  lf.lfWidth = 0;
  return lf;
}

void CDlgDraw::Paint(CDC& dc) {
  const LOGFONT lf = FontA();
  // Frees the font of the previous paint before its handle is replaced; otherwise each paint would
  // leak one.
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&lf);
  CFont* oldFont = dc.SelectObject(&m_font);

  CPen pen(PS_SOLID, 0, RGB(0, 0, 0));
  CPen* oldPen = dc.SelectObject(&pen);
  // With no brush, Rectangle draws only its outline and keeps what is already inside it.
  dc.SelectStockObject(NULL_BRUSH);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetBkMode(TRANSPARENT);
  {
    // The inner scope ends the canvas first, so font B is deselected and deleted before the old
    // pen and font return.
    CSchematicDC canvas(dc, m_font);
    Lib_Schematic::Draw(canvas, m_group, m_reserveMode, Lib_Schematic::Texts::Load());
  }
  dc.SelectObject(oldPen);
  dc.SelectObject(oldFont);
}

CSchematicDC::CSchematicDC(CDC& dc, CFont& fontA) : m_dc(dc), m_fontA(fontA) {
  m_dc.SelectObject(&m_fontA);
  // Font B: the selected font A at a 12-pixel cell, running upwards.
  LOGFONT lf;
  m_dc.GetCurrentFont()->GetLogFont(&lf);
  lf.lfHeight = Lib_Schematic::kFontBHeight;
  lf.lfWidth = 0;
  lf.lfEscapement = Lib_Schematic::kFontBEscapement;
  // Turned text needs a scalable font, so raster fonts are ruled out.
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  m_fontB.CreateFontIndirect(&lf);
}

CSchematicDC::~CSchematicDC() {
  m_dc.SelectObject(&m_fontA);
  m_fontB.DeleteObject();
}

void CSchematicDC::Line(Lib_Schematic::Point from, Lib_Schematic::Point to) {
  m_dc.MoveTo(from.x, from.y);
  m_dc.LineTo(to.x, to.y);
}

void CSchematicDC::Frame(Lib_Schematic::Point topLeft, Lib_Schematic::Point bottomRight) {
  // Rectangle leaves out the right and bottom edge: (0,0)-(10,10) has its last pixels at 9.
  m_dc.Rectangle(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

// Font A is upright and font B turned by kFontBEscapement: the turn comes with the font.
void CSchematicDC::Text(Lib_Schematic::Point at, Lib_Schematic::Font font, int /*escapement*/, const CString& text) {
  m_dc.SelectObject(FontOf(font));
  m_dc.TextOut(at.x, at.y, text);
  m_dc.SelectObject(&m_fontA);
}

int CSchematicDC::TextWidth(Lib_Schematic::Font font, const CString& text) {
  m_dc.SelectObject(FontOf(font));
  // The extent ignores the escapement, so for font B this is the length along the turned text.
  const int width = m_dc.GetTextExtent(text).cx;
  m_dc.SelectObject(&m_fontA);
  return width;
}
