/*
 * Stores points in lists that grow by blocks, traces the border of a channel's non-zero area into
 * four of them, and picks the dash colour for a position. Trace makes one scan per list and
 * appends through an EdgeWriter, which reaches AddBlock when the last block is full. Free and
 * writePos_ describe the last block only and move together: once a block exists they add up to
 * kBlockPoints.
 */
#include "document/antpoints.h"

#include <atomic>
#include <new>

#include "raster/dib.h"
#include "raster/out_of_memory.h"

namespace kp {

// ---- CPointList ---------------------------------------------------------------

namespace {

// One counter serves all lists, and the atomic add keeps numbers unique across threads; relaxed
// order is enough because no other data is published through it. The first number is 1, so the
// zeros of an unfilled key match no list.
uint64_t NextListGeneration() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// The capacity counts blocks, not points: 16 reserves pointers for 16 × 1024 = 16384 points.
CPointList::CPointList(int32_t capacity) : generation_(NextListGeneration()) {
  // Without room for them now the list grows as blocks come.
  TryAllocate([&] { blocks_.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0); });
}

CPointList::~CPointList() { FreeBlocks(); }

int32_t CPointList::FreeBlocks() {
  const int32_t n = BlockCount();
  blocks_.clear();
  // With no free entries, the next Add goes through AddBlock instead of writing to a freed block.
  Free = 0;
  writePos_ = -1;
  generation_ = NextListGeneration();
  return n;
}

bool CPointList::Reset() {
  FreeBlocks();
  return AddBlock();
}

// Call it only when the last block is full or there is none, since PointCount takes all earlier
// blocks as full. The fields change only after the block is stored, so a failure leaves the list
// as it was.
bool CPointList::AddBlock() {
  GuardedPtr<TPoint> block = GuardedAllocArray<TPoint>(kBlockPoints, true);
  if (!block) return false;
  if (!TryAllocate([&] { blocks_.push_back(std::move(block)); })) return false;
  Free = kBlockPoints;
  writePos_ = 0;
  generation_ = NextListGeneration();
  return true;
}

bool CPointList::EnsureRoom() { return Free > 0 || AddBlock(); }

bool CPointList::Add(const TPoint& point) {
  if (!EnsureRoom()) return false;
  blocks_.back().get()[writePos_] = point;
  ++writePos_;
  --Free;
  return true;
}

int32_t CPointList::LastBlockCount() const {
  if (blocks_.empty() || writePos_ < 0) return 0;
  return kBlockPoints - Free;
}

int32_t CPointList::PointCount() const {
  if (blocks_.empty()) return 0;
  // Three blocks with Free at 1000 give 24 + 2 × 1024 = 2072.
  return LastBlockCount() + kBlockPoints * (BlockCount() - 1);
}

// ---- CAntPoints ---------------------------------------------------------------

CAntPoints::CAntPoints(uint8_t pattern) : Pattern(pattern) {}

void CAntPoints::Clear() {
  // A failed Reset can be ignored here: the list is then without blocks, and its next Add tries to
  // allocate again.
  LeftEdges.Reset();
  RightEdges.Reset();
  TopEdges.Reset();
  BottomEdges.Reset();
}

void CAntPoints::Reset() {
  Clear();
  OffsetX = OffsetY = 0;
}

bool CAntPoints::HasPoints() const {
  return LeftEdges.PointCount() > 0 && RightEdges.PointCount() > 0 && TopEdges.PointCount() > 0 &&
         BottomEdges.PointCount() > 0;
}

namespace {

// Adds points while every add succeeds. A list that received nothing
// counts as failed, as does a failed add.
class EdgeWriter {
 public:
  explicit EdgeWriter(CPointList& list) : list_(list) {}
  bool Add(int32_t x, int32_t y) {
    // Keeping just the last result is enough because Trace returns at the first failed add.
    ok_ = list_.Add({x, y});
    return ok_;
  }
  bool Ok() const { return ok_; }

 private:
  CPointList& list_;
  bool ok_ = false;
};

}  // namespace

bool CAntPoints::Trace(const TChannel& channel, bool keep) {
  if (!keep) Clear();
  OffsetX = OffsetY = 0;
  if (!channel.IsValid()) return false;
  const int32_t w = channel.Width, h = channel.Height;
  auto on = [&](int32_t x, int32_t y) { return channel.GetPixel(x, y) != 0; };

  {  // left edges, row by row
    // The writer starts as failed, so with keep set, points from an earlier trace do not count as
    // success for this one.
    EdgeWriter out(LeftEdges);
    for (int32_t y = 0; y < h; ++y) {
      if (on(0, y) && !out.Add(0, y)) return false;
      for (int32_t x = 1; x < w; ++x)
        if (on(x, y) && !on(x - 1, y) && !out.Add(x, y)) return false;
    }
    if (!out.Ok()) return false;
  }
  {  // right edges, row by row
    EdgeWriter out(RightEdges);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 1; x < w; ++x)
        if (!on(x, y) && on(x - 1, y) && !out.Add(x, y)) return false;
      // Outside the channel counts as unselected, so a run reaching the last column closes at x =
      // w, one past the pixels. With w = 4, the row 0 1 1 1 gives left point 1 and right point 4.
      if (on(w - 1, y) && !out.Add(w, y)) return false;
    }
    if (!out.Ok()) return false;
  }
  {  // top edges, column by column
    EdgeWriter out(TopEdges);
    for (int32_t x = 0; x < w; ++x) {
      if (on(x, 0) && !out.Add(x, 0)) return false;
      for (int32_t y = 1; y < h; ++y)
        if (on(x, y) && !on(x, y - 1) && !out.Add(x, y)) return false;
    }
    if (!out.Ok()) return false;
  }
  {  // bottom edges, column by column
    EdgeWriter out(BottomEdges);
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t y = 1; y < h; ++y)
        if (!on(x, y) && on(x, y - 1) && !out.Add(x, y)) return false;
      if (on(x, h - 1) && !out.Add(x, h)) return false;
    }
    if (!out.Ok()) return false;
  }
  return true;
}

uint32_t CAntPoints::PatternColor(const TPoint& point) const {
  // The unsigned cast keeps the shift within 0 to 7 for negative sums too: −1 gives 7, bit 0x01.
  // Pattern 204 makes sums 0 and 1 black, 2 and 3 white; after one Step, 1 and 2 are black.
  const uint32_t bit = 0x80u >> (static_cast<uint32_t>(AddWrap(point.x, point.y)) & 7u);
  return (Pattern & bit) ? 0x000000u : 0xFFFFFFu;
}

}  // namespace kp
