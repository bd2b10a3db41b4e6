// One journal transfer's bookkeeping, shared by the local and the remote
// readers: the staging table (bounded by its capacity), the published counts
// and what the caller gets at the end. Worker thread only.
#pragma once
#include <vector>

#include "protocol.h"

namespace ProtocolJournals {

class JournalRun {
 public:
  JournalRun(const T_Protocol_DALVConv::JournalKind& kind, const T_Protocol_DALVConv::JournalTarget& target);

  // The header reply's 8 bytes: count := announced, progress := 0.
  void Begin(const BYTE* header);
  enum class BlockOutcome {
    Stored,  // records stored (or none): the next block follows
    End,     // the end mark
    Full,    // the table was already full and this is no end mark: the transfer ends here
  };
  // One accepted block reply's data.
  BlockOutcome Block(const BYTE* data, unsigned size);
  bool StopAsked() const;
  // Ended normally or stopped: the staging table, read time and count go to
  // the caller; stopped before any record came, the caller keeps what it had,
  // as after a failure. Returns RES_NO_ANSWER when stopped, else RES_OK.
  Res Finish();
  // Failed: the count the caller had before comes back.
  void Fail();

  unsigned Stored() const { return m_stored; }

 private:
  const T_Protocol_DALVConv::JournalKind& m_kind;
  T_Protocol_DALVConv::JournalTarget m_target;
  std::vector<BYTE> m_staging;
  unsigned m_capacity;
  unsigned m_stored = 0;
  std::int16_t m_countBefore;
  unsigned m_announced = 0;
  ReadTime m_readTime{};
};

// The block number after `block`: 1..254, then 2, 3, ...
BYTE NextBlock(BYTE block);

}  // namespace ProtocolJournals
