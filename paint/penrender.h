// CPenRender: the brush renderer. It draws one dab of the current brush at a
// sub-pixel position, into the 32-bit work image of a document or into its
// 8-bit coverage channel. It holds the nib (parametric: size, aspect,
// rotation, minimum size; or a bitmap nib), the brush-tip profile with its
// rasteriser, the drawing mode with three effect values, and the colours.
// The main window owns one for the tool window's stroke, every event player
// one for its own; the stroke manager (paint/strokemngr.h) decides where the
// dabs fall, the renderer what one dab does to the pixels.
//
// All pixels go through the slots of the document's drawing context
// (paint/drawing_context.h; Context()),
// so mask, tone, gradation and the alpha rule apply to every mode alike. Dab
// geometry is 16.16 fixed point; the coverage of a pixel is
// ((nib value × opacity) >> 16) >> 16 in 64 bits (0..255).
//
// Modes (TPenMethodKind::Mode): 0 pencil (channel flag) or airbrush, 1
// watercolour, 2 blur, 3 eraser, 4 stretch, 5 finger, 6 burn or dodge (sub
// mode). Into the channel every mode draws plain coverage.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "paint/drawing_context.h"
#include "paint/grademap.h"
#include "paint/nib.h"
#include "paint/paint_document.h"
#include "paint/penshape.h"
#include "paint/stroke.h"
#include "paint/stroke_records.h"
#include "raster/dib.h"
#include "raster/dynbuf.h"

namespace kp {

class CBlockVMTC;
class CPenTC;

// The renderer's three run-time checks (a nib that cannot be built, a
// renderer used without a stroke, a dab outside its sampling window) raise
// this; the command that was running reports it. what() reads
// "Assertion failure (main\pen, line N)".
class EAssertionFailure : public std::runtime_error {
 public:
  EAssertionFailure(const char* source, int32_t line);
  const std::string& Source() const { return source_; }
  int32_t Line() const { return line_; }

 private:
  std::string source_;
  int32_t line_;
};

// The dab being drawn: 16.16 centre, radii and opacity, the clipped integer
// rectangle (right and bottom exclusive), how far clipping moved its left
// and top, and the colour.
struct TDabGeometry {
  int32_t CentreX = 0, CentreY = 0, RadiusX = 0, RadiusY = 0, Opacity = 0;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t ClipX = 0, ClipY = 0;
  uint32_t Colour = 0;
};

class CPenRender {
 public:
  static constexpr int32_t kGradeMapEntries = 2048;
  enum : uint8_t {
    kModeAirbrush = 0,
    kModeWatercolor = 1,
    kModeBlur = 2,
    kModeEraser = 3,
    kModeStretch = 4,
    kModeFinger = 5,
    kModeBurn = 6,
  };
  static constexpr int32_t kModeCount = 7;
  // The keep marker of SetModes for the mode and the sub-pixel byte.
  static constexpr uint8_t kKeep = 255;

  // Grade map of 2048 entries, no bitmap nib, colours (0xFFFFFF, 0), nib
  // record for size 10, option off, the rasteriser with anti-alias,
  // distance and table on, mode record zero.
  explicit CPenRender(TStroke* stroke);
  virtual ~CPenRender();
  CPenRender(const CPenRender&) = delete;
  CPenRender& operator=(const CPenRender&) = delete;

  // ---- binding (both return the previous value) ----
  TStroke* SetStroke(TStroke* stroke);
  // SetSession with the document's session for the stroke's layer.
  IPaintDocument* SetPaper(IPaintDocument* document);
  // The stroke session the dabs paint for (taken from the document when the
  // stroke began): its drawing context and its layer's blend row. The
  // renderer asks the document nothing while it draws.
  void SetSession(const TStrokeSession& session);
  TStroke* Stroke() const { return stroke_; }
  IPaintDocument* Paper() const { return document_; }
  // What the dabs paint through: the session's drawing context, or the
  // renderer's own while it paints for no document.
  TDrawingContext& Context() const { return context_ ? *context_ : ownContext_; }

  // ---- the nib ----
  // Each stores; true when the value differed.
  bool SetNibParams(const TNibGeometry& params);
  bool SetNibOption(TNibOption option);
  // The grade map takes them; when they changed, the rasteriser drops its
  // cached nib.
  bool SetFalloffParams(const TFalloffParams& params);
  // A bitmap nib with pixels becomes the bitmap nib (the rasteriser takes
  // it); anything else clears it (and the saved scale). With a shape, the
  // chosen records are copied from it through the three setters above.
  // A bitmap nib is drawn at its own scale and the renderer's aspect and
  // rotation (the nib geometry the record carries).
  void SetPenShape(CPenShapeObj* shape, bool copyFalloff, bool copyNibParams, bool copyOption);
  const TNibGeometry& GetNibParams() const { return nibParams_; }
  TNibOption GetNibOption() const { return nibOption_; }
  const TFalloffParams& GetFalloffParams() const { return gradeMap_.Params(); }
  CPenShapeObj* BitmapNib() const { return bitmapNib_; }
  bool HasBitmapNib() const { return bitmapFlag_ != 0; }
  // The bitmap nib strokes paint with: the held nib while it is still a
  // bitmap nib, else nullptr (a held nib made parametric is dropped at the
  // next stroke's begin). The record describes this one, never the tool
  // window's current nib.
  const CPenShapeObj* PaintingBitmapNib() const {
    return bitmapNib_ && bitmapNib_->IsBitmap() ? bitmapNib_ : nullptr;
  }
  int32_t SavedScale() const { return savedScale_; }

  // ---- the mode record ----
  // Each part is stored unless it is the keep marker (255 for mode and
  // sub-pixel, negative for sub mode and channel); the channel flag as 0 or
  // 1. A mode byte 7..254 (a replayed byte can be anything) is refused and
  // the mode kept. Result: any part changed.
  bool SetModes(uint8_t mode, uint8_t subPixel, int32_t subMode, int32_t channel);
  // The four mode bytes of a record.
  bool SetModesFrom(const TPenMethodKind& record);
  // Flag bit 0 copies record bytes 4..7 (effect1, effect2), bit 1 bytes
  // 8..11 (effect3 and the two bytes after), bit 2 bytes 12..15. Result:
  // any copied group differed.
  bool SetModeValues(const TPenMethodKind& record, uint32_t flags);
  bool SetModesAndValues(const TPenMethodKind& record, uint32_t flags);
  const TPenMethodKind& GetModeRecord() const { return mode_; }
  uint8_t Mode() const { return mode_.Mode; }
  bool DrawsIntoChannel() const { return mode_.Channel != 0; }

  // ---- colours ----
  // (stroke Color, stroke SubColor); raises EAssertionFailure without a
  // stroke.
  void UpdateColors();
  uint32_t PaintColor() const { return colours_[0]; }
  uint32_t SecondColor() const { return colours_[1]; }
  void GetColors(uint32_t& paint, uint32_t& second) const {
    paint = colours_[0];
    second = colours_[1];
  }

  // ---- sizes (the parametric size in px, or a bitmap nib's scale percent) ----
  float NibSize() const;
  float MinNibSize(float size) const;
  // The distance between dabs as a 32-bit float: spacing × size, or for a
  // bitmap nib spacing × the bitmap's longer side × size / 100.
  float DabInterval(float size, float spacing) const;
  // Half extents of one dab, in whole pixels (of a bitmap nib, at least the
  // box of the grid the last dab was drawn with, which a turn widens).
  TPoint DabExtent(float size) const;

  // ---- per stroke and per dab ----
  // 1 while the stroke runs more vertically than horizontally; the
  // sub-pixel nib's row form follows it.
  void SetYMajor(bool flag) { yMajor_ = flag ? 1 : 0; }
  bool YMajor() const { return yMajor_ != 0; }
  // Blur source and radius (round(effect1 × size / 100)) for the next dab.
  void SetBlurSource(const CBlockVMTC* tiles, float size);
  int32_t BlurRadius() const { return blurRadius_; }
  // Saved scale := the bitmap nib's scale; then the mode's preparation.
  void BeginStroke(TMTC& image, float x, float y, float pressure);
  // A dab at (point.x, point.y) with opacity factor point.p (0..1); false
  // when nothing was drawn (opacity 0, clipped away, a nib that cannot be
  // had at that size).
  virtual bool DrawDab(TMTC& image, const TStrokePoint& point, uint32_t colour, float size);
  // A coverage dab into the channel (plain coverage in every mode), built
  // at the sub-pixel position; sizes 0.5 up to 3 are drawn twice, first in
  // the row form (y-major 1), then again with y-major 0.
  virtual bool DrawChannelDab(TChannel& channel, const TStrokePoint& point, uint8_t value, float size);
  // A bitmap nib gets its scale at stroke start back.
  void RestoreNibScale();

  // ---- inspection ----
  const TDabGeometry& Dab() const { return dab_; }
  const CPenShape& Rasteriser() const { return shape_; }
  CPenShape& Rasteriser() { return shape_; }
  const CGradeMapObj& GradeMap() const { return gradeMap_; }

 private:
  bool SetupDab(const CDibCore& target, const TStrokePoint& point, float rx, float ry, uint32_t colour);
  bool PrepareNib(float size);
  void BuildParametricNib();
  bool DrawChannelDabOnce(TChannel& channel, const TStrokePoint& point, uint8_t value, float size);
  void ImageDab(TMTC& image);
  void ImageDabLoop(TMTC& image);
  void ChannelDabLoop(TChannel& channel);
  void PrepareWatercolor(const TMTC& image, float x, float y);
  void WatercolorDab(TMTC& image);
  void PrepareBlur();
  bool GrowWorkBuffer(int32_t entries);
  void BlurDab(TMTC& image);
  template <bool kWeighted>
  void BlurDabBy(TMTC& image);
  void EraserDab(TMTC& image);
  void PrepareSmudge(const TMTC& image, float x, float y, float pressure);
  void SmudgeDab(TMTC& image, CPenTC* window);
  void StretchDab(TMTC& image);
  void FingerDab(TMTC& image);
  void PrepareBurn();
  void BurnDab(TMTC& image);
  TStroke& RequireStroke() const;
  float CentreXf() const { return dab_.CentreX / 65536.0f; }
  float CentreYf() const { return dab_.CentreY / 65536.0f; }

  TStroke* stroke_;
  IPaintDocument* document_ = nullptr;
  TDrawingContext* context_ = nullptr;
  TBlendRow layerBlendRow_ = TBlendRow::brStandard;
  mutable TDrawingContext ownContext_;
  CGradeMapObj gradeMap_;
  CPenShapeObj* bitmapNib_ = nullptr;
  TNibGeometry nibParams_;
  TNibOption nibOption_ = 0;
  uint32_t colours_[2] = {0xFFFFFF, 0};
  CPenShape shape_;
  uint8_t yMajor_ = 0;
  uint8_t bitmapFlag_ = 0;
  int32_t savedScale_ = 0;
  TPenMethodKind mode_;
  TDabGeometry dab_;
  TDynBuf work_;    // the blur's column sums, four 32-bit sums an entry
  TDynBuf column_;  // the blur's pixels of one column
  const CBlockVMTC* blurSource_ = nullptr;
  int32_t blurRadius_ = 0;
  bool blurWarned_ = false;  // the blur's memory warning, once per stroke
};

}  // namespace kp
