// Configuration transfer: the eleven 228-byte blocks in both directions and,
// after a read, the device clock as the time of that read.
#include <cstring>

#include "requests_common.h"

using namespace RequestSteps;

namespace {

// Result of block n (1..11) not acknowledged; 18 is not used in this series.
Res BlockNotOk(unsigned n) {
  static constexpr Res kResults[T_Protocol_DALVConv::kConfigBlockCount] = {
      Res::RES_BLOCK1_NOT_OK, Res::RES_BLOCK2_NOT_OK, Res::RES_BLOCK3_NOT_OK,  Res::RES_BLOCK4_NOT_OK,
      Res::RES_BLOCK5_NOT_OK, Res::RES_BLOCK6_NOT_OK, Res::RES_BLOCK7_NOT_OK,  Res::RES_BLOCK8_NOT_OK,
      Res::RES_BLOCK9_NOT_OK, Res::RES_BLOCK10_NOT_OK, Res::RES_BLOCK11_NOT_OK};
  return kResults[n - 1];
}

bool AllSet(const T_Protocol_DALVConv::ConfigBlocks& blocks) {
  for (BYTE* b : blocks)
    if (!b) return false;
  return true;
}

}  // namespace

int T_Protocol_DALVConv::ReadConfiguration(const ConfigBlocks& blocks, BYTE* clock, AnswerFn notify) {
  if (!AllSet(blocks) || !clock) return 0;
  return QueueRequest(std::move(notify),
                      [this, blocks, clock](const T_Request& rq) { return DoReadConfiguration(rq, blocks, clock); });
}

int T_Protocol_DALVConv::WriteConfiguration(const ConfigBlocks& blocks, AnswerFn notify,
                                            std::atomic<int>* acknowledged) {
  if (!AllSet(blocks)) return 0;
  return QueueRequest(std::move(notify), [this, blocks, acknowledged](const T_Request& rq) {
    return DoWriteConfiguration(rq, blocks, acknowledged);
  });
}

int T_Protocol_DALVConv::DoReadConfiguration(const T_Request& rq, const ConfigBlocks& blocks, BYTE* clock) {
  Frames f(*this);
  for (unsigned n = 1; n <= kConfigBlockCount; ++n) {
    const BYTE sub = static_cast<BYTE>(n);
    if (!Step(*this, rq, f, CMD_READ_CONFIG, sub)) return LinkLost(*this, rq);
    if (!SubCodeIs(f, sub)) {
      Answer(rq, ANS_CONFIG_READ2, Res::RES_SEQUENCE_ERROR);
      return 1;
    }
    // A short block leaves the caller's block as it was; the read goes on.
    f.reply->GetData(blocks[n - 1], kConfigBlockSize);
    f.Reset();
  }
  if (!Step(*this, rq, f, CMD_READ_CLOCK, 1)) return LinkLost(*this, rq);
  if (!SubCodeIs(f, 1)) {
    Answer(rq, ANS_CONFIG_READ2, Res::RES_SEQUENCE_ERROR);
    return 1;
  }
  f.reply->GetData(clock, kClockSize);
  f.Reset();
  Answer(rq, ANS_CONFIG_READ2, Res::RES_OK);
  return 1;
}

int T_Protocol_DALVConv::DoWriteConfiguration(const T_Request& rq, const ConfigBlocks& blocks,
                                              std::atomic<int>* acknowledged) {
  Frames f(*this);
  BYTE ack[8] = {};
  if (acknowledged) acknowledged->store(0);
  for (unsigned n = 1; n <= kConfigBlockCount; ++n) {
    const BYTE sub = static_cast<BYTE>(n);
    if (!Step(*this, rq, f, CMD_WRITE_CONFIG, sub, blocks[n - 1], kConfigBlockSize)) return LinkLost(*this, rq);
    if (!SubCodeIs(f, sub)) {
      Answer(rq, ANS_CONFIG_WRITE2, Res::RES_SEQUENCE_ERROR);
      return 1;
    }
    // Fewer than 8 data bytes leave the acknowledgement zero: not acknowledged.
    f.reply->GetData(ack, sizeof ack);
    f.Reset();
    if (ack[0] != 'O' || ack[1] != 'K') {
      if (rq.close) rq.close();
      Answer(rq, ANS_CONFIG_WRITE2, BlockNotOk(n));
      return 0;
    }
    // The device holds block n now, however the write ends.
    if (acknowledged) acknowledged->store(static_cast<int>(n));
    std::memset(ack, 0, sizeof ack);
  }
  Answer(rq, ANS_CONFIG_WRITE2, Res::RES_OK);
  return 1;
}
