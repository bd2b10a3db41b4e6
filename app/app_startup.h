// Seams of the program's start-up.
#pragma once
#include "cstring.h"

#include <functional>

namespace Lib_AppStartup {
// Socket start-up: true when it succeeded. Sockets need none on this
// platform, so by default nothing runs; tests install a failing one.
using SocketStartupFn = std::function<bool()>;
void SetSocketStartup(SocketStartupFn fn);
// The folder searched for language files (the program's folder, ending with
// "/"); tests point it elsewhere. Empty restores the program's folder.
void SetLanguageFolder(const CString& folder);
CString LanguageFolder();
}  // namespace Lib_AppStartup
