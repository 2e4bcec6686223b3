// The codes of the packet kinds, one enum per category, made from their
// descriptions (events/packet_list.h). The categories themselves are
// evcat::Category (events/packet_format.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "events/filter_kinds.h"
#include "events/packet_list.h"

namespace kp {

// The byte of a code enum, for the packet writer and the tables.
template <class E>
  requires std::is_enum_v<E>
constexpr uint8_t CodeByte(E code) {
  return static_cast<uint8_t>(code);
}

// The enumerator of a line of events/packet_list.h.
#define KP_CODE_ENUMERATOR(Name, Code, Codec, Extra) Name = Code,

// Category 0: state packets.
enum class StateCode : uint8_t { KP_STATE_PACKETS(KP_CODE_ENUMERATOR) };
// Category 2: image-wide commands and the markers.
enum class ImageCode : uint8_t { KP_IMAGE_PACKETS(KP_CODE_ENUMERATOR) };

// The start and end markers of a record (category 2): the player's own,
// no command of the document.
constexpr bool IsRecordingMarker(uint8_t category, uint8_t code) {
  return category == 2 && (code == CodeByte(ImageCode::kRecordingStart) ||
                           code == CodeByte(ImageCode::kRecordingEnd));
}

// Category 4: layer commands.
enum class LayerCode : uint8_t { KP_LAYER_PACKETS(KP_CODE_ENUMERATOR) };
// Category 5: link-group commands.
enum class LinkCode : uint8_t { KP_LINK_PACKETS(KP_CODE_ENUMERATOR) };
// Category 6: fills.
enum class FillCode : uint8_t { KP_FILL_PACKETS(KP_CODE_ENUMERATOR) };
// Category 10: masks and selections.
enum class MaskCode : uint8_t { KP_MASK_PACKETS(KP_CODE_ENUMERATOR) };
// Category 12: an image with its pixels.
enum class PixelsCode : uint8_t { KP_PIXELS_PACKETS(KP_CODE_ENUMERATOR) };
// Category 13: packed coverage.
enum class CoverageCode : uint8_t { KP_COVERAGE_PACKETS(KP_CODE_ENUMERATOR) };

#undef KP_CODE_ENUMERATOR

// Stroke begins carry one code.
enum class StrokeBeginCode : uint8_t { kBegin = 0 };

// Filters (categories 32..35 and 38): the code is the filter kind
// (FilterKind, events/filter_kinds.h).

}  // namespace kp
