// One layer of a document: its pixels in a tiled 32-bit image, the window
// of the canvas inside those pixels, its attributes and a thumbnail.
//
// The canvas point (x, y) lies at (x + WindowX, y + WindowY) in the pixel
// block; the block may be larger than the canvas (after a move that
// enlarged it) but the window always lies inside it once CheckWindow(true)
// has run.
//
// Identity: every layer object takes a serial id from one process-wide
// counter shared by all documents; events and undo records find layers by
// it. A copy made for a merge takes over the id of the layer it replaces.
//
// Own undo: a layer may carry an undo manager of its own (pixel records
// only, depth 8 each way). Only documents without a document undo manager
// keep them (while a record of the older event format plays).
//
// The blend row is kept within 0..21 (the rows of the blend table): every
// way to set it refuses other values, so lookups indexed by it never leave
// the tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/undo.h"
#include "raster/blendmodes.h"
#include "raster/blockvmtc.h"
#include "raster/layerblend.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

// Thumbnail edge used until the application gives the panel's own.
inline constexpr int32_t kDefaultThumbnailEdge = 48;

// The next value of the process-wide layer serial counter (the first is 1).
int32_t NextLayerSerialId();

class CLayerData {
 public:
  // An empty layer (no pixels, invisible) at list position index with a new
  // serial id, and an own undo manager when asked; its random generator is
  // seeded from the millisecond clock.
  explicit CLayerData(int32_t index, bool ownUndo = false);
  ~CLayerData();
  CLayerData(const CLayerData&) = delete;
  CLayerData& operator=(const CLayerData&) = delete;

  // Visible := 0; pixels and thumbnail freed; own undo emptied.
  void Release();
  // Pixels of width × height filled with the row's neutral colour (alpha 0),
  // window (0, 0, width, height), visible, density 255, not protected, the
  // blend row given, and a thumbnail sized to the thumbnail edge. False
  // (pixels released) when the row lies outside 0..21 or memory runs out.
  bool Init(int32_t width, int32_t height, uint32_t blendRow);
  // Init with the size of other's pixel block and its blend row, then Assign.
  bool InitCopyOf(const CLayerData& other);
  // Other's pixels tile by tile into this block, other's thumbnail over this
  // one, the attributes and the window; when both have an own undo, copies
  // of other's undo and redo records.
  void Assign(const CLayerData& other);
  // Name, Visible, Density, ProtectAlpha, blend row, link level,
  // DitherDensity, Dither and the random state (not index, serial id,
  // window, pixels or thumbnail).
  void AssignAttributes(const CLayerData& other);

  // ResizeThumbnailTo(ThumbEdge, ThumbEdge).
  bool ResizeThumbnail();
  // Fits the box (w, h) to the canvas window's aspect (the shorter side at
  // least 1), resizes the thumbnail to it and fills it with 0x00FFFFFF.
  bool ResizeThumbnailTo(int32_t w, int32_t h);
  // Box-averages the canvas window of the pixels into the whole thumbnail.
  void UpdateThumbnail();
  // The blend row's neutral colour with alpha 0 (transparent) or 255.
  void ClearThumbnail(bool transparent);

  // Whether the window lies inside the block; with clamp, afterwards the
  // window origin is clamped into the block. The result is the state before
  // clamping.
  bool CheckWindow(bool clamp);
  // Moves the content by (dx, dy) on the canvas (the window origin by
  // (−dx, −dy)); renders the thumbnail; returns CheckWindow(false).
  bool OffsetContent(int32_t dx, int32_t dy);
  // The block is wider or taller than the canvas window.
  bool ExceedsCanvas() const;
  // The block in canvas coordinates (left, top, right, bottom).
  void BlockBounds(TRectLTRB& rect) const;
  // The block size (0 × 0 without pixels).
  TRasterSize BlockSize() const;
  // A new layer of the given block size holding this layer's pixels at
  // offset, with this blend row, window size and a window origin moved by
  // offset; Init's attributes otherwise. Null when it cannot be made.
  std::unique_ptr<CLayerData> CreateResizedCopy(const TRasterSize& size, const TPoint& offset) const;

  void SetAlpha(uint8_t alpha);
  // Every pixel XOR 0xFF000000.
  void InvertAlpha();
  // Installs block as the pixels and hands the old block to the caller.
  std::unique_ptr<CBlockVMTC> ExchangePixels(std::unique_ptr<CBlockVMTC> block);

  int32_t Index() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }
  int32_t SerialId() const { return serialId_; }
  void SetSerialId(int32_t id) { serialId_ = id; }
  void NewSerialId() { serialId_ = NextLayerSerialId(); }

  TBlendRow BlendRow() const { return blendRow_; }
  // False, and nothing changes, for a row outside 0..21.
  bool SetBlendRow(uint32_t row);

  int32_t LinkLevel() const { return linkLevel_; }
  // LinkLevel := v kept within 0..250.
  void SetLinkLevel(int32_t v);
  void AddLinkLevel(int32_t delta) { SetLinkLevel(linkLevel_ + delta); }

  void SeedRandom(uint32_t seed);
  // The fields the tiled compositing reads.
  TLayerBlendParams Params() const;

  // ---- own undo ----
  bool HasOwnUndo() const { return OwnUndo != nullptr; }
  bool CanUndoOwn() const { return OwnUndo && OwnUndo->CanUndo(); }
  bool CanRedoOwn() const { return OwnUndo && OwnUndo->CanRedo(); }
  // Empties both lists.
  void ClearOwnUndo();
  void FreeOwnUndo() { OwnUndo.reset(); }
  // Records the whole block, or a rect (x, y, w, h) of it, before a change.
  bool SaveOwnUndo();
  bool SaveOwnUndoRect(const TRectXYWH& rect);
  // Puts the newest own record back into the pixels and draws the restored
  // rect into target (when given) at its position; rect receives it as
  // left, top, right, bottom. False without a record.
  bool UndoOwn(TMTC* target, TRectLTRB& rect);
  int64_t OwnUndoBytes() const { return OwnUndo ? OwnUndo->ByteSize() : 0; }

  // Allocated tile bytes of the pixels plus the thumbnail's bytes.
  int64_t MemoryBytes() const;
  // The whole block, or its rect (x, y, w, h), into a flat image at the
  // rect's own position with opacity 255. False without pixels.
  bool DrawTo(TMTC& target) const;
  bool DrawRectTo(TMTC& target, const TRectXYWH& rect) const;

  std::string Name;  // UTF-8
  int32_t WindowX = 0, WindowY = 0;
  int32_t WindowWidth = 0, WindowHeight = 0;
  uint8_t ProtectAlpha = 0;
  uint8_t Density = 255;
  uint8_t Dither = 0;
  uint8_t DitherDensity = 255;
  uint8_t Visible = 0;
  TRandomGen Random;
  // Edge of the thumbnail box; the layer manager passes the panel's edge.
  int32_t ThumbEdge = kDefaultThumbnailEdge;
  std::unique_ptr<CBlockVMTC> Pixels;
  std::unique_ptr<TMTC> Thumbnail;
  std::unique_ptr<CUndoMngr> OwnUndo;

 private:
  int32_t index_;
  int32_t serialId_;
  TBlendRow blendRow_ = TBlendRow::brMultiply;  // row 0 until Init
  int32_t linkLevel_ = 0;
};

}  // namespace kp
