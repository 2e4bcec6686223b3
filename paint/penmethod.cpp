/*
 * Holds single brushes and the ordered set that owns them. A brush owns its nib and texture, and
 * its icon is derived from the texture each time that is set. The item list changes only through
 * Insert and Delete, which alter the list first, then bring the remembered indexes into the new
 * range, then mark the set modified, which fires the change handler. Remembered indexes have to be
 * stored after the items are in, because each insertion clamps them to the count reached so far.
 */
#include "paint/penmethod.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "paint/paint_param.h"
#include "raster/scaleimage.h"

namespace kp {

namespace {

// Ids are unique within the run; the first is 1.
int32_t g_nextPenMethodId = 1;

}  // namespace

// ---- CPenMethodObj ---------------------------------------------------------------------------

CPenMethodObj::CPenMethodObj() { Reset(); }

std::unique_ptr<CPenMethodObj> CPenMethodObj::CreateCopy(const CPenMethodObj& source) {
  auto copy = std::make_unique<CPenMethodObj>();
  // The result is dropped: an invalid source gives a fresh brush that is not valid.
  copy->Assign(source);
  return copy;
}

int32_t CPenMethodObj::NextPenMethodId() {
  const int32_t id = g_nextPenMethodId;
  // Wraps to 1 because stepping past INT32_MAX would be signed overflow, so ids stay positive.
  g_nextPenMethodId = id == INT32_MAX ? 1 : id + 1;
  return id;
}

void CPenMethodObj::Reset() {
  valid_ = false;
  id_ = NextPenMethodId();
  params_ = TPenMethodParams{};
  nib_.reset();
  FreeTextures();
}

bool CPenMethodObj::SetParams(const TPenMethodKind* kind, const TPenMethodFlags* flags,
                              const TStrokeParams* stroke) {
  // Set before the check, so a null kind also invalidates a brush that was valid, while its old
  // records stay.
  valid_ = kind != nullptr;
  if (!kind) return false;
  params_.Kind = *kind;
  if (flags) params_.Flags = *flags;
  if (stroke) params_.Stroke = *stroke;
  return true;
}

bool CPenMethodObj::SetParamsBlock(const TPenMethodParams& params) {
  return SetParams(&params.Kind, &params.Flags, &params.Stroke);
}

bool CPenMethodObj::GetParams(TPenMethodParams& params) const {
  if (valid_) params = params_;
  return valid_;
}

bool CPenMethodObj::Assign(const CPenMethodObj& source) {
  if (!source.valid_) return false;
  name_ = source.name_;
  SetTexture(source.texture_.get());
  const bool params = SetParamsBlock(source.params_);
  // Both results are taken before the &&, so the nib is copied whatever the block gave. A source
  // without a nib makes the result false, and a failed texture copy does not show in it.
  const bool nib = SetPenShape(source.nib_.get());
  return params && nib;
}

bool CPenMethodObj::HasNib() const { return nib_ && nib_->Valid(); }

bool CPenMethodObj::AttachPenShape(std::unique_ptr<CPenShapeObj> shape) {
  nib_ = std::move(shape);
  return true;
}

bool CPenMethodObj::SetPenShape(const CPenShapeObj* shape) {
  if (!nib_) nib_ = std::make_unique<CPenShapeObj>();
  return shape && nib_->Assign(*shape);
}

bool CPenMethodObj::HasTexture() const {
  return texture_ && texture_->IsValid() && icon_ && icon_->IsValid();
}

bool CPenMethodObj::SetTexture(const TMTC* image) {
  // The icon must go too, since MakeIcon refuses to replace one. The image must not be the texture
  // held here, which is freed before the image is read.
  FreeTextures();
  if (!image || !image->IsValid()) return true;
  try {
    // Both sides count: 128 × 128 is copied as it is, 129 × 10 is fitted.
    if (image->Width <= kTextureSide && image->Height <= kTextureSide) {
      texture_ = TMTC::CreateCopy(*image);
    } else {
      texture_ = CreateFittedImage({kTextureSide, kTextureSide}, *image, true);
    }
  } catch (const std::exception&) {
    texture_.reset();
  }
  if (!texture_ || !texture_->IsValid()) {
    texture_.reset();
    return false;
  }
  MakeIcon();
  return HasTexture();
}

bool CPenMethodObj::MakeIcon() {
  if (!texture_ || !texture_->IsValid() || icon_) return false;
  icon_ = CreateFittedImage({kIconSide, kIconSide}, *texture_, false);
  return icon_ && icon_->IsValid();
}

// ---- CPenMethodMngr --------------------------------------------------------------------------

CPenMethodMngr::~CPenMethodMngr() {
  // Clear fires the handler for each deleted item, which must not reach a set under destruction.
  onChange_ = nullptr;
  Clear();
}

bool CPenMethodMngr::SetCurrentIndex(int32_t i) {
  const bool valid = IsValidIndex(i);
  if (valid) currentIndex_ = i;
  DoChange();
  return valid;
}

bool CPenMethodMngr::SetSecondIndex(int32_t i, bool clamp) {
  if (IsValidIndex(i)) {
    secondIndex_ = i;
    return true;
  }
  // Held to 0..count − 1: an empty set gives −1.
  if (clamp) secondIndex_ = std::min(std::max(i, 0), Count() - 1);
  // Without clamp the old second index stays and is what gets tested: with three items and second
  // index 1, i = 7 returns true.
  const bool valid = HasSecondIndex();
  DoChange();
  return valid;
}

void CPenMethodMngr::SetIndexes(const TIndexes& indexes) {
  indexesPresent_ = true;
  indexes_ = indexes;
}

bool CPenMethodMngr::GetIndexes(TIndexes& indexes) const {
  indexes = indexes_;
  return indexesPresent_;
}

bool CPenMethodMngr::AdjustIndexes(int32_t position, int32_t delta) {
  if (!indexesPresent_) return false;
  for (int32_t& index : indexes_) {
    if (index > position) index += delta;
    // Count() must already be the new count. Deleting item 2 of five turns 4 into 3 and leaves 2,
    // which now names the next item. An emptied set gives −1, and the next insertion lifts that to
    // 0.
    index = std::min(std::max(index, 0), Count() - 1);
  }
  return true;
}

int32_t CPenMethodMngr::Add(std::unique_ptr<CPenMethodObj> item) { return Insert(Count(), std::move(item)); }

int32_t CPenMethodMngr::Insert(int32_t i, std::unique_ptr<CPenMethodObj> item) {
  if (!item || i < 0 || i > Count()) return -1;
  items_.insert(items_.begin() + i, std::move(item));
  AdjustIndexes(i, 1);
  SetModified(true);
  return i;
}

bool CPenMethodMngr::Delete(int32_t i) {
  if (!IsValidIndex(i)) return false;
  // Pointers obtained from GetItem or GetCurrent for this item end here.
  items_.erase(items_.begin() + i);
  AdjustIndexes(i, -1);
  if (currentIndex_ >= Count()) currentIndex_ = Count() - 1;
  SetModified(true);
  return true;
}

int32_t CPenMethodMngr::Clear() {
  // Set first, so handlers called during the deletions find no current brush.
  currentIndex_ = -1;
  int32_t deleted = 0;
  while (Count() > 0 && Delete(0)) ++deleted;
  return deleted;
}

int32_t CPenMethodMngr::ClearAll() {
  const int32_t count = Count();
  Clear();
  // No event follows, so handlers called by Clear still saw the old second index.
  currentIndex_ = secondIndex_ = -1;
  return count;
}

bool CPenMethodMngr::IsComplete() const {
  bool present[kPaintKindCount] = {};
  for (const auto& item : items_) {
    TPaintKind kind;
    if (GetPenMethodPaintKind(kind, *item)) present[kind] = true;
  }
  for (int32_t kind = kFirstBrushKind; kind < kPaintKindCount; ++kind)
    if (!present[kind]) return false;
  return true;
}

bool CPenMethodMngr::AddMissingDefaults() {
  bool present[kPaintKindCount] = {};
  for (const auto& item : items_) {
    TPaintKind kind;
    if (GetPenMethodPaintKind(kind, *item)) present[kind] = true;
  }
  int32_t added = 0;
  try {
    for (int32_t k = 0; k < kPaintKindCount; ++k) {
      const TPaintKind kind = static_cast<TPaintKind>(k);
      if (GetPaintKindClass(kind) != 2 || present[kind]) continue;
      TPaintParam param(kind);
      auto penMethod = std::make_unique<CPenMethodObj>();
      penMethod->AttachPenShape(std::make_unique<CPenShapeObj>());
      if (!param.ToPenMethod(*penMethod) || Add(std::move(penMethod)) < 0) return false;
      ++added;
    }
  } catch (const std::exception&) {
    return false;
  }
  // A set that had one of the nine kinds gains the other eight and still returns false here, its
  // current index untouched.
  if (added != kPaintKindCount - kFirstBrushKind) return false;
  if (!IsValidIndex(currentIndex_)) currentIndex_ = 0;
  return true;
}

void CPenMethodMngr::SetModified(bool flag) {
  modified_ = flag;
  DoChange();
}

void CPenMethodMngr::SetFileName(const std::string& path) {
  if (path == fileName_) return;
  fileName_ = path;
  DoChange();
}

void CPenMethodMngr::DoChange() {
  // An empty std::function would throw when called. A handler that unconditionally calls
  // SetModified or SetCurrentIndex would recurse without end, since both fire it again.
  if (onChange_) onChange_(*this);
}

}  // namespace kp
