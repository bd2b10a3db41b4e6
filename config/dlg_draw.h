// CDlgDraw: the static control that paints the schematic behind the
// cross-connection matrix (cc_schematic.h) with a device context.
#pragma once
#include "cc_schematic.h"
#include "customctrls.h"

class CDlgDraw : public CPaintStatic {
 public:
  CDlgDraw() = default;
  ~CDlgDraw() override;

  // Commands 1-8, 9-16 or 17-24 (1, 2, 3); -1 until the owner sets it.
  int m_group = -1;
  // 1 when the edited group works in a 1+1 mode, 0 otherwise; -1 until set.
  int m_reserveMode = -1;
  // Font A of the last paint (Arial, cell height 14); replaced at every paint.
  CFont m_font;

  void OnPaint() override;
  // Everything OnPaint draws, on `dc`.
  void Paint(CDC& dc);
  // Font A: the control's font (or the system font) as Arial with a 14-pixel cell.
  LOGFONT FontA() const;
};

// Draws the schematic on a device context: font A is `fontA` (selected on
// return), font B is made from it for the call.
class CSchematicDC : public Lib_Schematic::ICanvas {
 public:
  CSchematicDC(CDC& dc, CFont& fontA);
  ~CSchematicDC() override;
  CSchematicDC(const CSchematicDC&) = delete;
  CSchematicDC& operator=(const CSchematicDC&) = delete;

  void Line(Lib_Schematic::Point from, Lib_Schematic::Point to) override;
  void Frame(Lib_Schematic::Point topLeft, Lib_Schematic::Point bottomRight) override;
  void Text(Lib_Schematic::Point at, Lib_Schematic::Font font, int escapement, const CString& text) override;
  int TextWidth(Lib_Schematic::Font font, const CString& text) override;

 private:
  CFont* FontOf(Lib_Schematic::Font font) { return font == Lib_Schematic::Font::B ? &m_fontB : &m_fontA; }

  CDC& m_dc;
  CFont& m_fontA;
  CFont m_fontB;
};
