/*
 * Parses test_dialogs.rc once per process and makes it the active resource set around each
 * WindowTest.
 */
#include "test_support.h"

#include "resource.h"

#include <fstream>
#include <sstream>

namespace {

std::shared_ptr<const Lib_Resource::ResourceSet> TestSet() {
  static std::shared_ptr<const Lib_Resource::ResourceSet> set = [] {
    std::ifstream in(std::string(HMIZEB_TEST_DIR) + "/test_dialogs.rc", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto s = std::make_shared<Lib_Resource::ResourceSet>();
    CString error;
    if (!Lib_Resource::ParseResourceText(text.str(), "test_dialogs.rc", *s, error)) {
      ADD_FAILURE() << error.ToUtf8();
    }
    // Returned even after a failed parse, which is reported only once, in the first test.
    return s;
  }();
  return set;
}

}  // namespace

void WindowTest::SetUp() {
  Lib_Resource::Install();
  Lib_Resource::SetActive(TestSet());
}

void WindowTest::TearDown() {
  Lib_Resource::SetActive(nullptr);
  // Delivers leftover events while the fixture's members still exist.
  Lib_Test::PumpPending();
}
