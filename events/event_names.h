// Display names and glyphs of the recorded operations, for the event log and
// the debugging dump (both from the packets' descriptions, events/
// packet_list.h), and two small builders of packet blocks.
#pragma once

#include <cstdint>
#include <string>

namespace kp {

// The display text of a packet kind; empty when the kind has no name (stroke
// begins, unknown pairs). The texts are the program's Japanese texts.
void EventName(uint8_t category, uint8_t code, std::string& text);
std::string EventName(uint8_t category, uint8_t code);

// The tool glyph ordinal shown beside a packet kind in the event log;
// kEventGlyphMenu when the kind has none of its own.
inline constexpr int kEventGlyphMenu = 86;
int EventGlyph(uint8_t category, uint8_t code);

// The ordinals of the tool glyph set that packets show (events/packet_list.h
// names them without the k).
namespace event_glyph {
inline constexpr int kMenu = kEventGlyphMenu, kSeedEraser = 3, kDrawLocus = 18,
                     kFillRectangle = 24, kFillEllipse = 25, kFillPolygon = 26, kSeedFill = 28,
                     kGradient = 29, kSelectRectangle = 30, kSelectEllipse = 31,
                     kSelectPolygon = 32, kMagicWand = 34, kMoveLayer = 35,
                     kMoveLayerWithSelection = 36, kFillText = 37, kSelectText = 38,
                     kDensity = 44, kCreate = 45, kDelete = 46, kProtectAlpha = 79;
}  // namespace event_glyph

// True for the stroke categories: the begins 16, 20..24, 48, 49 and the point
// batches 17, 18.
bool IsStrokeEventKind(uint8_t category);

// The 12-byte block of (0,5) (value 0) and (0,40) (value: the stops' byte
// length) from a gradation's attributes: zeroes the block, puts the shape,
// colour map and repeat mode bytes at 0..2, the low 16 bits of the repeat
// count at 4 and the value at 6.
void BuildGradAttrBlock(uint8_t block[12], uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                        int32_t repeatCount, uint16_t value);

// The 50-byte extended filter record: zeroed, then layer at 0, mask at 2,
// element count × element size (16 bits) at 4, the count at 6 and the size at 8.
void InitExtEventParams(uint8_t record[50], uint16_t layer, uint16_t mask, uint16_t elementCount,
                        uint16_t elementSize);

}  // namespace kp
