// The program's document with full journals, for the benchmarks that time
// what the user waits for in its windows: the records, the program with its
// main frame and one document holding them, and a paint counter.
#pragma once
#include "build_report.h"
#include "config_blocks.h"
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "dalvc_view.h"
#include "dialog_hooks.h"
#include "main_frame.h"
#include "private/qtwnd.h"
#include "profile.h"
#include "records.h"
#include "resource.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <cstring>
#include <memory>
#include <vector>

namespace BenchSupport {

using namespace Lib_Report;

// Full journals and archive over a new document's default configuration,
// whose command names are set.
struct FullJournals {
  std::vector<EventRecord> events = std::vector<EventRecord>(JOURNAL_CAPACITY);
  std::vector<AccessRecord> access = std::vector<AccessRecord>(JOURNAL_CAPACITY);
  ConfigBlockSet config{};
  ReportInputs in;

  FullJournals() {
    for (int i = 0; i < JOURNAL_CAPACITY; ++i) {
      EventRecord& e = events[i];
      e.code.Set(static_cast<WORD>(120 + i % 132));  // named inputs and outputs, commands, unknown codes
      e.state = static_cast<BYTE>(i & 1);
      e.time.milliseconds.Set(static_cast<WORD>(i * 17 % 60000));
      e.time.minute = static_cast<BYTE>(i % 60);
      e.time.hour = static_cast<BYTE>(i % 24);
      e.time.day = static_cast<BYTE>(1 + i % 28);
      e.time.month = static_cast<BYTE>(1 + i % 12);
      e.time.year = 26;
      AccessRecord& a = access[i];
      a.code.Set(static_cast<WORD>(1 + i % 90));
      std::memcpy(a.userName, "engineer", 8);
      a.role = static_cast<BYTE>(i % 6);
      a.time = e.time;
    }
    WriteDefaultConfiguration(DeviceConfiguration<BYTE>(config));
    for (int k = 0; k < REPORT_NAME_BLOCKS; ++k) {
      BYTE* block = config[static_cast<std::size_t>(BLOCK_FIRST_NAME + k)].data();
      for (int slot = 0; slot < 7; ++slot) std::memcpy(block + 32 * slot, "Input name of the row", 21);
    }
    in.context.clock = [](CString& date, CString& time) {
      date = L"14 декабря 2026 г.";
      time = L"09:05:07";
    };
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) in.config[i] = config[i].data();
    for (int k = 0; k < REPORT_NAME_BLOCKS; ++k) in.context.nameBlocks[k] = in.config[BLOCK_FIRST_NAME + k];
    in.context.operationalCount = in.context.commandCount = in.context.accessCount = JOURNAL_CAPACITY;
    in.context.origin[ORIGIN_INDEX_COMMAND] = ORIGIN_LOCAL_USB;
    in.operationalJournal = in.commandJournal = in.technologicalJournal = events.data();
    in.accessArchive = access.data();
  }
};

inline FullJournals& Data() {
  static FullJournals data;
  return data;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  // Runs the event loop until the widget has painted once more.
  void WaitForPaint() {
    const int before = m_paints;
    while (m_paints == before) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++m_paints;
    return false;
  }

 private:
  int m_paints = 0;
};

// The program's commands timed here, as its menus and toolbar send them.
constexpr UINT kShowOperationalEvents = 32779;
constexpr UINT kShowCommandEvents = 32805;
constexpr UINT kConfigureConverter = 32771;

// The program with its main frame and one document holding the full
// journals (or their first `records`), the archive and the configuration, its
// view shown; the profile in a folder of its own. A wizard that finishes at
// once stands for the user's Finish.
struct ProgramWithFullDocument {
  QTemporaryDir folder;
  std::unique_ptr<CDALVCApp> app = std::make_unique<CDALVCApp>();
  CDALVCDoc* doc = nullptr;
  std::unique_ptr<PaintCounter> paints;

  explicit ProgramWithFullDocument(int records = JOURNAL_CAPACITY) {
    CAppProfile::UseFile(folder.filePath(QStringLiteral("profile.ini")).toStdString());
    Lib_AppDialogs::Dialogs dialogs;
    dialogs.configWizard = [](const std::array<BYTE*, CONFIG_BLOCK_COUNT>&, const CString&) -> INT_PTR {
      return ID_WIZFINISH;
    };
    Lib_AppDialogs::Install(dialogs);
    app->m_args = {CString("--no-start-sequence")};
    if (!app->InitInstance()) return;
    doc = dynamic_cast<CDALVCDoc*>(app->DocTemplates().front()->OpenDocumentFile(CString()));
    if (!doc || doc->Views().empty()) return;
    const FullJournals& data = Data();
    for (std::size_t i = 0; i < CONFIG_BLOCK_COUNT; ++i) std::memcpy(doc->m_pConfig[i], data.config[i].data(), CONFIG_BLOCK_SIZE);
    std::memcpy(doc->m_pOperationalJournal, data.events.data(), data.events.size() * sizeof(EventRecord));
    std::memcpy(doc->m_pCommandJournal, data.events.data(), data.events.size() * sizeof(EventRecord));
    std::memcpy(doc->m_pAccessArchive, data.access.data(), data.access.size() * sizeof(AccessRecord));
    for (JournalProgress* p : {&doc->m_operationalProgress, &doc->m_commandProgress, &doc->m_accessProgress})
      p->SetCount(records);
    doc->m_origin[ORIGIN_INDEX_COMMAND] = ORIGIN_LOCAL_USB;
    doc->m_operationalEventsRead = doc->m_commandEventsRead = TRUE;
    auto* view = dynamic_cast<CDALVCView*>(doc->Views().front());
    if (!view) return;
    // The view's text control shows from the first report on.
    Click(kShowCommandEvents);
    paints = std::make_unique<PaintCounter>(TextArea()->viewport());
    QCoreApplication::processEvents();
  }
  ~ProgramWithFullDocument() {
    if (app) {
      app->CloseAllDocuments(TRUE);
      app->ExitInstance();
    }
    Lib_AppDialogs::Install({});
  }
  bool Ready() const { return paints != nullptr; }
  QAbstractScrollArea* TextArea() const {
    auto* view = dynamic_cast<CDALVCView*>(doc->Views().front());
    return static_cast<QAbstractScrollArea*>(Lib_Fw::WidgetOf(&view->TextControl()));
  }
  // The command as a click on its toolbar button or menu item sends it.
  bool Click(UINT command) { return GetMainFrame()->RouteCommand(command); }
};

}  // namespace BenchSupport
