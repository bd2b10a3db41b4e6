// Cross-connection matrices, logical combination and time slots.
#include "config_derived.h"
#include "config_report_fixture.h"

#include <map>
#include <string>

namespace ConfigReportTest {
namespace {

// Sets bits in the cross-connection matrices, the combination operators and the time slot masks,
// then compares the matching report sections with expected lines. Some tests go through the
// setters and others write raw block bytes, which pins down the stored layout as well as the text.
// Numbers in the configuration count from 0 within a group of eight commands, while the report
// prints command numbers 1 to 24. The time slot tests share a helper that lists one line
// interface, and each test adds the blank lines around it.
std::string N(int n) { return std::to_string(n); }

using CrossConnectionMatrix = ConfigFixture;

// The setter takes the group, the block, the input and the output, the last two counted from 0.
// Group 1 starts at command 9, so input 2 and output 4 become 8 + 2 + 1 = 11 and 8 + 4 + 1 = 13.
// The connections are not set in printing order: the report sorts by source first and then by
// input number, which puts input 9 to TPE2 ahead of input 11 to TPE1.
TEST_F(CrossConnectionMatrix, OneConnectionInEachBlockPrintsCommandNumbersInReportOrder) {
  // Commands 9-16: one connection in each of the six blocks.
  Channel().SetRouted(1, MATRIX_INPUTS_TO_TPE1, 2, 4, true);   // input 11 -> Tx TPE1 13
  Channel().SetRouted(1, MATRIX_INPUTS_TO_TPE2, 0, 0, true);   // input 9 -> Tx TPE2 9
  Channel().SetRouted(1, MATRIX_TPE1_TO_OUTPUTS, 7, 7, true);  // Rx TPE1 16 -> output 16
  Channel().SetRouted(1, MATRIX_TPE1_TO_TPE2, 1, 2, true);     // Rx TPE1 10 -> Tx TPE2 11
  Channel().SetRouted(1, MATRIX_TPE2_TO_OUTPUTS, 5, 1, true);  // Rx TPE2 14 -> output 10
  Channel().SetRouted(1, MATRIX_TPE2_TO_TPE1, 3, 6, true);     // Rx TPE2 12 -> Tx TPE1 15
  const Lines s = Section(Report(), kMatrix1, kLogic);
  // A matrix is one list entry however many connections it has. The six lines of matrix 2 are
  // therefore a single string, and a matrix without connections is an empty string, not a missing
  // entry.
  const Lines expected{kMatrix1,
                       "",
                       kMatrix2,
                       "\tRx Вход 9 - Tx TPE2 Выход 9 \r\n"
                       "\tRx Вход 11 - Tx TPE1 Выход 13 \r\n"
                       "\tRx TPE1 Вход 10 - Tx TPE2 Выход 11 \r\n"
                       "\tRx TPE1 Вход 16 - Tx Выход 16 \r\n"
                       "\tRx TPE2 Вход 12 - Tx TPE1 Выход 15 \r\n"
                       "\tRx TPE2 Вход 14 - Tx Выход 10 \r\n",
                       kMatrix3,
                       ""};
  EXPECT_EQ(s, expected);
}

TEST_F(CrossConnectionMatrix, WithinARowBothBlocksOfAPairFollowInBitOrder) {
  BYTE* channel = Block(BLOCK_CHANNEL);
  const std::size_t m3 = ConfigLayout::Channel::matrix3.offset;
  // A block takes eight bytes, one per input, and the bit number is the output. 0x81 has bits 0
  // and 7 set, which in the group starting at command 17 are outputs 17 and 24.
  channel[m3 + 0] = 0x81;      // block 0, input 17 -> Tx TPE1 17 and 24
  channel[m3 + 8 + 0] = 0x02;  // block 1, input 17 -> Tx TPE2 18
  channel[m3 + 8 + 1] = 0x01;  // block 1, input 18 -> Tx TPE2 17
  const Lines s = Section(Report(), kMatrix3, kLogic);
  const Lines expected{kMatrix3,
                       "\tRx Вход 17 - Tx TPE1 Выход 17 \r\n"
                       "\tRx Вход 17 - Tx TPE1 Выход 24 \r\n"
                       "\tRx Вход 17 - Tx TPE2 Выход 18 \r\n"
                       "\tRx Вход 18 - Tx TPE2 Выход 17 \r\n"};
  EXPECT_EQ(s, expected);
}

using LogicalCombination = ConfigFixture;

// Each operator takes two bits, so a byte holds four commands, a column two bytes and a group of
// three columns six bytes. Byte 8 is 6 + 2, the first TPE1 byte of commands 9-16, and 0x80 puts
// value 2 into its top pair, command 12. Byte 17 is 12 + 4 + 1, and 0xC0 puts value 3 into command
// 24. Value 0 prints as OR, 1 as AND, and both 2 and 3 as an error.
TEST_F(LogicalCombination, PrintsSeventyTwoOperatorLines) {
  BYTE* module = Block(BLOCK_MODULE);
  module[0] = 0x01;   // commands 1-8, local output of command 1: AND
  module[8] = 0x80;   // commands 9-16, Tx TPE1 of command 12: value 2
  module[17] = 0xC0;  // commands 17-24, Tx TPE2 of command 24: not chosen
  const std::map<std::string, std::string> special{
      {"\tTx (выход) для 1-ой команды:\t", "По схеме \"И\" (&)"},
      {"\tTx TPE1 для 12-ой команды:\t", "Ошибка"},
      {"\tTx TPE2 для 24-ой команды:\t", "Ошибка"},
  };
  Lines expected{kLogic};
  const char* const columns[3] = {"\tTx (выход) для ", "\tTx TPE1 для ", "\tTx TPE2 для "};
  // The group is the outer loop: all three columns of commands 1-8 come before any line of
  // commands 9-16.
  for (int g = 0; g < 3; ++g)
    for (const char* column : columns)
      for (int k = 1; k <= 8; ++k) {
        const std::string head = column + N(8 * g + k) + "-ой команды:\t";
        const auto it = special.find(head);
        expected.push_back(head + (it != special.end() ? it->second : "По схеме \"ИЛИ\" (+)"));
      }
  expected.push_back(kBlank);
  // Heading, 3 * 3 * 8 operator lines and the closing blank line.
  ASSERT_EQ(expected.size(), 74u);
  EXPECT_EQ(Section(Report(), kLogic, kTimeSlots), expected);
}

using TimeSlots = ConfigFixture;

// Builds the heading and one line for each slot from 0 to count - 1. Slots missing from the map
// read as unused. No blank line is added at the end, so callers append their own.
Lines SlotBlock(int line, int count, const std::map<int, std::string>& used) {
  Lines out{"Конфигурация таймслотов ЛИ" + N(line)};
  for (int k = 0; k < count; ++k) {
    const auto it = used.find(k);
    out.push_back("\tТаймслот " + N(k) + ":\t" + (it != used.end() ? it->second : "Не используется"));
  }
  return out;
}

TEST_F(TimeSlots, UnrestrictedAndRestrictedLinesNameTheFirstClaimant) {
  Channel().SetLineFlags(LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON);
  Channel().SetLineMode(LINE_MODE_OPTICAL | LINE_MODE_LI1_CMI);  // LI1 CMI: 32 slots; LI2 NRZ: 13
  Channel().SetReserveModes(0x01);                               // 1+1 for commands 1-8
  Io().SetLi1Groups(0x09);                                       // TPE1 1-8, TPE2 1-8
  Io().SetLi2Groups(0x02);                                       // TPE1 9-16
  // Their reserves TPE1* 1-8 and TPE2* 1-8 run on LI2.
  Channel().SetWorkingSlots(0, TimeSlotBit(0) | TimeSlotBit(1) | TimeSlotBit(5) | TimeSlotBit(16));
  // Slot 5 is also chosen by group 0, which comes first and gives the slot its name. Slot 0 of
  // group 0 is expected to read as unused.
  Channel().SetWorkingSlots(3, TimeSlotBit(5) | TimeSlotBit(6) | TimeSlotBit(31));
  // LI2 has slots 0-12 here, so slot 20 is not listed, and neither is reserve slot 13 below.
  Channel().SetWorkingSlots(1, TimeSlotBit(2) | TimeSlotBit(20));
  Channel().SetWorkingSlots(4, TimeSlotBit(9));  // TPE2 9-16 runs nowhere
  Channel().SetReserveSlots(0, TimeSlotBit(3) | TimeSlotBit(13));
  // Slot 2 is already taken by the working group TPE1 9-16, and working groups are named before
  // reserves. Only slot 4 is left for TPE2*.
  Channel().SetReserveSlots(3, TimeSlotBit(2) | TimeSlotBit(4));
  Channel().SetReserveSlots(1, TimeSlotBit(7));  // commands 9-16 have no 1+1 field

  Lines expected{kTimeSlots};
  for (const std::string& l : SlotBlock(1, 32,
                                        {{1, "TPE1 1-8 каналы"},
                                         {5, "TPE1 1-8 каналы"},
                                         {6, "TPE2 1-8 каналы"},
                                         {16, "TPE1 1-8 каналы"},
                                         {31, "TPE2 1-8 каналы"}}))
    expected.push_back(l);
  expected.push_back(kBlank);
  for (const std::string& l : SlotBlock(2, 13,
                                        {{2, "TPE1 9-16 каналы"},
                                         {3, "TPE1* 1-8 каналы (1+1)"},
                                         {4, "TPE2* 1-8 каналы (1+1)"}}))
    expected.push_back(l);
  expected.push_back(kBlank);
  EXPECT_EQ(Section(Report(), kTimeSlots, kInputs), expected);
}

TEST_F(TimeSlots, TextsOfEveryCandidate) {
  // Electrical line on LI1 only: all working and reserve groups on it, each on its own slot.
  Channel().SetLineFlags(LINE_FLAG_LI1_ON);
  // Each command group has a two-bit mode, and 0x15 is 01 01 01, which turns 1+1 on for all three.
  Channel().SetReserveModes(0x15);
  Io().SetLi1Groups(0x3F);
  for (int g = 0; g < 6; ++g) {
    // Working groups take slots 1-6 and reserves 11-16, so no two claim the same slot and slot 0
    // stays out of use.
    Channel().SetWorkingSlots(g, TimeSlotBit(1 + g));
    Channel().SetReserveSlots(g, TimeSlotBit(11 + g));
  }
  // The texts are matched as they are printed: commands 17-24 use another noun, and TPE2 9-16 ends
  // with a space.
  const Lines expected = [] {
    Lines e{kTimeSlots};
    for (const std::string& l :
         SlotBlock(1, 32,
                   {{1, "TPE1 1-8 каналы"},           {2, "TPE1 9-16 каналы"},
                    {3, "TPE1 17-24 команды"},        {4, "TPE2 1-8 каналы"},
                    {5, "TPE2 9-16 каналы "},         {6, "TPE2 17-24 команды"},
                    {11, "TPE1* 1-8 каналы (1+1)"},   {12, "TPE1* 9-16 каналы (1+1)"},
                    {13, "TPE1* 17-24 команды (1+1)"}, {14, "TPE2* 1-8 каналы (1+1)"},
                    {15, "TPE2* 9-16 каналы (1+1)"},  {16, "TPE2* 17-24 команды (1+1)"}}))
      e.push_back(l);
    e.push_back(kBlank);
    return e;
  }();
  EXPECT_EQ(Section(Report(), kTimeSlots, kInputs), expected);
}

TEST_F(TimeSlots, OnlyLineInterface2OnStartsWithABlankLine) {
  Channel().SetLineFlags(LINE_FLAG_LI2_ON);
  Io().SetLi2Groups(0x08);
  Channel().SetWorkingSlots(3, TimeSlotBit(30));
  // With LI1 off its slot lines are left out, but a blank line still stands before the LI2 block.
  Lines expected{kTimeSlots, kBlank};
  for (const std::string& l : SlotBlock(2, 32, {{30, "TPE2 1-8 каналы"}})) expected.push_back(l);
  expected.push_back(kBlank);
  EXPECT_EQ(Section(Report(), kTimeSlots, kInputs), expected);
}

TEST_F(TimeSlots, EthernetHasNoTimeSlotSection) {
  Channel().SetLineFlags(LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON);
  Channel().SetLineMode(LINE_MODE_ETHERNET);
  const Lines lines = Report();
  EXPECT_FALSE(Contains(lines, kTimeSlots));
  // The logic section must run straight into the inputs with its usual 74 lines, so leaving out
  // the slots may not leave an extra blank line behind.
  const Lines logic = Section(lines, kLogic, kInputs);
  ASSERT_EQ(logic.size(), 74u);
  EXPECT_EQ(logic.back(), kBlank);
}

}  // namespace
}  // namespace ConfigReportTest
