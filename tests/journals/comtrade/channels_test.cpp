// The channel sets: the channel lines of the configuration file and which
// event code sets which channel.
#include "comtrade_channels.h"
#include "comtrade_fixture.h"

namespace {

using namespace Lib_Comtrade;
using ComtradeTest::Lines;

// The block is encoded and split the way the configuration file carries it, so the tests compare
// Windows-1251 bytes rather than wide text.
std::vector<std::string> BlockLines(int kind) { return Lines(ComtradeTest::Cp1251(ChannelBlock(kind))); }

TEST(ChannelLines, NameEachChannelAsTheStringTableHoldsIt) {
  struct Case {
    int kind;
    int channel;
    const wchar_t* line;
  } const cases[] = {
      // first lines; the blank before the second comma belongs to the name
      {COMTRADE_KIND_ALL, 1, L"1,Питание ,0"},
      {COMTRADE_KIND_SYSTEM, 1, L"1,Питание ,0"},
      {COMTRADE_KIND_COMMAND, 1, L"1,Вход дискретный 1,0"},
      // alarm outputs 1..3 and 4..6 around the alarm inputs
      {COMTRADE_KIND_ALL, 8, L"8,Выход Сигнализации 1,0"},
      {COMTRADE_KIND_ALL, 16, L"16,Предупредительная сигнализация канала связи,0"},
      {COMTRADE_KIND_ALL, 18, L"18,Вход сигнализации 2,0"},
      {COMTRADE_KIND_ALL, 19, L"19,Выход Сигнализации 4,0"},
      {COMTRADE_KIND_ALL, 22, L"22,Вход сигнализации 1,0"},
      {COMTRADE_KIND_ALL, 25, L"25,Активация устройства,0"},
      {COMTRADE_KIND_ALL, 33, L"33,Ошибка контрольной суммы (CRC),0"},
      // command groups: direction 1, then 2, per row of three templates
      {COMTRADE_KIND_ALL, 34, L"34,Предупр. сигнализация команд 1-8 TPE1 ,0"},
      {COMTRADE_KIND_ALL, 37, L"37,Предупр. сигнализация команд 1-8 TPE2 ,0"},
      {COMTRADE_KIND_ALL, 45, L"45,Предупр. сигнализация команд 17-24 TPE2* (1+1),0"},
      {COMTRADE_KIND_SYSTEM, 81, L"81,Цикл. тест команд 17-24 TPE2* (1+1) ,0"},
      // inputs, outputs, commands
      {COMTRADE_KIND_ALL, 82, L"82,Вход дискретный 1,0"},
      {COMTRADE_KIND_ALL, 98, L"98,Выход дискретный 1,0"},
      {COMTRADE_KIND_ALL, 137, L"137,Команда Tx 24 (в канал),0"},
      {COMTRADE_KIND_ALL, 138, L"138,Команда Rx 1 (из канала),0"},
      {COMTRADE_KIND_ALL, 177, L"177,Контроль дискретного входа 16,0"},
      {COMTRADE_KIND_COMMAND, 96, L"96,Контроль дискретного входа 16,0"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = BlockLines(c.kind);
    // Channel numbers start at 1, so channel 177 sits at index 176. The assertion ends the test
    // before a short block is indexed past its end.
    ASSERT_GE(lines.size(), static_cast<size_t>(c.channel));
    EXPECT_EQ(lines[static_cast<size_t>(c.channel - 1)], ComtradeTest::Cp1251(c.line)) << c.kind << "/" << c.channel;
  }
}

TEST(ChannelLines, SystemAndCommandSetsAreTheFullSetSplit) {
  const auto all = BlockLines(COMTRADE_KIND_ALL), system = BlockLines(COMTRADE_KIND_SYSTEM),
             command = BlockLines(COMTRADE_KIND_COMMAND);
  // The loops below index by these sizes (81 + 96 = 177), so a wrong size has to end the test
  // here.
  ASSERT_EQ(all.size(), 177u);
  ASSERT_EQ(system.size(), 81u);
  ASSERT_EQ(command.size(), 96u);
  for (size_t i = 0; i < 81; ++i) EXPECT_EQ(system[i], all[i]);
  for (size_t i = 0; i < 96; ++i) {
    const std::string full = all[81 + i];
    EXPECT_EQ(command[i], std::to_string(i + 1).append(full, full.find(','))) << i;
  }
  EXPECT_TRUE(BlockLines(3).empty());
}

// The codes with a channel form three blocks, and the rows take both sides of each edge. In the
// full set 25..57 map to code - 24, 60..107 to code - 26 and 120..215 to code - 38, so 143 gives
// 105. The command set counts its block from 1, so 143 gives 24 there. -1 means the set has no
// channel for the code.
TEST(ChannelOfCode, FollowsTheBlocksAtTheirBoundaries) {
  struct Case {
    WORD code;
    int all, system, command;
  } const cases[] = {
      {0, -1, -1, -1},   {24, -1, -1, -1},  {25, 1, 1, -1},    {48, 24, 24, -1},  {57, 33, 33, -1},
      {58, -1, -1, -1},  {59, -1, -1, -1},  {60, 34, 34, -1},  {107, 81, 81, -1}, {108, -1, -1, -1},
      {119, -1, -1, -1}, {120, 82, -1, 1},  {143, 105, -1, 24}, {215, 177, -1, 96}, {216, -1, -1, -1},
      {65535, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComtradeChannel(c.code, COMTRADE_KIND_ALL), c.all) << c.code;
    EXPECT_EQ(ComtradeChannel(c.code, COMTRADE_KIND_SYSTEM), c.system) << c.code;
    EXPECT_EQ(ComtradeChannel(c.code, COMTRADE_KIND_COMMAND), c.command) << c.code;
    // A kind outside the three sets yields no channel even for codes such as 25 that have one
    // elsewhere.
    EXPECT_EQ(ComtradeChannel(c.code, 3), -1) << c.code;
  }
}

}  // namespace
