// Shared pieces of the configuration editor tests: block copies made from
// the default configuration, byte differences between two sets of copies,
// and the test templates (a finishing page, a dialog that writes blocks).
#pragma once
#include "config_blocks.h"
#include "config_wizard.h"
#include "page1_rules.h"

#include "testing/seams.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class CDALVCApp;
class CDALVCDoc;

namespace ConfigTest {

// Eleven block copies; Blocks() hands blocks 1 to 5 to page 1.
struct Copies {
  ConfigBlockSet set{};
  DeviceConfiguration<BYTE> Config() { return DeviceConfiguration<BYTE>(set); }
  Page1::Page1Blocks Blocks() {
    return {set[BLOCK_CHANNEL].data(), set[BLOCK_MODULE].data(), set[BLOCK_IO].data(), set[BLOCK_ADDRESS].data(),
            set[BLOCK_TIME].data()};
  }
  std::array<BYTE*, CONFIG_BLOCK_COUNT> Pointers() {
    std::array<BYTE*, CONFIG_BLOCK_COUNT> p{};
    for (size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) p[i] = set[i].data();
    return p;
  }
};

// The default configuration of a new document.
Copies Defaults();
// The defaults with line interface 1 on, carrying every group, with a
// channel type.
Copies LineOn();

// One byte of one block (index BLOCK_*) and the value it holds.
struct ByteAt {
  int block;
  int offset;
  int value;
  friend bool operator==(const ByteAt&, const ByteAt&) = default;
  friend bool operator<(const ByteAt& a, const ByteAt& b) {
    return a.block != b.block ? a.block < b.block : a.offset < b.offset;
  }
};
void PrintTo(const ByteAt& b, std::ostream* os);

// The bytes of `after` that differ from `before`, with their new values.
std::vector<ByteAt> Changes(const ConfigBlockSet& before, const ConfigBlockSet& after);
// `bytes` with `more` laid over them (a byte listed twice takes the later value), sorted.
std::vector<ByteAt> Merge(std::vector<ByteAt> bytes, const std::vector<ByteAt>& more);

// Test templates: 9801 a wizard page with no controls of its own, 9802 a
// dialog with OK and Cancel.
inline constexpr UINT IDD_TEST_PAGE = 9801;
inline constexpr UINT IDD_TEST_DIALOG = 9802;
void UseTestTemplates();

// Runs the configuration wizard on `copies`, starting on `start` (a page of
// the sheet); `user` drives the sheet and that page, and the sheet is ended
// with IDABORT afterwards if still open. Returns DoModal's result.
enum class StartPage { Page1, Page2, Page4 };
using WizardUser = std::function<void(CConfigZEB0& sheet, Lib_Test::DialogDriver& sheetDriver,
                                      Lib_Test::DialogDriver& page)>;
INT_PTR RunWizard(Copies& copies, StartPage start, Lib_Test::ModalScripts& scripts, const WizardUser& user);

// The document reports firmware `text` (e.g. "ZEB V1.05 r2") from a status
// read; null: no status read (the newest firmware).
void SetFirmwareText(CDALVCDoc& doc, const char* text);

// The application (no start sequence) with one new document holding the
// default configuration, and the test templates; at the end the dialog hooks
// are cleared and the application closed.
class DocumentFixture : public testing::Test {
 protected:
  DocumentFixture();
  ~DocumentFixture() override;
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<CDALVCApp> m_app;
  CDALVCDoc* m_doc = nullptr;
};

}  // namespace ConfigTest
