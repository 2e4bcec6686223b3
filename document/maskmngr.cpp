/*
 * Keeps a document's masks in one ordered list and merges coverage into them, inverts, re-bases,
 * scales and outlines them. The combine and re-base paths build a fresh mask first and put it in
 * the list last, so a failure leaves the list as it was and a success hands the displaced mask to
 * the caller. Coverage goes from ApplySelection or CombineMasks through MakeCombined to one
 * routine per mode. InsertMask, ReplaceMask and Extract touch the list alone; their callers
 * restore the stored indexes with Renumber where positions changed. Fitting, extending, thumbnails
 * and zooming read the shared canvas size, so SetCanvasSize has to come first.
 */
#include "document/maskmngr.h"

#include <algorithm>
#include <exception>
#include <new>

#include "document/command_report.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/pixelops.h"
#include "raster/texts.h"

namespace kp {

namespace {

constexpr const char* kZoomFailed = "makeZoomMask: Exception!";

// byte := min(byte, value).
void MinByteOp(uint8_t* byte, uint8_t value) {
  if (value < *byte) *byte = value;
}

TRasterSize LTRBToSize(const TRectLTRB& r) {
  TRasterSize size;
  LTRBSize(r, size);
  return size;
}

}  // namespace

std::string CombineModeName(uint8_t mode) {
  switch (mode) {
    case kCombineReplace: return Text(TextId::MaskCombineReplace);
    case kCombineAdd: return Text(TextId::MaskCombineAdd);
    case kCombineSubtract: return Text(TextId::MaskCombineSubtract);
    case kCombineIntersect: return Text(TextId::MaskCombineIntersect);
    default: return std::string();
  }
}

// ---- scaling of channels ------------------------------------------------------------

CScaleMaskImage::CScaleMaskImage(const CBlockVCH& source, CBlockVCH& destination)
    : source_(source), destination_(destination) {
  SourceWidth = source.Width();
  SourceHeight = source.Height();
  DestWidth = destination.Width();
  DestHeight = destination.Height();
}

// The value is parked in sample_ and its address returned, so the pointer shows the new value
// after the next call; use one sample before asking for another.
const uint8_t* CScaleMaskImage::SourcePixel(int32_t x, int32_t y) const {
  sample_ = source_.GetPixelClamped(x, y);
  return &sample_;
}

// Where no pixel can be had, the caller gets spare_ to write into, so it needs no null check of
// its own.
uint8_t* CScaleMaskImage::DestPixel(int32_t x, int32_t y) const {
  uint8_t* p = destination_.PixelPtrClamped(x, y);
  return p != nullptr ? p : &spare_;
}

// Both channels must be valid before the call. The result is false when either the scaler or the
// tile operation reports a failure, and the destination may then be partly written.
bool ScaleChannel(const CBlockVCH& source, CBlockVCH& destination) {
  if (!source.IsValid() || !destination.IsValid()) return false;
  CScaleMaskImage scaler(source, destination);
  bool ok;
  {
    // The operation lives in its own block so that it has ended before CompactTiles runs; Failed
    // has to be read while it still exists.
    CBlockImage::TOperation operation(destination);
    ok = scaler.ScaleRect({0, 0, source.Width(), source.Height()},
                          {0, 0, destination.Width(), destination.Height()});
    ok = ok && !operation.Failed();
  }
  destination.CompactTiles();
  return ok;
}

// ---- the list ---------------------------------------------------------------------

CMaskMngr::CMaskMngr(int32_t capacity, int32_t thumbEdge)
    : ThumbEdge(thumbEdge > 0 ? thumbEdge : kDefaultMaskThumbnailEdge) {
  // SetCurrent(0) on the empty list appends the first mask, which NameMask then names. If that
  // mask cannot be had, the list stays empty and NameMask returns false.
  masks_.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 1);
  SetCurrent(0);
  NameMask(0, 1);
}

CMaskMngr::~CMaskMngr() { Clear(); }

void CMaskMngr::SetCanvasSize(int32_t width, int32_t height) {
  CanvasWidth = width;
  CanvasHeight = height;
}

// Stores the edge here and in the masks without redrawing; the thumbnails change at their next
// update. Edges of 0 or less are ignored.
void CMaskMngr::SetThumbnailEdge(int32_t edge) {
  if (edge <= 0) return;
  ThumbEdge = edge;
  for (auto& mask : masks_) mask->ThumbEdge = edge;
}

int32_t CMaskMngr::LastNonEmpty() const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Mask(i)->HasMask()) return i;
  return -1;
}

// Compares sizes alone, not placement: a mask of canvas size shifted half off the canvas does not
// count. A negative i means the current mask.
bool CMaskMngr::ExceedsCanvas(int32_t i) const {
  const CMaskData* mask = Mask(i < 0 ? Current : i);
  if (!CMaskData::HasMask(mask)) return false;
  return mask->Channel->Width() > CanvasWidth || mask->Channel->Height() > CanvasHeight;
}

int64_t CMaskMngr::MemoryBytes() const {
  int64_t bytes = 0;
  for (const auto& mask : masks_) bytes += mask->MemoryBytes();
  return bytes;
}

// An index one past the end appends an empty mask, which stays unnamed until the caller names it.
// Other indexes outside the list leave Current as it was, so compare the returned value to learn
// whether the choice took.
int32_t CMaskMngr::SetCurrent(int32_t i) {
  if (i == Count()) {
    std::unique_ptr<CMaskData> mask = NewEmpty(i);
    if (mask) InsertMask(i, std::move(mask));
  }
  if (IsValidIndex(i)) Current = i;
  return Current;
}

int32_t CMaskMngr::SetNameCounter(int32_t v) {
  const int32_t old = NameCounter;
  NameCounter = v;
  return old;
}

// Advances the counter by step before using it: with the counter at 4, step 1 gives the name
// number 5 and step 0 uses 4 again. An invalid index leaves the counter alone.
bool CMaskMngr::NameMask(int32_t i, int32_t step) {
  CMaskData* mask = Mask(i);
  if (mask == nullptr) return false;
  NameCounter = AddWrap(NameCounter, step);
  mask->Name = FormatText(TextId::NewMaskName, {NameCounter});
  return true;
}

// Restores the rule that a mask's stored index equals its position. It must follow whatever shifts
// positions or brings in a mask made for another place.
void CMaskMngr::Renumber() {
  for (int32_t i = 0; i < Count(); ++i) masks_[static_cast<size_t>(i)]->SetIndex(i);
}

// On an empty list Current becomes −1, which IsValidIndex users must expect after Clear or after
// the last mask is taken.
void CMaskMngr::ClampCurrent() {
  if (Current >= Count()) Current = Count() - 1;
}

// Passes ownership to the caller and closes the gap. Neither Current nor the stored indexes are
// adjusted here.
std::unique_ptr<CMaskData> CMaskMngr::Extract(int32_t i) {
  if (!IsValidIndex(i)) return nullptr;
  std::unique_ptr<CMaskData> mask = std::move(masks_[static_cast<size_t>(i)]);
  masks_.erase(masks_.begin() + i);
  return mask;
}

int32_t CMaskMngr::Clear() {
  const int32_t n = Count();
  while (!masks_.empty()) masks_.erase(masks_.begin());
  ClampCurrent();
  return n;
}

// Takes ownership only on success; on −1 the caller's pointer still holds the mask. Current keeps
// its number, so after an insert at or before it, it refers to a different mask.
int32_t CMaskMngr::InsertMask(int32_t i, std::unique_ptr<CMaskData>&& mask) {
  if (!mask || i < 0 || i > Count()) return -1;
  if (!TryAllocate([&] {
        // Growing happens inside TryAllocate so that the insert below finds room and needs no
        // memory. A full list of 3 asks for room for 7.
        if (masks_.size() == masks_.capacity()) masks_.reserve(masks_.size() * 2 + 1);
      }))
    return -1;
  masks_.insert(masks_.begin() + i, std::move(mask));
  return i;
}

// Returns the displaced mask, whose name is not carried over; callers that want to keep it copy
// it. An index outside the list appends instead and returns null, so callers that need the old
// mask check the index first.
std::unique_ptr<CMaskData> CMaskMngr::ReplaceMask(int32_t i, std::unique_ptr<CMaskData>&& mask) {
  if (!mask) return nullptr;
  if (!IsValidIndex(i)) {
    InsertMask(Count(), std::move(mask));
    return nullptr;
  }
  std::unique_ptr<CMaskData> old = std::move(masks_[static_cast<size_t>(i)]);
  masks_[static_cast<size_t>(i)] = std::move(mask);
  return old;
}

// The new mask takes position i and pushes the former one up by one; i equal to the count appends.
// The name counter moves only once the mask is in the list, so a failed attempt uses up no number.
int32_t CMaskMngr::NewMask(int32_t i) {
  if (i < 0) i = Current;
  std::unique_ptr<CMaskData> mask = NewEmpty(i);
  if (!mask) return -1;
  const int32_t at = InsertMask(i, std::move(mask));
  if (at < 0) return -1;
  NameMask(at, 1);
  Renumber();
  return at;
}

int32_t CMaskMngr::InsertMaskAt(int32_t i, std::unique_ptr<CMaskData>&& mask) {
  if (i < 0) i = Current;
  const int32_t at = InsertMask(i, std::move(mask));
  if (at >= 0) Renumber();
  return at;
}

// The copy takes position i and the original moves to i + 1. With i the current index, the copy
// therefore becomes the current mask.
int32_t CMaskMngr::DuplicateMask(int32_t i) {
  if (i < 0) i = Current;
  if (!IsValidIndex(i)) return -1;
  std::unique_ptr<CMaskData> copy = CMaskData::CreateCopy(*Mask(i));
  if (!copy) return -1;
  const int32_t at = InsertMask(i, std::move(copy));
  if (at >= 0) Renumber();
  return at;
}

// The value to is the final position, counted after the removal: with A B C D, moving from 0 to 2
// leaves B C D and then gives B C A D. Current is not moved along.
int32_t CMaskMngr::MoveMask(int32_t to, int32_t from) {
  if (!IsValidIndex(to) || !IsValidIndex(from) || to == from) return -1;
  std::unique_ptr<CMaskData> mask = Extract(from);
  masks_.insert(masks_.begin() + to, std::move(mask));  // room left by the extract
  Renumber();
  return to;
}

// Puts an empty mask of the same name in place of mask i, so positions and names in the list stay
// as they were while the old object goes to the caller.
bool CMaskMngr::ClearMask(int32_t i, std::unique_ptr<CMaskData>& old) {
  if (!IsValidIndex(i)) return false;
  std::unique_ptr<CMaskData> empty = NewEmpty(i);
  if (!empty) return false;
  empty->Name = Mask(i)->Name;
  old = ReplaceMask(i, std::move(empty));
  Renumber();
  return true;
}

// Ownership goes to the caller. Taking the last remaining mask leaves an empty list and Current at
// −1.
bool CMaskMngr::TakeMask(int32_t i, std::unique_ptr<CMaskData>& mask) {
  if (!IsValidIndex(i)) return false;
  mask = Extract(i);
  ClampCurrent();
  Renumber();
  return true;
}

// Exchanges the objects without copying, so a second call with the same arguments swaps them back.
// Renumber corrects the index of the mask that came in.
bool CMaskMngr::SwapMaskObject(int32_t i, std::unique_ptr<CMaskData>& mask) {
  if (!IsValidIndex(i) || !mask) return false;
  std::swap(masks_[static_cast<size_t>(i)], mask);
  ClampCurrent();
  Renumber();
  return true;
}

// The copy is made before the list is touched, so a lack of memory changes nothing. It brings the
// name of from with it; CombineMasks puts the target's name back afterwards.
bool CMaskMngr::CopyMaskOver(int32_t to, int32_t from, std::unique_ptr<CMaskData>& old) {
  if (!IsValidIndex(to) || !IsValidIndex(from)) return false;
  std::unique_ptr<CMaskData> copy = CMaskData::CreateCopy(*Mask(from));
  if (!copy) return false;
  old = ReplaceMask(to, std::move(copy));
  Renumber();
  return true;
}

std::unique_ptr<CMaskData> CMaskMngr::NewEmpty(int32_t index) const {
  return TryAllocateOr(nullptr, [&] { return std::make_unique<CMaskData>(index, ThumbEdge); });
}

std::unique_ptr<CMaskData> CMaskMngr::NewSized(int32_t index, int32_t w, int32_t h) const {
  std::unique_ptr<CMaskData> mask = NewEmpty(index);
  // A mask whose channel could not be made is dropped here, so a non-null result has a channel.
  if (!mask || !mask->CreateChannel(w, h)) return nullptr;
  return mask;
}

// ---- combining coverage -------------------------------------------------------------

std::unique_ptr<CMaskData> CMaskMngr::NewFromImage(int32_t i, const TCoverage& c) {
  std::unique_ptr<CMaskData> mask = NewSized(i, c.size.Width, c.size.Height);
  if (!mask) return nullptr;
  if (!mask->Channel->CopyFromChannel(c.source, {0, 0, c.size.Width, c.size.Height}, {0, 0}))
    return nullptr;
  mask->OffsetX = c.offset.x;
  mask->OffsetY = c.offset.y;
  mask->Channel->CompactTiles();
  return mask;
}

// Makes a channel over the union of both areas, copies the coverage in and then combines the old
// values over their own rectangle. For an old mask at canvas x 10..20 and coverage at 5..15 the
// union is 5..20: width 15, coverage copied to 0, old values to 5, OffsetX −5. On success oldRect
// comes back in the new channel's coordinates, here 5..15.
std::unique_ptr<CMaskData> CMaskMngr::UnionWithCoverage(int32_t i, const TCoverage& c,
                                                        const CMaskData& old, ByteRoutine routine,
                                                        TRectLTRB& oldRect) {
  TRectLTRB u = c.bounds;
  old.MaskBounds(oldRect);
  UnionLTRB(u, oldRect);
  const TRasterSize us = LTRBToSize(u);
  std::unique_ptr<CMaskData> mask = NewSized(i, us.Width, us.Height);
  if (!mask) return nullptr;
  CBlockVCH& channel = *mask->Channel;
  if (!channel.CopyFromChannel(c.source, {0, 0, c.size.Width, c.size.Height},
                               {c.bounds.l - u.l, c.bounds.t - u.t}) ||
      !channel.CombineFrom(*old.Channel, {oldRect.l - u.l, oldRect.t - u.t}, routine,
                           old.Channel->WholeRect()))
    return nullptr;
  OffsetLTRB(oldRect, -u.l, -u.t);
  mask->OffsetX = -u.l;
  mask->OffsetY = -u.t;
  return mask;
}

// Without an old channel the coverage alone is the sum; otherwise the larger of the two values
// wins at each pixel.
std::unique_ptr<CMaskData> CMaskMngr::CombineAdd(int32_t i, const TCoverage& c) {
  const CMaskData* old = Mask(i);
  if (!CMaskData::HasMask(old)) return NewFromImage(i, c);
  TRectLTRB oldRect;
  std::unique_ptr<CMaskData> mask = UnionWithCoverage(i, c, *old, MaxByteOp, oldRect);
  if (mask) mask->Channel->CompactTiles();
  return mask;
}

// old and not new: the new channel starts as the complement of the
// coverage (255 where there is none) and takes the minimum with the old
// values, which leaves the old mask untouched.
std::unique_ptr<CMaskData> CMaskMngr::CombineSubtract(int32_t i, const TCoverage& c) {
  const CMaskData* old = Mask(i);
  // Nothing can be subtracted from an empty mask, so the caller gets null and leaves the list
  // alone.
  if (!CMaskData::HasMask(old)) return nullptr;
  TRectLTRB m;
  old->MaskBounds(m);
  const int32_t w = old->Channel->Width(), h = old->Channel->Height();
  std::unique_ptr<CMaskData> mask = NewSized(i, w, h);
  if (!mask) return nullptr;
  CBlockVCH& channel = *mask->Channel;
  // Coverage that misses the mask changes nothing (there is nothing to
  // copy); a copy that fails otherwise lacked a tile.
  TPoint at{c.bounds.l - m.l, c.bounds.t - m.t};
  TRectXYWH area{0, 0, c.size.Width, c.size.Height};
  // The clip trims at and area to what both channels share and is false when nothing is left,
  // which keeps a harmless miss apart from a failed copy.
  if (ClipBlitRects(channel.SizeRef(), c.source, at, area) &&
      !channel.CopyFromChannel(c.source, area, at))
    return nullptr;
  // Must come between the copy and the minimum: coverage 200 becomes 55, so an old value of 128
  // drops to 55 and one of 30 stays, while uncovered pixels become 255 and keep their old value.
  channel.XorAll(255);
  if (!channel.CombineFrom(*old->Channel, {0, 0}, MinByteOp, {0, 0, w, h})) return nullptr;
  mask->OffsetX = old->OffsetX;
  mask->OffsetY = old->OffsetY;
  channel.CompactTiles();
  return mask;
}

std::unique_ptr<CMaskData> CMaskMngr::CombineIntersect(int32_t i, const TCoverage& c) {
  const CMaskData* old = Mask(i);
  if (!CMaskData::HasMask(old)) return nullptr;
  TRectLTRB oldRect;
  std::unique_ptr<CMaskData> mask = UnionWithCoverage(i, c, *old, MultiplyByteOp, oldRect);
  if (!mask) return nullptr;
  // Coverage outside the old mask selects nothing.
  mask->Channel->FillOutsideRect(oldRect, 0);
  mask->Channel->CompactTiles();
  return mask;
}

// Clips the size to the source and turns the offset into canvas bounds: width 10 with offset.x −5
// covers canvas x 5..15. The mask is returned outside the list with its thumbnail drawn but
// without a name, which the caller sets. Null stands for an invalid source, an empty area, an
// unknown mode, a missing old mask where one is needed, or lack of memory.
std::unique_ptr<CMaskData> CMaskMngr::MakeCombined(int32_t i, const TChannel& source, uint8_t mode,
                                                   const TPoint& offset, const TRasterSize& size) {
  if (!source.IsValid()) return nullptr;
  TCoverage c{source,
              {std::min(size.Width, source.Width), std::min(size.Height, source.Height)},
              offset,
              {}};
  if (c.size.Width <= 0 || c.size.Height <= 0) return nullptr;
  c.bounds = {-offset.x, -offset.y, c.size.Width - offset.x, c.size.Height - offset.y};
  if (mode != kCombineReplace && mode != kCombineAdd && mode != kCombineSubtract &&
      mode != kCombineIntersect)
    return nullptr;
  std::unique_ptr<CMaskData> result;
  if (!TryAllocate([&] {
        switch (mode) {
          case kCombineReplace: result = NewFromImage(i, c); break;
          case kCombineAdd: result = CombineAdd(i, c); break;
          case kCombineSubtract: result = CombineSubtract(i, c); break;
          case kCombineIntersect: result = CombineIntersect(i, c); break;
        }
      }))
    return nullptr;
  if (result) UpdateThumbnail(result.get());
  return result;
}

bool CMaskMngr::ApplySelection(int32_t i, const TChannel& source, uint8_t mode,
                               std::unique_ptr<CMaskData>& old, const TPoint& offset,
                               const TRasterSize& size) {
  old.reset();
  // A position outside the list would have the result appended with no old
  // mask to hand back.
  if (!IsValidIndex(i)) return false;
  std::unique_ptr<CMaskData> result = MakeCombined(i, source, mode, offset, size);
  if (!result) return false;
  // The raw pointer outlives the move because the list then owns the same object. It must not be
  // used after the fit below, which may replace that object.
  CMaskData* made = result.get();
  old = ReplaceMask(i, std::move(result));
  made->Name = old->Name;
  Renumber();
  // Adding can push the channel past the canvas, so it is re-based here. The intermediate mask is
  // freed, and old still holds the one from before the selection; a fit that fails leaves the
  // combined mask in place.
  if (mode == kCombineAdd) FitToContentAndFree(i);
  return true;
}

bool CMaskMngr::CombineMasks(int32_t target, int32_t source, uint8_t mode,
                             std::unique_ptr<CMaskData>& old) {
  const CMaskData* from = Mask(source);
  if (!CMaskData::HasMask(from) || !IsValidIndex(target)) return false;
  if (mode != kCombineReplace && Mask(target)->HasMask()) {
    // MakeCombined reads a flat channel, so the source's tiles are copied out first; this also
    // lets source and target be the same mask.
    const int32_t w = from->Channel->Width(), h = from->Channel->Height();
    TChannel flat(w, h);
    if (!flat.IsValid() || !from->Channel->CopyAllToChannel(flat, 0, 0, false)) return false;
    std::unique_ptr<CMaskData> result =
        MakeCombined(target, flat, mode, {from->OffsetX, from->OffsetY}, {w, h});
    if (!result) return false;
    CMaskData* made = result.get();
    old = ReplaceMask(target, std::move(result));
    made->Name = old->Name;
    return true;
  }
  // For an empty target, adding equals copying, while subtracting and intersecting have nothing to
  // work on.
  if (mode != kCombineReplace && mode != kCombineAdd) return false;
  // Copied by value, since the object holding it leaves the list in the next call.
  const std::string name = Mask(target)->Name;
  if (!CopyMaskOver(target, source, old)) return false;
  Mask(target)->Name = name;
  return true;
}

// ---- inverting and re-basing --------------------------------------------------------

bool CMaskMngr::InvertInPlace(int32_t i) {
  CMaskData* mask = Mask(i);
  if (!CMaskData::HasMask(mask)) return false;
  mask->Channel->XorAll(255);
  mask->Channel->CompactTiles();
  return true;
}

// Fills bounds even when the answer is false; FitToContent relies on that. The right and bottom
// edges are exclusive, hence the −1: on a canvas 100 wide, a right edge of 100 still fits.
bool CMaskMngr::FitsCanvas(const CMaskData& mask, TRectLTRB& bounds) const {
  mask.MaskBounds(bounds);
  if (!mask.HasMask()) return false;
  const int32_t w = CanvasWidth, h = CanvasHeight;
  return InRange(bounds.l, 0, w - 1) && InRange(bounds.t, 0, h - 1) &&
         InRange(bounds.r - 1, 0, w - 1) && InRange(bounds.b - 1, 0, h - 1);
}

// Copies the channel into a new one of the given size with its top-left at point, cutting off what
// falls outside. The point and the offset must agree, or the selection shifts on the canvas. The
// thumbnail is left to the caller.
std::unique_ptr<CMaskData> CMaskMngr::Rebased(const CMaskData& mask, const TRasterSize& size,
                                              const TPoint& point, const TPoint& offset) {
  // NewSized and the tile operations report a lack of memory by result.
  std::unique_ptr<CMaskData> result = NewSized(mask.Index(), size.Width, size.Height);
  if (!result) return nullptr;
  if (!result->Channel->CopyFrom(*mask.Channel, point.x, point.y)) {
    // A copy that misses the new channel entirely leaves it empty; only a
    // tile that could not be had is a failure.
    TRectXYWH r{point.x, point.y, mask.Channel->Width(), mask.Channel->Height()};
    if (ClipXYWHToSize(r, size)) return nullptr;
  }
  result->Channel->CompactTiles();
  result->OffsetX = offset.x;
  result->OffsetY = offset.y;
  result->Name = mask.Name;
  return result;
}

bool CMaskMngr::MakeExtended(const CMaskData& mask, std::unique_ptr<CMaskData>& result) {
  result.reset();
  if (!mask.HasMask()) return false;
  TRectLTRB m, u{0, 0, CanvasWidth, CanvasHeight};
  mask.MaskBounds(m);
  UnionLTRB(u, m);
  result = Rebased(mask, LTRBToSize(u), {m.l - u.l, m.t - u.t}, {-u.l, -u.t});
  if (!result) LeaveMessage(Text(TextId::ExtendMaskFailed));
  return result != nullptr;
}

bool CMaskMngr::InvertMask(int32_t i, std::unique_ptr<CMaskData>& old) {
  CMaskData* mask = Mask(i);
  if (!CMaskData::HasMask(mask)) return false;
  TRectLTRB bounds;
  // A mask inside the canvas is inverted within its own channel, and old is not set. Otherwise the
  // channel is first extended over the whole canvas, so that canvas pixels it did not reach turn
  // from 0 to 255.
  if (FitsCanvas(*mask, bounds)) return InvertInPlace(i);
  std::unique_ptr<CMaskData> extended;
  if (!MakeExtended(*mask, extended)) return false;
  extended->Channel->XorAll(255);
  extended->Channel->CompactTiles();
  old = ReplaceMask(i, std::move(extended));
  Renumber();
  return true;
}

// Mask i must exist and have a channel. The stored index is carried over by Rebased, so no
// Renumber is needed.
bool CMaskMngr::ReplaceRebased(int32_t i, const TRasterSize& size, const TPoint& point,
                               const TPoint& offset, std::unique_ptr<CMaskData>& old) {
  std::unique_ptr<CMaskData> rebased = Rebased(*Mask(i), size, point, offset);
  if (!rebased) return false;
  UpdateThumbnail(rebased.get());
  old = ReplaceMask(i, std::move(rebased));
  return true;
}

bool CMaskMngr::CropToCanvas(int32_t i, std::unique_ptr<CMaskData>& old) {
  CMaskData* mask = Mask(i);
  TRectLTRB bounds;
  if (!CMaskData::HasMask(mask) || FitsCanvas(*mask, bounds)) return false;
  // The mask's canvas position is minus its offset, and in a channel starting at canvas (0, 0)
  // that is also where it is copied to.
  return ReplaceRebased(i, CanvasSize(), {-mask->OffsetX, -mask->OffsetY}, {0, 0}, old);
}

bool CMaskMngr::FitToContent(int32_t i, std::unique_ptr<CMaskData>& old) {
  CMaskData* mask = Mask(i);
  TRectLTRB bounds;
  if (!CMaskData::HasMask(mask) || FitsCanvas(*mask, bounds)) return false;
  TRectLTRB content;
  // With all values 0 there is no content to align to, so the channel just becomes an empty one of
  // canvas size.
  if (!mask->ContentBounds(content)) return CropToCanvas(i, old);
  TRectXYWH c;
  LTRBToXYWH(content, c);
  // The channel starts at the content's top-left and is at least as large as the canvas. With a
  // canvas 100 wide, a channel at −50..150 and content at 120..140, the new width is 100, the copy
  // goes to −170 and OffsetX is −120, which puts the content at channel x 0.
  const TRasterSize size{std::max(c.w, CanvasWidth), std::max(c.h, CanvasHeight)};
  return ReplaceRebased(i, size, {bounds.l - c.x, bounds.t - c.y}, {-c.x, -c.y}, old);
}

bool CMaskMngr::FitToContentAndFree(int32_t i) {
  std::unique_ptr<CMaskData> old;
  return FitToContent(i, old);
}

void CMaskMngr::UpdateThumbnail(CMaskData* mask) {
  if (mask != nullptr) mask->UpdateThumbnailSized(CanvasWidth, CanvasHeight, ThumbEdge, ThumbEdge);
}

void CMaskMngr::UpdateAllThumbnails() {
  for (auto& mask : masks_) UpdateThumbnail(mask.get());
}

// ---- scaling for a resampled canvas -------------------------------------------------

std::unique_ptr<CMaskData> CMaskMngr::MakeZoomed(int32_t i, const TRasterSize& size,
                                                 int32_t method) {
  const CMaskData* mask = Mask(i);
  if (mask == nullptr || (method != 1 && method != 2) || CanvasWidth <= 0 || CanvasHeight <= 0)
    return nullptr;
  std::unique_ptr<CMaskData> result;
  if (!mask->HasMask()) {
    result = NewEmpty(i);
    if (result) result->Name = mask->Name;
    return result;
  }
  // The factors have 16 fraction bits and come from the present canvas size, so that must still be
  // the old one. From 800 to 1200 the factor is 98304 (1.5), and a channel 101 wide becomes 151.
  const int32_t sx = FixedDiv(size.Width, CanvasWidth), sy = FixedDiv(size.Height, CanvasHeight);
  // The integer parts of the scaled sizes, in 64 bits; at least one pixel.
  const int64_t w = (int64_t{sx} * mask->Channel->Width()) >> 16;
  const int64_t h = (int64_t{sy} * mask->Channel->Height()) >> 16;
  if (w > kMaxTiledImageSide || h > kMaxTiledImageSide) return nullptr;
  result = NewSized(i, static_cast<int32_t>(std::max<int64_t>(w, 1)),
                    static_cast<int32_t>(std::max<int64_t>(h, 1)));
  if (!result) return nullptr;
  bool ok;
  if (method == 1) {
    ok = mask->Channel->ResampleTo(*result->Channel);
  } else {
    ok = ScaleChannel(*mask->Channel, *result->Channel);
  }
  if (!ok) return nullptr;
  // Scaling the offset by the same factor keeps the mask at its place relative to the picture.
  result->OffsetX = FixedMul(sx, mask->OffsetX);
  result->OffsetY = FixedMul(sy, mask->OffsetY);
  result->Name = mask->Name;
  // Takes the new size directly, since UpdateThumbnail would use the canvas size from before the
  // zoom.
  result->UpdateThumbnailSized(size.Width, size.Height, ThumbEdge, ThumbEdge);
  return result;
}

// Call it while the manager still has the old canvas size; it does not set the new one.
bool CMaskMngr::ZoomAll(const TRasterSize& size, int32_t method) {
  // Every copy first: a failure leaves every mask as it was.
  std::vector<std::unique_ptr<CMaskData>> zoomed;
  const bool made = TryAllocateOr(false, [&] {
    zoomed.reserve(masks_.size());
    for (int32_t i = 0; i < Count(); ++i) {
      zoomed.push_back(MakeZoomed(i, size, method));
      if (!zoomed.back()) return false;
    }
    return true;
  });
  if (!made) return false;
  for (size_t i = 0; i < zoomed.size(); ++i) masks_[i] = std::move(zoomed[i]);
  Renumber();
  return true;
}

std::unique_ptr<CMaskMngr> CMaskMngr::MakeZoomedManager(const TRasterSize& size, int32_t method) {
  const CursorHandle cursor = SetWaitCursor();
  std::unique_ptr<CMaskMngr> result;
  try {
    result = std::make_unique<CMaskMngr>(Count(), ThumbEdge);
    // Removes the mask the constructor made. The name counter and Current are set afterwards,
    // because construction and Clear change them.
    result->Clear();
    result->SetCanvasSize(size.Width, size.Height);
    result->NameCounter = NameCounter;
    for (int32_t i = 0; i < Count(); ++i) {
      std::unique_ptr<CMaskData> mask = MakeZoomed(i, size, method);
      if (!mask || result->InsertMask(i, std::move(mask)) < 0) {
        result.reset();
        break;
      }
    }
    // The positions match one to one, so the same index selects the scaled counterpart.
    if (result) result->Current = Current;
  } catch (const std::exception&) {
    DebugLog().Write(kZoomFailed);
    result.reset();
  }
  // Reached after success, failure and exception alike, so the wait cursor does not stay on.
  RestoreCursor(cursor);
  return result;
}

// ---- the outline --------------------------------------------------------------------

bool CMaskMngr::TraceAt(const CMaskData& mask, const TRasterSize& size, const TPoint& at) {
  // Traces a flat copy of the given size, with the mask's channel placed at the point. When the
  // copy cannot be made, the outline is reset so that no earlier one is left showing.
  TChannel flat(size);
  if (!flat.IsValid()) {
    Outline.Reset();
    return false;
  }
  flat.Fill(0);
  if (!mask.Channel->CopyAllToChannel(flat, at.x, at.y, false)) {
    // Nothing of the mask lies on the canvas, or a tile could not be read.
    Outline.Reset();
    return false;
  }
  return Outline.Trace(flat);
}

// Replaces a negative i by the current index for the caller to record. An empty mask clears the
// outline, while an index outside the list gives null and leaves it alone.
const CMaskData* CMaskMngr::OutlineSource(int32_t& i) {
  if (i < 0) i = Current;
  const CMaskData* mask = Mask(i);
  if (mask == nullptr || mask->HasMask()) return mask;
  ClearOutline();
  return nullptr;
}

// Traces in canvas coordinates, so parts of the mask beyond the given size are cut off. OutlineFor
// changes only on success.
bool CMaskMngr::BuildOutline(const TRasterSize& size, int32_t i) {
  const CMaskData* mask = OutlineSource(i);
  if (mask == nullptr || !TraceAt(*mask, size, {-mask->OffsetX, -mask->OffsetY})) return false;
  OutlineFor = i;
  return true;
}

// Traces the whole channel, parts outside the canvas included, and gives the outline the channel's
// canvas position as its offset.
bool CMaskMngr::BuildOutlineLocal(int32_t i) {
  const CMaskData* mask = OutlineSource(i);
  if (mask == nullptr || !TraceAt(*mask, mask->Channel->SizeRef(), {0, 0})) return false;
  Outline.OffsetX = -mask->OffsetX;
  Outline.OffsetY = -mask->OffsetY;
  OutlineFor = i;
  return true;
}

bool CMaskMngr::ClearOutline() {
  // Read before the clearing, so the caller learns whether there was an outline to remove.
  const bool ready = OutlineReady();
  Outline.Clear();
  return ready;
}

}  // namespace kp
