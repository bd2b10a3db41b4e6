// hmizeb-fakeconv: a fake converter to try the tool without the device.
// See README.md next to this file.
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "config_blocks.h"
#include "cp1251.h"
#include "fake_device.h"
#include "fake_device_state.h"
#include "fake_journals.h"
#include "fake_server.h"

namespace {

// The journal and access-archive reads, local and remote, that ask for blocks.
constexpr std::uint8_t kBlockCommands[] = {0x18, 0x1E, 0x1F, 0x48, 0x8E, 0x8F, 0x90};
// Used for --break-write-at-block, whose faults pick out block requests of this command.
// --fail-write-at-block does not need it, because that refusal is set in the device state.
constexpr std::uint8_t kCmdWriteConfig = 0x72;

// Printed for --help, for an unknown option and when neither --tcp nor --pty is given. The
// defaults, ranges and built-in accounts in the text are typed by hand and repeated in main(), so
// a change in one place needs the same change in the other.
void Usage() {
  std::cout <<
      "usage: hmizeb-fakeconv [--tcp ADDRESS[:PORT]] [--pty [LINK]] [--account LOGIN:PASSWORD:LEVEL]...\n"
      "                       [--ident TEXT] [--seed N] [--verbose]\n"
      "  --tcp      listen on a loopback address (127.0.0.0/8), port 48666 unless given\n"
      "  --pty      open a pseudo-terminal; LINK is a symlink made to its slave\n"
      "             (for a COM number, e.g. /dev/ttyUSB63 is COM96)\n"
      "  --account  an account of the fake (replaces the built-in test accounts)\n"
      "             LEVEL: 1 reader, 2 user, 3 operator, 4 administrator\n"
      "  --ident    identification text (must hold \"ЗЕБ\" for the tool to accept it)\n"
      "  --verbose  one line per received frame: command, sub-code, data length\n"
      "  --cid PATH  the IEC 61850 file the module holds (stored under the file's own name)\n"
      "  --journal-records N  records in each journal and in the access archive (default 5)\n"
      "  --records-per-block N  records per journal block reply, 1..20 (default 20; the archive sends at most 8)\n"
      "  --loop-settle N  page-3 readings that change after a loop-test start (default 2; -1: never settles)\n"
      "  --journal-pause MS  wait before each reply to a journal or archive request (to try Stop)\n"
      "  --device-events  the operational journal holds the device's own kinds of events (every code\n"
      "             of the COMTRADE channel sets), newest record first, one every 1.5 s\n"
      "  --delay CMD:MS  every reply to command CMD (e.g. 0x16) is sent MS milliseconds late\n"
      "  --live-clock  the device clock reads the computer's time when each read is served\n"
      "  --renew-blocks  every journal and access-archive block request is answered '*' (session renewal)\n"
      "  --silent-from-block N  journal and access-archive block requests from block N on get no reply\n"
      "  --deny-from-block N  journal and access-archive block requests from block N on are answered\n"
      "             'G' (3, 2), access denied (the tool then closes the link)\n"
      "  --close-after-block N  the device closes the link after its reply to block N of a journal\n"
      "             or access-archive read (the pseudo-terminal hangs up; a new one takes its place)\n"
      "  --garble-from-block N  the replies to journal and access-archive block requests from block N on\n"
      "             fail their CRC (a damaged reply, not silence)\n"
      "  --garble CMD  every reply to command CMD (e.g. 0x17, the counters) fails its CRC\n"
      "  --fail-write-at-block N[:FROM]  configuration writes are refused at block N (1..11), from the\n"
      "             FROM-th write on (default 1: every one); the blocks from N on keep what they held\n"
      "  --break-write-at-block N:HOW  configuration writes break off at block N (1..11), every one:\n"
      "             silent (blocks from N on are stored, but their replies never come), close (the link\n"
      "             closes in place of the reply to block N; the pseudo-terminal hangs up), garbled (blocks\n"
      "             from N on are stored, their replies fail their CRC) or deny ('G' (3, 2))\n"
      "  --refuse CMD:SUB:CCSS  every request of command CMD with sub-code SUB is refused with the status\n"
      "             pair CC, SS (e.g. 0x1C:0:0305, the first status page: insufficient rights)\n"
      "  --silent-direction N  requests for the remote device behind direction N (1..12) get no answer\n"
      "  --one-client  serve one TCP client at a time; another one's requests stay unanswered\n"
      "  --bad-step CMD:SUB  every reply to command CMD with sub-code SUB names another sub-code\n"
      "             (e.g. 0x1C:1, the second status page: a read that fails part-way)\n"
      "  --bad-user-page N  the reply to page N (1..4) of the account list names another page\n"
      "Built-in test accounts: Admin/FlintFlint47? (4), operator/Operator-3 (3),\n"
      "user/User-2 (2), reader/Reader-1 (1).\n";
}

// Splits at the first and the last colon, so a password may hold colons but a login may not:
// "bob:a:b:3" gives login "bob", password "a:b" and level 3. A text with no colon or only one is
// refused. A level that is not a number reads as 0 and is refused too, but by then the login and
// password in out are already overwritten, so the caller must drop out when the result is false.
bool ParseAccount(const std::string& text, FakeConv::Account& out) {
  const auto a = text.find(':');
  const auto b = text.rfind(':');
  if (a == std::string::npos || b == a) return false;
  out.login = text.substr(0, a);
  out.password = text.substr(a + 1, b - a - 1);
  const int level = std::atoi(text.c_str() + b + 1);
  if (level < 1 || level > 5) return false;
  out.level = static_cast<std::uint8_t>(level);
  return true;
}

// A person trying the tool reads a plausible configuration: the tool's own
// default configuration with a module identification (the library's tests
// keep their patterned blocks).
// An operational journal as a device keeps it: record 0 the newest, events of
// the known codes (device events 25..57, command groups 60..107, inputs,
// outputs and commands 120..215) in turn, one every 1.5 s up to 14.12.26
// 10:15:00.
FakeConv::JournalContent DeviceLikeOperationalJournal(unsigned count) {
  // The three ranges give 33 + 48 + 96 = 177 codes. The loop below takes them in turn and starts
  // again from 25 after the last one.
  std::vector<std::uint16_t> codes;
  for (std::uint16_t c = 25; c <= 57; ++c) codes.push_back(c);
  for (std::uint16_t c = 60; c <= 107; ++c) codes.push_back(c);
  for (std::uint16_t c = 120; c <= 215; ++c) codes.push_back(c);
  FakeConv::JournalContent content;
  const long long end = (10 * 60 + 15) * 60000LL;  // milliseconds of the day
  for (unsigned i = 0; i < count; ++i) {
    const long long t = end - 1500LL * i;
    // The records are made newest first, but the codes are dealt out from the oldest record on.
    // With 5 records the last one made is the oldest and gets code 25, and record 0 gets code 29.
    const unsigned oldestFirst = count - 1 - i;
    const std::uint16_t code = codes[oldestFirst % codes.size()];
    const auto ms = static_cast<std::uint16_t>(t % 60000);
    // A record is 11 bytes: the code with its low byte first, two single bytes, the milliseconds
    // within the minute (low byte first), the minute, the hour, and the date. Seconds have no byte
    // of their own: they are part of the milliseconds, at most 59999, which fits 16 bits. Record 1
    // is 1.5 s before 10:15:00, so it holds 58500 (bytes 0x84, 0xE4), minute 14 and hour 10.
    content.records.push_back({static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8), 0xA0,
                               static_cast<std::uint8_t>((oldestFirst / codes.size() + oldestFirst) % 2),
                               static_cast<std::uint8_t>(ms), static_cast<std::uint8_t>(ms >> 8),
                               static_cast<std::uint8_t>(t / 60000 % 60), static_cast<std::uint8_t>(t / 3600000), 14,
                               12, 26});
  }
  return content;
}

// Builds the configuration in local blocks through a DeviceConfiguration that holds pointers into
// them, then hands each block to the device state. The setters must come after
// WriteDefaultConfiguration(), which would otherwise write its defaults over them, and the copying
// loop must come last.
void LoadSampleConfiguration(FakeConv::FakeDevice& device) {
  std::array<FakeConv::Block, FakeConv::kConfigBlocks> blocks{};
  std::array<BYTE*, CONFIG_BLOCK_COUNT> pointers{};
  for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) pointers[i] = blocks[i].data();
  const DeviceConfiguration<BYTE> config(pointers);
  WriteDefaultConfiguration(config);
  config.Module().SetSubstation(CString("ПС Учебная"));
  config.Module().SetProjectNumber(CString("П-0001"));
  config.Module().SetCabinetNumber(CString("Ш1"));
  config.Module().SetChannelName(CString("Канал 1"));
  // Time slots for five working command groups and two reserve ones: a loop
  // test shows loop times, and "not used" for the groups without slots.
  for (int g = 0; g < 5; ++g) config.Channel().SetWorkingSlots(g, 1u << (g + 1));
  // The working groups 0 to 4 have taken bits 1 to 5 in the loop above, so the two reserve groups
  // get bits 6 and 7 and no slot is given out twice.
  config.Channel().SetReserveSlots(0, 1u << 6);
  config.Channel().SetReserveSlots(3, 1u << 7);
  // The same groups carried on the line interfaces (TPE1 on the first, TPE2
  // on the second) and the 1+1 mode for commands 1-8, so that the remote
  // device dialog offers their directions.
  config.Io().SetLi1Groups(0x07);
  // The two masks share no bit, and together they make 0x1F, the five groups that were given
  // working slots above.
  config.Io().SetLi2Groups(0x18);
  config.Channel().SetReserveMode(0, RESERVE_1P1);
  for (std::size_t i = 0; i < blocks.size(); ++i) device.State().SetBlock(i, blocks[i]);
}

}  // namespace

// Reads all options into local variables first, then builds the device, loads its data, adds the
// faults, and only then opens the listeners and starts the server, so a client never meets a
// half-prepared device. The exit code is 2 for a bad command line or an unusable --cid file, 1
// when a listener cannot be opened, and 0 after a stop by signal.
int main(int argc, char** argv) {
  FakeConv::FakeOptions options;
  std::string tcp, ptyLink;
  bool pty = false, verbose = false, liveClock = false;
  // -1 means the option was not given, because 0 records is a valid request. For the block size 0
  // can serve as that mark, since only values above 0 are passed on.
  int journalRecords = -1, recordsPerBlock = 0;
  // Kept as text because -1 is a meaningful value here (never settles). An empty string means the
  // option was not given.
  std::string loopSettle;
  int journalPauseMs = 0;
  bool deviceEvents = false;
  std::string cidPath;
  std::vector<FakeConv::Account> accounts;
  std::vector<std::pair<int, unsigned>> delays;  // command, milliseconds
  bool renewBlocks = false;
  int silentFromBlock = 0;
  int denyFromBlock = 0;
  int closeAfterBlock = 0;
  int garbleFromBlock = 0;
  std::vector<int> garbled;  // commands whose every reply fails its CRC
  int failWriteAt = 0, failFromWrite = 1;
  int breakWriteAt = 0;
  std::string breakWriteHow;
  bool oneClient = false;
  std::vector<std::pair<int, int>> badSteps;  // command, sub-code
  // One --refuse option, split into numbers. The parser starts with all four fields at -1, so a
  // part it never reached is still negative and fails the range check.
  struct Refusal {
    int command, subCode, statusClass, statusCode;
  };
  std::vector<Refusal> refusals;
  int badUserPage = 0;
  std::vector<int> silentDirections;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following argument and moves i past it, so the loop does not read a value as an
    // option. At the end of the command line it gives an empty string, and the option's own check
    // or number conversion then deals with that.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--tcp") {
      tcp = next();
    } else if (arg == "--pty") {
      pty = true;
      // LINK is optional, so the next argument is taken only if it does not start with '-'. In
      // "--pty --verbose" the second word stays an option, and in "--pty /tmp/conv" it becomes the
      // link.
      if (i + 1 < argc && argv[i + 1][0] != '-') ptyLink = argv[++i];
    } else if (arg == "--account") {
      FakeConv::Account a;
      if (!ParseAccount(next(), a)) {
        std::cerr << "bad --account (LOGIN:PASSWORD:LEVEL)\n";
        return 2;
      }
      // Accounts add up over repeated options. A single one is enough to keep the built-in
      // accounts out, as those are used only while this list is empty.
      accounts.push_back(a);
    } else if (arg == "--ident") {
      options.identification = next();
    } else if (arg == "--cid") {
      cidPath = next();
    } else if (arg == "--seed") {
      options.seed = static_cast<std::uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
    } else if (arg == "--journal-records") {
      journalRecords = std::atoi(next().c_str());
    } else if (arg == "--records-per-block") {
      recordsPerBlock = std::atoi(next().c_str());
    } else if (arg == "--loop-settle") {
      loopSettle = next();
    } else if (arg == "--delay") {
      const std::string v = next();
      const auto colon = v.find(':');
      char* end = nullptr;
      const long command = std::strtol(v.c_str(), &end, 0);
      // The number must end exactly at the colon, which refuses "0x16x:500" and a text without a
      // number before the colon gives command 0 only if it is written out. Base 0 accepts both
      // "0x16" and "22". The test for a missing colon comes first, so that npos is never added to
      // the pointer.
      if (colon == std::string::npos || end != v.c_str() + colon || command < 0 || command > 255) {
        std::cerr << "bad --delay (CMD:MS)\n";
        return 2;
      }
      delays.emplace_back(static_cast<int>(command), static_cast<unsigned>(std::strtoul(v.c_str() + colon + 1, nullptr, 10)));
    } else if (arg == "--live-clock") {
      liveClock = true;
    } else if (arg == "--renew-blocks") {
      renewBlocks = true;
    } else if (arg == "--silent-from-block") {
      silentFromBlock = std::atoi(next().c_str());
      if (silentFromBlock < 1 || silentFromBlock > 254) {
        std::cerr << "bad --silent-from-block (1..254)\n";
        return 2;
      }
    } else if (arg == "--deny-from-block" || arg == "--close-after-block" || arg == "--garble-from-block") {
      // A reference to the variable of the option at hand lets the three options share one
      // conversion and one range check. A value that is not a number becomes 0 and is refused.
      int& block = arg == "--deny-from-block"    ? denyFromBlock
                   : arg == "--close-after-block" ? closeAfterBlock
                                                  : garbleFromBlock;
      block = std::atoi(next().c_str());
      if (block < 1 || block > 254) {
        std::cerr << "bad " << arg << " (1..254)\n";
        return 2;
      }
    } else if (arg == "--garble") {
      const std::string v = next();
      char* end = nullptr;
      const long command = std::strtol(v.c_str(), &end, 0);
      // The empty text needs its own test: strtol would return 0 with end at the terminator, and
      // the value would pass as command 0.
      if (v.empty() || *end != '\0' || command < 0 || command > 255) {
        std::cerr << "bad --garble (CMD, e.g. 0x17)\n";
        return 2;
      }
      garbled.push_back(static_cast<int>(command));
    } else if (arg == "--fail-write-at-block") {
      const std::string v = next();
      failWriteAt = std::atoi(v.c_str());
      // Without ":FROM" the default of 1 stays, so every write fails. atoi stops at the colon, so
      // "3:2" gives block 3 from the second write on.
      if (const auto colon = v.find(':'); colon != std::string::npos) failFromWrite = std::atoi(v.c_str() + colon + 1);
      if (failWriteAt < 1 || failWriteAt > 11 || failFromWrite < 1) {
        std::cerr << "bad --fail-write-at-block (N[:FROM], N 1..11)\n";
        return 2;
      }
    } else if (arg == "--break-write-at-block") {
      const std::string v = next();
      const auto colon = v.find(':');
      breakWriteAt = std::atoi(v.c_str());
      // Without a colon the word is empty, which matches none of the four known ones, so the
      // option is refused below.
      breakWriteHow = colon == std::string::npos ? std::string() : v.substr(colon + 1);
      const bool known = breakWriteHow == "silent" || breakWriteHow == "close" || breakWriteHow == "garbled" ||
                         breakWriteHow == "deny";
      if (breakWriteAt < 1 || breakWriteAt > 11 || !known) {
        std::cerr << "bad --break-write-at-block (N:silent|close|garbled|deny, N 1..11)\n";
        return 2;
      }
    } else if (arg == "--silent-direction") {
      const int direction = std::atoi(next().c_str());
      if (direction < 1 || direction > 12) {
        std::cerr << "bad --silent-direction (1..12)\n";
        return 2;
      }
      silentDirections.push_back(direction);
    } else if (arg == "--one-client") {
      oneClient = true;
    } else if (arg == "--bad-step") {
      const std::string v = next();
      const auto colon = v.find(':');
      char* end = nullptr;
      const long command = std::strtol(v.c_str(), &end, 0);
      // -1 only fills the place when there is no colon; the check below refuses that case anyway.
      const long sub = colon == std::string::npos ? -1 : std::strtol(v.c_str() + colon + 1, nullptr, 0);
      if (colon == std::string::npos || end != v.c_str() + colon || command < 0 || command > 255 || sub < 0 ||
          sub > 255) {
        std::cerr << "bad --bad-step (CMD:SUB)\n";
        return 2;
      }
      badSteps.emplace_back(static_cast<int>(command), static_cast<int>(sub));
    } else if (arg == "--refuse") {
      const std::string v = next();
      Refusal r{-1, -1, -1, -1};
      char* end = nullptr;
      r.command = static_cast<int>(std::strtol(v.c_str(), &end, 0));
      if (*end == ':') r.subCode = static_cast<int>(std::strtol(end + 1, &end, 0));
      // The status pair must be exactly four characters long. Anything else leaves statusClass at
      // -1, which the check below refuses.
      if (*end == ':' && std::strlen(end + 1) == 4) {
        // Base 10 is needed here, unlike for the command and sub-code: with base 0 the leading
        // zero of "0305" would make it octal, 197. Read as 305 it splits into class 3 and code 5.
        const int pair = static_cast<int>(std::strtol(end + 1, &end, 10));
        if (*end == '\0') {
          r.statusClass = pair / 100;
          r.statusCode = pair % 100;
        }
      }
      if (r.command < 0 || r.command > 255 || r.subCode < 0 || r.subCode > 255 || r.statusClass < 0) {
        std::cerr << "bad --refuse (CMD:SUB:CCSS, e.g. 0x1C:0:0305)\n";
        return 2;
      }
      refusals.push_back(r);
    } else if (arg == "--bad-user-page") {
      badUserPage = std::atoi(next().c_str());
      if (badUserPage < 1 || badUserPage > 4) {
        std::cerr << "bad --bad-user-page (1..4)\n";
        return 2;
      }
    } else if (arg == "--journal-pause") {
      journalPauseMs = std::atoi(next().c_str());
    } else if (arg == "--device-events") {
      deviceEvents = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else {
      // Every unknown argument ends here, and so does --help, which differs only in its exit code
      // of 0.
      Usage();
      return arg == "--help" ? 0 : 2;
    }
  }
  // At least one way in is required; both may be given, and the same device is then served through
  // both.
  if (tcp.empty() && !pty) {
    Usage();
    return 2;
  }
  if (accounts.empty()) {
    accounts = {{"Admin", "FlintFlint47?", 4}, {"operator", "Operator-3", 3}, {"user", "User-2", 2},
                {"reader", "Reader-1", 1}};
  }
  // The accounts must be in the options before the device is built from them.
  options.accounts = accounts;

  FakeConv::FakeDevice device(options);
  LoadSampleConfiguration(device);
  if (!cidPath.empty()) {
    std::ifstream in(cidPath, std::ios::binary);
    const FakeConv::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name;
    // The iterators read straight from the stream's buffer and do not set the stream's flags, so
    // this tests whether the file could be opened. An empty file passes and is stored with no
    // bytes.
    if (!in.good() && !in.eof()) {
      std::cerr << "cannot read " << cidPath << "\n";
      return 2;
    }
    // Only the last part of the path is kept: "dir/unit.cid" is stored as "unit.cid". The
    // conversion to Windows-1251 fails for a name with characters that code page lacks, and the
    // program stops rather than store a changed name.
    if (!Lib_Text::ToCp1251(CString(std::filesystem::path(cidPath).filename().string()), name)) {
      std::cerr << "the file name must be representable in Windows-1251\n";
      return 2;
    }
    device.State().SetCidFile(name, bytes);
  }
  // 0 is passed on as well as a positive number; only a negative one leaves the journals as the
  // device made them.
  if (journalRecords >= 0) {
    for (auto j : {FakeConv::Journal::Operational, FakeConv::Journal::Command, FakeConv::Journal::Technological,
                   FakeConv::Journal::Access}) {
      device.Journals().FillJournal(j, static_cast<unsigned>(journalRecords));
    }
  }
  // This must follow the filling above, which also covers the operational journal and would
  // replace these records. The count comes from --journal-records, or is 5 without it.
  if (deviceEvents) {
    device.Journals().SetJournal(FakeConv::Journal::Operational,
                                 DeviceLikeOperationalJournal(journalRecords >= 0 ? static_cast<unsigned>(journalRecords) : 5));
  }
  if (recordsPerBlock > 0) device.Journals().SetRecordsPerBlock(static_cast<unsigned>(recordsPerBlock));
  if (!loopSettle.empty()) device.Journals().SetLoopTestSettling(std::atoi(loopSettle.c_str()));
  // Plausible loop times, a little longer for each command: 10.000 ms, 10.125 ms, ...
  device.Journals().SetLoopTestResult(80, 1);
  if (journalPauseMs > 0) {
    // A slow line: each journal and archive reply comes after a pause.
    for (const std::uint8_t command : {0x18, 0x1E, 0x1F, 0x48}) {
      // The -1, here and in the faults below, keeps the fault in force for every matching request
      // instead of wearing off after a number of them.
      FakeConv::Fault slow = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
      // The edit leaves the reply as it is and only sleeps, which holds the reply back. It
      // captures the pause by value, so it does not depend on the variable in main().
      slow.edit = [journalPauseMs](FakeConv::Reply&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(journalPauseMs));
      };
      device.AddFault(FakeConv::RequestMatch::Command(command), slow);
    }
  }
  device.State().SetLiveClock(liveClock);
  for (const auto& [command, ms] : delays)
    device.AddFault(FakeConv::RequestMatch::Command(static_cast<std::uint8_t>(command)), FakeConv::Fault::Delayed(ms, -1));
  if (renewBlocks) {
    for (std::uint8_t command : kBlockCommands)
      device.AddFault(FakeConv::RequestMatch::Blocks(command), FakeConv::Fault::Renew(-1));
  }
  if (silentFromBlock > 0) {
    // A device that stops answering in the middle of a read.
    for (std::uint8_t command : kBlockCommands)
      device.AddFault(FakeConv::RequestMatch::Blocks(command, silentFromBlock),
                      FakeConv::Fault::Of(FakeConv::FaultKind::Silence, -1));
  }
  if (denyFromBlock > 0) {
    // A device that refuses the rest of a read.
    for (std::uint8_t command : kBlockCommands)
      device.AddFault(FakeConv::RequestMatch::Blocks(command, denyFromBlock), FakeConv::Fault::StatusPair(3, 2, 0, -1));
  }
  if (closeAfterBlock > 0) {
    // A device that drops the link in the middle of a read.
    for (std::uint8_t command : kBlockCommands) {
      // CloseLink alone lets the reply to the block go out and closes the link after it, so the
      // reader has blocks 1 to N when the link drops. Compare the "close" case of configuration
      // writes below.
      FakeConv::Fault close = FakeConv::Fault::Of(FakeConv::FaultKind::CloseLink, -1);
      device.AddFault(FakeConv::RequestMatch::Blocks(command, closeAfterBlock), close);
    }
  }
  if (garbleFromBlock > 0) {
    // A device whose replies come damaged from the middle of a read on.
    for (std::uint8_t command : kBlockCommands)
      device.AddFault(FakeConv::RequestMatch::Blocks(command, garbleFromBlock),
                      FakeConv::Fault::Of(FakeConv::FaultKind::BadCrc, -1));
  }
  for (int command : garbled)
    device.AddFault(FakeConv::RequestMatch::Command(static_cast<std::uint8_t>(command)),
                    FakeConv::Fault::Of(FakeConv::FaultKind::BadCrc, -1));
  // Called without a test: when the option is absent this passes block 0, which lies outside the
  // 1..11 the option accepts.
  device.State().FailWriteAtBlock(failWriteAt, failFromWrite);
  if (breakWriteAt > 0) {
    // A write the link breaks off part-way: blocks 1 to N-1 are acknowledged
    // and taken.
    const FakeConv::RequestMatch from = FakeConv::RequestMatch::Blocks(kCmdWriteConfig, breakWriteAt);
    if (breakWriteHow == "silent") {
      // It stores the block; its reply is lost.
      device.AddFault(from, FakeConv::Fault::Of(FakeConv::FaultKind::LostReply, -1));
    } else if (breakWriteHow == "close") {
      // Two faults on the same requests work together: Silence holds back the reply and CloseLink
      // closes the link. With CloseLink alone, block N would still be acknowledged first.
      device.AddFault(from, FakeConv::Fault::Of(FakeConv::FaultKind::Silence, -1));
      device.AddFault(from, FakeConv::Fault::Of(FakeConv::FaultKind::CloseLink, -1));
    } else if (breakWriteHow == "garbled") {
      // The damage is in the reply only. The request itself is carried out, so the block is stored
      // although the writer cannot tell.
      device.AddFault(from, FakeConv::Fault::Of(FakeConv::FaultKind::BadCrc, -1));
    } else {
      // This branch is "deny", as the parser accepts no word other than the four.
      device.AddFault(from, FakeConv::Fault::StatusPair(3, 2, 0, -1));
    }
  }
  for (const Refusal& r : refusals) {
    // Matches the command and the sub-code together, so other steps of the same command are still
    // answered. "0x1C:0:0305" refuses sub-code 0 of 0x1C with the pair 3, 5 and leaves sub-code 1
    // alone.
    device.AddFault(FakeConv::RequestMatch::Step(static_cast<std::uint8_t>(r.command), static_cast<std::uint8_t>(r.subCode)),
                    FakeConv::Fault::StatusPair(static_cast<std::uint8_t>(r.statusClass),
                                                static_cast<std::uint8_t>(r.statusCode), 0, -1));
  }
  // The parser has limited the direction to 1..12, so the cast to one byte loses nothing.
  for (int direction : silentDirections) device.Journals().SetRemoteSilent(static_cast<std::uint8_t>(direction), true);
  for (const auto& [command, sub] : badSteps) {
    FakeConv::Fault wrong = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
    // The captures are written as command = command because C++17 does not let a lambda capture
    // structured bindings directly.
    wrong.edit = [command = command, sub = sub](FakeConv::Reply& r) {
      // The fault matches every reply to the command, so the edit itself must pick out the
      // sub-code. Adding 0x40 to a byte always gives a different byte, also when it wraps: 1
      // becomes 0x41 and 0xF0 becomes 0x30.
      if (r.command == command && r.subCode == sub) r.subCode = static_cast<std::uint8_t>(sub + 0x40);
    };
    device.AddFault(FakeConv::RequestMatch::Command(static_cast<std::uint8_t>(command)), wrong);
  }
  if (badUserPage) {
    FakeConv::Fault wrong = FakeConv::Fault::Of(FakeConv::FaultKind::Custom, -1);
    wrong.edit = [badUserPage](FakeConv::Reply& r) {
      // The page number is the third data byte, and the size test keeps short replies from being
      // indexed. Adding 4 turns pages 1..4 into 5..8, so the wrong number can never be that of
      // another real page: 2 becomes 6.
      if (r.data.size() > 3 && r.data[2] == badUserPage) r.data[2] = static_cast<std::uint8_t>(badUserPage + 4);
    };
    device.AddFault(FakeConv::RequestMatch::SessionOp(0x0601), wrong);
  }
  if (verbose) {
    // Damaged frames are reported as well as good ones. The lines go to stderr, which keeps stdout
    // for the addresses printed below.
    device.SetObserver([](const FakeConv::ReceivedFrame& f) {
      std::fprintf(stderr, "frame: %s command 0x%02X sub-code %u data %zu bytes\n", f.valid ? "ok" : "damaged",
                   f.frame.command, f.frame.subCode, f.frame.data.size());
    });
  }
  // Declared after the device it works on, so it is also destroyed before it.
  FakeConv::FakeServer server(device);
  server.ServeOneClient(oneClient);
  std::string error;
  if (!tcp.empty()) {
    std::string address = tcp;
    unsigned port = 48666;
    if (const auto colon = tcp.find(':'); colon != std::string::npos) {
      address = tcp.substr(0, colon);
      port = static_cast<unsigned>(std::atoi(tcp.c_str() + colon + 1));
    }
    // rfind with position 0 tests the start of the text only. Names are not resolved here, so
    // "localhost" is refused, and so is ":5000" with its empty address.
    if (address.rfind("127.", 0) != 0) {
      std::cerr << "only loopback addresses (127.0.0.0/8) are served\n";
      return 2;
    }
    if (!server.ListenTcp(address, static_cast<std::uint16_t>(port), &error)) {
      std::cerr << error << "\n";
      return 1;
    }
    // The port is asked from the server rather than repeated from the option. endl flushes the
    // line, so a script that reads the output through a pipe gets it while the program goes on
    // running.
    std::cout << "TCP: " << address << ":" << server.TcpPort() << std::endl;
  }
  if (pty) {
    // An empty ptyLink means that no link was asked for; the slave path printed below is then the
    // way to reach the pseudo-terminal.
    if (!server.OpenPty(ptyLink, &error)) {
      std::cerr << error << "\n";
      return 1;
    }
    std::cout << "pseudo-terminal: " << server.PtySlavePath();
    if (!ptyLink.empty()) std::cout << " (link " << ptyLink << ")";
    std::cout << std::endl;
  }

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Must come before Start(): a new thread inherits the signal mask of the one that creates it.
  // With the signals left unblocked in some thread, Ctrl+C could end the process there by default
  // action, without reaching sigwait() and Stop().
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  server.Start();
  int sig = 0;
  // The main thread sleeps here for the life of the program. The signal is taken as an ordinary
  // return value and not in a handler, so Stop() may do work that is not allowed inside a signal
  // handler.
  sigwait(&set, &sig);
  server.Stop();
  return 0;
}
