// The frame object: byte layout, build/parse round trips and every reason a
// received frame is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "test_support.h"

using namespace ProtocolTest;
using Lib_Aux::T_DALVQuery;

namespace {

// Tests the query frame from two sides: bytes built from fields, and fields parsed from bytes. A
// frame is a 4-byte header, 24 bytes of settings, the data, a 4-byte CRC and a tail byte, so 33
// bytes plus data. Here 0x1C is 28, the 24 settings bytes plus 4 data bytes, and the total is 37.
// Frames come from the protocol object or the reply helpers, and the damaged ones are made by
// altering a good frame or assembling one by hand.
const Bytes kHelloRequest = {0x68, 0x1C, 0x1C, 0x68, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x47,
                             0x01, 0x00, 0xFE, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x7B, 0xA2, 0x0F, 0xEB, 0x16};

// GoogleTest constructs a new fixture for each test, so addresses, a session id or a challenge set
// in one test do not reach the next.
class FrameTest : public ::testing::Test {
 protected:
  // Declared before the protocol, which keeps a pointer to it: members are constructed in this
  // order and destroyed in reverse.
  ConnectionContext context;
  T_Protocol_DALVConv protocol{&context};
};

TEST_F(FrameTest, HelloRequestBuildsToTheKnownBytes) {
  BYTE out[Lib_Aux::FRAME_MAX_SIZE] = {};
  const BYTE hello[4] = {1, 1, 0, 0};
  // Command 1 goes out as 0x47 with link address 1 and PC address 254, and the return value is the
  // frame size, 33 + 4.
  ASSERT_EQ(protocol.BuildQuery(1, 1, out, hello, 4), 37u);
  EXPECT_EQ(Bytes(out, out + 37), kHelloRequest);

  // The same frame again through the frame object, with the settings filled in by hand. The
  // protocol word 2 is not set here because a new frame already holds it.
  auto q = protocol.NewQuery();
  q->Settings().command = 0x47;
  q->Settings().subCode = 1;
  q->Settings().linkAddress = 1;
  q->Settings().pcAddress = 254;
  q->SetData(hello, 4);
  ASSERT_EQ(q->FrameSize(), 37u);
  Bytes direct(37);
  q->ToBuffer(direct.data());
  EXPECT_EQ(direct, kHelloRequest);
}

// Session id and data are set first so that Reset has something to clear. Reset restores the start
// bytes, tail and protocol word rather than zeroing them.
TEST_F(FrameTest, NewFrameHoldsTheInitialContents) {
  auto q = protocol.NewQuery();
  q->Settings().sessionId = 9;
  q->SetData("abcd", 4);
  q->Reset();
  EXPECT_EQ(q->Header().start, 0x68);
  EXPECT_EQ(q->Header().length, 0);
  EXPECT_EQ(q->Header().startRepeated, 0x68);
  EXPECT_EQ(q->Settings().protocolWord, 2u);
  EXPECT_EQ(q->Settings().sessionId, 0u);
  EXPECT_EQ(q->Tail().tail, 0x16);
  EXPECT_EQ(q->DataSize(), 0u);
  EXPECT_EQ(q->FrameSize(), 33u);
}

// Every data size the frame can carry builds and parses back, and the fake
// converter's independent codec reads the same fields.
TEST_F(FrameTest, EveryDataSizeRoundTripsThroughBothCodecs) {
  // Sizes go in steps of four because other lengths are refused. At 228 the length byte is 24 +
  // 228 = 252; the next step would need 256, which no longer fits in one byte.
  for (unsigned n = 0; n <= 228; n += 4) {
    SCOPED_TRACE(n);
    Bytes data(n);
    // Adding n to the pattern makes the bytes differ from one size to the next, not just from one
    // position to the next.
    for (unsigned i = 0; i < n; ++i) data[i] = static_cast<BYTE>(i * 7 + n);
    auto q = protocol.NewQuery();
    q->Settings().sessionId = 0xA1B2C3D4;
    q->Settings().command = 0x16;
    q->Settings().linkAddress = 0x1234;
    q->Settings().pcAddress = 0xFE01;
    q->Settings().subCode = 7;
    q->Settings().challenge = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    q->SetData(data.data(), n);
    Bytes wire(q->FrameSize());
    q->ToBuffer(wire.data());
    ASSERT_EQ(wire.size(), 33u + n);
    EXPECT_EQ(wire[1], 24 + n);

    FakeConv::Frame f;
    bool crcOk = false;
    ASSERT_TRUE(FakeConv::DecodeFrame(wire.data(), wire.size(), f, &crcOk));
    EXPECT_TRUE(crcOk);
    EXPECT_EQ(f.sessionId, 0xA1B2C3D4u);
    EXPECT_EQ(f.linkAddress, 0x1234);
    EXPECT_EQ(f.pcAddress, 0xFE01);
    EXPECT_EQ(f.data, data);

    auto back = protocol.NewQuery();
    ASSERT_TRUE(back->FromBuffer(wire.data(), static_cast<unsigned>(wire.size())));
    EXPECT_EQ(back->Settings().sessionId, 0xA1B2C3D4u);
    EXPECT_EQ(back->Settings().command, 0x16);
    EXPECT_EQ(back->Settings().subCode, 7);
    EXPECT_EQ(back->Settings().challenge, q->Settings().challenge);
    // With n at 0 there is nothing to copy out or compare.
    if (n > 0) {
      Bytes got(n);
      ASSERT_TRUE(back->GetData(got.data(), n));
      EXPECT_EQ(got, data);
    }
  }
}

// Parsing a 33-byte frame replaces the settings but leaves the earlier data in place, so a reused
// object can hold the settings of one reply and the data of another.
TEST_F(FrameTest, FrameWithoutDataKeepsTheDataAlreadyHeld) {
  auto q = protocol.NewQuery();
  const Bytes first = ReplyFrame(0x1C, {9, 8, 7, 6});
  ASSERT_TRUE(q->FromBuffer(first.data(), static_cast<unsigned>(first.size())));
  const Bytes empty = ReplyFrame(0x2A, {}, 0x55);
  ASSERT_EQ(empty.size(), 33u);
  ASSERT_TRUE(q->FromBuffer(empty.data(), 33));
  EXPECT_EQ(q->Settings().command, 0x2A);
  EXPECT_EQ(q->Settings().sessionId, 0x55u);
  BYTE d[4] = {};
  ASSERT_TRUE(q->GetData(d, 4));
  EXPECT_EQ(Bytes(d, d + 4), (Bytes{9, 8, 7, 6}));
}

// A frame that held a password record and then holds less keeps nothing of
// it past its new data: however the data was emptied or shortened.
TEST_F(FrameTest, DataEmptiedOrShortenedLeavesNothingOfTheOldBehind) {
  struct Row {
    const char* how;
    std::function<void(T_DALVQuery&)> shorten;
    unsigned left;  // data bytes held afterwards
  };
  const Bytes reply = ReplyFrame(0x1C, {1, 2, 3, 4});
  const Row rows[] = {
      {"reset", [](T_DALVQuery& q) { q.Reset(); }, 0},
      {"shorter data", [](T_DALVQuery& q) { q.SetData("abcd", 4); }, 4},
      {"no data", [](T_DALVQuery& q) { q.SetData(nullptr, 0); }, 0},
      {"a shorter frame parsed into it",
       [&](T_DALVQuery& q) { ASSERT_TRUE(q.FromBuffer(reply.data(), static_cast<unsigned>(reply.size()))); }, 4},
  };
  Bytes secret(36);
  // The values run from 0xA0 to 0xC3, none of them zero, so a leftover byte cannot pass for a
  // cleared one.
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<BYTE>(0xA0 + i);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    auto q = protocol.NewQuery();
    q->SetData(secret.data(), static_cast<unsigned>(secret.size()));
    row.shorten(*q);
    ASSERT_EQ(q->DataSize(), row.left);
    const BYTE* held = q->Data();
    // Reads beyond DataSize on purpose, up to the 36 bytes held before, so it relies on Data()
    // pointing at storage that stays at least that long.
    EXPECT_EQ(Bytes(held + row.left, held + secret.size()), Bytes(secret.size() - row.left, 0))
        << "old data bytes left past the new size";
  }
}

// Asking for 8 bytes when 4 are held fails as a whole instead of returning the 4 available. The
// 0xEE fill shows whether the buffer was touched.
TEST_F(FrameTest, GetDataRefusesMoreThanTheFrameHolds) {
  auto q = protocol.NewQuery();
  const Bytes f = ReplyFrame(0x1C, {1, 2, 3, 4});
  ASSERT_TRUE(q->FromBuffer(f.data(), static_cast<unsigned>(f.size())));
  BYTE d[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_FALSE(q->GetData(d, 8));
  EXPECT_EQ(d[0], 0xEE);  // nothing copied
}

struct Refusal {
  const char* name;
  Bytes bytes;
};

Bytes Frame8() { return ReplyFrame(0x16, {1, 2, 3, 4, 5, 6, 7, 8}); }

Bytes UnalignedWithMatchingCrc() {
  // Five data bytes with a CRC computed over them: only the length is wrong.
  Bytes b = {0x68, 29, 29, 0x68};
  Bytes settings(24, 0);
  settings[4] = 2;
  settings[8] = 0x16;
  b.insert(b.end(), settings.begin(), settings.end());
  for (BYTE i = 1; i <= 5; ++i) b.push_back(i);
  BYTE crc[4];
  // The CRC starts after the 4 header bytes and covers settings and data, here 24 + 5 = 29 bytes.
  Lib_Algorithms::CRC::T_CRC32().Calculate(crc, b.data() + 4, 29, 0xFFFFFFFFu);
  b.insert(b.end(), crc, crc + 4);
  b.push_back(0x16);
  return b;
}

Bytes OversizedWithMatchingCrc() {
  // 232 data bytes: aligned, CRC right, but more than a frame can carry.
  Bytes b = {0x68, 0xFF, 0xFF, 0x68};
  Bytes settings(24, 0);
  settings[4] = 2;
  b.insert(b.end(), settings.begin(), settings.end());
  b.insert(b.end(), 232, 0x5A);
  BYTE crc[4];
  Lib_Algorithms::CRC::T_CRC32().Calculate(crc, b.data() + 4, 256, 0xFFFFFFFFu);
  b.insert(b.end(), crc, crc + 4);
  b.push_back(0x16);
  return b;
}

TEST_F(FrameTest, FromBufferRefusesDamagedFramesAndLeavesTheObjectAsItWas) {
  Bytes lengthsDiffer = Frame8();
  // Header and tail lie outside the CRC, so changing them leaves the CRC matching and the refusal
  // has to come from the check on that byte.
  lengthsDiffer[2] ^= 1;
  Bytes badStart = Frame8();
  badStart[0] = 0x69;
  Bytes badSecondStart = Frame8();
  badSecondStart[3] = 0x00;
  Bytes badTail = WithBadTail(Frame8());
  Bytes badCrc = WithBadCrc(Frame8());
  Bytes flippedData = Frame8();
  // Data starts at offset 28, so this flips the top bit of the third data byte, 3 becoming 0x83,
  // while the CRC stays as it was.
  flippedData[30] ^= 0x80;
  const std::vector<Refusal> cases = {
      {"shorter than an empty frame", Cut(Frame8(), 9)},
      {"data not a multiple of four", UnalignedWithMatchingCrc()},
      {"CRC mismatch", badCrc},
      {"data bit flipped", flippedData},
      {"length bytes differ", lengthsDiffer},
      {"first start byte", badStart},
      {"second start byte", badSecondStart},
      {"tail", badTail},
      {"longer than the largest frame", OversizedWithMatchingCrc()},
  };
  const Bytes good = ReplyFrame(0x1C, {0xAA, 0xBB, 0xCC, 0xDD}, 0x77);
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = protocol.NewQuery();
    // Each case starts from a frame that already holds a good reply, so a refused parse that had
    // overwritten any of the values checked below would show.
    ASSERT_TRUE(q->FromBuffer(good.data(), static_cast<unsigned>(good.size())));
    EXPECT_FALSE(q->FromBuffer(c.bytes.data(), static_cast<unsigned>(c.bytes.size())));
    EXPECT_EQ(q->Settings().sessionId, 0x77u);
    EXPECT_EQ(q->Settings().command, 0x1C);
    EXPECT_EQ(q->DataSize(), 4u);
  }
}

TEST_F(FrameTest, LengthByteThatDisagreesIsParsedByTheBytesPassed) {
  Bytes b = Frame8();
  // 0x50 would mean 80 - 24 = 56 data bytes, but the 41 bytes passed give 41 - 33 = 8. The two
  // length bytes still have to match each other.
  b[1] = b[2] = 0x50;  // the length is not covered by the CRC
  auto q = protocol.NewQuery();
  ASSERT_TRUE(q->FromBuffer(b.data(), static_cast<unsigned>(b.size())));
  EXPECT_EQ(q->DataSize(), 8u);
}

TEST_F(FrameTest, CheckFrameLooksAtStartsTailAndBothLengthsOnly) {
  struct Case {
    BYTE h0, h1, h2, h3, tail;
    bool ok;
  };
  // The last row passes with both lengths zero: they are compared with each other, not held to a
  // minimum.
  const Case cases[] = {
      {0x68, 0x1C, 0x1C, 0x68, 0x16, true},  {0x68, 0x1C, 0x1D, 0x68, 0x16, false},
      {0x67, 0x1C, 0x1C, 0x68, 0x16, false}, {0x68, 0x1C, 0x1C, 0x00, 0x16, false},
      {0x68, 0x1C, 0x1C, 0x68, 0x17, false}, {0x68, 0x00, 0x00, 0x68, 0x16, true},
  };
  for (const Case& c : cases) {
    Lib_Aux::zQHEADER h{c.h0, c.h1, c.h2, c.h3};
    Lib_Aux::zQSETTINGS s;
    s.sessionId = 12345;  // settings and CRC are not looked at
    Lib_Aux::zQCRC32 crc{0xDEADBEEF};
    Lib_Aux::zQTAIL t{c.tail};
    EXPECT_EQ(T_Protocol_DALVConv::CheckFrame(h, s, crc, t), c.ok) << int(c.h0) << " " << int(c.h2);
  }
}

TEST_F(FrameTest, NewerStyleSettingsCarryTheFixedAddresses) {
  protocol.SetAddresses(5, 200);
  protocol.SetSessionId(0xCAFEBABE);
  // Set after the protocol was constructed and still found in the built frame, so the challenge is
  // read through the context pointer at build time.
  context.challenge = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  BYTE out[Lib_Aux::FRAME_MAX_SIZE];
  protocol.BuildQuery(0x16, 3, out, nullptr, 0);
  FakeConv::Frame built;
  ASSERT_TRUE(FakeConv::DecodeFrame(out, 33, built));
  EXPECT_EQ(built.linkAddress, 5);
  EXPECT_EQ(built.pcAddress, 200);
  EXPECT_EQ(built.sessionId, 0xCAFEBABEu);
  EXPECT_EQ(built.challenge, context.challenge);

  auto q = protocol.NewQuery();
  // Command 1 ignores the addresses 5 and 200 set above and uses 1 and 254, yet still takes the
  // current session id and challenge.
  protocol.FillSettings(1, *q, 4);
  EXPECT_EQ(q->Settings().linkAddress, 1);
  EXPECT_EQ(q->Settings().pcAddress, 254);
  EXPECT_EQ(q->Settings().command, 0x47);
  EXPECT_EQ(q->Settings().subCode, 4);
  EXPECT_EQ(q->Settings().sessionId, 0xCAFEBABEu);
  EXPECT_EQ(q->Settings().challenge, context.challenge);
}

}  // namespace
