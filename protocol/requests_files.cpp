// The IEC 61850 configuration file of the communication module: read into a
// folder under the device's own file name, or written from a local file, in
// chunks of at most 53 bytes, checked by the CRC-32 of the whole file.
//
// A read never writes outside the chosen folder: the device's name must be a
// plain file name, the download goes into a fresh temporary file in that
// folder and replaces the target only once its CRC matched, and never a pipe,
// device or socket of that name. On any failure the temporary file is removed
// and an existing target stays as it was. A caller that asks first gets a
// file of that name left as it is and the checked download kept beside it.
// In a folder that keeps every name made in it, where the temporary file
// could be neither renamed nor removed, a read makes nothing.
// A write reads only a regular file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "algorithms/crc.h"
#include "cid_stand_in.h"
#include "cp1251.h"
#include "file_kind.h"
#include "requests_common.h"

using namespace RequestSteps;
using Lib_Aux::ReadLE32;
using Lib_Aux::WriteLE32;

namespace {

constexpr unsigned kHeaderRead = 58;    // bytes of a header reply that are used
constexpr unsigned kHeaderWrite = 60;   // bytes of a header request
constexpr unsigned kChunkHeader = 5;    // offset (4) and count (1)

DWORD Crc32Of(const std::vector<BYTE>& bytes) {
  Lib_Algorithms::CRC::T_CRC32 crc;
  BYTE le[4];
  crc.Calculate(le, bytes.data(), static_cast<unsigned>(bytes.size()), 0xFFFFFFFFu);
  return ReadLE32(le);
}

// Abandon request: written once, no reply read.
void SendWithoutReply(T_Protocol_DALVConv& p, const T_Request& rq, BYTE command, BYTE subCode) {
  auto query = p.NewQuery();
  p.FillSettings(command, *query, subCode);
  std::vector<BYTE> out(query->FrameSize(), 0);
  query->ToBuffer(out.data());
  p.TakeInWaiting(rq);
  const unsigned size = static_cast<unsigned>(out.size());
  const bool went = rq.write && rq.write(reinterpret_cast<char*>(out.data()), size, true) == size;
  // No reply is read; should the device send one all the same, the next
  // request waits it out.
  if (went && rq.connection) rq.connection->SentWithoutReply();
}

bool StopAsked(std::atomic<int>* stop) { return stop && stop->load() != 0; }

// The steps of one transfer, each exchanged by the newer-style engine; a
// stop asked while a step's tries fail ends the step as a stop.
class FileSteps {
 public:
  FileSteps(T_Protocol_DALVConv& p, const T_Request& rq, Frames& f, BYTE command, std::atomic<int>* stop)
      : m_p(p), m_rq(rq), m_f(f), m_command(command), m_stop(stop), m_check{stop} {}
  // false: the engine gave up (it has answered), or a stop ended the step.
  bool Exchange(BYTE command, BYTE subCode, const void* data, unsigned len) {
    return Step(m_p, m_rq, m_f, command, subCode, data, len, &m_check);
  }
  bool Stopped() const { return m_check.stopped; }
  // Stopped, at the top of a chunk or in a step: the flag is cleared and the
  // device told the transfer is abandoned (no reply awaited); the link stays.
  void Abandon() {
    if (m_stop) m_stop->store(0);
    SendWithoutReply(m_p, m_rq, m_command, 5);
  }

 private:
  T_Protocol_DALVConv& m_p;
  const T_Request& m_rq;
  Frames& m_f;
  BYTE m_command;
  std::atomic<int>* m_stop;
  StopCheck m_check;
};

void SetProgress(std::atomic<int>* progress, int value) {
  if (progress) progress->store(value);
}

// A status word at the start of a write reply; false when the reply is too
// short to hold `need` bytes (a missing status is no acceptance).
bool StatusOf(const T_DALVQuery& reply, unsigned need, DWORD& status) {
  if (reply.DataSize() < need) return false;
  status = ReadLE32(reply.Data());
  return true;
}

}  // namespace

bool T_Protocol_DALVConv::IsPlainFileName(const CString& name) {
  const std::wstring& s = name.Str();
  if (s.empty() || s == L"." || s.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : s) {
    if (c < 0x20 || c == 0x7F || c == L'/' || c == L'\\') return false;
  }
  return true;
}

int T_Protocol_DALVConv::CidPercent(unsigned long long received, unsigned long long size) {
  if (size == 0) return 100;
  const unsigned long long percent = received * 100ull / size;
  return static_cast<int>(std::min<unsigned long long>(percent, 100));
}

int T_Protocol_DALVConv::ReadCidFile(CidFileNames names, std::atomic<int>* progress, std::atomic<int>* stop,
                                     AnswerFn notify) {
  return QueueRequest(
      std::move(notify),
      [this, names = std::move(names), progress, stop](const T_Request& rq) {
        return DoReadCidFile(rq, names, progress, stop);
      },
      {ANS_FILE_READ, ToByte(ResCidRead::RES_CIDR_STOPPED), stop});
}

int T_Protocol_DALVConv::WriteCidFile(CidFileNames names, std::atomic<int>* progress, std::atomic<int>* stop,
                                      AnswerFn notify) {
  return QueueRequest(
      std::move(notify),
      [this, names = std::move(names), progress, stop](const T_Request& rq) {
        return DoWriteCidFile(rq, names, progress, stop);
      },
      {ANS_FILE_WRITE, ToByte(ResCidWrite::RES_CIDW_STOPPED), stop});
}

int T_Protocol_DALVConv::DoReadCidFile(const T_Request& rq, const CidFileNames& names, std::atomic<int>* progress,
                                       std::atomic<int>* stop) {
  Frames f(*this);
  // Cleared here, on the worker, where an earlier read given up may still
  // have been writing it.
  if (names.refused) names.refused->Empty();
  if (names.folderFault) *names.folderFault = Lib_Files::FolderFault::none;
  if (names.nameError) *names.nameError = 0;
  if (names.fileError) *names.fileError = 0;
  auto answer = [&](ResCidRead r) {
    Answer(rq, ANS_FILE_READ, ToByte(r));
    return 1;
  };
  FileSteps steps(*this, rq, f, CMD_READ_FILE, stop);
  auto step = [&](BYTE command, BYTE subCode, const void* data = nullptr, unsigned len = 0) {
    return steps.Exchange(command, subCode, data, len);
  };
  auto stopped = [&]() { return steps.Abandon(), answer(ResCidRead::RES_CIDR_STOPPED); };
  // The engine gave up (it has answered): the link is lost; or a stop ended the step.
  auto lost = [&]() { return steps.Stopped() ? stopped() : LinkLost(*this, rq); };

  // Headers: size and the device's file name in two parts.
  if (!step(CMD_READ_FILE, 0)) return lost();
  if (!SubCodeIs(f, 0)) return answer(ResCidRead::RES_CIDR_SEQUENCE_ERROR);
  BYTE first[kHeaderRead] = {};
  f.reply->GetData(first, sizeof first);
  const unsigned length = first[0], part1 = first[1];
  const DWORD size = ReadLE32(first + 2);
  if (length == 0 || part1 == 0 || size == 0) return answer(ResCidRead::RES_CIDR_NO_FILE);
  f.Reset();

  if (!step(CMD_READ_FILE, 1)) return lost();
  if (!SubCodeIs(f, 1)) return answer(ResCidRead::RES_CIDR_SEQUENCE_ERROR);
  BYTE second[kHeaderRead] = {};
  f.reply->GetData(second, sizeof second);
  f.Reset();
  if (second[0] == 0) return answer(ResCidRead::RES_CIDR_NO_FILE);
  if (second[0] != length) return answer(ResCidRead::RES_CIDR_DEVICE_ERROR);
  const unsigned part2 = second[1];
  // The parts must fit their headers and add up to the whole name.
  if (part1 > kCidNamePart1Max || part2 > kCidNamePart2Max ||
      (length > kCidNamePart1Max && part1 + part2 != length))
    return answer(ResCidRead::RES_CIDR_DEVICE_ERROR);

  std::string raw;
  if (length <= kCidNamePart1Max) {
    raw.assign(reinterpret_cast<const char*>(first + 6), length);
  } else {
    raw.assign(reinterpret_cast<const char*>(first + 6), part1);
    raw.append(reinterpret_cast<const char*>(second + 2), part2);
  }
  const CString deviceName = Lib_Text::FromCp1251(raw.data(), raw.size());
  if (!IsPlainFileName(deviceName)) return answer(ResCidRead::RES_CIDR_DEVICE_ERROR);

  const std::string folder = names.location.ToUtf8();
  if (folder.empty()) return answer(ResCidRead::RES_CIDR_FILE_ERROR);
  auto file = std::make_unique<CidStandIn>(folder + "/" + deviceName.ToUtf8(),
                                           names.location + (folder.back() == '/' ? L"" : L"/") + deviceName);
  // A pipe, device or socket of the device's name in the folder stays as it
  // is; the caller learns its name.
  auto refused = [&]() {
    if (names.refused) *names.refused = file->Shown();
    return answer(ResCidRead::RES_CIDR_FILE_ERROR);
  };
  // A name longer than the file system takes: nothing is read for it.
  auto tooLong = [&]() {
    if (names.nameError) *names.nameError = ENAMETOOLONG;
    return refused();
  };
  // A step on the file failed: the caller learns why.
  auto notSaved = [&]() {
    if (names.fileError) *names.fileError = file->Failure();
    return refused();
  };
  if (Lib_Files::NameTooLong(file->Target())) return tooLong();
  if (!Lib_Files::MayReplace(file->Target())) return refused();
  // In a folder that keeps every name made in it, the download could be
  // neither put in place nor removed again: nothing is made there.
  if (Lib_Files::FolderFaultFor(file->Target()) == Lib_Files::FolderFault::keepsNames) {
    if (names.folderFault) *names.folderFault = Lib_Files::FolderFault::keepsNames;
    return refused();
  }
  if (!file->Create()) return notSaved();

  if (!step(CMD_READ_FILE, 2)) return lost();
  if (!SubCodeIs(f, 2)) return answer(ResCidRead::RES_CIDR_SEQUENCE_ERROR);
  BYTE crcBytes[4] = {};
  f.reply->GetData(crcBytes, sizeof crcBytes);
  f.Reset();
  const DWORD deviceCrc = ReadLE32(crcBytes);
  if (deviceCrc == 0) return answer(ResCidRead::RES_CIDR_DEVICE_ERROR);

  unsigned long long received = 0;
  int bad = 0, empty = 0;
  do {
    if (StopAsked(stop)) return stopped();
    BYTE offset[4];
    WriteLE32(offset, static_cast<DWORD>(received));
    if (!step(CMD_READ_FILE, 3, offset, sizeof offset)) return lost();
    if (!SubCodeIs(f, 3)) return answer(ResCidRead::RES_CIDR_SEQUENCE_ERROR);
    const BYTE* d = f.reply->Data();
    const unsigned got = f.reply->DataSize();
    // Usable: at the offset asked for, at most 53 bytes, all of them present.
    const bool usable = got >= kChunkHeader && ReadLE32(d) == received && d[4] <= kCidChunkMax &&
                        got >= kChunkHeader + d[4];
    if (usable) {
      const unsigned n = d[4];
      if (n > 0 && !file->WriteAt(d + kChunkHeader, n, received)) {
        SendWithoutReply(*this, rq, CMD_READ_FILE, 5);
        return notSaved();
      }
      f.Reset();
      if (n == 0 && ++empty >= kCidEmptyChunksMax) break;
      received += n;
      bad = 0;
    } else {
      f.Reset();
      if (++bad >= kCidBadChunksMax) return answer(ResCidRead::RES_CIDR_CHUNK_ERRORS);
    }
    SetProgress(progress, CidPercent(received, size));
  } while (received < size);

  std::vector<BYTE> bytes;
  if (!file->ReadBack(bytes) || bytes.empty()) {
    SendWithoutReply(*this, rq, CMD_READ_FILE, 5);
    return notSaved();
  }
  if (Crc32Of(bytes) != deviceCrc) {
    SendWithoutReply(*this, rq, CMD_READ_FILE, 5);
    return answer(ResCidRead::RES_CIDR_CHECK_FAILED);
  }
  // A file of the device's name in the folder is replaced only once the
  // caller has asked: the download stays beside it, for the caller to put in
  // its place or drop. For such a caller it takes a place only where none
  // stands, in a step that replaces nothing, so that a file made there at
  // any time before is asked about too.
  const bool placed = names.keep ? file->CommitWhereFree() : file->Commit();
  const bool ask = !placed && names.keep && file->TargetIsAFile();
  if (!placed && !ask) {
    SendWithoutReply(*this, rq, CMD_READ_FILE, 5);
    // A file system that tells a name too long only when it is made.
    if (file->Failure() == ENAMETOOLONG) return tooLong();
    return Lib_Files::MayReplace(file->Target()) ? notSaved() : refused();
  }
  if (!step(CMD_READ_FILE, 4)) return lost();
  f.Reset();
  if (names.keep) names.keep->Keep(std::move(file));
  return answer(ResCidRead::RES_OK);
}

int T_Protocol_DALVConv::DoWriteCidFile(const T_Request& rq, const CidFileNames& names, std::atomic<int>* progress,
                                        std::atomic<int>* stop) {
  Frames f(*this);
  auto answer = [&](ResCidWrite r) {
    Answer(rq, ANS_FILE_WRITE, ToByte(r));
    return 1;
  };
  FileSteps steps(*this, rq, f, CMD_WRITE_FILE, stop);
  auto step = [&](BYTE command, BYTE subCode, const void* data = nullptr, unsigned len = 0) {
    return steps.Exchange(command, subCode, data, len);
  };
  auto stopped = [&]() { return steps.Abandon(), answer(ResCidWrite::RES_CIDW_STOPPED); };
  // The engine gave up (it has answered): the link is lost; or a stop ended the step.
  auto lost = [&]() { return steps.Stopped() ? stopped() : LinkLost(*this, rq); };

  // The device's name: Windows-1251, 1 to 108 bytes (two header parts).
  std::string name;
  if (!Lib_Text::ToCp1251(names.fileName, name) || name.empty() ||
      name.size() > kCidNamePart1Max + kCidNamePart2Max)
    return answer(ResCidWrite::RES_CIDW_FILE_ERROR);

  // The file is read once; its CRC and its chunks come from the same bytes.
  // A name that leads to no regular file (a pipe would keep the worker
  // waiting for a writer) is not read.
  std::vector<BYTE> bytes;
  {
    const Lib_Files::Opened in = Lib_Files::OpenFile(names.location.ToUtf8(), O_RDONLY);
    if (in.fd < 0) return answer(ResCidWrite::RES_CIDW_FILE_ERROR);
    BYTE buf[16 * 1024];
    bool failed = false, tooLarge = false;
    for (;;) {
      const ssize_t got = ::read(in.fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed = true;
      if (got <= 0) break;
      bytes.insert(bytes.end(), buf, buf + got);
      if (bytes.size() > 0xFFFFFFFFull) {
        tooLarge = true;
        break;
      }
    }
    ::close(in.fd);
    // An empty file has no CRC.
    if (failed || tooLarge || bytes.empty()) return answer(ResCidWrite::RES_CIDW_FILE_ERROR);
  }
  const DWORD localCrc = Crc32Of(bytes);
  const DWORD size = static_cast<DWORD>(bytes.size());

  auto statusStep = [&](BYTE subCode, const BYTE* data, unsigned len, ResCidWrite& failure) -> int {
    // 1: accepted, 0: link lost, -1: failure set
    if (!step(CMD_WRITE_FILE, subCode, data, len)) return 0;
    DWORD status = 0;
    if (!SubCodeIs(f, subCode)) failure = ResCidWrite::RES_CIDW_SEQUENCE_ERROR;
    else if (!StatusOf(*f.reply, 4, status) || status != 0) failure = ResCidWrite::RES_CIDW_REFUSED;
    else return 1;
    return -1;
  };

  const unsigned length = static_cast<unsigned>(name.size());
  const unsigned part1 = std::min(length, kCidNamePart1Max);
  const unsigned part2 = length - part1;
  BYTE first[kHeaderWrite] = {};
  first[0] = static_cast<BYTE>(length);
  first[1] = static_cast<BYTE>(part1);
  WriteLE32(first + 2, size);
  std::memcpy(first + 6, name.data(), part1);
  BYTE second[kHeaderWrite] = {};
  second[0] = static_cast<BYTE>(length);
  second[1] = static_cast<BYTE>(part2);
  std::memcpy(second + 2, name.data() + part1, part2);

  ResCidWrite failure = ResCidWrite::RES_OK;
  for (const auto& [subCode, header] : {std::pair<BYTE, const BYTE*>{0, first}, {1, second}}) {
    const int r = statusStep(subCode, header, kHeaderWrite, failure);
    if (r == 0) return lost();
    if (r < 0) return answer(failure);
    f.Reset();
  }

  unsigned long long sent = 0;
  do {
    if (StopAsked(stop)) return stopped();
    const unsigned n = static_cast<unsigned>(std::min<unsigned long long>(kCidChunkMax, size - sent));
    BYTE chunk[kChunkHeader + kCidChunkMax + 2] = {};
    static_assert(sizeof chunk == 60);
    WriteLE32(chunk, static_cast<DWORD>(sent));
    chunk[4] = static_cast<BYTE>(n);
    std::memcpy(chunk + kChunkHeader, bytes.data() + sent, n);
    const unsigned len = (kChunkHeader + n + 3) & ~3u;
    for (int exchange = 1;; ++exchange) {
      if (!step(CMD_WRITE_FILE, 3, chunk, len)) return lost();
      DWORD status = 0;
      if (!SubCodeIs(f, 3)) return answer(ResCidWrite::RES_CIDW_SEQUENCE_ERROR);
      if (!StatusOf(*f.reply, 8, status) || status != 0) return answer(ResCidWrite::RES_CIDW_REFUSED);
      const DWORD acknowledged = ReadLE32(f.reply->Data() + 4);
      f.Reset();
      if (acknowledged == sent) break;
      if (exchange >= kCidOffsetExchanges) return answer(ResCidWrite::RES_CIDW_OFFSET_ERROR);
    }
    sent += n;
    SetProgress(progress, CidPercent(sent, size));
  } while (sent < size);

  if (!step(CMD_WRITE_FILE, 2)) return lost();
  if (!SubCodeIs(f, 2)) return answer(ResCidWrite::RES_CIDW_SEQUENCE_ERROR);
  BYTE crcBytes[4] = {};
  f.reply->GetData(crcBytes, sizeof crcBytes);
  f.Reset();
  const DWORD deviceCrc = ReadLE32(crcBytes);
  if (deviceCrc == 0) return answer(ResCidWrite::RES_CIDW_REFUSED);
  if (deviceCrc != localCrc) {
    if (!step(CMD_WRITE_FILE, 5)) return lost();
    f.Reset();
    return answer(ResCidWrite::RES_CIDW_CHECK_FAILED);
  }

  // Sub-code 4 (CRC matched) and the final step; their sub-codes are not checked.
  const std::pair<BYTE, BYTE> finals[] = {{CMD_WRITE_FILE, 4}, {CMD_FILE_FINAL, 6}};
  for (const auto& [command, subCode] : finals) {
    if (!step(command, subCode)) return lost();
    DWORD status = 0;
    const bool present = StatusOf(*f.reply, 4, status);
    f.Reset();
    if (!present) return answer(ResCidWrite::RES_CIDW_REFUSED);
    if (status != 0) return answer(ResCidWrite::RES_CIDW_CHECK_FAILED);
  }
  return answer(ResCidWrite::RES_OK);
}
