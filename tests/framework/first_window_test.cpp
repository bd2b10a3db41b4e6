// At the program's start no window of it has been active yet, and the user
// is at the program, not away in another one: the first window and a dialog
// opened before the window system has activated it take the keys, as Qt
// shows them. Alone in its binary, so that no window was active before; no
// test here gives the program input of the user's own.
#include "test_support.h"

#include "window_system.h"

#include "private/qtwnd.h"

#include <QApplication>

#include <vector>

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

// The program started, and the user went on in another program before any
// window of it was active: the window manager may leave the keys there, so
// each window it shows meanwhile (the start dialog, the main window) asks
// for the user's attention.
TEST_F(WindowTest, TheFirstWindowsShownWhileAnotherProgramHasTheKeysAskForAttention) {
  WindowSystem::OtherProgram other;
  ASSERT_TRUE(other.TakeTheKeys());
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  Lib_Test::AttentionLog attention;
  m_scripts.On(kNext, [](DialogDriver& d) { d.EndDialog(IDOK); });
  EXPECT_EQ(ProbeDialog(kNext).DoModal(), IDOK);  // as the start dialog comes up
  EXPECT_EQ(attention.Captions(), std::vector<CString>{CString("Другой шаблон")});

  ASSERT_TRUE(other.TakeTheKeys());
  ASSERT_TRUE(Lib_Test::PumpUntil([] { return QApplication::activeWindow() == nullptr; }));
  ProbeDialog first(kFirst);  // as the main window comes up
  ASSERT_TRUE(first.Create());
  EXPECT_EQ(attention.Captions(), (std::vector<CString>{CString("Другой шаблон"), CString("Клавиши")}));
  first.DestroyWindow();
}

// The program's window came up and took the keys, and the user went on in
// another program before ever using it (right after starting it): the
// window the keys left asks for the user's attention.
TEST_F(WindowTest, AWindowTheUserLeftBeforeUsingTheProgramAsksForAttention) {
  WindowSystem::OtherProgram other;
  std::vector<CString> asked;
  m_scripts.On(kNext, [&](DialogDriver& d) {  // as the start dialog
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return QApplication::activeWindow() == Lib_Fw::WidgetOf(&d.Dialog()); }));
    Lib_Test::AttentionLog attention;
    ASSERT_TRUE(other.TakeTheKeys());
    asked = attention.Captions();
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(ProbeDialog(kNext).DoModal(), IDOK);
  EXPECT_EQ(asked, std::vector<CString>{CString("Другой шаблон")});
}

}  // namespace
