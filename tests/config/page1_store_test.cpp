// Page 1 without its window: what a load followed by a store does to the
// block copies, byte by byte (only the listed bytes may change), and the
// zero-value questions of the load.
#include "config_test_support.h"
#include "page1_rules.h"

#include <functional>

namespace {

using namespace Page1;
using ConfigTest::ByteAt;
using ConfigTest::Copies;

// Short names for the block indexes, so that a row's change reads as block, offset, new value:
// {CH, 162, 0x81} is byte 162 of the channel block becoming 0x81.
constexpr int CH = BLOCK_CHANNEL, MOD = BLOCK_MODULE, IO = BLOCK_IO, TIME = BLOCK_TIME;

// The default configuration with something in every byte the page keeps as
// it is or clears without showing it.
Copies Noisy() {
  // Starts from the defaults, whose addresses are not zero, so loading them raises no question
  // unless a test writes zeros.
  Copies c = ConfigTest::Defaults();
  ChannelConfig<BYTE> channel = c.Config().Channel();
  // 0xC5 is 0x05 with bits 6 and 7 set. The store drops those two bits, which is why the clean-up
  // expects 0x05.
  channel.SetChannelType(DIRECTION_TPE1, 0xC5);  // bits 6-7 carry nothing
  channel.SetLineFlags(0x87);                    // bits 0-2 and 7 carry nothing here
  // Bit 7 is noise the store must keep, so expected line modes in the rows carry it: optical is
  // 0x80 + 0x01 = 0x81.
  channel.SetLineMode(0x80);
  channel.SetSecurityModes(0xC0);
  // Fourteen bytes, 214 to 227, that the store clears. The range must match the one in CleanUp().
  for (int i = 214; i < 228; ++i) c.set[CH][i] = 0xEE;
  // The source sits in the low bits and the upper five must survive, so choosing source 1 gives
  // 0xF9 and source 4 gives 0xFC.
  c.set[MOD][18] = 0xF8;  // synchronisation source 0, upper bits set
  c.set[TIME][6] = 0x5A;
  // Eighty bytes, 87 to 166, also cleared by the store and listed again in CleanUp().
  for (int i = 87; i < 167; ++i) c.set[TIME][i] = 0x5A;
  return c;
}

// What every store of Noisy() clears.
std::vector<ByteAt> CleanUp() {
  // Lists just what changes. Noise that the store keeps, such as the upper bits of the source or
  // of the line mode, is absent, so losing it shows up as an unexpected change.
  std::vector<ByteAt> out{{CH, 0, 0x05}, {TIME, 6, 0}};
  for (int i = 214; i < 228; ++i) out.push_back({CH, i, 0});
  for (int i = 87; i < 167; ++i) out.push_back({TIME, i, 0});
  return out;
}

// Question callback for loads that must not ask. It fails the test with the question's text, then
// answers No so that the load can go on.
bool NoQuestion(const CString& q) {
  ADD_FAILURE() << "unexpected question " << q.ToUtf8();
  return false;
}

struct StoreRow {
  const char* name;
  // Runs on the noisy copies before the snapshot, so what it writes does not count as a change.
  // Null when the noise is enough.
  std::function<void(Copies&)> prepare;    // before the load
  // Runs between load and store. Several rows also check here what the load made of the prepared
  // bytes.
  std::function<void(Page1Values&)> edit;  // what the user changes after the load
  // Bytes that differ from the snapshot once the store is done. A byte written with the value it
  // already had must not be listed.
  std::vector<ByteAt> changes;             // besides the clean-up
};
void PrintTo(const StoreRow& r, std::ostream* os) { *os << r.name; }

class Page1LoadStore : public testing::TestWithParam<StoreRow> {};

// Load and store run on the same copies. A byte that is neither in the clean-up nor in the row
// must come out as it went in, so a store that touches a neighbouring field fails here.
TEST_P(Page1LoadStore, ChangesOnlyTheBytesOfWhatWasEdited) {
  const StoreRow& row = GetParam();
  Copies c = Noisy();
  if (row.prepare) row.prepare(c);
  // Taken after the row's preparation but before the load, so a byte changed by the load itself
  // would be caught as well.
  const ConfigBlockSet before = c.set;
  Page1Values v;
  Load(c.Blocks(), v, NoQuestion);
  if (row.edit) row.edit(v);
  Store(v, c.Blocks());
  EXPECT_EQ(ConfigTest::Changes(before, c.set), ConfigTest::Merge(CleanUp(), row.changes));
}

// Replaces the whole byte, including the noise in bit 7. Rows that use it pass a mode with bit 7
// set, such as 0x88, to keep that part of the check.
void SetLineMode(Copies& c, BYTE mode) { c.Config().Channel().SetLineMode(mode); }

// Each row starts again from Noisy(). The row with no edit and no changes proves the clean-up
// list; the others add one edit or a small group of related ones.
INSTANTIATE_TEST_SUITE_P(
    Rows, Page1LoadStore,
    testing::Values(
        StoreRow{"unchanged", nullptr, nullptr, {}},
        StoreRow{"optical", nullptr, [](Page1Values& v) { v.endType = END_OPTICAL; }, {{CH, 162, 0x81}}},
        StoreRow{"electrical_optical", nullptr, [](Page1Values& v) { v.endType = END_ELOPT; }, {{CH, 162, 0xA0}}},
        StoreRow{"ethernet", nullptr, [](Page1Values& v) { v.endType = END_ETHERNET; }, {{CH, 162, 0xC0}}},
        StoreRow{"ethernet_wins_over_electrical_optical", [](Copies& c) { SetLineMode(c, 0xE0); },
                 [](Page1Values& v) { EXPECT_EQ(v.endType, END_ETHERNET); }, {{CH, 162, 0xC0}}},
        StoreRow{"g703_clears_the_end_type", [](Copies& c) { SetLineMode(c, 0x81); },
                 [](Page1Values& v) { v.endType = END_G703; }, {{CH, 162, 0x80}}},
        StoreRow{"both_masters", nullptr, [](Page1Values& v) { v.master[0] = v.master[1] = MASTER; },
                 {{CH, 162, 0x86}}},
        StoreRow{"codings", [](Copies& c) { SetLineMode(c, 0x88); },
                 [](Page1Values& v) {
                   EXPECT_EQ(v.coding[1], CODING_CMI);
                   v.coding[0] = CODING_CMI;
                   v.coding[1] = CODING_NRZ;
                 },
                 {{CH, 162, 0x90}}},
        StoreRow{"hdb3_writes_no_coding", [](Copies& c) { SetLineMode(c, 0x98); },
                 [](Page1Values& v) { v.coding[0] = v.coding[1] = CODING_HDB3; }, {}},
        StoreRow{"irig_b", nullptr, [](Page1Values& v) { v.sync = SYNC_R_IRIGB; }, {{CH, 161, 0x8F}}},
        StoreRow{"by_channel", nullptr, [](Page1Values& v) { v.sync = SYNC_R_CHANNEL; }, {{MOD, 18, 0xF9}}},
        StoreRow{"sntp_eth", nullptr, [](Page1Values& v) { v.sync = SYNC_R_SNTP_ETH; }, {{MOD, 18, 0xFC}}},
        StoreRow{"ptp_sets_the_module_mode", nullptr, [](Page1Values& v) { v.sync = SYNC_R_PTP; },
                 {{MOD, 18, 0xFA}, {TIME, 1, 1}}},
        StoreRow{"sntp_sets_the_module_mode", nullptr, [](Page1Values& v) { v.sync = SYNC_R_SNTP; },
                 {{MOD, 18, 0xFB}, {TIME, 1, 2}}},
        StoreRow{"irig_b_flag_wins_and_sntp_clears_it",
                 [](Copies& c) {
                   // 0x8F is the noise 0x87 plus the IRIG-B flag 0x08, while the source byte below
                   // names SNTP, so the two disagree and the load has to choose.
                   c.Config().Channel().SetLineFlags(0x8F);
                   c.set[MOD][18] = 0xFB;
                 },
                 [](Page1Values& v) {
                   EXPECT_EQ(v.sync, SYNC_R_IRIGB);
                   // Choosing SNTP clears the flag, 0x8F to 0x87, and sets the module mode to 2.
                   // The source byte already held 0xFB, so it is not among the changes.
                   v.sync = SYNC_R_SNTP;
                 },
                 {{CH, 161, 0x87}, {TIME, 1, 2}}},
        StoreRow{"lines_and_loop_test",
                 nullptr,
                 [](Page1Values& v) {
                   // The two lines and the loop test add three flags, 0x70, to 0x87, which gives
                   // 0xF7. The time 500 is 0x01F4 and is stored low byte first, 0xF4 and then
                   // 0x01.
                   v.line[0] = v.line[1] = LINE_ON;
                   v.loopTest = LOOP_ON;
                   v.cyclicTime = 500;
                 },
                 {{CH, 161, 0xF7}, {IO, 111, 0xF4}, {IO, 112, 0x01}}},
        StoreRow{"loop_test_off_keeps_ten", [](Copies& c) { c.Config().Io().SetCyclicTestMaxTime(700); },
                 [](Page1Values& v) { EXPECT_EQ(v.cyclicTime, 10); }, {{IO, 111, 0x0A}, {IO, 112, 0x00}}},
        StoreRow{"security_modes_keep_bits_6_and_7",
                 nullptr,
                 [](Page1Values& v) {
                   // Bit 3 * direction + group again: TPE1 group 1 is bit 1 and TPE2 group 2 is
                   // bit 5, so 0x22 is added to the kept 0xC0, giving 0xE2.
                   v.security[DIRECTION_TPE1][1] = SECURITY;
                   v.security[DIRECTION_TPE2][2] = SECURITY;
                 },
                 {{CH, 159, 0xE2}}},
        StoreRow{"reserve_on_writes_mode_and_addresses",
                 nullptr,
                 [](Page1Values& v) {
                   v.reserveCheck[1] = 1;
                   // The mode takes two bits per group and holds the item's index plus one,
                   // leaving 0 for off. Item 1 of group 1 is therefore 2 shifted left by 2, or
                   // 0x08.
                   v.reserveCombo[1] = 1;  // "1+1 Реверсивный"
                   // The four values differ on purpose, because the bytes are not in edit order:
                   // both TX addresses come first, then both RX, so bytes 103 to 106 hold 40, 42,
                   // 41, 43.
                   v.reserveAddress[DIRECTION_TPE1][1][TX] = 40;
                   v.reserveAddress[DIRECTION_TPE1][1][RX] = 41;
                   v.reserveAddress[DIRECTION_TPE2][1][TX] = 42;
                   v.reserveAddress[DIRECTION_TPE2][1][RX] = 43;
                 },
                 {{CH, 160, 0x08}, {IO, 103, 40}, {IO, 104, 42}, {IO, 105, 41}, {IO, 106, 43}}},
        StoreRow{"reserve_off_zeroes_its_slots_and_keeps_its_addresses",
                 [](Copies& c) {
                   ChannelConfig<BYTE> ch = c.Config().Channel();
                   // 0x15 is mode 1 for all three groups; unticking group 0 clears the lowest two
                   // bits and leaves 0x14.
                   ch.SetReserveModes(0x15);
                   // All four bytes of the pattern are non-zero, so clearing any of them is
                   // visible. Group 0 owns two of the six entries, three places apart, which gives
                   // bytes 187 to 190 and 199 to 202.
                   for (int i = 0; i < 6; ++i) ch.SetReserveSlots(i, 0x11223344);
                 },
                 [](Page1Values& v) { v.reserveCheck[0] = 0; },
                 {{CH, 160, 0x14},
                  {CH, 187, 0}, {CH, 188, 0}, {CH, 189, 0}, {CH, 190, 0},
                  {CH, 199, 0}, {CH, 200, 0}, {CH, 201, 0}, {CH, 202, 0}}},
        StoreRow{"reserve_mode_no_item_names_is_kept",
                 [](Copies& c) { c.Config().Channel().SetReserveModes(0x03); },
                 [](Page1Values& v) {
                   EXPECT_EQ(v.reserveCheck[0], 1);
                   // Mode 3 has no item in the list, so the combo has no selection. The store
                   // takes -1 as "not picked" and leaves the mode byte alone; picking item 0 in
                   // the next row writes 0x01.
                   EXPECT_EQ(v.reserveCombo[0], -1);
                 },
                 {}},
        StoreRow{"reserve_mode_no_item_names_gives_way_to_a_pick",
                 [](Copies& c) { c.Config().Channel().SetReserveModes(0x03); },
                 [](Page1Values& v) { v.reserveCombo[0] = 0; }, {{CH, 160, 0x01}}},
        StoreRow{"working_addresses",
                 nullptr,
                 [](Page1Values& v) {
                   // Byte 1 is the first address of group 0 and byte 110 the last of group 2.
                   // Groups lie 53 bytes apart, so 1 + 2 * 53 + 3 = 110.
                   v.address[DIRECTION_TPE1][0][TX] = 77;
                   v.address[DIRECTION_TPE2][2][RX] = 254;
                 },
                 {{CH, 1, 77}, {CH, 110, 254}}},
        // Only from edits the user cannot type into: a device's 255 in an
        // address of a group no line carries, or what was typed before the
        // edit was locked.
        StoreRow{"values_out_of_range_keep_their_bytes",
                 [](Copies& c) {
                   ChannelConfig<BYTE> ch = c.Config().Channel();
                   ch.SetAddress(1, ADDRESS_TPE2_RX, 255);
                   // Turns on the reserve of group 0. With it off the store would skip the reserve
                   // addresses anyway, and the row would not test their range.
                   ch.SetReserveModes(0x01);
                   // 0x97 is the noise 0x87 plus the loop test flag 0x10. With the flag off the
                   // load would show 10 and the store would write it over the 5000.
                   ch.SetLineFlags(0x97);  // loop test on
                   c.Config().Io().SetReserveAddress(0, ADDRESS_TPE2_TX, 255);
                   c.Config().Io().SetCyclicTestMaxTime(5000);
                 },
                 [](Page1Values& v) {
                   // Out-of-range values are loaded as they are and raise no question; the load
                   // asks about zeros alone.
                   EXPECT_EQ(v.address[DIRECTION_TPE2][1][RX], 255);
                   EXPECT_EQ(v.reserveAddress[DIRECTION_TPE2][0][TX], 255);
                   EXPECT_EQ(v.cyclicTime, 5000);
                   // 300 does not fit in a byte and would turn into 44 if it were cut off; the
                   // store leaves the old address instead. The zero below is refused in the same
                   // way.
                   v.address[DIRECTION_TPE1][0][TX] = 300;
                   v.reserveAddress[DIRECTION_TPE1][0][RX] = 0;
                   // 1001 would fit in the two bytes but is beyond the accepted range, so they
                   // still hold 5000 afterwards.
                   v.cyclicTime = 1001;
                 },
                 {}},
        StoreRow{"modules_clear_the_bits_they_do_not_name",
                 [](Copies& c) { c.Config().Channel().SetModules(0xFF); },
                 [](Page1Values& v) { v.mc61850 = 0; }, {{CH, 211, 0x01}}}),
    [](const testing::TestParamInfo<StoreRow>& info) { return std::string(info.param.name); });

// Order of the working and reserve addresses in the load: direction, then
// TX before RX, then group.
int AskOrder(int d, int txRx, int g) { return 6 * d + 3 * txRx + g; }

// Puts a zero in all 24 addresses and in the loop test time, then answers Yes and No in turn. It
// follows both answers through the edits and the block copies, first after the load and then after
// the store.
TEST(Page1Load, AsksAboutEachZeroInOrderAndNoKeepsTheZeroUntilTheStore) {
  Copies c = ConfigTest::Defaults();
  ChannelConfig<BYTE> channel = c.Config().Channel();
  IoConfig<BYTE> io = c.Config().Io();
  for (int g = 0; g < GROUP_COUNT; ++g)
    for (int slot = 0; slot < ADDRESSES_PER_GROUP; ++slot) {
      channel.SetAddress(g, slot, 0);
      io.SetReserveAddress(g, slot, 0);
    }
  // The loop test has to be on for its time to be read from the block; a stored 700 with it off
  // loads as 10 in the rows above.
  channel.SetLineFlags(LINE_FLAG_LOOPTEST);
  io.SetCyclicTestMaxTime(0);

  Page1Values v;
  // 7 is neither the stored 0 nor the offered 1, so an edit that still holds it after the load was
  // left untouched.
  for (auto* table : {&v.address, &v.reserveAddress})
    for (auto& dir : *table)
      for (auto& grp : dir) grp[TX] = grp[RX] = 7;  // what the edits held before
  std::vector<CString> asked;
  Load(c.Blocks(), v, [&](const CString& q) {
    asked.push_back(q);
    // The question is already in the list when its size is read, so the first one sees 1 and gets
    // Yes. Questions with an even index are answered Yes, those with an odd index No.
    return asked.size() % 2 == 1;  // Yes, No, Yes, ...
  });

  // Twelve working addresses, twelve reserve addresses and one time. It is an ASSERT because the
  // lines below index into the list.
  ASSERT_EQ(asked.size(), 25u);
  EXPECT_EQ(asked[0], CString(L"Адрес TPE1 TX для 1_8 команд равен нулю! Изменить значение на 1?"));
  // Index 5 is direction 0, RX, group 2: 6 * 0 + 3 * 1 + 2. Index 7 below is direction 1, TX,
  // group 1: 6 + 0 + 1.
  EXPECT_EQ(asked[5], CString(L"Адрес TPE1 RX для 17_24 команд равен нулю! Изменить значение на 1?"));
  EXPECT_EQ(asked[7], CString(L"Адрес TPE2 TX для 9_16 команд равен нулю! Изменить значение на 1?"));
  // The reserve questions start after all twelve working ones and repeat their order, so the last
  // of them is 12 + 11 = 23 and the time comes at 24.
  EXPECT_EQ(asked[12],
            CString(L"Адрес TPE1 TX для 1_8 команд в режиме \"1+1\" равен нулю! Изменить значение на 1?"));
  EXPECT_EQ(asked[23],
            CString(L"Адрес TPE2 RX для 17_24 команд в режиме \"1+1\" равен нулю! Изменить значение на 1?"));
  EXPECT_EQ(asked[24], CString(L"Максимальное время цикличестого теста равно нулю! Изменить значение на 10? "));

  // Maps direction and TX or RX to the slot inside a group, since the blocks order the four
  // addresses differently from the edits.
  const int slots[2][2] = {{ADDRESS_TPE1_TX, ADDRESS_TPE1_RX}, {ADDRESS_TPE2_TX, ADDRESS_TPE2_RX}};
  for (int d = 0; d < 2; ++d)
    for (int txRx : {TX, RX})
      for (int g = 0; g < 3; ++g) {
        // For example TPE1 RX of group 1 is question 3 + 1 = 4, which is even, so it was answered
        // Yes. The reserve question of the same address is 16, and adding 12 never changes the
        // parity.
        const bool workingYes = AskOrder(d, txRx, g) % 2 == 0;
        const bool reserveYes = (12 + AskOrder(d, txRx, g)) % 2 == 0;
        SCOPED_TRACE(testing::Message() << "direction " << d << " rx " << txRx << " group " << g);
        // Yes puts 1 in the edit and at once in the copy. No changes neither, so the edit keeps
        // its old 7 while the copy keeps 0, and the two disagree until the store.
        EXPECT_EQ(v.address[d][g][txRx], workingYes ? 1 : 7);
        EXPECT_EQ(channel.Address(g, slots[d][txRx]), workingYes ? 1 : 0);
        EXPECT_EQ(v.reserveAddress[d][g][txRx], reserveYes ? 1 : 7);
        EXPECT_EQ(io.ReserveAddress(g, slots[d][txRx]), reserveYes ? 1 : 0);
      }
  // Question 24 is even, so it was answered Yes, and the offered 10 is in both the edit and the
  // block.
  EXPECT_EQ(v.cyclicTime, 10);
  EXPECT_EQ(io.CyclicTestMaxTime(), 10);

  // The store writes what the edits hold: the zeros are gone.
  for (int& check : v.reserveCheck) check = 1;
  // The reserve ticks set just above matter: the store writes reserve addresses for ticked groups
  // and would leave the others' zeros in place.
  Store(v, c.Blocks());
  for (int d = 0; d < 2; ++d)
    for (int txRx : {TX, RX})
      for (int g = 0; g < 3; ++g) {
        // Where the answer was No this is now 7, the edit's old content, so declining the question
        // does not preserve a zero past the store.
        EXPECT_EQ(channel.Address(g, slots[d][txRx]), v.address[d][g][txRx]);
        EXPECT_EQ(io.ReserveAddress(g, slots[d][txRx]), v.reserveAddress[d][g][txRx]);
      }
}

TEST(Page1Load, ShowsTheRecordAndSaveTimesDayFirst) {
  Copies c = ConfigTest::Defaults();
  // Six different values, so that any two swapped fields would show in the text.
  const BYTE record[6] = {5, 4, 3, 2, 1, 26};  // second, minute, hour, day, month, year
  // The record time starts at byte 145 of the module block, seconds first; the load reverses the
  // time part and puts day, month and year in front.
  std::copy(record, record + 6, c.set[MOD].begin() + 145);
  Page1Values v;
  Load(c.Blocks(), v, NoQuestion);
  EXPECT_EQ(v.recordTime, CString(L"02/01/26 03:04:05"));
  // The save time was not set and its zeros are shown as they are. NoQuestion confirms that zero
  // times, unlike zero addresses, are not asked about.
  EXPECT_EQ(v.saveTime, CString(L"00/00/00 00:00:00"));
}

}  // namespace
