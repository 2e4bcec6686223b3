// The table of the command objects: one row per packet code of the
// document's categories, and the codes that make no command.
#include <array>
#include <iterator>

#include "document/commands/canvas.h"
#include "document/commands/command.h"
#include "document/commands/coverage.h"
#include "document/commands/ellipse_selection_older.h"
#include "document/commands/fills.h"
#include "document/commands/image_transform.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/layer_transform.h"
#include "document/commands/layer_visible.h"
#include "document/commands/links.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/commands/paste.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/rename_layer.h"
#include "document/commands/rename_mask.h"
#include "document/commands/selection.h"
#include "document/commands/visibility.h"
#include "document/paper.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_block_io.h"
#include "events/packet_codes.h"
#include "raster/codepage.h"
#include "events/packet_format.h"

namespace kp {
namespace {

// The row's making for a command whose packets of several codes share one
// codec: the command's FromPacket told the code.
template <class Command, auto kCode>
std::unique_ptr<IDocumentCommand> OfCode(std::span<const uint8_t> bytes) {
  return Command::FromPacket(bytes, kCode);
}

// What the player refreshes after the commands of a kind.
constexpr uint32_t kResized =
    kChangesLayerList | kChangesLayerPixels | kChangesImage | kChangesCanvasSize;
constexpr uint32_t kLayersAndImage = kChangesLayerList | kChangesLayerPixels | kChangesImage;
constexpr uint32_t kLayers = kChangesLayerList | kChangesLayerPixels;

using I = ImageCode;
using L = LayerCode;
using K = LinkCode;
using F = FillCode;
using M = MaskCode;
using P = PixelsCode;
using C = CoverageCode;

constexpr uint8_t kI = evcat::kImage, kL = evcat::kLayer, kK = evcat::kLink, kF = evcat::kFill,
                  kM = evcat::kMask, kP = evcat::kPixels, kC = evcat::kCoverage;

const TCommandRow kCommandRows[] = {
    // ---- image-wide commands ----
    {kI, CodeByte(I::kNewCanvasSimple), kChangesEverything,
     &OfCode<CNewCanvasCommand, I::kNewCanvasSimple>},
    {kI, CodeByte(I::kNewCanvas), kChangesEverything, &OfCode<CNewCanvasCommand, I::kNewCanvas>},
    {kI, CodeByte(I::kBackgroundColour), kChangesImage, &CBackgroundColourCommand::FromPacket},
    {kI, CodeByte(I::kCanvasSize), kResized, &CCanvasSizeCommand::FromPacket},
    {kI, CodeByte(I::kResampleSampled), kResized, &OfCode<CResampleCommand, I::kResampleSampled>},
    {kI, CodeByte(I::kResample), kResized, &OfCode<CResampleCommand, I::kResample>},
    {kI, CodeByte(I::kRotateClockwise), kResized,
     &OfCode<CRotateImageCommand, I::kRotateClockwise>},
    {kI, CodeByte(I::kRotateCounterClockwise), kResized,
     &OfCode<CRotateImageCommand, I::kRotateCounterClockwise>},
    {kI, CodeByte(I::kTrim), kResized, &CTrimImageCommand::FromPacket},
    {kI, CodeByte(I::kMergeVisibleSimple), kLayersAndImage,
     &OfCode<CMergeVisibleCommand, I::kMergeVisibleSimple>},
    {kI, CodeByte(I::kMergeVisible), kLayersAndImage,
     &OfCode<CMergeVisibleCommand, I::kMergeVisible>},
    {kI, CodeByte(I::kVisibleFlipHorizontal), kLayersAndImage,
     &OfCode<CTransformLayersCommand, I::kVisibleFlipHorizontal>},
    {kI, CodeByte(I::kVisibleFlipVertical), kLayersAndImage,
     &OfCode<CTransformLayersCommand, I::kVisibleFlipVertical>},
    {kI, CodeByte(I::kVisibleTurnHalf), kLayersAndImage,
     &OfCode<CTransformLayersCommand, I::kVisibleTurnHalf>},
    {kI, CodeByte(I::kVisibleInvertColours), kLayersAndImage,
     &OfCode<CTransformLayersCommand, I::kVisibleInvertColours>},
    {kI, CodeByte(I::kFlipHorizontal), kLayersAndImage,
     &OfCode<CTransformLayersCommand, I::kFlipHorizontal>},
    {kI, CodeByte(I::kFlipVertical), kLayersAndImage,
     &OfCode<CTransformLayersCommand, I::kFlipVertical>},
    {kI, CodeByte(I::kTurnHalf), kLayersAndImage, &OfCode<CTransformLayersCommand, I::kTurnHalf>},
    {kI, CodeByte(I::kInvertColours), kLayersAndImage,
     &OfCode<CTransformLayersCommand, I::kInvertColours>},
    {kI, CodeByte(I::kShowAllLayers), kLayersAndImage,
     &OfCode<CLayersVisibilityCommand, I::kShowAllLayers>},
    {kI, CodeByte(I::kShowOnlyLayer), kLayersAndImage,
     &OfCode<CLayersVisibilityCommand, I::kShowOnlyLayer>},
    {kI, CodeByte(I::kInvertVisibility), kLayersAndImage,
     &OfCode<CLayersVisibilityCommand, I::kInvertVisibility>},

    // ---- layers ----
    {kL, CodeByte(L::kInsert), kChangesCurrentLayer, &OfCode<CNewLayerCommand, L::kInsert>},
    {kL, CodeByte(L::kNew), kChangesCurrentLayer, &OfCode<CNewLayerCommand, L::kNew>},
    {kL, CodeByte(L::kDelete), kChangesLayerList, &CDeleteLayerCommand::FromPacket},
    {kL, CodeByte(L::kClear), kChangesLayerList, &CClearLayerCommand::FromPacket},
    {kL, CodeByte(L::kDuplicate), kChangesLayerList, &CDuplicateLayerCommand::FromPacket},
    {kL, CodeByte(L::kMoveTo), kChangesLayerList, &CMoveLayerCommand::FromPacket},
    {kL, CodeByte(L::kBindLower), kChangesLayerList, &OfCode<CMergeDownCommand, L::kBindLower>},
    {kL, CodeByte(L::kMergeDown), kChangesLayerList, &OfCode<CMergeDownCommand, L::kMergeDown>},
    {kL, CodeByte(L::kOffset), kChangesLayerList, &COffsetLayerCommand::FromPacket},
    {kL, CodeByte(L::kOffsetEnlarging), kChangesLayerList,
     &OfCode<COffsetEnlargingCommand, L::kOffsetEnlarging>},
    {kL, CodeByte(L::kOffsetWithMask), kChangesLayerList, &COffsetLayerAndMaskCommand::FromPacket},
    {kL, CodeByte(L::kOffsetWithMaskEnlarging), kChangesLayerList,
     &OfCode<COffsetEnlargingCommand, L::kOffsetWithMaskEnlarging>},
    {kL, CodeByte(L::kTrimToCanvas), kChangesLayerList, &CTrimLayerToCanvasCommand::FromPacket},
    {kL, CodeByte(L::kCutSelection), kChangesLayerList, &CCutSelectionCommand::FromPacket},
    {kL, CodeByte(L::kBlendMode), kChangesLayerList, &CLayerBlendModeCommand::FromPacket},
    {kL, CodeByte(L::kDensity), kChangesLayerList, &CLayerDensityCommand::FromPacket},
    {kL, CodeByte(L::kVisible), kChangesLayerList, &CLayerVisibleCommand::FromPacket},
    {kL, CodeByte(L::kRename), kChangesLayerList, &CRenameLayerCommand::FromPacket},
    {kL, CodeByte(L::kProtectAlpha), kChangesCurrentLayer, &CProtectAlphaCommand::FromPacket},
    {kL, CodeByte(L::kDither), kChangesLayerList, &CLayerDitherCommand::FromPacket},
    {kL, CodeByte(L::kFillAlpha), kChangesLayerList, &OfCode<CLayerAlphaCommand, L::kFillAlpha>},
    {kL, CodeByte(L::kInvertAlpha), kChangesLayerList,
     &OfCode<CLayerAlphaCommand, L::kInvertAlpha>},
    {kL, CodeByte(L::kFlipHorizontal), kChangesLayerList,
     &OfCode<CTransformLayerCommand, L::kFlipHorizontal>},
    {kL, CodeByte(L::kFlipVertical), kChangesLayerList,
     &OfCode<CTransformLayerCommand, L::kFlipVertical>},
    {kL, CodeByte(L::kTurnHalf), kChangesLayerList, &OfCode<CTransformLayerCommand, L::kTurnHalf>},
    {kL, CodeByte(L::kInvertColours), kChangesLayerList,
     &OfCode<CTransformLayerCommand, L::kInvertColours>},
    {kL, CodeByte(L::kRotateClockwise), kChangesLayerList,
     &OfCode<CRotateLayer90Command, L::kRotateClockwise>},
    {kL, CodeByte(L::kRotateCounterClockwise), kChangesLayerList,
     &OfCode<CRotateLayer90Command, L::kRotateCounterClockwise>},
    {kL, CodeByte(L::kRotate), kChangesLayerList, &CRotateLayerCommand::FromPacket},
    {kL, CodeByte(L::kScale), kChangesLayerList, &CScaleLayerCommand::FromPacket},
    {kL, CodeByte(L::kMaskedFlipHorizontal), kChangesLayerList,
     &OfCode<CTransformLayerInMaskCommand, L::kMaskedFlipHorizontal>},
    {kL, CodeByte(L::kMaskedFlipVertical), kChangesLayerList,
     &OfCode<CTransformLayerInMaskCommand, L::kMaskedFlipVertical>},
    {kL, CodeByte(L::kMaskedTurnHalf), kChangesLayerList,
     &OfCode<CTransformLayerInMaskCommand, L::kMaskedTurnHalf>},
    {kL, CodeByte(L::kMaskedInvertColours), kChangesLayerList,
     &OfCode<CTransformLayerInMaskCommand, L::kMaskedInvertColours>},

    // ---- link groups ----
    {kK, CodeByte(K::kLink), kChangesCurrentLayer, &OfCode<CLayerLinkCommand, K::kLink>},
    {kK, CodeByte(K::kUnlink), kChangesCurrentLayer, &OfCode<CLayerLinkCommand, K::kUnlink>},
    {kK, CodeByte(K::kDeleteLayer), kLayers, &CDeleteGroupBaseCommand::FromPacket},
    {kK, CodeByte(K::kOffset), kLayers, &OfCode<COffsetLinkGroupCommand, K::kOffset>},
    {kK, CodeByte(K::kOffsetWithMask), kLayers,
     &OfCode<COffsetLinkGroupCommand, K::kOffsetWithMask>},
    {kK, CodeByte(K::kMoveTo), kLayers, &CMoveLinkGroupCommand::FromPacket},
    {kK, CodeByte(K::kMergeDown), kLayers, &CMergeLinkGroupCommand::FromPacket},
    {kK, CodeByte(K::kDeleteGroup), kLayers, &CDeleteLinkGroupCommand::FromPacket},
    {kK, CodeByte(K::kGroupVisibility), kLayers, &CLinkGroupVisibleCommand::FromPacket},

    // ---- fills ----
    {kF, CodeByte(F::kFill), kLayers, &CFillLayerCommand::FromPacket},
    {kF, CodeByte(F::kRectangle), kLayers, &CFillRectCommand::FromPacket},
    {kF, CodeByte(F::kGradation), kLayers, &CGradationFillCommand::FromPacket},
    {kF, CodeByte(F::kEllipse), kLayers, &OfCode<CFillEllipseCommand, F::kEllipse>},
    {kF, CodeByte(F::kPolygon), kLayers, &CFillPolygonCommand::FromPacket},
    {kF, CodeByte(F::kFillPlaced), kLayers, &CFillSelectionCommand::FromPacket},
    {kF, CodeByte(F::kEllipsePlaced), kLayers, &OfCode<CFillEllipseCommand, F::kEllipsePlaced>},

    // ---- masks and selections (every one shows in the mask panel) ----
    {kM, CodeByte(M::kNew), kChangesCurrentMask, &CNewMaskCommand::FromPacket},
    {kM, CodeByte(M::kCancelSelection), kChangesCurrentMask, &CCancelSelectionCommand::FromPacket},
    {kM, CodeByte(M::kDelete), kChangesCurrentMask, &CDeleteMaskCommand::FromPacket},
    {kM, CodeByte(M::kInvertSelection), kChangesCurrentMask, &CInvertSelectionCommand::FromPacket},
    {kM, CodeByte(M::kDuplicate), kChangesCurrentMask, &CDuplicateMaskCommand::FromPacket},
    {kM, CodeByte(M::kSelect), kChangesCurrentMask, &CSelectMaskCommand::FromPacket},
    {kM, CodeByte(M::kTrimToCanvas), kChangesCurrentMask, &CTrimMaskCommand::FromPacket},
    {kM, CodeByte(M::kMove), kChangesCurrentMask, &CMoveMaskCommand::FromPacket},
    {kM, CodeByte(M::kOffset), kChangesCurrentMask, &COffsetMaskCommand::FromPacket},
    {kM, CodeByte(M::kCombine), kChangesCurrentMask, &CCombineMasksCommand::FromPacket},
    {kM, CodeByte(M::kInflateOnePixel), kChangesCurrentMask, &CInflateMaskCommand::FromPacket},
    {kM, CodeByte(M::kLayerFromSelection), kChangesCurrentMask,
     &OfCode<CLayerFromSelectionCommand, M::kLayerFromSelection>},
    // The mask's name shows in the list it redraws itself.
    {kM, CodeByte(M::kRename), 0, &CRenameMaskCommand::FromPacket},
    {kM, CodeByte(M::kSelectionOutline), kChangesCurrentMask,
     &OfCode<CSelectionFlagCommand, M::kSelectionOutline>},
    {kM, CodeByte(M::kSelectionUse), kChangesCurrentMask,
     &OfCode<CSelectionFlagCommand, M::kSelectionUse>},
    {kM, CodeByte(M::kSelectRectangle), kChangesCurrentMask,
     &OfCode<CSelectShapeCommand, M::kSelectRectangle>},
    {kM, CodeByte(M::kSelectEllipse), kChangesCurrentMask,
     &COlderEllipseSelectionCommand::FromPacket},
    {kM, CodeByte(M::kSelectPolygon), kChangesCurrentMask,
     &OfCode<CSelectShapeCommand, M::kSelectPolygon>},
    {kM, CodeByte(M::kSelectEllipsePlaced), kChangesCurrentMask,
     &OfCode<CSelectShapeCommand, M::kSelectEllipsePlaced>},
    {kM, CodeByte(M::kSelectAll), kChangesCurrentMask, &CSelectAllCommand::FromPacket},
    {kM, CodeByte(M::kSelectionToLayerAlpha), kChangesCurrentMask,
     &CLayerAlphaCommand::FromMaskPacket},
    {kM, CodeByte(M::kNewFromLayer), kChangesCurrentMask, &CNewMaskFromLayerCommand::FromPacket},
    {kM, CodeByte(M::kLayerFromSelectionEx), kChangesCurrentMask,
     &OfCode<CLayerFromSelectionCommand, M::kLayerFromSelectionEx>},
    {kM, CodeByte(M::kExpand), kChangesCurrentMask, &OfCode<CResizeMaskCommand, M::kExpand>},
    {kM, CodeByte(M::kShrink), kChangesCurrentMask, &OfCode<CResizeMaskCommand, M::kShrink>},

    // ---- pictures ----
    {kP, CodeByte(P::kPaste), kLayers, &OfCode<CPasteIntoLayerCommand, P::kPaste>},
    {kP, CodeByte(P::kPasteAsNewLayer), kLayers, &CPasteAsNewLayerCommand::FromPacket},
    {kP, CodeByte(P::kOpen), kLayers, &OfCode<CPasteIntoLayerCommand, P::kOpen>},

    // ---- coverage ----
    {kC, CodeByte(C::kSeedFill), kChangesLayerPixels, &OfCode<CPaintCoverageCommand, C::kSeedFill>},
    {kC, CodeByte(C::kMagicWand), kChangesLayerPixels,
     &OfCode<CSelectCoverageCommand, C::kMagicWand>},
    {kC, CodeByte(C::kSeedFillPlaced), kChangesLayerPixels,
     &OfCode<CPaintCoverageCommand, C::kSeedFillPlaced>},
    {kC, CodeByte(C::kMagicWandPlaced), kChangesLayerPixels,
     &OfCode<CSelectCoverageCommand, C::kMagicWandPlaced>},
    {kC, CodeByte(C::kMagicEraser), kChangesLayerPixels,
     &OfCode<CPaintCoverageCommand, C::kMagicEraser>},
    {kC, CodeByte(C::kMagicEraserPlaced), kChangesLayerPixels,
     &OfCode<CPaintCoverageCommand, C::kMagicEraserPlaced>},
    {kC, CodeByte(C::kFillText), kChangesLayerPixels, &OfCode<CCommitTextCommand, C::kFillText>},
    {kC, CodeByte(C::kSelectText), kChangesLayerPixels,
     &OfCode<CCommitTextCommand, C::kSelectText>},
    {kC, CodeByte(C::kColourRange), kChangesLayerPixels, &CColourRangeCommand::FromPacket},
};

constexpr TNotCommandRow kNotCommandRows[] = {
    {kI, CodeByte(I::kRecordingStart), TNotCommand::kRecordingMarker},
    {kI, CodeByte(I::kRecordingEnd), TNotCommand::kRecordingMarker},
};

class CCheckedCommand final : public IDocumentCommand {
 public:
  CCheckedCommand(int32_t layerIndex, std::optional<int32_t> maskIndex,
                  std::unique_ptr<IDocumentCommand> command)
      : layerIndex_(layerIndex), maskIndex_(maskIndex), command_(std::move(command)) {}
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override {
    if (!doc.State.IsValidLayerIndex(layerIndex_) ||
        (maskIndex_ && !PacketMaskValid(doc, *maskIndex_)))
      return false;
    return command_->Run(doc, context);
  }
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override {
    return command_->ToPacket(doc, context, packet);
  }

 private:
  int32_t layerIndex_;
  std::optional<int32_t> maskIndex_;
  std::unique_ptr<IDocumentCommand> command_;
};

}  // namespace

const TCommandRow* FindCommandRow(uint8_t category, uint8_t code) {
  // Every packet the player reads asks: the rows by category and code.
  static const auto kIndex = [] {
    std::array<std::array<const TCommandRow*, 256>, 16> index{};
    for (const TCommandRow& row : kCommandRows) index[row.category][row.code] = &row;
    return index;
  }();
  return category < kIndex.size() ? kIndex[category][code] : nullptr;
}

std::span<const TCommandRow> CommandRows() { return kCommandRows; }

std::span<const TNotCommandRow> NotCommandRows() { return kNotCommandRows; }

std::unique_ptr<IDocumentCommand> CheckedAgainst(int32_t layerIndex,
                                                 std::optional<int32_t> maskIndex,
                                                 std::unique_ptr<IDocumentCommand> command) {
  if (!command) return nullptr;
  return std::make_unique<CCheckedCommand>(layerIndex, maskIndex, std::move(command));
}

TFixedFunction<bool(CEventMngr&)> RecordsPacket(const IDocumentCommand& command,
                                                const TDocumentParts& doc,
                                                const TCommandContext& context) {
  return [&command, &doc, &context](CEventMngr& events) {
    TCommandPacket packet;
    return command.ToPacket(doc, context, packet) && events.RecordCommand(packet);
  };
}

bool RecordStep(CEventMngr& events, const TCommandPacket& packet) {
  return events.RecordCommand(packet);
}

std::string PacketNameText(std::span<const uint8_t> bytes) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return CodePageToUtf8(raw.substr(0, raw.find('\0')));
}

bool PacketMaskValid(const TPaperState& state, int32_t maskIndex) {
  return maskIndex == -1 || (maskIndex >= 0 && maskIndex < state.MaskCount());
}

}  // namespace kp
