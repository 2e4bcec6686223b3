// What a document window lends its document (document/document_services.h):
// its settings, the edit permission, the clipboard, the replay's tools and
// the options dialogs of layers and masks. The window owns one and hands it
// to its document (and to the layer and mask lists through the document);
// every answer reads the window it belongs to.
#pragma once

#include <cstdint>

#include "document/document_services.h"

namespace kp {

class TDrawWindow;

class TDrawWindowServices final : public IDocumentSettings,
                                  public IEditPermission,
                                  public ISelectionClipboard,
                                  public IReplayToolsView,
                                  public IItemOptionsEditor {
 public:
  explicit TDrawWindowServices(TDrawWindow& window) : window_(window) {}
  // The five interfaces as the document takes them.
  TDocumentServices All() { return TDocumentServices::Of(this); }

  // ---- IDocumentSettings ----
  uint8_t PlaybackKind() const override;
  TStroke* CurrentStroke() override;
  TStroke* OwnStroke() override;
  TFlowImage* FlowImage() override;
  // The stroke engine of the main window's setting.
  uint8_t ChosenStrokeProc() const override;
  bool AntialiasedView() const override;
  bool Modified() const override;

  // ---- IEditPermission: the window's own rule (TDrawWindow::CanEditDocument) ----
  bool CanEditDocument(bool ignorePaperLock, bool allowDuringPlayback,
                       bool onlyWhenPaused) override;

  // ---- ISelectionClipboard ----
  bool CopySelectionToClipboard(const TPaperState& paper, int32_t layerIndex,
                                int32_t maskIndex) override;

  // ---- IReplayToolsView: the replay's tools go to the tool window while the
  // window is bound (app/replay_tools.cpp) ----
  void ShowReplayTools(const TStroke& stroke, const uint8_t* drawingRecord,
                       const uint8_t* strokeParams) override;

  // ---- IItemOptionsEditor (app/draw_window_options.cpp): on OK only what
  // changed is applied, each change recorded on its own ----
  bool EditLayerOptions(TPaper& paper, int32_t layerIndex) override;
  bool EditMaskOptions(TPaper& paper, int32_t maskIndex) override;

 private:
  TDrawWindow& window_;
};

}  // namespace kp
