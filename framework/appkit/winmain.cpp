#include "winmain.h"

#include "resource.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <dlfcn.h>

#include <thread>

namespace {

// Qt's font database asks fontconfig, which reads its configuration and
// font caches on first use: a third of the work before the first window can
// be drawn. Begun here on a thread of its own, it runs while Qt connects to
// the display (fontconfig's start is safe from any thread). Fontconfig comes
// with Qt's own libraries; without it nothing is begun.
std::jthread BeginFontconfig() {
  using Init = int (*)();
  auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
  return init ? std::jthread(init) : std::jthread();
}

}  // namespace

int AfxWinMain(int argc, char** argv, const wchar_t* organisation, const wchar_t* application,
               const std::function<int(std::vector<CString> args)>& run) {
  // The built-in resources are parsed, and fontconfig starts, while Qt
  // starts and meets the display.
  Lib_Resource::StartParsing();
  std::jthread fonts = BeginFontconfig();
  QApplication qapp(argc, argv);
  QCoreApplication::setOrganizationName(QString::fromWCharArray(organisation));
  QCoreApplication::setApplicationName(QString::fromWCharArray(application));
  // The interface is Russian; without Qt's translation files the standard
  // dialogs stay English.
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qtTexts);
  Lib_Resource::Install();
  // The first window draws text: it waits here for fontconfig rather than
  // reading the configuration a second time beside the thread.
  if (fonts.joinable()) fonts.join();
  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return run(std::move(args));
}
