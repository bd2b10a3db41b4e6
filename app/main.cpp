// Start of the program: the resource set, then the (still empty) main window.
#include "framework.h"
#include "resource.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tavrix"));
  QCoreApplication::setApplicationName(QStringLiteral("HMIZEB"));
  Lib_Resource::Install();
  QMainWindow window;
  window.setWindowTitle(QString::fromWCharArray(kAppCaption));
  window.resize(1024, 768);
  window.show();
  return app.exec();
}
