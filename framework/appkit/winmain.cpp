#include "winmain.h"

#include "resource.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int AfxWinMain(int argc, char** argv, const wchar_t* organisation, const wchar_t* application,
               const std::function<int(std::vector<CString> args)>& run) {
  // The built-in resources are parsed while Qt starts and meets the display.
  Lib_Resource::StartParsing();
  QApplication qapp(argc, argv);
  QCoreApplication::setOrganizationName(QString::fromWCharArray(organisation));
  QCoreApplication::setApplicationName(QString::fromWCharArray(application));
  // The interface is Russian; without Qt's translation files the standard
  // dialogs stay English.
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qtTexts);
  Lib_Resource::Install();
  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return run(std::move(args));
}
