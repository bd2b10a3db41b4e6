// What a report generator reads besides the buffers it is handed: the active
// document's origin bytes, journal counts and name blocks, the application's
// read times, the interface language, and the clock and locale of the header.
//
// The dispatcher fills one ReportContext from the active document and the
// application object and passes it to every generator. The generators are
// pure functions of their buffers and this context, so tests build both from
// small fixtures and never need a window or a document.
//
// This header deliberately includes neither config_blocks.h nor protocol.h:
// both declare a `ReadTime` of their own, and the document's sources include
// protocol.h. The read times travel here as ReportStamp, made from either kind
// with ReportStamp::From.
#pragma once
#include "cstring.h"
#include "read_time.h"
#include "protocol_codes.h"  // sizes of the status and counter pages
#include "wintypes.h"

#include <array>
#include <cstdint>
#include <functional>

// ---- report kinds and display modes ------------------------------------------
// Global, as every caller of CDALVCDoc::BuildReport names them.

// The kind passed to CDALVCDoc::BuildReport.
inline constexpr int REPORT_CONFIGURATION = 2;
inline constexpr int REPORT_STATUS = 4;
inline constexpr int REPORT_SUMMARY = 8;
inline constexpr int REPORT_ACCESS_ARCHIVE = 16;
inline constexpr int REPORT_OPERATIONAL_EVENTS = 256;
inline constexpr int REPORT_COMMAND_EVENTS = 512;
inline constexpr int REPORT_TECHNOLOGICAL_EVENTS = 1024;
inline constexpr int REPORT_COUNTERS = 2048;

// What the views draw (CDALVCDoc::m_displayMode).
inline constexpr int DISPLAY_STATUS = 4;
inline constexpr int DISPLAY_SUMMARY = 8;
inline constexpr int DISPLAY_ACCESS_ARCHIVE = 0x10;
inline constexpr int DISPLAY_OPERATIONAL_EVENTS = 0x100;
inline constexpr int DISPLAY_COMMAND_EVENTS = 0x200;
inline constexpr int DISPLAY_TECHNOLOGICAL_EVENTS = 0x400;
inline constexpr int DISPLAY_COUNTERS = 0x800;
inline constexpr int DISPLAY_CONFIGURATION = 0x2000;

// The document's first display mode, before any report was built.
inline constexpr int DISPLAY_SPLASH = 0x20;

// ---- origin bytes ----------------------------------------------------------------

// Value of an origin byte (CDALVCDoc::m_origin): where the data of one kind came from.
inline constexpr BYTE ORIGIN_NONE = 0;
inline constexpr BYTE ORIGIN_LOCAL_USB = 1;
inline constexpr BYTE ORIGIN_LOCAL_NET = 2;
inline constexpr BYTE ORIGIN_LOCAL_COM = 3;
inline constexpr BYTE ORIGIN_REMOTE_USB = 4;
inline constexpr BYTE ORIGIN_REMOTE_NET = 5;
inline constexpr BYTE ORIGIN_REMOTE_COM = 6;

// Index of the origin byte of each data kind in CDALVCDoc::m_origin.
inline constexpr int ORIGIN_INDEX_CONFIGURATION = 0;
inline constexpr int ORIGIN_INDEX_STATUS = 1;
inline constexpr int ORIGIN_INDEX_COUNTERS = 2;  // shown by no report
inline constexpr int ORIGIN_INDEX_OPERATIONAL = 3;
inline constexpr int ORIGIN_INDEX_COMMAND = 4;
inline constexpr int ORIGIN_INDEX_TECHNOLOGICAL = 5;
inline constexpr int ORIGIN_INDEX_ACCESS_ARCHIVE = 6;

namespace Lib_Report {

inline constexpr int ORIGIN_COUNT = 7;

// ---- sizes of the tables and pages the reports read ----------------------------

inline constexpr int JOURNAL_CAPACITY = 3100;        // records of each journal and of the access archive
inline constexpr int REPORT_CONFIG_BLOCKS = 11;      // configuration blocks R0 .. R10
inline constexpr int REPORT_NAME_BLOCKS = 6;         // name blocks R5 .. R10


// A read-time stamp of the application (all zero when the data was never read).
using ReportStamp = ReadTime;

// The "current time" of a report header: the local long date and the local
// time, written the Russian way. Empty: Lib_Locale::LongDate and
// Lib_Locale::DefaultTime of Lib_Locale::LocalNow() (the injectable clock of
// Lib_Platform).
using ReportClock = std::function<void(CString& longDate, CString& time)>;

struct ReportContext {
  // -- the active document (hasDocument false: there is none) --
  bool hasDocument = true;
  std::array<BYTE, ORIGIN_COUNT> origin{};  // CDALVCDoc::m_origin
  // JournalProgress::count of each journal and of the access archive, as stored
  // (signed 16-bit; may be negative or above JOURNAL_CAPACITY in a damaged file).
  std::int16_t operationalCount = 0;
  std::int16_t commandCount = 0;
  std::int16_t technologicalCount = 0;
  std::int16_t accessCount = 0;
  // The six name blocks R5 .. R10 (228 bytes each) of the active document; a
  // null block reads as seven empty names.
  std::array<const BYTE*, REPORT_NAME_BLOCKS> nameBlocks{};

  // -- the application object --
  ReportStamp operationalReadTime;
  ReportStamp commandReadTime;
  ReportStamp technologicalReadTime;
  ReportStamp accessReadTime;
  ReportStamp configReadTime;
  bool configReadTimeValid = false;

  // -- the main window (hasMainWindow false: there is none) --
  bool hasMainWindow = true;
  int language = 0;  // CMainFrame::m_language: 0 Russian, 1 English interface

  // -- the header's clock --
  ReportClock clock;

  BYTE Origin(int index) const {
    return index >= 0 && index < ORIGIN_COUNT ? origin[static_cast<std::size_t>(index)] : ORIGIN_NONE;
  }
};

}  // namespace Lib_Report
