// The packets of the record, each described once: its code within its
// category, the name of its code, the codec of its layout (events/
// packet_codecs*.h) and what the event log shows of it. Everything else
// about a packet follows from its line here:
//
// - the code enums of events/packet_codes.h (StateCode, LayerCode, ...);
// - its length rule, from its codec: a fixed block is its kBlock, a block
//   with a payload states its kLengthRule beside its fields;
// - its event name, the text Event<Category><code> of resources/strings;
// - the recorder's check that a code it is asked to write has the layout
//   it writes (DescribedWith, events/packet_format.h);
// - the table the walk, the player, the event log and the recorder look
//   packets up in (events/packet_kinds.cpp), which the compiler checks for
//   a pair described twice.
//
// The numbers are the record's own and never change: a record written by
// any version replays through them. The filter categories are not here:
// their code is the filter kind, described by the filters' own list.
//
// A line is X(Name, code, Codec, extra): for the state packets extra is
// the valid bit the recorder keeps for it (two definitions and their
// references share one; -1: none, always written); for the others it is
// the glyph the event log shows beside it (event_glyph::k<extra>).
#pragma once

// Category 0: the settings written before an operation.
#define KP_STATE_PACKETS(X)                                 \
  X(kAppStatus, 0, SAppStatusPacket, 0)                     \
  X(kBackgroundColour, 2, SStateBackgroundPacket, 1)        \
  X(kSecondColour, 3, SSecondColourPacket, 2)               \
  X(kGradationLine, 4, SGradationLinePacket, 3)             \
  X(kGradationKinds, 5, SGradationKindsPacket, 4)           \
  X(kLayerAndMask, 8, SLayerAndMaskPacket, 5)               \
  X(kFlagsWord, 12, SStateFlagsPacket, 6)                   \
  X(kPressure, 13, SStateFlagsPacket, 7)                    \
  X(kPaintColour, 16, SPaintColourPacket, 8)                \
  X(kStrokeSize, 17, SStrokeSizePacket, 9)                  \
  X(kDynamics, 18, SDynamicsPacket, 10)                     \
  X(kTextSettings, 32, STextSettingsPacket, 11)             \
  X(kFontName, 33, SFontNamePacket, 12)                     \
  X(kToneDefinition, 36, SToneDefinitionPacket, 13)         \
  X(kToneReference, 37, SToneReferencePacket, 13)           \
  X(kGradation, 40, SGradationPacket, 14)                   \
  X(kNibDefinition, 44, SNibDefinitionPacket, 19)           \
  X(kNibReference, 45, SNibReferencePacket, 19)             \
  X(kFalloff, 48, SFalloffPacket, 15)                       \
  X(kRendererColours, 50, SRendererColoursPacket, 16)       \
  X(kNibGeometry, 52, SNibGeometryPacket, 17)               \
  X(kNibOption, 53, SNibOptionPacket, 18)                   \
  X(kDrawingMode, 56, SDrawingModePacket, 20)               \
  X(kDrawingValues, 57, SDrawingValuesPacket, 21)           \
  X(kColourOptions, 58, SColourOptionsPacket, 22)           \
  X(kSmoothing, 60, SSmoothingPacket, 23)                   \
  X(kFloorTexture1, 128, SImagePacket, -1)                  \
  X(kFloorTexture2, 129, SImagePacket, -1)                  \
  X(kColourRangePoints, 136, SColourRangePointsPacket, -1)

// Category 2: image-wide commands and the record's start and end markers.
#define KP_IMAGE_PACKETS(X)                                 \
  X(kNewCanvasSimple, 0, SNewCanvasSimplePacket, Menu)      \
  X(kBackgroundColour, 1, SImageBackgroundPacket, Menu)     \
  X(kCanvasSize, 2, SCanvasSizePacket, Menu)                \
  X(kResampleSampled, 3, SResolutionPacket, Menu)           \
  X(kRotateClockwise, 4, SEmptyPacket, Menu)                \
  X(kRotateCounterClockwise, 5, SEmptyPacket, Menu)         \
  X(kTrim, 6, STrimImagePacket, Menu)                       \
  X(kMergeVisibleSimple, 7, SEmptyPacket, Menu)             \
  X(kNewCanvas, 8, SNewCanvasPacket, Menu)                  \
  X(kResample, 9, SResolutionPacket, Menu)                  \
  X(kMergeVisible, 10, SMergeVisiblePacket, Menu)           \
  X(kVisibleFlipHorizontal, 16, SEmptyPacket, Menu)         \
  X(kVisibleFlipVertical, 17, SEmptyPacket, Menu)           \
  X(kVisibleTurnHalf, 18, SEmptyPacket, Menu)               \
  X(kVisibleInvertColours, 19, SEmptyPacket, Menu)          \
  X(kShowAllLayers, 24, SVisibilityPacket, Menu)            \
  X(kShowOnlyLayer, 25, SVisibilityPacket, Menu)            \
  X(kInvertVisibility, 26, SVisibilityPacket, Menu)         \
  X(kFlipHorizontal, 32, SEmptyPacket, Menu)                \
  X(kFlipVertical, 33, SEmptyPacket, Menu)                  \
  X(kTurnHalf, 34, SEmptyPacket, Menu)                      \
  X(kInvertColours, 35, SEmptyPacket, Menu)                 \
  X(kRecordingStart, 254, SEmptyPacket, Menu)               \
  X(kRecordingEnd, 255, SEmptyPacket, Menu)

// Category 4: layers.
#define KP_LAYER_PACKETS(X)                                          \
  X(kInsert, 0, SInsertLayerPacket, Create)                          \
  X(kDelete, 1, SLayerValuePacket, Delete)                           \
  X(kClear, 2, SLayerValuePacket, Menu)                              \
  X(kDuplicate, 3, SLayerValuePacket, Create)                        \
  X(kMoveTo, 4, SLayerValuePacket, Menu)                             \
  X(kBindLower, 5, SLayerValuePacket, Menu)                          \
  X(kOffset, 6, SOffsetLayerPacket, MoveLayer)                       \
  X(kOffsetEnlarging, 7, SOffsetLayerPacket, MoveLayer)              \
  X(kTrimToCanvas, 8, SLayerValuePacket, Menu)                       \
  X(kCutSelection, 9, SLayerValuePacket, Menu)                       \
  X(kMergeDown, 10, SMergeDownPacket, Menu)                          \
  X(kNew, 11, SNewLayerPacket, Create)                               \
  X(kOffsetWithMask, 12, SOffsetLayerAndMaskPacket, MoveLayerWithSelection) \
  X(kOffsetWithMaskEnlarging, 13, SOffsetLayerAndMaskPacket, MoveLayerWithSelection) \
  X(kBlendMode, 16, SLayerAttributesPacket, Menu)                    \
  X(kDensity, 17, SLayerAttributesPacket, Density)                   \
  X(kVisible, 18, SLayerAttributesPacket, Menu)                      \
  X(kRename, 19, SRenameLayerPacket, Menu)                           \
  X(kProtectAlpha, 20, SLayerAttributesPacket, ProtectAlpha)         \
  X(kDither, 21, SLayerDitherPacket, Menu)                           \
  X(kFillAlpha, 24, SLayerValuePacket, Menu)                         \
  X(kInvertAlpha, 25, SLayerValuePacket, Menu)                       \
  X(kFlipHorizontal, 32, SLayerValuePacket, Menu)                    \
  X(kFlipVertical, 33, SLayerValuePacket, Menu)                      \
  X(kTurnHalf, 34, SLayerValuePacket, Menu)                          \
  X(kInvertColours, 35, SLayerValuePacket, Menu)                     \
  X(kRotateClockwise, 36, SLayerValuePacket, Menu)                   \
  X(kRotateCounterClockwise, 37, SLayerValuePacket, Menu)            \
  X(kRotate, 38, SRotateLayerPacket, Menu)                           \
  X(kScale, 39, SScaleLayerPacket, Menu)                             \
  X(kMaskedFlipHorizontal, 48, SMaskedTransformPacket, Menu)         \
  X(kMaskedFlipVertical, 49, SMaskedTransformPacket, Menu)           \
  X(kMaskedTurnHalf, 50, SMaskedTransformPacket, Menu)               \
  X(kMaskedInvertColours, 51, SMaskedTransformPacket, Menu)

// Category 5: link groups.
#define KP_LINK_PACKETS(X)                                            \
  X(kLink, 0, SLinkChangePacket, Menu)                                \
  X(kUnlink, 1, SLinkChangePacket, Menu)                              \
  X(kDeleteLayer, 8, SLinkGroupPacket, Delete)                        \
  X(kOffset, 9, SLinkOffsetPacket, MoveLayer)                         \
  X(kOffsetWithMask, 10, SLinkOffsetPacket, MoveLayerWithSelection)   \
  X(kMoveTo, 11, SLinkGroupPacket, Menu)                              \
  X(kMergeDown, 12, SLinkGroupPacket, Menu)                           \
  X(kDeleteGroup, 13, SLinkGroupPacket, Delete)                       \
  X(kGroupVisibility, 16, SLinkGroupPacket, Menu)

// Category 6: fills.
#define KP_FILL_PACKETS(X)                            \
  X(kFill, 0, SFillPacket, Menu)                      \
  X(kRectangle, 1, SFillPacket, FillRectangle)        \
  X(kGradation, 2, SFillPacket, Gradient)             \
  X(kEllipse, 3, SFillPacket, FillEllipse)            \
  X(kPolygon, 4, SPolygonFillPacket, FillPolygon)     \
  X(kFillPlaced, 5, SFillPacket, Menu)                \
  X(kEllipsePlaced, 6, SFillPacket, FillEllipse)

// Category 10: masks and selections.
#define KP_MASK_PACKETS(X)                                         \
  X(kNew, 0, SMaskShortPacket, Create)                             \
  X(kCancelSelection, 1, SMaskShortPacket, Menu)                   \
  X(kDelete, 2, SMaskShortPacket, Delete)                          \
  X(kInvertSelection, 3, SMaskShortPacket, Menu)                   \
  X(kDuplicate, 4, SMaskShortPacket, Create)                       \
  X(kSelect, 5, SMaskShortPacket, Menu)                            \
  X(kTrimToCanvas, 6, SMaskShortPacket, Menu)                      \
  X(kMove, 7, SMaskLongPacket, Menu)                               \
  X(kOffset, 8, SMaskLongPacket, Menu)                             \
  X(kCombine, 9, SMaskLongPacket, Menu)                            \
  X(kInflateOnePixel, 10, SMaskLongPacket, Menu)                   \
  X(kLayerFromSelection, 11, SMaskShortPacket, Menu)               \
  X(kRename, 12, SRenameMaskPacket, Menu)                          \
  X(kSelectionOutline, 13, SMaskLongPacket, Menu)                  \
  X(kSelectionUse, 14, SMaskLongPacket, Menu)                      \
  X(kSelectRectangle, 16, SSelectShapePacket, SelectRectangle)     \
  X(kSelectEllipse, 17, SSelectShapePacket, SelectEllipse)         \
  X(kSelectPolygon, 18, SSelectPolygonPacket, SelectPolygon)       \
  X(kSelectEllipsePlaced, 19, SSelectShapePacket, SelectEllipse)   \
  X(kSelectAll, 20, SMaskShortPacket, Menu)                        \
  X(kSelectionToLayerAlpha, 21, SMaskShortPacket, Menu)            \
  X(kNewFromLayer, 22, SMaskLongPacket, Menu)                      \
  X(kLayerFromSelectionEx, 24, SMaskLongPacket, Menu)              \
  X(kExpand, 25, SMaskLongPacket, Menu)                            \
  X(kShrink, 26, SMaskLongPacket, Menu)

// Category 12: an image with its pixels.
#define KP_PIXELS_PACKETS(X)                  \
  X(kPaste, 0, SImagePacket, Menu)            \
  X(kPasteAsNewLayer, 1, SImagePacket, Menu)  \
  X(kOpen, 2, SImagePacket, Menu)

// Category 13: packed coverage.
#define KP_COVERAGE_PACKETS(X)                                \
  X(kSeedFill, 0, SCoveragePacket, SeedFill)                  \
  X(kMagicWand, 1, SCoveragePacket, MagicWand)                \
  X(kSeedFillPlaced, 2, SCoverageExPacket, SeedFill)          \
  X(kMagicWandPlaced, 3, SCoverageExPacket, MagicWand)        \
  X(kMagicEraser, 4, SCoveragePacket, SeedEraser)             \
  X(kMagicEraserPlaced, 5, SCoverageExPacket, SeedEraser)     \
  X(kFillText, 16, SCoveragePacket, FillText)                 \
  X(kSelectText, 17, SCoveragePacket, SelectText)             \
  X(kColourRange, 32, SCoveragePacket, Menu)

// The strokes: a stroke begins with code 0 of a stroke-begin category
// (the category names the procedure and marks figure strokes), which has
// no name of its own; its points follow in batches (17, n) and (18, n),
// whose code is the number of points and whose final form ends the
// stroke, named "stroke" and measured n × 12 for every code.
#define KP_STROKE_BEGIN_CATEGORIES(X) \
  X(kStroke0) X(kFigure0) X(kStroke1) X(kFigure1) X(kStroke2) X(kFigure2) X(kStroke4) X(kFigure4)
#define KP_POINT_BATCH_CATEGORIES(X) X(kBatchMore) X(kBatchFinal)
