/*
 * Writes a document, or one layer of it, to a file whose kind is taken from its path. Save As, the
 * dated save and the plain overwrite meet in SaveDocumentAs, which composes the picture, calls the
 * writer for the kind, then refreshes the view, runs the caller's callback and shows the message,
 * in that order. Remembered folders and window names are changed only after a successful save.
 * Single layers take their own way through the window's flow image and can be written as BMP or
 * PNG.
 */
#include "app/document_save.h"

#include <filesystem>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "dialogs/jpeg_options_dialog.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "files/document_export.h"
#include "files/image_library.h"
#include "files/layered_file.h"
#include "files/psd_file.h"
#include "platform/shell.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "raster/work_progress.h"

namespace kp {
namespace {

// The slash stays on: "/a/b.kpi" gives "/a/", and a bare "b.kpi" gives an empty string, which
// SaveFolderExists refuses.
std::string SaveFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SaveFolderExists(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

// The remembered folder of saves: savePath when FileIODir bit 1 is set,
// else loadPath.
std::string& RememberedSaveFolder(CAppProfile& profile) {
  // Returned by reference because callers also assign to it after a save. FileIODir 2 or 3 picks
  // savePath, 0 or 1 picks loadPath.
  return (profile.FileIODir & 2) ? profile.savePath : profile.loadPath;
}

// The folder a save starts in: the document's own when it exists (and,
// for Save As, FileIODir bit 0 asks for it), else the remembered one.
std::string SaveStartFolder(TDrawWindow& window, bool documentFolder) {
  // Uses the paper's file name and not the window's path, so a document opened without keeping its
  // path still starts beside its source.
  const std::string own = SaveFolderOf(TPaperState::Of(window.Paper()).FileName);
  if (documentFolder && SaveFolderExists(own)) return own;
  return RememberedSaveFolder(window.Profile());
}

}  // namespace

// The answer is no for a null window, a locked or protected paper, a running playback or a drag in
// progress.
bool CanSaveDocument(const TDrawWindow* window) {
  return window && window->State().PaperLock() == 0 && TPaperState::Of(window->Paper()).Protected == 0 &&
         !window->State().IsPlaying() && !window->State().IsDragging();
}

uint32_t OwnFormatFlagWord(int32_t maskCount, bool hasCurrentMask, bool canSaveEvents) {
  uint32_t flags = kSaveLayers | kSaveThumbnail;
  // One mask that is not current adds nothing: a count of 1 without a current mask leaves the flag
  // off, while a count of 2, or any current mask, sets it.
  if (maskCount > 1 || hasCurrentMask) flags |= kSaveMasks;
  if (canSaveEvents) flags |= kSaveEvents;
  return flags;
}

uint32_t OwnFormatFlags(const TDrawWindow& window) {
  TPaper& paper = window.Paper();
  const TPaperState& state = TPaperState::Of(paper);
  // The record goes with the picture when it can be saved: it records and
  // is not protected.
  const bool events = state.EventManager().IsRecording() && state.Protected == 0 && !window.State().IsDragging();
  return OwnFormatFlagWord(state.MaskCount(), state.HasCurrentMask(), events);
}

bool SaveOwnFormat(TDrawWindow& window, const std::string& path) {
  return SaveImageFile(path, window.Paper(), OwnFormatFlags(window));
}

bool SavePsd(TDrawWindow& window, const std::string& path) {
  const uint8_t code = SavePsdFile(path, window.Paper(), window.Profile().psdSaveVer, true);
  if (code == 0) return true;
  // A cancel returns without the coded warning, since the user stopped it.
  if (code == frCancelled) return false;
  ShowWarning(FormatText(TextId::SaveFailed, {"PSD ", int32_t{code}}));
  return false;
}

// Gives 0 when written, 1 when writing failed and 2 when the options dialog was cancelled.
// SaveDocumentAs turns 2 into silence, so the three must stay distinct.
int SaveJpeg(TDrawWindow& window, const std::string& path) {
  TJpegOptions options;
  if (!RunJpegOptionDialog(options, window.Profile(), &window)) return 2;
  return WriteCompositeJpeg(window.Paper(), path, JpegWriterOptionsOf(options)) ? 0 : 1;
}

bool SavePng(TDrawWindow& window, const std::string& path) {
  return WriteCompositePng(window.Paper(), path);
}

bool SaveDocumentAs(TDrawWindow& window, const std::string& path, bool showMessages,
                    const std::function<void()>& saved) {
  ScopedWaitCursor wait;
  TPaper& paper = window.Paper();
  const uint8_t kind = GetFileKind(path);
  bool ok = false, silent = false;
  std::string message;
  // A save stopped on its progress window says nothing.
  ScopedCancelWatch cancel;
  {
    // The guard covers the writers alone; its block ends before the view is refreshed and any
    // message opens. The own format is the one kind that passes false.
    ScopedExportComposite composition(paper, kind != fkKpi);
    switch (kind) {
      case fkQdb:
        // The result stays false, so this text comes out as a warning.
        message = Text(TextId::SaveKindUnsupported);
        break;
      case fkKpi:
        ok = SaveOwnFormat(window, path);
        if (ok) {
          message = FormatText(TextId::SavedAsPath, {path});
          // Other formats leave the change mark alone: after an export to PNG the document still
          // counts as unsaved.
          window.SetModified(false);
        }
        break;
      case fkBmp:
        // The writer's answer decides: a failed bitmap is a failed save.
        ok = WriteCompositeBmp(paper, path);
        if (ok) message = Text(TextId::SavedAsBitmap);
        break;
      case fkJpeg:
        switch (SaveJpeg(window, path)) {
          case 0:
            ok = true;
            message = Text(TextId::SavedAsJpeg);
            break;
          case 2:
            silent = true;
            break;
          default:
            break;
        }
        break;
      case fkPng:
        ok = SavePng(window, path);
        if (ok) message = FormatText(TextId::SavedInFormat, {"PNG"});
        break;
      case fkPsd:
        ok = SavePsd(window, path);
        if (ok) message = FormatText(TextId::SavedAsPath, {path});
        break;
      default:
        message = FormatText(TextId::UnsupportedFormatWarning, {path});
        break;
    }
  }
  // Checked after the writer and stronger than its answer: a stopped save counts as failed, runs
  // no callback and shows no message.
  if (cancel.Cancelled()) {
    ok = false;
    silent = true;
  }
  if (window.isVisible()) window.Viewport().RefreshView(true);
  // The window takes what the save made of it before any message about it.
  if (ok && saved) saved();
  if (showMessages && !silent) {
    if (ok)
      ShowInfo(message);
    else
      ShowWarning(message.empty() ? FormatText(TextId::SaveFailedPath, {path}) : message);
  }
  // Failed and stopped saves do not enter the recent files.
  if (ok) window.Frame().AddRecentFile(path);
  return ok;
}

bool SaveAs(TDrawWindow& window) {
  if (window.IsEventBusy()) return false;
  CAppProfile& profile = window.Profile();
  const std::string name = TPaperState::Of(window.Paper()).FileName;
  std::string folder = SaveStartFolder(window, (profile.FileIODir & 1) != 0);
  std::string path;
  const size_t slash = name.find_last_of('/');
  // The folder is cut off because the dialog receives it separately: "/p/cat.kpi" proposes
  // "cat.kpi".
  const std::string initial = slash == std::string::npos ? name : name.substr(slash + 1);
  bool saved = false;
  // The window is named after its file (caption included) before the
  // message that says it was saved.
  if (ExecuteFileDialog(path, fkImageSave, initial, &folder, nullptr) &&
      SaveDocumentAs(window, path, true, [&] {
        // Runs inside SaveDocumentAs and only after a good save, so a cancelled dialog or a failed
        // writer leaves the path, the name and the remembered folder as they were.
        window.State().SetFilePath(path);
        TPaperState::Of(window.Paper()).FileName = path;
        RememberedSaveFolder(profile) = folder;
        window.UpdateTitle(false);
      }))
    saved = true;
  // Runs on every outcome past the busy check, including a cancelled dialog.
  window.UpdateTitle(false);
  return saved;
}

bool SaveAutoNamed(TDrawWindow& window) {
  if (!CanSaveDocument(&window)) return false;
  const std::string folder = SaveStartFolder(window, true);
  // The name carries its folder, and the kind is read back from it in SaveDocumentAs.
  const std::string name = MakeDatedBmpName(folder);
  if (!SaveDocumentAs(window, name, true)) return false;
  RememberedSaveFolder(window.Profile()) = SaveFolderOf(name);
  return true;
}

std::string LayerSaveName(const std::string& documentPath, int32_t index,
                          const std::string& layerName) {
  // The layer's name comes from files: nothing in it may lead the proposal
  // into another folder or hide in the name.
  std::string clean = layerName;
  // Separators and control characters become underscores first, then each pair of dots: "a/../b"
  // turns into "a_.._b" and then "a____b".
  for (char& c : clean) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  for (size_t at = clean.find(".."); at != std::string::npos; at = clean.find("..", at))
    clean.replace(at, 2, "__");
  if (documentPath.empty()) return FormatText(TextId::LayerSaveUntitledName, {index, clean});
  // Without a slash the search gives npos, and npos + 1 wraps to 0, so the whole string is kept.
  std::string title = documentPath.substr(documentPath.find_last_of('/') + 1);
  // Cuts at the last dot alone, so "x.tar.kpi" becomes "x.tar".
  if (const size_t dot = title.find_last_of('.'); dot != std::string::npos) title.resize(dot);
  // For "/d/cat.kpi", index 2 and a layer named "ink" this gives "cat[2](ink)". No extension is
  // added here.
  return FormatText("%s[%d](%s)", {title, index, clean});
}

bool SaveLayerAs(TDrawWindow& window, int32_t layerIndex) {
  if (!CanSaveDocument(&window)) return false;
  TPaper& paper = window.Paper();
  const TPaperState& state = TPaperState::Of(paper);
  // The last index is itself valid, hence the greater-than test.
  if (layerIndex < 0 || layerIndex > state.LastLayerIndex()) return false;
  const CLayerData* layer = state.LayerAt(layerIndex);
  if (!layer) return false;
  std::string folder = SaveStartFolder(window, true);
  std::string path;
  if (!ExecuteFileDialog(path, fkLayerSave, LayerSaveName(window.FilePath(), layerIndex, layer->Name),
                         &folder, nullptr))
    return false;
  if (!SaveLayerToFile(window, path, layerIndex)) return false;
  // Reached after a written file only, so a failed save does not move the remembered folder.
  RememberedSaveFolder(window.Profile()) = folder;
  return true;
}

bool SaveLayerToFile(TDrawWindow& window, const std::string& path, int32_t layerIndex) {
  TPaper& paper = window.Paper();
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  CLayerData* layer = state.LayerAt(layerIndex);
  TFlowImage* flow = window.FlowImage();
  if (!layer || !flow) return false;
  // The layer has to be loaded first, because the export below reads the flow image and not the
  // layer.
  work.LoadFlowImage(*flow, layerIndex, true);
  const TRasterSize block = layer->BlockSize();
  TBitmapInfoHeader header;
  GuardedPtr<uint8_t> bits;
  std::string message;
  bool ok = false;
  // A failed export leaves the writers uncalled and is reported as lack of memory.
  if (!flow->Image.ExportDib32(state.Resolution, {0, 0, block.Width, block.Height}, header, bits)) {
    message = Text(TextId::OutOfMemoryWarning);
  } else {
    switch (GetFileKind(path)) {
      case fkBmp: ok = BmpSaveImage(path, header, bits.get()) == 0; break;
      case fkPng: ok = PngSaveImage(path, header, bits.get(), -1) == 0; break;
      default: {
        const size_t dot = path.find_last_of('.');
        const size_t slash = path.find_last_of('/');
        // The dot counts only behind the last slash: "/a.b/name" has no extension and gives an
        // empty one, while "/a.b/n.gif" gives ".gif".
        const std::string ext =
            dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot) : "";
        message = FormatText(TextId::UnsupportedFormatWarning, {ext});
        break;
      }
    }
  }
  // An empty message at this point means that a writer failed, and the general text is used; the
  // other failures have set their own.
  if (ok)
    ShowInfo(Text(TextId::LayerSaved));
  else
    ShowWarning(message.empty() ? std::string(Text(TextId::LayerSaveFailed)) : message);
  return ok;
}

}  // namespace kp
