// What the user waits for when Файл → Открыть shows a folder of many files:
// from the command to the folder listed, sorted and painted in the dialog's
// list, through the program's own command and dialog, beside a plain floor:
// a plain file dialog over the same folder, with the same filter, whose file
// list looks no type up (a fixed icon and type for every file). Both run
// their own modal loop, as the user's dialog does; the folder is read by
// Qt's thread and handed to the window's thread in batches, where the list
// asks for the icon and type of every file. The folder is the one last
// visited, where the open dialog starts; it holds files of five kinds, a
// fifth of them the program's documents (the rows the first filter shows).
#include "dalvc_app.h"
#include "main_frame.h"
#include "private/qtwnd.h"
#include "profile.h"
#include "resource.h"
#include "stdids.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

const QStringList kSuffixes = {QStringLiteral("zeb"), QStringLiteral("cfg"), QStringLiteral("dat"),
                               QStringLiteral("cid"), QStringLiteral("txt")};

// A folder of `count` empty files, made once for each count; empty when it could not be made.
QString FolderOf(int count) {
  static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
  auto& dir = folders[count];
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>();
    for (int i = 0; i < count; ++i) {
      QFile file(dir->filePath(QStringLiteral("Подстанция %1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(kSuffixes[i % 5])));
      if (!file.open(QIODevice::WriteOnly)) dir->remove();
    }
  }
  return dir->isValid() ? dir->path() : QString();
}

// Ends the file dialog that `open` shows once its list has the whole folder,
// sorted and painted, and gives the time from `open`'s start to then.
class ListingTimer : public QObject {
 public:
  explicit ListingTimer(QString folder) : m_folder(std::move(folder)) { qApp->installEventFilter(this); }
  ~ListingTimer() override { qApp->removeEventFilter(this); }

  // Seconds; negative when the dialog did not list the folder within a minute.
  double Time(const std::function<void()>& open) {
    m_listed.reset();
    QTimer limit;  // a dialog that never lists the folder ends, and the benchmark says so
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    limit.start(60000);
    m_start = Clock::now();
    open();
    return m_listed ? std::chrono::duration<double>(*m_listed - m_start).count() : -1.0;
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (!dialog || e->type() != QEvent::Show) return false;
    auto* files = dialog->findChild<QFileSystemModel*>();
    if (!files) return false;
    // Queued from Qt's thread after the last batch, which the model has taken
    // by then; the sort and the paint that follow are pending.
    QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog, [this, dialog](const QString& path) {
      if (QDir(path) != QDir(m_folder)) return;
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      m_listed = Clock::now();
      dialog->reject();
    });
    return false;
  }

 private:
  QString m_folder;
  Clock::time_point m_start;
  std::optional<Clock::time_point> m_listed;
};

// The program with its main frame, its profile in a folder of its own.
struct Program {
  QTemporaryDir profile;
  std::unique_ptr<CDALVCApp> app = std::make_unique<CDALVCApp>();
  bool started = false;

  Program() {
    CAppProfile::UseFile(profile.filePath(QStringLiteral("profile.ini")).toStdString());
    app->m_args = {CString("--no-start-sequence")};
    started = app->InitInstance();
  }
  ~Program() {
    app->CloseAllDocuments(TRUE);
    app->ExitInstance();
  }
};

void RunListing(benchmark::State& state, const std::function<void()>& open) {
  const QString folder = FolderOf(static_cast<int>(state.range(0)));
  if (folder.isEmpty()) return state.SkipWithError("no folder");
  const QString saved = QDir::currentPath();
  QDir::setCurrent(folder);
  // The open dialog starts in the folder last visited in a file dialog: this one.
  { QFileDialog visited(nullptr, QString(), folder); }
  ListingTimer timer(folder);
  for (auto _ : state) {
    const double seconds = timer.Time(open);
    if (seconds < 0) state.SkipWithError("the folder was not listed");
    state.SetIterationTime(seconds);
  }
  QDir::setCurrent(saved);
  state.counters["files"] = static_cast<double>(state.range(0));
}

// Файл → Открыть as the menu sends it.
void BM_OpenDialogListsFolderProgram(benchmark::State& state) {
  Program program;
  if (!program.started) return state.SkipWithError("the program did not start");
  RunListing(state, [] { GetMainFrame()->RouteCommand(ID_FILE_OPEN); });
}
BENCHMARK(BM_OpenDialogListsFolderProgram)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every file the same icon and type, looked up by nothing.
class NoLookup : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo&) const override { return m_file; }
  QString type(const QFileInfo&) const override { return m_type; }

 private:
  QIcon m_file = QFileIconProvider::icon(File);
  QString m_type = QStringLiteral("Файл");
};

void BM_OpenDialogListsFolderPlainFloor(benchmark::State& state) {
  Program program;  // the same main window as the dialog's parent
  if (!program.started) return state.SkipWithError("the program did not start");
  NoLookup plain;
  RunListing(state, [&] {
    QFileDialog dialog(Lib_Fw::WidgetOf(GetMainFrame()), QStringLiteral("Открыть"), QDir::currentPath(),
                       QStringLiteral("HMIZEB (*.zeb);;Все файлы (*.*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.findChild<QFileSystemModel*>()->setIconProvider(&plain);
    dialog.exec();
  });
}
BENCHMARK(BM_OpenDialogListsFolderPlainFloor)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The file dialog keeps its state in Qt's settings: here, not in the user's.
  QTemporaryDir settings;
  setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  Lib_Resource::Install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
