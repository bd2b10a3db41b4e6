/*
 * Lays out the schematic at fixed offsets and sends it to a canvas as lines, frames and texts. Pen
 * adds the origin to each point, so Draw works in layout offsets alone. Draw measures labels as it
 * goes: the command loop has to come first, because the width of its last source label shifts the
 * whole receive side to the left.
 */
#include "cc_schematic.h"

#include <utility>

namespace Lib_Schematic {

namespace {

constexpr int kBlockPitch = 150;
constexpr int kCommandPitch = 15;

// The texts and their string-table ids.
constexpr std::pair<CString Texts::*, UINT> kTextIds[] = {
    {&Texts::sourceCommand, 350},  {&Texts::destinationCommand, 351}, {&Texts::underInputTitle, 352},
    {&Texts::underOutputTitle, 353}, {&Texts::rxFormat, 354},          {&Texts::txFormat, 355},
    {&Texts::rxAddressFormat, 356}, {&Texts::txAddressFormat, 357},    {&Texts::inputTitle1, 358},
    {&Texts::inputTitle2, 359},     {&Texts::blankLine, 360},          {&Texts::outputTitle, 361},
};
constexpr UINT IDS_LEGEND_FIRST = 596;  // 596, 597 without 1+1; 598, 599 with 1+1

// The format has to take exactly one int; a %s in it would treat the number as a pointer.
CString Formatted(const CString& format, int value) {
  CString s;
  s.Format(format, value);
  return s;
}

// Draws at layout offsets from the origin.
class Pen {
 public:
  explicit Pen(ICanvas& canvas) : m_canvas(canvas) {}
  void Line(int x1, int y1, int x2, int y2) { m_canvas.Line(At(x1, y1), At(x2, y2)); }
  // Two segments through the middle point: an arrowhead.
  void Arrow(int x1, int y1, int x2, int y2, int x3, int y3) {
    Line(x1, y1, x2, y2);
    Line(x2, y2, x3, y3);
  }
  void Frame(int l, int t, int r, int b) { m_canvas.Frame(At(l, t), At(r, b)); }
  void TextA(int x, int y, const CString& text) { m_canvas.Text(At(x, y), Font::A, 0, text); }
  void TextB(int x, int y, const CString& text) { m_canvas.Text(At(x, y), Font::B, kFontBEscapement, text); }
  int Width(const CString& text) { return m_canvas.TextWidth(Font::A, text); }

 private:
  static Point At(int x, int y) { return Point{kSchematicOrigin.x + x, kSchematicOrigin.y + y}; }
  ICanvas& m_canvas;
};

}  // namespace

Texts Texts::Load() {
  Texts t;
  // Each pair ties a member pointer to its string id, so a text added to the table is loaded with
  // no further code.
  for (const auto& [member, id] : kTextIds) t.*member = CString::Loaded(id);
  for (UINT i = 0; i < t.legend.size(); ++i) t.legend[i] = CString::Loaded(IDS_LEGEND_FIRST + i);
  return t;
}

void Draw(ICanvas& canvas, int group, int reserveMode, const Texts& texts) {
  Pen pen(canvas);

  // Command lines: block b carries source kind b and destination kind b.
  int lastSourceWidth = 0;  // W: the label of the group's last command in the third block
  for (int b = 0; b < 3; ++b) {
    for (int k = 0; k < 8; ++k) {
      // One offset serves both axes. The last command (b = 2, k = 7) has d = 405, putting its
      // horizontal line at y = 580, where the vertical lines end.
      const int d = kBlockPitch * b + kCommandPitch * k;
      // The group counts from 1 here, so group 2 starts at command 9.
      const int n = 8 * (group - 1) + k + 1;
      pen.Line(160, 175 + d, 605, 175 + d);
      // The vertical line is broken from y = 142 to 162 to leave the operator button's frame
      // empty.
      pen.Line(199 + d, 125, 199 + d, 142);
      pen.Line(199 + d, 162, 199 + d, 580);
      pen.Frame(193 + d, 142, 205 + d, 162);
      pen.Arrow(170, 171 + d, 180, 175 + d, 170, 179 + d);
      pen.Arrow(195 + d, 135, 199 + d, 125, 203 + d, 135);
      CString source;
      source.Format(L"%s %d", texts.sourceCommand, n);
      lastSourceWidth = pen.Width(source);
      // Right-aligned: the label ends at x = 150, ten pixels before its line starts. A label 60
      // wide begins at 90.
      pen.TextA(150 - lastSourceWidth, 167 + d, source);
      CString destination;
      destination.Format(L"%s %d", texts.destinationCommand, n);
      pen.TextB(192 + d, 115, destination);
    }
  }
  // The last command's number has as many digits as the longest in its group (16 against 9 in
  // group 2), so its label stands for the width of the column.
  const int W = lastSourceWidth;

  // Receive side.
  const CString rx1 = Formatted(texts.rxFormat, 1);
  const CString rx2 = Formatted(texts.rxFormat, 2);
  const int w1 = pen.Width(rx1);
  const int w2 = pen.Width(rx2);
  // Encloses the labels and line starts of the second block, whose lines run from y = 325 to 430;
  // the frame at 458 does the same for the third, 475 to 580.
  pen.Frame(140 - W, 308, 160, 445);
  pen.Line(110 - W, 376, 140 - W, 376);
  pen.Arrow(130 - W, 372, 140 - W, 376, 130 - W, 380);
  // Ends at 100 - W, ten pixels short of the connecting line.
  pen.TextA(100 - W - w1, 368, rx1);
  pen.TextA(100 - W - w1, 391, Formatted(texts.rxAddressFormat, 1));
  pen.Frame(140 - W, 458, 160, 594);
  pen.Line(110 - W, 526, 140 - W, 526);
  pen.Arrow(130 - W, 522, 140 - W, 526, 130 - W, 530);
  pen.TextA(100 - W - w2, 518, rx2);
  pen.TextA(100 - W - w2, 541, Formatted(texts.rxAddressFormat, 2));
  // The side titles share the left edge of the Rx2 label.
  const int left = 100 - W - w2;
  pen.TextA(left, 198, texts.inputTitle1);
  pen.TextA(left, 208, texts.inputTitle2);
  pen.TextA(left, 218, texts.blankLine);
  pen.TextA(left, 238, texts.underInputTitle);
  const int legend = reserveMode == 0 ? 0 : 2;
  pen.TextA(180 - W - w2, 608, texts.legend[legend]);
  pen.TextA(180 - W - w2, 623, texts.legend[legend + 1]);

  // Transmit side.
  for (int direction = 1; direction <= 2; ++direction) {
    // Centred over the vertical lines of the direction's block: 349 to 454 for TPE1, 499 to 604
    // for TPE2.
    const int x = direction == 1 ? 401 : 551;  // the output line of the direction
    pen.Frame(x - 68, 59, x + 69, 125);
    pen.Line(x, 59, x, 29);
    pen.Arrow(x - 4, 39, x, 29, x + 4, 39);
    const CString tx = Formatted(texts.txFormat, direction);
    pen.TextA(x - pen.Width(tx) / 2, 9, tx);
    pen.TextA(x + 10, 43, Formatted(texts.txAddressFormat, direction));
  }
  const int H = pen.Width(texts.outputTitle);
  pen.TextA(199, 9, texts.outputTitle);
  // Centred under the output title, which starts at 199: with H = 100, a text 60 wide begins at
  // 219.
  pen.TextA(199 + H / 2 - pen.Width(texts.blankLine) / 2, 19, texts.blankLine);
  pen.TextA(199 + H / 2 - pen.Width(texts.underOutputTitle) / 2, 43, texts.underOutputTitle);
}

}  // namespace Lib_Schematic
