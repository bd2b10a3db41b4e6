// Printing: the print information of one job, the job driver that calls a
// client's preparation, per-page and end callbacks, the application's printer
// settings (page set-up), and seams that let tests print to a PDF file.
#pragma once
#include "cstring.h"
#include "gdi.h"

#include <QPageLayout>
#include <functional>
#include <memory>

class QPrintDialog;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;

struct PRINTDLG_DATA {
  UINT nFromPage = 1;
  UINT nToPage = 0xFFFF;
  UINT nMinPage = 1;
  UINT nMaxPage = 0xFFFF;
  bool allPages = true;
};

class CPrintInfo {
 public:
  void SetMinPage(UINT n) { m_pd.nMinPage = n; }
  void SetMaxPage(UINT n) { m_pd.nMaxPage = n; }
  UINT GetMinPage() const { return m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pd.nMaxPage; }
  UINT GetFromPage() const { return m_pd.allPages ? m_pd.nMinPage : m_pd.nFromPage; }
  UINT GetToPage() const { return m_pd.allPages ? m_pd.nMaxPage : m_pd.nToPage; }

  PRINTDLG_DATA m_pd;
  BOOL m_bPreview = FALSE;
  BOOL m_bDirect = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  CRect m_rectDraw;  // the printable area of the page, device pixels
  void* m_lpUserData = nullptr;
};

// What a printed object (a view) provides to the job driver.
class IPrintClient {
 public:
  virtual ~IPrintClient() = default;
  // FALSE cancels the job. Call Lib_Print::PreparePrinting inside to show the print dialog.
  virtual BOOL OnPreparePrinting(CPrintInfo* info) = 0;
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) = 0;
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info) { (void)dc; (void)info; }
  virtual void OnPrint(CDC* dc, CPrintInfo* info) = 0;
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) = 0;
};

namespace Lib_Print {

// The application's printer (page size, orientation, margins; page set-up edits it).
QPrinter& AppPrinter();

// The print dialog as that step shows it: the pages of `info` to choose
// from, a file name completion that lists folders by name alone, and a file
// name to print to that is looked up before Qt's own check opens it: a name
// that leads to a folder, pipe, device or socket is refused in a box and the
// dialog stays open. So is a page range whose first page comes after its
// last, in a box naming both ends.
void SetUpPrintDialog(QPrintDialog& dialog, const CPrintInfo& info);

// The preview window as PrintPreview shows it: the print dialog of its
// print button completes and checks file names the same way.
void SetUpPrintPreview(QPrintPreviewDialog& preview);

// The print dialog step of a client's OnPreparePrinting: shows the print dialog
// (or runs the test hook) with the page range of `info`. FALSE when cancelled.
BOOL PreparePrinting(CPrintInfo* info);

// Runs one print job of `client` on the application's printer: preparation,
// begin, pages from..to (OnPrepareDC, OnPrint) while the page count allows, end.
// Each print dialog starts from all pages, whatever an earlier one chose.
// A job still running after a second shows its page in a window whose Stop
// ends it. A PDF printed to a file goes into a new file beside it, which takes
// its place once the job is whole. Returns the number of pages printed; 0
// when the client or the dialog cancelled, the file printed to has become a
// pipe, device or socket, or the PDF could not be written (no room left, a
// folder gone, a failed write): a box names the file and says why, and the
// file that was there stays as it was. A box also says when the user stopped
// the job, or when the range chosen reaches past the report's last page.
int PrintDocument(IPrintClient& client, QWidget* owner = nullptr);

// Print preview: a preview window on the client's pages (or the test hook).
// Returns the pages shown by the first rendering.
int PrintPreview(IPrintClient& client, QWidget* owner = nullptr);

// The pages of a preview window: `preview` asks `client` for every page of
// `info`'s job, and the dialog of its print button prints the range chosen
// there. `shown` (-1 before) receives the pages of the first rendering.
void RenderPreviewPages(QPrintPreviewDialog& preview, IPrintClient& client, const CPrintInfo& info, int& shown);

// Page set-up dialog for the application's printer. FALSE when cancelled.
BOOL PageSetup(QWidget* owner = nullptr);

// ---- seams for tests
// Print dialog: receives the printer and the job's info; returns FALSE to cancel.
// Tests set the printer's output file (PDF) and, optionally, a page range.
using PrintDialogHook = std::function<bool(QPrinter& printer, CPrintInfo& info)>;
void SetPrintDialogHook(PrintDialogHook hook);
// Preview: replaces the preview window; receives the number of pages rendered
// and a PDF file of those pages (it exists while the hook runs).
using PreviewHook = std::function<void(int pages, const CString& pdfPath)>;
void SetPreviewHook(PreviewHook hook);
// How long a print job runs before its progress window shows (1000 ms).
void SetProgressDelay(int ms);
// Page set-up: edits the page layout; FALSE cancels.
using PageSetupHook = std::function<bool(QPageLayout& layout)>;
void SetPageSetupHook(PageSetupHook hook);
// Print job: runs with the printer just before the job's painter begins on
// it (a PDF file's new file made already), where a test puts something in
// the printer's way (an output file it cannot open).
using PrinterBeginHook = std::function<void(QPrinter& printer)>;
void SetPrinterBeginHook(PrinterBeginHook hook);

// Counts the pages of a PDF file (its page objects); -1 when it cannot be read.
int CountPdfPages(const CString& path);

}  // namespace Lib_Print
