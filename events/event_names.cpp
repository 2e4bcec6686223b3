#include "events/event_names.h"

#include <cstring>

#include "events/packet_codecs_state.h"
#include "events/packet_format.h"
#include "raster/texts.h"

namespace kp {
namespace {

struct NameEntry {
  uint8_t code;
  TextId text;
};

// Filters, by kind
constexpr NameEntry kFilterNames[] = {
    {0, TextId::EventFilter0},
    {1, TextId::EventFilter1},
    {2, TextId::EventFilter2},
    {3, TextId::EventFilter3},
    {4, TextId::EventFilter4},
    {8, TextId::EventFilter8},
    {9, TextId::EventFilter9},
    {10, TextId::EventFilter10},
    {12, TextId::EventFilter12},
    {13, TextId::EventFilter13},
    {14, TextId::EventFilter14},
    {16, TextId::EventFilter16},
    {17, TextId::EventFilter17},
    {18, TextId::EventFilter18},
    {19, TextId::EventFilter19},
    {20, TextId::EventFilter20},
    {21, TextId::EventFilter21},
    {22, TextId::EventFilter22},
    {23, TextId::EventFilter23},
    {24, TextId::EventFilter24},
    {25, TextId::EventFilter25},
    {26, TextId::EventFilter26},
    {27, TextId::EventFilter27},
    {32, TextId::EventFilter32},
    {33, TextId::EventFilter33},
    {34, TextId::EventFilter34},
    {35, TextId::EventFilter35},
    {36, TextId::EventFilter36},
    {37, TextId::EventFilter37},
    {38, TextId::EventFilter38},
    {39, TextId::EventFilter39},
    {40, TextId::EventFilter40},
    {48, TextId::EventFilter48},
    {49, TextId::EventFilter49},
    {50, TextId::EventFilter50},
    {51, TextId::EventFilter51},
    {52, TextId::EventFilter52},
    {53, TextId::EventFilter53},
    {54, TextId::EventFilter54},
    {55, TextId::EventFilter55},
    {56, TextId::EventFilter56},
    {57, TextId::EventFilter57},
    {58, TextId::EventFilter58},
    {59, TextId::EventFilter59},
    {60, TextId::EventFilter60},
    {61, TextId::EventFilter61},
    {62, TextId::EventFilter62},
    {63, TextId::EventFilter63},
    {64, TextId::EventFilter64},
    {65, TextId::EventFilter65},
    {66, TextId::EventFilter66},
    {67, TextId::EventFilter67},
    {68, TextId::EventFilter68},
    {69, TextId::EventFilter69},
    {70, TextId::EventFilter70},
    {71, TextId::EventFilter71},
    {72, TextId::EventFilter72},
    {73, TextId::EventFilter73},
    {74, TextId::EventFilter74},
    {80, TextId::EventFilter80},
    {81, TextId::EventFilter81},
    {82, TextId::EventFilter82},
    {83, TextId::EventFilter83},
    {84, TextId::EventFilter84},
    {85, TextId::EventFilter85},
    {86, TextId::EventFilter86},
};

// The name of a filter packet (the categories of the filters: the code is
// the filter kind); empty for every other pair.
const char* FilterEventName(uint8_t category, uint8_t code) {
  switch (category) {
    case evcat::kFilter0:
    case evcat::kFilter8:
    case evcat::kFilter16:
    case evcat::kFilter24:
    case evcat::kFilterExt:
      for (const NameEntry& e : kFilterNames)
        if (e.code == code) return Text(e.text);
      break;
  }
  return "";
}

}  // namespace

void EventName(uint8_t category, uint8_t code, std::string& text) {
  if (const TPacketKind* kind = FindPacketKind(category, code)) {
    text = kind->named ? Text(kind->name) : "";
    return;
  }
  text = FilterEventName(category, code);
}

std::string EventName(uint8_t category, uint8_t code) {
  std::string text;
  EventName(category, code, text);
  return text;
}

int EventGlyph(uint8_t category, uint8_t code) {
  if (const TPacketKind* kind = FindPacketKind(category, code)) return kind->glyph;
  // A stroke packet of a code without a description still shows the stroke.
  return IsStrokeEventKind(category) ? event_glyph::kDrawLocus : kEventGlyphMenu;
}

bool IsStrokeEventKind(uint8_t category) {
  return IsStrokeBeginCategory(category) || category == evcat::kBatchMore ||
         category == evcat::kBatchFinal;
}

void BuildGradAttrBlock(uint8_t block[12], uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                        int32_t repeatCount, uint16_t value) {
  const auto bytes =
      SGradationKindsPacket::Of(shape, colourMap, repeatMode, repeatCount, value).Encode();
  std::memcpy(block, bytes.data(), bytes.size());
}

void InitExtEventParams(uint8_t record[50], uint16_t layer, uint16_t mask, uint16_t elementCount,
                        uint16_t elementSize) {
  std::memset(record, 0, evp::filter_ext::kBlock);
  PutLE16(record + evp::filter_ext::kLayer, layer);
  PutLE16(record + evp::filter_ext::kMask, mask);
  PutLE16(record + evp::filter_ext::kPayloadLength,
          static_cast<uint16_t>(uint32_t(elementCount) * elementSize));
  PutLE16(record + evp::filter_ext::kElementCount, elementCount);
  PutLE16(record + evp::filter_ext::kElementSize, elementSize);
}

}  // namespace kp
