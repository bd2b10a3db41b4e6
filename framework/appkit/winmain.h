// The program's entry: the windowing system, the built-in resources and the
// texts of the standard dialogs (file, folder, print) in Russian, then the
// program's own run.
#pragma once
#include "cstring.h"

#include <functional>
#include <vector>

// `run` gets the command-line arguments after the program name and returns
// the exit code.
int AfxWinMain(int argc, char** argv, const wchar_t* organisation, const wchar_t* application,
               const std::function<int(std::vector<CString> args)>& run);
