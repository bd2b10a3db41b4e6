// Keys of a dialog as in a Windows dialog: the arrow keys move the focus
// within a group and click the radio button they reach, Space clicks, and
// Tab stops once at a radio group, on its checked button.
#include "test_support.h"

#include <set>

namespace {

using Lib_Test::DialogDriver;
using Key = DialogDriver::Key;

// Drives the dialog of template 9030 by key presses and compares where the focus ends, which
// buttons are checked and which clicks the dialog was told of. The tests prepare the controls in
// onInit, before the dialog shows, and press keys or read the focus in a script that runs inside
// DoModal(). Results needed after closing are kept in locals captured by reference. The ids from
// kFirst to kSetUp form one arrow-key group, the two flags another, and kYes and kNo a third.
constexpr int kEdit = 1301, kFirst = 1311, kSecond = 1312, kDisabled = 1313, kHidden = 1314, kFifth = 1315,
              kSetUp = 1316, kFlag1 = 1321, kFlag2 = 1322, kYes = 1331, kNo = 1332;
// The radio buttons whose check state is read at the end. kSetUp is left out because it is a push
// button; the two check boxes are read in a loop of their own.
const int kRadios[] = {kFirst, kSecond, kDisabled, kHidden, kFifth, kYes, kNo};

struct KeyCase {
  // Becomes part of the googletest name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  int checked;               // radio checked on opening (0: none)
  int disable;               // a control disabled on opening (0: none)
  int focus;                 // where the focus is put first
  std::vector<Key> keys;
  int focusAfter;
  std::set<int> checkedAfter;  // the radio buttons and check boxes checked at the end
  // Compared as a sequence, so a missing, repeated or misplaced click fails the case.
  std::vector<UINT> clicks;    // BN_CLICKED the dialog got, in order
  // Stands last with a default, so that cases without such a check can leave it out.
  int programChecks = 0;       // radio of the first group the program checks once the dialog shows
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class DialogKeys : public WindowTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, MoveTheFocusAndClickAsAWindowsDialog) {
  const KeyCase& c = GetParam();
  ProbeDialog dlg(9030);
  std::vector<UINT> clicks;
  // Watches the buttons, including the disabled and hidden ones, so that a click on a button that
  // should be passed over would show up. id is captured by value because it changes with each turn
  // of the loop.
  for (int id : {kFirst, kSecond, kDisabled, kHidden, kFifth, kSetUp, kFlag1, kFlag2, kYes, kNo})
    dlg.On(static_cast<UINT>(id), [&clicks, id] { clicks.push_back(static_cast<UINT>(id)); });
  // Returning TRUE leaves the first focus to the dialog, which sets it after these changes.
  dlg.onInit = [&c](ProbeDialog& d) {
    if (c.checked) d.CheckDlgButton(c.checked, BST_CHECKED);
    if (c.disable) d.GetDlgItem(c.disable)->EnableWindow(FALSE);
    return TRUE;
  };
  m_scripts.On(9030, [&](DialogDriver& d) {
    // Moving the focus by program must not click the radio it lands on: the case starting on
    // kFirst with kFifth checked expects no clicks and kFifth still checked.
    d.Dialog().GetDlgItem(c.focus)->SetFocus();
    ASSERT_EQ(d.FocusId(), c.focus);
    // Checks one radio and clears the rest of the range, after the dialog is open and the focus is
    // set. The group's tab stop has to follow this too, although no click is reported.
    if (c.programChecks) d.Dialog().CheckRadioButton(kFirst, kFifth, c.programChecks);
    for (Key k : c.keys) d.Press(k);
    EXPECT_EQ(d.FocusId(), c.focusAfter);
    std::set<int> checked;
    for (int id : kRadios)
      if (d.GetCheck(id) == BST_CHECKED) checked.insert(id);
    for (int id : {kFlag1, kFlag2})
      if (d.GetCheck(id) == BST_CHECKED) checked.insert(id);
    // Comparing the whole set also catches a button left checked that should have been cleared.
    EXPECT_EQ(checked, c.checkedAfter);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(clicks, c.clicks);
}

// In every_choice_in_turn the four Downs go from kFirst to kSecond, past the disabled and hidden
// buttons to kFifth, on to kSetUp, then round to kFirst. kSetUp takes the focus without a click,
// so the clicks are kSecond, kFifth, kFirst. Likewise two Ups from kFirst pass through kSetUp to
// kFifth and give a single click.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogKeys,
    testing::Values(
        KeyCase{"down_moves_to_the_next_radio_and_clicks_it", kFirst, 0, kFirst, {Key::Down}, kSecond, {kSecond},
                {kSecond}},
        KeyCase{"right_is_down", kFirst, 0, kFirst, {Key::Right}, kSecond, {kSecond}, {kSecond}},
        KeyCase{"disabled_and_hidden_buttons_are_passed_over", kSecond, 0, kSecond, {Key::Down}, kFifth, {kFifth},
                {kFifth}},
        KeyCase{"a_push_button_of_the_group_takes_the_focus_unclicked", kFifth, 0, kFifth, {Key::Down}, kSetUp,
                {kFifth}, {}},
        KeyCase{"from_the_last_round_to_the_first", kFifth, 0, kSetUp, {Key::Down}, kFirst, {kFirst}, {kFirst}},
        KeyCase{"up_from_the_first_round_to_the_last", kFirst, 0, kFirst, {Key::Up, Key::Up}, kFifth, {kFifth},
                {kFifth}},
        KeyCase{"left_is_up", kSecond, 0, kSecond, {Key::Left}, kFirst, {kFirst}, {kFirst}},
        KeyCase{"reaching_the_checked_radio_clicks_nothing", kFirst, 0, kSetUp, {Key::Down}, kFirst, {kFirst}, {}},
        KeyCase{"every_choice_in_turn", 0, 0, kFirst, {Key::Down, Key::Down, Key::Down, Key::Down}, kFirst,
                {kFirst}, {kSecond, kFifth, kFirst}},
        KeyCase{"space_clicks_the_radio_with_the_focus", 0, 0, kFirst, {Key::Space}, kFirst, {kFirst}, {kFirst}},
        KeyCase{"tab_lands_on_the_checked_radio_and_leaves_the_group", kFifth, 0, kEdit,
                {Key::Tab, Key::Tab, Key::Tab}, kFlag1, {kFifth}, {}},
        KeyCase{"tab_stops_at_the_checked_radio_once", kFifth, 0, kEdit, {Key::Tab}, kFifth, {kFifth}, {}},
        KeyCase{"the_groups_push_button_is_a_tab_stop_of_its_own", kFifth, 0, kEdit, {Key::Tab, Key::Tab}, kSetUp,
                {kFifth}, {}},
        KeyCase{"shift_tab_comes_back_to_the_checked_radio", kSecond, 0, kFlag1, {Key::ShiftTab, Key::ShiftTab},
                kSecond, {kSecond}, {}},
        KeyCase{"shift_tab_leaves_the_group_from_its_radio", kSecond, 0, kFlag1,
                {Key::ShiftTab, Key::ShiftTab, Key::ShiftTab}, kEdit, {kSecond}, {}},
        KeyCase{"with_none_checked_tab_lands_on_the_templates_stop", 0, 0, kEdit, {Key::Tab}, kFirst, {}, {}},
        KeyCase{"with_the_templates_stop_disabled_tab_lands_on_the_first_usable", 0, kFirst, kEdit, {Key::Tab},
                kSecond, {}, {}},
        KeyCase{"tab_from_an_arrowed_radio_leaves_the_group", kFirst, 0, kFirst, {Key::Down, Key::Tab}, kSetUp,
                {kSecond}, {kSecond}},
        KeyCase{"tab_from_any_radio_of_the_group_leaves_it", kFifth, 0, kFirst, {Key::Tab}, kSetUp, {kFifth}, {}},
        KeyCase{"check_boxes_take_the_focus_round_their_group_unchanged", 0, 0, kFlag1, {Key::Down, Key::Down},
                kFlag1, {}, {}},
        KeyCase{"space_toggles_a_check_box", 0, 0, kFlag1, {Key::Down, Key::Space}, kFlag2, {kFlag2}, {kFlag2}},
        KeyCase{"arrows_stay_in_their_own_group", kYes, 0, kYes, {Key::Down, Key::Down}, kYes, {kYes},
                {kNo, kYes}},
        KeyCase{"an_edit_keeps_its_arrows", 0, 0, kEdit, {Key::Down, Key::Up}, kEdit, {}, {}},
        KeyCase{"a_radio_the_program_checks_takes_the_groups_stop", kFirst, 0, kEdit, {Key::Tab}, kFifth, {kFifth},
                {}, kFifth},
        KeyCase{"shift_tab_reaches_the_radio_the_program_checked", kFirst, 0, kFlag1, {Key::ShiftTab, Key::ShiftTab},
                kFifth, {kFifth}, {}, kFifth}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A dialog whose first tab stop is a radio group gives its first focus to
// the group's checked button, whatever button the template marks.
struct FirstFocusCase {
  const char* name;
  // Passed to CheckRadioButton, so it must be a radio of the first group.
  int checked;  // 0: none
  int focus;
};
void PrintTo(const FirstFocusCase& c, std::ostream* os) { *os << c.name; }

class FirstFocus : public WindowTest, public testing::WithParamInterface<FirstFocusCase> {};

TEST_P(FirstFocus, GoesToTheCheckedRadioOfTheFirstGroup) {
  const FirstFocusCase& c = GetParam();
  ProbeDialog dlg(9030);
  dlg.onInit = [&c](ProbeDialog& d) {
    d.GetDlgItem(kEdit)->EnableWindow(FALSE);  // the radio group is the first tab stop
    if (c.checked) d.CheckRadioButton(kFirst, kFifth, c.checked);
    return TRUE;
  };
  // -1 is none of the expected ids, so the comparison fails if the script never runs.
  int focus = -1;
  m_scripts.On(9030, [&](DialogDriver& d) {
    // Read before any key is pressed, so this is the focus the dialog chose itself.
    focus = d.FocusId();
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(focus, c.focus);
}

// With nothing checked the focus falls to kFirst, the button the template marks; a checked button
// takes precedence over it.
INSTANTIATE_TEST_SUITE_P(Cases, FirstFocus,
                         testing::Values(FirstFocusCase{"the_checked_one", kFifth, kFifth},
                                         FirstFocusCase{"another_checked_one", kSecond, kSecond},
                                         FirstFocusCase{"none_checked_the_templates_stop", 0, kFirst}),
                         [](const testing::TestParamInfo<FirstFocusCase>& info) {
                           return std::string(info.param.name);
                         });

// Tab from the first control to the last reaches every tab stop once, in
// template order, and Shift+Tab goes back the same way.
TEST_F(WindowTest, TabReachesEveryTabStopOnceEachWay) {
  ProbeDialog dlg(9030);
  dlg.onInit = [](ProbeDialog& d) {
    // One button is checked in each radio group, so the stop that stands for the group is known:
    // kFifth for the first, kNo for the second.
    d.CheckDlgButton(kFifth, BST_CHECKED);
    d.CheckDlgButton(kNo, BST_CHECKED);
    return TRUE;
  };
  m_scripts.On(9030, [](DialogDriver& d) {
    EXPECT_EQ(d.FocusId(), kEdit);
    // Eight stops in template order. The other radios are missing because Tab enters a group at
    // its checked button, while kSetUp is a stop of its own.
    const std::vector<int> stops = {kEdit, kFifth, kSetUp, kFlag1, kFlag2, kNo, IDOK, IDCANCEL};
    std::vector<int> forward = {d.FocusId()};
    // Starts at 1 because the opening focus is already recorded: seven presses visit the other
    // seven stops.
    for (size_t i = 1; i < stops.size(); ++i) {
      d.Press(Key::Tab);
      forward.push_back(d.FocusId());
    }
    EXPECT_EQ(forward, stops);
    // Begins at IDCANCEL, where the forward walk ended, so the list must equal the stops reversed.
    std::vector<int> back = {d.FocusId()};
    for (size_t i = 1; i < stops.size(); ++i) {
      d.Press(Key::ShiftTab);
      back.push_back(d.FocusId());
    }
    EXPECT_EQ(back, std::vector<int>(stops.rbegin(), stops.rend()));
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
