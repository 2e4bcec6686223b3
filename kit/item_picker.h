// The models of the owner-drawn buttons: the item picker (a content part and
// an optional arrow part that act as a push button, a drop-down button or a
// split button, alone or as a member of a radio group of pickers), the item
// button whose content the owner draws, and the glyph button that shows a
// tool glyph and opens its menu from the arrow part.
//
// A model draws into two surfaces: the face (the whole control) and the
// content (the content part). The Qt controls (widgets/item_picker.h) hand it the
// mouse after their own hot-tracking rules passed, and answer its host
// interface: the sibling pickers of the same parent (for the group), the
// control's place on the screen and the pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "raster/geometry.h"
#include "kit/glyph_state.h"
#include "kit/glyphs.h"
#include "kit/memory_graphic.h"

namespace kp {

class TItemPickerModel;
class TPopupMenuModel;

// The parts of a picker (HitPart).
enum TPickerPart : int32_t { ppNone = 0, ppClient = 1, ppContent = 2, ppArrow = 3 };
// Hot part bits.
inline constexpr uint8_t kHotContent = 4, kHotArrow = 8, kHotBoth = 12;
// Styles.
inline constexpr uint8_t kPickerPlain = 0, kPickerDropDown = 1, kPickerSplit = 2;

// What the widget around a model answers.
class IItemPickerHost {
 public:
  virtual ~IItemPickerHost() = default;
  // The other pickers on the same parent, in the parent's order.
  virtual std::vector<TItemPickerModel*> SiblingPickers() = 0;
  // The control's client rectangle in screen coordinates.
  virtual TRectLTRB ScreenRect() = 0;
  // The pointer in control coordinates; true when it lies in the client
  // rectangle.
  virtual bool CursorPos(TPoint& point) = 0;
  // The face changed.
  virtual void Invalidate() = 0;
  // The control's click (its OnClick).
  virtual void Click() {}
};

class TItemPickerModel {
 public:
  TItemPickerModel();
  virtual ~TItemPickerModel();
  TItemPickerModel(const TItemPickerModel&) = delete;
  TItemPickerModel& operator=(const TItemPickerModel&) = delete;

  // Not owned; null for none (a model alone in tests).
  void SetHost(IItemPickerHost* host) { host_ = host; }
  IItemPickerHost* Host() const { return host_; }

  std::function<void(TItemPickerModel&, TMemoryGraphic&)> OnDrawContent;
  std::function<void(TItemPickerModel&)> OnGroupClick;
  std::function<void(TItemPickerModel&)> OnChange;

  // ---- layout ----
  uint8_t Style() const { return style_; }
  // Lays out the parts for styles 0..2 and redraws content and face; any
  // other value is only stored.
  void SetStyle(uint8_t style);
  // The control's size (SetBounds): the face follows max(1, w) × max(1, h)
  // and the parts are laid out again.
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Framed() const { return framed_; }
  // Takes effect at the next layout.
  void SetFramed(bool framed) { framed_ = framed; }
  bool Flat() const { return flat_; }
  void SetFlat(bool flat);
  const TRectLTRB& ContentRect() const { return contentRect_; }
  const TRectLTRB& ArrowRect() const { return arrowRect_; }
  // 2 content, 3 arrow, 1 elsewhere in the control, 0 outside.
  int32_t HitPart(int32_t x, int32_t y) const;

  // ---- state ----
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool ReadOnly() const { return readOnly_; }
  // While read-only the picker answers no mouse input at all.
  virtual void SetReadOnly(bool value);
  bool AllowAllUp() const { return allowAllUp_; }
  // Copied to every sibling of the same group.
  virtual void SetAllowAllUp(bool value);
  int32_t GroupIndex() const { return groupIndex_; }
  // A non-zero group releases the button (SetDown(false)).
  virtual void SetGroupIndex(int32_t value);
  bool Down() const { return down_; }
  // In a group and down.
  virtual bool IsDown() const { return groupIndex_ != 0 && down_; }
  // Group selection: the value equal to Down only fires OnGroupClick; a new
  // Down (always false outside a group) releases the others of the group
  // without their events, redraws and fires OnGroupClick. A call from
  // inside its own OnGroupClick is ignored.
  virtual void SetDown(bool value);
  // Down set directly, with the redraw and no event (the group's other
  // members).
  void ReleaseFromGroup();
  bool Dropped() const { return dropped_; }
  uint8_t HotParts() const { return hotParts_; }

  // ---- colours ----
  uint32_t FrameColor = 0, ContentInk = 0, ContentPaper = 0, ArrowInk = 0, ArrowPaper = 0;

  const TMemoryGraphic& Face() const { return face_; }
  TMemoryGraphic& Content() { return content_; }
  const TMemoryGraphic& Content() const { return content_; }

  // ---- drawing ----
  virtual void UpdateColors();
  virtual void DrawContent();
  virtual void DrawFace();
  // UpdateColors, DrawContent, DrawFace.
  void Redraw();

  // ---- the drop-down ----
  // Base: whether the style is not 0 (the picker stays dropped).
  virtual bool DropDown(int32_t itemIndex);
  // Not dropped any more; the hot parts follow the pointer again.
  virtual void CloseUp();
  virtual int32_t GetItemIndex() const { return -1; }

  // ---- the mouse (after the control's own rules passed) ----
  // Only while enabled does the control take the mouse; a disabled one
  // lets presses through to its parent.
  bool TakesMouse() const { return enabled_; }
  void MouseEnter(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseLeave();
  // A left press.
  virtual void MouseDown(int32_t x, int32_t y);

  void DoChange() {
    if (OnChange) OnChange(*this);
  }
  void DoGroupClick() {
    if (OnGroupClick) OnGroupClick(*this);
  }

 protected:
  bool Reacts() const { return enabled_ && !readOnly_; }
  void SetDropped(bool dropped) { dropped_ = dropped; }
  void SetHotParts(uint8_t parts);

 private:
  IItemPickerHost* host_ = nullptr;
  TMemoryGraphic face_, content_;
  int32_t width_ = 1, height_ = 1;
  uint8_t style_ = kPickerPlain;
  bool flat_ = false;
  bool allowAllUp_ = false;
  int32_t groupIndex_ = 0;
  bool down_ = false;
  bool inSetDown_ = false;
  TRectLTRB contentRect_{1, 1, 2, 2}, arrowRect_{0, 1, 0, 0};
  bool framed_ = false;
  bool dropped_ = false;
  uint8_t hotParts_ = 0;
  bool enabled_ = true;
  bool readOnly_ = false;
};

// The glyph state a picker's content shows: disabled, hot (the content part
// under the pointer) or normal.
TGlyphState PickerGlyphState(const TItemPickerModel& picker);
// A glyph image composited at the middle of the surface, weighted by its
// alpha.
void DrawCentredGlyph(TMemoryGraphic& surface, const TMemoryGraphic& glyph);

// A grouped button whose content the owner draws in OnDrawContent.
class TItemButtonModel : public TItemPickerModel {};

// A flat button showing a tool glyph; with a drop-down or split style its
// arrow part opens the popup menu.
class TGlyphButtonModel : public TItemPickerModel {
 public:
  // Flat, glyph 0; the images are borrowed from the manager, which outlives
  // the model.
  explicit TGlyphButtonModel(const TkPGlyphManager& glyphs);

  TkPGlyphType GlyphType() const { return glyphType_; }
  void SetGlyphType(TkPGlyphType type);
  const TMemoryGraphic& GlyphImage() const { return *glyph_; }
  TGlyphState GlyphState() const { return state_; }

  // Not owned.
  void SetPopupMenu(TPopupMenuModel* menu) { menu_ = menu; }
  TPopupMenuModel* PopupMenu() const { return menu_; }

  void UpdateColors() override;
  void DrawContent() override;
  // With a menu and a style other than 0: dropped, the control's click,
  // then the menu under the control with the control kept clear, and
  // CloseUp when it returns. Always false.
  bool DropDown(int32_t itemIndex) override;

 private:
  const TkPGlyphManager& glyphs_;
  TkPGlyphType glyphType_ = kgPencil4;
  TGlyphState state_ = gsNone;
  const TMemoryGraphic* glyph_;
  TPopupMenuModel* menu_ = nullptr;
};

}  // namespace kp
