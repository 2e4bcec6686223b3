// The codes of the packet kinds, one enum per category. The numbers are the
// record's own and never change: a record written by any version replays
// through them. The categories themselves are evcat::Category
// (events/packet_format.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "events/filter_kinds.h"

namespace kp {

// The byte of a code enum, for the packet writer and the tables.
template <class E>
  requires std::is_enum_v<E>
constexpr uint8_t CodeByte(E code) {
  return static_cast<uint8_t>(code);
}

// Category 0: state packets.
enum class StateCode : uint8_t {
  kAppStatus = 0,
  kBackgroundColour = 2,
  kSecondColour = 3,
  kGradationLine = 4,
  kGradationKinds = 5,
  kLayerAndMask = 8,
  kFlagsWord = 12,
  kPressure = 13,
  kPaintColour = 16,
  kStrokeSize = 17,
  kDynamics = 18,
  kTextSettings = 32,
  kFontName = 33,
  kToneDefinition = 36,
  kToneReference = 37,
  kGradation = 40,
  kNibDefinition = 44,
  kNibReference = 45,
  kFalloff = 48,
  kRendererColours = 50,
  kNibGeometry = 52,
  kNibOption = 53,
  kDrawingMode = 56,
  kDrawingValues = 57,
  kColourOptions = 58,
  kSmoothing = 60,
  kFloorTexture1 = 128,
  kFloorTexture2 = 129,
  kColourRangePoints = 136,
};

// Category 2: image-wide commands and the markers.
enum class ImageCode : uint8_t {
  kNewCanvasSimple = 0,
  kBackgroundColour = 1,
  kCanvasSize = 2,
  kResampleSampled = 3,
  kRotateClockwise = 4,
  kRotateCounterClockwise = 5,
  kTrim = 6,
  kMergeVisibleSimple = 7,
  kNewCanvas = 8,
  kResample = 9,
  kMergeVisible = 10,
  kVisibleFlipHorizontal = 16,
  kVisibleFlipVertical = 17,
  kVisibleTurnHalf = 18,
  kVisibleInvertColours = 19,
  kShowAllLayers = 24,
  kShowOnlyLayer = 25,
  kInvertVisibility = 26,
  kFlipHorizontal = 32,
  kFlipVertical = 33,
  kTurnHalf = 34,
  kInvertColours = 35,
  kRecordingStart = 254,
  kRecordingEnd = 255,
};

// The start and end markers of a record (category 2): the player's own,
// no command of the document.
constexpr bool IsRecordingMarker(uint8_t category, uint8_t code) {
  return category == 2 && (code == CodeByte(ImageCode::kRecordingStart) ||
                           code == CodeByte(ImageCode::kRecordingEnd));
}

// Category 4: layer commands.
enum class LayerCode : uint8_t {
  kInsert = 0,
  kDelete = 1,
  kClear = 2,
  kDuplicate = 3,
  kMoveTo = 4,
  kBindLower = 5,
  kOffset = 6,
  kOffsetEnlarging = 7,
  kTrimToCanvas = 8,
  kCutSelection = 9,
  kMergeDown = 10,
  kNew = 11,
  kOffsetWithMask = 12,
  kOffsetWithMaskEnlarging = 13,
  kBlendMode = 16,
  kDensity = 17,
  kVisible = 18,
  kRename = 19,
  kProtectAlpha = 20,
  kDither = 21,
  kFillAlpha = 24,
  kInvertAlpha = 25,
  kFlipHorizontal = 32,
  kFlipVertical = 33,
  kTurnHalf = 34,
  kInvertColours = 35,
  kRotateClockwise = 36,
  kRotateCounterClockwise = 37,
  kRotate = 38,
  kScale = 39,
  kMaskedFlipHorizontal = 48,
  kMaskedFlipVertical = 49,
  kMaskedTurnHalf = 50,
  kMaskedInvertColours = 51,
};

// Category 5: link-group commands.
enum class LinkCode : uint8_t {
  kLink = 0,
  kUnlink = 1,
  kDeleteLayer = 8,
  kOffset = 9,
  kOffsetWithMask = 10,
  kMoveTo = 11,
  kMergeDown = 12,
  kDeleteGroup = 13,
  kGroupVisibility = 16,
};

// Category 6: fills.
enum class FillCode : uint8_t {
  kFill = 0,
  kRectangle = 1,
  kGradation = 2,
  kEllipse = 3,
  kPolygon = 4,
  kFillPlaced = 5,
  kEllipsePlaced = 6,
};

// Category 10: masks and selections.
enum class MaskCode : uint8_t {
  kNew = 0,
  kCancelSelection = 1,
  kDelete = 2,
  kInvertSelection = 3,
  kDuplicate = 4,
  kSelect = 5,
  kTrimToCanvas = 6,
  kMove = 7,
  kOffset = 8,
  kCombine = 9,
  kInflateOnePixel = 10,
  kLayerFromSelection = 11,
  kRename = 12,
  kSelectionOutline = 13,
  kSelectionUse = 14,
  kSelectRectangle = 16,
  kSelectEllipse = 17,
  kSelectPolygon = 18,
  kSelectEllipsePlaced = 19,
  kSelectAll = 20,
  kSelectionToLayerAlpha = 21,
  kNewFromLayer = 22,
  kLayerFromSelectionEx = 24,
  kExpand = 25,
  kShrink = 26,
};

// Category 12: an image with its pixels.
enum class PixelsCode : uint8_t {
  kPaste = 0,
  kPasteAsNewLayer = 1,
  kOpen = 2,
};

// Category 13: packed coverage.
enum class CoverageCode : uint8_t {
  kSeedFill = 0,
  kMagicWand = 1,
  kSeedFillPlaced = 2,
  kMagicWandPlaced = 3,
  kMagicEraser = 4,
  kMagicEraserPlaced = 5,
  kFillText = 16,
  kSelectText = 17,
  kColourRange = 32,
};

// Stroke begins carry one code.
enum class StrokeBeginCode : uint8_t { kBegin = 0 };

// Filters (categories 32..35 and 38): the code is the filter kind
// (FilterKind, events/filter_kinds.h).

}  // namespace kp
