// Plain records that own one heap block of equal-sized elements, and a
// fixed-capacity stack that reports overflow instead of growing.
//
// The records are plain data: they are initialised with their Init routine,
// freed with their Free routine, and handed on with Take/Detach; copying the
// record itself does not copy the block. Every operation that allocates
// returns false instead of raising. Byte sizes are computed in 64 bits and a
// block above the guarded-allocation limits (raster/memory.h) is refused;
// after a failed allocation a record still describes the block it holds.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

struct TDynBuf {
  int32_t Count = 0;
  void* Data = nullptr;
  int32_t ElemSize = 0;
};

void DynBufInit(TDynBuf& buf);
inline bool DynBufAssigned(const TDynBuf& buf) { return buf.Data != nullptr; }
inline int64_t DynBufByteSize(const TDynBuf& buf) { return int64_t(buf.Count) * buf.ElemSize; }
// Every byte = value when assigned; returns whether assigned.
bool DynBufFill(TDynBuf& buf, uint8_t value);
void DynBufFree(TDynBuf& buf);
// Returns the block and clears the record without freeing.
void* DynBufDetach(TDynBuf& buf);
// Sizes the block to count elements of elemSize bytes. A different element
// size frees the block first; an assigned block of the same count is kept as
// it is; otherwise the content is kept up to the smaller size. False when
// the block cannot be had (the record then keeps its previous block and
// shape) or the size is 0.
bool DynBufAlloc(TDynBuf& buf, int32_t elemSize, int32_t count);
// Like DynBufAlloc, but also across element sizes: the first bytes are kept
// up to the smaller byte size. On failure the old block stays untouched.
bool DynBufResize(TDynBuf& buf, int32_t elemSize, int32_t count);
// When the target holds no block it takes the source's (the source is
// cleared) and the result is true; otherwise nothing changes.
bool DynBufTake(TDynBuf& target, TDynBuf& source);
// A copy of the source's block. For a source without one, a target without
// one takes the source's shape (true); otherwise nothing changes (false).
bool DynBufCopy(TDynBuf& target, const TDynBuf& source);

struct TDynGrid {
  int32_t Width = 0, Height = 0, Count = 0, ElemSize = 0;
  void* Data = nullptr;
};

void DynGridInit(TDynGrid& grid);
inline bool DynGridAssigned(const TDynGrid& grid) { return grid.Data != nullptr; }
inline int64_t DynGridByteSize(const TDynGrid& grid) { return int64_t(grid.Count) * grid.ElemSize; }
bool DynGridFill(TDynGrid& grid, uint8_t value);
// Copies one element of ElemSize bytes into every cell.
bool DynGridFillElement(TDynGrid& grid, const void* element);
void DynGridFree(TDynGrid& grid);
// As DynBufAlloc for width × height cells (an assigned grid of the same
// width and height is kept). Width × height must fit in 32 bits.
bool DynGridAlloc(TDynGrid& grid, int32_t elemSize, int32_t width, int32_t height);

struct TPointArray {
  int32_t Count = 0;
  TPoint* Items = nullptr;
};

void PointArrayInit(TPointArray& array);
inline bool PointArrayAssigned(const TPointArray& array) { return array.Items != nullptr; }
void PointArrayFree(TPointArray& array);
// Sizes the array to count points (an assigned array of the same count is
// kept; otherwise the points are kept up to the smaller count).
bool PointArrayAlloc(TPointArray& array, int32_t count);
bool PointArrayTake(TPointArray& target, TPointArray& source);

// A stack of a fixed number of elements of one size. A push into a full
// stack is refused and sets Overflow; QueuePopFront takes the oldest
// element, so the same container serves as a first-in first-out queue.
class CDynStack {
 public:
  CDynStack(int32_t elemSize, int32_t capacity);
  virtual ~CDynStack();
  CDynStack(const CDynStack&) = delete;
  CDynStack& operator=(const CDynStack&) = delete;

  bool IsAllocated() const { return DynBufAssigned(Items); }
  int32_t Capacity() const { return Items.Count; }
  // Empties the stack and clears Overflow; returns IsAllocated().
  bool Reset();
  // Copies ElemSize bytes from element; false (and Overflow) when full.
  bool Push(const void* element);

  TDynBuf Items;              // Items.Count is the capacity
  bool Overflow = false;      // a push found the stack full
  uint8_t* Top = nullptr;     // next free element
  int32_t Count = 0;          // elements held
};

// Copies the oldest element out and moves the others down; false when empty.
bool QueuePopFront(CDynStack& stack, void* element);

}  // namespace kp
