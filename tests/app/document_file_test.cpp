// The ".zeb" document file: saving, loading, the checksum, truncated and
// damaged files, the counts, and saving without ever losing the previous file.
#include "doc_test_support.h"
#include "file_kind.h"
#include "file_size_limit.h"
#include "folders_keeping_names.h"
#include "long_names.h"
#include "missing_calls.h"
#include "stand_in.h"
#include "no_regular_files.h"
#include "swapped_stand_in.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace {

using Blob = std::vector<BYTE>;

Blob Bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const BYTE*>(p);
  return Blob(b, b + n);
}

ReadTime Time(BYTE base) {
  return ReadTime{base, static_cast<BYTE>(base + 1), static_cast<BYTE>(base + 2), static_cast<BYTE>(base + 3),
                  static_cast<BYTE>(base + 4), static_cast<BYTE>(base + 5)};
}

bool SameTime(const ReadTime& a, const ReadTime& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The box of a save of `path` whose stand-in, or the place it took, was
// found to lead elsewhere.
CString ReplacedMeanwhile(const std::string& path) {
  CString text;
  text.FormatMessage(L"Не удаётся сохранить документ \"%1\": файл в папке был заменён другой программой во "
                     L"время записи.",
                     CString(path));
  return text;
}

// Fills every buffer of the device image with its own pattern.
void Populate(CDALVCDoc& doc) {
  for (std::size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b)
    for (std::size_t i = 0; i < CONFIG_BLOCK_SIZE; ++i) doc.m_pConfig[b][i] = static_cast<BYTE>(b * 17 + i);
  for (std::size_t i = 0; i < RESERVE_BLOCK_SIZE; ++i) doc.m_pReserveBlock[i] = static_cast<BYTE>(i * 3);
  auto fill = [](void* p, std::size_t n, BYTE seed) {
    auto* b = static_cast<BYTE*>(p);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(seed + i * 7);
  };
  fill(doc.m_statusPage0, sizeof doc.m_statusPage0, 1);
  fill(doc.m_statusPage1, sizeof doc.m_statusPage1, 2);
  fill(doc.m_commandCounters, sizeof doc.m_commandCounters, 3);
  fill(doc.m_counterPage3, sizeof doc.m_counterPage3, 4);
  fill(doc.m_origin, sizeof doc.m_origin, 5);
  fill(doc.m_pOperationalJournal, JOURNAL_RECORD_COUNT * sizeof(EventRecord), 6);
  fill(doc.m_pCommandJournal, JOURNAL_RECORD_COUNT * sizeof(EventRecord), 7);
  fill(doc.m_pTechnologicalJournal, JOURNAL_RECORD_COUNT * sizeof(EventRecord), 8);
  fill(doc.m_pAccessArchive, JOURNAL_RECORD_COUNT * sizeof(AccessRecord), 9);
  doc.m_statusRead = doc.m_countersRead = doc.m_operationalEventsRead = TRUE;
  doc.m_commandEventsRead = doc.m_technologicalEventsRead = doc.m_accessArchiveRead = TRUE;
  doc.m_operationalProgress.SetCount(3100);
  doc.m_commandProgress.SetCount(17);
  doc.m_technologicalProgress.SetCount(-1);
  doc.m_accessProgress.SetCount(2115);
}

void SetTimes(CDALVCDoc& doc, BYTE base) {
  doc.m_operationalReadTime = Time(base);
  doc.m_configReadTime = Time(static_cast<BYTE>(base + 10));
  doc.m_commandReadTime = Time(static_cast<BYTE>(base + 20));
  doc.m_technologicalReadTime = Time(static_cast<BYTE>(base + 30));
  doc.m_accessReadTime = Time(static_cast<BYTE>(base + 40));
}

std::vector<UINT> AllSectionBoxes() {
  return {934, 935, 936, 937, 940, 943, 943, 943, 943, 944, 945, 938, 939, 941, 942, 1298, 1299, 1300, 1301, 1302, 940, 940};
}

class DocumentFile : public DocFileTest {
 protected:
  // Saves a populated document with known read times and header; its bytes.
  Blob SavePopulated(const std::string& path) {
    CDALVCDoc doc;
    Populate(doc);
    SetTimes(doc, 50);
    doc.m_fileHeader = {1, 2, 3, 4};
    EXPECT_TRUE(doc.OnSaveDocument(CString(path)));
    return ReadAll(path);
  }
  // Opens `path` into a fresh document.
  std::unique_ptr<CDALVCDoc> Open(const std::string& path, BOOL* opened = nullptr) {
    m_boxes.Clear();
    auto doc = std::make_unique<CDALVCDoc>();
    const BOOL ok = doc->OnOpenDocument(CString(path));
    if (opened) *opened = ok;
    return doc;
  }
};

TEST_F(DocumentFile, PopulatedDocumentComesBackWhole) {
  const std::string path = Path("full.zeb");
  CDALVCDoc original;
  Populate(original);
  original.SetModifiedFlag(TRUE);
  SetTimes(original, 50);
  original.m_fileHeader = {1, 2, 3, 4};
  ASSERT_TRUE(original.OnSaveDocument(CString(path)));
  EXPECT_FALSE(original.IsModified());
  EXPECT_EQ(ReadAll(path).size(), 188196u);
  EXPECT_EQ(StoredChecksum(ReadAll(path)), SumOfFile(ReadAll(path))) << "every byte, none in a default";

  BOOL opened = FALSE;
  auto loaded = Open(path, &opened);
  ASSERT_TRUE(opened);
  EXPECT_EQ(m_boxes.Count(), 0u);
  for (std::size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b)
    EXPECT_EQ(Bytes(loaded->m_pConfig[b], CONFIG_BLOCK_SIZE), Bytes(original.m_pConfig[b], CONFIG_BLOCK_SIZE)) << b;
  EXPECT_EQ(Bytes(loaded->m_pReserveBlock, RESERVE_BLOCK_SIZE), Bytes(original.m_pReserveBlock, RESERVE_BLOCK_SIZE));
  EXPECT_EQ(Bytes(loaded->m_statusPage0, 228), Bytes(original.m_statusPage0, 228));
  EXPECT_EQ(Bytes(loaded->m_statusPage1, 228), Bytes(original.m_statusPage1, 228));
  EXPECT_EQ(Bytes(loaded->m_commandCounters, 448), Bytes(original.m_commandCounters, 448));
  EXPECT_EQ(Bytes(loaded->m_counterPage3, 220), Bytes(original.m_counterPage3, 220));
  EXPECT_EQ(Bytes(loaded->m_origin, 8), Bytes(original.m_origin, 8));
  const std::size_t journal = JOURNAL_RECORD_COUNT * sizeof(EventRecord);
  EXPECT_EQ(Bytes(loaded->m_pOperationalJournal, journal), Bytes(original.m_pOperationalJournal, journal));
  EXPECT_EQ(Bytes(loaded->m_pCommandJournal, journal), Bytes(original.m_pCommandJournal, journal));
  EXPECT_EQ(Bytes(loaded->m_pTechnologicalJournal, journal), Bytes(original.m_pTechnologicalJournal, journal));
  const std::size_t archive = JOURNAL_RECORD_COUNT * sizeof(AccessRecord);
  EXPECT_EQ(Bytes(loaded->m_pAccessArchive, archive), Bytes(original.m_pAccessArchive, archive));

  EXPECT_TRUE(loaded->m_statusRead && loaded->m_countersRead && loaded->m_operationalEventsRead &&
              loaded->m_commandEventsRead && loaded->m_technologicalEventsRead);
  EXPECT_FALSE(loaded->m_accessArchiveRead);  // the archive is never shown from a file
  EXPECT_EQ(loaded->m_operationalProgress.Read().count, 3100);
  EXPECT_EQ(loaded->m_commandProgress.Read().count, 17);
  EXPECT_EQ(loaded->m_technologicalProgress.Read().count, -1);
  EXPECT_EQ(loaded->m_accessProgress.Read().count, 2115);
  EXPECT_EQ(loaded->m_connectionKind, CONNECTION_NONE);
  EXPECT_EQ(loaded->m_displayMode, DISPLAY_SPLASH);
  EXPECT_FALSE(loaded->IsModified());

  EXPECT_TRUE(SameTime(loaded->m_operationalReadTime, Time(50)));
  EXPECT_TRUE(SameTime(loaded->m_configReadTime, Time(60)));
  EXPECT_TRUE(SameTime(loaded->m_commandReadTime, Time(70)));
  EXPECT_TRUE(SameTime(loaded->m_technologicalReadTime, Time(80)));
  EXPECT_TRUE(SameTime(loaded->m_accessReadTime, Time(90)));
  EXPECT_TRUE(loaded->m_configReadTimeValid);
  EXPECT_EQ(loaded->m_fileHeader, (std::array<BYTE, 4>{1, 2, 3, 4}));
  // Saved again unchanged, the same bytes (but the archive flag, never taken from a file).
  ASSERT_TRUE(loaded->OnSaveDocument(CString(Path("again.zeb"))));
  Blob again = ReadAll(Path("again.zeb"));
  Blob expected = ReadAll(path);
  expected[DocFile::OFFSET_FLAGS + DocFile::FLAG_ACCESS_ARCHIVE] = 0;
  SetStoredChecksum(expected, SumOfFile(expected));
  EXPECT_EQ(again, expected);

  // A document made afterwards takes neither the header nor a read time.
  CDALVCDoc other;
  ASSERT_TRUE(other.OnSaveDocument(CString(Path("other.zeb"))));
  const Blob next = ReadAll(Path("other.zeb"));
  EXPECT_EQ(Blob(next.begin(), next.begin() + 4), (Blob{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(&next[DocFile::OFFSET_READ_TIMES], 30), Blob(30, 0));
}

TEST_F(DocumentFile, NewDocumentSavesHeaderZeroAndTheSumOfItsBytes) {
  const std::string path = Path("new.zeb");
  CDALVCDoc doc;
  ASSERT_TRUE(doc.OnSaveDocument(CString(path)));
  const Blob file = ReadAll(path);
  ASSERT_EQ(file.size(), 188196u);
  EXPECT_EQ(Blob(file.begin(), file.begin() + 4), (Blob{0, 0, 0, 0}));
  EXPECT_EQ(StoredChecksum(file), SumOfFile(file));
  // The defaults are in their places: block R0 at 4, R3 at 185,912, the reserve block at 688.
  EXPECT_EQ(Bytes(&file[4 + 1], 4), (Blob{1, 3, 2, 4}));
  EXPECT_EQ(file[688], 3);
  EXPECT_EQ(Bytes(&file[185912], CONFIG_BLOCK_SIZE), Bytes(doc.m_pConfig[3], CONFIG_BLOCK_SIZE));
  EXPECT_EQ(Bytes(&file[185912 + 228 + 2], 4), (Blob{0xCD, 0x0B, 0xA8, 0xC0}));  // R4 sntpPrimary

  Open(path);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(DocumentFile, CountsAreStoredSignExtendedAndEnterTheSumAsSigned) {
  const std::string path = Path("counts.zeb");
  CDALVCDoc doc;
  doc.m_operationalProgress.SetCount(-1);
  doc.m_accessProgress.SetCount(-32768);
  ASSERT_TRUE(doc.OnSaveDocument(CString(path)));
  const Blob file = ReadAll(path);
  EXPECT_EQ(Bytes(&file[185866], 4), (Blob{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(&file[185878], 4), (Blob{0x00, 0x80, 0xFF, 0xFF}));
  CDALVCDoc zero;
  ASSERT_TRUE(zero.OnSaveDocument(CString(Path("zero.zeb"))));
  EXPECT_EQ(StoredChecksum(file), StoredChecksum(ReadAll(Path("zero.zeb"))) - 1u - 32768u);
}

TEST_F(DocumentFile, CountsLoadAsTheLowSixteenBitsOfTheStoredValue) {
  const std::string path = Path("counts.zeb");
  CDALVCDoc doc;
  ASSERT_TRUE(doc.OnSaveDocument(CString(path)));
  Blob file = ReadAll(path);
  const std::int32_t operational = -1, command = 40000, technological = 70000, access = 3100;
  std::memcpy(&file[185866], &operational, 4);
  std::memcpy(&file[185870], &command, 4);
  std::memcpy(&file[185874], &technological, 4);
  std::memcpy(&file[185878], &access, 4);
  SetStoredChecksum(file, SumOfFile(file));
  WriteAll(path, file);

  auto loaded = Open(path);
  EXPECT_EQ(m_boxes.Count(), 0u);  // the sum holds the stored values
  EXPECT_EQ(loaded->m_operationalProgress.Read().count, -1);
  EXPECT_EQ(loaded->m_commandProgress.Read().count, -25536);
  EXPECT_EQ(loaded->m_technologicalProgress.Read().count, 4464);
  EXPECT_EQ(loaded->m_accessProgress.Read().count, 3100);
  // What a reader may take from the tables stays inside them.
  EXPECT_EQ(DocFile::RecordsInTable(loaded->m_commandProgress.Read().count), 0u);
  EXPECT_EQ(DocFile::RecordsInTable(loaded->m_technologicalProgress.Read().count), 3100u);
  EXPECT_EQ(DocFile::RecordsInTable(loaded->m_accessProgress.Read().count), 3100u);
}

struct Truncation {
  std::size_t length;
  bool opens;
  std::size_t firstBox;  // index into AllSectionBoxes of the first missing section
  bool configTimeValid;
};

// The texts of the missing sections as one box shows them: each text once,
// in the order of the file, a line each.
CString OneBoxText(std::vector<UINT> ids) {
  std::vector<UINT> once;
  for (UINT id : ids)
    if (std::find(once.begin(), once.end(), id) == once.end()) once.push_back(id);
  CString text;
  for (const CString& line : Texts(once)) text += (text.IsEmpty() ? CString() : CString(L"\n")) + line;
  return text;
}

class TruncatedFile : public DocumentFile, public testing::WithParamInterface<Truncation> {};

TEST_P(TruncatedFile, ShowsOneBoxNamingEveryIncompleteSectionAndLoadsWhatTheFileHolds) {
  const Truncation& c = GetParam();
  const std::string path = Path("cut.zeb");
  const Blob whole = SavePopulated(path);
  const Blob file(whole.begin(), whole.begin() + static_cast<long>(c.length));
  WriteAll(path, file);

  BOOL opened = FALSE;
  auto loaded = Open(path, &opened);
  EXPECT_EQ(opened != FALSE, c.opens);
  if (!c.opens) {
    ASSERT_EQ(m_boxes.Count(), 1u);  // the framework's own open error
    // The file is named once.
    EXPECT_EQ(m_boxes.Last().text, CString(L"Не удаётся открыть документ \"") + CString(path) +
                                       L"\": неверный формат файла (неожиданный конец файла).");
    return;
  }
  const std::vector<UINT> all = AllSectionBoxes();
  if (c.firstBox == all.size()) {
    EXPECT_EQ(m_boxes.Count(), 0u);
  } else {
    ASSERT_EQ(m_boxes.Count(), 1u) << "one box for every missing section";
    const std::vector<UINT> missing(all.begin() + static_cast<long>(c.firstBox), all.end());
    EXPECT_EQ(m_boxes.Last().text, OneBoxText(missing));
    EXPECT_EQ(m_boxes.Last().caption, CString(L"HMIZEB"));
    EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(m_boxes.Last().owner, nullptr);
  }
  EXPECT_EQ(loaded->m_configReadTimeValid != FALSE, c.configTimeValid);
  EXPECT_EQ(loaded->m_fileHeader, (std::array<BYTE, 4>{1, 2, 3, 4}));
  EXPECT_FALSE(loaded->m_accessArchiveRead);
  EXPECT_FALSE(loaded->IsModified());

  // Loading went on past every missing section: the document holds every
  // byte the file held (saved again, the same bytes come back; the archive
  // flag alone is never taken from a file).
  ASSERT_TRUE(loaded->OnSaveDocument(CString(Path("again.zeb"))));
  Blob again = ReadAll(Path("again.zeb"));
  const std::size_t held = std::min(c.length, DocFile::OFFSET_CHECKSUM);
  again.resize(held);
  Blob expected(file.begin(), file.begin() + static_cast<long>(held));
  constexpr std::size_t kArchiveFlag = DocFile::OFFSET_FLAGS + DocFile::FLAG_ACCESS_ARCHIVE;
  if (held > kArchiveFlag) expected[kArchiveFlag] = 0;
  EXPECT_EQ(again, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, TruncatedFile,
    testing::Values(Truncation{0, false, 0, false}, Truncation{3, false, 0, false}, Truncation{4, true, 0, false},
                    Truncation{232, true, 1, false}, Truncation{688, true, 3, false},
                    Truncation{2284, true, 4, false}, Truncation{185860, true, 10, false},
                    Truncation{185894, true, 11, true}, Truncation{188192, true, 22, true},
                    Truncation{188195, true, 22, true}, Truncation{188196, true, 22, true}),
    [](const testing::TestParamInfo<Truncation>& i) { return "length" + std::to_string(i.param.length); });

TEST_F(DocumentFile, SectionCutShortKeepsWhatWasReadAndTheRestOfItsTarget) {
  const std::string path = Path("cut.zeb");
  Blob file = SavePopulated(path);
  file.resize(4 + 100);  // inside block R0
  WriteAll(path, file);
  auto loaded = Open(path);
  const CDALVCDoc fresh;
  EXPECT_EQ(Bytes(loaded->m_pConfig[0], 100), Blob(file.begin() + 4, file.end()));
  EXPECT_EQ(Bytes(loaded->m_pConfig[0] + 100, 128), Bytes(fresh.m_pConfig[0] + 100, 128));
  EXPECT_EQ(Bytes(loaded->m_pConfig[1], CONFIG_BLOCK_SIZE), Bytes(fresh.m_pConfig[1], CONFIG_BLOCK_SIZE));
}

TEST_F(DocumentFile, FlagsOfACutFlagSectionAreTakenAsFarAsTheyGo) {
  const std::string path = Path("cut.zeb");
  Blob file = SavePopulated(path);
  file.resize(185860 + 3);  // status, counters and operational flags only
  WriteAll(path, file);
  auto loaded = Open(path);
  EXPECT_TRUE(loaded->m_statusRead && loaded->m_countersRead && loaded->m_operationalEventsRead);
  EXPECT_FALSE(loaded->m_commandEventsRead || loaded->m_technologicalEventsRead || loaded->m_accessArchiveRead);
  EXPECT_EQ(loaded->m_operationalProgress.Read().count, 0);  // counts not reached
}

TEST_F(DocumentFile, ChangedByteResetsToTheDefaultsAfterTheIntegrityBox) {
  const std::string path = Path("damaged.zeb");
  Blob file = SavePopulated(path);
  file[2512 + 1000] ^= 0x01;  // inside the operational journal
  WriteAll(path, file);

  m_boxes.Clear();
  auto loaded = std::make_unique<CDALVCDoc>();
  loaded->m_configReadTimeValid = TRUE;  // the load clears it
  loaded->OnOpenDocument(CString(path));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text, CString(L"Внимание! Сохранённый файл был изменён извне. Целостность нарушена."));
  EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(m_boxes.Last().caption, CString(L"HMIZEB"));

  for (BOOL flag : {loaded->m_statusRead, loaded->m_countersRead, loaded->m_operationalEventsRead,
                    loaded->m_commandEventsRead, loaded->m_technologicalEventsRead, loaded->m_accessArchiveRead})
    EXPECT_FALSE(flag);
  EXPECT_FALSE(loaded->m_configReadTimeValid);
  const CDALVCDoc fresh;
  for (std::size_t b = 0; b < CONFIG_BLOCK_COUNT; ++b)
    EXPECT_EQ(Bytes(loaded->m_pConfig[b], CONFIG_BLOCK_SIZE), Bytes(fresh.m_pConfig[b], CONFIG_BLOCK_SIZE)) << b;
  EXPECT_EQ(Bytes(loaded->m_pReserveBlock, RESERVE_BLOCK_SIZE), Bytes(fresh.m_pReserveBlock, RESERVE_BLOCK_SIZE));
  const std::size_t journal = JOURNAL_RECORD_COUNT * sizeof(EventRecord);
  EXPECT_EQ(Bytes(loaded->m_pOperationalJournal, journal), Bytes(fresh.m_pOperationalJournal, journal));
  EXPECT_EQ(Bytes(loaded->m_pAccessArchive, 26), Bytes(fresh.m_pAccessArchive, 26));
  EXPECT_EQ(Bytes(loaded->m_statusPage0, 228), Bytes(fresh.m_statusPage0, 228));
  EXPECT_EQ(Bytes(loaded->m_commandCounters, 448), Bytes(fresh.m_commandCounters, 448));
  EXPECT_EQ(Bytes(loaded->m_counterPage3, 220), Bytes(fresh.m_counterPage3, 220));
  // What the reset leaves as loaded.
  EXPECT_EQ(Bytes(loaded->m_statusPage1, 228), Bytes(&file[187956], 228));
  EXPECT_EQ(Bytes(loaded->m_origin, 8), Bytes(&file[188184], 8));
  EXPECT_EQ(loaded->m_commandProgress.Read().count, 17);
  EXPECT_TRUE(SameTime(loaded->m_commandReadTime, Time(70)));
}

TEST_F(DocumentFile, FileWithoutChecksumLoadsWithoutCheck) {
  const std::string path = Path("nosum.zeb");
  Blob file = SavePopulated(path);
  file.resize(188192);
  file[2512 + 1000] ^= 0x01;  // would fail a check
  WriteAll(path, file);
  auto loaded = Open(path);
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_TRUE(loaded->m_statusRead);
}

TEST_F(DocumentFile, BytesAfterTheChecksumAreNotRead) {
  const std::string path = Path("long.zeb");
  Blob file = SavePopulated(path);
  file.resize(200000, 0xEE);
  WriteAll(path, file);
  auto loaded = Open(path);
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_TRUE(loaded->m_statusRead);
}

// ---------------------------------------------------------------- saving safely

class SaveFailingHalfWay : public CDALVCDoc {
 public:
  void Serialize(CArchive& ar) override {
    if (!ar.IsLoading()) {
      const Blob half(90000, 0xAB);
      ar.Write(half.data(), static_cast<UINT>(half.size()));
      throw CFileException(CFileException::diskFull, 28, L"full.zeb");
    }
    CDALVCDoc::Serialize(ar);
  }
};

TEST_F(DocumentFile, FailedSaveLeavesThePreviousFileAsItWas) {
  const std::string path = Path("keep.zeb");
  const Blob before = SavePopulated(path);
  m_boxes.Clear();
  SaveFailingHalfWay doc;
  doc.SetModifiedFlag(TRUE);
  EXPECT_FALSE(doc.OnSaveDocument(CString(path)));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"keep.zeb"});  // no temporary file left behind
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Last().text.Find(L"Не удаётся сохранить документ"), 0);
}

// A new file that its folder keeps out: the box says why, and the document
// keeps its changes.
TEST_F(DocumentFile, SaveIntoAFolderThatTakesNoNewFileSaysWhyInItsBox) {
  struct Case {
    std::string path;
    const wchar_t* why;
  } const cases[] = {{Path("missing/doc.zeb"), L"папка не существует"},
                     {"/proc/hmizeb-doc.zeb", L"папка не принимает новые файлы"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_boxes.Clear();
    CDALVCDoc doc;
    doc.SetModifiedFlag(TRUE);
    EXPECT_FALSE(doc.OnSaveDocument(CString(c.path)));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(m_boxes.Count(), 1u);
    CString expected;
    expected.FormatMessage(L"Не удаётся сохранить документ \"%1\": %2.", CString(c.path), CString(c.why));
    EXPECT_EQ(m_boxes.Last().text, expected);
  }
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

// In a folder that takes new files but keeps every name made in it, the save
// makes nothing: its new file could be neither renamed into place nor
// removed. The box says why, a file there keeps its bytes, and the document
// its changes. A real append-only folder where one can be made, and a folder
// the probe finds keeping its file's name.
TEST_F(DocumentFile, SaveIntoAFolderThatKeepsTheNamesMadeInItMakesNothingThereAndSaysWhy) {
  const Blob old = SavePopulated(Path("old.zeb"));
  const auto fill = [&old](const std::string& folder) { WriteAll(folder + "/doc.zeb", old); };
  for (const bool real : {true, false}) {
    std::unique_ptr<AppendOnlyFolder> appendOnly;
    std::unique_ptr<FolderKeepingNames> played;
    std::string folder;
    if (real) {
      appendOnly = std::make_unique<AppendOnlyFolder>(Path("append-only"), fill);
      if (!appendOnly->Made()) {
        std::printf("no real row: %s\n", appendOnly->Why().c_str());
        continue;
      }
      folder = appendOnly->Path();
    } else {
      folder = Path("played");
      ASSERT_TRUE(std::filesystem::create_directory(folder));
      fill(folder);
      played = std::make_unique<FolderKeepingNames>();
    }
    for (const char* name : {"new.zeb", "doc.zeb"}) {
      SCOPED_TRACE(std::string(real ? "append-only, " : "played, ") + name);
      const std::string path = folder + "/" + name;
      m_boxes.Clear();
      CDALVCDoc doc;
      doc.SetModifiedFlag(TRUE);
      EXPECT_FALSE(doc.OnSaveDocument(CString(path)));
      EXPECT_TRUE(doc.IsModified());
      ASSERT_EQ(m_boxes.Count(), 1u);
      CString expected;
      expected.FormatMessage(L"Не удаётся сохранить документ \"%1\": %2.", CString(path),
                             CString(L"папка не позволяет удалять и переименовывать файлы"));
      EXPECT_EQ(m_boxes.Last().text, expected);
      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
      EXPECT_EQ(left, std::vector<std::string>{"doc.zeb"});
      EXPECT_EQ(ReadAll(folder + "/doc.zeb"), old);
    }
  }
}

// A disk that fills while the document is written: the box names the
// document's file, or the file its link leads to, never the temporary file
// the content goes to first; the previous file stays as it was and nothing
// is left beside it.
TEST_F(DocumentFile, AFullDiskIsToldOfTheDocumentsOwnFileAndThePreviousFileStays) {
  ASSERT_EQ(::mkdir(Path("real").c_str(), 0755), 0);
  const std::string real = Path("real/doc.zeb");
  const Blob before = SavePopulated(real);
  ASSERT_EQ(::symlink("real/doc.zeb", Path("link.zeb").c_str()), 0);
  struct Case {
    std::string saved;
    CString expected;
  } const cases[] = {
      {real, CString(L"Не удаётся сохранить документ \"") + CString(real) + L"\": диск переполнен."},
      {Path("link.zeb"), CString(L"Не удаётся сохранить документ \"") + CString(Path("link.zeb")) + L"\": Файл \"" +
                             CString(real) + L"\": диск переполнен."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    m_boxes.Clear();
    CDALVCDoc doc;
    Populate(doc);
    doc.m_statusPage0[0] ^= 0xFF;  // other bytes than the file holds
    doc.SetModifiedFlag(TRUE);
    BOOL saved = TRUE;
    {
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.Set());
      saved = doc.OnSaveDocument(CString(c.saved));
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, c.expected);
    EXPECT_EQ(ReadAll(real), before);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"link.zeb", "real"}));
    std::vector<std::string> inReal;
    for (const auto& e : std::filesystem::directory_iterator(Path("real"))) inReal.push_back(e.path().filename().string());
    EXPECT_EQ(inReal, std::vector<std::string>{"doc.zeb"});  // no temporary file left behind
  }
}

// A new document is made as any new file of the user, 0666 less the umask,
// as other programs make theirs; a file that is replaced keeps who may read
// it, whatever the umask.
TEST_F(DocumentFile, SavingKeepsWhoMayReadAReplacedFileAndANewFileIsMadeAsAnyNewFile) {
  struct Case {
    const char* name;
    mode_t umask;
    int before;  // mode of the file that is replaced; -1: no file yet
    unsigned after;
  } cases[] = {
      {"new.zeb", 022, -1, 0644},        {"new.zeb", 077, -1, 0600},
      {"shared.zeb", 022, 0644, 0644},   {"shared.zeb", 077, 0644, 0644},
      {"private.zeb", 022, 0600, 0600},  {"group.zeb", 077, 0640, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", umask " + std::to_string(c.umask));
    const std::string path = Path(c.name);
    if (c.before >= 0) {
      WriteAll(path, Blob{1, 2, 3});
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    CDALVCDoc doc;
    const mode_t umask = ::umask(c.umask);
    const BOOL saved = doc.OnSaveDocument(CString(path));
    ::umask(umask);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.after);
    EXPECT_EQ(ReadAll(path).size(), 188196u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{c.name});  // no temporary file left behind
    ::unlink(path.c_str());
  }
}

// A name as long as the file system takes (255 bytes for one name here),
// Latin or Cyrillic: File > Save over a file of that name and Save As to a
// new one both save, in a folder where the stand-in has a folder of its own
// and where it has none; nothing else is left in the folder. A name one byte
// longer is told as too long, and the document keeps its changes.
TEST_F(DocumentFile, ANameAsLongAsTheFileSystemTakesSavesAndALongerOneIsToldTooLong) {
  Lib_Test::FileChooserScript chooser;
  for (const bool folders : {true, false}) {
    MissingCallsScope missing({0, 0, folders ? 0 : EPERM});
    for (const LongNameRow& row : kLongNames) {
      for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(std::string(row.name) + (saveAs ? ", Save As" : ", Save") +
                     (folders ? ", own folder" : ", no folders"));
        const std::string name = NameOfBytes(row.bytes, row.letter, ".zeb");
        const std::string path = Path(name.c_str());
        CDALVCDoc doc;
        Populate(doc);
        doc.SetModifiedFlag(TRUE);
        if (saveAs) {
          chooser.Answer(CString(path));
          ASSERT_TRUE(doc.DoSave(CString()));
          EXPECT_EQ(doc.GetPathName(), CString(path));
        } else {
          WriteAll(path, Blob{1, 2, 3});
          ASSERT_TRUE(doc.OnSaveDocument(CString(path)));
        }
        EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.Last().text.ToUtf8();
        EXPECT_FALSE(doc.IsModified());
        const Blob saved = ReadAll(path);
        EXPECT_EQ(saved.size(), 188196u);
        EXPECT_EQ(StoredChecksum(saved), SumOfFile(saved));
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{name});
        ::unlink(path.c_str());
      }
    }
  }
  for (const bool saveAs : {false, true}) {
    SCOPED_TRACE(saveAs ? "Save As" : "Save");
    const std::string path = Path(NameOfBytes(kTooLong, "я", ".zeb").c_str());
    m_boxes.Clear();
    CDALVCDoc doc;
    doc.SetModifiedFlag(TRUE);
    if (saveAs) {
      chooser.Answer(CString(path));
      EXPECT_FALSE(doc.DoSave(CString()));
    } else {
      EXPECT_FALSE(doc.OnSaveDocument(CString(path)));
    }
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(m_boxes.Count(), 1u);
    CString expected;
    expected.FormatMessage(L"Не удаётся сохранить документ \"%1\": слишком длинное имя файла.", CString(path));
    EXPECT_EQ(m_boxes.Last().text, expected);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
  }
}

// Another user who may write in the folder swaps the save's stand-in for a
// link to a file of the user's once it is made, before anything is written
// to it (played here). The save writes through the descriptor it made the
// stand-in with: nothing is written through the link, which stays theirs,
// and the document's file is no link. In a folder of its own, renamed away
// meanwhile, the stand-in takes its place from the folder it holds and the
// save succeeds; beside the target the save fails as replaced meanwhile, and
// the document's file is as it was and the document keeps its changes.
TEST_F(DocumentFile, AStandInSwappedForALinkWritesNothingThroughIt) {
  const std::string path = Path("doc.zeb");
  const std::string victim = Path("victim");
  WriteAll(victim, Blob{7, 7, 7});
  for (const bool folders : {true, false}) {
    SCOPED_TRACE(folders ? "a folder of its own" : "no folders");
    WriteAll(path, Blob{1, 2, 3});
    MissingCallsScope missing({0, 0, folders ? 0 : EPERM});
    int made = 0;
    std::string link, put;
    Lib_Files::SetMadeHook([&](const std::string& standIn, const std::string&) {
      ++made;
      link = standIn;
      put = StandInSwap::ForALink(standIn, victim, "moved");
    });
    m_boxes.Clear();
    CDALVCDoc doc;
    Populate(doc);
    doc.SetModifiedFlag(TRUE);
    const BOOL saved = doc.OnSaveDocument(CString(path));
    Lib_Files::SetMadeHook({});
    ASSERT_EQ(made, 1);
    ASSERT_FALSE(put.empty()) << "the link took the stand-in's name";
    EXPECT_EQ(ReadAll(victim), (Blob{7, 7, 7}));
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink(link, ec), victim) << "the link stays theirs";
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const std::string theirs = std::filesystem::path(put).filename().string();
    if (folders) {
      EXPECT_TRUE(saved);
      EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.Last().text.ToUtf8();
      EXPECT_FALSE(doc.IsModified());
      const Blob written = ReadAll(path);
      ASSERT_EQ(written.size(), 188196u);
      EXPECT_EQ(StoredChecksum(written), SumOfFile(written));
      // The folder renamed away stays where they put it, empty.
      EXPECT_EQ(FolderEntries(), (std::vector<std::string>{theirs, "doc.zeb", "moved", "victim"}));
      EXPECT_TRUE(std::filesystem::is_empty(Path("moved"), ec));
    } else {
      EXPECT_FALSE(saved);
      EXPECT_TRUE(doc.IsModified());
      ASSERT_EQ(m_boxes.Count(), 1u);
      EXPECT_EQ(m_boxes.Last().text, ReplacedMeanwhile(path));
      EXPECT_EQ(ReadAll(path), (Blob{1, 2, 3}));
      EXPECT_EQ(FolderEntries(), (std::vector<std::string>{theirs, "doc.zeb", "victim"}));
    }
    std::filesystem::remove_all(put, ec);
    std::filesystem::remove_all(Path("moved"), ec);
  }
}

// A link put in the stand-in's name's place in the moment before the rename
// that puts it in place (what another user who may write in the folder can do
// where the stand-in has no folder of its own): the save fails, its box says
// that the file in the folder was replaced by another program while it was
// being written, the link's file stays as it was, and the document keeps its
// changes. So too where the stand-in has a folder of its own (only the user
// can reach in there).
TEST_F(DocumentFile, AStandInTakenJustBeforeItsRenameIsToldAsReplacedMeanwhile) {
  const std::string path = Path("doc.zeb");
  const std::string victim = Path("victim");
  WriteAll(victim, Blob{7, 7, 7});
  for (const bool folders : {true, false}) {
    SCOPED_TRACE(folders ? "a folder of its own" : "no folders");
    WriteAll(path, Blob{1, 2, 3});
    Lib_Files::SetMissingCalls({0, 0, folders ? 0 : EPERM});
    Lib_Files::SetBeforePlaceHook([&](const std::string& standIn, const std::string&) {
      ::unlink(standIn.c_str());
      EXPECT_EQ(::symlink(victim.c_str(), standIn.c_str()), 0);
    });
    m_boxes.Clear();
    CDALVCDoc doc;
    Populate(doc);
    doc.SetModifiedFlag(TRUE);
    const BOOL saved = doc.OnSaveDocument(CString(path));
    Lib_Files::SetBeforePlaceHook({});
    Lib_Files::SetMissingCalls({});
    EXPECT_FALSE(saved);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, ReplacedMeanwhile(path));
    EXPECT_EQ(ReadAll(victim), (Blob{7, 7, 7}));
    ::unlink(path.c_str());
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"victim"});
  }
}

TEST_F(DocumentFile, SavingThroughALinkUpdatesTheFileItPointsToAndKeepsTheLink) {
  ASSERT_EQ(::mkdir(Path("real").c_str(), 0755), 0);
  const std::string real = Path("real/doc.zeb");
  WriteAll(real, Blob{1, 2, 3});
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real/doc.zeb", Path("link.zeb").c_str()), 0);

  CDALVCDoc doc;
  Populate(doc);
  doc.SetModifiedFlag(TRUE);
  ASSERT_TRUE(doc.OnSaveDocument(CString(Path("link.zeb"))));
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_FALSE(doc.IsModified());
  struct stat st {};
  ASSERT_EQ(::lstat(Path("link.zeb").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still a link";
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const Blob saved = ReadAll(real);
  EXPECT_EQ(saved.size(), 188196u);
  EXPECT_EQ(StoredChecksum(saved), SumOfFile(saved));
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"link.zeb", "real"}));
}

TEST_F(DocumentFile, SavingThroughALinkToNoFileSaysWhichFileIsMissingAndKeepsTheChanges) {
  ASSERT_EQ(::symlink("gone.zeb", Path("link.zeb").c_str()), 0);
  CDALVCDoc doc;
  doc.SetModifiedFlag(TRUE);
  EXPECT_FALSE(doc.OnSaveDocument(CString(Path("link.zeb"))));
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(m_boxes.Count(), 1u);
  CString expected;
  expected.FormatMessage(L"Не удаётся сохранить документ \"%1\": Файл \"%2\": файл не найден.",
                         CString(Path("link.zeb")), CString(Path("gone.zeb")));
  EXPECT_EQ(m_boxes.Last().text, expected);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"link.zeb"});  // nothing made in the link's place
}

// A pipe or a socket where the document is saved, named or reached through a
// link, is neither written to nor replaced: the save says what it is and the
// document keeps its changes.
TEST_F(DocumentFile, SavingOntoAPipeOrASocketReplacesNothingAndSaysWhatItIs) {
  WatchedPipe pipe(Path("pipe.zeb"));
  ASSERT_TRUE(pipe.Made());
  ASSERT_EQ(::symlink("pipe.zeb", Path("link.zeb").c_str()), 0);
  const bool socket = MakeSocketFile(Path("socket.zeb"));
  struct Case {
    const char* saved;
    const char* target;
    const wchar_t* what;
  } const cases[] = {{"pipe.zeb", "pipe.zeb", L"это именованный канал, а не файл"},
                     {"link.zeb", "pipe.zeb", L"это именованный канал, а не файл"},
                     {"socket.zeb", "socket.zeb", L"это сокет, а не файл"}};
  const std::vector<std::string> before = FolderEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    if (std::string(c.saved) == "socket.zeb" && !socket) continue;  // no socket name fits this folder
    m_boxes.Clear();
    CDALVCDoc doc;
    doc.SetModifiedFlag(TRUE);
    EXPECT_FALSE(doc.OnSaveDocument(CString(Path(c.saved))));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(m_boxes.Count(), 1u);
    // The file a link leads to is named; the one the save names is not named again.
    CString expected;
    if (std::string(c.saved) == c.target)
      expected.FormatMessage(L"Не удаётся сохранить документ \"%1\": %2.", CString(Path(c.saved)), CString(c.what));
    else
      expected.FormatMessage(L"Не удаётся сохранить документ \"%1\": Файл \"%2\": %3.", CString(Path(c.saved)),
                             CString(Path(c.target)), CString(c.what));
    EXPECT_EQ(m_boxes.Last().text, expected);
    EXPECT_EQ(FolderEntries(), before);  // no temporary file left behind
  }
  struct stat st {};
  ASSERT_EQ(::lstat(Path("pipe.zeb").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still a pipe";
  EXPECT_FALSE(pipe.Stuck());
}

}  // namespace
