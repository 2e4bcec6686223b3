// The byte layout of the event record.
//
// A record is a plain concatenation of packets with no header and no padding:
//
//   byte category, byte code, fixed block, optional payload
//
// The length L of everything after the two code bytes follows from the
// (category, code) pair, for some kinds together with a length or count field
// of the block. A pair without a length rule is a bad packet: every walk stops
// there. The same bytes are stored unchanged in image and event files, so
// this layout is a file format; records read from files are untrusted and
// every length taken from them is checked against what remains before use.
//
// All numbers are little-endian. Offsets below are within the fixed block
// (that is, after the two code bytes).
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/packet_codes.h"
#include "raster/geometry.h"

namespace kp {

enum class TextId : uint16_t;

// ---- little-endian fields -----------------------------------------------------

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetLEInt(const uint8_t* p) { return static_cast<int32_t>(GetLE32(p)); }
inline float GetLEFloat(const uint8_t* p) { return std::bit_cast<float>(GetLE32(p)); }
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutLEInt(uint8_t* p, int32_t v) { PutLE32(p, static_cast<uint32_t>(v)); }
inline void PutLEFloat(uint8_t* p, float v) { PutLE32(p, std::bit_cast<uint32_t>(v)); }

// ---- categories ---------------------------------------------------------------

namespace evcat {
enum Category : uint8_t {
  kState = 0,      // settings written before an operation
  kImage = 2,      // image-wide commands, start and end markers
  kLayer = 4,      // layer commands
  kLink = 5,       // link-group commands
  kFill = 6,       // fills
  kMask = 10,      // masks and selections
  kPixels = 12,    // an image with its pixels
  kCoverage = 13,  // packed 8-bit coverage
  // Stroke begins: the category gives the stroke procedure and marks figure
  // strokes (drawn by the line and shape tools, without pressure).
  kStroke0 = 16,
  kFigure0 = 20,
  kStroke1 = 21,
  kFigure1 = 22,
  kStroke2 = 23,
  kFigure2 = 24,
  kStroke4 = 48,
  kFigure4 = 49,
  // Point batches: code n = points in the batch.
  kBatchMore = 17,
  kBatchFinal = 18,
  // Filters: the code is the filter kind.
  kFilter0 = 32,
  kFilter8 = 33,
  kFilter16 = 34,
  kFilter24 = 35,
  kFilterExt = 38,
};
}  // namespace evcat

// True for the stroke-begin categories.
bool IsStrokeBeginCategory(uint8_t category);
// Stroke procedure (0, 1, 2, 4) of a stroke-begin category, −1 for others.
int StrokeProcedureOf(uint8_t category);
// True for the figure-stroke begin categories 20, 22, 24, 49.
bool IsFigureStrokeCategory(uint8_t category);

// ---- length rule --------------------------------------------------------------

// L = base + multiplier × (the field at fieldOffset, or the code for kPerCode).
struct PacketLengthRule {
  enum Kind : uint8_t { kNone, kFixed, kPlusWord, kPlusDWord, kPerCode };
  Kind kind = kNone;
  uint32_t base = 0;
  uint16_t fieldOffset = 0;
  uint16_t multiplier = 1;

  static constexpr PacketLengthRule Fixed(uint32_t length) { return {kFixed, length, 0, 1}; }
  // The block and a payload of multiplier bytes per unit of the word (or
  // dword) at fieldOffset.
  static constexpr PacketLengthRule PlusWord(uint32_t block, uint16_t offset,
                                             uint16_t multiplier = 1) {
    return {kPlusWord, block, offset, multiplier};
  }
  static constexpr PacketLengthRule PlusDWord(uint32_t block, uint16_t offset) {
    return {kPlusDWord, block, offset, 1};
  }
  // multiplier bytes per unit of the code.
  static constexpr PacketLengthRule PerCode(uint16_t multiplier) {
    return {kPerCode, 0, 0, multiplier};
  }

  constexpr bool Known() const { return kind != kNone; }
  // Bytes of the block that must be read before the packet can be measured.
  constexpr uint32_t HeadNeeded() const {
    switch (kind) {
      case kPlusWord: return fieldOffset + 2u;
      case kPlusDWord: return fieldOffset + 4u;
      default: return 0;
    }
  }
  constexpr bool operator==(const PacketLengthRule&) const = default;
};

// The rule of a pair; kind kNone when the pair has no length.
PacketLengthRule LengthRuleOf(uint8_t category, uint8_t code);
// The largest HeadNeeded() of any rule.
inline constexpr uint32_t kMaxPacketHead = 160;

// L for a pair from the first headLength bytes of its block; −1 when the pair
// has no rule or the head is shorter than the rule needs. The result can
// exceed 32 bits' worth of record (a dword length field); callers compare it
// with what remains.
int64_t PacketLengthFromHead(uint8_t category, uint8_t code, const uint8_t* head,
                             uint32_t headLength);

// ---- the packets' descriptions --------------------------------------------------

// What follows from a packet's line in events/packet_list.h.
struct TPacketKind {
  uint8_t category = 0, code = 0;
  // The point batches: one description for every code of the category.
  bool everyCode = false;
  PacketLengthRule rule;
  // The event name's text; none for the stroke begins.
  bool named = false;
  TextId name{};
  int glyph = 0;          // the event log's glyph ordinal
  int8_t validBit = -1;   // state packets: the recorder's valid bit, or −1
  const void* codec = nullptr;  // &kPacketCodecTag<the codec>
};

// The identity of a codec in the descriptions.
template <class Codec>
inline constexpr char kPacketCodecTag = 0;

// The description of a pair; nullptr for a pair without one and for the
// filter categories, whose kinds the filters describe.
const TPacketKind* FindPacketKind(uint8_t category, uint8_t code);
// Every description, category by category, in the order of the list.
std::span<const TPacketKind> PacketKinds();
// True when the pair is described with the codec's layout: the recorder's
// check that a code it is asked to write takes the block it writes.
template <class Codec>
bool DescribedWith(uint8_t category, uint8_t code) {
  const TPacketKind* kind = FindPacketKind(category, code);
  return kind && kind->codec == &kPacketCodecTag<Codec>;
}

// ---- state packets and valid bits ---------------------------------------------

// The recorder keeps one valid bit per state packet in three bytes, ValidA,
// ValidB, ValidC, which are the low three bytes of one 32-bit word (the fourth
// byte is the status byte). The bits below are positions in that word.
enum class StateCodeKind { kWithBit, kWithoutBit, kUnknown };
// For a category-0 code: kWithBit and the bit, kWithoutBit for the floor
// textures and colour-range points, kUnknown for a code outside the table.
StateCodeKind StateValidBit(uint8_t code, uint32_t& bit);

// ---- byte sources and the packet walk ------------------------------------------

// The bytes of a record, [0, Size()). Reads and writes succeed only whole.
class EventBytes {
 public:
  virtual ~EventBytes() = default;
  virtual uint32_t Size() const = 0;
  virtual bool Read(uint32_t position, void* dest, uint32_t length) const = 0;
  // Overwrites bytes in place inside [0, Size()).
  virtual bool Overwrite(uint32_t position, const void* source, uint32_t length) = 0;
};

// A record held in one caller-owned buffer (null with size 0 is an empty
// record). Built over const bytes it cannot be overwritten.
class EventBytesSpan final : public EventBytes {
 public:
  EventBytesSpan(uint8_t* data, uint32_t size) : data_(data), read_(data), size_(size) {}
  EventBytesSpan(const uint8_t* data, uint32_t size) : read_(data), size_(size) {}
  uint32_t Size() const override { return size_; }
  bool Read(uint32_t position, void* dest, uint32_t length) const override;
  bool Overwrite(uint32_t position, const void* source, uint32_t length) override;

 private:
  uint8_t* data_ = nullptr;
  const uint8_t* read_;
  uint32_t size_;
};

struct PacketInfo {
  uint32_t position = 0;  // of the category byte
  uint8_t category = 0, code = 0;
  uint32_t length = 0;  // L: the bytes after the two code bytes
  // kPastEnd: the length the packet claims (it does not fit).
  int64_t claimedLength = -1;
  uint32_t End() const { return position + 2 + length; }
};

enum class PacketStatus {
  kOk,
  kEnd,       // the walk reached its end exactly
  kCutCode,   // one byte left where a packet's two code bytes should be
  kNoLength,  // the pair has no length, or its length fields lie past the end
  kPastEnd,   // the packet's length runs past the end
};

// Measures the packet that starts at position, which lies below end; end is
// at most bytes.Size(). On kOk the packet fits inside [position, end). On the
// errors the info holds what could be read (position, and the pair unless the
// code bytes were cut).
PacketStatus MeasurePacket(const EventBytes& bytes, uint32_t position, uint32_t end,
                           PacketInfo& info);

// Walks the packets of [start, end) one by one, remembering the packet before
// the current one for the warning text.
class PacketWalker {
 public:
  PacketWalker(const EventBytes& bytes, uint32_t start, uint32_t end);
  // The next packet: kOk with info, kEnd at the end, or the error (and the
  // walk stays where the bad packet starts).
  PacketStatus Next(PacketInfo& info);
  uint32_t Position() const { return position_; }
  uint8_t PreviousCategory() const { return prevCategory_; }
  uint8_t PreviousCode() const { return prevCode_; }

 private:
  const EventBytes& bytes_;
  uint32_t position_, end_;
  uint8_t prevCategory_ = 0, prevCode_ = 0;
};

// "unknown packet at 0x%x(0x%x,0x%x)\rlast code at 0x%x(0x%x,0x%x)" with the
// position of the bad packet's block (just after its code bytes), its pair,
// the position where it starts and the pair of the packet before it.
std::string UnknownPacketWarning(const PacketInfo& bad, uint8_t prevCategory, uint8_t prevCode);

// A pair that no rule gives a length, so that every walk of a record stops
// at it: it fences off a loaded record's cut last packet from the steps
// recorded after it (CEventMngr::FenceCutPacket).
inline constexpr uint8_t kFencePair[2] = {0xFF, 0xFF};

// ---- the flags-word scan --------------------------------------------------------

// Bits of the flags word (0,12) that are set and queried over a whole record.
// 0x8000 marks a protected record. This is obfuscation, not access control:
// it only keeps a record out of unattended replay, and anyone holding the
// file can clear the bit.
inline constexpr uint16_t kFlagProtected = 0x8000;
// 0x4000: the record may hold images (category 12) when it is replayed
// unattended.
inline constexpr uint16_t kFlagImagesAllowed = 0x4000;

// Walks every packet of bytes. In query mode (query true on entry) query
// becomes true when any flags word carries a bit of mask and imagePackets
// counts the category-12 packets; otherwise the mask bits of every flags word
// are set (set true) or cleared in place and imagePackets is untouched.
// False for an empty record, on a failed read or write, and on a packet that
// cannot be measured; the latter also shows the unknown-packet warning. When
// setting or clearing, the bytes before keptEnd (a loaded record) are walked
// on their own: when they do not walk to keptEnd exactly (a packet without a
// length, or one cut at the end of the part), they are left as they are and
// the walk covers only the steps recorded after them. A query walks the
// whole record and fails at any such packet.
bool ScanFlagWord(EventBytes& bytes, bool set, bool& query, uint16_t mask, int32_t& imagePackets,
                  uint32_t keptEnd = 0);

// ---- packet layouts -------------------------------------------------------------
//
// Offsets of the fields within the fixed block; kBlock is the fixed block's
// length. Field types: byte, word (16 bits), dword (32 bits), int (signed 32
// bits), float (IEEE single). A 3-byte colour holds the 24-bit colour value,
// low byte first. A name in a payload is zero-terminated and padded with zero
// to an even length; its length field counts the padded bytes. Packed pixels
// come from PackToMemory; their payload is the packed length rounded up to
// even, the pad byte zero.

namespace evp {

// A layer or mask field of (0,8) with this value means the current one.
inline constexpr uint16_t kCurrentIndex = 0xFFFF;

// (0,0) application status: version 4.55, extension flags 0.
namespace app_status {
inline constexpr uint32_t kMajor = 0, kMinor = 2, kExtensionFlags = 4, kBlock = 12;
inline constexpr uint16_t kMajorVersion = 4, kMinorVersion = 55;
// major × 100 + minor when a record has no (0,0).
inline constexpr int32_t kVersionWhenAbsent = 200;
}  // namespace app_status
// (0,2) background colour.
namespace background_colour {
inline constexpr uint32_t kColour = 0, kBlock = 4;
}
// (0,3) second colour and background display.
namespace second_colour {
inline constexpr uint32_t kColour = 0, kFlags = 3, kBlock = 4;
inline constexpr uint8_t kNoBackgroundColour = 1, kBackgroundPattern = 2;
}  // namespace second_colour
// (0,4) the document's gradation line.
namespace gradation_line {
inline constexpr uint32_t kStartX = 0, kStartY = 4, kEndX = 8, kEndY = 12, kBlock = 16;
}
// (0,5) the document's gradation kinds; (0,40) opens with the same block,
// its payload length in the word the kinds write as 0.
namespace gradation_kinds {
inline constexpr uint32_t kShape = 0, kColourMap = 1, kRepeatMode = 2, kRepeatCount = 4,
                          kPayloadLength = 6, kBlock = 12;
}
// (0,8) current layer and mask.
namespace layer_and_mask {
inline constexpr uint32_t kLayer = 0, kMask = 2, kBlock = 4;
}
// (0,12) the flags word.
namespace flags_word {
inline constexpr uint32_t kFlags = 0, kBlock = 2;
inline constexpr uint16_t kSelectionUse = 1, kUsesTone = 2;
// Only in records of versions below 2.06; written as 0.
inline constexpr uint16_t kKeepTransparency = 4;
inline constexpr uint16_t kUsesGradation = 8;
}  // namespace flags_word
// (0,13) pressure options.
namespace pressure {
inline constexpr uint32_t kFlags = 0, kBlock = 2;
inline constexpr uint16_t kSize = 1, kOpacity = 2, kEdge = 4;
}  // namespace pressure
// (0,16) paint colour, pen kind and opacity 0..1.
namespace paint_colour {
inline constexpr uint32_t kColour = 0, kPenKind = 3, kOpacity = 4, kBlock = 8;
}
// (0,17) width and minimum size.
namespace stroke_size {
inline constexpr uint32_t kWidth = 0, kMinSize = 4, kBlock = 8;
}
// (0,18) stroke dynamics.
namespace dynamics {
inline constexpr uint32_t kEffect = 0, kEnv = 4, kSpeed = 8, kGamma = 12, kSpacing = 16,
                          kFalloffKind = 20, kBlock = 22;
}
// (0,32) text settings: the text tool's 60-byte font record and two values.
namespace text_settings {
inline constexpr uint32_t kFontRecord = 0, kFontRecordSize = 60, kValue1 = 60, kValue2 = 62,
                          kBlock = 68;
}
// (0,33) font name: the block is the length word, the name is the payload.
namespace font_name {
inline constexpr uint32_t kLength = 0, kBlock = 2;
}
// (0,36) tone pattern definition; payload the packed 8-bit pattern pixels.
namespace tone_definition {
inline constexpr uint32_t kId = 0, kBitsPerPixel = 12, kKind = 14, kNameLength = 16, kOne = 18,
                          kFlags = 20, kScale = 24, kOriginX = 28, kOriginY = 32, kWidth = 36,
                          kHeight = 40, kToneAttributes = 52, kName = 84, kNameMax = 64,
                          kPixelBytes = 148, kPackedLength = 152, kPayloadLength = 156,
                          kBlock = 160;
inline constexpr uint16_t kKindBitmap = 0, kKindTone = 1;
inline constexpr uint32_t kFlagToneAttribute = 1, kFlagInverted = 2, kFlagBitmap = 0x100;
}  // namespace tone_definition
// (0,37) tone pattern reference.
namespace tone_reference {
inline constexpr uint32_t kId = 0, kKind = 4, kFlags = 5, kToneValue = 6, kScale = 10,
                          kOriginX = 12, kOriginY = 16, kBlock = 20;
inline constexpr uint8_t kFlagInverted = 1, kFlagTone = 2;
}  // namespace tone_reference
// (0,40) the stroke's gradation: the kinds block, then the 24-byte colour
// stops.
namespace gradation {
inline constexpr uint32_t kPayloadLength = gradation_kinds::kPayloadLength,
                          kBlock = gradation_kinds::kBlock, kStopSize = 24;
}
// (0,44) nib definition; payload the packed 8-bit nib pixels.
namespace nib_definition {
inline constexpr uint32_t kId = 0, kScale = 4, kLowerScale = 8, kUpperScale = 10, kWidth = 20,
                          kHeight = 24, kPixelBytes = 28, kPackedLength = 32,
                          kPayloadLength = 36, kBlock = 40;
}
// (0,45) nib reference.
namespace nib_reference {
inline constexpr uint32_t kId = 0, kScale = 6, kWidth = 16, kHeight = 20, kBlock = 24;
}
// (0,48) falloff.
namespace falloff {
inline constexpr uint32_t kCurveKind = 0, kHardness = 2, kMinDensity = 4, kBlock = 8;
}
// (0,50) the renderer's colours.
namespace renderer_colours {
inline constexpr uint32_t kPaint = 0, kSecond = 4, kBlock = 8;
}
// (0,52) nib geometry.
namespace nib_geometry {
inline constexpr uint32_t kSize = 0, kMinSize = 2, kAspect = 4, kRotation = 6, kNibKind = 8,
                          kBlock = 12;
}
// (0,53) nib option.
namespace nib_option {
inline constexpr uint32_t kOption = 0, kBlock = 12;
}
// (0,56) drawing mode: byte 0 is 1 when the fourth mode byte is non-zero,
// bytes 1..3 the first three mode bytes.
namespace drawing_mode {
inline constexpr uint32_t kFourthSet = 0, kModes = 1, kBlock = 8;
}
// (0,57) the renderer's three drawing values.
namespace drawing_values {
inline constexpr uint32_t kValue1 = 0, kValue2 = 4, kValue3 = 8, kBlock = 16;
}
// (0,58) colour options.
namespace colour_options {
inline constexpr uint32_t kFlags = 0, kBlock = 4;
inline constexpr uint16_t kUsesGradation = 1, kUsesTone = 2;
}  // namespace colour_options
// (0,60) stroke smoothing.
namespace smoothing {
inline constexpr uint32_t kFlags = 0, kValue1 = 2, kValue2 = 6, kValue3 = 8, kValue4 = 10,
                          kValue5 = 12, kBlock = 16;
}
// (0,136) colour-range points: dword n, then n bytes: the 20-byte colour-range
// record and (n − 20) / 8 points of 8 bytes.
namespace colour_range_points {
inline constexpr uint32_t kLength = 0, kBlock = 4, kRecordSize = 20, kPointSize = 8;
}

// (12, 0..2) images, and the floor textures (0,128), (0,129). The payload is
// the optional 72-byte layer attribute record, the name, then the pixels
// (B, G, R, A, rows from the top), rounded up to even.
namespace image_data {
inline constexpr uint32_t kLayer = 0, kWidth = 2, kHeight = 6, kBitsPerPixel = 10,
                          kHasAttributes = 11, kPayloadLength = 12, kNameLength = 16,
                          kPixelBytes = 18, kBlock = 22, kAttributeSize = 72;
}

// (2,0) new canvas, older form.
namespace new_canvas_simple {
inline constexpr uint32_t kCanvasWidth = 0, kCanvasHeight = 4, kLayerWidth = 8,
                          kLayerHeight = 12, kBlock = 16;
}
// (2,1) background colour.
namespace image_background {
inline constexpr uint32_t kColour = 0, kBlock = 4;
}
// (2,2) canvas size.
namespace canvas_size {
inline constexpr uint32_t kAnchor = 0, kMode = 1, kWidth = 2, kHeight = 6, kBlock = 10;
}
// (2,3) resolution, (2,9) resample.
namespace resolution {
inline constexpr uint32_t kMode = 0, kWidth = 2, kHeight = 6, kBlock = 10;
}
// (2,6) trim: the rectangle as x, y, width and height in canvas pixels, as
// the document's trim takes it.
namespace trim_image {
inline constexpr uint32_t kLayer = 0, kX = 2, kY = 6, kWidth = 10, kHeight = 14, kBlock = 18;
}
// (2,8) new canvas.
namespace new_canvas {
inline constexpr uint32_t kCanvasWidth = 0, kCanvasHeight = 4, kLayerWidth = 8,
                          kLayerHeight = 12, kResolution = 16, kHasBackground = 20,
                          kOpaqueLayer = 21, kBlock = 28;
}
// (2,10) merge of the visible layers.
namespace merge_visible {
inline constexpr uint32_t kValue1 = 0, kValue2 = 2, kKind = 4, kFlags = 5, kBlock = 12;
// A further value the merge passes as 0.
inline constexpr uint32_t kValue = 8;
}
// (2,24..26) visibility commands.
namespace visibility {
inline constexpr uint32_t kLayer = 0, kValue = 2, kBlock = 4;
}

// (4,0) new empty layer.
namespace insert_layer {
inline constexpr uint32_t kPosition = 0, kWidth = 2, kHeight = 6, kBlendRow = 10, kDensity = 11,
                          kFlags = 12, kBlock = 14;
inline constexpr uint16_t kVisible = 1, kProtected = 2;
}  // namespace insert_layer
// (4, 1..5, 8, 9, 24, 25, 32..37) a layer and one value.
namespace layer_value {
inline constexpr uint32_t kLayer = 0, kValue = 2, kBlock = 4;
}
// (4,6) offset, (4,7) offset with options.
namespace offset_layer {
inline constexpr uint32_t kLayer = 0, kOptionFlags = 2, kOption = 3, kDx = 4, kDy = 8,
                          kBlock = 12;
}
// (4,10) merge down.
namespace merge_down {
inline constexpr uint32_t kLayer = 0, kValue = 2, kFlags = 4, kBlock = 12;
}
// (4,11) new layer; payload the name.
namespace new_layer {
inline constexpr uint32_t kPosition = 0, kWidth = 2, kHeight = 6, kBlendRow = 18, kDensity = 19,
                          kFlags = 20, kFillColour = 22, kNameLength = 40, kBlock = 42;
}
// (4,12) offset of layer and mask, (4,13) with an option.
namespace offset_layer_and_mask {
inline constexpr uint32_t kLayer = 0, kMask = 2, kDx = 4, kDy = 8, kOption = 12, kBlock = 20;
}
// (4,16), (4,17), (4,18), (4,20): the layer attribute block with the new
// value put in; (4,21) opens with it.
namespace layer_attributes {
inline constexpr uint32_t kLayer = 0, kBlendRow = 2, kDensity = 3, kFlags = 4, kBlock = 6;
inline constexpr uint16_t kVisible = 1, kProtected = 2, kDither = 0x10;
}  // namespace layer_attributes
// (4,19) rename; payload the name.
namespace rename_layer {
inline constexpr uint32_t kLayer = 0, kNameLength = 2, kBlock = 4;
}
// (4,21) dither compositing: the layer attribute block, the level and the
// seed.
namespace layer_dither {
inline constexpr uint32_t kAttributes = 0, kLevel = 6, kSeed = 8, kBlock = 18;
}
// (4,38) free rotation.
namespace rotate_layer {
inline constexpr uint32_t kLayer = 0, kAngle = 4, kBlock = 12;
}
// (4,39) scale.
namespace scale_layer {
inline constexpr uint32_t kLayer = 0, kWidth = 4, kHeight = 8, kBlock = 12;
}
// (4,48..51) flip left-right, flip top-bottom, turn 180°, invert colours of a
// layer inside a mask: the mask index and the replace-alpha flag. These
// packets replay the same masked transform that recorded them.
namespace masked_transform {
inline constexpr uint32_t kLayer = 0, kMask = 2, kReplaceAlpha = 4, kBlock = 12;
}

// (5,0) link, (5,1) unlink; payload the link levels before and after, one
// byte per layer each.
namespace link_change {
inline constexpr uint32_t kLayer = 0, kCount = 2, kElementSize = 6, kArrayCount = 7,
                          kPayloadLength = 12, kBlock = 24;
}
// (5,8), (5,11), (5,12), (5,13), (5,16).
namespace link_group {
inline constexpr uint32_t kLayer = 0, kValue1 = 2, kValue2 = 4, kValue3 = 8, kBlock = 12;
// (5,16): the visible word and the group value.
inline constexpr uint32_t kVisible = 4, kGroupValue = 6;
}  // namespace link_group
// (5,9), (5,10) offsets of a link group.
namespace link_offset {
inline constexpr uint32_t kLayer = 0, kMask = 2, kDx = 4, kDy = 8, kValue = 12, kValue2 = 16,
                          kBlock = 20;
}

// (6, 0..3, 5, 6) fills.
namespace fill {
inline constexpr uint32_t kLayer = 0, kValue = 2, kX1 = 6, kY1 = 10, kX2 = 14, kY2 = 18,
                          kBlock = 22;
}
// (6,4) polygon fill; payload n points of (int x, int y).
namespace polygon_fill {
inline constexpr uint32_t kLayer = 0, kCount = 2, kBlock = 4, kPointSize = 8;
}

// (10, 0..6, 11, 20, 21) short mask block; for code 0 the mask field is the
// insert position.
namespace mask_short {
inline constexpr uint32_t kLayer = 0, kMask = 2, kBlock = 4;
}
// (10, 7..10, 22, 24..26) long mask block.
namespace mask_long {
inline constexpr uint32_t kLayer = 0, kMask = 2, kValue1 = 4, kValue2 = 8, kBlock = 12;
}
// (10,13) selection outline and (10,14) selection use: the long block with
// the new flag pair at 4 and the old flag pair at 8.
namespace mask_flags {
inline constexpr uint32_t kLayer = 0, kMask = 2, kNewFlags = 4, kOldFlags = 8, kBlock = 12;
}
// (10,12) rename; payload the name.
namespace rename_mask {
inline constexpr uint32_t kMask = 0, kNameLength = 2, kBlock = 4;
}
// (10,16), (10,17), (10,19) rectangle and ellipse selections.
namespace select_shape {
inline constexpr uint32_t kLayer = 0, kMask = 2, kCombine = 4, kX = 6, kY = 10, kX2 = 14,
                          kY2 = 18, kBlock = 22;
}
// (10,18) polygon selection; payload n points.
namespace select_polygon {
inline constexpr uint32_t kLayer = 0, kMask = 2, kCombine = 4, kCount = 6, kBlock = 8,
                          kPointSize = 8;
}

// (13, 0, 1, 4, 16, 17, 32) coverage; payload the packed coverage.
namespace coverage {
inline constexpr uint32_t kLayer = 0, kMask = 2, kBlockWidth = 4, kBlockHeight = 8, kSeedX = 12,
                          kSeedY = 16, kKind = 20, kCombine = 21, kToolOption = 22,
                          kOptionFlag = 23, kToolValue = 24, kLeft = 26, kTop = 30,
                          kWidth = 34, kHeight = 38, kPayloadLength = 42, kUnpacked = 46,
                          kPackedLength = 50, kBlock = 54;
}
// (13, 2, 3, 5) extended coverage.
namespace coverage_ex {
inline constexpr uint32_t kLayer = 0, kMask = 2, kAX = 4, kAY = 8, kBX = 12, kBY = 16, kCX = 20,
                          kCY = 24, kKind = 36, kCombine = 37, kToolOption = 38,
                          kOptionFlag = 39, kToolValue = 40, kLeft = 44, kTop = 48,
                          kWidth = 52, kHeight = 56, kPayloadLength = 60, kUnpacked = 64,
                          kPackedLength = 68, kBlock = 72;
}

// Stroke begin (categories 16, 20..24, 48, 49, code 0).
namespace stroke_begin {
inline constexpr uint32_t kLayer = 0, kMask = 2, kBlock = 4;
}
// Point batch (17, n), (18, n): n points of float x, y, pressure.
namespace point_batch {
inline constexpr uint32_t kPointSize = 12, kMaxPoints = 16;
}

// Filters of categories 32..35: layer, mask, then 0, 2, 4 or 6 parameters of
// 32 bits from offset 4.
namespace filter {
inline constexpr uint32_t kLayer = 0, kMask = 2, kParams = 4;
}
// (38, kind) the extended parameter record; payload the elements.
namespace filter_ext {
inline constexpr uint32_t kLayer = 0, kMask = 2, kPayloadLength = 4, kElementCount = 6,
                          kElementSize = 8, kParams = 18, kBlock = 50;
// The floor filter (38,40): the low 16 bits of the textures' resolution
// values, in the first parameter word.
inline constexpr uint32_t kFloorTexture1 = kParams, kFloorTexture2 = kParams + 2;
inline constexpr uint8_t kFloorKind = CodeByte(FilterKind::kFloor);
inline constexpr uint16_t kFloorRecordSize = 63;
}  // namespace filter_ext

}  // namespace evp

// Bytes a zero-terminated name of length characters takes in a payload:
// terminated and padded with zero to an even length.
inline uint32_t PaddedNameLength(uint32_t length) { return (length + 2) & ~1u; }
// The longest name a word length field can carry: its padded length stays
// within 16 bits.
inline constexpr size_t kMaxPacketName = 65532;
// A name for a packet: the UTF-8 text in the build's code page (a character
// without a mapping becomes "?"), cut at a character boundary to at most
// maxBytes bytes.
std::string PacketNameBytes(std::string_view utf8, size_t maxBytes = kMaxPacketName);
// Points as a payload: (int x, int y) pairs, 8 bytes each.
std::vector<uint8_t> PointListBytes(const TPoint* points, int32_t count);
// A payload length rounded up to even (packed pixels, image payloads).
inline uint64_t EvenLength(uint64_t length) { return (length + 1) & ~uint64_t(1); }

// The record's own version number from the application status packet:
// major × 100 + minor.
inline int32_t AppVersionOf(uint16_t major, uint16_t minor) { return major * 100 + minor; }

}  // namespace kp
