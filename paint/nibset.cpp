/*
 * Edits the owned list of nibs and tells the change handler about it. Insertions go through Insert
 * and removals through Delete, and both finish in SetModified, which calls DoChange, so Clear
 * fires the handler once for each nib it removes. The built-in nibs take the same path by way of
 * AddDefinition.
 */
#include "paint/nibset.h"
#include "raster/out_of_memory.h"

namespace kp {

CPenShapeMngr::~CPenShapeMngr() {
  // Clear would otherwise call the handler, nib by nib, with a set that is being destroyed.
  onChange_ = nullptr;
  Clear();
}

bool CPenShapeMngr::SetCurrentIndex(int32_t i) {
  const bool valid = IsValidIndex(i);
  if (valid) currentIndex_ = i;
  DoChange();
  return valid;
}

int32_t CPenShapeMngr::Add(std::unique_ptr<CPenShapeObj> nib) { return Insert(Count(), std::move(nib)); }

int32_t CPenShapeMngr::Insert(int32_t i, std::unique_ptr<CPenShapeObj> nib) {
  if (!nib || i < 0 || i > Count()) return -1;
  items_.insert(items_.begin() + i, std::move(nib));
  SetModified(true);
  return i;
}

int32_t CPenShapeMngr::AddDefinition(const TNibDefinition& definition) {
  std::unique_ptr<CPenShapeObj> nib;
  if (!TryAllocate([&] { nib = std::make_unique<CPenShapeObj>(definition); })) return -1;
  return Add(std::move(nib));
}

bool CPenShapeMngr::Delete(int32_t i) {
  if (!IsValidIndex(i)) return false;
  items_.erase(items_.begin() + i);
  // Deleting the last remaining nib gives 0 − 1 = −1, the value for no current nib.
  if (currentIndex_ >= Count()) currentIndex_ = Count() - 1;
  SetModified(true);
  return true;
}

int32_t CPenShapeMngr::Clear() {
  // Set first: −1 is below any count, so Delete leaves it alone and the handler sees no current
  // nib during the deletions.
  currentIndex_ = -1;
  int32_t deleted = 0;
  while (Delete(0)) ++deleted;
  return deleted;
}

int32_t CPenShapeMngr::ClearAll() {
  const int32_t count = Count();
  Clear();
  currentIndex_ = -1;
  return count;
}

int32_t CPenShapeMngr::AddBuiltInShapes() {
  int32_t added = 0;
  for (int32_t k = 0; k < kBuiltInNibCount; ++k) {
    TNibDefinition definition;
    if (GetBuiltInNib(k, definition) && AddDefinition(definition) >= 0) ++added;
  }
  SetCurrentIndex(0);
  return added;
}

bool CPenShapeMngr::AddBuiltIn() {
  const int32_t added = AddBuiltInShapes();
  if (added > 0 && !IsValidIndex(currentIndex_)) currentIndex_ = 0;
  return added > 0;
}

void CPenShapeMngr::SetModified(bool flag) {
  modified_ = flag;
  DoChange();
}

void CPenShapeMngr::SetFileName(const std::string& path) {
  if (path == fileName_) return;
  fileName_ = path;
  DoChange();
}

void CPenShapeMngr::DoChange() {
  if (onChange_) onChange_(*this);
}

}  // namespace kp
