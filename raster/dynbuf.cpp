/*
 * Manages heap blocks for flat buffers, grids and point arrays, and builds a fixed-capacity stack
 * on the flat buffer. The three allocators check the requested shape, then let one shared helper
 * swap the block, and update the record only once that has succeeded. A block has one owning
 * record: the take routines move it and clear the source, while a copy gets a block of its own.
 * Element bytes are moved with memcpy, so elements must be plain data.
 */
#include "raster/dynbuf.h"

#include <algorithm>
#include <cstring>

#include "raster/memory.h"

namespace kp {
namespace {

// Replaces data (oldBytes long) by a block of newBytes keeping the first
// min(oldBytes, newBytes) bytes; 0 bytes frees it. False, with data
// untouched, when the new block cannot be had.
bool ReallocBlock(void*& data, int64_t oldBytes, int64_t newBytes) {
  if (newBytes <= 0) {
    GuardedFree(data);
    data = nullptr;
    return true;
  }
  // The new block is obtained before the old one is freed, so a failure loses nothing, but both
  // exist at once for a moment.
  void* block = GuardedAlloc(static_cast<uint64_t>(newBytes));
  if (!block) return false;
  // A record can carry a shape without a block, so oldBytes may be positive while data is null.
  if (data) {
    const int64_t keep = oldBytes < newBytes ? oldBytes : newBytes;
    if (keep > 0) std::memcpy(block, data, static_cast<size_t>(keep));
    GuardedFree(data);
  }
  data = block;
  return true;
}

}  // namespace

// ---- TDynBuf ------------------------------------------------------------------

void DynBufInit(TDynBuf& buf) { buf = TDynBuf{}; }

bool DynBufFill(TDynBuf& buf, uint8_t value) {
  if (!buf.Data) return false;
  FillBytes(buf.Data, value, DynBufByteSize(buf));
  return true;
}

void DynBufFree(TDynBuf& buf) {
  if (!buf.Data) return;
  GuardedFree(buf.Data);
  buf = TDynBuf{};
}

// Ownership passes to the caller, who must release the block with GuardedFree.
void* DynBufDetach(TDynBuf& buf) {
  void* data = buf.Data;
  buf = TDynBuf{};
  return data;
}

bool DynBufAlloc(TDynBuf& buf, int32_t elemSize, int32_t count) {
  if (elemSize < 0 || count < 0) return false;
  if (elemSize != buf.ElemSize) DynBufFree(buf);
  // Element sizes match whenever a block is still held here, so comparing counts is enough.
  if (buf.Data && count == buf.Count) return true;
  if (!ReallocBlock(buf.Data, DynBufByteSize(buf), int64_t(count) * elemSize)) return false;
  buf.Count = count;
  buf.ElemSize = elemSize;
  // A size of 0, such as 0 elements of 4 bytes, has freed the block and stored the shape, yet
  // answers false.
  return buf.Data != nullptr;
}

bool DynBufResize(TDynBuf& buf, int32_t elemSize, int32_t count) {
  if (!buf.Data) return DynBufAlloc(buf, elemSize, count);
  if (elemSize == buf.ElemSize && count == buf.Count) return true;
  TDynBuf fresh;
  // A new size of 0 also ends here, so unlike DynBufAlloc this keeps the old block.
  if (!DynBufAlloc(fresh, elemSize, count)) {
    DynBufFree(fresh);
    return false;
  }
  const int64_t oldBytes = DynBufByteSize(buf), newBytes = DynBufByteSize(fresh);
  std::memcpy(fresh.Data, buf.Data, static_cast<size_t>(oldBytes < newBytes ? oldBytes : newBytes));
  // The old block must go first, because DynBufTake refuses a target that still holds one.
  DynBufFree(buf);
  return DynBufTake(buf, fresh);
}

bool DynBufTake(TDynBuf& target, TDynBuf& source) {
  if (target.Data) return false;
  target = source;
  source = TDynBuf{};
  return true;
}

bool DynBufCopy(TDynBuf& target, const TDynBuf& source) {
  if (!source.Data) {
    // The source is const and DynBufTake clears what it takes from, so a local copy of the shape
    // is handed over.
    TDynBuf shape = source;
    return DynBufTake(target, shape);
  }
  if (!DynBufAlloc(target, source.ElemSize, source.Count)) return false;
  std::memcpy(target.Data, source.Data, static_cast<size_t>(DynBufByteSize(source)));
  return true;
}

// ---- TDynGrid -------------------------------------------------------------------

void DynGridInit(TDynGrid& grid) { grid = TDynGrid{}; }

bool DynGridFill(TDynGrid& grid, uint8_t value) {
  if (!grid.Data) return false;
  FillBytes(grid.Data, value, DynGridByteSize(grid));
  return true;
}

bool DynGridFillElement(TDynGrid& grid, const void* element) {
  if (!grid.Data || !element || grid.ElemSize <= 0) return false;
  if (grid.ElemSize == 4) {
    // The nib grids' int32 cells: a plain fill instead of a copy per cell.
    uint32_t v;
    std::memcpy(&v, element, 4);
    std::fill_n(static_cast<uint32_t*>(grid.Data), grid.Count, v);
    return true;
  }
  auto* p = static_cast<uint8_t*>(grid.Data);
  for (int32_t i = 0; i < grid.Count; ++i, p += grid.ElemSize)
    std::memcpy(p, element, static_cast<size_t>(grid.ElemSize));
  return true;
}

void DynGridFree(TDynGrid& grid) {
  if (!grid.Data) return;
  GuardedFree(grid.Data);
  grid = TDynGrid{};
}

bool DynGridAlloc(TDynGrid& grid, int32_t elemSize, int32_t width, int32_t height) {
  if (elemSize < 0 || width < 0 || height < 0) return false;
  const int64_t count = int64_t(width) * height;
  // 65536 × 32768 cells give 2147483648, one more than Count can hold, and are refused.
  if (count > INT32_MAX) return false;
  if (elemSize != grid.ElemSize) DynGridFree(grid);
  if (grid.Data && width == grid.Width && height == grid.Height) return true;
  // Content is kept as one flat run of bytes, so a new width shifts cells: with cells in row
  // order, index 4 starts row 1 at width 4 but lies in row 0 at width 6.
  if (!ReallocBlock(grid.Data, DynGridByteSize(grid), count * elemSize)) return false;
  grid.Width = width;
  grid.Height = height;
  grid.Count = static_cast<int32_t>(count);
  grid.ElemSize = elemSize;
  return grid.Data != nullptr;
}

// ---- TPointArray ------------------------------------------------------------------

void PointArrayInit(TPointArray& array) { array = TPointArray{}; }

void PointArrayFree(TPointArray& array) {
  if (!array.Items) return;
  GuardedFree(array.Items);
  array = TPointArray{};
}

bool PointArrayAlloc(TPointArray& array, int32_t count) {
  if (count < 0) return false;
  if (array.Items && count == array.Count) return true;
  // ReallocBlock needs a void* reference, which Items cannot bind to; on failure Items still
  // points to the untouched block.
  void* data = array.Items;
  const int64_t size = sizeof(TPoint);
  if (!ReallocBlock(data, array.Count * size, count * size)) return false;
  array.Items = static_cast<TPoint*>(data);
  array.Count = count;
  return array.Items != nullptr;
}

bool PointArrayTake(TPointArray& target, TPointArray& source) {
  if (target.Items) return false;
  target = source;
  source = TPointArray{};
  return true;
}

// ---- CDynStack ----------------------------------------------------------------------

CDynStack::CDynStack(int32_t elemSize, int32_t capacity) {
  if (DynBufAlloc(Items, elemSize, capacity)) Top = static_cast<uint8_t*>(Items.Data);
}

CDynStack::~CDynStack() { DynBufFree(Items); }

bool CDynStack::Reset() {
  Overflow = false;
  Count = 0;
  Top = static_cast<uint8_t*>(Items.Data);
  return IsAllocated();
}

// Overflow stays set after a refused push until Reset, so a caller can check once after many
// pushes.
bool CDynStack::Push(const void* element) {
  if (!Items.Data || Count >= Items.Count) {
    Overflow = true;
    return false;
  }
  std::memcpy(Top, element, static_cast<size_t>(Items.ElemSize));
  Top += Items.ElemSize;
  ++Count;
  return true;
}

bool QueuePopFront(CDynStack& stack, void* element) {
  if (stack.Count <= 0) return false;
  const size_t size = static_cast<size_t>(stack.Items.ElemSize);
  auto* first = static_cast<uint8_t*>(stack.Items.Data);
  std::memcpy(element, first, size);
  // The ranges overlap, hence memmove; with three 4-byte elements, 8 bytes move down, so each pop
  // costs time in proportion to Count.
  if (stack.Count > 1) std::memmove(first, first + size, size * static_cast<size_t>(stack.Count - 1));
  stack.Top -= size;
  --stack.Count;
  return true;
}

}  // namespace kp
