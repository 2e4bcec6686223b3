// Every recording operation (a document command's step, a filter's, a
// stroke's, the markers): the packets it appends (each measured by the
// packet walk and named), the codes it refuses, and the block bytes of one
// operation of each layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "events/command_packet.h"
#include "events/pack_codec.h"
#include "events/packet_block_io.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "testing/events/command_steps.h"
#include "testing/events/record_builder.h"
#include "testing/events/recording_fixture.h"
#include "raster/dib.h"
#include "raster/ttc.h"

namespace kp {
namespace {

using testing::Block;
using testing::Kind;
using testing::Packet;

// What the operations of the table are given.
struct Inputs {
  // Default member initialisers run before this body, so the byte arrays declared with {} are zero
  // apart from what is written here. The cases depend on those bytes: a changed value here also
  // changes what the layout test expects, since it builds some of its expected bytes from an
  // Inputs.
  Inputs() {
    coverage.Fill(0);
    coverage.FillRect({5, 3, 7, 4}, 200);
    *PixelAddress8(coverage, 11, 6) = 9;
    empty.Fill(0);
    // Both the image steps and the floor's pictures take this 5 × 3 image, which makes 60 bytes of
    // pixels at 4 bytes each.
    image.Fill(0xFF102030);
    for (int i = 0; i < 60; ++i) fontRecord[i] = static_cast<uint8_t>(i + 1);
    // The values run from 0xA0 to 0xB3, and the colour range step puts all 20 ahead of its points.
    for (int i = 0; i < 20; ++i) rangeRecord[i] = static_cast<uint8_t>(0xA0 + i);
    floorRecord[42] = 3;  // both planes drawn
    floorRecord[43] = 3;  // both with their own picture
    // The length at offset 4 has to agree with the payload handed over beside the record. The 6
    // matches filterPayload, and the table's case that passes only 5 of those bytes is refused.
    PutLE16(filterRecord + 4, 6);  // payload length
    // 3 and 2 multiply to the 6 at offset 4. The floor filter's expected block holds 63, 1 and 63
    // at the same three places.
    PutLE16(filterRecord + 6, 3);
    PutLE16(filterRecord + 8, 2);
  }
  TChannel coverage{32, 24};
  TChannel empty{8, 8};
  TMTC image{5, 3};
  uint8_t fontRecord[60] = {};
  uint8_t rangeRecord[20] = {};
  // The floor filter's whole payload: the expected block gives its length as 63, and these bytes
  // follow the block unchanged.
  uint8_t floorRecord[63] = {};
  uint8_t filterRecord[50] = {};
  uint8_t filterPayload[6] = {1, 2, 3, 4, 5, 6};
  // The point cases take a run of these by start and count. Each point becomes 8 bytes, its x and
  // then its y as 32-bit values, so all three make 24.
  TPoint points[3] = {{1, 2}, {30, 4}, {9, 20}};
  uint8_t levelsBefore[3] = {0, 0, 1};
  uint8_t levelsAfter[3] = {0, 1, 1};
  // The levels of a link: before, then after (an unlink: the other way).
  std::vector<uint8_t> levels = {0, 0, 1, 0, 1, 1};
};

using Op = std::function<bool(CEventMngr&, Inputs&)>;

// One row of the operations table. An accepted row must add exactly one step holding exactly these
// packets in this order. A refused row must return false and leave the write position and the step
// count alone.
struct OpCase {
  // Shown when a check fails. The end marker test also compares this text with "recording start",
  // so renaming that row changes what the other test accepts.
  const char* name;
  // Runs against a recorder that is already warmed. It may change the Inputs it is given, as the
  // floor rows do with floorRecord[43].
  Op op;
  // The step's packets; empty: the operation is refused and writes nothing.
  std::vector<Kind> packets;
};

// The step of a command's packet, made by make (the codec's bytes as a
// document command makes its packet).
template <class Make>
Op Step(Make make) {
  // The packet is made when the operation runs, not when the table is built, so make sees the
  // Inputs of the running case. The temporary packet lives until RecordCommand has returned.
  return [make](CEventMngr& m, Inputs& in) { return m.RecordCommand(make(in)); };
}
// The form for packets that need nothing from Inputs. Code and codec are independent arguments, so
// a row can pair a code with a codec that is not its own, such as kRotateClockwise with
// SResolutionPacket, and expect the refusal.
template <class Code, class Codec>
Op Step(Code code, Codec codec) {
  return [code, codec](CEventMngr& m, Inputs&) { return m.RecordCommand(TCommandPacket::Of(code, codec)); };
}

// A name as its packet carries it.
std::string Name(std::string_view utf8) { return pkio::PaddedPacketName(utf8); }

// Packed coverage of a packet: the packer's bytes of the input's rows (any
// packed block measures the same).
struct TPacked {
  // Holds an even number of bytes, so it can be one longer than packed.
  std::vector<uint8_t> payload;
  uint32_t packed = 0;
};
// Packs the 28 bytes of a 7 × 4 rect and returns them in the form a packet carries. The count
// stays as the packer reported it while the payload is rounded up to an even length: a count of 5
// would go with 6 payload bytes.
TPacked Packed() {
  const std::vector<uint8_t> rows(28, 200);
  GuardedPtr<uint8_t> block;
  uint32_t size = 0;
  TPacked out;
  out.packed = PackToMemory(rows.data(), 28, block, size);
  out.payload.assign(block.get(), block.get() + EvenLength(out.packed));
  // With an odd count the last byte copied lies past the packed data. It is set to zero so that
  // the packet's padding does not depend on what the packer's buffer held there.
  if (out.packed & 1) out.payload.back() = 0;
  return out;
}

// A coverage packet (13, code) of a 7 × 4 rect, the seeded form or the
// placed one.
TCommandPacket Coverage(CoverageCode code, bool placed, uint8_t kind) {
  // Packed once and kept for the whole run. The payload goes into the packet as a piece, and the
  // packet is recorded only after this function has returned, so the bytes must not be a local's.
  static const TPacked packed = Packed();
  // Position (5,3), size 7 × 4, then 28 bytes unpacked (7 × 4) and the packed count. The count is
  // the packer's own, not the payload's size, which may include a padding byte.
  TCoverageData data{5, 3, 7, 4, 28, packed.packed, packed.payload};
  // The form is chosen by placed alone and never checked against code. The table uses this to pair
  // kSeedFillPlaced with the seeded form and kSeedFill with the placed one, and expects both to be
  // refused.
  if (placed) {
    SCoverageExPacket p;
    p.options.kind = kind;
    p.coverage = data;
    return TCommandPacket::WithPieces(code, p, {packed.payload});
  }
  // Only the seeded form has a block size and a seed. The rect covers x 5 to 11 and y 3 to 6, so
  // the seed (6,4) lies inside it, and the rect lies inside the 64 × 48 block.
  SCoveragePacket p;
  p.blockWidth = 64;
  p.blockHeight = 48;
  p.seed = {6, 4};
  p.options.kind = kind;
  p.coverage = data;
  return TCommandPacket::WithPieces(code, p, {packed.payload});
}

// A text's step: its settings and font name, then its coverage.
TCommandPacket Text(CoverageCode code, Inputs& in, std::string_view face) {
  // The coverage is the packet proper, and the settings and the font name are attached to it as
  // leading packets. One RecordCommand therefore writes all of them as a single step.
  TCommandPacket packet = Coverage(code, false, 2);
  STextSettingsPacket settings;
  // The count comes from the packet's field, so that field must not be larger than the 60 bytes of
  // the input record.
  std::copy_n(in.fontRecord, settings.fontRecord.size(), settings.fontRecord.begin());
  settings.value1 = 2;
  settings.value2 = 3;
  const std::string name = Name(face);
  SFontNamePacket font;
  // The length counts the terminator and any padding: "Arial" is 5 bytes and a zero, which gives
  // 6.
  font.length = static_cast<uint16_t>(name.size());
  font.payload = pkio::NameView(name);
  // Leading packets come out in the order they are added and ahead of the layer and mask packet:
  // the table expects (0,32), (0,33), (0,8) and then the coverage. KeepingFontName is given the
  // face as UTF-8, not the converted bytes of the packet.
  packet.Leading(StateCode::kTextSettings, settings, true)
      .Leading(StateCode::kFontName, font, false)
      .KeepingFontName(std::string(face));
  return packet;
}

// An image's step: its rows as pieces of the payload, the name after the
// attributes.
TCommandPacket Image(PixelsCode code, int32_t layer, const TMTC& image, std::string_view name) {
  // Static because the packet gets a view of these bytes and is recorded after the return. Each
  // call replaces them, so a packet from an earlier call must be recorded before the next one is
  // made. Step does so, as it records each packet in the expression that makes it.
  static std::string bytes;
  // An empty name gives no name bytes at all, not even the terminator that Name would add.
  bytes = name.empty() ? std::string() : Name(name);
  SImagePacket p;
  p.layer = static_cast<uint16_t>(layer);
  p.width = image.Width;
  p.height = image.Height;
  // Must equal the sum of the row pieces added below: for the 5 × 3 image, 5 × 3 × 4 = 60, made of
  // three rows of 20.
  p.pixelBytes = uint32_t(image.Width) * uint32_t(image.Height) * 4;
  p.name = pkio::NameView(bytes);
  // The name has to be the first piece, since the rows are appended behind it.
  TCommandPacket packet = TCommandPacket::WithPieces(code, p, {p.name});
  // Each piece is taken from its own row address and is exactly Width × 4 bytes long, so nothing
  // that might lie between rows can enter the payload. The pieces are given as addresses in the
  // image, which has to stay alive until the packet is recorded.
  for (int32_t y = 0; y < image.Height; ++y)
    packet.ThenPiece({static_cast<const uint8_t*>(image.PixelAddress(0, y)), size_t(image.Width) * 4});
  return packet;
}

// The table is shared by the test of what each operation writes and the test of the state after
// the end marker. Its packet lists hold only on a warmed recorder: on a fresh one the first
// operation would also write the other state groups.
const std::vector<OpCase>& OpCases() {
  using K = Kind;
  const K L{0, 8};  // the layer and mask every step with the document group names
  // Built on the first call and constant afterwards. Most accepted rows are L and one packet. The
  // new canvas and the end marker have no L, leading packets such as a text's settings stand
  // before it, and a gradation or a floor's pictures stand between it and the operation's own
  // packet.
  static const std::vector<OpCase> cases = {
      {"recording start", [](CEventMngr& m, Inputs&) { return m.WriteRecordingStart(); }, {L, K{2, 254}}},
      {"new canvas", Step([](Inputs&) { return kp::testing::NewCanvasPacket(80, 60, 80, 60, 72, false, false); }), {K{2, 8}}},
      {"background", Step(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x123456}), {L, K{2, 1}}},
      {"canvas size", Step(ImageCode::kCanvasSize, SCanvasSizePacket{4, 1, 90, 70}), {L, K{2, 2}}},
      {"resolution", Step(ImageCode::kResampleSampled, SResolutionPacket{1, 90, 70}), {L, K{2, 3}}},
      {"resample", Step(ImageCode::kResample, SResolutionPacket{1, 90, 70}), {L, K{2, 9}}},
      {"resolution, other code", Step(ImageCode::kRotateClockwise, SResolutionPacket{1, 90, 70}), {}},
      {"turn clockwise", Step(ImageCode::kRotateClockwise, SEmptyPacket{}), {L, K{2, 4}}},
      {"flip visible", Step(ImageCode::kVisibleFlipVertical, SEmptyPacket{}), {L, K{2, 17}}},
      {"invert all", Step(ImageCode::kInvertColours, SEmptyPacket{}), {L, K{2, 35}}},
      {"image op, other code", Step(ImageCode::kTrim, SEmptyPacket{}), {}},
      {"merge visible", Step(ImageCode::kMergeVisible, SMergeVisiblePacket{1, 0, 1, 2}), {L, K{2, 10}}},
      {"merge visible, other code", Step(ImageCode::kMergeVisibleSimple, SMergeVisiblePacket{1, 0}), {}},
      {"all visible", Step(ImageCode::kShowAllLayers, SVisibilityPacket{0, 1}), {L, K{2, 24}}},
      {"only this one", Step(ImageCode::kShowOnlyLayer, SVisibilityPacket{1, 0}), {L, K{2, 25}}},
      {"visibility inverted", Step(ImageCode::kInvertVisibility, SVisibilityPacket{0, 0}), {L, K{2, 26}}},
      {"visibility, other code", Step(static_cast<ImageCode>(27), SVisibilityPacket{0, 0}), {}},
      {"trim", Step(ImageCode::kTrim, STrimImagePacket{0, 1, 2, 30, 40}), {L, K{2, 6}}},
      {"end marker", [](CEventMngr& m, Inputs&) { return m.WriteEndMarker(); }, {K{2, 255}}},
      {"insert layer", Step(LayerCode::kInsert, SInsertLayerPacket{1, 80, 60, 3, 255, 1}), {L, K{4, 0}}},
      {"new layer", Step([](Inputs&) {
         const std::string name = Name("下塗り");
         SNewLayerPacket p;
         p.position = 1;
         p.width = 80;
         p.height = 60;
         p.blendRow = 3;
         p.density = 200;
         p.flags = 3;
         p.fillColour = 0xFF00FF00;
         p.name = pkio::NameView(name);
         return TCommandPacket::Of(LayerCode::kNew, p);
       }), {L, K{4, 11}}},
      {"delete layer", Step(LayerCode::kDelete, SLayerValuePacket{1, 1}), {L, K{4, 1}}},
      {"move layer", Step(LayerCode::kMoveTo, SLayerValuePacket{0, 1}), {L, K{4, 4}}},
      {"cut selection", Step(LayerCode::kCutSelection, SLayerValuePacket{0, 0}), {L, K{4, 9}}},
      {"layer alpha", Step(LayerCode::kFillAlpha, SLayerValuePacket{0, 128}), {L, K{4, 24}}},
      {"layer turn", Step(LayerCode::kRotateCounterClockwise, SLayerValuePacket{0, 0}), {L, K{4, 37}}},
      {"layer op, code of another form", Step(LayerCode::kMergeDown, SLayerValuePacket{0, 0}), {}},
      {"layer op, unlisted code", Step(LayerCode::kRotate, SLayerValuePacket{0, 0}), {}},
      {"merge down", Step(LayerCode::kMergeDown, SMergeDownPacket{1, 0, 3, 0}), {L, K{4, 10}}},
      {"rotate layer", Step(LayerCode::kRotate, SRotateLayerPacket{0, 0, 1.0f, 0}), {L, K{4, 38}}},
      {"masked flip", Step(LayerCode::kMaskedInvertColours, SMaskedTransformPacket{0, 0, 1, 0}), {L, K{4, 51}}},
      {"layer values, unlisted code", Step(LayerCode::kMoveTo, SMaskedTransformPacket{0, 0, 0, 0}), {}},
      {"offset layer", Step(LayerCode::kOffset, SOffsetLayerPacket{0, 0, 0, -3, 4}), {L, K{4, 6}}},
      {"offset layer with options", Step(LayerCode::kOffsetEnlarging, SOffsetLayerPacket{0, 1, 2, -3, 4}), {L, K{4, 7}}},
      {"offset layer and mask", Step(LayerCode::kOffsetWithMask, SOffsetLayerAndMaskPacket{0, 0, 5, 6}), {L, K{4, 12}}},
      {"offset layer and mask with option", Step(LayerCode::kOffsetWithMaskEnlarging, SOffsetLayerAndMaskPacket{0, 0, 5, 6, 1}), {L, K{4, 13}}},
      {"blend mode", Step(LayerCode::kBlendMode, SLayerAttributesPacket{0, 4, 255, 1}), {L, K{4, 16}}},
      {"density", Step(LayerCode::kDensity, SLayerAttributesPacket{0, 0, 100, 1}), {L, K{4, 17}}},
      {"visible", Step(LayerCode::kVisible, SLayerAttributesPacket{1, 0, 255, 0}), {L, K{4, 18}}},
      {"protect alpha", Step(LayerCode::kProtectAlpha, SLayerAttributesPacket{0, 0, 255, 3}), {L, K{4, 20}}},
      {"dither", Step(LayerCode::kDither, SLayerDitherPacket{{0, 0, 255, 0x11}, 9, 0, 77}), {L, K{4, 21}}},
      {"attributes, code of another form", Step(LayerCode::kDither, SLayerAttributesPacket{0, 0, 255, 1}), {}},
      {"rename layer", Step([](Inputs&) {
         const std::string name = Name("線画");
         SRenameLayerPacket p;
         p.name = pkio::NameView(name);
         return TCommandPacket::Of(LayerCode::kRename, p);
       }), {L, K{4, 19}}},
      {"link", Step([](Inputs& in) {
         // The count is of layers while the levels hold two values for each, so 3 goes with 6
         // bytes: 0,0,1 before and 0,1,1 after. Only layer 1 changes.
         SLinkChangePacket p;
         p.layer = 1;
         p.count = 3;
         p.levels = in.levels;
         return TCommandPacket::Of(LinkCode::kLink, p);
       }), {L, K{5, 0}}},
      {"unlink", Step([](Inputs& in) {
         // The link's two halves exchanged: layer 1 goes from level 1 back to 0.
         static const std::vector<uint8_t> levels = {0, 1, 1, 0, 0, 1};
         SLinkChangePacket p;
         p.layer = 1;
         p.count = 3;
         p.levels = levels;
         return TCommandPacket::Of(LinkCode::kUnlink, p);
       }), {L, K{5, 1}}},
      {"delete linked", Step(LinkCode::kDeleteLayer, SLinkGroupPacket{0, 1, 2, 3}), {L, K{5, 8}}},
      {"move group", Step(LinkCode::kMoveTo, SLinkGroupPacket{0, 2, 2, 0}), {L, K{5, 11}}},
      {"group visibility", Step(LinkCode::kGroupVisibility, SLinkGroupPacket{0, 0, 1, 0}), {L, K{5, 16}}},
      {"link group op, code of another form", Step(LinkCode::kOffset, SLinkGroupPacket{0, 0, 0, 0}), {}},
      {"offset group", Step(LinkCode::kOffset, SLinkOffsetPacket{0, 0xFFFF, 1, 2, 0, 0}), {L, K{5, 9}}},
      {"offset group and mask", Step(LinkCode::kOffsetWithMask, SLinkOffsetPacket{0, 0, 1, 2, 0, 0}), {L, K{5, 10}}},
      {"link group offset, other code", Step(LinkCode::kDeleteLayer, SLinkOffsetPacket{0, 0, 1, 2, 0, 0}), {}},
      {"fill layer", Step(FillCode::kFill, SFillPacket{0, 0xFF0000, {}, {}}), {L, K{6, 0}}},
      {"fill rect", Step(FillCode::kRectangle, SFillPacket{0, 0, {1, 2}, {3, 4}}), {L, K{6, 1}}},
      {"gradation fill", Step([](Inputs&) {
         // WithGradation makes the step carry the gradation packet (0,40), written after L and
         // before the fill. The other fills of this table are made without it and expect no such
         // packet.
         TCommandPacket packet = TCommandPacket::Of(FillCode::kGradation, SFillPacket{0, 0, {1, 2}, {30, 40}});
         packet.WithGradation();
         return packet;
       }), {L, K{0, 40}, K{6, 2}}},
      {"fill ellipse", Step(FillCode::kEllipse, SFillPacket{0, 0, {1, 2}, {3, 4}}), {L, K{6, 3}}},
      {"fill at a point", Step(FillCode::kFillPlaced, SFillPacket{0, 7, {1, 2}, {}}), {L, K{6, 5}}},
      {"fill ellipse with option", Step(FillCode::kEllipsePlaced, SFillPacket{0, 0, {1, 2}, {3, 4}}), {L, K{6, 6}}},
      {"fill, polygon code", Step(FillCode::kPolygon, SFillPacket{}), {}},
      {"fill, unlisted code", Step(static_cast<FillCode>(7), SFillPacket{}), {}},
      {"polygon fill", Step([](Inputs& in) {
         const std::vector<uint8_t> points = PointListBytes(in.points, 3);
         SPolygonFillPacket p;
         p.points.bytes = points;
         return TCommandPacket::Of(FillCode::kPolygon, p);
       }), {L, K{6, 4}}},
      {"new mask", Step(MaskCode::kNew, SMaskShortPacket{0, 1}), {L, K{10, 0}}},
      {"select mask", Step(MaskCode::kSelect, SMaskShortPacket{0, 1}), {L, K{10, 5}}},
      {"selection to alpha", Step(MaskCode::kSelectionToLayerAlpha, SMaskShortPacket{0, 0}), {L, K{10, 21}}},
      {"mask op, code of another form", Step(MaskCode::kMove, SMaskShortPacket{0, 0}), {}},
      {"move mask", Step(MaskCode::kMove, SMaskLongPacket{0, 1, 0, 0}), {L, K{10, 7}}},
      {"combine masks", Step(MaskCode::kCombine, SMaskLongPacket{0, 1, 0, 2}), {L, K{10, 9}}},
      {"selection use", Step(MaskCode::kSelectionUse, SMaskLongPacket{0, 0, 1, 0}), {L, K{10, 14}}},
      {"shrink selection", Step(MaskCode::kShrink, SMaskLongPacket{0, 0, 3, 0}), {L, K{10, 26}}},
      {"mask values, unlisted code", Step(static_cast<MaskCode>(23), SMaskLongPacket{}), {}},
      {"rename mask", Step([](Inputs&) {
         const std::string name = Name("髪");
         SRenameMaskPacket p;
         p.name = pkio::NameView(name);
         return TCommandPacket::Of(MaskCode::kRename, p);
       }), {L, K{10, 12}}},
      {"select rect", Step(MaskCode::kSelectRectangle, SSelectShapePacket{0, 0, 1, 0, {2, 3}, {10, 12}}), {L, K{10, 16}}},
      {"select ellipse", Step(MaskCode::kSelectEllipsePlaced, SSelectShapePacket{0, 0, 0, 0, {2, 3}, {10, 12}}), {L, K{10, 19}}},
      {"select polygon", Step([](Inputs& in) {
         const std::vector<uint8_t> points = PointListBytes(in.points, 3);
         SSelectPolygonPacket p;
         p.combine = 2;
         p.points.bytes = points;
         return TCommandPacket::Of(MaskCode::kSelectPolygon, p);
       }), {L, K{10, 18}}},
      {"paste into a layer", Step([](Inputs& in) { return Image(PixelsCode::kPaste, 0, in.image, {}); }), {L, K{12, 0}}},
      {"paste as a new layer", Step([](Inputs& in) { return Image(PixelsCode::kPasteAsNewLayer, 1, in.image, "貼り付け"); }), {L, K{12, 1}}},
      {"open an image", Step([](Inputs& in) { return Image(PixelsCode::kOpen, 0, in.image, {}); }), {L, K{12, 2}}},
      {"image, unlisted code", Step([](Inputs& in) { return Image(static_cast<PixelsCode>(3), 0, in.image, {}); }), {}},
      {"seed fill", Step([](Inputs&) { return Coverage(CoverageCode::kSeedFill, false, 0); }), {L, K{13, 0}}},
      {"magic wand", Step([](Inputs&) { return Coverage(CoverageCode::kMagicWand, false, 1); }), {L, K{13, 1}}},
      {"magic eraser", Step([](Inputs&) { return Coverage(CoverageCode::kMagicEraser, false, 0); }), {L, K{13, 4}}},
      {"coverage, extended code", Step([](Inputs&) { return Coverage(CoverageCode::kSeedFillPlaced, false, 0); }), {}},
      {"seed fill, extended", Step([](Inputs&) { return Coverage(CoverageCode::kSeedFillPlaced, true, 4); }), {L, K{13, 2}}},
      {"magic wand, extended", Step([](Inputs&) { return Coverage(CoverageCode::kMagicWandPlaced, true, 5); }), {L, K{13, 3}}},
      {"magic eraser, extended", Step([](Inputs&) { return Coverage(CoverageCode::kMagicEraserPlaced, true, 4); }), {L, K{13, 5}}},
      {"extended coverage, plain code", Step([](Inputs&) { return Coverage(CoverageCode::kSeedFill, true, 0); }), {}},
      {"text", Step([](Inputs& in) { return Text(CoverageCode::kFillText, in, "ＭＳ ゴシック"); }), {K{0, 32}, K{0, 33}, L, K{13, 16}}},
      {"text as selection", Step([](Inputs& in) { return Text(CoverageCode::kSelectText, in, "Arial"); }), {K{0, 32}, K{0, 33}, L, K{13, 17}}},
      {"colour range", Step([](Inputs& in) {
         // The range goes out in a leading packet of its own, ahead of L. Its payload is the
         // 20-byte record followed by the three points at 8 bytes each, so the length is 20 + 24 =
         // 44. The record has to come first, and the length is read only once both parts are in.
         TCommandPacket packet = Coverage(CoverageCode::kColourRange, false, 6);
         std::vector<uint8_t> range(in.rangeRecord, in.rangeRecord + 20);
         const std::vector<uint8_t> points = PointListBytes(in.points, 3);
         range.insert(range.end(), points.begin(), points.end());
         SColourRangePointsPacket p;
         p.length = uint32_t(range.size());
         p.payload = range;
         packet.Leading(StateCode::kColourRangePoints, p, false);
         return packet;
       }), {K{0, 136}, L, K{13, 32}}},
      {"filter without parameters", [](CEventMngr& m, Inputs&) { return m.RecordFilter0(0, 0, 84); }, {L, K{32, 84}}},
      {"filter of 8 bytes", [](CEventMngr& m, Inputs&) { return m.RecordFilter8(0, 0, 2, 10, 20); }, {L, K{33, 2}}},
      {"filter of 16 bytes", [](CEventMngr& m, Inputs&) { return m.RecordFilter16(0, 0, 73, 1, 2, 3, 4); }, {L, K{34, 73}}},
      {"filter of 24 bytes", [](CEventMngr& m, Inputs&) { return m.RecordFilter24(0, 0, 16, 1, 2, 3, 4, 5, 6); }, {L, K{35, 16}}},
      {"filter, unlisted kind", [](CEventMngr& m, Inputs&) { return m.RecordFilter0(0, 0, 2); }, {}},
      {"filter of 8 bytes, unlisted kind", [](CEventMngr& m, Inputs&) { return m.RecordFilter8(0, 0, 3, 0, 0); }, {}},
      {"filter of 16 bytes, unlisted kind", [](CEventMngr& m, Inputs&) { return m.RecordFilter16(0, 0, 16, 0, 0, 0, 0); }, {}},
      {"filter of 24 bytes, unlisted kind", [](CEventMngr& m, Inputs&) { return m.RecordFilter24(0, 0, 0, 0, 0, 0, 0, 0, 0); }, {}},
      {"extended filter", [](CEventMngr& m, Inputs& in) { return m.RecordFilter50(54, in.filterRecord, in.filterPayload); }, {L, K{38, 54}}},
      {"extended filter, unlisted kind", [](CEventMngr& m, Inputs& in) { return m.RecordFilter50(40, in.filterRecord, in.filterPayload); }, {}},
      {"extended filter, payload short of its record", [](CEventMngr& m, Inputs& in) { return m.RecordFilter50(39, in.filterRecord, std::span<const uint8_t>(in.filterPayload, 5)); }, {}},
      {"floor with both pictures", [](CEventMngr& m, Inputs& in) { return m.RecordFloorFilter(0, 0, in.floorRecord, {72, &in.image, "石"}, {96, &in.image, "床"}); }, {L, K{0, 128}, K{0, 129}, K{38, 40}}},
      {"floor with the layer as texture", [](CEventMngr& m, Inputs& in) { in.floorRecord[43] = 0; return m.RecordFloorFilter(0, 0, in.floorRecord, {72, &in.image, "石"}, {}); }, {L, K{38, 40}}},
      {"stroke", [](CEventMngr& m, Inputs&) { return m.BeginStroke(1, 2, 0.5f) && m.EndStroke(); }, {L, K{23, 0}, K{18, 1}}},
  };
  return cases;
}

// The gradation of the tool window, and a first operation that writes every
// group: the operations of the table then write (0,8) and what is theirs.
bool Warm(CEventMngr& m, testing::FakeRecordSource& source) {
  // The recorder must already be recording from this source. The gradation is set before the first
  // operation so that it is part of what that operation sees. Its 48 bytes of 0x11 are what the
  // settings test expects behind the block of (0,40).
  source.hasGradation = true;
  source.gradation.stops.assign(48, 0x11);
  // Filter kind 0 is one the recorder accepts, so a false here means the recorder was not ready.
  // Callers assert on it, because every later packet list relies on this step.
  return m.RecordFilter0(0, 0, 0);
}

// One started and warmed recorder for a whole test, with one Inputs beside it. A change that an
// operation makes to the Inputs therefore stays for the operations after it, unlike in the table
// test, which makes both afresh for each row.
class RecordingOps : public testing::RecordingTest {
 protected:
  void SetUp() override {
    // The base has to set up first: Warm records a step and needs the recorder running.
    RecordingTest::SetUp();
    ASSERT_TRUE(Warm(m, source));
  }
  Inputs in;
};

// Runs each row on a recorder of its own. The rows cannot share one, since the end marker row ends
// the recording and a row may change the Inputs or the state the next one would start from.
TEST(RecordingOpsTable, EveryOperationWritesItsPackets) {
  fakes::ScopedFakeHost host;
  for (const OpCase& c : OpCases()) {
    SCOPED_TRACE(c.name);
    // Declared before the recorder, so it is destroyed after it.
    testing::FakeRecordSource source;
    CEventMngr m(nullptr, CEventMngr::kDocumentExpectedBytes, CEventMngr::kDocumentSegmentSize);
    Inputs in;
    ASSERT_TRUE(testing::StartRecorder(m, source));
    ASSERT_TRUE(Warm(m, source));
    // Both marks are taken after Warm, so its packets and its step do not count towards the row.
    const int32_t steps = m.StepCount();
    const uint32_t mark = m.WritePos();
    const bool ok = c.op(m, in);
    // An empty list stands for a refusal, which has to be complete: no state packet such as (0,8)
    // may be left behind by an operation that then fails.
    if (c.packets.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(m.WritePos(), mark);
      EXPECT_EQ(m.StepCount(), steps);
      continue;
    }
    ASSERT_TRUE(ok);
    // One step however many packets it took: the text row writes four and the stroke row three.
    // The committed end must have reached the write position too, so nothing of the step is left
    // for a roll-back to remove.
    EXPECT_EQ(m.StepCount(), steps + 1);
    EXPECT_EQ(m.CommittedEnd(), m.WritePos());
    const std::vector<Packet> packets = testing::PacketsOf(m, mark, m.WritePos());
    EXPECT_EQ(testing::KindsOf(packets), c.packets);
    for (const Packet& p : packets) {
      // Packets that begin a stroke have no name, so they are left out of this check. For the
      // stroke row the other packets, (0,8) and (18,1), must still have one.
      if (!IsStrokeBeginCategory(p.info.category)) {
        EXPECT_FALSE(EventName(p.info.category, p.info.code).empty())
            << int(p.info.category) << "," << int(p.info.code);
      }
    }
  }
}

// Outside the recording state every operation writes nothing and reports
// false, except the new canvas and the recording start.
TEST_F(RecordingOps, NothingIsWrittenOnceTheEndMarkerIsWritten) {
  // From here the recorder is out of its recording state, and the loop runs every row against this
  // same recorder.
  ASSERT_TRUE(m.WriteEndMarker());
  const uint32_t end = m.WritePos();
  for (const OpCase& c : OpCases()) {
    SCOPED_TRACE(c.name);
    // Made a std::string so that the comparison below is of the text and not of two pointers.
    const std::string name = c.name;
    const bool ok = c.op(m, in);
    // The recording start is the one row that reports success here, and the position check shows
    // that it appends nothing even so.
    EXPECT_EQ(ok, name == "recording start");
    EXPECT_EQ(m.WritePos(), end);
  }
  // The stroke row's BeginStroke returned false, so its && never reached EndStroke. This checks
  // that the refused begin left no stroke open.
  EXPECT_FALSE(m.InStroke());
}

// ---- block bytes ----------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  Op op;
  // Picks the packet to compare, since an operation also writes state packets such as (0,8).
  Kind kind;
  // The category and the code are not part of these bytes; they are what kind already matches.
  std::vector<uint8_t> bytes;  // block and payload
};

// Appends b to a. The first argument is taken by value, so the caller's vector stays as it was.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(RecordingOps, BlockBytesOfEachLayout) {
  source.layers[1].blendRow = 7;
  source.layers[1].density = 90;
  source.layers[1].protectAlpha = true;
  // Expected bytes are written out by offset. Negative values appear in two's complement, so an
  // offset of -5 is 0xFFFFFFFB. The link group's value 0x00050001 is expected as two 16-bit
  // halves, the low one first: 1 at offset 4 and 5 at offset 6.
  const std::vector<LayoutCase> cases = {
      {"canvas size", Step(ImageCode::kCanvasSize, SCanvasSizePacket{4, 1, 900, 700}), {2, 2},
       Block(10).U8(0, 4).U8(1, 1).U32(2, 900).U32(6, 700).bytes()},
      {"resolution", Step(ImageCode::kResample, SResolutionPacket{5, 900, 700}), {2, 9},
       Block(10).U16(0, 5).U32(2, 900).U32(6, 700).bytes()},
      {"trim", Step(ImageCode::kTrim, STrimImagePacket{1, -1, 2, 30, 40}), {2, 6},
       Block(18).U16(0, 1).U32(2, 0xFFFFFFFF).U32(6, 2).U32(10, 30).U32(14, 40).bytes()},
      {"merge visible", Step(ImageCode::kMergeVisible, SMergeVisiblePacket{1, 2, 3, 5}), {2, 10},
       Block(12).U16(0, 1).U16(2, 2).U8(4, 3).U8(5, 5).bytes()},
      {"visibility", Step(ImageCode::kShowAllLayers, SVisibilityPacket{1, 1}), {2, 24},
       Block(4).U16(0, 1).U16(2, 1).bytes()},
      {"insert layer", Step(LayerCode::kInsert, SInsertLayerPacket{2, 80, 60, 3, 200, 3}), {4, 0},
       Block(14).U16(0, 2).U32(2, 80).U32(6, 60).U8(10, 3).U8(11, 200).U16(12, 3).bytes()},
      {"new layer", Step([](Inputs&) {
         // Three letters and the terminator make 4 bytes, which is already even, so no padding
         // follows. That 4 stands at offset 40, the last field of the 42-byte block, and the name
         // comes right behind it.
         const std::string name = Name("abc");
         SNewLayerPacket p;
         p.position = 2;
         p.width = 80;
         p.height = 60;
         p.blendRow = 3;
         p.density = 200;
         p.flags = 2;
         p.fillColour = 0xFF00FF00;
         p.name = pkio::NameView(name);
         return TCommandPacket::Of(LayerCode::kNew, p);
       }), {4, 11},
       Cat(Block(42).U16(0, 2).U32(2, 80).U32(6, 60).U8(18, 3).U8(19, 200).U16(20, 2).U32(22, 0xFF00FF00).U16(40, 4).bytes(),
           {'a', 'b', 'c', 0})},
      {"layer and a value", Step(LayerCode::kMoveTo, SLayerValuePacket{1, 0xFFFF}), {4, 4},
       Block(4).U16(0, 1).U16(2, 0xFFFF).bytes()},
      {"layer and values", Step(LayerCode::kScale, SScaleLayerPacket{1, 2, 300, 400}), {4, 39},
       Block(12).U16(0, 1).U16(2, 2).U32(4, 300).U32(8, 400).bytes()},
      {"offset with options", Step(LayerCode::kOffsetEnlarging, SOffsetLayerPacket{1, 3, 2, -5, 6}), {4, 7},
       Block(12).U16(0, 1).U8(2, 3).U8(3, 2).U32(4, 0xFFFFFFFB).U32(8, 6).bytes()},
      {"offset layer and mask", Step(LayerCode::kOffsetWithMaskEnlarging, SOffsetLayerAndMaskPacket{1, 2, -5, 6, 9}), {4, 13},
       Block(20).U16(0, 1).U16(2, 2).U32(4, 0xFFFFFFFB).U32(8, 6).U32(12, 9).bytes()},
      // The layer's attributes, one of them new.
      {"density", Step(LayerCode::kDensity, SLayerAttributesPacket{1, 7, 40, 3}), {4, 17},
       Block(6).U16(0, 1).U8(2, 7).U8(3, 40).U16(4, 3).bytes()},
      {"dither", Step(LayerCode::kDither, SLayerDitherPacket{{1, 7, 90, 0x13}, 9, 0, 0xCAFE}), {4, 21},
       Block(18).U16(0, 1).U8(2, 7).U8(3, 90).U16(4, 0x13).U8(6, 9).U32(8, 0xCAFE).bytes()},
      // Names in the build's code page (CP932 here), terminated and padded.
      {"rename layer", Step([](Inputs&) {
         // Two characters of two bytes each, the terminator and one more zero to reach an even
         // count: 4 + 1 + 1 = 6, the length at offset 2.
         const std::string name = Name("線画");
         SRenameLayerPacket p;
         p.layer = 1;
         p.name = pkio::NameView(name);
         return TCommandPacket::Of(LayerCode::kRename, p);
       }), {4, 19},
       Cat(Block(4).U16(0, 1).U16(2, 6).bytes(), {0x90, 0xFC, 0x89, 0xE6, 0, 0})},
      {"rename mask, unmapped character", Step([](Inputs&) {
         // The second character has no place in that code page and becomes a question mark. Two
         // bytes and the terminator make 3, padded to 4.
         const std::string name = Name("a\u00e9");
         SRenameMaskPacket p;
         p.mask = 3;
         p.name = pkio::NameView(name);
         return TCommandPacket::Of(MaskCode::kRename, p);
       }), {10, 12},
       Cat(Block(4).U16(0, 3).U16(2, 4).bytes(), {'a', '?', 0, 0})},
      {"link", Step([](Inputs& in) {
         // The layer count 3 stands at offset 2 and the payload's length 6 at offset 12. The
         // payload is the levels before the change, then those after it.
         SLinkChangePacket p;
         p.layer = 1;
         p.count = 3;
         p.levels = in.levels;
         return TCommandPacket::Of(LinkCode::kLink, p);
       }), {5, 0},
       Cat(Block(24).U16(0, 1).U16(2, 3).U8(6, 1).U8(7, 2).U32(12, 6).bytes(), {0, 0, 1, 0, 1, 1})},
      {"link group", Step(LinkCode::kGroupVisibility, SLinkGroupPacket{1, 2, 0x00050001, 0}), {5, 16},
       Block(12).U16(0, 1).U16(2, 2).U16(4, 1).U16(6, 5).bytes()},
      {"link group offset", Step(LinkCode::kOffset, SLinkOffsetPacket{1, 0xFFFF, -2, 3, 4, 5}), {5, 9},
       Block(20).U16(0, 1).U16(2, 0xFFFF).U32(4, 0xFFFFFFFE).U32(8, 3).U32(12, 4).U32(16, 5).bytes()},
      {"fill", Step(FillCode::kRectangle, SFillPacket{1, 0x00ABCDEF, {-1, 2}, {30, 40}}), {6, 1},
       Block(22).U16(0, 1).U32(2, 0xABCDEF).U32(6, 0xFFFFFFFF).U32(10, 2).U32(14, 30).U32(18, 40).bytes()},
      {"polygon fill", Step([](Inputs& in) {
         // Only the first two points are taken: (1,2) and (30,4) give 16 bytes, and the block's
         // count at offset 2 is 2, in points and not in bytes.
         static std::vector<uint8_t> points;
         points = PointListBytes(in.points, 2);
         SPolygonFillPacket p;
         p.layer = 1;
         p.points.bytes = points;
         return TCommandPacket::Of(FillCode::kPolygon, p);
       }), {6, 4},
       Cat(Block(4).U16(0, 1).U16(2, 2).bytes(), Block(16).U32(0, 1).U32(4, 2).U32(8, 30).U32(12, 4).bytes())},
      {"mask, short", Step(MaskCode::kDuplicate, SMaskShortPacket{1, 2}), {10, 4},
       Block(4).U16(0, 1).U16(2, 2).bytes()},
      {"mask, long", Step(MaskCode::kCombine, SMaskLongPacket{1, 2, 3, 1}), {10, 9},
       Block(12).U16(0, 1).U16(2, 2).U32(4, 3).U32(8, 1).bytes()},
      // The two points exactly as the selection command received them.
      {"select rect", Step(MaskCode::kSelectRectangle, SSelectShapePacket{1, 2, 3, 0, {40, 30}, {-5, 2}}), {10, 16},
       Block(22).U16(0, 1).U16(2, 2).U8(4, 3).U32(6, 40).U32(10, 30).U32(14, 0xFFFFFFFB).U32(18, 2).bytes()},
      {"select polygon", Step([](Inputs& in) {
         // Starts at the second point and takes one, so the payload is just 30 and 4. The count of
         // 1 stands at offset 6 here, behind the combine byte.
         static std::vector<uint8_t> points;
         points = PointListBytes(in.points + 1, 1);
         SSelectPolygonPacket p;
         p.layer = 1;
         p.mask = 2;
         p.combine = 1;
         p.points.bytes = points;
         return TCommandPacket::Of(MaskCode::kSelectPolygon, p);
       }), {10, 18},
       Cat(Block(8).U16(0, 1).U16(2, 2).U8(4, 1).U16(6, 1).bytes(), Block(8).U32(0, 30).U32(4, 4).bytes())},
      {"filter parameters in order", [](CEventMngr& m, Inputs&) { return m.RecordFilter16(1, 2, 3, 10, 20, 30, 40); }, {34, 3},
       Block(20).U16(0, 1).U16(2, 2).U32(4, 10).U32(8, 20).U32(12, 30).U32(16, 40).bytes()},
      {"extended filter", [](CEventMngr& m, Inputs& in) { return m.RecordFilter50(74, in.filterRecord, in.filterPayload); }, {38, 74},
       Cat(std::vector<uint8_t>(in.filterRecord, in.filterRecord + 50), {1, 2, 3, 4, 5, 6})},
      {"floor filter", [](CEventMngr& m, Inputs& in) { in.floorRecord[43] = 0; return m.RecordFloorFilter(1, 2, in.floorRecord, {0x10048, nullptr, {}}, {96, nullptr, {}}); }, {38, 40},
       [] {
         // These bytes are worked out while the table is built, before the operation clears
         // floorRecord[43] in the fixture's Inputs. A separate Inputs with the same byte cleared
         // gives the record as it will be when written.
         Inputs fresh;
         fresh.floorRecord[43] = 0;
         // The first picture's value is passed as 0x10048 and only its low 16 bits fit the field,
         // hence 0x48 at offset 18. The 50-byte block is followed by the 63 bytes of the floor
         // record.
         return Cat(Block(50).U16(0, 1).U16(2, 2).U16(4, 63).U16(6, 1).U16(8, 63).U16(18, 0x48).U16(20, 96).bytes(),
                    std::vector<uint8_t>(fresh.floorRecord, fresh.floorRecord + 63));
       }()},
  };
  // All cases run on one recorder and one Inputs, in table order. The floor case, which alters the
  // floor record, is the last and affects no other.
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves the mark to the end of the previous case, so the lookup below cannot find an older
    // packet of the same kind.
    Mark();
    ASSERT_TRUE(c.op(m, in));
    EXPECT_EQ(LastSinceMark(c.kind).bytes, c.bytes);
  }
}

// The state packets carry the source's settings in their layouts.
TEST_F(RecordingOps, StatePacketsCarryTheSettings) {
  // Every setting is in place before the mark and the command, so that one command has to write
  // them all. The colour's low byte comes first in the packet: 0x00112233 is expected as 33, 22,
  // 11.
  source.document.backgroundColour = 0x00112233;
  source.document.showBackgroundColour = false;
  source.document.backgroundPattern = true;
  // Stored as a signed 32-bit value: -4 is 0xFFFFFFFC at offset 0 of (0,4), and the end's 9 stands
  // at offset 12.
  source.document.gradStartX = -4;
  source.document.gradEndY = 9;
  source.document.gradShape = 2;
  source.document.gradRepeatMode = 1;
  source.document.gradRepeatCount = 5;
  source.document.currentLayer = 1;
  source.document.currentMask = 2;
  source.document.selectionEnabled = true;
  source.stroke.secondColour = 0x00445566;
  source.stroke.colour = 0x00ABCDEF;
  source.stroke.penKind = 5;
  // Stored as the bits of a 32-bit float, so 0.5 is expected as 0x3F000000. In the same way the
  // width 12.5 is 0x41480000 and the spacing 0.25 is 0x3E800000.
  source.stroke.opacity = 0.5f;
  source.stroke.width = 12.5f;
  // Given as the integer 30 but carried as a float: (0,17) holds 0x41F00000, which is 30.0, behind
  // the width.
  source.stroke.minSize = 30;
  source.stroke.spacing = 0.25f;
  source.stroke.falloffKind = 2;
  source.stroke.pressureOpacity = true;
  // The gradation packet (0,40) is expected between (0,12) and (0,13), although the fill below is
  // not made WithGradation.
  source.stroke.usesGradation = true;
  source.renderer.curveKind = 3;
  source.renderer.hardness = 700;
  source.renderer.paintColour = 0xFF010203;
  // Size and rotation stand at the two ends of (0,52)'s first four 16-bit fields: 1250 at offset 0
  // and 450 at offset 6.
  source.renderer.size = 1250;
  source.renderer.rotation = 450;
  source.renderer.modes = {1, 2, 3, 4};
  source.renderer.values = {7, 8, 9};
  source.smoothing.pressureOpacity = true;
  source.smoothing.values = {500, 120, 80, 3, 2};
  Mark();
  // A single rectangle fill is enough to bring out all the changed groups, because the recorder
  // writes the state ahead of the packet that depends on it.
  ASSERT_TRUE(m.RecordCommand(TCommandPacket::Of(FillCode::kRectangle, SFillPacket{1, 0, {}, {}})));
  // Kept as a list and not a map because its order matters as well: the kinds are reused below as
  // the sequence the packets must come in.
  const std::vector<std::pair<Kind, std::vector<uint8_t>>> expected = {
      {{0, 2}, Block(4).U8(0, 0x33).U8(1, 0x22).U8(2, 0x11).bytes()},
      {{0, 3}, Block(4).U8(0, 0x66).U8(1, 0x55).U8(2, 0x44).U8(3, 3).bytes()},
      {{0, 4}, Block(16).U32(0, 0xFFFFFFFC).U32(12, 9).bytes()},
      {{0, 5}, Block(12).U8(0, 2).U8(2, 1).U16(4, 5).bytes()},
      {{0, 8}, Block(4).U16(0, 1).U16(2, 2).bytes()},
      {{0, 12}, Block(2).U16(0, 9).bytes()},
      {{0, 40}, Cat(Block(12).U16(4, 1).U16(6, 48).bytes(), std::vector<uint8_t>(48, 0x11))},
      {{0, 13}, Block(2).U16(0, 2).bytes()},
      {{0, 16}, Block(8).U8(0, 0xEF).U8(1, 0xCD).U8(2, 0xAB).U8(3, 5).U32(4, 0x3F000000).bytes()},
      {{0, 17}, Block(8).U32(0, 0x41480000).U32(4, 0x41F00000).bytes()},
      {{0, 18}, Block(22).U32(12, 0x3F800000).U32(16, 0x3E800000).U8(20, 2).bytes()},
      {{0, 48}, Block(8).U16(0, 3).U16(2, 700).bytes()},
      {{0, 50}, Block(8).U32(0, 0xFF010203).bytes()},
      {{0, 52}, Block(12).U16(0, 1250).U16(2, 1000).U16(4, 1000).U16(6, 450).bytes()},
      {{0, 56}, Block(8).U8(0, 1).U8(1, 1).U8(2, 2).U8(3, 3).bytes()},
      {{0, 57}, Block(16).U32(0, 7).U32(4, 8).U32(8, 9).bytes()},
      {{0, 58}, Block(4).U16(0, 1).bytes()},
      {{0, 60}, Block(16).U16(0, 2).U16(2, 500).U16(6, 120).U16(8, 80).U16(10, 3).U16(12, 2).bytes()},
  };
  for (const auto& [kind, bytes] : expected) {
    SCOPED_TRACE(::testing::PrintToString(kind));
    EXPECT_EQ(LastSinceMark(kind).bytes, bytes);
  }
  // In the groups' order.
  std::vector<Kind> order;
  for (const auto& [kind, bytes] : expected) order.push_back(kind);
  // The fill must come after all of its state. The comparison takes the whole sequence since the
  // mark, 18 state packets and the fill, so a packet that is missing, repeated or extra fails it
  // just as a wrong order does.
  order.push_back({6, 1});
  EXPECT_EQ(KindsSinceMark(), order);
}

}  // namespace
}  // namespace kp
