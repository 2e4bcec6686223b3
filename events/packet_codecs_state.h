// The codecs of the state packets (category 0): the settings the recorder
// writes before an operation, the text settings and the font name, the
// tone and nib definitions and references, the gradation stops and the
// colour-range points. The shape is that of events/packet_codecs.h: the
// fields of the block, Encode to its bytes, Decode from them with what the
// packet alone can tell checked; a payload is a view over the bytes it
// decoded from, never a copy. The floor textures (0,128) and (0,129) carry
// the image layout of category 12 and are read as its images are.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "events/packet_codecs.h"

namespace kp {

// The drawing modes the pen renderer knows: a first mode byte at or above
// this is refused.
inline constexpr uint8_t kPacketDrawingModes = 7;

// (0,0) application status. Extension flags other than 0 are refused as a
// value: the record needs a later version (the player warns).
struct SAppStatusPacket {
  static constexpr uint32_t kBlock = evp::app_status::kBlock;
  uint16_t major = 0, minor = 0, extensionFlags = 0;
  std::array<uint8_t, kBlock - evp::app_status::kExtensionFlags - 2> unused{};
  static constexpr auto Fields() {
    namespace as = evp::app_status;
    using S = SAppStatusPacket;
    return PacketFields<Field<LE16, as::kMajor, &S::major>, Field<LE16, as::kMinor, &S::minor>,
                        Field<LE16, as::kExtensionFlags, &S::extensionFlags>,
                        Field<Raw, as::kExtensionFlags + 2, &S::unused>>{};
  }
  PacketDecode Check() const { return ValueCheck(extensionFlags == 0); }
  // The status this program writes: its record version, no extension.
  static SAppStatusPacket Current() {
    SAppStatusPacket app;
    app.major = evp::app_status::kMajorVersion;
    app.minor = evp::app_status::kMinorVersion;
    return app;
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SAppStatusPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,2) the background colour has the block of (2,1): the low 24 bits.
using SStateBackgroundPacket = SImageBackgroundPacket;
static_assert(evp::background_colour::kColour == evp::image_background::kColour &&
              evp::background_colour::kBlock == evp::image_background::kBlock);

// (0,3) second colour (24 bits) and the background display flags.
struct SSecondColourPacket {
  static constexpr uint32_t kBlock = evp::second_colour::kBlock;
  uint32_t colour = 0;  // 24 bits
  uint8_t flags = 0;
  static constexpr auto Fields() {
    using S = SSecondColourPacket;
    return PacketFields<Field<LE24, evp::second_colour::kColour, &S::colour>,
                        Field<LE8, evp::second_colour::kFlags, &S::flags>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SSecondColourPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,4) the document's gradation line.
struct SGradationLinePacket {
  static constexpr uint32_t kBlock = evp::gradation_line::kBlock;
  int32_t startX = 0, startY = 0, endX = 0, endY = 0;
  static constexpr auto Fields() {
    namespace gl = evp::gradation_line;
    using S = SGradationLinePacket;
    return PacketFields<Field<LEInt, gl::kStartX, &S::startX>,
                        Field<LEInt, gl::kStartY, &S::startY>, Field<LEInt, gl::kEndX, &S::endX>,
                        Field<LEInt, gl::kEndY, &S::endY>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SGradationLinePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,5) the document's gradation kinds; the block of (0,40) opens with the
// same bytes, its payload length in the word the kinds write as 0.
struct SGradationKindsPacket {
  static constexpr uint32_t kBlock = evp::gradation_kinds::kBlock;
  uint8_t shape = 0, colourMap = 0, repeatMode = 0, unused3 = 0;
  uint16_t repeatCount = 0, payloadLength = 0;
  std::array<uint8_t, kBlock - evp::gradation_kinds::kPayloadLength - 2> unused{};
  static constexpr auto Fields() {
    namespace gk = evp::gradation_kinds;
    using S = SGradationKindsPacket;
    return PacketFields<Field<LE8, gk::kShape, &S::shape>,
                        Field<LE8, gk::kColourMap, &S::colourMap>,
                        Field<LE8, gk::kRepeatMode, &S::repeatMode>,
                        Field<LE8, gk::kRepeatMode + 1, &S::unused3>,
                        Field<LE16, gk::kRepeatCount, &S::repeatCount>,
                        Field<LE16, gk::kPayloadLength, &S::payloadLength>,
                        Field<Raw, gk::kPayloadLength + 2, &S::unused>>{};
  }
  // The block the recorder writes (the repeat count kept to its word).
  static SGradationKindsPacket Of(uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                                  int32_t repeatCount, uint16_t payloadLength) {
    SGradationKindsPacket kinds;
    kinds.shape = shape;
    kinds.colourMap = colourMap;
    kinds.repeatMode = repeatMode;
    kinds.repeatCount = static_cast<uint16_t>(repeatCount);
    kinds.payloadLength = payloadLength;
    return kinds;
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SGradationKindsPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,8) current layer and mask (kCurrentIndex: the current one). Whether
// they exist is the document's to tell.
struct SLayerAndMaskPacket {
  static constexpr uint32_t kBlock = evp::layer_and_mask::kBlock;
  uint16_t layer = 0, mask = 0;
  static constexpr auto Fields() {
    using S = SLayerAndMaskPacket;
    return PacketFields<Field<LE16, evp::layer_and_mask::kLayer, &S::layer>,
                        Field<LE16, evp::layer_and_mask::kMask, &S::mask>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLayerAndMaskPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,12) the flags word and (0,13) the pressure options: one word of bits.
struct SStateFlagsPacket {
  static constexpr uint32_t kBlock = evp::flags_word::kBlock;
  static_assert(evp::pressure::kFlags == evp::flags_word::kFlags &&
                evp::pressure::kBlock == kBlock);
  uint16_t flags = 0;
  static constexpr auto Fields() {
    using S = SStateFlagsPacket;
    return PacketFields<Field<LE16, evp::flags_word::kFlags, &S::flags>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SStateFlagsPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,16) paint colour (24 bits), pen kind and opacity; an opacity that is
// not a number is refused.
struct SPaintColourPacket {
  static constexpr uint32_t kBlock = evp::paint_colour::kBlock;
  uint32_t colour = 0;  // 24 bits
  uint8_t penKind = 0;
  float opacity = 0;
  static constexpr auto Fields() {
    namespace pc = evp::paint_colour;
    using S = SPaintColourPacket;
    return PacketFields<Field<LE24, pc::kColour, &S::colour>,
                        Field<LE8, pc::kPenKind, &S::penKind>,
                        Field<LEFloat, pc::kOpacity, &S::opacity>>{};
  }
  PacketDecode Check() const { return ValueCheck(std::isfinite(opacity)); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SPaintColourPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,17) width and minimum size, both finite.
struct SStrokeSizePacket {
  static constexpr uint32_t kBlock = evp::stroke_size::kBlock;
  float width = 0, minSize = 0;
  static constexpr auto Fields() {
    using S = SStrokeSizePacket;
    return PacketFields<Field<LEFloat, evp::stroke_size::kWidth, &S::width>,
                        Field<LEFloat, evp::stroke_size::kMinSize, &S::minSize>>{};
  }
  PacketDecode Check() const { return ValueCheck(std::isfinite(width) && std::isfinite(minSize)); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SStrokeSizePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,18) stroke dynamics: five finite values and the falloff kind.
struct SDynamicsPacket {
  static constexpr uint32_t kBlock = evp::dynamics::kBlock;
  float effect = 0, env = 0, speed = 0, gamma = 0, spacing = 0;
  uint8_t falloffKind = 0, unused = 0;
  static constexpr auto Fields() {
    namespace dy = evp::dynamics;
    using S = SDynamicsPacket;
    return PacketFields<Field<LEFloat, dy::kEffect, &S::effect>,
                        Field<LEFloat, dy::kEnv, &S::env>, Field<LEFloat, dy::kSpeed, &S::speed>,
                        Field<LEFloat, dy::kGamma, &S::gamma>,
                        Field<LEFloat, dy::kSpacing, &S::spacing>,
                        Field<LE8, dy::kFalloffKind, &S::falloffKind>,
                        Field<LE8, dy::kFalloffKind + 1, &S::unused>>{};
  }
  PacketDecode Check() const {
    return ValueCheck(std::isfinite(effect) && std::isfinite(env) && std::isfinite(speed) &&
                      std::isfinite(gamma) && std::isfinite(spacing));
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SDynamicsPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,32) text settings: the text tool's font record and two values.
struct STextSettingsPacket {
  static constexpr uint32_t kBlock = evp::text_settings::kBlock;
  std::array<uint8_t, evp::text_settings::kFontRecordSize> fontRecord{};
  uint16_t value1 = 0, value2 = 0;
  std::array<uint8_t, kBlock - evp::text_settings::kValue2 - 2> unused{};
  static constexpr auto Fields() {
    namespace ts = evp::text_settings;
    using S = STextSettingsPacket;
    return PacketFields<Field<Raw, ts::kFontRecord, &S::fontRecord>,
                        Field<LE16, ts::kValue1, &S::value1>, Field<LE16, ts::kValue2, &S::value2>,
                        Field<Raw, ts::kValue2 + 2, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, STextSettingsPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,33) font name: the length word, then exactly that many bytes of name
// (in the build's code page).
struct SFontNamePacket {
  static constexpr uint32_t kBlock = evp::font_name::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::font_name::kLength);
  uint16_t length = 0;
  std::span<const uint8_t> payload;
  static constexpr auto Fields() {
    using S = SFontNamePacket;
    return PacketFields<Field<LE16, evp::font_name::kLength, &S::length>>{};
  }
  // The name up to its terminating zero.
  std::string_view Name() const;
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;  // the block and the payload
  static PacketDecode Decode(std::span<const uint8_t> bytes, SFontNamePacket& out);
};

// (0,36) tone pattern definition. A bitmap pattern (kind 0) carries its
// packed 8-bit pixels as the payload; a tone (kind 1) carries none and its
// attributes must be finite. Whether the pixels unpack is the player's to
// find.
struct SToneDefinitionPacket {
  static constexpr uint32_t kBlock = evp::tone_definition::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusDWord(kBlock, evp::tone_definition::kPayloadLength);
  uint32_t id = 0;
  std::array<uint8_t, evp::tone_definition::kBitsPerPixel - 4> unused4{};
  uint16_t bitsPerPixel = 0, kind = 0, nameLength = 0, one = 0;
  uint32_t flags = 0;
  int32_t scale = 0, originX = 0, originY = 0, width = 0, height = 0;
  std::array<uint8_t, evp::tone_definition::kToneAttributes - evp::tone_definition::kHeight - 4>
      unused44{};
  // Tone attributes: kind, resolution, line count, density, angle, softness.
  uint32_t toneKind = 0;
  float resolution = 0, lineCount = 0, density = 0, angle = 0;
  int32_t softness = 0;
  std::array<uint8_t, evp::tone_definition::kName - evp::tone_definition::kToneAttributes - 24>
      unused76{};
  std::array<uint8_t, evp::tone_definition::kNameMax> name{};
  uint32_t pixelBytes = 0, packedLength = 0, payloadLength = 0;
  std::span<const uint8_t> payload;
  static constexpr auto Fields() {
    namespace td = evp::tone_definition;
    using S = SToneDefinitionPacket;
    return PacketFields<
        Field<LE32, td::kId, &S::id>, Field<Raw, td::kId + 4, &S::unused4>,
        Field<LE16, td::kBitsPerPixel, &S::bitsPerPixel>, Field<LE16, td::kKind, &S::kind>,
        Field<LE16, td::kNameLength, &S::nameLength>, Field<LE16, td::kOne, &S::one>,
        Field<LE32, td::kFlags, &S::flags>, Field<LEInt, td::kScale, &S::scale>,
        Field<LEInt, td::kOriginX, &S::originX>, Field<LEInt, td::kOriginY, &S::originY>,
        Field<LEInt, td::kWidth, &S::width>, Field<LEInt, td::kHeight, &S::height>,
        Field<Raw, td::kHeight + 4, &S::unused44>,
        // The tone attributes' record.
        Field<LE32, td::kToneAttributes, &S::toneKind>,
        Field<LEFloat, td::kToneAttributes + 4, &S::resolution>,
        Field<LEFloat, td::kToneAttributes + 8, &S::lineCount>,
        Field<LEFloat, td::kToneAttributes + 12, &S::density>,
        Field<LEFloat, td::kToneAttributes + 16, &S::angle>,
        Field<LEInt, td::kToneAttributes + 20, &S::softness>,
        Field<Raw, td::kToneAttributes + 24, &S::unused76>, Field<Raw, td::kName, &S::name>,
        Field<LE32, td::kPixelBytes, &S::pixelBytes>,
        Field<LE32, td::kPackedLength, &S::packedLength>,
        Field<LE32, td::kPayloadLength, &S::payloadLength>>{};
  }
  // The name: at most kNameMax bytes, up to its terminating zero.
  std::string_view Name() const;
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;  // the block and the payload
  static PacketDecode Decode(std::span<const uint8_t> bytes, SToneDefinitionPacket& out);
};

// (0,37) tone pattern reference.
struct SToneReferencePacket {
  static constexpr uint32_t kBlock = evp::tone_reference::kBlock;
  uint32_t id = 0;
  uint8_t kind = 0, flags = 0;
  uint32_t toneValue = 0;
  uint16_t scale = 0;
  int32_t originX = 0, originY = 0;
  static constexpr auto Fields() {
    namespace tr = evp::tone_reference;
    using S = SToneReferencePacket;
    return PacketFields<Field<LE32, tr::kId, &S::id>, Field<LE8, tr::kKind, &S::kind>,
                        Field<LE8, tr::kFlags, &S::flags>,
                        Field<LE32, tr::kToneValue, &S::toneValue>,
                        Field<LE16, tr::kScale, &S::scale>,
                        Field<LEInt, tr::kOriginX, &S::originX>,
                        Field<LEInt, tr::kOriginY, &S::originY>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SToneReferencePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,40) the stroke's gradation: the kinds block with the payload length,
// then that many bytes of whole colour stops (at least one).
struct SGradationPacket {
  static constexpr uint32_t kBlock = evp::gradation::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::gradation::kPayloadLength);
  SGradationKindsPacket kinds;
  std::span<const uint8_t> stops;
  static constexpr auto Fields() {
    return PacketFields<Field<Nested, 0, &SGradationPacket::kinds>>{};
  }
  uint32_t StopCount() const { return uint32_t(stops.size() / evp::gradation::kStopSize); }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;  // the block and the stops
  static PacketDecode Decode(std::span<const uint8_t> bytes, SGradationPacket& out);
};

// (0,44) nib definition; payload the packed 8-bit nib pixels (at least one
// byte, the packed length within it).
struct SNibDefinitionPacket {
  static constexpr uint32_t kBlock = evp::nib_definition::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusDWord(kBlock, evp::nib_definition::kPayloadLength);
  uint32_t id = 0;
  int32_t scale = 0;
  uint16_t lowerScale = 0, upperScale = 0;
  std::array<uint8_t, evp::nib_definition::kWidth - evp::nib_definition::kUpperScale - 2> unused{};
  int32_t width = 0, height = 0;
  uint32_t pixelBytes = 0, packedLength = 0, payloadLength = 0;
  std::span<const uint8_t> payload;
  static constexpr auto Fields() {
    namespace nd = evp::nib_definition;
    using S = SNibDefinitionPacket;
    return PacketFields<Field<LE32, nd::kId, &S::id>, Field<LEInt, nd::kScale, &S::scale>,
                        Field<LE16, nd::kLowerScale, &S::lowerScale>,
                        Field<LE16, nd::kUpperScale, &S::upperScale>,
                        Field<Raw, nd::kUpperScale + 2, &S::unused>,
                        Field<LEInt, nd::kWidth, &S::width>, Field<LEInt, nd::kHeight, &S::height>,
                        Field<LE32, nd::kPixelBytes, &S::pixelBytes>,
                        Field<LE32, nd::kPackedLength, &S::packedLength>,
                        Field<LE32, nd::kPayloadLength, &S::payloadLength>>{};
  }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;  // the block and the payload
  static PacketDecode Decode(std::span<const uint8_t> bytes, SNibDefinitionPacket& out);
};

// (0,45) nib reference.
struct SNibReferencePacket {
  static constexpr uint32_t kBlock = evp::nib_reference::kBlock;
  uint32_t id = 0;
  std::array<uint8_t, evp::nib_reference::kScale - 4> unused4{};
  uint16_t scale = 0;
  std::array<uint8_t, evp::nib_reference::kWidth - evp::nib_reference::kScale - 2> unused8{};
  int32_t width = 0, height = 0;
  static constexpr auto Fields() {
    namespace nr = evp::nib_reference;
    using S = SNibReferencePacket;
    return PacketFields<Field<LE32, nr::kId, &S::id>, Field<Raw, nr::kId + 4, &S::unused4>,
                        Field<LE16, nr::kScale, &S::scale>,
                        Field<Raw, nr::kScale + 2, &S::unused8>,
                        Field<LEInt, nr::kWidth, &S::width>,
                        Field<LEInt, nr::kHeight, &S::height>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SNibReferencePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,48) falloff.
struct SFalloffPacket {
  static constexpr uint32_t kBlock = evp::falloff::kBlock;
  uint16_t curveKind = 0, hardness = 0, minDensity = 0, unused = 0;
  static constexpr auto Fields() {
    namespace fo = evp::falloff;
    using S = SFalloffPacket;
    return PacketFields<Field<LE16, fo::kCurveKind, &S::curveKind>,
                        Field<LE16, fo::kHardness, &S::hardness>,
                        Field<LE16, fo::kMinDensity, &S::minDensity>,
                        Field<LE16, fo::kMinDensity + 2, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SFalloffPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,50) the renderer's colours.
struct SRendererColoursPacket {
  static constexpr uint32_t kBlock = evp::renderer_colours::kBlock;
  uint32_t paint = 0, second = 0;
  static constexpr auto Fields() {
    using S = SRendererColoursPacket;
    return PacketFields<Field<LE32, evp::renderer_colours::kPaint, &S::paint>,
                        Field<LE32, evp::renderer_colours::kSecond, &S::second>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SRendererColoursPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,52) nib geometry; the kind byte is non-zero for a bitmap nib.
struct SNibGeometryPacket {
  static constexpr uint32_t kBlock = evp::nib_geometry::kBlock;
  uint16_t size = 0, minSize = 0, aspect = 0, rotation = 0;
  uint8_t nibKind = 0;
  std::array<uint8_t, kBlock - evp::nib_geometry::kNibKind - 1> unused{};
  static constexpr auto Fields() {
    namespace ng = evp::nib_geometry;
    using S = SNibGeometryPacket;
    return PacketFields<Field<LE16, ng::kSize, &S::size>, Field<LE16, ng::kMinSize, &S::minSize>,
                        Field<LE16, ng::kAspect, &S::aspect>,
                        Field<LE16, ng::kRotation, &S::rotation>,
                        Field<LE8, ng::kNibKind, &S::nibKind>,
                        Field<Raw, ng::kNibKind + 1, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SNibGeometryPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,53) nib option.
struct SNibOptionPacket {
  static constexpr uint32_t kBlock = evp::nib_option::kBlock;
  int32_t option = 0;
  std::array<uint8_t, kBlock - 4> unused{};
  static constexpr auto Fields() {
    using S = SNibOptionPacket;
    return PacketFields<Field<LEInt, evp::nib_option::kOption, &S::option>,
                        Field<Raw, evp::nib_option::kOption + 4, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SNibOptionPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,56) drawing mode: the first three mode bytes and whether the fourth is
// set; a first mode the renderer does not know is refused.
struct SDrawingModePacket {
  static constexpr uint32_t kBlock = evp::drawing_mode::kBlock;
  uint8_t fourthSet = 0;
  std::array<uint8_t, 3> modes{};
  std::array<uint8_t, kBlock - evp::drawing_mode::kModes - 3> unused{};
  static constexpr auto Fields() {
    namespace dm = evp::drawing_mode;
    using S = SDrawingModePacket;
    return PacketFields<Field<LE8, dm::kFourthSet, &S::fourthSet>,
                        Field<Raw, dm::kModes, &S::modes>,
                        Field<Raw, dm::kModes + 3, &S::unused>>{};
  }
  PacketDecode Check() const { return ValueCheck(modes[0] < kPacketDrawingModes); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SDrawingModePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,57) the renderer's three drawing values.
struct SDrawingValuesPacket {
  static constexpr uint32_t kBlock = evp::drawing_values::kBlock;
  std::array<uint32_t, 3> values{};
  std::array<uint8_t, kBlock - 12> unused{};
  static constexpr auto Fields() {
    namespace dv = evp::drawing_values;
    using S = SDrawingValuesPacket;
    return PacketFields<Field<LE32, dv::kValue1, &S::values, 0>,
                        Field<LE32, dv::kValue2, &S::values, 1>,
                        Field<LE32, dv::kValue3, &S::values, 2>,
                        Field<Raw, dv::kValue3 + 4, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SDrawingValuesPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,58) colour options.
struct SColourOptionsPacket {
  static constexpr uint32_t kBlock = evp::colour_options::kBlock;
  uint16_t flags = 0, unused = 0;
  static constexpr auto Fields() {
    using S = SColourOptionsPacket;
    return PacketFields<Field<LE16, evp::colour_options::kFlags, &S::flags>,
                        Field<LE16, evp::colour_options::kFlags + 2, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SColourOptionsPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,60) stroke smoothing: the pressure flags and five values.
struct SSmoothingPacket {
  static constexpr uint32_t kBlock = evp::smoothing::kBlock;
  uint16_t flags = 0;
  std::array<uint16_t, 5> values{};
  uint16_t unused4 = 0, unused14 = 0;
  static constexpr auto Fields() {
    namespace sm = evp::smoothing;
    using S = SSmoothingPacket;
    return PacketFields<Field<LE16, sm::kFlags, &S::flags>,
                        Field<LE16, sm::kValue1, &S::values, 0>,
                        Field<LE16, sm::kValue1 + 2, &S::unused4>,
                        Field<LE16, sm::kValue2, &S::values, 1>,
                        Field<LE16, sm::kValue3, &S::values, 2>,
                        Field<LE16, sm::kValue4, &S::values, 3>,
                        Field<LE16, sm::kValue5, &S::values, 4>,
                        Field<LE16, sm::kValue5 + 2, &S::unused14>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SSmoothingPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (0,136) colour-range points: the length n, then n bytes: the colour-range
// record and whole points.
struct SColourRangePointsPacket {
  static constexpr uint32_t kBlock = evp::colour_range_points::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusDWord(kBlock, evp::colour_range_points::kLength);
  uint32_t length = 0;
  std::span<const uint8_t> payload;
  static constexpr auto Fields() {
    using S = SColourRangePointsPacket;
    return PacketFields<Field<LE32, evp::colour_range_points::kLength, &S::length>>{};
  }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;  // the block and the payload
  static PacketDecode Decode(std::span<const uint8_t> bytes, SColourRangePointsPacket& out);
};

}  // namespace kp
