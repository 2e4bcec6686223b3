// The execute handlers of the main window's commands, bound to the command
// table's dispatcher (which runs one only while its update rule allows it),
// and the status bar's popups.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <filesystem>

#include "app/document_open.h"
#include "app/document_save.h"
#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "app/tablet_input.h"
#include "dialogs/about_box.h"
#include "dialogs/color_mask_dialog.h"
#include "dialogs/layer_dialogs.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/preset_file_dialog.h"
#include "dialogs/selection_dialogs.h"
#include "dialogs/size_dialogs.h"
#include "dialogs/value_dialogs.h"
#include "document/command_context.h"
#include "document/commands/canvas.h"
#include "document/commands/fills.h"
#include "document/commands/image_transform.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/layer_transform.h"
#include "document/commands/links.h"
#include "document/commands/mask_list.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/selection.h"
#include "document/commands/visibility.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "files/clipboard.h"
#include "filters/filter_commands.h"
#include "filters/old_filters.h"
#include "model/dialog_memory.h"
#include "paint/stroke.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

namespace {

// What the handlers of one command family share: the active window, its
// document, flow image and current layer.
struct TCmdTarget {
  // Borrowed references: the handler macro builds this struct on its stack for one command, so
  // nothing may keep it or its references after the handler returns.
  TDrawWindow& window;
  TPaper& paper;
  // May be null: handlers that dereference the flow image test it first, and the others pass the
  // pointer on as it is.
  TFlowImage* flow;
  // The current layer's and mask's indices as they were when the handler started. They are not
  // read again after a command ran, so a handler that runs a second command after adding, deleting
  // or moving a layer would have to fetch them anew.
  int32_t layer;
  int32_t mask;
  // The command's context: a person's command on the window's work image.
  TCommandContext command;
  // What the commands run here changed (TCommandChange bits).
  uint32_t changes = 0;

  // A command run on the document (with the handler's context unless one
  // is given); what it changed is kept when it ran.
  bool Run(IDocumentCommand&& run) { return Run(std::move(run), command); }
  // Takes a temporary command, runs it on the paper and reports whether it ran. The bits are or-ed
  // together, so a handler may run several commands and refresh once. A command that fails returns
  // false and leaves the bits gathered so far as they were.
  bool Run(IDocumentCommand&& run, const TCommandContext& context) {
    if (!run.Run(paper, context)) return false;
    // The change bits are asked for after the run, from the same object, which is why the
    // temporary has to live until here.
    changes |= run.Changes();
    return true;
  }
};

// After an operation that changed the document: the window redraws what
// its commands said they changed; one that ran its command elsewhere (a
// dialog's, the clipboard's) redraws the view and every panel.
void RefreshAfterCommand(TCmdTarget& t) {
  // Zero means that no command went through Run, or that the one that did named no change. Both
  // cases take the wide redraw below, so an operation that reports nothing still becomes visible.
  if (t.changes)
    t.window.RefreshAfterCommand(t.changes);
  else
    t.window.RefreshViewAndPanels(false, true, 1);
}

// The web pages of the help menu and the upload command.

}  // namespace

namespace {

// After a command that gave the canvas a new size: the fit or the
// window's size, then what the command changed.
void FitAfterCanvasChange(TDrawWindow& window, const IDocumentCommand& command) {
  // The window's geometry comes first: with automatic fit the zoom adapts to the window, otherwise
  // the window adapts to the canvas. The picture is composed after that, for the final zoom and
  // size.
  if (window.Viewport().AutoFitApplies())
    window.Viewport().FitZoomToWindow(true, true);
  else
    window.SizeToCanvas(false);
  // The view is composed again at the new canvas size before the panels are told of the change.
  window.Viewport().RecompositeAndRefresh();
  window.RefreshAfterCommand(command.Changes());
}

}  // namespace

// Applies the resolution dialog's values to the whole picture: first the pixel size, as an
// undoable resample, then the resolution. Returns false only when the resample fails, and then the
// resolution is left alone too, so the two values are not applied by halves. Values equal to the
// present ones do nothing and return true.
bool ApplyResolutionChange(TDrawWindow& window, const TResolutionValue& value) {
  TPaper& paper = window.Paper();
  // Either side differing is enough. From 800 x 600 at 72 to 800 x 600 at 300, the resample is
  // skipped and only the resolution is stored; from 800 x 600 to 1600 x 600 the command runs.
  if (value.Width != TPaperState::Of(paper).CanvasWidth() ||
      value.Height != TPaperState::Of(paper).CanvasHeight()) {
    CResampleCommand resample(value.Width, value.Height, true);
    if (!resample.Run(paper, TCommandContext::Interactive(window.FlowImage()))) return false;
    FitAfterCanvasChange(window, resample);
  }
  // The resolution alone stays unrecorded and not undoable, but the
  // document has changed: closing it asks.
  if (value.Resolution != TPaperState::Of(paper).Resolution) {
    // Written straight into the paper's state with no command, so no change bits exist for it and
    // the modified mark has to be set by hand.
    TPaperState::Of(paper).Resolution = value.Resolution;
    window.SetModified(true);
  }
  // Also reached when nothing differed: true means that the document now has the values asked for,
  // not that it changed.
  return true;
}

// ---- the forwarding commands ---------------------------------------------------------------

bool TMainCommands::ShowHelp() {
  // The conditions run from left to right: a path must be set, must name a regular file, and must
  // be accepted by the shell. The first one that fails leads to the same warning with the path in
  // it. The error_code form is used so that an unreadable path gives false here instead of an
  // exception.
  const std::string path = helpFilePath();
  std::error_code error;
  if (!path.empty() && std::filesystem::is_regular_file(path, error) && shellOpen(path)) return true;
  ShowWarning(FormatText(TextId::HelpOpenFailedWarning, {path}));
  return false;
}

// An address missing from the settings comes back as an empty string; then nothing is opened and
// the result is false, without a message to the user.
bool TMainCommands::OpenHomePage() {
  const std::string url = HomePageUrl();
  return !url.empty() && navigateUrl(url);
}

bool TMainCommands::OpenUploadPage() {
  const std::string url = UploadPageUrl();
  return !url.empty() && navigateUrl(url);
}

// The empty default makes a missing setting and an empty one the same case for the callers, which
// test only for empty.
std::string TMainCommands::HomePageUrl() const { return Settings().StringOr("web", "homePageUrl", ""); }
std::string TMainCommands::UploadPageUrl() const { return Settings().StringOr("web", "uploadPageUrl", ""); }

// Works without an open document too: the window pointer may be null, and only the hook that
// reapplies document settings depends on it. Returns false when the dialog reports that it was not
// accepted, and the slider orientation is then not applied.
bool TMainCommands::ShowPreferences() {
  TDrawWindow* window = Window();
  TPreferenceHooks hooks;
  hooks.ReloadToolCursors = [this] { reloadToolCursors(); };
  // The window that was active takes its grid, undo depth and scroll bars
  // again, as on its activation.
  QPointer<TDrawWindow> active(window);
  // The hook holds a QPointer by value, which turns null if the window is destroyed while the
  // dialog is open. A plain pointer would dangle in that case.
  hooks.ReapplyDocumentSettings = [active] {
    if (active) active->ReloadViewSettings(false);
  };
  // The dialog works on the form's own profile, so the slider setting read on the next line is the
  // one just chosen.
  if (!RunPreferenceDialog(hooks, form_.Profile(), FileDialogs(), preferencesMemory_, &form_)) return false;
  applySliderOrientation(form_.Profile().UseVertSlider);
  return true;
}

// Changes the canvas around the picture, with an anchor that says where the old content stays;
// resampling the pixels is the job of ChangeResolution. Returns false when editing is refused, the
// dialog is cancelled or the command fails.
bool TMainCommands::ChangeImageSize() {
  TDrawWindow* window = Window();
  if (!window || !window->CanEditDocument(false, false, true)) return false;
  TPaper& paper = window->Paper();
  // The dialog starts from the present size with anchor cell 4, the middle of the 3 x 3 grid.
  TImageSizeValue value{TPaperState::Of(paper).CanvasWidth(), TPaperState::Of(paper).CanvasHeight(),
                        4};
  if (!RunImageSizeDialog(value, TPaperState::Of(paper).Resolution, &form_)) return false;
  // The same size changes nothing: no event, no undo.
  if (value.Width == TPaperState::Of(paper).CanvasWidth() &&
      value.Height == TPaperState::Of(paper).CanvasHeight())
    return true;
  window->update();
  // Lasts until the function returns, so it covers both the resize and the fitting of the window
  // after it. It is created after the dialog has closed.
  ScopedWaitCursor wait;
  // The dialog's anchor cells are row-major, the document's column-major.
  static constexpr uint8_t kColumnMajor[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
  // Cell 5 is row 1, column 2 in the dialog; counted by columns it is 2 * 3 + 1 = 7, which is what
  // the table holds at index 5. The clamp keeps a value outside 0 to 8 from reading past the
  // table's ends.
  const uint8_t anchor = kColumnMajor[std::clamp(value.Anchor, 0, 8)];
  CCanvasSizeCommand resize(value.Width, value.Height, anchor, true);
  if (!resize.Run(paper, TCommandContext::Interactive(window->FlowImage()))) return false;
  FitAfterCanvasChange(*window, resize);
  return true;
}

// Asks for a new pixel size and resolution and hands them to ApplyResolutionChange, which decides
// what has to be done. The edit check comes before the dialog, so a refused document never shows
// it.
bool TMainCommands::ChangeResolution() {
  TDrawWindow* window = Window();
  if (!window || !window->CanEditDocument(false, false, true)) return false;
  TPaper& paper = window->Paper();
  TResolutionValue value{TPaperState::Of(paper).CanvasWidth(),
                         TPaperState::Of(paper).CanvasHeight(), TPaperState::Of(paper).Resolution};
  // Cancelling ends the expression before anything is applied. The values are changed in place by
  // the dialog, so the second call sees the user's choice.
  return RunResolutionDialog(value, 0, &form_) && ApplyResolutionChange(*window, value);
}

// Gives the canvas a new background colour through an undoable command path of its own and redraws
// what that command reports. It checks the window and the edit permission itself, because callers
// need not have done so.
bool TMainCommands::SetCanvasColor(uint32_t colour) {
  TDrawWindow* window = Window();
  if (!window || !window->CanEditDocument(false, false, true)) return false;
  TPaper& paper = window->Paper();
  // A paper without an area has no background to colour; the command is not run on it.
  if (TPaperState::Of(paper).CanvasWidth() <= 0 || TPaperState::Of(paper).CanvasHeight() <= 0)
    return false;
  CBackgroundColourCommand background(colour);
  if (!background.Run(paper, TCommandContext::Interactive(nullptr))) return false;
  window->RefreshAfterCommand(background.Changes());
  return true;
}

// Layer commands have to be bound before filter commands: BindLayerCommands takes the flip and
// half-turn rows of the filter menu, and BindFilterCommands skips actions that are already bound.
// In the reverse order those rows would be given to ExecFilter first.
void TMainCommands::BindHandlers() {
  BindFileCommands();
  BindEditCommands();
  BindLayerCommands();
  BindSelectionAndViewCommands();
  BindPlaybackWindowHelpCommands();
  BindFilterCommands();
  BindDeviceCommands();
}

// A handler of the active window: nothing without one.
#define KP_WINDOW_HANDLER(...)                                    \
  [=, this](const TCommandEntry& cmdEntry) {                      \
    (void)cmdEntry;                                               \
    TDrawWindow* w = Window();                                    \
    if (!w) return;                                               \
    TCmdTarget t{*w,                                              \
                 w->Paper(),                                      \
                 w->FlowImage(),                                  \
                 TPaperState::Of(w->Paper()).CurrentLayerIndex(), \
                 TPaperState::Of(w->Paper()).CurrentMaskIndex(),  \
                 TCommandContext::Interactive(w->FlowImage())};   \
    (void)t;                                                      \
    __VA_ARGS__;                                                  \
  }

// Two kinds of handler are bound here. Those that get the form also work without an open document,
// such as new, open and exit; those made with the macro do nothing when no window is active.
void TMainCommands::BindFileCommands() {
  TCommandDispatcher& d = dispatcher_;
  d.Bind("ActFileNew", [this](const TCommandEntry&) { NewDocumentFromDialog(form_); });
  d.Bind("ActFileNewFromCB", [this](const TCommandEntry&) { NewDocumentFromClipboard(form_); });
  d.Bind("ActFileOpen", [this](const TCommandEntry&) { OpenWithDialog(form_); });
  d.Bind("ActEventOpen", [this](const TCommandEntry&) { OpenEventWithDialog(form_); });
  d.Bind("ActFileClose", [this](const TCommandEntry&) { CloseActiveDocument(form_); });
  d.Bind("ActFileSave", [this](const TCommandEntry&) { OverwriteSave(form_); });
  d.Bind("ActFileSaveAs", KP_WINDOW_HANDLER(SaveAs(t.window)));
  // Without a playback host the command silently does nothing, here and in the two other event
  // commands that ask for one.
  d.Bind("ActEventSaveAs", KP_WINDOW_HANDLER({
           if (TPlaybackHost* host = CurrentPlaybackHost()) host->ControlOf(t.window).SaveEvents(false);
         }));
  // The question is asked before anything is written, and any answer but yes leaves. The true
  // passed to SaveEvents is the one difference from the ordinary event save above.
  d.Bind("actFileSaveEventGuard", KP_WINDOW_HANDLER({
           if (AskConfirm(FormatText(TextId::ProtectEventsQuestion, {MakerSiteName()}), kButtonYes | kButtonNo) !=
               kResultYes)
             return;
           if (TPlaybackHost* host = CurrentPlaybackHost()) host->ControlOf(t.window).SaveEvents(true);
         }));
  // The path is copied out of the window before the document is opened again from it, so it stays
  // valid whatever happens to the window meanwhile. A document that has no path yet is left as it
  // is.
  d.Bind("ActFileRevert", KP_WINDOW_HANDLER({
           const std::string path = t.window.FilePath();
           if (!path.empty()) OpenDocument(form_, path);
         }));
  // The first argument lets this pass under the paper lock: saving a layer to a file reads it and
  // does not edit it.
  d.Bind("ActLyrSaveAs", KP_WINDOW_HANDLER({
           if (t.window.CanEditDocument(true, false, true)) SaveLayerAs(t.window, t.layer);
         }));
  d.Bind("ActFileSaveAuto", KP_WINDOW_HANDLER(SaveAutoNamed(t.window)));
  d.Bind("ActEventUpload", [this](const TCommandEntry&) { OpenUploadPage(); });
  // Asks the form to close instead of ending the process, so the form's own close handling takes
  // part.
  d.Bind("ActFileExit", [this](const TCommandEntry&) { form_.close(); });
}

void TMainCommands::BindEditCommands() {
  TCommandDispatcher& d = dispatcher_;
  // Undo and redo; the navigator learns the canvas size again (an undone
  // canvas change gives the old one) and the view follows a new size. The
  // window redraws what the command that made the record said it changes;
  // a record that did not say redraws the view and every panel.
  const auto undoRedo = [this](bool undo) {
    // One handler body serves both directions; the flag is copied into the handler. The canvas
    // size is noted before the step and compared after it: undoing a crop from 800 x 600 to 400 x
    // 600 changes the width, so the canvas size bit is added to the record's own bits. When there
    // is no step to take, the handler returns before any redraw.
    return KP_WINDOW_HANDLER({
      IDocumentHistory& history = IDocumentHistory::Of(t.paper);
      const int32_t width = TPaperState::Of(t.paper).CanvasWidth(),
                    height = TPaperState::Of(t.paper).CanvasHeight();
      TRectLTRB rect{};
      if (!(undo ? history.Undo(t.flow, t.layer, rect) : history.Redo(t.flow, t.layer, rect))) return;
      const bool resized = TPaperState::Of(t.paper).CanvasWidth() != width ||
                           TPaperState::Of(t.paper).CanvasHeight() != height;
      t.window.NavigatorCanvasSize(TPaperState::Of(t.paper).CanvasWidth(),
                                   TPaperState::Of(t.paper).CanvasHeight());
      const uint32_t changes = history.LastStepChanges();
      if (changes)
        t.window.RefreshAfterCommand(changes | (resized ? kChangesCanvasSize : 0u));
      else
        t.window.RefreshViewAndPanels(resized, true, 1);
    });
  };
  d.Bind("ActEditUndo", undoRedo(true));
  d.Bind("ActEditRedo", undoRedo(false));
  // Refused while events are being handled or a recording plays. The history is thrown away only
  // after a yes, since no command can bring it back.
  d.Bind("ActEditUndoClear", KP_WINDOW_HANDLER({
           if (t.window.IsEventBusy() || t.window.State().IsPlaying()) return;
           if (AskConfirm(Text(TextId::ClearUndoQuestion), kButtonYes | kButtonNo) != kResultYes) return;
           IDocumentHistory::Of(t.paper).DiscardUndoHistory();
         }));
  // Permission, command and redraw form a chain: a refused edit does not start the command, and a
  // failed command does not redraw.
  d.Bind("ActEditCut", KP_WINDOW_HANDLER({
           if (t.window.CanEditDocument(false, false, true) &&
               t.Run(CCutSelectionCommand(t.layer, t.mask)))
             RefreshAfterCommand(t);
         }));
  // The layer, or its selected part, with its attributes; the whole picture.
  d.Bind("ActEditCopyLayer", KP_WINDOW_HANDLER(CopyLayerToClipboard(WindowHandleOf(&form_), t.paper, t.layer)));
  d.Bind("ActEditCopyImage", KP_WINDOW_HANDLER(CopyPictureToClipboard(WindowHandleOf(&form_), t.paper)));
  // The paste returns its change bits directly instead of going through Run. Zero counts as
  // nothing pasted, and nothing is redrawn.
  d.Bind("ActEditPasteNew", KP_WINDOW_HANDLER({
           if (!t.window.CanEditDocument(false, false, true)) return;
           if (const uint32_t changes =
                   PasteClipboardAsNewLayer(WindowHandleOf(&form_), t.paper, t.command))
             t.window.RefreshAfterCommand(changes);
         }));
  // Fills with the colour of the window's current stroke settings; without them the colour is 0.
  d.Bind("ActEditFill", KP_WINDOW_HANDLER({
           const TStroke* stroke = t.window.CurrentStroke();
           t.window.FillCurrentLayer(t.layer, stroke ? stroke->Color() : 0, true, true);
         }));
  // Delete has two meanings. Where a selection can be filled, it is painted with the paper's
  // background colour; otherwise the whole current layer is cleared. The selection is tried first,
  // because clearing the layer would also remove what lies outside it.
  d.Bind("ActEditDelete", KP_WINDOW_HANDLER({
           if (CanFillSelection(t.window)) {
             t.window.FillSelection(t.layer, TPaperState::Of(t.paper).BackgroundColor(), true,
                                    true);
           } else if (t.window.CanEditDocument(true, false, true) &&
                      t.Run(CClearLayerCommand(t.layer))) {
             // Needed in this branch alone: the clear went through Run, so its change bits are in
             // the target.
             RefreshAfterCommand(t);
           }
         }));
  // The preset files are edited apart from the tool window's sets.
  d.Bind("ActEditPresetFile", [this](const TCommandEntry&) { ShowPresetFileEditor(&form_); });
  d.Bind("ActEventRecStop", KP_WINDOW_HANDLER({
           if (TPlaybackHost* host = CurrentPlaybackHost()) host->ControlOf(t.window).StopRecording(true);
         }));
  // Takes the colour of the current stroke settings; SetCanvasColor then makes the edit check
  // itself.
  d.Bind("ActImgCanvasCol", KP_WINDOW_HANDLER({
           // Only while the colour is shown (the command's update asks it too).
           const TStroke* stroke = t.window.CurrentStroke();
           if (stroke && TPaperState::Of(t.paper).ShowBackgroundColor)
             SetCanvasColor(stroke->Color());
         }));
  // The image operations on every layer.
  const auto image = [this](int32_t operation) {
    // One handler body for the six image operations; the number is copied in and chosen when the
    // command runs. Without an undo manager the undo records are cleared whether or not the
    // operation succeeded. The redraw comes last and only after success.
    return KP_WINDOW_HANDLER({
      if (!t.window.CanEditDocument(false, false, true)) return;
      bool done = false;
      switch (operation) {
        case 0:
          done = t.Run(CTransformLayersCommand(kImageFlipVertical, false));
          break;
        case 1:
          done = t.Run(CTransformLayersCommand(kImageFlipHorizontal, false));
          break;
        case 2:
          // True is the turn bound to 90 degrees, false below the one bound to 270. These two have
          // a command of their own, as a quarter turn swaps width and height: 800 x 600 becomes
          // 600 x 800.
          done = t.Run(CRotateImageCommand(true));
          break;
        case 3:
          done = t.Run(CTransformLayersCommand(kImageTurnHalf, false));
          break;
        case 4:
          done = t.Run(CRotateImageCommand(false));
          break;
        case 5:
          done = t.Run(CTransformLayersCommand(kImageInvertColours, false));
          break;
      }
      if (!IDocumentHistory::Of(t.paper).HasUndoManager())
        IDocumentHistory::Of(t.paper).ClearAllUndo();
      if (done) t.window.RefreshAfterCommand(t.changes);
    });
  };
  // The numbers given here are the case labels of the switch above; a new operation needs both,
  // since a number without a case leaves done false and changes nothing.
  d.Bind("ActImgFlipV", image(0));
  d.Bind("ActImgFlipH", image(1));
  d.Bind("ActImgRot90", image(2));
  d.Bind("ActImgRot180", image(3));
  d.Bind("ActImgRot270", image(4));
  d.Bind("ActImgInvert", image(5));
  // Crops the canvas to the bounds of the current mask. Bounds of left -10, top 20, right 200,
  // bottom 120 give a rectangle at -10, 20 of 210 x 100; cut to an 800 x 600 canvas it is 200 x
  // 100 at 0, 20. A mask without content, or one lying wholly outside the canvas, ends the command
  // before anything changes.
  d.Bind("ActImgTrim", KP_WINDOW_HANDLER({
           if (!CmdCanUseSelection(Snapshot(), false)) return;
           const CMaskData* mask = TPaperState::Of(t.paper).CurrentMask();
           if (!mask) return;
           TRectLTRB bounds{};
           if (!mask->ContentBounds(bounds)) return;
           TRectXYWH rect{bounds.l, bounds.t, bounds.r - bounds.l, bounds.b - bounds.t};
           if (!IntersectXYWH(rect, TRectLTRB{0, 0, TPaperState::Of(t.paper).CanvasWidth(),
                                              TPaperState::Of(t.paper).CanvasHeight()}) ||
               rect.w <= 0 || rect.h <= 0)
             return;
           if (!t.Run(CTrimImageCommand(t.layer, rect))) return;
           // The window takes the new canvas's size, as after the crop
           // tool or a quarter turn.
           if (t.window.Viewport().AutoFitApplies())
             t.window.Viewport().FitZoomToWindow(false, (form_.Profile().AutoSizeAdjust & 4) == 0);
           t.window.RefreshAfterCommand(t.changes);
           t.window.SetModified(true);
           t.window.Viewport().InvalidateView(false);
         }));
  d.Bind("ActImgSize", [this](const TCommandEntry&) { ChangeImageSize(); });
  // Resamples the picture, in contrast to the command above, which moves only the canvas edges.
  d.Bind("ActImgReso", [this](const TCommandEntry&) { ChangeResolution(); });
  d.Bind("ActEditOpt", [this](const TCommandEntry&) { ShowPreferences(); });
}


// Most handlers here are an operation wrapped by layerOp, which does the edit check before it and
// the redraw after it. The operation therefore only has to say by its result whether something is
// to be redrawn.
void TMainCommands::BindLayerCommands() {
  TCommandDispatcher& d = dispatcher_;
  // A layer operation that needs Edit (lockFree: the paper lock ignored);
  // the view and panels follow a change.
  const auto layerOp = [this](bool lockFree, std::function<bool(TCmdTarget&)> op) {
    // The operation and the lock flag are copied into the handler, which outlives this function.
    // An operation that returns false, for a failed command or a cancelled dialog, causes no
    // redraw.
    return KP_WINDOW_HANDLER({
      if (!t.window.CanEditDocument(lockFree, false, true)) return;
      if (op(t)) RefreshAfterCommand(t);
    });
  };
  // The new layer goes in directly above the current one, at index + 1. A name left as it was
  // offered is passed on as an empty string, so the command can tell it from one the user typed.
  // The opacity is clamped before the cast, because a value of 300 would otherwise wrap to 44.
  d.Bind(
      "ActLyrNew", KP_WINDOW_HANDLER({
        if (!TPaperState::Of(t.paper).CanAddLayer(-1)) return;
        const std::string offered = TPaperState::Of(t.paper).LayerManager().NextLayerName();
        TNewLayerValue value;
        value.Name = offered;
        if (!RunNewLayerDialog(value, &form_)) return;
        const std::string name = value.Name == offered ? std::string() : value.Name;
        if (t.Run(CNewLayerCommand(t.layer + 1, TPaperState::Of(t.paper).CanvasWidth(),
                             TPaperState::Of(t.paper).CanvasHeight(), value.BlendRow,
                             static_cast<uint8_t>(std::clamp(value.Opacity, 0, 255)), value.Color,
                             name, true)))
          RefreshAfterCommand(t);
      }));
  // The one-click new layers (the obsolete rows, the panel's button).
  for (const char* name : {"actLyrNewStd", "actLyrNewMul", "actLyrNewAdd", "actLyrNewSub"})
    d.Bind(name, KP_WINDOW_HANDLER({
             if (!TPaperState::Of(t.paper).CanAddLayer(-1)) return;
             if (t.Run(CNewLayerCommand::Above(t.paper, static_cast<uint32_t>(cmdEntry.arg))))
               RefreshAfterCommand(t);
           }));
  // Enabled under the paper lock, but the duplicate itself asks for Edit.
  d.Bind("ActLyrDup", layerOp(false, [](TCmdTarget& t) {
           return t.Run(CDuplicateLayerCommand(t.layer));
         }));
  d.Bind("ActLyrDel", layerOp(false, [](TCmdTarget& t) {
           // The condition stands before the command, so a deletion that the paper does not permit
           // is never started and nothing is redrawn.
           return TPaperState::Of(t.paper).CanDeleteLayer() &&
                  t.Run(CDeleteGroupBaseCommand(t.layer));
         }));
  d.Bind("ActLyrSelDup", layerOp(true, [](TCmdTarget& t) {
           return TPaperState::Of(t.paper).CanLayerFromSelection() &&
                  t.Run(CLayerFromSelectionCommand(t.layer, t.mask, 0, true));
         }));
  d.Bind("ActLyrSelNew", layerOp(true, [](TCmdTarget& t) {
           return TPaperState::Of(t.paper).CanLayerFromSelection() &&
                  t.Run(CLayerFromSelectionCommand(t.layer, t.mask, 0, false));
         }));
  d.Bind("ActLyrClearA", layerOp(true, [](TCmdTarget& t) {
           return t.Run(CLayerAlphaCommand::Fill(t.layer, 0));
         }));
  d.Bind("ActLyrFillA", layerOp(true, [](TCmdTarget& t) {
           return t.Run(CLayerAlphaCommand::Fill(t.layer, 255));
         }));
  d.Bind("ActLyrInvertA", layerOp(true, [](TCmdTarget& t) {
           return t.Run(CLayerAlphaCommand::Invert(t.layer));
         }));
  d.Bind("ActLyrSel2A", layerOp(false, [](TCmdTarget& t) {
           return t.Run(CLayerAlphaCommand::FromSelection(t.layer, t.mask));
         }));
  // Runs with a context that has no flow image, unlike its neighbours, and only on papers whose
  // layers use alpha.
  d.Bind("ActLyrProtectA", layerOp(true, [](TCmdTarget& t) {
           return TPaperState::Of(t.paper).UsesAlphaLayers() &&
                  t.Run(CProtectAlphaCommand(t.layer, -1), TCommandContext::Interactive(nullptr));
         }));
  d.Bind("ActLyrMergeD", layerOp(false, [](TCmdTarget& t) {
           // Whether the layer can be merged down is asked for this very index, the one the
           // command then gets.
           return TPaperState::Of(t.paper).CanMergeDown(t.layer) &&
                  t.Run(CMergeDownCommand(t.layer, 0x30003));
         }));
  d.Bind("actLayerBindLower", layerOp(false, [](TCmdTarget& t) {
           return TPaperState::Of(t.paper).CanMergeDown(t.layer) &&
                  t.Run(CMergeDownCommand::BindLower(t.layer));
         }));
  d.Bind("ActLyrMergeV", layerOp(false, [](TCmdTarget& t) {
           return t.Run(CMergeVisibleCommand(0, 1));
         }));
  d.Bind("ActLyrMergeV2", layerOp(false, [](TCmdTarget& t) {
           return t.Run(CMergeVisibleCommand(1, 0x30003));
         }));
  d.Bind("ActLyrRot90", layerOp(true, [](TCmdTarget& t) {
           return t.Run(CRotateLayer90Command(t.layer, true));
         }));
  d.Bind("ActLyrRot270", layerOp(true, [](TCmdTarget& t) {
           return t.Run(CRotateLayer90Command(t.layer, false));
         }));
  d.Bind("ActLyrRot", layerOp(true, [this](TCmdTarget& t) {
           float angle = 0;
           // The dialog opens inside the operation, so after the edit check. Cancelling gives
           // false, and neither the command nor the redraw follows.
           return RunRotationDialog(angle, &form_) &&
                  t.Run(CRotateLayerCommand(t.layer, angle));
         }));
  d.Bind("ActLyrScale", layerOp(true, [this](TCmdTarget& t) {
           const CLayerData* layer = TPaperState::Of(t.paper).CurrentLayer();
           // A layer without pixel data has no size to offer in the dialog and cannot be scaled.
           if (!layer || !layer->Pixels) return false;
           // The dialog is shared with the picture's resolution command, but here it starts from
           // the layer's own pixel size, which need not be the canvas size.
           TResolutionValue value{layer->Pixels->Width(), layer->Pixels->Height(),
                                  TPaperState::Of(t.paper).Resolution};
           const TResolutionValue old = value;
           if (!RunResolutionDialog(value, 1, &form_)) return false;
           // Only width and height count for a layer. If the user changes nothing but the
           // resolution, the command does not run and the entered resolution is dropped.
           if (value.Width == old.Width && value.Height == old.Height) return false;
           return t.Run(CScaleLayerCommand(t.layer, value.Width, value.Height));
         }));
  // The layer flips and the half turn, shared with the filter menu's rows.
  const auto flip = [&layerOp](int32_t operation) {
    // The number is copied, since the handler runs long after this function has returned. The
    // reference to layerOp is used only while binding, within this function.
    return layerOp(true, [operation](TCmdTarget& t) {
      switch (operation) {
        case 0:
          return t.Run(CTransformLayerCommand(t.layer, kFlipVertical));
        case 1:
          return t.Run(CTransformLayerCommand(t.layer, kFlipHorizontal));
        // The callers pass 3 for the half turn, the same number as in the image operations above;
        // it has no case of its own and arrives here.
        default:
          return t.Run(CTransformLayerCommand(t.layer, kTurnHalf));
      }
    });
  };
  d.Bind("actLyrFlipTB", flip(0));
  // Bound here so that the filter menu's row runs the same command as the layer menu's;
  // BindFilterCommands finds it taken and leaves it.
  d.Bind("actFilterFlipTB", flip(0));
  d.Bind("actLyrFlipLR", flip(1));
  d.Bind("actFilterFlipLR", flip(1));
  d.Bind("actLyrRot180", flip(3));
  d.Bind("actFilterRot180", flip(3));
  d.Bind("ActLyrGroupI", layerOp(false, [](TCmdTarget& t) {
           return t.Run(CLayerLinkCommand(t.layer, true));
         }));
  d.Bind("ActLyrGroupO", layerOp(false, [](TCmdTarget& t) {
           return t.Run(CLayerLinkCommand(t.layer, false));
         }));
  d.Bind("ActLyrMergeG", layerOp(false, [](TCmdTarget& t) {
           // The group's size is read when the command runs, not when it is bound, so links made
           // in between are counted.
           return TPaperState::Of(t.paper).CanMergeLinkGroup(t.layer) &&
                  t.Run(CMergeLinkGroupCommand(t.layer, TPaperState::Of(t.paper).CurrentLinkGroupSize()));
         }));
  d.Bind("ActLyrGroupDel", layerOp(false, [](TCmdTarget& t) {
           return TPaperState::Of(t.paper).CanDeleteLinkGroup(t.layer) &&
                  t.Run(CDeleteLinkGroupCommand(t.layer, TPaperState::Of(t.paper).CurrentLinkGroupSize()));
         }));
  d.Bind("ActLyrTrimOut", layerOp(true, [](TCmdTarget& t) {
           return t.Run(CTrimLayerToCanvasCommand(t.layer));
         }));
  d.Bind("ActLyrOpt",
         KP_WINDOW_HANDLER(if (IItemOptionsEditor* editor =
                                   IDocumentSession::Of(t.paper).Services().optionsEditor)
                               editor->EditLayerOptions(t.paper, t.layer)));
  d.Bind("ActViewCurLyr", layerOp(false, [](TCmdTarget& t) {
           // The visibility commands get a context without the flow image, so the default context
           // of Run is replaced here and in the ones below.
           return t.Run(CLayersVisibilityCommand::ShowOnly(t.layer),
                        TCommandContext::Interactive(nullptr));
         }));
  d.Bind("ActViewAllLyr", layerOp(false, [](TCmdTarget& t) {
           return t.Run(CLayersVisibilityCommand::ShowAll(t.layer, true),
                        TCommandContext::Interactive(nullptr));
         }));
  d.Bind("ActViewNoLyr", layerOp(false, [](TCmdTarget& t) {
           return t.Run(CLayersVisibilityCommand::ShowAll(t.layer, false),
                        TCommandContext::Interactive(nullptr));
         }));
  d.Bind("ActViewFlipLyr", layerOp(false, [](TCmdTarget& t) {
           // The result is not looked at, and true is returned in each case. If the command kept
           // no change bits, the refresh falls back to redrawing the view and every panel.
           t.Run(CLayersVisibilityCommand::Invert(t.layer), TCommandContext::Interactive(nullptr));
           return true;
         }));
  d.Bind("actLayerPaste", KP_WINDOW_HANDLER({
           if (!t.window.CanEditDocument(false, false, true)) return;
           // Without a picture the clipboard's reader warns.
           if (const uint32_t changes =
                   PasteClipboardIntoLayer(WindowHandleOf(&form_), t.paper, t.command))
             t.window.RefreshAfterCommand(changes);
         }));
}

void TMainCommands::BindSelectionAndViewCommands() {
  TCommandDispatcher& d = dispatcher_;
  // The counterpart of layerOp for selection and mask commands: the edit check first, then the
  // operation, then the redraw if it returned true. Operation and flag are copied into the
  // handler.
  const auto selectionOp = [this](bool lockFree, std::function<bool(TCmdTarget&)> op) {
    return KP_WINDOW_HANDLER({
      if (!t.window.CanEditDocument(lockFree, false, true)) return;
      if (op(t)) RefreshAfterCommand(t);
    });
  };
  d.Bind("ActSelAll", selectionOp(false, [](TCmdTarget& t) {
           return t.Run(CSelectAllCommand(t.layer));
         }));
  d.Bind("ActSelCancel", selectionOp(false, [](TCmdTarget& t) {
           return t.Run(CCancelSelectionCommand(t.layer));
         }));
  d.Bind("ActSelInvert", selectionOp(false, [](TCmdTarget& t) {
           return t.Run(CInvertSelectionCommand(t.layer));
         }));
  d.Bind("ActSelEnable", selectionOp(false, [](TCmdTarget& t) {
           // A switch: the command gets the opposite of the present state, read at the moment it
           // runs.
           return t.Run(CSelectionFlagCommand::Use(TPaperState::Of(t.paper).SelectionEnabled == 0),
                        TCommandContext::Interactive(nullptr));
         }));
  d.Bind("ActSelExp1", selectionOp(true, [](TCmdTarget& t) {
           return t.Run(CInflateMaskCommand(t.layer, t.mask, true, false));
         }));
  d.Bind("ActSelCol1", selectionOp(true, [](TCmdTarget& t) {
           return t.Run(CInflateMaskCommand(t.layer, t.mask, false, false));
         }));
  d.Bind("ActSelExp", selectionOp(true, [this](TCmdTarget& t) {
           // The dialog runs its command itself, so nothing goes through Run. It is handed the
           // address of the change bits instead, and the redraw after it can stay limited to what
           // really changed.
           return ExpandSelectionDialog(t.paper, t.layer, t.mask, &form_, &t.changes);
         }));
  d.Bind("ActSelCol2", selectionOp(true, [this](TCmdTarget& t) {
           return ShrinkSelectionDialog(t.paper, t.layer, t.mask, &form_, &t.changes);
         }));
  // The dialog needs a flow image by reference, so without one it is not opened. No edit check is
  // made at this place.
  d.Bind("ActSelColorRange", KP_WINDOW_HANDLER({
           // The dialog's last values live as long as the program.
           if (t.flow)
             ColorRangeSelectDialog(t.paper, *t.flow, t.layer, form_.DialogMemories().ColorMask, &form_);
         }));
  d.Bind("ActMaskNew", selectionOp(false, [](TCmdTarget& t) {
           return t.Run(CNewMaskCommand(t.layer, -1));
         }));
  d.Bind("ActMaskNewFromLyrD", selectionOp(false, [](TCmdTarget& t) {
           return t.Run(CNewMaskFromLayerCommand(t.layer, -1, 0));
         }));
  d.Bind("ActMaskNewFromLyrA", selectionOp(false, [](TCmdTarget& t) {
           return t.Run(CNewMaskFromLayerCommand(t.layer, -1, 1));
         }));
  d.Bind("ActMaskDup", selectionOp(false, [](TCmdTarget& t) {
           return t.Run(CDuplicateMaskCommand(t.layer, t.mask));
         }));
  d.Bind("ActMaskDel", selectionOp(false, [](TCmdTarget& t) {
           return t.Run(CDeleteMaskCommand(t.layer, t.mask));
         }));
  d.Bind("ActMaskTrimOut", selectionOp(true, [](TCmdTarget& t) {
           // A mask that already lies within the canvas has nothing to cut; the command is then
           // skipped, and with it an undo step that would change nothing.
           return TPaperState::Of(t.paper).MaskExceedsCanvas() &&
                  t.Run(CTrimMaskCommand(t.layer, t.mask));
         }));
  d.Bind("ActMaskOption",
         KP_WINDOW_HANDLER(if (IItemOptionsEditor* editor =
                                   IDocumentSession::Of(t.paper).Services().optionsEditor)
                               editor->EditMaskOptions(t.paper, t.mask)));
  d.Bind(
      "ActViewSel", selectionOp(false, [](TCmdTarget& t) {
        return t.Run(CSelectionFlagCommand::Outline(TPaperState::Of(t.paper).SelectionOutlineShown == 0),
                     TCommandContext::Interactive(nullptr));
      }));

  // The view.
  d.Bind("ActViewZoomI", KP_WINDOW_HANDLER(t.window.Viewport().ZoomStepAtCentre(-1)));
  d.Bind("ActViewZoomO", KP_WINDOW_HANDLER(t.window.Viewport().ZoomStepAtCentre(1)));
  d.Bind("ActViewZoomCancel", KP_WINDOW_HANDLER(t.window.Viewport().ZoomResetAtCentre(true)));
  d.Bind("ActViewAtcualPixel", KP_WINDOW_HANDLER(t.window.Viewport().FitZoomToWindow(false, true)));
  // A maximised window keeps its size, which the surrounding area dictates. A minimised one is
  // restored first, so that the new size applies to the window and not to its icon.
  d.Bind("ActViewSizeFit", KP_WINDOW_HANDLER({
           QMdiSubWindow* sub = t.window.SubWindow();
           if (sub && sub->isMaximized()) return;
           if (sub && sub->isMinimized()) sub->showNormal();
           t.window.SizeToCanvas(false);
         }));
  // The grid's spacing comes from the profile but is never below 2 pixels: a stored 0 or 1 becomes
  // 2, and 16 stays 16.
  d.Bind("ActViewGrid", KP_WINDOW_HANDLER({
           const CAppProfile& profile = form_.Profile();
           IDocumentPicture::Of(t.paper).SetGrid(!TPaperState::Of(t.paper).GridVisible(),
                                                 std::max(profile.gridW, 2),
                                                 std::max(profile.gridH, 2), true);
           t.window.RefreshViewAndPanels(false, true, 1);
         }));
  // Background colour and checker pattern are set by one call that takes both. This command
  // inverts the first and passes the second on unchanged; the next one does the reverse.
  d.Bind("ActViewCanvasCol", KP_WINDOW_HANDLER({
           IDocumentPicture::Of(t.paper).SetBackgroundDisplay(
               TPaperState::Of(t.paper).ShowBackgroundColor == 0,
               TPaperState::Of(t.paper).CheckerBackdrop != 0, true);
           t.window.Viewport().RefreshView(true);
         }));
  d.Bind("ActViewBGPat", KP_WINDOW_HANDLER({
           IDocumentPicture::Of(t.paper).SetBackgroundDisplay(
               TPaperState::Of(t.paper).ShowBackgroundColor != 0,
               TPaperState::Of(t.paper).CheckerBackdrop == 0, true);
           t.window.Viewport().RefreshView(true);
         }));
  // The profile takes the value read back from the viewport after the change, so the two agree.
  d.Bind("ActViewAA", KP_WINDOW_HANDLER({
           t.window.Viewport().SetAntialias(!t.window.Viewport().AntialiasSetting());
           form_.Profile().useZoomAntialias = t.window.Viewport().AntialiasSetting();
         }));
  // The names and the angle table are read with the same index, so they must keep the same order
  // and length. The index is copied into the handler, which therefore keeps its own angle.
  for (size_t i = 0; i < kRotationItemAngles.size(); ++i) {
    static const char* const kNames[] = {"ActViewRot0", "ActViewRot90", "ActViewRot180", "ActViewRot270"};
    // The window's own turn: the centre kept, the scroll bars, the title
    // and the navigator's angle follow.
    d.Bind(kNames[i], KP_WINDOW_HANDLER(t.window.SetViewRotation(true, static_cast<float>(kRotationItemAngles[i]))));
  }
}

void TMainCommands::BindPlaybackWindowHelpCommands() {
  TCommandDispatcher& d = dispatcher_;
  // One command for pausing and going on: it sets the opposite of the present state. The resume
  // command below clears the pause whatever the state was.
  d.Bind("ActEventPause", KP_WINDOW_HANDLER(t.window.State().SetPlaybackPaused(!t.window.State().IsPlaybackPaused())));
  // One step whatever the wait level, paused after it: the window's step
  // runs from the pause and keeps it.
  d.Bind("ActEventStep", KP_WINDOW_HANDLER({
           if (!t.window.State().IsPlaybackPaused()) t.window.State().SetPlaybackPaused(true);
           t.window.State().PlayStep();
         }));
  d.Bind("actEventPlayResume", KP_WINDOW_HANDLER(t.window.State().SetPlaybackPaused(false)));
  d.Bind("ActEventStop", KP_WINDOW_HANDLER(t.window.State().RequestPlaybackStop()));
  // Binds ActEventWait0 to ActEventWait9. The number is copied into each handler and turned into a
  // wait level only when the command runs.
  for (int32_t entry = 0; entry < 10; ++entry)
    d.Bind("ActEventWait" + std::to_string(entry), [this, entry](const TCommandEntry&) {
      // The entries past the fifth know no level.
      const int32_t level = WaitOfEntry(entry);
      // A negative level means that the entry has none, and the profile keeps its old wait.
      if (level >= 0) form_.Profile().eventWait = level;
    });
  // The panels of the tool window.
  d.Bind("actShowToolBox", [this](const TCommandEntry&) { toggleToolBox(); });
  // Every row of the command table that follows the dock view rule gets the same handler. It
  // captures no row: the dispatcher hands in the one being executed, and its name and argument say
  // which panel is meant.
  for (const TCommandEntry& cmdEntry : CommandTable())
    if (cmdEntry.rule == TCommandRule::DockView)
      d.Bind(cmdEntry.name, [this](const TCommandEntry& row) {
        // The check mark is read before the panel is touched, because showing or hiding it may
        // change the mark.
        const bool shown = LastChecked(row.name);
        showDockView(row.arg, shown);
      });
  d.Bind("actWindowInitAllPos", [this](const TCommandEntry&) { resetPanelPositions(); });
  d.Bind("actWindowCascade", [this](const TCommandEntry&) { Cascade(); });
  d.Bind("actWindowTileVertical", [this](const TCommandEntry&) { TileSideBySide(); });
  d.Bind("actWindowTileHorizontal", [this](const TCommandEntry&) { TileAboveEachOther(); });
  d.Bind("actWindowArrange", [this](const TCommandEntry&) { ArrangeIcons(); });
  d.Bind("actWindowMinimizeAll", [this](const TCommandEntry&) { MinimizeAll(); });
  // Help.
  d.Bind("actOpenHtmlHelp", [this](const TCommandEntry&) { ShowHelp(); });
  d.Bind("actWebHomePage", [this](const TCommandEntry&) { OpenHomePage(); });
  d.Bind("actAboutBox", [this](const TCommandEntry&) { ShowAboutBox(&form_); });
}

void TMainCommands::BindFilterCommands() {
  TCommandDispatcher& d = dispatcher_;
  // The handler copies the table entry, since a default capture by value copies the object a
  // reference stands for. It needs no pointer into the table later.
  for (const TFilterEntry& entry : FilterTable()) {
    // Relies on BindLayerCommands having run before; otherwise the test finds nothing bound.
    if (dispatcher_.IsBound(entry.Action)) continue;  // the layer flips and turn
    // A filter reports only success or failure, not what it changed, so the fixed set of filter
    // change bits is used for the redraw.
    d.Bind(entry.Action, KP_WINDOW_HANDLER({
             if (t.flow && ExecFilter(entry, t.paper, *t.flow, t.layer, false))
               t.window.RefreshAfterCommand(kFilterChanges);
           }));
  }
  d.Bind("actFilterMono", KP_WINDOW_HANDLER({
           if (t.flow && ExecFilterMono(t.paper, *t.flow, t.layer)) t.window.RefreshAfterCommand(kFilterChanges);
         }));
  // Does nothing until a filter has been run that can be repeated. The Alt key is read when the
  // command runs, and its state decides the last argument.
  d.Bind("ActFilterRepeat", KP_WINDOW_HANDLER({
           if (!t.flow || !HasLastFilter()) return;
           const bool altHeld = (Keys().ModifierState() & kModAlt) != 0;
           if (RepeatLastFilter(t.paper, *t.flow, t.layer, !altHeld))
             t.window.RefreshAfterCommand(kFilterChanges);
         }));
}

// ---- status-bar popups ---------------------------------------------------------------------

TPopupMenuModel TMainCommands::PanelPopup(int32_t panel) {
  // Builds the menu's model without showing it. Panel numbers without a case leave it empty, which
  // OpenPanelPopup takes as nothing to open. Marks and enabled states describe the moment of
  // building; the zoom and tablet actions check their conditions again when chosen.
  TPopupMenuModel menu;
  TDrawWindow* window = Window();
  switch (panel) {
    case 0: {
      const bool idle = window && window->State().IsIdle();
      // Without a window the index is -1, which equals no entry, so nothing is checked.
      const int32_t checked = window ? CheckedZoomItem(window->Viewport().PaperView().ZoomRatio()) : -1;
      const std::span<const TZoomItem> items = ZoomPopupItems();
      for (size_t i = 0; i < items.size(); ++i) {
        const TZoomItem item = items[i];
        const int32_t at = menu.Add(item.caption, static_cast<int32_t>(i), [this, item] {
          // The active window is asked for again, as it may have changed or closed, or started
          // work, since the menu was built. The pointer from above is deliberately not captured.
          TDrawWindow* w = Window();
          if (!w || !w->State().IsIdle()) return;
          // An entry with equal parts, such as 1 to 1, is the original size and goes through the
          // reset; other ratios are set directly.
          if (item.numerator == item.denominator)
            w->Viewport().ZoomResetAtCentre(true);
          else
            w->Viewport().SetZoomAtCentre(item.numerator, item.denominator, true);
        });
        // Add gives back the entry's index. The entry is looked up by it each time, because a
        // reference kept from an earlier round could be invalid once the list has grown.
        menu.Entries()[at].Enabled = idle;
        menu.Entries()[at].Checked = static_cast<int32_t>(i) == checked;
      }
      break;
    }
    case 1: {
      const int32_t checked = window ? CheckedRotationItem(window->Viewport().PaperView().AngleDegrees) : -1;
      for (size_t i = 0; i < kRotationItemAngles.size(); ++i) {
        static const char* const kNames[] = {"ActViewRot0", "ActViewRot90", "ActViewRot180", "ActViewRot270"};
        // The caption is worked out from the index, 2 giving 180, while the action runs the
        // command of the same index by name. The popup thereby passes through the dispatcher's
        // rules like the menu does.
        const int32_t at = menu.Add(FormatText(TextId::PopupRotationItem, {static_cast<int32_t>(i) * 90}),
                                    static_cast<int32_t>(i), [this, name = kNames[i]] { Execute(name); });
        menu.Entries()[at].Enabled = window != nullptr;
        menu.Entries()[at].Checked = static_cast<int32_t>(i) == checked;
      }
      break;
    }
    case 2: {
      static constexpr TextId kItems[] = {TextId::PopupSizeImage, TextId::PopupSizeAllMemory,
                                          TextId::PopupSizeLayerMemory, TextId::PopupSizeUndoMemory};
      // The entry's index is itself the status bar's size mode, used both to set it and to find
      // the checked one, so the order of the texts above must match the modes.
      for (uint8_t i = 0; i < 4; ++i) {
        const int32_t at = menu.Add(Text(kItems[i]), i, [this, i] { form_.SetStatusSizeMode(i); });
        menu.Entries()[at].Enabled = window != nullptr;
        menu.Entries()[at].Checked = form_.StatusSizeMode() == i;
      }
      break;
    }
    case 5:
    case 6: {
      const bool available = tabletAvailable();
      // Panels 5 and 6 differ in their texts and in the profile field they set; this flag chooses
      // between them, and the rest is shared.
      const bool typeMenu = panel == 5;
      const TextId first = typeMenu ? TextId::PopupTabletType1 : TextId::PopupTabletModeSystem;
      const TextId second = typeMenu ? TextId::PopupTabletType2 : TextId::PopupTabletModeTablet;
      for (int32_t i = 0; i < 2; ++i) {
        const int32_t at = menu.Add(Text(i == 0 ? first : second), i, [this, typeMenu, i] {
          // Asked again on the click, as the tablet may have gone away while the menu was open.
          if (!tabletAvailable()) return;
          CAppProfile& profile = form_.Profile();
          if (typeMenu) {
            profile.tabletType = i;
            form_.ShowTabletType(profile.tabletType);
          } else {
            profile.DrawToolMode = i == 1;
            form_.ShowCoordinateMode(profile.DrawToolMode);
          }
          // The tablet opens again with the new setting, as after a click
          // on its panel.
          if (TTabletInput* tablet = TTabletInput::Of(form_)) {
            // Suspend has to come before Resume and both after the profile was written, so that
            // the tablet starts again with the new value.
            tablet->Suspend();
            tablet->Resume();
          }
        });
        menu.Entries()[at].Enabled = available;
        // Tells which of the two entries is in force; it hides the text of the same name only
        // until the end of this round.
        const bool second = typeMenu ? form_.Profile().tabletType != 0 : form_.Profile().DrawToolMode;
        // Exactly one entry is checked: for tablet type 0 the first compares false with false and
        // matches, the second true with false and does not. Any other type checks the second.
        menu.Entries()[at].Checked = (i == 1) == second;
      }
      break;
    }
    default:
      break;
  }
  return menu;
}

void TMainCommands::OpenPanelPopup(int32_t panel, QPoint at) {
  TPopupMenuModel menu = PanelPopup(panel);
  // A panel without a menu ends here, before an empty popup could appear.
  if (menu.Entries().empty()) return;
  // The rectangle has no extent: left equals right and top equals bottom, all at the click point,
  // so it reserves no area beside the point itself.
  RunPopupMenu(menu, TPoint{at.x(), at.y()}, TRectLTRB{at.x(), at.y(), at.x(), at.y()});
}

#undef KP_WINDOW_HANDLER

}  // namespace kp
