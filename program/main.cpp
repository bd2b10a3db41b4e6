// Start of the program.
#include "dalvc_app.h"
#include "operation_dialogs.h"
#include "winmain.h"

int main(int argc, char** argv) {
  return AfxWinMain(argc, argv, L"Tavrix", L"HMIZEB", [](std::vector<CString> args) {
    InstallOperationDialogs();
    CDALVCApp app;
    app.m_args = std::move(args);
    return app.Run();
  });
}
