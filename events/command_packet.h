// TCommandPacket: what one recorded command writes as its step, made by
// the command from its packet's codec (events/packet_codecs*.h) and
// written by the recorder's one writer for a command's packet
// (CEventMngr::RecordCommand).
//
// The packet's bytes are the codec's (Encode: the fixed block, then the
// payload), so that what a command writes and what its making from the
// packet reads follow from the one list of the codec's fields. A packet
// whose payload is large and lies elsewhere (an image's rows, packed
// coverage) names it as pieces: views the recorder writes after the
// codec's bytes, which must live until the packet is written.
//
// A step opens with the state packets of its groups (the document group
// for the commands of the layer list, the masks, the image; all three for
// the painting commands), and may open with state packets of its own (the
// text settings and the font name of a text, the colour-range record); a
// gradation fill writes the gradation stops after the groups.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "events/packet_codes.h"
#include "events/packet_format.h"

namespace kp {

// The category of a code enum.
template <class Code>
inline constexpr uint8_t kCategoryOf = 0xFF;
template <>
inline constexpr uint8_t kCategoryOf<StateCode> = evcat::kState;
template <>
inline constexpr uint8_t kCategoryOf<ImageCode> = evcat::kImage;
template <>
inline constexpr uint8_t kCategoryOf<LayerCode> = evcat::kLayer;
template <>
inline constexpr uint8_t kCategoryOf<LinkCode> = evcat::kLink;
template <>
inline constexpr uint8_t kCategoryOf<FillCode> = evcat::kFill;
template <>
inline constexpr uint8_t kCategoryOf<MaskCode> = evcat::kMask;
template <>
inline constexpr uint8_t kCategoryOf<PixelsCode> = evcat::kPixels;
template <>
inline constexpr uint8_t kCategoryOf<CoverageCode> = evcat::kCoverage;

// The state packets a step opens with.
enum class TStepState : uint8_t {
  kAppStatus,  // the application status (0, 0) when it changed: a new canvas
  kDocument,   // the document group: the image, layer, link, mask and image-data commands
  kAll,        // the document, tool and pen groups: fills and coverage
};

// The groups of a category's commands.
constexpr TStepState StepStateOf(uint8_t category) {
  return category == evcat::kFill || category == evcat::kCoverage ? TStepState::kAll
                                                                  : TStepState::kDocument;
}

class TCommandPacket {
 public:
  // A state packet of the step's own, written before its groups.
  struct TLeadingState {
    uint8_t code = 0;
    uint32_t blockLength = 0;
    std::vector<uint8_t> bytes;  // the block, then the payload
    // Written through its cache, changed or not (it carries a valid bit);
    // otherwise appended as it is, and its valid bit (when it has one) set.
    bool cached = false;
  };

  TCommandPacket() = default;
  // Its pieces may be its own: moved, never copied.
  TCommandPacket(TCommandPacket&&) = default;
  TCommandPacket& operator=(TCommandPacket&&) = default;
  TCommandPacket(const TCommandPacket&) = delete;
  TCommandPacket& operator=(const TCommandPacket&) = delete;

  // The packet (code, codec): the codec's bytes. A code whose layout is not
  // the codec's makes a packet the recorder refuses.
  template <class Code, class Codec>
  static TCommandPacket Of(Code code, const Codec& codec) {
    TCommandPacket packet = Head(code, codec);
    packet.Keep(codec.Encode());
    return packet;
  }
  // The packet (code, codec) whose payload is pieces: the codec's fixed
  // block, then the pieces as they are.
  template <class Code, class Codec>
  static TCommandPacket WithPieces(Code code, const Codec& codec,
                                   std::vector<std::span<const uint8_t>> pieces) {
    TCommandPacket packet = Head(code, codec);
    packet.Keep(codec.Block());
    packet.pieces_ = std::move(pieces);
    return packet;
  }
  // The same with a payload the packet keeps (packed coverage).
  template <class Code, class Codec>
  static TCommandPacket WithOwnPayload(Code code, const Codec& codec,
                                       std::vector<uint8_t> payload) {
    TCommandPacket packet = WithPieces(code, codec, {});
    packet.own_ = std::move(payload);
    packet.pieces_.push_back(packet.own_);
    return packet;
  }
  // A further piece of the payload (a view, as WithPieces).
  TCommandPacket& ThenPiece(std::span<const uint8_t> piece) {
    pieces_.push_back(piece);
    return *this;
  }
  // A state packet of the step's own, before its groups.
  template <class Codec>
  TCommandPacket& Leading(StateCode code, const Codec& codec, bool cached) {
    TLeadingState state;
    state.code = CodeByte(code);
    state.blockLength = Codec::kBlock;
    const auto bytes = codec.Encode();
    state.bytes.assign(bytes.begin(), bytes.end());
    state.cached = cached;
    leading_.push_back(std::move(state));
    return *this;
  }

  uint8_t Category() const { return category_; }
  uint8_t Code() const { return code_; }
  // The code's layout is the codec's.
  bool Described() const { return described_; }
  // The codec's fixed block.
  uint32_t BlockLength() const { return blockLength_; }
  // The codec's bytes (the block, then the payload unless it is pieces).
  std::span<const uint8_t> CodecBytes() const {
    return size_ <= kInline ? std::span<const uint8_t>(inline_.data(), size_)
                            : std::span<const uint8_t>(bytes_);
  }
  std::span<const std::span<const uint8_t>> Pieces() const { return pieces_; }
  // Everything after the two code bytes, as the record holds it: what the
  // command's making from the packet reads.
  std::vector<uint8_t> Bytes() const;
  std::span<const TLeadingState> LeadingStates() const { return leading_; }

  // The groups the step opens with (by default its category's).
  TStepState StepState() const { return state_; }
  TCommandPacket& OpensWith(TStepState state) {
    state_ = state;
    return *this;
  }
  // The gradation stops go before the packet whenever they changed.
  bool WritesGradation() const { return gradation_; }
  TCommandPacket& WithGradation() {
    gradation_ = true;
    return *this;
  }
  // The layer list changes under the current layer: the layer and mask
  // (0, 8) are named again before the next packet.
  bool NamesLayerAgain() const { return namesLayerAgain_; }
  TCommandPacket& NamingLayerAgain() {
    namesLayerAgain_ = true;
    return *this;
  }
  // The font name the step's (0, 33) writes (UTF-8), kept as the last one
  // written.
  const std::optional<std::string>& FontName() const { return fontName_; }
  TCommandPacket& KeepingFontName(std::string name) {
    fontName_ = std::move(name);
    return *this;
  }

 private:
  // The codec's bytes: in the packet itself when they are few (the fixed
  // blocks), so that making the packet of most commands allocates nothing.
  template <class Bytes>
  void Keep(const Bytes& bytes) {
    size_ = static_cast<uint32_t>(bytes.size());
    if (size_ <= kInline)
      std::copy(bytes.begin(), bytes.end(), inline_.begin());
    else
      bytes_.assign(bytes.begin(), bytes.end());
  }

  template <class Code, class Codec>
  static TCommandPacket Head(Code code, const Codec&) {
    static_assert(kCategoryOf<Code> != 0xFF, "a command's code is of a command category");
    TCommandPacket packet;
    packet.category_ = kCategoryOf<Code>;
    packet.code_ = CodeByte(code);
    packet.described_ = DescribedWith<Codec>(packet.category_, packet.code_);
    packet.blockLength_ = Codec::kBlock;
    packet.state_ = StepStateOf(packet.category_);
    return packet;
  }

  uint8_t category_ = 0, code_ = 0;
  bool described_ = false;
  uint32_t blockLength_ = 0;
  static constexpr uint32_t kInline = 64;
  std::array<uint8_t, kInline> inline_{};
  uint32_t size_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<std::span<const uint8_t>> pieces_;
  std::vector<uint8_t> own_;  // a payload the packet keeps (its block stays put when moved)
  std::vector<TLeadingState> leading_;
  TStepState state_ = TStepState::kDocument;
  bool gradation_ = false;
  bool namesLayerAgain_ = false;
  std::optional<std::string> fontName_;
};

}  // namespace kp
