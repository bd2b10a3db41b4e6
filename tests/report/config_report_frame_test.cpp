// The configuration report as the document shows it: framed by the dispatcher,
// and without an active document (no read-source line, no message box).
#include "build_report.h"
#include "config_blocks.h"
#include "configuration_report.h"
#include "report_frame.h"
#include "resource.h"
#include "testing/seams.h"

#include <gtest/gtest.h>

namespace {

class ConfigurationReportFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    Lib_Resource::Install();
    WriteDefaultConfiguration(DeviceConfiguration<BYTE>(m_blocks));
    for (std::size_t i = 0; i < m_blocks.size(); ++i) m_in.config[i] = m_blocks[i].data();
    // A fixed clock keeps the expected and actual text from differing because time passed between
    // the two calls.
    m_in.context.clock = [](CString& date, CString& time) {
      date = "14 декабря 2026 г.";
      time = "9:05:07";
    };
  }

  // The text the frame must make of the generator's own lines.
  CString Framed() const {
    // Runs the generator again, so comparing with this text checks the framing and not the lines
    // themselves. A line "X" becomes "X \r\n".
    CStringArray lines;
    Lib_Report::AppendConfigurationReport(m_in.config, m_in.context, lines);
    CString text = Lib_Report::GenerateHeader(m_in.context);
    text += " \r\nКОНФИГУРАЦИЯ ОБОРУДОВАНИЯ \r\n \r\n";
    for (const CString& l : lines) text += l + " \r\n";
    text += " \r\n";
    return text;
  }

  ConfigBlockSet m_blocks{};
  Lib_Report::ReportInputs m_in;
};

TEST_F(ConfigurationReportFrame, BuildReportShowsTheConfigurationReport) {
  m_in.context.origin[ORIGIN_INDEX_CONFIGURATION] = ORIGIN_LOCAL_COM;
  Lib_Test::MessageBoxSink boxes;
  Lib_Report::ReportOutput out;
  Lib_Report::BuildReport(REPORT_CONFIGURATION, m_in, out);
  EXPECT_EQ(out.displayMode, DISPLAY_CONFIGURATION);
  EXPECT_EQ(out.reportText.ToUtf8(), Framed().ToUtf8());
  // Find returns -1 when the text is absent. This literal pins the source line between the title
  // and the first heading, which Framed() alone could not prove because it uses the same
  // generator.
  EXPECT_NE(out.reportText.Find(L" \r\n \r\nКонфигурация прочитана:\tлокально по COM \r\nИдентификация модуля \r\n"), -1);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ConfigurationReportFrame, WithoutAnActiveDocumentShowsNoBoxAndNoSourceLine) {
  m_in.context.hasDocument = false;
  // The origin is still set, so the missing source line can only be due to hasDocument.
  m_in.context.origin[ORIGIN_INDEX_CONFIGURATION] = ORIGIN_LOCAL_COM;
  Lib_Test::MessageBoxSink boxes;
  Lib_Report::ReportOutput out;
  Lib_Report::BuildReport(REPORT_CONFIGURATION, m_in, out);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(out.displayMode, DISPLAY_CONFIGURATION);
  EXPECT_EQ(out.reportText.Find(L"Конфигурация прочитана"), -1);
  EXPECT_NE(out.reportText.Find(L"КОНФИГУРАЦИЯ ОБОРУДОВАНИЯ \r\n \r\nИдентификация модуля \r\n"), -1);
  EXPECT_EQ(out.reportText.ToUtf8(), Framed().ToUtf8());
}

}  // namespace
