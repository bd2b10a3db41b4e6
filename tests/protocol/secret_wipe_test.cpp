// No memory that held a password goes back to the heap unwiped: while an
// account change runs, every block the program frees is looked at before it
// goes (freed_block_watch.h).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "freed_block_watch.h"
#include "test_support.h"

namespace {

using namespace ProtocolTest;

// A device on in-memory port operations that copy nothing of what is sent:
// each frame written releases the next reply, made before the watch.
class QuietLine {
 public:
  explicit QuietLine(std::vector<Bytes> replies) : m_replies(std::move(replies)) {}
  T_Request Request() {
    T_Request rq;
    rq.write = [this](char*, unsigned n, bool) -> unsigned long {
      if (m_next < m_replies.size()) {
        const Bytes& r = m_replies[m_next++];
        std::memcpy(m_input.data() + m_have, r.data(), r.size());
        m_have += r.size();
      }
      return n;
    };
    rq.read = [this](char* b, unsigned n, bool) -> unsigned long {
      const std::size_t k = std::min<std::size_t>(n, m_have - m_at);
      std::memcpy(b, m_input.data() + m_at, k);
      m_at += k;
      return k;
    };
    rq.close = [] { return 1; };
    rq.notify = [](int, void*) {};
    return rq;
  }

 private:
  std::vector<Bytes> m_replies;
  std::size_t m_next = 0;
  std::array<BYTE, 4096> m_input{};
  std::size_t m_have = 0, m_at = 0;
};

// The status of an account change, echoing sub-code 1.
Bytes Status(BYTE cls, BYTE code) { return StatusFrame(cls, code, 0, 0x11223344, 1); }

struct SecretCase {
  const char* name;
  bool create;           // a new account; else a password change
  bool askedAgain;       // the first reply fails its checks: the record goes a second time
};
void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

class SecretWipe : public ::testing::TestWithParam<SecretCase> {};

TEST_P(SecretWipe, NoFreedBlockHoldsThePassword) {
  const SecretCase& c = GetParam();
  PauseRecorder pauses;
  ConnectionContext context;
  T_Protocol_DALVConv protocol(&context);
  static const char kOld[] = "Pw-Secret-Old-17";
  static const char kNew[] = "Pw-Secret-New-29";
  std::array<BYTE, 36> record{};
  record[0] = c.create ? 8 : 4;
  record[1] = 1;
  std::memcpy(record.data() + 2, c.create ? "newcomer" : kOld, c.create ? 8 : 16);
  std::memcpy(record.data() + 18, kNew, 16);
  if (c.create) record[34] = 2;
  const Bytes done = c.create ? Status(8, 2) : Status(4, 2);
  std::vector<Bytes> replies;
  if (c.askedAgain) replies.push_back(WithBadCrc(done));
  replies.push_back(done);
  QuietLine line(std::move(replies));
  T_Request rq = line.Request();
  FreedBlockWatch::Start(kOld, kNew);
  const int kept = c.create ? protocol.DoCreateUser(rq, record.data()) : protocol.DoChangePassword(rq, record.data());
  const int blocksWithASecret = FreedBlockWatch::Stop();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(protocol.Result(), ToByte(Res::RES_OK));
  EXPECT_EQ(pauses.Pauses().size(), c.askedAgain ? 1u : 0u);
  EXPECT_EQ(blocksWithASecret, 0) << "a freed block held the password";
}

INSTANTIATE_TEST_SUITE_P(Changes, SecretWipe,
                         ::testing::Values(SecretCase{"password_change", false, false},
                                           SecretCase{"password_change_sent_again", false, true},
                                           SecretCase{"new_account", true, false},
                                           SecretCase{"new_account_sent_again", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
