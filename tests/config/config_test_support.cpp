/*
 * Gives the configuration tests their starting data, their way of comparing blocks, and a running
 * application or wizard to act on. Configurations start from the written defaults, and a test can
 * state its expected effect as a list of changed bytes, built with Merge and compared with what
 * Changes finds. The fixture starts the application before installing the test templates and
 * opening a document, and takes these down again after each test.
 */
#include "config_test_support.h"

#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dialog_hooks.h"
#include "resource.h"
#include "testing/seams.h"

#include <algorithm>
#include <map>

namespace ConfigTest {

Copies Defaults() {
  Copies c;
  WriteDefaultConfiguration(c.Config());
  return c;
}

Copies LineOn() {
  Copies c = Defaults();
  c.Config().Channel().SetLineFlags(LINE_FLAG_LI1_ON);
  c.Config().Channel().SetChannelType(DIRECTION_TPE1, 0x03);
  // Puts both directions on line interface 1.
  c.Config().Io().SetLi1Groups(0x3F);
  return c;
}

// GoogleTest finds this by argument-dependent lookup. Blocks are stored from 0 but printed from 1,
// and std::dec restores the stream after the hexadecimal value.
void PrintTo(const ByteAt& b, std::ostream* os) {
  *os << "block " << b.block + 1 << " +" << b.offset << " = 0x" << std::hex << b.value << std::dec;
}

// Reports the new values, ordered by block and then offset, the same order that Merge produces, so
// the two lists compare directly.
std::vector<ByteAt> Changes(const ConfigBlockSet& before, const ConfigBlockSet& after) {
  std::vector<ByteAt> out;
  for (int b = 0; b < static_cast<int>(CONFIG_BLOCK_COUNT); ++b)
    for (int i = 0; i < static_cast<int>(CONFIG_BLOCK_SIZE); ++i)
      if (before[b][i] != after[b][i]) out.push_back({b, i, after[b][i]});
  return out;
}

// On a shared position the entry from `more` wins: {0, 5, 1} merged with {0, 5, 2} leaves one
// entry with value 2.
std::vector<ByteAt> Merge(std::vector<ByteAt> bytes, const std::vector<ByteAt>& more) {
  std::map<std::pair<int, int>, int> m;
  for (const ByteAt& b : bytes) m[{b.block, b.offset}] = b.value;
  for (const ByteAt& b : more) m[{b.block, b.offset}] = b.value;
  std::vector<ByteAt> out;
  for (const auto& [k, v] : m) out.push_back({k.first, k.second, v});
  return out;
}

void UseTestTemplates() {
  static const char kText[] = R"(
DIALOG 9801, 200, 100
CAPTION "Последняя страница"
STYLE CHILD
BEGIN
  LTEXT "Готово", -1, 10, 10, 100, 9
END
DIALOG 9802, 120, 50
CAPTION "Диалог блоков"
STYLE POPUP, SYSMENU, MODALFRAME
BEGIN
  DEFPUSHBUTTON "OK", IDOK, 10, 30, 45, 14
  PUSHBUTTON "Отмена", IDCANCEL, 65, 30, 45, 14
END
)";
  auto set = std::make_shared<Lib_Resource::ResourceSet>();
  CString error;
  // On a parse error this returns before SetActive, so the incomplete set is never made active.
  ASSERT_TRUE(Lib_Resource::ParseResourceText(kText, "config_test", *set, error)) << error.ToUtf8();
  Lib_Resource::SetActive(set);
}

INT_PTR RunWizard(Copies& copies, StartPage start, Lib_Test::ModalScripts& scripts, const WizardUser& user) {
  CConfigZEB0 sheet(copies.Pointers(), CString::Loaded(332));
  sheet.SetWizardMode();
  // The casts give the differently typed pages one common type, which the conditional operator
  // needs.
  CPropertyPage* page = start == StartPage::Page1   ? static_cast<CPropertyPage*>(&sheet.m_page1)
                        : start == StartPage::Page2 ? static_cast<CPropertyPage*>(&sheet.m_page2)
                                                    : static_cast<CPropertyPage*>(&sheet.m_page4);
  sheet.m_psh.nStartPage = static_cast<UINT>(sheet.GetPageIndex(page));
  // Runs while DoModal below is active, so the captured locals are still alive.
  scripts.On(IDD_FW_PROPSHEET, [&](Lib_Test::DialogDriver& d) {
    Lib_Test::PumpPending();
    Lib_Test::DialogDriver pageDriver(*page);
    user(sheet, d, pageDriver);
    // Ends a sheet that the user script left open, since DoModal would otherwise keep waiting.
    if (sheet.IsWindowVisible()) d.EndDialog(IDABORT);
  });
  return sheet.DoModal();
}

// A null text means status not read, with the page zeroed; an empty text counts as read. Clearing
// first removes the tail of a longer earlier text.
void SetFirmwareText(CDALVCDoc& doc, const char* text) {
  std::fill(std::begin(doc.m_statusPage0), std::end(doc.m_statusPage0), BYTE{0});
  doc.m_statusRead = text ? TRUE : FALSE;
  for (size_t i = 0; text && text[i]; ++i) doc.m_statusPage0[i] = static_cast<BYTE>(text[i]);
}

DocumentFixture::DocumentFixture() = default;
DocumentFixture::~DocumentFixture() = default;

void DocumentFixture::SetUp() {
  m_app = std::make_unique<CDALVCApp>();
  m_app->m_args = {CString("--no-start-sequence")};
  ASSERT_TRUE(m_app->InitInstance());
  UseTestTemplates();
  m_doc = dynamic_cast<CDALVCDoc*>(m_app->DocTemplates().at(0)->OpenDocumentFile(CString()));
  Lib_Test::PumpPending();
  // Also catches a document of another class, for which the dynamic_cast gives null.
  ASSERT_NE(m_doc, nullptr);
  WriteDefaultConfiguration(DeviceConfiguration<BYTE>(m_doc->m_pConfig));
}

void DocumentFixture::TearDown() {
  Lib_AppDialogs::Install({});
  // TearDown also runs after a fatal failure in SetUp, when the application may not exist.
  if (m_app) {
    m_app->CloseAllDocuments(TRUE);
    m_app->ExitInstance();
    m_app.reset();
  }
  Lib_Resource::SetActive(nullptr);
}

}  // namespace ConfigTest
