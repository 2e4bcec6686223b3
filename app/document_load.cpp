#include "app/document_load.h"
#include "app/draw_window.h"
#include "document/commands/paste.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/layer_attr.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "files/clipboard.h"
#include "model/draw_window_model.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/layerblend.h"
#include <algorithm>
#include <optional>
#include <QMdiSubWindow>

namespace kp {

void LayOutDocument(TDrawWindow& window) {
  QMdiSubWindow* sub = window.SubWindow();
  if (sub && sub->isMaximized() && window.Viewport().AutoFitApplies()) {
    if (!window.Viewport().FitZoomToWindow(false, (window.Profile().AutoSizeAdjust & 4) == 0))
      window.Viewport().CentreScroll();
  } else {
    window.SizeToCanvas(true);
    window.Viewport().CentreScroll();
  }
}

bool OpenImageAsDocument(TDrawWindow& window, const std::string* name, const TMTC& image,
                         bool useClipBox, bool useAttributes, int32_t resolution, bool keepPath) {
  if (!image.IsValid() || image.Width < 1 || image.Height < 1) return false;
  TPaper& paper = window.Paper();
  const int32_t layerWidth = std::min(image.Width, kMaxOpenedSide);
  const int32_t layerHeight = std::min(image.Height, kMaxOpenedSide);
  const std::string documentName = name ? *name : MakeUntitledName();

  // The picture as the layer takes it: a copy cut to the layer's size.
  std::unique_ptr<TMTC> cut;
  const TMTC* picture = &image;
  if (layerWidth != image.Width || layerHeight != image.Height) {
    cut = TMTC::CreateSize(layerWidth, layerHeight);
    if (!cut || !cut->IsValid() ||
        !image.BlendRectOnto(*cut, TPoint{0, 0}, TRectXYWH{0, 0, layerWidth, layerHeight}, 255))
      return false;
    picture = cut.get();
  }

  // The clipboard's attributes with their canvas, else the defaults.
  std::optional<SLayerAttr> attributes;
  std::string layerName;
  const WindowHandle handle = WindowHandleOf(&window);
  if (useAttributes) {
    SLayerAttr read;
    if (ReadLayerAttrFromClipboard(handle, read, layerName) && read.WindowWidth >= 1 &&
        read.WindowHeight >= 1 && read.WindowWidth <= kMaxOpenedSide &&
        read.WindowHeight <= kMaxOpenedSide)
      attributes = read;
    else
      layerName.clear();
  }
  int32_t canvasWidth = attributes ? attributes->WindowWidth : layerWidth;
  int32_t canvasHeight = attributes ? attributes->WindowHeight : layerHeight;
  TRectXYWH box;
  if (useClipBox && ReadClipBox(handle, box)) {
    const int64_t offsetX = attributes ? attributes->WindowX : 0;
    const int64_t offsetY = attributes ? attributes->WindowY : 0;
    const int64_t l = std::max<int64_t>(int64_t{box.x} + offsetX, 0);
    const int64_t t = std::max<int64_t>(int64_t{box.y} + offsetY, 0);
    const int64_t r = std::min<int64_t>(int64_t{box.x} + offsetX + box.w, layerWidth);
    const int64_t b = std::min<int64_t>(int64_t{box.y} + offsetY + box.h, layerHeight);
    if (box.w > 0 && box.h > 0 && l < r && t < b) {
      if (!attributes) {
        attributes = SLayerAttr{};
        attributes->Flags = kLayerAttrVisible;
        attributes->BlendRow = 3;
        attributes->Density = 255;
        attributes->BlockColor = BlendRowNeutralColor(static_cast<TBlendRow>(3));
      }
      attributes->WindowX = static_cast<int32_t>(l);
      attributes->WindowY = static_cast<int32_t>(t);
      canvasWidth = attributes->WindowWidth = static_cast<int32_t>(r - l);
      canvasHeight = attributes->WindowHeight = static_cast<int32_t>(b - t);
    }
  }

  if (!IDocumentBuilder::Of(paper).InitCanvas(documentName, window.FlowImage(), canvasWidth,
                                              canvasHeight, layerWidth, layerHeight, resolution,
                                              false, false))
    return false;
  TPaperState& state = TPaperState::Of(paper);
  const int32_t layer = state.CurrentLayerIndex();
  uint8_t attrBytes[kLayerAttrSize] = {};
  if (attributes) StoreLayerAttr(*attributes, attrBytes);
  // Recorded as an opened picture; its replay pastes it into the layer as
  // done here.
  state.EventManager().RecordImagePaste(
      layer, *picture, attributes ? attrBytes : nullptr,
      attributes ? std::string_view(layerName) : std::string_view(), PixelsCode::kOpen);
  if (!CPasteIntoLayerCommand(layer, *picture, attributes ? &*attributes : nullptr, layerName)
           .Run(paper, TCommandContext::Replay(window.FlowImage())))
    return false;
  IDocumentWork::Of(paper).SelectLayer(window.FlowImage(), layer);
  IDocumentSession::Of(paper).CreateStrokeManager();

  IDocumentPicture::Of(paper).CompositeAll(true);
  LayOutDocument(window);
  window.Viewport().RefreshView(true);
  IDocumentPicture::Of(paper).UpdatePreviews(false, layer, 0, 0, state.CanvasWidth(),
                                             state.CanvasHeight());
  window.RefreshViewAndPanels(false, false, 1);
  if (name && keepPath) window.State().SetFilePath(*name);
  if (name) state.FileName = *name;
  window.UpdateTitle(false);
  return true;
}

void AfterDocumentLoaded(TDrawWindow& window) {
  window.update();
  window.UpdateTitle(false);
  LayOutDocument(window);
  window.Viewport().RefreshView(true);
  window.Viewport().RecompositeAndRefresh();
  // The navigator's small picture was made when the reader set the canvas
  // up, before a layer was read: it is made again from the picture read.
  const TPaperState& state = TPaperState::Of(window.Paper());
  window.NavigatorCanvasSize(state.CanvasWidth(), state.CanvasHeight());
  window.RefreshViewAndPanels(false, true, 1);
}

}  // namespace kp
