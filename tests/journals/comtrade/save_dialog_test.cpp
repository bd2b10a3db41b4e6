// The export as the user meets it: command 32794 opens the save dialog on
// the active document, the dialog's buttons and checks, and the sets written
// into real folders (failed opens with the file layer's causes).
#include "comtrade_command.h"
#include "folders_keeping_names.h"
#include "long_names.h"
#include "missing_calls.h"
#include "stand_in.h"
#include "own_folders.h"
#include "other_user.h"
#include "no_regular_files.h"
#include "swapped_stand_in.h"
#include "comtrade_fixture.h"
#include "cfile.h"
#include "comtrade_save.h"
#include "config_blocks.h"
#include "core_test_support.h"
#include "operation_dialogs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ComtradeTest::Cp1251;
using ComtradeTest::Journal;

constexpr UINT kSave = 185, kNames = 184;
constexpr int kDescription = 1813, kStation = 1814, kChooseFolder = 1815, kChangeName = 1816, kPath = 1817,
              kSetName = 1818, kAll = 1819, kSystem = 1820, kCommand = 1821, kFill = 1858, kInterval = 1859;
// The start row 1871..1877 and the end row 1878..1884: day, month, year, hour, minute, second, ms.
constexpr int kStartRow = 1871, kEndRow = 1878;

const wchar_t* const kPreset =
    L"События модуля ЗЕБ из программы DALVConverter в формате COMTRADE.\r\nНазвание подстанции: ПС Северная";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything a folder holds, by name: kind and mode in octal, and a regular
// file's bytes (a pipe is never read).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    char mode[16];
    std::snprintf(mode, sizeof mode, "%06o", static_cast<unsigned>(st.st_mode));
    out[e.path().filename().string()] = S_ISREG(st.st_mode) ? std::string(mode) + " " + ReadFile(e.path()) : mode;
  }
  return out;
}

// The set `name` of an earlier export in `dir`: three files, each its own bytes.
void EarlierSet(const fs::path& dir, const std::string& name) {
  for (const char* ext : {".hdr", ".cfg", ".dat"})
    std::ofstream(dir / (name + ext), std::ios::binary) << "earlier " << name << ext << " \r\n";
}

std::vector<CString> RowTexts(Lib_Test::DialogDriver& d, int first) {
  std::vector<CString> texts;
  for (int id = first; id < first + 7; ++id) texts.push_back(d.GetText(id));
  return texts;
}

std::vector<CString> Texts(std::initializer_list<const wchar_t*> list) { return {list.begin(), list.end()}; }

// The application with one document whose journal the test fills, HOME in
// the test's folder and today 5 March 2026.
class ComtradeExport : public AppCoreTest {
 protected:
  void SetUp() override {
    AppCoreTest::SetUp();
    if (const char* home = std::getenv("HOME")) m_savedHome = home;
    m_home = m_dir + "/home";
    fs::create_directories(m_home);
    setenv("HOME", m_home.c_str(), 1);
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const auto noon = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    Lib_Platform::SetNowHook([noon] { return noon; });
    InstallOperationDialogs();
    Start();
    m_doc = NewDoc();
    ASSERT_NE(m_doc, nullptr);
    ModuleConfig<BYTE>(m_doc->m_pConfig[BLOCK_MODULE]).SetSubstation(L"ПС Северная");
    SetJournal(ComtradeTest::FiveRecords());
  }
  void TearDown() override {
    AppCoreTest::TearDown();
    Lib_Platform::SetNowHook({});
    if (m_savedHome) setenv("HOME", m_savedHome->c_str(), 1);
    else unsetenv("HOME");
  }
  void SetJournal(const Journal& j) {
    std::memcpy(m_doc->m_pOperationalJournal, j.Table(), 3100 * sizeof(EventRecord));
    m_doc->m_operationalProgress.count = static_cast<std::int16_t>(j.count);
    m_doc->m_operationalEventsRead = TRUE;
  }
  std::vector<std::string> HomeFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_home)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs the command; `script` drives the save dialog.
  void Export(Lib_Test::DialogScript script) {
    const int opened = m_scripts.OpenCount(kSave);
    m_scripts.On(kSave, std::move(script));
    EXPECT_TRUE(Frame()->RouteCommand(32794));
    EXPECT_EQ(m_scripts.OpenCount(kSave), opened + 1);
  }
  // The home folder empty again, and no box recorded.
  void StartOver() {
    fs::remove_all(m_home);
    fs::create_directories(m_home);
    m_boxes.Clear();
  }
  // The set-name dialog, once opened, takes `name` (none: not scripted).
  void WillName(const wchar_t* name) {
    if (!name) return;
    m_scripts.On(kNames, [name](Lib_Test::DialogDriver& d) {
      d.SetText(1812, name);
      d.Click(IDOK);
    });
  }
  std::vector<CString> BoxTexts() const {
    std::vector<CString> texts;
    for (const auto& b : m_boxes.Records()) texts.push_back(b.text);
    return texts;
  }

  CDALVCDoc* m_doc = nullptr;
  std::string m_home;
  std::optional<std::string> m_savedHome;
  Lib_Test::FileChooserScript m_chooser;
};

TEST_F(ComtradeExport, TheDialogOpensPresetAndCancelWritesNothing) {
  Export([](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetCheck(kAll), 1);
    EXPECT_EQ(d.GetCheck(kSystem), 0);
    EXPECT_EQ(d.GetCheck(kCommand), 0);
    EXPECT_TRUE(d.IsVisible(kSystem) && d.IsVisible(kCommand));
    EXPECT_EQ(d.GetText(kStation), CString(L"ПС Северная"));
    EXPECT_EQ(d.GetText(kDescription), CString(kPreset));
    EXPECT_EQ(d.GetText(kSetName), CString(L"2635a1"));
    EXPECT_EQ(d.GetText(kPath), CString());
    EXPECT_EQ(d.GetCheck(kInterval), 0);
    for (int id = 1858; id <= 1885; ++id) {
      if (id == kInterval) continue;
      EXPECT_FALSE(d.IsEnabled(id)) << id;
    }
    d.Click(IDCANCEL);
  });
  EXPECT_TRUE(HomeFiles().empty());
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(ComtradeExport, AnUntouchedDialogWritesTheAllEventsSetIntoHome) {
  Export([](Lib_Test::DialogDriver& d) { d.Click(IDOK); });
  EXPECT_EQ(HomeFiles(), (std::vector<std::string>{"2635a1.cfg", "2635a1.dat", "2635a1.hdr"}));
  // The preset description reaches the header file whole, line break included.
  EXPECT_EQ(ReadFile(m_home + "/2635a1.hdr"), Cp1251(kPreset) + "\r\n");
  EXPECT_EQ(ReadFile(m_home + "/2635a1.cfg").substr(0, 15), Cp1251(L"ПС Северная,0\r\n"));
  EXPECT_EQ(ComtradeTest::Lines(ReadFile(m_home + "/2635a1.dat")).size(), 5u);
  const CString summary = CString(L"Экспорт всех событий в формат COMTRADE выполнен успешно!\nАдрес файлов: ") +
                          CString(m_home + "/2635a1") + L"\n";
  EXPECT_EQ(BoxTexts(),
            (std::vector<CString>{summary, L"Сохранение событий  устройства ЗЕБ в формате COMTRADE выполнено успешно"}));
  for (const auto& b : m_boxes.Records()) {
    EXPECT_EQ(b.icon, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(b.caption, CString(L"HMIZEB"));
    EXPECT_EQ(b.owner, nullptr);
  }
}

TEST_F(ComtradeExport, TickingTheIntervalFillsItFromTheOldestAndNewestRecords) {
  SetJournal(Journal({{25, 1, "01.02.24 08:00:00.000"}, {26, 1, "05.03.24 14:07:09.250"}}));
  Export([](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(RowTexts(d, kStartRow), Texts({L"1", L"1", L"2010", L"1", L"1", L"0", L"0"}));
    d.Click(kInterval);
    EXPECT_TRUE(d.IsEnabled(kStartRow));
    EXPECT_TRUE(d.IsEnabled(kFill));
    EXPECT_EQ(RowTexts(d, kStartRow), Texts({L"1", L"2", L"2024", L"8", L"0", L"0", L"0"}));
    EXPECT_EQ(RowTexts(d, kEndRow), Texts({L"5", L"3", L"2024", L"14", L"7", L"9", L"250"}));
    // Unticked: disabled, the values stay and OK still checks them.
    d.Click(kInterval);
    EXPECT_FALSE(d.IsEnabled(kStartRow));
    EXPECT_EQ(RowTexts(d, kEndRow)[6], CString(L"250"));
    d.Click(IDCANCEL);
  });
}

TEST_F(ComtradeExport, FillingShowsEachFieldTheRecordCannotGive) {
  Journal j({{25, 1, "01.02.24 08:00:00.000"}, {26, 1, "05.03.24 14:07:09.250"}});
  j[1].time.year = 0;                   // oldest: year 2000, after a notice
  j[1].time.hour = 24;                  // oldest: hour stays
  j[0].time.year = 100;                 // newest: year stays
  j[0].time.milliseconds.Set(61250);    // newest: second 61 stays, milliseconds filled
  SetJournal(j);
  Export([](Lib_Test::DialogDriver& d) {
    d.Click(kInterval);
    EXPECT_EQ(RowTexts(d, kStartRow), Texts({L"1", L"2", L"2000", L"1", L"0", L"0", L"0"}));
    EXPECT_EQ(RowTexts(d, kEndRow), Texts({L"5", L"3", L"2010", L"14", L"7", L"1", L"250"}));
    d.Click(IDCANCEL);
  });
  // The end row is filled first.
  EXPECT_EQ(BoxTexts(), (std::vector<CString>{L"Неверное значение поля: Год 2 = 100",
                                              L"Неверное значение поля: Секунды 2 = 61",
                                              L"Внимание! Нулевое значение года!",
                                              L"Неверное значение поля: Часы 1 = 24"}));
  EXPECT_EQ(m_boxes.Records()[0].icon, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(m_boxes.Records()[2].icon, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(ComtradeExport, AnEmptyJournalLeavesTheIntervalAsItWas) {
  SetJournal(Journal());
  Export([](Lib_Test::DialogDriver& d) {
    d.Click(kInterval);
    EXPECT_TRUE(d.IsEnabled(kStartRow));
    EXPECT_EQ(RowTexts(d, kStartRow), Texts({L"1", L"1", L"2010", L"1", L"1", L"0", L"0"}));
    EXPECT_EQ(RowTexts(d, kEndRow), Texts({L"1", L"1", L"2010", L"1", L"1", L"1", L"0"}));
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(BoxTexts(), std::vector<CString>{L"События не обнаружены!"});
}

TEST_F(ComtradeExport, ChoosingAFolderChangesOnlyThePathAndTheName) {
  const std::string chosen = m_dir + "/Export";
  fs::create_directories(chosen);
  std::ofstream(chosen + "/2635a1.cfg") << "x";
  m_chooser.Cancel();
  m_chooser.Answer(CString(chosen));
  Export([&](Lib_Test::DialogDriver& d) {
    d.SetText(kStation, L"ПС Южная");
    d.Click(kChooseFolder);  // cancelled
    EXPECT_EQ(d.GetText(kPath), CString());
    EXPECT_EQ(d.GetText(kSetName), CString(L"2635a1"));
    d.Click(kChooseFolder);
    EXPECT_EQ(d.GetText(kPath), CString(L"Путь к файлам COMTRADE:  ") + CString(chosen));
    EXPECT_EQ(d.GetText(kSetName), CString(L"2635a2"));
    EXPECT_EQ(d.GetText(kStation), CString(L"ПС Южная"));  // typed text stays
    d.Click(IDOK);
  });
  ASSERT_EQ(m_chooser.Requests().size(), 2u);
  EXPECT_EQ(m_chooser.Requests()[0].title, CString(L"Выберите папку для сохранения файлов:"));
  EXPECT_EQ(ReadFile(chosen + "/2635a2.cfg").substr(0, 12), Cp1251(L"ПС Южная,0\r\n"));
  EXPECT_TRUE(HomeFiles().empty());
}

// A folder chosen that keeps every name made in it (no set's file could
// take its place there, or go again) is refused in a box that says why; the
// folder and the set name before it stay, and nothing is made in it: a real
// append-only folder where one can be made, and a folder the probe finds
// keeping its file's name.
TEST_F(ComtradeExport, AFolderThatKeepsTheNamesMadeInItIsRefusedWhenChosen) {
  for (const bool real : {true, false}) {
    StartOver();
    KeepingNamesRow folder(real, m_dir + (real ? "/append-only" : "/played"),
                           [](const std::string& f) { EarlierSet(f, "2635a1"); });
    SCOPED_TRACE(folder.Name());
    if (!folder.Missing().empty()) {
      std::printf("[  SKIPPED ] row \"%s\": %s\n", folder.Name(), folder.Missing().c_str());
      continue;
    }
    const auto before = Snapshot(folder.Path());
    m_chooser.Answer(CString(folder.Path()));
    Export([&](Lib_Test::DialogDriver& d) {
      d.Click(kChooseFolder);
      ASSERT_EQ(BoxTexts(), std::vector<CString>{CString("Нельзя сохранить в \"" + folder.Path() +
                                                         "\": папка не позволяет удалять и переименовывать файлы.")});
      EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
      EXPECT_EQ(d.GetText(kPath), CString());
      EXPECT_EQ(d.GetText(kSetName), CString(L"2635a1"));
      d.Click(IDCANCEL);
    });
    EXPECT_EQ(Snapshot(folder.Path()), before);
    EXPECT_TRUE(folder.ProbeRefused());
  }
}

TEST_F(ComtradeExport, TheSetNameDialogRefusesNamesThatAreNoFileNames) {
  m_scripts.On(kNames, [](Lib_Test::DialogDriver& d) {
    EXPECT_EQ(d.GetText(1812), CString(L"2635a1"));
    d.SetText(1812, L"другое");
    d.Click(IDCANCEL);
  });
  m_scripts.On(kNames, [&](Lib_Test::DialogDriver& d) {
    const struct {
      const wchar_t* name;
      const wchar_t* box;
    } refused[] = {{L"", L"Название набора файлов не должно быть пустым!"},
                   {L"../вверх", L"Название набора файлов не должно содержать символ \"/\" и нулевой символ!"}};
    for (const auto& r : refused) {
      m_boxes.Clear();
      d.SetText(1812, r.name);
      d.Click(IDOK);
      ASSERT_EQ(m_boxes.Count(), 1u) << r.box;
      EXPECT_EQ(m_boxes.Last().text, CString(r.box));
      EXPECT_EQ(d.GetText(1812), CString(r.name));  // still open, with what was typed
    }
    m_boxes.Clear();
    d.SetText(1812, L"Подстанция 5");
    d.Click(IDOK);
  });
  Export([](Lib_Test::DialogDriver& d) {
    d.SetText(kDescription, L"своё описание");
    d.Click(kChangeName);
    EXPECT_EQ(d.GetText(kSetName), CString(L"2635a1"));  // cancelled
    d.Click(kChangeName);
    EXPECT_EQ(d.GetText(kSetName), CString(L"Подстанция 5"));
    EXPECT_EQ(d.GetText(kDescription), CString(L"своё описание"));  // typed text stays
    d.Click(IDOK);
  });
  EXPECT_EQ(HomeFiles(), (std::vector<std::string>{"Подстанция 5.cfg", "Подстанция 5.dat", "Подстанция 5.hdr"}));
  EXPECT_EQ(ReadFile(m_home + "/Подстанция 5.hdr"), Cp1251(L"своё описание\r\n"));
}

TEST_F(ComtradeExport, OkKeepsTheDialogOpenOnAValueTheFilesCannotTake) {
  Export([&](Lib_Test::DialogDriver& d) {
    d.Click(kInterval);  // the fields can be typed in
    const struct {
      int id;
      const wchar_t* text;
    } refused[] = {{kStartRow + 4, L"60"}, {kEndRow + 2, L"1989"}, {kStation, L"ПС ☀"}, {kDescription, L"日本"}};
    for (const auto& r : refused) {
      const CString before = d.GetText(r.id);
      m_boxes.Clear();
      d.SetText(r.id, r.text);
      d.Click(IDOK);
      ASSERT_EQ(m_boxes.Count(), 1u) << r.id;
      EXPECT_EQ(d.FocusId(), r.id);
      d.SetText(r.id, before);
    }
    EXPECT_EQ(m_boxes.Last().text, CString(L"Поле \"Описание системы\" содержит символы, которых нет в кодировке "
                                           L"Windows-1251!"));
    m_boxes.Clear();
    d.Click(kAll);  // no kind ticked: nothing is written or shown
    d.Click(IDOK);
  });
  EXPECT_TRUE(HomeFiles().empty());
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(ComtradeExport, AllKindsWithAnIntervalGoThroughTheDialog) {
  Export([](Lib_Test::DialogDriver& d) {
    d.Click(kSystem);
    d.Click(kCommand);
    d.Click(kInterval);
    d.Click(IDOK);
  });
  EXPECT_EQ(HomeFiles(), (std::vector<std::string>{"2635a1.cfg", "2635a1.dat", "2635a1.hdr", "2635c1.cfg",
                                                   "2635c1.dat", "2635c1.hdr", "2635s1.cfg", "2635s1.dat",
                                                   "2635s1.hdr"}));
  ASSERT_EQ(m_boxes.Count(), 2u);
  EXPECT_EQ(m_boxes.Last().text, CString(L"Сохранение событий  устройства ЗЕБ в формате COMTRADE выполнено успешно"));
}

// "ОК" with the interval ticked refuses a start later than the end, to the
// millisecond and field by field from the year down: a box names both ends
// as typed, the dialog stays open on the start and nothing is written. Equal
// ends are one instant: the set holds the record stamped at it. Unticked,
// the interval is not looked at.
TEST_F(ComtradeExport, OkRefusesAnIntervalThatStartsAfterItEnds) {
  using Row = std::vector<CString>;
  struct Case {
    const char* trace;
    bool ticked;
    Row start, end;
    const wchar_t* refusal;  // the box, or null: the set is written
    size_t records;          // its data rows
  };
  const Case cases[] = {
      {"a millisecond later", true, Texts({L"1", L"1", L"2024", L"0", L"0", L"59", L"999"}),
       Texts({L"1", L"1", L"2024", L"0", L"0", L"59", L"998"}),
       L"Начало временного интервала (01.01.2024 00:00:59.999) позже его конца (01.01.2024 00:00:59.998). "
       L"Укажите начало не позже конца.",
       0},
      {"a later year, an earlier month and day", true, Texts({L"1", L"1", L"2024", L"0", L"0", L"0", L"100"}),
       Texts({L"31", L"12", L"2023", L"23", L"59", L"59", L"900"}),
       L"Начало временного интервала (01.01.2024 00:00:00.100) позже его конца (31.12.2023 23:59:59.900). "
       L"Укажите начало не позже конца.",
       0},
      {"an earlier year, a later month and day", true, Texts({L"31", L"12", L"2023", L"23", L"59", L"59", L"900"}),
       Texts({L"1", L"1", L"2024", L"0", L"0", L"0", L"100"}), nullptr, 2},
      {"equal ends", true, Texts({L"1", L"1", L"2024", L"0", L"1", L"0", L"0"}),
       Texts({L"1", L"1", L"2024", L"0", L"1", L"0", L"0"}), nullptr, 1},
      {"reversed but unticked", false, Texts({L"1", L"1", L"2024", L"0", L"0", L"59", L"999"}),
       Texts({L"1", L"1", L"2024", L"0", L"0", L"59", L"998"}), nullptr, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    StartOver();
    Export([&](Lib_Test::DialogDriver& d) {
      d.Click(kInterval);
      for (int i = 0; i < 7; ++i) {
        d.SetText(kStartRow + i, c.start[static_cast<size_t>(i)]);
        d.SetText(kEndRow + i, c.end[static_cast<size_t>(i)]);
      }
      if (!c.ticked) d.Click(kInterval);
      m_boxes.Clear();
      d.Click(IDOK);
      if (!c.refusal) return;
      EXPECT_TRUE(d.Dialog().IsWindowVisible());
      ASSERT_EQ(BoxTexts(), std::vector<CString>{c.refusal});
      EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
      EXPECT_EQ(d.FocusId(), kStartRow);
      EXPECT_EQ(RowTexts(d, kStartRow), c.start);  // as typed
      EXPECT_EQ(RowTexts(d, kEndRow), c.end);
      d.Click(IDCANCEL);
    });
    if (c.refusal) {
      EXPECT_TRUE(HomeFiles().empty());
      continue;
    }
    ASSERT_EQ(HomeFiles(), (std::vector<std::string>{"2635a1.cfg", "2635a1.dat", "2635a1.hdr"}));
    EXPECT_EQ(ComtradeTest::Lines(ReadFile(m_home + "/2635a1.dat")).size(), c.records);
  }
}

TEST_F(ComtradeExport, ATypedNameOfASetInTheFolderAsksBeforeItIsReplaced) {
  EarlierSet(m_home, "old");
  const auto before = Snapshot(m_home);
  const CString question =
      CString(L"Файлы набора COMTRADE \"old\" уже есть в папке ") + CString(m_home) + L". Заменить их?";
  m_scripts.On(kNames, [](Lib_Test::DialogDriver& d) {
    d.SetText(1812, L"old");
    d.Click(IDOK);
  });
  Export([&](Lib_Test::DialogDriver& d) {
    d.Click(kChangeName);
    d.SetText(kDescription, L"новое описание");
    d.Click(kSystem);
    // "Нет": back in the dialog as it was left, nothing written.
    m_boxes.QueueAnswer(IDNO);
    d.Click(IDOK);
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Last().text, question);
    EXPECT_EQ(m_boxes.Last().caption, CString(L"HMIZEB"));
    EXPECT_EQ(m_boxes.Last().buttons, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(m_boxes.Last().icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(m_boxes.Last().type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));  // "Нет" by default
    EXPECT_TRUE(d.Dialog().IsWindowVisible());
    EXPECT_EQ(d.GetText(kSetName), CString(L"old"));
    EXPECT_EQ(d.GetText(kDescription), CString(L"новое описание"));
    EXPECT_EQ(d.GetCheck(kSystem), 1);
    EXPECT_EQ(Snapshot(m_home), before);
    // "Да": the set is written over.
    m_boxes.QueueAnswer(IDYES);
    d.Click(IDOK);
  });
  ASSERT_EQ(m_boxes.Count(), 4u);
  EXPECT_EQ(m_boxes.Records()[1].text, question);
  EXPECT_EQ(m_boxes.Records()[2].text.Find(L"Экспорт всех событий в формат COMTRADE выполнен успешно!"), 0);
  EXPECT_EQ(ReadFile(m_home + "/old.hdr"), Cp1251(L"новое описание\r\n"));
  EXPECT_EQ(ReadFile(m_home + "/old.cfg").substr(0, 15), Cp1251(L"ПС Северная,0\r\n"));
  EXPECT_EQ(ComtradeTest::Lines(ReadFile(m_home + "/old.dat")).size(), 5u);
  EXPECT_EQ(HomeFiles(), (std::vector<std::string>{"2635s1.cfg", "2635s1.dat", "2635s1.hdr", "old.cfg", "old.dat",
                                                   "old.hdr"}));
}

// Any one file of the set in the folder is asked about, whoever chose the
// name: a typed name, the proposal (numbered by configuration files only),
// or the system set's proposal during the export. "Нет" leaves every file as
// it was.
TEST_F(ComtradeExport, TheQuestionLooksAtEachFileOfTheSet) {
  const std::string summary = "Экспорт всех событий в формат COMTRADE выполнен успешно!";
  struct Case {
    const char* name;
    std::vector<std::string> present;  // in the home folder
    const wchar_t* typed;              // the name typed, or null
    bool system;                       // the system set ticked too
    const char* asked;                 // the set named in the question
  } const cases[] = {
      {"a typed name, only its header file", {"old.hdr"}, L"old", false, "old"},
      {"a typed name, only its data file", {"old.dat"}, L"old", false, "old"},
      {"the proposal, its header and data files", {"2635a1.hdr", "2635a1.dat"}, nullptr, false, "2635a1"},
      {"the proposal, only its data file", {"2635a1.dat"}, nullptr, false, "2635a1"},
      {"the system set's proposal, only its data file", {"2635s1.dat"}, nullptr, true, "2635s1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    for (const std::string& name : c.present) std::ofstream(m_home + "/" + name) << "earlier " << name;
    const auto before = Snapshot(m_home);
    WillName(c.typed);
    Export([&](Lib_Test::DialogDriver& d) {
      if (c.typed) d.Click(kChangeName);
      if (c.system) d.Click(kSystem);
      m_boxes.QueueAnswer(IDNO);
      d.Click(IDOK);
      // The all-events set's question keeps the dialog open.
      EXPECT_EQ(d.Dialog().IsWindowVisible(), !c.system);
      if (d.Dialog().IsWindowVisible()) d.EndDialog(IDCANCEL);
    });
    ASSERT_GE(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Records()[0].text, CString(L"Файлы набора COMTRADE \"") + CString(c.asked) +
                                             L"\" уже есть в папке " + CString(m_home) + L". Заменить их?");
    EXPECT_EQ(m_boxes.Records()[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
    if (c.system) {
      // The all-events set was written: it is told, and it alone is new.
      ASSERT_EQ(m_boxes.Count(), 2u);
      EXPECT_EQ(m_boxes.Records()[1].text.Find(CString(summary)), 0);
      auto after = Snapshot(m_home);
      for (const char* ext : {".hdr", ".cfg", ".dat"}) EXPECT_EQ(after.erase(std::string("2635a1") + ext), 1u);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(m_boxes.Count(), 1u);
      EXPECT_EQ(Snapshot(m_home), before);
    }
  }
}

TEST_F(ComtradeExport, NoQuestionWhereNoFileIsReplacedOrTheFullFolderWarnedOfIt) {
  const std::string done = "Экспорт всех событий в формат COMTRADE выполнен успешно!";
  struct Case {
    const char* name;
    std::function<void()> prepare;           // the home folder before
    const wchar_t* typed;                    // the name typed, or null
    bool allEvents;                          // ticked (else the system set)
    std::vector<std::string> boxesStartWith;  // every box, by its start
  };
  std::unique_ptr<WatchedPipe> pipe;
  const Case cases[] = {
      {"the program's name with 249 sets in the folder",
       [&] {
         EarlierSet(m_home, "2635a1");
         for (int n = 2; n <= 249; ++n) std::ofstream(m_home + "/2635a" + std::to_string(n) + ".cfg") << "x";
       },
       nullptr, true,
       {"В рабочем каталоге уже присутствуют 249 конфигураций", done,
        "Сохранение событий  устройства ЗЕБ в формате COMTRADE выполнено успешно"}},
      {"a typed name with no files", [] {}, L"new", true,
       {done, "Сохранение событий  устройства ЗЕБ в формате COMTRADE выполнено успешно"}},
      {"a typed name, all events not exported", [&] { EarlierSet(m_home, "old"); }, L"old", false,
       {"Экспорт системных событий в формат COMTRADE выполнен успешно!",
        "Сохранение событий  устройства ЗЕБ в формате COMTRADE выполнено успешно"}},
      {"a typed name where only a pipe is", [&] { pipe = std::make_unique<WatchedPipe>(m_home + "/old.cfg"); },
       L"old", true,
       {"Экспорт событий в файлы Comtrade не выполнен!\nОбнаружены ошибки: \nНе могу открыть файл конфигурации "
        "(.cfg) " + m_home + "/old.cfg: это именованный канал, а не файл\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pipe.reset();
    StartOver();
    c.prepare();
    WillName(c.typed);
    Export([&](Lib_Test::DialogDriver& d) {
      if (c.typed) d.Click(kChangeName);
      if (!c.allEvents) {
        d.Click(kAll);
        d.Click(kSystem);
      }
      d.Click(IDOK);
      EXPECT_FALSE(d.Dialog().IsWindowVisible()) << "still open";
      if (d.Dialog().IsWindowVisible()) d.EndDialog(IDCANCEL);
    });
    ASSERT_EQ(m_boxes.Count(), c.boxesStartWith.size());
    for (size_t i = 0; i < c.boxesStartWith.size(); ++i)
      EXPECT_EQ(m_boxes.Records()[i].text.Find(CString(c.boxesStartWith[i])), 0) << m_boxes.Records()[i].text.ToUtf8();
    if (pipe) {
      EXPECT_FALSE(pipe->Stuck()) << "the pipe was opened";
    }
  }
}

// ---------------------------------------------------------------- real folders

class ComtradeFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    m_dir = TestFolders::NewTempDir("hmizeb_comtrade");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override {
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(m_dir);
  }
  // The all-events set `name` into `folder`, through `files` (the program's
  // own file layer when none is given).
  int Export(const std::string& folder, Lib_Comtrade::SetFileSystem* files = nullptr,
             const std::string& name = "set") {
    Lib_Comtrade::ExportOptions o;
    o.folder = CString(folder + "/");
    o.setName = CString(name);
    o.stationName = L"ПС";
    CComtradeFolder own;
    return Lib_Comtrade::ExportFileSets(m_journal.View(), o, files ? *files : own, m_boxes.Sink(),
                                        [] { return Lib_Comtrade::Date{2026, 3, 5}; }, {});
  }
  // The same export run as the ordinary user "nobody" from within `dir`
  // (whose set names are then "./set..."): the result and the boxes it
  // showed, as m_boxes; false when it could not be run so.
  bool ExportAsNobody(const fs::path& dir, int* result) {
    const std::optional<std::string> answer = OtherUser::Run(OtherUser::kNobody, OtherUser::kNobody, dir.string(), [&] {
      const int r = Export(".");
      std::string out = std::to_string(r);
      for (const auto& b : m_boxes.shown) out += '\x1e' + std::to_string(static_cast<int>(b.icon)) + b.text.ToUtf8();
      return out;
    });
    if (!answer) return false;
    std::stringstream parts(*answer);
    std::string part;
    std::getline(parts, part, '\x1e');
    *result = std::stoi(part);
    m_boxes.shown.clear();
    while (std::getline(parts, part, '\x1e'))
      m_boxes.shown.push_back({CString(part.substr(1)), static_cast<Lib_Comtrade::BoxIcon>(part[0] - '0')});
    return true;
  }
  CString Errors(std::initializer_list<std::string> lines) const {
    CString text(L"Экспорт событий в файлы Comtrade не выполнен!\nОбнаружены ошибки: \n");
    for (const std::string& l : lines) text += CString(l);
    return text;
  }

  fs::path m_dir;
  Journal m_journal = ComtradeTest::FiveRecords();
  ComtradeTest::Boxes m_boxes;
};

TEST_F(ComtradeFolderTest, AMissingFolderListsTheThreeFilesWithTheReason) {
  const std::string folder = (m_dir / "gone").string();
  EXPECT_EQ(Export(folder), 0);
  const std::string reason = "папка не существует";
  ASSERT_EQ(m_boxes.shown.size(), 1u);
  EXPECT_EQ(m_boxes.shown[0].text,
            Errors({"Не могу открыть файл описания (.hdr) " + folder + "/set.hdr: " + reason + "\n",
                    "Не могу открыть файл конфигурации (.cfg) " + folder + "/set.cfg: " + reason + "\n",
                    "Не могу открыть файл данных (.dat) " + folder + "/set.dat: " + reason + "\n "}));
  EXPECT_FALSE(fs::exists(folder));
}

// An earlier set "set" in `dir`: its header and data files, and its
// configuration file unless the caller puts something else in its place.
void EarlierHeaderAndData(const fs::path& dir) {
  std::ofstream(dir / "set.hdr") << "an older and longer header";
  std::ofstream(dir / "set.dat") << "1,0,1\r\n2,5,0\r\n";
}

TEST_F(ComtradeFolderTest, ASetThatCannotBeWrittenLeavesTheEarlierSetAsItWas) {
  // A folder or a pipe in place of the configuration file (the pipe is never
  // opened: it would take the file and hold the export once full); a link to
  // no file; a file the user may not write; in a shared folder with the
  // sticky bit, another user's configuration file that the user may write but
  // not replace; an empty journal. Permissions bind no root: as root, the
  // rows that need them run as an ordinary user in a folder of theirs.
  struct Case {
    std::string name;
    bool permissions;  // refused for the user's permissions
    bool root;         // needs root, to give a file to another user
    std::string line;  // the line of the box, with "@" for the configuration file's path; empty: `box`
    std::wstring box;
  };
  const std::vector<Case> cases = {
      {"folder", false, false, "Не могу открыть файл конфигурации (.cfg) @: это папка, а не файл\n", L""},
      {"pipe", false, false, "Не могу открыть файл конфигурации (.cfg) @: это именованный канал, а не файл\n", L""},
      {"dangling", false, false, "Не могу открыть файл конфигурации (.cfg) @: Файл \"#/gone.cfg\": файл не найден\n",
       L""},
      {"readonly", true, false, "Не могу открыть файл конфигурации (.cfg) @: доступ запрещён\n", L""},
      {"sticky", true, true, "Не могу записать файл @: доступ запрещён\n", L""},
      {"no events", false, false, "", L"События не обнаружены!"},
  };
  // Each on every file system: with or without the rename that replaces
  // nothing and hard links (no second name of another user's file stays).
  std::vector<std::pair<const FileSystemRow*, const Case*>> rows;
  for (const FileSystemRow& fsRow : kFileSystems)
    for (const Case& c : cases) rows.emplace_back(&fsRow, &c);
  for (const auto& [fsRowOf, caseOf] : rows) {
    const FileSystemRow& fsRow = *fsRowOf;
    const Case& c = *caseOf;
    SCOPED_TRACE(std::string(fsRow.name) + ", " + c.name);
    if (c.root && ::geteuid() != 0) {
      std::printf("[  SKIPPED ] row \"%s\": giving a file to another user needs root\n", c.name.c_str());
      continue;
    }
    MissingCallsScope missing(fsRow.calls);
    const bool asNobody = c.permissions && ::geteuid() == 0;
    m_boxes.shown.clear();
    const fs::path dir = m_dir / fsRow.name / c.name;
    fs::create_directories(dir);
    EarlierHeaderAndData(dir);
    std::unique_ptr<WatchedPipe> pipe;
    if (c.name == "folder") {
      fs::create_directory(dir / "set.cfg");
    } else if (c.name == "pipe") {
      pipe = std::make_unique<WatchedPipe>((dir / "set.cfg").string());
    } else if (c.name == "dangling") {
      fs::create_symlink("gone.cfg", dir / "set.cfg");
    } else {
      std::ofstream(dir / "set.cfg") << "an older configuration";
      if (c.name == "readonly") ::chmod((dir / "set.cfg").c_str(), 0444);
    }
    if (asNobody) {
      for (const auto& e : fs::directory_iterator(dir)) ASSERT_EQ(::lchown(e.path().c_str(), OtherUser::kNobody, OtherUser::kNobody), 0);
      ASSERT_EQ(::chown(dir.c_str(), OtherUser::kNobody, OtherUser::kNobody), 0);
    }
    if (c.name == "sticky") {
      ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0);
      ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
      ASSERT_EQ(::chown((dir / "set.cfg").c_str(), OtherUser::kAnother, OtherUser::kAnother), 0);
      ASSERT_EQ(::chmod((dir / "set.cfg").c_str(), 0666), 0);
    }
    const auto before = Snapshot(dir);
    const Journal journal = m_journal;
    if (c.name == "no events") m_journal = Journal();
    int result = -1;
    if (asNobody) {
      ASSERT_TRUE(ExportAsNobody(dir, &result)) << "could not export as nobody";
    } else {
      result = Export(dir.string());
    }
    m_journal = journal;
    EXPECT_EQ(result, 0);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    std::string line = c.line;
    const std::string folder = asNobody ? std::string(".") : dir.string();
    if (const auto at = line.find('@'); at != std::string::npos) line.replace(at, 1, folder + "/set.cfg");
    if (const auto at = line.find('#'); at != std::string::npos) line.replace(at, 1, folder);
    EXPECT_EQ(m_boxes.shown[0].text, line.empty() ? CString(c.box) : Errors({line}));
    EXPECT_EQ(Snapshot(dir), before);  // every file byte for byte, and nothing added
    if (pipe) {
      EXPECT_FALSE(pipe->Stuck()) << "the pipe was opened";
    }
  }
}

// The program's file layer in a real folder, but for one step that fails
// for a file of the set, as a full disk or a broken file system would make
// it fail.
class FailingStep : public CComtradeFolder {
 public:
  enum Step { AsideFails, PlaceFails };
  FailingStep(Step step, std::string file) : m_step(step), m_file(std::move(file)) {}
  CString KeepAside(const CString& path, const CString& target, const CString& temp, CString& kept,
                    bool& lost) override {
    if (Fails(AsideFails, path)) return L"ошибка ввода-вывода";
    return CComtradeFolder::KeepAside(path, target, temp, kept, lost);
  }
  CString Replace(const CString& path, const CString& target, const CString& temp) override {
    if (Fails(PlaceFails, path)) return L"ошибка ввода-вывода";
    return CComtradeFolder::Replace(path, target, temp);
  }

 private:
  bool Fails(Step step, const CString& path) const {
    const std::string p = path.ToUtf8();
    return step == m_step && p.size() >= m_file.size() && p.compare(p.size() - m_file.size(), m_file.size(), m_file) == 0;
  }
  Step m_step;
  std::string m_file;
};

// Each step of putting a written set in place failing in turn, in a folder
// holding an earlier set (and, where nothing was, a new file of the set):
// every earlier file is back, byte for byte with its mode, and nothing else
// is left.
TEST_F(ComtradeFolderTest, ASetThatCannotTakeItsPlaceLeavesTheEarlierSetAsItWas) {
  const struct {
    FailingStep::Step step;
    const char* file;
    bool newConfig;  // no configuration file was there
  } cases[] = {
      {FailingStep::AsideFails, "set.hdr", false}, {FailingStep::AsideFails, "set.cfg", false},
      {FailingStep::AsideFails, "set.dat", false}, {FailingStep::PlaceFails, "set.hdr", false},
      {FailingStep::PlaceFails, "set.cfg", false}, {FailingStep::PlaceFails, "set.dat", false},
      {FailingStep::PlaceFails, "set.dat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step == FailingStep::AsideFails ? "keeping aside " : "placing ") + c.file +
                 (c.newConfig ? ", the configuration file new" : ""));
    const fs::path dir = m_dir / "place";
    fs::remove_all(dir);
    fs::create_directories(dir);
    EarlierHeaderAndData(dir);
    ::chmod((dir / "set.hdr").c_str(), 0604);
    if (!c.newConfig) std::ofstream(dir / "set.cfg") << "an older configuration";
    const auto before = Snapshot(dir);
    m_boxes.shown.clear();
    FailingStep files(c.step, c.file);
    EXPECT_EQ(Export(dir.string(), &files), 0);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, Errors({"Не могу записать файл " + (dir / c.file).string() + ": ошибка ввода-вывода\n"}));
    EXPECT_EQ(Snapshot(dir), before);
  }
}

// The program's file layer, watched: after each step that changes the folder
// (a second name made, a file placed or put back, a name removed), what each
// name of the set leads to at that moment, as a kill there would leave it.
// Every name must lead to a whole file, the one that was there (or nothing,
// where nothing was) or the complete new one.
class WatchedSteps : public FailingStep {
 public:
  WatchedSteps(Step step, std::string file, fs::path dir) : FailingStep(step, std::move(file)), m_dir(std::move(dir)) {
    for (const char* name : kNames) m_old[name] = Look(name);
  }
  CString KeepAside(const CString& path, const CString& target, const CString& temp, CString& kept,
                    bool& lost) override {
    const CString reason = FailingStep::KeepAside(path, target, temp, kept, lost);
    Check("keeping " + Name(path) + " aside");
    return reason;
  }
  CString Replace(const CString& path, const CString& target, const CString& temp) override {
    m_new[Name(path)] = ReadFile(temp.ToUtf8());
    const CString reason = FailingStep::Replace(path, target, temp);
    Check("placing " + Name(path));
    return reason;
  }
  CString PutBack(const CString& target, const CString& kept) override {
    const CString reason = FailingStep::PutBack(target, kept);
    Check("putting " + Name(target) + " back");
    return reason;
  }
  void Withdraw(const CString& target, const CString& temp) override {
    FailingStep::Withdraw(target, temp);
    Check("withdrawing " + Name(target));
  }
  void RemoveAside(const CString& kept) override {
    FailingStep::RemoveAside(kept);
    Check("removing a second name");
  }
  CString Restore(const CString& target, const CString& kept) override {
    const CString reason = FailingStep::Restore(target, kept);
    Check("restoring " + Name(target));
    return reason;
  }

  static constexpr const char* kNames[] = {"set.hdr", "set.cfg", "set.dat"};
  // What each name led to where it did not lead to a whole file.
  std::vector<std::string> faults;
  int checks = 0;
  // What the name leads to now: "none", "no file", or its bytes.
  std::string Look(const std::string& name) const {
    struct stat st {};
    if (::lstat((m_dir / name).c_str(), &st) != 0) return "none";
    return S_ISREG(st.st_mode) ? ReadFile(m_dir / name) : "no file";
  }
  const std::string& Old(const std::string& name) { return m_old[name]; }

 private:
  static std::string Name(const CString& path) { return fs::path(path.ToUtf8()).filename().string(); }
  void Check(const std::string& step) {
    ++checks;
    for (const char* name : kNames) {
      const std::string now = Look(name);
      const auto made = m_new.find(name);
      if (now != m_old[name] && (made == m_new.end() || now != made->second))
        faults.push_back("after " + step + ": " + name + " leads to \"" + now.substr(0, 20) + "\"");
    }
  }
  fs::path m_dir;
  std::map<std::string, std::string> m_old;
  std::map<std::string, std::string> m_new;
};

// A kill at any step of putting a set in its place leaves each name of the
// set a whole file, old or new, never a missing name: in a folder holding an
// earlier set, whole or without its configuration file, when the set takes
// its place and when its last file cannot (then the old files return where
// they have second names, and where the file system gives none the box says
// which files are new), on every file system.
TEST_F(ComtradeFolderTest, EveryNameOfASetLeadsToAWholeFileAtEveryStep) {
  const struct {
    const char* what;
    bool placeFails;  // the data file cannot take its place
    bool newConfig;   // no configuration file was there
  } rows[] = {{"placed", false, false}, {"placed, the configuration file new", false, true},
              {"the data file fails", true, false}, {"the data file fails, the configuration file new", true, true}};
  int n = 0;
  for (const FileSystemRow& fsRow : kFileSystems) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(fsRow.name) + ", " + row.what);
      const fs::path dir = m_dir / ("row" + std::to_string(++n));
      fs::create_directories(dir);
      EarlierHeaderAndData(dir);
      if (!row.newConfig) std::ofstream(dir / "set.cfg") << "an older configuration";
      const auto before = Snapshot(dir);
      MissingCallsScope missing(fsRow.calls);
      WatchedSteps files(FailingStep::PlaceFails, row.placeFails ? "set.dat" : "none", dir);
      m_boxes.shown.clear();
      EXPECT_EQ(Export(dir.string(), &files), row.placeFails ? 0 : 1);
      EXPECT_EQ(files.faults, std::vector<std::string>{});
      EXPECT_GE(files.checks, 3);
      ASSERT_EQ(m_boxes.shown.size(), 1u);
      const bool links = fsRow.calls.hardLink == 0;
      if (!row.placeFails) {
        for (const char* name : WatchedSteps::kNames) EXPECT_NE(files.Look(name), files.Old(name)) << name;
        EXPECT_EQ(Snapshot(dir).size(), 3u) << "no second name left";
      } else if (links) {
        EXPECT_EQ(Snapshot(dir), before);
      } else {
        // The header was there and is new now: told; a new configuration
        // file where none was leaves its place.
        std::string lines = "Не могу записать файл " + (dir / "set.dat").string() + ": ошибка ввода-вывода\n" +
                            "Файл " + (dir / "set.hdr").string() + " уже заменён новым, прежний вернуть нельзя\n";
        if (!row.newConfig)
          lines += "Файл " + (dir / "set.cfg").string() + " уже заменён новым, прежний вернуть нельзя\n";
        EXPECT_EQ(m_boxes.shown[0].text, Errors({lines}));
        EXPECT_EQ(files.Look("set.dat"), files.Old("set.dat"));
        EXPECT_EQ(files.Look("set.cfg") == "none", row.newConfig);
        EXPECT_EQ(Snapshot(dir).size(), row.newConfig ? 2u : 3u) << "nothing else left";
      }
    }
  }
}

// A folder that takes new files but keeps every name made in it: a set's
// stand-ins could neither take their places there nor go again. The export
// refuses before it makes anything, saying why for each file, and the folder
// keeps what it held, byte for byte; a set's file that is a link into such a
// folder is refused the same way, named by the file it leads to. A real
// append-only folder where one can be made, and a folder the probe finds
// keeping its file's name.
TEST_F(ComtradeFolderTest, NoSetIsWrittenIntoAFolderThatKeepsTheNamesMadeInIt) {
  const std::string why = ": папка не позволяет удалять и переименовывать файлы";
  const struct {
    const char* what;
    bool real;
    bool earlier;  // an earlier set is there
    bool link;     // only the data file, a link into such a folder
  } rows[] = {
      {"empty", true, false, false},  {"an earlier set", true, true, false}, {"a link into it", true, false, true},
      {"empty", false, false, false}, {"an earlier set", false, true, false},
  };
  int n = 0;
  for (const auto& row : rows) {
    const fs::path dir = m_dir / ("row" + std::to_string(++n));
    KeepingNamesRow kept(row.real, dir.string() + (row.link ? "-kept" : ""), [&](const std::string& f) {
      if (row.earlier) EarlierSet(f, "set");
      if (row.link) std::ofstream(f + "/real.dat") << "earlier data";
    });
    SCOPED_TRACE(std::string(kept.Name()) + ", " + row.what);
    if (!kept.Missing().empty()) {
      std::printf("[  SKIPPED ] row \"%s\": %s\n", row.what, kept.Missing().c_str());
      continue;
    }
    if (row.link) {
      fs::create_directory(dir);
      fs::create_symlink(kept.Path() + "/real.dat", dir / "set.dat");
    }
    const auto before = Snapshot(dir);
    const auto keptBefore = Snapshot(kept.Path());
    m_boxes.shown.clear();
    EXPECT_EQ(Export(dir.string()), 0);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    const std::string set = dir.string() + "/set";
    EXPECT_EQ(m_boxes.shown[0].text,
              row.link ? Errors({"Не могу открыть файл данных (.dat) " + set + ".dat: Файл \"" + kept.Path() +
                                 "/real.dat\"" + why + "\n "})
                       : Errors({"Не могу открыть файл описания (.hdr) " + set + ".hdr" + why + "\n",
                                 "Не могу открыть файл конфигурации (.cfg) " + set + ".cfg" + why + "\n",
                                 "Не могу открыть файл данных (.dat) " + set + ".dat" + why + "\n "}));
    EXPECT_EQ(m_boxes.shown[0].icon, Lib_Comtrade::BoxIcon::Error);
    EXPECT_EQ(Snapshot(dir), before);
    EXPECT_EQ(Snapshot(kept.Path()), keptBefore);
    EXPECT_TRUE(kept.ProbeRefused());
  }
}

// On every file system: with or without the rename that replaces nothing,
// hard links and folders.
TEST_F(ComtradeFolderTest, AnExistingSetIsReplacedWhole) {
  for (const FileSystemRow& row : kFileSystems) {
    for (const bool folders : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (folders ? "" : ", no folders"));
      const fs::path dir = m_dir / (std::string(row.name) + (folders ? "" : "-no-folders"));
      fs::create_directory(dir);
      Lib_Files::MissingCalls calls = row.calls;
      if (!folders) calls.makeFolder = EPERM;
      MissingCallsScope missing(calls);
      for (const char* ext : {".hdr", ".cfg", ".dat"})
        std::ofstream(dir / ("set" + std::string(ext))) << std::string(5000, 'x');
      m_boxes.shown.clear();
      EXPECT_EQ(Export(dir.string()), 1);
      EXPECT_EQ(ReadFile(dir / "set.hdr"), "\r\n");
      EXPECT_EQ(ReadFile(dir / "set.dat").find('x'), std::string::npos);
      EXPECT_EQ(ReadFile(dir / "set.cfg").substr(ReadFile(dir / "set.cfg").size() - 7), "ASCII\r\n");
      EXPECT_EQ(Snapshot(dir).size(), 3u);  // no stand-in, folder or second name left
      ASSERT_EQ(m_boxes.shown.size(), 1u);
      EXPECT_EQ(m_boxes.shown[0].icon, Lib_Comtrade::BoxIcon::Information);
    }
  }
}

// A set whose file names are as long as the file system takes (255 bytes
// for one name here), Latin or Cyrillic, written over an earlier set of that
// name: where each new file has a folder of its own and the old ones second
// names, and where no folder can be made. The new set takes the earlier one's
// place and nothing else is left. A name one byte longer is told as too long
// for each file, and nothing is made.
TEST_F(ComtradeFolderTest, ASetOfNamesAsLongAsTheFileSystemTakesReplacesAnEarlierOne) {
  for (const bool folders : {true, false}) {
    MissingCallsScope missing({0, 0, folders ? 0 : EPERM});
    for (const LongNameRow& row : kLongNames) {
      SCOPED_TRACE(std::string(row.name) + (folders ? ", own folders" : ", no folders"));
      const fs::path dir = m_dir / row.name / (folders ? "own" : "none");
      fs::create_directories(dir);
      std::string name = NameOfBytes(row.bytes, row.letter, ".hdr");
      name.resize(name.size() - 4);
      EarlierSet(dir, name);
      m_boxes.shown.clear();
      EXPECT_EQ(Export(dir.string(), nullptr, name), 1);
      ASSERT_EQ(m_boxes.shown.size(), 1u);
      EXPECT_EQ(m_boxes.shown[0].icon, Lib_Comtrade::BoxIcon::Information);
      const auto after = Snapshot(dir);
      ASSERT_EQ(after.size(), 3u) << "the set alone";
      for (const char* ext : {".hdr", ".cfg", ".dat"}) {
        ASSERT_EQ(after.count(name + ext), 1u) << ext;
        EXPECT_EQ(after.at(name + ext).find("earlier"), std::string::npos) << ext;
      }
      EXPECT_EQ(ComtradeTest::Lines(ReadFile(dir / (name + ".dat"))).size(), 5u);
    }
  }
  std::string name = NameOfBytes(kTooLong, "я", ".hdr");
  name.resize(name.size() - 4);
  const fs::path dir = m_dir / "too_long";
  fs::create_directories(dir);
  m_boxes.shown.clear();
  EXPECT_EQ(Export(dir.string(), nullptr, name), 0);
  const std::string prefix = dir.string() + "/" + name, why = "слишком длинное имя файла";
  ASSERT_EQ(m_boxes.shown.size(), 1u);
  EXPECT_EQ(m_boxes.shown[0].text, Errors({"Не могу открыть файл описания (.hdr) " + prefix + ".hdr: " + why + "\n",
                                           "Не могу открыть файл конфигурации (.cfg) " + prefix + ".cfg: " + why + "\n",
                                           "Не могу открыть файл данных (.dat) " + prefix + ".dat: " + why + "\n "}));
  EXPECT_TRUE(fs::is_empty(dir));
}

// A file system that gives every folder one owner gives the user no folder
// of their own for a stand-in: each folder made goes at once, the stand-ins
// go beside their files, and a set written over an earlier one leaves the
// new set alone.
TEST_F(ComtradeFolderTest, FoldersNotTheUsersOwnAreNotLeftBehind) {
  EarlierSet(m_dir, "set");
  ForeignFoldersScope foreign;
  EXPECT_EQ(Export(m_dir.string()), 1);
  const auto after = Snapshot(m_dir);
  EXPECT_EQ(after.size(), 3u);
  for (const auto& [name, held] : after) EXPECT_EQ(held.find("earlier"), std::string::npos) << name;
}

// New files are any new files of the user (0666 less the umask); a file
// written over keeps its own permissions; a link is written through and stays.
TEST_F(ComtradeFolderTest, NewFilesGetTheUsualPermissionsAndReplacedOnesKeepTheirs) {
  const fs::path other = m_dir / "other";
  fs::create_directories(other);
  std::ofstream(m_dir / "set.hdr") << "old";
  ::chmod((m_dir / "set.hdr").c_str(), 0604);
  std::ofstream(other / "real.dat") << "old";
  ::chmod((other / "real.dat").c_str(), 0640);
  fs::create_symlink("other/real.dat", m_dir / "set.dat");
  struct Umask {
    mode_t saved;
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
  };
  auto mode = [](const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  {
    Umask mask(022);
    EXPECT_EQ(Export(m_dir.string()), 1);
  }
  EXPECT_EQ(mode(m_dir / "set.cfg"), 0644u);
  EXPECT_EQ(mode(m_dir / "set.hdr"), 0604u);
  EXPECT_EQ(mode(other / "real.dat"), 0640u);
  EXPECT_TRUE(fs::is_symlink(m_dir / "set.dat"));
  EXPECT_EQ(ComtradeTest::Lines(ReadFile(other / "real.dat")).size(), 5u);
  EXPECT_EQ(Snapshot(other).size(), 1u);
  fs::remove(m_dir / "set.cfg");
  {
    Umask mask(007);
    EXPECT_EQ(Export(m_dir.string()), 1);
  }
  EXPECT_EQ(mode(m_dir / "set.cfg"), 0660u);
  EXPECT_EQ(Snapshot(m_dir).size(), 4u);  // the set and the folder "other": no stand-in left
}

// Running as root, a set written over a user's files leaves them theirs:
// owner, group and mode.
TEST_F(ComtradeFolderTest, ASetWrittenOverAUsersFilesKeepsTheirOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  EarlierSet(m_dir, "set");
  const std::map<std::string, mode_t> modes = {{"set.hdr", 0640}, {"set.cfg", 0604}, {"set.dat", 0600}};
  for (const auto& [name, mode] : modes) {
    ASSERT_EQ(::chown((m_dir / name).c_str(), OtherUser::kNobody, OtherUser::kAnother), 0);
    ASSERT_EQ(::chmod((m_dir / name).c_str(), mode), 0);
  }
  EXPECT_EQ(Export(m_dir.string()), 1);
  for (const auto& [name, mode] : modes) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(::lstat((m_dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OtherUser::kNobody);
    EXPECT_EQ(st.st_gid, OtherUser::kAnother);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_NE(ReadFile(m_dir / name).find("\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(m_dir / name).find("earlier"), std::string::npos);
  }
  EXPECT_EQ(Snapshot(m_dir).size(), 3u);
}

// The program's file layer, where another user who may write in the folder
// swaps the stand-in of the configuration file for a link to a file of the
// user's just before it takes its place.
class SwappedStandIn : public CComtradeFolder {
 public:
  explicit SwappedStandIn(std::string victim) : m_victim(std::move(victim)) {}
  CString Replace(const CString& path, const CString& target, const CString& temp) override {
    if (path.ToUtf8().find("set.cfg") != std::string::npos) Swap(temp.ToUtf8(), m_victim);
    return CComtradeFolder::Replace(path, target, temp);
  }
  static void Swap(const std::string& standIn, const std::string& victim) {
    ::unlink(standIn.c_str());
    EXPECT_EQ(::symlink(victim.c_str(), standIn.c_str()), 0) << standIn;
  }

 private:
  std::string m_victim;
};

// Nothing is written into the file a swapped-in link leads to, and no link
// takes a place of the set: a stand-in is written through the descriptor it
// was made with, and is checked to be itself before it takes its place. The
// configuration file's stand-in is swapped once made, before anything is
// written to it, as another user who may write in the folder can (played
// here): in a folder of its own, renamed away meanwhile, it takes its place
// from the folder it holds and the set is exported; beside the set's files
// the export fails as replaced meanwhile; either way the link stays theirs.
// Swapped just before it takes its place, the export fails so too.
TEST_F(ComtradeFolderTest, AStandInSwappedForALinkWritesNothingThroughIt) {
  struct Row {
    const char* name;
    bool onceMade;  // else just before it takes its place
    bool folders;   // the stand-ins have folders of their own
    bool exported;
  };
  const Row rows[] = {
      {"swapped once made, in a folder of its own", true, true, true},
      {"swapped once made, beside the set's files", true, false, false},
      {"swapped just before it takes its place", false, true, false},
  };
  const fs::path victim = m_dir / "victim";
  const fs::path dir = m_dir / "shared";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    EarlierSet(dir, "set");
    std::ofstream(victim) << "the user's own file";
    const auto before = Snapshot(dir);
    m_boxes.shown.clear();
    MissingCallsScope missing({0, 0, row.folders ? 0 : EPERM});
    int made = 0;
    std::string link, put;
    Lib_Files::SetMadeHook([&](const std::string& standIn, const std::string& target) {
      if (!row.onceMade || fs::path(target).filename() != "set.cfg") return;
      ++made;
      link = standIn;
      put = StandInSwap::ForALink(standIn, victim.string(), "moved");
    });
    SwappedStandIn files(victim.string());
    const int result = Export(dir.string(), row.onceMade ? nullptr : &files);
    Lib_Files::SetMadeHook({});
    if (row.onceMade) {
      ASSERT_EQ(made, 1);
      ASSERT_FALSE(put.empty()) << "the link took the stand-in's name";
      std::error_code ec;
      EXPECT_EQ(fs::read_symlink(link, ec), victim) << "the link stays theirs";
    }
    EXPECT_EQ(ReadFile(victim), "the user's own file");
    for (const char* name : {"set.hdr", "set.cfg", "set.dat"}) EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    auto after = Snapshot(dir);
    if (row.exported) {
      EXPECT_EQ(result, 1);
      ASSERT_EQ(m_boxes.shown.size(), 1u);
      EXPECT_EQ(m_boxes.shown[0].icon, Lib_Comtrade::BoxIcon::Information);
      EXPECT_EQ(ComtradeTest::Lines(ReadFile(dir / "set.dat")).size(), 5u);
      EXPECT_EQ(ReadFile(dir / "set.cfg").find("earlier"), std::string::npos);
      // Beside the set: their folder with the link, and the stand-in's
      // folder, empty, where they put it.
      EXPECT_TRUE(fs::is_empty(dir / "moved"));
      EXPECT_EQ(after.erase(fs::path(put).filename().string()) + after.erase("moved"), 2u);
      EXPECT_EQ(after.size(), 3u);
    } else {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(m_boxes.shown.size(), 1u);
      EXPECT_EQ(m_boxes.shown[0].text, Errors({"Не могу записать файл " + (dir / "set.cfg").string() +
                                               ": файл в папке был заменён другой программой во время записи\n"}));
      // The earlier set as it was.
      for (auto e = after.begin(); e != after.end();) e = e->first.rfind(".hmizeb-", 0) == 0 ? after.erase(e) : std::next(e);
      EXPECT_EQ(after, before);
    }
  }
}

// The configuration file's stand-in swapped for a link to a file of the
// user's in the moment between its last look and the rename that puts it in
// place, so that the rename puts the link there: what another user can do
// where the stand-in has no folder of its own (played here in both cases).
// The export fails and says that the file was replaced meanwhile; the old
// configuration file, replaced by that rename, returns by its second name
// over the link, so the earlier set is as it was, byte for byte, and the
// link's file was never written.
TEST_F(ComtradeFolderTest, AStandInTakenJustBeforeItsRenameLeavesTheEarlierSetAsItWas) {
  const fs::path victim = m_dir / "victim";
  for (const bool folders : {true, false}) {
    SCOPED_TRACE(folders ? "a folder of its own" : "no folders");
    const fs::path dir = m_dir / (folders ? "own-folder" : "no-folders");
    fs::create_directories(dir);
    EarlierSet(dir, "set");
    std::ofstream(victim) << "the user's own file";
    const auto before = Snapshot(dir);
    m_boxes.shown.clear();
    MissingCallsScope missing({0, 0, folders ? 0 : EPERM});
    Lib_Files::SetBeforePlaceHook([&](const std::string& standIn, const std::string& target) {
      if (fs::path(target).filename() == "set.cfg") SwappedStandIn::Swap(standIn, victim.string());
    });
    const int result = Export(dir.string());
    Lib_Files::SetBeforePlaceHook({});
    EXPECT_EQ(result, 0);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, Errors({"Не могу записать файл " + (dir / "set.cfg").string() +
                                             ": файл в папке был заменён другой программой во время записи\n"}));
    EXPECT_EQ(Snapshot(dir), before);
    EXPECT_EQ(ReadFile(victim), "the user's own file");
  }
}

// Something that is no file put where a written file was to go meanwhile:
// the rename leaves it, and says what it is.
TEST_F(ComtradeFolderTest, AWrittenFileDoesNotReplaceAPipe) {
  CComtradeFolder files;
  const CString path(m_dir.string() + "/set.cfg");
  CString target, temp, reason;
  EXPECT_EQ(files.Target(path, target), CString());
  EXPECT_EQ(target, path);
  auto file = files.CreateBeside(path, target, temp, reason);
  ASSERT_NE(file, nullptr) << reason.ToUtf8();
  EXPECT_TRUE(file->Write("x", 1));
  file->Close();
  WatchedPipe pipe(target.ToUtf8());
  ASSERT_TRUE(pipe.Made());
  EXPECT_EQ(files.Replace(path, target, temp), CString(L"это именованный канал, а не файл"));
  EXPECT_EQ(Lib_Files::KindOf(target.ToUtf8()), Lib_Files::Kind::pipe);
  files.Discard(temp);
  EXPECT_EQ(Snapshot(m_dir).size(), 1u);
  EXPECT_FALSE(pipe.Stuck());
}

TEST_F(ComtradeFolderTest, AFolderNamedLikeAConfigurationFileTakesItsNumber) {
  fs::create_directory(m_dir / "2635s1.cfg");
  CComtradeFolder files;
  EXPECT_EQ(Lib_Comtrade::MakeComtradeName(Lib_Comtrade::COMTRADE_KIND_SYSTEM, CString(m_dir.string() + "/"),
                                           {2026, 3, 5}, files, m_boxes.Sink()),
            CString(L"2635s2"));
}

}  // namespace
