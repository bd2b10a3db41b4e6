// Request handlers of the fake converter: command counters and loop test,
// device control, event journals and access archive, remote devices.
#include <algorithm>

#include "fake_device.h"
#include "fake_device_state.h"
#include "fake_journals.h"

namespace FakeConv {

namespace {

// A command here takes effect only through Register. Those handled by OnRemote or OnControl also
// need a case in that method's switch, or they fall to its default and get the 3, 4 status.
constexpr std::uint8_t kCmdReadCounters = 0x17;
constexpr std::uint8_t kCmdEventsOperational = 0x18;
constexpr std::uint8_t kCmdEventsTechnological = 0x1E;
constexpr std::uint8_t kCmdEventsCommand = 0x1F;
constexpr std::uint8_t kCmdLoopTest = 0x29;
constexpr std::uint8_t kCmdAccessArchive = 0x48;
constexpr std::uint8_t kCmdResetCounters = 0x6B;
constexpr std::uint8_t kCmdSaveConfig = 0x73;
constexpr std::uint8_t kCmdDeployDate = 0x78;
constexpr std::uint8_t kCmdEthAccess = 0x79;
constexpr std::uint8_t kCmd61850Mode = 0x7A;
constexpr std::uint8_t kCmdRestart = 0x8A;
constexpr std::uint8_t kCmdRemoteConfig = 0x8C;
constexpr std::uint8_t kCmdRemoteStatus = 0x8D;
constexpr std::uint8_t kCmdRemoteOperational = 0x8E;
constexpr std::uint8_t kCmdRemoteTechnological = 0x8F;
constexpr std::uint8_t kCmdRemoteCommand = 0x90;

// A refusal goes out under kCmdSession instead of the request's own command, while the sub-code is
// echoed, so it can be told apart from a normal answer.
Reply Status(const Frame& rq, std::uint8_t cls, std::uint8_t code) { return {kCmdSession, rq.subCode, {cls, code, 0, 0}}; }

// The text is "OK" or "NO" followed by zeros, so size must be at least 2.
Reply Ack(const Frame& rq, bool ok, std::size_t size = 8) {
  Reply r{rq.command, rq.subCode, Bytes(size, 0)};
  r.data[0] = ok ? 'O' : 'N';
  r.data[1] = ok ? 'K' : 'O';
  return r;
}

// Frame data is a whole number of 32-bit words; the tool ignores bytes after
// the last whole record.
void PadToWords(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

std::size_t RecordSize(Journal j) { return j == Journal::Access ? kAccessRecordSize : kEventRecordSize; }

// The loop-test entries (index into the 96 results) that a code selects.
std::vector<std::size_t> TestedEntries(std::uint8_t code) {
  std::vector<unsigned> commands;
  // The low five bits choose the commands: 1 to 24 one command, 25 to 27 a group of eight, 28 all
  // of them. With 0 or 29 to 31 the result is empty, unless bit 0x40 is set, which overrides the
  // selector.
  const unsigned selector = code & 0x1F;
  if (code & 0x40) {
    for (unsigned c = 1; c <= 24; ++c) commands.push_back(c);
  } else if (selector >= 1 && selector <= 24) {
    commands.push_back(selector);
  } else if (selector >= 25 && selector <= 27) {
    // Selector 26 gives commands 9 to 16.
    for (unsigned c = 1; c <= 8; ++c) commands.push_back((selector - 25) * 8 + c);
  } else if (selector == 28) {
    for (unsigned c = 1; c <= 24; ++c) commands.push_back(c);
  }
  // Bit 0x80 picks the upper 48 results, and within each 48 bit 0x20 picks the second 24. Code
  // 0xA3 is therefore 48 + 24 + 3 - 1 = entry 74.
  const std::size_t base = (code & 0x80) ? 48 : 0;
  std::vector<std::size_t> out;
  for (unsigned c : commands) {
    // Bit 0x40 takes both halves of the 48 at once, so 0x20 has no effect with it.
    if (code & 0x40) {
      out.push_back(base + c - 1);
      out.push_back(base + 24 + c - 1);
    } else {
      out.push_back(base + ((code & 0x20) ? 24 : 0) + c - 1);
    }
  }
  return out;
}

}  // namespace

// Sub-code 0 opens the journal and rewinds it; every other sub-code asks for a block. The block
// number is not turned into a position: any number that differs from the last one served moves on
// to the next records.
std::optional<Reply> FakeJournals::OnJournal(JournalState& state, Journal kind, const Frame& rq) {
  const JournalContent& c = state.content;
  Served& s = state.served;
  if (rq.subCode == 0) {
    // A non-negative announced count replaces the real one, so the header may disagree with the
    // records that follow. It is sent low byte first: 300 goes out as 0x2C, 0x01.
    const std::size_t n = c.announced < 0 ? c.records.size() : static_cast<std::size_t>(c.announced);
    Reply r{rq.command, 0, {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}};
    r.data.insert(r.data.end(), c.readTime.begin(), c.readTime.end());
    // With -1 as the last sub-code, the first block request always counts as new. The stale
    // replies still owed survive the rewind.
    s = Served{-1, 0, 0, {}, s.stale};
    return r;
  }
  // lastSub and the cursor stay as they are here, so repeating the request gets the new block once
  // the stale replies are used up.
  if (s.stale > 0 && s.lastSub >= 0 && rq.subCode != s.lastSub) {
    --s.stale;  // the previous block's reply once more
    return Reply{rq.command, static_cast<std::uint8_t>(s.lastSub), s.lastData};
  }
  if (rq.subCode != s.lastSub) {  // a new block; the same number again is a resend
    // The cursor moves by what the previous block held, which is 0 after opening. With 20 records
    // and 8 per block, the blocks start at 0, 8 and 16, and the fourth is empty.
    s.cursor += s.count;
    const std::size_t perBlock = kind == Journal::Access ? std::min<std::size_t>(m_recordsPerBlock, 8) : m_recordsPerBlock;
    // The inner min keeps the unsigned subtraction from wrapping if the cursor lies beyond the end
    // of the records.
    s.count = std::min(perBlock, c.records.size() - std::min(s.cursor, c.records.size()));
    s.lastData.clear();
    // Past the end the count stays 0, so the cursor rests and each further block number gets the
    // end mark again.
    if (s.count == 0) {
      const std::uint8_t mark = kind == Journal::Access ? 0xAA : 0xFF;
      s.lastData = {mark, mark, 0, 0};
    } else {
      for (std::size_t i = 0; i < s.count; ++i) {
        const Bytes& rec = c.records[s.cursor + i];
        // A short record is filled with zeros and a long one cut, so record boundaries stay at
        // fixed offsets.
        Bytes fixed(RecordSize(kind), 0);
        std::copy_n(rec.begin(), std::min(rec.size(), fixed.size()), fixed.begin());
        s.lastData.insert(s.lastData.end(), fixed.begin(), fixed.end());
      }
      PadToWords(s.lastData);
    }
    s.lastSub = rq.subCode;
  }
  return Reply{rq.command, rq.subCode, s.lastData};
}

std::optional<Reply> FakeJournals::OnCounters(const Frame& rq) {
  if (rq.subCode < 1 || rq.subCode > 3) return Status(rq, 3, 4);
  Reply r{rq.command, rq.subCode, {}};
  if (rq.subCode == 3) {
    // Loop-test results read "no answer yet" (above 7500, another value at
    // each reading) until they settle.
    if (m_changesLeft != 0) {
      // The tick makes each reading differ from the one before, within 7501 to 27500. A negative
      // m_changesLeft is not counted down, so such a test never settles.
      ++m_tick;
      for (std::size_t e : TestedEntries(m_loopCode))
        m_loopResults[e] = static_cast<std::uint16_t>(7501 + m_tick % 20000);
      if (m_changesLeft > 0) --m_changesLeft;
    } else if (m_loopStarts > 0) {
      for (std::size_t e : TestedEntries(m_loopCode))
        m_loopResults[e] = static_cast<std::uint16_t>(m_settledBase + m_settledStep * static_cast<int>(e));
    }
    r.data = Page3();
    return r;
  }
  const auto& values = rq.subCode == 1 ? m_page1 : m_page2;
  r.data.assign(kCounterPageSize, 0);
  // Counters go out low byte first, four bytes each: 0x01020304 becomes 04 03 02 01.
  for (std::size_t i = 0; i < values.size(); ++i)
    for (int k = 0; k < 4; ++k) r.data[4 * i + k] = static_cast<std::uint8_t>(values[i] >> (8 * k));
  return r;
}

std::optional<Reply> FakeJournals::OnResetCounters(const Frame& rq) {
  m_page1.fill(0);
  m_page2.fill(0);
  m_alarmCounters.fill(0);
  return Ack(rq, true);
}

std::optional<Reply> FakeJournals::OnLoopTest(const Frame& rq) {
  if (rq.data.empty()) return Ack(rq, false);
  m_loopCode = rq.data[0];
  ++m_loopStarts;
  // With m_settling at 2, two readings of page 3 are unsettled and the third gives the final
  // values.
  m_changesLeft = m_settling;
  // Only the selected entries are cleared; results of earlier tests on other entries remain.
  for (std::size_t e : TestedEntries(m_loopCode)) m_loopResults[e] = 0;
  return Ack(rq, true);
}

std::optional<Reply> FakeJournals::OnRemote(const Frame& rq) {
  if (rq.data.size() < 4 || rq.data[0] < 1 || rq.data[0] > kDirections) return Status(rq, 3, 4);
  Remote& remote = RemoteOf(rq.data[0]);
  // Silence is tested before reachability, so a silent direction yields no Reply at all, not even
  // a status.
  if (remote.silent) return std::nullopt;
  if (!remote.reachable) return Status(rq, 3, 4);
  switch (rq.command) {
    case kCmdRemoteConfig:
      if (rq.subCode < 1 || rq.subCode > 11) return Status(rq, 3, 4);
      return Reply{rq.command, rq.subCode, remote.blocks[rq.subCode - 1u]};
    case kCmdRemoteStatus:
      if (rq.subCode > 1) return Status(rq, 3, 4);
      return Reply{rq.command, rq.subCode, remote.status[rq.subCode]};
    case kCmdRemoteOperational:
      // Each remote journal has its own JournalState, so reading one does not move the position in
      // another.
      return OnJournal(remote.journals[0], Journal::Operational, rq);
    case kCmdRemoteCommand:
      return OnJournal(remote.journals[1], Journal::Command, rq);
    case kCmdRemoteTechnological:
      return OnJournal(remote.journals[2], Journal::Technological, rq);
    default:
      return Status(rq, 3, 4);
  }
}

std::optional<Reply> FakeJournals::OnControl(FakeDevice& device, const Frame& rq) {
  switch (rq.command) {
    case kCmdSaveConfig:
      ++m_saves;
      return Ack(rq, true);
    case kCmdRestart: {
      ++m_restarts;
      Reply r = Ack(rq, true, 4);
      r.closeLink = true;
      return r;
    }
    case kCmdDeployDate:
      if (rq.data.size() < 4) return Ack(rq, false);
      device.State().SetCommissioningDate(rq.data[0], rq.data[1], rq.data[2]);
      return Ack(rq, true);
    case kCmdEthAccess:
      if (rq.data.size() < 4) return Ack(rq, false);
      // Both bytes must carry the same pattern; a mixed pair is refused and leaves the access
      // setting unchanged.
      if (rq.data[0] == 0x55 && rq.data[1] == 0x55) {
        device.State().SetEthernetAccess(0);
      } else if (rq.data[0] == 0xAA && rq.data[1] == 0xAA) {
        device.State().SetEthernetAccess(1);
      } else {
        return Ack(rq, false);
      }
      return Ack(rq, true);
    case kCmd61850Mode: {
      if (rq.data.size() < 4) return Ack(rq, false);
      std::uint8_t b = device.State().StatusByte(0, 85);
      // Only bits 0x20 and 0x40 are replaced. A status of 0xD1 with data 1, 0 becomes 0xB1.
      b = static_cast<std::uint8_t>((b & ~0x60) | (rq.data[0] ? 0x20 : 0) | (rq.data[1] ? 0x40 : 0));
      device.State().Set61850Mode(b);
      return Ack(rq, true);
    }
    default:
      return Status(rq, 3, 4);
  }
}

void FakeJournals::Register(FakeDevice& device) {
  // Every handler runs under m_mutex, which is not recursive, so the On methods must not lock it
  // again.
  auto locked = [this](auto fn) {
    return [this, fn](Session&, const Frame& rq) -> std::optional<Reply> {
      std::lock_guard<std::mutex> lock(m_mutex);
      return fn(rq);
    };
  };
  const std::pair<std::uint8_t, Journal> journals[] = {{kCmdEventsOperational, Journal::Operational},
                                                       {kCmdEventsCommand, Journal::Command},
                                                       {kCmdEventsTechnological, Journal::Technological},
                                                       {kCmdAccessArchive, Journal::Access}};
  for (const auto& [command, kind] : journals) {
    device.SetHandler(command, locked([this, kind = kind](const Frame& rq) {
      return OnJournal(m_journals[static_cast<std::size_t>(kind)], kind, rq);
    }));
  }
  device.SetHandler(kCmdReadCounters, locked([this](const Frame& rq) { return OnCounters(rq); }));
  device.SetHandler(kCmdResetCounters, locked([this](const Frame& rq) { return OnResetCounters(rq); }));
  device.SetHandler(kCmdLoopTest, locked([this](const Frame& rq) { return OnLoopTest(rq); }));
  for (std::uint8_t c : {kCmdRemoteConfig, kCmdRemoteStatus, kCmdRemoteOperational, kCmdRemoteTechnological,
                         kCmdRemoteCommand}) {
    device.SetHandler(c, locked([this](const Frame& rq) { return OnRemote(rq); }));
  }
  FakeDevice* dev = &device;
  for (std::uint8_t c : {kCmdSaveConfig, kCmdRestart, kCmdDeployDate, kCmdEthAccess, kCmd61850Mode}) {
    device.SetHandler(c, locked([this, dev](const Frame& rq) { return OnControl(*dev, rq); }));
  }
}

// The handlers hold a bare pointer to this object, so the caller must keep the returned pointer
// for as long as the device may call them.
std::shared_ptr<FakeJournals> RegisterJournalRequests(FakeDevice& device) {
  auto journals = std::make_shared<FakeJournals>();
  journals->Register(device);
  return journals;
}

}  // namespace FakeConv
