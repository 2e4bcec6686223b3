// The nib set: the owning, ordered list of nibs the user picks from, with
// a current index, a modified flag, the path of its file and a change
// handler through which the list views refresh. Every change of the current
// index, the modified flag or the file name reaches the handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paint/nib.h"

namespace kp {

class CPenShapeMngr {
 public:
  using ChangeHandler = std::function<void(CPenShapeMngr&)>;

  CPenShapeMngr() = default;
  // Drops the handler, then Clear.
  ~CPenShapeMngr();
  CPenShapeMngr(const CPenShapeMngr&) = delete;
  CPenShapeMngr& operator=(const CPenShapeMngr&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
  // The nib at i; null outside the range.
  CPenShapeObj* GetItem(int32_t i) const { return IsValidIndex(i) ? items_[i].get() : nullptr; }
  CPenShapeObj* GetCurrent() const { return GetItem(currentIndex_); }
  int32_t CurrentIndex() const { return currentIndex_; }
  // Only a valid index becomes current; the handler fires in every case.
  // Returns whether i was valid.
  bool SetCurrentIndex(int32_t i);

  // Insert(Count(), nib).
  int32_t Add(std::unique_ptr<CPenShapeObj> nib);
  // −1 (the nib freed) when i is outside 0..count or there is no nib;
  // otherwise inserts at i, marks the set modified and returns i. The
  // current index does not move.
  int32_t Insert(int32_t i, std::unique_ptr<CPenShapeObj> nib);
  // A new nib from the definition at the end; its index or −1.
  int32_t AddDefinition(const TNibDefinition& definition);
  // False for an invalid i; otherwise frees the nib, a current index past
  // the end becomes the last, the set is marked modified.
  bool Delete(int32_t i);
  // Current index −1, then Delete(0) until empty; returns the number deleted.
  int32_t Clear();
  // Clear, current index −1; returns the former count.
  int32_t ClearAll();
  // The seven built-in nibs in order, then current index 0; returns how
  // many were added.
  int32_t AddBuiltInShapes();
  // AddBuiltInShapes; when any was added an invalid current index becomes 0.
  // True when any was added.
  bool AddBuiltIn();

  bool Modified() const { return modified_; }
  // Sets the flag and fires the handler (also when unchanged).
  void SetModified(bool flag);
  const std::string& FileName() const { return fileName_; }
  // When the path differs: stores it and fires the handler.
  void SetFileName(const std::string& path);
  void SetChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }
  void DoChange();

 private:
  std::vector<std::unique_ptr<CPenShapeObj>> items_;
  int32_t currentIndex_ = -1;
  bool modified_ = false;
  std::string fileName_;
  ChangeHandler onChange_;
};

}  // namespace kp
