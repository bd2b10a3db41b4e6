/*
 * Converts device configuration data to and from text and fills the blocks with defaults. Text
 * fields have a fixed width and hold Windows-1251 bytes, while addresses, MACs and read times are
 * only formatted for display. The defaults are written through typed views taken from the
 * configuration, whose setters work on the block memory itself, so no step stores a view back.
 */
#include "config_blocks.h"

#include "cp1251.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ConfigLayout {

CString ReadTextField(const BYTE* field, std::size_t width) {
  return Lib_Text::FromCp1251Field(field, width);
}

bool WriteTextField(BYTE* field, std::size_t width, const CString& text) {
  std::string bytes;
  if (!Lib_Text::ToCp1251(text, bytes)) return false;  // the field keeps its old text
  // Zeroing first removes the tail of a longer old text. In a field of width 4, AB becomes A, B,
  // 0, 0, while ABCDE is cut to ABCD with no terminating zero. One byte per character means a cut
  // never splits one.
  std::memset(field, 0, width);
  std::memcpy(field, bytes.data(), std::min(bytes.size(), width));
  return true;
}

}  // namespace ConfigLayout

CString FormatIpv4(DWORD address) {
  CString s;
  s.Format("%u.%u.%u.%u", unsigned{Ipv4Octet(address, 0)}, unsigned{Ipv4Octet(address, 1)},
           unsigned{Ipv4Octet(address, 2)}, unsigned{Ipv4Octet(address, 3)});
  return s;
}

CString FormatMac(const MacAddress& mac) {
  CString s;
  // Bytes 0, 10 and 255 print as 00 0A FF.
  s.Format("%.2X %.2X %.2X %.2X %.2X %.2X", unsigned{mac[0]}, unsigned{mac[1]}, unsigned{mac[2]},
           unsigned{mac[3]}, unsigned{mac[4]}, unsigned{mac[5]});
  return s;
}

CString FormatReadTime(const ReadTime& t) {
  CString s;
  // The precision .2 does the padding, to at least two digits; the zeros before it add nothing,
  // also for the year. Day 7, month 3, year 24 at 9:05:00 gives 07/03/24 09:05:00.
  s.Format("%00.2d/%00.2d/%0000.2d %00.2d:%00.2d:%00.2d", int{t.day}, int{t.month}, int{t.year}, int{t.hour},
           int{t.minute}, int{t.second});
  return s;
}

void WriteDefaultConfiguration(const DeviceConfiguration<BYTE>& config) {
  // Must come before the setters, whose values it would wipe; fields not set below stay 0.
  for (int i = 0; i < static_cast<int>(CONFIG_BLOCK_COUNT); ++i) std::memset(config.Block(i), 0, CONFIG_BLOCK_SIZE);

  // Group addresses: group g uses 4g+1 .. 4g+4 as TPE1 TX, TPE2 TX, TPE1 RX, TPE2 RX = 1, 3, 2, 4 (+4g).
  ChannelConfig channel = config.Channel();
  // Three groups take 1 to 12 here, and the reserve addresses below take 13 to 24. A fourth group
  // would get 13 to 16 and collide with them, so both formulas depend on the group count.
  for (int g = 0; g < GROUP_COUNT; ++g) {
    const int base = 4 * g;
    channel.SetAddress(g, ADDRESS_TPE1_TX, static_cast<BYTE>(base + 1));
    channel.SetAddress(g, ADDRESS_TPE2_TX, static_cast<BYTE>(base + 3));
    channel.SetAddress(g, ADDRESS_TPE1_RX, static_cast<BYTE>(base + 2));
    channel.SetAddress(g, ADDRESS_TPE2_RX, static_cast<BYTE>(base + 4));
  }
  channel.SetReserveModes(0);
  channel.SetModules(MODULE_TSLI | MODULE_MC61850);

  // Reserve addresses: group g (0 .. 2) uses 13+g, 19+g, 16+g, 22+g.
  IoConfig io = config.Io();
  for (int g = 0; g < GROUP_COUNT; ++g) {
    io.SetReserveAddress(g, ADDRESS_TPE1_TX, static_cast<BYTE>(13 + g));
    io.SetReserveAddress(g, ADDRESS_TPE2_TX, static_cast<BYTE>(19 + g));
    io.SetReserveAddress(g, ADDRESS_TPE1_RX, static_cast<BYTE>(16 + g));
    io.SetReserveAddress(g, ADDRESS_TPE2_RX, static_cast<BYTE>(22 + g));
  }
  io.SetCyclicTestMaxTime(10);
  io.SetAlarmInput1Delay(50);
  io.SetAlarmInput2Delay(50);
  for (int n = 0; n < ALARM_OUTPUT_COUNT; ++n) io.SetAlarmOutputDelay(n, 50);
  // Entries are numbered from 1, and the BYTE cast keeps the number intact only while
  // COMMAND_IO_COUNT is at most 255.
  for (int i = 0; i < COMMAND_IO_COUNT; ++i) {
    io.SetCommandIo(i, CommandIoEntry{CommandIoEntry::MakeInputFlags(5, false, OUTPUT_AS_IS), 100,
                                      static_cast<BYTE>(i + 1), IO_KIND_DISCRETE});
  }
  io.SetSubnetMask(MakeIpv4(255, 255, 255, 0));
  // The values respect two rules of IEC 60870-5-104: t2 (10000 ms) is shorter than t1 (15000 ms),
  // and w is at most two thirds of k, here 8 of 12.
  io.SetIec104Timeout(0, 30000);
  io.SetIec104Timeout(1, 15000);
  io.SetIec104Timeout(2, 10000);
  io.SetIec104Timeout(3, 20000);
  io.SetIec104K(12);
  io.SetIec104W(8);
  io.SetRs485Speed(3);  // 9600 bit/s
  io.SetAsduAddress(1);

  TimeConfig time = config.Time();
  time.SetTimeZone(3);
  time.SetSntpPrimary(MakeIpv4(192, 168, 11, 205));
  time.SetSntpReserve(MakeIpv4(192, 168, 11, 206));
}

// The caller's buffer must hold at least RESERVE_BLOCK_SIZE bytes.
void WriteDefaultReserveBlock(BYTE* reserveBlock) {
  std::memset(reserveBlock, RESERVE_BLOCK_FILL, RESERVE_BLOCK_SIZE);
}

// Every accessor of the writable views is compiled here; the tests use the
// read-only ones.
template class ChannelConfig<BYTE>;
template class ModuleConfig<BYTE>;
template class IoConfig<BYTE>;
template class AddressConfig<BYTE>;
template class TimeConfig<BYTE>;
template class NameConfig<BYTE>;
template class DeviceConfiguration<BYTE>;
