// What the program around a document lends it, beside the notifications of
// the window that shows it (IDocumentObserver, document/document_observer.h).
//
// Each interface is small and answers one kind of question. Whoever makes
// the document hands over the ones it implements (TPaper::Create takes them
// from the window it is given); a document without them (tests, batch work) runs on the quiet answers of
// TPaper's own: nothing plays, no stroke, no clipboard, every edit allowed.
#pragma once

#include <cstdint>
#include <type_traits>

namespace kp {

class TFlowImage;
class TPaper;
class TPaperState;
class TStroke;

// Playback kinds (IDocumentSettings::PlaybackKind).
inline constexpr uint8_t kNotPlaying = 0, kPlayingRecord = 1, kPlayingOlderStream = 2;

// What the document works with while it is shown: chosen outside it (by its
// window, the tool window and the main window's settings), read when needed.
class IDocumentSettings {
 public:
  virtual ~IDocumentSettings() = default;
  // kNotPlaying, or the kind of record being replayed into the document.
  virtual uint8_t PlaybackKind() const { return kNotPlaying; }
  // The stroke whose settings document operations use while nothing is
  // replayed (the tool window's current stroke); nullptr when there is none.
  virtual TStroke* CurrentStroke() { return nullptr; }
  // The window's own stroke, which an older event stream replays with.
  virtual TStroke* OwnStroke() { return nullptr; }
  // The work image of the window that shows the document.
  virtual TFlowImage* FlowImage() { return nullptr; }
  // The stroke engine the main window's setting chooses for every document:
  // 1 the classic dab walk, 2 the stroke manager.
  virtual uint8_t ChosenStrokeProc() const { return 2; }
  // Whether the anti-aliased view is in effect.
  virtual bool AntialiasedView() const { return false; }
  // Whether the document has changes not saved yet.
  virtual bool Modified() const { return false; }
};

// Whether a command may change the document now. A command asks first and
// does nothing when refused (silently). The window refuses in render mode,
// while a stroke or drag is in progress or while the text tool's window is
// open; the paper lock is skipped when ignorePaperLock, playback allowed
// when allowDuringPlayback (and then, with onlyWhenPaused, only while it is
// paused).
class IEditPermission {
 public:
  virtual ~IEditPermission() = default;
  virtual bool CanEditDocument(bool ignorePaperLock, bool allowDuringPlayback, bool onlyWhenPaused) = 0;
};

// The clipboard of the window system, as the cut command needs it.
class ISelectionClipboard {
 public:
  virtual ~ISelectionClipboard() = default;
  // Puts the selected part of the layer (within the mask) on the clipboard:
  // its pixels, the layer's attributes and the selection's box. False when
  // nothing went onto the clipboard.
  virtual bool CopySelectionToClipboard(const TPaperState& paper, int32_t layerIndex,
                                        int32_t maskIndex) = 0;
};

// The display of the replay's tools (the tool window's).
class IReplayToolsView {
 public:
  virtual ~IReplayToolsView() = default;
  // Shows the replay's tools: the stroke's settings, the renderer's 16-byte
  // drawing record and the stroke manager's 24-byte parameters.
  virtual void ShowReplayTools(const TStroke& stroke, const uint8_t* drawingRecord,
                               const uint8_t* strokeParams) {}
};

// The options dialogs of a layer and a mask, as the layer and mask lists
// open them.
class IItemOptionsEditor {
 public:
  virtual ~IItemOptionsEditor() = default;
  // The layer options dialog for the layer; true when it changed the layer.
  virtual bool EditLayerOptions(TPaper& paper, int32_t layerIndex) { return false; }
  // The mask options dialog for the mask of the current layer.
  virtual bool EditMaskOptions(TPaper& paper, int32_t maskIndex) { return false; }
};

// The services a document was handed (any of them may be missing).
struct TDocumentServices {
  IDocumentSettings* settings = nullptr;
  IEditPermission* editPermission = nullptr;
  ISelectionClipboard* clipboard = nullptr;
  IReplayToolsView* replayTools = nullptr;
  IItemOptionsEditor* optionsEditor = nullptr;

  // The services the object implements.
  template <class T>
  static TDocumentServices Of(T* object) {
    TDocumentServices s;
    if constexpr (std::is_base_of_v<IDocumentSettings, T>) s.settings = object;
    if constexpr (std::is_base_of_v<IEditPermission, T>) s.editPermission = object;
    if constexpr (std::is_base_of_v<ISelectionClipboard, T>) s.clipboard = object;
    if constexpr (std::is_base_of_v<IReplayToolsView, T>) s.replayTools = object;
    if constexpr (std::is_base_of_v<IItemOptionsEditor, T>) s.optionsEditor = object;
    return s;
  }
};

}  // namespace kp
