// Handlers of the fake converter for accounts, configuration, status, clock
// and the IEC 61850 file, on the state of fake_device_state.h.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "algorithms/crc.h"
#include "cp1251.h"
#include "fake_device.h"
#include "fake_device_state.h"

namespace FakeConv {
namespace {

constexpr std::uint8_t kCmdReadConfig = 0x16;
constexpr std::uint8_t kCmdReadClock = 0x19;
constexpr std::uint8_t kCmdReadStatus = 0x1C;
constexpr std::uint8_t kCmdSetClock = 0x6C;
constexpr std::uint8_t kCmdWriteConfig = 0x72;
constexpr std::uint8_t kCmdWriteFile = 0xC8;
constexpr std::uint8_t kCmdReadFile = 0xC9;
constexpr std::uint8_t kCmdFileFinal = 0xD1;

// The high byte returns as the first data byte of a successful reply: 0x0401 is answered with 4,
// 0x0A01 with 10.
constexpr std::uint16_t kOpChangePassword = 0x0401;
constexpr std::uint16_t kOpUserCount = 0x0501;
constexpr std::uint16_t kOpUserPage = 0x0601;
constexpr std::uint16_t kOpDeleteUser = 0x0701;
constexpr std::uint16_t kOpCreateUser = 0x0801;
constexpr std::uint16_t kOpRenameUser = 0x0901;
constexpr std::uint16_t kOpSetRights = 0x0A01;

// A chunk follows a 4-byte offset and a length byte: 5 + 53 = 58 bytes, within the 60 of a file
// reply.
constexpr unsigned kChunkMax = 53;
// The first part of the name starts at byte 6 and so ends at 58 too; longer names continue in step
// 1.
constexpr unsigned kNamePart1 = 52;

std::uint32_t Le32(const std::uint8_t* p) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int. Callers make sure that four bytes are there.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The computer's local time as the device's clock: milliseconds within the
// minute, minute, hour, day, month, year within the century.
DeviceTime7 LocalTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Fits 16 bits even in a leap second (60999 at most). 12.345 s gives 12345 = 0x3039, stored as
  // 39 30.
  const unsigned withinMinute = static_cast<unsigned>(local.tm_sec) * 1000u + static_cast<unsigned>(ms);
  return {static_cast<std::uint8_t>(withinMinute & 0xFF), static_cast<std::uint8_t>(withinMinute >> 8),
          static_cast<std::uint8_t>(local.tm_min), static_cast<std::uint8_t>(local.tm_hour),
          static_cast<std::uint8_t>(local.tm_mday), static_cast<std::uint8_t>(local.tm_mon + 1),
          static_cast<std::uint8_t>(local.tm_year % 100)};
}

// Answers under command 0x47 whatever the request's command was, and echoes only its sub-code;
// Data below echoes both.
Reply Status(const Frame& rq, std::uint8_t cls, std::uint8_t code, std::uint8_t value = 0) {
  return Reply{0x47, rq.subCode, {cls, code, value, 0}};
}
Reply Data(const Frame& rq, Bytes data) { return Reply{rq.command, rq.subCode, std::move(data)}; }

// A 16-byte zero-padded field as a string up to its first zero byte.
std::string Field(const std::uint8_t* p, std::size_t n = 16) {
  // The length limit covers a field filled to its last byte, which has no zero to stop at.
  std::size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

std::uint32_t CrcOf(const Bytes& bytes) {
  // An empty file reports 0 without running the calculation.
  if (bytes.empty()) return 0;
  Lib_Algorithms::CRC::T_CRC32 crc;
  std::uint8_t le[4];
  crc.Calculate(le, bytes.data(), static_cast<unsigned>(bytes.size()), 0xFFFFFFFFu);
  return Le32(le);
}

// The slots hold text as it stands on the line, in CP1251, while the login's table holds UTF-8;
// these two convert between them.
std::string ToUtf8(const std::string& cp1251) { return Lib_Text::FromCp1251(cp1251.data(), cp1251.size()).ToUtf8(); }
std::string To1251(const std::string& utf8) {
  std::string out;
  Lib_Text::ToCp1251(CString(utf8), out);
  return out;
}

}  // namespace

// Each request handler locks st.m_mutex for its whole run. SyncAccounts, PushAccounts, Find and
// WriteStatus are called with it held and must not lock it again.
struct DeviceRequests {
  FakeDevice& device;
  DeviceState& st;

  // ---- accounts

  // The slots and the login's table agree before every account request: a
  // table the test replaced on either side wins.
  void SyncAccounts() {
    std::vector<Account>& accounts = device.AccountsForHandlers();
    std::vector<std::pair<std::string, std::string>> current;
    // Converted to CP1251 so that the table can be compared with m_lastAccounts, which is kept in
    // that form.
    for (const Account& a : accounts) current.emplace_back(To1251(a.login), To1251(a.password));
    // Slots set by a test take precedence over a changed table, and only once, since the flag is
    // cleared here.
    if (st.m_pushSlots) {
      st.m_pushSlots = false;
      PushAccounts();
    } else if (current != st.m_lastAccounts) {
      st.m_users = {};
      for (std::size_t i = 0; i < accounts.size() && i < kUserSlots; ++i) {
        UserSlot& u = st.m_users[i];
        // Cut to the 16 bytes that a field has on the line, so a longer login is found by its
        // first 16.
        u.login = current[i].first.substr(0, 16);
        u.password = current[i].second.substr(0, 16);
        u.role = accounts[i].level;
        u.userChanged = u.passwordChanged = u.roleChanged = st.m_clock;
      }
      // The uncut text is remembered. With the cut one, a login over 16 bytes would look changed
      // at each request, and the slots would be rebuilt every time, losing their change times.
      st.m_lastAccounts = current;
    }
  }
  // Needed after each change of a slot: it rebuilds the login's table, so the next login sees the
  // change, and records the same contents as last seen, so SyncAccounts does not take the
  // handler's own change for one made by a test.
  void PushAccounts() {
    std::vector<Account>& accounts = device.AccountsForHandlers();
    accounts.clear();
    st.m_lastAccounts.clear();
    for (const UserSlot& u : st.m_users) {
      if (u.login.empty()) continue;
      accounts.push_back(Account{ToUtf8(u.login), ToUtf8(u.password), u.role});
      st.m_lastAccounts.emplace_back(u.login, u.password);
    }
  }
  // An empty login marks a free slot and matches nothing. The result points into the slot table,
  // so callers change the account in place.
  UserSlot* Find(const std::string& login) {
    for (UserSlot& u : st.m_users)
      if (!u.login.empty() && u.login == login) return &u;
    return nullptr;
  }

  std::optional<Reply> Accounts(Session& s, const Frame& rq, std::uint16_t op) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    // Comes before the login check, so a table replaced by a test is taken over even when the
    // request is then refused.
    SyncAccounts();
    if (!s.loggedIn) return Status(rq, 3, 2);
    // Rights come from the level held in the session, not from the role in the slot.
    const bool admin = s.level >= 4;
    const Bytes& d = rq.data;
    switch (op) {
      case kOpUserCount: {
        const auto used = std::count_if(st.m_users.begin(), st.m_users.end(),
                                        [](const UserSlot& u) { return !u.login.empty(); });
        return Status(rq, 5, 2, static_cast<std::uint8_t>(used));
      }
      case kOpUserPage: {
        // Four pages of five slots: page 2 starts at slot 5, and page 4 ends at slot 19.
        if (d.size() < 4 || d[2] < 1 || d[2] > 4) return Status(rq, 3, 4);
        // 4 header bytes and 5 entries of 38 make 194, rounded up to 196 because frame data must
        // be a multiple of 4.
        Bytes page(196, 0);
        page[0] = 6;
        page[1] = 2;
        page[2] = d[2];
        page[3] = 1;
        for (std::size_t k = 0; k < 5; ++k) {
          const UserSlot& u = st.m_users[(d[2] - 1u) * 5 + k];
          std::uint8_t* r = page.data() + 4 + 38 * k;
          // A free slot keeps its place as 38 zero bytes, so the position of an entry always gives
          // its slot number.
          if (u.login.empty()) continue;
          std::memcpy(r, u.login.data(), std::min<std::size_t>(16, u.login.size()));
          r[16] = u.role;
          std::memcpy(r + 17, u.userChanged.data(), 7);
          std::memcpy(r + 24, u.passwordChanged.data(), 7);
          std::memcpy(r + 31, u.roleChanged.data(), 7);
        }
        return Reply{0x47, rq.subCode, std::move(page)};
      }
      case kOpChangePassword: {
        if (d.size() < 36) return Status(rq, 3, 4);
        UserSlot* u = Find(s.login);
        const std::string current = Field(d.data() + 2), next = Field(d.data() + 18);
        // There is no slot when the account of this session has been removed from the table
        // meanwhile.
        if (!u || u->password != current || next.empty()) return Status(rq, 4, 3);
        u->password = next;
        u->passwordChanged = st.m_clock;
        PushAccounts();
        return Status(rq, 4, 2);
      }
      case kOpCreateUser: {
        if (!admin) return Status(rq, 3, 5);
        if (d.size() < 36) return Status(rq, 3, 4);
        const std::string login = Field(d.data() + 2), password = Field(d.data() + 18);
        const std::uint8_t role = d[34];
        // A taken login has its own code, 4. An empty one is never found here and gets the general
        // refusal below.
        if (Find(login)) return Status(rq, 8, 4);
        // Starts at the second slot: the first is the administrator's and is not given to a new
        // user even when it is free.
        auto free = std::find_if(st.m_users.begin() + 1, st.m_users.end(),
                                 [](const UserSlot& u) { return u.login.empty(); });
        if (login.empty() || password.empty() || role < 1 || role > 4 || free == st.m_users.end())
          return Status(rq, 8, 3);
        *free = UserSlot{login, password, role, st.m_clock, st.m_clock, st.m_clock};
        PushAccounts();
        return Status(rq, 8, 2);
      }
      case kOpDeleteUser: {
        if (!admin) return Status(rq, 3, 5);
        if (d.size() < 18) return Status(rq, 3, 4);
        UserSlot* u = Find(Field(d.data() + 2));
        // The administrator's slot and the account of the requesting session cannot be deleted.
        // The others keep their slots, and the gap is reused by the next creation.
        if (!u || u == &st.m_users[0] || u->login == s.login) return Status(rq, 3, 4);
        *u = UserSlot{};
        PushAccounts();
        return Status(rq, 7, 2);
      }
      case kOpRenameUser: {
        if (!admin) return Status(rq, 3, 5);
        if (d.size() < 18) return Status(rq, 3, 4);
        const std::string login = Field(d.data() + 2);
        UserSlot& adminSlot = st.m_users[0];
        // Only the first slot can be renamed. Its present name is accepted again, another slot's
        // name is not. In this operation 3 reports success and 2 the refusal, the reverse of the
        // password, create and rights operations.
        if (login.empty() || adminSlot.login.empty() || (Find(login) && Find(login) != &adminSlot))
          return Status(rq, 9, 2);
        // Must run before the slot gets its new name, which the comparison needs in its old form.
        // A session left with the old login would no longer find its slot when changing the
        // password.
        if (s.login == adminSlot.login) s.login = login;
        adminSlot.login = login;
        adminSlot.userChanged = st.m_clock;
        PushAccounts();
        return Status(rq, 9, 3);
      }
      case kOpSetRights: {
        if (!admin) return Status(rq, 3, 5);
        if (d.size() < 19) return Status(rq, 3, 4);
        UserSlot* u = Find(Field(d.data() + 2));
        const std::uint8_t role = d[18];
        // The administrator's role is fixed, so at least that slot keeps its rights.
        if (!u || u == &st.m_users[0] || role < 1 || role > 4) return Status(rq, 10, 3);
        u->role = role;
        u->roleChanged = st.m_clock;
        PushAccounts();
        return Status(rq, 10, 2);
      }
      default:
        return Status(rq, 3, 4);
    }
  }

  // ---- configuration, status, clock

  std::optional<Reply> ReadConfig(const Frame& rq) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    if (rq.subCode < 1 || rq.subCode > kConfigBlocks) return Status(rq, 3, 4);
    const Block& b = st.m_blocks[rq.subCode - 1u];
    return Data(rq, Bytes(b.begin(), b.end()));
  }
  std::optional<Reply> WriteConfig(const Frame& rq) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    if (rq.subCode < 1 || rq.subCode > kConfigBlocks) return Status(rq, 3, 4);
    // Block 1 marks the start of a new pass over the configuration, and it counts even if the
    // block is then refused.
    if (rq.subCode == 1) ++st.m_writesStarted;
    // With m_failWriteAt = 3 and m_failFromWrite = 2 the first pass is accepted whole, and the
    // second is refused at block 3.
    const bool refused = rq.subCode == st.m_failWriteAt && st.m_writesStarted >= st.m_failFromWrite;
    if (rq.data.size() < kBlockSize || refused) return Data(rq, {'E', 'R', 0, 0, 0, 0, 0, 0});
    // Each block takes effect at once, so a pass refused halfway leaves its earlier blocks
    // written.
    std::memcpy(st.m_blocks[rq.subCode - 1u].data(), rq.data.data(), kBlockSize);
    ++st.m_blocksWritten;
    return Data(rq, {'O', 'K', 0, 0, 0, 0, 0, 0});
  }
  std::optional<Reply> ReadStatus(const Frame& rq) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    if (rq.subCode > 1) return Status(rq, 3, 4);
    const auto& page = st.m_status[rq.subCode];
    return Data(rq, Bytes(page.begin(), page.end()));
  }
  std::optional<Reply> ReadClock(const Frame& rq) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    // The reading is stored as well, because changes of accounts take their time stamps from
    // m_clock.
    if (st.m_liveClock) st.m_clock = LocalTimeNow();
    Bytes data(st.m_clock.begin(), st.m_clock.end());
    // Pads the seven time bytes to 8, a multiple of 4.
    data.push_back(0);
    return Data(rq, std::move(data));
  }
  std::optional<Reply> SetClock(const Frame& rq) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    if (rq.data.size() < 12) return Data(rq, {'N', 'O', 0, 0, 0, 0, 0, 0});
    // The time takes bytes 3 to 9 of the request. With the live clock on, the next reading
    // replaces it.
    std::memcpy(st.m_clock.data(), rq.data.data() + 3, 7);
    return Data(rq, {'O', 'K', 0, 0, 0, 0, 0, 0});
  }

  // ---- IEC 61850 file

  std::optional<Reply> ReadFile(const Frame& rq) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    const std::string& name = st.m_fileName;
    // 108 is what the two name replies can carry: 52 bytes in the first and 56 in the second.
    const std::size_t length = st.m_hasFile ? std::min<std::size_t>(name.size(), 108) : 0;
    Bytes d(60, 0);
    switch (rq.subCode) {
      case 0:
        if (!st.m_hasFile) return Data(rq, d);
        d[0] = static_cast<std::uint8_t>(length);
        // A name of 70 bytes is sent as 52 here and 18 in step 1, with the whole length 70 in both
        // replies.
        d[1] = static_cast<std::uint8_t>(std::min<std::size_t>(length, kNamePart1));
        PutLe32(d.data() + 2, static_cast<std::uint32_t>(st.m_file.size()));
        std::memcpy(d.data() + 6, name.data(), d[1]);
        return Data(rq, d);
      case 1:
        if (!st.m_hasFile) return Data(rq, d);
        d[0] = static_cast<std::uint8_t>(length);
        // The comparison keeps the unsigned subtraction from wrapping for names that fit the first
        // part.
        d[1] = static_cast<std::uint8_t>(length > kNamePart1 ? length - kNamePart1 : 0);
        std::memcpy(d.data() + 2, name.data() + kNamePart1, d[1]);
        return Data(rq, d);
      case 2: {
        Bytes crc(4, 0);
        // Spent by one reply: the next request gets the real CRC.
        if (st.m_faults.zeroCrc) st.m_faults.zeroCrc = false;
        else PutLe32(crc.data(), CrcOf(st.m_file));
        return Data(rq, crc);
      }
      case 3: {
        if (rq.data.size() < 4) return Status(rq, 3, 4);
        const std::uint32_t offset = Le32(rq.data.data());
        // The offset is checked first, so the subtraction cannot wrap. A file of 130 bytes is read
        // as 53, 53 and 24 bytes; an offset at or past the end gets an empty chunk.
        const std::size_t n =
            offset < st.m_file.size() ? std::min<std::size_t>(kChunkMax, st.m_file.size() - offset) : 0;
        PutLe32(d.data(), offset);
        if (st.m_faults.wrongOffsetReplies > 0) {
          --st.m_faults.wrongOffsetReplies;
          // Only the offset in the reply is wrong; the length and data are still those of the
          // chunk asked for.
          PutLe32(d.data(), offset + 1);
        }
        d[4] = static_cast<std::uint8_t>(n);
        if (n) std::memcpy(d.data() + 5, st.m_file.data() + offset, n);
        return Data(rq, d);
      }
      case 4:
        return Data(rq, Bytes(4, 0));
      default:  // 5: abandoned, no reply
        if (st.m_faults.answerAbandon) return Data(rq, Bytes(4, 0));
        return std::nullopt;
    }
  }

  // Lets a test replace the status of one step. Steps 0 to 5 are the sub-codes of WriteFile and 6
  // is FileFinal, but the CRC reply of step 2 does not pass through here. Only the reply changes:
  // a chunk answered with a failure may already be stored.
  Reply WriteStatus(const Frame& rq, int step, std::uint32_t status, Bytes extra = {}) {
    if (st.m_faults.failStep == step) status = st.m_faults.failStatus;
    // Too short for its status: nothing, or a chunk's status without the offset.
    if (st.m_faults.shortStatusStep == step) return Data(rq, step == 3 ? Bytes{0, 0, 0, 0} : Bytes{});
    Bytes d(4, 0);
    PutLe32(d.data(), status);
    d.insert(d.end(), extra.begin(), extra.end());
    return Reply{rq.command, rq.subCode, std::move(d)};
  }

  // The sub-codes are not in the order of a transfer: 0 and 1 bring the name, 3 the chunks, 2 asks
  // for the CRC, 4 checks the result, and then FileFinal installs the file. Until then the data
  // stays in m_incoming and the file served by ReadFile is unchanged.
  std::optional<Reply> WriteFile(const Frame& rq) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    auto& in = st.m_incoming;
    const Bytes& d = rq.data;
    switch (rq.subCode) {
      case 0:
        in = {};
        // The transfer was reset just before, so even a refused start discards what an earlier one
        // had collected.
        if (d.size() < 60 || d[0] == 0 || d[1] > kNamePart1) return WriteStatus(rq, 0, 2);
        in.started = true;
        in.length = d[0];
        in.size = Le32(d.data() + 2);
        in.name.assign(reinterpret_cast<const char*>(d.data() + 6), d[1]);
        return WriteStatus(rq, 0, 0);
      case 1:
        if (!in.started || d.size() < 60 || d[0] != in.length || d[1] > 56) return WriteStatus(rq, 1, 2);
        in.name.append(reinterpret_cast<const char*>(d.data() + 2), d[1]);
        // Both parts must add up to the announced length, as 52 + 18 for 70. A second copy of this
        // part would make 88 and be answered with 3.
        return WriteStatus(rq, 1, in.name.size() == in.length ? 0 : 3);
      case 3: {
        // The size test comes before d[4] is read, and the last test makes sure the announced
        // bytes are really there.
        if (!in.started || d.size() < 5 || d[4] > kChunkMax || d.size() < 5u + d[4]) return WriteStatus(rq, 3, 2);
        const std::uint32_t offset = Le32(d.data());
        // For a chunk that does not continue the data, the reply gives the number of bytes held.
        // With 53 held, offset 53 is stored and acknowledged as 53; if it had brought 53 bytes,
        // sending it again would add nothing and return 106.
        std::uint32_t acknowledged = static_cast<std::uint32_t>(in.bytes.size());
        if (st.m_faults.wrongOffsetReplies > 0) {
          --st.m_faults.wrongOffsetReplies;
          // The chunk is not stored in this case, so the sender has to repeat it.
          acknowledged = offset + 1;
        } else if (offset == in.bytes.size()) {
          in.bytes.insert(in.bytes.end(), d.begin() + 5, d.begin() + 5 + d[4]);
          acknowledged = offset;
        }
        Bytes ack(4, 0);
        PutLe32(ack.data(), acknowledged);
        return WriteStatus(rq, 3, 0, ack);
      }
      case 2: {
        // Remembered for two later steps: the check in step 4 needs it, and it decides whether an
        // abandoned transfer is answered.
        in.crcReported = true;
        Bytes crc(4, 0);
        std::uint32_t value = CrcOf(in.bytes);
        if (st.m_faults.wrongCrc) value += 1;
        // Overrides wrongCrc for one reply; wrongCrc itself stays in force until a test clears it.
        if (st.m_faults.zeroCrc) {
          st.m_faults.zeroCrc = false;
          value = 0;
        }
        PutLe32(crc.data(), value);
        return Data(rq, crc);
      }
      case 4:
        // The size announced in step 0 must have arrived in full and the CRC must have been asked
        // for. The device does not compare CRCs itself; that is left to the sender.
        in.verified = in.crcReported && in.bytes.size() == in.size;
        return WriteStatus(rq, 4, in.verified ? 0 : 1);
      default: {  // 5: abandoned; answered only when the CRC was reported (the tool then waits)
        // Worked out before the reset, which clears crcReported.
        const bool answer = in.crcReported || st.m_faults.answerAbandon;
        in = {};
        if (!answer) return std::nullopt;
        return WriteStatus(rq, 5, 0);
      }
    }
  }

  std::optional<Reply> FileFinal(const Frame& rq) {
    std::lock_guard<std::mutex> lock(st.m_mutex);
    auto& in = st.m_incoming;
    // Checked here as well as in WriteStatus, so an injected failure also leaves the old file in
    // place. The received data is kept then.
    const bool refused = st.m_faults.failStep == 6 || st.m_faults.shortStatusStep == 6;
    if (!in.verified || refused) return WriteStatus(rq, 6, 1);
    st.m_hasFile = true;
    st.m_fileName = in.name;
    st.m_file = in.bytes;
    in = {};
    return WriteStatus(rq, 6, 0);
  }
};

std::shared_ptr<DeviceState> RegisterDeviceRequests(FakeDevice& device) {
  auto state = std::make_shared<DeviceState>();
  // Holds only references to the device and the state, hence the shared pointer to the state in
  // each handler.
  auto rq = std::make_shared<DeviceRequests>(DeviceRequests{device, *state});
  // The handlers keep the state alive as long as the device keeps them.
  auto keep = [state, rq](auto member) {
    // Gives the device a handler with its own signature, while all handlers work on the same
    // DeviceRequests object.
    return [state, rq, member](Session& s, const Frame& f) { return member(*rq, s, f); };
  };
  for (std::uint16_t op : {kOpChangePassword, kOpUserCount, kOpUserPage, kOpDeleteUser, kOpCreateUser,
                           kOpRenameUser, kOpSetRights}) {
    // Accounts serves all these operations, so each handler carries the code it was registered
    // for.
    device.SetSessionOpHandler(op, keep([op](DeviceRequests& r, Session& s, const Frame& f) {
                                 return r.Accounts(s, f, op);
                               }));
  }
  auto plain = [&](std::uint8_t command, std::optional<Reply> (DeviceRequests::*fn)(const Frame&)) {
    // The session is dropped here, so these handlers make no check of login or rights themselves.
    device.SetHandler(command, keep([fn](DeviceRequests& r, Session&, const Frame& f) { return (r.*fn)(f); }));
  };
  plain(kCmdReadConfig, &DeviceRequests::ReadConfig);
  plain(kCmdWriteConfig, &DeviceRequests::WriteConfig);
  plain(kCmdReadStatus, &DeviceRequests::ReadStatus);
  plain(kCmdReadClock, &DeviceRequests::ReadClock);
  plain(kCmdSetClock, &DeviceRequests::SetClock);
  plain(kCmdReadFile, &DeviceRequests::ReadFile);
  plain(kCmdWriteFile, &DeviceRequests::WriteFile);
  plain(kCmdFileFinal, &DeviceRequests::FileFinal);
  // The same state the handlers use, so the caller can set contents and faults while the device
  // runs.
  return state;
}

}  // namespace FakeConv
