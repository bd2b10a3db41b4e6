// Prints the two loop-test dialog templates as the tables make them:
//   hmizeb-looptest-templates > res/journals_looptest.rc
#include "loop_test_layout.h"

#include <iostream>

int main() {
  std::cout << "// The loop-test dialogs, made from their tables (journals/loop_test_layout.cpp)\n"
               "// by hmizeb-looptest-templates; do not edit by hand.\n\n"
            << Lib_LoopTest::TemplateText(Lib_LoopTest::NormalLayout()) << "\n"
            << Lib_LoopTest::TemplateText(Lib_LoopTest::OnePlusOneLayout());
  return 0;
}
