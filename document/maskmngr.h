// The list of a document's masks with the current position (the
// selection), the counter of generated names and the marching-ants outline
// of the mask that is shown.
//
// Ownership: the manager owns its masks. Most changes replace a mask by a
// new object rather than edit it: the replaced object goes to the caller as
// a unique_ptr (for an undo record, or to be let go). Operations that put a
// mask in take an rvalue unique_ptr and move from it only when they
// succeed.
//
// The document tells the manager its canvas size (SetCanvasSize) whenever
// the canvas changes; the thumbnail edge of the mask panel is passed in by
// the application.
//
// Combine modes: 0 replace, 1 add (maximum), 2 subtract (old and not new),
// 3 intersect (product).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/antpoints.h"
#include "document/mask.h"
#include "raster/scaleimage.h"

namespace kp {

class CLayerData;

inline constexpr uint8_t kCombineReplace = 0, kCombineAdd = 1, kCombineSubtract = 2,
                         kCombineIntersect = 3;

// The menu text of a combine mode; empty for any other mode.
std::string CombineModeName(uint8_t mode);

// Scales the whole source channel into the whole destination channel by
// area averaging, then compacts the destination.
bool ScaleChannel(const CBlockVCH& source, CBlockVCH& destination);

// The area scaler over two tiled channels, read and written at the
// clamped positions. Reads do not give tiles memory.
class CScaleMaskImage : public CScaleImage8 {
 public:
  CScaleMaskImage(const CBlockVCH& source, CBlockVCH& destination);
  const uint8_t* SourcePixel(int32_t x, int32_t y) const override;
  uint8_t* DestPixel(int32_t x, int32_t y) const override;

 private:
  const CBlockVCH& source_;
  CBlockVCH& destination_;
  mutable uint8_t sample_ = 0;  // holds a value read from a tile without memory
  mutable uint8_t spare_ = 0;   // takes a write whose tile could not be had
};

class CMaskMngr {
 public:
  // Starts with one empty mask at position 0, current, named with the
  // counter 1.
  explicit CMaskMngr(int32_t capacity = 16, int32_t thumbEdge = kDefaultMaskThumbnailEdge);
  ~CMaskMngr();
  CMaskMngr(const CMaskMngr&) = delete;
  CMaskMngr& operator=(const CMaskMngr&) = delete;

  void SetCanvasSize(int32_t width, int32_t height);
  TRasterSize CanvasSize() const { return {CanvasWidth, CanvasHeight}; }
  // The mask panel's thumbnail edge, for this manager and its masks.
  void SetThumbnailEdge(int32_t edge);

  int32_t Count() const { return static_cast<int32_t>(masks_.size()); }
  int32_t LastIndex() const { return Count() - 1; }
  bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
  // The mask at i; null for an invalid i.
  CMaskData* Mask(int32_t i) const { return IsValidIndex(i) ? masks_[static_cast<size_t>(i)].get() : nullptr; }
  CMaskData* CurrentMask() const { return Mask(Current); }
  bool MaskExists(int32_t i) const { return Mask(i) != nullptr; }
  bool CurrentExists() const { return MaskExists(Current); }
  bool HasMasks() const { return !masks_.empty(); }
  // The highest position whose mask has a channel, −1 when none.
  int32_t LastNonEmpty() const;
  // The mask (negative i: the current one) has a channel wider or taller
  // than the canvas.
  bool ExceedsCanvas(int32_t i) const;
  int64_t MemoryBytes() const;

  // i = Count appends an empty unnamed mask first; a valid i becomes
  // current. Returns Current.
  int32_t SetCurrent(int32_t i);
  int32_t SetNameCounter(int32_t v);
  // NameCounter += step; the mask's name := TextId::WordMask followed by the counter.
  bool NameMask(int32_t i, int32_t step);
  void Renumber();
  void ClampCurrent();

  // Removes without freeing (no renumbering); null for an invalid i.
  std::unique_ptr<CMaskData> Extract(int32_t i);
  void FreeAt(int32_t i) { Extract(i); }
  // Frees every mask; returns the old count.
  int32_t Clear();
  // Inserts at a valid i or appends at i = Count; the position, or −1
  // (the caller keeps the mask).
  int32_t InsertMask(int32_t i, std::unique_ptr<CMaskData>&& mask);
  // Puts mask at a valid i and hands the old one back. For an invalid i
  // the mask is appended and null returned.
  std::unique_ptr<CMaskData> ReplaceMask(int32_t i, std::unique_ptr<CMaskData>&& mask);
  // A new empty mask at i (negative: Current), named; the position or −1.
  int32_t NewMask(int32_t i);
  int32_t InsertMaskAt(int32_t i, std::unique_ptr<CMaskData>&& mask);
  // A copy of the mask at i inserted at i (the original moves up by one).
  int32_t DuplicateMask(int32_t i);
  int32_t MoveMask(int32_t to, int32_t from);
  // Replaces the mask at i by an empty one with its name.
  bool ClearMask(int32_t i, std::unique_ptr<CMaskData>& old);
  bool TakeMask(int32_t i, std::unique_ptr<CMaskData>& mask);
  // Exchanges mask with the object at i.
  bool SwapMaskObject(int32_t i, std::unique_ptr<CMaskData>& mask);
  bool CopyMaskOver(int32_t to, int32_t from, std::unique_ptr<CMaskData>& old);

  // The selection tools' entry: combines new coverage into the mask at i
  // by mode; the result replaces the mask (old receives it) and keeps its
  // name. Mode 1 then fits the result to its content. False, nothing
  // changed, for an invalid i or when the result cannot be made.
  // The coverage is the area (0, 0, size) of source (limited to the
  // channel), whose pixel (0, 0) lies at canvas (−offset.x, −offset.y).
  bool ApplySelection(int32_t i, const TChannel& source, uint8_t mode,
                      std::unique_ptr<CMaskData>& old, const TPoint& offset,
                      const TRasterSize& size);
  // The combined mask for position i (the mask there is not touched); null
  // when it cannot be made or the mode is unknown.
  std::unique_ptr<CMaskData> MakeCombined(int32_t i, const TChannel& source, uint8_t mode,
                                          const TPoint& offset, const TRasterSize& size);
  // Combines the mask at source into the mask at target.
  bool CombineMasks(int32_t target, int32_t source, uint8_t mode, std::unique_ptr<CMaskData>& old);
  // Inverts the mask at i; one that does not fit the canvas is first
  // extended to cover it (then old receives the replaced mask).
  bool InvertMask(int32_t i, std::unique_ptr<CMaskData>& old);
  bool InvertInPlace(int32_t i);
  // bounds := MaskBounds; the mask has a channel lying inside the canvas.
  bool FitsCanvas(const CMaskData& mask, TRectLTRB& bounds) const;
  // A copy whose channel covers the union of the canvas and the mask.
  bool MakeExtended(const CMaskData& mask, std::unique_ptr<CMaskData>& result);
  // Replace a mask that does not fit the canvas by one of the canvas size.
  bool CropToCanvas(int32_t i, std::unique_ptr<CMaskData>& old);
  // Replace a mask that does not fit the canvas by one that covers its
  // content and is at least the canvas size.
  bool FitToContent(int32_t i, std::unique_ptr<CMaskData>& old);
  bool FitToContentAndFree(int32_t i);

  void UpdateThumbnail(CMaskData* mask);
  void UpdateAllThumbnails();
  void UpdateCurrentThumbnail() { UpdateThumbnail(CurrentMask()); }

  // A copy of the mask at i scaled for a canvas resampled to size (method 1:
  // 4 × 4 averaging, 2: area scaling); null otherwise.
  std::unique_ptr<CMaskData> MakeZoomed(int32_t i, const TRasterSize& size, int32_t method);
  // Replaces every mask by its scaled copy; when any copy cannot be made,
  // nothing is replaced.
  bool ZoomAll(const TRasterSize& size, int32_t method);
  // A new manager of the scaled copies at the same positions, with the
  // same current position and the new canvas size; null on failure.
  std::unique_ptr<CMaskMngr> MakeZoomedManager(const TRasterSize& size, int32_t method);

  // ---- the outline ----
  bool OutlineReady() const { return Outline.HasPoints(); }
  // Traces the mask at i (negative: Current) placed on a canvas of size.
  bool BuildOutline(const TRasterSize& size, int32_t i);
  // Traces the mask over its own size; the outline's offset places it.
  bool BuildOutlineLocal(int32_t i);
  // Returns OutlineReady and empties the point lists.
  bool ClearOutline();
  void SetOutlineOffset(const TPoint& p) {
    Outline.OffsetX = p.x;
    Outline.OffsetY = p.y;
  }
  TPoint GetOutlineOffset() const { return {Outline.OffsetX, Outline.OffsetY}; }
  void StepOutline() {
    if (OutlineReady()) Outline.Step();
  }

  int32_t Current = 0;
  int32_t NameCounter = 0;
  int32_t OutlineFor = -1;
  int32_t CanvasWidth = 0, CanvasHeight = 0;
  int32_t ThumbEdge;
  CAntPoints Outline{204};

 private:
  std::unique_ptr<CMaskData> NewEmpty(int32_t index) const;
  std::unique_ptr<CMaskData> NewSized(int32_t index, int32_t w, int32_t h) const;
  // The combine steps over the coverage area (source, its canvas bounds S).
  struct TCoverage {
    const TChannel& source;
    TRasterSize size;  // the area (0, 0, size) of source
    TPoint offset;
    TRectLTRB bounds;  // S
  };
  std::unique_ptr<CMaskData> NewFromImage(int32_t i, const TCoverage& c);
  // A mask over the union of the coverage and the old mask: the coverage
  // copied in, the old channel combined in by routine; oldRect receives the
  // old channel's place in the new one.
  std::unique_ptr<CMaskData> UnionWithCoverage(int32_t i, const TCoverage& c, const CMaskData& old,
                                               ByteRoutine routine, TRectLTRB& oldRect);
  std::unique_ptr<CMaskData> CombineAdd(int32_t i, const TCoverage& c);
  std::unique_ptr<CMaskData> CombineSubtract(int32_t i, const TCoverage& c);
  std::unique_ptr<CMaskData> CombineIntersect(int32_t i, const TCoverage& c);
  // A new mask of size receiving the mask's channel at point, with its
  // name, the offset given and a rendered thumbnail.
  std::unique_ptr<CMaskData> Rebased(const CMaskData& mask, const TRasterSize& size,
                                     const TPoint& point, const TPoint& offset);
  // The mask at i replaced by Rebased with its thumbnail rendered.
  bool ReplaceRebased(int32_t i, const TRasterSize& size, const TPoint& point, const TPoint& offset,
                      std::unique_ptr<CMaskData>& old);
  // The mask to trace at i (negative: Current); a mask without a channel
  // clears the outline and gives null.
  const CMaskData* OutlineSource(int32_t& i);
  bool TraceAt(const CMaskData& mask, const TRasterSize& size, const TPoint& at);

  std::vector<std::unique_ptr<CMaskData>> masks_;
};

}  // namespace kp
