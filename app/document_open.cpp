/*
 * Turns paths, clipboard pictures and dialog answers into document windows. OpenDocument checks
 * the path, brings forward a window that already has it, or lets the file's kind pick an opener,
 * then records the path in the window, its paper state and the recent files. An opener makes a
 * window, lets a reader or player fill it, and hands it to DiscardWindow on failure, so a null
 * result leaves no half-made window. The dialog, drop and recent-file routes go through the
 * frame's openDocument and use a ScopedCancelWatch to tell a failure from a cancel. Event files
 * depend on the functions set in EventFilePlayers, which must be filled before such a file can
 * open.
 */
#include "app/document_open.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <filesystem>
#include <fstream>

#include "app/document_load.h"
#include "app/document_save.h"
#include "app/draw_window.h"
#include "app/main_form.h"
#include "dialogs/new_document_dialog.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/paper_state.h"
#include "events/older_event_stream.h"
#include "files/clipboard.h"
#include "files/image_import.h"
#include "files/image_library.h"
#include "files/layered_file.h"
#include "files/older_image.h"
#include "files/psd_file.h"
#include "platform/desktop.h"
#include "playback/older_player.h"
#include "platform/shell.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "raster/work_progress.h"
#include "model/draw_window_model.h"

namespace kp {
namespace {

// Resolves links and dot parts as far as the path exists, so two spellings of one file compare
// equal: "/a/./x.png" and "/a/x.png" both give "/a/x.png". When the system reports an error the
// path is returned as it came, and the comparison falls back to plain text.
std::string CanonicalOpenPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

// The cast drops sub-windows that hold some other widget, so the size of this list is a count of
// drawing documents. The render-mode test and the older player's window number both rely on that.
std::vector<TDrawWindow*> OpenDocumentWindows(TMainForm& frame) {
  std::vector<TDrawWindow*> windows;
  for (QMdiSubWindow* sub : frame.DocumentsInOrder())
    if (auto* window = qobject_cast<TDrawWindow*>(sub->widget())) windows.push_back(window);
  return windows;
}

// Null has two meanings here: no document is active, or the active one is not a drawing window.
TDrawWindow* ActiveDrawWindow(TMainForm& frame) {
  return qobject_cast<TDrawWindow*>(frame.ActiveDocument());
}

// A window whose reader failed goes at once, without its close question.
void DiscardWindow(TDrawWindow* window) {
  // Null is accepted so that a caller can use one failure branch whether or not the window was
  // made, as CreateDocument does.
  if (!window) return;
  window->SetModified(false);
  QMdiSubWindow* sub = window->SubWindow();
  // A window not wrapped in a sub-window has no area to tidy up and is deleted directly.
  if (!sub) {
    delete window;
    return;
  }
  // The window that was active before this one is again (a failed or
  // cancelled open leaves the documents as they were).
  QPointer<QMdiSubWindow> previous;
  if (QMdiArea* area = sub->mdiArea()) {
    // This order ends with the window activated last, so the walk goes backwards and stops at the
    // first entry that is not this one. With the history A, B, sub it finds B.
    const QList<QMdiSubWindow*> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.rbegin(); it != history.rend(); ++it)
      if (*it != sub) {
        previous = *it;
        break;
      }
  }
  // Read before the delete, because the sub-window cannot be asked for its area afterwards.
  QMdiArea* area = sub->mdiArea();
  // The document window is the sub-window's child and is destroyed with it. The caller's pointer
  // is dead from here on.
  delete sub;
  // The QPointer becomes null by itself if deleting the sub-window took the earlier one away too,
  // so no stale pointer is activated.
  if (area && previous) area->setActiveSubWindow(previous);
}

// What the file holds that is not read when the reader named it, else the
// reader's code: a person reads the reason, the code only where none is known.
void WarnOpenFailed(const std::string& path, int32_t code, const TUnsupportedContent& unsupported = {}) {
  const std::string why = UnsupportedContentText(unsupported);
  if (why.empty())
    ShowWarning(FormatText(TextId::DocumentOpenFailed, {path, code}));
  else
    ShowWarning(FormatText(TextId::DocumentOpenUnsupported, {path, why}));
}

// The openers of the layered kinds share their frame: a window, the
// reader, the layout.
TDrawWindow* OpenLayered(TMainForm& frame, const std::string& path,
                         uint8_t (*reader)(const std::string&, TPaper&, TUnsupportedContent*)) {
  TDrawWindow* window = NewDocumentWindow(frame);
  if (!window) return nullptr;
  // Filled by readers that can name what they refuse; left empty, the warning shows the numeric
  // code instead.
  TUnsupportedContent unsupported;
  const uint8_t code = reader(path, window->Paper(), &unsupported);
  // Zero is the readers' success code; any other value means the paper may be half filled and the
  // window has to go.
  if (code != 0) {
    // The window goes first: the warning stands over the documents that
    // are open, not over an empty one. Stopped on its progress window:
    // nothing to say.
    DiscardWindow(window);
    if (code != frCancelled) WarnOpenFailed(path, code, unsupported);
    return nullptr;
  }
  AfterDocumentLoaded(*window);
  IDocumentSession::Of(window->Paper()).CreateStrokeManager();
  // Cleared last, so that a change mark set by the reader, the layout or the stroke manager does
  // not make a freshly opened file look edited.
  window->SetModified(false);
  return window;
}

// Opens a path and says whether the opener wants the path kept.
TDrawWindow* OpenByKind(TMainForm& frame, const std::string& path, uint8_t kind, bool& keepPath) {
  // For these two kinds OpenDocument sets no file path on the window. OverwriteSave finds an empty
  // path and goes to Save As instead of writing over the older file.
  keepPath = kind != fkQdb && kind != fkQde;
  switch (kind) {
    case fkQdb: return OpenQdbFile(frame, path);
    case fkQde: return OpenQdeFile(frame, path);
    case fkKpi: return OpenKpiFile(frame, path);
    case fkKes:
    case fkKe3:
    case fkKe4: return OpenEventFile(frame, path);
    case fkBmp:
    case fkJpeg:
    case fkPng: {
      // OpenImageFile writes this flag only when it succeeds, so it needs a starting value.
      bool cut = false;
      TDrawWindow* window = OpenImageFile(frame, path, &cut);
      // A cut picture may only withdraw the permission to keep the path; an uncut one leaves the
      // answer from above standing.
      if (cut) keepPath = false;
      return window;
    }
    case fkPsd: return OpenPsdFile(frame, path);
    default:
      ShowWarning(FormatText(TextId::UnsupportedFormatWarning, {path}));
      return nullptr;
  }
}

}  // namespace

TEventFilePlayers& EventFilePlayers() {
  // Built at the first call and shared by the whole program. Its functions start empty, and
  // calling an empty std::function throws, so the users test each one first.
  static TEventFilePlayers players;
  return players;
}

bool CheckFileExists(const std::string& path, bool report) {
  std::error_code ec;
  // The error_code form does not throw: a folder, an unreadable place or an empty path simply
  // counts as missing.
  if (!path.empty() && std::filesystem::is_regular_file(path, ec)) return true;
  if (report) ShowWarning(FormatText(TextId::FileNotFoundWarning, {path}));
  return false;
}

TDrawWindow* FindDocumentByPath(TMainForm& frame, const std::string& path) {
  const std::string wanted = CanonicalOpenPath(path);
  // Windows without a file path are passed over. A picture that was opened cut is therefore not
  // found here, and opening its file again makes a second window.
  for (TDrawWindow* window : OpenDocumentWindows(frame))
    if (!window->FilePath().empty() && CanonicalOpenPath(window->FilePath()) == wanted) return window;
  return nullptr;
}

bool CanOpenDocuments(TMainForm& frame) {
  if (frame.RenderMode() && !OpenDocumentWindows(frame).empty()) return false;
  TDrawWindow* active = ActiveDrawWindow(frame);
  // With no active drawing window there is no drag to disturb, so the answer is yes.
  return !active || !active->State().IsDragging();
}

TDrawWindow* NewDocumentWindow(TMainForm& frame, const std::string& caption) {
  TDrawWindow* window = TDrawWindow::Create(frame, frame.Profile(), frame.RenderMode());
  if (!window) return nullptr;
  // The new window is already in the area and counts itself, so a size of 1 means there is no
  // other.
  if (frame.Profile().childWinMax && frame.Area().subWindowList().size() == 1)
    window->SubWindow()->showMaximized();
  if (!caption.empty()) window->setWindowTitle(QString::fromStdString(caption));
  return window;
}

bool CreateDocument(TMainForm& frame, int32_t width, int32_t height, const std::string& name,
                    bool transparent, bool noBackground, int32_t resolution) {
  TDrawWindow* window = NewDocumentWindow(frame);
  // The window test comes first and short-circuits, so the builder is not asked for a paper that
  // does not exist. Both failures share the branch below.
  if (!window || !IDocumentBuilder::Of(window->Paper())
                      .NewCanvas(name, window->FlowImage(), width, height, resolution, noBackground,
                                 transparent)) {
    DiscardWindow(window);
    ShowWarning(Text(TextId::NewWindowFailed));
    return false;
  }
  TPaper& paper = window->Paper();
  IDocumentSession& session = IDocumentSession::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  // The canvas must exist before this point: the stroke manager, the layer selection and the
  // sizing all work on what NewCanvas built.
  session.CreateStrokeManager();
  work.SelectLayer(window->FlowImage(), 0);
  window->UpdateTitle(false);
  window->SizeToCanvas(true);
  QMdiSubWindow* sub = window->SubWindow();
  // SizeToCanvas has run by now. A window still maximised tries to fit the zoom to itself, and
  // centres if that fails; any other keeps its zoom and is centred.
  if (sub && sub->isMaximized() && window->Viewport().AutoFitApplies()) {
    // The flag is passed inverted: with AutoSizeAdjust 5, 5 & 4 is 4 and the argument is false;
    // with 3 it is 0 and the argument is true.
    if (!window->Viewport().FitZoomToWindow(false, (frame.Profile().AutoSizeAdjust & 4) == 0))
      window->Viewport().CentreScroll();
  } else {
    window->Viewport().CentreScroll();
  }
  // Drawn after zoom and scroll have settled, so the view is built once at its final position.
  window->Viewport().RefreshView(true);
  window->RefreshViewAndPanels(false, false, 1);
  return true;
}

bool NewDocumentFromDialog(TMainForm& frame) {
  // Kept apart from the dialog's value, which the user may empty; the check after the dialog puts
  // this name back.
  const std::string untitled = MakeUntitledName();
  TNewDocumentValue value;
  value.Name = untitled;
  if (!RunNewDocumentDialog(value, frame.Profile(), WindowHandleOf(&frame), &frame)) return false;
  if (value.Name.empty()) value.Name = untitled;
  // The fixed false is noBackground: the dialog's answer can ask for transparency but not for a
  // missing background.
  return CreateDocument(frame, value.Width, value.Height, value.Name, value.Transparent, false,
                        value.Resolution);
}

bool NewDocumentFromClipboard(TMainForm& frame) {
  // Fetched before a window is made, so a clipboard without a picture opens nothing.
  std::unique_ptr<TMTC> image = ClipboardImage(WindowHandleOf(&frame));
  if (!image) return false;
  TDrawWindow* window = NewDocumentWindow(frame);
  if (!window) return false;
  const std::string name = FormatText(TextId::PastedDocumentName, {NextUntitledNumber()});
  // The last argument keeps the name from becoming a file path. The document is called by its
  // paste name, yet a plain save still asks where to put it.
  if (!OpenImageAsDocument(*window, &name, *image, true, true, 0, false)) {
    DiscardWindow(window);
    return false;
  }
  return true;
}

bool OpenWithDialog(TMainForm& frame) {
  CAppProfile& profile = frame.Profile();
  // The folder and filter are copies. A cancelled dialog returns before they are written back, so
  // the profile stays as it was.
  std::string path, folder = profile.loadPath;
  int32_t filter = profile.pictLoadExtIdx;
  if (!ExecuteFileDialog(path, fkImageOpen, "", &folder, &filter)) return false;
  // Stored before the file is opened, so the folder is remembered even when the chosen file turns
  // out to be unreadable.
  profile.loadPath = folder;
  profile.pictLoadExtIdx = filter;
  return frame.openDocument(path) != nullptr;
}

bool OpenEventWithDialog(TMainForm& frame) {
  if (!CanOpenDocuments(frame)) return false;
  CAppProfile& profile = frame.Profile();
  // A reference, so what the dialog writes goes straight into the profile. FileIODir 2 or 3 picks
  // eventPath, 0 or 1 picks loadPath.
  std::string& folder = (profile.FileIODir & 2) ? profile.eventPath : profile.loadPath;
  std::string path;
  bool paused = false;
  if (!ExecuteEventOpenDialog(path, paused, "", &folder, &profile.eventLoadExtIdx)) return false;
  if (!CheckFileExists(path, true)) return false;
  TDrawWindow* window = nullptr;
  // Must exist before the opener runs, so that a cancel during the opening is noticed and the
  // warning below is held back.
  ScopedCancelWatch cancel;
  const uint8_t kind = GetFileKind(path);
  if (kind == fkQde) {
    window = OpenQdeFile(frame, path);
  } else if (kind == fkKes || kind == fkKe3 || kind == fkKe4) {
    window = OpenEventFile(frame, path);
    if (window && paused && EventFilePlayers().pausePlayback) EventFilePlayers().pausePlayback(*window);
  }
  // A file that is no event kind reaches neither branch, leaves the window null and ends here as
  // well.
  if (!window && !cancel.Cancelled()) ShowWarning(Text(TextId::EventFileOpenFailed));
  return window != nullptr;
}

bool OverwriteSave(TMainForm& frame) {
  TDrawWindow* window = ActiveDrawWindow(frame);
  if (!window) return false;
  // True tells the caller that nothing failed, although nothing was written. Declining the
  // overwrite question gives the same answer.
  if (window->IsEventBusy()) return true;
  if (window->FilePath().empty()) return SaveAs(*window);
  const std::string path = window->FilePath();
  const bool silent = frame.Profile().silentFileIO;
  if (!silent && AskConfirm(FormatText(TextId::OverwriteSaveQuestion, {path}), kButtonYes | kButtonNo) !=
                     kResultYes)
    return true;
  ScopedCancelWatch cancel;
  // Messages are switched off because this function reports the outcome itself: in the status bar
  // when silentFileIO is set, otherwise in a box.
  const bool saved = SaveDocumentAs(*window, path, false);
  // A stopped save returns before both messages, so the user is not told of a failure they asked
  // for.
  if (cancel.Cancelled()) return false;
  if (saved) {
    const std::string message = FormatText(TextId::OverwriteSaved, {path});
    if (silent)
      frame.SetStatusText(message, 3);
    else
      ShowInfo(message);
  } else {
    ShowWarning(Text(TextId::OverwriteSaveFailed));
  }
  return saved;
}

bool CloseActiveDocument(TMainForm& frame) {
  TDrawWindow* window = ActiveDrawWindow(frame);
  if (!window || !window->SubWindow()) return false;
  // Unlike DiscardWindow this runs the normal close event, which can be refused; false then means
  // the document is still open.
  return window->SubWindow()->close();
}

QWidget* OpenDocument(TMainForm& frame, const std::string& path) {
  if (!CheckFileExists(path, true)) return nullptr;
  if (!CanOpenDocuments(frame)) return nullptr;
  // An unmodified document is just brought forward. Its file is read again only when it has
  // changes and the user agrees to lose them.
  if (TDrawWindow* open = FindDocumentByPath(frame, path)) {
    frame.AddRecentFile(path);
    // Activated before the question is asked, so the user sees the document whose changes are at
    // stake.
    if (QMdiSubWindow* sub = open->SubWindow()) frame.Area().setActiveSubWindow(sub);
    open->setFocus();
    if (!open->State().Modified() ||
        AskConfirm(FormatText(TextId::ReloadDiscardQuestion, {path}), kButtonYes | kButtonNo) !=
            kResultYes)
      return open;
    DiscardWindow(open);
  }
  // Set after the question above, so the wait cursor does not stand over a box that needs an
  // answer.
  ScopedWaitCursor wait;
  bool keepPath = true;
  TDrawWindow* window = OpenByKind(frame, path, GetFileKind(path), keepPath);
  if (!window) return nullptr;
  if (keepPath) window->State().SetFilePath(path);
  // Set even when the path is not kept. A 12000 pixel wide "/p/big.png" leaves the window's path
  // empty, but Save As still proposes "big.png" in "/p/".
  TPaperState::Of(window->Paper()).FileName = path;
  window->UpdateTitle(false);
  // A window whose playback has started is left alone here.
  if (!window->State().IsPlaying()) IDocumentSession::Of(window->Paper()).CreateStrokeManager();
  frame.AddRecentFile(path);
  return window;
}

void OpenDroppedFiles(TMainForm& frame, const std::vector<std::string>& paths) {
  ScopedWaitCursor wait;
  for (const std::string& path : paths) {
    // One watch for each file, so cancelling one does not silence the warning for a later one. A
    // failure does not end the loop.
    ScopedCancelWatch cancel;
    if (CheckFileExists(path, true) && !frame.openDocument(path) && !cancel.Cancelled())
      ShowWarning(FormatText(TextId::DroppedFileOpenFailed, {path}));
  }
}

void OpenRecentFile(TMainForm& frame, const std::string& path) {
  ScopedCancelWatch cancel;
  // A cancelled open says nothing about the file, so the entry stays in the list.
  if (!frame.openDocument(path) && !cancel.Cancelled()) frame.RemoveRecentFile(path);
}

void OpenOnAreaDoubleClick(TMainForm& frame) {
  // A filter on the area's empty background: document windows are its
  // sub-windows' children and never reach it.
  class DoubleClickFilter final : public QObject {
   public:
    DoubleClickFilter(TMainForm& frame, QObject* parent) : QObject(parent), frame_(frame) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::MouseButtonDblClick) {
        OpenWithDialog(frame_);
        // The event stops here; everything else takes the base class's route below.
        return true;
      }
      return QObject::eventFilter(watched, event);
    }

   private:
    TMainForm& frame_;
  };
  QWidget* viewport = frame.Area().viewport();
  // The viewport is the filter's parent and deletes it. The filter holds the frame by reference,
  // so the frame has to outlive the viewport.
  viewport->installEventFilter(new DoubleClickFilter(frame, viewport));
}

// ---- the openers --------------------------------------------------------------------------

TDrawWindow* OpenKpiFile(TMainForm& frame, const std::string& path) {
  // The lambda captures nothing and so converts to the plain function pointer OpenLayered takes.
  // It drops the third argument, so a failed read is reported by its code.
  return OpenLayered(frame, path, [](const std::string& file, TPaper& paper, TUnsupportedContent*) {
    return LoadImageFile(file, paper);
  });
}

TDrawWindow* OpenPsdFile(TMainForm& frame, const std::string& path) {
  return OpenLayered(frame, path, &LoadPsdFile);
}

TDrawWindow* OpenImageFile(TMainForm& frame, const std::string& path, bool* cut) {
  int32_t resolution = 0;
  TUnsupportedContent unsupported;
  // The picture is read before any window is made, so a bad file does not flash an empty document.
  std::unique_ptr<TMTC> image = ImportImageFile(path, &resolution, &unsupported);
  if (!image) {
    // Damaged, cut short, not the kind its name says, or of a kind the
    // readers do not take (named when the reader knew it): the reader
    // tells no one, so the refusal is said here.
    const std::string why = UnsupportedContentText(unsupported);
    if (why.empty())
      ShowWarning(FormatText(TextId::PictureReadFailed, {path}));
    else
      ShowWarning(FormatText(TextId::PictureUnsupported, {why, path}));
    return nullptr;
  }
  TDrawWindow* window = NewDocumentWindow(frame);
  if (!window) return nullptr;
  // A picture beyond the largest side opens cut; its own file must not be
  // overwritten with the cut picture, so the window keeps no path.
  const bool tooLarge = image->Width > kMaxOpenedSide || image->Height > kMaxOpenedSide;
  if (!OpenImageAsDocument(*window, &path, *image, false, false, resolution, !tooLarge)) {
    DiscardWindow(window);
    return nullptr;
  }
  window->SetModified(false);
  if (tooLarge) ShowWarning(FormatText(TextId::PictureCutWarning, {path}));
  // Reached only on success; on the failing paths the caller's flag keeps its earlier value.
  if (cut) *cut = tooLarge;
  return window;
}

TDrawWindow* OpenQdbFile(TMainForm& frame, const std::string& path) {
  // The stream lives in its own block and is closed before an importer runs. A file shorter than
  // four bytes fails the read and is reported as unreadable.
  char head[4] = {};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(head, sizeof head)) {
      ShowWarning(FormatText(TextId::PictureReadFailed, {path}));
      return nullptr;
    }
  }
  // The length is given because the four bytes carry no closing zero. The first signature ends in
  // a space that belongs to it.
  const std::string magic(head, sizeof head);
  if (magic != "QDB " && magic != "QDB2") {
    ShowWarning(FormatText(TextId::OpenRefusedWithPath, {Text(TextId::UnknownFormatWarning), path}));
    return nullptr;
  }
  TDrawWindow* window = NewDocumentWindow(frame);
  if (!window) return nullptr;
  window->update();
  const bool read = magic == "QDB2" ? ImportOlderImage(window->Paper(), window->FlowImage(), path,
                                                      window->EventStream())
                                    : ImportOlderImageQDB(window->Paper());
  if (!read) {
    DiscardWindow(window);
    // The importers answer only yes or no, so a fixed code stands in the message.
    WarnOpenFailed(path, 1);
    return nullptr;
  }
  ShowWarning(Text(TextId::OlderEventsIgnoredWarning));
  // Whatever the importer put into the stream is dropped before the layout, so the document starts
  // as a picture without a record.
  window->EventStream().Clear();
  AfterDocumentLoaded(*window);
  IDocumentSession::Of(window->Paper()).CreateStrokeManager();
  window->SetModified(false);
  return window;
}

TDrawWindow* OpenQdeFile(TMainForm& frame, const std::string& path) {
  TDrawWindow* window = NewDocumentWindow(frame);
  if (!window) {
    ShowWarning(Text(TextId::NewWindowFailed));
    return nullptr;
  }
  const auto& play = EventFilePlayers().playOlderFile;
  // An unset player counts as a failure. The number includes the window just made: with two
  // documents open before, the player gets 3.
  if (!play || !play(*window, path, static_cast<int32_t>(OpenDocumentWindows(frame).size()))) {
    DiscardWindow(window);
    ShowWarning(FormatText(TextId::OpenRefusedWithPath, {Text(TextId::EventFileOpenFailed), path}));
    return nullptr;
  }
  return window;
}

TDrawWindow* OpenEventFile(TMainForm& frame, const std::string& path) {
  TDrawWindow* window = NewDocumentWindow(frame);
  if (!window) {
    ShowWarning(Text(TextId::NewWindowFailed));
    return nullptr;
  }
  const auto& play = EventFilePlayers().playEventFile;
  // Nothing is said here when playing fails; OpenEventWithDialog and OpenDroppedFiles give the
  // warning unless the user cancelled.
  if (!play || !play(*window, path)) {
    DiscardWindow(window);
    return nullptr;
  }
  return window;
}

}  // namespace kp
