/*
 * Turns an event's category and code into a display name and a glyph number, and fills two binary
 * parameter blocks for events. For names, the category picks a table, the table maps the code to a
 * text id, and Text() supplies the string. Glyphs come from a separate nested switch that shares
 * nothing with the name tables, so a new event code has to be added in both places to get a name
 * and its own glyph. The block builders write into memory owned by the caller. The code keeps no
 * mutable state, so the functions can be called in any order.
 */
#include "events/event_names.h"

#include <cstring>

#include "events/packet_codecs_state.h"
#include "events/packet_format.h"
#include "raster/texts.h"

namespace kp {
namespace {

// One row of a name table. Rows hold a text id rather than a string, so the tables are
// compile-time constants and the string is fetched through Text() on each lookup.
struct NameEntry {
  // Has meaning only within its own table: code 0 appears in the state, image, layer, link, fill,
  // mask, pixel and coverage tables with a different text in each.
  uint8_t code;
  TextId text;
};

// State packets
constexpr NameEntry kStateNames[] = {
    {0, TextId::EventState0},
    {2, TextId::EventState2},
    {3, TextId::EventState3},
    {4, TextId::EventState4},
    {5, TextId::EventState5},
    {8, TextId::EventState8},
    {12, TextId::EventState12},
    {13, TextId::EventState13},
    {16, TextId::EventState16},
    {17, TextId::EventState17},
    {18, TextId::EventState18},
    {32, TextId::EventState32},
    {33, TextId::EventState33},
    {36, TextId::EventState36},
    {37, TextId::EventState37},
    {40, TextId::EventState40},
    {44, TextId::EventState44},
    {45, TextId::EventState45},
    {48, TextId::EventState48},
    {50, TextId::EventState50},
    {52, TextId::EventState52},
    {53, TextId::EventState53},
    {56, TextId::EventState56},
    {57, TextId::EventState57},
    {58, TextId::EventState58},
    {60, TextId::EventState60},
    {128, TextId::EventState128},
    {129, TextId::EventState129},
    {136, TextId::EventState136},
};
// Image-wide commands and markers
constexpr NameEntry kImageNames[] = {
    {0, TextId::EventImage0},
    {1, TextId::EventImage1},
    {2, TextId::EventImage2},
    {3, TextId::EventImage3},
    {4, TextId::EventImage4},
    {5, TextId::EventImage5},
    {6, TextId::EventImage6},
    {7, TextId::EventImage7},
    {8, TextId::EventImage8},
    {9, TextId::EventImage9},
    {10, TextId::EventImage10},
    {16, TextId::EventImage16},
    {17, TextId::EventImage17},
    {18, TextId::EventImage18},
    {19, TextId::EventImage19},
    {24, TextId::EventImage24},
    {25, TextId::EventImage25},
    {26, TextId::EventImage26},
    {32, TextId::EventImage32},
    {33, TextId::EventImage33},
    {34, TextId::EventImage34},
    {35, TextId::EventImage35},
    {254, TextId::EventImage254},
    {255, TextId::EventImage255},
};
// Layers
constexpr NameEntry kLayerNames[] = {
    {0, TextId::EventLayer0},
    {1, TextId::EventLayer1},
    {2, TextId::EventLayer2},
    {3, TextId::EventLayer3},
    {4, TextId::EventLayer4},
    {5, TextId::EventLayer5},
    {6, TextId::EventLayer6},
    {7, TextId::EventLayer7},
    {8, TextId::EventLayer8},
    {9, TextId::EventLayer9},
    {10, TextId::EventLayer10},
    {11, TextId::EventLayer11},
    {12, TextId::EventLayer12},
    {13, TextId::EventLayer13},
    {16, TextId::EventLayer16},
    {17, TextId::EventLayer17},
    {18, TextId::EventLayer18},
    {19, TextId::EventLayer19},
    {20, TextId::EventLayer20},
    {21, TextId::EventLayer21},
    {24, TextId::EventLayer24},
    {25, TextId::EventLayer25},
    {32, TextId::EventLayer32},
    {33, TextId::EventLayer33},
    {34, TextId::EventLayer34},
    {35, TextId::EventLayer35},
    {36, TextId::EventLayer36},
    {37, TextId::EventLayer37},
    {38, TextId::EventLayer38},
    {39, TextId::EventLayer39},
    {48, TextId::EventLayer48},
    {49, TextId::EventLayer49},
    {50, TextId::EventLayer50},
    {51, TextId::EventLayer51},
};
// Link groups
constexpr NameEntry kLinkNames[] = {
    {0, TextId::EventLink0},
    {1, TextId::EventLink1},
    {8, TextId::EventLink8},
    {9, TextId::EventLink9},
    {10, TextId::EventLink10},
    {11, TextId::EventLink11},
    {12, TextId::EventLink12},
    {13, TextId::EventLink13},
    {16, TextId::EventLink16},
};
// Fills
constexpr NameEntry kFillNames[] = {
    {0, TextId::EventFill0},
    {1, TextId::EventFill1},
    {2, TextId::EventFill2},
    {3, TextId::EventFill3},
    {4, TextId::EventFill4},
    {5, TextId::EventFill5},
    {6, TextId::EventFill6},
};
// Masks and selections
constexpr NameEntry kMaskNames[] = {
    {0, TextId::EventMask0},
    {1, TextId::EventMask1},
    {2, TextId::EventMask2},
    {3, TextId::EventMask3},
    {4, TextId::EventMask4},
    {5, TextId::EventMask5},
    {6, TextId::EventMask6},
    {7, TextId::EventMask7},
    {8, TextId::EventMask8},
    {9, TextId::EventMask9},
    {10, TextId::EventMask10},
    {11, TextId::EventMask11},
    {12, TextId::EventMask12},
    {13, TextId::EventMask13},
    {14, TextId::EventMask14},
    {16, TextId::EventMask16},
    {17, TextId::EventMask17},
    {18, TextId::EventMask18},
    {19, TextId::EventMask19},
    {20, TextId::EventMask20},
    {21, TextId::EventMask21},
    {22, TextId::EventMask22},
    {24, TextId::EventMask24},
    {25, TextId::EventMask25},
    {26, TextId::EventMask26},
};
// Images
constexpr NameEntry kPixelNames[] = {
    {0, TextId::EventPixels0},
    {1, TextId::EventPixels1},
    {2, TextId::EventPixels2},
};
// Coverage
constexpr NameEntry kCoverageNames[] = {
    {0, TextId::EventCoverage0},
    {1, TextId::EventCoverage1},
    {2, TextId::EventCoverage2},
    {3, TextId::EventCoverage3},
    {4, TextId::EventCoverage4},
    {5, TextId::EventCoverage5},
    {16, TextId::EventCoverage16},
    {17, TextId::EventCoverage17},
    {32, TextId::EventCoverage32},
};
// Filters, by kind
constexpr NameEntry kFilterNames[] = {
#define KP_FILTER_KIND_NAME(name, code, form) {code, TextId::EventFilter##code},
    KP_FILTER_KINDS(KP_FILTER_KIND_NAME)
#undef KP_FILTER_KIND_NAME
};

// Takes the table by array reference so that N is deduced and the loop covers exactly the rows
// present; adding a row needs no separate count.
template <size_t N>
const char* Find(const NameEntry (&table)[N], uint8_t code) {
  // The scan compares codes instead of indexing because the codes have gaps. In kStateNames, code
  // 8 is found at the sixth row, after 0, 2, 3, 4 and 5, and code 1 matches nothing. If a code
  // were listed twice, the earlier row would win.
  for (const NameEntry& e : table)
    if (e.code == code) return Text(e.text);
  // A miss yields an empty string, not null, because EventName assigns the result to a
  // std::string, which must not be given a null pointer.
  return "";
}

// Glyph ordinals of the tool glyph set.
constexpr int kGlyphSeedEraser = 3, kGlyphDrawLocus = 18, kGlyphFillRectangle = 24,
              kGlyphFillEllipse = 25, kGlyphFillPolygon = 26, kGlyphSeedFill = 28,
              kGlyphGradient = 29, kGlyphSelectRectangle = 30, kGlyphSelectEllipse = 31,
              kGlyphSelectPolygon = 32, kGlyphMagicWand = 34, kGlyphMoveLayer = 35,
              kGlyphMoveLayerWithSelection = 36, kGlyphFillText = 37, kGlyphSelectText = 38,
              kGlyphDensity = 44, kGlyphCreate = 45, kGlyphDelete = 46, kGlyphProtectAlpha = 79;

}  // namespace

// Replaces the contents of text, so a caller can reuse one string over many events. An unknown
// category or code leaves it empty rather than keeping the previous name.
void EventName(uint8_t category, uint8_t code, std::string& text) {
  const char* found = "";
  switch (category) {
    case evcat::kState: found = Find(kStateNames, code); break;
    case evcat::kImage: found = Find(kImageNames, code); break;
    case evcat::kLayer: found = Find(kLayerNames, code); break;
    case evcat::kLink: found = Find(kLinkNames, code); break;
    case evcat::kFill: found = Find(kFillNames, code); break;
    case evcat::kMask: found = Find(kMaskNames, code); break;
    case evcat::kPixels: found = Find(kPixelNames, code); break;
    case evcat::kCoverage: found = Find(kCoverageNames, code); break;
    // Both batch categories give the same stroke text whatever the code is, so no table is
    // searched.
    case evcat::kBatchMore:
    case evcat::kBatchFinal: found = Text(TextId::EventStroke); break;
    // The five filter categories share one table, so the code alone decides the name. That table
    // is generated from KP_FILTER_KINDS by pasting each code onto EventFilter, so every code
    // listed there needs a TextId enumerator ending in the same number.
    case evcat::kFilter0:
    case evcat::kFilter8:
    case evcat::kFilter16:
    case evcat::kFilter24:
    case evcat::kFilterExt: found = Find(kFilterNames, code); break;
    default: break;  // stroke begins and unknown categories have no name
  }
  text = found;
}

// Convenience form that returns a new string; the lookup itself is done by the overload above.
std::string EventName(uint8_t category, uint8_t code) {
  std::string text;
  EventName(category, code, text);
  return text;
}

// Always returns a glyph. The inner switches have no default, so an unlisted code breaks out of
// both switches and reaches the final return: layer code 1 gives kGlyphDelete, while layer code 2
// gives kEventGlyphMenu.
int EventGlyph(uint8_t category, uint8_t code) {
  switch (category) {
    case evcat::kLayer:
      switch (code) {
        case 0: case 3: case 11: return kGlyphCreate;
        case 1: return kGlyphDelete;
        case 6: case 7: return kGlyphMoveLayer;
        case 12: case 13: return kGlyphMoveLayerWithSelection;
        case 17: return kGlyphDensity;
        case 20: return kGlyphProtectAlpha;
      }
      break;
    case evcat::kLink:
      switch (code) {
        case 8: case 13: return kGlyphDelete;
        case 9: return kGlyphMoveLayer;
        case 10: return kGlyphMoveLayerWithSelection;
      }
      break;
    case evcat::kFill:
      switch (code) {
        case 1: return kGlyphFillRectangle;
        case 2: return kGlyphGradient;
        case 3: case 6: return kGlyphFillEllipse;
        case 4: return kGlyphFillPolygon;
      }
      break;
    case evcat::kMask:
      switch (code) {
        case 0: case 4: return kGlyphCreate;
        case 2: return kGlyphDelete;
        case 16: return kGlyphSelectRectangle;
        case 17: case 19: return kGlyphSelectEllipse;
        case 18: return kGlyphSelectPolygon;
      }
      break;
    case evcat::kCoverage:
      switch (code) {
        case 0: case 2: return kGlyphSeedFill;
        case 1: case 3: return kGlyphMagicWand;
        case 4: case 5: return kGlyphSeedEraser;
        case 16: return kGlyphFillText;
        case 17: return kGlyphSelectText;
      }
      break;
    // The stroke test is made here because it is a predicate over several categories, not a single
    // case label. Categories with their own case above never reach it, and the code plays no part
    // in the result.
    default:
      if (IsStrokeEventKind(category)) return kGlyphDrawLocus;
      break;
  }
  // Shared fallback for unlisted codes and for categories that are neither handled above nor
  // strokes.
  return kEventGlyphMenu;
}

// Covers the start of a stroke as well as its batches. This is wider than the stroke text in
// EventName, which is given to the two batch categories only.
bool IsStrokeEventKind(uint8_t category) {
  return IsStrokeBeginCategory(category) || category == evcat::kBatchMore ||
         category == evcat::kBatchFinal;
}

// The caller must supply at least 12 writable bytes; the array size in the parameter list is not
// enforced, since the parameter is really a pointer.
void BuildGradAttrBlock(uint8_t block[12], uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                        int32_t repeatCount, uint16_t value) {
  // The encoded bytes are kept in a named local so that they are still alive when memcpy reads
  // them.
  const auto bytes =
      SGradationKindsPacket::Of(shape, colourMap, repeatMode, repeatCount, value).Encode();
  // The copy length comes from the encoder, not from the 12 in the signature, so a change to the
  // packet's encoded size has to be matched by that parameter and by the callers' buffers.
  std::memcpy(block, bytes.data(), bytes.size());
}

void InitExtEventParams(uint8_t record[50], uint16_t layer, uint16_t mask, uint16_t elementCount,
                        uint16_t elementSize) {
  // Clearing must come first, since it would wipe the fields written below. It also leaves every
  // byte of the block that is not set here at zero instead of holding old data.
  std::memset(record, 0, evp::filter_ext::kBlock);
  PutLE16(record + evp::filter_ext::kLayer, layer);
  PutLE16(record + evp::filter_ext::kMask, mask);
  // The payload length is derived from count and size, so 10 elements of 8 bytes store 80.
  // Widening to 32 bits first avoids signed overflow, as two 16-bit values would otherwise be
  // multiplied as int. Only the low 16 bits are stored, so the product must not exceed 65535 for
  // the field to equal the real length: 300 times 300 is 90000 and would be stored as 24464.
  PutLE16(record + evp::filter_ext::kPayloadLength,
          static_cast<uint16_t>(uint32_t(elementCount) * elementSize));
  PutLE16(record + evp::filter_ext::kElementCount, elementCount);
  PutLE16(record + evp::filter_ext::kElementSize, elementSize);
}

}  // namespace kp
