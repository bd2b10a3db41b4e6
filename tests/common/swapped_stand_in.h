// What another user who may write in a folder (no sticky bit) can do to a
// stand-in made there (stand_in.h), played by the test's own user: put a
// link to a file of the user's where the stand-in's name leads. Beside its
// target, the stand-in's own name gives way to the link. A stand-in in a
// folder of its own is out of their reach: they rename that folder away and
// put a folder of theirs in its place, with the link in it under the
// stand-in's name.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

namespace StandInSwap {

// Swaps the stand-in `standIn` for a link to `victim`; its folder of its own,
// where it has one, goes to the name `moved` beside it. The name put in the
// target's folder (the link, or the folder that holds it); empty where a
// step failed.
inline std::string ForALink(const std::string& standIn, const std::string& victim, const std::string& moved) {
  namespace fs = std::filesystem;
  const fs::path name(standIn);
  const fs::path folder = name.parent_path();
  const bool ownFolder = folder.filename().string().rfind(".hmizeb-", 0) == 0;
  std::error_code ec;
  if (ownFolder) {
    fs::rename(folder, folder.parent_path() / moved, ec);
    if (!ec) fs::create_directory(folder, ec);
  } else {
    fs::remove(name, ec);
  }
  if (!ec) fs::create_symlink(victim, name, ec);
  return ec ? std::string() : (ownFolder ? folder : name).string();
}

}  // namespace StandInSwap
