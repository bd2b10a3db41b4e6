// Start of the program.
#include "dalvc_app.h"
#include "operation_dialogs.h"
#include "resource.h"

#include <QApplication>

int main(int argc, char** argv) {
  // Built first and therefore destroyed last: as locals go in reverse order, Qt's application
  // object outlives the program object declared below it.
  QApplication qapp(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tavrix"));
  QCoreApplication::setApplicationName(QStringLiteral("HMIZEB"));
  Lib_Resource::Install();
  InstallOperationDialogs();
  CDALVCApp app;
  for (int i = 1; i < argc; ++i) app.m_args.push_back(CString(argv[i]));
  return app.Run();
}
