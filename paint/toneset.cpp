/*
 * Keeps an owned list of patterns and tones with one of them current, and prepares from that one
 * the 8-bit copy that painting samples. An item enters as a unique_ptr, SetCurrentIndex picks one,
 * MakeWorkingCopy resamples a bitmap or regenerates a tone into working_, and ApplyTone scales a
 * pixel's coverage by the value found there. current_ points into items_ without owning, so it and
 * currentIndex_ have to change together. Adding an item does not select it.
 */
#include "paint/toneset.h"

#include <algorithm>
#include <cmath>

#include "raster/host.h"
#include "raster/pixelops.h"
#include "raster/scaleimage.h"

namespace kp {

// ---- CPatMngrBase ---------------------------------------------------------------------

CPatMngrBase::~CPatMngrBase() { handler_ = nullptr; }

int32_t CPatMngrBase::SetCurrentIndex(int32_t index) {
  if (items_.empty()) {
    current_ = nullptr;
    currentIndex_ = -1;
    FreeWorkingCopy();
    return -1;
  }
  // With three items, index 7 selects item 2 and index −4 selects item 0.
  currentIndex_ = ClampInt(index, 0, Count() - 1);
  current_ = items_[currentIndex_].get();
  MakeWorkingCopy();
  return currentIndex_;
}

int32_t CPatMngrBase::Add(std::unique_ptr<CPatObj> pattern) {
  if (!pattern) return -1;
  items_.push_back(std::move(pattern));
  SetModified(true);
  return Count() - 1;
}

int32_t CPatMngrBase::Insert(int32_t index, std::unique_ptr<CPatObj> pattern) {
  if (!pattern || index < 0 || index > Count()) return -1;
  items_.insert(items_.begin() + index, std::move(pattern));
  // With item 2 current, an insertion at 2 makes it item 3. current_ stays right as it is, because
  // the vector moves the owning pointers and not the patterns. The index −1 is below any accepted
  // position and so remains −1.
  if (currentIndex_ >= index) ++currentIndex_;
  SetModified(true);
  return index;
}

bool CPatMngrBase::Delete(int32_t index) {
  if (!IsValidIndex(index)) return false;
  const bool wasCurrent = index == currentIndex_;
  items_.erase(items_.begin() + index);
  if (currentIndex_ > index) {
    --currentIndex_;
  } else if (wasCurrent) {
    // The erase has already freed the object current_ pointed to, so the pointer goes before any
    // handler can run. The same index now names the following item; after deleting index 2 of
    // three, the clamp gives 1.
    current_ = nullptr;
    SetCurrentIndex(index);
  }
  SetModified(true);
  return true;
}

int32_t CPatMngrBase::DeleteItems() {
  const int32_t count = Count();
  // Index and pointer are reset first, so neither refers to an item while the list is being freed.
  currentIndex_ = -1;
  current_ = nullptr;
  items_.clear();
  NotifyChange();
  return count;
}

void CPatMngrBase::SetModified(bool modified) {
  modified_ = modified;
  NotifyChange();
}

void CPatMngrBase::SetFileName(std::string_view name) {
  if (fileName_ == name) return;
  fileName_ = name;
  NotifyChange();
}

void CPatMngrBase::NotifyChange() {
  // Runs synchronously, also whenever a working copy is freed or finished. A handler must
  // therefore not rebuild the working copy itself, or it would be called again without end.
  if (handler_) handler_(*this);
}

void CPatMngrBase::FreeWorkingCopy() {
  working_.reset();
  NotifyChange();
}

CPat8* CPatMngrBase::FinishWorkingCopy() {
  if (working_ && current_) {
    working_->SetName(current_->Name);
    working_->OriginX = current_->OriginX;
    working_->OriginY = current_->OriginY;
    // The pixels are already made at the item's scale, so the copy itself counts as unscaled.
    working_->Scale = 100;
  }
  NotifyChange();
  return working_.get();
}

// ---- CToneMngr ------------------------------------------------------------------------

CToneMngr::~CToneMngr() { handler_ = nullptr; }

std::unique_ptr<CPat8> CToneMngr::NewPattern(const TChannel& channel, int32_t scale, const TPoint* origin) {
  if (!channel.IsValid()) return nullptr;
  auto pattern = std::make_unique<CPat8>(channel.Width, channel.Height);
  if (!pattern->Channel()->IsValid()) return nullptr;
  pattern->AssignChannel(channel);
  pattern->Scale = scale;
  if (origin) {
    pattern->OriginX = origin->x;
    pattern->OriginY = origin->y;
  }
  pattern->SetValid(true);
  return pattern;
}

int32_t CToneMngr::AddPattern(const TChannel& channel, int32_t scale, const TPoint* origin) {
  // A failed NewPattern gives nullptr, which Add turns into −1; AddTone and AddDotPattern report
  // failure the same way.
  return Add(NewPattern(channel, scale, origin));
}

std::unique_ptr<CPat8Tone> CToneMngr::NewTone(const SToneAttr& attributes, bool regenerate,
                                             const TChannel* channel) {
  auto tone = std::make_unique<CPat8Tone>();
  // Generated with a generator of its own, which then gives way to the
  // set's: the set's generator keeps the working copy's parameters, so that
  // adding a tone does not change what the working copy paints.
  if (!tone->Generate(&attributes, nullptr, regenerate, channel)) return nullptr;
  tone->UseMaker(&maker_);
  tone->SetName(attributes.Name);
  return tone;
}

int32_t CToneMngr::AddTone(const SToneAttr& attributes, bool regenerate, const TChannel* channel) {
  return Add(NewTone(attributes, regenerate, channel));
}

std::unique_ptr<CPat8> CToneMngr::MakeDotPattern(float width, float height, float step, float radius) {
  constexpr int32_t kWork = 256;
  // Written as a negated range test so that a NaN size, for which each comparison is false, is
  // refused too.
  if (!(width >= 1 && width <= kWork && height >= 1 && height <= kWork)) return nullptr;
  if (!work_) {
    auto work = std::make_unique<TChannel>(kWork, kWork);
    if (!work->IsValid()) return nullptr;
    // Stored only once it is valid, so a failed allocation is tried again at the next call.
    work_ = std::move(work);
  }
  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  // The work channel is shared by successive calls; without clearing, the dots of the previous
  // pattern would show through.
  work_->Fill(0);
  // For a step of 8 the first dot is centred at about 5.66, for 16 at about 11.31.
  const float start = step * std::sqrt(2.0f) / 2;
  work_->DrawDabGrid(start, start, width, height, step, step, radius);
  auto pattern = std::make_unique<CPat8>(w, h);
  if (!pattern->Channel()->IsValid()) return nullptr;
  work_->CopyRectTo(*pattern->Channel(), {0, 0}, {0, 0, w, h});
  pattern->SetValid(true);
  return pattern;
}

int32_t CToneMngr::AddDotPattern(float width, float height, float step, float radius) {
  return Add(MakeDotPattern(width, height, step, radius));
}

bool CToneMngr::CreateBuiltIns() {
  // The second pattern is not attempted when the first fails.
  return AddDotPattern(64, 64, 8, 2) >= 0 && AddDotPattern(64, 64, 16, 3) >= 0;
}

void CToneMngr::AddBuiltIns() {
  CreateBuiltIns();
  if (!IsValidIndex(currentIndex_)) SetCurrentIndex(0);
}

CPat8* CToneMngr::GetCurrentPattern() const {
  // Every item of a tone set is a CPat8 or a CPat8Tone.
  return HasCurrent() ? static_cast<CPat8*>(current_) : nullptr;
}

uint8_t CToneMngr::ApplyTone(int32_t x, int32_t y, uint8_t alpha) const {
  if (!working_) return alpha;
  const uint8_t v = working_->ValueAt(AddWrap(x, PatternOffsetX), AddWrap(y, PatternOffsetY));
  // A value of 255 keeps the coverage and 0 removes it; alpha 128 over a value of 128 gives 64.
  return static_cast<uint8_t>(MulDiv255(alpha, v));
}

CPat8* CToneMngr::MakeBitmapCopy(const CPat8& current) {
  const TChannel* source = current.Channel();
  if (current.Scale <= 0 || current.Width <= 0 || current.Height <= 0 || !CDibCore::IsReady(source)) return nullptr;
  // The size at the scale, at least one pixel and within what a channel
  // (and the scaler) can take.
  const int64_t w = std::max<int64_t>(1, int64_t{current.Scale} * current.Width / 100);
  // A side of 64 at scale 150 gives 96, and a side of 1 at scale 50 gives 0, raised to 1. The
  // product is formed in 64 bits, so it cannot overflow before the limit is checked.
  const int64_t h = std::max<int64_t>(1, int64_t{current.Scale} * current.Height / 100);
  if (w > kMaxPatternSide || h > kMaxPatternSide) return nullptr;
  // An existing bitmap copy of the right size is overwritten in place; a tone copy is replaced
  // even when its size matches.
  if (!working_ || working_->IsTone() || working_->Width != w || working_->Height != h)
    working_ = std::make_unique<CPat8>(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (!working_->Channel()->IsValid()) return nullptr;
  if (current.Scale == 100) {
    working_->CopyPixelsFrom(current);
  } else {
    CScaleImageCH scaler(source, working_->Channel());
    if (!scaler.ScaleRect({0, 0, source->Width, source->Height}, {0, 0, working_->Width, working_->Height}))
      return nullptr;
  }
  working_->SetValid(true);
  return working_.get();
}

CPat8* CToneMngr::MakeToneCopy(const CPat8Tone& current) {
  if (!working_ || !working_->IsTone()) working_ = std::make_unique<CPat8Tone>();
  // A copy of the attributes, so scaling the resolution leaves the item untouched: 60 at scale 200
  // becomes 120 here only.
  SToneAttr attributes = current.Attr();
  // The pitch grows with the scale.
  if (current.Scale != 100) attributes.Resolution = current.Scale * attributes.Resolution / 100;
  auto* tone = static_cast<CPat8Tone*>(working_.get());
  // Regenerates the dots at the new pitch instead of resampling pixels. This is the call that puts
  // the working copy's parameters into maker_.
  if (!tone->Generate(&attributes, &maker_, true, nullptr)) return nullptr;
  return tone;
}

CPat8* CToneMngr::MakeWorkingCopy() {
  CPat8* made = nullptr;
  if (CPat8* current = GetCurrentPattern())
    made = current->IsTone() ? MakeToneCopy(*static_cast<CPat8Tone*>(current)) : MakeBitmapCopy(*current);
  // No copy rather than one that cannot be sampled: painting then passes
  // its coverage through untoned.
  if (made == nullptr) {
    // The helpers can fail with working_ newly allocated or still holding another item's pixels,
    // so it is dropped here.
    FreeWorkingCopy();
    return nullptr;
  }
  return FinishWorkingCopy();
}

CPat8* CToneMngr::FinishWorkingCopy() {
  if (working_) {
    // Set before the base method, which notifies, so that the handler sees the finished copy.
    if (CPat8* current = GetCurrentPattern()) working_->Inverted = current->Inverted;
  }
  return CPatMngrBase::FinishWorkingCopy();
}

}  // namespace kp
