/*
 * Runs documents and their views on Qt widgets. A template makes a document and a child frame,
 * then loads the file or starts an empty document; the frame's active view gets its first update
 * only after that. Qt paint, key and resize events come in through two widget classes, which hold
 * a window handle and pass it to ViewImpl, where the view is looked up and its handler called. The
 * template owns its documents, while documents and views hold plain pointers to each other that
 * both destructors must clear. Saving, closing and naming also consult the documents of the other
 * templates, since equal file names are told apart by path.
 */
#include "docview.h"

#include "appkit_private.h"
#include "filechooser.h"
#include "frames.h"
#include "msgbox.h"
#include "resource.h"
#include "winapp.h"

#include <QAbstractScrollArea>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

using Lib_Fw::FromQ;
using Lib_Fw::ToQ;

// "Не удаётся открыть документ "%1!s!": это папка, а не файл документа." (res/appkit.rc)
constexpr UINT IDS_FW_NOT_A_DOCUMENT = 61710;
// "Не удаётся открыть документ "%1!s!": %2!s!." (a pipe, device, socket)
constexpr UINT IDS_FW_NOT_A_FILE = 61711;

namespace {

// The box of a document file that did not open.
void ShowOpenFailure(const CString& path, const CFileException& fe) {
  // The kind noted in the exception picks the text: a folder and a non-file such as a pipe get
  // their own messages, and with Kind::none the error text of the failed open is shown.
  CString text;
  if (fe.m_kind == Lib_Files::Kind::folder)  // a folder named like a document (a recent file, say)
    text.FormatMessage(IDS_FW_NOT_A_DOCUMENT, path);
  else if (fe.m_kind != Lib_Files::Kind::none)
    text.FormatMessage(IDS_FW_NOT_A_FILE, path, fe.GetReasonText());
  else
    text.FormatMessage(L"Не удаётся открыть файл \"%1\": %2.", path, fe.GetErrorTextAbout(path));
  AfxMessageBox(text, MB_ICONEXCLAMATION);
}

}  // namespace

namespace Lib_App {

namespace {

// Returns 0 for a key with no mapping; ViewImpl::Key then drops the event, so OnKeyDown is not
// called for it.
UINT VirtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    default:
      // Both F-key ranges run without gaps, so the offset carries over: Qt::Key_F5 is Key_F1 + 4
      // and gives VK_F1 + 4.
      if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
      // For digits and capital letters Qt's key codes and the virtual key codes are both the ASCII
      // values, so the number passes through unchanged.
      if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<UINT>(qtKey);
      return 0;
  }
}

CView* ViewOf(HWND h) { return dynamic_cast<CView*>(Lib_Fw::LookupWindow(h)); }

}  // namespace

// Bridge from the Qt widgets to the view handlers. Each call finds the view by its handle afresh
// and does nothing if the lookup gives no view, which covers events that come before the handle is
// set.
struct ViewImpl {
  static void Paint(HWND h, QPaintDevice* device) {
    CView* v = ViewOf(h);
    if (!v) return;
    CPaintingDC dc(device);
    v->OnPrepareDC(&dc, nullptr);
    v->OnDraw(&dc);
  }
  static void Key(HWND h, QKeyEvent* e) {
    CView* v = ViewOf(h);
    const UINT vk = VirtualKey(e->key());
    // The repeat count only tells a first press (1) from auto-repeat (2); it does not count how
    // often a held key has repeated.
    if (v && vk) v->OnKeyDown(vk, e->isAutoRepeat() ? 2 : 1, 0);
  }
  static void Resize(HWND h, int cx, int cy) {
    // The bars are refitted before OnSize, so a handler that reads the scroll position or asks
    // whether there are bars gets the answer for the new size.
    if (auto* sv = dynamic_cast<CScrollView*>(ViewOf(h))) sv->UpdateBars();
    if (CView* v = ViewOf(h)) v->OnSize(0, cx, cy);
  }
  static void Key(HWND h, UINT vk) {
    if (CView* v = ViewOf(h)) v->OnKeyDown(vk, 1, 0);
  }
};

namespace {

// Widget of a plain view. CreateView fills in hwnd after the window is attached; the white
// background is laid down by Qt before the view draws.
class ViewPane : public QWidget {
 public:
  HWND hwnd = nullptr;
  ViewPane() {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
  }

 protected:
  void paintEvent(QPaintEvent*) override { ViewImpl::Paint(hwnd, this); }
  void keyPressEvent(QKeyEvent* e) override { ViewImpl::Key(hwnd, e); }
  void resizeEvent(QResizeEvent* e) override { ViewImpl::Resize(hwnd, e->size().width(), e->size().height()); }
};

class ScrollWidget : public QAbstractScrollArea {
 public:
  HWND hwnd = nullptr;
  ScrollWidget() {
    setFocusPolicy(Qt::StrongFocus);
    // The viewport is the surface the view draws on, so the white fill is set there and not on the
    // scroll area around it.
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
  }

 protected:
  // Qt hands the viewport's paint events to this handler, so the painting must be opened on
  // viewport() and not on this.
  void paintEvent(QPaintEvent*) override { ViewImpl::Paint(hwnd, viewport()); }
  void keyPressEvent(QKeyEvent* e) override { ViewImpl::Key(hwnd, e); }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    ViewImpl::Resize(hwnd, viewport()->width(), viewport()->height());
  }
  // Nothing is shifted on the screen: the whole viewport is repainted, and
  // CScrollView::OnPrepareDC picks up the new bar values as the drawing origin.
  void scrollContentsBy(int, int) override { viewport()->update(); }
};

}  // namespace

// For a scrolling window the drawing and child area is the viewport; for others it is the widget
// itself, which may be null.
QWidget* ClientWidgetOf(const CWnd* wnd) {
  QWidget* w = Lib_Fw::WidgetOf(wnd);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
  return w;
}

}  // namespace Lib_App

using namespace Lib_App;

// ==================================================================== CDocument

CDocument::CDocument() {
  MapCommand(ID_FILE_CLOSE, &CDocument::OnFileClose);
  MapCommand(ID_FILE_SAVE, &CDocument::OnFileSave);
  MapCommand(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs);
}

CDocument::~CDocument() {
  // Views may outlive the document; without this ~CView would call RemoveView on a deleted object.
  for (CView* v : m_views) v->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const CString& path) {
  CFile file;
  CFileException fe;
  // The file is opened before the old contents are dropped, so a failed open leaves the document
  // as it was.
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
    ShowOpenFailure(path, fe);
    return FALSE;
  }
  DeleteContents();
  // The document counts as modified while it loads; the flag is cleared only once the archive and
  // the file have both closed without an exception.
  SetModifiedFlag(TRUE);
  try {
    CArchive ar(&file, CArchive::load);
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (const CException& e) {
    file.Abort();
    // What was read before the exception is thrown away, so no half-loaded data stays in the
    // document.
    DeleteContents();
    CString text;
    text.FormatMessage(L"Не удаётся открыть документ \"%1\": неверный формат файла (%2).", path, e.GetErrorTextAbout(path));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(const CString& path) {
  CFile file;
  CFileException fe;
  if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe)) {
    CString text;
    text.FormatMessage(L"Не удаётся сохранить документ \"%1\": %2.", path, fe.GetErrorTextAbout(path));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Both closes are inside the try, so an error raised while finishing the file is reported like
  // one from Serialize. The modified flag is cleared after them: a failed save leaves it as it
  // was, and SaveModified will still ask about the changes.
  try {
    CArchive ar(&file, CArchive::store);
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (const CException& e) {
    file.Abort();
    CString text;
    text.FormatMessage(L"Не удаётся сохранить документ \"%1\": %2.", path, e.GetErrorTextAbout(path));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // A document that had this one's name stays named by its path: what is
  // told of it later does not seem told of the one that went.
  ForOtherDocuments([](const CDocument& other) {
    other.NoteNameApart();
    return false;
  });
  const BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;
  // The frames are gathered first because destroying one can take views out of m_views during the
  // loop. A frame that holds several views is listed once, so it is destroyed once.
  std::vector<CMDIChildWnd*> frames;
  for (CView* v : m_views) {
    if (auto* f = dynamic_cast<CMDIChildWnd*>(v->GetParentFrame())) {
      if (std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
    }
  }
  for (CMDIChildWnd* f : frames) f->MDIDestroy();
  // Restored before the last step, since after RemoveDocument the object is gone and no member may
  // be touched.
  m_bAutoDelete = autoDelete;
  DeleteContents();
  if (autoDelete && m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);  // deletes this
}

CString CDocument::GetDisplayName() const {
  // A saved document shows the last part of its path (/docs/a.txt gives a.txt); one without a path
  // shows its title.
  return m_strPathName.IsEmpty() ? m_strTitle : CString(QFileInfo(ToQ(m_strPathName)).fileName().toStdWString());
}

// Walks the documents of all templates except this one. A visitor that returns true ends the walk
// and makes the result true; one that returns false lets it go on. With no application object
// nothing is visited.
bool CDocument::ForOtherDocuments(const std::function<bool(const CDocument&)>& visit) const {
  const CWinApp* app = AfxGetApp();
  if (!app) return false;
  for (const auto& docTemplate : app->DocTemplates())
    for (const auto& other : docTemplate->Documents())
      if (other.get() != this && visit(*other)) return true;
  return false;
}

bool CDocument::SharesDisplayName() const {
  const CString name = GetDisplayName();
  return ForOtherDocuments([&name](const CDocument& other) { return other.GetDisplayName() == name; });
}

// Stores the path itself and not a yes/no flag, so the note lapses by itself when the path
// changes. With /a/x.txt and /b/x.txt open, the first notes /a/x.txt and keeps that name after the
// second closes; saved as /a/y.txt it no longer matches the note and shows y.txt, unless that name
// is shared too.
void CDocument::NoteNameApart() const {
  if (!m_strPathName.IsEmpty() && SharesDisplayName()) m_namedApartAs = m_strPathName;
}

void CDocument::UpdateFrameTitles() const {
  for (CView* v : m_views) {
    if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
  }
}

// A name change here can start or end a clash with another document, so the others' titles have to
// be worked out again too.
void CDocument::UpdateOtherFrameTitles() const {
  ForOtherDocuments([](const CDocument& other) {
    other.UpdateFrameTitles();
    return false;
  });
}

CString CDocument::GetNameApart() const {
  NoteNameApart();
  // Named by its path once, it stays so named until it is saved elsewhere.
  return !m_strPathName.IsEmpty() && m_namedApartAs == m_strPathName ? m_strPathName : GetDisplayName();
}

// TRUE means the caller may go on and close. Answering No returns TRUE with the flag still set;
// answering Yes and then cancelling the file chooser or failing to write returns FALSE, so the
// document stays open.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString prompt;
  prompt.FormatMessage(L"Сохранить изменения в \"%1\"?", GetNameApart());
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
  // The question is put off while a view in some other frame still shows the document; it is asked
  // when the last such frame closes.
  for (CView* v : m_views) {
    if (v->GetParentFrame() != frame) return TRUE;  // another frame keeps the document open
  }
  return SaveModified();
}

void CDocument::SetTitle(const CString& title) {
  m_strTitle = title;
  UpdateFrameTitles();
  UpdateOtherFrameTitles();
}

void CDocument::SetPathName(const CString& path, BOOL addToMRU) {
  // The path goes in before SetTitle, which refreshes the frame titles at once, and the display
  // name is taken from the path.
  m_strPathName = path;
  SetTitle(CString(QFileInfo(ToQ(path)).fileName().toStdWString()));
  if (addToMRU) {
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
  }
}

void CDocument::AddView(CView* view) {
  // Null and a view already in the list are ignored, so a view is listed at most once and
  // UpdateAllViews calls it once.
  if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
  if (view && view->m_pDocument == this) view->m_pDocument = nullptr;
}

POSITION CDocument::GetFirstViewPosition() const {
  // A position is the view's index plus one stored in a pointer, so that null can mean the end.
  // With two views the walk goes 1, 2, null. Adding or removing views during a walk shifts what a
  // position stands for.
  return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& pos) const {
  const auto i = reinterpret_cast<std::uintptr_t>(pos);
  if (i == 0 || i > m_views.size()) {
    pos = nullptr;
    return nullptr;
  }
  CView* v = m_views[i - 1];
  pos = i < m_views.size() ? reinterpret_cast<POSITION>(i + 1) : nullptr;
  return v;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, void* hintObject) {
  // Loops over a copy, so a view that adds or removes views in OnUpdate does not upset the
  // iteration. A null sender means that no view is skipped.
  for (CView* v : std::vector<CView*>(m_views)) {
    if (v != sender) v->OnUpdate(sender, hint, hintObject);
  }
}

// An empty path asks the user for one; FALSE means cancelled or not written. With `replace` FALSE
// the file is written but the document keeps its old path and title.
BOOL CDocument::DoSave(const CString& path, BOOL replace) {
  CString name = path;
  if (name.IsEmpty()) {
    Lib_Fw::FileChooserRequest req;
    req.kind = Lib_Fw::FileChooserRequest::Save;
    req.title = L"Сохранить как";
    req.initialPath = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    if (m_pDocTemplate) {
      req.filter = m_pDocTemplate->GetFilter();
      CString ext;
      m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
      // The template keeps the extension with its dot, as GetFilter needs it; here the dot comes
      // off because it is added again where the name is put together.
      ext.TrimLeft(L'.');
      req.defaultExt = ext;
      // Only a title needs the extension added, as a path already has its own: a new document
      // titled "Документ1" with extension .txt is offered as "Документ1.txt".
      if (m_strPathName.IsEmpty() && !ext.IsEmpty()) req.initialPath += CString(L".") + ext;
    }
    if (!Lib_Fw::RunFileChooser(req, AfxGetMainWnd(), name)) return FALSE;
    if (!req.defaultExt.IsEmpty() && QFileInfo(ToQ(name)).suffix().isEmpty()) name += CString(L".") + req.defaultExt;
  }
  if (!OnSaveDocument(name)) return FALSE;
  if (replace) SetPathName(name);
  return TRUE;
}

// A document never saved has an empty path, so this turns into "save as" by itself.
BOOL CDocument::DoFileSave() { return DoSave(m_strPathName, TRUE); }

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  // May delete this document, so nothing can follow it here.
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(CString(), TRUE); }

// ======================================================================== CView

CView::CView() {
  MapCommand(ID_FILE_PRINT, &CView::OnFilePrint);
  MapCommand(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect);
  MapCommand(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview);
}

CView::~CView() {
  // Leaves the document's list first, so the document does not keep a pointer to a dead view.
  if (m_pDocument) m_pDocument->RemoveView(this);
  if (GetSafeHwnd()) Lib_Fw::DestroyWindowOf(*this);
}

QWidget* CView::MakeWidget(QWidget* parent) {
  auto* w = new Lib_App::ViewPane();
  if (parent) w->setParent(parent);
  return w;
}

QWidget* CView::ViewWidget() const { return Lib_Fw::WidgetOf(this); }

BOOL CView::CreateView(CWnd* parent, UINT id) {
  if (GetSafeHwnd()) return FALSE;
  QWidget* w = MakeWidget(nullptr);
  // The handle exists only once the window is attached, so it is passed to the widget afterwards.
  // Only one of the two casts below can match, depending on which MakeWidget made the widget.
  Lib_Fw::AttachWindow(*this, w, true);
  Lib_Fw::Access::State(*this).ctrlId = static_cast<int>(id);
  if (auto* vw = dynamic_cast<Lib_App::ViewPane*>(w)) vw->hwnd = GetSafeHwnd();
  if (auto* sw = dynamic_cast<Lib_App::ScrollWidget*>(w)) sw->hwnd = GetSafeHwnd();
  if (auto* frame = dynamic_cast<CMDIChildWnd*>(parent)) {
    // In an MDI child the view becomes the content of the sub-window; in any other parent it is
    // placed in the client area.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->FrameWidget())) sub->setWidget(w);
  } else if (QWidget* pw = ClientWidgetOf(parent)) {
    w->setParent(pw);
  }
  // A frame set before the call is kept, which matters when the direct parent is not a frame.
  if (!m_parentFrame) m_parentFrame = dynamic_cast<CFrameWnd*>(parent);
  // A result of -1 from OnCreate refuses the view: its window is destroyed again and the caller
  // gets FALSE.
  if (OnCreate() == -1) {
    Lib_Fw::DestroyWindowOf(*this);
    return FALSE;
  }
  return TRUE;
}

BOOL CView::OnCmdMsg(UINT id, CCmdUI* ui) {
  // The view has the first say; a command it handles does not reach the document.
  if (RouteToWnd(*this, m_updates, id, ui)) return TRUE;
  if (m_pDocument) return m_pDocument->OnCmdMsg(id, ui);
  return FALSE;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, void*) { Invalidate(TRUE); }

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnFilePrint() { Lib_Print::PrintDocument(*this, ViewWidget()); }

void CView::OnFilePrintDirect() { Lib_Print::PrintDocument(*this, ViewWidget()); }

void CView::OnFilePrintPreview() { Lib_Print::PrintPreview(*this, ViewWidget()); }

void CView::PaintInto(CDC& dc) {
  OnPrepareDC(&dc, nullptr);
  OnDraw(&dc);
}

// ================================================================== CScrollView

CScrollView::CScrollView() = default;
CScrollView::~CScrollView() = default;

QWidget* CScrollView::MakeWidget(QWidget* parent) {
  auto* w = new Lib_App::ScrollWidget();
  if (parent) w->setParent(parent);
  return w;
}

namespace {
// Logical units in one inch: MM_LOMETRIC counts tenths of a millimetre, and 25.4 mm make 254. 0
// stands for a mode without a fixed size, which the callers treat as plain pixels.
int UnitsPerInchOf(int mode) {
  switch (mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}
}  // namespace

int CScrollView::ToPixelsX(int logical) const {
  const int upi = UnitsPerInchOf(m_mapMode);
  QWidget* w = ViewWidget();
  const int dpi = w ? w->logicalDpiX() : 96;
  // Multiplied in 64 bits so that large documents do not overflow, then cut towards zero: 2100
  // units of MM_LOMETRIC at 96 dpi are 2100 * 96 / 254 = 793 pixels.
  return upi ? static_cast<int>(static_cast<long long>(logical) * dpi / upi) : logical;
}

int CScrollView::ToPixelsY(int logical) const {
  const int upi = UnitsPerInchOf(m_mapMode);
  QWidget* w = ViewWidget();
  const int dpi = w ? w->logicalDpiY() : 96;
  return upi ? static_cast<int>(static_cast<long long>(logical) * dpi / upi) : logical;
}

CSize CScrollView::PixelsToLogical(int mapMode, CSize pixels) const {
  const int upi = UnitsPerInchOf(mapMode);
  if (!upi) return pixels;
  QWidget* w = ViewWidget();
  const int dx = w ? w->logicalDpiX() : 96, dy = w ? w->logicalDpiY() : 96;
  // Rounds up, so a size made from pixels does not come out too small: 100 pixels at 96 dpi in
  // MM_LOMETRIC are 264.58 units and give 265. The mode is a parameter, so this can be used before
  // SetScrollSizes.
  return CSize(static_cast<int>((static_cast<long long>(pixels.cx) * upi + dx - 1) / dx),
               static_cast<int>((static_cast<long long>(pixels.cy) * upi + dy - 1) / dy));
}

void CScrollView::SetScrollSizes(int mapMode, CSize total, CSize page, CSize line) {
  m_mapMode = mapMode;
  m_total = total;
  m_page = page;
  m_line = line;
  UpdateBars();
}

void CScrollView::UpdateBars() {
  auto* area = qobject_cast<QAbstractScrollArea*>(ViewWidget());
  if (!area) return;
  // Sizes may be given as negative where y grows upwards; the bars work in positive pixels.
  const int w = std::abs(ToPixelsX(m_total.cx)), h = std::abs(ToPixelsY(m_total.cy));
  const int vw = area->viewport()->width(), vh = area->viewport()->height();
  QScrollBar* hb = area->horizontalScrollBar();
  QScrollBar* vb = area->verticalScrollBar();
  // The maximum is the part that does not fit: 793 pixels of content in a 500-pixel viewport
  // scroll from 0 to 293. Content that fits gives 0, which is what HasHorizontalScrollBar and
  // HasVerticalScrollBar test.
  hb->setRange(0, std::max(0, w - vw));
  vb->setRange(0, std::max(0, h - vh));
  // A page size of 0 means one viewport, and a line size of 0 a hundredth of the content; neither
  // default falls below 1 pixel, so a click still moves.
  hb->setPageStep(m_page.cx ? std::abs(ToPixelsX(m_page.cx)) : std::max(1, vw));
  vb->setPageStep(m_page.cy ? std::abs(ToPixelsY(m_page.cy)) : std::max(1, vh));
  hb->setSingleStep(m_line.cx ? std::abs(ToPixelsX(m_line.cx)) : std::max(1, w / 100));
  vb->setSingleStep(m_line.cy ? std::abs(ToPixelsY(m_line.cy)) : std::max(1, h / 100));
  area->viewport()->update();
}

CPoint CScrollView::GetScrollPosition() const {
  auto* area = qobject_cast<QAbstractScrollArea*>(ViewWidget());
  if (!area) return CPoint();
  const int px = area->horizontalScrollBar()->value(), py = area->verticalScrollBar()->value();
  const int upi = UnitsPerInchOf(m_mapMode);
  if (!upi) return CPoint(px, py);
  const int dx = area->logicalDpiX(), dy = area->logicalDpiY();
  const int x = static_cast<int>(std::lround(static_cast<double>(px) * upi / dx));
  const int y = static_cast<int>(std::lround(static_cast<double>(py) * upi / dy));
  // In the metric and inch modes y grows upwards, so a view scrolled down has a negative y: 100
  // pixels at 96 dpi in MM_LOMETRIC give -265. Pixel modes return the bar values as they are.
  return CPoint(x, -y);
}

void CScrollView::ScrollToPosition(CPoint logical) {
  auto* area = qobject_cast<QAbstractScrollArea*>(ViewWidget());
  if (!area) return;
  int px = logical.x, py = logical.y;
  if (UnitsPerInchOf(m_mapMode)) {
    px = ToPixelsX(logical.x);
    // Undoes the sign used by GetScrollPosition. A position beyond the ends is held to the bar's
    // range by Qt.
    py = -ToPixelsY(logical.y);
  }
  area->horizontalScrollBar()->setValue(px);
  area->verticalScrollBar()->setValue(py);
  area->viewport()->update();
}

BOOL CScrollView::HasVerticalScrollBar() const {
  auto* area = qobject_cast<QAbstractScrollArea*>(ViewWidget());
  return area && area->verticalScrollBar()->maximum() > 0 ? TRUE : FALSE;
}

BOOL CScrollView::HasHorizontalScrollBar() const {
  auto* area = qobject_cast<QAbstractScrollArea*>(ViewWidget());
  return area && area->horizontalScrollBar()->maximum() > 0 ? TRUE : FALSE;
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  if (!dc) return;
  dc->SetMapMode(m_mapMode);
  // Only drawing on the screen is shifted by the bars; printed pages must not depend on how far
  // the window is scrolled. With the vertical bar at 120 the origin is (0, -120), which brings the
  // content at pixel 120 to the top.
  if (!dc->IsPrinting() && !info) {
    auto* area = qobject_cast<QAbstractScrollArea*>(ViewWidget());
    if (area) dc->SetViewportOrg(-area->horizontalScrollBar()->value(), -area->verticalScrollBar()->value());
  }
}

// ================================================================= CDocTemplate

CDocTemplate::CDocTemplate(UINT resourceId, DocFactory doc, FrameFactory frame, ViewFactory view)
    : m_resourceId(resourceId), m_docFactory(std::move(doc)), m_frameFactory(std::move(frame)),
      m_viewFactory(std::move(view)) {
  // The result is not checked: if the menu does not load, the template is still built, without a
  // shared menu.
  ReloadSharedMenu();
}

CDocTemplate::~CDocTemplate() {
  // Documents still open when the program ends go without their frames.
  for (auto& d : m_docs) d->m_pDocTemplate = nullptr;
  m_docs.clear();
}

// The resource string holds fields split by line feeds, and the index counts them from 0. In
// "A\nB\n\nD" index 1 gives B, while index 2 gives an empty text and FALSE, the same result as an
// index past the last field.
BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const {
  const CString s = CString::Loaded(m_resourceId);
  int start = 0;
  for (int i = 0; i < static_cast<int>(index); ++i) {
    start = s.Find(L'\n', start);
    if (start < 0) {
      out.Empty();
      return FALSE;
    }
    ++start;
  }
  const int end = s.Find(L'\n', start);
  out = end < 0 ? s.Mid(start) : s.Mid(start, end - start);
  return !out.IsEmpty();
}

CString CDocTemplate::GetFilter() const {
  CString name, ext, filter;
  // Both strings are needed for the first entry: "Text" and ".txt" give "Text|*.txt|" in front of
  // the all-files entry. If either is missing, only all files are offered.
  if (GetDocString(name, filterName) && GetDocString(ext, filterExt)) filter = name + L"|*" + ext + L"|";
  filter += L"Все файлы (*.*)|*.*||";
  return filter;
}

CDocument* CDocTemplate::OpenDocumentFile(const CString& path, BOOL makeVisible) {
  if (!path.IsEmpty()) {
    // Compared as absolute paths, so a relative name finds a document opened by its full one.
    // Links are not resolved: a file reached through two paths counts as two documents.
    const QString wanted = QFileInfo(ToQ(path)).absoluteFilePath();
    for (auto& d : m_docs) {
      if (!d->GetPathName().IsEmpty() && QFileInfo(ToQ(d->GetPathName())).absoluteFilePath() == wanted) {
        if (!d->Views().empty()) {
          if (auto* f = dynamic_cast<CMDIChildWnd*>(d->Views().front()->GetParentFrame())) f->ActivateFrame();
        }
        return d.get();
      }
    }
  }
  // A name that leads to no file (a folder, pipe, device) is refused before
  // any window is made for it.
  CFileException refusal;
  if (!path.IsEmpty() && !CFile::CheckKind(path, &refusal)) {
    ShowOpenFailure(path, refusal);
    return nullptr;
  }
  CMDIFrameWnd* main = AfxGetMDIFrame();
  if (!main) {
    AfxMessageBox(L"Не удаётся создать документ: нет главного окна.", MB_ICONERROR);
    return nullptr;
  }
  // The template owns the document from here on, so each failure below has to take it out again
  // with RemoveDocument.
  m_docs.push_back(m_docFactory());
  CDocument* doc = m_docs.back().get();
  doc->m_pDocTemplate = this;
  std::unique_ptr<CMDIChildWnd> frameOwned = m_frameFactory();
  if (!frameOwned->CreateForDocument(main, this, doc)) {
    // The unfinished frame goes before the document it was made for.
    frameOwned.reset();
    RemoveDocument(doc);
    AfxMessageBox(L"Не удаётся создать окно документа.", MB_ICONERROR);
    return nullptr;
  }
  // The main window owns the frame now, so later failures remove it through MDIDestroy and not by
  // resetting the pointer.
  CMDIChildWnd* frame = main->AdoptChild(std::move(frameOwned));
  if (path.IsEmpty()) {
    CString name;
    if (!GetDocString(name, docName)) name = L"Документ";
    CString title;
    // The number goes up before use, so the first document gets 1. It is not given back if
    // OnNewDocument fails.
    title.Format(L"%s%d", name.GetString(), ++m_untitledCount);
    doc->SetTitle(title);
    if (!doc->OnNewDocument()) {
      frame->MDIDestroy();
      RemoveDocument(doc);
      return nullptr;
    }
  } else {
    if (!doc->OnOpenDocument(path)) {
      frame->MDIDestroy();
      RemoveDocument(doc);
      return nullptr;
    }
    // The path is set only after the load has succeeded; while OnOpenDocument runs, the document
    // does not have it yet.
    doc->SetPathName(path);
  }
  // Comes after the data is in place, so the view's first update already sees the loaded or new
  // document.
  if (CView* v = frame->GetActiveView()) v->OnInitialUpdate();
  frame->OnUpdateFrameTitle(TRUE);
  if (makeVisible) frame->ActivateFrame();
  return doc;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // A document whose close step refuses stays open; the others still close.
  std::vector<CDocument*> docs;
  // Closing takes documents out of m_docs, so the loop runs over plain pointers. Each is looked up
  // again before use, as closing one document may have removed another. CDocument::OnCloseDocument
  // does not ask about changes; SaveAllModified has to be called first for that.
  for (auto& d : m_docs) docs.push_back(d.get());
  for (CDocument* d : docs) {
    const bool open = std::any_of(m_docs.begin(), m_docs.end(), [d](const auto& p) { return p.get() == d; });
    if (open) d->OnCloseDocument();
  }
}

BOOL CDocTemplate::SaveAllModified() {
  for (auto& d : m_docs) {
    // Stops at the first refusal; documents saved before it stay saved.
    if (!d->SaveModified()) return FALSE;
  }
  return TRUE;
}

std::unique_ptr<CFrameMenu> CDocTemplate::SetSharedMenu(std::unique_ptr<CFrameMenu> menu) {
  std::swap(menu, m_sharedMenu);
  if (CMDIFrameWnd* main = AfxGetMDIFrame()) {
    // After the swap `menu` is the old one. A frame still showing it must switch to the new menu
    // before the caller lets the old one go, as ReloadSharedMenu does at once by dropping the
    // result.
    if (main->GetMenu() == menu.get() || main->MDIGetActive()) main->OnUpdateFrameMenu();
  }
  return menu;
}

BOOL CDocTemplate::ReloadSharedMenu() {
  auto menu = std::make_unique<CFrameMenu>();
  if (!menu->LoadMenu(m_resourceId)) return FALSE;
  SetSharedMenu(std::move(menu));
  return TRUE;
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
  ReleaseDocument(doc);  // deleted here
}

std::unique_ptr<CDocument> CDocTemplate::ReleaseDocument(CDocument* doc) {
  for (auto it = m_docs.begin(); it != m_docs.end(); ++it) {
    if (it->get() == doc) {
      // Taken out of the list before the other titles are refreshed, so the walk no longer meets
      // this document, yet it is still alive to start that walk. The caller decides its fate:
      // RemoveDocument drops the result and so deletes it. A document of another template gives
      // null.
      std::unique_ptr<CDocument> owned = std::move(*it);
      m_docs.erase(it);
      owned->UpdateOtherFrameTitles();  // a name it shared may be some other's alone now
      return owned;
    }
  }
  return nullptr;
}
