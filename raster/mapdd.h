// CMapDD: a map from 32-bit keys to 32-bit values. Keys and values are
// opaque numbers; the capacity given at creation is a starting size, not a
// limit.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace kp {

class CMapDD {
 public:
  explicit CMapDD(int32_t capacity);

  // True when the key is present; value is then its stored value (and is
  // left alone otherwise). LastResult is not changed.
  bool Lookup(uint32_t key, uint32_t& value) const;
  // Adds the key or replaces its value.
  bool SetAt(uint32_t key, uint32_t value);
  // Removes the key; true when it was there. Removing an absent key is not
  // an error (LastResult stays 0): false only tells that nothing was
  // removed, and a caller that just wants the key gone may ignore it.
  bool RemoveKey(uint32_t key);
  bool RemoveAll();
  int32_t Count() const { return static_cast<int32_t>(map_.size()); }

  // Result of the last create, set or remove: 0 is success, 1 out of memory.
  uint8_t LastResult = 0;

 private:
  std::unordered_map<uint32_t, uint32_t> map_;
};

}  // namespace kp
