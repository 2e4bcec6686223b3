// The undo kinds of a document: a byte 0..63 naming what an undo record
// holds. UndoKindTable gives each kind its record class (how the record is
// kept and applied) and 16 flags that tell the document what to refresh
// after the record was undone or redone; two of the flags also matter to the
// undo manager itself (ufHeavy, ufOwnsData).
#pragma once

#include <array>
#include <cstdint>

namespace kp {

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
  ukBackup = 6,           // a whole-layer backup block handed over (filters)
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
};

inline constexpr int32_t kUndoKindCount = 64;

struct TUndoKindEntry {
  uint8_t Kind;
  uint8_t RecordClass;  // TUndoClass
  uint16_t Flags;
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

}  // namespace kp
