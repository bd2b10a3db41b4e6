// main() of the Qt tests: offscreen platform unless one is set, the
// application object, the test fall-backs, then every test.
#include "seams.h"

#include "../profile.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFile>

#include <cstdlib>

namespace {

// Objects whose deletion was deferred go before the next test starts.
class FlushDeferredDeletes : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  Lib_Resource::Install();
  Lib_Test::InstallTestDefaults();
  testing::UnitTest::GetInstance()->listeners().Append(new FlushDeferredDeletes);
  const std::string profile = CAppProfile::FileInUse();
  int rc = RUN_ALL_TESTS();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QFile::remove(QString::fromStdString(profile));
  return rc;
}
