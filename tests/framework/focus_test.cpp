// Where the keys go after a message box or a modal dialog closes: to the
// dialog beneath and the control in it that had the focus.
#include "test_support.h"

#include "private/qtwnd.h"

#include <QApplication>

namespace {

using Lib_Test::DialogDriver;
using Lib_Test::PumpUntil;

constexpr UINT kOuter = 9030, kInner = 9002;
constexpr int kSetUp = 1316, kFlag1 = 1321;

// The dialog is the active window (the one the keys reach).
bool IsActive(CDialog& dlg) { return QApplication::activeWindow() == Lib_Fw::WidgetOf(&dlg); }

// What the button "Настроить" of the outer dialog opens, and what follows.
enum class Opens {
  Box,                   // a message box
  Dialog,                // a modal dialog, ended by Esc
  BoxThenItsDialog,      // a dialog that shows a box and ends as the box closes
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
        m_scripts.On(kInner, [](DialogDriver& d) {
          AfxMessageBox(CString("Пользователь успешно добавлен!"), MB_ICONINFORMATION);
          d.EndDialog(IDOK);
        });
        ProbeDialog(kInner).DoModal();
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
                    ClosingCase{"a_box_and_the_dialog_it_answered", Opens::BoxThenItsDialog}),
    [](const testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

}  // namespace
