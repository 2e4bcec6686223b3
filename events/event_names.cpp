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
#define KP_FILTER_KIND_NAME(name, code, form) {code, TextId::EventFilter##code},
    KP_FILTER_KINDS(KP_FILTER_KIND_NAME)
#undef KP_FILTER_KIND_NAME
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
