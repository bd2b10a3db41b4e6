// Where the keys go after a message box or a modal dialog closes, and after
// the control holding the focus is disabled: always to the dialog beneath
// and a control in it, as in a Windows dialog.
#include "test_support.h"

#include "private/qtwnd.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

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
    EXPECT_EQ(d.FocusId(), c.userTabs ? userFocus : c.focusAfter);
    EXPECT_TRUE(IsActive(d.Dialog()));
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

const std::vector<int> kAll(std::begin(kUsable), std::end(kUsable));
const std::vector<int> kAllBackwards(std::rbegin(kUsable), std::rend(kUsable));

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusOfADisabledControl,
    testing::Values(
        DisableCase{"to_the_next_control_and_back", {kSetUp}, kFlag1, false, {kSetUp}, kSetUp},
        DisableCase{"the_next_one_disabled_too", {kSetUp, kFlag1}, kFlag2, false, {kFlag1, kSetUp}, kSetUp},
        DisableCase{"every_control_disabled_and_enabled_again", kAll, 0, false, kAll, kSetUp},
        DisableCase{"enabled_again_in_the_other_order", kAll, 0, false, kAllBackwards, kSetUp},
        DisableCase{"another_control_enabled_first_does_not_take_it", {kSetUp, kFlag1}, kFlag2, false,
                    {kFlag1}, kFlag2},
        DisableCase{"the_user_moved_it_meanwhile", {kSetUp}, kFlag1, true, {kSetUp}, 0}),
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

}  // namespace
