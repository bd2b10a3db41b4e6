// File dialogs, the folder browser and page set-up, answered by the test seams.
#include "app_support.h"
#include "filedialog.h"
#include "folders_keeping_names.h"
#include "no_regular_files.h"
#include "printjob.h"
#include "private/filechooser_qt.h"
#include "private/uilocale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(FileDialogs, OpenAndSaveGoThroughTheChooserWithFilterAndExtension) {
  Lib_Test::FileChooserScript files;
  files.Answer(L"/tmp/export/set_1");
  CFileDialog save(FALSE, L"cfg", L"set_1", 0, L"COMTRADE (*.cfg)|*.cfg||");
  save.m_ofn.lpstrInitialDir = L"/tmp/export";
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), CString(L"/tmp/export/set_1.cfg"));
  EXPECT_EQ(save.GetFileTitle(), CString(L"set_1"));
  EXPECT_EQ(save.GetFileExt(), CString(L"cfg"));
  ASSERT_EQ(files.Requests().size(), 1u);
  EXPECT_EQ(files.Requests()[0].kind, Lib_Fw::FileChooserRequest::Save);
  EXPECT_EQ(files.Requests()[0].initialPath, CString(L"/tmp/export/set_1"));
  EXPECT_EQ(files.Requests()[0].filter, CString(L"COMTRADE (*.cfg)|*.cfg||"));

  files.Cancel();
  CFileDialog open(TRUE, CString(), CString(), 0, L"CID (*.cid)|*.cid||");
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  EXPECT_EQ(files.Requests()[1].kind, Lib_Fw::FileChooserRequest::Open);
}

// Dates and sizes in the list, in Russian whatever the machine's locale: a
// size in whole kilobytes rounded up, as the shell lists it; a folder has none.
TEST(FileDialogs, FileListShowsDatesAndSizesInRussianWhateverTheMachinesLocale) {
  QTemporaryDir dir;
  const std::map<QString, qint64> sizes = {
      {QStringLiteral("a.zeb"), 31009}, {QStringLiteral("empty.txt"), 0}, {QStringLiteral("one.bin"), 1},
      {QStringLiteral("big.cid"), 1536 * 1024 + 1}};
  for (const auto& [name, size] : sizes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 14), QTime(8, 41, 54)), QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  ForEachMachineLocale([&] {
    QFileSystemModel files;
    Lib_Fw::FileListInInterfaceLocale shown;
    shown.setSourceModel(&files);
    const QModelIndex folder = files.setRootPath(dir.path());
    ASSERT_TRUE(Lib_Test::PumpUntil([&] { return files.rowCount(folder) == 5; }, 5000));
    std::map<std::string, std::string> rows;  // name: "size | date"
    for (int i = 0; i < files.rowCount(folder); ++i) {
      const QModelIndex row = shown.mapFromSource(files.index(i, 0, folder));
      const auto cell = [&](int column) { return shown.index(row.row(), column, row.parent()).data().toString(); };
      if (cell(0) == QStringLiteral("sub")) {
        rows["sub"] = cell(1).toStdString();
        continue;
      }
      rows[cell(0).toStdString()] = (cell(1) + QStringLiteral(" | ") + cell(3)).toStdString();
    }
    const std::string nbsp = "\u00a0";  // the Russian digit group separator
    EXPECT_EQ(rows, (std::map<std::string, std::string>{
                        {"a.zeb", "31 КБ | 14.12.2026 08:41"},
                        {"big.cid", "1" + nbsp + "537 КБ | 14.12.2026 08:41"},
                        {"empty.txt", "0 КБ | 14.12.2026 08:41"},
                        {"one.bin", "1 КБ | 14.12.2026 08:41"},
                        {"sub", ""},
                    }));
  });
}

// The standard dialog's list over a folder of the test's own that holds more
// files than fit, with long names: once the folder is read (the list's
// scroll bar shows), and after the dialog is made narrower and wider, the
// date column, the last one, is wide enough for a whole date and time, and
// every date cell in sight holds its whole text inside the list.
TEST(FileDialogs, FileListDateColumnHoldsAWholeDateAndTime) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i) {
    QFile file(dir.filePath(
        QStringLiteral("Конфигурация преобразователя команд ЗЕБ подстанции Северная, линия %1.zeb").arg(i + 1)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2020, 12, 28), QTime(20, 8 + i % 40)), QFileDevice::FileModificationTime));
  }
  ForEachMachineLocale([&] {
    QFileDialog dialog(nullptr, QString(), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFont([] {
      QFont f = QApplication::font();
      f.setPixelSize(15);  // a larger font than the tests' own
      return f;
    }());
    Lib_Fw::ShowFileListInInterfaceLocale(dialog);
    EXPECT_NE(dynamic_cast<Lib_Fw::FileListInInterfaceLocale*>(dialog.proxyModel()), nullptr);
    dialog.show();
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* rows = list->model();
    ASSERT_TRUE(Lib_Test::PumpUntil(
        [&] { return rows->rowCount(list->rootIndex()) == kFiles && list->verticalScrollBar()->isVisible(); }, 10000))
        << rows->rowCount(list->rootIndex()) << " rows";
    const auto expectWholeDates = [&](const char* when) {
      SCOPED_TRACE(when);
      Lib_Test::PumpPending();
      const QHeaderView* header = list->header();
      const int width = list->viewport()->width();
      const int dateRoom = width - header->sectionPosition(3);
      EXPECT_GE(dateRoom, list->fontMetrics().horizontalAdvance(QStringLiteral("28.12.2000 20:48")) + 24);
      // Each date cell in sight that does not hold its whole text: "text: left..right".
      std::vector<std::string> cut;
      int seen = 0;
      for (int row = 0; row < rows->rowCount(list->rootIndex()); ++row) {
        const QModelIndex date = rows->index(row, 3, list->rootIndex());
        const QRect cell = list->visualRect(date);
        if (!cell.intersects(list->viewport()->rect())) continue;
        ++seen;
        const QString text = date.data().toString();
        const bool whole = text.size() == 16 && cell.left() >= 0 && cell.right() < width &&
                           cell.width() >= list->fontMetrics().horizontalAdvance(text) + 24;
        if (!whole)
          cut.push_back(text.toStdString() + ": " + std::to_string(cell.left()) + ".." + std::to_string(cell.right()));
      }
      EXPECT_EQ(cut, std::vector<std::string>{}) << "the list is " << width << " wide";
      EXPECT_GT(seen, 5);
    };
    expectWholeDates("folder read");
    dialog.resize(dialog.width() - 200, dialog.height());
    expectWholeDates("narrower");
    dialog.resize(dialog.width() + 300, dialog.height());
    expectWholeDates("wider");
    dialog.hide();
  });
}

// The standard open or save dialog as the choosers set it up, typed into as
// a user does. A question about replacing a file is answered with `answer`;
// after a No, or a box that refuses the name, the dialog, still open, is left.
struct TypedAnswers {
  QString asked;  // the question's text; empty when none was asked
  bool chosen = false;
  bool stayedOpen = false;  // the dialog was still open after the name was given
  QString path;
};

TypedAnswers TypeIntoChooser(const QString& folder, const QString& typed, QMessageBox::StandardButton answer,
                             Lib_Fw::FileChooserRequest::Kind kind = Lib_Fw::FileChooserRequest::Save) {
  Lib_Fw::FileChooserRequest req;
  req.kind = kind;
  const bool saving = kind == Lib_Fw::FileChooserRequest::Save;
  if (saving) req.defaultExt = L"zeb";
  Lib_Fw::ChooserDialog dialog(nullptr, saving ? QStringLiteral("Сохранить как") : QStringLiteral("Открыть"),
                               saving ? folder + QStringLiteral("/HMIZEB1.zeb") : folder,
                               QStringLiteral("HMIZEB (*.zeb)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  Lib_Fw::SetUpFileDialog(dialog, req);

  TypedAnswers out;
  bool typedIn = false;
  QElapsedTimer since;
  since.start();
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (since.elapsed() > 10000) {  // stuck: end the wait at once
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      out.asked = box->text();
      if (QAbstractButton* b = box->button(answer)) b->click();
      return;
    }
    if (modal != &dialog) return;
    if (typedIn) {
      out.stayedOpen = true;
      dialog.reject();
      return;
    }
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return;
    name->setText(typed);
    typedIn = true;
    QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
  });
  user.start(20);
  out.chosen = dialog.exec() == QDialog::Accepted;
  if (out.chosen && !dialog.selectedFiles().isEmpty()) out.path = dialog.selectedFiles().constFirst();
  return out;
}

// The names in `folder`, sorted.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(FileDialogs, SavingANameWithoutItsExtensionAsksBeforeReplacingTheFileWithIt) {
  QTemporaryDir dir;
  const QString existing = dir.filePath(QStringLiteral("doc.zeb"));
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  const TypedAnswers declined = TypeIntoChooser(dir.path(), QStringLiteral("doc"), QMessageBox::No);
  EXPECT_TRUE(declined.asked.contains(QStringLiteral("doc.zeb"))) << declined.asked.toStdString();
  EXPECT_FALSE(declined.chosen);

  const TypedAnswers replaced = TypeIntoChooser(dir.path(), QStringLiteral("doc"), QMessageBox::Yes);
  EXPECT_TRUE(replaced.asked.contains(QStringLiteral("doc.zeb"))) << replaced.asked.toStdString();
  EXPECT_TRUE(replaced.chosen);
  EXPECT_EQ(replaced.path, existing);

  const TypedAnswers fresh = TypeIntoChooser(dir.path(), QStringLiteral("new"), QMessageBox::No);
  EXPECT_TRUE(fresh.asked.isEmpty()) << "nothing to replace, nothing asked";
  EXPECT_TRUE(fresh.chosen);
  EXPECT_EQ(fresh.path, dir.filePath(QStringLiteral("new.zeb")));
  // Finding that the folder takes the new file left nothing in it.
  EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("doc.zeb")});
}

// Names no open or save can use, typed with or without the extension, are
// refused in a box that says why while the dialog stays open: a pipe (the
// dialog never offers to replace what no save replaces, and nothing opens
// the pipe), and, saving, a new name in a folder that is missing or takes no
// new files. Nothing is made anywhere.
TEST(FileDialogs, NamesNoOpenOrSaveCanUseAreRefusedInTheDialogWhichStaysOpen) {
  QTemporaryDir dir;
  WatchedPipe pipe(dir.filePath(QStringLiteral("pipe.zeb")).toStdString());
  ASSERT_TRUE(pipe.Made());
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero.zeb"))));
  const QStringList before = Entries(dir.path());
  using Kind = Lib_Fw::FileChooserRequest::Kind;
  struct Row {
    Kind kind;
    QString typed;
    QString named;  // the full name the box gives
    const wchar_t* why;
  } const rows[] = {
      {Kind::Save, QStringLiteral("pipe.zeb"), dir.filePath(QStringLiteral("pipe.zeb")),
       L"это именованный канал, а не файл"},
      {Kind::Save, QStringLiteral("pipe"), dir.filePath(QStringLiteral("pipe.zeb")), L"это именованный канал, а не файл"},
      {Kind::Save, QStringLiteral("nodir/x.zeb"), dir.filePath(QStringLiteral("nodir/x.zeb")), L"папка не существует"},
      {Kind::Save, QStringLiteral("nodir/x"), dir.filePath(QStringLiteral("nodir/x.zeb")), L"папка не существует"},
      {Kind::Save, QStringLiteral("/proc/x.zeb"), QStringLiteral("/proc/x.zeb"), L"папка не принимает новые файлы"},
      {Kind::Open, QStringLiteral("pipe.zeb"), dir.filePath(QStringLiteral("pipe.zeb")),
       L"это именованный канал, а не файл"},
      {Kind::Open, QStringLiteral("zero.zeb"), dir.filePath(QStringLiteral("zero.zeb")), L"это устройство, а не файл"},
  };
  for (const Row& row : rows) {
    const bool saving = row.kind == Kind::Save;
    SCOPED_TRACE((saving ? "saving " : "opening ") + row.typed.toStdString());
    Lib_Test::MessageBoxSink boxes;
    const TypedAnswers answers = TypeIntoChooser(dir.path(), row.typed, QMessageBox::Yes, row.kind);
    EXPECT_TRUE(answers.asked.isEmpty()) << answers.asked.toStdString();
    EXPECT_FALSE(answers.chosen);
    EXPECT_TRUE(answers.stayedOpen);
    EXPECT_EQ(boxes.Count(), 1u);
    if (boxes.Count() == 0) continue;
    EXPECT_EQ(boxes.Last().text, CString(saving ? L"Нельзя сохранить в \"" : L"Нельзя открыть \"") +
                                     CString(row.named.toStdWString()) + L"\": " + row.why + L".");
    EXPECT_EQ(Entries(dir.path()), before);
  }
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/x.zeb")));
  EXPECT_FALSE(pipe.Stuck());
}

// No save works in a folder that takes new files but keeps every name made
// in it: the save's new file could be neither renamed into place nor
// removed. A new name and the name of a file there alike are refused in a
// box that says why, the dialog stays open, and nothing is made there: in a
// real append-only folder where one can be made, and in a folder the probe
// finds keeping its file's name.
TEST(FileDialogs, SavingInAFolderThatKeepsTheNamesMadeInItIsRefusedWithWhyAndMakesNothingThere) {
  QTemporaryDir dir;
  const auto fill = [](const std::string& folder) { std::ofstream(folder + "/doc.zeb") << "old"; };
  for (const bool real : {true, false}) {
    std::unique_ptr<AppendOnlyFolder> appendOnly;
    std::unique_ptr<FolderKeepingNames> played;
    QString folder;
    if (real) {
      appendOnly = std::make_unique<AppendOnlyFolder>(dir.filePath(QStringLiteral("append-only")).toStdString(), fill);
      if (!appendOnly->Made()) {
        std::printf("no real row: %s\n", appendOnly->Why().c_str());
        continue;
      }
      folder = QString::fromStdString(appendOnly->Path());
    } else {
      folder = dir.filePath(QStringLiteral("played"));
      ASSERT_TRUE(QDir().mkdir(folder));
      fill(folder.toStdString());
      played = std::make_unique<FolderKeepingNames>();
    }
    const QStringList before = Entries(folder);
    for (const QString& typed : {QStringLiteral("new"), QStringLiteral("doc.zeb")}) {
      SCOPED_TRACE((real ? "append-only, " : "played, ") + typed.toStdString());
      Lib_Test::MessageBoxSink boxes;
      const TypedAnswers answers = TypeIntoChooser(folder, typed, QMessageBox::Yes);
      EXPECT_TRUE(answers.asked.isEmpty()) << answers.asked.toStdString();
      EXPECT_FALSE(answers.chosen);
      EXPECT_TRUE(answers.stayedOpen);
      ASSERT_EQ(boxes.Count(), 1u);
      const QString named = folder + QLatin1Char('/') + (typed.endsWith(QStringLiteral(".zeb")) ? typed : typed + QStringLiteral(".zeb"));
      EXPECT_EQ(boxes.Last().text, CString(L"Нельзя сохранить в \"") + CString(named.toStdWString()) +
                                       L"\": папка не позволяет удалять и переименовывать файлы.");
      EXPECT_EQ(Entries(folder), before);
    }
    if (played) {
      EXPECT_FALSE(played->Removed().empty()) << "the probe never met the folder's refusal";
    }
  }
}

// A folder of the test's own holding what listing it must never open: files
// whose names do not tell their type (Qt reads such a file to find it out),
// a pipe, which keeps whoever opens it for reading waiting for a writer, and
// a subfolder "sub". Every file opened in it is seen (inotify). Should a
// listing get stuck in the pipe, a writer comes and the listing goes on, so
// that the test fails instead of hanging.
class FolderNobodyOpens {
 public:
  FolderNobodyOpens() {
    const auto write = [this](const char* name, const QByteArray& bytes) {
      QFile file(m_dir.filePath(QString::fromLatin1(name)));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name;
    };
    write("notes", "Подстанция Северная\n");
    write("settings.zeb", QByteArray(512, '\x5a'));
    EXPECT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub")));
    m_pipe = m_dir.filePath(QStringLiteral("pipe")).toStdString();
    EXPECT_EQ(mkfifo(m_pipe.c_str(), 0600), 0);
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(inotify_add_watch(m_watch, m_dir.path().toLocal8Bit().constData(), IN_OPEN), 0);
    m_writer = std::thread([this] { FreeStuckReaders(); });
  }
  ~FolderNobodyOpens() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    m_writer.join();
    close(m_watch);
  }

  QString Path() const { return m_dir.path(); }
  // No file in the folder was opened (a folder opened to be listed is none),
  // and no one got stuck in the pipe.
  void ExpectNothingOpened() {
    EXPECT_EQ(Opened(), std::vector<std::string>{});
    std::lock_guard lock(m_mutex);
    EXPECT_FALSE(m_freed) << "a reader was stuck in the pipe";
  }

 private:
  std::vector<std::string> Opened() {
    char buffer[4096];
    for (ssize_t n; (n = read(m_watch, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && !(e->mask & IN_ISDIR)) m_opened.emplace_back(e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return m_opened;
  }

  void FreeStuckReaders() {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; })) {
      const int fd = open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails while no reader waits
      if (fd >= 0) {
        close(fd);  // the reader sees the end of the pipe
        m_freed = true;
      }
    }
  }

  QTemporaryDir m_dir;
  std::string m_pipe;
  int m_watch = -1;
  std::vector<std::string> m_opened;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  bool m_freed = false;
  std::thread m_writer;
};

// Whether a file list inside `window` shows `folder`'s entry `name`.
bool ListShows(const QWidget& window, const QString& folder, const QString& name) {
  for (QFileSystemModel* files : window.findChildren<QFileSystemModel*>()) {
    const QModelIndex at = files->index(folder);
    for (int row = 0; row < files->rowCount(at); ++row)
      if (files->index(row, 0, at).data().toString() == name) return true;
  }
  return false;
}

// A user of the modal dialogs that open while `run` runs: every 20 ms
// `act` gets the topmost one, until `run` returns. A dialog still open after
// kLimitMs is cancelled, and so is every one above it.
bool DriveModal(const std::function<void()>& run, const std::function<void(QWidget& modal)>& act) {
  constexpr int kLimitMs = 30000;
  QElapsedTimer since;
  since.start();
  bool inTime = true;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (since.elapsed() > kLimitMs) {
      inTime = false;
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
      return;
    }
    act(*modal);
  });
  user.start(20);
  run();
  return inTime;
}

// Once `modal` lists the folder's subfolder, the listing is complete: the
// dialog is cancelled. True from then on.
bool CancelOnceListed(QWidget& modal, const QString& folder) {
  if (!ListShows(modal, folder, QStringLiteral("sub"))) return false;
  QMetaObject::invokeMethod(&modal, "reject", Qt::QueuedConnection);
  return true;
}

// Every chooser of the program, opened on the folder: the file dialogs of
// each kind and the folder browser, whose tree opens the folder as a user
// opens it there.
TEST(FileChoosers, ListingAFolderOpensNoFileInIt) {
  const auto dialog = [](Lib_Fw::FileChooserRequest::Kind kind) {
    return [kind](const QString& folder) {
      Lib_Fw::FileChooserRequest req;
      req.kind = kind;
      req.initialPath = CString(folder.toStdWString());
      req.filter = L"HMIZEB (*.zeb)|*.zeb||";
      CString chosen;
      EXPECT_FALSE(Lib_Fw::RunFileChooser(req, nullptr, chosen));
    };
  };
  const std::pair<const char*, std::function<void(const QString&)>> choosers[] = {
      {"open", dialog(Lib_Fw::FileChooserRequest::Open)},
      {"save", dialog(Lib_Fw::FileChooserRequest::Save)},
      {"folder", dialog(Lib_Fw::FileChooserRequest::Folder)},
      {"folder browser", [](const QString& folder) {
         Lib_App::FolderBrowser::Events ev;
         ev.initialized = [&](Lib_App::FolderBrowser& fb) { fb.SetSelection(CString(folder.toStdWString())); };
         CString chosen;
         EXPECT_FALSE(Lib_App::FolderBrowser::Browse(nullptr, L"Папка", ev, chosen));
       }}};
  for (const auto& chooser : choosers) {
    SCOPED_TRACE(chooser.first);
    const auto& run = chooser.second;
    FolderNobodyOpens folder;
    Lib_Test::FileChooserScript files;
    files.Show();
    bool listed = false;
    EXPECT_TRUE(DriveModal([&] { run(folder.Path()); }, [&](QWidget& modal) {
      auto* tree = modal.findChild<QTreeView*>();
      if (!qobject_cast<QFileDialog*>(&modal) && tree && tree->currentIndex().isValid())
        tree->expand(tree->currentIndex());
      listed = CancelOnceListed(modal, folder.Path()) || listed;
    }));
    EXPECT_TRUE(listed);
    folder.ExpectNothingOpened();
  }
}

// The chooser gives back the name its dialog took, after the dialog's
// checks: what the dialog's name field or list show once it has closed (a
// late completion, say) changes nothing.
TEST(FileChoosers, TheNameGivenBackIsTheOneTheDialogTook) {
  QTemporaryDir dir;
  const QString taken = dir.filePath(QStringLiteral("taken.zeb")), other = dir.filePath(QStringLiteral("other.zeb"));
  for (const QString& name : {taken, other}) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  Lib_Test::FileChooserScript files;
  files.Show();
  Lib_Fw::FileChooserRequest req;
  req.kind = Lib_Fw::FileChooserRequest::Open;
  req.initialPath = CString(dir.path().toStdWString());
  req.filter = L"HMIZEB (*.zeb)|*.zeb||";
  CString chosen;
  bool typed = false;
  EXPECT_TRUE(DriveModal([&] { EXPECT_TRUE(Lib_Fw::RunFileChooser(req, nullptr, chosen)); }, [&](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name || typed) return;
    typed = true;
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, other] { dialog->selectFile(other); });
    name->setText(taken);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  }));
  EXPECT_EQ(chosen.ToUtf8(), taken.toStdString());
}

// A list asks for the icon and the type of each file it reads, on the
// window's thread: a folder of many files of a few kinds looks each kind up
// once, however many files have it.
TEST(FileChoosers, ListingAFolderLooksEachSuffixUpOnce) {
  const QStringList suffixes = {QStringLiteral("q7a"), QStringLiteral("q7b"), QStringLiteral("q7c")};
  constexpr int kPerSuffix = 150;  // more than the first batch the list gets
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (int i = 0; i < kPerSuffix; ++i) {
    for (const QString& suffix : suffixes) {
      QFile file(dir.filePath(QStringLiteral("запись %1.%2").arg(i).arg(suffix)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }
  std::map<std::string, int> lookups;
  Lib_Fw::SetFileTypeLookupHook([&](const QString& suffix) {
    if (suffixes.contains(suffix)) ++lookups[suffix.toStdString()];
  });
  Lib_Test::FileChooserScript files;
  files.Show();
  Lib_Fw::FileChooserRequest req;
  req.initialPath = CString(dir.path().toStdWString());
  req.filter = L"Все файлы (*.*)|*.*||";
  bool listed = false;
  EXPECT_TRUE(DriveModal(
      [&] {
        CString chosen;
        EXPECT_FALSE(Lib_Fw::RunFileChooser(req, nullptr, chosen));
      },
      [&](QWidget& modal) {
        for (QFileSystemModel* model : modal.findChildren<QFileSystemModel*>())
          listed = model->rowCount(model->index(dir.path())) == kPerSuffix * suffixes.size() || listed;
        if (listed) QMetaObject::invokeMethod(&modal, "reject", Qt::QueuedConnection);
      }));
  Lib_Fw::SetFileTypeLookupHook({});
  EXPECT_TRUE(listed);
  EXPECT_EQ(lookups, (std::map<std::string, int>{{"q7a", 1}, {"q7b", 1}, {"q7c", 1}}));
}

// The print dialog, as printing shows it and as the print preview's print
// button does: its file name, typed as a folder, lists that folder for
// completion; its "..." button opens a file dialog on that folder.
TEST(PrintDialog, FileNameCompletionAndItsChooserOpenNoFileInTheFolder) {
  for (const bool fromPreview : {false, true}) {
    SCOPED_TRACE(fromPreview ? "from the preview" : "printing");
    FolderNobodyOpens folder;
    QPrinter printer;
    printer.setOutputFileName(QDir(folder.Path()).filePath(QStringLiteral("report.pdf")));
    PrintDialogs dialogs(printer);
    QPrintPreviewDialog& preview = dialogs.preview;
    bool printed = false, typed = false, completed = false, browsed = false, chooserSeen = false;
    bool chooserListed = false;
    const auto run = [&] { dialogs.Exec(fromPreview); };
    EXPECT_TRUE(DriveModal(run, [&](QWidget& modal) {
      if (&modal == &preview) {
        if (printed) return preview.reject();
        for (QAction* a : preview.findChildren<QAction*>())
          if (a->text() == QStringLiteral("Print")) QMetaObject::invokeMethod(a, "trigger", Qt::QueuedConnection);
        printed = true;
        return;
      }
      auto* dialog = qobject_cast<QPrintDialog*>(&modal);
      if (!dialog) {  // the chooser of the "..." button
        chooserSeen = true;
        chooserListed = CancelOnceListed(modal, folder.Path()) || chooserListed;
        return;
      }
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
      ASSERT_NE(name, nullptr);
      if (!typed && name->isEnabled()) {
        name->selectAll();
        QTest::keyClicks(name, folder.Path() + QLatin1Char('/'));
        typed = true;
      } else if (typed && !completed) {
        completed = ListShows(*dialog, folder.Path(), QStringLiteral("sub"));
      } else if (completed && !browsed) {
        auto* browse = dialog->findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
        ASSERT_NE(browse, nullptr);
        QMetaObject::invokeMethod(browse, "click", Qt::QueuedConnection);
        browsed = true;
      } else if (chooserSeen) {
        dialog->reject();
      }
    }));
    EXPECT_TRUE(completed);
    EXPECT_TRUE(chooserListed);
    folder.ExpectNothingOpened();
  }
}

TEST(FolderBrowsing, EventsRunAroundTheChoiceAndTheStatusLineIsTheCallers) {
  Lib_Test::FileChooserScript files;
  QTemporaryDir dir;
  const CString chosenDir(dir.path().toStdWString());
  files.Answer(chosenDir);
  std::vector<std::string> events;
  Lib_App::FolderBrowser::Events ev;
  ev.initialized = [&](Lib_App::FolderBrowser& fb) {
    events.push_back("init");
    fb.SetSelection(L"C:\\Data\\");  // absent: the default selection stays
    fb.SetStatusText(L"C:\\Data\\");
    EXPECT_EQ(fb.GetStatusText(), CString(L"C:\\Data\\"));
  };
  ev.selChanged = [&](Lib_App::FolderBrowser& fb, const CString& path) {
    events.push_back("sel");
    fb.SetStatusText(path);
  };
  CString chosen;
  EXPECT_TRUE(Lib_App::FolderBrowser::Browse(nullptr, L"Выберите папку для сохранения файлов:", ev, chosen));
  EXPECT_EQ(chosen, chosenDir);
  EXPECT_EQ(events, (std::vector<std::string>{"init", "sel"}));
  ASSERT_EQ(files.Requests().size(), 1u);
  EXPECT_EQ(files.Requests()[0].kind, Lib_Fw::FileChooserRequest::Folder);
  EXPECT_EQ(files.Requests()[0].title, CString(L"Выберите папку для сохранения файлов:"));

  files.Cancel();
  events.clear();
  chosen = L"unchanged";
  EXPECT_FALSE(Lib_App::FolderBrowser::Browse(nullptr, L"x", ev, chosen));
  EXPECT_EQ(chosen, CString(L"unchanged"));
  EXPECT_EQ(events, (std::vector<std::string>{"init"}));
}

TEST(PageSetup, EditsTheApplicationPrinterLayout) {
  Lib_Print::SetPageSetupHook([](QPageLayout& layout) {
    layout.setOrientation(QPageLayout::Landscape);
    return true;
  });
  EXPECT_TRUE(Lib_Print::PageSetup());
  EXPECT_EQ(Lib_Print::AppPrinter().pageLayout().orientation(), QPageLayout::Landscape);
  Lib_Print::SetPageSetupHook([](QPageLayout& layout) {
    layout.setOrientation(QPageLayout::Portrait);
    return false;  // cancelled: nothing changes
  });
  EXPECT_FALSE(Lib_Print::PageSetup());
  EXPECT_EQ(Lib_Print::AppPrinter().pageLayout().orientation(), QPageLayout::Landscape);
  Lib_Print::SetPageSetupHook([](QPageLayout& layout) {
    layout.setOrientation(QPageLayout::Portrait);
    return true;
  });
  Lib_Print::PageSetup();
  Lib_Print::SetPageSetupHook({});
}

}  // namespace
