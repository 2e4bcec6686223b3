// Every recording operation: the packets it appends (each measured by the
// packet walk and named), the codes it refuses, and the block bytes of one
// operation of each layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "events/pack_codec.h"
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
  Inputs() {
    coverage.Fill(0);
    coverage.FillRect({5, 3, 7, 4}, 200);
    *PixelAddress8(coverage, 11, 6) = 9;
    empty.Fill(0);
    image.Fill(0xFF102030);
    for (int i = 0; i < 60; ++i) fontRecord[i] = static_cast<uint8_t>(i + 1);
    for (int i = 0; i < 20; ++i) rangeRecord[i] = static_cast<uint8_t>(0xA0 + i);
    floorRecord[42] = 3;  // both planes drawn
    floorRecord[43] = 3;  // both with their own picture
    PutLE16(filterRecord + 4, 6);  // payload length
    PutLE16(filterRecord + 6, 3);
    PutLE16(filterRecord + 8, 2);
  }
  TChannel coverage{32, 24};
  TChannel empty{8, 8};
  TMTC image{5, 3};
  uint8_t fontRecord[60] = {};
  uint8_t rangeRecord[20] = {};
  uint8_t floorRecord[63] = {};
  uint8_t filterRecord[50] = {};
  uint8_t filterPayload[6] = {1, 2, 3, 4, 5, 6};
  TPoint points[3] = {{1, 2}, {30, 4}, {9, 20}};
  uint8_t levelsBefore[3] = {0, 0, 1};
  uint8_t levelsAfter[3] = {0, 1, 1};
};

using Op = std::function<bool(CEventMngr&, Inputs&)>;

struct OpCase {
  const char* name;
  Op op;
  // The step's packets; empty: the operation is refused and writes nothing.
  std::vector<Kind> packets;
};

const std::vector<OpCase>& OpCases() {
  using K = Kind;
  const K L{0, 8};  // the layer and mask every step with the document group names
  static const std::vector<OpCase> cases = {
      {"recording start", [](CEventMngr& m, Inputs&) { return m.WriteRecordingStart(); }, {L, K{2, 254}}},
      {"new canvas", [](CEventMngr& m, Inputs&) { return m.RecordNewCanvas(80, 60, 80, 60, 72, false, false); }, {K{2, 8}}},
      {"background", [](CEventMngr& m, Inputs&) { return m.RecordBackgroundColor(0x123456); }, {L, K{2, 1}}},
      {"canvas size", [](CEventMngr& m, Inputs&) { return m.RecordCanvasSize(90, 70, 4, 1); }, {L, K{2, 2}}},
      {"resolution", [](CEventMngr& m, Inputs&) { return m.RecordResolution(90, 70, 1, ImageCode::kResampleSampled); }, {L, K{2, 3}}},
      {"resample", [](CEventMngr& m, Inputs&) { return m.RecordResolution(90, 70, 1, ImageCode::kResample); }, {L, K{2, 9}}},
      {"resolution, other code", [](CEventMngr& m, Inputs&) { return m.RecordResolution(90, 70, 1, ImageCode::kRotateClockwise); }, {}},
      {"turn clockwise", [](CEventMngr& m, Inputs&) { return m.RecordImageOp(ImageCode::kRotateClockwise); }, {L, K{2, 4}}},
      {"flip visible", [](CEventMngr& m, Inputs&) { return m.RecordImageOp(ImageCode::kVisibleFlipVertical); }, {L, K{2, 17}}},
      {"invert all", [](CEventMngr& m, Inputs&) { return m.RecordImageOp(ImageCode::kInvertColours); }, {L, K{2, 35}}},
      {"image op, other code", [](CEventMngr& m, Inputs&) { return m.RecordImageOp(ImageCode::kTrim); }, {}},
      {"merge visible", [](CEventMngr& m, Inputs&) { return m.RecordMergeVisible(ImageCode::kMergeVisible, 1, 0, 0x0201, 0); }, {L, K{2, 10}}},
      {"merge visible, other code", [](CEventMngr& m, Inputs&) { return m.RecordMergeVisible(ImageCode::kMergeVisibleSimple, 1, 0, 0, 0); }, {}},
      {"all visible", [](CEventMngr& m, Inputs&) { return m.RecordVisibilityOp(0, 1, ImageCode::kShowAllLayers); }, {L, K{2, 24}}},
      {"only this one", [](CEventMngr& m, Inputs&) { return m.RecordVisibilityOp(1, 0, ImageCode::kShowOnlyLayer); }, {L, K{2, 25}}},
      {"visibility inverted", [](CEventMngr& m, Inputs&) { return m.RecordVisibilityOp(0, 0, ImageCode::kInvertVisibility); }, {L, K{2, 26}}},
      {"visibility, other code", [](CEventMngr& m, Inputs&) { return m.RecordVisibilityOp(0, 0, static_cast<ImageCode>(27)); }, {}},
      {"trim", [](CEventMngr& m, Inputs&) { return m.RecordTrimImage(0, {1, 2, 30, 40}); }, {L, K{2, 6}}},
      {"end marker", [](CEventMngr& m, Inputs&) { return m.WriteEndMarker(); }, {K{2, 255}}},
      {"insert layer", [](CEventMngr& m, Inputs&) { return m.RecordInsertLayer(1, 80, 60, 3, 255, true, false); }, {L, K{4, 0}}},
      {"new layer", [](CEventMngr& m, Inputs&) { return m.RecordNewLayer(1, 80, 60, 3, 200, 0xFF00FF00, "下塗り", true, true); }, {L, K{4, 11}}},
      {"delete layer", [](CEventMngr& m, Inputs&) { return m.RecordLayerOp(1, 1, LayerCode::kDelete); }, {L, K{4, 1}}},
      {"move layer", [](CEventMngr& m, Inputs&) { return m.RecordLayerOp(0, 1, LayerCode::kMoveTo); }, {L, K{4, 4}}},
      {"cut selection", [](CEventMngr& m, Inputs&) { return m.RecordLayerOp(0, 0, LayerCode::kCutSelection); }, {L, K{4, 9}}},
      {"layer alpha", [](CEventMngr& m, Inputs&) { return m.RecordLayerOp(0, 128, LayerCode::kFillAlpha); }, {L, K{4, 24}}},
      {"layer turn", [](CEventMngr& m, Inputs&) { return m.RecordLayerOp(0, 0, LayerCode::kRotateCounterClockwise); }, {L, K{4, 37}}},
      {"layer op, code of another form", [](CEventMngr& m, Inputs&) { return m.RecordLayerOp(0, 0, LayerCode::kMergeDown); }, {}},
      {"layer op, unlisted code", [](CEventMngr& m, Inputs&) { return m.RecordLayerOp(0, 0, LayerCode::kRotate); }, {}},
      {"merge down", [](CEventMngr& m, Inputs&) { return m.RecordLayerOpWithValues(1, 0, LayerCode::kMergeDown, 3, 0); }, {L, K{4, 10}}},
      {"rotate layer", [](CEventMngr& m, Inputs&) { return m.RecordLayerOpWithValues(0, 0, LayerCode::kRotate, 0x3F800000, 0); }, {L, K{4, 38}}},
      {"masked flip", [](CEventMngr& m, Inputs&) { return m.RecordLayerOpWithValues(0, 0, LayerCode::kMaskedInvertColours, 1, 0); }, {L, K{4, 51}}},
      {"layer values, unlisted code", [](CEventMngr& m, Inputs&) { return m.RecordLayerOpWithValues(0, 0, LayerCode::kMoveTo, 0, 0); }, {}},
      {"offset layer", [](CEventMngr& m, Inputs&) { return m.RecordOffsetLayer(0, -3, 4); }, {L, K{4, 6}}},
      {"offset layer with options", [](CEventMngr& m, Inputs&) { return m.RecordOffsetLayerEx(0, 1, 2, -3, 4); }, {L, K{4, 7}}},
      {"offset layer and mask", [](CEventMngr& m, Inputs&) { return m.RecordOffsetLayerAndMask(0, 0, {5, 6}); }, {L, K{4, 12}}},
      {"offset layer and mask with option", [](CEventMngr& m, Inputs&) { return m.RecordOffsetLayerAndMaskEx(0, 0, {5, 6}, 1); }, {L, K{4, 13}}},
      {"blend mode", [](CEventMngr& m, Inputs&) { return m.RecordBlendMode(0, 4); }, {L, K{4, 16}}},
      {"density", [](CEventMngr& m, Inputs&) { return m.RecordDensity(0, 100); }, {L, K{4, 17}}},
      {"visible", [](CEventMngr& m, Inputs&) { return m.RecordLayerVisible(1, false); }, {L, K{4, 18}}},
      {"protect alpha", [](CEventMngr& m, Inputs&) { return m.RecordProtectAlpha(0, true); }, {L, K{4, 20}}},
      {"dither", [](CEventMngr& m, Inputs&) { return m.RecordDither(0, true, 77, 9); }, {L, K{4, 21}}},
      {"attributes of a layer not in the document", [](CEventMngr& m, Inputs&) { return m.RecordDensity(5, 1); }, {}},
      {"rename layer", [](CEventMngr& m, Inputs&) { return m.RecordRenameLayer(0, "線画"); }, {L, K{4, 19}}},
      {"link", [](CEventMngr& m, Inputs& in) { return m.RecordLinkChange(1, true, in.levelsBefore, in.levelsAfter, 3); }, {L, K{5, 0}}},
      {"unlink", [](CEventMngr& m, Inputs& in) { return m.RecordLinkChange(1, false, in.levelsAfter, in.levelsBefore, 3); }, {L, K{5, 1}}},
      {"delete linked", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOp(LinkCode::kDeleteLayer, 0, 1, 2, 3); }, {L, K{5, 8}}},
      {"move group", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOp(LinkCode::kMoveTo, 0, 2, 2, 0); }, {L, K{5, 11}}},
      {"group visibility", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOp(LinkCode::kGroupVisibility, 0, 0, 1, 0); }, {L, K{5, 16}}},
      {"link group op, code of another form", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOp(LinkCode::kOffset, 0, 0, 0, 0); }, {}},
      {"offset group", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOpEx(LinkCode::kOffset, 0, 0xFFFF, {1, 2}, 0, 0); }, {L, K{5, 9}}},
      {"offset group and mask", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOpEx(LinkCode::kOffsetWithMask, 0, 0, {1, 2}, 0, 0); }, {L, K{5, 10}}},
      {"link group offset, other code", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOpEx(LinkCode::kDeleteLayer, 0, 0, {1, 2}, 0, 0); }, {}},
      {"fill layer", [](CEventMngr& m, Inputs&) { return m.RecordFill(0, 0xFF0000, FillCode::kFill, {}, {}); }, {L, K{6, 0}}},
      {"fill rect", [](CEventMngr& m, Inputs&) { return m.RecordFill(0, 0, FillCode::kRectangle, {1, 2}, {3, 4}); }, {L, K{6, 1}}},
      {"gradation fill", [](CEventMngr& m, Inputs&) { return m.RecordFill(0, 0, FillCode::kGradation, {1, 2}, {30, 40}); }, {L, K{0, 40}, K{6, 2}}},
      {"fill ellipse", [](CEventMngr& m, Inputs&) { return m.RecordFill(0, 0, FillCode::kEllipse, {1, 2}, {3, 4}); }, {L, K{6, 3}}},
      {"fill at a point", [](CEventMngr& m, Inputs&) { return m.RecordFill(0, 7, FillCode::kFillPlaced, {1, 2}, {}); }, {L, K{6, 5}}},
      {"fill ellipse with option", [](CEventMngr& m, Inputs&) { return m.RecordFill(0, 0, FillCode::kEllipsePlaced, {1, 2}, {3, 4}); }, {L, K{6, 6}}},
      {"fill, polygon code", [](CEventMngr& m, Inputs&) { return m.RecordFill(0, 0, FillCode::kPolygon, {}, {}); }, {}},
      {"fill, unlisted code", [](CEventMngr& m, Inputs&) { return m.RecordFill(0, 0, static_cast<FillCode>(7), {}, {}); }, {}},
      {"polygon fill", [](CEventMngr& m, Inputs& in) { return m.RecordPolygonFill(0, 3, in.points); }, {L, K{6, 4}}},
      {"new mask", [](CEventMngr& m, Inputs&) { return m.RecordMaskOp(0, 1, MaskCode::kNew); }, {L, K{10, 0}}},
      {"select mask", [](CEventMngr& m, Inputs&) { return m.RecordMaskOp(0, 1, MaskCode::kSelect); }, {L, K{10, 5}}},
      {"selection to alpha", [](CEventMngr& m, Inputs&) { return m.RecordMaskOp(0, 0, MaskCode::kSelectionToLayerAlpha); }, {L, K{10, 21}}},
      {"mask op, code of another form", [](CEventMngr& m, Inputs&) { return m.RecordMaskOp(0, 0, MaskCode::kMove); }, {}},
      {"move mask", [](CEventMngr& m, Inputs&) { return m.RecordMaskOpWithValues(0, 1, MaskCode::kMove, 0, 0); }, {L, K{10, 7}}},
      {"combine masks", [](CEventMngr& m, Inputs&) { return m.RecordMaskOpWithValues(0, 1, MaskCode::kCombine, 0, 2); }, {L, K{10, 9}}},
      {"selection use", [](CEventMngr& m, Inputs&) { return m.RecordMaskOpWithValues(0, 0, MaskCode::kSelectionUse, 1, 0); }, {L, K{10, 14}}},
      {"shrink selection", [](CEventMngr& m, Inputs&) { return m.RecordMaskOpWithValues(0, 0, MaskCode::kShrink, 3, 0); }, {L, K{10, 26}}},
      {"mask values, unlisted code", [](CEventMngr& m, Inputs&) { return m.RecordMaskOpWithValues(0, 0, static_cast<MaskCode>(23), 0, 0); }, {}},
      {"rename mask", [](CEventMngr& m, Inputs&) { return m.RecordRenameMask(0, "髪"); }, {L, K{10, 12}}},
      {"select rect", [](CEventMngr& m, Inputs&) { return m.RecordSelectShape(0, 0, MaskCode::kSelectRectangle, 1, {2, 3}, {10, 12}); }, {L, K{10, 16}}},
      {"select ellipse", [](CEventMngr& m, Inputs&) { return m.RecordSelectShape(0, 0, MaskCode::kSelectEllipsePlaced, 0, {2, 3}, {10, 12}); }, {L, K{10, 19}}},
      {"select shape, older code", [](CEventMngr& m, Inputs&) { return m.RecordSelectShape(0, 0, MaskCode::kSelectEllipse, 0, {}, {}); }, {}},
      {"select polygon", [](CEventMngr& m, Inputs& in) { return m.RecordPolygonSelect(0, 0, 2, in.points, 3); }, {L, K{10, 18}}},
      {"paste into a layer", [](CEventMngr& m, Inputs& in) { return m.RecordImagePaste(0, in.image, nullptr, {}, PixelsCode::kPaste); }, {L, K{12, 0}}},
      {"paste as a new layer", [](CEventMngr& m, Inputs& in) { return m.RecordImagePaste(1, in.image, nullptr, "貼り付け", PixelsCode::kPasteAsNewLayer); }, {L, K{12, 1}}},
      {"open an image", [](CEventMngr& m, Inputs& in) { return m.RecordImagePaste(0, in.image, nullptr, {}, PixelsCode::kOpen); }, {L, K{12, 2}}},
      {"image, unlisted code", [](CEventMngr& m, Inputs& in) { return m.RecordImagePaste(0, in.image, nullptr, {}, static_cast<PixelsCode>(3)); }, {}},
      {"seed fill", [](CEventMngr& m, Inputs& in) { return m.RecordCoverage(0, 0, in.coverage, {6, 4}, {}, CoverageCode::kSeedFill); }, {L, K{13, 0}}},
      {"magic wand", [](CEventMngr& m, Inputs& in) { return m.RecordCoverage(0, 0, in.coverage, {6, 4}, {1, 0, 0, 0}, CoverageCode::kMagicWand); }, {L, K{13, 1}}},
      {"magic eraser", [](CEventMngr& m, Inputs& in) { return m.RecordCoverage(0, 0, in.coverage, {6, 4}, {}, CoverageCode::kMagicEraser); }, {L, K{13, 4}}},
      {"coverage, extended code", [](CEventMngr& m, Inputs& in) { return m.RecordCoverage(0, 0, in.coverage, {}, {}, CoverageCode::kSeedFillPlaced); }, {}},
      {"empty coverage", [](CEventMngr& m, Inputs& in) { return m.RecordCoverage(0, 0, in.empty, {}, {}, CoverageCode::kSeedFill); }, {}},
      {"seed fill, extended", [](CEventMngr& m, Inputs& in) { return m.RecordCoverageEx(0, 0, in.coverage, {1, 2}, {3, 4}, {5, 6}, {}, CoverageCode::kSeedFillPlaced); }, {L, K{13, 2}}},
      {"magic wand, extended", [](CEventMngr& m, Inputs& in) { return m.RecordCoverageEx(0, 0, in.coverage, {}, {}, {}, {}, CoverageCode::kMagicWandPlaced); }, {L, K{13, 3}}},
      {"magic eraser, extended", [](CEventMngr& m, Inputs& in) { return m.RecordCoverageEx(0, 0, in.coverage, {}, {}, {}, {}, CoverageCode::kMagicEraserPlaced); }, {L, K{13, 5}}},
      {"extended coverage, plain code", [](CEventMngr& m, Inputs& in) { return m.RecordCoverageEx(0, 0, in.coverage, {}, {}, {}, {}, CoverageCode::kSeedFill); }, {}},
      {"text", [](CEventMngr& m, Inputs& in) { return m.RecordText(0, 0, CoverageCode::kFillText, 2, 3, in.fontRecord, "ＭＳ ゴシック", 0, {4, 5}, in.coverage); }, {K{0, 32}, K{0, 33}, L, K{13, 16}}},
      {"text as selection", [](CEventMngr& m, Inputs& in) { return m.RecordText(0, 0, CoverageCode::kSelectText, 2, 3, in.fontRecord, "Arial", 0, {4, 5}, in.coverage); }, {K{0, 32}, K{0, 33}, L, K{13, 17}}},
      {"text, other code", [](CEventMngr& m, Inputs& in) { return m.RecordText(0, 0, CoverageCode::kMagicWand, 2, 3, in.fontRecord, "Arial", 0, {}, in.coverage); }, {}},
      {"text without coverage", [](CEventMngr& m, Inputs& in) { return m.RecordText(0, 0, CoverageCode::kFillText, 2, 3, in.fontRecord, "Arial", 0, {}, in.empty); }, {}},
      {"colour range", [](CEventMngr& m, Inputs& in) { return m.RecordColorRange(0, 0, 1, in.coverage, in.points, 3, in.rangeRecord); }, {K{0, 136}, L, K{13, 32}}},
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
  source.hasGradation = true;
  source.gradation.stops.assign(48, 0x11);
  return m.RecordFilter0(0, 0, 0);
}

class RecordingOps : public testing::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    ASSERT_TRUE(Warm(m, source));
  }
  Inputs in;
};

TEST(RecordingOpsTable, EveryOperationWritesItsPackets) {
  fakes::ScopedFakeHost host;
  for (const OpCase& c : OpCases()) {
    SCOPED_TRACE(c.name);
    testing::FakeRecordSource source;
    CEventMngr m(nullptr, CEventMngr::kDocumentExpectedBytes, CEventMngr::kDocumentSegmentSize);
    Inputs in;
    ASSERT_TRUE(testing::StartRecorder(m, source));
    ASSERT_TRUE(Warm(m, source));
    const int32_t steps = m.StepCount();
    const uint32_t mark = m.WritePos();
    const bool ok = c.op(m, in);
    if (c.packets.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(m.WritePos(), mark);
      EXPECT_EQ(m.StepCount(), steps);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.StepCount(), steps + 1);
    EXPECT_EQ(m.CommittedEnd(), m.WritePos());
    const std::vector<Packet> packets = testing::PacketsOf(m, mark, m.WritePos());
    EXPECT_EQ(testing::KindsOf(packets), c.packets);
    for (const Packet& p : packets) {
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
  ASSERT_TRUE(m.WriteEndMarker());
  const uint32_t end = m.WritePos();
  for (const OpCase& c : OpCases()) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const bool ok = c.op(m, in);
    EXPECT_EQ(ok, name == "new canvas" || name == "recording start");
    EXPECT_EQ(m.WritePos(), end);
  }
  EXPECT_FALSE(m.InStroke());
}

// ---- block bytes ----------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  Op op;
  Kind kind;
  std::vector<uint8_t> bytes;  // block and payload
};

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(RecordingOps, BlockBytesOfEachLayout) {
  source.layers[1].blendRow = 7;
  source.layers[1].density = 90;
  source.layers[1].protectAlpha = true;
  const std::vector<LayoutCase> cases = {
      {"canvas size", [](CEventMngr& m, Inputs&) { return m.RecordCanvasSize(900, 700, 4, 1); }, {2, 2},
       Block(10).U8(0, 4).U8(1, 1).U32(2, 900).U32(6, 700).bytes()},
      {"resolution", [](CEventMngr& m, Inputs&) { return m.RecordResolution(900, 700, 5, ImageCode::kResample); }, {2, 9},
       Block(10).U16(0, 5).U32(2, 900).U32(6, 700).bytes()},
      {"trim", [](CEventMngr& m, Inputs&) { return m.RecordTrimImage(1, {-1, 2, 30, 40}); }, {2, 6},
       Block(18).U16(0, 1).U32(2, 0xFFFFFFFF).U32(6, 2).U32(10, 30).U32(14, 40).bytes()},
      {"merge visible", [](CEventMngr& m, Inputs&) { return m.RecordMergeVisible(ImageCode::kMergeVisible, 1, 2, 0x0503, 0); }, {2, 10},
       Block(12).U16(0, 1).U16(2, 2).U8(4, 3).U8(5, 5).bytes()},
      {"visibility", [](CEventMngr& m, Inputs&) { return m.RecordVisibilityOp(1, 1, ImageCode::kShowAllLayers); }, {2, 24},
       Block(4).U16(0, 1).U16(2, 1).bytes()},
      {"insert layer", [](CEventMngr& m, Inputs&) { return m.RecordInsertLayer(2, 80, 60, 3, 200, true, true); }, {4, 0},
       Block(14).U16(0, 2).U32(2, 80).U32(6, 60).U8(10, 3).U8(11, 200).U16(12, 3).bytes()},
      {"new layer", [](CEventMngr& m, Inputs&) { return m.RecordNewLayer(2, 80, 60, 3, 200, 0xFF00FF00, "abc", false, true); }, {4, 11},
       Cat(Block(42).U16(0, 2).U32(2, 80).U32(6, 60).U8(18, 3).U8(19, 200).U16(20, 2).U32(22, 0xFF00FF00).U16(40, 4).bytes(),
           {'a', 'b', 'c', 0})},
      {"layer and a value", [](CEventMngr& m, Inputs&) { return m.RecordLayerOp(1, -1, LayerCode::kMoveTo); }, {4, 4},
       Block(4).U16(0, 1).U16(2, 0xFFFF).bytes()},
      {"layer and values", [](CEventMngr& m, Inputs&) { return m.RecordLayerOpWithValues(1, 2, LayerCode::kScale, 300, 400); }, {4, 39},
       Block(12).U16(0, 1).U16(2, 2).U32(4, 300).U32(8, 400).bytes()},
      {"offset with options", [](CEventMngr& m, Inputs&) { return m.RecordOffsetLayerEx(1, 3, 2, -5, 6); }, {4, 7},
       Block(12).U16(0, 1).U8(2, 3).U8(3, 2).U32(4, 0xFFFFFFFB).U32(8, 6).bytes()},
      {"offset layer and mask", [](CEventMngr& m, Inputs&) { return m.RecordOffsetLayerAndMaskEx(1, 2, {-5, 6}, 9); }, {4, 13},
       Block(20).U16(0, 1).U16(2, 2).U32(4, 0xFFFFFFFB).U32(8, 6).U32(12, 9).bytes()},
      // The layer's attributes with the new value put in.
      {"density", [](CEventMngr& m, Inputs&) { return m.RecordDensity(1, 40); }, {4, 17},
       Block(6).U16(0, 1).U8(2, 7).U8(3, 40).U16(4, 3).bytes()},
      {"dither", [](CEventMngr& m, Inputs&) { return m.RecordDither(1, true, 0xCAFE, 9); }, {4, 21},
       Block(18).U16(0, 1).U8(2, 7).U8(3, 90).U16(4, 0x13).U8(6, 9).U32(8, 0xCAFE).bytes()},
      // Names in the build's code page (CP932 here), terminated and padded.
      {"rename layer", [](CEventMngr& m, Inputs&) { return m.RecordRenameLayer(1, "線画"); }, {4, 19},
       Cat(Block(4).U16(0, 1).U16(2, 6).bytes(), {0x90, 0xFC, 0x89, 0xE6, 0, 0})},
      {"rename mask, unmapped character", [](CEventMngr& m, Inputs&) { return m.RecordRenameMask(3, "a\u00e9"); }, {10, 12},
       Cat(Block(4).U16(0, 3).U16(2, 4).bytes(), {'a', '?', 0, 0})},
      {"link", [](CEventMngr& m, Inputs& in) { return m.RecordLinkChange(1, true, in.levelsBefore, in.levelsAfter, 3); }, {5, 0},
       Cat(Block(24).U16(0, 1).U16(2, 3).U8(6, 1).U8(7, 2).U32(12, 6).bytes(), {0, 0, 1, 0, 1, 1})},
      {"link group", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOp(LinkCode::kGroupVisibility, 1, 2, 0x00050001, 0); }, {5, 16},
       Block(12).U16(0, 1).U16(2, 2).U16(4, 1).U16(6, 5).bytes()},
      {"link group offset", [](CEventMngr& m, Inputs&) { return m.RecordLinkGroupOpEx(LinkCode::kOffset, 1, 0xFFFF, {-2, 3}, 4, 5); }, {5, 9},
       Block(20).U16(0, 1).U16(2, 0xFFFF).U32(4, 0xFFFFFFFE).U32(8, 3).U32(12, 4).U32(16, 5).bytes()},
      {"fill", [](CEventMngr& m, Inputs&) { return m.RecordFill(1, 0x00ABCDEF, FillCode::kRectangle, {-1, 2}, {30, 40}); }, {6, 1},
       Block(22).U16(0, 1).U32(2, 0xABCDEF).U32(6, 0xFFFFFFFF).U32(10, 2).U32(14, 30).U32(18, 40).bytes()},
      {"polygon fill", [](CEventMngr& m, Inputs& in) { return m.RecordPolygonFill(1, 2, in.points); }, {6, 4},
       Cat(Block(4).U16(0, 1).U16(2, 2).bytes(), Block(16).U32(0, 1).U32(4, 2).U32(8, 30).U32(12, 4).bytes())},
      {"mask, short", [](CEventMngr& m, Inputs&) { return m.RecordMaskOp(1, 2, MaskCode::kDuplicate); }, {10, 4},
       Block(4).U16(0, 1).U16(2, 2).bytes()},
      {"mask, long", [](CEventMngr& m, Inputs&) { return m.RecordMaskOpWithValues(1, 2, MaskCode::kCombine, 3, 1); }, {10, 9},
       Block(12).U16(0, 1).U16(2, 2).U32(4, 3).U32(8, 1).bytes()},
      // The two points exactly as the selection command received them.
      {"select rect", [](CEventMngr& m, Inputs&) { return m.RecordSelectShape(1, 2, MaskCode::kSelectRectangle, 3, {40, 30}, {-5, 2}); }, {10, 16},
       Block(22).U16(0, 1).U16(2, 2).U8(4, 3).U32(6, 40).U32(10, 30).U32(14, 0xFFFFFFFB).U32(18, 2).bytes()},
      {"select polygon", [](CEventMngr& m, Inputs& in) { return m.RecordPolygonSelect(1, 2, 1, in.points + 1, 1); }, {10, 18},
       Cat(Block(8).U16(0, 1).U16(2, 2).U8(4, 1).U16(6, 1).bytes(), Block(8).U32(0, 30).U32(4, 4).bytes())},
      {"filter parameters in order", [](CEventMngr& m, Inputs&) { return m.RecordFilter16(1, 2, 3, 10, 20, 30, 40); }, {34, 3},
       Block(20).U16(0, 1).U16(2, 2).U32(4, 10).U32(8, 20).U32(12, 30).U32(16, 40).bytes()},
      {"extended filter", [](CEventMngr& m, Inputs& in) { return m.RecordFilter50(74, in.filterRecord, in.filterPayload); }, {38, 74},
       Cat(std::vector<uint8_t>(in.filterRecord, in.filterRecord + 50), {1, 2, 3, 4, 5, 6})},
      {"floor filter", [](CEventMngr& m, Inputs& in) { in.floorRecord[43] = 0; return m.RecordFloorFilter(1, 2, in.floorRecord, {0x10048, nullptr, {}}, {96, nullptr, {}}); }, {38, 40},
       [] {
         Inputs fresh;
         fresh.floorRecord[43] = 0;
         return Cat(Block(50).U16(0, 1).U16(2, 2).U16(4, 63).U16(6, 1).U16(8, 63).U16(18, 0x48).U16(20, 96).bytes(),
                    std::vector<uint8_t>(fresh.floorRecord, fresh.floorRecord + 63));
       }()},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mark();
    ASSERT_TRUE(c.op(m, in));
    EXPECT_EQ(LastSinceMark(c.kind).bytes, c.bytes);
  }
}

// The state packets carry the source's settings in their layouts.
TEST_F(RecordingOps, StatePacketsCarryTheSettings) {
  source.document.backgroundColour = 0x00112233;
  source.document.showBackgroundColour = false;
  source.document.backgroundPattern = true;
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
  source.stroke.opacity = 0.5f;
  source.stroke.width = 12.5f;
  source.stroke.minSize = 30;
  source.stroke.spacing = 0.25f;
  source.stroke.falloffKind = 2;
  source.stroke.pressureOpacity = true;
  source.stroke.usesGradation = true;
  source.renderer.curveKind = 3;
  source.renderer.hardness = 700;
  source.renderer.paintColour = 0xFF010203;
  source.renderer.size = 1250;
  source.renderer.rotation = 450;
  source.renderer.modes = {1, 2, 3, 4};
  source.renderer.values = {7, 8, 9};
  source.smoothing.pressureOpacity = true;
  source.smoothing.values = {500, 120, 80, 3, 2};
  Mark();
  ASSERT_TRUE(m.RecordFill(1, 0, FillCode::kRectangle, {}, {}));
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
  order.push_back({6, 1});
  EXPECT_EQ(KindsSinceMark(), order);
}

// Coverage: the non-zero rectangle, packed rows from the top; the extended
// form carries its three pairs.
TEST_F(RecordingOps, CoverageOfTheNonZeroRectangle) {
  Mark();
  ASSERT_TRUE(m.RecordCoverage(1, 2, in.coverage, {6, 4}, {3, 4, 5, 0x1234}, CoverageCode::kMagicWand));
  const Packet p = LastSinceMark({13, 1});
  const uint32_t packed = GetLE32(p.bytes.data() + 50);
  std::vector<uint8_t> head(p.bytes.begin(), p.bytes.begin() + 54);
  EXPECT_EQ(head, Block(54)
                      .U16(0, 1).U16(2, 2).U32(4, 64).U32(8, 48).U32(12, 6).U32(16, 4)
                      .U8(20, 1).U8(21, 3).U8(22, 4).U8(23, 5).U16(24, 0x1234)
                      .U32(26, 5).U32(30, 3).U32(34, 7).U32(38, 4)
                      .U32(42, static_cast<uint32_t>(EvenLength(packed))).U32(46, 28).U32(50, packed)
                      .bytes());
  ASSERT_EQ(p.bytes.size(), 54 + EvenLength(packed));
  if (packed & 1) {
    EXPECT_EQ(p.bytes.back(), 0);
  }
  std::vector<uint8_t> rows(28);
  uint32_t got = 0;
  ASSERT_EQ(Unpack(p.bytes.data() + 54, packed, rows.data(), 28, got), UnpackStatus::kOk);
  EXPECT_EQ(got, 28u);
  std::vector<uint8_t> want(28, 200);
  want[3 * 7 + 6] = 9;  // (11, 6) is in the last row of the rectangle
  EXPECT_EQ(rows, want);

  Mark();
  ASSERT_TRUE(m.RecordCoverageEx(1, 2, in.coverage, {1, 2}, {3, 4}, {5, 6}, {1, 2, 3, 4}, CoverageCode::kMagicWandPlaced));
  const Packet x = LastSinceMark({13, 3});
  const uint32_t xPacked = GetLE32(x.bytes.data() + 68);
  EXPECT_EQ(std::vector<uint8_t>(x.bytes.begin(), x.bytes.begin() + 72),
            Block(72)
                .U16(0, 1).U16(2, 2).U32(4, 1).U32(8, 2).U32(12, 3).U32(16, 4).U32(20, 5).U32(24, 6)
                .U8(36, 5).U8(37, 1).U8(38, 2).U8(39, 3).U16(40, 4)
                .U32(44, 5).U32(48, 3).U32(52, 7).U32(56, 4)
                .U32(60, static_cast<uint32_t>(EvenLength(xPacked))).U32(64, 28).U32(68, xPacked)
                .bytes());
}

// An image is written rows from the top whichever way its raster stores
// them, and the raster is left as it was.
TEST_F(RecordingOps, ImageRowsFromTheTop) {
  TTC bottomUp(3, 2);
  ASSERT_TRUE(bottomUp.IsValid());
  ASSERT_FALSE(bottomUp.IsTopDown());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) *PixelAddress32(bottomUp, x, y) = 0xFF000000u | (y << 8) | x;
  const std::vector<uint8_t> memoryBefore(bottomUp.Bits, bottomUp.Bits + 24);
  uint8_t attributes[72];
  for (int i = 0; i < 72; ++i) attributes[i] = static_cast<uint8_t>(i);
  Mark();
  ASSERT_TRUE(m.RecordImagePaste(1, bottomUp, attributes, "絵", PixelsCode::kPasteAsNewLayer));
  std::vector<uint8_t> expected =
      Block(22).U16(0, 1).U32(2, 3).U32(6, 2).U8(10, 32).U8(11, 1).U32(12, 72 + 4 + 24).U16(16, 4).U32(18, 24).bytes();
  expected.insert(expected.end(), attributes, attributes + 72);
  expected.insert(expected.end(), {0x8A, 0x47, 0, 0});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const std::vector<uint8_t> pixel = Block(4).U32(0, 0xFF000000u | (y << 8) | x).bytes();
      expected.insert(expected.end(), pixel.begin(), pixel.end());
    }
  EXPECT_EQ(LastSinceMark({12, 1}).bytes, expected);
  EXPECT_EQ(std::vector<uint8_t>(bottomUp.Bits, bottomUp.Bits + 24), memoryBefore);
}

}  // namespace
}  // namespace kp
