// The selection slots of the older event stream: the polygon fills and
// erasures of an older record go through the coverage of slot 0, drawn
// afresh for each polygon and reset after it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/ttc.h"

namespace kp {

// An outline holder of a slot; nothing in this program fills it.
struct TAnts {
  int32_t Count = 0;
  std::unique_ptr<TPoint[]> Points;
};

struct TSelectSlot {
  std::unique_ptr<TChannel> Channel;
  std::unique_ptr<TTC> Thumbnail;
  std::unique_ptr<TAnts> Outline;
  bool Empty = true;
  // Where the last polygon may have written (l, t, r, b); a reset clears
  // only that part.
  TRectLTRB Drawn{};
};

class TSelectMng {
 public:
  static constexpr int32_t kSlotCount = 32;
  static constexpr int32_t kThumbnailEdge = 48;

  // Every slot gets an outline holder; slot 0 a cleared channel of the
  // canvas size, a white thumbnail and Empty. nullptr when the channel or
  // thumbnail cannot be had.
  static std::unique_ptr<TSelectMng> Create(int32_t width, int32_t height);
  // The slot thumbnail's size: 48 on the longer side, the other side the
  // nearest integer of the proportion, + 1.
  static TRasterSize ThumbnailSize(int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Current() const { return current_; }
  const TSelectSlot& Slot(int32_t index) const { return slots_[size_t(index)]; }

  // The channels of slots 0 .. current at the new size, current made
  // afresh; false (nothing changed) when they cannot be had.
  bool Resize(int32_t width, int32_t height);
  // The polygon (anti-aliased, 255 inside) becomes the slot's coverage; its
  // thumbnail black, not empty. False for a slot without a channel.
  bool DrawPolygonToSlot(int32_t slot, const TPoint* points, int32_t count);
  // Empty, channel cleared, thumbnail white.
  void ResetSlot(int32_t slot);

 private:
  TSelectMng() = default;
  bool MakeSlot(TSelectSlot& slot, int32_t width, int32_t height);

  int32_t width_ = 0, height_ = 0, current_ = 0;
  std::array<TSelectSlot, kSlotCount> slots_;
};

}  // namespace kp
