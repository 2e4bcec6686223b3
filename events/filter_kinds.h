// The filter kinds: every kind a record holds, of both generations of
// filters, with its code (the byte after the packet's category; the numbers
// are the record's own and never change) and the form of the parameters its
// packet carries after the layer and mask words. This list is the one place
// a kind's number is written: the packet length rules, the event names, the
// filter registrations and the dialog registrations take it from here.
#pragma once

#include <cstdint>
#include <optional>

namespace kp {

// What follows a filter packet's layer and mask words: none, 2, 4 or 6
// parameter words (categories 32..35), or the extended record with its
// payload (category 38; the floor's record travels as one too).
enum class FilterForm : uint8_t { kWords0, kWords2, kWords4, kWords6, kExtended };

// X(name, code, form). The older generation's kinds have the plain names;
// a kind that replaced one of them carries a number after its name.
#define KP_FILTER_KINDS(X)              \
  X(kBlur, 0, kWords0)                  \
  X(kBlurMore, 1, kWords0)              \
  X(kMotionBlur, 2, kWords2)            \
  X(kZoomBlur, 3, kWords4)              \
  X(kMotionBlur2, 4, kWords2)           \
  X(kSharpen, 8, kWords0)               \
  X(kSharpenMore, 9, kWords0)           \
  X(kSharpenCustom, 10, kWords2)        \
  X(kSharpen2, 12, kWords0)             \
  X(kSharpenMore2, 13, kWords0)         \
  X(kSharpenCustom2, 14, kWords2)       \
  X(kLevels, 16, kWords6)               \
  X(kGamma, 17, kWords4)                \
  X(kContrast, 18, kWords2)             \
  X(kHueSaturation, 19, kWords4)        \
  X(kGrayscale, 20, kWords0)            \
  X(kPosterize, 21, kWords2)            \
  X(kNoise, 22, kWords2)                \
  X(kMosaic, 23, kWords2)               \
  X(kGamma2, 24, kWords4)               \
  X(kNoise2, 25, kWords4)               \
  X(kMosaic2, 26, kWords2)              \
  X(kPosterize2, 27, kWords2)           \
  X(kGaussianBlur, 32, kWords2)         \
  X(kTwirl, 33, kWords4)                \
  X(kEmboss, 34, kWords2)               \
  X(kWave, 35, kWords6)                 \
  X(kTiles, 36, kWords4)                \
  X(kClouds, 37, kWords6)               \
  X(kRock, 38, kWords6)                 \
  X(kLighting, 39, kExtended)           \
  X(kFloor, 40, kExtended)              \
  X(kHalftone, 48, kWords4)             \
  X(kThreshold, 49, kWords2)            \
  X(kEmboss2, 50, kWords4)              \
  X(kCustom, 51, kExtended)             \
  X(kLumaToAlpha, 52, kWords0)          \
  X(kFindEdges, 53, kWords0)            \
  X(kGradationMap, 54, kExtended)       \
  X(kPolar, 55, kWords2)                \
  X(kSolarize, 56, kWords0)             \
  X(kScale, 57, kWords4)                \
  X(kRotate, 58, kWords2)               \
  X(kDiffuse, 59, kWords4)              \
  X(kLevels2, 60, kWords6)              \
  X(kHueSaturation2, 61, kWords4)       \
  X(kContrast2, 62, kWords4)            \
  X(kLumaToAlpha2, 63, kWords2)         \
  X(kBlur2, 64, kWords0)                \
  X(kBlurMore2, 65, kWords0)            \
  X(kZoomBlur2, 66, kWords2)            \
  X(kGaussianBlur2, 67, kWords2)        \
  X(kTwirl2, 68, kWords2)               \
  X(kWave2, 69, kWords2)                \
  X(kClouds2, 70, kWords4)              \
  X(kPlasma, 71, kWords4)               \
  X(kCloudsRock2, 72, kWords6)          \
  X(kTiles2, 73, kWords4)               \
  X(kLighting2, 74, kExtended)          \
  X(kWave3, 80, kWords2)                \
  X(kNegative, 81, kWords0)             \
  X(kFlipHorizontal, 82, kWords0)       \
  X(kFlipVertical, 83, kWords0)         \
  X(kRotate180, 84, kWords0)            \
  X(kWave4, 85, kWords2)                \
  X(kMedian, 86, kWords2)

enum class FilterKind : uint8_t {
#define KP_FILTER_KIND_ENUM(name, code, form) name = code,
  KP_FILTER_KINDS(KP_FILTER_KIND_ENUM)
#undef KP_FILTER_KIND_ENUM
};

// The form of a kind's packet.
constexpr FilterForm FormOf(FilterKind kind) {
  switch (kind) {
#define KP_FILTER_KIND_FORM(name, code, form) \
  case FilterKind::name: return FilterForm::form;
    KP_FILTER_KINDS(KP_FILTER_KIND_FORM)
#undef KP_FILTER_KIND_FORM
  }
  return FilterForm::kExtended;
}

// The parameter words of a form (the extended form has none of fixed count).
constexpr int FormWords(FilterForm form) {
  switch (form) {
    case FilterForm::kWords0: return 0;
    case FilterForm::kWords2: return 2;
    case FilterForm::kWords4: return 4;
    case FilterForm::kWords6: return 6;
    case FilterForm::kExtended: return -1;
  }
  return -1;
}

// The listed kind of a code; nullopt for a code no filter has.
std::optional<FilterKind> FilterKindOf(uint8_t code);

// The whole length of a filter packet of the word categories (32..35) with
// this code: the layer and mask words and the category's parameter words;
// nullopt when no kind of that code travels in that category.
std::optional<uint32_t> FilterPacketLength(uint8_t category, uint8_t code);

}  // namespace kp
