// Start of the program.
#include "dalvc_app.h"
#include "doc_closer.h"
#include "operation_dialogs.h"
#include "winmain.h"

#include <cstdlib>

int main(int argc, char** argv) {
  return AfxWinMain(argc, argv, L"Tavrix", L"HMIZEB", [](std::vector<CString> args) {
    InstallOperationDialogs();
    CDALVCApp app;
    app.m_args = std::move(args);
    const int code = app.Run();
    // A link still busy after the short wait at the end (a device that keeps
    // a request waiting) is not waited for: the program ends here, before
    // anything that link's worker may still reach is taken apart.
    if (Lib_DocClose::Running() > 0) std::_Exit(code);
    return code;
  });
}
