// Page 1's enabling rules without a window: which controls page entry and
// the clicks enable, and the values they change.
#include "config_test_support.h"
#include "page1_rules.h"

#include <functional>

namespace {

using namespace Page1;

// A page-1 situation: the values as loaded and the groups on the lines.
struct Situation {
  // The page's values, passed to the rules by reference, so a rule's corrections (a reset source,
  // a cleared tick) can be read back here after the call.
  Page1Values v;
  // Zero-filled, so no group is on either line until a test sets the masks. In the masks the rows
  // use, bit 3 * direction + group stands for one group: 0x01 is TPE1 group 0, 0x08 is TPE2 group
  // 0, and 0x10 is TPE2 group 1.
  ConfigBlock io{};
  // Builds a new view over the same bytes on each call, so a mask set through one view is seen by
  // the next. The view points into this object and must not outlive it.
  IoConfig<BYTE> Io() { return IoConfig<BYTE>(io.data()); }
};

// One expected control state. A row lists the controls that matter to its case; a control it
// leaves out is not checked.
struct Expect {
  int id;
  bool enabled;
};

// Compares optionals, not plain booleans: a control the rule never touched has no state, so it
// fails here even when the row expects false. Expecting false therefore means "was disabled", not
// "was not enabled". A mismatch names the control id and the loop goes on to the next one.
void ExpectEnabled(const ControlStates& c, const std::vector<Expect>& expected) {
  for (const Expect& e : expected) {
    EXPECT_EQ(c.Enabled(e.id), std::optional<bool>(e.enabled)) << "control " << e.id;
  }
}

// ------------------------------------------------------------------ page entry

struct EntryRow {
  // Becomes the test's name through the generator at the end of the table, so it must be unique
  // there and hold just letters, digits and underscores.
  const char* name;
  int mc61850;
  int line1, line2;
  int endType;
  int sync;
  // Group masks of line interfaces 1 and 2. A row may give a mask to a line that is off, to show
  // whether a rule looks at the mask alone or at the line's switch too.
  BYTE li1Groups, li2Groups;
  // Runs after the plain fields are copied and just before page entry, so it can set values that
  // have no field here, such as codings, or override one that has. Null when the row needs none.
  std::function<void(Page1Values&)> more;   // further values before entry
  std::vector<Expect> enabled;
  // Null when the row is about control states alone.
  std::function<void(const Page1Values&)> check;  // values after entry
};
// GoogleTest finds this overload by argument type and prints the row's name in messages; without
// it the struct would be shown as raw bytes.
void PrintTo(const EntryRow& r, std::ostream* os) { *os << r.name; }

class Page1Entry : public testing::TestWithParam<EntryRow> {};

// Builds a fresh situation from the row, runs page entry once, then checks controls, values and
// masks in that order. Nothing carries over from one row to the next.
TEST_P(Page1Entry, EnablesControlsAndSettlesValues) {
  const EntryRow& row = GetParam();
  Situation s;
  s.v.mc61850 = row.mc61850;
  s.v.line[0] = row.line1;
  s.v.line[1] = row.line2;
  s.v.endType = row.endType;
  s.v.sync = row.sync;
  s.Io().SetLi1Groups(row.li1Groups);
  s.Io().SetLi2Groups(row.li2Groups);
  if (row.more) row.more(s.v);
  // Starts with no recorded state, so whatever it answers later was put there by this one call.
  ControlStates c;
  PageEntry(s.v, s.Io(), c);
  ExpectEnabled(c, row.enabled);
  if (row.check) row.check(s.v);
  // Page entry never changes the groups on the lines.
  EXPECT_EQ(s.Io().Li1Groups(), row.li1Groups);
  // Page entry differs here from a click on a line radio, which zeroes the mask of a line that is
  // off. The both_lines_off row depends on it: its masks stay 0x3F with both lines off.
  EXPECT_EQ(s.Io().Li2Groups(), row.li2Groups);
}

// Six bits, three command groups in each of two directions: every group is carried.
constexpr BYTE kAll = 0x3F;

// Rows for page entry. They cover the line switches, the module and the synchronisation source,
// then the end types with their codings, and last the groups, the reserve and the loop test.
INSTANTIATE_TEST_SUITE_P(
    Rows, Page1Entry,
    testing::Values(
        EntryRow{"both_lines_off", 0, LINE_OFF, LINE_OFF, END_G703, SYNC_R_CHANNEL, kAll, kAll, nullptr,
                 {{1097, false}, {1098, false}, {1101, false}, {1144, false}, {IDC_IO_COMMANDS, false},
                  {IDC_LOOP_ON, false}, {IDC_LOOP_OFF, false}, {IDC_CYCLIC_TIME, false}, {1113, false},
                  {1114, false}, {1126, false}, {IDC_SYNC[SYNC_R_CHANNEL], false}, {IDC_SYNC_CHANNEL, false},
                  {1119, false}, {1120, false}, {1133, false},
                  // page entry leaves the working addresses of carried groups usable
                  {IDC_TX[0][0], true}, {IDC_RX[1][2], true}},
                 [](const Page1Values& v) { EXPECT_EQ(v.sync, SYNC_R_INTERNAL); }},
        EntryRow{"both_lines_off_with_the_module_keeps_its_assignment_button", 1, LINE_OFF, LINE_OFF, END_G703,
                 SYNC_R_INTERNAL, 0, 0, nullptr,
                 {{IDC_IO_COMMANDS, true}, {1097, false}, {IDC_TX[0][0], false}, {IDC_SECURITY[0][0], false}},
                 nullptr},
        EntryRow{"no_module_resets_a_station_bus_source", 0, LINE_ON, LINE_OFF, END_G703, SYNC_R_PTP, 0x01, 0,
                 nullptr,
                 {{IDC_SYNC[SYNC_R_PTP], false}, {IDC_SYNC[SYNC_R_SNTP], false}, {IDC_NETWORK_SETTINGS, false},
                  {IDC_IO_COMMANDS, true}, {1097, true}},
                 [](const Page1Values& v) { EXPECT_EQ(v.sync, SYNC_R_INTERNAL); }},
        EntryRow{"network_sources_enable_network_settings", 1, LINE_ON, LINE_OFF, END_G703, SYNC_R_SNTP_ETH,
                 0x01, 0, nullptr,
                 {{IDC_NETWORK_SETTINGS, true}, {IDC_SYNC_CHANNEL, false}, {IDC_SYNC[SYNC_R_PTP], true}},
                 [](const Page1Values& v) { EXPECT_EQ(v.sync, SYNC_R_SNTP_ETH); }},
        EntryRow{"by_channel_with_a_line_on", 1, LINE_OFF, LINE_ON, END_G703, SYNC_R_CHANNEL, 0, 0x08, nullptr,
                 {{IDC_SYNC_CHANNEL, true}, {IDC_NETWORK_SETTINGS, false}, {IDC_SYNC[SYNC_R_CHANNEL], true}},
                 [](const Page1Values& v) { EXPECT_EQ(v.sync, SYNC_R_CHANNEL); }},
        EntryRow{"g703_codes_both_lines_hdb3", 1, LINE_ON, LINE_OFF, END_G703, SYNC_R_INTERNAL, 0x01, 0, nullptr,
                 {{IDC_CODING[0][CODING_NRZ], false}, {IDC_CODING[0][CODING_CMI], false},
                  {IDC_CODING[0][CODING_HDB3], true}, {IDC_MASTER[0], true}, {IDC_SLAVE[0], true},
                  {IDC_CODING[1][CODING_HDB3], false}, {IDC_MASTER[1], false}, {IDC_IP_ADDRESSES, false}},
                 [](const Page1Values& v) {
                   EXPECT_EQ(v.coding[0], CODING_HDB3);
                   EXPECT_EQ(v.coding[1], CODING_HDB3);
                 }},
        EntryRow{"optical_line_on_turns_hdb3_into_cmi", 1, LINE_ON, LINE_OFF, END_OPTICAL, SYNC_R_INTERNAL, 0x01,
                 0, [](Page1Values& v) { v.coding[0] = v.coding[1] = CODING_HDB3; },
                 {{IDC_CODING[0][CODING_NRZ], true}, {IDC_CODING[0][CODING_CMI], true},
                  {IDC_CODING[0][CODING_HDB3], false}, {IDC_MASTER[0], true}, {IDC_CODING[1][CODING_NRZ], false},
                  {IDC_SLAVE[1], false}},
                 [](const Page1Values& v) {
                   // Both codings start as HDB3, which the optical end type does not offer, so the
                   // line that is on falls back to CMI, one of the two codes left enabled.
                   EXPECT_EQ(v.coding[0], CODING_CMI);
                   EXPECT_EQ(v.coding[1], CODING_HDB3);  // line 2 is off
                 }},
        EntryRow{"electrical_optical_line1_electrical_line2_optical", 1, LINE_ON, LINE_ON, END_ELOPT,
                 SYNC_R_INTERNAL, 0x01, 0x08, [](Page1Values& v) { v.coding[0] = v.coding[1] = CODING_NRZ; },
                 {{IDC_CODING[0][CODING_HDB3], true}, {IDC_CODING[0][CODING_NRZ], false},
                  {IDC_CODING[1][CODING_HDB3], false}, {IDC_CODING[1][CODING_NRZ], true}},
                 [](const Page1Values& v) {
                   EXPECT_EQ(v.coding[0], CODING_HDB3);
                   EXPECT_EQ(v.coding[1], CODING_NRZ);
                 }},
        EntryRow{"ethernet_resets_the_security_of_carried_groups_only", 1, LINE_ON, LINE_OFF, END_ETHERNET,
                 SYNC_R_INTERNAL, 0x01, 0,
                 [](Page1Values& v) {
                   // Fills all six cells with the value that Ethernet removes, so the check can
                   // tell a cell that was reset from one that was left alone.
                   for (auto& d : v.security)
                     for (int& s : d) s = SECURITY;
                   v.coding[0] = CODING_HDB3;
                 },
                 {{IDC_IP_ADDRESSES, true}, {IDC_SECURITY[0][0], false}, {IDC_SECURITY[0][0] + 1, false},
                  {IDC_SECURITY[1][1], false}, {IDC_CODING[0][CODING_CMI], false}, {IDC_MASTER[0], false},
                  {IDC_TX[0][0], true}, {IDC_TX[0][1], false}},
                 [](const Page1Values& v) {
                   EXPECT_EQ(v.security[0][0], RELIABILITY);
                   EXPECT_EQ(v.security[0][1], SECURITY);
                   EXPECT_EQ(v.security[1][0], SECURITY);
                   EXPECT_EQ(v.coding[0], CODING_HDB3);  // Ethernet changes no coding
                 }},
        EntryRow{"matrix_buttons_follow_the_groups_on_lines_that_are_on", 1, LINE_ON, LINE_OFF, END_G703,
                 SYNC_R_INTERNAL, 0x08, 0x02, nullptr,
                 {{1119, true}, {1120, false}, {1133, false}, {IDC_SECURITY[1][0], true}, {IDC_SECURITY[0][1], true},
                  {IDC_SECURITY[0][2], false}},
                 nullptr},
        EntryRow{"reserve_of_a_group_no_line_carries_is_cleared", 1, LINE_ON, LINE_OFF, END_G703,
                 SYNC_R_INTERNAL, 0x01, 0, [](Page1Values& v) { v.reserveCheck[0] = v.reserveCheck[2] = 1; },
                 {{1126, false}, {1127, false}, {1131, true}, {IDC_RESERVE_TX[0][2], false},
                  {1113, true}, {1115, true}, {1118, false}, {IDC_RESERVE_TX[0][0], true},
                  {IDC_RESERVE_RX[0][0], true}, {IDC_RESERVE_TX[1][0], false}},
                 [](const Page1Values& v) {
                   EXPECT_EQ(v.reserveCheck[0], 1);
                   EXPECT_EQ(v.reserveCheck[2], 0);
                 }},
        EntryRow{"loop_test_off_disables_the_time", 1, LINE_ON, LINE_OFF, END_G703, SYNC_R_INTERNAL, 0x01, 0,
                 [](Page1Values& v) { v.loopTest = LOOP_OFF; },
                 {{IDC_LOOP_ON, true}, {IDC_LOOP_OFF, true}, {IDC_CYCLIC_TIME, false}}, nullptr}),
    [](const testing::TestParamInfo<EntryRow>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ clicks

struct ClickRow {
  const char* name;
  // Adjusts the common starting point of the test body, in which both lines are on. Null when that
  // start already fits the case.
  std::function<void(Situation&)> before;   // the page as it was
  // Does what the click does in two steps: first the new value of the control, then the rule,
  // since the rules read the value already changed. Some rows set the value in the step before and
  // call just the rule here.
  std::function<void(Situation&, ControlStates&)> click;
  std::vector<Expect> enabled;
  // Also gets the control states, for what the enabled list cannot express: a control that must
  // have no recorded state, or one that is shown or hidden.
  std::function<void(Situation&, const ControlStates&)> check;
};
void PrintTo(const ClickRow& r, std::ostream* os) { *os << r.name; }

class Page1Click : public testing::TestWithParam<ClickRow> {};

// Runs one click rule on a page with both lines on. Unlike the page entry test it makes no general
// check of the masks, because a click may change them; rows that care check them on their own.
TEST_P(Page1Click, EnablesControlsAndChangesValues) {
  const ClickRow& row = GetParam();
  Situation s;
  s.v.line[0] = s.v.line[1] = LINE_ON;
  s.Io().SetLi1Groups(0x07);
  s.Io().SetLi2Groups(0x38);
  if (row.before) row.before(s);
  ControlStates c;
  row.click(s, c);
  // The states hold what the click recorded and nothing from an earlier page entry, so a listed
  // control must have been set by the click's own rule.
  ExpectEnabled(c, row.enabled);
  if (row.check) row.check(s, c);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Page1Click,
    testing::Values(
        ClickRow{"line2_off_zeroes_its_groups_only", nullptr,
                 [](Situation& s, ControlStates& c) {
                   // Lines are counted from 0 here, so index 1 is line interface 2. The value must
                   // be off before the call for the rule to see it.
                   s.v.line[1] = LINE_OFF;
                   LineRadio(1, s.v, s.Io(), c);
                 },
                 {{1097, true}, {IDC_TX[0][0], true}, {IDC_TX[1][0], false}, {IDC_SECURITY[1][0], false},
                  {1119, true}, {IDC_MASTER[1], false}},
                 [](Situation& s, const ControlStates&) {
                   EXPECT_EQ(s.Io().Li1Groups(), 0x07);
                   EXPECT_EQ(s.Io().Li2Groups(), 0);
                 }},
        ClickRow{"both_lines_off_clear_everything_on_them",
                 [](Situation& s) {
                   s.v.line[0] = LINE_OFF;
                   s.v.sync = SYNC_R_CHANNEL;
                   s.v.reserveCheck[0] = 1;
                 },
                 [](Situation& s, ControlStates& c) {
                   s.v.line[1] = LINE_OFF;
                   LineRadio(1, s.v, s.Io(), c);
                 },
                 {{1097, false}, {1144, false}, {IDC_IP_ADDRESSES, false}, {IDC_LOOP_ON, false},
                  {IDC_CYCLIC_TIME, false}, {1113, false}, {1126, false}, {IDC_SYNC[SYNC_R_CHANNEL], false},
                  {IDC_SYNC_CHANNEL, false}, {1119, false}, {1120, false}, {1133, false}, {IDC_TX[0][0], false},
                  {IDC_RESERVE_TX[0][0], false}},
                 [](Situation& s, const ControlStates&) {
                   // The mask of the line that was not clicked is cleared too: once neither line
                   // is on, no group is left on either.
                   EXPECT_EQ(s.Io().Li1Groups(), 0);
                   EXPECT_EQ(s.Io().Li2Groups(), 0);
                   // Synchronisation by channel needs a line that is on, so with both off the
                   // source falls back to the internal one and its radio is disabled.
                   EXPECT_EQ(s.v.sync, SYNC_R_INTERNAL);
                   EXPECT_EQ(s.v.reserveCheck[0], 0);
                 }},
        ClickRow{"line_radio_keeps_security_values_under_ethernet",
                 [](Situation& s) {
                   s.v.endType = END_ETHERNET;
                   // A value the Ethernet end type does not offer. Page entry would reset it for a
                   // carried group, and this row shows that the line radio disables the control
                   // but leaves the value.
                   s.v.security[0][0] = SECURITY;
                   // Starts as HDB3 so that the change made by the line radio is visible. Page
                   // entry under Ethernet leaves the same value as it is.
                   s.v.coding[0] = CODING_HDB3;
                 },
                 [](Situation& s, ControlStates& c) { LineRadio(0, s.v, s.Io(), c); },
                 {{IDC_SECURITY[0][0], false}, {IDC_IP_ADDRESSES, true}, {IDC_CODING[0][CODING_CMI], false}},
                 [](Situation& s, const ControlStates&) {
                   EXPECT_EQ(s.v.security[0][0], SECURITY);
                   EXPECT_EQ(s.v.coding[0], CODING_CMI);  // a line on under Ethernet is not "HDB3"
                 }},
        ClickRow{"ethernet_click_makes_every_group_reliable",
                 [](Situation& s) {
                   for (auto& d : s.v.security)
                     for (int& x : d) x = SECURITY;
                   s.v.coding[0] = CODING_NRZ;
                 },
                 [](Situation& s, ControlStates& c) {
                   // EndTypeRadio is given the values and the states but no group masks, so its
                   // effect on security cannot depend on which groups the lines carry.
                   s.v.endType = END_ETHERNET;
                   EndTypeRadio(s.v, c);
                 },
                 {{IDC_IP_ADDRESSES, true}, {IDC_SECURITY[1][2], false}, {IDC_CODING[0][CODING_NRZ], false},
                  {IDC_MASTER[1], false}, {IDC_SLAVE[0], false}},
                 [](Situation& s, const ControlStates&) {
                   // All six cells are reset, in contrast to page entry, which resets just the
                   // carried groups.
                   for (auto& d : s.v.security)
                     for (int x : d) EXPECT_EQ(x, RELIABILITY);
                   // The coding radios are disabled but the value stays NRZ: the end type click
                   // leaves codings alone for Ethernet, whereas the line radio turned HDB3 into
                   // CMI.
                   EXPECT_EQ(s.v.coding[0], CODING_NRZ);
                 }},
        ClickRow{"optical_click_sets_cmi_on_lines_that_are_on",
                 [](Situation& s) {
                   s.v.line[1] = LINE_OFF;
                   // NRZ would be allowed on an optical line, yet the click replaces it with CMI.
                   // Page entry is milder and keeps NRZ on an optical line.
                   s.v.coding[0] = CODING_NRZ;
                   s.v.coding[1] = CODING_HDB3;
                 },
                 [](Situation& s, ControlStates& c) {
                   s.v.endType = END_OPTICAL;
                   EndTypeRadio(s.v, c);
                 },
                 {{IDC_IP_ADDRESSES, false}, {IDC_CODING[0][CODING_HDB3], false}, {IDC_CODING[0][CODING_NRZ], true},
                  {IDC_SECURITY[0][0], true}, {IDC_SECURITY[1][2], true}},
                 [](Situation& s, const ControlStates& c) {
                   EXPECT_EQ(s.v.coding[0], CODING_CMI);
                   EXPECT_EQ(s.v.coding[1], CODING_HDB3);  // the line that is off keeps its coding
                   // No recorded state means the click left this control as it was, which is
                   // different from disabling it.
                   EXPECT_FALSE(c.Enabled(IDC_CODING[1][CODING_NRZ]).has_value());
                 }},
        ClickRow{"tsli_untick_switches_both_lines_off",
                 [](Situation& s) { s.v.tsli = 0; },
                 [](Situation& s, ControlStates& c) { TsliCheck(s.v, s.Io(), c); },
                 {{1790, false}, {1791, false}, {1792, false}, {1793, false}, {1097, false}, {1113, false}},
                 [](Situation& s, const ControlStates&) {
                   // Both lines were on before the call, so the rule itself switched them off; the
                   // row changes nothing but the tick.
                   EXPECT_FALSE(s.v.AnyLineOn());
                   // The OR is zero just when both masks are, so one check covers 0x07 and 0x38
                   // being cleared.
                   EXPECT_EQ(s.Io().Li1Groups() | s.Io().Li2Groups(), 0);
                 }},
        ClickRow{"tsli_tick_enables_the_line_radios_and_leaves_the_lines_off",
                 [](Situation& s) { s.v.line[0] = s.v.line[1] = LINE_OFF; },
                 [](Situation& s, ControlStates& c) { TsliCheck(s.v, s.Io(), c); },
                 {{1790, true}, {1793, true}, {1097, false}},
                 [](Situation& s, const ControlStates&) { EXPECT_FALSE(s.v.AnyLineOn()); }},
        ClickRow{"mc61850_untick_resets_a_station_bus_source",
                 [](Situation& s) {
                   // A source that depends on the module, which the next line unticks; the rule
                   // then finds a pair that does not go together.
                   s.v.sync = SYNC_R_SNTP;
                   s.v.mc61850 = 0;
                 },
                 [](Situation& s, ControlStates& c) { Module61850Check(s.v, c); },
                 {{IDC_SYNC[SYNC_R_PTP], false}, {IDC_SYNC[SYNC_R_SNTP], false}, {IDC_NETWORK_SETTINGS, false}},
                 [](Situation& s, const ControlStates& c) {
                   EXPECT_EQ(s.v.sync, SYNC_R_INTERNAL);
                   // Page entry enables this button when either a line is on or the module is
                   // ticked. With a line on, the untick has nothing to change, and the empty
                   // optional shows that it recorded nothing.
                   EXPECT_FALSE(c.Enabled(IDC_IO_COMMANDS).has_value());  // a line is on
                 }},
        ClickRow{"by_channel_opens_its_dialog_while_a_line_is_on", nullptr,
                 [](Situation& s, ControlStates& c) {
                   s.v.sync = SYNC_R_CHANNEL;
                   // The result is separate from the button states: true for this source while a
                   // line is on, false for IRIG-B in the next row.
                   EXPECT_TRUE(SyncRadio(s.v, c));
                 },
                 {{IDC_SYNC_CHANNEL, true}, {IDC_NETWORK_SETTINGS, false}}, nullptr},
        ClickRow{"internal_and_irig_b_disable_both_sync_buttons", nullptr,
                 [](Situation& s, ControlStates& c) {
                   s.v.sync = SYNC_R_IRIGB;
                   // IRIG-B uses neither the channel dialog nor the network settings, so the rule
                   // returns false and disables both buttons.
                   EXPECT_FALSE(SyncRadio(s.v, c));
                 },
                 {{IDC_SYNC_CHANNEL, false}, {IDC_NETWORK_SETTINGS, false}}, nullptr},
        ClickRow{"loop_test_off_sets_ten",
                 [](Situation& s) { s.v.cyclicTime = 600; },
                 [](Situation& s, ControlStates& c) {
                   // The time of 600 set before is replaced by 10 when the loop test goes off, and
                   // its edit is disabled.
                   s.v.loopTest = LOOP_OFF;
                   LoopTestRadio(s.v, c);
                 },
                 {{IDC_CYCLIC_TIME, false}},
                 [](Situation& s, const ControlStates&) { EXPECT_EQ(s.v.cyclicTime, 10); }},
        ClickRow{"reserve_check_shows_the_mode_and_the_carried_reserve_addresses",
                 [](Situation& s) { s.Io().SetLi2Groups(0x00); },
                 [](Situation& s, ControlStates& c) {
                   // Group 1 is bit 1 for TPE1 and bit 4 for TPE2. With masks 0x07 and 0x00 just
                   // bit 1 is carried, so the TPE1 reserve addresses are enabled and the TPE2 ones
                   // disabled.
                   s.v.reserveCheck[1] = 1;
                   ReserveCheck(1, s.v, s.Io(), c);
                 },
                 {{1116, true}, {1117, false}, {IDC_RESERVE_TX[0][1], true}, {IDC_RESERVE_RX[0][1], true},
                  {IDC_RESERVE_TX[1][1], false}, {IDC_RESERVE_RX[1][1], false}},
                 [](Situation&, const ControlStates& c) {
                   // Shown and enabled are recorded separately. The tick makes 1116 both visible
                   // and usable, while 1117 is hidden as well as disabled.
                   EXPECT_EQ(c.Shown(1116), std::optional<bool>(true));
                   EXPECT_EQ(c.Shown(1117), std::optional<bool>(false));
                 }}),
    [](const testing::TestParamInfo<ClickRow>& info) { return std::string(info.param.name); });

}  // namespace
