#include "raster/mapdd.h"
#include "raster/out_of_memory.h"

#include <cstddef>
#include <new>

namespace kp {

// Allocation failures of the standard map are the only failures; they are
// reported through LastResult and the result as the callers expect.
CMapDD::CMapDD(int32_t capacity) {
  LastResult = TryAllocate([&] {
                 if (capacity > 0) map_.reserve(static_cast<size_t>(capacity));
               })
                   ? 0
                   : 1;
}

bool CMapDD::Lookup(uint32_t key, uint32_t& value) const {
  auto it = map_.find(key);
  if (it == map_.end()) return false;
  value = it->second;
  return true;
}

bool CMapDD::SetAt(uint32_t key, uint32_t value) {
  LastResult = TryAllocate([&] { map_.insert_or_assign(key, value); }) ? 0 : 1;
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
