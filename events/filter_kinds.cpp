#include "events/filter_kinds.h"

#include "events/packet_format.h"

namespace kp {

namespace {

// The word categories by their parameter words.
constexpr int CategoryWords(uint8_t category) {
  switch (category) {
    case evcat::kFilter0: return 0;
    case evcat::kFilter8: return 2;
    case evcat::kFilter16: return 4;
    case evcat::kFilter24: return 6;
    default: return -1;
  }
}

// The layer and mask words in front of a packet's parameters.
constexpr uint32_t kTargetBytes = 4;

}  // namespace

std::optional<FilterKind> FilterKindOf(uint8_t code) {
  switch (code) {
#define KP_FILTER_KIND_CASE(name, number, form) \
  case number: return FilterKind::name;
    KP_FILTER_KINDS(KP_FILTER_KIND_CASE)
#undef KP_FILTER_KIND_CASE
    default: return std::nullopt;
  }
}

std::optional<uint32_t> FilterPacketLength(uint8_t category, uint8_t code) {
  const int words = CategoryWords(category);
  const std::optional<FilterKind> kind = FilterKindOf(code);
  if (words < 0 || !kind || FormWords(FormOf(*kind)) != words) return std::nullopt;
  return kTargetBytes + 4 * uint32_t(words);
}

}  // namespace kp
