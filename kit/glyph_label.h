// The model of a glyph label: one tool glyph, centred on the control, that
// doubles as a scrubbing handle. Dragging it sideways with the left button
// reports a value that moves by one unit per hundred pixels; the owner
// gives the start value when the drag begins and applies its own range.
//
// The Qt control (widgets/glyph_label.h) forwards its mouse input here and
// shows what Render draws.
#pragma once

#include <cstdint>
#include <functional>

#include "kit/glyphs.h"

namespace kp {

enum class TLabelButton : uint8_t { Left, Right, Middle };

class TGlyphLabelModel {
 public:
  // Glyph kgPencil4, enabled, not read-only, idle, value 0; the images are
  // borrowed from the manager, which outlives the model.
  explicit TGlyphLabelModel(const TkPGlyphManager& glyphs);

  // Fired only when assigned. OnBeginDrag lets the owner put the current
  // value into its argument (0 otherwise).
  std::function<void()> OnDblClick;
  std::function<void(float& position)> OnBeginDrag;
  std::function<void(float position)> OnDrag;
  std::function<void(float position)> OnEndDrag;

  TkPGlyphType GlyphType() const { return type_; }
  // Takes the glyph's image in the current state; false when unchanged.
  // A number beyond the glyphs (from a file) shows the clear image.
  bool SetGlyphType(TkPGlyphType type);
  bool ReadOnly() const { return readOnly_; }
  // Read-only blocks the mouse (no scrubbing) and changes no picture;
  // leaving read-only unblocks it again only while the label is enabled.
  void SetReadOnly(bool readOnly);
  bool Enabled() const { return enabled_; }
  // Takes the image of state gsNone (enabled) or gsDisabled.
  void SetEnabled(bool enabled);
  // Mouse input is ignored altogether (the control's csNoStdEvents).
  bool Blocked() const { return blocked_; }

  const TMemoryGraphic& Image() const { return *image_; }
  // Composites the image onto the surface with its top-left at ((width −
  // 24) div 2, (height − 24) div 2), colour blended by the glyph's alpha,
  // the surface's alpha kept; a surface smaller than the glyph clips it.
  bool Render(TMemoryGraphic& surface) const;

  bool Dragging() const { return dragging_; }
  float Value() const { return value_; }

  void MouseDown(TLabelButton button, int32_t x, bool doubleClick);
  void MouseMove(int32_t x, bool doubleClick);
  void MouseUp(TLabelButton button, int32_t x);
  void DblClick();

 private:
  float ValueAt(int32_t x) const;
  void TakeImage();

  const TkPGlyphManager& glyphs_;
  TkPGlyphType type_ = kgPencil4;
  const TMemoryGraphic* image_;
  bool dragging_ = false;
  int32_t startX_ = 0;
  float startValue_ = 0, value_ = 0;
  bool readOnly_ = false, enabled_ = true, blocked_ = false;
};

}  // namespace kp
