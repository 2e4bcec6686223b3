/*
 * Keeps the polygon coverage masks that older records paint through, each paired with a small
 * thumbnail that is white when empty and black when drawn. Create sets up slot 0,
 * DrawPolygonToSlot fills a slot's channel and notes the touched area in Drawn, and ResetSlot
 * clears just that area. Drawn must therefore cover every non-zero pixel of the channel.
 */
#include "playback/select_slots.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kp {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0;

}  // namespace

TRasterSize TSelectMng::ThumbnailSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return {1, 1};
  if (width > height) {
    // 640 x 480 gives 480 * 48 / 640 = 36, so 48 x 37. The + 1 also keeps a very thin canvas from
    // rounding to a zero side.
    const auto h = static_cast<int32_t>(std::nearbyint(double(height) * kThumbnailEdge / width));
    return {kThumbnailEdge, h + 1};
  }
  // A square canvas comes here too and gives 49 x 48.
  const auto w = static_cast<int32_t>(std::nearbyint(double(width) * kThumbnailEdge / height));
  return {w + 1, kThumbnailEdge};
}

bool TSelectMng::MakeSlot(TSelectSlot& slot, int32_t width, int32_t height) {
  auto channel = std::unique_ptr<TChannel>(new (std::nothrow) TChannel(width, height));
  const TRasterSize thumb = ThumbnailSize(width, height);
  auto thumbnail = std::unique_ptr<TTC>(new (std::nothrow) TTC(thumb.Width, thumb.Height));
  // Both buffers are checked before the slot is touched, so a failure leaves its old contents in
  // place.
  if (!channel || !channel->IsValid() || !thumbnail || !thumbnail->IsValid()) return false;
  channel->Fill(0);
  thumbnail->Fill(kWhite);
  slot.Channel = std::move(channel);
  slot.Thumbnail = std::move(thumbnail);
  slot.Empty = true;
  slot.Drawn = {};
  return true;
}

std::unique_ptr<TSelectMng> TSelectMng::Create(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<TSelectMng> manager(new (std::nothrow) TSelectMng);
  if (!manager) return nullptr;
  manager->width_ = width;
  manager->height_ = height;
  for (TSelectSlot& slot : manager->slots_) {
    slot.Outline.reset(new (std::nothrow) TAnts);
    if (!slot.Outline) return nullptr;
  }
  // Slots 1 and up keep a null channel, which makes DrawPolygonToSlot refuse them.
  if (!manager->MakeSlot(manager->slots_[0], width, height)) return nullptr;
  return manager;
}

bool TSelectMng::Resize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  // Everything is allocated here first, so a failure midway returns with the old slots and size
  // intact.
  std::array<TSelectSlot, kSlotCount> made;
  for (int32_t i = 0; i <= current_; ++i)
    if (!MakeSlot(made[size_t(i)], width, height)) return false;
  for (int32_t i = 0; i <= current_; ++i) {
    // Members move one by one because the new slots have no Outline; moving the whole slot would
    // lose the existing one.
    slots_[size_t(i)].Channel = std::move(made[size_t(i)].Channel);
    slots_[size_t(i)].Thumbnail = std::move(made[size_t(i)].Thumbnail);
    slots_[size_t(i)].Empty = true;
    slots_[size_t(i)].Drawn = {};
  }
  width_ = width;
  height_ = height;
  return true;
}

bool TSelectMng::DrawPolygonToSlot(int32_t slot, const TPoint* points, int32_t count) {
  if (slot < 0 || slot >= kSlotCount || !points || count <= 0) return false;
  TSelectSlot& s = slots_[size_t(slot)];
  if (!s.Channel) return false;
  // The polygon goes into a cleared channel, as into a new one.
  if (!s.Empty) ResetSlot(slot);
  TRectLTRB bounds{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int32_t i = 1; i < count; ++i) {
    bounds.l = std::min(bounds.l, points[i].x);
    bounds.t = std::min(bounds.t, points[i].y);
    bounds.r = std::max(bounds.r, points[i].x);
    bounds.b = std::max(bounds.b, points[i].y);
  }
  // The fill writes only inside the points' bounds; a margin for the edges'
  // coverage.
  s.Drawn = {bounds.l - 2, bounds.t - 2, bounds.r + 3, bounds.b + 3};
  s.Channel->FillPolygon(points, count);
  s.Thumbnail->Fill(kBlack);
  s.Empty = false;
  return true;
}

void TSelectMng::ResetSlot(int32_t slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  TSelectSlot& s = slots_[size_t(slot)];
  s.Empty = true;
  if (s.Channel) {
    TRectXYWH rect;
    // An already cleared slot has an all-zero Drawn, so the fill is skipped.
    LTRBToXYWH(s.Drawn, rect);
    if (rect.w > 0 && rect.h > 0) s.Channel->FillRect(rect, 0);
  }
  s.Drawn = {};
  if (s.Thumbnail) s.Thumbnail->Fill(kWhite);
}

}  // namespace kp
