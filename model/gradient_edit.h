// The gradient editor of the gradation dialog: the stops of a gradation as a
// bar over a checkerboard with one diamond marker per stop. A click on a
// marker selects its stop, a click between markers adds one, a drag moves
// the selected stop and a drag out of the control removes it. The first
// stop (position 0) and the last (position 1) always exist; two
// neighbouring stops can be joined (the left one carries the joint flag and
// both share one position: a hard colour edge), and a joined pair moves,
// selects and is removed as one.
//
// The stops load from and save to a gradation's stop list (CColorSlotGroup).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kit/color_manager.h"
#include "kit/memory_graphic.h"

namespace kp {

class CColorSlotGroup;
struct TColorSlot;

// One stop.
struct TGradientEditPos {
  // Kinds.
  static constexpr uint8_t kOwn = 0, kForeground = 1, kBackground = 2;

  float Position = 0;
  uint8_t Kind = kOwn;
  TPickerColor Color;  // for kinds 1 and 2 a copy taken when the kind was set
  float Opacity = 1;
  bool Joint = false;

  // Kind 0, opaque black, opacity 1.
  static TGradientEditPos At(float position);
  // The stop of a gradation; false (nothing read) for an inactive one.
  bool LoadFromSlot(const TColorSlot& slot);
  // The stop as the index-th of a gradation whose next stop lies at
  // nextPosition.
  void SaveToSlot(int32_t index, TColorSlot& slot, float nextPosition) const;
};

class TGradientEditModel {
 public:
  // Black at 0 and white at 1, the face 32 × 17.
  TGradientEditModel();

  std::function<void()> OnChange;

  // Written by the dialog from the tool window's colour pair.
  TPickerColor Foreground, Background;
  // The most stops Distribute may produce (clicks are not limited).
  int32_t Capacity = 256;

  int32_t Count() const { return static_cast<int32_t>(stops_.size()); }
  int32_t SelectIndex() const { return selectIndex_; }
  bool IsValidIndex(int32_t index) const { return index >= 0 && index < Count(); }
  // Ignored for an invalid index; the right half of a joint selects its left
  // half. Redraws the face and fires OnChange, also when unchanged.
  void SetSelectIndex(int32_t value);

  // Operations taking an index use SelectIndex when it is not valid.
  const TGradientEditPos* GetStop(int32_t index) const;
  bool GetPosition(float& value, int32_t index = -1) const;
  bool GetKind(uint8_t& value, int32_t index = -1) const;
  bool GetColor(TPickerColor& value, int32_t index = -1) const;
  bool GetOpacity(float& value, int32_t index = -1) const;
  // Kind 1 copies the foreground colour, kind 2 the background colour.
  bool SetKind(uint8_t kind, int32_t index = -1);
  // Only for a stop of its own colour.
  bool SetColor(const TPickerColor& colour, int32_t index = -1);
  bool SetOpacity(int32_t index, float value);
  // Inner stops only: clamped between the outer neighbours, given to the
  // stop and its joint partner.
  bool MoveStop(int32_t index, float position);
  void GetNeighbours(int32_t& prev, int32_t& next, int32_t index, int32_t& partner) const;
  void GetLimits(float& minimum, float& maximum, int32_t index) const;
  bool CenterStop(int32_t index);
  // A stop at the position, its kind and colour taken from its neighbours;
  // its index, or −1 for a position outside 0..1.
  int32_t AddStop(bool select, float position);
  // Inner stops only, with a joint partner; selects the stop before.
  bool RemoveStop(int32_t index);
  bool CanUnionR(int32_t index) const;
  bool CanUnionL(int32_t index) const { return CanUnionR(index - 1); }
  bool UnionR(int32_t index);
  bool UnionL(int32_t index);
  // 255 for an end or a missing stop, 2 for a joint, 1 for the right half
  // of one, 0 otherwise.
  uint8_t CanDisunion(int32_t index) const;
  bool Disunion(int32_t index);
  bool CanDistribute(int32_t index, int32_t parts) const;
  // parts − 1 stops at equal distances up to the next stop (after the
  // partner of a joint).
  bool Distribute(int32_t index, int32_t parts);
  bool CopyStopColor(int32_t target, int32_t source);
  bool SwapStopColors(int32_t a, int32_t b);
  bool Reverse();
  // Whether the stop lies strictly between the ends.
  bool IsInnerPoint(int32_t index) const { return index > 0 && index < Count() - 1; }

  // Loads the active stops. The ends are put at 0 and 1 (an inactive end
  // gets the colour it had when the control was made), inner positions are
  // held to 0..1 and never below the stop before.
  void SetColorSlotGroup(const CColorSlotGroup& group);
  // The stops laid out anew into the group (its name kept); false with
  // fewer than two stops or when the group refuses them.
  bool SaveToGroup(CColorSlotGroup& group) const;

  // ---- geometry and drawing ----
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The pixels of the bar's inner width less one, over which 0..1 runs.
  int32_t Span() const;
  int32_t MarkerLeft(int32_t index) const;
  int32_t MarkerTop() const;
  // x lies on no marker.
  bool IsFreeX(int32_t x) const;
  int32_t NearestStop(int32_t x) const;
  uint32_t DisplayColor(const TGradientEditPos& stop) const;
  void DrawBar();
  void DrawFace();
  const TMemoryGraphic& Face() const { return face_; }
  bool Dragging() const { return dragging_; }
  bool DraggedOutside() const { return outside_; }

  // ---- the mouse ----
  void MouseDown(bool left, int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp(bool left, int32_t x, int32_t y);

 private:
  int32_t Resolve(int32_t index) const { return IsValidIndex(index) ? index : selectIndex_; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  void Changed();

  std::vector<TGradientEditPos> stops_;
  TGradientEditPos firstAtCreation_, lastAtCreation_;
  TMemoryGraphic face_, bar_;
  int32_t width_ = 0, height_ = 0;
  int32_t selectIndex_ = 0;
  int32_t lastDragX_ = 0;
  bool dragging_ = false, outside_ = false;
};

}  // namespace kp
