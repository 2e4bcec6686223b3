#include "raster/mapdd.h"

#include <cstddef>
#include <new>

namespace kp {

// Allocation failures of the standard map are the only failures; they are
// reported through LastResult and the result as the callers expect.
CMapDD::CMapDD(int32_t capacity) {
  try {
    if (capacity > 0) map_.reserve(static_cast<size_t>(capacity));
    LastResult = 0;
  } catch (const std::bad_alloc&) {
    LastResult = 1;
  }
}

bool CMapDD::Lookup(uint32_t key, uint32_t& value) const {
  auto it = map_.find(key);
  if (it == map_.end()) return false;
  value = it->second;
  return true;
}

bool CMapDD::SetAt(uint32_t key, uint32_t value) {
  try {
    map_.insert_or_assign(key, value);
    LastResult = 0;
  } catch (const std::bad_alloc&) {
    LastResult = 1;
  }
  return LastResult == 0;
}

bool CMapDD::RemoveKey(uint32_t key) {
  LastResult = 0;
  return map_.erase(key) > 0;
}

bool CMapDD::RemoveAll() {
  map_.clear();
  LastResult = 0;
  return true;
}

}  // namespace kp
