// The colour pickers: four kinds of control over one TColorManager that show
// the current colour and let the user pick another.
//
//   TColorPicker          a square and a strip, in any of the nine spaces
//   TSliderColorPicker    three sliders and a palette (RGB, HSV, HSL)
//   TTriangleColorPicker  a hue ring around an HSV square or HSL triangle
//   TCircleColorPicker    a hue disc with a strip (SHV, VHS, SHL, LHS)
//
// Each is a model without any window: it draws its content (fields, strips,
// frames) into one surface and the content with the markers over it into a
// display surface that the widget (widgets/color_picker_widget.h) blits at
// PictureOffset(). Presses and moves come in control coordinates.
//
// Every change made with the mouse goes through TColorManager::SetBySpace
// with all three components of the picker's space, then OnChange fires and
// the content is rebuilt where it depends on the changed value.
//
// Small controls: a part (square, strip, slider, disc, inner area) one pixel
// or less across takes no presses and shows no marker, so that no division
// by its size less one ever reaches the colour.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "raster/geometry.h"
#include "kit/color_manager.h"
#include "kit/memory_graphic.h"

namespace kp {

// The picker kinds, as GetPickerKind answers them.
enum TColorPickerKind : int32_t {
  kPickerSquare = 0,    // TColorPicker
  kPickerSliders = 1,   // TSliderColorPicker
  kPickerTriangle = 2,  // TTriangleColorPicker
  kPickerCircle = 3,    // TCircleColorPicker
};

// The spaces of each kind as a bit set over the space numbers.
inline constexpr uint32_t kSquareSpaces = 511, kSliderSpaces = 73, kTriangleSpaces = 72,
                          kCircleSpaces = 432;

// 0 RGB, 1 HSV, 2 HSL; any other space -1.
int32_t SpaceFamily(uint8_t space);
// A hue as a position 0..1 along a line: hue ÷ 2pi, plus 1 when negative.
float HuePosition(float hue);

class TCustomColorPicker {
 public:
  virtual ~TCustomColorPicker() = default;
  TCustomColorPicker(const TCustomColorPicker&) = delete;
  TCustomColorPicker& operator=(const TCustomColorPicker&) = delete;

  // Fired after every change of the colour the picker made or was given.
  std::function<void(TCustomColorPicker&)> OnChange;
  // Asks the widget to paint again.
  std::function<void()> OnInvalidate;

  virtual int32_t GetPickerKind() const = 0;
  virtual uint32_t GetColorSpaces() const = 0;
  uint8_t ColorSpace() const { return space_; }
  // Nothing when equal or unsupported (any value above 15 is); otherwise
  // the manager's record takes the space in its first byte (no conversion),
  // the space is stored and the pictures are rebuilt.
  void SetColorSpace(uint8_t space);
  bool LiveGradient() const { return live_; }
  // Stores the flag and rebuilds.
  void SetLiveGradient(bool live);
  // Compared with the manager: equal does nothing here; otherwise the record
  // is loaded, the pictures rebuilt when a colour differs, and OnChange
  // fires. Each kind then sets its components again (see the kinds).
  virtual void SetColor(const TPickerColor& colour);
  virtual TPickerColor GetColor() const { return manager_->GetColor(); }
  void DoChange();

  TColorManager& Manager() { return *manager_; }
  // Hands the manager over (ChangePickerKind); the picker gets a new one.
  std::unique_ptr<TColorManager> TakeManager();
  // Takes over another picker's manager; its own is freed. Nothing for null.
  void AdoptManager(std::unique_ptr<TColorManager> manager);

  // The control's size; rebuilds the pictures.
  void SetBounds(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Rebuilds the content; false (nothing drawn) when the picture is empty or
  // a surface cannot be sized.
  virtual bool UpdateImage() = 0;
  // Where the picture's top-left lies in the control (may be negative).
  TPoint PictureOffset() const { return offset_; }
  const TMemoryGraphic& Content() const { return content_; }
  // The content with the markers over it.
  const TMemoryGraphic& Display();

  // Left button, control coordinates. MouseDown answers whether the press
  // was taken (the circle picker ignores presses outside its picture).
  virtual bool MouseDown(int32_t x, int32_t y) = 0;
  virtual void MouseMove(int32_t x, int32_t y) = 0;
  void MouseUp() { drag_ = 0; }
  int32_t DragMode() const { return drag_; }

 protected:
  TCustomColorPicker(uint8_t space);
  // Sizes both surfaces to the picture (cleared when the size is the same).
  bool SizeSurfaces(int32_t width, int32_t height);
  // Blends a marker onto the display surface at (x, y).
  void PutMarker(int32_t index, int32_t x, int32_t y);
  virtual void DrawMarkers() = 0;
  void Invalidate() {
    if (OnInvalidate) OnInvalidate();
  }
  // The three components of the space's family, canonical order.
  void Components(float out[3]) const;
  // A change made here: SetBySpace with the space's three components,
  // OnChange, the content rebuilt when it depends on them, a repaint.
  void Commit(const float c[3], bool rebuild);

  uint8_t space_;
  bool live_ = true;
  int32_t width_ = 0, height_ = 0;
  TPoint offset_;
  int32_t drag_ = 0;
  TMemoryGraphic content_, display_;
  std::unique_ptr<TColorManager> manager_;
};

// A square and a strip: the strip is the space's first component, the
// square's axes its second (left to right) and third (bottom to top).
class TColorPicker final : public TCustomColorPicker {
 public:
  TColorPicker();
  int32_t GetPickerKind() const override { return kPickerSquare; }
  uint32_t GetColorSpaces() const override { return kSquareSpaces; }
  // The base operation, then the strip and the square setters with the
  // manager's values: OnChange fires twice more, changed or not.
  void SetColor(const TPickerColor& colour) override;
  bool UpdateImage() override;
  bool MouseDown(int32_t x, int32_t y) override;
  void MouseMove(int32_t x, int32_t y) override;

  // Always apply, fire OnChange and rebuild, also for unchanged values.
  void SetStripValue(float v);
  void SetSquareValues(float x, float y);
  // In picture coordinates.
  TRectLTRB SquareRect() const { return square_; }
  TRectLTRB StripRect() const { return strip_; }

 protected:
  void DrawMarkers() override;

 private:
  void ApplySquare(int32_t px, int32_t py);
  void ApplyStrip(int32_t py);

  int32_t a_ = 0;
  TRectLTRB square_, strip_;
};

// Three sliders of the space's components and a palette of all hues against
// lightness.
class TSliderColorPicker final : public TCustomColorPicker {
 public:
  TSliderColorPicker();
  int32_t GetPickerKind() const override { return kPickerSliders; }
  uint32_t GetColorSpaces() const override { return kSliderSpaces; }
  void SetColor(const TPickerColor& colour) override;
  bool UpdateImage() override;
  bool MouseDown(int32_t x, int32_t y) override;
  void MouseMove(int32_t x, int32_t y) override;

  // Changes component i; nothing when it already has the value.
  void SetSliderValue(int32_t index, float v);
  TRectLTRB SliderRect(int32_t index) const { return sliders_[index]; }
  TRectLTRB PaletteRect() const { return palette_; }

 protected:
  void DrawMarkers() override;

 private:
  void ApplySlider(int32_t index, int32_t px);
  void ApplyPalette(int32_t px, int32_t py);

  TRectLTRB sliders_[3], palette_;
  int32_t selected_ = -1;  // 0..2 a slider, 3 the palette
};

// A hue ring around an HSV square or an HSL triangle. Live gradients have no
// effect on it.
class TTriangleColorPicker final : public TCustomColorPicker {
 public:
  TTriangleColorPicker();
  int32_t GetPickerKind() const override { return kPickerTriangle; }
  uint32_t GetColorSpaces() const override { return kTriangleSpaces; }
  void SetColor(const TPickerColor& colour) override;
  bool UpdateImage() override;
  bool MouseDown(int32_t x, int32_t y) override;
  void MouseMove(int32_t x, int32_t y) override;

  // The square or the triangle's box, in picture coordinates.
  TRectLTRB InnerRect() const { return inner_; }
  int32_t PictureSide() const { return a_; }
  // Both act only when the value differs from the manager's.
  void SetRingHue(float hue);
  void SetInnerValues(float s, float vl);

 protected:
  void DrawMarkers() override;

 private:
  void ApplyRing(int32_t px, int32_t py);
  void ApplyInner(int32_t px, int32_t py);

  int32_t a_ = 0;
  TRectLTRB inner_;
};

// A disc (hue by angle, the space's third component by radius) and a strip
// of its first component.
class TCircleColorPicker final : public TCustomColorPicker {
 public:
  TCircleColorPicker();
  int32_t GetPickerKind() const override { return kPickerCircle; }
  uint32_t GetColorSpaces() const override { return kCircleSpaces; }
  void SetColor(const TPickerColor& colour) override;
  bool UpdateImage() override;
  // A press outside the picture is ignored entirely (false).
  bool MouseDown(int32_t x, int32_t y) override;
  void MouseMove(int32_t x, int32_t y) override;

  TRectLTRB DiscRect() const { return disc_; }
  TRectLTRB StripRect() const { return strip_; }
  int32_t PictureHeight() const { return a_ - 18; }
  // Both act only when a value differs from the manager's.
  void SetDiscValues(float hue, float r);
  void SetStripValue(float v);

 protected:
  void DrawMarkers() override;

 private:
  void ApplyDisc(int32_t px, int32_t py);
  void ApplyStrip(int32_t py);

  int32_t a_ = 0;
  TRectLTRB disc_, strip_;
};

// A new picker of a kind (0..3); nullptr for any other number.
std::unique_ptr<TCustomColorPicker> CreateColorPicker(int32_t kind);

// The model half of replacing a picker by one of another kind: the new
// picker takes over the old one's manager (colour, space byte and hue stay),
// the space when it supports it, the live flag, OnChange and the bounds.
void TransferPicker(TCustomColorPicker& from, TCustomColorPicker& to, uint8_t space);

}  // namespace kp
