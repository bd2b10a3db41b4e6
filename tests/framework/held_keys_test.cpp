// A key held down presses a button once, as its first press did: the repeats
// of a held Enter press no button (the default one included) in a dialog or
// a message box, those of a held Esc cancel nothing more, a held Space clicks
// once, on its last release, and what is typed into a field is typed as
// before.
#include "test_support.h"

#include "private/qtwnd.h"

#include <QAbstractButton>
#include <QApplication>

namespace {

using Lib_Test::DialogDriver;
using Lib_Test::PumpUntil;
using Key = DialogDriver::Key;
using Repeats = DialogDriver::Repeats;

constexpr UINT kHold = 9031;
constexpr int kLine = 1401, kText = 1402, kWrite = 1403, kFlag = 1404;
constexpr int kRepeats = 20;

// No button of the dialog is held down any more: every release, also one
// that waited for a press of its pair, has reached its button.
bool NoButtonDown(CDialog& dlg) {
  for (QAbstractButton* b : Lib_Fw::WidgetOf(&dlg)->findChildren<QAbstractButton*>()) {
    if (b->isDown()) return false;
  }
  return true;
}

struct HeldCase {
  const char* name;
  int focus;
  Key key;
  Repeats as;
  int writes;  // clicks of "Записать"
  int oks;     // presses of the default button
  int flags;   // clicks of the check box
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldKey : public WindowTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldKey, PressesOnce) {
  const HeldCase& c = GetParam();
  ProbeDialog dlg(kHold);
  int writes = 0, oks = 0, flags = 0;
  dlg.On(kWrite, [&] { ++writes; });
  dlg.On(IDOK, [&] { ++oks; });
  dlg.On(kFlag, [&] { ++flags; });
  m_scripts.On(kHold, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(c.focus)->SetFocus();
    ASSERT_EQ(d.FocusId(), c.focus);
    d.Hold(c.key, kRepeats, c.as);
    EXPECT_TRUE(PumpUntil([&] { return NoButtonDown(d.Dialog()); })) << "a button stays held down";
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(oks, c.oks);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(d.GetCheck(kFlag), c.flags % 2 ? BST_CHECKED : BST_UNCHECKED);
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldKey,
    testing::Values(
        HeldCase{"enter_on_the_focused_button", kWrite, Key::Enter, Repeats::Marked, 1, 0, 0},
        HeldCase{"enter_on_the_focused_button_repeats_unmarked", kWrite, Key::Enter, Repeats::Unmarked, 1, 0, 0},
        HeldCase{"enter_in_an_edit_presses_the_default_button", kLine, Key::Enter, Repeats::Marked, 0, 1, 0},
        HeldCase{"enter_in_an_edit_repeats_unmarked", kLine, Key::Enter, Repeats::Unmarked, 0, 1, 0},
        HeldCase{"enter_on_a_check_box_presses_the_default_button", kFlag, Key::Enter, Repeats::Unmarked, 0, 1, 0},
        HeldCase{"space_on_the_focused_button", kWrite, Key::Space, Repeats::Marked, 1, 0, 0},
        HeldCase{"space_on_the_focused_button_repeats_unmarked", kWrite, Key::Space, Repeats::Unmarked, 1, 0, 0},
        HeldCase{"space_on_a_check_box_repeats_unmarked", kFlag, Key::Space, Repeats::Unmarked, 0, 0, 1}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

// Typing is unchanged: a held key types once for its press and once for each
// repeat, however the repeats come.
struct TypedCase {
  const char* name;
  int field;
  Key key;
  Repeats as;
  CString typed;  // what one press types
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class HeldKeyTyping : public WindowTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(HeldKeyTyping, TypesOnEveryRepeat) {
  const TypedCase& c = GetParam();
  ProbeDialog dlg(kHold);
  int oks = 0;
  dlg.On(IDOK, [&] { ++oks; });
  m_scripts.On(kHold, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(c.field)->SetFocus();
    d.Hold(c.key, kRepeats, c.as);
    CString expected;
    for (int i = 0; i <= kRepeats; ++i) expected += c.typed;
    EXPECT_EQ(d.GetText(c.field), expected);
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(oks, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldKeyTyping,
    testing::Values(TypedCase{"enter_in_a_multiline_edit", kText, Key::Enter, Repeats::Marked, CString("\r\n")},
                    TypedCase{"enter_in_a_multiline_edit_repeats_unmarked", kText, Key::Enter, Repeats::Unmarked,
                              CString("\r\n")},
                    TypedCase{"space_in_an_edit_repeats_unmarked", kLine, Key::Space, Repeats::Unmarked,
                              CString(" ")}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

// Enter held on a button that asks a question: the first press answers the
// box with its default button, and the repeats neither answer it again nor
// press the button beneath, which would ask again.
TEST_F(WindowTest, AHeldEnterAnswersABoxOnceAndRunsNoFurther) {
  ProbeDialog dlg(kHold);
  int yes = 0;
  dlg.On(kWrite, [&] { AfxMessageBox(CString("Удалить пользователя?"), MB_YESNO | MB_ICONQUESTION); });
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    if (m_boxes.Count() > 1) return IDNO;  // asked again: the repeats ran through
    for (QAbstractButton* b : QApplication::activeModalWidget()->findChildren<QAbstractButton*>()) {
      if (b->text() == QStringLiteral("Да")) QObject::connect(b, &QAbstractButton::clicked, [&yes] { ++yes; });
    }
    Lib_Test::HoldKeyInTopModal(Key::Enter, kRepeats, Repeats::Unmarked);
    return yes ? IDYES : IDNO;
  });
  m_scripts.On(kHold, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(kWrite)->SetFocus();
    d.Press(Key::Space);
    EXPECT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(yes, 1);
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

// Esc held in a box: the first press closes it, and the repeats do not
// cancel the dialog beneath it.
TEST_F(WindowTest, AHeldEscClosesABoxAndNotTheDialogBeneath) {
  ProbeDialog dlg(kHold);
  int cancels = 0;
  dlg.On(IDCANCEL, [&] { ++cancels; });
  dlg.On(kWrite, [&] { AfxMessageBox(CString("Таймаут"), MB_ICONERROR); });
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    Lib_Test::HoldKeyInTopModal(Key::Escape, kRepeats, Repeats::Unmarked);
    return IDOK;
  });
  m_scripts.On(kHold, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(kWrite)->SetFocus();
    d.Press(Key::Space);
    EXPECT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(cancels, 0) << "the repeats cancelled the dialog beneath";
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
