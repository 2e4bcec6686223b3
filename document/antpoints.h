// The selection outline ("marching ants"): four lists of edge points traced
// from an 8-bit channel, and the dash pattern that the animation turns.
//
// Edge points are in the coordinates of the traced channel (the mask
// manager places the mask so that these are canvas coordinates):
// - a left edge point (x, y) marks the boundary left of selected pixel (x, y);
// - a right edge point (x, y) the boundary right of selected pixel (x − 1, y);
// - a top edge point (x, y) the boundary above selected pixel (x, y);
// - a bottom edge point (x, y) the boundary below selected pixel (x, y − 1).
// A pixel counts as selected when its value is not 0.
//
// Putting the ants on screen belongs to the view: it walks the lists, maps
// each point through the view's zoom and rotation and takes each pixel's
// colour from PatternColor.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/geometry.h"
#include "raster/memory.h"

namespace kp {

class TChannel;

// A list of points kept in fixed blocks of 1024, so that a large outline
// never moves points once written. Only the last block can be partly used.
class CPointList {
 public:
  static constexpr int32_t kBlockPoints = 1024;

  explicit CPointList(int32_t capacity = 16);
  ~CPointList();
  CPointList(const CPointList&) = delete;
  CPointList& operator=(const CPointList&) = delete;

  // Frees every block; returns how many there were.
  int32_t FreeBlocks();
  // FreeBlocks, then one empty block (false when it cannot be had).
  bool Reset();
  // Appends a zero-filled block; false without memory.
  bool AddBlock();
  // True when the last block has room, else AddBlock.
  bool EnsureRoom();
  bool Add(const TPoint& point);

  int32_t BlockCount() const { return static_cast<int32_t>(blocks_.size()); }
  // The i-th block (kBlockPoints points; only the first LastBlockCount of
  // the last block are in use).
  const TPoint* Block(int32_t i) const { return blocks_[static_cast<size_t>(i)].get(); }
  // Points in the last block.
  int32_t LastBlockCount() const;
  int32_t PointCount() const;
  // A number that no other list, and this list at no other time, had: it
  // changes whenever blocks are added or freed. Points are only ever
  // appended between two changes, so the generation with PointCount names
  // the list's content.
  uint64_t Generation() const { return generation_; }
  // The i-th point of the whole list (i < PointCount).
  TPoint At(int32_t i) const {
    return blocks_[static_cast<size_t>(i / kBlockPoints)].get()[i % kBlockPoints];
  }

  int32_t Free = 0;  // free entries in the last block

 private:
  std::vector<GuardedPtr<TPoint>> blocks_;
  int32_t writePos_ = -1;  // index of the next point in the last block, −1 before any block
  uint64_t generation_;
};

class CAntPoints {
 public:
  // pattern: the dash pattern (the mask manager uses 204, bits 11001100).
  explicit CAntPoints(uint8_t pattern = 204);
  CAntPoints(const CAntPoints&) = delete;
  CAntPoints& operator=(const CAntPoints&) = delete;

  // Each list reset to one empty block.
  void Clear();
  // Clear, and the offset back to (0, 0).
  void Reset();
  // Turns the pattern right by one bit (bit 0 becomes bit 7).
  void Step() { Pattern = static_cast<uint8_t>((Pattern >> 1) | (Pattern << 7)); }
  // Each of the four lists holds at least one point.
  bool HasPoints() const;
  // Traces the outline of the non-zero pixels of the channel (rows as
  // addressed through the channel, row 0 first). Unless keep, the lists are
  // cleared first; the offset becomes (0, 0). False when a list gets no
  // point (no selected pixel) or memory runs out; the lists then keep what
  // was added so far.
  bool Trace(const TChannel& channel, bool keep = false);
  // Black (0x000000) when the pattern has the bit 0x80 >> ((x + y) and 7),
  // else white (0xFFFFFF).
  uint32_t PatternColor(const TPoint& point) const;

  uint8_t Pattern;
  // Added to every point after it is mapped to the view (the selection-move
  // tool sets it while dragging).
  int32_t OffsetX = 0, OffsetY = 0;
  CPointList LeftEdges, RightEdges, TopEdges, BottomEdges;
};

}  // namespace kp
