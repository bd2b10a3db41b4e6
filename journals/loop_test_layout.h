// The two loop-test dialogs as tables: for each command group its command
// buttons and result statics, the group, direction and both-directions
// buttons, and the rows and columns they stand in. The start code and the
// display group of every button, the controls a running test switches off and
// the dialog templates themselves (res/journals_looptest.rc) all come from
// these tables.
#pragma once
#include "loop_test_rules.h"

#include <array>
#include <string>
#include <vector>

namespace Lib_LoopTest {

// One start button: the code its request sends and the display group its
// answer shows.
struct StartButton {
  int id;
  BYTE code;
  BYTE displayGroup;
};

struct Layout {
  UINT templateId;
  Mode mode;
  const char* caption;
  int height;  // dialog units; every loop-test dialog is 361 wide
  // Per command group (TPE1 1-8, 9-16, 17-24, TPE2 1-8, 9-16, 17-24): the
  // buttons and result statics of its eight commands, in command order.
  std::array<std::array<int, GROUP_SIZE>, COMMAND_GROUPS> commandButtons;
  std::array<std::array<int, GROUP_SIZE>, COMMAND_GROUPS> resultStatics;
  std::array<int, COMMAND_GROUPS> groupButtons;
  std::array<int, 2> directionButtons;  // TPE1, TPE2
  int bothButton;
  int onePlusOneButton;  // 0: none
  // Rows of the two direction frames (TPE1, TPE2) and below them.
  std::array<int, 2> frameTop;
  std::array<int, 2> firstCommandY;
  std::array<int, 2> groupButtonY;
  std::array<int, 2> directionButtonY;
  int bottomRowY;
};

const Layout& NormalLayout();      // "Петлевой тест", template 161
const Layout& OnePlusOneLayout();  // "Петлевой тест для режима "1+1"", template 162

// The 57 start buttons.
std::vector<StartButton> StartButtons(const Layout& layout);
// The result static of result index r (0-47).
int ResultStatic(const Layout& layout, int r);
// The controls a running test disables and its answer enables again: OK, the
// start buttons and the 1+1 button.
std::vector<int> SwitchedControls(const Layout& layout);

// The dialog template in the resource text format.
std::string TemplateText(const Layout& layout);

}  // namespace Lib_LoopTest
