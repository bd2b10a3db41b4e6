// IEC 61850 file transfer against the fake converter: whole reads and
// writes, the device's faults, the stop flag, and names from the device that
// try to leave the chosen folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "cid_stand_in.h"
#include "cp1251.h"
#include "device_requests_support.h"
#include "folders_keeping_names.h"
#include "missing_calls.h"
#include "no_regular_files.h"
#include "other_user.h"

#include <sys/stat.h>

using namespace ProtocolTest;
using FakeConv::Fault;
using FakeConv::FaultKind;
using FakeConv::RequestMatch;
using Names = T_Protocol_DALVConv::CidFileNames;

namespace {

// The sub-code of a frame tells its step, and the tests check these numbers directly: 0 and 1 are
// the two name headers, 2 the CRC, 3 a chunk, 4 the last step of a read or the check of a write,
// and 5 the abandon. A write that succeeds also sends one CMD_FILE_FINAL frame with sub-code 6.
constexpr BYTE kRead = CMD_READ_FILE;
constexpr BYTE kWrite = CMD_WRITE_FILE;

// Takes the offset out of a chunk request, whose first four data bytes hold it in little-endian
// order. The caller must have checked that four bytes are there.
std::uint32_t Le32(const BYTE* p) { return Lib_Aux::ReadLE32(p); }

// Changes the device's replies of one command and sub-code, every time.
Fault EditReply(BYTE subCode, std::function<void(Bytes&)> edit) {
  Fault f;
  f.kind = FaultKind::Custom;
  // A count of -1 keeps the fault active until ClearFaults, so repeated requests get the same
  // damaged reply and the retry limits can be reached.
  f.times = -1;
  // Both captures are copies because the fault lives on in the device after this function returns.
  // The fault is matched by command alone, so the sub-code is compared here and replies of other
  // steps pass unchanged.
  f.edit = [subCode, edit](FakeConv::Reply& r) {
    if (r.subCode == subCode) edit(r.data);
  };
  return f;
}

std::string Cp1251(const char* utf8) {
  std::string out;
  Lib_Text::ToCp1251(CString(utf8), out);
  return out;
}

// Base of the read and write tests. The tests may point `folder` somewhere else, and Read() and
// Folder() follow it because they use its value at the time of the call. The atomics are shared
// between the running transfer and the device's observers, which is how a test raises the stop
// flag in mid-transfer.
class FileOnFake : public DirectFake {
 protected:
  void SetUp() override {
    DirectFake::SetUp();
    // With an empty path `folder` would become a relative "target" in the working directory, so
    // the set-up ends here before it creates anything.
    ASSERT_FALSE(temp.Path().empty());
    folder = temp.Path() / "target";
    std::filesystem::create_directory(folder);
  }
  // Reads into `folder`. The name "caller.cid" is passed along, but the tests expect the file
  // under the name the device gives, so a file called caller.cid would show up as a failure in
  // Folder(). Returns 1 when the exchange ran to an answer, even one reporting an error, and 0
  // when the link was lost.
  int Read() {
    return protocol.DoReadCidFile(
        Rq(), Names{CString(folder.string()), CString("caller.cid"), &refused, nullptr, nullptr, nullptr, &fileError},
        &progress, &stop);
  }
  // Sends `local` under `deviceName`, given in UTF-8. The optional outputs that Read() passes are
  // left at their defaults here.
  int Write(const std::filesystem::path& local, const char* deviceName) {
    return protocol.DoWriteCidFile(Rq(), Names{CString(local.string()), CString(deviceName)}, &progress, &stop);
  }
  std::vector<FakeConv::Frame> FramesOf(BYTE command) {
    std::vector<FakeConv::Frame> out;
    for (const auto& f : Received())
      if (f.command == command) out.push_back(f);
    return out;
  }
  std::vector<std::string> Folder() { return temp.Entries(folder); }

  TempFolder temp;
  std::filesystem::path folder;
  std::atomic<int> progress{0};
  std::atomic<int> stop{0};
  CString refused;  // what a read would not replace, or could not save as
  int fileError = 0;  // why it could not save it
};

// ---------------------------------------------------------------- read

struct ReadCase {
  const char* name;
  std::size_t size;
  std::string deviceName;  // Windows-1251
  std::function<void(FakeConv::FakeDevice&)> faults;
  BYTE result;
  int lastSubCode;  // of the last request sent
  int progress = 100;
};

class CidReadTest : public FileOnFake, public ::testing::WithParamInterface<ReadCase> {};

// Runs one row: the device holds a patterned file, the faults are added, and the answer, the last
// request and the folder are compared. Each failing row must leave the folder empty, whichever
// step it failed at.
TEST_P(CidReadTest, EndsAsTheDeviceDeserves) {
  const ReadCase& c = GetParam();
  const Bytes contents = Pattern(c.size);
  State().SetCidFile(c.deviceName, contents);
  if (c.faults) c.faults(device);
  EXPECT_EQ(Read(), 1);
  const auto answer = OnlyAnswer();
  EXPECT_EQ(answer.code, ANS_FILE_READ);
  EXPECT_EQ(answer.result, c.result);
  const auto frames = FramesOf(kRead);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().subCode, c.lastSubCode);
  if (c.result == 1) {
    // The device holds the name as Windows-1251 bytes while the file on disk is named in UTF-8, so
    // the expected name is converted before it is compared. For plain ASCII names the two are
    // equal.
    const std::string utf8 = Lib_Text::FromCp1251(c.deviceName.data(), c.deviceName.size()).ToUtf8();
    EXPECT_EQ(Folder(), std::vector<std::string>{utf8});
    EXPECT_EQ(ReadWhole(folder / utf8), contents);
    EXPECT_EQ(progress.load(), c.progress);
  } else {
    EXPECT_TRUE(Folder().empty()) << "nothing may stay behind";
  }
}

std::vector<ReadCase> ReadCases() {
  // Flips the lowest bit of the CRC reply, so the file arrives whole but its check fails. The read
  // then ends with an abandon, sub-code 5.
  auto crcPlusOne = [](FakeConv::FakeDevice& d) {
    d.AddFault(RequestMatch::Command(kRead), EditReply(2, [](Bytes& b) { b[0] ^= 1; }));
  };
  // Makes the first n chunk replies carry a wrong offset. Nine are tolerated and the read still
  // succeeds; the tenth ends it with result 7, the last request still being a chunk.
  auto offsets = [](int n) {
    return [n](FakeConv::FakeDevice& d) {
      FakeConv::FileFaults f;
      f.wrongOffsetReplies = n;
      d.State().SetFileFaults(f);
    };
  };
  // Damages the reply of any one sub-code in every exchange. Despite its name it also serves chunk
  // replies, as the rows with sub-code 3 show.
  auto header = [](BYTE subCode, std::function<void(Bytes&)> edit) {
    return [subCode, edit](FakeConv::FakeDevice& d) { d.AddFault(RequestMatch::Command(kRead), EditReply(subCode, edit)); };
  };
  // A name is carried in two parts, at most 52 bytes in the first header and 56 in the second, so
  // 108 bytes is the longest that fits. Sixty bytes fill the first part and leave 8 for the
  // second.
  const std::string name60(60, 'n');
  // Layouts the edits rely on: in the first header byte 0 is the full name length, byte 1 the
  // length of its first part and bytes 2 to 5 the size; in the second header byte 0 repeats the
  // full length and byte 1 is the second part's. A chunk reply has four offset bytes, a count in
  // byte 4, then the data. The count may be at most 53, and resizing to 8 leaves 3 data bytes for
  // a count of 53.
  return {
      {"whole_file", 1000, "model.cid", {}, 1, 4},
      {"one_byte", 1, "a.cid", {}, 1, 4},
      {"cyrillic_name", 120, Cp1251("модель.cid"), {}, 1, 4},
      {"name_of_60_characters_from_two_headers", 53, name60, {}, 1, 4},
      {"name_of_108_characters", 53, std::string(108, 'x'), {}, 1, 4},
      {"no_file", 10, "a.cid", [](FakeConv::FakeDevice& d) { d.State().RemoveCidFile(); }, 5, 0},
      {"device_crc_zero", 100, "a.cid",
       [](FakeConv::FakeDevice& d) {
         // A CRC of zero is taken as an error in itself: the read ends with result 4 right after
         // sub-code 2 and requests no chunk.
         FakeConv::FileFaults f;
         f.zeroCrc = true;
         d.State().SetFileFaults(f);
       },
       4, 2},
      {"nine_wrong_offsets_then_the_right_one", 200, "a.cid", offsets(9), 1, 4},
      {"ten_wrong_offsets", 200, "a.cid", offsets(10), 7, 3},
      {"chunk_of_more_than_53_bytes_is_unusable", 100, "a.cid",
       header(3, [](Bytes& b) { b[4] = 54; }), 7, 3},
      {"chunk_shorter_than_its_count_is_unusable", 100, "a.cid",
       header(3, [](Bytes& b) { b.resize(8); }), 7, 3},
      // The header announces more than the device sends: five empty chunks end the loop, the CRC decides.
      {"five_empty_chunks", 100, "a.cid", header(0, [](Bytes& b) { b[2] += 20; }), 1, 4, 100 * 100 / 120},
      {"crc_differs", 100, "a.cid", crcPlusOne, 8, 5},
      {"header_of_another_sub_code", 100, "a.cid",
       [](FakeConv::FakeDevice& d) { d.AddFault(RequestMatch::Command(kRead), Fault::Of(FaultKind::WrongSubCode)); }, 9,
       0},
      {"chunk_of_another_sub_code", 100, "a.cid",
       [](FakeConv::FakeDevice& d) {
         // Only the reply's sub-code is changed, from 3 to 4, while its data stays good. The read
         // must stop at the first such reply with result 9, not use the data or repeat the
         // request.
         FakeConv::Fault f = Fault::Of(FaultKind::Custom, -1);
         f.edit = [](FakeConv::Reply& r) {
           if (r.subCode == 3) r.subCode = 4;
         };
         d.AddFault(RequestMatch::Command(kRead), f);
       },
       9, 3},
      {"second_header_length_differs", 100, "a.cid", header(1, [](Bytes& b) { b[0] += 1; }), 4, 1},
      {"second_header_empty", 100, "a.cid", header(1, [](Bytes& b) { b[0] = 0; }), 5, 1},
      {"first_part_above_52", 53, name60, header(0, [](Bytes& b) { b[1] = 53; }), 4, 1},
      {"second_part_above_56", 53, std::string(108, 'x'), header(1, [](Bytes& b) { b[1] = 57; }), 4, 1},
      {"parts_do_not_add_up", 53, name60, header(1, [](Bytes& b) { b[1] = 7; }), 4, 1},
      {"size_zero", 100, "a.cid", header(0, [](Bytes& b) { std::memset(b.data() + 2, 0, 4); }), 5, 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Device, CidReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Names are checked after both headers because a name may be split between them. Separators of
// either kind, dot names, any ".." and control characters are refused, even "a..b.cid", which
// would not leave the folder. The file outside and the listing of the parent folder show that
// nothing was written elsewhere.
TEST_F(FileOnFake, NamesThatLeaveTheFolderAreRefusedAndTouchNothing) {
  const std::filesystem::path outside = temp.Path() / "evil.cid";
  WriteWhole(outside, {'k', 'e', 'e', 'p'});
  // The explicit length 13 keeps the zero byte inside the name: 8 bytes of "evil.cid", the zero
  // and 4 of ".txt". Without it the string would end at the zero and become the acceptable name
  // "evil.cid".
  const std::string names[] = {"../evil.cid", "sub/evil.cid", "..\\evil.cid", "/tmp/evil.cid", "..", ".",
                               "a..b.cid", std::string("evil.cid\0.txt", 13), "bad\x01name.cid", "tab\tname",
                               "del\x7fname"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Answers and the device's log gather over the loop, so both are emptied before each name;
    // otherwise OnlyAnswer() and the count of two frames would include earlier rounds.
    rec.answers.clear();
    device.ClearLog();
    State().SetCidFile(name, Pattern(100));
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidRead::RES_CIDR_DEVICE_ERROR));
    EXPECT_EQ(FramesOf(kRead).size(), 2u) << "nothing is asked after the headers";
    EXPECT_TRUE(Folder().empty());
    EXPECT_EQ(temp.Entries(temp.Path()), (std::vector<std::string>{"evil.cid", "target"}));
    EXPECT_EQ(ReadWhole(outside), (Bytes{'k', 'e', 'e', 'p'}));
  }
}

TEST_F(FileOnFake, ExistingTargetIsReplacedOnlyByAVerifiedFile) {
  const Bytes old = {'o', 'l', 'd'};
  WriteWhole(folder / "model.cid", old);
  State().SetCidFile("model.cid", Pattern(300));
  // Flips the highest bit of the four-byte CRC, where the table of read cases flips the lowest, so
  // a comparison that looks at only part of the value would be caught.
  device.AddFault(RequestMatch::Command(kRead), EditReply(2, [](Bytes& b) { b[3] ^= 0x80; }));
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidRead::RES_CIDR_CHECK_FAILED));
  EXPECT_EQ(Folder(), std::vector<std::string>{"model.cid"});
  EXPECT_EQ(ReadWhole(folder / "model.cid"), old);

  // The fault repeats without end, so it must be removed before the second read can succeed. That
  // read then replaces the same old file the failed one left untouched.
  device.ClearFaults();
  rec.answers.clear();
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(OnlyAnswer().result, 1);
  EXPECT_EQ(Folder(), std::vector<std::string>{"model.cid"});
  EXPECT_EQ(ReadWhole(folder / "model.cid"), Pattern(300));
}

// Seventy bytes make two chunks, 53 and 17. Writing through the link would change `victim`, so its
// single byte is compared as well as the new file.
TEST_F(FileOnFake, TargetThatIsALinkIsReplacedNotFollowed) {
  const std::filesystem::path victim = temp.Path() / "victim";
  WriteWhole(victim, {'v'});
  std::filesystem::create_symlink(victim, folder / "model.cid");
  State().SetCidFile("model.cid", Pattern(70));
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(OnlyAnswer().result, 1);
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "model.cid"));
  EXPECT_EQ(ReadWhole(folder / "model.cid"), Pattern(70));
  EXPECT_EQ(ReadWhole(victim), Bytes{'v'});
}

// A pipe of the device's name in the folder, there before the read or made
// while the chunks come: it stays, nothing is renamed over it, and the
// device is asked for nothing more (the download is abandoned).
TEST_F(FileOnFake, TargetThatIsAPipeStaysAndNothingMoreIsAsked) {
  const std::string target = (folder / "model.cid").string();
  for (const bool whileTheChunksCome : {false, true}) {
    SCOPED_TRACE(whileTheChunksCome ? "made while the third chunk comes" : "there before the read");
    rec.answers.clear();
    refused.Empty();
    device.ClearLog();
    std::optional<WatchedPipe> pipe;
    if (!whileTheChunksCome) pipe.emplace(target);
    // Offset 106 is 2 * 53, so it marks the request for the third chunk. The test on `pipe` keeps
    // a repeated request from making the pipe a second time.
    device.SetObserver([&](const FakeConv::ReceivedFrame& f) {
      if (whileTheChunksCome && f.frame.command == kRead && f.frame.subCode == 3 && f.frame.data.size() >= 4 &&
          Le32(f.frame.data.data()) == 106 && !pipe)
        pipe.emplace(target);
    });
    State().SetCidFile("model.cid", Pattern(200));
    EXPECT_EQ(Read(), 1);
    // The observer holds a reference to `pipe`, which ends with this round of the loop, so it is
    // taken off as soon as the read returns.
    device.SetObserver({});
    ASSERT_TRUE(pipe && pipe->Made());
    EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidRead::RES_CIDR_FILE_ERROR));
    const auto frames = FramesOf(kRead);
    if (whileTheChunksCome) {
      // The 200 bytes come as 53, 53, 53 and 41. The pipe appears during the third chunk, yet the
      // fourth is still requested: the target is found unusable only when the file is to be put in
      // place, which gives 2 + 1 + 4 + 1 = 8 frames.
      ASSERT_EQ(frames.size(), 8u) << "two headers, the CRC, four chunks, then the abandon";
      EXPECT_EQ(frames.back().subCode, 5);
    } else {
      EXPECT_EQ(frames.size(), 2u) << "nothing is asked after the headers";
    }
    EXPECT_TRUE(std::filesystem::is_fifo(target));
    EXPECT_EQ(Folder(), std::vector<std::string>{"model.cid"});
    EXPECT_EQ(refused.ToUtf8(), target) << "the caller learns what was not replaced";
    EXPECT_FALSE(pipe->Opened());
    // The watcher is ended before its pipe is removed, and the name must be free again for the
    // next round, which makes a pipe of its own there.
    pipe.reset();
    std::filesystem::remove(target);
  }
}

// The folder given with its closing slash: the name told has one slash.
TEST_F(FileOnFake, TargetThatIsAPipeIsToldWithOneSlashAfterTheFolder) {
  const std::filesystem::path named = folder / "model.cid";
  WatchedPipe pipe(named.string());
  ASSERT_TRUE(pipe.Made());
  State().SetCidFile("model.cid", Pattern(70));
  // Appending an empty path adds the closing slash. `named` was built before this, so it holds the
  // form with one slash that the read has to report.
  folder /= "";
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidRead::RES_CIDR_FILE_ERROR));
  EXPECT_EQ(refused.ToUtf8(), named.string());
  EXPECT_FALSE(pipe.Stuck());
}

// ---------------------------------------------------------------- a caller that asks first

// What stands at the device's name in the folder when a caller that asks
// before a file is replaced reads, and what it then does with what the read
// left: a file of that name stays as it is until the caller puts the read
// in its place, also one made there just before the read would take the
// place; the device sees the same frames as in a read that asks nothing. A
// file the read replaces keeps its permissions, owner and group (as far as
// the user may give them: root gives them all); a new one is 0644 less the
// umask. Each on every file system: with or without the rename that replaces
// nothing and hard links.
enum class There { nothing, file, link, fileMadeJustBefore };
struct KeptRow {
  const char* name;
  There there;
  bool commit;  // else dropped
};
// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// messages instead of its raw bytes.
void PrintTo(const KeptRow& r, std::ostream* os) { *os << r.name; }

class CidKeptTest : public FileOnFake, public ::testing::WithParamInterface<KeptRow> {
 protected:
  // Like Read(), but hands over `kept`, which makes the read leave its result for the caller to
  // commit or drop when the name is already in use.
  int ReadKept() {
    return protocol.DoReadCidFile(Rq(), Names{CString(folder.string()), CString("caller.cid"), &refused, &kept},
                                  &progress, &stop);
  }
  // Each frame the device received, as it went on the line.
  std::vector<Bytes> Wire() {
    // Frames are encoded again so that two reads can be compared byte for byte, not just by their
    // commands and sub-codes.
    std::vector<Bytes> out;
    for (const auto& f : Received()) out.push_back(FakeConv::EncodeFrame(f));
    return out;
  }
  CidKeptRead kept;
};

TEST_P(CidKeptTest, AFileOfItsNameStaysAsItIsUntilTheCallerPutsTheReadInItsPlace) {
  const KeptRow& row = GetParam();
  const Bytes old = {'o', 'l', 'd'};
  const std::filesystem::path target = folder / "model.cid";
  const std::filesystem::path victim = temp.Path() / "victim";
  State().SetCidFile("model.cid", Pattern(300));
  // The frames of a read that asks nothing, into an empty folder.
  const std::filesystem::path plain = temp.Path() / "plain";
  std::filesystem::create_directory(plain);
  // Passes neither `refused` nor `kept`, which makes this the read that asks nothing. Its frames
  // are copied at once because the loop below clears the device's log.
  EXPECT_EQ(protocol.DoReadCidFile(Rq(), Names{CString(plain.string()), CString("caller.cid")}, &progress, &stop), 1);
  const std::vector<Bytes> plainWire = Wire();
  const bool root = ::geteuid() == 0;
  // The umask can only be read by setting it, so a temporary value is set and the old one put back
  // by the next call.
  const mode_t umask = ::umask(022);
  ::umask(umask);
  // Uses lstat so that a link is described itself and not the file it points to.
  auto modeOf = [](const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
  };

  // Each round simulates one kind of file system by making some calls unavailable for the life of
  // `missing`, and rebuilds the folder so that no file, mode or owner is carried over from the
  // round before.
  for (const FileSystemRow& fsRow : kFileSystems) {
    SCOPED_TRACE(fsRow.name);
    MissingCallsScope missing(fsRow.calls);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    device.ClearLog();
    rec.answers.clear();

    if (row.there == There::file) {
      WriteWhole(target, old);
      // Mode 0640 differs from the 0644 of a new file under the common umask 022, so permissions
      // that were not carried over would be noticed.
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
      // Only root may give a file to another owner, so the owner and group are set, and later
      // compared, only when the test runs as root.
      if (root) {
        ASSERT_EQ(::chown(target.c_str(), OtherUser::kNobody, OtherUser::kAnother), 0);
      }
    }
    if (row.there == There::link) {
      WriteWhole(victim, old);
      std::filesystem::create_symlink(victim, target);
    }
    if (row.there == There::fileMadeJustBefore)
      CidStandIn::SetBeforeFreePlaceHook([&](const std::string& name) { WriteWhole(name, old); });
    EXPECT_EQ(ReadKept(), 1);
    // The hook belongs to the class, not to this test's objects, and refers to the local `old`. It
    // is removed right after the read so that it cannot run in a later round or test.
    CidStandIn::SetBeforeFreePlaceHook({});
    EXPECT_EQ(OnlyAnswer().result, 1);
    EXPECT_EQ(Wire(), plainWire) << "the device sees a read like any other";
    // Take() hands over ownership, and a second call gives nothing. This also empties `kept` for
    // the next round, which uses the same object.
    std::unique_ptr<CidStandIn> file = kept.Take();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Shown().ToUtf8(), target.string());
    EXPECT_FALSE(kept.Take()) << "taken once";
    // With the name free there is nothing to ask about: the file is already in place and gets 0644
    // less the umask, so a umask of 027 would give 0640. The rest of the round concerns replacing
    // a file and is skipped.
    if (row.there == There::nothing) {
      EXPECT_TRUE(file->InPlace());
      EXPECT_EQ(Folder(), std::vector<std::string>{"model.cid"});
      EXPECT_EQ(ReadWhole(target), Pattern(300));
      EXPECT_EQ(modeOf(target).st_mode & 07777, 0644u & ~umask);
      continue;
    }
    ASSERT_FALSE(file->InPlace());
    // The read, whole and checked, beside the file it would replace, in a
    // folder of its own.
    const std::vector<std::string> beside = Folder();
    ASSERT_EQ(beside.size(), 2u);
    EXPECT_EQ(beside.at(1), "model.cid");
    // The first entry is the read's own folder, listed ahead of "model.cid", and the finished file
    // waits in it under the name "new".
    EXPECT_EQ(file->Path(), (folder / beside.at(0) / "new").string());
    EXPECT_EQ(ReadWhole(file->Path()), Pattern(300));
    EXPECT_EQ(ReadWhole(target), old);
    if (row.commit) {
      EXPECT_TRUE(file->Commit());
      EXPECT_TRUE(file->InPlace());
    }
    // Destroying the object clears away what the read left beside the target. After a commit the
    // file in place must survive this; without one the downloaded copy is dropped.
    file.reset();
    EXPECT_EQ(Folder(), std::vector<std::string>{"model.cid"}) << "nothing of the read stays beside";
    // A dropped read leaves the link as a link, and the next check reads the old bytes through it.
    // After a commit the same name is an ordinary file.
    EXPECT_EQ(std::filesystem::is_symlink(target), row.there == There::link && !row.commit);
    EXPECT_EQ(ReadWhole(target), row.commit ? Pattern(300) : old);
    if (row.there == There::link) {
      EXPECT_EQ(ReadWhole(victim), old) << "the link is replaced, not followed";
    }
    if (row.there == There::file) {
      const struct stat st = modeOf(target);
      EXPECT_EQ(st.st_mode & 07777, 0640u) << "the permissions of the file replaced";
      if (root) {
        EXPECT_EQ(st.st_uid, OtherUser::kNobody) << "its owner";
        EXPECT_EQ(st.st_gid, OtherUser::kAnother) << "its group";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, CidKeptTest,
                         ::testing::Values(KeptRow{"nothing_there", There::nothing, false},
                                           KeptRow{"file_there_dropped", There::file, false},
                                           KeptRow{"file_there_put_in_place", There::file, true},
                                           KeptRow{"link_there_dropped", There::link, false},
                                           KeptRow{"link_there_put_in_place", There::link, true},
                                           KeptRow{"file_made_just_before_dropped", There::fileMadeJustBefore, false},
                                           KeptRow{"file_made_just_before_put_in_place", There::fileMadeJustBefore,
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller gone before the read ends (its window closed) takes nothing: the
// read leaves nothing beside the file of its name, and that file as it was.
TEST_F(FileOnFake, AReadForACallerGoneLeavesNothingBeside) {
  const Bytes old = {'o', 'l', 'd'};
  WriteWhole(folder / "model.cid", old);
  State().SetCidFile("model.cid", Pattern(120));
  CidKeptRead kept;
  // Closed before the read starts, so there is nobody to hand the result to. The device still gets
  // a complete exchange and the answer is a success; only the downloaded copy is thrown away.
  kept.Close();
  EXPECT_EQ(protocol.DoReadCidFile(Rq(), Names{CString(folder.string()), CString(""), &refused, &kept}, &progress,
                                   &stop),
            1);
  EXPECT_EQ(OnlyAnswer().result, 1);
  EXPECT_FALSE(kept.Take());
  EXPECT_EQ(Folder(), std::vector<std::string>{"model.cid"});
  EXPECT_EQ(ReadWhole(folder / "model.cid"), old);
}

// The link lost at the last step, after the file had come whole: a file of
// its name stays as it was, and nothing is kept.
TEST_F(FileOnFake, ALinkLostAtTheLastStepKeepsNothing) {
  const Bytes old = {'o', 'l', 'd'};
  WriteWhole(folder / "model.cid", old);
  State().SetCidFile("model.cid", Pattern(120));
  // Silence on step 4 comes after all chunks have arrived. The read returns 0 with a link error,
  // so even complete data must not be kept when the last step has no reply.
  device.AddFault(RequestMatch::Blocks(kRead, 4), Fault::Of(FaultKind::Silence, -1));
  CidKeptRead kept;
  EXPECT_EQ(protocol.DoReadCidFile(Rq(), Names{CString(folder.string()), CString(""), &refused, &kept}, &progress,
                                   &stop),
            0);
  EXPECT_EQ(OnlyAnswer().code, ANS_LINK_ERROR);
  EXPECT_FALSE(kept.Take());
  EXPECT_EQ(Folder(), std::vector<std::string>{"model.cid"});
  EXPECT_EQ(ReadWhole(folder / "model.cid"), old);
}

// A folder gone: nothing is asked after the headers, and the caller learns
// the name the file read could not be saved as, and why.
TEST_F(FileOnFake, FolderThatCannotTakeTheFileSendsNothingMore) {
  // This folder is never created, which is why the reported error is ENOENT. The read must not
  // create it by itself.
  folder = temp.Path() / "missing";
  State().SetCidFile("a.cid", Pattern(10));
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidRead::RES_CIDR_FILE_ERROR));
  EXPECT_EQ(FramesOf(kRead).size(), 2u);
  EXPECT_EQ(refused.ToUtf8(), (folder / "a.cid").string()) << "the caller learns the name it could not save as";
  EXPECT_EQ(fileError, ENOENT) << "and why";
  // The next read clears both: one that ends well leaves them empty.
  folder = temp.Path() / "target";
  rec.answers.clear();
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidRead::RES_OK));
  EXPECT_EQ(refused.ToUtf8(), "");
  EXPECT_EQ(fileError, 0);
}

// A folder that takes new files but keeps every name made in it: the
// download could be neither put in place there nor removed again. The read
// makes nothing in it and asks the device for nothing after the headers;
// the caller learns the name and why, and a file of that name stays byte
// for byte. A real append-only folder where one can be made, and a folder
// the probe finds keeping its file's name.
TEST_F(FileOnFake, AFolderThatKeepsTheNamesMadeInItGetsNothingOfTheRead) {
  const Bytes old = {'o', 'l', 'd'};
  State().SetCidFile("model.cid", Pattern(200));
  // Four rows: a real append-only folder and a played one, each empty and with a file of the name
  // already there. Each has its own path, so no row depends on what another leaves.
  for (const bool real : {true, false}) {
    for (const bool fileThere : {false, true}) {
      const std::string path =
          (temp.Path() / (std::string(real ? "append-only" : "played") + (fileThere ? "-file" : ""))).string();
      KeepingNamesRow kept(real, path, [&](const std::string& f) {
        if (fileThere) WriteWhole(f + "/model.cid", old);
      });
      SCOPED_TRACE(std::string(kept.Name()) + (fileThere ? ", a file of the name there" : ", empty"));
      // A real append-only folder cannot be made everywhere. Such a row is printed as skipped and
      // does not fail the test; the other rows still run.
      if (!kept.Missing().empty()) {
        std::printf("[  SKIPPED ] row \"%s\": %s\n", kept.Name(), kept.Missing().c_str());
        continue;
      }
      // Listed once the folder is set up, so a difference after the read can only come from the
      // read.
      const std::vector<std::string> before = temp.Entries(path);
      rec.answers.clear();
      device.ClearLog();
      CidKeptRead keep;
      // Starts at a value the read must not leave, so finding keepsNames afterwards proves that
      // the read has set it.
      Lib_Files::FolderFault fault = Lib_Files::FolderFault::closed;  // cleared by the read
      EXPECT_EQ(protocol.DoReadCidFile(Rq(), Names{CString(path), CString("caller.cid"), &refused, &keep, &fault},
                                       &progress, &stop),
                1);
      EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidRead::RES_CIDR_FILE_ERROR));
      EXPECT_EQ(FramesOf(kRead).size(), 2u) << "nothing is asked after the headers";
      EXPECT_EQ(refused.ToUtf8(), path + "/model.cid");
      EXPECT_EQ(fault, Lib_Files::FolderFault::keepsNames);
      EXPECT_FALSE(keep.Take());
      EXPECT_EQ(temp.Entries(path), before);
      if (fileThere) {
        EXPECT_EQ(ReadWhole(path + "/model.cid"), old);
      }
      EXPECT_TRUE(kept.ProbeRefused());
    }
  }
}

TEST_F(FileOnFake, StopFlagEndsTheReadAndIsCleared) {
  State().SetCidFile("a.cid", Pattern(500));
  // The flag goes up while the third chunk is on its way.
  device.SetObserver([this](const FakeConv::ReceivedFrame& f) {
    // Offset 106 is the third chunk. The flag is raised when its request arrives, so its reply
    // still comes and is counted before the read looks at the flag.
    if (f.frame.command == kRead && f.frame.subCode == 3 && f.frame.data.size() >= 4 && Le32(f.frame.data.data()) == 106)
      stop.store(1);
  });
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidRead::RES_CIDR_STOPPED));
  EXPECT_EQ(stop.load(), 0);
  const auto frames = FramesOf(kRead);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.back().subCode, 5);
  EXPECT_EQ(frames[frames.size() - 2].subCode, 3);
  // Three chunks of 53 bytes are 159, and 159 * 100 / 500 gives 31 in whole numbers.
  EXPECT_EQ(progress.load(), 159 * 100 / 500);
  EXPECT_TRUE(Folder().empty());
}

TEST_F(FileOnFake, LinkLostAfterTheDownloadBeganLeavesNothingBehind) {
  // Headers and CRC come, then nothing: three tries of the first chunk.
  ConnectionContext ctx;
  // A separate protocol object on a scripted port is used here, so the exact number of writes and
  // closes can be counted without the fake device.
  T_Protocol_DALVConv p(&ctx);
  Bytes h1(60, 0), h2(60, 0);
  // A hand-made pair of headers: name length 5, all 5 bytes in the first part, size 100, name from
  // byte 6. The second header repeats the length 5 and leaves its own part empty.
  h1[0] = 5;
  h1[1] = 5;
  h1[2] = 100;
  std::memcpy(h1.data() + 6, "a.cid", 5);
  h2[0] = 5;
  ScriptedPort port({ReplyFrame(kRead, h1, 9, 0), ReplyFrame(kRead, h2, 9, 1), ReplyFrame(kRead, {1, 2, 3, 4}, 9, 2)});
  Recorder r;
  EXPECT_EQ(p.DoReadCidFile(port.Request(r.Callback()), Names{CString(folder.string()), CString("")}, &progress, &stop),
            0);
  ASSERT_EQ(r.Answers().size(), 1u);
  EXPECT_EQ(r.Answers()[0].code, ANS_LINK_ERROR);
  EXPECT_EQ(r.Answers()[0].result, 6);
  // Three requests were answered, two headers and the CRC, and the first chunk was sent three
  // times without a reply: 3 + 3 = 6. After that the port is closed once and the session number is
  // back at 0.
  EXPECT_EQ(port.written.size(), 6u);
  EXPECT_EQ(port.closes, 1);
  EXPECT_EQ(p.SessionId(), 0u);
  EXPECT_TRUE(Folder().empty());
}

// ---------------------------------------------------------------- write

struct WriteCase {
  const char* name;
  std::size_t size;
  FakeConv::FileFaults faults;
  BYTE result;
  std::vector<std::size_t> chunkLengths;  // data lengths of the chunk requests, when checked
};

// Lets a row of the table set a single field of the faults in place while the others keep their
// defaults.
FakeConv::FileFaults Faults(std::function<void(FakeConv::FileFaults&)> set) {
  FakeConv::FileFaults f;
  set(f);
  return f;
}

class CidWriteTest : public FileOnFake, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(CidWriteTest, EndsAsTheDeviceDeserves) {
  const WriteCase& c = GetParam();
  const std::filesystem::path local = temp.Path() / "local.cid";
  WriteWhole(local, Pattern(c.size, 3));
  // The device starts without a file, so finding one afterwards proves that this write stored it,
  // and finding none proves that a failed write stored nothing.
  State().RemoveCidFile();
  State().SetFileFaults(c.faults);
  EXPECT_EQ(Write(local, "device.cid"), 1);
  const auto answer = OnlyAnswer();
  EXPECT_EQ(answer.code, ANS_FILE_WRITE);
  EXPECT_EQ(answer.result, c.result);
  EXPECT_EQ(State().HasCidFile(), c.result == 1);
  if (c.result == 1) {
    EXPECT_EQ(State().CidFileContents(), Pattern(c.size, 3));
    EXPECT_EQ(State().CidFileName(), "device.cid");
    EXPECT_EQ(progress.load(), 100);
    ASSERT_EQ(FramesOf(CMD_FILE_FINAL).size(), 1u);
    EXPECT_EQ(FramesOf(CMD_FILE_FINAL)[0].subCode, 6);
  }
  if (!c.chunkLengths.empty()) {
    std::vector<std::size_t> lengths;
    for (const auto& f : FramesOf(kWrite))
      if (f.subCode == 3) lengths.push_back(f.data.size());
    EXPECT_EQ(lengths, c.chunkLengths);
  }
  const auto frames = FramesOf(kWrite);
  ASSERT_GE(frames.size(), 1u);
  // The first header is compared whole, so its unused bytes must be zero: length 10, first part
  // 10, size in bytes 2 to 5, name from byte 6. In the second header only the repeated length is
  // set because the name fits in the first.
  Bytes h1(60, 0);
  h1[0] = 10;
  h1[1] = 10;
  Lib_Aux::WriteLE32(h1.data() + 2, static_cast<DWORD>(c.size));
  std::memcpy(h1.data() + 6, "device.cid", 10);
  EXPECT_EQ(frames[0].data, h1);
  // A write refused at the first header may end after one frame, so the second is compared only
  // when it was sent.
  if (frames.size() > 1) {
    Bytes h2(60, 0);
    h2[0] = 10;
    EXPECT_EQ(frames[1].data, h2);
  }
}

// A chunk request is 4 offset bytes, 1 count byte and the data, filled up to a multiple of 4: 53
// bytes give 58 and so 60, 47 give 52, and 1 gives 6 and so 8. Three wrong offsets send the first
// chunk four times before the second; a fourth wrong one ends the write with result 5, a lower
// limit than in a read.
INSTANTIATE_TEST_SUITE_P(
    Device, CidWriteTest,
    ::testing::Values(
        WriteCase{"two_full_chunks", 106, {}, 1, {60, 60}},
        WriteCase{"fifty_four_bytes_make_53_and_1", 54, {}, 1, {60, 8}},
        WriteCase{"one_byte", 1, {}, 1, {8}},
        WriteCase{"many_chunks", 1000, {}, 1, {}},
        WriteCase{"three_wrong_offsets_then_the_right_one", 100, Faults([](auto& f) { f.wrongOffsetReplies = 3; }), 1,
                  {60, 60, 60, 60, 52}},
        WriteCase{"four_wrong_offsets", 100, Faults([](auto& f) { f.wrongOffsetReplies = 4; }), 5, {60, 60, 60, 60}},
        WriteCase{"first_header_refused", 100, Faults([](auto& f) { f.failStep = 0; }), 4, {}},
        WriteCase{"second_header_refused", 100, Faults([](auto& f) { f.failStep = 1; }), 4, {}},
        WriteCase{"chunk_refused", 100, Faults([](auto& f) { f.failStep = 3; }), 4, {60}},
        WriteCase{"check_refused", 100, Faults([](auto& f) { f.failStep = 4; }), 6, {}},
        WriteCase{"final_step_refused", 100, Faults([](auto& f) { f.failStep = 6; }), 6, {}},
        WriteCase{"short_header_status", 100, Faults([](auto& f) { f.shortStatusStep = 0; }), 4, {}},
        WriteCase{"short_chunk_status", 100, Faults([](auto& f) { f.shortStatusStep = 3; }), 4, {60}},
        WriteCase{"short_check_status", 100, Faults([](auto& f) { f.shortStatusStep = 4; }), 4, {}},
        WriteCase{"short_final_status", 100, Faults([](auto& f) { f.shortStatusStep = 6; }), 4, {}},
        WriteCase{"device_crc_differs", 100, Faults([](auto& f) { f.wrongCrc = true; }), 6, {}},
        WriteCase{"device_crc_zero", 100, Faults([](auto& f) { f.zeroCrc = true; }), 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileOnFake, WriteWhoseCrcDiffersAbandonsWithAnExchange) {
  const std::filesystem::path local = temp.Path() / "local.cid";
  WriteWhole(local, Pattern(100));
  FakeConv::FileFaults f;
  f.wrongCrc = true;
  State().SetFileFaults(f);
  EXPECT_EQ(Write(local, "device.cid"), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidWrite::RES_CIDW_CHECK_FAILED));
  const auto frames = FramesOf(kWrite);
  // The abandon goes out under the write command, and the final command must not be sent, since it
  // would complete a file whose check failed.
  EXPECT_EQ(frames.back().subCode, 5);
  EXPECT_TRUE(FramesOf(CMD_FILE_FINAL).empty());
  // The abandon's reply was read: the next request finds a clean line.
  std::array<BYTE, 8> clock{};
  EXPECT_EQ(protocol.DoReadDeviceClock(Rq(), clock.data()), 1);
  EXPECT_EQ(rec.Answers().back().result, 1);
}

TEST_F(FileOnFake, WriteOfAnotherSubCodeIsASequenceError) {
  const std::filesystem::path local = temp.Path() / "local.cid";
  WriteWhole(local, Pattern(100));
  device.AddFault(RequestMatch::Command(kWrite), Fault::Of(FaultKind::WrongSubCode));
  EXPECT_EQ(Write(local, "device.cid"), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidWrite::RES_CIDW_SEQUENCE_ERROR));
}

TEST_F(FileOnFake, StopFlagBeforeTheSecondChunkEndsTheWrite) {
  const std::filesystem::path local = temp.Path() / "local.cid";
  WriteWhole(local, Pattern(106));
  device.SetObserver([this](const FakeConv::ReceivedFrame& f) {
    // Raised when the first chunk's request arrives. That chunk is still completed, and the flag
    // takes effect before the second is sent.
    if (f.frame.command == kWrite && f.frame.subCode == 3) stop.store(1);
  });
  EXPECT_EQ(Write(local, "device.cid"), 1);
  EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidWrite::RES_CIDW_STOPPED));
  EXPECT_EQ(stop.load(), 0);
  const auto frames = FramesOf(kWrite);
  ASSERT_EQ(frames.size(), 4u);  // two headers, one chunk, the abandon
  EXPECT_EQ(frames[3].subCode, 5);
  // One chunk of two was done: 53 * 100 / 106 is 50.
  EXPECT_EQ(progress.load(), 50);
  // The device was not emptied at the start of this test, so the check is only that it holds no
  // file under the name being written.
  EXPECT_FALSE(State().HasCidFile() && State().CidFileName() == "device.cid");
}

TEST_F(FileOnFake, LocalFilesThatCannotBeSentSendNothing) {
  const std::filesystem::path empty = temp.Path() / "empty.cid";
  WriteWhole(empty, {});
  const std::filesystem::path good = temp.Path() / "good.cid";
  WriteWhole(good, Pattern(10));
  WatchedPipe pipe((temp.Path() / "pipe.cid").string());  // read, it would keep the worker waiting
  ASSERT_TRUE(pipe.Made());
  struct Case {
    std::filesystem::path local;
    const char* name;
  } cases[] = {{temp.Path() / "missing.cid", "missing.cid"},
               {empty, "empty.cid"},
               {pipe.Path(), "pipe.cid"},
               {good, "имя-😀.cid"},  // Windows-1251 cannot hold it
               {good, ""},
               {good, nullptr}};
  // One byte more than the 108 that the two headers can hold. The row with a null name stands for
  // this string; null itself is never passed to Write().
  const std::string tooLong(109, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local.string());
    rec.answers.clear();
    device.ClearLog();
    EXPECT_EQ(Write(c.local, c.name ? c.name : tooLong.c_str()), 1);
    EXPECT_EQ(OnlyAnswer().result, ToByte(ResCidWrite::RES_CIDW_FILE_ERROR));
    EXPECT_TRUE(Received().empty());
  }
  EXPECT_FALSE(pipe.Stuck()) << "the write waited on the pipe";
}

TEST_F(FileOnFake, WrittenFileWithALongCyrillicNameReadsBack) {
  const std::filesystem::path local = temp.Path() / "local.cid";
  WriteWhole(local, Pattern(777, 9));
  // The limit of 108 counts Windows-1251 bytes. This name has 64 of them, so both headers are
  // needed, but in UTF-8 it takes 112, and a length measured before the conversion would wrongly
  // refuse it.
  const std::string name = "конфигурация-подстанции-ТП-110-кВ-ячейка-номер-семь-и-восемь.cid";  // 64 characters
  ASSERT_EQ(Write(local, name.c_str()), 1);
  ASSERT_EQ(OnlyAnswer().result, 1);
  EXPECT_EQ(State().CidFileName(), Cp1251(name.c_str()));
  rec.answers.clear();
  ASSERT_EQ(Read(), 1);
  EXPECT_EQ(OnlyAnswer().result, 1);
  EXPECT_EQ(Folder(), std::vector<std::string>{name});
  EXPECT_EQ(ReadWhole(folder / name), Pattern(777, 9));
}

// A size of 0 gives 100, and more bytes than the size also stop at 100. The result is rounded
// down, so 105 of 106 stays at 99 until the last byte is in. Three thousand million times 100 does
// not fit in 32 bits, so the product must be formed in 64.
TEST(CidPercent, IsComputedInSixtyFourBitsAndNeverDividesByZero) {
  struct {
    unsigned long long received, size;
    int percent;
  } cases[] = {{0, 0, 100}, {5, 0, 100}, {0, 10, 0}, {53, 106, 50}, {105, 106, 99}, {106, 106, 100},
               {3000000000ull, 4000000000ull, 75}, {4294967295ull, 4294967295ull, 100}, {120, 100, 100}};
  for (const auto& c : cases) EXPECT_EQ(T_Protocol_DALVConv::CidPercent(c.received, c.size), c.percent);
}

}  // namespace
