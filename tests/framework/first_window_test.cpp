// At the program's start no window of it has been active yet, and the user
// is at the program, not away in another one: the first window and a dialog
// opened before the window system has activated it take the keys, as Qt
// shows them. Alone in its binary, so that no window was active before.
#include "test_support.h"

#include "private/qtwnd.h"

#include <QApplication>

namespace {

using Lib_Test::DialogDriver;

constexpr UINT kFirst = 9030, kNext = 9002;

// Qt asks the window system for the keys when it shows a window: one not
// marked to be shown without them, and any modal one.
bool TakesTheKeys(const QWidget* window) {
  return !window->testAttribute(Qt::WA_ShowWithoutActivating) || window->isModal();
}

TEST_F(WindowTest, TheFirstWindowsOfTheProgramTakeTheKeys) {
  ProbeDialog first(kFirst);  // as the main window comes up
  ASSERT_TRUE(first.Create());
  EXPECT_TRUE(TakesTheKeys(Lib_Fw::WidgetOf(&first)));
  ASSERT_EQ(QApplication::activeWindow(), nullptr) << "activated already: not the case tried here";
  bool nextTakesTheKeys = false;
  m_scripts.On(kNext, [&](DialogDriver& d) {
    nextTakesTheKeys = TakesTheKeys(Lib_Fw::WidgetOf(&d.Dialog()));
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(ProbeDialog(kNext).DoModal(), IDOK);
  EXPECT_TRUE(nextTakesTheKeys);
  first.DestroyWindow();
}

}  // namespace
