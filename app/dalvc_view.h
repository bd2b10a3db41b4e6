// The view of a document: the splash picture, the summary table or the
// report text in a read-only rich-edit control; the frame caption, keyboard
// scrolling, copying and page-by-page printing with half-inch margins.
#pragma once
#include "docview.h"
#include "richtext.h"
#include "customctrls.h"

#include <vector>

class CDALVCDoc;

// The report text control (no context menu).
class CTextView : public CRichEditCtrl {
 public:
  // Render page `info->m_nCurPage` of the text into the page's text rectangle.
  void PrintPage(CDC* dc, CPrintInfo* info);
  void PrintEventPage(CDC* dc, CPrintInfo* info);
  // Number of pages the whole text takes on `dc`. Where each page starts is
  // kept for the pages printed next, as long as the text, its formats and the
  // page stay the same, so a print job lays the text out once and measures
  // each page once.
  int CountPages(CDC* dc);
  // The end of a print job: the page starts and the layout they were measured
  // on are dropped (the control's format cache released).
  void EndPrinting();
  // The page rectangle without the half-inch margins, in twips.
  static CRect TextRect(CDC* dc);

 private:
  static void PreparePage(CDC* dc);
  long MeasurePage(CDC* dc, long first);
  // Measures pages on from the last one whose start is known, until page
  // `page` has its start or the text has ended.
  void MeasurePagesUpTo(CDC* dc, size_t page);
  void RenderPage(CDC* dc, CPrintInfo* info);

  std::vector<long> m_pageStart;  // the first character of pages 1, 2, ...
  bool m_allPagesMeasured = false;
  long m_pagesRevision = -1;      // the text and formats they were measured on
  CRect m_pagesRect;              // and the text rectangle
};

class CDALVCView : public CScrollView {
 public:
  CDALVCView();
  ~CDALVCView() override;

  CDALVCDoc* GetDocument() const;

  int OnCreate() override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
  void OnDraw(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

  void OnEditCopy();
  void UpdateFrameCaption();
  void DrawSplash(CDC* dc);

  // The number of pages the last page count found (0 before any).
  int LastPageCount() const { return m_lastPageCount; }
  CTextView& TextControl() { return m_text; }

  // Display modes that show the rich-edit control.
  static bool IsTextMode(int mode);

 private:
  CTextView m_text;
  int m_scrollWidth = 0;
  int m_scrollHeight = 0;
  PARAFORMAT m_paraFormat;
  int m_lastPageCount = 0;
  LONG m_printFontHeight = 0;  // the text's own height while a summary prints smaller

  void FitSummaryToPage(CDC* dc);
  void RestoreTextHeight();
  UINT PagesToOffer(const CPrintInfo* info, int mode);
};
