// The cross-connection matrix dialog: which box is which matrix bit, the
// operators, what OK stores and what Esc and the close box keep, the blocks of
// an absent direction, and the schematic as the user sees it.
#include "config_cc.h"

#include "private/qtwnd.h"
#include "testing/seams.h"

#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace Lib_CrossConnect;

constexpr std::size_t kMatrixOffset[] = {5, 58, 111};  // block 1, per group
constexpr std::size_t kOperatorOffset = 0;              // block 2, 6 bytes per group

// The three blocks the dialog edits; block 3 carries every command of
// `group` on a row of its own and both directions on line interface 1.
struct Blocks {
  explicit Blocks(int group = 0, BYTE lineGroups = 0x3F) {
    IoConfig<BYTE> view(io.data());
    for (int k = 0; k < 8; ++k) {
      CommandIoEntry e = view.CommandIo(k);
      e.channelCommand = static_cast<BYTE>(8 * group + k + 1);
      view.SetCommandIo(k, e);
    }
    view.SetLi1Groups(lineGroups);
    view.SetLi2Groups(0);
  }
  ConfigBlock channel{}, module{}, io{};
};

// Runs the dialog on `b` for group `group` (0 .. 2); `script` drives it.
INT_PTR RunMatrix(Blocks& b, int group, const std::function<void(CConfigCC&, Lib_Test::DialogDriver&)>& script) {
  Lib_Test::ModalScripts scripts;
  CConfigCC dlg;
  dlg.SetConfig(b.channel.data(), b.module.data(), b.io.data());
  (group == 0 ? dlg.m_group1to8 : group == 1 ? dlg.m_group9to16 : dlg.m_group17to24) = 1;
  const Directions present = PresentDirections(IoConfig<const BYTE>(b.io.data()));
  dlg.m_tpe1Present = present.tpe1;
  dlg.m_tpe2Present = present.tpe2;
  scripts.On(CConfigCC::IDD, [&](Lib_Test::DialogDriver& d) { script(dlg, d); });
  return dlg.DoModal();
}

std::vector<int> CheckedIds(Lib_Test::DialogDriver& d) {
  std::vector<int> ids;
  for (int id = IDC_FIRST_BOX; id <= static_cast<int>(IDC_LAST_BOX); ++id)
    if (d.GetCheck(id) == BST_CHECKED) ids.push_back(id);
  return ids;
}

// The offsets at which two blocks differ.
std::vector<std::size_t> Diff(const ConfigBlock& a, const ConfigBlock& b) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

TEST(CrossConnectDialog, EachBoxIsOneBitOfTheGroupsMatrix) {
  struct Case {
    int group;
    int id;
    std::size_t byte;  // in the group's 48 bytes
    int bit;
  } const cases[] = {
      {0, 1419, 0, 0},  {0, 1421, 0, 2},  {0, 1445, 3, 2},   // local inputs -> Tx TPE1: bytes 0 and 3, bit 2
      {0, 1482, 7, 7},  {0, 1483, 8, 0},  {0, 1546, 15, 7},  // local inputs -> Tx TPE2
      {0, 1547, 16, 0}, {0, 1610, 23, 7},                    // Rx TPE1 -> local outputs
      {0, 1675, 24, 0}, {0, 1704, 27, 5}, {0, 1738, 31, 7},  // Rx TPE1 -> Tx TPE2
      {0, 1739, 32, 0}, {0, 1802, 39, 7},                    // Rx TPE2 -> local outputs
      {0, 1803, 40, 0}, {0, 1866, 47, 7},                    // Rx TPE2 -> Tx TPE1
      {1, 1419, 0, 0},  {1, 1803, 40, 0}, {2, 1866, 47, 7}, {2, 1675, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "group " << c.group << " box " << c.id);
    const std::size_t offset = kMatrixOffset[c.group] + c.byte;
    // Loading: the one bit checks the one box.
    Blocks loaded(c.group);
    loaded.channel[offset] = static_cast<BYTE>(1u << c.bit);
    RunMatrix(loaded, c.group, [&](CConfigCC&, Lib_Test::DialogDriver& d) {
      EXPECT_EQ(CheckedIds(d), std::vector<int>{c.id});
      d.Click(IDOK);
    });
    // Storing: the one box sets the one bit, and nothing else of the block.
    Blocks stored(c.group);
    const ConfigBlock before = stored.channel;
    EXPECT_EQ(RunMatrix(stored, c.group,
                  [&](CConfigCC&, Lib_Test::DialogDriver& d) {
                    EXPECT_TRUE(d.Click(c.id));
                    d.Click(IDOK);
                  }),
              IDOK);
    EXPECT_EQ(Diff(before, stored.channel), std::vector<std::size_t>{offset});
    EXPECT_EQ(stored.channel[offset], 1u << c.bit);
  }
}

TEST(CrossConnectDialog, DiagonalBlocksAreHiddenAndNeverLoadedOrStored) {
  Blocks b(0);
  for (std::size_t i = 0; i < 48; ++i) b.channel[kMatrixOffset[0] + i] = 0x01;  // every row to command 1
  RunMatrix(b, 0, [&](CConfigCC& dlg, Lib_Test::DialogDriver& d) {
    for (int K = 0; K < KIND_COUNT; ++K)
      for (int i = 0; i < 64; ++i) {
        const int id = static_cast<int>(BoxId(K, K, 0, 0)) + i;
        EXPECT_FALSE(d.IsVisible(id)) << id;
        EXPECT_EQ(d.GetCheck(id), BST_UNCHECKED) << id;
        dlg.CheckDlgButton(id, BST_CHECKED);
      }
    EXPECT_TRUE(d.IsVisible(static_cast<int>(BoxId(0, 1, 0, 0))));
    d.Click(IDOK);
  });
  // Row 0 keeps bit 0 (the first source of that column); the hidden checks added nothing.
  for (int k = 0; k < MATRIX_BLOCK_COUNT; ++k)
    for (int r = 0; r < 8; ++r) EXPECT_EQ(b.channel[kMatrixOffset[0] + 8 * k + r], r == 0 ? 0x01 : 0x00) << k << r;
}

TEST(CrossConnectDialog, OperatorCaptionsValuesAndWhatIsStored) {
  struct Case {
    int group, j;
    BYTE stored;
    const wchar_t* caption;
    int value;
    BYTE afterOk, afterOneClick, afterTwoClicks;
  } const cases[] = {
      {0, 0, 0, L"+", 0, 0, 1, 0},   {1, 9, 1, L"&&", 1, 1, 0, 1},
      {2, 18, 2, L"+", 2, 2, 1, 0},  {0, 23, 3, L"+", -1, 3, 1, 0},
  };
  for (const Case& c : cases) {
    for (int clicks = 0; clicks <= 2; ++clicks) {
      SCOPED_TRACE(testing::Message() << "stored " << int(c.stored) << ", clicks " << clicks);
      Blocks b(c.group);
      for (BYTE& byte : b.module) byte = 0xFF;  // every other operator unset
      ModuleConfig<BYTE>(b.module.data()).SetOperator(c.group, c.j, c.stored);
      const ConfigBlock before = b.module;
      const int id = static_cast<int>(IDC_FIRST_OPERATOR) + c.j;
      RunMatrix(b, c.group, [&](CConfigCC& dlg, Lib_Test::DialogDriver& d) {
        EXPECT_EQ(d.GetText(id), CString(c.caption));
        EXPECT_EQ(dlg.m_operators[static_cast<std::size_t>(c.j)], c.value);
        for (int i = 0; i < clicks; ++i) d.Click(id);
        d.Click(IDOK);
      });
      const BYTE expected = clicks == 0 ? c.afterOk : clicks == 1 ? c.afterOneClick : c.afterTwoClicks;
      EXPECT_EQ(ModuleConfig<const BYTE>(b.module.data()).Operator(c.group, c.j), expected);
      const std::size_t byte = kOperatorOffset + 6 * c.group + c.j / 4;
      for (std::size_t i : Diff(before, b.module)) EXPECT_EQ(i, byte);
    }
  }
}

// A stored matrix that breaks the one-source rule, with operators of every
// value: OK stores the first source of each column, the operators as shown
// and clicked, and changes no byte outside the group's matrix and operators.
TEST(CrossConnectDialog, OkChangesOnlyTheEditedGroupsBytes) {
  const int group = 1;
  Blocks b(group);
  for (std::size_t i = 0; i < CONFIG_BLOCK_SIZE; ++i) {
    b.channel[i] = static_cast<BYTE>(i * 37 + 11);
    b.module[i] = static_cast<BYTE>(i * 53 + 7);
  }
  IoConfig<BYTE> io(b.io.data());
  for (int row = 8; row < COMMAND_IO_COUNT; ++row) io.SetCommandIo(row, CommandIoEntry{0x15, 0x1234, 0, 1});
  const Blocks before = b;
  RunMatrix(b, group, [&](CConfigCC&, Lib_Test::DialogDriver& d) {
    d.Click(static_cast<int>(IDC_FIRST_OPERATOR) + 5);
    d.Click(IDOK);
  });

  std::vector<std::size_t> matrixBytes, operatorBytes;
  for (std::size_t i = 0; i < 48; ++i) matrixBytes.push_back(kMatrixOffset[group] + i);
  for (std::size_t i = 0; i < 6; ++i) operatorBytes.push_back(6 * group + i);
  for (std::size_t i : Diff(before.channel, b.channel))
    EXPECT_NE(std::find(matrixBytes.begin(), matrixBytes.end(), i), matrixBytes.end()) << i;
  for (std::size_t i : Diff(before.module, b.module))
    EXPECT_NE(std::find(operatorBytes.begin(), operatorBytes.end(), i), operatorBytes.end()) << i;
  EXPECT_EQ(b.io, before.io);

  // Each column of each block keeps its first source only.
  for (int k = 0; k < MATRIX_BLOCK_COUNT; ++k) {
    BYTE taken = 0;
    for (int r = 0; r < 8; ++r) {
      const std::size_t at = kMatrixOffset[group] + 8 * k + r;
      const BYTE expected = static_cast<BYTE>(before.channel[at] & ~taken);
      taken |= before.channel[at];
      EXPECT_EQ(b.channel[at], expected) << "block " << k << " row " << r;
    }
  }
  // Operator 5 toggled to AND; the others as stored (2 and 3 kept).
  for (int j = 0; j < OPERATORS_PER_GROUP; ++j) {
    const BYTE was = ModuleConfig<const BYTE>(before.module.data()).Operator(group, j);
    EXPECT_EQ(ModuleConfig<const BYTE>(b.module.data()).Operator(group, j), j == 5 ? OPERATOR_AND : was) << j;
  }
}

TEST(CrossConnectDialog, EscapeAndTheCloseBoxStoreNothing) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "close box");
    Blocks b(0);
    b.channel[kMatrixOffset[0] + 16] = 0x01;
    const Blocks before = b;
    const INT_PTR result = RunMatrix(b, 0, [&](CConfigCC&, Lib_Test::DialogDriver& d) {
      d.Click(1419);
      d.Click(1547);  // unchecks the loaded box
      d.Click(static_cast<int>(IDC_FIRST_OPERATOR));
      if (escape) d.PressEscape();
      else d.CloseBox();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(b.channel, before.channel);
    EXPECT_EQ(b.module, before.module);
  }
}

// TPE1 on no line interface: its blocks are unchecked and disabled from the
// start and stored as zeros; the operator buttons stay enabled.
TEST(CrossConnectDialog, BlocksOfAnAbsentDirectionAreDisabledAndStoredEmpty) {
  Blocks b(0, 0x38);
  for (std::size_t i = 0; i < 48; ++i) b.channel[kMatrixOffset[0] + i] = static_cast<BYTE>(0x80 >> (i % 8));
  RunMatrix(b, 0, [&](CConfigCC&, Lib_Test::DialogDriver& d) {
    for (int k = 0; k < MATRIX_BLOCK_COUNT; ++k) {
      const GridBlock& g = kVisibleBlocks[static_cast<std::size_t>(k)];
      const bool usable = g.row != 1 && g.column != 1;
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
          const int id = static_cast<int>(BoxId(g.row, g.column, r, c));
          if (!usable) {
            EXPECT_FALSE(d.IsEnabled(id)) << id;
            EXPECT_EQ(d.GetCheck(id), BST_UNCHECKED) << id;
          }
        }
    }
    for (int j = 0; j < OPERATORS_PER_GROUP; ++j) EXPECT_TRUE(d.IsEnabled(static_cast<int>(IDC_FIRST_OPERATOR) + j));
    d.Click(IDOK);
  });
  for (std::size_t i = 0; i < 48; ++i) {
    const bool tpe1Block = i < 8 || (i >= 16 && i < 32) || i >= 40;
    EXPECT_EQ(b.channel[kMatrixOffset[0] + i], tpe1Block ? 0 : 0x80 >> (i % 8)) << i;
  }
}

// Where a test leaves pictures for a person to look at.
QString ArtefactPath(const QString& name) {
  const QString dir = qEnvironmentVariable("HMIZEB_ARTEFACT_DIR", QDir::currentPath() + QStringLiteral("/artefacts"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

// The pixels each primitive covers, texts measured as the control measures them.
class Extents : public Lib_Schematic::ICanvas {
 public:
  explicit Extents(Lib_Schematic::ICanvas& measure) : m_measure(measure) {}
  void Line(Lib_Schematic::Point from, Lib_Schematic::Point to) override {
    Add(std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1, std::max(from.y, to.y) + 1, "line");
  }
  void Frame(Lib_Schematic::Point topLeft, Lib_Schematic::Point bottomRight) override {
    Add(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, "frame");
  }
  void Text(Lib_Schematic::Point at, Lib_Schematic::Font font, int, const CString& text) override {
    const int w = m_measure.TextWidth(font, text);
    if (font == Lib_Schematic::Font::A)
      Add(at.x, at.y, at.x + w, at.y + Lib_Schematic::kFontAHeight, text);
    else  // running upwards from its anchor
      Add(at.x, at.y - w, at.x + Lib_Schematic::kFontBHeight, at.y, text);
    texts.push_back(text);
  }
  int TextWidth(Lib_Schematic::Font font, const CString& text) override { return m_measure.TextWidth(font, text); }

  struct Extent {
    CRect rect;
    CString what;
  };
  std::vector<Extent> extents;
  std::vector<CString> texts;

 private:
  void Add(int l, int t, int r, int b, const CString& what) { extents.push_back({CRect(l, t, r, b), what}); }
  Lib_Schematic::ICanvas& m_measure;
};

bool Inside(const CRect& inner, const CRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Dark pixels in the rows [top, bottom) of an image.
int InkInRows(const QImage& img, int top, int bottom) {
  int ink = 0;
  for (int y = std::max(0, top); y < std::min(img.height(), bottom); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y).lightness() < 128) ++ink;
  return ink;
}

// The static grows to the OK button, so that everything drawn, the legend's
// two lines too, lies inside it with the metrics of the installed Arial face.
TEST(CrossConnectDialog, SchematicFitsItsStaticAndItsLegendIsSeen) {
  for (const int group : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "group " << group);
    Blocks b(group);
    ChannelConfig<BYTE> channel(b.channel.data());
    channel.SetReserveMode(group, RESERVE_1P1);
    // A few routes and an AND, so that the picture shows checked boxes and "&".
    channel.SetRouted(group, MATRIX_INPUTS_TO_TPE1, 0, 0, true);
    channel.SetRouted(group, MATRIX_TPE1_TO_TPE2, 2, 5, true);
    channel.SetRouted(group, MATRIX_TPE2_TO_OUTPUTS, 7, 7, true);
    ModuleConfig<BYTE>(b.module.data()).SetOperator(group, OperatorIndex(OPERATORS_TX_TPE1, 0), OPERATOR_AND);
    RunMatrix(b, group, [&](CConfigCC& dlg, Lib_Test::DialogDriver& d) {
      CRect client;
      dlg.m_schematic.GetClientRect(&client);
      EXPECT_EQ(client, CRect(0, 0, DluToPixelsX(455), DluToPixelsY(400)));
      EXPECT_EQ(dlg.m_schematic.m_group, group + 1);
      EXPECT_EQ(dlg.m_schematic.m_reserveMode, 1);

      QImage scratch(client.Width(), client.Height(), QImage::Format_ARGB32);
      CPaintingDC dc(&scratch);
      CFont fontA;
      const LOGFONT lf = dlg.m_schematic.FontA();
      fontA.CreateFontIndirect(&lf);
      CSchematicDC measure(dc, fontA);
      Extents drawn(measure);
      Lib_Schematic::Draw(drawn, group + 1, 1, Lib_Schematic::Texts::Load());
      for (const auto& e : drawn.extents)
        EXPECT_TRUE(Inside(e.rect, client)) << Lib_Text::ToUtf8(e.what.Str()) << " at " << e.rect.left << ","
                                            << e.rect.top << "-" << e.rect.right << "," << e.rect.bottom;
      EXPECT_NE(std::find(drawn.texts.begin(), drawn.texts.end(),
                          CString(L"Rx/Tx TPE2 и Rx/Tx TPE1*- второй линейный физический вход/выход")),
                drawn.texts.end());

      // What the user sees: the legend's rows of the static carry ink.
      const QImage shown = Lib_Fw::WidgetOf(&dlg.m_schematic)->grab().toImage();
      EXPECT_GT(InkInRows(shown, 612, 626), 50);
      EXPECT_GT(InkInRows(shown, 627, 641), 50);
      Lib_Fw::WidgetOf(&dlg)->grab().toImage().save(
          ArtefactPath(QStringLiteral("cross_connect_matrix_group%1.png").arg(group + 1)));
      d.Click(IDOK);
    });
  }
}

}  // namespace
