// The undo kinds of a document: a byte 0..63 naming what an undo record
// holds. UndoKindTable gives each kind its record class (how the record is
// kept and applied), 16 flags that tell the document what to refresh
// after the record was undone or redone (two of the flags also matter to the
// undo manager itself: ufHeavy, ufOwnsData), and, for the kinds the undo
// manager applies, the object that does what the kind's records do at undo
// and redo (CUndoKind).
//
// Adding a kind: a command's own record (CUndoRecord) needs no number (it
// says its class and flags itself); a kind the manager applies is its
// object (undo_kind_objects.h) and its row in UndoKindTable.
#pragma once

#include <array>
#include <cstdint>

namespace kp {

class CBlockVMTC;
class CLayerData;
class CLayerMngr;
class CUndoData;
class IUndoDocument;
struct TRectXYWH;

// Record classes.
enum TUndoClass : uint8_t {
  ucNone = 0,       // not a valid class (a kind outside the table)
  ucPixels = 1,     // tiles of a rect of a layer
  ucAlpha = 2,      // the alpha bytes of a rect of a layer
  ucTransform = 3,  // a transform that is its own inverse; nothing saved
  ucAttribute = 4,  // one attribute of a layer (or the background colour)
  ucList = 5,       // the layer list and the whole document
  ucMask = 6,       // the masks
};

// Refresh flags of a kind.
enum : uint16_t {
  ufLayerPanel = 0x0001,        // layer panel refreshed after a partial redraw
  ufFullReload = 0x0002,        // work image, canvas and window rebuilt
  ufRefit = 0x0004,             // with ufFullReload: scroll bars and view re-fitted
  ufWholeBlock = 0x0008,        // the refresh rect becomes the current layer's block
  ufHeavy = 0x0010,             // holds layers or masks: counts towards the depth
  ufOwnsData = 0x0020,          // CUndoData::Data is a block the record owns
  ufToolLayerPanel = 0x0040,    // the tool window's layer panel is refreshed
  ufMaskChanged = 0x0080,       // mask panel refreshed, window invalidated
  ufRebuildOutline = 0x0100,    // marching ants rebuilt over the canvas
  ufKeepCurrentLayer = 0x0200,  // the current layer is not changed to the record's
  ufNoFlowReload = 0x0400,      // the work image is not reloaded from the layer
  ufRedrawUsedArea = 0x0800,    // redraw the used area of the block, not the rect
  ufNoLayerRedraw = 0x1000,     // no layer redraw
};

// The kinds, by what registers them.
enum TUndoKind : uint8_t {
  ukLayerOwn = 0,         // a layer's own undo
  ukFill = 1,             // fills and area painting
  ukClearLayer = 2,       // clearing a layer (its whole block)
  ukStroke = 3,           // the rect under a finished stroke
  ukText = 4,             // the text tool's commit
  ukPasteIntoLayer = 5,   // paste into the layer
  ukBackup = 6,           // a backup block of a layer's tiles handed over (filters)
  ukFlipH = 7,            // flip the layer horizontally
  ukFlipV = 8,            // flip the layer vertically
  ukInvertColor = 9,      // invert the layer's colours
  ukRotate180 = 10,       // rotate the layer by 180 degrees
  ukInvertAlpha = 11,     // invert the layer's alpha
  ukImageFlipH = 12,      // 12..15: kinds 7..10 on several layers of the image
  ukImageFlipV = 13,
  ukImageInvertColor = 14,
  ukImageRotate180 = 15,
  ukAlpha = 16,           // alpha bytes of a rect
  ukBackgroundColor = 17,
  ukDensity = 18,
  ukGroupDensity = 19,    // density of the base of a link group
  ukDither = 20,
  ukBlendRow = 21,
  ukVisible = 22,
  ukOffsetLayer = 23,     // the window origin
  ukOffsetLayerAndMask = 24,
  ukRenameLayer = 25,
  ukProtectAlpha = 26,
  ukNewLayer = 27,
  ukDeleteLayer = 28,
  ukDuplicateLayer = 29,
  ukPasteAsNewLayer = 30,
  ukMoveLayer = 31,
  ukMergeDown = 32,
  ukMergeVisible = 33,
  ukOffsetLayerEnlarging = 34,
  ukOffsetLayerAndMaskEnlarging = 35,
  ukReplaceLayer = 36,
  ukLayerFromSelection = 37,
  ukLinkLevels = 38,
  ukDeleteGroupBase = 39,
  ukMergeLinkGroup = 40,
  ukDeleteLinkGroup = 41,
  ukMoveLinkGroup = 42,
  ukOffsetLinkGroup = 43,
  ukOffsetLinkGroupAndMask = 44,
  ukShowOnlyLayer = 45,
  ukAllLayersVisible = 46,
  ukInvertLayersVisibility = 47,
  ukLinkGroupVisible = 48,
  ukTurnImage = 49,
  ukCanvasSize = 50,
  ukResample = 51,
  ukCrop = 52,
  ukNewMask = 53,
  ukMaskFromLayer = 54,
  ukDeleteMask = 55,
  ukMaskContent = 56,
  ukSelectMask = 57,
  ukMoveMask = 58,
  ukInvertMask = 59,
  ukShiftMask = 60,
  ukSelectionFlags = 61,
  ukCombineMasks = 62,
  ukRenameMask = 63,
  // A command's own record of a kind the table does not list: the record
  // says its class and refresh flags itself (CUndoRecord).
  ukOwnRecord = 255,
};

inline constexpr int32_t kUndoKindCount = 64;

// What the records of a kind the undo manager applies do beyond what their
// class does alike for every kind. The undo manager calls the kind's object;
// an object overrides what its class asks of it, and every other call
// refuses (false), as a record whose class and kind do not match is refused.
// The kinds of the commands' own records (the layer list and the whole
// document but the visibility kinds, the masks) have no object: their
// records step themselves (CUndoRecord, document/undo_record.h).
class CUndoKind {
 public:
  // Class 3: the transform applied to a rect of a layer's block (its own
  // inverse), the layer's window moved to match. False when the block
  // operation fails (the window then stays).
  virtual bool Transform(CLayerData& layer, CBlockVMTC& block, const TRectXYWH& rect) const {
    return false;
  }
  // Class 3: the transform applies to whole layers of the image (the
  // record names them) rather than to the rect of one layer.
  virtual bool TransformsImage() const { return false; }

  // Class 4, at registration: the value before the change (old) and the
  // position the record keeps beside it (valueD); the record may take
  // serial ids. False when the kind cannot register so.
  virtual bool ReadAttribute(CUndoData& record, CLayerData& layer, IUndoDocument* paper,
                             int32_t& old, int32_t& valueD) const {
    return false;
  }
  // Class 4, at undo and redo: the record applied to the layer (or the
  // document), keeping the value it replaced so that the next step applies
  // the other one.
  virtual bool ApplyAttribute(CUndoData& record, CLayerData& layer, IUndoDocument* paper) const {
    return false;
  }

  // Class 5: kinds the undo manager applies itself to the layer list (the
  // visibility of several layers), at undo and redo alike.
  virtual bool AppliedByManager() const { return false; }
  virtual bool ApplyToLayers(CLayerMngr& layers, CUndoData& record) const { return false; }

 protected:
  constexpr CUndoKind() = default;
  ~CUndoKind() = default;
};

struct TUndoKindEntry {
  uint8_t Kind;
  uint8_t RecordClass;  // TUndoClass
  uint16_t Flags;
  const CUndoKind* Record;
};

extern const std::array<TUndoKindEntry, kUndoKindCount> UndoKindTable;

// The class of a kind; ucNone for a kind outside the table.
inline uint8_t UndoKindClass(uint32_t kind) {
  return kind < kUndoKindCount ? UndoKindTable[kind].RecordClass : uint8_t{ucNone};
}
// The flags of a kind; 0 for a kind outside the table.
inline uint16_t UndoKindFlags(uint32_t kind) {
  return kind < kUndoKindCount ? UndoKindTable[kind].Flags : 0;
}
// The object of a kind; for a kind outside the table one that refuses
// everything.
const CUndoKind& UndoKindOf(uint32_t kind);

}  // namespace kp
