// The folders a test binary has to itself (own_folders.cpp): its HOME and
// TMPDIR are set to them before main.
#pragma once
#include <string>

namespace TestFolders {

// A new empty folder in the binary's own temporary folder, its name starting
// with `prefix`; empty when it could not be made.
std::string NewTempDir(const std::string& prefix);

}  // namespace TestFolders
