// The driver of set_kill_probe.sh: writes the all-events set "set" of a
// five-record journal into a folder with the program's own file layer, as
// the export does after the save dialog's OK, and nothing else.
//
//   hmizeb_comtrade_set_probe FOLDER [--no-replace-nothing-rename] [--no-hard-links]
//
// The options play a file system without those calls (EINVAL, EPERM), as
// NFS or a FUSE mount, and the FAT family, fail them. Exit status 0 when the
// set was written, 1 when the export failed, 2 on wrong arguments.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "comtrade_save.h"
#include "file_kind.h"
#include "resource.h"

using namespace Lib_Comtrade;

namespace {

std::vector<EventRecord> Journal() {
  std::vector<EventRecord> table(3100);
  const WORD codes[] = {120, 25, 121, 26, 122};
  for (int i = 0; i < 5; ++i) {
    EventRecord& r = table[static_cast<size_t>(4 - i)];
    r.code.Set(codes[i]);
    r.state = static_cast<BYTE>(i % 2 == 0);
    r.time.milliseconds.Set(static_cast<WORD>(i * 1500));
    r.time.minute = 5;
    r.time.hour = 10;
    r.time.day = 1;
    r.time.month = 6;
    r.time.year = 26;
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [--no-replace-nothing-rename] [--no-hard-links]\n", argv[0]);
    return 2;
  }
  Lib_Files::MissingCalls missing;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-replace-nothing-rename") {
      missing.renameNoReplace = EINVAL;
    } else if (option == "--no-hard-links") {
      missing.hardLink = EPERM;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  Lib_Files::SetMissingCalls(missing);
  Lib_Resource::Install();
  ExportOptions o;
  o.folder = CString(std::string(argv[1]) + "/");
  o.setName = L"set";
  o.stationName = L"ПС Северная";
  o.description = L"События модуля ЗЕБ";
  const std::vector<EventRecord> table = Journal();
  CComtradeFolder folder;
  const int result = ExportFileSets(
      JournalView(table.data(), 5), o, folder,
      [](const CString& text, BoxIcon) { std::fprintf(stderr, "%s\n", text.ToUtf8().c_str()); },
      [] { return Date{2026, 6, 1}; }, {});
  return result == 1 ? 0 : 1;
}
