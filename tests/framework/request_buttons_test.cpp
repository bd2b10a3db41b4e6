// A key reaches only the button the user can see it will press. A push button
// may send the device a request: the program never hands the focus on to one
// (only the user's keys or mouse put it there), a dialog opens with the focus
// on a field or a choice, else on its default button, and the button Enter
// presses is always the one drawn as the default.
#include "test_support.h"

#include "window_system.h"

#include "private/qtwnd.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include <map>

namespace {

using Lib_Test::DialogDriver;
using Key = DialogDriver::Key;

constexpr UINT kOps = 9040, kClock = 9041, kDefaultFirst = 9042;
constexpr int kRead = 1501, kWrite = 1502, kSave = 1503, kRestart = 1504, kCheck = 1505;
constexpr int kSetClock = 1511, kReadClock = 1512;
const int kRequests[] = {kRead, kWrite, kSave, kRestart, kSetClock, kReadClock};

// Counts the clicks of the request buttons and of OK (which leaves the dialog open).
struct Clicks {
  std::map<int, int> count;
  void Wire(ProbeDialog& dlg) {
    for (int id : kRequests) dlg.On(static_cast<UINT>(id), [this, id] { ++count[id]; });
    dlg.On(IDOK, [this] { ++count[IDOK]; });
  }
  int Requests() const {
    int n = 0;
    for (int id : kRequests) n += count.count(id) ? count.at(id) : 0;
    return n;
  }
  int Of(int id) const { return count.count(id) ? count.at(id) : 0; }
};

QPushButton* Button(CDialog& dlg, int id) { return qobject_cast<QPushButton*>(Lib_Fw::WidgetOf(dlg.GetDlgItem(id))); }

// ---------------------------------------------------------------------------
// The focus the program hands on.

enum class Op { Disable, Enable, Hide, Tab, Reactivate };
struct Step {
  Op op;
  int id;
};

std::vector<Step> Each(Op op, std::vector<int> ids) {
  std::vector<Step> steps;
  for (int id : ids) steps.push_back({op, id});
  return steps;
}
std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The dialog's buttons off while a request of "Записать" runs, "Сохранить" left on.
const std::vector<Step> kRequestRuns = Each(Op::Disable, {kRead, kWrite, kRestart, IDOK});

struct HandOnCase {
  const char* name;
  int focus;  // where the user had it
  std::vector<Step> steps;
  int focusAfter;  // 0: no control has it
};
void PrintTo(const HandOnCase& c, std::ostream* os) { *os << c.name; }

class HandOn : public WindowTest, public testing::WithParamInterface<HandOnCase> {};

// After the steps, Space and Enter press nothing the user did not aim at: a
// request button only where the user's own keys put the focus.
TEST_P(HandOn, NeverOnAButtonThatSendsARequest) {
  const HandOnCase& c = GetParam();
  ProbeDialog dlg(kOps);
  Clicks clicks;
  clicks.Wire(dlg);
  m_scripts.On(kOps, [&](DialogDriver& d) {
    d.Dialog().GetDlgItem(c.focus)->SetFocus();
    ASSERT_EQ(d.FocusId(), c.focus);
    for (const Step& s : c.steps) {
      CWnd* w = d.Dialog().GetDlgItem(s.id);
      switch (s.op) {
        case Op::Disable: w->EnableWindow(FALSE); break;
        case Op::Enable: w->EnableWindow(TRUE); break;
        case Op::Hide: w->ShowWindow(SW_HIDE); break;
        case Op::Tab: d.Press(Key::Tab); break;
        case Op::Reactivate:  // the user went to another program and came back
          QApplication::setActiveWindow(nullptr);
          QApplication::setActiveWindow(Lib_Fw::WidgetOf(&d.Dialog()));
          break;
      }
    }
    Lib_Test::PumpPending();
    EXPECT_EQ(d.FocusId(), c.focusAfter);
    const int aimed = d.FocusId();
    d.Press(Key::Space);
    d.Press(Key::Enter);
    for (int id : kRequests) EXPECT_EQ(clicks.Of(id), id == aimed ? 2 : 0) << "button " << id;
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandOn,
    testing::Values(
        // "Сохранить" goes off with its own press: not on to "Перезагрузить".
        HandOnCase{"the_pressed_button_goes_off_the_default_button_takes_it", kSave, Each(Op::Disable, {kSave}),
                   IDOK},
        HandOnCase{"hidden_the_default_button_takes_it", kWrite, {{Op::Hide, kWrite}}, IDOK},
        HandOnCase{"a_field_next_takes_it", kRestart, Each(Op::Disable, {kRestart}), kCheck},
        // OK off too: not on to "Сохранить", left on, nor to "Отмена".
        HandOnCase{"while_a_request_runs_no_control_has_it", kWrite, kRequestRuns, 0},
        // Qt gives the focus of a window that becomes active with none to its first control.
        HandOnCase{"while_a_request_runs_the_window_active_again_no_control_has_it", kWrite,
                   Then(kRequestRuns, {{Op::Reactivate, 0}}), 0},
        HandOnCase{"the_answer_gives_it_back_to_the_pressed_button", kWrite,
                   Then(kRequestRuns, Each(Op::Enable, {kRead, kWrite, kRestart, IDOK})), kWrite},
        HandOnCase{"the_pressed_button_stays_off_the_default_button_takes_it", kWrite,
                   Then(kRequestRuns, Each(Op::Enable, {IDOK, kRestart, kRead})), IDOK},
        HandOnCase{"the_pressed_button_and_the_default_one_stay_off_no_control_has_it", kWrite,
                   Then(kRequestRuns, Each(Op::Enable, {kRestart, kRead})), 0},
        // The user's Tab, before the program hands the focus on, stands.
        HandOnCase{"the_user_moved_it_first", kWrite,
                   Then(Then(kRequestRuns, Each(Op::Enable, {IDOK, kRestart, kRead})), {{Op::Tab, 0}}), kRead}),
    [](const testing::TestParamInfo<HandOnCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The first focus of a dialog, and Enter right after it opens.

struct OpeningCase {
  const char* name;
  UINT templateId;
  int disabled;  // a control the dialog disables as it opens (0: none)
  int focus;     // where the focus is then (0: no control)
  int oks;       // presses of OK by one Enter
};
void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class Opening : public WindowTest, public testing::WithParamInterface<OpeningCase> {};

TEST_P(Opening, FocusesAFieldOrTheDefaultButtonAndEnterSendsNothing) {
  const OpeningCase& c = GetParam();
  ProbeDialog dlg(c.templateId);
  Clicks clicks;
  clicks.Wire(dlg);
  dlg.onInit = [&c](ProbeDialog& d) {
    if (c.disabled) d.GetDlgItem(c.disabled)->EnableWindow(FALSE);
    return TRUE;
  };
  m_scripts.On(c.templateId, [&](DialogDriver& d) {
    EXPECT_EQ(d.FocusId(), c.focus);
    d.Press(Key::Enter);
    EXPECT_EQ(clicks.Requests(), 0);
    EXPECT_EQ(clicks.Of(IDOK), c.oks);
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Opening,
    testing::Values(OpeningCase{"requests_first_then_a_check_box", kOps, 0, kCheck, 1},
                    OpeningCase{"buttons_only", kClock, 0, IDOK, 1},
                    OpeningCase{"the_field_off_the_default_button", kOps, kCheck, IDOK, 1},
                    OpeningCase{"buttons_only_the_default_one_off", kClock, IDOK, 0, 0},
                    OpeningCase{"the_default_button_first", kDefaultFirst, 0, IDOK, 1}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The default look follows the button Enter presses.

// The push buttons of the dialog drawn as the default one.
std::vector<int> DrawnDefault(CDialog& dlg) {
  std::vector<int> ids;
  for (int id : {kRead, kWrite, kSave, kRestart, IDOK, IDCANCEL}) {
    if (Button(dlg, id)->isDefault()) ids.push_back(id);
  }
  return ids;
}

TEST_F(WindowTest, TheButtonEnterPressesIsTheOneDrawnAsTheDefault) {
  ProbeDialog dlg(kOps);
  Clicks clicks;
  clicks.Wire(dlg);
  m_scripts.On(kOps, [&](DialogDriver& d) {
    ASSERT_EQ(d.FocusId(), kCheck);
    EXPECT_EQ(DrawnDefault(d.Dialog()), std::vector<int>{IDOK});
    const QImage okAsDefault = Button(d.Dialog(), IDOK)->grab().toImage();
    // The user's keys put the focus on "Записать": it is drawn as the
    // default, and Enter presses it.
    d.Press(Key::ShiftTab);
    d.Press(Key::ShiftTab);
    d.Press(Key::ShiftTab);
    ASSERT_EQ(d.FocusId(), kWrite);
    EXPECT_EQ(DrawnDefault(d.Dialog()), std::vector<int>{kWrite});
    EXPECT_NE(Button(d.Dialog(), IDOK)->grab().toImage(), okAsDefault) << "OK still looks like the default";
    d.Press(Key::Enter);
    EXPECT_EQ(clicks.Of(kWrite), 1);
    EXPECT_EQ(clicks.Of(IDOK), 0);
    // Back to a field: OK is the default again, in looks and for Enter.
    d.Press(Key::Tab);
    d.Press(Key::Tab);
    d.Press(Key::Tab);
    ASSERT_EQ(d.FocusId(), kCheck);
    EXPECT_EQ(DrawnDefault(d.Dialog()), std::vector<int>{IDOK});
    EXPECT_EQ(Button(d.Dialog(), IDOK)->grab().toImage(), okAsDefault);
    d.Press(Key::Enter);
    EXPECT_EQ(clicks.Of(kWrite), 1);
    EXPECT_EQ(clicks.Of(IDOK), 1);
    // A request button that goes off with the focus gives the look back too.
    d.Press(Key::ShiftTab);
    ASSERT_EQ(d.FocusId(), kRestart);
    d.Dialog().GetDlgItem(kRestart)->EnableWindow(FALSE);
    EXPECT_EQ(DrawnDefault(d.Dialog()), std::vector<int>{IDOK});
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

// One hop of the focus from a field onto a request button, by Shift+Tab or
// by a click, moves the default look there at once: OK no longer looks like
// the button Enter presses.
struct HopCase {
  const char* name;
  bool byClick;
  int onto;
};
void PrintTo(const HopCase& c, std::ostream* os) { *os << c.name; }

class OneHopFromAField : public WindowTest, public testing::WithParamInterface<HopCase> {};

TEST_P(OneHopFromAField, MovesTheDefaultLookOntoTheButton) {
  const HopCase& c = GetParam();
  ProbeDialog dlg(kOps);
  Clicks clicks;
  clicks.Wire(dlg);
  m_scripts.On(kOps, [&](DialogDriver& d) {
    ASSERT_EQ(d.FocusId(), kCheck);
    const QImage okAsDefault = Button(d.Dialog(), IDOK)->grab().toImage();
    if (c.byClick)
      WindowSystem::Click(Button(d.Dialog(), c.onto));
    else
      d.Press(Key::ShiftTab);
    ASSERT_EQ(d.FocusId(), c.onto);
    EXPECT_EQ(DrawnDefault(d.Dialog()), std::vector<int>{c.onto});
    EXPECT_NE(Button(d.Dialog(), IDOK)->grab().toImage(), okAsDefault) << "OK still looks like the default";
    const int clicked = clicks.Of(c.onto);
    d.Press(Key::Enter);
    EXPECT_EQ(clicks.Of(c.onto), clicked + 1);
    EXPECT_EQ(clicks.Of(IDOK), 0);
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

INSTANTIATE_TEST_SUITE_P(Cases, OneHopFromAField,
                         testing::Values(HopCase{"shift_tab", false, kRestart}, HopCase{"a_click", true, kWrite}),
                         [](const testing::TestParamInfo<HopCase>& info) { return std::string(info.param.name); });

}  // namespace
