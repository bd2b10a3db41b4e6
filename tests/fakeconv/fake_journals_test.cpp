// The fake converter's journals, loop test and remote devices, straight
// through FakeDevice::Handle.
#include <gtest/gtest.h>

#include "fake_device.h"
#include "fake_journals.h"

using namespace FakeConv;

namespace {

// Each test starts with a logged-in session, whose number and challenge Send puts into every
// request.
class FakeJournalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This first request goes out with session 0 and a zero challenge; its reply supplies both for
    // the login.
    const Frame hello = Send(0x47, 1, {1, 1, 0, 0});
    m_session = hello.sessionId;
    Bytes login(36, 0);
    login[0] = 2;
    login[1] = 1;
    login[2] = 'A';
    const auto r = FakeDevice::LoginResponse(hello.challenge, "pw");
    // The response's four 32-bit words go low byte first into bytes 18 to 33, after the 16-byte
    // login field.
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 4; ++k) login[18 + 4 * i + k] = static_cast<std::uint8_t>(r[static_cast<std::size_t>(i)] >> (8 * k));
    m_challenge = hello.challenge;
    const Frame ok = Send(0x47, 0, login);
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without a
    // login.
    ASSERT_EQ(ok.data.at(0), 3);
    ASSERT_EQ(ok.data.at(1), 1);
  }

  // Takes the request through the encoder, the device and the decoder, and expects the reply in
  // exactly one piece. Without one the test fails and gets an empty frame, and lastCloses keeps
  // its earlier value.
  Frame Send(std::uint8_t command, std::uint8_t subCode, Bytes data = {}) {
    Frame f;
    f.command = command;
    f.sessionId = m_session;
    f.subCode = subCode;
    f.challenge = m_challenge;
    f.data = std::move(data);
    const Delivery d = device.Handle(EncodeFrame(f));
    Frame out;
    if (d.pieces.size() != 1) {
      ADD_FAILURE() << "no reply";
      return out;
    }
    bool crcOk = false;
    EXPECT_TRUE(DecodeFrame(d.pieces[0].data(), d.pieces[0].size(), out, &crcOk) && crcOk);
    lastCloses = d.closeLink;
    return out;
  }

  // The account must match the login and password that SetUp uses; its level 4 gives administrator
  // rights.
  FakeDevice device{FakeOptions{{{"A", "pw", 4}}, "ЗЕБ", 3}};
  bool lastCloses = false;

 private:
  std::uint32_t m_session = 0;
  std::array<std::uint8_t, 10> m_challenge{};
};

TEST_F(FakeJournalsTest, BlocksFollowTheRequestsResendsAndWrap) {
  device.Journals().FillJournal(Journal::Operational, 300);
  device.Journals().SetRecordsPerBlock(1);
  const Frame header = Send(0x18, 0);
  ASSERT_EQ(header.data.size(), 8u);
  // 300 is 0x012C, sent as 2C 01.
  EXPECT_EQ(header.data[0] | (header.data[1] << 8), 300);
  std::uint8_t block = 1;
  for (unsigned i = 0; i < 300; ++i) {
    const Frame f = Send(0x18, block);
    EXPECT_EQ(f.subCode, block);
    ASSERT_EQ(f.data.size(), 12u);  // one record and a padding byte
    EXPECT_EQ(f.data[0] | (f.data[1] << 8), static_cast<int>(i + 1));
    if (i == 10) {
      EXPECT_EQ(Send(0x18, block).data, f.data);  // asked again: the same record
    }
    // After 254 the numbers go on from 2, so record 255 comes in block 2 and the last, record 300,
    // in block 47.
    block = block == 254 ? 2 : static_cast<std::uint8_t>(block + 1);
  }
  EXPECT_EQ(Send(0x18, block).data, (Bytes{0xFF, 0xFF, 0, 0}));
}

TEST_F(FakeJournalsTest, StaleRepliesRepeatThePreviousBlock) {
  device.Journals().FillJournal(Journal::Access, 20);
  // Must follow FillJournal, which resets the pending stale replies.
  device.Journals().AddStaleBlockReplies(Journal::Access, 1);
  Send(0x48, 0);
  const Frame first = Send(0x48, 1);
  EXPECT_EQ(first.data.size(), 8u * 26u);
  const Frame stale = Send(0x48, 2);
  EXPECT_EQ(stale.subCode, 1);
  EXPECT_EQ(stale.data, first.data);
  // The repeated request now gets the real second block, which starts with code 9 after the first
  // eight records. Block 3 takes the remaining four.
  EXPECT_EQ(Send(0x48, 2).data[0], 9);
  Send(0x48, 3);
  EXPECT_EQ(Send(0x48, 4).data, (Bytes{0xAA, 0xAA, 0, 0}));
}

TEST_F(FakeJournalsTest, RemoteRequestsNeedAReachableDirection) {
  EXPECT_EQ(Send(0x8C, 3, {5, 0, 0, 0}).data, device.Journals().RemoteConfigBlock(5, 3));
  // Directions end at 12; the next line sends no direction at all.
  EXPECT_EQ(Send(0x8C, 3, {13, 0, 0, 0}).command, 0x47);
  EXPECT_EQ(Send(0x8D, 0, {}).command, 0x47);
  device.Journals().SetRemoteReachable(5, false);
  const Frame refused = Send(0x8D, 1, {5, 0, 0, 0});
  EXPECT_EQ(refused.command, 0x47);
  EXPECT_EQ(refused.data, (Bytes{3, 4, 0, 0}));
}

TEST_F(FakeJournalsTest, LoopTestResultsChangeThenSettle) {
  device.Journals().SetLoopTestSettling(2);
  EXPECT_EQ(Send(0x29, 1, {3, 0, 0, 0}).data[0], 'O');
  // With a settling of 2, readings a and b still change, c is the first settled one and d repeats
  // it.
  const Bytes a = Send(0x17, 3).data, b = Send(0x17, 3).data, c = Send(0x17, 3).data, d = Send(0x17, 3).data;
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(c, d);
  auto result = [](const Bytes& page, int entry) { return static_cast<std::int16_t>(page[2 * entry] | page[2 * entry + 1] << 8); };
  EXPECT_GT(result(a, 2), 7500);  // no answer yet
  EXPECT_EQ(result(c, 2), 1);     // command 3 of TPE1: disabled
  EXPECT_EQ(c[216], 0x3F);        // every group took part
  EXPECT_EQ(c[217], 0x3F);

  device.Journals().SetLoopTestResult(80, 1);
  device.Journals().SetLoopTestGroupsInUse(0x05, 0x20);
  EXPECT_EQ(Send(0x29, 1, {0xC0, 0, 0, 0}).data[0], 'O');  // 1+1, both directions
  // These two readings use up the settling, so the next one shows the final values.
  Send(0x17, 3), Send(0x17, 3);
  const Bytes settled = Send(0x17, 3).data;
  EXPECT_EQ(result(settled, 48), 80 + 48);  // TPE1 command 1 of the 1+1 test
  EXPECT_EQ(result(settled, 95), 80 + 95);  // TPE2 command 24 of the 1+1 test
  // Entry 2 belongs to the normal test, which the second start did not include, so it keeps 1 and
  // not 80 + 2.
  EXPECT_EQ(result(settled, 2), 1);         // the normal test's results stay
  EXPECT_EQ(settled[216], 0x05);
  EXPECT_EQ(settled[217], 0x20);
}

TEST_F(FakeJournalsTest, RestartClosesTheLinkAfterItsAcknowledgement) {
  const Frame ack = Send(0x8A, 1);
  EXPECT_EQ(ack.data, (Bytes{'O', 'K', 0, 0}));
  EXPECT_TRUE(lastCloses);
  EXPECT_EQ(device.Journals().RestartCount(), 1);
}

}  // namespace
