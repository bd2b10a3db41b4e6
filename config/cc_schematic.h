// The schematic behind the cross-connection matrix of one command group: one
// horizontal line per source command (local inputs, Rx TPE1, Rx TPE2), one
// vertical line per destination command (local outputs, Tx TPE1, Tx TPE2),
// arrowheads, a frame under each operator button, the command labels, the four
// direction ends with their labels, the side titles and a two-line legend.
//
// The drawing is one function that emits lines, frames and texts to a canvas
// and measures texts through it; the static control of the matrix dialog
// draws with a device context, the tests record. No window code here.
//
// Coordinates are pixels of the control's client area, y downwards. Every
// position of the layout is an offset from kSchematicOrigin; the canvas gets
// them with the origin added. The matrix dialog places its check boxes and
// operator buttons with the same pitches (15 pixels between commands, 150
// between blocks), so the lines run through the middle of the box rows and
// columns.
#pragma once
#include "cstring.h"

#include <array>

namespace Lib_Schematic {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Font A: Arial, cell height 14, upright. Font B: the same face, cell height
// 12, turned 90 degrees counter-clockwise (text running upwards).
enum class Font { A, B };
inline constexpr int kFontAHeight = 14;
inline constexpr int kFontBHeight = 12;
inline constexpr int kFontBEscapement = 900;  // tenths of a degree, counter-clockwise

inline constexpr Point kSchematicOrigin{20, 4};

class ICanvas {
 public:
  virtual ~ICanvas() = default;
  virtual void Line(Point from, Point to) = 0;
  // The outline of the rectangle with these corners, not filled; as a device
  // context's Rectangle, the right and bottom edges lie one pixel inside.
  virtual void Frame(Point topLeft, Point bottomRight) = 0;
  // `text` in `font`, turned by `escapement` (tenths of a degree counter-
  // clockwise) about its top-left corner, which lies at `at`.
  virtual void Text(Point at, Font font, int escapement, const CString& text) = 0;
  // The advance width of `text` in `font`, in pixels.
  virtual int TextWidth(Font font, const CString& text) = 0;
};

// The texts of the schematic (string table ids 350-361 and 596-599).
struct Texts {
  CString sourceCommand;       // 350 "Команда"
  CString destinationCommand;  // 351 "Ком-да"
  CString underInputTitle;     // 352
  CString underOutputTitle;    // 353
  CString rxFormat;            // 354 "Rx TPE%d"
  CString txFormat;            // 355 "Tx TPE%d"
  CString rxAddressFormat;     // 356 "Адрес Rx%d"
  CString txAddressFormat;     // 357 "Адрес Tx%d"
  CString inputTitle1;         // 358 "Входные"
  CString inputTitle2;         // 359 "команды"
  CString blankLine;           // 360
  CString outputTitle;         // 361 "Выходные команды"
  // Legend lines: [0], [1] for a group without 1+1 (596, 597); [2], [3] with 1+1 (598, 599).
  std::array<CString, 4> legend;

  // From the active string table.
  static Texts Load();
};

// Draws the schematic of command group `group` (1: commands 1-8, 2: 9-16,
// 3: 17-24); `reserveMode` non-zero when the group works in a 1+1 mode (it
// chooses the legend).
void Draw(ICanvas& canvas, int group, int reserveMode, const Texts& texts);

}  // namespace Lib_Schematic
