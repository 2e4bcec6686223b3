// The tone set: the list of patterns and screen tones that painting with
// tone goes through, with a current item and a working copy of it prepared
// at the item's scale. Only the working copy is ever sampled: every painted
// pixel of a stroke with tone passes through CToneMngr::ApplyTone.
//
// The tool window owns one set (reached through IToolWindow, paint/tool_window.h),
// the preset editor a second one, and a replayed record carries its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paint/pattern.h"
#include "paint/tonemaker.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

// A pattern list with a current item, a working copy, a modified flag, a
// file name and a change handler. Every change of the current item rebuilds
// the working copy; changes of items, file name and modified flag reach the
// handler.
class CPatMngrBase {
 public:
  using ChangeHandler = std::function<void(CPatMngrBase&)>;

  CPatMngrBase() = default;
  virtual ~CPatMngrBase();
  CPatMngrBase(const CPatMngrBase&) = delete;
  CPatMngrBase& operator=(const CPatMngrBase&) = delete;

  // Added to the point at which ApplyTone samples the working copy.
  int32_t PatternOffsetX = 0, PatternOffsetY = 0;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  CPatObj* GetItem(int32_t index) const { return IsValidIndex(index) ? items_[index].get() : nullptr; }
  bool IsValidIndex(int32_t index) const { return index >= 0 && index < Count(); }
  virtual bool HasCurrent() const { return current_ != nullptr && IsValidIndex(currentIndex_); }
  int32_t CurrentIndex() const { return currentIndex_; }
  CPatObj* Current() const { return current_; }
  CPat8* WorkingCopy() const { return working_.get(); }

  // Makes the item at the index (clamped to the list) current and rebuilds
  // the working copy; on an empty set nothing is current and the working
  // copy goes. Returns the index made current, −1 on an empty set.
  int32_t SetCurrentIndex(int32_t index);
  // Appends; marks the set modified. −1 for a null pattern.
  int32_t Add(std::unique_ptr<CPatObj> pattern);
  // Inserts before the index (appends at Count); the current item stays
  // current; marks the set modified. −1 for an index outside 0..Count.
  int32_t Insert(int32_t index, std::unique_ptr<CPatObj> pattern);
  // Frees the item and marks the set modified. The current item stays
  // current; when it is the one deleted, the item that takes its place (the
  // new last one when it was last) becomes current.
  bool Delete(int32_t index);
  // Frees every item, nothing current, notifies; returns the former count.
  int32_t DeleteItems();
  virtual int32_t DeleteAll() { return DeleteItems(); }

  bool Modified() const { return modified_; }
  // Sets the flag and always notifies.
  void SetModified(bool modified);
  const std::string& FileName() const { return fileName_; }
  // Notifies when the name differs.
  void SetFileName(std::string_view name);
  void SetChangeHandler(ChangeHandler handler) { handler_ = std::move(handler); }
  void NotifyChange();

  virtual void FreeWorkingCopy();
  // Prepares the working copy of the current item; nullptr when there is
  // none or it cannot be made.
  virtual CPat8* MakeWorkingCopy() = 0;
  // The working copy takes the current item's name and origin at scale 100;
  // notifies; returns the working copy.
  virtual CPat8* FinishWorkingCopy();

 protected:
  std::vector<std::unique_ptr<CPatObj>> items_;
  int32_t currentIndex_ = -1;
  CPatObj* current_ = nullptr;
  std::unique_ptr<CPat8> working_;
  bool modified_ = false;
  std::string fileName_;
  ChangeHandler handler_;
};

// The largest side of a working copy (the area-averaging scaler's limit).
inline constexpr int32_t kMaxPatternSide = 32767;

class CToneMngr : public CPatMngrBase {
 public:
  CToneMngr() = default;
  ~CToneMngr() override;

  // The generator shared by the working copy.
  CToneMaker& Maker() { return maker_; }

  // A valid bitmap pattern of the channel's size with its pixels, the scale
  // and, when given, the origin; nullptr for an empty channel.
  std::unique_ptr<CPat8> NewPattern(const TChannel& channel, int32_t scale, const TPoint* origin);
  int32_t AddPattern(const TChannel& channel, int32_t scale, const TPoint* origin);
  // A tone generated from the attributes and named from them; with a
  // channel and no regeneration the channel's pixels are taken as they are.
  // nullptr when the generator refuses the attributes.
  std::unique_ptr<CPat8Tone> NewTone(const SToneAttr& attributes, bool regenerate, const TChannel* channel);
  int32_t AddTone(const SToneAttr& attributes, bool regenerate, const TChannel* channel);
  // A valid trunc(width) × trunc(height) pattern (at most 256 × 256) of
  // anti-aliased dots of value 255 and the radius on a square grid of the
  // step, starting at (step·√2/2, step·√2/2).
  std::unique_ptr<CPat8> MakeDotPattern(float width, float height, float step, float radius);
  int32_t AddDotPattern(float width, float height, float step, float radius);
  // Dots of radius 2 every 8 pixels and of radius 3 every 16, 64 × 64 each.
  bool CreateBuiltIns();
  // CreateBuiltIns; item 0 becomes current when nothing valid is.
  void AddBuiltIns();

  // The working copy, rebuilt from the current item.
  CPat8* GetWorkingPattern() { return MakeWorkingCopy(); }
  CPat8* GetCurrentPattern() const;

  // alpha × the working copy's value at (x + offset x, y + offset y) / 255;
  // alpha unchanged without a working copy.
  uint8_t ApplyTone(int32_t x, int32_t y, uint8_t alpha) const;

  CPat8* MakeWorkingCopy() override;
  // Also copies the current item's Inverted flag.
  CPat8* FinishWorkingCopy() override;

 private:
  CPat8* MakeBitmapCopy(const CPat8& current);
  CPat8* MakeToneCopy(const CPat8Tone& current);

  CToneMaker maker_;
  std::unique_ptr<TChannel> work_;  // 256 × 256, made on first use
};

}  // namespace kp
