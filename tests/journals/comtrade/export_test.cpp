// The export procedure over a folder in memory: the bytes of the three sets
// of the five-record journal, every way an export ends, and the set names.
#include "comtrade_channels.h"
#include "comtrade_fixture.h"

namespace {

using namespace Lib_Comtrade;
using ComtradeTest::Boxes;
using ComtradeTest::Cp1251;
using ComtradeTest::Journal;
using ComtradeTest::MemoryFolder;
using ComtradeTest::Questions;
using ComtradeTest::States;

// The date appears in the set names without padding: year less 2000, month, day. 5 March 2026
// gives "2635", so the system set is "2635s1".
const Date k5March2026{2026, 3, 5};

ExportOptions Options(bool all, bool system, bool command) {
  ExportOptions o;
  o.folder = L"/out/";
  o.setName = L"set1";
  o.stationName = L"Подстанция 1";
  o.description = L"Описание\r\nстанции";
  o.exportAll = all;
  o.exportSystem = system;
  o.exportCommand = command;
  return o;
}

// Questions, if any are asked, are answered "Да".
int Export(const Journal& j, const ExportOptions& o, MemoryFolder& folder, Boxes& boxes,
           Questions&& questions = Questions()) {
  // The clock is fixed so that the set names can be predicted. The sinks hold pointers to `boxes`
  // and `questions`; the default Questions object lives until the call that uses it has ended,
  // which is long enough because the questions are asked during the export.
  return ExportFileSets(j.View(), o, folder, boxes.Sink(), [] { return k5March2026; }, questions.Sink());
}

std::string Cfg(int kind, const char* head, const char* tail) {
  // `head` is the line with the channel counts, and `tail` runs from the line with the rate and
  // last sample number to the file type. What lies between is the same for each kind apart from
  // the channel block: 50 is the line frequency and 1 the number of rate lines.
  return Cp1251(L"Подстанция 1,0\r\n") + head + Cp1251(ChannelBlock(kind)) + "50\r\n1\r\n" + tail;
}

// Each set counts rows and milliseconds from its own first record, and a row repeats the channels
// still set. The full set starts at 23:59:59.900, so 00:00:59.999 becomes 60099. The command set
// starts at 00:00:00.100, so 00:01:00.000 becomes 59900 there. Code 48 sets channel 24 with state
// 0 because that channel is inverted, and code 215 sets channel 177 with state 255.
TEST(ExportFileSets, WritesTheThreeSetsOfTheFiveRecordJournal) {
  MemoryFolder folder;
  Boxes boxes;
  ASSERT_EQ(Export(ComtradeTest::FiveRecords(), Options(true, true, true), folder, boxes), 1);

  const std::string hdr = Cp1251(L"Описание\r\nстанции\r\n");
  const std::map<std::string, std::string> expected = {
      {"/out/set1.hdr", hdr},
      {"/out/set1.cfg", Cfg(COMTRADE_KIND_ALL, "177,0A,177D\r\n",
                            "1000,5\r\n12/31/23,23:59:59.900\r\n12/31/23,23:59:59.900\r\nASCII\r\n")},
      {"/out/set1.dat", "1,0," + States(177, {24}) + "\r\n" +              //
                            "2,200," + States(177, {24, 82}) + "\r\n" +     //
                            "3,60099," + States(177, {1, 24, 82}) + "\r\n" +  //
                            "4,60100," + States(177, {1, 24, 82, 177}) + "\r\n" +
                            "5,3600100," + States(177, {1, 24, 177}) + "\r\n"},
      {"/out/2635s1.hdr", hdr},
      {"/out/2635s1.cfg", Cfg(COMTRADE_KIND_SYSTEM, "81,0A,81D\r\n",
                              "1000,2\r\n12/31/23,23:59:59.900\r\n12/31/23,23:59:59.900\r\nASCII\r\n")},
      {"/out/2635s1.dat", "1,0," + States(81, {24}) + "\r\n" + "2,60099," + States(81, {1, 24}) + "\r\n"},
      {"/out/2635c1.hdr", hdr},
      {"/out/2635c1.cfg", Cfg(COMTRADE_KIND_COMMAND, "96,0A,96D\r\n",
                              "1000,3\r\n01/01/24,00:00:00.100\r\n01/01/24,00:00:00.100\r\nASCII\r\n")},
      {"/out/2635c1.dat", "1,0," + States(96, {1}) + "\r\n" + "2,59900," + States(96, {1, 96}) + "\r\n" +
                              "3,3599900," + States(96, {96}) + "\r\n"},
  };
  EXPECT_EQ(folder.files, expected);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes.shown[0].text,
            CString(L"Экспорт всех событий в формат COMTRADE выполнен успешно!\nАдрес файлов: /out/set1\n"
                    L"Экспорт системных событий в формат COMTRADE выполнен успешно!\nАдрес файлов: /out/2635s1\n"
                    L"Экспорт командных событий в формат COMTRADE выполнен успешно!\nАдрес файлов: /out/2635c1\n"));
  // Each set's three files are complete and closed before the first takes its
  // place.
  const std::vector<std::string> firstSet = {
      "make /out/set1.hdr",    "make /out/set1.cfg",    "make /out/set1.dat",
      "close /out/set1.hdr",   "close /out/set1.cfg",   "close /out/set1.dat",
      "replace /out/set1.hdr", "replace /out/set1.cfg", "replace /out/set1.dat"};
  // Three sets of nine steps: three made, three closed, three replaced. The folder starts empty,
  // so no old file is kept aside and no such step adds to the count.
  ASSERT_EQ(folder.log.size(), 27u);
  EXPECT_EQ(std::vector<std::string>(folder.log.begin(), folder.log.begin() + 9), firstSet);
  EXPECT_EQ(folder.Logged("replace").size(), 9u);
}

TEST(ExportFileSets, NoKindTickedWritesAndShowsNothing) {
  MemoryFolder folder;
  Boxes boxes;
  // The result is 0, as for an export that fails, so only the missing box tells the two apart.
  EXPECT_EQ(Export(ComtradeTest::FiveRecords(), Options(false, false, false), folder, boxes), 0);
  EXPECT_TRUE(folder.files.empty());
  EXPECT_TRUE(boxes.shown.empty());
}

// The sets an earlier export left in "/out/": all three files of the typed
// name, and header and data files of the names the system and command sets
// get (their numbers follow the configuration files).
const std::map<std::string, std::string> kEarlier = {
    {"/out/set1.hdr", "old header"},  {"/out/set1.cfg", "old configuration"}, {"/out/set1.dat", "old data"},
    {"/out/2635s1.hdr", "old system header"}, {"/out/2635s1.dat", "old system data"},
    {"/out/2635c1.hdr", "old command header"}, {"/out/2635c1.dat", "old command data"}};

// Runs an export that ends early in a folder holding the earlier sets:
// `done` names the sets written whole (their files checked where `files`
// names them); every other file stays as it was, and no stand-in is left.
struct EndCase {
  const char* name;
  Journal journal;
  ExportOptions options;
  // The boxes in the order they must appear, each with its icon and full text.
  std::vector<std::pair<BoxIcon, std::wstring>> boxes;
  std::vector<std::string> done;
  // Exact contents that override what the other fields lead to. A path that is in neither kEarlier
  // nor `done`, such as a file left under its "~old" name, is added here.
  std::map<std::string, std::string> files;
  std::vector<std::string> gone = {};  // earlier files no longer at their names
  std::vector<std::string> renewed = {};  // files of the failed set that stay new, whole
};

// `folder` holds kEarlier and the failures of the case.
void CheckEnd(const EndCase& c, MemoryFolder& folder) {
  SCOPED_TRACE(c.name);
  Boxes boxes;
  // The stand-ins in the folder while each box shows.
  std::vector<std::vector<std::string>> standIns;
  const ShowBox record = boxes.Sink();
  const ShowBox sink = [&](const CString& text, BoxIcon icon) {
    standIns.emplace_back();
    for (const auto& entry : folder.files)
      if (entry.first.find('~') != std::string::npos && entry.first.find("~old") == std::string::npos)
        standIns.back().push_back(entry.first);
    record(text, icon);
  };
  // The default answer is yes. kEarlier holds a header and a data file for 2635s1 and 2635c1, so
  // those sets ask before replacing them, and a no would end the export before the failure under
  // test.
  EXPECT_EQ(ExportFileSets(c.journal.View(), c.options, folder, sink, [] { return k5March2026; }, Questions().Sink()),
            0);
  // The set that failed let go of its own before the box that ends it.
  if (!standIns.empty()) {
    EXPECT_EQ(standIns.back(), std::vector<std::string>{});
  }
  // The loop reads boxes.shown by the index of the expected list, so a missing box has to end the
  // check here.
  ASSERT_EQ(boxes.shown.size(), c.boxes.size());
  for (size_t i = 0; i < c.boxes.size(); ++i) {
    EXPECT_EQ(boxes.shown[i].icon, c.boxes[i].first) << "box " << i;
    EXPECT_EQ(boxes.shown[i].text, CString(c.boxes[i].second)) << "box " << i;
  }
  std::map<std::string, std::string> expected = kEarlier;
  for (const std::string& set : c.done) {
    const std::string cfg = folder.files[set + ".cfg"];
    // Seven bytes are the length of "ASCII\r\n", the last line of a configuration file. The size
    // is tested first because the subtraction is unsigned and would wrap round for a shorter text.
    EXPECT_EQ(cfg.substr(cfg.size() < 7 ? 0 : cfg.size() - 7), "ASCII\r\n") << set;  // written whole
    // The actual bytes are taken over as expected, so for a finished set this proves only that its
    // files belong in the folder. Cases that care about the contents list them in `files`, which
    // is applied afterwards and wins.
    for (const char* ext : {".hdr", ".cfg", ".dat"}) expected[set + ext] = folder.files[set + ext];
  }
  for (const auto& [path, bytes] : c.files) expected[path] = bytes;
  for (const std::string& path : c.gone) expected.erase(path);
  for (const std::string& path : c.renewed) {
    // A renewed file has to differ from the earlier one and must not be empty. Its bytes are then
    // accepted, so the comparison of the whole folder below can still be exact.
    EXPECT_NE(folder.files[path], expected[path]) << path;
    EXPECT_NE(folder.files[path], "") << path;
    expected[path] = folder.files[path];
  }
  // Nothing else: every stand-in that took no place and every second name
  // of a file kept aside is gone.
  EXPECT_EQ(folder.files, expected);
  EXPECT_EQ(folder.Logged("close").size(), folder.Logged("make").size());
}

ExportOptions WithInterval(ExportOptions o, IntervalRow start) {
  o.useInterval = true;
  o.interval.start = start;
  // The end lies after all records used here, so only the start decides how a case ends. Rows give
  // the day first, then month and year.
  o.interval.end = IntervalRow{1, 1, 2030, 0, 0, 0, 0};
  return o;
}

const wchar_t* const kAllDone = L"Экспорт всех событий в формат COMTRADE выполнен успешно!\nАдрес файлов: /out/set1\n";
const std::wstring kErrors = L"Экспорт событий в файлы Comtrade не выполнен!\nОбнаружены ошибки: \n";
// Beside a failure: the sets written before it.
const std::wstring kAllKept = L"\nНаборы файлов, записанные до ошибки, сохранены:\n/out/set1\n";

TEST(ExportFileSets, EndsAtTheFirstKindThatCannotBeExportedAndLeavesNothingOfIt) {
  // Codes 120 and 121 have channels only in the command half and 25 and 26 only in the system
  // half, so each journal leaves one of the two sets without records.
  const Journal commandsOnly({{120, 1, "01.01.24 10:00:00.000"}, {121, 1, "01.01.24 10:00:01.000"}});
  const Journal systemOnly({{25, 1, "01.01.24 10:00:00.000"}, {26, 1, "01.01.24 10:00:01.000"}});
  // The newest command record lies before the oldest one: no fault for all
  // events, whose time reference is the journal's oldest record.
  const Journal commandsBackwards(
      {{25, 1, "01.01.24 10:00:00.000"}, {120, 1, "01.01.24 10:00:10.000"}, {121, 1, "01.01.24 10:00:05.000"}});
  // A kind without records shows an error and then an information box that lists the sets already
  // written. With an interval, or with a bad time stamp, a single error box names the sets kept
  // instead. In the last case the command set starts at 10:00:10.000, so the record at
  // 10:00:05.000 lies at -5000 ms and fails. The full set starts at 10:00:00.000 and accepts the
  // same record as 5000, even though it follows 10000.
  const EndCase cases[] = {
      {"empty journal", Journal(), Options(true, true, true), {{BoxIcon::Error, L"События не обнаружены!"}}, {}, {}},
      {"no system record, commands ticked too",
       commandsOnly,
       Options(true, true, true),
       {{BoxIcon::Error, L"Системные события отсутствуют!"},
        {BoxIcon::Information,
         std::wstring(kAllDone) + L"Системные события отсутствуют!Экспорт командных событий не выполнялся!"}},
       {"/out/set1"},
       {}},
      {"no command record",
       systemOnly,
       Options(true, false, true),
       {{BoxIcon::Error, L"Командные события отсутствуют!"},
        {BoxIcon::Information, std::wstring(kAllDone) + L"Командные события отсутствуют!"}},
       {"/out/set1"},
       {}},
      {"interval start not found",
       Journal(),
       WithInterval(Options(false, true, false), IntervalRow{1, 1, 2024, 0, 0, 0, 0}),
       {{BoxIcon::Error, L"Экспорт событий в файлы Comtrade не выполнен!"}},
       {},
       {}},
      {"no system record in the interval, after a complete all-events set",
       commandsOnly,
       WithInterval(Options(true, true, false), IntervalRow{1, 1, 2024, 0, 0, 0, 0}),
       {{BoxIcon::Error, L"Экспорт событий в файлы Comtrade не выполнен!\n" + kAllKept}},
       {"/out/set1"},
       {}},
      {"interval start on 31 April",
       systemOnly,
       WithInterval(Options(true, false, false), IntervalRow{31, 4, 2024, 0, 0, 0, 0}),
       {{BoxIcon::Error, L"Ошибка конвертации дня: 31\n"}, {BoxIcon::Error, L"Экспорт событий в файлы Comtrade не выполнен!"}},
       {},
       {}},
      {"a command record before the command set's start, after a complete all-events set",
       commandsBackwards,
       Options(true, false, true),
       {{BoxIcon::Error, kErrors + L"Обнаружена ошибочная метка времени!\nПараметры:\nГод= 2024, Месяц= 1, Число= 1,\n"
                                   L"Час = 10, Минуты = 0, Секунды = 5, Миллисекунды = -5000\nИндекс= 0\n" +
                              kAllKept}},
       {"/out/set1"},
       {{"/out/set1.dat", "1,0," + States(177, {1}) + "\r\n2,10000," + States(177, {1, 82}) + "\r\n3,5000," +
                              States(177, {1, 82, 83}) + "\r\n"}}},
  };
  for (const EndCase& c : cases) {
    MemoryFolder folder;
    folder.files = kEarlier;
    CheckEnd(c, folder);
  }
}

TEST(ExportFileSets, AFileThatCannotBeWrittenIsNamedWithTheReasonAndItsSetLeavesNothing) {
  const Journal j = ComtradeTest::FiveRecords();
  struct Case {
    EndCase end;
    std::function<void(MemoryFolder&)> prepare;
    size_t made;  // stand-ins made
  } const cases[] = {
      {{"places refused: nothing is made",
        j,
        Options(true, true, false),
        {{BoxIcon::Error, kErrors + L"Не могу открыть файл описания (.hdr) /out/set1.hdr: это папка, а не файл\n"
                                    L"Не могу открыть файл данных (.dat) /out/set1.dat: это именованный канал, а не "
                                    L"файл\n "}},
        {},
        {}},
       [](MemoryFolder& f) {
         // Refusals for two files of one set are reported together in one box, and the system set
         // that is also ticked is not started.
         f.refuse = {{"/out/set1.hdr", L"это папка, а не файл"}, {"/out/set1.dat", L"это именованный канал, а не файл"}};
       },
       0},
      {{"stand-ins that cannot be made: all are listed",
        j,
        Options(true, true, false),
        {{BoxIcon::Error, kErrors + L"Не могу открыть файл описания (.hdr) /out/set1.hdr: доступ запрещён\n"
                                    L"Не могу открыть файл данных (.dat) /out/set1.dat: диск переполнен\n "}},
        {},
        {}},
       [](MemoryFolder& f) { f.failOpen = {{"/out/set1.hdr", L"доступ запрещён"}, {"/out/set1.dat", L"диск переполнен"}}; },
       1},
      {{"a write of the system set fails after a complete all-events set",
        j,
        Options(true, true, true),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/2635s1.dat: диск переполнен\n" + kAllKept}},
        {"/out/set1"},
        {}},
       [](MemoryFolder& f) { f.failWriteAfter = {{"/out/2635s1.dat", 0}}; },
       6},
      {{"the command set cannot be made after two complete sets: both are named",
        j,
        Options(true, true, true),
        {{BoxIcon::Error, kErrors + L"Не могу открыть файл конфигурации (.cfg) /out/2635c1.cfg: доступ запрещён\n" +
                              L"\nНаборы файлов, записанные до ошибки, сохранены:\n/out/set1\n/out/2635s1\n"}},
        {"/out/set1", "/out/2635s1"},
        {}},
       [](MemoryFolder& f) { f.failOpen = {{"/out/2635c1.cfg", L"доступ запрещён"}}; },
       8},
      {{"a flush fails",
        j,
        Options(true, false, false),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/set1.cfg: диск переполнен\n"}},
        {},
        {}},
       [](MemoryFolder& f) { f.failFlush = {"/out/set1.cfg"}; },
       3},
      {{"an old file cannot be kept aside",
        j,
        Options(true, false, false),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/set1.cfg: доступ запрещён\n"}},
        {},
        {}},
       [](MemoryFolder& f) { f.failKeepAside = {{"/out/set1.cfg", L"доступ запрещён"}}; },
       3},
      {{"a written file cannot take its place",
        j,
        Options(true, false, false),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/set1.hdr: это именованный канал, а не файл\n"}},
        {},
        {}},
       [](MemoryFolder& f) { f.failReplace = {{"/out/set1.hdr", L"это именованный канал, а не файл"}}; },
       3},
      {{"the second file cannot take its place: the first leaves it",
        j,
        Options(true, false, false),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/set1.cfg: ошибка ввода-вывода\n"}},
        {},
        {}},
       [](MemoryFolder& f) { f.failReplace = {{"/out/set1.cfg", L"ошибка ввода-вывода"}}; },
       3},
      {{"the last file cannot take its place where the configuration file was new",
        j,
        Options(false, true, false),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/2635s1.dat: ошибка ввода-вывода\n"}},
        {},
        {}},
       [](MemoryFolder& f) { f.failReplace = {{"/out/2635s1.dat", L"ошибка ввода-вывода"}}; },
       3},
      {{"an old file that cannot return is named where it is, and its name keeps the new file",
        j,
        Options(true, false, false),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/set1.dat: ошибка ввода-вывода\n" +
                              L"Прежний файл /out/set1.cfg не удалось вернуть на место, он остался под именем "
                              L"/out/set1.cfg~old: ошибка ввода-вывода\n"}},
        {},
        {{"/out/set1.cfg~old", "old configuration"}},
        {},
        {"/out/set1.cfg"}},
       [](MemoryFolder& f) {
         // Files take their places in the order header, configuration, data. When the data file
         // fails, the header goes back, but the old configuration cannot. The new one therefore
         // stays at its name and the old one stays as "/out/set1.cfg~old", so neither content is
         // lost.
         f.failReplace = {{"/out/set1.dat", L"ошибка ввода-вывода"}};
         f.failPutBack = {{"/out/set1.cfg", L"ошибка ввода-вывода"}};
       },
       3},
      {{"without second names, files placed before a failure stay new and are told",
        j,
        Options(true, false, false),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/set1.dat: ошибка ввода-вывода\n" +
                              L"Файл /out/set1.hdr уже заменён новым, прежний вернуть нельзя\n"
                              L"Файл /out/set1.cfg уже заменён новым, прежний вернуть нельзя\n"}},
        {},
        {},
        {},
        {"/out/set1.hdr", "/out/set1.cfg"}},
       [](MemoryFolder& f) {
         // Header and configuration are already replaced when the data file fails, and no copy of
         // the old ones exists. Taking the new files away would leave nothing at those names, so
         // they stay. The old data file was not touched.
         f.noSecondNames = true;
         f.failReplace = {{"/out/set1.dat", L"ошибка ввода-вывода"}};
       },
       3},
      {{"without second names, a file placed where nothing was leaves its place",
        j,
        Options(false, true, false),
        {{BoxIcon::Error, kErrors + L"Не могу записать файл /out/2635s1.dat: ошибка ввода-вывода\n" +
                              L"Файл /out/2635s1.hdr уже заменён новым, прежний вернуть нельзя\n"}},
        {},
        {},
        {},
        {"/out/2635s1.hdr"}},
       [](MemoryFolder& f) {
         // kEarlier has a header but no configuration file for 2635s1. The new header covered an
         // old file and stays, while the new configuration file covered nothing and is withdrawn.
         // That is why only the header is listed as renewed.
         f.noSecondNames = true;
         f.failReplace = {{"/out/2635s1.dat", L"ошибка ввода-вывода"}};
       },
       3},
  };
  for (const Case& c : cases) {
    MemoryFolder folder;
    folder.files = kEarlier;
    // The failures are set on the folder that already holds the earlier files, so each case starts
    // from the same contents.
    c.prepare(folder);
    CheckEnd(c.end, folder);
    EXPECT_EQ(folder.Logged("make").size(), c.made) << c.end.name;
  }
}

// The system and command sets are numbered by their configuration files;
// a header or data file of the name proposed is asked about first. The
// all-events set's name is the dialog's, which asked itself.
TEST(ExportFileSets, ASystemOrCommandSetThatWouldReplaceFilesAsksFirst) {
  // The question names the set and the folder without its closing slash, although the options
  // carry "/out/".
  const std::wstring system = L"Файлы набора COMTRADE \"2635s1\" уже есть в папке /out. Заменить их?";
  const std::wstring command = L"Файлы набора COMTRADE \"2635c1\" уже есть в папке /out. Заменить их?";
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;
    bool answer;
    std::vector<std::wstring> asked;
    int result;
    std::vector<std::string> written;  // sets whose files are new
    std::vector<std::pair<BoxIcon, std::wstring>> boxes;
  };
  const std::wstring allAndSystem =
      std::wstring(kAllDone) + L"Экспорт системных событий в формат COMTRADE выполнен успешно!\nАдрес файлов: /out/2635s1\n";
  // Only a configuration file counts as taking a number. With 2635s1.cfg present the system set
  // becomes 2635s2 and nothing is asked, whereas a lone header or data file leaves the number at 1
  // and leads to the question. Answering no gives the result 0, with an information box for the
  // sets written before.
  const Case cases[] = {
      {"only a header file", {{"/out/2635s1.hdr", "old"}}, true, {system}, 1, {"/out/set1", "/out/2635s1", "/out/2635c1"},
       {{BoxIcon::Information, allAndSystem + L"Экспорт командных событий в формат COMTRADE выполнен успешно!\nАдрес файлов: /out/2635c1\n"}}},
      {"only a data file", {{"/out/2635c1.dat", "old"}}, true, {command}, 1, {"/out/set1", "/out/2635s1", "/out/2635c1"},
       {{BoxIcon::Information, allAndSystem + L"Экспорт командных событий в формат COMTRADE выполнен успешно!\nАдрес файлов: /out/2635c1\n"}}},
      {"\"Нет\" ends the export where it is",
       {{"/out/2635c1.hdr", "old"}, {"/out/2635c1.dat", "old"}}, false, {command}, 0, {"/out/set1", "/out/2635s1"},
       {{BoxIcon::Information, allAndSystem}}},
      {"a configuration file moves the number on", {{"/out/2635s1.cfg", "old"}}, true, {}, 1,
       {"/out/set1", "/out/2635s2", "/out/2635c1"},
       {{BoxIcon::Information, std::wstring(kAllDone) + L"Экспорт системных событий в формат COMTRADE выполнен успешно!\n"
                               L"Адрес файлов: /out/2635s2\nЭкспорт командных событий в формат COMTRADE выполнен "
                               L"успешно!\nАдрес файлов: /out/2635c1\n"}}},
      {"the all-events set's files", {{"/out/set1.hdr", "old"}, {"/out/set1.cfg", "old"}}, true, {}, 1,
       {"/out/set1", "/out/2635s1", "/out/2635c1"},
       {{BoxIcon::Information, allAndSystem + L"Экспорт командных событий в формат COMTRADE выполнен успешно!\nАдрес файлов: /out/2635c1\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFolder folder;
    folder.files = c.before;
    Boxes boxes;
    Questions questions;
    questions.answer = c.answer;
    EXPECT_EQ(ExportFileSets(ComtradeTest::FiveRecords().View(), Options(true, true, true), folder, boxes.Sink(),
                             [] { return k5March2026; }, questions.Sink()),
              c.result);
    // The whole list is compared, so a question too many, as for the files of set1, fails just
    // like a missing one.
    EXPECT_EQ(questions.asked, std::vector<CString>(c.asked.begin(), c.asked.end()));
    ASSERT_EQ(boxes.shown.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(boxes.shown[i].icon, c.boxes[i].first);
      EXPECT_EQ(boxes.shown[i].text, CString(c.boxes[i].second));
    }
    std::map<std::string, std::string> expected = c.before;
    for (const std::string& set : c.written) {
      for (const char* ext : {".hdr", ".cfg", ".dat"}) {
        const std::string path = set + ext;
        // The count is asserted first because operator[] would create a missing file as an empty
        // entry, which would then pass as different from "old".
        ASSERT_EQ(folder.files.count(path), 1u) << path;
        EXPECT_NE(folder.files[path], "old") << path;
        expected[path] = folder.files[path];
      }
    }
    // Files of a set that was not written are still expected as "old", which shows that a no
    // leaves them alone.
    EXPECT_EQ(folder.files, expected);
  }
}

TEST(ExportFileSets, OtherSetsAreNamedAfterTheEarlierOnesAreOnDisk) {
  MemoryFolder folder;
  Boxes boxes;
  ExportOptions o = Options(true, true, false);
  // Had both names been chosen before writing, the system set would also have become 2635s1 and
  // replaced the full set. It gets 2635s2 because the first set's configuration file is already in
  // the folder when the name is looked for.
  o.setName = L"2635s1";  // the name the system set would get
  EXPECT_EQ(Export(ComtradeTest::FiveRecords(), o, folder, boxes), 1);
  EXPECT_EQ(folder.files.count("/out/2635s1.cfg"), 1u);
  EXPECT_EQ(folder.files.count("/out/2635s2.cfg"), 1u);
  // 32 bytes cover the station line (16), the count line (13) and the start of the first channel
  // line. The count line tells the sets apart: 177 channels here, against 81 if the system set had
  // overwritten the file.
  EXPECT_EQ(folder.files["/out/2635s1.cfg"].substr(0, 32), Cfg(COMTRADE_KIND_ALL, "177,0A,177D\r\n", "").substr(0, 32));
}

// ---------------------------------------------------------------- names

TEST(SetNames, DateKindLetterAndTheFirstFreeNumber) {
  // A name is the year less 2000, the month and the day without padding, then the kind's letter
  // and a number. 25 December 2026 gives 261225, a year of 2000 adds nothing ("115" for 15
  // January), and 1999 gives -1. A kind other than all or system takes the letter c. Numbers are
  // searched from 1, so with a1, a2 and a4 taken the proposal is a3.
  struct Case {
    const char* name;
    Date today;
    int kind;
    std::vector<std::string> present;  // in "/f/"
    const wchar_t* proposal;
    bool warned;
  } const cases[] = {
      {"empty folder, all", k5March2026, COMTRADE_KIND_ALL, {}, L"2635a1", false},
      {"empty folder, system", k5March2026, COMTRADE_KIND_SYSTEM, {}, L"2635s1", false},
      {"empty folder, command", k5March2026, COMTRADE_KIND_COMMAND, {}, L"2635c1", false},
      {"another kind value", k5March2026, 7, {}, L"2635c1", false},
      {"s1 to s11 taken", {2026, 12, 25}, COMTRADE_KIND_SYSTEM,
       {"261225s1", "261225s2", "261225s3", "261225s4", "261225s5", "261225s6", "261225s7", "261225s8", "261225s9",
        "261225s10", "261225s11"},
       L"261225s12", false},
      {"each kind counts its own", {2026, 12, 25}, COMTRADE_KIND_ALL, {"261225s1"}, L"261225a1", false},
      {"the first gap", k5March2026, COMTRADE_KIND_ALL, {"2635a1", "2635a2", "2635a4"}, L"2635a3", false},
      {"year 2000 prints no digit", {2000, 1, 15}, COMTRADE_KIND_ALL, {}, L"115a1", false},
      {"a clock before 2000", {1999, 12, 31}, COMTRADE_KIND_ALL, {}, L"-11231a1", false},
      {"no date from the clock", Date{}, COMTRADE_KIND_ALL, {}, L"-2001-1-1a1", false},
  };
  for (const Case& c : cases) {
    MemoryFolder folder;
    // The names are entered as configuration files that merely exist, because the search needs
    // only their presence and not their contents.
    for (const std::string& n : c.present) folder.present.insert("/f/" + n + ".cfg");
    Boxes boxes;
    EXPECT_EQ(MakeComtradeName(c.kind, L"/f/", c.today, folder, boxes.Sink()), CString(c.proposal)) << c.name;
    EXPECT_EQ(boxes.shown.size(), c.warned ? 1u : 0u) << c.name;
  }
}

// The edge is not a plain limit. With 1..248 taken the proposal is 249. With 1..249 taken it falls
// back to 1 with the warning, although 250 is free. With 1..250 taken it is 251 without a warning,
// and with 1..251 taken it is 1 with the warning again. The warning's text says 249 both times.
TEST(SetNames, AFullFolderWarnsAndProposesTheFirstNumberAgain) {
  const std::wstring warning =
      L"В рабочем каталоге уже присутствуют 249 конфигураций, при нажатии на кнопку ОК первая конфигурация будет "
      L"перезаписана!";
  struct Case {
    int taken;  // numbers 1..taken present
    const wchar_t* proposal;
    bool warned;
  } const cases[] = {{248, L"2635a249", false}, {249, L"2635a1", true}, {250, L"2635a251", false}, {251, L"2635a1", true}};
  for (const Case& c : cases) {
    MemoryFolder folder;
    for (int n = 1; n <= c.taken; ++n) folder.present.insert("/f/2635a" + std::to_string(n) + ".cfg");
    Boxes boxes;
    EXPECT_EQ(MakeComtradeName(COMTRADE_KIND_ALL, L"/f/", k5March2026, folder, boxes.Sink()), CString(c.proposal))
        << c.taken;
    // The text and icon of the first box are read below, so a missing warning has to end the test
    // here.
    ASSERT_EQ(boxes.shown.size(), c.warned ? 1u : 0u) << c.taken;
    if (c.warned) {
      EXPECT_EQ(boxes.shown[0].text, CString(warning));
      EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Warning);
    }
  }
}

}  // namespace
