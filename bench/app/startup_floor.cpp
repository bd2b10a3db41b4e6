// The floors of the start-up benchmark, plain Qt Widgets programs. By
// default it shows what the start of hmizeb shows, and nothing else: a main
// window (menu bar, toolbar, MDI area, status bar), then a modal dialog with
// the start dialog's controls and caption; it reads no settings and no
// resources. With --bare it is a hello-world: an empty main window and a
// modal dialog with one line of text and OK.
//
// The floor keeps its menu bar inside the window, as the program does: a
// menu bar offered to the desktop first connects to the session bus.
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

namespace {

const QString kMainTitle = QStringLiteral("HMIZEB");
const QString kDialogTitle = QStringLiteral("Добро пожаловать");

int HelloWorld() {
  QMainWindow main;
  main.setWindowTitle(kMainTitle);
  main.resize(1000, 700);
  main.show();
  QDialog dialog;
  dialog.setWindowTitle(kDialogTitle);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Hello, world")));
  layout->addWidget(ok);
  dialog.exec();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return HelloWorld();
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

  QMainWindow main;
  main.setWindowTitle(kMainTitle);
  main.setCentralWidget(new QMdiArea(&main));
  for (const char* title : {"&Файл", "&Вид", "Устан&овки", "&?"}) {
    main.menuBar()->addMenu(QString::fromUtf8(title))->addAction(QStringLiteral("…"));
  }
  QToolBar* bar = main.addToolBar(QStringLiteral("toolbar"));
  for (int i = 0; i < 20; ++i) bar->addAction(QString::number(i));
  main.statusBar()->showMessage(QStringLiteral("Чтобы получить справку, нажмите клавишу F1"));
  main.resize(1000, 700);
  main.show();

  QDialog dialog;
  dialog.setWindowTitle(kDialogTitle);
  auto* modes = new QGroupBox(QStringLiteral("Выбор режима работы c ЗЕБ"));
  auto* modesLayout = new QVBoxLayout(modes);
  for (const char* mode : {"Без подключения", "USB", "По сети", "COM"})
    modesLayout->addWidget(new QRadioButton(QString::fromUtf8(mode)));
  auto* offline = new QGroupBox(QStringLiteral("Работа без подключения"));
  auto* offlineLayout = new QVBoxLayout(offline);
  offlineLayout->addWidget(new QPushButton(QStringLiteral("Создать конфигурацию")));
  offlineLayout->addWidget(new QPushButton(QStringLiteral("Открыть файл")));
  auto* groups = new QHBoxLayout;
  groups->addWidget(modes);
  groups->addWidget(offline);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(groups);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  dialog.exec();
  return 0;
}
