// The table of the packets' descriptions (events/packet_list.h), and the
// index every measured packet is looked up in.
#include <array>

#include "events/event_names.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "events/packet_codecs_stroke.h"
#include "events/packet_format.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Builds one row at compile time: the codec type supplies the length rule and the tag address, the
// arguments the rest. Rows that pass no validBit keep -1, meaning no valid bit.
template <class Codec>
constexpr TPacketKind Described(uint8_t category, uint8_t code, TextId name, int glyph,
                                int8_t validBit = -1) {
  TPacketKind kind;
  kind.category = category;
  kind.code = code;
  kind.rule = PacketLengthRuleOf<Codec>();
  kind.named = true;
  kind.name = name;
  kind.glyph = glyph;
  kind.validBit = validBit;
  kind.codec = &kPacketCodecTag<Codec>;
  return kind;
}

constexpr TPacketKind StrokeBegin(uint8_t category) {
  TPacketKind kind = Described<SStrokeBeginPacket>(category, CodeByte(StrokeBeginCode::kBegin),
                                                   TextId{}, event_glyph::kDrawLocus);
  // Described sets named to true, so it has to be cleared afterwards; the empty TextId above only
  // fills the argument.
  kind.named = false;  // the stroke is named by its points
  return kind;
}

constexpr TPacketKind PointBatch(uint8_t category) {
  TPacketKind kind =
      Described<SPointBatchPacket>(category, 0, TextId::EventStroke, event_glyph::kDrawLocus);
  // The 0 passed above is not a code to match: with this flag MakeIndex points all 256 codes of
  // the category at this row.
  kind.everyCode = true;
  return kind;
}

// Code is pasted into the text's name, so the list must give it as a plain number: X(kPressure,
// 13, SStateFlagsPacket, 7) takes TextId::EventState13 and valid bit 7. Name is dropped here.
#define KP_STATE_KIND(Name, Code, Codec, Bit) \
  Described<Codec>(evcat::kState, Code, TextId::EventState##Code, kEventGlyphMenu, Bit),
#define KP_KIND(Category, Prefix, Name, Code, Codec, Glyph) \
  Described<Codec>(evcat::Category, Code, TextId::Event##Prefix##Code, event_glyph::k##Glyph),
#define KP_IMAGE_KIND(...) KP_KIND(kImage, Image, __VA_ARGS__)
#define KP_LAYER_KIND(...) KP_KIND(kLayer, Layer, __VA_ARGS__)
#define KP_LINK_KIND(...) KP_KIND(kLink, Link, __VA_ARGS__)
#define KP_FILL_KIND(...) KP_KIND(kFill, Fill, __VA_ARGS__)
#define KP_MASK_KIND(...) KP_KIND(kMask, Mask, __VA_ARGS__)
#define KP_PIXELS_KIND(...) KP_KIND(kPixels, Pixels, __VA_ARGS__)
#define KP_COVERAGE_KIND(...) KP_KIND(kCoverage, Coverage, __VA_ARGS__)
#define KP_STROKE_BEGIN_KIND(Category) StrokeBegin(evcat::Category),
#define KP_POINT_BATCH_KIND(Category) PointBatch(evcat::Category),

// Each expansion ends with its own comma, so the lists join without separators.
constexpr TPacketKind kKinds[] = {
    KP_STATE_PACKETS(KP_STATE_KIND)            //
    KP_IMAGE_PACKETS(KP_IMAGE_KIND)            //
    KP_LAYER_PACKETS(KP_LAYER_KIND)            //
    KP_LINK_PACKETS(KP_LINK_KIND)              //
    KP_FILL_PACKETS(KP_FILL_KIND)              //
    KP_MASK_PACKETS(KP_MASK_KIND)              //
    KP_PIXELS_PACKETS(KP_PIXELS_KIND)          //
    KP_COVERAGE_PACKETS(KP_COVERAGE_KIND)      //
    KP_STROKE_BEGIN_CATEGORIES(KP_STROKE_BEGIN_KIND)  //
    KP_POINT_BATCH_CATEGORIES(KP_POINT_BATCH_KIND)    //
};

#undef KP_STATE_KIND
#undef KP_KIND
#undef KP_IMAGE_KIND
#undef KP_LAYER_KIND
#undef KP_LINK_KIND
#undef KP_FILL_KIND
#undef KP_MASK_KIND
#undef KP_PIXELS_KIND
#undef KP_COVERAGE_KIND
#undef KP_STROKE_BEGIN_KIND
#undef KP_POINT_BATCH_KIND

// The index: for each category below kIndexedCategories, the place of its
// codes (0 for a category without descriptions), then one byte per code:
// 0, or the description's place in kKinds + 1.
constexpr size_t kIndexedCategories = 64;
// A slot holds place + 1 in one byte, with 0 kept for "none"; this bound stops the cast in
// MakeIndex from wrapping.
static_assert(std::size(kKinds) < 255);

struct TKindIndex {
  std::array<uint8_t, kIndexedCategories> page{};
  // Page 0 is never handed out and stays all zero, so a category without descriptions finds 0 for
  // every code. That leaves 20 pages to use.
  std::array<std::array<uint8_t, 256>, 1 + 20> codes{};
  bool twice = false;  // a pair described twice
  bool full = false;   // more categories than pages
};

// Gives each category a page when its first row turns up. Trouble is only flagged here, and the
// static_asserts below turn the flags into build errors.
constexpr TKindIndex MakeIndex() {
  TKindIndex index;
  uint8_t pages = 0;
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const TPacketKind& kind = kKinds[i];
    if (kind.category >= kIndexedCategories) {
      index.full = true;
      continue;
    }
    uint8_t& page = index.page[kind.category];
    if (page == 0) {
      if (pages + 1u >= index.codes.size()) {
        index.full = true;
        continue;
      }
      page = ++pages;
    }
    auto& codes = index.codes[page];
    // The counter is wider than a byte so that it can pass 255 and end the loop. An ordinary row
    // runs once, for its own code.
    for (unsigned code = kind.everyCode ? 0 : kind.code;
         code <= (kind.everyCode ? 255u : kind.code); ++code) {
      if (codes[code] != 0) index.twice = true;
      codes[code] = static_cast<uint8_t>(i + 1);
    }
  }
  return index;
}

constexpr TKindIndex kIndex = MakeIndex();
static_assert(!kIndex.twice, "a pair is described twice in events/packet_list.h");
static_assert(!kIndex.full, "the index needs more pages for the categories described");

}  // namespace

// Returns null for a category of 64 or more and for a pair without a description. For (0, 2), the
// second state row, the slot is 2 and the result is &kKinds[1]. The pointer stays valid for the
// whole run, as the table is static.
const TPacketKind* FindPacketKind(uint8_t category, uint8_t code) {
  if (category >= kIndexedCategories) return nullptr;
  const uint8_t slot = kIndex.codes[kIndex.page[category]][code];
  return slot ? &kKinds[slot - 1] : nullptr;
}

std::span<const TPacketKind> PacketKinds() { return kKinds; }

}  // namespace kp
