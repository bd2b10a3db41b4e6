// Painting: mapping modes, text alignment and direction, pens and bitmaps.
#include "app_support.h"
#include "gdi.h"
#include "resource.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QTemporaryDir>

namespace {

// The bounding box of the non-white pixels.
QRect Ink(const QImage& img) {
  // Starts as a null rectangle, which a union ignores, so a blank image gives an empty result.
  // Only pixels darker than lightness 128 count, which leaves out the faint edges of smoothed
  // text.
  QRect r;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y).lightness() < 128) r |= QRect(x, y, 1, 1);
  return r;
}

// Each test gets a fresh white image, so the dark pixels found in it come from that test's own
// painting.
class Painting : public testing::Test {
 protected:
  Painting() : m_img(400, 300, QImage::Format_ARGB32) { m_img.fill(Qt::white); }
  QImage m_img;
};

TEST_F(Painting, LoMetricMapsTenthsOfAMillimetreWithYUpwards) {
  CPaintingDC dc(&m_img);
  dc.SetMapMode(MM_LOMETRIC);
  POINT p{254, -254};  // one inch right, one inch down
  // The point is converted in place. 254 tenths of a millimetre are 25.4 mm, one inch, so the
  // result equals the image's dots per inch; the negative y becomes positive because device y runs
  // downwards.
  dc.LPtoDP(&p);
  EXPECT_EQ(p.x, m_img.logicalDpiX());
  EXPECT_EQ(p.y, m_img.logicalDpiY());
  // Moves logical (0, 0) to this device point; the mapping mode stays, and DPtoLP must take the
  // shift off again.
  dc.SetViewportOrg(10, 20);
  POINT o{0, 0};
  dc.LPtoDP(&o);
  EXPECT_EQ(o, CPoint(10, 20));
  dc.DPtoLP(&o);
  EXPECT_EQ(o, CPoint(0, 0));
}

TEST_F(Painting, TextAlignmentPlacesTheTextAroundThePoint) {
  CFont font;
  LOGFONT lf;
  lf.lfHeight = 20;
  SetFaceName(lf, L"Courier New");
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  struct Case {
    UINT align;
    bool leftOfPoint, abovePoint;
  } const cases[] = {
      {TA_LEFT | TA_TOP, false, false},
      {TA_RIGHT | TA_TOP, true, false},
      {TA_CENTER | TA_BASELINE, false, true},
  };
  for (const Case& c : cases) {
    QImage img(400, 300, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
      // The inner block ends the device context before the image is searched for ink.
      CPaintingDC dc(&img);
      dc.SelectObject(&font);
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextAlign(c.align);
      dc.TextOut(200, 150, L"ЗЕБ HMIZEB");
    }
    const QRect ink = Ink(img);
    ASSERT_FALSE(ink.isEmpty());
    // TA_CENTER contains the TA_RIGHT bit, so testing for a nonzero result would also take
    // right-aligned text as centred. The whole mask has to match.
    if ((c.align & TA_CENTER) == TA_CENTER) {
      EXPECT_NEAR(ink.center().x(), 200, 8);
    } else {
      // Right-aligned ink must end before x = 200 and left-aligned ink must start at or after it.
      // Checking both edges also catches text that straddles the point.
      EXPECT_EQ(ink.right() < 200, c.leftOfPoint) << c.align;
      EXPECT_EQ(ink.left() >= 200, !c.leftOfPoint) << c.align;
    }
    // The text is all capitals without descenders, so on the baseline its ink ends at the point,
    // with one pixel of slack. With TA_TOP it hangs below the point.
    EXPECT_EQ(ink.bottom() <= 151, c.abovePoint) << c.align;
  }
}

TEST_F(Painting, EscapementTurnsTheTextUpwards) {
  CFont font;
  LOGFONT lf;
  lf.lfHeight = 12;
  // Given in tenths of a degree, counterclockwise: 900 is a quarter turn, so the text reads from
  // bottom to top.
  lf.lfEscapement = 900;
  SetFaceName(lf, L"Arial");
  font.CreateFontIndirect(&lf);
  {
    CPaintingDC dc(&m_img);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(100, 200, L"Команда 24");
  }
  const QRect ink = Ink(m_img);
  EXPECT_GT(ink.height(), 2 * ink.width());
  EXPECT_LE(ink.bottom(), 201);  // it runs upwards from the point
  CPaintingDC dc(&m_img);
  dc.SelectObject(&font);
  // The extent is measured along the text, not across the screen: the longer string still has the
  // larger cx although it is drawn upright.
  EXPECT_GT(dc.GetTextExtent(L"Команда 24").cx, dc.GetTextExtent(L"К").cx);
}

TEST_F(Painting, PensRectanglesAndStockFonts) {
  {
    CPaintingDC dc(&m_img);
    CPen pen(PS_SOLID, 0, RGB(0, 0, 0));
    dc.SelectObject(&pen);
    dc.SelectStockObject(5);  // no brush: outline only
    // The right and bottom edges are exclusive, so the outline covers x 10 to 20 and y 10 to 30.
    // That is why (20, 30) is checked as its last corner.
    dc.Rectangle(10, 10, 21, 31);
    dc.MoveTo(50, 50);
    dc.LineTo(90, 50);
  }
  EXPECT_EQ(m_img.pixelColor(10, 10).black(), 255);
  EXPECT_EQ(m_img.pixelColor(20, 30).black(), 255);
  EXPECT_NE(m_img.pixelColor(15, 20).black(), 255);  // not filled
  EXPECT_EQ(m_img.pixelColor(70, 50).black(), 255);

  CFont stock;
  ASSERT_TRUE(stock.CreateStockObject(SYSTEM_FIXED_FONT));
  LOGFONT lf;
  EXPECT_GT(stock.GetLogFont(&lf), 0);
  // The two lowest bits hold the pitch and the higher ones the font family, so the family has to
  // be masked off before comparing.
  EXPECT_EQ(lf.lfPitchAndFamily & 3, FIXED_PITCH);
}

TEST(Bitmaps, LoadFromTheActiveResourceSetAndDrawUnscaled) {
  QTemporaryDir dir;
  QImage src(30, 20, QImage::Format_RGB32);
  src.fill(Qt::red);
  ASSERT_TRUE(src.save(dir.filePath("splash.png")));
  // The file name in the resource text is relative to the folder passed with it. The set must be
  // active before LoadBitmap can find number 9160; 9161 isn't declared, so loading it fails.
  UseResourceText("BITMAP 9160 \"splash.png\"\n", dir.path().toStdString());
  Lib_App::InstallControls();
  CBitmap bmp;
  ASSERT_TRUE(bmp.LoadBitmap(9160));
  BITMAP info;
  bmp.GetBitmap(&info);
  EXPECT_EQ(info.bmWidth, 30);
  EXPECT_EQ(info.bmHeight, 20);
  EXPECT_FALSE(CBitmap().LoadBitmap(9161));
  QImage img(100, 100, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    CPaintingDC dc(&img);
    dc.DrawBitmap(35, 40, bmp);
  }
  // Drawn at (35, 40) without scaling, 30 by 20 pixels cover x 35 to 64 and y 40 to 59. The first
  // and last pixels are red, and the one diagonally past the end is still white.
  EXPECT_EQ(img.pixelColor(35, 40), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(64, 59), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(65, 60), QColor(Qt::white));
  // Takes the set out of use before the temporary folder behind it is deleted at the end of the
  // test.
  Lib_Resource::SetActive(nullptr);
}

// The sign of the height is passed on as it is, because it selects between cell height and
// character height.
LOGFONT FaceAtHeight(const wchar_t* face, LONG height) {
  LOGFONT lf;
  lf.lfHeight = height;
  SetFaceName(lf, face);
  return lf;
}

// The font files installed for "Arial" and "Courier New" are the metric-compatible
// Liberation faces, so the pixel sizes follow from Arial's and Courier New's
// ascent + descent: 2288 and 2320 units of a 2048-unit em. A positive height
// takes the largest size whose cell fits it.
TEST(Fonts, PositiveHeightIsTheCellHeightNegativeTheCharacterHeight) {
  // Arial at height 14 gives 12 pixels: 12 * 2288 / 2048 is about 13.4 and fits, while 13 would
  // need about 14.5. Courier New at 16 gives 14, about 15.9 high, as 15 would need about 17.
  // Negative heights are the pixel size itself, and 0 selects a default of 13.
  struct Case {
    const wchar_t* face;
    LONG height;
    int pixelSize;
  } const cases[] = {
      {L"Arial", -14, 14},    {L"Arial", 14, 12},       {L"Arial", 12, 10},        {L"Arial", 16, 14},
      {L"Arial", 1118, 1000}, {L"Arial", -1000, 1000}, {L"Courier New", 16, 14}, {L"Courier New", -16, 16},
      {L"Arial", 0, 13},
  };
  for (const Case& c : cases) {
    const QFont f = CFont::ToQFont(FaceAtHeight(c.face, c.height));
    EXPECT_EQ(f.pixelSize(), c.pixelSize) << QString::fromWCharArray(c.face).toStdString() << " " << c.height;
  }
}

TEST(Fonts, ArialResolvesToAFaceWithArialMetrics) {
  // A negative height makes the pixel size exactly 1000, so expected widths are plain thousandths
  // of an em: ten digits take 10 * 1139 / 2048 * 1000, about 5561.5.
  const QFont f = CFont::ToQFont(FaceAtHeight(L"Arial", -1000));
  SCOPED_TRACE("resolved face: " + QFontInfo(f).family().toStdString());
  const QFontMetricsF fm(f);
  // Arial's digits are 1139/2048 em wide; its cell is 2288/2048 em high.
  EXPECT_NEAR(fm.horizontalAdvance(QStringLiteral("0123456789")), 5561.5, 10);
  EXPECT_NEAR(fm.ascent() + fm.descent(), 1117.2, 3);
  // QFontInfo names the face really used, whereas the QFont itself would only repeat the family
  // asked for.
  EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Liberation Sans"));
}

}  // namespace
