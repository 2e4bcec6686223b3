/*
 * Ends a batch run by turning a finished or refused playback into files and one code for the host.
 * FinishRenderMode composes the picture, writes the bitmap and then the record, and hands the
 * outcome to PostRenderResult, which keeps the first code, may leave a marker, may wait, and
 * finishes in ReportAndClose. The output folder is settled by the first event path that has one
 * and then stays in setup_. TReadThroughSettings stands apart: it sends each read either to memory
 * or to the underlying store, depending on whether that key was touched during the run.
 */
#include "model/render_result.h"

#include <filesystem>
#include <fstream>
#include <limits>

#include "document/document_picture.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "events/older_event_stream.h"
#include "files/event_sections.h"
#include "raster/dib.h"
#include "raster/prompter.h"
#include "raster/sysutil.h"
#include "raster/texts.h"
#include "raster/ttc.h"

namespace kp {

namespace {

// The line feed keeps section "ab" with name "c" apart from section "a" with name "bc"; joined
// directly, both would be "abc".
std::string RenderSettingsKey(std::string_view section, std::string_view name) {
  std::string key(section);
  key += '\n';
  key += name;
  return key;
}

}  // namespace

// ---- names --------------------------------------------------------------------------------

std::string RenderFileTitle(std::string_view path) { return ExtractFileTitle(path); }

std::string RenderDefaultFolder(std::string_view eventPath) {
  const std::filesystem::path folder = std::filesystem::path(eventPath).parent_path();
  // A bare file name such as "a.ke4" has no parent. Leaving here also keeps text.back() below from
  // being called on an empty string.
  if (folder.empty()) return {};
  std::string text = folder.string();
  if (text.back() != '/') text += '/';
  return text;
}

std::string RenderOutputPath(std::string_view folder, std::string_view title,
                             std::string_view extension) {
  // The extension is appended, not replaced, so a title with a dot keeps it: "a.b" with ".bmp"
  // gives "a.b.bmp". An empty folder leaves a path relative to the current directory.
  std::string name(title);
  name += extension;
  return (std::filesystem::path(folder) / name).string();
}

std::string EventExtensionOfVersion(uint8_t version) {
  return version >= 32 ? ".ke4" : (version < 16 ? ".kes" : ".ke3");
}

int32_t RenderWaitMilliseconds(int32_t seconds) {
  if (seconds <= 0) return 0;
  // The product needs 64 bits: from 2147484 seconds up it exceeds an int32_t and is then held at
  // the maximum.
  const int64_t ms = int64_t{seconds} * 1000;
  return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Finds one file behind two names, such as a link, which comparing path text would miss.
  if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec) &&
      std::filesystem::equivalent(a, b, ec))
    return true;
  // A target not yet written has no file to compare, so the paths are resolved as far as they
  // exist. If either cannot be resolved, plain text equality decides.
  std::error_code ea, eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
  if (ea || eb) return a == b;
  return ca == cb;
}

// ---- settings that are never written ------------------------------------------------------

bool TReadThroughSettings::Local(std::string_view section, std::string_view name) const {
  return local_.find(RenderSettingsKey(section, name)) != local_.end();
}

void TReadThroughSettings::Touch(std::string_view section, std::string_view name) {
  // The key's presence is the mark that Local looks for. It is never removed, so a key written or
  // deleted once does not fall back to base_ again.
  local_[RenderSettingsKey(section, name)] = false;
}

bool TReadThroughSettings::ReadInt(std::string_view section, std::string_view name,
                                   int32_t& value) {
  // The mark is shared by all value types: after WriteString on a key, ReadInt on it also asks
  // written_ and no longer base_.
  return Local(section, name) ? written_.ReadInt(section, name, value)
                              : base_.ReadInt(section, name, value);
}

bool TReadThroughSettings::ReadDouble(std::string_view section, std::string_view name,
                                      double& value) {
  return Local(section, name) ? written_.ReadDouble(section, name, value)
                              : base_.ReadDouble(section, name, value);
}

bool TReadThroughSettings::ReadString(std::string_view section, std::string_view name,
                                      std::string& value) {
  return Local(section, name) ? written_.ReadString(section, name, value)
                              : base_.ReadString(section, name, value);
}

void TReadThroughSettings::WriteInt(std::string_view section, std::string_view name,
                                    int32_t value) {
  Touch(section, name);
  written_.WriteInt(section, name, value);
}

void TReadThroughSettings::WriteDouble(std::string_view section, std::string_view name,
                                       double value) {
  Touch(section, name);
  written_.WriteDouble(section, name, value);
}

void TReadThroughSettings::WriteString(std::string_view section, std::string_view name,
                                       std::string_view value) {
  Touch(section, name);
  written_.WriteString(section, name, value);
}

bool TReadThroughSettings::ValueExists(std::string_view section, std::string_view name) {
  return Local(section, name) ? written_.ValueExists(section, name)
                              : base_.ValueExists(section, name);
}

void TReadThroughSettings::DeleteValue(std::string_view section, std::string_view name) {
  // The mark is what hides the value: base_ still holds it, but later reads of this key go to
  // written_.
  Touch(section, name);
  written_.DeleteValue(section, name);
}

// ---- the result ---------------------------------------------------------------------------

CRenderResult::CRenderResult(TSetup setup, IRenderResultHost& host)
    : setup_(std::move(setup)), host_(host) {}

void CRenderResult::TakeFolderOf(const std::string& eventPath) {
  // A path without a folder leaves the setting empty, so a later path can still fill it.
  if (setup_.outputFolder.empty()) setup_.outputFolder = RenderDefaultFolder(eventPath);
}

void CRenderResult::CreateMarkerFile(const std::string& eventPath, std::string_view extension) {
  if (markers_ > 0) return;
  ++markers_;
  TakeFolderOf(eventPath);
  const std::string path =
      RenderOutputPath(setup_.outputFolder, RenderFileTitle(eventPath), extension);
  // An input named like its marker stays as it is.
  if (IsSameFile(path, eventPath)) return;
  // Opening is enough to create the file, or to empty an existing one of that name; the destructor
  // closes it.
  std::ofstream marker(path, std::ios::binary | std::ios::trunc);
}

void CRenderResult::PostRenderResult(const std::string& eventPath, int32_t code) {
  if (posted_ >= 0) return;
  // Set before the marker and the wait, so a second result arriving while the viewer waits is
  // turned away above.
  posted_ = code;
  if (!eventPath.empty()) {
    if (code == kRenderBadFile) CreateMarkerFile(eventPath, ".bad");
    if (code == kRenderProtected) CreateMarkerFile(eventPath, ".prt");
  }
  const int32_t wait = setup_.viewerMode ? RenderWaitMilliseconds(setup_.waitSeconds) : 0;
  if (wait > 0)
    host_.Wait(wait, [this] { ReportAndClose(); });
  else
    ReportAndClose();
}

void CRenderResult::ReportAndClose() {
  if (reported_) return;
  // Set before the host is called, so a call that comes back here from Report or CloseMainWindow
  // does nothing.
  reported_ = true;
  if (posted_ >= 0) host_.Report(posted_);
  host_.CloseMainWindow();
}

bool CRenderResult::WriteResult(const std::string& target, const std::string& input,
                                const std::function<bool()>& write) {
  // Must come before write(), which would otherwise replace the input with the result.
  if (IsSameFile(target, input)) {
    ShowWarning(FormatText(TextId::RenderResultIsInput, {target}));
    return false;
  }
  bool written = false;
  try {
    written = write();
  } catch (...) {
    written = false;
  }
  if (!written) ShowWarning(FormatText(TextId::RenderResultWriteFailed, {target}));
  return written;
}

bool CRenderResult::FinishRenderMode(TPaper& paper, TEventPacket* older,
                                     const std::string& eventPath) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentPicture& picture = IDocumentPicture::Of(paper);
  if (setup_.viewerMode) {
    PostRenderResult(eventPath, kViewerDone);
    return true;
  }
  TakeFolderOf(eventPath);
  const std::string base = RenderOutputPath(setup_.outputFolder, RenderFileTitle(eventPath), "");
  // The picture without the grid.
  picture.CompositeAll(false);
  bool ok = WriteResult(base + ".bmp", eventPath,
                        [&] { return state.CanvasImage().SaveToBmpFile(base + ".bmp", 0); });
  // The record is attempted only after the bitmap succeeded. If the record then fails, the bitmap
  // stays on disk and the code is still 9.
  if (ok && !older) {
    CEventMngr& events = state.EventManager();
    bool query = false;
    if (!events.ScanProtectFlag(true, query)) {
      ShowWarning(Text(TextId::EventProtectFailed));
      ok = false;
    } else {
      std::string extension;
      // The same version picks the extension and goes to SaveEventFile, so the file's name and
      // format agree.
      const uint8_t version = events.EventFileExt(extension);
      const std::string target = base + extension;
      ok = WriteResult(target, eventPath, [&] {
        return SaveEventFile(target, paper, true, true, version, events.FileFlags());
      });
    }
  } else if (ok) {
    const std::string target = base + ".qde";
    ok = WriteResult(target, eventPath, [&] {
      // AppendEnd runs inside the callback, so the stream is left unchanged when the target turns
      // out to be the input; the save needs it to succeed first.
      return older->AppendEnd() && older->SaveToFile(target, true, Clock().Milliseconds());
    });
  }
  // Puts back the grid that the composition for the bitmap left out.
  if (state.GridVisible()) picture.CompositeAll(true);
  // Comes last because in render mode it closes the main window without a wait.
  PostRenderResult(eventPath, ok ? kRenderDone : kRenderWriteFailed);
  return ok;
}

}  // namespace kp
