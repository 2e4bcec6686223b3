// The preset previews: the small framed pictures that show one preset (a
// nib, a colour, a gradation or a screen tone) in the preset popups, the
// preset editors and the tool window. They take no input.
//
// Each keeps two surfaces: the content surface, 4 pixels smaller than the
// control each way, which the kind renders, and the frame surface of the
// control's size, onto which the frame, the checkerboard (gradations only)
// and the content are composed; the widget copies the frame surface to the
// screen.
#pragma once

#include <cstdint>
#include <functional>

#include "paint/gradation.h"
#include "paint/nib_preview.h"
#include "paint/tonemaker.h"
#include "raster/dib.h"
#include "kit/memory_graphic.h"

namespace kp {

class CPat8;

class TPresetPreview {
 public:
  TPresetPreview();
  virtual ~TPresetPreview();
  TPresetPreview(const TPresetPreview&) = delete;
  TPresetPreview& operator=(const TPresetPreview&) = delete;

  // A size the frame surface has already changes nothing; otherwise both
  // surfaces take the new size and content and frame are drawn.
  void SetBounds(int32_t width, int32_t height);
  int32_t Width() const { return frame_.Width(); }
  int32_t Height() const { return frame_.Height(); }

  const TMemoryGraphic& FrameSurface() const { return frame_; }
  const TMemoryGraphic& ContentSurface() const { return content_; }
  TRectLTRB ContentRect() const { return contentRect_; }
  bool Checker() const { return checker_; }

  // Renders the content surface (the base clears it).
  virtual void DrawContent();
  // Composes the frame surface and asks for a repaint.
  virtual void DrawFrame();

  // The widget repaints.
  std::function<void()> OnInvalidate;
  // How many times the frame was composed (a resize to the same size
  // composes nothing).
  int32_t FrameDraws() const { return frameDraws_; }

  static constexpr uint32_t kCheckerLight = 0xFFFFFFFFu, kCheckerDark = 0xFFCCCCCCu;

 protected:
  void SetChecker(bool on) { checker_ = on; }
  TMemoryGraphic& Content() { return content_; }
  // After a setter: the content, then the frame, each when its surface is
  // valid.
  void Refresh();

 private:
  TMemoryGraphic frame_;
  TMemoryGraphic content_;
  TRectLTRB contentRect_{2, 2, 2, 2};
  bool checker_ = false;
  int32_t frameDraws_ = 0;
};

// A nib in window text, centred at scale 1.
class TPenNibPreview : public TPresetPreview {
 public:
  TPenNibPreview();
  // Copies the record (a bitmap nib's bytes stay the caller's and must live
  // as long as the preview shows them).
  void SetNibParams(const TNibInfo& info);
  const TNibInfo& NibInfo() const { return info_; }
  void DrawContent() override;

 private:
  TNibInfo info_;
};

// A colour, always opaque.
class TSwatchPreview : public TPresetPreview {
 public:
  void SetColor(uint32_t colour);
  uint32_t Color() const { return colour_; }
  void DrawContent() override;

 private:
  uint32_t colour_ = 0xFFFFFFFFu;
};

// A gradation over the checkerboard; its transparent parts show the
// checker.
class TGradientPreview : public TPresetPreview {
 public:
  TGradientPreview();
  // The gradation is not owned: the caller keeps it alive while it is shown
  // (or sets another, or null).
  void SetGradation(const CGradObj* gradation, const TGradAttr& attributes);
  const CGradObj* Gradation() const { return gradation_; }
  void DrawContent() override;

 private:
  TMTC image_;
  const CGradObj* gradation_ = nullptr;
  TGradAttr attr_;
};

// A pattern or a screen tone darkening the window colour.
class TTonePreview : public TPresetPreview {
 public:
  TTonePreview();
  // Not owned, as for gradations.
  void SetPattern(const CPat8* pattern);
  const CPat8* Pattern() const { return pattern_; }
  void DrawContent() override;

 private:
  // The grey of the pattern into image_; false when it cannot be made (the
  // content then stays cleared).
  bool RenderTone();
  TMTC image_;
  CToneMaker maker_;
  const CPat8* pattern_ = nullptr;
};

}  // namespace kp
