// A key held down presses a button once, as its first press did: the repeats
// of a held Enter press no button (the default one included) in a dialog or
// a message box, those of a held Esc cancel nothing more, a held Space clicks
// once, and what is typed into a field is typed as before. A key held down
// as a window opens presses nothing in it, and a Space press clicks at its
// release, whatever key follows. Keys go through the window, as the X
// platform sends them.
#include "test_support.h"

#include "private/qtwnd.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>

namespace {

using Lib_Test::DialogDriver;
using Lib_Test::PumpUntil;
using Key = DialogDriver::Key;
using Repeats = DialogDriver::Repeats;

constexpr UINT kHold = 9031;
constexpr int kLine = 1401, kText = 1402, kWrite = 1403, kFlag = 1404;
constexpr int kRepeats = 20;
constexpr UINT kAnswer = WM_APP + 71;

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
  bool completions = false;  // the field shows a list of completions as it is typed into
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
    QPointer<QCompleter> completer;
    if (c.completions) {
      // The list shows once the first press has typed, and takes the repeats
      // to hand them on to the field.
      QStringList names;
      for (int i = 1; i <= 2 * kRepeats; ++i) names << QString(i, QLatin1Char('a'));
      auto* edit = qobject_cast<QLineEdit*>(Lib_Fw::WidgetOf(d.Dialog().GetDlgItem(c.field)));
      ASSERT_NE(edit, nullptr);
      completer = new QCompleter(names, edit);
      edit->setCompleter(completer);
    }
    d.Hold(c.key, kRepeats, c.as);
    if (c.completions) {
      EXPECT_TRUE(completer->popup()->isVisible()) << "no list of completions showed";
    }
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
                              CString(" ")},
                    TypedCase{"a_letter_in_an_edit_with_a_list_of_completions", kLine, Key::A, Repeats::Marked,
                              CString("a"), true},
                    TypedCase{"a_letter_in_an_edit_with_a_list_of_completions_repeats_unmarked", kLine, Key::A,
                              Repeats::Unmarked, CString("a"), true}),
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

// The presses of the buttons of the modal window on top (a message box),
// from now on, and whether it has ended.
class BoxWatch {
 public:
  BoxWatch() : m_box(Lib_Fw::TopModalWindow()) {
    if (!m_box) return;
    for (QAbstractButton* b : m_box->findChildren<QAbstractButton*>())
      QObject::connect(b, &QAbstractButton::pressed, [this, b] { m_pressed << b->text(); });
  }
  bool Open() const { return m_box && m_box->isVisible(); }
  const QStringList& Pressed() const { return m_pressed; }

 private:
  QPointer<QWidget> m_box;
  QStringList m_pressed;
};

// How the dialog with the question came up, and the key held in it.
enum class Opened { Directly, BySpace, ByEnter };
struct IntoABoxCase {
  const char* name;
  Opened opened;
  Key held;  // on the button that asks
  Repeats as;
  bool byAnAnswer = false;  // the question comes with an answer after the press, not with the press
};
void PrintTo(const IntoABoxCase& c, std::ostream* os) { *os << c.name; }

class KeyHeldIntoABox : public WindowTest, public testing::WithParamInterface<IntoABoxCase> {};

// A key held down on a button that asks a question: the box comes once, and
// neither the repeats nor the release answer it or press any of its buttons.
// The box waits for a press of the user's own.
TEST_P(KeyHeldIntoABox, PressesNothingThere) {
  const IntoABoxCase& c = GetParam();
  ProbeDialog outer(kHold), settings(kHold);
  int opened = 0, asked = 0, answer = 0;
  outer.On(kWrite, [&] {
    ++opened;
    settings.DoModal();
  });
  auto ask = [&] { answer = AfxMessageBox(CString("Удалить пользователя?"), MB_YESNO | MB_ICONQUESTION); };
  settings.On(kWrite, [&] {
    ++asked;
    if (c.byAnAnswer) settings.PostMessage(kAnswer);
    else ask();
  });
  settings.OnMsg(kAnswer, [&](WPARAM, LPARAM) -> LRESULT {
    ask();
    return 0;
  });
  m_boxes.SetHandler([&](const Lib_Test::MessageBoxRecord&) {
    BoxWatch box;
    Lib_Test::SendRestOfHeldKey();
    EXPECT_TRUE(box.Open()) << "the held key answered the box";
    EXPECT_EQ(box.Pressed(), QStringList()) << "the held key pressed a button of the box";
    return IDNO;
  });
  auto holdInSettings = [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(kWrite)->SetFocus();
    d.Hold(c.held, kRepeats, c.as);
    EXPECT_TRUE(PumpUntil([&] { return answer != 0; })) << "no question";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(answer, IDNO);
    d.EndDialog(IDCANCEL);
  };
  if (c.opened == Opened::Directly) {
    m_scripts.On(kHold, holdInSettings);
    settings.DoModal();
    return;
  }
  m_scripts.On(kHold, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(kWrite)->SetFocus();
    d.Press(c.opened == Opened::BySpace ? Key::Space : Key::Enter);
    EXPECT_EQ(opened, 1);
    d.EndDialog(IDCANCEL);
  });
  m_scripts.On(kHold, holdInSettings);
  outer.DoModal();
  EXPECT_EQ(asked, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyHeldIntoABox,
    testing::Values(
        IntoABoxCase{"enter", Opened::Directly, Key::Enter, Repeats::Marked},
        IntoABoxCase{"enter_repeats_unmarked", Opened::Directly, Key::Enter, Repeats::Unmarked},
        IntoABoxCase{"space_repeats_unmarked", Opened::Directly, Key::Space, Repeats::Unmarked},
        IntoABoxCase{"enter_in_a_dialog_opened_by_space", Opened::BySpace, Key::Enter, Repeats::Marked},
        IntoABoxCase{"enter_in_a_dialog_opened_by_space_repeats_unmarked", Opened::BySpace, Key::Enter,
                     Repeats::Unmarked},
        IntoABoxCase{"space_in_a_dialog_opened_by_space", Opened::BySpace, Key::Space, Repeats::Marked},
        IntoABoxCase{"space_in_a_dialog_opened_by_space_repeats_unmarked", Opened::BySpace, Key::Space,
                     Repeats::Unmarked},
        IntoABoxCase{"enter_in_a_dialog_opened_by_enter_repeats_unmarked", Opened::ByEnter, Key::Enter,
                     Repeats::Unmarked},
        IntoABoxCase{"a_box_on_an_answer_enter", Opened::Directly, Key::Enter, Repeats::Marked, true},
        IntoABoxCase{"a_box_on_an_answer_enter_repeats_unmarked", Opened::Directly, Key::Enter, Repeats::Unmarked,
                     true},
        IntoABoxCase{"a_box_on_an_answer_in_a_dialog_opened_by_space", Opened::BySpace, Key::Enter,
                     Repeats::Unmarked, true}),
    [](const testing::TestParamInfo<IntoABoxCase>& info) { return std::string(info.param.name); });

// A key held down on a button that opens a dialog: the dialog's first focus
// would take the repeats, and takes none of them, nor the release; a new
// press of the key acts there as usual.
struct IntoADialogCase {
  const char* name;
  Key held;
  Repeats as;
  int focus;      // the dialog's first focus
  CString typed;  // what a new press types there (an edit)
  int writes;     // clicks of "Записать" by a new press
  int oks;        // presses of the default button by a new press
  int flags;      // clicks of the check box by a new press
  bool heldAgain = false;  // the new press is held down too: each of its repeats types
};
void PrintTo(const IntoADialogCase& c, std::ostream* os) { *os << c.name; }

class KeyHeldIntoADialog : public WindowTest, public testing::WithParamInterface<IntoADialogCase> {};

TEST_P(KeyHeldIntoADialog, PressesNothingThereUntilPressedAgain) {
  const IntoADialogCase& c = GetParam();
  ProbeDialog outer(kHold), opened(kHold);
  int opens = 0, writes = 0, oks = 0, flags = 0;
  outer.On(kWrite, [&] {
    ++opens;
    opened.DoModal();
  });
  opened.On(kWrite, [&] { ++writes; });
  opened.On(IDOK, [&] { ++oks; });
  opened.On(kFlag, [&] { ++flags; });
  opened.onInit = [&c](ProbeDialog& d) {
    d.GetDlgItem(c.focus)->SetFocus();
    return FALSE;
  };
  m_scripts.On(kHold, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(kWrite)->SetFocus();
    d.Hold(c.held, kRepeats, c.as);
    EXPECT_EQ(opens, 1);
    d.EndDialog(IDCANCEL);
  });
  m_scripts.On(kHold, [&](DialogDriver& d) {
    ASSERT_EQ(d.FocusId(), c.focus);
    Lib_Test::SendRestOfHeldKey();
    EXPECT_TRUE(PumpUntil([&] { return NoButtonDown(d.Dialog()); })) << "a button stays held down";
    EXPECT_EQ(d.GetText(kText) + d.GetText(kLine), CString()) << "the held key typed";
    EXPECT_EQ(writes + oks + flags, 0) << "the held key pressed a button";
    EXPECT_EQ(d.GetCheck(kFlag), BST_UNCHECKED);
    CString typed = c.typed;
    if (c.heldAgain) {
      d.Hold(c.held, kRepeats, c.as);
      for (int i = 0; i < kRepeats; ++i) typed += c.typed;
    } else {
      d.Press(c.held);
    }
    EXPECT_EQ(d.GetText(kText) + d.GetText(kLine), typed);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(oks, c.oks);
    EXPECT_EQ(flags, c.flags);
    d.EndDialog(IDCANCEL);
  });
  outer.DoModal();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyHeldIntoADialog,
    testing::Values(
        IntoADialogCase{"enter_into_a_multiline_edit", Key::Enter, Repeats::Marked, kText, CString("\r\n"), 0, 0, 0},
        IntoADialogCase{"enter_into_a_multiline_edit_repeats_unmarked", Key::Enter, Repeats::Unmarked, kText,
                        CString("\r\n"), 0, 0, 0},
        // Pressed again there, the key belongs to that window, the dialog beneath still open.
        IntoADialogCase{"enter_into_a_multiline_edit_then_held_there", Key::Enter, Repeats::Marked, kText,
                        CString("\r\n"), 0, 0, 0, true},
        IntoADialogCase{"enter_into_a_multiline_edit_then_held_there_repeats_unmarked", Key::Enter,
                        Repeats::Unmarked, kText, CString("\r\n"), 0, 0, 0, true},
        IntoADialogCase{"enter_onto_a_button", Key::Enter, Repeats::Marked, kWrite, CString(), 1, 0, 0},
        IntoADialogCase{"enter_into_an_edit_beside_the_default_button_repeats_unmarked", Key::Enter,
                        Repeats::Unmarked, kLine, CString(), 0, 1, 0},
        IntoADialogCase{"space_into_an_edit_repeats_unmarked", Key::Space, Repeats::Unmarked, kLine, CString(" "), 0,
                        0, 0},
        IntoADialogCase{"space_onto_a_button_repeats_unmarked", Key::Space, Repeats::Unmarked, kWrite, CString(), 1,
                        0, 0},
        IntoADialogCase{"space_onto_a_check_box_repeats_unmarked", Key::Space, Repeats::Unmarked, kFlag, CString(),
                        0, 0, 1}),
    [](const testing::TestParamInfo<IntoADialogCase>& info) { return std::string(info.param.name); });

// A Space press clicks at its release, at once (nothing waits for a press
// that might follow), whatever key comes next and however soon.
struct QuickSpaceCase {
  const char* name;
  int focus;
  int tabAfterMs;  // Tab pressed this long after the Space release; 0: none
};
void PrintTo(const QuickSpaceCase& c, std::ostream* os) { *os << c.name; }

class QuickSpace : public WindowTest, public testing::WithParamInterface<QuickSpaceCase> {};

TEST_P(QuickSpace, ClicksOnceAtItsRelease) {
  const QuickSpaceCase& c = GetParam();
  ProbeDialog dlg(kHold);
  int clicks = 0;
  dlg.On(static_cast<UINT>(c.focus), [&] { ++clicks; });
  m_scripts.On(kHold, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(c.focus)->SetFocus();
    d.Press(Key::Space);
    EXPECT_EQ(clicks, 1) << "no click as the key came up";
    if (c.tabAfterMs) {
      Lib_Test::PumpPending();
      d.Press(Key::Tab, c.tabAfterMs);
      EXPECT_NE(d.FocusId(), c.focus) << "Tab moved the focus nowhere";
    }
    Lib_Test::PumpPending();
    EXPECT_TRUE(NoButtonDown(d.Dialog()));
    EXPECT_EQ(clicks, 1);
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

INSTANTIATE_TEST_SUITE_P(Cases, QuickSpace,
                         testing::Values(QuickSpaceCase{"on_a_button", kWrite, 0},
                                         QuickSpaceCase{"on_a_check_box", kFlag, 0},
                                         QuickSpaceCase{"on_a_button_then_tab_10_ms_later", kWrite, 10},
                                         QuickSpaceCase{"on_a_check_box_then_tab_10_ms_later", kFlag, 10}),
                         [](const testing::TestParamInfo<QuickSpaceCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
