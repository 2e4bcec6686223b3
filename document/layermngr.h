// The ordered list of a document's layers (position 0 is the bottom layer)
// with the current position, the canvas size, the counter of generated
// names, the thumbnail box and the snapshot of link levels.
//
// Ownership: the manager owns its layers. Operations that take a layer out
// of the list (Extract, ExtractLayer, ReplaceLayer, MergeInto's old lower
// layer) hand it to the caller as a unique_ptr; the caller gives it to an
// undo record or lets it go. Operations that put a layer in take an rvalue
// unique_ptr and move from it only when they succeed: on failure the caller
// still holds the layer.
//
// Every public list operation leaves each layer's Index equal to its
// position (except InsertAt and Extract, the raw steps that undo combines
// and renumbers itself).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/layer.h"
#include "document/linkgroups.h"

namespace kp {

// Merge flags: the low 16 bits are the compositing mode 0..3.
inline constexpr uint32_t kMergeModeMask = 0xFFFF;
// (Bit 16, kMergeFlagSkipZero of raster/layerblend.h, makes built
// blend-mode records skip pixels whose source coverage is 0.)
// The merged layer takes all of the lower layer's attributes (otherwise
// only its name and density).
inline constexpr uint32_t kMergeKeepAttributes = 0x20000;

class CLayerMngr {
 public:
  // capacity: list capacity (the document passes 24); thumbEdge: the layer
  // panel's thumbnail edge, which the application passes in.
  explicit CLayerMngr(int32_t capacity = 24, int32_t thumbEdge = kDefaultThumbnailEdge);
  ~CLayerMngr();
  CLayerMngr(const CLayerMngr&) = delete;
  CLayerMngr& operator=(const CLayerMngr&) = delete;

  void SetCanvasSize(int32_t width, int32_t height);
  // ThumbWidth = ThumbHeight := edge, and every layer's ThumbEdge (the
  // thumbnails themselves are resized by ResizeLayerThumbnail).
  void SetThumbnailEdge(int32_t edge);

  int32_t Count() const { return static_cast<int32_t>(layers_.size()); }
  int32_t LastIndex() const { return Count() - 1; }
  bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
  bool CanAdd() const { return Count() < MaxLayers; }
  // The layer at i; null for an invalid i.
  CLayerData* Layer(int32_t i) const { return IsValidIndex(i) ? layers_[static_cast<size_t>(i)].get() : nullptr; }
  CLayerData* CurrentLayer() const { return Layer(Current); }

  // Sets Current when i is valid; returns Current.
  int32_t SetCurrent(int32_t i);
  // Current := Count − 1 when Current ≥ Count.
  void ClampCurrent();
  void Renumber();

  // TextId::WordLayer followed by NameCounter + delta.
  std::string MakeLayerName(int32_t delta) const;
  // The name the next new layer will receive (NameCounter unchanged).
  std::string NextLayerName() const { return MakeLayerName(1); }
  // i valid: NameCounter += step, then the layer's Name := MakeLayerName(0).
  bool NameLayer(int32_t i, int32_t step);
  bool CopyLayerName(int32_t to, int32_t from);

  // A new initialised layer inserted at position (appended beyond the end),
  // with an own undo when asked, density, visibility and the canvas size as
  // window size. Returns the position reached, or −1 with a warning
  // (negative position, Init failure, out of memory). It neither tests
  // MaxLayers nor names the layer.
  int32_t NewLayer(int32_t position, int32_t width, int32_t height, uint32_t blendRow,
                   bool ownUndo, uint8_t density, uint8_t visible);
  int32_t AddLayer(int32_t width, int32_t height, uint32_t blendRow, bool ownUndo, uint8_t density,
                   uint8_t visible) {
    return NewLayer(Count(), width, height, blendRow, ownUndo, density, visible);
  }
  // Inserts at a valid i, else appends; returns the position (no
  // renumbering); −1 when the list cannot grow (the caller keeps the layer).
  int32_t InsertAt(int32_t i, std::unique_ptr<CLayerData>&& layer);
  // Room for extra more layers, so that as many InsertAt calls need no
  // memory; false when it cannot be had.
  bool Reserve(int32_t extra);
  // i < 0: warning and −1. Otherwise InsertAt, ClampCurrent, Renumber.
  int32_t InsertLayer(int32_t i, std::unique_ptr<CLayerData>&& layer);
  // Puts layer at a valid i and hands the old one back; for an invalid i
  // (or a null layer) nothing changes and null is returned.
  std::unique_ptr<CLayerData> ReplaceLayer(int32_t i, std::unique_ptr<CLayerData>&& layer);
  // Removes without freeing; null for an invalid i (no renumbering).
  std::unique_ptr<CLayerData> Extract(int32_t i);
  // Extract, ClampCurrent, Renumber.
  std::unique_ptr<CLayerData> ExtractLayer(int32_t i);
  void FreeAt(int32_t i) { Extract(i); }
  // i valid: FreeAt, ClampCurrent, Renumber.
  bool Delete(int32_t i);
  // Frees every layer; Current −1; returns the old count.
  int32_t Clear();
  // Moves the layer at from to to (clamped into the list); −1 when to =
  // from or from is invalid; returns to.
  int32_t Move(int32_t to, int32_t from);
  // The n layers at from moved so that they start at to (a position in
  // the list without them); renumbers. Needs no memory. False for a range
  // outside the list.
  bool MoveBlock(int32_t from, int32_t n, int32_t to);
  // Swaps the layer objects at i here and at j in other (both valid).
  bool ExchangeWith(int32_t i, CLayerMngr& other, bool renumberOther, int32_t j);
  bool AssignLayer(int32_t to, int32_t from);
  bool ResizeLayerThumbnail(int32_t i, int32_t w, int32_t h);

  int32_t SerialIdOf(int32_t i) const;
  int32_t IndexOfSerial(int32_t id) const;
  bool FindBySerial(int32_t id, int32_t& i, CLayerData*& layer) const;

  int32_t VisibleCount() const;
  int32_t FirstVisible() const;
  // One Visible flag per layer; false when the list is empty or memory
  // runs out.
  bool GetVisibility(std::vector<uint8_t>& flags) const;
  bool InvertVisibility();
  bool SetAllVisible(uint8_t visible);
  bool ShowOnly(int32_t i);
  // start valid and count > 0; count := min(count, Count − start).
  bool ClampRange(int32_t start, int32_t& count) const;
  int32_t SetVisibleRange(int32_t start, int32_t count, uint8_t visible);

  // Frees every layer's own undo (the document's undo manager takes over).
  void FreeOwnUndo();
  int64_t OwnUndoBytes() const;
  int64_t MemoryBytes() const;

  // Merges the layer at upper into the layer at lower (see layermngr.cpp).
  // The merged layer replaces the lower one and keeps its serial id; the
  // upper layer stays in the list (the document command removes it). The
  // old lower layer goes to oldLower when given, else it is freed. False,
  // and both layers as they were, when the enlarged copy cannot be made, the
  // mode lies outside 0..3 or the compositing fails.
  bool MergeInto(int32_t lower, int32_t upper, uint32_t flags,
                 std::unique_ptr<CLayerData>* oldLower = nullptr);

  // ---- link groups ----
  const TLinkLevels& LinkLevelArray() const { return LinkLevels; }
  // Sizes the array to the layer count and stores each layer's level.
  bool ReadLinkLevels(TLinkLevels& levels) const;
  bool RefreshLinkLevels() { return ReadLinkLevels(LinkLevels); }
  // refresh: RefreshLinkLevels; otherwise whether a snapshot exists.
  bool PrepareLinkLevels(bool refresh);
  // Largest level, −1 when the levels cannot be read.
  int32_t MaxLinkLevel();
  // Members above the layer at i (GroupExtent), −1 on failure.
  int32_t LinkedAbove(int32_t i, bool refresh);
  bool CanLink(int32_t i, bool refresh);
  bool CanUnlink(int32_t i, bool refresh);
  // Layers start..start + count − 1 take the levels of the array (positions
  // beyond the array are left alone).
  bool ApplyLinkLevels(const TLinkLevels& levels, int32_t start, int32_t count);
  // Links the layer at i (with its members) to the one below, or unlinks it.
  bool ChangeLink(int32_t i, bool link, bool refresh);
  // Levels of start..start + count − 1 change by delta modulo 256 (255
  // lowers by one); returns the clamped count, 0 on failure.
  int32_t ShiftLinkLevels(int32_t start, int32_t count, bool refresh, uint8_t delta);
  bool CanMoveGroup(int32_t to, int32_t from, bool refresh, int32_t n);
  // Moves the group of n layers based at from so that it starts at to; the
  // group's new first position, or −1 (with a warning on failure inside).
  int32_t MoveGroup(int32_t to, int32_t from, int32_t n);
  bool CanMergeDown(int32_t i);

  int32_t MaxLayers = 10000;
  int32_t Current = -1;
  int32_t CanvasWidth = 0, CanvasHeight = 0;
  int32_t ThumbWidth, ThumbHeight;
  int32_t NameCounter = 0;
  TLinkLevels LinkLevels;  // snapshot, refreshed on demand

 private:
  std::vector<std::unique_ptr<CLayerData>> layers_;
};

}  // namespace kp
