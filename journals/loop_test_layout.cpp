/*
 * Turns two constant tables into what the loop-test dialogs need: the code and display group of
 * each start button, the static that shows a result, the ids to switch on and off, and the
 * template text. The tables are indexed by command group g, 0 to 5, where g / 3 picks the
 * direction and g % 3 the block of eight commands. SwitchedControls takes its ids from
 * StartButtons, so a button added there is switched as well. The functions keep no state and only
 * read the table passed in.
 */
#include "loop_test_layout.h"

#include "protocol_codes.h"  // LOOPTEST_ bits

#include <cstdio>

namespace Lib_LoopTest {

namespace {

using GroupIds = std::array<int, GROUP_SIZE>;

constexpr GroupIds Run(int first) {
  GroupIds ids{};
  for (int i = 0; i < GROUP_SIZE; ++i) ids[i] = first + i;
  return ids;
}
// One id, then a run of seven.
constexpr GroupIds Run(int first, int rest) {
  // Puts rest at index 1, so that overwriting index 0 leaves the run intact: Run(1345, 1355) gives
  // 1345, then 1355 to 1361.
  GroupIds ids = Run(rest - 1);
  ids[0] = first;
  return ids;
}

constexpr int kWidth = 361;
// Must equal IDOK, because TemplateText writes the symbol while SwitchedControls returns this
// number.
constexpr int kOkButton = 1;  // IDOK
// Columns of the three command groups of a frame.
constexpr int kGroupBoxX[3] = {19, 129, 239};
constexpr int kCommandX[3] = {25, 135, 245};
constexpr int kStaticX[3] = {49, 159, 269};
constexpr int kGroupButtonX[3] = {37, 147, 257};
// Eight rows span 7 * 15 = 105 units: in the normal dialog's first frame the last command button
// stands at 29 + 105 = 134 and, 12 high, ends at 146, just above the group button at 151.
constexpr int kRowStep = 15;
constexpr const char* kGroupNames[3] = {"1-8", "9-16", "17-24"};
constexpr const char* kGroupButtonTexts[3] = {"Старт с 1 по 8", "Старт с 9 по 16", "Старт с 17 по 24"};
constexpr const char* kDirectionTexts[2] = {"Старт TPE 1", "Старт TPE 2"};
constexpr const char* kFrameTexts[2] = {"TPE1", "TPE2"};

// The initialisers are positional, so two swapped entries of the same type would still compile.
// Ids need to be unique within one table only: 1409 is a command button here and the
// both-directions button in the 1+1 table.
const Layout kNormal{
    161,
    Mode::Normal,
    "Петлевой тест",
    431,
    {Run(1337), Run(1345, 1355), Run(1409), Run(1372), Run(1389), Run(1426)},
    {Run(1347), Run(1363), Run(1418), Run(1381), Run(1398), Run(1435)},
    {1346, 1362, 1417, 1380, 1397, 1434},
    {1371, 1406},
    1407,
    1408,
    {8, 204},
    {29, 225},
    {151, 347},
    {171, 367},
    405,
};

// The 0 after 1409 keeps the button that opens the 1+1 dialog out of both the template and the
// switched controls.
const Layout kOnePlusOne{
    162,
    Mode::OnePlusOne,
    "Петлевой тест для режима \"1+1\"",
    399,
    {Run(1416), Run(1424), Run(1480), Run(1432), Run(1440), Run(1497)},
    {Run(1448), Run(1456), Run(1489), Run(1464), Run(1472), Run(1506)},
    {1415, 1414, 1488, 1413, 1412, 1505},
    {1411, 1410},
    1409,
    0,
    {8, 193},
    {29, 214},
    {151, 335},
    {171, 356},
    378,
};

BYTE ModeBit(const Layout& layout) { return layout.mode == Mode::OnePlusOne ? LOOPTEST_1P1 : 0; }

// A quote inside the text is doubled, the resource format's escape; the 1+1 caption needs it.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void Control(std::string& out, const char* kind, const std::string& text, const std::string& id, int x, int y, int cx,
             int cy, const char* style = nullptr) {
  char rect[64];
  std::snprintf(rect, sizeof rect, ", %d, %d, %d, %d", x, y, cx, cy);
  out += "  " + std::string(kind) + " " + Quoted(text) + ", " + id + rect;
  if (style) out += std::string(", ") + style;
  out += "\n";
}

}  // namespace

// Both tables have static storage, so a dialog may keep the returned reference for its whole life.
const Layout& NormalLayout() { return kNormal; }
const Layout& OnePlusOneLayout() { return kOnePlusOne; }

std::vector<StartButton> StartButtons(const Layout& layout) {
  const BYTE mode = ModeBit(layout);
  std::vector<StartButton> buttons;
  for (int g = 0; g < COMMAND_GROUPS; ++g) {
    // For g = 4 and i = 2 this gives panel 1 and part 1: the code is command 8 + 2 + 1 = 11 with
    // the TPE2 bit, and the display group is 5.
    const int panel = g / 3, part = g % 3;
    const BYTE direction = panel ? LOOPTEST_TPE2 : 0;
    const BYTE displayGroup = static_cast<BYTE>(g + 1);
    for (int i = 0; i < GROUP_SIZE; ++i)
      buttons.push_back({layout.commandButtons[g][i], static_cast<BYTE>(mode | direction | (part * GROUP_SIZE + i + 1)),
                         displayGroup});
    buttons.push_back({layout.groupButtons[g], static_cast<BYTE>(mode | direction | (LOOPTEST_GROUP_1_8 + part)),
                       displayGroup});
  }
  // Display groups 7 and 8 here, and 9 below, have to agree with the masks in CommandGroupsOf.
  for (int panel = 0; panel < 2; ++panel)
    buttons.push_back({layout.directionButtons[panel],
                       static_cast<BYTE>(mode | (panel ? LOOPTEST_TPE2 : 0) | LOOPTEST_ALL_COMMANDS),
                       static_cast<BYTE>(7 + panel)});
  buttons.push_back({layout.bothButton, static_cast<BYTE>(mode | LOOPTEST_BOTH), 9});
  return buttons;
}

// Result 29 is group 3, position 5, which is static 1386 in the normal dialog. An index outside
// the table gives 0 instead of reading past it.
int ResultStatic(const Layout& layout, int r) {
  if (r < 0 || r >= RESULT_COUNT) return 0;
  return layout.resultStatics[r / GROUP_SIZE][r % GROUP_SIZE];
}

std::vector<int> SwitchedControls(const Layout& layout) {
  std::vector<int> ids{kOkButton};
  for (const StartButton& b : StartButtons(layout)) ids.push_back(b.id);
  if (layout.onePlusOneButton) ids.push_back(layout.onePlusOneButton);
  return ids;
}

std::string TemplateText(const Layout& layout) {
  std::string out = "DIALOG " + std::to_string(layout.templateId) + ", " + std::to_string(kWidth) + ", " +
                    std::to_string(layout.height) + "\n";
  out += "CAPTION " + Quoted(layout.caption) + "\n";
  out += "FONT 8, \"MS Shell Dlg\"\nSTYLE SYSMENU, MODALFRAME\nBEGIN\n";
  for (int panel = 0; panel < 2; ++panel) {
    const int top = layout.frameTop[panel];
    Control(out, "GROUPBOX", kFrameTexts[panel], "IDC_STATIC", 9, top, 341, 182);
    for (int part = 0; part < 3; ++part) {
      const int g = panel * 3 + part;
      Control(out, "GROUPBOX", kGroupNames[part], "IDC_STATIC", kGroupBoxX[part], top + 7, 100, 154);
      for (int i = 0; i < GROUP_SIZE; ++i) {
        const int y = layout.firstCommandY[panel] + i * kRowStep;
        // Only the command buttons start out disabled in the template; the group, direction and
        // both-directions buttons carry no such style.
        Control(out, "PUSHBUTTON", std::to_string(part * GROUP_SIZE + i + 1), std::to_string(layout.commandButtons[g][i]),
                kCommandX[part], y, 15, 12, "DISABLED");
        Control(out, "LTEXT", "", std::to_string(layout.resultStatics[g][i]), kStaticX[part], y + 1, 66, 10);
      }
      Control(out, "PUSHBUTTON", kGroupButtonTexts[part], std::to_string(layout.groupButtons[g]), kGroupButtonX[part],
              layout.groupButtonY[panel], 64, 14);
    }
    Control(out, "PUSHBUTTON", kDirectionTexts[panel], std::to_string(layout.directionButtons[panel]), 289,
            layout.directionButtonY[panel], 50, 14);
  }
  if (layout.onePlusOneButton)
    Control(out, "PUSHBUTTON", "Петлевой тест для режима 1+1", std::to_string(layout.onePlusOneButton), 9,
            layout.bottomRowY, 120, 14);
  Control(out, "DEFPUSHBUTTON", "ОК", "IDOK", 154, layout.bottomRowY, 50, 14);
  Control(out, "PUSHBUTTON", "Старт TPE1 и TPE2", std::to_string(layout.bothButton), 235, layout.bottomRowY, 115, 14);
  out += "END\n";
  return out;
}

}  // namespace Lib_LoopTest
