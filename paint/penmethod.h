// Pen methods and the brush set. A pen method (CPenMethodObj) is one brush:
// a name, a 44-byte parameter block, an optional icon texture and a nib of
// its own. The brush set (CPenMethodMngr) is the owning, ordered list of
// them with a current index, a second index, five remembered indexes that
// the views keep there, the path of its file, a modified flag and a change
// handler through which the list views refresh. Brush parameters reach a
// stroke only through TPaintParam (paint/paint_param.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paint/nib.h"
#include "paint/stroke_records.h"
#include "raster/dib.h"

namespace kp {

// The brush's use of the gradation and the tone.
struct TPenMethodFlags {
  uint8_t UseGradation = 0;
  uint8_t UseTone = 0;
  uint8_t Reserved[2] = {0, 0};
  friend bool operator==(const TPenMethodFlags& a, const TPenMethodFlags& b) {
    return a.UseGradation == b.UseGradation && a.UseTone == b.UseTone &&
           a.Reserved[0] == b.Reserved[0] && a.Reserved[1] == b.Reserved[1];
  }
};
static_assert(sizeof(TPenMethodFlags) == 4);

// The parameter block of a brush, as the brush files store it.
struct TPenMethodParams {
  TPenMethodKind Kind;
  TPenMethodFlags Flags;
  TStrokeParams Stroke;
  friend bool operator==(const TPenMethodParams&, const TPenMethodParams&) = default;
};
static_assert(sizeof(TPenMethodParams) == 44);
static_assert(offsetof(TPenMethodParams, Flags) == 16 && offsetof(TPenMethodParams, Stroke) == 20);

class CPenMethodObj {
 public:
  static constexpr int32_t kTextureSide = 128;  // largest texture
  static constexpr int32_t kIconSide = 32;

  // No images, then Reset.
  CPenMethodObj();
  ~CPenMethodObj() = default;
  CPenMethodObj(const CPenMethodObj&) = delete;
  CPenMethodObj& operator=(const CPenMethodObj&) = delete;
  // Reset, then Assign(source) (a copy gets an id of its own).
  static std::unique_ptr<CPenMethodObj> CreateCopy(const CPenMethodObj& source);

  // Not valid; a new id; kind record and flags zeroed, the stroke record at
  // its defaults; no nib, texture or icon.
  void Reset();
  // The id counter's value, then it steps by one (the first id is 1).
  static int32_t NextPenMethodId();

  bool Valid() const { return valid_; }
  int32_t Id() const { return id_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const TPenMethodParams& Params() const { return params_; }

  // Valid := a kind record is given (without one nothing else happens);
  // copies the kind record and each other record that is given. Returns
  // Valid.
  bool SetParams(const TPenMethodKind* kind, const TPenMethodFlags* flags, const TStrokeParams* stroke);
  bool SetParamsBlock(const TPenMethodParams& params);
  // Copies the block out when valid; returns Valid.
  bool GetParams(TPenMethodParams& params) const;
  // False when the source is not valid; otherwise its name, texture,
  // parameter block and nib. True when the block and the nib were taken.
  bool Assign(const CPenMethodObj& source);

  // ---- the nib ----
  CPenShapeObj* Nib() const { return nib_.get(); }
  // A nib is present and valid.
  bool HasNib() const;
  // Takes the nib as its own (the old one is freed). True.
  bool AttachPenShape(std::unique_ptr<CPenShapeObj> shape);
  // Makes an own nib when there is none, then its Assign(shape).
  bool SetPenShape(const CPenShapeObj* shape);

  // ---- the texture and its icon ----
  const TMTC* Texture() const { return texture_.get(); }
  const TMTC* Icon() const { return icon_.get(); }
  // Both texture and icon are present and valid.
  bool HasTexture() const;
  // Frees texture and icon. Without a valid image: true. Otherwise the
  // texture is a copy of the image, fitted into 128 × 128 when larger, and
  // the icon is made; returns whether both exist.
  bool SetTexture(const TMTC* image);
  // With a valid texture and no icon yet: the icon is the texture fitted
  // into the middle of a 32 × 32 image of colour 0; returns whether it is
  // valid. Otherwise false.
  bool MakeIcon();
  void FreeIcon() { icon_.reset(); }
  void FreeTextures() {
    texture_.reset();
    icon_.reset();
  }

 private:
  bool valid_ = false;
  int32_t id_ = 0;
  std::string name_;
  TPenMethodParams params_;
  std::unique_ptr<CPenShapeObj> nib_;
  std::unique_ptr<TMTC> texture_;
  std::unique_ptr<TMTC> icon_;
};

class CPenMethodMngr {
 public:
  using ChangeHandler = std::function<void(CPenMethodMngr&)>;
  static constexpr int32_t kRememberedIndexes = 5;
  using TIndexes = std::array<int32_t, kRememberedIndexes>;

  CPenMethodMngr() = default;
  // Drops the handler, then Clear.
  ~CPenMethodMngr();
  CPenMethodMngr(const CPenMethodMngr&) = delete;
  CPenMethodMngr& operator=(const CPenMethodMngr&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
  // Null outside the range.
  CPenMethodObj* GetItem(int32_t i) const { return IsValidIndex(i) ? items_[i].get() : nullptr; }
  CPenMethodObj* GetCurrent() const { return GetItem(currentIndex_); }

  int32_t CurrentIndex() const { return currentIndex_; }
  // Only a valid index becomes current; the handler fires in every case.
  // Returns whether i was valid.
  bool SetCurrentIndex(int32_t i);
  int32_t SecondIndex() const { return secondIndex_; }
  // A valid i becomes the second index: true at once, no handler.
  // Otherwise, with clamp, the second index := i held to 0..count − 1; the
  // result is whether the second index is now valid, and the handler fires.
  bool SetSecondIndex(int32_t i, bool clamp);
  bool HasSecondIndex() const { return IsValidIndex(secondIndex_); }

  // The five indexes the views remember in the set; meaningful only once
  // stored (from a file or here). Stored without a check or an event.
  void SetIndexes(const TIndexes& indexes);
  // The five and whether they are meaningful.
  bool GetIndexes(TIndexes& indexes) const;
  // Only when they are meaningful: each one greater than position moves by
  // delta, then each is held to 0..count − 1. Returns whether they are.
  bool AdjustIndexes(int32_t position, int32_t delta);

  // Insert(Count(), item).
  int32_t Add(std::unique_ptr<CPenMethodObj> item);
  // −1 (the item freed) when i is outside 0..count or there is no item;
  // otherwise inserts at i, AdjustIndexes(i, +1), marks the set modified
  // and returns i. The current and second indexes do not move.
  int32_t Insert(int32_t i, std::unique_ptr<CPenMethodObj> item);
  // False for an invalid i; otherwise frees the item, AdjustIndexes(i, −1),
  // a current index past the end becomes the last (the second index stays),
  // and the set is marked modified.
  bool Delete(int32_t i);
  // Current index −1, then Delete(0) until empty; returns the number deleted.
  int32_t Clear();
  // Clear, then current and second index −1; returns the former count.
  int32_t ClearAll();

  // The set holds a pen method of each of the nine brush kinds.
  bool IsComplete() const;
  // Adds a default pen method (the kind's defaults with a nib of its own)
  // for each brush kind the set lacks, in kind order. Any failure ends it
  // with false (what was added stays). True only when all nine were added;
  // only then does an invalid current index become 0.
  bool AddMissingDefaults();

  bool Modified() const { return modified_; }
  // Sets the flag and fires the handler (also when unchanged).
  void SetModified(bool flag);
  const std::string& FileName() const { return fileName_; }
  // When the path differs: stores it and fires the handler.
  void SetFileName(const std::string& path);
  void SetChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }
  void DoChange();

 private:
  std::vector<std::unique_ptr<CPenMethodObj>> items_;
  int32_t currentIndex_ = -1;
  int32_t secondIndex_ = -1;
  bool indexesPresent_ = false;
  TIndexes indexes_{};
  std::string fileName_;
  bool modified_ = false;
  ChangeHandler onChange_;
};

}  // namespace kp
