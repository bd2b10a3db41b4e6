// Where the keys go after a message box or a modal dialog closes, and after
// the control holding the focus is disabled: always to the dialog beneath
// and a control in it, as in a Windows dialog.
#include "test_support.h"

#include "window_system.h"

#include "private/qtwnd.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Lib_Test::DialogDriver;
using Lib_Test::PumpUntil;

constexpr UINT kOuter = 9030, kInner = 9002;
constexpr int kEdit = 1301, kFirst = 1311, kSetUp = 1316, kFlag1 = 1321, kFlag2 = 1322, kYes = 1331;
// Every control of the outer dialog that can take the focus, in template order.
const int kUsable[] = {kEdit, kFirst, 1312, 1315, kSetUp, kFlag1, kFlag2, kYes, 1332, IDOK, IDCANCEL};

// The dialog is the active window (the one the keys reach).
bool IsActive(CDialog& dlg) { return QApplication::activeWindow() == Lib_Fw::WidgetOf(&dlg); }

void EnableAll(CDialog& dlg, BOOL enable) {
  for (int id : kUsable) dlg.GetDlgItem(id)->EnableWindow(enable);
}

// What the button "Настроить" of the outer dialog opens, and what follows.
enum class Opens {
  Box,                   // a message box
  Dialog,                // a modal dialog, ended by Esc
  BoxThenItsDialog,      // a dialog that shows a box and ends as the box closes
  BoxThenItsDialogThenEverythingDisabledAndEnabled,  // as above, then the dialog beneath reads anew
};

struct ClosingCase {
  const char* name;
  Opens opens;
};
void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class FocusAfterClosing : public WindowTest, public testing::WithParamInterface<ClosingCase> {};

TEST_P(FocusAfterClosing, TheDialogBeneathIsActiveWithTheFocusOnThePressedButton) {
  const ClosingCase& c = GetParam();
  ProbeDialog outer(kOuter);
  outer.On(kSetUp, [&] {
    switch (c.opens) {
      case Opens::Box:
        AfxMessageBox(CString("Готово"), MB_ICONINFORMATION);
        break;
      case Opens::Dialog:
        m_scripts.On(kInner, [](DialogDriver& d) { d.PressEscape(); });
        ProbeDialog(kInner).DoModal();
        break;
      case Opens::BoxThenItsDialog:
      case Opens::BoxThenItsDialogThenEverythingDisabledAndEnabled:
        m_scripts.On(kInner, [](DialogDriver& d) {
          AfxMessageBox(CString("Пользователь успешно добавлен!"), MB_ICONINFORMATION);
          d.EndDialog(IDOK);
        });
        ProbeDialog(kInner).DoModal();
        if (c.opens == Opens::BoxThenItsDialogThenEverythingDisabledAndEnabled) {
          EnableAll(outer, FALSE);
          EnableAll(outer, TRUE);
        }
        break;
    }
  });
  m_scripts.On(kOuter, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(kSetUp)->SetFocus();
    ASSERT_TRUE(IsActive(d.Dialog()));
    d.Press(DialogDriver::Key::Space);  // the button opens what it opens, and it closes
    EXPECT_EQ(m_boxes.Count(), c.opens == Opens::Dialog ? 0u : 1u);
    EXPECT_TRUE(PumpUntil([&] { return IsActive(d.Dialog()); })) << "no window is active";
    EXPECT_EQ(d.FocusId(), kSetUp);
    d.Press(DialogDriver::Key::Tab);  // and the keys work on
    EXPECT_EQ(d.FocusId(), kFlag1);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(outer.DoModal(), IDOK);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusAfterClosing,
    testing::Values(ClosingCase{"a_message_box", Opens::Box}, ClosingCase{"a_modal_dialog", Opens::Dialog},
                    ClosingCase{"a_box_and_the_dialog_it_answered", Opens::BoxThenItsDialog},
                    ClosingCase{"a_box_and_its_dialog_then_every_control_disabled_and_enabled",
                                Opens::BoxThenItsDialogThenEverythingDisabledAndEnabled}),
    [](const testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

// A dialog opened while no window was active has none beneath it: when it
// closes, the window active before it is the active one again.
TEST_F(WindowTest, ADialogOpenedWithNoWindowActiveGivesTheKeysBackToTheOneActiveBefore) {
  ProbeDialog before(kOuter), gone(kInner);
  for (ProbeDialog* d : {&before, &gone}) {
    ASSERT_TRUE(d->Create());
    Lib_Fw::WidgetOf(d)->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return IsActive(*d); }));
    if (d == &before) d->GetDlgItem(kSetUp)->SetFocus();
  }
  gone.DestroyWindow();  // no window is active as the next one opens
  ASSERT_TRUE(PumpUntil([] { return QApplication::activeWindow() == nullptr; }));
  m_scripts.On(kInner, [](DialogDriver& d) { d.PressEscape(); });
  ProbeDialog(kInner).DoModal();
  EXPECT_TRUE(PumpUntil([&] { return IsActive(before); })) << "no window is active";
  EXPECT_EQ(DialogDriver(before).FocusId(), kSetUp);
  before.DestroyWindow();
}

// A dialog that ends by itself while another program has the keys (here: no
// window of this one is active) leaves them there.
TEST_F(WindowTest, ADialogEndingWhileAnotherProgramHasTheKeysLeavesThemThere) {
  ProbeDialog outer(kOuter);
  outer.On(kSetUp, [&] {
    m_scripts.On(kInner, [](DialogDriver& d) {
      // Its own activation done first, so that nothing of it comes after.
      ASSERT_TRUE(PumpUntil([&] { return IsActive(d.Dialog()); }));
      QApplication::setActiveWindow(nullptr);  // the user went to another program
      d.EndDialog(IDOK);
    });
    ProbeDialog(kInner).DoModal();
  });
  m_scripts.On(kOuter, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(kSetUp)->SetFocus();
    d.Press(DialogDriver::Key::Space);
    // Whatever the close has left to run, it runs now.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), nullptr) << "a window of the program took the keys";
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(outer.DoModal(), IDOK);
}

// A control disabled while it holds the focus hands it to the next one that
// can take it, and gets it back when it is enabled again, unless the user
// moved it meanwhile.
struct DisableCase {
  const char* name;
  std::vector<int> disable;   // in this order, the focus on "Настроить"
  int focusWhileDisabled;     // 0: no control has it
  bool userTabs;              // Tab pressed while they are disabled
  std::vector<int> enable;    // in this order
  int focusAfter;
  std::vector<int> enableLater = {};  // then these, once the first have come on
  int focusLater = 0;
};
void PrintTo(const DisableCase& c, std::ostream* os) { *os << c.name; }

class FocusOfADisabledControl : public WindowTest, public testing::WithParamInterface<DisableCase> {};

TEST_P(FocusOfADisabledControl, GoesToTheNextAndComesBack) {
  const DisableCase& c = GetParam();
  ProbeDialog dlg(kOuter);
  m_scripts.On(kOuter, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(kSetUp)->SetFocus();
    for (int id : c.disable) d.Dialog().GetDlgItem(id)->EnableWindow(FALSE);
    EXPECT_EQ(d.FocusId(), c.focusWhileDisabled);
    if (c.userTabs) d.Press(DialogDriver::Key::Tab);
    const int userFocus = d.FocusId();
    for (int id : c.enable) d.Dialog().GetDlgItem(id)->EnableWindow(TRUE);
    Lib_Test::PumpPending();
    EXPECT_EQ(d.FocusId(), c.userTabs ? userFocus : c.focusAfter);
    EXPECT_TRUE(IsActive(d.Dialog()));
    if (!c.enableLater.empty()) {
      for (int id : c.enableLater) d.Dialog().GetDlgItem(id)->EnableWindow(TRUE);
      Lib_Test::PumpPending();
      EXPECT_EQ(d.FocusId(), c.focusLater);
    }
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

const std::vector<int> kAll(std::begin(kUsable), std::end(kUsable));
const std::vector<int> kAllBackwards(std::rbegin(kUsable), std::rend(kUsable));

std::vector<int> But(std::vector<int> ids, int left) {
  ids.erase(std::remove(ids.begin(), ids.end(), left), ids.end());
  return ids;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusOfADisabledControl,
    testing::Values(
        DisableCase{"to_the_next_control_and_back", {kSetUp}, kFlag1, false, {kSetUp}, kSetUp},
        DisableCase{"the_next_one_disabled_too", {kSetUp, kFlag1}, kFlag2, false, {kFlag1, kSetUp}, kSetUp},
        DisableCase{"every_control_disabled_and_enabled_again", kAll, 0, false, kAll, kSetUp},
        DisableCase{"enabled_again_in_the_other_order", kAll, 0, false, kAllBackwards, kSetUp},
        DisableCase{"another_control_enabled_first_does_not_take_it", {kSetUp, kFlag1}, kFlag2, false,
                    {kFlag1}, kFlag2},
        DisableCase{"the_user_moved_it_meanwhile", {kSetUp}, kFlag1, true, {kSetUp}, 0},
        // The control the focus left stays off as the rest comes on (a request
        // offered once): the focus goes on to the control after it.
        DisableCase{"the_control_it_left_stays_off_the_next_one_takes_it", kAll, 0, false, But(kAll, kSetUp), kFlag1},
        DisableCase{"enabled_backwards_the_next_one_takes_it_too", kAll, 0, false, But(kAllBackwards, kSetUp),
                    kFlag1},
        DisableCase{"only_controls_before_it_come_on_round_to_the_first", kAll, 0, false, {kFirst, kEdit}, kEdit},
        DisableCase{"it_comes_back_when_the_control_comes_on", kAll, 0, false, But(kAll, kSetUp), kFlag1, {kSetUp},
                    kSetUp},
        DisableCase{"the_next_one_comes_on_later_and_does_not_take_it", kAll, 0, false, {kEdit}, kEdit, {kFlag1},
                    kEdit}),
    [](const testing::TestParamInfo<DisableCase>& info) { return std::string(info.param.name); });

// The focus shows on the default button too, once the keyboard moved it: the
// button looks other with the focus than without it.
TEST_F(WindowTest, TheFocusShowsOnTheDefaultButton) {
  ProbeDialog dlg(kOuter);
  m_scripts.On(kOuter, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(IDCANCEL)->SetFocus();
    d.Press(DialogDriver::Key::ShiftTab);
    ASSERT_EQ(d.FocusId(), IDOK);
    QWidget* ok = Lib_Fw::WidgetOf(d.Dialog().GetDlgItem(IDOK));
    const QImage focused = ok->grab().toImage();
    d.Press(DialogDriver::Key::Tab);
    ASSERT_EQ(d.FocusId(), IDCANCEL);
    EXPECT_NE(ok->grab().toImage(), focused);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// A box or a dialog that the program opens on an answer while the user works
// in another program comes up without taking the keys from it: Qt does not
// ask the window system to activate it (a modal window it would), and it asks
// for the user's attention. Its modality stays: the dialog beneath takes no
// input while it shows, and when the user comes back to the program, it is
// the active window. One opened while a window of the program has the keys
// takes them, as one the user opens, and asks for no attention.
struct AnswerCase {
  const char* name;
  bool userLeft;  // the user went to another program before the answer came
  bool box;       // the answer shows a message box, else a dialog
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class WindowOnAnAnswer : public WindowTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(WindowOnAnAnswer, TakesTheKeysOnlyFromTheProgramItself) {
  const AnswerCase& c = GetParam();
  constexpr UINT kAnswer = WM_APP + 1000;
  // From when the user works in the dialog beneath: the first window of the
  // program, shown while none of it had the keys, asks too.
  std::optional<Lib_Test::AttentionLog> attention;
  ProbeDialog outer(kOuter);
  int shown = 0, setUpClicks = 0;
  outer.On(kSetUp, [&] { ++setUpClicks; });
  outer.OnMsg(kAnswer, [&](WPARAM, LPARAM) -> LRESULT {
    if (c.box) {
      AfxMessageBox(CString("Таймаут"), MB_ICONERROR);
    } else {
      ProbeDialog(kInner).DoModal();
    }
    return 0;
  });
  // While the window the answer opened shows.
  auto check = [&](QWidget* window) {
    ++shown;
    EXPECT_EQ(WindowSystem::AsksForTheKeys(window), !c.userLeft);
    if (!c.userLeft) return;
    // This platform activates every window it shows: once it has, the user
    // is still away.
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == window; }));
    QApplication::setActiveWindow(nullptr);
    QWidget* setUp = Lib_Fw::WidgetOf(outer.GetDlgItem(kSetUp));
    QTest::mouseClick(setUp, Qt::LeftButton);
    QTest::keyClick(setUp, Qt::Key_Space);
    EXPECT_EQ(setUpClicks, 0) << "the dialog beneath took input";
    QApplication::setActiveWindow(Lib_Fw::WidgetOf(&outer));  // the user is back
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == window; }))
        << "the window the answer opened is not the active one";
  };
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    check(Lib_Fw::TopModalWindow());
    return IDOK;
  });
  m_scripts.On(kInner, [&](DialogDriver& d) {
    check(Lib_Fw::WidgetOf(&d.Dialog()));
    d.EndDialog(IDOK);
  });
  m_scripts.On(kOuter, [&](DialogDriver& d) {
    ASSERT_TRUE(PumpUntil([&] { return IsActive(d.Dialog()); }));
    // The user works in it (a click on its edit) before anything else.
    QWidget* edit = Lib_Fw::WidgetOf(outer.GetDlgItem(kEdit));
    QTest::mouseClick(edit->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      edit->mapTo(edit->window(), edit->rect().center()));
    attention.emplace();
    d.Dialog().GetDlgItem(kSetUp)->SetFocus();
    if (c.userLeft) QApplication::setActiveWindow(nullptr);
    d.Dialog().PostMessage(kAnswer);
    EXPECT_TRUE(PumpUntil([&] { return shown == 1; }));
    // Closed, it gives the keys back to the dialog beneath, the focus where it was.
    EXPECT_TRUE(PumpUntil([&] { return IsActive(d.Dialog()); }));
    EXPECT_EQ(d.FocusId(), kSetUp);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(setUpClicks, 0);
  // The window system marks a window that asks for attention.
  const std::vector<CString> asked = {CString(c.box ? "HMIZEB" : "Другой шаблон")};
  ASSERT_TRUE(attention.has_value());
  EXPECT_EQ(attention->Captions(), c.userLeft ? asked : std::vector<CString>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowOnAnAnswer,
                         testing::Values(AnswerCase{"a_box_while_another_program_has_the_keys", true, true},
                                         AnswerCase{"a_dialog_while_another_program_has_the_keys", true, false},
                                         AnswerCase{"a_box_while_the_program_has_them", false, true},
                                         AnswerCase{"a_dialog_while_the_program_has_them", false, false}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A window of the program that goes away by itself does not count as the
// user going to another program: the next window takes the keys.
TEST_F(WindowTest, AWindowOpenedAfterTheProgramClosedItsOwnTakesTheKeys) {
  ProbeDialog outer(kOuter);
  bool asksForTheKeys = false;
  outer.On(kSetUp, [&] {
    m_scripts.On(kInner, [](DialogDriver& d) { d.EndDialog(IDOK); });
    ProbeDialog(kInner).DoModal();
    m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
      asksForTheKeys = WindowSystem::AsksForTheKeys(Lib_Fw::TopModalWindow());
      return IDOK;
    });
    AfxMessageBox(CString("Готово"), MB_ICONINFORMATION);
  });
  m_scripts.On(kOuter, [&](DialogDriver& d) {
    ASSERT_TRUE(PumpUntil([&] { return IsActive(d.Dialog()); }));
    d.Dialog().GetDlgItem(kSetUp)->SetFocus();
    d.Press(DialogDriver::Key::Space);
    EXPECT_EQ(m_boxes.Count(), 1u);
    EXPECT_TRUE(asksForTheKeys);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(outer.DoModal(), IDOK);
}

// The dotted frame of the focused push button shows once the keys have moved
// the focus in its window, also when the focus comes back to the button after
// its request, and not after a focus the program set or a mouse press.
int FramePixels(CDialog& dlg, int id) {
  QWidget* button = Lib_Fw::WidgetOf(dlg.GetDlgItem(id));
  const QImage image = button->grab().toImage();
  const QColor ink = button->palette().color(QPalette::ButtonText);
  int count = 0;
  for (int x = 6; x < image.width() - 6; ++x) count += image.pixelColor(x, 3) == ink;
  return count;
}

TEST_F(WindowTest, TheFocusFrameShowsOnlyOnceTheKeysMovedTheFocus) {
  ProbeDialog dlg(kOuter);
  dlg.On(kSetUp, [] {});
  dlg.On(IDOK, [] {});
  m_scripts.On(kOuter, [&](DialogDriver& d) {
    ASSERT_TRUE(PumpUntil([&] { return IsActive(d.Dialog()); }));
    QWidget* ok = Lib_Fw::WidgetOf(d.Dialog().GetDlgItem(IDOK));
    d.Dialog().GetDlgItem(kSetUp)->SetFocus();
    ASSERT_EQ(d.FocusId(), kSetUp);
    EXPECT_EQ(FramePixels(d.Dialog(), kSetUp), 0) << "a focus the program set";
    d.Press(DialogDriver::Key::Tab);  // to "Флаг 1"
    d.Press(DialogDriver::Key::ShiftTab);
    ASSERT_EQ(d.FocusId(), kSetUp);
    EXPECT_GT(FramePixels(d.Dialog(), kSetUp), 10) << "the keys moved the focus";
    d.Dialog().GetDlgItem(kSetUp)->EnableWindow(FALSE);  // off while its request runs
    d.Dialog().GetDlgItem(kSetUp)->EnableWindow(TRUE);   // and on again with the answer
    ASSERT_EQ(d.FocusId(), kSetUp);
    EXPECT_GT(FramePixels(d.Dialog(), kSetUp), 10) << "the focus given back with the answer";
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(d.FocusId(), IDOK);
    EXPECT_EQ(FramePixels(d.Dialog(), IDOK), 0) << "a mouse press";
    d.Press(DialogDriver::Key::ShiftTab);
    d.Press(DialogDriver::Key::Tab);
    ASSERT_EQ(d.FocusId(), IDOK);
    EXPECT_GT(FramePixels(d.Dialog(), IDOK), 10) << "the keys moved the focus again";
    d.Dialog().GetDlgItem(kSetUp)->SetFocus();
    EXPECT_EQ(FramePixels(d.Dialog(), kSetUp), 0) << "a focus the program set after the keys";
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

}  // namespace
