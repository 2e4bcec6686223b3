#include "events/packet_codecs_state.h"

#include <cmath>

#include "events/packet_block_io.h"

namespace kp {
namespace {

using pkio::BlockAndPayloadAre;
using pkio::Joined;
using pkio::PutBytes;
using pkio::SizeIs;
using pkio::TBlockIn;

bool StateFloatsFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The 24-bit colour in the first three bytes, a byte of its own after it.
void PutStateColour24(uint8_t* p, uint32_t colour) {
  p[0] = static_cast<uint8_t>(colour);
  p[1] = static_cast<uint8_t>(colour >> 8);
  p[2] = static_cast<uint8_t>(colour >> 16);
}

uint32_t StateColour24(const TBlockIn& in, uint32_t at) { return in.U32(at) & 0xFFFFFF; }

std::string_view StateNameUpToZero(const uint8_t* p, size_t length) {
  std::string_view name(reinterpret_cast<const char*>(p), length);
  return name.substr(0, name.find('\0'));
}

}  // namespace

// ---- (0,0) -------------------------------------------------------------------------------

std::array<uint8_t, SAppStatusPacket::kBlock> SAppStatusPacket::Encode() const {
  namespace as = evp::app_status;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + as::kMajor, major);
  PutLE16(b.data() + as::kMinor, minor);
  PutLE16(b.data() + as::kExtensionFlags, extensionFlags);
  PutBytes(b.data() + as::kExtensionFlags + 2, unused);
  return b;
}

PacketDecode SAppStatusPacket::Decode(std::span<const uint8_t> bytes, SAppStatusPacket& out) {
  namespace as = evp::app_status;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.major = in.U16(as::kMajor);
  out.minor = in.U16(as::kMinor);
  out.extensionFlags = in.U16(as::kExtensionFlags);
  in.Bytes(as::kExtensionFlags + 2, out.unused);
  return out.extensionFlags == 0 ? PacketDecode::kOk : PacketDecode::kBadValue;
}

// ---- colours, the gradation line and kinds ------------------------------------------------

std::array<uint8_t, SSecondColourPacket::kBlock> SSecondColourPacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  PutStateColour24(b.data() + evp::second_colour::kColour, colour);
  b[evp::second_colour::kFlags] = flags;
  return b;
}

PacketDecode SSecondColourPacket::Decode(std::span<const uint8_t> bytes, SSecondColourPacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.colour = StateColour24(in, evp::second_colour::kColour);
  out.flags = in.U8(evp::second_colour::kFlags);
  return PacketDecode::kOk;
}

std::array<uint8_t, SGradationLinePacket::kBlock> SGradationLinePacket::Encode() const {
  namespace gl = evp::gradation_line;
  std::array<uint8_t, kBlock> b{};
  PutLEInt(b.data() + gl::kStartX, startX);
  PutLEInt(b.data() + gl::kStartY, startY);
  PutLEInt(b.data() + gl::kEndX, endX);
  PutLEInt(b.data() + gl::kEndY, endY);
  return b;
}

PacketDecode SGradationLinePacket::Decode(std::span<const uint8_t> bytes,
                                          SGradationLinePacket& out) {
  namespace gl = evp::gradation_line;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.startX = in.Int(gl::kStartX);
  out.startY = in.Int(gl::kStartY);
  out.endX = in.Int(gl::kEndX);
  out.endY = in.Int(gl::kEndY);
  return PacketDecode::kOk;
}

std::array<uint8_t, SGradationKindsPacket::kBlock> SGradationKindsPacket::Encode() const {
  namespace gr = evp::gradation;
  std::array<uint8_t, kBlock> b{};
  b[gr::kShape] = shape;
  b[gr::kColourMap] = colourMap;
  b[gr::kRepeatMode] = repeatMode;
  b[gr::kRepeatMode + 1] = unused3;
  PutLE16(b.data() + gr::kRepeatCount, repeatCount);
  PutLE16(b.data() + gr::kPayloadLength, payloadLength);
  PutBytes(b.data() + gr::kPayloadLength + 2, unused);
  return b;
}

PacketDecode SGradationKindsPacket::Decode(std::span<const uint8_t> bytes,
                                           SGradationKindsPacket& out) {
  namespace gr = evp::gradation;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.shape = in.U8(gr::kShape);
  out.colourMap = in.U8(gr::kColourMap);
  out.repeatMode = in.U8(gr::kRepeatMode);
  out.unused3 = in.U8(gr::kRepeatMode + 1);
  out.repeatCount = in.U16(gr::kRepeatCount);
  out.payloadLength = in.U16(gr::kPayloadLength);
  in.Bytes(gr::kPayloadLength + 2, out.unused);
  return PacketDecode::kOk;
}

// ---- layer and mask, flag words -------------------------------------------------------------

std::array<uint8_t, SLayerAndMaskPacket::kBlock> SLayerAndMaskPacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + evp::layer_and_mask::kLayer, layer);
  PutLE16(b.data() + evp::layer_and_mask::kMask, mask);
  return b;
}

PacketDecode SLayerAndMaskPacket::Decode(std::span<const uint8_t> bytes, SLayerAndMaskPacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(evp::layer_and_mask::kLayer);
  out.mask = in.U16(evp::layer_and_mask::kMask);
  return PacketDecode::kOk;
}

std::array<uint8_t, SStateFlagsPacket::kBlock> SStateFlagsPacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + evp::flags_word::kFlags, flags);
  return b;
}

PacketDecode SStateFlagsPacket::Decode(std::span<const uint8_t> bytes, SStateFlagsPacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  out.flags = TBlockIn{bytes.data()}.U16(evp::flags_word::kFlags);
  return PacketDecode::kOk;
}

// ---- the tool group ---------------------------------------------------------------------------

std::array<uint8_t, SPaintColourPacket::kBlock> SPaintColourPacket::Encode() const {
  namespace pc = evp::paint_colour;
  std::array<uint8_t, kBlock> b{};
  PutStateColour24(b.data() + pc::kColour, colour);
  b[pc::kPenKind] = penKind;
  PutLEFloat(b.data() + pc::kOpacity, opacity);
  return b;
}

PacketDecode SPaintColourPacket::Decode(std::span<const uint8_t> bytes, SPaintColourPacket& out) {
  namespace pc = evp::paint_colour;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.colour = StateColour24(in, pc::kColour);
  out.penKind = in.U8(pc::kPenKind);
  out.opacity = in.Float(pc::kOpacity);
  return StateFloatsFinite({out.opacity}) ? PacketDecode::kOk : PacketDecode::kBadValue;
}

std::array<uint8_t, SStrokeSizePacket::kBlock> SStrokeSizePacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  PutLEFloat(b.data() + evp::stroke_size::kWidth, width);
  PutLEFloat(b.data() + evp::stroke_size::kMinSize, minSize);
  return b;
}

PacketDecode SStrokeSizePacket::Decode(std::span<const uint8_t> bytes, SStrokeSizePacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.width = in.Float(evp::stroke_size::kWidth);
  out.minSize = in.Float(evp::stroke_size::kMinSize);
  return StateFloatsFinite({out.width, out.minSize}) ? PacketDecode::kOk : PacketDecode::kBadValue;
}

std::array<uint8_t, SDynamicsPacket::kBlock> SDynamicsPacket::Encode() const {
  namespace dy = evp::dynamics;
  std::array<uint8_t, kBlock> b{};
  PutLEFloat(b.data() + dy::kEffect, effect);
  PutLEFloat(b.data() + dy::kEnv, env);
  PutLEFloat(b.data() + dy::kSpeed, speed);
  PutLEFloat(b.data() + dy::kGamma, gamma);
  PutLEFloat(b.data() + dy::kSpacing, spacing);
  b[dy::kFalloffKind] = falloffKind;
  b[dy::kFalloffKind + 1] = unused;
  return b;
}

PacketDecode SDynamicsPacket::Decode(std::span<const uint8_t> bytes, SDynamicsPacket& out) {
  namespace dy = evp::dynamics;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.effect = in.Float(dy::kEffect);
  out.env = in.Float(dy::kEnv);
  out.speed = in.Float(dy::kSpeed);
  out.gamma = in.Float(dy::kGamma);
  out.spacing = in.Float(dy::kSpacing);
  out.falloffKind = in.U8(dy::kFalloffKind);
  out.unused = in.U8(dy::kFalloffKind + 1);
  return StateFloatsFinite({out.effect, out.env, out.speed, out.gamma, out.spacing})
             ? PacketDecode::kOk
             : PacketDecode::kBadValue;
}

// ---- text -----------------------------------------------------------------------------------

std::array<uint8_t, STextSettingsPacket::kBlock> STextSettingsPacket::Encode() const {
  namespace ts = evp::text_settings;
  std::array<uint8_t, kBlock> b{};
  PutBytes(b.data() + ts::kFontRecord, fontRecord);
  PutLE16(b.data() + ts::kValue1, value1);
  PutLE16(b.data() + ts::kValue2, value2);
  PutBytes(b.data() + ts::kValue2 + 2, unused);
  return b;
}

PacketDecode STextSettingsPacket::Decode(std::span<const uint8_t> bytes, STextSettingsPacket& out) {
  namespace ts = evp::text_settings;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  in.Bytes(ts::kFontRecord, out.fontRecord);
  out.value1 = in.U16(ts::kValue1);
  out.value2 = in.U16(ts::kValue2);
  in.Bytes(ts::kValue2 + 2, out.unused);
  return PacketDecode::kOk;
}

std::string_view SFontNamePacket::Name() const {
  return StateNameUpToZero(payload.data(), payload.size());
}

std::array<uint8_t, SFontNamePacket::kBlock> SFontNamePacket::Block() const {
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + evp::font_name::kLength, length);
  return b;
}

std::vector<uint8_t> SFontNamePacket::Encode() const { return Joined(Block(), payload); }

PacketDecode SFontNamePacket::Decode(std::span<const uint8_t> bytes, SFontNamePacket& out) {
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  out.length = TBlockIn{bytes.data()}.U16(evp::font_name::kLength);
  if (!BlockAndPayloadAre(bytes, kBlock, out.length)) return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

// ---- tones ----------------------------------------------------------------------------------

std::string_view SToneDefinitionPacket::Name() const {
  return StateNameUpToZero(name.data(), std::min<size_t>(nameLength, name.size()));
}

std::array<uint8_t, SToneDefinitionPacket::kBlock> SToneDefinitionPacket::Block() const {
  namespace td = evp::tone_definition;
  std::array<uint8_t, kBlock> b{};
  uint8_t* p = b.data();
  PutLE32(p + td::kId, id);
  PutBytes(p + td::kId + 4, unused4);
  PutLE16(p + td::kBitsPerPixel, bitsPerPixel);
  PutLE16(p + td::kKind, kind);
  PutLE16(p + td::kNameLength, nameLength);
  PutLE16(p + td::kOne, one);
  PutLE32(p + td::kFlags, flags);
  PutLEInt(p + td::kScale, scale);
  PutLEInt(p + td::kOriginX, originX);
  PutLEInt(p + td::kOriginY, originY);
  PutLEInt(p + td::kWidth, width);
  PutLEInt(p + td::kHeight, height);
  PutBytes(p + td::kHeight + 4, unused44);
  PutLE32(p + td::kToneAttributes, toneKind);
  PutLEFloat(p + td::kToneAttributes + 4, resolution);
  PutLEFloat(p + td::kToneAttributes + 8, lineCount);
  PutLEFloat(p + td::kToneAttributes + 12, density);
  PutLEFloat(p + td::kToneAttributes + 16, angle);
  PutLEInt(p + td::kToneAttributes + 20, softness);
  PutBytes(p + td::kToneAttributes + 24, unused76);
  PutBytes(p + td::kName, name);
  PutLE32(p + td::kPixelBytes, pixelBytes);
  PutLE32(p + td::kPackedLength, packedLength);
  PutLE32(p + td::kPayloadLength, payloadLength);
  return b;
}

std::vector<uint8_t> SToneDefinitionPacket::Encode() const { return Joined(Block(), payload); }

PacketDecode SToneDefinitionPacket::Decode(std::span<const uint8_t> bytes,
                                           SToneDefinitionPacket& out) {
  namespace td = evp::tone_definition;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.id = in.U32(td::kId);
  in.Bytes(td::kId + 4, out.unused4);
  out.bitsPerPixel = in.U16(td::kBitsPerPixel);
  out.kind = in.U16(td::kKind);
  out.nameLength = in.U16(td::kNameLength);
  out.one = in.U16(td::kOne);
  out.flags = in.U32(td::kFlags);
  out.scale = in.Int(td::kScale);
  out.originX = in.Int(td::kOriginX);
  out.originY = in.Int(td::kOriginY);
  out.width = in.Int(td::kWidth);
  out.height = in.Int(td::kHeight);
  in.Bytes(td::kHeight + 4, out.unused44);
  out.toneKind = in.U32(td::kToneAttributes);
  out.resolution = in.Float(td::kToneAttributes + 4);
  out.lineCount = in.Float(td::kToneAttributes + 8);
  out.density = in.Float(td::kToneAttributes + 12);
  out.angle = in.Float(td::kToneAttributes + 16);
  out.softness = in.Int(td::kToneAttributes + 20);
  in.Bytes(td::kToneAttributes + 24, out.unused76);
  in.Bytes(td::kName, out.name);
  out.pixelBytes = in.U32(td::kPixelBytes);
  out.packedLength = in.U32(td::kPackedLength);
  out.payloadLength = in.U32(td::kPayloadLength);
  if (!BlockAndPayloadAre(bytes, kBlock, out.payloadLength)) return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  if (out.kind == td::kKindBitmap) {
    // Packed 8-bit pixels, at least as many as the pattern has.
    if (out.payloadLength == 0 || out.bitsPerPixel != 8 || out.packedLength > out.payloadLength ||
        out.width <= 0 || out.height <= 0 ||
        uint64_t(out.pixelBytes) < uint64_t(out.width) * uint64_t(out.height))
      return PacketDecode::kBadValue;
  } else if (out.kind == td::kKindTone) {
    if (out.payloadLength != 0 ||
        !StateFloatsFinite({out.resolution, out.lineCount, out.density, out.angle}))
      return PacketDecode::kBadValue;
  } else {
    return PacketDecode::kBadValue;
  }
  return PacketDecode::kOk;
}

std::array<uint8_t, SToneReferencePacket::kBlock> SToneReferencePacket::Encode() const {
  namespace tr = evp::tone_reference;
  std::array<uint8_t, kBlock> b{};
  PutLE32(b.data() + tr::kId, id);
  b[tr::kKind] = kind;
  b[tr::kFlags] = flags;
  PutLE32(b.data() + tr::kToneValue, toneValue);
  PutLE16(b.data() + tr::kScale, scale);
  PutLEInt(b.data() + tr::kOriginX, originX);
  PutLEInt(b.data() + tr::kOriginY, originY);
  return b;
}

PacketDecode SToneReferencePacket::Decode(std::span<const uint8_t> bytes,
                                          SToneReferencePacket& out) {
  namespace tr = evp::tone_reference;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.id = in.U32(tr::kId);
  out.kind = in.U8(tr::kKind);
  out.flags = in.U8(tr::kFlags);
  out.toneValue = in.U32(tr::kToneValue);
  out.scale = in.U16(tr::kScale);
  out.originX = in.Int(tr::kOriginX);
  out.originY = in.Int(tr::kOriginY);
  return PacketDecode::kOk;
}

// ---- the stroke's gradation -------------------------------------------------------------------

std::vector<uint8_t> SGradationPacket::Encode() const { return Joined(Block(), stops); }

PacketDecode SGradationPacket::Decode(std::span<const uint8_t> bytes, SGradationPacket& out) {
  namespace gr = evp::gradation;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  SGradationKindsPacket::Decode(bytes.first(kBlock), out.kinds);
  const uint32_t length = out.kinds.payloadLength;
  if (!BlockAndPayloadAre(bytes, kBlock, length)) return PacketDecode::kBadSize;
  out.stops = bytes.subspan(kBlock);
  if (length == 0 || length % gr::kStopSize != 0) return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

// ---- nibs -----------------------------------------------------------------------------------

std::array<uint8_t, SNibDefinitionPacket::kBlock> SNibDefinitionPacket::Block() const {
  namespace nd = evp::nib_definition;
  std::array<uint8_t, kBlock> b{};
  uint8_t* p = b.data();
  PutLE32(p + nd::kId, id);
  PutLEInt(p + nd::kScale, scale);
  PutLE16(p + nd::kLowerScale, lowerScale);
  PutLE16(p + nd::kUpperScale, upperScale);
  PutBytes(p + nd::kUpperScale + 2, unused);
  PutLEInt(p + nd::kWidth, width);
  PutLEInt(p + nd::kHeight, height);
  PutLE32(p + nd::kPixelBytes, pixelBytes);
  PutLE32(p + nd::kPackedLength, packedLength);
  PutLE32(p + nd::kPayloadLength, payloadLength);
  return b;
}

std::vector<uint8_t> SNibDefinitionPacket::Encode() const { return Joined(Block(), payload); }

PacketDecode SNibDefinitionPacket::Decode(std::span<const uint8_t> bytes,
                                          SNibDefinitionPacket& out) {
  namespace nd = evp::nib_definition;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.id = in.U32(nd::kId);
  out.scale = in.Int(nd::kScale);
  out.lowerScale = in.U16(nd::kLowerScale);
  out.upperScale = in.U16(nd::kUpperScale);
  in.Bytes(nd::kUpperScale + 2, out.unused);
  out.width = in.Int(nd::kWidth);
  out.height = in.Int(nd::kHeight);
  out.pixelBytes = in.U32(nd::kPixelBytes);
  out.packedLength = in.U32(nd::kPackedLength);
  out.payloadLength = in.U32(nd::kPayloadLength);
  if (!BlockAndPayloadAre(bytes, kBlock, out.payloadLength)) return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  if (out.payloadLength == 0 || out.packedLength > out.payloadLength || out.width <= 0 ||
      out.height <= 0 || uint64_t(out.pixelBytes) < uint64_t(out.width) * uint64_t(out.height))
    return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

std::array<uint8_t, SNibReferencePacket::kBlock> SNibReferencePacket::Encode() const {
  namespace nr = evp::nib_reference;
  std::array<uint8_t, kBlock> b{};
  PutLE32(b.data() + nr::kId, id);
  PutBytes(b.data() + nr::kId + 4, unused4);
  PutLE16(b.data() + nr::kScale, scale);
  PutBytes(b.data() + nr::kScale + 2, unused8);
  PutLEInt(b.data() + nr::kWidth, width);
  PutLEInt(b.data() + nr::kHeight, height);
  return b;
}

PacketDecode SNibReferencePacket::Decode(std::span<const uint8_t> bytes, SNibReferencePacket& out) {
  namespace nr = evp::nib_reference;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.id = in.U32(nr::kId);
  in.Bytes(nr::kId + 4, out.unused4);
  out.scale = in.U16(nr::kScale);
  in.Bytes(nr::kScale + 2, out.unused8);
  out.width = in.Int(nr::kWidth);
  out.height = in.Int(nr::kHeight);
  return PacketDecode::kOk;
}

// ---- the pen group ----------------------------------------------------------------------------

std::array<uint8_t, SFalloffPacket::kBlock> SFalloffPacket::Encode() const {
  namespace fo = evp::falloff;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + fo::kCurveKind, curveKind);
  PutLE16(b.data() + fo::kHardness, hardness);
  PutLE16(b.data() + fo::kMinDensity, minDensity);
  PutLE16(b.data() + fo::kMinDensity + 2, unused);
  return b;
}

PacketDecode SFalloffPacket::Decode(std::span<const uint8_t> bytes, SFalloffPacket& out) {
  namespace fo = evp::falloff;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.curveKind = in.U16(fo::kCurveKind);
  out.hardness = in.U16(fo::kHardness);
  out.minDensity = in.U16(fo::kMinDensity);
  out.unused = in.U16(fo::kMinDensity + 2);
  return PacketDecode::kOk;
}

std::array<uint8_t, SRendererColoursPacket::kBlock> SRendererColoursPacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  PutLE32(b.data() + evp::renderer_colours::kPaint, paint);
  PutLE32(b.data() + evp::renderer_colours::kSecond, second);
  return b;
}

PacketDecode SRendererColoursPacket::Decode(std::span<const uint8_t> bytes,
                                            SRendererColoursPacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.paint = in.U32(evp::renderer_colours::kPaint);
  out.second = in.U32(evp::renderer_colours::kSecond);
  return PacketDecode::kOk;
}

std::array<uint8_t, SNibGeometryPacket::kBlock> SNibGeometryPacket::Encode() const {
  namespace ng = evp::nib_geometry;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + ng::kSize, size);
  PutLE16(b.data() + ng::kMinSize, minSize);
  PutLE16(b.data() + ng::kAspect, aspect);
  PutLE16(b.data() + ng::kRotation, rotation);
  b[ng::kNibKind] = nibKind;
  PutBytes(b.data() + ng::kNibKind + 1, unused);
  return b;
}

PacketDecode SNibGeometryPacket::Decode(std::span<const uint8_t> bytes, SNibGeometryPacket& out) {
  namespace ng = evp::nib_geometry;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.size = in.U16(ng::kSize);
  out.minSize = in.U16(ng::kMinSize);
  out.aspect = in.U16(ng::kAspect);
  out.rotation = in.U16(ng::kRotation);
  out.nibKind = in.U8(ng::kNibKind);
  in.Bytes(ng::kNibKind + 1, out.unused);
  return PacketDecode::kOk;
}

std::array<uint8_t, SNibOptionPacket::kBlock> SNibOptionPacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  PutLEInt(b.data() + evp::nib_option::kOption, option);
  PutBytes(b.data() + evp::nib_option::kOption + 4, unused);
  return b;
}

PacketDecode SNibOptionPacket::Decode(std::span<const uint8_t> bytes, SNibOptionPacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.option = in.Int(evp::nib_option::kOption);
  in.Bytes(evp::nib_option::kOption + 4, out.unused);
  return PacketDecode::kOk;
}

std::array<uint8_t, SDrawingModePacket::kBlock> SDrawingModePacket::Encode() const {
  namespace dm = evp::drawing_mode;
  std::array<uint8_t, kBlock> b{};
  b[dm::kFourthSet] = fourthSet;
  PutBytes(b.data() + dm::kModes, modes);
  PutBytes(b.data() + dm::kModes + 3, unused);
  return b;
}

PacketDecode SDrawingModePacket::Decode(std::span<const uint8_t> bytes, SDrawingModePacket& out) {
  namespace dm = evp::drawing_mode;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.fourthSet = in.U8(dm::kFourthSet);
  in.Bytes(dm::kModes, out.modes);
  in.Bytes(dm::kModes + 3, out.unused);
  return out.modes[0] < kPacketDrawingModes ? PacketDecode::kOk : PacketDecode::kBadValue;
}

std::array<uint8_t, SDrawingValuesPacket::kBlock> SDrawingValuesPacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  for (size_t i = 0; i < values.size(); ++i)
    PutLE32(b.data() + evp::drawing_values::kValue1 + 4 * i, values[i]);
  PutBytes(b.data() + evp::drawing_values::kValue3 + 4, unused);
  return b;
}

PacketDecode SDrawingValuesPacket::Decode(std::span<const uint8_t> bytes,
                                          SDrawingValuesPacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  for (size_t i = 0; i < out.values.size(); ++i)
    out.values[i] = in.U32(evp::drawing_values::kValue1 + 4 * uint32_t(i));
  in.Bytes(evp::drawing_values::kValue3 + 4, out.unused);
  return PacketDecode::kOk;
}

std::array<uint8_t, SColourOptionsPacket::kBlock> SColourOptionsPacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + evp::colour_options::kFlags, flags);
  PutLE16(b.data() + evp::colour_options::kFlags + 2, unused);
  return b;
}

PacketDecode SColourOptionsPacket::Decode(std::span<const uint8_t> bytes,
                                          SColourOptionsPacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.flags = in.U16(evp::colour_options::kFlags);
  out.unused = in.U16(evp::colour_options::kFlags + 2);
  return PacketDecode::kOk;
}

namespace {
constexpr uint32_t kSmoothingValueAt[5] = {evp::smoothing::kValue1, evp::smoothing::kValue2,
                                           evp::smoothing::kValue3, evp::smoothing::kValue4,
                                           evp::smoothing::kValue5};
}

std::array<uint8_t, SSmoothingPacket::kBlock> SSmoothingPacket::Encode() const {
  namespace sm = evp::smoothing;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + sm::kFlags, flags);
  for (size_t i = 0; i < values.size(); ++i) PutLE16(b.data() + kSmoothingValueAt[i], values[i]);
  PutLE16(b.data() + sm::kValue1 + 2, unused4);
  PutLE16(b.data() + sm::kValue5 + 2, unused14);
  return b;
}

PacketDecode SSmoothingPacket::Decode(std::span<const uint8_t> bytes, SSmoothingPacket& out) {
  namespace sm = evp::smoothing;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.flags = in.U16(sm::kFlags);
  for (size_t i = 0; i < out.values.size(); ++i) out.values[i] = in.U16(kSmoothingValueAt[i]);
  out.unused4 = in.U16(sm::kValue1 + 2);
  out.unused14 = in.U16(sm::kValue5 + 2);
  return PacketDecode::kOk;
}

// ---- colour-range points ----------------------------------------------------------------------

std::array<uint8_t, SColourRangePointsPacket::kBlock> SColourRangePointsPacket::Block() const {
  std::array<uint8_t, kBlock> b{};
  PutLE32(b.data() + evp::colour_range_points::kLength, length);
  return b;
}

std::vector<uint8_t> SColourRangePointsPacket::Encode() const { return Joined(Block(), payload); }

PacketDecode SColourRangePointsPacket::Decode(std::span<const uint8_t> bytes,
                                              SColourRangePointsPacket& out) {
  namespace cr = evp::colour_range_points;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  out.length = TBlockIn{bytes.data()}.U32(cr::kLength);
  if (!BlockAndPayloadAre(bytes, kBlock, out.length)) return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  // The colour-range record, then whole points.
  if (out.length < cr::kRecordSize || (out.length - cr::kRecordSize) % cr::kPointSize != 0)
    return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

}  // namespace kp
