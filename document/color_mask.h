// Colour-range selection: a mask made of the pixels whose colour lies near
// one or more picked colours.
//
// Each picked colour has a range r and adds to or subtracts from the
// selection. Its weight for a pixel falls with the squared RGB distance D:
// 255 up to D = 2r², then linearly to 0 at D = 3r² (ColorRangeWeight). The
// colours are applied in list order onto the value the target channel
// already holds (CColorMask::Apply).
//
// The list and its parameter record travel in the event record (the colour
// list as 8-byte entries, the record as 20 bytes, both little-endian): the
// typed forms below write them and read them back with every size and value
// checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "raster/geometry.h"

namespace kp {

class ByteReader;
class CBlockVMTC;
class CDibCore;
class CLayerData;
class CMaskData;
class TChannel;
class TMTC;

inline constexpr int32_t kColorRangeMaxColors = 256;
inline constexpr int32_t kColorRangeDefaultRange = 50;
// The parameter record's targets: the active layer, the displayed image.
inline constexpr int32_t kColorRangeTargetLayer = 0, kColorRangeTargetImage = 1;

// One picked colour: 0xAARRGGBB (only B, G and R are compared), whether it
// adds (1) or subtracts (0), its range 1..255.
struct TColorRangeEntry {
  static constexpr int32_t kSize = 8;
  uint32_t Color = 0;
  uint8_t Add = 1;
  uint8_t Range = kColorRangeDefaultRange;

  // Colour at 0, add flag at 4, range at 5, two zero bytes.
  void Write(uint8_t* out) const;
  // False (nothing consumed, entry untouched) when 8 bytes are not there.
  bool Read(ByteReader& in);
  bool SameColor(const TColorRangeEntry& other) const {
    return ((Color ^ other.Color) & 0x00FFFFFFu) == 0;
  }
};

// The parameter record: the number of entries (signed 32-bit) at 0, the
// target at 4, twelve zero bytes.
struct TColorRangeParams {
  static constexpr int32_t kSize = 20;
  int32_t Count = 0;
  int32_t Target = kColorRangeTargetLayer;

  void Write(uint8_t* out) const;
  bool Read(ByteReader& in);
};

// Values that can be applied: a count of 0..256 that the list holds, a
// known target and every counted range at least 1.
bool ColorRangeValid(const TColorRangeParams& params, std::span<const TColorRangeEntry> list);
// The record and count entries of list bytes read back; false (outputs
// untouched) when a size is short or ColorRangeValid fails.
bool ReadColorRange(std::span<const uint8_t> record, std::span<const uint8_t> listBytes,
                    TColorRangeParams& params, std::vector<TColorRangeEntry>& list);
// The entries as the event record carries them (count × 8 bytes).
std::vector<uint8_t> ColorListBytes(std::span<const TColorRangeEntry> list);

// The weight (0..255) of a colour of the given range for a pixel; only the
// B, G, R bytes count. x := 1.5 − D / (2 range²) in single precision: 0
// when x <= 0, 255 when x >= 0.5, else the integer part of 512 x.
int32_t ColorRangeWeight(uint32_t pixel, uint32_t colour, int32_t range);

// The colour-distance mask builder over a source image (a tiled layer block
// or a flat 32-bit raster), into a target channel of the source's size,
// limited by a mask when it has content (source (x, y) meets mask channel
// (x + origin.x, y + origin.y); outside the channel counts as 0).
class CColorMask {
 public:
  // False when the target does not have the source's size or the source is
  // empty. With opaque, the source's alpha is taken as 255 (the displayed
  // image).
  bool Setup(const TColorRangeParams& params, const CBlockVMTC& source, TPoint origin,
             const CMaskData* mask, TChannel& target);
  bool Setup(const TColorRangeParams& params, const CDibCore& source, bool opaque, TPoint origin,
             const CMaskData* mask, TChannel& target);
  // The colours applied in order over every pixel; counts the pixels. True
  // unless it was not set up or a buffer could not be had.
  bool Apply(const TColorRangeEntry* list, int32_t count);

  // After Apply: pixels above 1, pixels at 0 or 1 (with the transparent
  // ones, alpha 0 or 1), pixels at 255. Pixels the mask leaves out count in
  // none.
  int64_t SelectedCount = 0, UnselectedCount = 0, FullCount = 0;

 private:
  const CBlockVMTC* tiled_ = nullptr;
  const CDibCore* flat_ = nullptr;
  bool opaque_ = false;
  TPoint origin_{};
  const CMaskData* mask_ = nullptr;
  TChannel* target_ = nullptr;
  TColorRangeParams params_;
};

// The colour mask of a layer at full resolution. Target 1 (the displayed
// image) reads the composite as opaque at the mask's offset; target 0 reads
// the layer's block at the mask's offset minus the layer's window origin,
// and needs a part of the block the mask leaves open. target is resized to
// the source's size (cleared) when it has another size. selected receives
// SelectedCount. False for invalid values or when the work cannot be done.
bool BuildColorMask(const CLayerData& layer, const CDibCore& composite, TChannel& target,
                    int64_t& selected, std::span<const TColorRangeEntry> list,
                    const TColorRangeParams& params, const CMaskData* mask);

// The colour list of the colour-range dialog: what a pick, a reset and a
// range change do to it, and what the preview must recompute.
class TColorRangeList {
 public:
  // The picking modes.
  static constexpr uint8_t kModeNew = 0, kModeAdd = 1, kModeSubtract = 2;
  enum class TPick : uint8_t { Ignored, Picked, Full };

  // The list := the colour alone (adding, with the range); the dialog
  // passes the stroke's colour. Marks the preview for a full recompute.
  void Reset(uint32_t colour, uint8_t range);
  // A picked pixel in a mode: alpha 0 is ignored; mode new makes it the only
  // entry; add and subtract first take out an entry of the same colour and
  // kind (so it moves to the end), then append it with the range unless 256
  // are listed (then the colour-range warning that no more colours fit is shown and the list
  // stays).
  TPick Pick(uint32_t pixel, uint8_t mode, uint8_t range);
  // The newest entry takes the range (the preview recomputes whole later).
  void SetNewestRange(uint8_t range);
  // Recomputes the preview channel through a preview builder when the list
  // changed: whole after a reset, a removal or a range change; otherwise the
  // newest entry alone on top (on a cleared channel after a pick in mode
  // new). False when nothing was to be done.
  bool Recompute(CColorMask& preview, TChannel& channel);
  void MarkFull() { dirty_ = full_ = true; }

  const std::vector<TColorRangeEntry>& Entries() const { return entries_; }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  bool Dirty() const { return dirty_; }
  bool Full() const { return full_; }
  // The parameter record for the list and a target.
  TColorRangeParams Params(int32_t target) const { return {Count(), target}; }

 private:
  std::vector<TColorRangeEntry> entries_;
  uint8_t lastMode_ = kModeNew;
  bool dirty_ = false, full_ = false;
};

}  // namespace kp
