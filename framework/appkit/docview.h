// Documents, views and document templates.
#pragma once
#include "cfile.h"
#include "cmdtarget.h"
#include "gdi.h"
#include "printjob.h"
#include "wnd.h"

#include <functional>
#include <memory>
#include <vector>

class CDocTemplate;
class CFrameWnd;
class CMDIChildWnd;
class CFrameMenu;
class CView;

struct __POSITION;
using POSITION = __POSITION*;

class CDocument : public CCmdTarget {
 public:
  CDocument();
  ~CDocument() override;

  virtual BOOL OnNewDocument();
  // Opens the file, empties the document and reads it through Serialize.
  // A failure shows a message and returns FALSE.
  virtual BOOL OnOpenDocument(const CString& path);
  virtual BOOL OnSaveDocument(const CString& path);
  // Destroys the document's frames (and views), then the document itself.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& ar) { (void)ar; }
  // "Save changes?" prompt when modified: Yes saves, No discards, Cancel keeps
  // the document open (FALSE).
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd* frame);

  // Its frames take the new title, and the frames of the other open
  // documents take theirs again (one may now share its name, or no longer).
  virtual void SetTitle(const CString& title);
  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetPathName(const CString& path, BOOL addToMRU = TRUE);
  const CString& GetPathName() const { return m_strPathName; }
  // The document as the user knows it: its file's name, else its title.
  CString GetDisplayName() const;
  // The name a question or box gives the document, apart from every other
  // open document: its display name, or its file's whole path where another
  // open document has that name. Once named by its path, it keeps that name
  // while it is open: a box about it that comes after the other has closed
  // still names the one the user was told of.
  CString GetNameApart() const;
  // Whether another open document shows this one's display name now.
  bool SharesDisplayName() const;
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
  BOOL IsModified() const { return m_bModified; }

  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& Views() const { return m_views; }
  POSITION GetFirstViewPosition() const;
  CView* GetNextView(POSITION& pos) const;
  // Calls OnUpdate of every view but `sender`.
  void UpdateAllViews(CView* sender, LPARAM hint = 0, void* hintObject = nullptr);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  BOOL DoSave(const CString& path, BOOL replace = TRUE);
  BOOL DoFileSave();
  void OnFileClose();
  void OnFileSave();
  void OnFileSaveAs();

  BOOL m_bAutoDelete = TRUE;

 private:
  friend class CDocTemplate;
  CString m_strTitle;
  CString m_strPathName;
  BOOL m_bModified = FALSE;
  mutable CString m_namedApartAs;  // the path GetNameApart last had to name it by
  // `visit` each other open document until it says true: whether one did.
  bool ForOtherDocuments(const std::function<bool(const CDocument&)>& visit) const;
  // Where another open document has its display name, it is named by its
  // path from now on (GetNameApart).
  void NoteNameApart() const;
  // Each of its frames takes its title again (OnUpdateFrameTitle).
  void UpdateFrameTitles() const;
  // The frames of every other open document take their titles again: one of
  // them may now show the name this document shows, or no longer show it.
  void UpdateOtherFrameTitles() const;
  std::vector<CView*> m_views;
  CDocTemplate* m_pDocTemplate = nullptr;
};

namespace Lib_App {
struct ViewImpl;
}

// A view: a window inside a child frame that draws its document.
class CView : public CWnd, public CCmdUIMapped, public IPrintClient {
 public:
  CView();
  ~CView() override;

  // Creates the view's window inside `parent` (a child frame). Calls OnCreate.
  virtual BOOL CreateView(CWnd* parent, UINT id = 0xE900);
  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetParentFrame() const { return m_parentFrame; }

  virtual BOOL OnCmdMsg(UINT id, CCmdUI* ui);

  // WM_CREATE: 0 to go on, -1 to fail the creation.
  virtual int OnCreate() { return 0; }
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint, void* hintObject);
  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  virtual void OnSize(UINT type, int cx, int cy) { (void)type; (void)cx; (void)cy; }
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags) { (void)key; (void)repeat; (void)flags; }
  virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    (void)activate; (void)activated; (void)deactivated;
  }

  // Printing (the framework's print, direct print and preview commands).
  BOOL OnPreparePrinting(CPrintInfo* info) override { return DoPreparePrinting(info); }
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override { (void)dc; (void)info; }
  void OnPrint(CDC* dc, CPrintInfo* info) override { (void)info; OnDraw(dc); }
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override { (void)dc; (void)info; }
  BOOL DoPreparePrinting(CPrintInfo* info) { return Lib_Print::PreparePrinting(info); }
  void OnFilePrint();
  void OnFilePrintDirect();
  void OnFilePrintPreview();

  // Paints the view now into `dc` (what a paint event does).
  void PaintInto(CDC& dc);

 protected:
  // The widget the view paints on (inside the layer).
  QWidget* ViewWidget() const;
  friend class CDocument;
  friend class CMDIChildWnd;
  friend struct Lib_App::ViewImpl;
  virtual QWidget* MakeWidget(QWidget* parent);

  CDocument* m_pDocument = nullptr;
  CFrameWnd* m_parentFrame = nullptr;
};

// A view with scroll bars over a logical area whose size is given in a
// mapping mode (MM_TEXT pixels, MM_LOMETRIC tenths of a millimetre, ...).
class CScrollView : public CView {
 public:
  CScrollView();
  ~CScrollView() override;
  void SetScrollSizes(int mapMode, CSize total, CSize page = CSize(), CSize line = CSize());
  CSize GetTotalSize() const { return m_total; }
  int GetMapMode() const { return m_mapMode; }
  // The scroll position in logical units (in MM_LOMETRIC y is 0 at the top and negative below).
  CPoint GetScrollPosition() const;
  void ScrollToPosition(CPoint logical);
  // A size in pixels of the view as a size in `mapMode` (rounded up).
  CSize PixelsToLogical(int mapMode, CSize pixels) const;
  // Whether the scroll bars are currently needed.
  BOOL HasVerticalScrollBar() const;
  BOOL HasHorizontalScrollBar() const;
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  friend struct Lib_App::ViewImpl;
  void UpdateBars();
  int ToPixelsX(int logical) const;
  int ToPixelsY(int logical) const;
  int m_mapMode = MM_TEXT;
  CSize m_total;
  CSize m_page, m_line;
};

class CDocTemplate {
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  using DocFactory = std::function<std::unique_ptr<CDocument>()>;
  using FrameFactory = std::function<std::unique_ptr<CMDIChildWnd>()>;
  using ViewFactory = std::function<std::unique_ptr<CView>()>;

  CDocTemplate(UINT resourceId, DocFactory doc, FrameFactory frame, ViewFactory view);
  virtual ~CDocTemplate();

  // The parts of string `resourceId` ("\nHMIZEB\nHMIZEB\nHMIZEB (*.zeb)\n.zeb\n...").
  BOOL GetDocString(CString& out, DocStringIndex index) const;
  // The chooser filter "HMIZEB (*.zeb)|*.zeb|Все файлы (*.*)|*.*||".
  CString GetFilter() const;
  UINT GetResourceId() const { return m_resourceId; }

  // Opens `path` (a new untitled document when empty). An already open file
  // is activated instead. Null when the document could not be created.
  virtual CDocument* OpenDocumentFile(const CString& path, BOOL makeVisible = TRUE);
  const std::vector<std::unique_ptr<CDocument>>& Documents() const { return m_docs; }
  void CloseAllDocuments(BOOL endSession);
  BOOL SaveAllModified();

  CFrameMenu* GetSharedMenu() const { return m_sharedMenu.get(); }
  std::unique_ptr<CFrameMenu> SetSharedMenu(std::unique_ptr<CFrameMenu> menu);
  BOOL ReloadSharedMenu();

  // Used by the frames and documents.
  std::unique_ptr<CView> MakeView() const { return m_viewFactory(); }
  void RemoveDocument(CDocument* doc);  // deletes it
  // Takes `doc` off the list and hands it over instead of deleting it (null
  // when the list does not hold it): a closed document whose work still runs
  // elsewhere ends there.
  std::unique_ptr<CDocument> ReleaseDocument(CDocument* doc);

 private:
  UINT m_resourceId;
  DocFactory m_docFactory;
  FrameFactory m_frameFactory;
  ViewFactory m_viewFactory;
  std::vector<std::unique_ptr<CDocument>> m_docs;
  std::unique_ptr<CFrameMenu> m_sharedMenu;
  int m_untitledCount = 0;
};

class CMultiDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
  template <class Doc, class Frame, class View>
  static std::unique_ptr<CMultiDocTemplate> Make(UINT resourceId) {
    return std::make_unique<CMultiDocTemplate>(
        resourceId, [] { return std::unique_ptr<CDocument>(new Doc()); },
        [] { return std::unique_ptr<CMDIChildWnd>(new Frame()); }, [] { return std::unique_ptr<CView>(new View()); });
  }
};
