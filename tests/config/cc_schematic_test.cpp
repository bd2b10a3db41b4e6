// The cross-connection schematic, recorded with a fixed text measure: font A
// 7 pixels and font B 6 pixels per character.
#include "cc_schematic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

using Lib_Schematic::Font;
using Lib_Schematic::Point;

struct Primitive {
  // The order of the enumerators must match kKinds in the output operator, which is subscripted
  // with this value.
  enum Kind { Line, Frame, Text } kind;
  Point a, b;  // line ends, frame corners, text anchor (a)
  Font font = Font::A;
  int escapement = 0;
  CString text;
  // For a text, b has no meaning and is skipped. Font, escapement and text are compared for lines
  // and frames too; these agree because L and F fill in the same defaults for expected and
  // recorded primitives.
  friend bool operator==(const Primitive& x, const Primitive& y) {
    return x.kind == y.kind && x.a == y.a && x.font == y.font && x.escapement == y.escapement && x.text == y.text &&
           (x.kind == Text || x.b == y.b);
  }
  // GoogleTest uses this operator to print primitives when a comparison fails; without it a
  // mismatch would be hard to read.
  friend std::ostream& operator<<(std::ostream& os, const Primitive& p) {
    static const char* const kKinds[] = {"Line", "Frame", "Text"};
    os << kKinds[p.kind] << " (" << p.a.x << "," << p.a.y << ")";
    if (p.kind == Text)
      os << (p.font == Font::A ? " A " : " B ") << p.escapement << " \"" << Lib_Text::ToUtf8(p.text.Str()) << "\"";
    else
      os << "-(" << p.b.x << "," << p.b.y << ")";
    return os;
  }
};

// Recorder builds its lines and frames with these same helpers, so both sides of a comparison have
// identical unused fields.
Primitive L(int x1, int y1, int x2, int y2) { return {Primitive::Line, {x1, y1}, {x2, y2}, Font::A, 0, {}}; }
Primitive F(int x1, int y1, int x2, int y2) { return {Primitive::Frame, {x1, y1}, {x2, y2}, Font::A, 0, {}}; }
Primitive TA(int x, int y, const wchar_t* text) { return {Primitive::Text, {x, y}, {}, Font::A, 0, text}; }
// Labels in font B are expected with escapement 900, running upwards from the anchor, whereas TA
// expects level text in font A.
Primitive TB(int x, int y, const wchar_t* text) { return {Primitive::Text, {x, y}, {}, Font::B, 900, text}; }

// Stands in for a real canvas: it keeps the calls in drawing order and answers text measurements
// by arithmetic, so expected coordinates do not depend on installed fonts.
class Recorder : public Lib_Schematic::ICanvas {
 public:
  void Line(Point from, Point to) override { drawn.push_back(L(from.x, from.y, to.x, to.y)); }
  void Frame(Point topLeft, Point bottomRight) override { drawn.push_back(F(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y)); }
  void Text(Point at, Font font, int escapement, const CString& text) override {
    // Font and escapement are kept as passed, so a label in the wrong font or direction does not
    // equal its expectation.
    drawn.push_back({Primitive::Text, at, {}, font, escapement, text});
  }
  // "Команда 1" has 9 characters and so measures 63 in font A; "Команда 16" has 10 and measures
  // 70. The expected positions rest on these widths.
  int TextWidth(Font font, const CString& text) override { return (font == Font::A ? 7 : 6) * text.GetLength(); }
  std::vector<Primitive> drawn;
};

// Fixed captions, so the expectations do not depend on loaded resources. The blank texts differ in
// length, one space against two, which lets the tests tell them apart.
Lib_Schematic::Texts BuiltInTexts() {
  Lib_Schematic::Texts t;
  t.sourceCommand = L"Команда";
  t.destinationCommand = L"Ком-да";
  t.underInputTitle = L"  ";
  t.underOutputTitle = L"  ";
  t.rxFormat = L"Rx TPE%d";
  t.txFormat = L"Tx TPE%d";
  t.rxAddressFormat = L"Адрес Rx%d";
  t.txAddressFormat = L"Адрес Tx%d";
  t.inputTitle1 = L"Входные";
  t.inputTitle2 = L"команды";
  t.blankLine = L" ";
  t.outputTitle = L"Выходные команды";
  // The cases below expect the first two entries with reserve mode 0 and entries from the second
  // pair with modes 1 and 2.
  t.legend = {L"L596", L"L597", L"L598", L"L599"};
  return t;
}

// Here group counts from 1 to 3, unlike the matrix rules, where it counts from 0.
std::vector<Primitive> Drawn(int group, int reserveMode) {
  Recorder r;
  Lib_Schematic::Draw(r, group, reserveMode, BuiltInTexts());
  return r.drawn;
}

// Client coordinates: the layout's offsets plus the origin (20, 4).
TEST(CrossConnectSchematic, FirstCommandLineIsDrawnInOrder) {
  const std::vector<Primitive> drawn = Drawn(1, 0);
  const std::vector<Primitive> expected = {
      L(180, 179, 625, 179),                    // source line
      L(219, 129, 219, 146),                    // destination line above the operator
      L(219, 166, 219, 584),                    // ... and below it
      F(213, 146, 225, 166),                    // operator frame
      L(190, 175, 200, 179), L(200, 179, 190, 183),  // source arrowhead
      L(215, 139, 219, 129), L(219, 129, 223, 139),  // destination arrowhead
      TA(170 - 63, 171, L"Команда 1"),          // ends at x 150 + 20
      TB(212, 119, L"Ком-да 1"),
  };
  // Fatal, because the iterator range below would run past the end of a shorter recording.
  ASSERT_GE(drawn.size(), expected.size());
  // Compares a prefix element by element, so the order of drawing matters here, not just the
  // presence of each primitive.
  EXPECT_EQ(std::vector<Primitive>(drawn.begin(), drawn.begin() + static_cast<long>(expected.size())), expected);
  // Each of the 24 commands takes the ten primitives listed above. The other 33 are a frame, three
  // lines and two texts for each of two receivers and two transmitters (24), four texts at the
  // input title, three at the output title and two legend lines.
  EXPECT_EQ(drawn.size(), 24u * 10u + 18u + 15u);
}

// Lists selected primitives only. For group 1-8 the receiver text starts at 100 - 63 - 49 + 20 =
// 8; for group 9-16 the wider "Команда 16" makes it 100 - 70 - 49 + 20 = 1, and the receiver frame
// moves by the same 7 pixels, from 97 to 90.
TEST(CrossConnectSchematic, PrimitivesOfEachGroupAndLegend) {
  struct Case {
    const char* name;
    int group, reserveMode;
    std::vector<Primitive> present;
  };
  // W: the width of the last source label ("Команда 8": 63, "Команда 16": 70);
  // w1 = w2 = 49 ("Rx TPE1"); texts at 100 - W - w2 + 20.
  const Case cases[] = {
      {"group 1-8 without 1+1",
       1,
       0,
       {
           TA(107, 171 + 405, L"Команда 8"), TB(212 + 405, 119, L"Ком-да 8"),   // third block, last command
           TA(107, 171 + 150, L"Команда 1"), L(180, 179 + 150, 625, 179 + 150),  // second block
           F(97, 312, 180, 449), L(67, 380, 97, 380), L(87, 376, 97, 380), L(97, 380, 87, 384),
           TA(8, 372, L"Rx TPE1"), TA(8, 395, L"Адрес Rx1"),
           F(97, 462, 180, 598), L(67, 530, 97, 530), L(87, 526, 97, 530), L(97, 530, 87, 534),
           TA(8, 522, L"Rx TPE2"), TA(8, 545, L"Адрес Rx2"),
           TA(8, 202, L"Входные"), TA(8, 212, L"команды"), TA(8, 222, L" "), TA(8, 242, L"  "),
           TA(88, 612, L"L596"), TA(88, 627, L"L597"),
           F(353, 63, 490, 129), L(421, 63, 421, 33), L(417, 43, 421, 33), L(421, 33, 425, 43),
           TA(397, 13, L"Tx TPE1"), TA(431, 47, L"Адрес Tx1"),
           F(503, 63, 640, 129), L(571, 63, 571, 33), L(567, 43, 571, 33), L(571, 33, 575, 43),
           TA(547, 13, L"Tx TPE2"), TA(581, 47, L"Адрес Tx2"),
           TA(219, 13, L"Выходные команды"), TA(272, 23, L" "), TA(268, 47, L"  "),
       }},
      {"group 9-16 with 1+1: the receive side moves left by the wider number",
       2,
       1,
       {
           TA(100, 171 + 405, L"Команда 16"), TA(107, 171, L"Команда 9"), TB(212, 119, L"Ком-да 9"),
           TB(212 + 405, 119, L"Ком-да 16"), F(90, 312, 180, 449), L(60, 380, 90, 380), TA(1, 372, L"Rx TPE1"),
           TA(1, 202, L"Входные"), TA(81, 612, L"L598"), TA(81, 627, L"L599"),
       }},
      {"group 17-24", 3, 2, {TA(100, 171, L"Команда 17"), TB(212 + 405, 119, L"Ком-да 24"), TA(81, 612, L"L598")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Primitive> drawn = Drawn(c.group, c.reserveMode);
    // Position in the recording is ignored; the failure message prints the primitive that was not
    // found.
    for (const Primitive& p : c.present) EXPECT_NE(std::find(drawn.begin(), drawn.end(), p), drawn.end()) << p;
  }
}

TEST(CrossConnectSchematic, EveryLineOfABlockAtItsPitch) {
  const std::vector<Primitive> drawn = Drawn(1, 0);
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < 8; ++k) {
      // Lines lie 15 apart and blocks 150 apart, so the last command of the third block is at 300
      // + 105 = 405. The same offset moves source lines down and destination lines and operator
      // frames to the right.
      const int d = 150 * b + 15 * k;
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), L(180, 179 + d, 625, 179 + d)), drawn.end()) << b << k;
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), L(219 + d, 166, 219 + d, 584)), drawn.end()) << b << k;
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), F(213 + d, 146, 225 + d, 166)), drawn.end()) << b << k;
    }
}

// Fails if one call of Draw leaves behind state that alters the next. Vector equality covers both
// order and number of primitives.
TEST(CrossConnectSchematic, RepeatedDrawsRecordTheSamePicture) {
  Recorder first, second;
  Lib_Schematic::Draw(first, 2, 0, BuiltInTexts());
  Lib_Schematic::Draw(second, 2, 0, BuiltInTexts());
  EXPECT_EQ(first.drawn, second.drawn);
}

}  // namespace
