// The codecs of the fills and of the mask and selection packets without a
// document: the length table, byte round trips, the point lists as views
// and the lengths the player refuses.
#include <gtest/gtest.h>

#include "events/packet_codecs_mask.h"
#include "events/tests/codec_rows.h"

namespace kp {
namespace {

using codec_rows::CodecRow;
using codec_rows::DecodeBytes;
using codec_rows::EncodedOf;
using codec_rows::PayloadRowOf;
using codec_rows::RowBytes;
using codec_rows::RowOf;

// Rows for both tests below. The payload packets carry a length field; the loops add the codes
// that share one fixed packet type and differ only in their code byte. A code left out here is
// checked by neither test.
std::vector<CodecRow> FillAndMaskRows() {
  // The two point lists count points, not bytes, hence the closing 8, the size of a point: 24
  // payload bytes are three points and 16 are two. The rename row counts bytes and needs no unit.
  std::vector<CodecRow> rows = {
      PayloadRowOf<SPolygonFillPacket>(evcat::kFill, CodeByte(FillCode::kPolygon),
                                       evp::polygon_fill::kCount, false, 24, {}, 8),
      PayloadRowOf<SRenameMaskPacket>(evcat::kMask, CodeByte(MaskCode::kRename),
                                      evp::rename_mask::kNameLength, false, 6),
      PayloadRowOf<SSelectPolygonPacket>(evcat::kMask, CodeByte(MaskCode::kSelectPolygon),
                                         evp::select_polygon::kCount, false, 16, {}, 8),
  };
  for (FillCode code : {FillCode::kFill, FillCode::kRectangle, FillCode::kGradation,
                        FillCode::kEllipse, FillCode::kFillPlaced, FillCode::kEllipsePlaced})
    rows.push_back(RowOf<SFillPacket>(evcat::kFill, CodeByte(code)));
  for (MaskCode code :
       {MaskCode::kNew, MaskCode::kCancelSelection, MaskCode::kDelete, MaskCode::kInvertSelection,
        MaskCode::kDuplicate, MaskCode::kSelect, MaskCode::kTrimToCanvas,
        MaskCode::kLayerFromSelection, MaskCode::kSelectAll, MaskCode::kSelectionToLayerAlpha})
    rows.push_back(RowOf<SMaskShortPacket>(evcat::kMask, CodeByte(code)));
  for (MaskCode code :
       {MaskCode::kMove, MaskCode::kOffset, MaskCode::kCombine, MaskCode::kInflateOnePixel,
        MaskCode::kSelectionOutline, MaskCode::kSelectionUse, MaskCode::kNewFromLayer,
        MaskCode::kLayerFromSelectionEx, MaskCode::kExpand, MaskCode::kShrink})
    rows.push_back(RowOf<SMaskLongPacket>(evcat::kMask, CodeByte(code)));
  for (MaskCode code :
       {MaskCode::kSelectRectangle, MaskCode::kSelectEllipse, MaskCode::kSelectEllipsePlaced})
    rows.push_back(RowOf<SSelectShapePacket>(evcat::kMask, CodeByte(code)));
  return rows;
}

TEST(MaskPacketCodecs, AgreeWithTheLengthTableAndTheNames) {
  codec_rows::ExpectRowsAgreeWithTheLengthTable(FillAndMaskRows());
}

TEST(MaskPacketCodecs, WhatDecodesEncodesBackToTheSameBytes) {
  codec_rows::ExpectRowsRoundTripBytes(FillAndMaskRows());
}

// The points come back as the recorder's point list wrote them, read in
// place; the limits of an int survive.
TEST(MaskPacketCodecs, PointListsAreViewsOfThePayload) {
  const TPoint points[] = {{INT32_MIN, 0}, {-1, INT32_MAX}, {7, -7}};
  // The packets hold views of this vector, so it has to outlive both polygon and fill.
  const std::vector<uint8_t> payload = PointListBytes(points, 3);
  SSelectPolygonPacket polygon;
  polygon.layer = 2;
  // With all sixteen bits set, a mask read back sign-extended would come out as -1 and fail the
  // check below.
  polygon.mask = 0xFFFF;
  polygon.combine = 3;
  polygon.points.bytes = payload;
  const RowBytes bytes = EncodedOf(polygon);
  // No count was set above: the encoder derives it from the view, 24 bytes at 8 a point giving 3.
  EXPECT_EQ(GetLE16(bytes.data() + evp::select_polygon::kCount), 3);
  SSelectPolygonPacket back;
  ASSERT_EQ(SSelectPolygonPacket::Decode(bytes, back), PacketDecode::kOk);
  // Equal addresses show that Decode copied nothing. The decoded points are therefore good only
  // while the encoded bytes live.
  EXPECT_EQ(back.points.bytes.data(), bytes.data() + SSelectPolygonPacket::kBlock);
  // Asserted rather than expected, because the loop indexes three points and must not run past a
  // shorter list.
  ASSERT_EQ(back.points.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.points[i].x, points[i].x);
    EXPECT_EQ(back.points[i].y, points[i].y);
  }
  EXPECT_EQ(back.mask, 0xFFFF);
  EXPECT_EQ(back.combine, 3);

  SPolygonFillPacket fill;
  fill.points.bytes = payload;
  const RowBytes fillBytes = EncodedOf(fill);
  SPolygonFillPacket fillBack;
  ASSERT_EQ(SPolygonFillPacket::Decode(fillBytes, fillBack), PacketDecode::kOk);
  // Here the points are read through the copying accessor instead of the index operator used for
  // the polygon.
  EXPECT_EQ(fillBack.points.ToVector().size(), 3u);
  EXPECT_EQ(fillBack.points.ToVector()[1].y, INT32_MAX);
  // No points at all is a block alone.
  EXPECT_EQ(DecodeBytes<SPolygonFillPacket>(EncodedOf(SPolygonFillPacket{})), PacketDecode::kOk);

  SFillPacket rect{1, 0xFF00FF00u, {INT32_MIN, -1}, {INT32_MAX, 0}};
  SFillPacket rectBack;
  // The encoded bytes are a temporary that ends with this statement. That suits this packet, whose
  // corners and value are plain fields; a packet with views needs named bytes, as above.
  ASSERT_EQ(SFillPacket::Decode(EncodedOf(rect), rectBack), PacketDecode::kOk);
  EXPECT_EQ(rectBack.first.x, INT32_MIN);
  EXPECT_EQ(rectBack.second.x, INT32_MAX);
  EXPECT_EQ(rectBack.value, 0xFF00FF00u);
}

// A count or name length that does not match the payload is refused as a
// size fault, however large the count.
TEST(MaskPacketCodecs, CountsThatDisagreeWithThePayloadAreRefused) {
  // The packet types differ, so each case carries its decoder as a function, together with the
  // block size and the offset of the count to overwrite.
  struct Case {
    const char* what;
    uint16_t count;
    size_t payload;
    std::function<PacketDecode(const RowBytes&)> decode;
    uint32_t block, countField;
  };
  // Each count claims a size other than the payload's. Three points need 24 bytes and get 16; one
  // point needs 8 and gets 12 or 16; 0xFFFF points need 524280 and get 0 or 8. The rename cases
  // claim 8 bytes of 6 and 2 of 4, so both too long and too short are refused.
  const Case cases[] = {
      {"fill: one point short", 3, 16, DecodeBytes<SPolygonFillPacket>, SPolygonFillPacket::kBlock, evp::polygon_fill::kCount},
      {"fill: the largest count, no points", 0xFFFF, 0, DecodeBytes<SPolygonFillPacket>, SPolygonFillPacket::kBlock, evp::polygon_fill::kCount},
      {"fill: half a point over", 1, 12, DecodeBytes<SPolygonFillPacket>, SPolygonFillPacket::kBlock, evp::polygon_fill::kCount},
      {"select: one point over", 1, 16, DecodeBytes<SSelectPolygonPacket>, SSelectPolygonPacket::kBlock, evp::select_polygon::kCount},
      {"select: the largest count", 0xFFFF, 8, DecodeBytes<SSelectPolygonPacket>, SSelectPolygonPacket::kBlock, evp::select_polygon::kCount},
      {"rename: name longer than the payload", 8, 6, DecodeBytes<SRenameMaskPacket>, SRenameMaskPacket::kBlock, evp::rename_mask::kNameLength},
      {"rename: payload past the name", 2, 4, DecodeBytes<SRenameMaskPacket>, SRenameMaskPacket::kBlock, evp::rename_mask::kNameLength},
  };
  for (const Case& c : cases) {
    // Everything but the count stays zero, which leaves the count as the one thing that disagrees
    // with the size.
    RowBytes bytes(c.block + c.payload, 0);
    PutLE16(bytes.data() + c.countField, c.count);
    EXPECT_EQ(c.decode(bytes), PacketDecode::kBadSize) << c.what;
  }
}

}  // namespace
}  // namespace kp
