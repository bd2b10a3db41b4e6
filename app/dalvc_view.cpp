#include "dalvc_view.h"

#include "clipboard.h"
#include "dalvc_app.h"
#include "dalvc_doc.h"
#include "frame_caption.h"
#include "frames.h"
#include "main_frame.h"

#include <algorithm>

namespace {

constexpr UINT IDS_ERROR = 422;
constexpr UINT IDS_OWNER_LINE = 783;
constexpr UINT IDS_VERSION_LINE = 784;
constexpr UINT IDS_OFFLINE_PREFIX = 785;
constexpr UINT IDB_SPLASH = 133;
constexpr int kMargin = 720;       // half an inch, twips
constexpr int kSummaryLineStep = 21;
constexpr int kSummaryScrollWidth = 1500;  // tenths of a millimetre
constexpr int kSummaryScrollHeight = 700;
constexpr LONG kSmallestPrintHeight = 100;  // twips: 5 points

void ErrorBox(CWnd* owner) {
  if (owner) owner->MessageBox(CString::Loaded(IDS_ERROR), CString(), MB_ICONINFORMATION);
}

bool IsEventMode(int mode) {
  return mode == DISPLAY_OPERATIONAL_EVENTS || mode == DISPLAY_COMMAND_EVENTS ||
         mode == DISPLAY_TECHNOLOGICAL_EVENTS || mode == DISPLAY_ACCESS_ARCHIVE;
}

// The summary lines as one text, for copying and printing.
CString SummaryText(const CDALVCDoc& doc) {
  CString text;
  for (int i = 0; i < doc.m_summaryLines.GetSize(); ++i) {
    if (i) text += L"\r\n";
    text += doc.m_summaryLines.GetAt(i);
  }
  return text;
}

// The summary's font: the stock fixed font's description with Courier New, 16 pixels high.
void MakeSummaryFont(CFont& font) {
  CFont stock;
  stock.CreateStockObject(SYSTEM_FIXED_FONT);
  LOGFONT lf;
  stock.GetLogFont(&lf);
  SetFaceName(lf, L"Courier New");
  lf.lfHeight = 16;
  lf.lfWidth = 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfClipPrecision = 7;
  lf.lfItalic = 0;
  font.CreateFontIndirect(&lf);
}

// The pixels the summary lines take: the widest line by the number of lines.
CSize SummaryExtent(const CDALVCDoc& doc) {
  CFont font;
  MakeSummaryFont(font);
  CDC measure;
  measure.SelectObject(&font);
  int width = 0;
  for (int i = 0; i < doc.m_summaryLines.GetSize(); ++i)
    width = std::max(width, measure.GetTextExtent(doc.m_summaryLines.GetAt(i)).cx);
  return CSize(width, static_cast<int>(doc.m_summaryLines.GetSize()) * kSummaryLineStep);
}

}  // namespace

// ================================================================= CTextView

CRect CTextView::TextRect(CDC* dc) {
  const int ppiX = std::max(1, dc->GetDeviceCaps(LOGPIXELSX));
  const int ppiY = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
  CRect rc(0, 0, dc->GetDeviceCaps(HORZRES) * 1440 / ppiX, dc->GetDeviceCaps(VERTRES) * 1440 / ppiY);
  rc.DeflateRect(kMargin, kMargin);
  return rc;
}

long CTextView::MeasurePage(CDC* dc, long first) {
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = dc;
  fr.rc = fr.rcPage = TextRect(dc);
  fr.chrg.cpMin = first;
  fr.chrg.cpMax = -1;
  return FormatRange(&fr, FALSE);
}

void CTextView::PreparePage(CDC* dc) {
  // Pages are laid out in twips from the top-left corner of the printable
  // area, downwards, whatever mapping the view prepared the context with.
  dc->SetMapMode(MM_TEXT);
  dc->SetWindowOrg(0, 0);
  dc->SetViewportOrg(0, 0);
}

void CTextView::MeasurePagesUpTo(CDC* dc, size_t page) {
  const CRect rect = TextRect(dc);
  if (m_pagesRevision != Model().Revision() || m_pagesRect != rect || m_pageStart.empty()) {
    m_pageStart.assign(1, 0);
    m_allPagesMeasured = false;
    m_pagesRevision = Model().Revision();
    m_pagesRect = rect;
  }
  const long length = GetTextLength();
  while (!m_allPagesMeasured && m_pageStart.size() < page) {
    const long first = m_pageStart.back();
    const long next = MeasurePage(dc, first);
    // Nothing more fits, or the text ends on this page: it is the last.
    if (next <= first || next >= length) m_allPagesMeasured = true;
    else m_pageStart.push_back(next);
  }
}

int CTextView::CountPages(CDC* dc) {
  PreparePage(dc);
  MeasurePagesUpTo(dc, SIZE_MAX);
  return static_cast<int>(m_pageStart.size());
}

void CTextView::EndPrinting() {
  FormatRange(nullptr, FALSE);
  m_pageStart.clear();
  m_allPagesMeasured = false;
  m_pagesRevision = -1;
}

void CTextView::RenderPage(CDC* dc, CPrintInfo* info) {
  PreparePage(dc);
  const size_t page = std::max<UINT>(1, info->m_nCurPage);
  MeasurePagesUpTo(dc, page);
  if (page > m_pageStart.size()) return;  // past the text's last page
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = dc;
  fr.rc = fr.rcPage = TextRect(dc);
  fr.chrg.cpMin = m_pageStart[page - 1];
  fr.chrg.cpMax = -1;
  FormatRange(&fr, TRUE);
  DisplayBand(&fr.rc);
}

void CTextView::PrintPage(CDC* dc, CPrintInfo* info) { RenderPage(dc, info); }
void CTextView::PrintEventPage(CDC* dc, CPrintInfo* info) { RenderPage(dc, info); }

// ================================================================= CDALVCView

bool CDALVCView::IsTextMode(int mode) {
  return mode == DISPLAY_STATUS || mode == DISPLAY_CONFIGURATION || mode == DISPLAY_COUNTERS || IsEventMode(mode);
}

CDALVCView::CDALVCView() {
  m_paraFormat.dwMask = PFM_TABSTOPS;
  const LONG tabs[] = {720, 1440, 6480, 12240, 16560, 19080};
  m_paraFormat.cTabCount = 6;
  std::copy(std::begin(tabs), std::end(tabs), m_paraFormat.rgxTabs);
  MapCommand(ID_EDIT_COPY, &CDALVCView::OnEditCopy);
}

CDALVCView::~CDALVCView() = default;

CDALVCDoc* CDALVCView::GetDocument() const { return dynamic_cast<CDALVCDoc*>(CView::GetDocument()); }

int CDALVCView::OnCreate() {
  if (CScrollView::OnCreate() == -1) return -1;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_AUTOHSCROLL | ES_MULTILINE;
  if (!m_text.Create(style, CRect(), this, 1)) return -1;
  return 0;
}

void CDALVCView::OnInitialUpdate() {
  if (CDALVCApp* app = GetDALVCApp()) {
    CHARFORMAT cf = app->m_textFont;
    m_text.SetDefaultCharFormat(cf);
    m_text.SetSelectionCharFormat(cf);
  }
  CScrollView::OnInitialUpdate();
}

void CDALVCView::OnUpdate(CView*, LPARAM, void*) {
  CDALVCDoc* doc = GetDocument();
  m_text.ShowWindow(SW_HIDE);
  const int mode = doc ? doc->m_displayMode : DISPLAY_SPLASH;
  if (doc && IsTextMode(mode)) {
    m_scrollWidth = m_scrollHeight = 0;
    SetScrollSizes(MM_LOMETRIC, CSize(0, 0));
    m_text.ShowWindow(SW_SHOW);
    m_text.SetSel(0, -1);
    m_text.SetParaFormat(m_paraFormat);
    m_text.SetSel(0, 0);
    m_text.SetWindowText(doc->m_reportText);
    ScrollToPosition(CPoint(0, 0));
  } else if (mode == DISPLAY_SUMMARY || mode == DISPLAY_SPLASH) {
    m_scrollWidth = kSummaryScrollWidth;
    m_scrollHeight = kSummaryScrollHeight;
    if (doc && mode == DISPLAY_SUMMARY) {
      // The area covers every summary column and line, so the scroll bars and
      // the keys reach them all (1500 x 700 alone is about 570 x 265 pixels).
      const CSize extent = PixelsToLogical(MM_LOMETRIC, SummaryExtent(*doc));
      m_scrollWidth = std::max(m_scrollWidth, extent.cx);
      m_scrollHeight = std::max(m_scrollHeight, extent.cy);
    }
    SetScrollSizes(MM_LOMETRIC, CSize(m_scrollWidth, m_scrollHeight));
    ScrollToPosition(CPoint(0, 0));
    // The hidden control holds what copying and printing in this mode take:
    // the summary lines the view draws, not an earlier report.
    if (doc && mode == DISPLAY_SUMMARY) m_text.SetWindowText(SummaryText(*doc));
  } else {
    m_scrollWidth = 3000;
    m_scrollHeight = 6500;
    SetScrollSizes(MM_LOMETRIC, CSize(m_scrollWidth, m_scrollHeight));
  }
  Invalidate(TRUE);
}

void CDALVCView::OnSize(UINT type, int cx, int cy) {
  CScrollView::OnSize(type, cx, cy);
  if (!m_text.GetSafeHwnd()) return;
  m_text.MoveWindow(0, 0, cx, cy);
  CDALVCDoc* doc = GetDocument();
  if (doc && IsTextMode(doc->m_displayMode)) {
    m_text.ShowWindow(SW_SHOW);
    m_text.SetParaFormat(m_paraFormat);
  } else {
    m_text.ShowWindow(SW_HIDE);
  }
}

void CDALVCView::OnDraw(CDC* dc) {
  CDALVCDoc* doc = GetDocument();
  if (!doc) {
    ErrorBox(this);
    return;
  }
  UpdateFrameCaption();
  const int mode = doc->m_displayMode;
  if (IsTextMode(mode)) return;
  if (mode != DISPLAY_SUMMARY) {
    DrawSplash(dc);
    return;
  }
  dc->SetMapMode(MM_TEXT);
  CFont font;
  MakeSummaryFont(font);
  CFont* old = dc->SelectObject(&font);
  CRect client;
  GetClientRect(&client);
  int y = client.top;
  for (int i = 0; i < doc->m_summaryLines.GetSize(); ++i, y += kSummaryLineStep)
    dc->TextOut(client.left, y, doc->m_summaryLines.GetAt(i));
  dc->SelectObject(old);
}

void CDALVCView::DrawSplash(CDC* dc) {
  dc->SetMapMode(MM_TEXT);
  CRect client;
  GetClientRect(&client);
  CBitmap bitmap;
  int bitmapHeight = 0;
  if (bitmap.LoadBitmap(IDB_SPLASH)) {
    BITMAP bm;
    bitmap.GetBitmap(&bm);
    bitmapHeight = bm.bmHeight;
    const int x = client.left + (client.Width() - bm.bmWidth) / 2;
    const int y = client.top + (client.Height() - bm.bmHeight) / 4;
    dc->DrawBitmap(x, y, bitmap);
  }
  const UINT oldAlign = dc->SetTextAlign(TA_CENTER | TA_BASELINE);
  const int x = client.left + client.Width() / 2;
  const int y = client.top + static_cast<int>((client.Height() - bitmapHeight) / 1.3);
  dc->TextOut(x, y, CString::Loaded(IDS_OWNER_LINE));
  dc->TextOut(x, y + kSummaryLineStep, CString::Loaded(IDS_VERSION_LINE));
  dc->SetTextAlign(oldAlign);
}

void CDALVCView::UpdateFrameCaption() {
  CDALVCDoc* doc = GetDocument();
  CFrameWnd* frame = GetParentFrame();
  if (!doc || !frame) return;
  Lib_FrameCaption::State state;
  state.caption = frame->GetWindowText();
  state.prefix = doc->m_captionPrefix;
  // A file whose name another open document shows too is told apart by its whole path.
  const CString& path = doc->GetPathName();
  state.filePart = path.IsEmpty() || !doc->SharesDisplayName() ? Lib_FrameCaption::FileNameOf(path) : path;
  CMainFrame* main = GetMainFrame();
  // The phrases follow the texts actually in use: English chosen without the
  // English resources still shows the Russian prefixes, which the English
  // phrases would never find (the prefix would then pile up on every draw).
  state.russian = !main || main->m_language != 1 || !main->m_hEnglishResources;
  // The caption follows this view's own document's link, whichever document is active.
  const ConnectionContext& ctx = doc->m_context;
  state.hasConnection = static_cast<bool>(ctx.connection);
  state.connected = state.hasConnection && ctx.connection->IsConnected();
  const Lib_FrameCaption::Result r = Lib_FrameCaption::Compose(state, CString::Loaded(IDS_OFFLINE_PREFIX));
  doc->m_captionPrefix = r.prefix;
  if (r.caption != state.caption) frame->SetWindowText(r.caption);
}

void CDALVCView::OnKeyDown(UINT key, UINT, UINT) {
  // The up and down keys scroll while there is a vertical scroll bar, left and
  // right while there is a horizontal one.
  const bool vertical = key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN;
  const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
  if ((vertical && !HasVerticalScrollBar()) || (horizontal && !HasHorizontalScrollBar()) || (!vertical && !horizontal))
    return;
  CPoint pos = GetScrollPosition();
  const int w = m_scrollWidth;
  const int h = m_scrollHeight;
  switch (key) {
    case VK_PRIOR: pos.y = pos.y < -500 ? pos.y + 500 : 0; break;
    case VK_NEXT: if (pos.y > 500 - h) pos.y -= 500; break;
    case VK_UP: pos.y = pos.y < -50 ? pos.y + 50 : 0; break;
    case VK_DOWN: pos.y = pos.y > 50 - h ? pos.y - 50 : -h; break;
    case VK_LEFT: pos.x = pos.x > 50 ? pos.x - 50 : 0; break;
    case VK_RIGHT: if (pos.x < w - 50) pos.x += 50; break;
    default: return;
  }
  ScrollToPosition(pos);
}

void CDALVCView::OnEditCopy() {
  CDALVCDoc* doc = GetDocument();
  if (!doc) {
    ErrorBox(this);
    return;
  }
  const int mode = doc->m_displayMode;
  if (IsEventMode(mode) || mode == DISPLAY_SPLASH || mode == DISPLAY_COUNTERS) {
    Lib_Clipboard::SetText(doc->m_reportText);
    return;
  }
  if (mode == DISPLAY_SUMMARY) {
    Lib_Clipboard::SetText(SummaryText(*doc));
    return;
  }
  long start = 0, end = 0;
  m_text.GetSel(start, end);
  if (start == end) m_text.SetSel(0, -1);
  m_text.Copy();
}

BOOL CDALVCView::OnPreparePrinting(CPrintInfo* info) {
  CDALVCDoc* doc = GetDocument();
  if (!doc) {
    ErrorBox(this);
    return FALSE;
  }
  const int mode = doc->m_displayMode;
  if (mode == DISPLAY_CONFIGURATION) {
    PARAFORMAT pf;
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = 3;
    pf.rgxTabs[0] = 360;
    pf.rgxTabs[1] = 720;
    pf.rgxTabs[2] = 4680;
    m_text.SetSel(0, -1);
    m_text.SetParaFormat(pf);
    m_text.SetSel(0, 0);
  }
  info->SetMaxPage(PagesToOffer(info, mode));
  info->m_nNumPreviewPages = IsTextMode(mode) ? 1 : 2;
  if (DoPreparePrinting(info)) return TRUE;
  m_text.EndPrinting();
  return FALSE;
}

UINT CDALVCView::PagesToOffer(const CPrintInfo* info, int mode) {
  // The print dialog offers every page of the report, counted on the
  // application's printer as the job will print it (the page starts are kept
  // for the job, so a long journal is laid out once). The preview shows no
  // dialog; its job counts.
  CDC printer;
  CWinApp* app = AfxGetApp();
  if (info->m_bPreview || !app || !app->CreatePrinterDC(printer)) {
    // Uncounted: what each report is known to reach; the job counts.
    if (mode == DISPLAY_STATUS) return 5;
    if (IsEventMode(mode)) return 54;
    if (mode == DISPLAY_CONFIGURATION) return 8;
    return 2;
  }
  if (mode == DISPLAY_SUMMARY) FitSummaryToPage(&printer);
  const int pages = m_text.CountPages(&printer);
  // The text keeps its own size while the dialog is open (it may be
  // cancelled); a summary is short, and its job fits it to the page again.
  RestoreTextHeight();
  return static_cast<UINT>(pages);
}

void CDALVCView::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
  CDALVCDoc* doc = GetDocument();
  if (doc && doc->m_displayMode == DISPLAY_SUMMARY) FitSummaryToPage(dc);
  m_lastPageCount = m_text.CountPages(dc);
  info->SetMaxPage(static_cast<UINT>(m_lastPageCount));
}

void CDALVCView::FitSummaryToPage(CDC* dc) {
  // The summary's columns are aligned with blanks: a line that wrapped would
  // break them apart, so a summary wider than the page prints smaller.
  RestoreTextHeight();
  CHARFORMAT cf;
  m_text.GetDefaultCharFormat(cf);
  const double widest = m_text.Model().WidestParagraphTwips();
  const long width = CTextView::TextRect(dc).Width();
  if (widest <= width) return;
  m_printFontHeight = cf.yHeight;
  cf.dwMask = CFM_SIZE;
  cf.yHeight = std::max<LONG>(kSmallestPrintHeight, static_cast<LONG>(cf.yHeight * width / widest));
  m_text.SetDefaultCharFormat(cf);
}

void CDALVCView::RestoreTextHeight() {
  if (!m_printFontHeight) return;
  CHARFORMAT cf;
  cf.dwMask = CFM_SIZE;
  cf.yHeight = m_printFontHeight;
  m_text.SetDefaultCharFormat(cf);
  m_printFontHeight = 0;
}

void CDALVCView::OnEndPrinting(CDC*, CPrintInfo*) {
  m_text.EndPrinting();
  RestoreTextHeight();
}

void CDALVCView::OnPrint(CDC* dc, CPrintInfo* info) {
  CDALVCDoc* doc = GetDocument();
  if (!doc) {
    ErrorBox(this);
    return;
  }
  if (IsEventMode(doc->m_displayMode)) m_text.PrintEventPage(dc, info);
  else m_text.PrintPage(dc, info);
}
