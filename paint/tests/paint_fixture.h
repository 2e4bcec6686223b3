// A document for the painting engine's tests: one layer block, an optional
// mask, tone set and gradation, and the playback flags, behind the interface
// the engine reads (paint/paint_document.h). Also small image helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "paint/drawing_context.h"
#include "paint/gradation.h"
#include "paint/paint_document.h"
#include "paint/strokemngr.h"
#include "paint/toneset.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "testing/raster/image_hash.h"

namespace kp::test {

class FakePaintDocument : public IPaintDocument {
 public:
  bool ready = true;
  bool playing = false;
  int32_t version = 42;
  bool alphaLayers = true;
  int32_t currentLayer = 0;
  int32_t layerCount = 1;
  TPoint origin{0, 0};
  TBlendRow blendRow = TBlendRow::brStandard;
  bool protectAlpha = false;
  std::unique_ptr<CBlockVMTC> pixels;
  std::unique_ptr<CBlockVCH> mask;  // used when set
  TPoint maskOffset{0, 0};
  CToneMngr tones;
  std::unique_ptr<CColorSlotGroup> stops;
  std::unique_ptr<CGradation> gradation;
  CPenShapeObj* penShape = nullptr;
  CStrokeMngr* manager = nullptr;
  TDrawingContext context;

  bool PaintReady() const override { return ready; }
  bool Playing() const override { return playing; }
  int32_t PlaybackVersion() const override { return version; }
  bool UsesAlphaLayers() const override { return alphaLayers; }
  int32_t CurrentLayerIndex() const override { return currentLayer; }
  int32_t LastLayerIndex() const override { return layerCount - 1; }
  TPoint LayerOrigin(int32_t index) const override {
    return index >= 0 && index < layerCount ? origin : TPoint{};
  }
  TBlendRow LayerBlendRow(int32_t) const override { return blendRow; }
  bool LayerProtectsAlpha(int32_t) const override { return protectAlpha; }
  const CBlockVMTC* LayerPixels(int32_t) const override { return pixels.get(); }
  const CBlockVCH* DrawingMask(TPoint& offset) const override {
    offset = mask ? maskOffset : TPoint{};
    return mask.get();
  }
  CToneMngr& DrawingTones() override { return tones; }
  const CGradation* DrawingGradation() const override { return gradation.get(); }
  CPenShapeObj* CurrentPenShape() override { return penShape; }
  CStrokeMngr* StrokeManager() override { return manager; }
  TDrawingContext& DrawingContext() override { return context; }

  // A gradation from black (x = 0) to pure red (x = 64), opaque.
  void AddRedGradation() {
    stops = std::make_unique<CColorSlotGroup>();
    stops->SetStopColor(0, 0xFF000000u, 0x10000, 255);
    stops->SetStopColor(1, 0xFF0000FFu, 0x10000, 255);  // R in the low byte
    stops->UpdateLayout();
    gradation = std::make_unique<CGradation>(TPoint{0, 0}, stops.get(), TPoint{64 * 65536, 0});
  }
  // A tone of vertical lines: columns with x mod 4 = 0 pass everything, the
  // others nothing.
  void AddLineTone() {
    TChannel lines(4, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) *PixelAddress8(lines, x, y) = x == 0 ? 255 : 0;
    tones.AddPattern(lines, 100, nullptr);
    tones.SetCurrentIndex(0);
  }
};

// Binds the document to its own drawing context for a test (the slots as at
// start, unlocked) and unbinds it on leaving. Nothing for nullptr.
class ScopedDrawWindow {
 public:
  explicit ScopedDrawWindow(IPaintDocument* document) : document_(document) {
    if (!document_) return;
    TDrawingContext& context = document_->DrawingContext();
    context.InitPlotProcs();
    context.SetPlotProcsLocked(false);
    context.SetDocument(document_);
  }
  ~ScopedDrawWindow() {
    if (document_) document_->DrawingContext().SetDocument(nullptr);
  }
  ScopedDrawWindow(const ScopedDrawWindow&) = delete;
  ScopedDrawWindow& operator=(const ScopedDrawWindow&) = delete;

 private:
  IPaintDocument* document_;
};

inline std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace kp::test
