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
  // The code is a template argument, so every instantiation is a plain function of the bytes alone
  // and fits the same row column as a FromPacket without a code. The command needs it where the
  // bytes don't tell the variants apart: CPaintCoverageCommand learns from the code, not from the
  // packet, whether it paints or erases.
  return Command::FromPacket(bytes, kCode);
}

using I = ImageCode;
using L = LayerCode;
using K = LinkCode;
using F = FillCode;
using M = MaskCode;
using P = PixelsCode;
using C = CoverageCode;

// These bytes become the first subscript of the index in FindCommandRow, which has 16 places and
// doesn't check a row's category, so each must stay below 16.
constexpr uint8_t kI = evcat::kImage, kL = evcat::kLayer, kK = evcat::kLink, kF = evcat::kFill,
                  kM = evcat::kMask, kP = evcat::kPixels, kC = evcat::kCoverage;

// The order of the rows means nothing to the lookup, but a category and code pair should stand
// here once: of two equal pairs the later row would silently win. The array must keep static
// storage, because the index and the spans handed out point into it. A maker may return null for
// bytes it refuses, so finding a row does not yet mean having a command.
const TCommandRow kCommandRows[] = {
    // ---- image-wide commands ----
    {kI, CodeByte(I::kNewCanvasSimple), &OfCode<CNewCanvasCommand, I::kNewCanvasSimple>},
    {kI, CodeByte(I::kNewCanvas), &OfCode<CNewCanvasCommand, I::kNewCanvas>},
    {kI, CodeByte(I::kBackgroundColour), &CBackgroundColourCommand::FromPacket},
    {kI, CodeByte(I::kCanvasSize), &CCanvasSizeCommand::FromPacket},
    {kI, CodeByte(I::kResampleSampled), &OfCode<CResampleCommand, I::kResampleSampled>},
    {kI, CodeByte(I::kResample), &OfCode<CResampleCommand, I::kResample>},
    {kI, CodeByte(I::kRotateClockwise), &OfCode<CRotateImageCommand, I::kRotateClockwise>},
    {kI, CodeByte(I::kRotateCounterClockwise),
     &OfCode<CRotateImageCommand, I::kRotateCounterClockwise>},
    {kI, CodeByte(I::kTrim), &CTrimImageCommand::FromPacket},
    {kI, CodeByte(I::kMergeVisibleSimple), &OfCode<CMergeVisibleCommand, I::kMergeVisibleSimple>},
    {kI, CodeByte(I::kMergeVisible), &OfCode<CMergeVisibleCommand, I::kMergeVisible>},
    {kI, CodeByte(I::kVisibleFlipHorizontal),
     &OfCode<CTransformLayersCommand, I::kVisibleFlipHorizontal>},
    {kI, CodeByte(I::kVisibleFlipVertical),
     &OfCode<CTransformLayersCommand, I::kVisibleFlipVertical>},
    {kI, CodeByte(I::kVisibleTurnHalf), &OfCode<CTransformLayersCommand, I::kVisibleTurnHalf>},
    {kI, CodeByte(I::kVisibleInvertColours),
     &OfCode<CTransformLayersCommand, I::kVisibleInvertColours>},
    {kI, CodeByte(I::kFlipHorizontal), &OfCode<CTransformLayersCommand, I::kFlipHorizontal>},
    {kI, CodeByte(I::kFlipVertical), &OfCode<CTransformLayersCommand, I::kFlipVertical>},
    {kI, CodeByte(I::kTurnHalf), &OfCode<CTransformLayersCommand, I::kTurnHalf>},
    {kI, CodeByte(I::kInvertColours), &OfCode<CTransformLayersCommand, I::kInvertColours>},
    {kI, CodeByte(I::kShowAllLayers), &OfCode<CLayersVisibilityCommand, I::kShowAllLayers>},
    {kI, CodeByte(I::kShowOnlyLayer), &OfCode<CLayersVisibilityCommand, I::kShowOnlyLayer>},
    {kI, CodeByte(I::kInvertVisibility), &OfCode<CLayersVisibilityCommand, I::kInvertVisibility>},

    // ---- layers ----
    {kL, CodeByte(L::kInsert), &OfCode<CNewLayerCommand, L::kInsert>},
    {kL, CodeByte(L::kNew), &OfCode<CNewLayerCommand, L::kNew>},
    {kL, CodeByte(L::kDelete), &CDeleteLayerCommand::FromPacket},
    {kL, CodeByte(L::kClear), &CClearLayerCommand::FromPacket},
    {kL, CodeByte(L::kDuplicate), &CDuplicateLayerCommand::FromPacket},
    {kL, CodeByte(L::kMoveTo), &CMoveLayerCommand::FromPacket},
    {kL, CodeByte(L::kBindLower), &OfCode<CMergeDownCommand, L::kBindLower>},
    {kL, CodeByte(L::kMergeDown), &OfCode<CMergeDownCommand, L::kMergeDown>},
    {kL, CodeByte(L::kOffset), &COffsetLayerCommand::FromPacket},
    {kL, CodeByte(L::kOffsetEnlarging), &OfCode<COffsetEnlargingCommand, L::kOffsetEnlarging>},
    {kL, CodeByte(L::kOffsetWithMask), &COffsetLayerAndMaskCommand::FromPacket},
    {kL, CodeByte(L::kOffsetWithMaskEnlarging),
     &OfCode<COffsetEnlargingCommand, L::kOffsetWithMaskEnlarging>},
    {kL, CodeByte(L::kTrimToCanvas), &CTrimLayerToCanvasCommand::FromPacket},
    {kL, CodeByte(L::kCutSelection), &CCutSelectionCommand::FromPacket},
    {kL, CodeByte(L::kBlendMode), &CLayerBlendModeCommand::FromPacket},
    {kL, CodeByte(L::kDensity), &CLayerDensityCommand::FromPacket},
    {kL, CodeByte(L::kVisible), &CLayerVisibleCommand::FromPacket},
    {kL, CodeByte(L::kRename), &CRenameLayerCommand::FromPacket},
    {kL, CodeByte(L::kProtectAlpha), &CProtectAlphaCommand::FromPacket},
    {kL, CodeByte(L::kDither), &CLayerDitherCommand::FromPacket},
    {kL, CodeByte(L::kFillAlpha), &OfCode<CLayerAlphaCommand, L::kFillAlpha>},
    {kL, CodeByte(L::kInvertAlpha), &OfCode<CLayerAlphaCommand, L::kInvertAlpha>},
    {kL, CodeByte(L::kFlipHorizontal), &OfCode<CTransformLayerCommand, L::kFlipHorizontal>},
    {kL, CodeByte(L::kFlipVertical), &OfCode<CTransformLayerCommand, L::kFlipVertical>},
    {kL, CodeByte(L::kTurnHalf), &OfCode<CTransformLayerCommand, L::kTurnHalf>},
    {kL, CodeByte(L::kInvertColours), &OfCode<CTransformLayerCommand, L::kInvertColours>},
    {kL, CodeByte(L::kRotateClockwise), &OfCode<CRotateLayer90Command, L::kRotateClockwise>},
    {kL, CodeByte(L::kRotateCounterClockwise),
     &OfCode<CRotateLayer90Command, L::kRotateCounterClockwise>},
    {kL, CodeByte(L::kRotate), &CRotateLayerCommand::FromPacket},
    {kL, CodeByte(L::kScale), &CScaleLayerCommand::FromPacket},
    {kL, CodeByte(L::kMaskedFlipHorizontal),
     &OfCode<CTransformLayerInMaskCommand, L::kMaskedFlipHorizontal>},
    {kL, CodeByte(L::kMaskedFlipVertical),
     &OfCode<CTransformLayerInMaskCommand, L::kMaskedFlipVertical>},
    {kL, CodeByte(L::kMaskedTurnHalf), &OfCode<CTransformLayerInMaskCommand, L::kMaskedTurnHalf>},
    {kL, CodeByte(L::kMaskedInvertColours),
     &OfCode<CTransformLayerInMaskCommand, L::kMaskedInvertColours>},

    // ---- link groups ----
    {kK, CodeByte(K::kLink), &OfCode<CLayerLinkCommand, K::kLink>},
    {kK, CodeByte(K::kUnlink), &OfCode<CLayerLinkCommand, K::kUnlink>},
    {kK, CodeByte(K::kDeleteLayer), &CDeleteGroupBaseCommand::FromPacket},
    {kK, CodeByte(K::kOffset), &OfCode<COffsetLinkGroupCommand, K::kOffset>},
    {kK, CodeByte(K::kOffsetWithMask), &OfCode<COffsetLinkGroupCommand, K::kOffsetWithMask>},
    {kK, CodeByte(K::kMoveTo), &CMoveLinkGroupCommand::FromPacket},
    {kK, CodeByte(K::kMergeDown), &CMergeLinkGroupCommand::FromPacket},
    {kK, CodeByte(K::kDeleteGroup), &CDeleteLinkGroupCommand::FromPacket},
    {kK, CodeByte(K::kGroupVisibility), &CLinkGroupVisibleCommand::FromPacket},

    // ---- fills ----
    {kF, CodeByte(F::kFill), &CFillLayerCommand::FromPacket},
    {kF, CodeByte(F::kRectangle), &CFillRectCommand::FromPacket},
    {kF, CodeByte(F::kGradation), &CGradationFillCommand::FromPacket},
    {kF, CodeByte(F::kEllipse), &OfCode<CFillEllipseCommand, F::kEllipse>},
    {kF, CodeByte(F::kPolygon), &CFillPolygonCommand::FromPacket},
    {kF, CodeByte(F::kFillPlaced), &CFillSelectionCommand::FromPacket},
    {kF, CodeByte(F::kEllipsePlaced), &OfCode<CFillEllipseCommand, F::kEllipsePlaced>},

    // ---- masks and selections (every one shows in the mask panel) ----
    {kM, CodeByte(M::kNew), &CNewMaskCommand::FromPacket},
    {kM, CodeByte(M::kCancelSelection), &CCancelSelectionCommand::FromPacket},
    {kM, CodeByte(M::kDelete), &CDeleteMaskCommand::FromPacket},
    {kM, CodeByte(M::kInvertSelection), &CInvertSelectionCommand::FromPacket},
    {kM, CodeByte(M::kDuplicate), &CDuplicateMaskCommand::FromPacket},
    {kM, CodeByte(M::kSelect), &CSelectMaskCommand::FromPacket},
    {kM, CodeByte(M::kTrimToCanvas), &CTrimMaskCommand::FromPacket},
    {kM, CodeByte(M::kMove), &CMoveMaskCommand::FromPacket},
    {kM, CodeByte(M::kOffset), &COffsetMaskCommand::FromPacket},
    {kM, CodeByte(M::kCombine), &CCombineMasksCommand::FromPacket},
    {kM, CodeByte(M::kInflateOnePixel), &CInflateMaskCommand::FromPacket},
    {kM, CodeByte(M::kLayerFromSelection),
     &OfCode<CLayerFromSelectionCommand, M::kLayerFromSelection>},
    {kM, CodeByte(M::kRename), &CRenameMaskCommand::FromPacket},
    {kM, CodeByte(M::kSelectionOutline), &OfCode<CSelectionFlagCommand, M::kSelectionOutline>},
    {kM, CodeByte(M::kSelectionUse), &OfCode<CSelectionFlagCommand, M::kSelectionUse>},
    {kM, CodeByte(M::kSelectRectangle), &OfCode<CSelectShapeCommand, M::kSelectRectangle>},
    {kM, CodeByte(M::kSelectEllipse), &COlderEllipseSelectionCommand::FromPacket},
    {kM, CodeByte(M::kSelectPolygon), &OfCode<CSelectShapeCommand, M::kSelectPolygon>},
    {kM, CodeByte(M::kSelectEllipsePlaced), &OfCode<CSelectShapeCommand, M::kSelectEllipsePlaced>},
    {kM, CodeByte(M::kSelectAll), &CSelectAllCommand::FromPacket},
    {kM, CodeByte(M::kSelectionToLayerAlpha), &CLayerAlphaCommand::FromMaskPacket},
    {kM, CodeByte(M::kNewFromLayer), &CNewMaskFromLayerCommand::FromPacket},
    {kM, CodeByte(M::kLayerFromSelectionEx),
     &OfCode<CLayerFromSelectionCommand, M::kLayerFromSelectionEx>},
    {kM, CodeByte(M::kExpand), &OfCode<CResizeMaskCommand, M::kExpand>},
    {kM, CodeByte(M::kShrink), &OfCode<CResizeMaskCommand, M::kShrink>},

    // ---- pictures ----
    {kP, CodeByte(P::kPaste), &OfCode<CPasteIntoLayerCommand, P::kPaste>},
    {kP, CodeByte(P::kPasteAsNewLayer), &CPasteAsNewLayerCommand::FromPacket},
    {kP, CodeByte(P::kOpen), &OfCode<CPasteIntoLayerCommand, P::kOpen>},

    // ---- coverage ----
    {kC, CodeByte(C::kSeedFill), &OfCode<CPaintCoverageCommand, C::kSeedFill>},
    {kC, CodeByte(C::kMagicWand), &OfCode<CSelectCoverageCommand, C::kMagicWand>},
    {kC, CodeByte(C::kSeedFillPlaced), &OfCode<CPaintCoverageCommand, C::kSeedFillPlaced>},
    {kC, CodeByte(C::kMagicWandPlaced), &OfCode<CSelectCoverageCommand, C::kMagicWandPlaced>},
    {kC, CodeByte(C::kMagicEraser), &OfCode<CPaintCoverageCommand, C::kMagicEraser>},
    {kC, CodeByte(C::kMagicEraserPlaced), &OfCode<CPaintCoverageCommand, C::kMagicEraserPlaced>},
    {kC, CodeByte(C::kFillText), &OfCode<CCommitTextCommand, C::kFillText>},
    {kC, CodeByte(C::kSelectText), &OfCode<CCommitTextCommand, C::kSelectText>},
    {kC, CodeByte(C::kColourRange), &CColourRangeCommand::FromPacket},
};

// FindCommandRow does not read these rows and answers null for their codes, just as for an unknown
// code. A caller that must tell the two cases apart has to look here through NotCommandRows.
constexpr TNotCommandRow kNotCommandRows[] = {
    {kI, CodeByte(I::kRecordingStart), TNotCommand::kRecordingMarker},
    {kI, CodeByte(I::kRecordingEnd), TNotCommand::kRecordingMarker},
};

// Wraps a command so that the indices its packet named are tested when it runs. A maker sees only
// bytes and no document, so it can't judge them itself, and the numbers of layers and masks may
// differ by the time of the run. Recording and the change flags pass straight through to the
// wrapped command.
class CCheckedCommand final : public IDocumentCommand {
 public:
  // Takes ownership of the command, which must not be null: Run, ToPacket and Changes all
  // dereference it untested. CheckedAgainst keeps this rule by turning null away before it
  // constructs the wrapper.
  CCheckedCommand(int32_t layerIndex, std::optional<int32_t> maskIndex,
                  std::unique_ptr<IDocumentCommand> command)
      : layerIndex_(layerIndex), maskIndex_(maskIndex), command_(std::move(command)) {}
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override {
    // The mask is tested only if one was given. An absent maskIndex_ skips the test, while a
    // present -1 goes through PacketMaskValid and passes there.
    if (!doc.State.IsValidLayerIndex(layerIndex_) ||
        (maskIndex_ && !PacketMaskValid(doc, *maskIndex_)))
      return false;
    // Reached only after both tests, so a refused index returns false before the wrapped command
    // has touched the document.
    return command_->Run(doc, context);
  }
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override {
    // No index is tested on this path. Whether a packet can be made is left to the wrapped
    // command's own answer.
    return command_->ToPacket(doc, context, packet);
  }
  uint32_t Changes() const override { return command_->Changes(); }

 private:
  int32_t layerIndex_;
  // Empty means that there is no mask index to test, which is not the same as holding -1.
  std::optional<int32_t> maskIndex_;
  // Sole owner of the wrapped command, which is destroyed together with this wrapper.
  std::unique_ptr<IDocumentCommand> command_;
};

}  // namespace

// Gives the row for a packet's category and code, or null if there is none. The pointer leads into
// the static table, so it stays valid for the whole run and the caller must not free it.
const TCommandRow* FindCommandRow(uint8_t category, uint8_t code) {
  // Every packet the player reads asks: the rows by category and code.
  static const auto kIndex = [] {
    // The braces set all 16 x 256 = 4096 pointers to null, which is what marks a pair without a
    // row. With 256 places per category, any uint8_t code is a valid second subscript.
    std::array<std::array<const TCommandRow*, 256>, 16> index{};
    // The row must be bound by reference here: with a copy, the stored address would be that of a
    // loop variable that is gone after the step.
    for (const TCommandRow& row : kCommandRows) index[row.category][row.code] = &row;
    // Being the initialiser of a function-local static, this runs once, on the first call, and the
    // language makes that safe between threads. Later calls cost two subscripts.
    return index;
  }();
  // The category comes from the packet and can be up to 255, so it is compared with the 16 places
  // first: 15 is looked up, 16 gives null. The code needs no such test.
  return category < kIndex.size() ? kIndex[category][code] : nullptr;
}

std::span<const TCommandRow> CommandRows() { return kCommandRows; }

std::span<const TNotCommandRow> NotCommandRows() { return kNotCommandRows; }

// Adds the index tests to a command just made from a packet. Pass an empty maskIndex for a packet
// that names no mask. The command passed in is moved from, and the result owns it.
std::unique_ptr<IDocumentCommand> CheckedAgainst(int32_t layerIndex,
                                                 std::optional<int32_t> maskIndex,
                                                 std::unique_ptr<IDocumentCommand> command) {
  // Null stays null, so a maker's refusal of its bytes still reaches the caller. Wrapped, it would
  // look like a usable command and fail at its first call.
  if (!command) return nullptr;
  return std::make_unique<CCheckedCommand>(layerIndex, maskIndex, std::move(command));
}

// Makes the recording step that a command hands to the code running it, as
// CPaintCoverageCommand::Apply does for ApplyCoverage. The result holds references only, so the
// command, the document parts and the context must all outlive it; it suits use within one Run,
// not storing.
TFixedFunction<bool(CEventMngr&)> RecordsPacket(const IDocumentCommand& command,
                                                const TDocumentParts& doc,
                                                const TCommandContext& context) {
  // The packet is made when this function is called, not when it is created. A command that packs
  // the work channel, as CCoverageCommand::ToPacket does without a packet of its own, therefore
  // needs its coverage to be in the channel at that moment.
  return [&command, &doc, &context](CEventMngr& events) {
    TCommandPacket packet;
    // If ToPacket fails, for example because the channel is empty, the && stops there: nothing is
    // sent to the event manager and the caller gets false.
    return command.ToPacket(doc, context, packet) && events.RecordCommand(packet);
  };
}

// For a caller that has already built its packet. CommitColorRange uses it with the channel it
// holds, where going through the command's ToPacket would compute the colour mask a second time.
bool RecordStep(CEventMngr& events, const TCommandPacket& packet) {
  return events.RecordCommand(packet);
}

// Reads a name from packet bytes in the code page and returns it as UTF-8. The name may fill all
// the bytes or end earlier at a zero byte.
std::string PacketNameText(std::span<const uint8_t> bytes) {
  // The view takes its length from the span, so the bytes need no terminating zero and nothing
  // past their end is read. An empty span gives an empty view.
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The cut comes before the conversion, so padding never reaches the text: the bytes 41 62 00 00
  // give "Ab". Without a zero byte find returns npos, and substr then keeps everything.
  return CodePageToUtf8(raw.substr(0, raw.find('\0')));
}

// Tests a mask index taken from a packet. -1 stands for the current mask: TCoveragePacket::Decode
// turns kCurrentIndex into it. It passes here without a look at the masks, so code that needs a
// real mask must still resolve and test it, as CombineCoverage does with IsValidIndex.
bool PacketMaskValid(const TPaperState& state, int32_t maskIndex) {
  // With two masks, -1, 0 and 1 pass while 2 and -2 are refused. With no masks only -1 passes.
  return maskIndex == -1 || (maskIndex >= 0 && maskIndex < state.MaskCount());
}

}  // namespace kp
