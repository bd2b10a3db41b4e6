// Derived values, identification, the communication channel, addressing,
// directions on the line interfaces, channel type, modes, 1+1, path
// protection, loop test and time synchronisation.
#include "config_derived.h"
#include "config_report_fixture.h"

#include <ostream>
#include <string>

namespace ConfigReportTest {
namespace {

// ---- reserve placement and derived values ------------------------------------

struct PlacementCase {
  const char* what;
  // The modes hold one two-bit field for each eight commands: bits 0-1 for 1-8, 2-3 for 9-16, 4-5
  // for 17-24. In a group byte, bits 0-2 are TPE1 1-8, 9-16 and 17-24, and bits 3-5 are the same
  // for TPE2.
  BYTE reserveModes, lineFlags, li1Groups, li2Groups;
  BYTE li1Reserve, li2Reserve;
};

// A non-zero field selects its group in both directions: the field for 1-8 gives mask 0x09, 9-16
// gives 0x12, 17-24 gives 0x24. With both interfaces on (0x60), a selected group working on LI2
// gets its reserve on LI1, and one working on LI1 alone gets it on LI2. With one interface on, the
// reserve stays beside its working group there. Row four: mask 0x3F with groups 0x07 and 0x38
// gives reserves 0x38 and 0x07.
const PlacementCase kPlacementCases[] = {
    {"no 1+1 field: nowhere", 0x00, 0x60, 0x3F, 0x3F, 0x00, 0x00},
    {"both on: reserve on the other interface", 0x01, 0x60, 0x09, 0x00, 0x00, 0x09},
    {"both on: working on both puts reserve on LI1 only", 0x01, 0x60, 0x01, 0x01, 0x01, 0x00},
    {"both on: every field, split groups", 0x3F, 0x60, 0x07, 0x38, 0x38, 0x07},
    {"only LI1 on: reserve beside its working group", 0x02, 0x40, 0x3F, 0x3F, 0x09, 0x00},
    {"only LI2 on", 0x10, 0x20, 0x3F, 0x24, 0x00, 0x24},
    {"only LI2 on, other flag bits ignored", 0x04, 0x38, 0x00, 0x12, 0x00, 0x12},
    {"neither on", 0x15, 0x18, 0x3F, 0x3F, 0x00, 0x00},
    {"bits 6-7 of the modes are no field", 0xC0, 0x60, 0x3F, 0x00, 0x00, 0x00},
};

TEST(ReservePlacement, FollowsTheLineInterfacesAndThe1p1Fields) {
  for (const PlacementCase& c : kPlacementCases) {
    const Lib_Report::ReservePlacement p =
        Lib_Report::PlaceReserveGroups(c.reserveModes, c.lineFlags, c.li1Groups, c.li2Groups);
    EXPECT_EQ(p.li1, c.li1Reserve) << c.what;
    EXPECT_EQ(p.li2, c.li2Reserve) << c.what;
  }
}

using DerivedValues = ConfigFixture;

TEST_F(DerivedValues, DirectionsArePresentByTheGroupsOfEitherLineInterface) {
  struct Case {
    BYTE li1, li2;
    bool tpe1, tpe2;
  };
  // A direction is present when either interface carries one of its three bits: 0x04 on LI2 is
  // enough for TPE1, 0x20 on LI1 for TPE2. Bits 6-7 make no direction present, but the group bytes
  // are still handed on with them, as 0xC0 shows.
  for (const Case c : {Case{0x00, 0x00, false, false}, Case{0x00, 0x04, true, false}, Case{0x20, 0x00, false, true},
                       Case{0x01, 0x08, true, true}, Case{0xC0, 0xC0, false, false}}) {
    Io().SetLi1Groups(c.li1);
    Io().SetLi2Groups(c.li2);
    const Lib_Report::ConfigDerived d = Lib_Report::DeriveConfig(Block(BLOCK_CHANNEL), Block(BLOCK_IO));
    EXPECT_EQ(d.tpe1Present, c.tpe1) << int{c.li1} << "/" << int{c.li2};
    EXPECT_EQ(d.tpe2Present, c.tpe2) << int{c.li1} << "/" << int{c.li2};
    EXPECT_EQ(d.li1Groups, c.li1);
    EXPECT_EQ(d.li2Groups, c.li2);
  }
}

TEST_F(DerivedValues, ReserveSetsMatchThePlacementRule) {
  Channel().SetLineFlags(LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON);
  // Fields 1-8 and 9-16 are set, which gives mask 0x1B. LI2 works on 0x12, so these groups get
  // their reserve on LI1. The rest of the mask, 0x09, works on LI1 alone and gets its reserve on
  // LI2.
  Channel().SetReserveModes(0x05);
  Io().SetLi1Groups(0x3F);
  Io().SetLi2Groups(0x12);
  const Lib_Report::ConfigDerived d = Lib_Report::DeriveConfig(Block(BLOCK_CHANNEL), Block(BLOCK_IO));
  EXPECT_EQ(d.li1ReserveGroups, 0x12);
  EXPECT_EQ(d.li2ReserveGroups, 0x09);
  // The second argument is the bit number of the group, counted from 0. Reserve 0x12 on LI1 has
  // bits 1 and 4, and 0x09 on LI2 has bits 0 and 3, so bit 2 is absent there.
  EXPECT_TRUE(d.ReserveOn(Lib_Report::LINE_INTERFACE_1, 1));
  EXPECT_TRUE(d.ReserveOn(Lib_Report::LINE_INTERFACE_2, 3));
  EXPECT_FALSE(d.ReserveOn(Lib_Report::LINE_INTERFACE_2, 2));
  // An interface number out of range answers false.
  EXPECT_FALSE(d.WorkingOn(3, 0));  // no third line interface
}

// ---- end type, coding and restriction ---------------------------------------

struct LineCase {
  const char* what;
  BYTE lineFlags, lineMode;
  const char* endType;  // null: no end-type line
  const char* li1Mode;  // null: no lines for LI1
  const char* li1Coding;
  const char* li2Mode;
  const char* li2Coding;
  // True in the rows where an interface that is on uses the NRZ (C37.94) coding. Such an interface
  // lists 13 time slots instead of 32.
  bool li1Restricted, li2Restricted;
  // GoogleTest finds this function by argument-dependent lookup and prints the case's name on a
  // failure instead of its raw bytes.
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }
};

// Mode bits: 0x01 optical, 0x02 LI2 master, 0x04 LI1 master, 0x08 LI2 CMI, 0x10 LI1 CMI, 0x20
// electrical-optical, 0x40 Ethernet. When several type bits are set, the module name goes by
// Ethernet first, then electrical-optical, then optical. The coding does not follow that name:
// 0x41 is named Ethernet but still codes NRZ, while 0x40 alone has an empty coding.
const LineCase kLineCases[] = {
    {"both off", 0x00, 0x01, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"LI1 electrical", 0x40, 0x00, "Электрический (G.703)", "Ведомый (Slave)", "HDB3", nullptr, nullptr, false, false},
    {"both optical NRZ", 0x60, 0x01, "Оптический", "Ведомый (Slave)", "NRZ (C37.94)", "Ведомый (Slave)",
     "NRZ (C37.94)", true, true},
    {"both optical CMI", 0x60, 0x19, "Оптический", "Ведомый (Slave)", "CMI", "Ведомый (Slave)", "CMI", false, false},
    {"optical, LI1 CMI only", 0x60, 0x11, "Оптический", "Ведомый (Slave)", "CMI", "Ведомый (Slave)", "NRZ (C37.94)",
     false, true},
    {"electrical-optical", 0x60, 0x20, "Электрическо-Оптический", "Ведомый (Slave)", "HDB3", "Ведомый (Slave)",
     "NRZ (C37.94)", false, true},
    {"electrical-optical, LI2 CMI", 0x60, 0x28, "Электрическо-Оптический", "Ведомый (Slave)", "HDB3",
     "Ведомый (Slave)", "CMI", false, false},
    {"Ethernet", 0x60, 0x40, "Ethernet", "Ведомый (Slave)", "", "Ведомый (Slave)", "", false, false},
    {"Ethernet with the optical bit", 0x60, 0x41, "Ethernet", "Ведомый (Slave)", "NRZ (C37.94)", "Ведомый (Slave)",
     "NRZ (C37.94)", true, true},
    {"Ethernet with the electrical-optical bit", 0x60, 0x60, "Ethernet", "Ведомый (Slave)", "HDB3",
     "Ведомый (Slave)", "NRZ (C37.94)", false, true},
    {"LI2 only, electrical-optical and optical", 0x20, 0x21, "Электрическо-Оптический", nullptr, nullptr,
     "Ведомый (Slave)", "NRZ (C37.94)", false, true},
    {"both masters, electrical", 0x60, 0x06, "Электрический (G.703)", "Ведущий (Master)", "HDB3",
     "Ведущий (Master)", "HDB3", false, false},
    {"LI2 master bit only", 0x60, 0x02, "Электрический (G.703)", "Ведомый (Slave)", "HDB3", "Ведущий (Master)",
     "HDB3", false, false},
};

// Number of time-slot lines listed for line interface `line` (0 when it has no block).
int SlotLines(const Lines& lines, int line) {
  // Counting starts at this heading and stops at the first line after it that is no time slot, so
  // the slots of the other interface are not added. The slot lines have to follow the heading
  // directly.
  const std::string heading = "Конфигурация таймслотов ЛИ" + std::to_string(line);
  int count = 0;
  bool in = false;
  for (const std::string& l : lines) {
    if (l == heading) in = true;
    else if (in && l.rfind("\tТаймслот ", 0) == 0) ++count;
    else if (in) break;
  }
  return count;
}

class EndTypeCodingAndRestriction : public ConfigFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(EndTypeCodingAndRestriction, FollowLineModeAndLineFlags) {
  const LineCase& c = GetParam();
  Channel().SetLineFlags(c.lineFlags);
  Channel().SetLineMode(c.lineMode);
  const Lines lines = Report();
  // The slice starts with the first heading and ends before the second, so an extra or missing
  // line anywhere between them fails the comparison.
  const Lines channel = Section(lines, kChannel, kReserveMode);

  Lines expected{kChannel};
  // The module line is expected when at least one interface is on; with both off it is left out
  // together with its blank line.
  if (c.endType) {
    expected.push_back(std::string("\tМодуль линейного интерфейса:\t") + c.endType);
    expected.push_back(kBlank);
  }
  const bool li1 = c.lineFlags & LINE_FLAG_LI1_ON, li2 = c.lineFlags & LINE_FLAG_LI2_ON;
  expected.push_back(std::string("\tЛинейный интерфейс 1:\t") + (li1 ? "Включен" : "Выключен"));
  expected.push_back(std::string("\tЛинейный интерфейс 2:\t") + (li2 ? "Включен" : "Выключен"));
  expected.push_back(kBlank);
  // The network settings need the Ethernet bit and an interface that is on. No address was set in
  // this test, so zeros are expected, and an interface that is off is skipped.
  if ((li1 || li2) && (c.lineMode & LINE_MODE_ETHERNET)) {
    expected.push_back("\tСетевые установки");
    for (int n = 1; n <= 2; ++n) {
      if (!(n == 1 ? li1 : li2)) continue;
      const std::string k = std::to_string(n);
      expected.push_back("\tMAC Адрес Устройства ЛИ" + k + ":\t00 00 00 00 00 00");
      expected.push_back("\tIp Адрес Устройства ЛИ" + k + ":\t0.0.0.0");
      expected.push_back("\tМаска подсети ЛИ" + k + ":\t0.0.0.0");
      expected.push_back("\tОсновной шлюз ЛИ" + k + ":\t0.0.0.0");
      expected.push_back(kBlank);
    }
  }
  // This blank line is expected whether or not network settings came before it, so with Ethernet
  // it follows the blank line that closes the last interface's settings.
  expected.push_back(kBlank);
  if (c.li1Mode) {
    expected.push_back(std::string("\tРежим работы связного окончания для ЛИ1:\t") + c.li1Mode);
    expected.push_back(std::string("\tКодирование для ЛИ1:\t") + c.li1Coding);
    expected.push_back(kBlank);
  }
  if (c.li2Mode) {
    expected.push_back(std::string("\tРежим работы связного окончания для ЛИ2:\t") + c.li2Mode);
    expected.push_back(std::string("\tКодирование для ЛИ2:\t") + c.li2Coding);
    expected.push_back(kBlank);
  }
  expected.push_back("\tМодуль ЦЛИ:\tНе используется");
  expected.push_back("\tМодуль связи 61850:\tНе используется");
  expected.push_back(kBlank);
  if (li1 || li2) {  // no group anywhere: the two assignment lines without their heading
    expected.push_back(std::string("\tЛинейный интерфейс 1:\t") +
                       (li1 ? "Группы команд не выбраны" : "Интерфейс выключен"));
    expected.push_back(std::string("\tЛинейный интерфейс 2:\t") +
                       (li2 ? "Группы команд не выбраны" : "Интерфейс выключен"));
  }
  EXPECT_EQ(channel, expected);

  // The same blocks that gave the report are derived once more, which ties the restriction flags
  // to the number of slot lines checked below.
  const Lib_Report::ConfigDerived d = Lib_Report::DeriveConfig(Block(BLOCK_CHANNEL), Block(BLOCK_IO));
  EXPECT_EQ(d.li1Restricted, c.li1Restricted);
  EXPECT_EQ(d.li2Restricted, c.li2Restricted);
  // With Ethernet there is no time-slot section at all, even where a restriction flag is set, as
  // in the row with mode 0x41.
  if (c.lineMode & LINE_MODE_ETHERNET) {
    EXPECT_FALSE(Contains(lines, kTimeSlots));
  } else {
    EXPECT_EQ(SlotLines(lines, 1), li1 ? (c.li1Restricted ? 13 : 32) : 0);
    EXPECT_EQ(SlotLines(lines, 2), li2 ? (c.li2Restricted ? 13 : 32) : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(LineModes, EndTypeCodingAndRestriction, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           // GoogleTest accepts letters, digits and underscores in a test name.
                           // The case names contain spaces and commas, so the index is used,
                           // giving names such as Case3.
                           return "Case" + std::to_string(info.index);
                         });

// ---- identification and Ethernet settings -------------------------------------

using IdentificationSection = ConfigFixture;

TEST_F(IdentificationSection, FullWidthNamesPrintWholeAndEmptyNamesPrintNothing) {
  BYTE* module = Block(BLOCK_MODULE);
  // Fills all 32 bytes and leaves no terminator: A to Z, then A to F again. A reader that ran past
  // the field would show more than these 32 letters.
  for (int i = 0; i < 32; ++i) module[ConfigLayout::Module::substation.offset + i] = static_cast<BYTE>('A' + i % 26);
  ASSERT_TRUE(Module().SetProjectNumber("П-123456"));  // eight characters, no terminator
  ASSERT_TRUE(Module().SetCabinetNumber("Шкаф 3"));
  // Written byte by byte to put a NUL in the middle of the field, with a character behind it that
  // must not show.
  module[ConfigLayout::Module::serialNumber.offset] = 'S';
  module[ConfigLayout::Module::serialNumber.offset + 1] = 0;
  module[ConfigLayout::Module::serialNumber.offset + 2] = 'X';  // after the first NUL: not printed
  // The channel name was never set: its label is still printed, with nothing after the tab.
  const Lines s = Section(Report(), kIdentification, kChannel);
  const Lines expected{kIdentification,
                       "\tНазвание подстанции:\tABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF",
                       "\tНомер проекта:\tП-123456",
                       "\tНомер шкафа:\tШкаф 3",
                       "\tКанал:\t",
                       "Серийный номер:\tS",
                       kBlank};
  EXPECT_EQ(s, expected);
}

using EthernetSettings = ConfigFixture;

TEST_F(EthernetSettings, OnlyLineInterface2OnListsItsBlockAndTheRecipientsOfBothInterfaces) {
  Channel().SetLineFlags(LINE_FLAG_LI2_ON);
  Channel().SetLineMode(LINE_MODE_ETHERNET);
  // With LI2 alone on, a reserve is placed beside the groups working on LI2. Mask 0x09 against
  // groups 0x0A leaves 0x08, so TPE2 1-8 gets a reserve recipient. TPE1 1-8 works on the
  // switched-off LI1 and gets none, although its ordinary recipient is listed.
  Channel().SetReserveModes(0x01);  // 1+1 for commands 1-8
  Io().SetLi1Groups(0x01);          // TPE1 1-8 on the switched-off LI1 still counts
  Io().SetLi2Groups(0x0A);          // TPE1 9-16, TPE2 1-8
  // Set although LI1 is off: these values must not appear in the report.
  Address().SetLi1Mac({1, 2, 3, 4, 5, 6});
  Address().SetLi2Mac({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
  Address().SetLi2Address(MakeIpv4(10, 0, 0, 2));
  Address().SetLi2Mask(MakeIpv4(255, 255, 0, 0));
  Address().SetLi2Gateway(MakeIpv4(10, 0, 0, 1));
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      Address().SetRecipient(row, column, MakeIpv4(192, 168, static_cast<BYTE>(row + 1), static_cast<BYTE>(column + 1)));

  const Lines expected{kChannel,
                       "\tМодуль линейного интерфейса:\tEthernet",
                       kBlank,
                       "\tЛинейный интерфейс 1:\tВыключен",
                       "\tЛинейный интерфейс 2:\tВключен",
                       kBlank,
                       "\tСетевые установки",
                       "\tMAC Адрес Устройства ЛИ2:\t0A 0B 0C 0D 0E 0F",
                       "\tIp Адрес Устройства ЛИ2:\t10.0.0.2",
                       "\tМаска подсети ЛИ2:\t255.255.0.0",
                       "\tОсновной шлюз ЛИ2:\t10.0.0.1",
                       kBlank,
                       "\tАдрес получателя направления TPE1",
                       "\t1-8 команды TPE1:\t192.168.1.1",
                       "\t9-16 команды TPE1:\t192.168.1.2",
                       kBlank,
                       "\tАдрес получателя направления TPE2",
                       "\t1-8 команды TPE2:\t192.168.2.1",
                       kBlank,
                       "\tАдрес получателя резервного направления\n\tTPE2* в режиме 1+1",
                       "\t1-8 команды TPE2 в режиме 1+1:\t192.168.4.1",
                       kBlank,
                       "\tРежим работы связного окончания для ЛИ2:\tВедомый (Slave)",
                       "\tКодирование для ЛИ2:\t",
                       kBlank,
                       "\tМодуль ЦЛИ:\tНе используется",
                       "\tМодуль связи 61850:\tНе используется",
                       kBlank};
  EXPECT_EQ(Section(Report(), kChannel, kAddressing), expected);
}

// Two blank lines are expected at the end: one closes the reserve recipients of TPE1, the other
// follows the network settings as a whole. After the reserve recipients of TPE2 the test above
// expects a single one.
TEST_F(EthernetSettings, ReserveOfTpe1IsClosedByItsOwnBlankLine) {
  Channel().SetLineFlags(LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON);
  Channel().SetLineMode(LINE_MODE_ETHERNET);
  // 0x20 puts the value 2 into the field for 17-24, which gives mask 0x24. TPE1 17-24 works on
  // LI1, so its reserve falls on LI2.
  Channel().SetReserveModes(0x20);  // 1+1 reversible for commands 17-24
  Io().SetLi1Groups(0x04);          // TPE1 17-24 on LI1: its reserve on LI2
  Address().SetRecipient(RECIPIENTS_TPE1, 2, MakeIpv4(1, 2, 3, 4));
  Address().SetRecipient(RECIPIENTS_TPE1_RESERVE, 2, MakeIpv4(5, 6, 7, 8));
  const Lines s = Section(Report(), "\tАдрес получателя направления TPE1", "\tРежим работы связного окончания для ЛИ1:\tВедомый (Slave)");
  const Lines expected{"\tАдрес получателя направления TPE1",
                       "\t17-24 команды TPE1:\t1.2.3.4",
                       kBlank,
                       "\tАдрес получателя резервного направления\n\tTPE1* в режиме 1+1",
                       "\t17-24 команды TPE1 в режиме 1+1:\t5.6.7.8",
                       kBlank,
                       kBlank};
  EXPECT_EQ(s, expected);
}

// ---- addressing, channel type, modes ---------------------------------------------

using DirectionSections = ConfigFixture;

TEST_F(DirectionSections, OnlyTpe1PresentListsTpe1Lines) {
  Defaults();
  Io().SetLi1Groups(0x02);  // TPE1 9-16 only: all three TPE1 groups are listed
  Channel().SetLineFlags(LINE_FLAG_LI1_ON);
  // Two bits for each eight commands, Rx in the lower and Tx in the higher: 0x26 is binary 10 01
  // 10, read from 17-24 down to 1-8.
  Channel().SetChannelType(DIRECTION_TPE1, 0x26);  // Tx 1-8, Rx 9-16, Tx 17-24
  Channel().SetChannelType(DIRECTION_TPE2, 0x3F);  // not shown
  // One bit for each group in the order of the group bytes: 0x05 is bits 0 and 2. A set bit prints
  // as security, a clear one as reliability.
  Channel().SetSecurityModes(0x05);                // TPE1 1-8 and 17-24
  const Lines lines = Report();
  const Lines expected{kAddressing,
                       "\tАдрес TPE1 TX 1-8 команды:\t1",
                       "\tАдрес TPE1 RX 1-8 команды:\t2",
                       "\tАдрес TPE1 TX 9-16 команды:\t5",
                       "\tАдрес TPE1 RX 9-16 команды:\t6",
                       "\tАдрес TPE1 TX 17-24 команды:\t9",
                       "\tАдрес TPE1 RX 17-24 команды:\t10",
                       kBlank,
                       kLineAssignment,
                       "\tЛинейный интерфейс 1:\tTPE1 9-16\n\t\t\t",
                       "\tЛинейный интерфейс 2:\tИнтерфейс выключен",
                       kChannelType,
                       "\tTPE1 1-8   команды RX (приём):\tВыключен",
                       "\tTPE1 1-8   команды TX (передача):\tВключен",
                       "\tTPE1 9-16  команды RX (приём):\tВключен",
                       "\tTPE1 9-16  команды TX (передача):\tВыключен",
                       "\tTPE1 17-24 команды RX (приём):\tВыключен",
                       "\tTPE1 17-24 команды TX (передача):\tВключен",
                       kBlank,
                       kCommandModes,
                       "\t1-8 команды TPE1:\tБезопасность",
                       "\t9-16 команды TPE1:\tНадёжность",
                       "\t17-24 команды TPE1:\tБезопасность",
                       kBlank};
  EXPECT_EQ(Section(lines, kAddressing, kReserveMode), expected);
}

// With TPE1 absent its lines vanish, but the channel type heading must still come, and once. The
// working addresses run in pairs of TX and RX, TPE1 before TPE2 in each eight commands, so TPE2
// has 3-4, 7-8 and 11-12.
TEST_F(DirectionSections, OnlyTpe2PresentWritesTheChannelTypeHeadingOnce) {
  Defaults();
  Io().SetLi2Groups(0x20);  // TPE2 17-24
  Channel().SetLineFlags(LINE_FLAG_LI2_ON);
  Channel().SetChannelType(DIRECTION_TPE2, 0x01);
  // Bit 4 is the second of the three TPE2 bits, hence commands 9-16.
  Channel().SetSecurityModes(0x10);  // TPE2 9-16
  const Lines lines = Report();
  const Lines expected{kAddressing,
                       "\tАдрес TPE2 TX 1-8 команды:\t3",
                       "\tАдрес TPE2 RX 1-8 команды:\t4",
                       "\tАдрес TPE2 TX 9-16 команды:\t7",
                       "\tАдрес TPE2 RX 9-16 команды:\t8",
                       "\tАдрес TPE2 TX 17-24 команды:\t11",
                       "\tАдрес TPE2 RX 17-24 команды:\t12",
                       kBlank,
                       kLineAssignment,
                       "\tЛинейный интерфейс 1:\tИнтерфейс выключен",
                       "\tЛинейный интерфейс 2:\tTPE2 17-24\n\t\t\t",
                       kChannelType,
                       "\tTPE2 1-8   команды RX (приём):\tВключен",
                       "\tTPE2 1-8   команды TX (передача):\tВыключен",
                       "\tTPE2 9-16  команды RX (приём):\tВыключен",
                       "\tTPE2 9-16  команды TX (передача):\tВыключен",
                       "\tTPE2 17-24 команды RX (приём):\tВыключен",
                       "\tTPE2 17-24 команды TX (передача):\tВыключен",
                       kBlank,
                       kCommandModes,
                       "\t1-8 команды TPE2:\tНадёжность",
                       "\t9-16 команды TPE2:\tБезопасность",
                       "\t17-24 команды TPE2:\tНадёжность",
                       kBlank};
  EXPECT_EQ(Section(lines, kAddressing, kReserveMode), expected);
}

// ---- directions on the line interfaces -------------------------------------------

using LineAssignment = ConfigFixture;

TEST_F(LineAssignment, ListsWorkingThenReserveGroupsInGroupOrder) {
  Channel().SetLineFlags(LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON);
  // All three fields are set, so the mask is 0x3F. LI2 works on 0x09, which gives LI1 the reserve
  // 0x09 and LI2 the remaining 0x36. The lists go by command range with TPE1 before TPE2, not by
  // bit number, and the reserve groups, marked with a star, come after the working ones.
  Channel().SetReserveModes(0x3F);
  Io().SetLi1Groups(0x3F);
  Io().SetLi2Groups(0x09);  // TPE1 1-8, TPE2 1-8 on both
  const Lines s = Section(Report(), kLineAssignment, kChannelType);
  const Lines expected{kLineAssignment,
                       "\tЛинейный интерфейс 1:\tTPE1 1-8\n\t\t\tTPE2 1-8\n\t\t\tTPE1 9-16\n\t\t\tTPE2 9-16\n\t\t\t"
                       "TPE1 17-24\n\t\t\tTPE2 17-24\n\t\t\tTPE1* 1-8\n\t\t\tTPE2* 1-8\n\t\t\t",
                       "\tЛинейный интерфейс 2:\tTPE1 1-8\n\t\t\tTPE2 1-8\n\t\t\tTPE1* 9-16\n\t\t\tTPE2* 9-16\n\t\t\t"
                       "TPE1* 17-24\n\t\t\tTPE2* 17-24\n\t\t\t"};
  EXPECT_EQ(s, expected);
}

TEST_F(LineAssignment, BothOnWithoutGroupsWritesTwoLinesWithoutHeading) {
  Channel().SetLineFlags(LINE_FLAG_LI1_ON | LINE_FLAG_LI2_ON);
  const Lines lines = Report();
  EXPECT_FALSE(Contains(lines, kLineAssignment));
  // Without the heading the slice has to start at the first assignment line itself. It runs up to
  // the 1+1 section, which shows that addressing and channel type write nothing between them when
  // no direction is present.
  const Lines s = Section(lines, "\tЛинейный интерфейс 1:\tГруппы команд не выбраны", kReserveMode);
  const Lines expected{"\tЛинейный интерфейс 1:\tГруппы команд не выбраны",
                       "\tЛинейный интерфейс 2:\tГруппы команд не выбраны"};
  EXPECT_EQ(s, expected);
}

TEST_F(LineAssignment, GroupsOfLineInterface2BringTheHeadingAloneWhenBothAreOff) {
  // A group on LI2 makes TPE1 present although both interfaces are off. The heading is expected
  // with no interface line under it, directly followed by the channel type section.
  Io().SetLi2Groups(0x01);
  const Lines lines = Report();
  const Lines s = Section(lines, kLineAssignment, kChannelType);
  EXPECT_EQ(s, Lines{kLineAssignment});
  EXPECT_TRUE(Contains(lines, kChannelType));
}

TEST_F(LineAssignment, GroupsOfLineInterface1AloneBringNothingWhenBothAreOff) {
  // The same group on LI1 instead of LI2 brings no assignment heading when both interfaces are
  // off, but the direction is present and its channel type section is still written.
  Io().SetLi1Groups(0x01);
  const Lines lines = Report();
  EXPECT_FALSE(Contains(lines, kLineAssignment));
  EXPECT_FALSE(Contains(lines, "\tЛинейный интерфейс 1:\tTPE1 1-8\n\t\t\t"));
  EXPECT_TRUE(Contains(lines, kChannelType));
}

// ---- 1+1, path protection, loop test ---------------------------------------------

using ReserveAndProtection = ConfigFixture;

TEST_F(ReserveAndProtection, FieldsListGroupsAndReserveAddressesOfPresentDirections) {
  Defaults();
  // 0x39 is binary 11 10 01. Field value 1 prints as 1+1, and both 2 and 3 print as 1+1
  // reversible.
  Channel().SetReserveModes(0x39);  // 1-8: 1, 9-16: 2, 17-24: 3
  // One group is enough to make TPE1 present, and its reserve addresses are then listed for all
  // three fields. They are numbered differently from the working ones: three TX addresses, 13 to
  // 15, then three RX, 16 to 18.
  Io().SetLi1Groups(0x01);          // only TPE1 present
  const Lines s = Section(Report(), kReserveMode, kLoopTest);
  const Lines expected{kReserveMode,
                       "\tИспользование режима \"1+1\":\t1-8 команды\r\n\t\t\t9-16 команды\r\n\t\t\t17-24 команды\r\n\t\t\t",
                       "Адресация",
                       "\tАдрес TPE1* (1+1) TX 1-8 команды:\t13",
                       "\tАдрес TPE1* (1+1) RX 1-8 команды:\t16",
                       "\tАдрес TPE1* (1+1) TX 9-16 команды:\t14",
                       "\tАдрес TPE1* (1+1) RX 9-16 команды:\t17",
                       "\tАдрес TPE1* (1+1) TX 17-24 команды:\t15",
                       "\tАдрес TPE1* (1+1) RX 17-24 команды:\t18",
                       kBlank,
                       kPathProtection,
                       "\t1-8 команды:\t1+1",
                       "\t9-16 команды:\t1+1 Реверсивный",
                       "\t17-24 команды:\t1+1 Реверсивный",
                       kBlank};
  EXPECT_EQ(s, expected);
}

TEST_F(ReserveAndProtection, Tpe2ReserveAddressesOfOneGroup) {
  Defaults();
  // Here the field limits the list: TPE2 carries 1-8 and 9-16, but reserve addresses are expected
  // for 9-16 alone, TX 20 and RX 23.
  Channel().SetReserveModes(0x04);  // 9-16 only
  Io().SetLi2Groups(0x18);          // TPE2 only
  const Lines s = Section(Report(), kReserveMode, kPathProtection);
  const Lines expected{kReserveMode, "\tИспользование режима \"1+1\":\t9-16 команды\r\n\t\t\t", "Адресация",
                       "\tАдрес TPE2* (1+1) TX 9-16 команды:\t20", "\tАдрес TPE2* (1+1) RX 9-16 команды:\t23", kBlank};
  EXPECT_EQ(s, expected);
}

TEST_F(ReserveAndProtection, BitsSixAndSevenAloneGiveAnEmptyListAndABareAddressHeading) {
  Defaults();
  // The byte is not zero, yet none of its three fields is set. Although both directions are
  // present, no group and no reserve address is listed; the address heading and the blank line
  // remain.
  Channel().SetReserveModes(0x40);
  Io().SetLi1Groups(0x3F);
  const Lines s = Section(Report(), kReserveMode, kPathProtection);
  const Lines expected{kReserveMode, "\tИспользование режима \"1+1\":\t", "Адресация", kBlank};
  EXPECT_EQ(s, expected);
}

using LoopTest = ConfigFixture;

TEST_F(LoopTest, OnShowsTheCyclicTestTimeUnsigned) {
  Channel().SetLineFlags(LINE_FLAG_LOOPTEST);
  // The largest 16-bit value: read as a signed number it would print as -1.
  Io().SetCyclicTestMaxTime(65535);
  const Lines expected{kLoopTest, "\tСостояние петлевого теста:\tВключен",
                       " \tМаксимальное значение циклического теста:\t65535 мс", kBlank};
  EXPECT_EQ(Section(Report(), kLoopTest, kTimeSync), expected);
}

// ---- time synchronisation ------------------------------------------------------

struct SyncCase {
  const char* what;
  // The source number is in the lower three bits of syncSource, so 0xF9 counts as 1. The channel
  // is used with source 1 and counts from 0 in threes of 1-8, 9-16 and 17-24: 0-2 TPE1, 3-5 TPE2,
  // 6-8 TPE1*, 9-11 TPE2*. Channel 7 is thus TPE1* 9-16, and from 12 on the text is empty.
  BYTE lineFlags, syncSource, syncChannel;
  const char* source;
  // The server lines appear from source 3 upwards and the time zone from 2 upwards. The IRIG-B
  // flag replaces the source text alone: with source 3 the servers and the time zone are still
  // listed.
  bool servers, timeZone;
};

const SyncCase kSyncCases[] = {
    {"internal", 0x00, 0, 0, "От внутренних часов ЗЕБ", false, false},
    {"channel 0", 0x00, 1, 0, "От 1-8 команд TPE1", false, false},
    {"channel 5", 0x00, 1, 5, "От 17-24 команд TPE2", false, false},
    {"channel 6", 0x00, 1, 6, "От 1-8 команд TPE1*", false, false},
    {"channel 11", 0x00, 1, 11, "От 17-24 команд TPE2*", false, false},
    {"channel 12", 0x00, 1, 12, "", false, false},
    {"no channel chosen", 0x00, 1, 0xFF, "", false, false},
    {"upper bits of the source are ignored", 0x00, 0xF9, 7, "От 9-16 команд TPE1*", false, false},
    {"PTP", 0x00, 2, 0, "PTP", false, true},
    {"SNTP", 0x00, 3, 0, "SNTP", true, true},
    {"SNTP Eth.", 0x00, 4, 0, "SNTP Eth.", true, true},
    {"source 5", 0x00, 5, 0, "От внутренних часов ЗЕБ", true, true},
    {"source 7", 0x00, 7, 0, "От внутренних часов ЗЕБ", true, true},
    {"IRIG-B with SNTP", LINE_FLAG_IRIGB, 3, 0, "От GPS по IRIG-B", true, true},
    {"IRIG-B with channel", LINE_FLAG_IRIGB, 1, 3, "От GPS по IRIG-B", false, false},
};

using TimeSync = ConfigFixture;

TEST_F(TimeSync, SourceServersAndTimeZoneFollowTheSourceNumber) {
  for (const SyncCase& c : kSyncCases) {
    // One fixture object serves all the cases, so the blocks are cleared before each of them.
    Clear();
    Channel().SetLineFlags(c.lineFlags);
    // Written straight into the block, so that the upper bits of 0xF9 are there for the report to
    // ignore.
    Block(BLOCK_MODULE)[ConfigLayout::Module::syncSource.offset] = c.syncSource;
    Module().SetSyncChannel(c.syncChannel);
    Time().SetSntpPrimary(MakeIpv4(192, 168, 11, 205));
    Time().SetSntpReserve(MakeIpv4(192, 168, 11, 206));
    Time().SetTimeZone(-5);
    Lines expected{kTimeSync, std::string("\tСинхронизация времени:\t") + c.source};
    if (c.servers) {
      expected.push_back("\tIp Адрес основного источника синхр. времени:\t192.168.11.205");
      expected.push_back("\tIp Адрес резервного источника синхр. времени:\t192.168.11.206");
    }
    if (c.timeZone) expected.push_back("\tЧасовой пояс:\tUTC -5");
    expected.push_back(kBlank);
    // The record time is all zero after Clear and prints as undefined; that line marks the end of
    // the slice.
    const Lines s = Section(Report(), kTimeSync, "\tВремя записи конфигурации:\tНе определено");
    EXPECT_EQ(s, expected) << c.what;
  }
}

TEST_F(TimeSync, TimeZoneAlwaysCarriesItsSign) {
  for (const auto& [zone, text] : {std::pair{0, "UTC +0"}, std::pair{3, "UTC +3"}, std::pair{-12, "UTC -12"}}) {
    Time().SetTimeZone(zone);
    // The time zone line needs a source of 2 or above, so PTP is set to make it appear. Zero must
    // print as +0, not without a sign.
    Module().SetSyncSource(SYNC_PTP);
    EXPECT_TRUE(Contains(Report(), std::string("\tЧасовой пояс:\t") + text)) << zone;
  }
}

TEST_F(TimeSync, RecordAndSaveTimesPrintUnlessAllZero) {
  BYTE* module = Block(BLOCK_MODULE);
  // Stored as second, minute, hour, day, month, year, and printed with the date first: 31.12.26
  // 07:08:09.
  const BYTE record[6] = {9, 8, 7, 31, 12, 26};
  for (int i = 0; i < 6; ++i) module[ConfigLayout::Module::recordTime.offset + i] = record[i];
  // One non-zero byte is enough for the time to be printed. The five others stay zero and are
  // shown as they are, giving 00.00.00 00:00:07 rather than the text for an undefined time.
  module[ConfigLayout::Module::saveTime.offset] = 7;  // only the second
  const Lines s = Section(Report(), "\tВремя записи конфигурации:\t31.12.26 07:08:09", kMatrix1);
  const Lines expected{"\tВремя записи конфигурации:\t31.12.26 07:08:09",
                       "\tВремя сохранения конфигурации:\t00.00.00 00:00:07", kBlank};
  EXPECT_EQ(s, expected);
}

}  // namespace
}  // namespace ConfigReportTest
