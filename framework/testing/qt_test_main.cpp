// main() of the Qt tests: offscreen platform unless one is set, the
// application object, the test fall-backs, then every test.
#include "seams.h"

#include "../profile.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSettings>

#include <cstdlib>
#include <cstdio>

namespace {

// The tests of one binary share a process: each starts with an empty
// profile and with the user at the program (not in another one), and
// objects whose deletion was deferred go before the next test.
class IsolateTests : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    const std::string file = CAppProfile::FileInUse();
    if (file.empty()) return;
    {
      QSettings profile(QString::fromStdString(file), QSettings::IniFormat);
      profile.clear();
      profile.sync();
    }
    CAppProfile::UseFile(file);  // read anew: the profile keeps what it read
  }
  void OnTestEnd(const testing::TestInfo&) override {
    Lib_Test::ComeBackToTheProgram();
    Lib_Test::FlushDeferredDeletes();
  }
};

// The failures the running test has recorded so far.
int RunningTestFailures() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return 0;
  const testing::TestResult& result = *test->result();
  int failures = 0;
  for (int i = 0; i < result.total_part_count(); ++i) failures += result.GetTestPartResult(i).failed();
  return failures;
}

// The offscreen platform says at every window that it cannot pass size
// hints on; thousands of those lines would bury a failure's own.
QtMessageHandler g_qtMessages = nullptr;
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
  if (g_qtMessages)
    g_qtMessages(type, context, text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Every failed check again at the end, where a shortened log still shows it.
class FailuresAtTheEnd : public testing::EmptyTestEventListener {
  void OnTestProgramEnd(const testing::UnitTest& unit) override {
    bool heading = false;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
      const testing::TestSuite& suite = *unit.GetTestSuite(s);
      for (int t = 0; t < suite.total_test_count(); ++t) {
        const testing::TestInfo& test = *suite.GetTestInfo(t);
        const testing::TestResult& result = *test.result();
        for (int i = 0; i < result.total_part_count(); ++i) {
          const testing::TestPartResult& part = result.GetTestPartResult(i);
          if (!part.failed()) continue;
          if (!heading) std::printf("\nFailed checks, again:\n");
          heading = true;
          std::printf("%s.%s\n  %s:%d\n  %s\n", suite.name(), test.name(), part.file_name() ? part.file_name() : "?",
                      part.line_number(), part.message());
        }
      }
    }
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  g_qtMessages = qInstallMessageHandler(QuietQtMessages);
  QApplication app(argc, argv);
  Lib_Resource::Install();
  Lib_Test::InstallTestDefaults();
  Lib_Test::InstallTestOutcome({RunningTestFailures, [] { return testing::Test::HasFatalFailure(); },
                                [](const std::string& what) { ADD_FAILURE() << what; }});
  testing::UnitTest::GetInstance()->listeners().Append(new IsolateTests);
  testing::UnitTest::GetInstance()->listeners().Append(new FailuresAtTheEnd);
  const std::string profile = CAppProfile::FileInUse();
  int rc = RUN_ALL_TESTS();
  Lib_Test::FlushDeferredDeletes();
  QFile::remove(QString::fromStdString(profile));
  return rc;
}
